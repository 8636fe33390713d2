// The spool reader of kvsmail on any file: it reads, deletes and prepares, and what it prepares
// goes on the wire as 7-bit text.

#include "fuzz/fuzz_support.h"

#include "common/app_directory.h"
#include "mailsender/mail_file.h"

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
    FUZZ_CHECK(!std::filesystem::exists(fuzz::ScratchDir() + std::string(kSpoolFolder) + name),
               "the spool file was kept");
    if (result == MailFileResult::Valid) {
        FUZZ_CHECK(!mail.recipientCommands.empty(), bytes);
    }
    // Commands are single lines.
    FUZZ_CHECK(mail.senderCommand.find_first_of("\r\n") == std::string::npos, bytes);
    for (const std::string& command : mail.recipientCommands) {
        FUZZ_CHECK(command.find_first_of("\r\n") == std::string::npos, bytes);
    }
    return 0;
}
