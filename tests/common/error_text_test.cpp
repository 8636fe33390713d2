/*
 * Checks that GetLastErrorText returns the strerror text for whatever errno holds at the moment of
 * the call, follows each change of errno, and gives an empty string when errno is zero.
 */
#include "common/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(GetLastErrorText, GivesTheSystemTextOfTheLastError) {
    errno = ENOENT;
    const std::string text = GetLastErrorText();
    EXPECT_EQ(text, std::strerror(ENOENT));
    errno = EACCES;
    EXPECT_EQ(GetLastErrorText(), std::strerror(EACCES));
    EXPECT_NE(GetLastErrorText(), text);
}

TEST(GetLastErrorText, EmptyWhenThereIsNoError) {
    errno = 0;
    EXPECT_EQ(GetLastErrorText(), "");
}

}  // namespace
