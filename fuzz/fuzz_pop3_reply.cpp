// The POP3 client reading any server replies (greeting with or without an APOP stamp, +OK/-ERR,
// the message count): it ends with a result and an error text of one line that reads as written,
// never a crash or a wait.

#include "fuzz/fuzz_support.h"

#include "mail/Pop3Client.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ScriptedPeer server(std::string(reinterpret_cast<const char*>(data), size));
    CPop3Client client;
    client.SetTimeout(5000);
    const bool done = client.Login("127.0.0.1", server.port(), "user", "secret");
    FUZZ_CHECK(done || !client.errorText().empty(), "a failure without a reason");
    FUZZ_CHECK(fuzz::IsOneLineText(client.errorText()), client.errorText());
    FUZZ_CHECK(client.messageCount() >= 0, "negative message count");
    return 0;
}
