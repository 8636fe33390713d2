#include "console/core/log_export.h"

// Implementation notes
// - Field texts come from the watched servers: the HTML form escapes them, so a result text can
//   put no markup or script into a report. CSV quotes a field only when it holds a comma, a
//   double quote or a line end (server replies often hold commas); every other field is written
//   as it stands.
// - The log is read in blocks and written through one buffer; only the current line is held.
// - The text goes into a file beside the one it replaces and is renamed over it. A target that
//   is a link is written through to the file behind it, so the link stays a link; an existing
//   file keeps its mode, a new one gets the usual mode.

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlockBytes = 1 << 16;

bool IsAlignmentByte(char c) {
    return c == 0x11 || c == 0x12 || c == 0x13;
}

std::string WithoutAlignmentBytes(std::string_view line) {
    std::string text;
    text.reserve(line.size());
    for (const char c : line) {
        if (!IsAlignmentByte(c)) {
            text += c;
        }
    }
    return text;
}

void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
}

// Each TAB-separated field escaped, joined by separator.
std::string HtmlCells(std::string_view line, std::string_view separator) {
    std::string out;
    std::size_t tab;
    while ((tab = line.find('\t')) != std::string_view::npos) {
        AppendEscaped(out, line.substr(0, tab));
        out += separator;
        line.remove_prefix(tab + 1);
    }
    AppendEscaped(out, line);
    return out;
}

// The TAB-separated fields joined by commas; a field holding a comma, a double quote or a line
// end is quoted, its double quotes doubled.
std::string CsvFields(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (;;) {
        const std::size_t tab = line.find('\t');
        const std::string_view field = line.substr(0, tab);
        if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
            out += field;
        } else {
            out += '"';
            for (const char c : field) {
                out += c;
                if (c == '"') {
                    out += '"';
                }
            }
            out += '"';
        }
        if (tab == std::string_view::npos) {
            return out;
        }
        out += ',';
        line.remove_prefix(tab + 1);
    }
}

const char* RowColour(char letter) {
    switch (letter) {
        case 'H':
            return "bgcolor='#FFCCCC'";
        case 'Q':
            return "bgcolor='#FFE6F0'";
        case 'E':
            return "bgcolor='#FFFF99'";
        default:
            return "";
    }
}

bool IsLetter(char c) {
    return c == 'H' || c == 'Q' || c == 'E' || c == 'A';
}

class Exporter {
public:
    Exporter(const LogExportRequest& request, std::FILE* out)
        : m_request(request),
          m_out(out),
          m_colours(request.targetPath.size() >= 5 &&
                    request.targetPath.compare(request.targetPath.size() - 5, 5, ".html") == 0) {}

    bool Prologue() {
        if (m_request.kind != LogExportKind::Html) {
            return true;
        }
        std::string heading = m_request.programTitle + " Log [" + m_request.logTitle;
        if (!m_request.taskFilter.empty()) {
            heading += " : " + m_request.taskFilter;
        }
        heading += "]";
        std::string escaped;
        AppendEscaped(escaped, heading);
        return Put("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n"
                   "<head>\n<meta content=\"text/html; charset=utf-8\" http-equiv=Content-Type>\n"
                   "<title>" +
                   escaped + "</title>\n</head>\n<body " +
                   (m_colours ? "bgcolor='#F5FFFA'" : "") + ">\n" + escaped +
                   "<br><br>\n<table border>\n");
    }

    bool Line(std::string_view line, bool header) {
        if (!header && !m_request.taskFilter.empty() &&
            line.find("\t" + m_request.taskFilter + "\t") == std::string_view::npos) {
            return true;
        }
        if (m_request.kind == LogExportKind::Html) {
            if (header) {
                return Put(std::string("<tr ") + (m_colours ? "bgcolor='#CCFFFF'" : "") +
                           "><th nowrap>" +
                           HtmlCells(WithoutAlignmentBytes(line), "</th><th nowrap>") +
                           "</th></tr>\n");
            }
            const char* colour = "";
            if (!line.empty() && IsLetter(line[0])) {
                colour = m_colours ? RowColour(line[0]) : "";
                line.remove_prefix(1);
            }
            return Put(std::string("<tr ") + colour + "><td nowrap>" +
                       HtmlCells(line, "</td><td nowrap>") + "</td></tr>\n");
        }
        if (!line.empty() && IsLetter(line[0])) {
            line.remove_prefix(1);
        }
        const std::string text = WithoutAlignmentBytes(line);
        return Put((m_request.kind == LogExportKind::Csv ? CsvFields(text) : text) + "\n");
    }

    bool Epilogue() {
        return m_request.kind != LogExportKind::Html || Put("</table>\n</body>\n</html>\n");
    }

private:
    bool Put(const std::string& text) {
        return std::fwrite(text.data(), 1, text.size(), m_out) == text.size();
    }

    const LogExportRequest& m_request;
    std::FILE* m_out;
    bool m_colours;
};

std::string ErrorText(int errorNumber) {
    return std::generic_category().message(errorNumber);
}

// Links followed at most, as the system follows them when it opens a path.
constexpr int kMostLinkHops = 40;

// The file a target link leads to, through a chain of links; the target itself when it is no
// link. False (ELOOP) for a chain that does not end.
bool FileBehindLinks(const std::string& target, fs::path* file, int* failure) {
    fs::path at = target;
    for (int hops = 0; hops <= kMostLinkHops; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(at, error)) {
            *file = at;
            return true;
        }
        const fs::path next = fs::read_symlink(at, error);
        if (error) {
            *failure = error.value();
            return false;
        }
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    *failure = ELOOP;
    return false;
}

}  // namespace

bool ExportLog(const LogExportRequest& request, std::string* error) {
    std::error_code same;
    if (fs::equivalent(request.logPath, request.targetPath, same)) {
        *error = "表示中のログファイルには保存できません。";
        return false;
    }
    std::FILE* in = std::fopen(request.logPath.c_str(), "rbe");
    if (in == nullptr) {
        *error = ErrorText(errno);
        return false;
    }
    fs::path written;
    int linkFailure = 0;
    if (!FileBehindLinks(request.targetPath, &written, &linkFailure)) {
        *error = ErrorText(linkFailure);
        std::fclose(in);
        return false;
    }
    std::error_code statError;
    const fs::file_status existing = fs::status(written, statError);
    const std::string tempPath = written.string() + ".kvtmp";
    std::FILE* out = std::fopen(tempPath.c_str(), "wbe");
    if (out == nullptr) {
        *error = ErrorText(errno);
        std::fclose(in);
        return false;
    }
    if (fs::is_regular_file(existing)) {
        // Before any text goes in, so a private target's text is never readable by others.
        std::error_code ignored;
        fs::permissions(tempPath, existing.permissions() & fs::perms::mask,
                        fs::perm_options::replace, ignored);
    }
    Exporter exporter(request, out);
    bool ok = exporter.Prologue();
    std::string pending;
    std::string block(kBlockBytes, '\0');
    bool header = true;
    std::size_t got = 0;
    while (ok && (got = std::fread(block.data(), 1, block.size(), in)) > 0) {
        pending.append(block.data(), got);
        std::size_t at = 0;
        std::size_t end;
        while (ok && (end = pending.find('\n', at)) != std::string::npos) {
            std::size_t lineEnd = end;
            if (lineEnd > at && pending[lineEnd - 1] == '\r') {
                --lineEnd;
            }
            ok = exporter.Line(std::string_view(pending).substr(at, lineEnd - at), header);
            header = false;
            at = end + 1;
        }
        pending.erase(0, at);
    }
    int failure = 0;
    if (ok && std::ferror(in)) {
        failure = EIO;
        ok = false;
    }
    if (ok && !pending.empty()) {
        if (pending.back() == '\r') {
            pending.pop_back();
        }
        ok = exporter.Line(pending, header);
    }
    ok = ok && exporter.Epilogue();
    if (!ok && failure == 0) {
        failure = errno != 0 ? errno : EIO;
    }
    std::fclose(in);
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok) {
        std::error_code renamed;
        fs::rename(tempPath, written, renamed);
        if (renamed) {
            ok = false;
            failure = renamed.value();
        }
    }
    if (!ok) {
        std::error_code ignored;
        fs::remove(tempPath, ignored);
        *error = ErrorText(failure);
    }
    return ok;
}
