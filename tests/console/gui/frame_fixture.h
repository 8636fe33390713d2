#pragma once

// A console installation of its own (program directory, settings store, named objects) with
// the shared state the frame reads, for the in-process tests of the application and the frame.

#include "common/registry_access.h"
#include "console/KVApp.h"
#include "console/core/first_boot.h"
#include "tests/support/program_dir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

class ConsoleTest : public ::testing::Test {
protected:
    // A console that has been started before: the settings sheet does not open by itself.
    ConsoleTest() { WriteRegDword("FirstBoot", kFirstBootSheetShown); }

    testing_support::TempProgramDir m_dir{std::initializer_list<std::string>()};
    CConsoleState m_state;
};
