// The version text the About box shows: one installed module per line.

#include "console/KVApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row lists module versions, added in order as records, together with the text expected from
// AboutVersionText.
TEST(AboutVersionText, OneVersionPerLineInCategoryOrderWithoutLeadingEmptyLines) {
    struct Row {
        const char* name;
        std::vector<std::string> versions;
        const char* text;
    } rows[] = {
        {"none installed", {}, ""},
        {"one", {"Port 1.0"}, "Port 1.0"},
        {"in order", {"Ping 1.0", "Port 1.1"}, "Ping 1.0\nPort 1.1"},
        {"an empty version inside keeps its line",
         {"Ping 1.0", "", "Port 1.1"},
         "Ping 1.0\n\nPort 1.1"},
        {"empty versions first are dropped", {"", "", "Port 1.1"}, "Port 1.1"},
        {"the same id twice lists both", {"A", "A"}, "A\nA"},
    };
    // The rows show that leading empty versions produce no lines, while an empty version after a
    // non-empty one keeps its empty line. For example, {"", "", "Port 1.1"} gives "Port 1.1", but
    // {"Ping 1.0", "", "Port 1.1"} gives "Ping 1.0\n\nPort 1.1".
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCategoryTable table;
        for (const std::string& version : row.versions) {
            CCategoryRecord record;
            // Every record has category id 2, so lines follow insertion order and records with the
            // same id are not merged.
            record.m_categoryId = 2;
            record.m_moduleVersion = version;
            table.Add(record);
        }
        EXPECT_EQ(CKVApp::AboutVersionText(table).toStdString(), row.text);
    }
}

}  // namespace
