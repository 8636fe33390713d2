#pragma once

#include "common/app_directory.h"
#include "platform/profile.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace console_test {

// A program directory, settings store and named objects of the test's own; the console code
// reads and writes beside the "running program", which is this directory.
class CoreTest : public ::testing::Test {
protected:
    static std::string DataFile() { return GetAppDirectory() + "korvanet.kvd"; }
    static std::string ListFile() { return GetAppDirectory() + "korvanet.kvl"; }

    static void Put(const std::string& section, const std::string& key, const std::string& value) {
        ASSERT_TRUE(platform::WriteProfileString(DataFile(), section, key, value));
    }
    static std::string Get(const std::string& section, const std::string& key) {
        return platform::ReadProfileString(DataFile(), section, key, "<absent>");
    }

    testing_support::TempProgramDir m_isolation{};
};

}  // namespace console_test
