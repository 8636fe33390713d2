/*
 * Table-driven checks of ParseArguments, which sets m_mode and m_argument from switch words
 * beginning with "/" or "-". Task-name words must match case exactly, while install, uninstall and
 * s match in any case. After a task word, one whole character is skipped and the argument runs to
 * the end minus its last whole character. Each /install or /s adds "+" to the argument.
 */
#include "modulekit/CommandLineInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SwitchCase {
    const char* name;
    std::vector<std::string> args;
    int mode;
    std::string argument;
};

// Worked cases: "/TaskName(abc" skips "(" and drops "c", giving "ab". "/TaskNameX(y)" skips "X"
// and drops ")", giving "(y". A multibyte character, up to four bytes, is skipped or dropped
// whole.
const SwitchCase kSwitchCases[] = {
    {"run switch", {"/TaskName(Web 1)"}, 0, "Web 1"},
    {"dash marks a switch too", {"-TaskName(x)"}, 0, "x"},
    {"new task", {"/NewTaskName(New)"}, 1, "New"},
    {"edit task", {"/EditTaskName(Old)"}, 2, "Old"},
    {"install silent", {"/install", "/s"}, 3, "++"},
    {"silent then install", {"/s", "/install"}, 3, "++"},
    {"install alone", {"/install"}, 3, "+"},
    {"install in capitals", {"/INSTALL"}, 3, "+"},
    {"install mixed case", {"/InStAlL", "/S"}, 3, "++"},
    {"uninstall silent", {"/uninstall", "/s"}, 4, "++"},
    {"silent alone runs the task +", {"/s"}, 0, "+"},
    {"run then install registers", {"/TaskName(x)", "/install"}, 3, "x+"},
    {"lower-case task switch ignored", {"/taskname(x)"}, 0, ""},
    {"missing parenthesis loses a character", {"/TaskName(abc"}, 0, "ab"},
    {"empty parentheses", {"/TaskName()"}, 0, ""},
    {"switch word alone", {"/TaskName"}, 0, ""},
    {"non-switches ignored", {"TaskName(x)", "hello"}, 0, ""},
    {"no arguments", {}, 0, ""},
    {"last task switch wins", {"/TaskName(a)", "/TaskName(b)"}, 0, "b"},
    {"new task word needs exact case", {"/newtaskname(x)"}, 0, ""},
    {"character after word not examined", {"/TaskName[zz]"}, 0, "zz"},
    {"prefix match", {"/TaskNameX(y)"}, 0, "(y"},
    {"japanese name", {"/TaskName(監視ソ)"}, 0, "監視ソ"},
    {"japanese name without parenthesis drops a whole character", {"/TaskName(監視ソ"}, 0, "監視"},
    {"multibyte character after the word is skipped whole", {"/TaskName監視ソ)"}, 0, "視ソ"},
    {"multibyte character after the new-task word", {"/NewTaskName「新規」"}, 1, "新規"},
    {"multibyte character after the edit word", {"/EditTaskName（旧）"}, 2, "旧"},
    {"four-byte character after the word", {"/TaskName\U0001F600x)"}, 0, "x"},
    {"lone slash", {"/"}, 0, ""},
    {"empty argument", {""}, 0, ""},
};

TEST(ModuleCommandLine, SwitchRules) {
    for (const SwitchCase& row : kSwitchCases) {
        SCOPED_TRACE(row.name);
        std::vector<const char*> argv{"kvport"};
        for (const std::string& arg : row.args) {
            // The pointers come from the table's own strings, which outlive the parse.
            argv.push_back(arg.c_str());
        }
        CModuleCommandLineInfo info;
        info.ParseArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(info.m_mode, row.mode);
        EXPECT_EQ(info.m_argument, row.argument);
    }
}

TEST(ModuleCommandLine, AbsurdSwitchTextsAreHandled) {
    const std::string longName(100000, 'x');
    const std::string run = "/TaskName(" + longName + ")";
    const std::string junk = std::string("/\xff\xfe\x01TaskName(", 12) + "\x80";
    const char* argv[] = {"kvport", run.c_str(), junk.c_str(), "/", "-", "//s"};
    CModuleCommandLineInfo info;
    // The 100000-character name is parsed whole. None of the later words changes the result: "//s"
    // adds no "+", and the junk switch does not replace the name.
    info.ParseArguments(6, argv);
    EXPECT_EQ(info.m_mode, 0);
    EXPECT_EQ(info.m_argument, longName);
}

}  // namespace
