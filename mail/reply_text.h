#pragma once

// Error texts and reply handling shared by the SMTP and POP3 clients.

#include <string>
#include <string_view>

inline constexpr char kNoConnectionText[] = "ホストに接続できません。";
inline constexpr char kNoReplyText[] = "ホストからの応答がありません。";
inline constexpr char kSendFailedText[] = "コマンドが送信できませんでした。";

// The line with every CR and LF removed.
std::string WithoutLineEnds(const std::string& line);
