/*
 * Checks task name validation and the work file name built from a task name. IsValidTaskName
 * rejects a name that holds any of the eleven listed characters anywhere, and accepts everything
 * else, the empty name included. TaskWorkFileName uses the name plus the extension when that fits
 * and is a plain file name, and otherwise a tilde, the first 16 hex digits of the name's MD5 and
 * the extension.
 */
#include "common/task_name.h"

#include "common/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsValidTaskName, RejectsEachForbiddenCharacterAnywhere) {
    const std::string forbidden = "\\/:.;*?\"<>|";
    // Pins the size of the list so a character dropped from it cannot go unnoticed.
    ASSERT_EQ(forbidden.size(), 11u);
    for (char c : forbidden) {
        SCOPED_TRACE(std::string(1, c));
        EXPECT_FALSE(IsValidTaskName(std::string(1, c)));
        EXPECT_FALSE(IsValidTaskName(std::string("Web") + c));
        EXPECT_FALSE(IsValidTaskName(c + std::string("Web")));
        EXPECT_FALSE(IsValidTaskName(std::string("監") + c + "視"));
    }
}

TEST(IsValidTaskName, AcceptsOrRejectsNamedCases) {
    struct Row {
        const char* name;
        const char* taskName;
        bool valid;
    };
    const Row rows[] = {
        {"dot", "Web.1", false},
        {"double quote", "my \"task\"", false},
        {"japanese only", "監視サーバー", true},
        {"japanese with byte 0x5C second in Shift-JIS", "ソ表能", true},
        {"empty", "", true},
        {"plain", "Mail server 2", true},
        {"other punctuation", "a-b_c(1)[2]{3}!#$%&'=~^@`+,", true},
        {"fullwidth lookalikes", "Ｗｅｂ．１：／", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(IsValidTaskName(r.taskName), r.valid);
    }
}

TEST(TaskWorkFileName, TaskNameWhenItFitsElseItsDigest) {
    std::string fourByte63;
    for (int i = 0; i < 63; ++i) {
        fourByte63 += "𠮷";
    }
    const auto digest = [](const std::string& name, const char* extension) {
        return "~" + Md5Hex(name).substr(0, 16) + extension;
    };
    struct Row {
        const char* name;
        std::string taskName;
        std::string fileName;
    };
    // With ".flg", 236 bytes of name make a 240-byte file name and are kept, while 237 fall back
    // to the digest; 63 four-byte characters are 252 bytes and fall back, whereas 64 three-byte
    // characters are 192 bytes and fit.
    const Row rows[] = {
        {"plain", "Web 1", "Web 1.flg"},
        {"japanese", "監視サーバー", "監視サーバー.flg"},
        {"64 three-byte characters", std::string(64 * 3, 'x'), std::string(64 * 3, 'x') + ".flg"},
        {"longest kept", std::string(236, 'x'), std::string(236, 'x') + ".flg"},
        {"one byte more", std::string(237, 'x'), digest(std::string(237, 'x'), ".flg")},
        {"63 four-byte characters", fourByte63, digest(fourByte63, ".flg")},
        {"no file name", "../escape", digest("../escape", ".flg")},
        {"empty", "", digest("", ".flg")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TaskWorkFileName(r.taskName, ".flg"), r.fileName);
    }
    EXPECT_EQ(TaskWorkFileName(fourByte63, ".hlg"), digest(fourByte63, ".hlg"));
    EXPECT_EQ(digest("", "").size(), 17u);
}

}  // namespace
