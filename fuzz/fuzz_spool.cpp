// The spool reader of kvsmail on any file: it reads and prepares, leaving the file to its sender,
// and what it prepares (with the headers added at send time) goes on the wire as 7-bit text,
// with header lines that nothing inside them can split.

#include "fuzz/fuzz_support.h"

#include "common/app_directory.h"
#include "mailsender/mail_file.h"
#include "platform/clock.h"

#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        OverrideAppDirectory(fuzz::ScratchDir());
        std::filesystem::create_directories(fuzz::ScratchDir() + std::string(kSpoolFolder));
        return true;
    }();
    (void)ready;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string name = "fuzz.mail";
    fuzz::WriteWholeFile(fuzz::ScratchDir() + std::string(kSpoolFolder) + name, bytes);
    PreparedMail mail;
    const MailFileResult result = ReadMailFile(name, &mail);
    FUZZ_CHECK(result == MailFileResult::Valid || result == MailFileResult::Invalid, bytes);
    FUZZ_CHECK(std::filesystem::exists(fuzz::ScratchDir() + std::string(kSpoolFolder) + name),
               "the spool file went before its mail was sent or logged");
    if (result == MailFileResult::Valid) {
        FUZZ_CHECK(!mail.recipientCommands.empty(), bytes);
    }
    // Commands are single lines.
    FUZZ_CHECK(mail.senderCommand.find_first_of("\r\n") == std::string::npos, bytes);
    for (const std::string& command : mail.recipientCommands) {
        FUZZ_CHECK(command.find_first_of("\r\n") == std::string::npos, bytes);
    }
    // Every header line ends with CR LF and holds no other line break or control byte but TAB:
    // nothing inside a line can end it early and begin a forged header.
    const std::string sent =
        WithReceiverHeaders(mail.mailData, platform::LocalNow(), "<fuzz@localhost>");
    const std::size_t end = sent.rfind("\r\n", 0) == 0 ? 0 : sent.find("\r\n\r\n");
    const std::string header =
        end == std::string::npos ? sent : sent.substr(0, end == 0 ? 0 : end + 2);
    for (std::size_t at = 0; at < header.size(); ++at) {
        const auto byte = static_cast<unsigned char>(header[at]);
        const bool lineEnd = (byte == '\r' && at + 1 < header.size() && header[at + 1] == '\n') ||
                             (byte == '\n' && at > 0 && header[at - 1] == '\r');
        FUZZ_CHECK(lineEnd || byte == '\t' || (byte >= 0x20 && byte != 0x7F), bytes);
    }
    return 0;
}
