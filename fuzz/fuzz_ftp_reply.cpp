// The FTP server's last reply on its way into the check's result line: whatever bytes the server
// sent, the line stays one line that reads as written (fuzz::IsOneLineText), and a plain
// printable refusal comes through unchanged. Input: one byte picking the outcome, then the reply
// line as libcurl hands it over.

#include "fuzz/fuzz_support.h"

#include "checks/ftp/FtpCheck.h"
#include "platform/inet/InetSession.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static constexpr int kOutcomes[] = {CFtpCheck::kTransferFailed, CFtpCheck::kPutFailed,
                                        CFtpCheck::kDeleteFailed, CFtpCheck::kBadUrl};
    const int outcome = input.PickValueInArray(kOutcomes);
    const std::string reply = input.ConsumeRemainingBytesAsString();
    const std::string error =
        platform::FtpStepErrorText("Uploading to a URL without a file name!", reply);
    const std::string text =
        CFtpCheck::FailureText(outcome, 3, "ftp.example.test [127.0.0.1]", "21", "", error);
    FUZZ_CHECK(fuzz::IsOneLineText(text), reply);
    // A refusal in printable ASCII is shown as the server wrote it, and alone.
    std::string line = reply;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    bool plain = !line.empty() && (line[0] == '4' || line[0] == '5');
    for (const char c : line) {
        plain = plain && c >= 0x20 && c < 0x7F;
    }
    if (plain && (outcome == CFtpCheck::kPutFailed || outcome == CFtpCheck::kDeleteFailed)) {
        FUZZ_CHECK(text.size() > line.size() && text.compare(text.size() - line.size() - 2,
                                                             std::string::npos, " :" + line) == 0,
                   text);
    }
    return 0;
}
