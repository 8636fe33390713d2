/*
 * Runs a task's FTP check. RunCheck calls FtpProbe up to RetryCount + 1 times, deletes the
 * previous download before each attempt, and pauses after each plain transfer failure; it then
 * writes the result code and result line onto the record. FtpProbe splits the URL, refuses
 * unsendable logins, unresolvable hosts and out-of-range ports, and passes one bounded request to
 * platform::InetSession. It maps the session's failure kinds to the class's outcome codes. Limits
 * given to SetDownloadLimits go into every later request, so they must be set before RunCheck.
 */
#include "checks/ftp/FtpCheck.h"

// Implementation notes
// - The connection goes to the task's server (the dialog keeps it equal to the URL's host); the
//   URL's host is looked up only for the result line, as before.
// - Every wait of an attempt has its bound (ftp_limits.h), and so has the whole attempt, so the
//   console's run bound can cover the longest healthy run.

#include "checks/ftp/FtpTaskRecord.h"
#include "checks/ftp/ftp_limits.h"
#include "checks/ftp/ftp_url.h"
#include "common/app_directory.h"
#include "common/credential.h"
#include "common/md5.h"
#include "common/number.h"
#include "common/split_string.h"
#include "common/task_keys.h"
#include "common/task_name.h"
#include "platform/clock.h"
#include "platform/inet/InetSession.h"

#include <filesystem>
#include <vector>

namespace {

// "512 MiB", or the bytes when that is no whole number of MiB.
std::string SizeText(std::uint64_t bytes) {
    // Example: 536870912 bytes gives "512 MiB", while 1000 bytes is not a whole MiB and is shown
    // as 1000 followed by the bytes word.
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                             : std::to_string(bytes) + " バイト";
}

}  // namespace

void CFtpCheck::SetDownloadLimits(std::uint64_t maxBytes, std::uint64_t freeReserveBytes) {
    // These are only stored here; FtpProbe copies them into each request and into its size
    // messages.
    m_downloadMaxBytes = maxBytes;
    m_freeReserveBytes = freeReserveBytes;
}

// "Faild" is spelled so in every failure line.
std::string CFtpCheck::FailureText(int result, std::int64_t count, const std::string& server,
                                   const std::string& port, const std::string& portSuffix,
                                   const std::string& error) {
    // Outcomes without a case of their own, kTransferFailed among them, get the default line with
    // the attempt count, server and port.
    switch (result) {
        case kUnknownHost:
            return "Ftp Checking Faild : DNSエラーです。設定されているURLをIP "
                   "アドレスに変換できませんでした。";
        case kBadUrl:
            return "Ftp Checking Faild : 不正なURLです。設定されているURLを認識できませんでした。";
        case kPutFailed:
            return "Ftp Checking Faild : ファイルの転送に失敗しました。 :" + error;
        case kDeleteFailed:
            return "Ftp Checking Faild : ファイルの削除に失敗しました。 :" + error;
        case kDownloadStopped:
            return "Ftp Checking Faild : ファイルの受信を中止しました。 :" + error;
        case kUnsendableLogin:
            return std::string("Ftp Checking Faild : ") + kUnsendableCredentialText;
        default:
            // For count 3, port "21" and an empty suffix, this gives "Ftp Checking Faild with 3
            // times : Server <server> : Port No 21".
            return "Ftp Checking Faild with " + std::to_string(count) + " times : Server " +
                   server + " : Port No " + port + portSuffix;
    }
}

bool CFtpCheck::CrackFtpUrl(const std::string& url, int& port, std::string& host,
                            std::string& remotePath, std::string& error) {
    // The outputs are cleared first, so a failed split leaves remotePath and error as SplitFtpUrl
    // set them, while host and port keep their incoming values.
    remotePath.clear();
    error.clear();
    FtpUrlParts parts;
    if (!SplitFtpUrl(url, &parts, &error)) {
        return false;
    }
    // A URL naming port 80 keeps the task's port.
    if (parts.port != 80) {
        port = parts.port;
    }
    host = parts.host;
    remotePath = parts.remotePath;
    return true;
}

std::string CFtpCheck::MakePutTestName(const std::string& remotePath) {
    std::vector<std::string> pieces;
    SplitString(remotePath, '/', pieces);
    std::string name;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        name += pieces[i] + "/";
    }
    const std::string last = pieces.empty() ? std::string() : pieces.back();
    return name + Md5Hex(last).substr(0, 8) + ".txt";
}

std::string CFtpCheck::PutTestPath(const std::string& remotePath) {
    const std::string name = MakePutTestName(remotePath);
    // Puts back a leading '/' when remotePath had one, so the upload goes into the download's own
    // folder rather than relative to the login folder.
    return !remotePath.empty() && remotePath.front() == '/' ? "/" + name : name;
}

std::string CFtpCheck::TransferFilePath(const std::string& taskName) {
    return GetAppDirectory() + "work/" + TaskWorkFileName(taskName, ".flg");
}

int CFtpCheck::FtpProbe(std::string& host, int& port, const std::string& url, bool passive,
                        bool putTest, bool delTest, const std::string& user,
                        const std::string& password, std::string& error,
                        const std::string& localPath) {
    error.clear();
    // The connection goes to this saved task server; host itself is rewritten by CrackFtpUrl and
    // ResolveHostToDottedQuad and is used only for the result line.
    const std::string server = host;
    std::string remotePath;
    if (!CrackFtpUrl(url, port, host, remotePath, error)) {
        return kBadUrl;
    }
    // The checks run in order (URL, then login, then name lookup, then port range), and each
    // returns before any connection is opened.
    if (!IsSendableCredential(user) || !IsSendableCredential(password)) {
        return kUnsendableLogin;
    }
    if (!ResolveHostToDottedQuad(host)) {
        return kUnknownHost;
    }
    // A damaged Port must not wrap around to another port.
    if (port < 1 || port > 65535) {
        error = "port " + std::to_string(port) + " is out of range";
        return kTransferFailed;
    }
    platform::InetSession session;
    if (!session.Open(&error)) {
        return kTransferFailed;
    }
    platform::FtpRequest request;
    request.host = server;
    request.port = static_cast<std::uint16_t>(port);
    request.user = user;
    request.password = password;
    request.passive = passive;
    request.remotePath = remotePath;
    request.localPath = localPath;
    if (putTest) {
        request.putPath = PutTestPath(remotePath);
        request.deleteAfterPut = delTest;
    }
    request.connectTimeoutMs = kFtpConnectMs;
    request.replyTimeoutMs = kFtpReplyMs;
    request.stallTimeoutMs = kFtpStallMs;
    request.acceptTimeoutMs = kFtpAcceptMs;
    // totalTimeMs bounds the whole attempt, on top of the separate bound for each wait.
    request.totalTimeMs = kFtpAttemptMs;
    request.maxBytes = m_downloadMaxBytes;
    request.freeReserveBytes = m_freeReserveBytes;
    platform::FtpOutcome outcome;
    if (session.Ftp(request, &outcome)) {
        return kSucceeded;
    }
    error = outcome.error;
    switch (outcome.failure) {
        case platform::FtpFailure::Upload:
            return kPutFailed;
        case platform::FtpFailure::Delete:
            return kDeleteFailed;
        case platform::FtpFailure::TooLarge:
            // The session's error text is replaced with one that names the limit, such as "512
            // MiB".
            error = "ファイルが上限の " + SizeText(m_downloadMaxBytes) + " を超えました。";
            return kDownloadStopped;
        case platform::FtpFailure::NoSpace:
            error = "ディスクの空きが " + SizeText(m_freeReserveBytes) + " を下回ります。";
            return kDownloadStopped;
        // Any other failure kind becomes kTransferFailed, the only outcome that RunCheck retries.
        default:
            return kTransferFailed;
    }
}

void CFtpCheck::RunCheck(CFtpTaskRecord& record) {
    // 64-bit, so a damaged RetryCount cannot overflow.
    const std::int64_t attempts = static_cast<std::int64_t>(record.m_retryCount) + 1;
    // Stays -1 unless an attempt succeeds, and is read only on success.
    std::int64_t connectTime = -1;
    std::int64_t count = 0;
    bool succeeded = false;
    int result = kTransferFailed;
    std::string host = record.m_server;
    int usedPort = record.m_port;
    std::string error;
    const std::string localPath = TransferFilePath(record.m_taskName);
    std::error_code ignored;
    std::filesystem::create_directories(GetAppDirectory() + "work", ignored);
    // Each attempt starts again from the task's server and port, because FtpProbe rewrites both.
    for (std::int64_t attempt = 1; attempt <= attempts; ++attempt) {
        // Cancellation sets only the result text, leaves the result code unchanged, and returns
        // before the copy cleanup below.
        if (!IsCheckingAllowed()) {
            record.m_resultText = kCancelledResultText;
            return;
        }
        host = record.m_server;
        int port = record.m_port;
        // Removed before each attempt, so a file left by an earlier attempt is never taken for
        // this attempt's download.
        std::filesystem::remove(localPath, ignored);
        const std::uint32_t t0 = platform::TickCount();
        result =
            FtpProbe(host, port, record.m_url, record.m_usePassive != 0, record.m_putTest != 0,
                     record.m_delTest != 0, record.m_userId, record.m_password, error, localPath);
        const std::uint32_t t1 = platform::TickCount();
        ++count;
        usedPort = port;
        if (result >= 0) {
            // Unsigned subtraction gives the elapsed milliseconds even when the tick counter wraps
            // between t0 and t1.
            connectTime = t1 - t0;
            succeeded = true;
            break;
        }
        // Outcomes for bad URL, unsendable login, unknown host, upload, delete and stopped
        // download end the loop at once, with no pause.
        if (result != kTransferFailed) {
            break;
        }
        Pause(kRetryPauseMs);
    }
    // Nobody reads the copy of a task whose name is no file name.
    if (record.m_taskName.empty() || !IsValidTaskName(record.m_taskName)) {
        std::filesystem::remove(localPath, ignored);
    }

    const std::string server = ServerText(record.m_server, host);
    // The line shows the task's configured port; PortSuffix receives both that port and the one
    // actually used.
    const std::string port = FormatLong(record.m_port);
    const std::string portSuffix = PortSuffix(record.m_port, usedPort);
    if (!succeeded) {
        record.m_checkResult = kResultFailure;
        record.m_resultText = FailureText(result, count, server, port, portSuffix, error);
        return;
    }
    // Three or more attempts turn a success into a warning: RetryCount 2 succeeding on the third
    // try gives kResultWarning and "Ftp Check Succeeded with 3 times".
    record.m_checkResult = count >= 3 ? kResultWarning : kResultSuccess;
    const std::string tail = " : Server " + server + " : Port No " + port + portSuffix +
                             " : Connect Time " + std::to_string(connectTime) + "ms";
    record.m_resultText =
        count == 1 ? "Ftp Check Successful" + tail
                   : "Ftp Check Succeeded with " + std::to_string(count) + " times" + tail;
}
