/*
 * Reads and rewrites the list section of an SMTP server list file through loaded profile
 * documents. Each read loads the file afresh and takes every value through ReadStoredValue, so
 * counts and names are cut as that function cuts them. The write rebuilds the whole section inside
 * one EditProfile call and never touches the servers' own sections, which only
 * DeleteSmtpServerSection removes.
 */
#include "console/core/smtp_server_list.h"

#include "common/number.h"
#include "console/core/stored_value.h"
#include "platform/profile.h"

#include <algorithm>

namespace {

constexpr std::string_view kCountKey = "SmtpCount";

std::string NameKey(std::size_t index) { return "Name" + std::to_string(index); }

}  // namespace

std::vector<std::string> ReadSmtpServerList(const std::string& path) {
    const auto document = platform::LoadProfile(path);
    const std::int32_t count =
        ParseLong(ReadStoredValue(*document, kSmtpListSection, kCountKey, "0"));
    // A missing name is an empty entry; only a damaged count is held back.
    const std::size_t listed =
        std::min(static_cast<std::size_t>(std::max(count, 0)), kMostListEntries);
    std::vector<std::string> names;
    names.reserve(listed);
    for (std::size_t n = 0; n < listed; ++n) {
        names.push_back(ReadStoredValue(*document, kSmtpListSection, NameKey(n), ""));
    }
    return names;
}

std::string ReadLastListedServer(const std::string& path) {
    const auto document = platform::LoadProfile(path);
    const std::int32_t count =
        ParseLong(ReadStoredValue(*document, kSmtpListSection, kCountKey, "0"));
    if (count <= 0) {
        return {};
    }
    // A count of 3 reads Name2, without the cap that ReadSmtpServerList applies.
    return ReadStoredValue(*document, kSmtpListSection,
                           NameKey(static_cast<std::size_t>(count) - 1), "");
}

bool WriteSmtpServerList(const std::string& path, const std::vector<std::string>& names,
                         std::string* error) {
    return platform::EditProfile(
        path,
        [&names](platform::ProfileDocument& document) {
            // Deleting first drops stale keys: a list of five rewritten with two names keeps no
            // Name2 to Name4.
            document.DeleteSection(kSmtpListSection);
            document.Set(kSmtpListSection, kCountKey, std::to_string(names.size()));
            for (std::size_t n = 0; n < names.size(); ++n) {
                document.Set(kSmtpListSection, NameKey(n), names[n]);
            }
            return true;
        },
        error);
}

bool DeleteSmtpServerSection(const std::string& path, const std::string& name, std::string* error) {
    return platform::DeleteProfileSection(path, name, error);
}
