// The SMTP and POP3 check modules on a task whose scrambled credentials and server replies are
// anything: the record reads the task file, the check runs one attempt against a loopback peer.
// - The result line is one line that reads as written, in the check's own form.
// - Every byte the peer got is a whole command line of the protocol's verbs; a credential never
//   ends a line or (AUTH PLAIN) adds a field. A credential that cannot be sent ends the run
//   before the peer gets anything, with the text that says so.
// - A credential comes back unchanged from its scrambled form.
// Input: one byte for the protocol, the stored Account and Password values (each with a length
// prefix), then the server's replies.

#include "fuzz/fuzz_support.h"

#include "checks/pop3/Pop3Check.h"
#include "checks/pop3/Pop3TaskRecord.h"
#include "checks/smtp/SmtpCheck.h"
#include "checks/smtp/SmtpTaskRecord.h"
#include "common/app_directory.h"
#include "common/credential.h"
#include "common/task_keys.h"

#include <algorithm>
#include <cstdio>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

namespace {

// A task file holds one value a line.
std::string StoredValue(FuzzedDataProvider& input) {
    std::string value = input.ConsumeRandomLengthString(64);
    std::erase(value, '\n');
    return value;
}

void WriteTaskFile(const std::string& text) {
    // A new file each time (a rename), so the profile cache cannot take it for the last one.
    const std::string path = GetAppDirectory() + std::string(kTaskDataFile);
    fuzz::WriteWholeFile(path + ".new", text);
    if (std::rename((path + ".new").c_str(), path.c_str()) != 0) {
        fuzz::Fail("cannot rename the task file");
    }
}

bool StartsWithAny(const std::string& line, const std::vector<std::string>& verbs) {
    return std::any_of(verbs.begin(), verbs.end(),
                       [&](const std::string& verb) { return line.rfind(verb, 0) == 0; });
}

bool IsBase64Line(const std::string& line) {
    return line.find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
           std::string::npos;
}

// Every byte of a base64 text, zero bytes included (the shared decoder stops at them).
std::string Base64Bytes(std::string_view text) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string_view::npos) {
            break;
        }
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

void CheckReceived(const std::string& received, bool smtp) {
    std::size_t at = 0;
    while (at < received.size()) {
        const std::size_t end = received.find("\r\n", at);
        FUZZ_CHECK(end != std::string::npos, "a command without its line end: " + received);
        const std::string line = received.substr(at, end - at);
        at = end + 2;
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos, "a broken line: " + received);
        if (!smtp) {
            FUZZ_CHECK(StartsWithAny(line, {"USER ", "PASS ", "APOP ", "LIST", "RETR 1", "QUIT"}),
                       "not a command of ours: " + received);
            continue;
        }
        FUZZ_CHECK(
            StartsWithAny(line, {"EHLO ", "HELO ", "AUTH ", "RSET", "QUIT"}) || IsBase64Line(line),
            "not a command of ours: " + received);
        if (line.rfind("AUTH PLAIN ", 0) == 0) {
            const std::string fields = Base64Bytes(line.substr(11));
            FUZZ_CHECK(std::count(fields.begin(), fields.end(), '\0') == 2,
                       "AUTH PLAIN fields: " + received);
        }
    }
}

template <typename Record>
void CheckResultLine(const Record& record, const char* protocol, bool sendable) {
    const std::string& text = record.m_resultText;
    FUZZ_CHECK(fuzz::IsOneLineText(text), text);
    if (!sendable) {
        FUZZ_CHECK(
            record.m_checkResult == kResultFailure &&
                text == std::string(protocol) + " Checking Faild : " + kUnsendableCredentialText,
            text);
        return;
    }
    const std::string where =
        " : Server 127.0.0.1 : Port No " + std::to_string(record.m_port) + " : ";
    const std::string success = std::string(protocol) + " Checking Successful" + where;
    const std::string failure = std::string(protocol) + " Checking Faild with 1 times" + where;
    if (record.m_checkResult == kResultSuccess) {
        FUZZ_CHECK(text.rfind(success + "Connect Time ", 0) == 0, text);
    } else {
        FUZZ_CHECK(record.m_checkResult == kResultFailure, text);
        FUZZ_CHECK(text.rfind(failure, 0) == 0 && text.size() > failure.size(), text);
    }
}

// Loads task "t", checks its credentials' round trip, runs the check once against server.
template <typename Record, typename Check>
void RunOnce(const char* protocol, fuzz::ScriptedPeer& server) {
    Record record;
    record.m_taskName = "t";
    FUZZ_CHECK(record.Load(), "the task does not load");
    for (const auto& [key, value] :
         {std::pair{"Account", &record.m_account}, std::pair{"Password", &record.m_password}}) {
        FUZZ_CHECK(DecodeCredential(EncodeCredential(*value, key), key) == *value, *value);
    }
    Check check;
    check.SetSleeper([](std::uint32_t) {});
    check.SetConversationMs(5000);
    // The task asks for authentication, so both are sent by either check.
    const bool sendable =
        IsSendableCredential(record.m_account) && IsSendableCredential(record.m_password);
    check.RunCheck(record);
    const std::string received = server.Finish();
    FUZZ_CHECK(sendable || received.empty(), "a login that cannot be sent met the peer");
    CheckReceived(received, std::string(protocol) == "Smtp");
    CheckResultLine(record, protocol, sendable);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    OverrideAppDirectory(fuzz::ScratchDir());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool smtp = input.ConsumeBool();
    const std::string account = StoredValue(input);
    const std::string password = StoredValue(input);
    fuzz::ScriptedPeer server(input.ConsumeRemainingBytesAsString());
    WriteTaskFile("[t]\nEnableTask=1\nServer=127.0.0.1\nPort=" + std::to_string(server.port()) +
                  "\nInterval=3\nRetryCount=0\nTroubleAction=14\nUseSmtpAuth=1\nAccount=" +
                  account + "\nPassword=" + password + "\n");
    if (smtp) {
        RunOnce<CSmtpTaskRecord, CSmtpCheck>("Smtp", server);
    } else {
        RunOnce<CPop3TaskRecord, CPop3Check>("Pop3", server);
    }
    return 0;
}
