// The switch parsers of the modules and of kvsmail: any argument list is taken, and arguments of
// well-formed UTF-8 never yield a task, server or file name with a broken character.

#include "fuzz/fuzz_support.h"

#include "mailsender/MailCommandLineInfo.h"
#include "modulekit/CommandLineInfo.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Arguments are separated by NUL bytes, as they reach main.
    std::vector<std::string> args{"kvfuzz"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);
    std::vector<const char*> argv;
    bool allValid = true;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
        allValid = allValid && fuzz::IsValidUtf8(arg);
    }
    CModuleCommandLineInfo module;
    module.ParseArguments(static_cast<int>(argv.size()), argv.data());
    CMailCommandLineInfo mail;
    mail.ParseArguments(static_cast<int>(argv.size()), argv.data());
    if (allValid) {
        FUZZ_CHECK(fuzz::IsValidUtf8(module.m_argument), module.m_argument);
        FUZZ_CHECK(fuzz::IsValidUtf8(mail.m_serverName), mail.m_serverName);
        FUZZ_CHECK(fuzz::IsValidUtf8(mail.m_mailFile), mail.m_mailFile);
    }
    return 0;
}
