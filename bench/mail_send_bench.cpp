// Whole-process time and peak memory of one kvsmail send to aiosmtpd on loopback, beside a
// sendmail-style submission of the same mail with Python's smtplib in the same run. Prints
// figures; asserts nothing.
//
//   mail_send_bench [runs]

#include "bench/process_timing.h"

#include "console/core/alert_mail.h"
#include "tests/support/command.h"
#include "tests/support/mail_servers.h"
#include "tests/support/program_dir.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using bench::Median;
using bench::Print;
using bench::Run;
using bench::TimeOne;

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    testing_support::TempProgramDir dir({"kvsmail"});
    testing_support::AiosmtpdServer server;
    std::string error;
    if (!server.Start({}, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string port = std::to_string(server.port());
    testing_support::WriteFile(
        dir.path() + "korvanet.kvs",
        "[Smtp List]\nSmtpCount=1\nName0=127.0.0.1\n[127.0.0.1]\nPort=" + port + "\n");
    const std::string subject = "Korvane 1.0 障害通知メール : bench";
    std::string body;
    for (int i = 0; i < 20; ++i) {
        body += "詳細：Port Checking Faild with 3 times : Server 192.0.2.7 : Port No 80\r\n";
    }
    // The yardstick sends the mail as kvsmail prepares it, so both put the same bytes on the wire.
    const std::string message = dir.path() + "message.eml";
    testing_support::WriteFile(message, "Subject: bench\r\n\r\n" + body);
    const std::vector<std::string> python{"/usr/bin/python3",
                                          std::string(KV_BENCH_DIR) + "/smtplib_send.py",
                                          "127.0.0.1",
                                          port,
                                          "kv@example.com",
                                          "a@example.com,b@example.com",
                                          message};
    std::vector<Run> ours;
    std::vector<Run> theirs;
    // Alternate the two, so changes in machine load hit both alike; five warm-up rounds.
    for (int i = -5; i < runs; ++i) {
        const std::string name = WriteMailSpool("kv@example.com", "a@example.com;b@example.com",
                                                subject, body, kAlertFailure);
        const Run kvsmail = TimeOne({dir.ProgramPath("kvsmail"), "/F(" + name + ")"});
        const Run smtplib = TimeOne(python);
        if (i >= 0) {
            ours.push_back(kvsmail);
            theirs.push_back(smtplib);
        }
    }
    std::printf("whole-process time of one mail to aiosmtpd on 127.0.0.1:%s, two recipients\n",
                port.c_str());
    Print("kvsmail", ours);
    Print("smtplib", theirs);
    std::printf("kvsmail / smtplib median: %.2f\n", Median(ours) / Median(theirs));
    std::printf("mails stored: %zu\n", server.Mails().size());
    return 0;
}
