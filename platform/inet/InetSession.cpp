#include "platform/inet/InetSession.h"

// Implementation notes
// - The request runs on libcurl's multi interface in this thread, so one loop owns both bounds:
//   the head time-out until the final head is complete, then the body's own time limit.
// - A head is "final" once it is neither an interim 1xx nor a redirect libcurl is following.
//   Heads are taken from the header callback, so the block is whole however long it is.
// - An answer is an answer whatever libcurl says after it: a body cut short, a broken
//   connection after the head, a redirect limit or a redirect to a scheme we do not follow.
// - HTTPS trusts the system's store (plus KORVANE_EXTRA_CA_FILE). Verification stays on; the
//   verify callback forgives only an expired or not-yet-valid certificate, and the name check
//   is off: the two faults a monitored server is allowed.
// - Proxies come from http_proxy, https_proxy and no_proxy, as libcurl reads them.
// - No socket goes to the unspecified address, whatever name or redirect led there. Through a
//   proxy the socket goes to the proxy, which would connect that address to its own machine; so
//   the request's host is judged before anything starts, and a redirect's target as soon as
//   libcurl has taken it, before libcurl follows it (a PREREQ hook would come too late for
//   HTTPS: the proxy gets its CONNECT first). A name is the proxy's to look up.
// - A redirect is read exactly as libcurl reads it, or a head shaped a little differently would
//   be judged by other rules than the ones it is followed by: the status code is libcurl's own,
//   a head ends at the first line that starts with CR or LF, and the target is the first
//   Location that is not empty, its value as libcurl copies it. libcurl follows a redirect even
//   when the connection ends before its head does, so the target is judged at its own line.
// - The host goes into the URL as it is, so it must be a host and nothing else: "x@evil" would
//   send the request to evil.

#include "platform/tcp.h"
#include "platform/text.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <curl/curl.h>
#include <mutex>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The most redirects followed, as a browser of the time did.
constexpr long kMaxRedirects = 10;
// The longest the loop sleeps between looks at its deadlines.
constexpr int kPollSliceMs = 200;

struct Transfer {
    CURL* easy = nullptr;
    const HttpRequest* request = nullptr;
    HttpResponse* response = nullptr;
    std::string current;           // the head being received
    long currentStatus = 0;        // its status code, as libcurl read it
    std::string currentLocation;   // its target, once libcurl has taken one
    bool refusedTarget = false;    // a redirect to the unspecified address was refused
    bool currentComplete = false;  // later lines before the next head are trailers
    std::string lastComplete;      // the last complete head
    int lastStatus = 0;
    bool lastFinal = false;  // lastComplete is the response libcurl delivers
    Clock::time_point bodyStart;
};

bool StartsWithNoCase(std::string_view line, std::string_view prefix) {
    return line.size() >= prefix.size() &&
           EqualsIgnoreAsciiCase(line.substr(0, prefix.size()), prefix);
}

// White space as libcurl trims it: C's isspace in the C locale.
bool IsCurlSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A header's value as libcurl copies it: from the first character after the colon that is not
// white space to the first CR (else the first LF), its white space at the end trimmed.
std::string HeaderValue(std::string_view line) {
    line.remove_prefix(std::min(line.find(':') + 1, line.size()));
    while (!line.empty() && IsCurlSpace(line.front())) {
        line.remove_prefix(1);
    }
    std::size_t end = line.find('\r');
    if (end == std::string_view::npos) {
        end = line.find('\n');
    }
    line = line.substr(0, end);
    while (!line.empty() && IsCurlSpace(line.back())) {
        line.remove_suffix(1);
    }
    return std::string(line);
}

bool IsRedirectStatus(long status) { return status >= 300 && status <= 399; }

// Whether libcurl would follow location, the target it took of a redirect of the request it is on,
// to the unspecified address: it resolves it as below and follows it to http or https, until its
// redirect limit, where the redirect itself is the answer.
bool IsRedirectToNowhere(CURL* easy, const std::string& location) {
    char* current = nullptr;
    long followed = 0;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &followed);
    if (current == nullptr || followed >= kMaxRedirects) {
        return false;
    }
    CURLU* url = curl_url();
    char* scheme = nullptr;
    char* host = nullptr;
    const bool parsed =
        url != nullptr && curl_url_set(url, CURLUPART_URL, current, 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, location.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) ==
            CURLUE_OK &&
        curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    const bool refused =
        parsed &&
        (EqualsIgnoreAsciiCase(scheme, "http") || EqualsIgnoreAsciiCase(scheme, "https")) &&
        IsUnspecifiedHost(host);
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(url);
    return refused;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (StartsWithNoCase(line, "http/")) {
        transfer->current.clear();
        transfer->currentStatus = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &transfer->currentStatus);
        transfer->currentLocation.clear();
        transfer->currentComplete = false;
        // A response after a final one (the answer to a 401) is under the head time-out again.
        transfer->lastFinal = false;
    } else if (transfer->currentComplete) {
        return length;
    }
    transfer->current.append(line);
    const bool headEnds = !line.empty() && (line.front() == '\r' || line.front() == '\n');
    if (!headEnds && transfer->currentLocation.empty() &&
        IsRedirectStatus(transfer->currentStatus) && StartsWithNoCase(line, "location:")) {
        transfer->currentLocation = HeaderValue(line);
        if (!transfer->currentLocation.empty() &&
            IsRedirectToNowhere(transfer->easy, transfer->currentLocation)) {
            transfer->refusedTarget = true;
            return 0;  // ends the transfer before the redirect is followed
        }
    }
    if (headEnds) {
        transfer->currentComplete = true;
        transfer->lastComplete = transfer->current;
        transfer->lastStatus = static_cast<int>(transfer->currentStatus);
        const bool redirect =
            IsRedirectStatus(transfer->currentStatus) && !transfer->currentLocation.empty();
        transfer->lastFinal = transfer->lastStatus >= 200 && !redirect;
        transfer->response->body.clear();
        if (transfer->lastFinal) {
            transfer->bodyStart = Clock::now();
        }
    }
    return length;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (!transfer->lastFinal) {
        // libcurl delivers a body only for the response it ends with.
        transfer->lastFinal = true;
        transfer->bodyStart = Clock::now();
    }
    std::string& body = transfer->response->body;
    const std::size_t room = transfer->request->bodyMaxBytes - body.size();
    if (length > room) {
        body.append(data, room);
        transfer->response->bodyCut = true;
        return 0;  // ends the transfer; the answer stands
    }
    body.append(data, length);
    return length;
}

int VerifyCertificate(int preverifyOk, X509_STORE_CTX* context) {
    if (preverifyOk) {
        return 1;
    }
    const int error = X509_STORE_CTX_get_error(context);
    if (error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID) {
        X509_STORE_CTX_set_error(context, X509_V_OK);
        return 1;
    }
    return 0;
}

void AddExtraAuthorities(X509_STORE* store) {
    const char* file = std::getenv(kExtraCaFileVariable);
    if (file == nullptr || *file == '\0' || store == nullptr) {
        return;
    }
    BIO* bio = BIO_new_file(file, "r");
    if (bio == nullptr) {
        return;
    }
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
    }
    BIO_free(bio);
}

CURLcode OnSslContext(CURL*, void* sslContext, void*) {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), VerifyCertificate);
    AddExtraAuthorities(SSL_CTX_get_cert_store(context));
    return CURLE_OK;
}

// OpenSSL's own folder (SSL_CERT_DIR when set), as every OpenSSL program on the machine uses.
std::string SystemCertificateFolder() {
    const char* fromEnvironment = std::getenv(X509_get_default_cert_dir_env());
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment
                                                                  : X509_get_default_cert_dir();
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Opens each socket libcurl connects, except one to the unspecified address.
curl_socket_t OnOpenSocket(void*, curlsocktype, curl_sockaddr* address) {
    if (address->family == AF_INET &&
        IsUnspecifiedIPv4(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr.s_addr)) {
        return CURL_SOCKET_BAD;
    }
    const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

std::string BuildUrl(const HttpRequest& request) {
    std::string url = request.secure ? "https://" : "http://";
    url += request.host;
    url += ':';
    url += std::to_string(request.port);
    if (request.target.empty() || request.target[0] != '/') {
        url += '/';
    }
    url += request.target;
    return url;
}

}  // namespace

InetSession::InetSession() = default;

InetSession::~InetSession() {
    if (m_multi != nullptr) {
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    }
    if (m_easy != nullptr) {
        curl_easy_cleanup(static_cast<CURL*>(m_easy));
    }
}

bool InetSession::Open(std::string* error) {
    GlobalInit();
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
    if (m_easy == nullptr || m_multi == nullptr) {
        if (error != nullptr) {
            *error = curl_easy_strerror(CURLE_FAILED_INIT);
        }
        return false;
    }
    return true;
}

bool InetSession::Http(const HttpRequest& request, HttpResponse* response) {
    *response = HttpResponse{};
    auto* easy = static_cast<CURL*>(m_easy);
    auto* multi = static_cast<CURLM*>(m_multi);
    if (easy == nullptr || multi == nullptr) {
        response->error = curl_easy_strerror(CURLE_FAILED_INIT);
        return false;
    }
    if (!IsPlainHostName(request.host)) {
        response->error = curl_easy_strerror(CURLE_COULDNT_RESOLVE_HOST);
        return false;
    }
    if (IsUnspecifiedHost(request.host)) {
        response->error = curl_easy_strerror(CURLE_COULDNT_CONNECT);
        return false;
    }
    curl_easy_reset(easy);
    Transfer transfer;
    transfer.easy = easy;
    transfer.request = &request;
    transfer.response = response;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    const std::string url = BuildUrl(request);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    // HTTP/2 status lines carry no reason phrase, and the result shows it.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.headTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.c_str());
    if (!request.referer.empty()) {
        curl_easy_setopt(easy, CURLOPT_REFERER, request.referer.c_str());
    }
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Accept:");
    headers = curl_slist_append(headers, "Expect:");
    if (request.post) {
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.postBody.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.postBody.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    if (!request.user.empty() || !request.password.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, request.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str());
        // Two methods: libcurl first asks without a login and answers the 401 it gets.
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH,
                         static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    // The system's store as a hashed folder: only the authorities a chain needs are read, not
    // the whole bundle on every run.
    const std::string certificateFolder = SystemCertificateFolder();
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, certificateFolder.c_str());
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);

    const Clock::time_point headDeadline =
        Clock::now() + std::chrono::milliseconds(request.headTimeoutMs);
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    bool finished = false;
    bool headLate = false;
    for (;;) {
        int running = 0;
        const CURLMcode multiResult = curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                finished = true;
            }
        }
        if (multiResult != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            finished = true;
        }
        if (finished || running == 0) {
            break;
        }
        const Clock::time_point now = Clock::now();
        Clock::time_point deadline = headDeadline;
        if (transfer.lastFinal) {
            deadline = transfer.bodyStart + std::chrono::milliseconds(request.bodyTimeMs);
        }
        if (now >= deadline) {
            if (transfer.lastFinal) {
                response->bodyCut = true;
            } else {
                headLate = true;
            }
            break;
        }
        const auto left_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        const int wait = static_cast<int>(std::min<long long>(left_ms + 1, kPollSliceMs));
        curl_multi_poll(multi, nullptr, 0, wait, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);

    const bool interimOnly =
        !transfer.lastComplete.empty() && transfer.lastStatus >= 100 && transfer.lastStatus <= 199;
    // A redirect libcurl stopped following is still the server's answer.
    const bool redirectKept =
        !transfer.lastComplete.empty() &&
        (result == CURLE_TOO_MANY_REDIRECTS || result == CURLE_UNSUPPORTED_PROTOCOL) &&
        transfer.lastStatus >= 300 && transfer.lastStatus <= 399;
    if (transfer.lastFinal || interimOnly || redirectKept ||
        (!transfer.lastComplete.empty() && finished && result == CURLE_OK)) {
        response->answered = true;
        response->head = transfer.lastComplete;
        return true;
    }
    response->body.clear();
    response->timedOut = headLate || result == CURLE_OPERATION_TIMEDOUT;
    if (headLate) {
        response->error = curl_easy_strerror(CURLE_OPERATION_TIMEDOUT);
    } else if (transfer.refusedTarget) {
        response->error = curl_easy_strerror(CURLE_COULDNT_CONNECT);
    } else if (errorBuffer[0] != '\0') {
        response->error = errorBuffer;
    } else {
        response->error = curl_easy_strerror(result);
    }
    return false;
}

}  // namespace platform
