/*
 * Tests for the common block of a task's property dialog, built on CTaskDialogBase. A small
 * subclass fills the upper area with only the retry row, so the shared block of alert check boxes,
 * texts and buttons can be driven on its own. The tests cover several areas: how the stored
 * trouble-action bits and texts fill the controls; how ticking a box enables its dependents; how
 * numbers are checked before a click or OK; how a module's own OK test can refuse; how OK clears
 * texts whose boxes are off; and the file picker, recipient dialog, keyboard and tab order. Clicks
 * go through Tick, so the dialog's click handlers run and the enable and validation rules fire.
 */
#include "modulekit/gui/DestinationDialog.h"
#include "modulekit/gui/TaskDialogBase.h"
#include "tests/support/gui/gui_driver.h"
#include "tests/support/program_dir.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using testing_support::AnswerNextMessageBox;
using testing_support::SeenMessageBox;

// The common block under an upper block that holds only the retry row.
class CommonOnlyDialog : public CTaskDialogBase {
public:
    // AddRetryRow puts the retry edit ("1002") into row 0. ArrangeTabOrder receives that edit as
    // the upper block's only focus stop, which is why the tab-order test starts its walk from
    // "1002".
    CommonOnlyDialog() {
        auto* group = new QGroupBox(QStringLiteral("TEST の基本設定"), this);
        auto* grid = new QGridLayout(group);
        AddRetryRow(grid, 0);
        UpperArea()->addWidget(group);
        ArrangeTabOrder({findChild<QLineEdit*>(QStringLiteral("1002"))});
    }
};

// A module's last word on OK: refuses while the retry count is 5, and tidies the program path.
class RefusingDialog : public CommonOnlyDialog {
public:
    // Counts calls to OkTestHolds, so the tests can tell whether a refused value ever reached it.
    int asked = 0;

protected:
    // It writes m_otherProgram before deciding, so the refused case shows whether the base refills
    // the controls from the members after the test runs.
    bool OkTestHolds() override {
        ++asked;
        m_otherProgram = "/bin/tidied";
        if (m_retryCount == 5) {
            RefuseOk(QStringLiteral("5 回は使えません。"));
            return false;
        }
        return true;
    }
};

struct Opened {
    CommonOnlyDialog dialog;
    // The default 14 sets the failure mail, recovery mail and alarm bits, per the mapping tested
    // in trouble_action_test.cpp. Members must be set before Show, because the controls are filled
    // when the dialog is shown.
    explicit Opened(int troubleAction = 14) {
        dialog.m_taskName = "web";
        dialog.m_troubleAction = troubleAction;
    }
    void Show() { testing_support::ShowActive(&dialog); }
    // Each accessor finds its control by object name and gives null if no control has that name.
    QCheckBox* Box(const char* id) { return dialog.findChild<QCheckBox*>(QLatin1String(id)); }
    QLineEdit* Edit(const char* id) { return dialog.findChild<QLineEdit*>(QLatin1String(id)); }
    QWidget* Control(const char* id) { return dialog.findChild<QWidget*>(QLatin1String(id)); }
    QPushButton* Button(const char* id) {
        return dialog.findChild<QPushButton*>(QLatin1String(id));
    }
    // Clicks the box when it is not in the wanted state, as the user would.
    void Tick(const char* id, bool ticked) {
        if (Box(id)->isChecked() != ticked) {
            Box(id)->click();
        }
    }
};

TEST(TaskDialog, OpensWithCaptionAndBoxesFromTheStoredValues) {
    // With trouble action 14 and a stored other alarm path, the expected states below follow from
    // those bits and from the alarm text being present.
    Opened opened(14);
    opened.dialog.m_otherAlarm = "/opt/kv/alarm/a.wav";
    opened.Show();
    EXPECT_EQ(opened.dialog.windowTitle(), QStringLiteral("web のﾌﾟﾛﾊﾟﾃｨｰ"));
    const std::map<std::string, bool> expected = {{"1004", true},  {"1005", true},  {"1007", false},
                                                  {"1012", false}, {"1006", true},  {"1014", true},
                                                  {"1008", false}, {"1017", false}, {"1021", true}};
    for (const auto& [id, ticked] : expected) {
        SCOPED_TRACE(id);
        EXPECT_EQ(opened.Box(id.c_str())->isChecked(), ticked);
    }
    EXPECT_EQ(opened.Edit("1016")->text(), QStringLiteral("/opt/kv/alarm/a.wav"));
    // "3" and "2" are the interval and retry values the dialog shows for a fresh task; the
    // keyboard test relies on the same interval of 3 being kept after escape.
    EXPECT_EQ(opened.Edit("1001")->text(), QStringLiteral("3"));
    EXPECT_EQ(opened.Edit("1002")->text(), QStringLiteral("2"));
    EXPECT_TRUE(opened.Button("1")->isDefault());
}

// Each row lists which of the eleven dependent controls must be enabled for one set of ticked
// parent and child boxes. Any control not listed must be disabled.
TEST(TaskDialog, EnableRulesFollowTheTickedBoxes) {
    struct Row {
        const char* name;
        bool mail, recipients, alarm, otherAlarm, program, otherProgram;
        std::vector<std::string> enabled;  // of the dependent controls
    } const rows[] = {
        {"nothing ticked", false, false, false, false, false, false, {}},
        {"mail", true, false, false, false, false, false, {"1005", "1007", "1012"}},
        {"mail and other recipients",
         true,
         true,
         false,
         false,
         false,
         false,
         {"1005", "1007", "1012", "1013", "1011"}},
        {"other recipients without mail", false, true, false, false, false, false, {}},
        {"alarm", false, false, true, false, false, false, {"1014"}},
        {"alarm and other alarm", false, false, true, true, false, false, {"1014", "1016", "1015"}},
        {"other alarm without alarm", false, false, false, true, false, false, {}},
        {"program", false, false, false, false, true, false, {"1017"}},
        {"program and other program",
         false,
         false,
         false,
         false,
         true,
         true,
         {"1017", "1009", "1010"}},
        {"everything",
         true,
         true,
         true,
         true,
         true,
         true,
         {"1005", "1007", "1012", "1013", "1011", "1014", "1016", "1015", "1017", "1009", "1010"}},
    };
    const char* dependents[] = {"1005", "1007", "1012", "1013", "1011", "1014",
                                "1016", "1015", "1017", "1009", "1010"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Opened opened;
        opened.Show();
        // The dependent boxes can only be clicked while their parents are ticked.
        opened.Tick("1004", true);
        opened.Tick("1006", true);
        opened.Tick("1008", true);
        opened.Tick("1012", row.recipients);
        opened.Tick("1014", row.otherAlarm);
        opened.Tick("1017", row.otherProgram);
        opened.Tick("1004", row.mail);
        opened.Tick("1006", row.alarm);
        opened.Tick("1008", row.program);
        // The membership test decides each control's expected state; for example, the "alarm" row
        // expects only "1014" among the dependents to be enabled.
        for (const char* id : dependents) {
            SCOPED_TRACE(id);
            const bool expected =
                std::find(row.enabled.begin(), row.enabled.end(), id) != row.enabled.end();
            EXPECT_EQ(opened.Control(id)->isEnabled(), expected);
        }
    }
}

TEST(TaskDialog, CheckBoxClickValidatesTheNumbersFirst) {
    Opened opened;
    opened.Show();
    // "0" lies outside the 1 to 60 range that the message names, so the next click has to report
    // it.
    opened.Edit("1001")->setText(QStringLiteral("0"));
    SeenMessageBox seen;
    AnswerNextMessageBox(&seen);
    // "1006" starts ticked under trouble action 14, so this click unticks it. That is why "1014"
    // ends up disabled even though the check failed.
    opened.Box("1006")->click();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("1 から 60 までの整数を入力してください。"));
    // After the warning, focus goes back to the bad field so the user can correct it.
    EXPECT_EQ(opened.dialog.focusWidget(), opened.Edit("1001"));
    EXPECT_FALSE(opened.Control("1014")->isEnabled()) << "the rules still follow the click";
}

TEST(TaskDialog, OkTestRefusesWithItsMessageAndRefilledControlsThenAccepts) {
    RefusingDialog dialog;
    dialog.m_taskName = "web";
    dialog.m_otherProgram = "/bin/as-typed";
    testing_support::ShowActive(&dialog);
    auto* retry = dialog.findChild<QLineEdit*>(QStringLiteral("1002"));
    auto* program = dialog.findChild<QLineEdit*>(QStringLiteral("1009"));
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("1"));
    // A retry count of 5 passes the base checks and reaches OkTestHolds, which refuses it.
    retry->setText(QStringLiteral("5"));
    SeenMessageBox seen;
    AnswerNextMessageBox(&seen);
    ok->click();
    EXPECT_EQ(dialog.asked, 1);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("5 回は使えません。"));
    EXPECT_EQ(seen.caption, QStringLiteral("web のﾌﾟﾛﾊﾟﾃｨｰ"));
    // The refusal message appears as a warning box under the dialog's own caption.
    EXPECT_EQ(seen.icon, static_cast<int>(QMessageBox::Warning));
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    EXPECT_EQ(program->text(), QStringLiteral("/bin/tidied")) << "the controls are refilled";

    // A value refused by the data exchange never reaches the module's test.
    retry->setText(QStringLiteral("10"));
    AnswerNextMessageBox(&seen);
    ok->click();
    EXPECT_EQ(dialog.asked, 1);

    // With "4" both the base checks and the module test pass: OkTestHolds runs a second time and
    // the dialog accepts.
    retry->setText(QStringLiteral("4"));
    ok->click();
    EXPECT_EQ(dialog.asked, 2);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_retryCount, 4u);
}

// Starting from 14, ticking "1007" and then unticking "1004" leaves only the alarm bit, 8. None of
// the mail bits are stored while mail is off.
TEST(TaskDialog, OkStoresTroubleActionWithoutMailRefinementsWhenMailIsOff) {
    Opened opened(14);
    opened.Show();
    opened.Tick("1007", true);
    opened.Tick("1004", false);
    opened.Button("1")->click();
    EXPECT_EQ(opened.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(opened.dialog.m_troubleAction, 8);
}

// Each row starts with all three texts stored and their boxes ticked (failure mail, alarm and
// program bits: 2 | 8 | 16). It then unticks at most one box and checks which texts OK keeps.
TEST(TaskDialog, OkEmptiesAnOtherTextUnlessBothItsBoxesAreTicked) {
    struct Row {
        const char* name;
        const char* untick;  // nullptr: leave every box
        bool accountKept, alarmKept, programKept;
    } const rows[] = {
        {"all kept", nullptr, true, true, true},
        {"mail cleared", "1004", false, true, true},
        {"other recipients cleared", "1012", false, true, true},
        {"alarm cleared", "1006", true, false, true},
        {"other alarm cleared", "1014", true, false, true},
        {"program cleared", "1008", true, true, false},
        {"other program cleared", "1017", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // For example, unticking "1012" clears the other account but keeps the alarm and program
        // paths.
        Opened opened(2 | 8 | 16);
        opened.dialog.m_otherAccount = "a@x";
        opened.dialog.m_otherAlarm = "/a.wav";
        opened.dialog.m_otherProgram = "/bin/true";
        opened.Show();
        if (row.untick != nullptr) {
            opened.Tick(row.untick, false);
        }
        opened.Button("1")->click();
        ASSERT_EQ(opened.dialog.result(), QDialog::Accepted);
        EXPECT_EQ(opened.dialog.m_otherAccount, row.accountKept ? "a@x" : "");
        EXPECT_EQ(opened.dialog.m_otherAlarm, row.alarmKept ? "/a.wav" : "");
        EXPECT_EQ(opened.dialog.m_otherProgram, row.programKept ? "/bin/true" : "");
        // The alarm edit is checked after OK too: a cleared member must show as an empty control.
        EXPECT_EQ(opened.Edit("1016")->text().isEmpty(), !row.alarmKept) << "controls refilled";
    }
}

TEST(TaskDialog, BrowseButtonsAskThePickerAndFillTheirEdit) {
    // The alarm picker opens in the "alarm/" folder under the program directory, and the program
    // picker opens in the program directory itself.
    testing_support::TempProgramDir dir({});
    struct Row {
        const char* name;
        const char* button;
        const char* edit;
        std::string directory;
        const char* filter;
        bool executablesOnly;
    } const rows[] = {
        {"alarm", "1015", "1016", dir.path() + "alarm/", "Sound Files (*.wav)", false},
        {"program", "1010", "1009", dir.path(), "Programs (*)", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Opened opened(2 | 8 | 16);
        opened.dialog.m_otherAlarm = "/old.wav";
        opened.dialog.m_otherProgram = "/old";
        platform::OpenFileRequest asked;
        QString answer = QStringLiteral("/picked/file");
        // The fake picker records the request and returns whatever answer holds at the time of the
        // call. The lambda captures answer by reference, so clearing it later simulates a cancel.
        opened.dialog.SetFilePicker([&](QWidget*, const platform::OpenFileRequest& request) {
            asked = request;
            return answer;
        });
        opened.Show();
        // The interval is typed before the browse and must survive it. The test checks that both
        // in the edit and in m_interval after OK.
        opened.Edit("1001")->setText(QStringLiteral("7"));  // typed, not yet read
        opened.Button(row.button)->click();
        EXPECT_EQ(asked.directory.toStdString(), row.directory);
        EXPECT_EQ(asked.filter, QString::fromUtf8(row.filter));
        EXPECT_EQ(asked.executablesOnly, row.executablesOnly);
        EXPECT_EQ(opened.Edit(row.edit)->text(), QStringLiteral("/picked/file"));
        EXPECT_EQ(opened.Edit("1001")->text(), QStringLiteral("7")) << "typed text survives";

        // An empty answer means the user cancelled, so the edit keeps the previous pick.
        answer.clear();  // the user cancels the picker
        opened.Button(row.button)->click();
        EXPECT_EQ(opened.Edit(row.edit)->text(), QStringLiteral("/picked/file"));
        opened.Button("1")->click();
        // Picks which member to check from the row: button "1015" is the alarm row, the other is
        // the program row.
        const std::string& stored = std::string(row.button) == "1015"
                                        ? opened.dialog.m_otherAlarm
                                        : opened.dialog.m_otherProgram;
        EXPECT_EQ(stored, "/picked/file");
        EXPECT_EQ(opened.dialog.m_interval, 7u);
    }
}

TEST(TaskDialog, RecipientButtonEditsTheOtherAccount) {
    Opened opened(2);
    opened.dialog.m_otherAccount = "b@x";
    opened.Show();
    // The callback drives the modal recipient dialog opened by "1011": it types "a@x", adds it and
    // presses OK. The sorted result, "a@x;b@x", is what comes back into the recipients edit.
    testing_support::AnswerNextModal("CDestinationDialog", [](QWidget* modal) {
        modal->findChild<QLineEdit*>(QStringLiteral("1018"))->setText(QStringLiteral("a@x"));
        modal->findChild<QPushButton*>(QStringLiteral("1019"))->click();
        modal->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    opened.Button("1011")->click();
    EXPECT_EQ(opened.Edit("1013")->text(), QStringLiteral("a@x;b@x"));
    opened.Button("1")->click();
    EXPECT_EQ(opened.dialog.m_otherAccount, "a@x;b@x");
}

// 513 characters is one over the 512-character limit named in the message, so OK must refuse.
TEST(TaskDialog, RecipientsLongerThan512CharactersKeepTheDialogOpen) {
    Opened opened(2);
    opened.dialog.m_otherAccount = std::string(513, 'a');
    opened.Show();
    SeenMessageBox seen;
    AnswerNextMessageBox(&seen);
    opened.Button("1")->click();
    EXPECT_EQ(seen.text, QStringLiteral("512 文字以内で入力してください。"));
    EXPECT_TRUE(opened.dialog.isVisible());
    // Focus moves to the recipients edit "1013" that holds the too-long text.
    EXPECT_EQ(opened.dialog.focusWidget(), opened.Edit("1013"));
}

TEST(TaskDialog, KeyboardEnterPressesOkAndEscapeCancels) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "enter");
        Opened opened;
        opened.Show();
        QLineEdit* interval = opened.Edit("1001");
        interval->setFocus();
        interval->setText(QStringLiteral("9"));
        // Return in the interval edit is taken by the default OK button, which stores 9. Escape
        // rejects the dialog, leaving the stored interval at its opening value 3.
        testing_support::SendKey(interval, escape ? Qt::Key_Escape : Qt::Key_Return);
        EXPECT_FALSE(opened.dialog.isVisible());
        EXPECT_EQ(opened.dialog.result(), escape ? QDialog::Rejected : QDialog::Accepted);
        EXPECT_EQ(opened.dialog.m_interval, escape ? 3u : 9u);
    }
}

TEST(TaskDialog, TabOrderRunsFromTheUpperBlockThroughTheAlertsToTheButtons) {
    Opened opened;
    opened.Show();
    std::vector<std::string> order;
    QWidget* widget = opened.Control("1002");
    // The walk follows the focus chain from the retry edit and keeps only named widgets that take
    // Tab focus. It stops once all 19 expected stops are collected, or after 40 steps, so a broken
    // chain cannot loop forever.
    for (int step = 0; step < 40 && order.size() < 19; ++step) {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && !widget->objectName().isEmpty()) {
            order.push_back(widget->objectName().toStdString());
        }
        widget = widget->nextInFocusChain();
    }
    const std::vector<std::string> expected = {
        "1002", "1001", "1004", "1005", "1007", "1012", "1013", "1011", "1006", "1014",
        "1016", "1015", "1008", "1017", "1009", "1010", "1021", "1",    "2"};
    EXPECT_EQ(order, expected);
}

}  // namespace
