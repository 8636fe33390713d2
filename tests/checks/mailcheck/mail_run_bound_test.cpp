// The console's bound on an SMTP or POP3 run covers the module's worst legitimate run.

#include "checks/mailcheck/MailCheck.h"
#include "console/core/TaskRecord.h"
#include "console/core/task_run.h"
#include "platform/tcp.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(MailRunBound, CoversEveryAttemptsLookupConnectsConversationAndPause) {
    constexpr std::int64_t kLookupMs = 10'000;
    const struct {
        const char* name;
        int category;
        int connects;  // a POP3 login refused by APOP connects twice
        int retryCount;
    } rows[] = {
        {"SMTP, one attempt", 5, 1, 0},
        {"SMTP, most the dialog allows", 5, 1, 9},
        {"POP3, one attempt", 6, 2, 0},
        {"POP3, most the dialog allows", 6, 2, 9},
        {"POP3, a damaged retry count", 6, 2, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CTaskRecord record;
        record.m_category = row.category;
        record.m_retryCount = row.retryCount;
        record.m_timeOut = 0;  // these categories store none
        const std::int64_t attempts = std::max(row.retryCount, 0) + 1;
        const std::int64_t attempt = kLookupMs + row.connects * platform::kDefaultConnectTimeoutMs +
                                     CMailCheck::kConversationMs;
        // The pause follows every attempt, the last included.
        const std::int64_t worst = attempts * (attempt + CMailCheck::kRetryPauseMs);
        EXPECT_GT(MaxRunDurationMs(record), worst);
        EXPECT_GE(StopGraceMs(record), attempt);
    }
}

}  // namespace
