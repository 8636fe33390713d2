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
//   the request's host is judged before anything starts, and a redirect's target as its head
//   ends, before libcurl follows it (a PREREQ hook would come too late for HTTPS: the proxy
//   gets its CONNECT first). A name is the proxy's to look up.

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
    std::string current;  // the head being received
    bool currentHasLocation = false;
    std::string currentLocation;   // its first Location, the one libcurl follows
    bool refusedTarget = false;    // a redirect to the unspecified address was refused
    bool currentComplete = false;  // later lines before the next head are trailers
    std::string lastComplete;      // the last complete head
    int lastStatus = 0;
    bool lastFinal = false;  // lastComplete is the response libcurl delivers
    Clock::time_point bodyStart;
};

int StatusOf(const std::string& head) {
    // "HTTP/1.1 200 OK": the three digits after the first blank.
    const std::size_t blank = head.find(' ');
    if (blank == std::string::npos || head.size() < blank + 4) {
        return 0;
    }
    int status = 0;
    for (std::size_t i = blank + 1; i < blank + 4; ++i) {
        if (head[i] < '0' || head[i] > '9') {
            return 0;
        }
        status = status * 10 + (head[i] - '0');
    }
    return status;
}

bool StartsWithNoCase(const char* data, std::size_t size, std::string_view prefix) {
    if (size < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = data[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The value of a header line, without its name, the blanks around it and the line end.
std::string HeaderValue(const char* data, std::size_t size) {
    std::string_view line(data, size);
    line.remove_prefix(std::min(line.find(':') + 1, line.size()));
    const std::size_t first = line.find_first_not_of(" \t");
    const std::size_t last = line.find_last_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string()
                                           : std::string(line.substr(first, last - first + 1));
}

// Whether libcurl would follow location, given in a redirect of the request it is on, to the
// unspecified address: it follows any 3xx with a Location, resolved as below, to http or https,
// until its redirect limit, where the redirect itself is the answer.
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
    if (StartsWithNoCase(data, length, "http/")) {
        transfer->current.clear();
        transfer->currentHasLocation = false;
        transfer->currentLocation.clear();
        transfer->currentComplete = false;
        // A response after a final one (the answer to a 401) is under the head time-out again.
        transfer->lastFinal = false;
    } else if (transfer->currentComplete) {
        return length;
    }
    transfer->current.append(data, length);
    if (StartsWithNoCase(data, length, "location:") && !transfer->currentHasLocation) {
        transfer->currentHasLocation = true;
        transfer->currentLocation = HeaderValue(data, length);
    }
    const bool blankLine =
        (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
    if (blankLine) {
        transfer->currentComplete = true;
        transfer->lastComplete = transfer->current;
        transfer->lastStatus = StatusOf(transfer->current);
        const bool redirect = transfer->lastStatus >= 300 && transfer->lastStatus <= 399 &&
                              transfer->currentHasLocation;
        transfer->lastFinal = transfer->lastStatus >= 200 && !redirect;
        if (redirect && IsRedirectToNowhere(transfer->easy, transfer->currentLocation)) {
            transfer->refusedTarget = true;
            return 0;  // ends the transfer before the redirect is followed
        }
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
