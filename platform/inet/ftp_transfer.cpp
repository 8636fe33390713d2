#include "platform/cp932.h"
#include "platform/inet/InetSession.h"
#include "platform/tcp.h"

// Implementation notes
// - Both transfers run on the same easy handle one after the other, so the second finds the
//   control connection of the first in the handle's cache: one login per check.
// - The remote path goes into the URL behind "%2F" and libcurl is told not to change folders,
//   so RETR, STOR and DELE carry the full path exactly as given.
// - libcurl's connect time-out covers the greeting and the login as well; the TCP connect gets
//   its own bound here, through the open-socket hook. A socket libcurl opens to listen for the
//   active-mode data connection has port 0 and is left unconnected.
// - Transfers run on the session's multi handle with a short wake-up: after a PASV reply libcurl
//   at times sets no timer for the data connection and would sleep to its next one (200 ms).
// - The size limit and the free-space reserve are kept by the write callback, which ends the
//   transfer by taking no more; the part already written is then removed.
// - No proxy, whatever the environment says: the options are set once after the handle's reset,
//   so the download, the upload and the delete all go straight to the server.
// - The delete rides on the upload as a post-transfer command: it runs only after a good upload,
//   and its failure is the only one libcurl reports as a quote error.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The longest the loop sleeps between runs of libcurl's state machine.
constexpr int kPollSliceMs = 10;

// The greeting, USER, PASS and PWD: the replies libcurl waits for while it "connects".
constexpr std::uint32_t kLoginReplies = 4;

// The free space is looked at as each MiB of a download begins, and must hold that MiB besides
// the reserve: a look per MiB costs nothing beside the writes.
constexpr std::uint64_t kSpaceStepBytes = 1u << 20;

struct FtpContext {
    const FtpRequest* request = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t written = 0;              // bytes of the download so far
    FtpFailure stopped = FtpFailure::None;  // TooLarge or NoSpace once the download stopped
    curl_socket_t justConnected = CURL_SOCKET_BAD;
    std::string connectError;
    std::string lastReply;  // the server's last reply line, without its line break
};

std::uint16_t PortOf(const curl_sockaddr* address) {
    if (address->family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_port);
    }
    if (address->family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_port);
    }
    return 0;
}

bool ConnectWithin(int fd, const sockaddr* address, socklen_t length, std::uint32_t timeoutMs,
                   std::string* error) {
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (connect(fd, address, length) != 0 && errno != EINPROGRESS) {
        *error = std::strerror(errno);
        return false;
    }
    pollfd entry{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = poll(&entry, 1, static_cast<int>(timeoutMs));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        *error = std::strerror(ETIMEDOUT);
        return false;
    }
    int socketError = 0;
    socklen_t size = sizeof socketError;
    if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &size) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (socketError != 0) {
        *error = std::strerror(socketError);
        return false;
    }
    return true;
}

curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto* context = static_cast<FtpContext*>(user);
    const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0 || purpose != CURLSOCKTYPE_IPCXN || PortOf(address) == 0) {
        return fd < 0 ? CURL_SOCKET_BAD : fd;
    }
    if (address->family == AF_INET &&
        IsUnspecifiedIPv4(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr.s_addr)) {
        context->connectError = std::strerror(EADDRNOTAVAIL);
        close(fd);
        return CURL_SOCKET_BAD;
    }
    if (!ConnectWithin(fd, &address->addr, address->addrlen, context->request->connectTimeoutMs,
                       &context->connectError)) {
        close(fd);
        return CURL_SOCKET_BAD;
    }
    context->justConnected = fd;
    return fd;
}

int OnSocketOptions(void* user, curl_socket_t fd, curlsocktype purpose) {
    auto* context = static_cast<FtpContext*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN && fd == context->justConnected) {
        context->justConnected = CURL_SOCKET_BAD;
        return CURL_SOCKOPT_ALREADY_CONNECTED;
    }
    return CURL_SOCKOPT_OK;
}

// Whether the file system of file has room for bytes more besides the reserve.
bool HasRoom(std::FILE* file, std::uint64_t bytes, std::uint64_t reserve) {
    struct statvfs space {};
    if (fstatvfs(fileno(file), &space) != 0) {
        return true;  // a file system that cannot tell is left to its own full-disk error
    }
    const std::uint64_t available = std::uint64_t{space.f_bavail} * space.f_frsize;
    return available >= reserve && available - reserve >= bytes;
}

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* context = static_cast<FtpContext*>(user);
    const std::uint64_t length = size * count;
    const FtpRequest& request = *context->request;
    if (context->written + length > request.maxBytes) {
        context->stopped = FtpFailure::TooLarge;
        return 0;
    }
    if ((context->written == 0 ||
         context->written / kSpaceStepBytes != (context->written + length) / kSpaceStepBytes) &&
        !HasRoom(context->file, std::max(length, kSpaceStepBytes), request.freeReserveBytes)) {
        context->stopped = FtpFailure::NoSpace;
        return 0;
    }
    context->written += length;
    return std::fwrite(data, size, count, context->file) * size;
}

std::size_t OnReply(char* data, std::size_t size, std::size_t count, void* user) {
    auto* context = static_cast<FtpContext*>(user);
    context->lastReply.assign(data, size * count);
    return size * count;
}

std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* context = static_cast<FtpContext*>(user);
    const std::size_t got = std::fread(buffer, 1, size * count, context->file);
    return got == 0 && std::ferror(context->file) ? CURL_READFUNC_ABORT : got;
}

long Seconds(std::uint32_t milliseconds) {
    return static_cast<long>(std::max<std::uint32_t>(1, (milliseconds + 999) / 1000));
}

// libcurl's error buffer keeps the first message of a transfer, and active mode writes a harmless
// one early; so the text is the server's refusal, if any, else libcurl's name of the failure.
std::string ErrorText(CURLcode result, const FtpContext& context) {
    if (result == CURLE_COULDNT_CONNECT && !context.connectError.empty()) {
        return context.connectError;
    }
    return FtpStepErrorText(curl_easy_strerror(result), context.lastReply);
}

// path emptied for writing, readable by its owner alone: the copy may be of a private file.
std::FILE* OpenPrivateFile(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = fchmod(fd, 0600) == 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

// One transfer of easy on multi, to its end; the connection stays in multi's cache.
CURLcode Perform(CURLM* multi, CURL* easy) {
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        bool finished = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished || running == 0) {
            break;
        }
        curl_multi_poll(multi, nullptr, 0, kPollSliceMs, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    return result;
}

}  // namespace

std::string FtpTransferUrl(const std::string& host, std::uint16_t port, const std::string& path) {
    std::string url = "ftp://";
    url += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    url += ':' + std::to_string(port) + '/';
    std::string_view rest = path;
    if (!rest.empty() && rest.front() == '/') {
        url += "%2F";
        rest.remove_prefix(1);
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : rest) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || std::strchr("-._~/", c) != nullptr) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 15];
        }
    }
    return url;
}

std::string FtpStepErrorText(std::string_view failureName, std::string_view lastReply) {
    while (!lastReply.empty() && (lastReply.back() == '\n' || lastReply.back() == '\r')) {
        lastReply.remove_suffix(1);
    }
    const char first = lastReply.empty() ? '\0' : lastReply.front();
    if (first == '4' || first == '5') {
        // The server's bytes go into a one-line result: any encoding, any control byte.
        return PeerTextForDisplay(lastReply);
    }
    return std::string(failureName);
}

bool InetSession::Ftp(const FtpRequest& request, FtpOutcome* outcome) {
    *outcome = FtpOutcome{};
    auto* easy = static_cast<CURL*>(m_easy);
    auto* multi = static_cast<CURLM*>(m_multi);
    if (easy == nullptr || multi == nullptr) {
        outcome->failure = FtpFailure::Download;
        outcome->error = curl_easy_strerror(CURLE_FAILED_INIT);
        return false;
    }
    // The host goes into the URL as it is: "x@evil" would log in as x at evil.
    if (!IsPlainHostName(request.host)) {
        outcome->failure = FtpFailure::Download;
        outcome->error = curl_easy_strerror(CURLE_COULDNT_RESOLVE_HOST);
        return false;
    }
    curl_easy_reset(easy);
    FtpContext context;
    context.request = &request;
    const Clock::time_point start = Clock::now();

    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    // Straight to the server whatever the environment names: through a proxy the check would
    // test the proxy, in an HTTP request carrying the login.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnReply);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &context);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &context);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, OnSocketOptions);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &context);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connectTimeoutMs) +
                         static_cast<long>(kLoginReplies) * Seconds(request.replyTimeoutMs) * 1000);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, Seconds(request.replyTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(request.acceptTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, Seconds(request.stallTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
    // Straight to RETR: no SIZE first, and a file that grows while it is read is read whole.
    curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(easy, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(easy, CURLOPT_FTP_USE_EPRT, 0L);
    curl_easy_setopt(easy, CURLOPT_FTPPORT, request.passive ? nullptr : "-");
    if (!request.user.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, request.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str());
    }
    const auto remainingMs = [&]() -> long {
        const auto used =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        return std::max<long>(1, static_cast<long>(request.totalTimeMs) - static_cast<long>(used));
    };

    // The download, streamed into the local file.
    context.file = OpenPrivateFile(request.localPath);
    if (context.file == nullptr) {
        outcome->failure = FtpFailure::Download;
        outcome->error = std::strerror(errno);
        return false;
    }
    std::string url = FtpTransferUrl(request.host, request.port, request.remotePath);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &context);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, remainingMs());
    CURLcode result = Perform(multi, easy);
    const bool closed = std::fclose(context.file) == 0;
    context.file = nullptr;
    if (result == CURLE_OK && !closed) {
        result = CURLE_WRITE_ERROR;
    }
    if (context.stopped != FtpFailure::None) {
        // A part is of no use to anyone, and its room is what the reserve keeps.
        std::remove(request.localPath.c_str());
        outcome->failure = context.stopped;
        outcome->error = std::strerror(context.stopped == FtpFailure::TooLarge ? EFBIG : ENOSPC);
        return false;
    }
    if (result != CURLE_OK) {
        outcome->failure = FtpFailure::Download;
        outcome->error = ErrorText(result, context);
        return false;
    }
    if (request.putPath.empty()) {
        return true;
    }

    // The upload of the same file, and its deletion once it is there.
    context.file = std::fopen(request.localPath.c_str(), "rb");
    if (context.file == nullptr) {
        outcome->failure = FtpFailure::Upload;
        outcome->error = std::strerror(errno);
        return false;
    }
    std::fseek(context.file, 0, SEEK_END);
    const long size = std::ftell(context.file);
    std::rewind(context.file);
    context.connectError.clear();
    context.lastReply.clear();
    url = FtpTransferUrl(request.host, request.port, request.putPath);
    curl_slist* commands = nullptr;
    const std::string deleteCommand = "DELE " + request.putPath;
    if (request.deleteAfterPut) {
        commands = curl_slist_append(commands, deleteCommand.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, &context);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(easy, CURLOPT_POSTQUOTE, commands);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, remainingMs());
    result = Perform(multi, easy);
    curl_easy_setopt(easy, CURLOPT_POSTQUOTE, nullptr);
    curl_slist_free_all(commands);
    std::fclose(context.file);
    context.file = nullptr;
    if (result == CURLE_OK) {
        return true;
    }
    outcome->failure = result == CURLE_QUOTE_ERROR ? FtpFailure::Delete : FtpFailure::Upload;
    outcome->error = ErrorText(result, context);
    return false;
}

}  // namespace platform
