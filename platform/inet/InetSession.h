#pragma once

// One HTTP or HTTPS request, or one FTP transfer, as the checks make them, over libcurl.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Environment variable naming a PEM file whose certificates are trusted in addition to the
// system's store (a private CA of the operator's, or the tests' own).
inline constexpr const char* kExtraCaFileVariable = "KORVANE_EXTRA_CA_FILE";

struct HttpRequest {
    bool secure = false;
    std::string host;  // as the connection names it (no brackets, no port)
    std::uint16_t port = 80;
    std::string target = "/";  // path and query, sent as given; never a fragment
    std::string userAgent;
    std::string referer;  // empty: no Referer header
    bool post = false;    // POST with postBody as form data
    std::string postBody;
    std::string user;  // empty user and password: no login
    std::string password;
    // Bounds the connect, the send and the arrival of the final response head together.
    std::uint32_t headTimeoutMs = 30000;
    // The body is cut, not failed, after this many bytes or this time after its head.
    std::size_t bodyMaxBytes = 4u << 20;
    std::uint32_t bodyTimeMs = 30000;
};

struct HttpResponse {
    // A complete response head arrived; then head, body and status hold the last response.
    bool answered = false;
    // Nothing was answered and the head time-out ran out.
    bool timedOut = false;
    std::string head;  // the raw head block as the server sent it, CR LF included
    std::string body;  // at most bodyMaxBytes
    bool bodyCut = false;
    std::string error;  // libcurl's text when not answered
};

// One FTP check: on one connection, a binary download of remotePath into localPath, then
// optionally an upload of that file as putPath and its deletion.
struct FtpRequest {
    std::string host;  // as the connection names it
    std::uint16_t port = 21;
    std::string user;  // empty: anonymous
    std::string password;
    bool passive = false;    // PASV; otherwise PORT (never EPSV or EPRT)
    std::string remotePath;  // sent in RETR exactly as given, without a change of folder
    std::string localPath;   // replaced by the download, streamed; mode 0600
    std::string putPath;     // empty: no upload test
    bool deleteAfterPut = false;
    std::uint32_t connectTimeoutMs = 21000;  // the TCP connect, control and passive data
    std::uint32_t replyTimeoutMs = 60000;    // each server reply
    std::uint32_t stallTimeoutMs = 60000;    // a data connection that moves no byte
    std::uint32_t acceptTimeoutMs = 60000;   // the server's connect in active mode
    std::uint32_t totalTimeMs = 600000;      // the whole transfer, however steady
    // A download that grows past maxBytes, or would leave less than freeReserveBytes free on
    // localPath's file system, is stopped and its file removed.
    std::uint64_t maxBytes = 512u << 20;
    std::uint64_t freeReserveBytes = 64u << 20;
};

// TooLarge and NoSpace: the download was stopped at maxBytes or freeReserveBytes.
enum class FtpFailure { None, Download, Upload, Delete, TooLarge, NoSpace };

struct FtpOutcome {
    FtpFailure failure = FtpFailure::None;  // the step that failed; connect and login count as
                                            // the download
    std::string error;                      // the server's refusal or libcurl's text
};

// ftp://host:port/ and the path as libcurl gets it: a leading "/" as "%2F" (an absolute path),
// every byte but the unreserved ones and "/" escaped, so the commands carry the path unchanged.
std::string FtpTransferUrl(const std::string& host, std::uint16_t port, const std::string& path);
// The error text of a failed FTP step: the server's last reply (line end removed) when that was a
// refusal (4xx or 5xx), made fit for one result line; otherwise the library's name of the failure.
std::string FtpStepErrorText(std::string_view failureName, std::string_view lastReply);

class InetSession {
public:
    InetSession();
    ~InetSession();
    InetSession(const InetSession&) = delete;
    InetSession& operator=(const InetSession&) = delete;

    // False with a text in error when the library could not be set up.
    bool Open(std::string* error);
    // Makes the request, following redirects (at most 10; POST becomes GET on 301, 302 and
    // 303; a login is never sent to another host), answering a 401 with Basic or Digest.
    // The response is that of the last request. Returns response->answered.
    bool Http(const HttpRequest& request, HttpResponse* response);
    // Runs the FTP check; true when every step asked for succeeded.
    bool Ftp(const FtpRequest& request, FtpOutcome* outcome);

private:
    void* m_easy = nullptr;
    void* m_multi = nullptr;
};

}  // namespace platform
