#pragma once

// The reversible stored form of account names and passwords. The key name picks the shift, so
// values must be decoded with the key they were stored under.

#include <string>
#include <string_view>

std::string EncodeCredential(std::string_view value, std::string_view keyName);
std::string DecodeCredential(std::string_view stored, std::string_view keyName);

// Whether an account name or password can go on the wire as the server must read it: a CR or LF
// would end a command and begin one of the text's own, and a NUL would cut it or split the fields
// of AUTH PLAIN. Every protocol and every dialog asks this one question.
bool IsSendableCredential(std::string_view text);

// What a user is told when an account name or password is not IsSendableCredential.
inline constexpr char kUnsendableCredentialText[] =
    "ユーザーＩＤまたはパスワードに改行やNULなど送信できない文字が含まれています。";
