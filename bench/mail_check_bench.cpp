// Whole-process time and peak memory of one kvsmtp and one kvpop3 run against aiosmtpd and
// dovecot on loopback, beside Debian's check_smtp and check_pop on the same servers in the same
// run. Prints figures; asserts nothing.
//
//   mail_check_bench [runs]
//
// What each does:
// - kvsmtp, no login: greeting, EHLO, RSET, QUIT. check_smtp: greeting, EHLO, QUIT.
// - kvsmtp, login: the same with AUTH CRAM-MD5. check_smtp -A LOGIN: the same with AUTH LOGIN.
// - kvpop3: greeting, APOP, LIST, RETR 1 (one message), QUIT. check_pop: greeting, QUIT.
// Every kvsmtp and kvpop3 run also writes its result into the task data file.

#include "bench/process_timing.h"

#include "common/credential.h"
#include "tests/support/mail_servers.h"
#include "tests/support/program_dir.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kPluginDir = "/usr/lib/nagios/plugins/";

struct Contender {
    const char* name;
    std::vector<std::string> argv;
    std::vector<bench::Run> runs;
};

void AddTask(const testing_support::TempProgramDir& dir, const std::string& name, int category,
             std::uint16_t port, const std::vector<std::pair<std::string, std::string>>& own) {
    std::vector<std::pair<std::string, std::string>> keys = {
        {"EnableTask", "1"},     {"Category", std::to_string(category)},
        {"Server", "127.0.0.1"}, {"Port", std::to_string(port)},
        {"Interval", "3"},       {"RetryCount", "0"},
        {"TroubleAction", "14"}};
    keys.insert(keys.end(), own.begin(), own.end());
    testing_support::PutSection(dir.DataFile(), name, keys);
}

// Interleaved runs, so changes in machine load hit every contender alike; five warm-up rounds.
void Compare(const char* title, std::vector<Contender>& contenders, int runs, int quiet) {
    for (int i = -5; i < runs; ++i) {
        for (Contender& contender : contenders) {
            const bench::Run run = bench::TimeOne(contender.argv, quiet);
            if (i >= 0) {
                contender.runs.push_back(run);
            }
        }
    }
    std::printf("== %s\n", title);
    for (const Contender& contender : contenders) {
        bench::Print(contender.name, contender.runs);
    }
    std::printf("%s / %s median: %.2f\n", contenders[0].name, contenders[1].name,
                bench::Median(contenders[0].runs) / bench::Median(contenders[1].runs));
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    testing_support::TempProgramDir dir({"kvsmtp", "kvpop3"});
    testing_support::AiosmtpdServer smtp;
    testing_support::DovecotServer pop3;
    std::string error;
    if (!smtp.Start({}, &error) || !pop3.Start(true, "", &error) ||
        !pop3.AddUser("box", "secret", 1)) {
        std::fprintf(stderr, "servers did not start: %s\n", error.c_str());
        return 1;
    }
    const std::string user = testing_support::AiosmtpdServer::kUser;
    const std::string password = testing_support::AiosmtpdServer::kPassword;
    AddTask(dir, "plain", 5, smtp.port(), {});
    AddTask(dir, "login", 5, smtp.port(),
            {{"UseSmtpAuth", "1"},
             {"Account", EncodeCredential(user, "Account")},
             {"Password", EncodeCredential(password, "Password")}});
    AddTask(dir, "box", 6, pop3.port(),
            {{"Account", EncodeCredential("box", "Account")},
             {"Password", EncodeCredential("secret", "Password")}});
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const std::string smtpPort = std::to_string(smtp.port());
    const std::string popPort = std::to_string(pop3.port());
    const std::string plugins = kPluginDir;

    std::vector<Contender> greeting{
        {"kvsmtp", {dir.ProgramPath("kvsmtp"), "/TaskName(plain)"}, {}},
        {"check_smtp", {plugins + "check_smtp", "-H", "127.0.0.1", "-p", smtpPort}, {}}};
    Compare("SMTP greeting, hello and QUIT (same work)", greeting, runs, quiet);
    std::vector<Contender> login{{"kvsmtp", {dir.ProgramPath("kvsmtp"), "/TaskName(login)"}, {}},
                                 {"check_smtp",
                                  {plugins + "check_smtp", "-H", "127.0.0.1", "-p", smtpPort, "-A",
                                   "LOGIN", "-U", user, "-P", password},
                                  {}}};
    Compare("SMTP with login (CRAM-MD5 for kvsmtp, LOGIN for check_smtp)", login, runs, quiet);
    std::vector<Contender> pop{
        {"kvpop3", {dir.ProgramPath("kvpop3"), "/TaskName(box)"}, {}},
        {"check_pop", {plugins + "check_pop", "-H", "127.0.0.1", "-p", popPort}, {}}};
    Compare("POP3 (kvpop3 logs in, lists and reads; check_pop greets and quits)", pop, runs, quiet);
    close(quiet);
    return 0;
}
