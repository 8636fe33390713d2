// The log settings dialog: what it shows from the stored values, the "all results" box kept in
// step with the four result boxes, the day count's validation, and what OK stores.

#include "common/registry_access.h"
#include "console/LogSettingsDialog.h"
#include "tests/console/gui/frame_fixture.h"
#include "tests/support/gui/gui_driver.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>

namespace {

// Widgets are found by their numeric object names. The dialog lives in a unique_ptr so a loop can
// drop it and open a fresh one each row.
class LogSettings : public ConsoleTest {
protected:
    QCheckBox* Box(const char* id) { return m_dialog->findChild<QCheckBox*>(QLatin1String(id)); }
    QLineEdit* Days() { return m_dialog->findChild<QLineEdit*>(QStringLiteral("1040")); }
    void Open() {
        m_dialog = std::make_unique<CLogSettingsDialog>();
        m_dialog->show();
    }
    // Clicks as the user does, so the dialog's handlers run.
    void Click(const char* id) { Box(id)->click(); }

    std::unique_ptr<CLogSettingsDialog> m_dialog;
};

// With nothing stored: deletion unticked, 120 days in a disabled field, and all five result boxes
// ticked.
TEST_F(LogSettings, FirstUseShowsTheDefaults) {
    Open();
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("ログ設定"));
    EXPECT_FALSE(Box("1041")->isChecked());
    EXPECT_EQ(Days()->text(), QStringLiteral("120"));
    EXPECT_FALSE(Days()->isEnabled());
    for (const char* id : {"1045", "1047", "1048", "1049", "1050"}) {
        EXPECT_TRUE(Box(id)->isChecked()) << id;
    }
    EXPECT_TRUE(testing_support::SaveScreenshot(m_dialog.get(), "log_settings_dialog.png"));
}

TEST_F(LogSettings, TheAllBoxFollowsTheFourResultBoxesAndLeadsThem) {
    // 12 ticks exactly the failure and other boxes; the all box 1045 starts unticked.
    ASSERT_TRUE(WriteRegDword("LogResult", 4 + 8));
    Open();
    EXPECT_FALSE(Box("1045")->isChecked());
    EXPECT_TRUE(Box("1047")->isChecked());   // failure
    EXPECT_TRUE(Box("1050")->isChecked());   // other
    EXPECT_FALSE(Box("1048")->isChecked());  // success
    EXPECT_FALSE(Box("1049")->isChecked());  // warning
    Click("1048");
    EXPECT_FALSE(Box("1045")->isChecked());
    Click("1049");
    // Ticking the last unticked result box ticks the all box too; unticking any one unticks it.
    EXPECT_TRUE(Box("1045")->isChecked());  // the last missing one
    Click("1047");
    EXPECT_FALSE(Box("1045")->isChecked());
    // Clicking the all box sets all four result boxes to its new state.
    Click("1045");
    for (const char* id : {"1047", "1048", "1049", "1050"}) {
        EXPECT_TRUE(Box(id)->isChecked()) << id;
    }
    Click("1045");
    for (const char* id : {"1047", "1048", "1049", "1050"}) {
        EXPECT_FALSE(Box(id)->isChecked()) << id;
    }
    // With every box cleared, OK stores 0 for LogResult, and 0 for DeleteLog since it was never
    // ticked.
    m_dialog->accept();
    EXPECT_EQ(ReadRegDword("LogResult", 99), 0u);
    EXPECT_EQ(ReadRegDword("DeleteLog", 99), 0u);
}

// The day count must be a whole number from 1 to 360, but only while deletion is ticked. A refused
// value shows the message, keeps the dialog open and stores nothing, so the span stays 7. A
// disabled field is not checked, and OK stores DeleteLog 0 with the old span.
TEST_F(LogSettings, TheDayCountIsCheckedOnlyWhileDeletionIsTicked) {
    struct Row {
        const char* name;
        bool deleting;
        const char* days;
        const char* message;  // nullptr: accepted
        std::uint32_t storedSpan;
    };
    const Row rows[] = {
        {"zero", true, "0", "1 から 360 までの整数を入力してください。", 7},
        {"over", true, "361", "1 から 360 までの整数を入力してください。", 7},
        {"empty", true, "", "整数を入力してください。", 7},
        {"lowest", true, "1", nullptr, 1},
        {"highest", true, "360", nullptr, 360},
        {"bad but disabled", false, "0", nullptr, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(WriteRegDword("DeleteLog", 0));
        ASSERT_TRUE(WriteRegDword("DeleteLogSpan", 7));
        Open();
        if (row.deleting) {
            Click("1041");
        }
        EXPECT_EQ(Days()->isEnabled(), row.deleting);
        Days()->setText(QString::fromUtf8(row.days));
        // Set up before accept(), which shows the message box modally when the value is refused.
        testing_support::SeenMessageBox seen;
        testing_support::AnswerNextMessageBox(&seen);
        m_dialog->accept();
        if (row.message != nullptr) {
            EXPECT_EQ(seen.text, QString::fromUtf8(row.message));
            EXPECT_TRUE(m_dialog->isVisible());
            EXPECT_EQ(ReadRegDword("DeleteLog", 99), 0u);
        } else {
            EXPECT_FALSE(seen.shown);
            EXPECT_FALSE(m_dialog->isVisible());
            EXPECT_EQ(ReadRegDword("DeleteLog", 99), row.deleting ? 1u : 0u);
        }
        EXPECT_EQ(ReadRegDword("DeleteLogSpan", 99), row.storedSpan);
        // Destroys the dialog so the next row opens over freshly written values.
        m_dialog.reset();
    }
}

TEST_F(LogSettings, CancelStoresNothing) {
    Open();
    Click("1041");
    Click("1045");
    m_dialog->reject();
    // After Cancel neither value exists, so both reads return the fallback 99.
    EXPECT_EQ(ReadRegDword("DeleteLog", 99), 99u);
    EXPECT_EQ(ReadRegDword("LogResult", 99), 99u);
}

}  // namespace
