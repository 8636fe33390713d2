// The FTP task's URL on its way to the commands, and the task name on its way to the transfer
// file. Input: the URL, then after the first NUL byte the task name (its NUL bytes dropped).
// - A URL whose path holds a control byte is refused; an accepted path holds none, names a file,
//   and comes back unchanged from a URL that escapes it.
// - The URL libcurl gets carries the path unchanged into RETR; the upload test's path lies in the
//   download's folder and makes a one-line DELE.
// - The transfer file lies directly inside the work folder.

#include "fuzz/fuzz_support.h"

#include "checks/ftp/FtpCheck.h"
#include "checks/ftp/ftp_url.h"
#include "common/app_directory.h"
#include "platform/inet/InetSession.h"

#include <string>

namespace {

bool HasControlByte(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "%XX" undone, as libcurl undoes the URL's path; "" when an escape is broken.
std::string Unescaped(std::string_view text, bool* ok) {
    std::string plain;
    *ok = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            plain += text[i];
            continue;
        }
        if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) {
            *ok = false;
            return {};
        }
        plain += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
        i += 2;
    }
    return plain;
}

// Every byte but letters and digits as "%xx".
std::string FullyEscaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9')) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        }
    }
    return escaped;
}

// The folder part of a path with runs of "/" taken as one: "//a//b" and "/a/b" name one folder.
std::string Folder(std::string_view path) {
    std::string folder;
    const std::size_t slash = path.rfind('/');
    for (const char c : path.substr(0, slash == std::string_view::npos ? 0 : slash + 1)) {
        if (c != '/' || folder.empty() || folder.back() != '/') {
            folder += c;
        }
    }
    return folder.empty() ? "/" : folder;
}

void CheckUrl(const std::string& url) {
    FtpUrlParts parts;
    std::string error;
    int port = 2121;
    std::string host;
    std::string remotePath;
    const bool accepted = SplitFtpUrl(url, &parts, &error);
    FUZZ_CHECK(CFtpCheck::CrackFtpUrl(url, port, host, remotePath, error) == accepted, url);
    if (!accepted) {
        FUZZ_CHECK(!error.empty() && remotePath.empty(), url);
        return;
    }
    FUZZ_CHECK(port == (parts.port == 80 ? 2121 : parts.port), url);
    FUZZ_CHECK(remotePath == parts.remotePath && host == parts.host, url);
    FUZZ_CHECK(!remotePath.empty() && remotePath.front() == '/', url);
    FUZZ_CHECK(!HasControlByte(remotePath), url);
    FUZZ_CHECK(remotePath.back() != '/', url + " names a folder");

    // The path comes back from a URL that escapes every byte of it.
    FtpUrlParts again;
    FUZZ_CHECK(SplitFtpUrl("ftp://h/" + FullyEscaped(remotePath.substr(1)), &again, nullptr), url);
    FUZZ_CHECK(again.remotePath == remotePath, url + " came back as " + again.remotePath);

    // libcurl's URL: printable ASCII, the path behind "/%2F" as RETR will carry it.
    const std::string transfer = platform::FtpTransferUrl("h", 21, remotePath);
    const std::string prefix = "ftp://h:21/%2F";
    FUZZ_CHECK(transfer.rfind(prefix, 0) == 0, transfer);
    for (const char c : transfer) {
        FUZZ_CHECK(c > 0x20 && c < 0x7F, transfer);
    }
    bool ok = false;
    FUZZ_CHECK("/" + Unescaped(transfer.substr(prefix.size()), &ok) == remotePath && ok, transfer);

    const std::string put = CFtpCheck::PutTestPath(remotePath);
    FUZZ_CHECK(!HasControlByte("DELE " + put), put);
    FUZZ_CHECK(Folder(put) == Folder(remotePath), remotePath + " -> " + put);
    const std::string name = put.substr(put.rfind('/') + 1);
    FUZZ_CHECK(name.size() == 12 && name.find_first_not_of("0123456789abcdef") == 8 &&
                   name.substr(8) == ".txt",
               put);
}

void CheckTaskName(const std::string& taskName) {
    const std::string folder = GetAppDirectory() + "work/";
    const std::string path = CFtpCheck::TransferFilePath(taskName);
    FUZZ_CHECK(path.rfind(folder, 0) == 0, path);
    const std::string name = path.substr(folder.size());
    FUZZ_CHECK(name.size() > 4 && name.substr(name.size() - 4) == ".flg", path);
    FUZZ_CHECK(name.find('/') == std::string::npos && name.find('\0') == std::string::npos, path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    OverrideAppDirectory(fuzz::ScratchDir());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = bytes.find('\0');
    CheckUrl(bytes.substr(0, split));
    // The task name comes from the command line, which cannot hold a NUL byte.
    std::string taskName = split == std::string::npos ? std::string() : bytes.substr(split + 1);
    std::erase(taskName, '\0');
    CheckTaskName(taskName);
    return 0;
}
