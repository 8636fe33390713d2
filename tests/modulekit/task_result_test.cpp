/*
 * Tests for WriteTaskResult, which stores a task's result text and check code under the task's
 * section in the data file in the program directory. It writes while holding the named lock
 * kWriteDataSemaphore. Each test uses a task name built from the test's own name and reads values
 * back through the profile reader. The tests check several things: line breaks are removed from
 * the caller's string as well as from the stored value; names that cannot be stored write nothing;
 * failures return false; and every path leaves the lock free.
 */
#include "modulekit/task_result.h"

#include "common/app_directory.h"
#include "common/object_names.h"
#include "platform/named.h"
#include "platform/profile.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>

namespace {

// WriteTaskResult writes beside the running program: the program directory of the fixture.
class TaskResult : public ::testing::Test {
protected:
    void SetUp() override {
        // Using the running test's name keeps each test's section separate.
        m_taskName = std::string("result-") +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    static std::string DataFile() { return GetAppDirectory() + "korvanet.kvd"; }
    std::string Read(const char* key) const {
        // "<absent>" tells a missing key apart from an empty stored value.
        return platform::ReadProfileString(DataFile(), m_taskName, key, "<absent>");
    }

    testing_support::TempProgramDir m_isolation{};  // own program directory, named objects and settings store
    std::string m_taskName;
};

TEST_F(TaskResult, LineBreaksAreRemovedFromStoredAndRecordText) {
    std::string text = "line one\r\nline two\n";
    ASSERT_TRUE(WriteTaskResult(m_taskName, text, 1));
    // The text is changed in place: both "\r\n" and "\n" are removed, not replaced with spaces.
    EXPECT_EQ(text, "line oneline two");
    EXPECT_EQ(Read("ReusltDescription"), "line oneline two");
    EXPECT_EQ(Read("CheckResult"), "1");
}

TEST_F(TaskResult, EmptyTextIsStoredAsEmptyValue) {
    std::string text;
    ASSERT_TRUE(WriteTaskResult(m_taskName, text, 0));
    EXPECT_EQ(Read("ReusltDescription"), "");
    EXPECT_EQ(Read("CheckResult"), "0");
}

TEST_F(TaskResult, UnstorableTaskNameWritesNothingAndFreesTheLock) {
    std::string text = "x";
    // An empty name and a name with a line break are both refused, and nothing reaches the data
    // file.
    EXPECT_FALSE(WriteTaskResult("", text, 1));
    EXPECT_FALSE(WriteTaskResult("two\nlines", text, 1));
    EXPECT_EQ(testing_support::ReadFile(DataFile()), "");
    platform::NamedLock lock;
    // If WriteTaskResult had kept the lock, TryAcquire would fail here.
    ASSERT_TRUE(lock.Open(kWriteDataSemaphore));
    EXPECT_TRUE(lock.TryAcquire());
}

TEST_F(TaskResult, FailedWriteReturnsFalseAndFreesTheLock) {
    std::string text(64 * 1024, 'x');
    bool written = true;
    {
        // The file may grow only 4096 bytes past its current size, far less than the 64 KiB text,
        // so the write cannot finish. The limit ends with this block, before the reads below.
        testing_support::ScopedFileSizeLimit limit(
            testing_support::ReadFile(DataFile()).size() + 4096);
        ASSERT_TRUE(limit.active());
        written = WriteTaskResult(m_taskName, text, 1);
    }

    EXPECT_FALSE(written);
    // A failed write must not leave even the check code behind.
    EXPECT_EQ(Read("CheckResult"), "<absent>");
    platform::NamedLock lock;
    ASSERT_TRUE(lock.Open(kWriteDataSemaphore));
    EXPECT_TRUE(lock.TryAcquire());
}

}  // namespace
