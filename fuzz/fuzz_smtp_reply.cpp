// The SMTP client reading any server replies (greeting, EHLO lines with AUTH, CRAM challenge,
// every command's code): it ends with a result and an error text of one line that reads as
// written, never a crash or a wait.

#include "fuzz/fuzz_support.h"

#include "mail/SmtpClient.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int mode = input.ConsumeIntegralInRange(0, 2);
    const fuzz::ScriptedPeer server(input.ConsumeRemainingBytesAsString());
    CSmtpClient client;
    // Every reply is there at once and then the end: no read waits.
    client.SetTimeout(5000);
    const std::optional<std::string> account =
        mode == 0 ? std::nullopt : std::optional<std::string>("user");
    const std::optional<std::string> password =
        mode == 0 ? std::nullopt : std::optional<std::string>("secret");
    bool done;
    if (mode == 2) {
        done = client.SendMail("127.0.0.1", server.port(), "MAIL FROM: <a@example.org>",
                               {"RCPT TO: <b@example.org>"}, "Subject: x\r\n\r\nbody\r\n", account,
                               password);
    } else {
        done = client.TestConnection("127.0.0.1", server.port(), account, password);
    }
    FUZZ_CHECK(done || !client.errorText().empty(), "a failure without a reason");
    FUZZ_CHECK(fuzz::IsOneLineText(client.errorText()), client.errorText());
    return 0;
}
