#include "checks/http/HttpCheck.h"

// Implementation notes
// - The request goes to the task's server (the dialog keeps it equal to the URL's host); the
//   URL's host is looked up only for the result line, as before.
// - One request runs in this thread on libcurl's own loop, bounded by the time-out until the
//   final head and by the body limits after it, so no request thread is needed.

#include "checks/http/HttpTaskRecord.h"
#include "checks/http/http_limits.h"
#include "checks/http/http_url.h"
#include "common/app_directory.h"
#include "common/credential.h"
#include "common/number.h"
#include "common/task_keys.h"
#include "common/task_name.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/inet/InetSession.h"
#include "platform/text.h"

#include <algorithm>
#include <filesystem>

namespace {

// "Faild" is spelled so in every failure line.
std::string FailureText(int result, std::int64_t count, const std::string& server,
                        const std::string& port, const std::string& portSuffix) {
    switch (result) {
        case CHttpCheck::kUnknownHost:
            return "Html Checking Faild : DNSエラーです。設定されているURLをIP "
                   "アドレスに変換できませんでした。";
        case CHttpCheck::kBadUrl:
            return "Html Checking Faild : 不正なURLです。設定されているURLを認識できませんでした。";
        case CHttpCheck::kTimedOut:
            return "Html Checking Faild : "
                   "タイムアウトしました。サーバーは時間内に応答しませんでした。";
        case CHttpCheck::kWorkerFailed:
            return "Html Checking Faild : ワーカー関数が失敗しました。";
        case CHttpCheck::kUnsendableLogin:
            return std::string("Html Checking Faild : ") + kUnsendableCredentialText;
        default:
            return "Html Checking Faild with " + std::to_string(count) + " times : Server " +
                   server + " : Port No " + port + portSuffix;
    }
}

}  // namespace

bool CHttpCheck::CrackHttpUrl(const std::string& url, int& port, int& secure, std::string& host,
                              std::string& object, std::string& referrer, std::string& error) {
    object.clear();
    referrer.clear();
    error.clear();
    HttpUrlParts parts;
    if (!SplitHttpUrl(url, &parts, &error)) {
        return false;
    }
    secure = parts.secure ? 1 : 0;
    const int defaultPort = parts.secure ? 443 : 80;
    // A URL that names no port, or its scheme's own, keeps the task's port.
    if (parts.port != defaultPort) {
        port = parts.port;
    }
    host = parts.host;
    referrer = std::string(parts.secure ? "https" : "http") + "://" + host + parts.path;
    object = parts.path + parts.query;
    return true;
}

int CHttpCheck::StatusOf(const std::string& statusLine) {
    const std::size_t blank = statusLine.find(' ');
    const std::string digits =
        blank == std::string::npos ? statusLine.substr(0, 3) : statusLine.substr(blank + 1, 3);
    const int status = ParseLong(digits);
    return status == 0 ? kRequestFailed : status;
}

int CHttpCheck::HttpProbe(std::string& host, int& port, const std::string& url, bool post,
                          const std::string& postBody, const std::string& user,
                          const std::string& password, int timeOutMs, std::string& response,
                          std::string& statusLine) {
    response.clear();
    const std::string server = host;
    int secure = 0;
    std::string object;
    std::string referrer;
    if (!CrackHttpUrl(url, port, secure, host, object, referrer, response)) {
        return kBadUrl;
    }
    // A line break would end the login's header and start one of its own.
    if (!IsSendableCredential(user) || !IsSendableCredential(password)) {
        return kUnsendableLogin;
    }
    if (!ResolveHostToDottedQuad(host)) {
        return kUnknownHost;
    }
    // A damaged Port must not wrap around to another port.
    if (port < 1 || port > 65535) {
        response = "port " + std::to_string(port) + " is out of range";
        return kRequestFailed;
    }
    platform::InetSession session;
    if (!session.Open(&response)) {
        return kWorkerFailed;
    }
    platform::HttpRequest request;
    request.secure = secure != 0;
    request.host = server;
    request.port = static_cast<std::uint16_t>(port);
    request.target = object;
    request.userAgent = kUserAgent;
    request.referer = referrer;
    request.post = post;
    request.postBody = postBody;
    request.user = user;
    request.password = password;
    request.headTimeoutMs = static_cast<std::uint32_t>(std::max(timeOutMs, 0));
    request.bodyMaxBytes = kHttpBodyMaxBytes;
    request.bodyTimeMs = kHttpBodyTimeMs;
    platform::HttpResponse answer;
    if (!session.Http(request, &answer)) {
        response = answer.error;
        return answer.timedOut ? kTimedOut : kRequestFailed;
    }
    response = answer.head + answer.body;
    statusLine = response.substr(0, response.find('\n'));
    std::erase(statusLine, '\r');
    return StatusOf(statusLine);
}

void CHttpCheck::WriteResponseLog(const std::string& taskName, const std::string& response) {
    if (taskName.empty() || !IsValidTaskName(taskName)) {
        return;
    }
    const std::string folder = GetAppDirectory() + "work/";
    const std::string path = folder + TaskWorkFileName(taskName, ".hlg");
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::create_directories(folder, ignored);
    std::string text = response;
    std::erase(text, '\r');
    // The owner's alone: the answer may be a private page.
    platform::WriteFileWithMode(path, text, 0600);
}

void CHttpCheck::RunCheck(CHttpTaskRecord& record) {
    // 64-bit, so a damaged RetryCount cannot overflow.
    const std::int64_t attempts = static_cast<std::int64_t>(record.m_retryCount) + 1;
    // Saturated: a damaged TimeOut must not wrap to a short or negative one.
    const int timeOutMs = static_cast<int>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(record.m_timeOut) * 1000, 0, INT32_MAX));
    std::int64_t connectTime = -1;
    std::int64_t count = 0;
    bool answered = false;
    std::string statusLine;
    int result = kRequestFailed;
    std::string host = record.m_server;
    int usedPort = record.m_port;
    for (std::int64_t attempt = 1; attempt <= attempts; ++attempt) {
        if (!IsCheckingAllowed()) {
            record.m_resultText = kCancelledResultText;
            return;
        }
        host = record.m_server;
        int port = record.m_port;
        std::string response;
        const std::uint32_t t0 = platform::TickCount();
        result = HttpProbe(host, port, record.m_url, record.m_usePost != 0, record.m_postOption,
                           record.m_userId, record.m_password, timeOutMs, response, statusLine);
        const std::uint32_t t1 = platform::TickCount();
        ++count;
        usedPort = port;
        if (result >= 0) {
            connectTime = t1 - t0;
            answered = true;
            WriteResponseLog(record.m_taskName, response);
            break;
        }
        if (result == kRequestFailed || result == kTimedOut) {
            if (attempt < attempts) {
                Pause(kRetryPauseMs);
            }
            continue;
        }
        if (result == kUnknownHost || result == kBadUrl || result == kWorkerFailed ||
            result == kUnsendableLogin) {
            break;
        }
        // A status line whose code reads negative: again at once.
    }

    const std::string server = ServerText(record.m_server, host);
    const std::string port = FormatLong(record.m_port);
    const std::string portSuffix = PortSuffix(record.m_port, usedPort);
    if (!answered) {
        record.m_checkResult = kResultFailure;
        record.m_resultText = FailureText(result, count, server, port, portSuffix);
        return;
    }
    const int status = StatusOf(statusLine);
    const char* first = "Fail";
    const char* second = "Faild";
    record.m_checkResult = kResultFailure;
    if (status >= 100 && status <= 199) {
        first = "Warn";
        second = "Warning";
        record.m_checkResult = kResultWarning;
    } else if (status >= 200 && status <= 399 && count <= 2) {
        first = "Successful";
        second = "Succeeded";
        record.m_checkResult = kResultSuccess;
    } else if (status >= 200 && status <= 399) {
        first = "Warn";
        second = "Warning";
        record.m_checkResult = kResultWarning;
    }
    // Cut once clean: the cleaner never lengthens the words, and a cut before it could leave half
    // a character for it to show as "?".
    const std::string words =
        platform::TruncateUtf8(platform::OneLineText(statusLine), kHttpStatusLineMaxBytes);
    const std::string tail = " : Http Status " + words + " : Server " + server + " : Port No " +
                             port + portSuffix + " : Connect Time " + std::to_string(connectTime) +
                             "ms";
    record.m_resultText = count == 1 ? std::string("Html Check ") + first + tail
                                     : std::string("Html Check ") + second + " with " +
                                           std::to_string(count) + " times" + tail;
}
