// The installer's dialog in-process: its texts and states, the folder browser, the question, and
// real installations and removals behind it.

#include "installer/InstallDialog.h"
#include "installer/uninstall_steps.h"
#include "platform/registry.h"
#include "platform/system_error.h"
#include "tests/installer/steps/install_fixture.h"
#include "tests/support/gui/gui_driver.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::AnswerNextMessageBox;
using testing_support::AnswerNextModal;
using testing_support::SeenMessageBox;

// Finds a child widget by its object name, which is the numeric control id as Latin-1 text; a
// missing control records a failure naming that id.
template <class T>
T* Control(QWidget* dialog, const char* id) {
    T* control = dialog->findChild<T*>(QString::fromLatin1(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// Converts through fromStdString, which reads the bytes as UTF-8, so the folder paths compare
// equal to the dialog's QStrings.
QString Q(const std::string& text) { return QString::fromStdString(text); }

class InstallDialog : public installer_testing::InstallFixture {
protected:
    // Builds the dialog in uninstall or install mode for the given folder and shows it active, so
    // the visibility checks reflect a displayed window; the caller owns it.
    std::unique_ptr<CInstallDialog> Open(bool uninstall, const std::string& packageDir) {
        auto dialog = std::make_unique<CInstallDialog>(uninstall, packageDir);
        testing_support::ShowActive(dialog.get());
        return dialog;
    }
    // Answers the question with its button (and, if asked, records the box that follows).
    static void AnswerQuestion(QMessageBox::StandardButton button, SeenMessageBox* next = nullptr,
                               SeenMessageBox* question = nullptr) {
        // The question's text, caption and icon are copied before the click, because the box is
        // gone once it is answered.
        AnswerNextModal("QMessageBox", [button, next, question](QWidget* modal) {
            auto* box = static_cast<QMessageBox*>(modal);
            if (question != nullptr) {
                question->shown = true;
                question->text = box->text();
                question->caption = box->windowTitle();
                question->icon = box->icon();
            }
            if (next != nullptr) {
                // The handler for the following box is registered before the click, so it is in
                // place when that box opens while the answer is being processed.
                AnswerNextMessageBox(next);
            }
            box->button(button)->click();
        });
    }
};

// The folder edit defaults to the home folder plus "Korvane"; m_home.path() already ends in a
// slash, so this gives for example "/tmp/h/Korvane". The restart check box stays hidden in install
// mode.
TEST_F(InstallDialog, InstallModeOffersTheDefaultFolder) {
    auto dialog = Open(false, m_package.path());
    EXPECT_EQ(dialog->windowTitle(), "Korvane Version 1.0 Installer");
    EXPECT_EQ(Control<QPushButton>(dialog.get(), "1")->text(), "ｲﾝｽﾄｰﾙ(&A)");
    EXPECT_EQ(Control<QPushButton>(dialog.get(), "2")->text(), "ｷｬﾝｾﾙ(&C)");
    EXPECT_EQ(Control<QPushButton>(dialog.get(), "1004")->text(), "変更(&R)...");
    EXPECT_EQ(Control<QLabel>(dialog.get(), "1005")->text(), "インストール先のフォルダ :");
    EXPECT_TRUE(
        Control<QLabel>(dialog.get(), "1002")
            ->text()
            .startsWith(
                "  ご使用のコンピューターへ Korvane Version 1.0 をインストールするには、\n"));
    EXPECT_EQ(Control<QLineEdit>(dialog.get(), "1003")->text(), Q(m_home.path() + "Korvane"));
    EXPECT_FALSE(Control<QCheckBox>(dialog.get(), "1006")->isVisible());
    EXPECT_TRUE(Control<QLineEdit>(dialog.get(), "1003")->isVisible());
    // Only the success of saving the image is asserted; its contents are not compared.
    EXPECT_TRUE(testing_support::SaveScreenshot(dialog.get(), "install_dialog.png"));
}

TEST_F(InstallDialog, UninstallModeHidesTheFolder) {
    // In uninstall mode the dialog is given the installed folder, with a trailing slash, in place
    // of the package folder.
    auto dialog = Open(true, m_folder + "/");
    EXPECT_EQ(Control<QPushButton>(dialog.get(), "1")->text(), "ｱﾝｲﾝｽﾄｰﾙ(&U)");
    EXPECT_TRUE(Control<QLabel>(dialog.get(), "1002")
                    ->text()
                    .startsWith("  ご使用のコンピューターから Korvane Version 1.0 を完全に"));
    for (const char* id : {"1003", "1004", "1005", "1006"}) {
        EXPECT_FALSE(Control<QWidget>(dialog.get(), id)->isVisible()) << id;
    }
}

// The browser opens at the nearest existing folder above the stored install folder, never at the
// edit's text. A picked folder not ending in Korvane gets it appended, and a cancelled pick
// changes nothing.
TEST_F(InstallDialog, TheBrowserStartsAtTheStoredFolderAndItsChoiceGetsKorvane) {
    auto dialog = Open(false, m_package.path());
    QString started;
    QString answer = Q(m_place.path() + "Apps/");
    dialog->SetFolderPicker([&](QWidget*, const QString& title, const QString& start) {
        EXPECT_EQ(title, "インストール先のフォルダを選択してください");
        started = start;
        return answer;
    });
    auto* edit = Control<QLineEdit>(dialog.get(), "1003");
    auto* browse = Control<QPushButton>(dialog.get(), "1004");
    // This text is never stored, so it must not become the browser's starting point.
    edit->setText("/typed/but/not/stored");
    browse->click();
    // ~/Korvane does not exist yet: the browser opens at the home folder.
    EXPECT_EQ(started, Q(m_home.path().substr(0, m_home.path().size() - 1)));
    EXPECT_EQ(edit->text(), Q(m_place.path() + "Apps/Korvane"));

    answer = Q(m_place.path() + "Korvane");
    browse->click();
    EXPECT_EQ(started, Q(m_place.path().substr(0, m_place.path().size() - 1)));
    EXPECT_EQ(edit->text(), Q(m_place.path() + "Korvane"));

    // An empty answer stands for a cancelled browser; the edit keeps its last value.
    answer.clear();
    browse->click();
    EXPECT_EQ(edit->text(), Q(m_place.path() + "Korvane"));
}

// The one box answered here must be the critical refusal: no confirmation question is shown first,
// the Install button stays enabled, and nothing is created relative to the working folder.
TEST_F(InstallDialog, ARelativeFolderIsRefusedBeforeAnyQuestion) {
    auto dialog = Open(false, m_package.path());
    Control<QLineEdit>(dialog.get(), "1003")->setText("Korvane");
    SeenMessageBox seen;
    AnswerNextMessageBox(&seen);
    Control<QPushButton>(dialog.get(), "1")->click();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_TRUE(seen.text.contains("絶対パス"));
    EXPECT_TRUE(Control<QPushButton>(dialog.get(), "1")->isEnabled());
    EXPECT_FALSE(fs::exists(fs::current_path() / "Korvane"));
}

// The question names the program and, on the line below, the folder. Cancel brings back all four
// controls, enabled and visible, and no folder is made.
TEST_F(InstallDialog, CancelAtTheQuestionReturnsToTheStartWithNothingDone) {
    auto dialog = Open(false, m_package.path());
    Control<QLineEdit>(dialog.get(), "1003")->setText(Q(m_folder));
    SeenMessageBox question;
    AnswerQuestion(QMessageBox::Cancel, nullptr, &question);
    Control<QPushButton>(dialog.get(), "1")->click();
    ASSERT_TRUE(question.shown);
    EXPECT_EQ(question.text, Q("Korvane Version 1.0 を\n" + m_folder + " にインストールします。"));
    EXPECT_EQ(question.caption, "Korvane Version 1.0 Installer");
    EXPECT_EQ(question.icon, QMessageBox::Information);
    for (const char* id : {"1", "2", "1003", "1004"}) {
        EXPECT_TRUE(Control<QWidget>(dialog.get(), id)->isEnabled()) << id;
        EXPECT_TRUE(Control<QWidget>(dialog.get(), id)->isVisible()) << id;
    }
    EXPECT_FALSE(fs::exists(m_folder));
}

TEST_F(InstallDialog, AConfirmedInstallationEndsDone) {
    auto dialog = Open(false, m_package.path());
    // The trailing slash typed here is not kept: installFolder() returns the folder without it.
    Control<QLineEdit>(dialog.get(), "1003")->setText(Q(m_folder + "/"));
    AnswerQuestion(QMessageBox::Ok);
    Control<QPushButton>(dialog.get(), "1")->click();
    EXPECT_EQ(dialog->installFolder(), m_folder);
    EXPECT_EQ(Control<QLabel>(dialog.get(), "1002")->text(),
              "  Korvane Version 1.0 のインストールが完了しました。");
    auto* close = Control<QPushButton>(dialog.get(), "2");
    EXPECT_EQ(close->text(), "完了(&F)");
    EXPECT_TRUE(close->isEnabled());
    // After success, the Install button and the folder controls are hidden; only button 2 remains,
    // relabelled and enabled.
    for (const char* id : {"1", "1003", "1004", "1005"}) {
        EXPECT_FALSE(Control<QWidget>(dialog.get(), id)->isVisible()) << id;
    }
    EXPECT_TRUE(fs::exists(Installed("kv")));
    EXPECT_TRUE(fs::exists(m_home.DesktopEntry()));
}

// A plain file in place of a parent folder makes directory creation fail with ENOTDIR. The error
// box shows kFolderFailedText followed by the system's text for that errno, and the dialog moves
// to its failed state.
TEST_F(InstallDialog, AFolderThatCannotBeMadeShowsTheReasonAndTheFailure) {
    testing_support::WriteFile(m_place.path() + "plain-file", "x");
    auto dialog = Open(false, m_package.path());
    Control<QLineEdit>(dialog.get(), "1003")->setText(Q(m_place.path() + "plain-file/Korvane"));
    SeenMessageBox error;
    AnswerQuestion(QMessageBox::Ok, &error);
    Control<QPushButton>(dialog.get(), "1")->click();
    ASSERT_TRUE(error.shown);
    EXPECT_EQ(error.text, Q(std::string(kFolderFailedText) + platform::SystemErrorText(ENOTDIR)));
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(Control<QLabel>(dialog.get(), "1002")->text(), "  インストールが異常終了しました。");
    EXPECT_EQ(Control<QPushButton>(dialog.get(), "2")->text(), "閉じる(&F)");
}

// Closing without uninstalling leaves noRestart true. After a real removal it turns false, and it
// turns true again only when the check box, shown unchecked, is ticked before closing.
TEST_F(InstallDialog, AnUninstallationShowsTheRestartBoxWhichRestartsNothing) {
    ASSERT_TRUE(::Install(m_package.path(), m_folder, Reporter()));
    {
        auto dialog = Open(true, m_folder + "/");
        Control<QPushButton>(dialog.get(), "2")->click();
        EXPECT_TRUE(dialog->noRestart());
    }
    auto dialog = Open(true, m_folder + "/");
    SeenMessageBox question;
    AnswerQuestion(QMessageBox::Ok, nullptr, &question);
    Control<QPushButton>(dialog.get(), "1")->click();
    EXPECT_EQ(question.text, "Korvane Version 1.0 を アンインストールします。");
    EXPECT_FALSE(fs::exists(m_folder));
    EXPECT_FALSE(dialog->noRestart());
    EXPECT_TRUE(Control<QLabel>(dialog.get(), "1002")
                    ->text()
                    .startsWith("  Korvane Version 1.0 の関連ファイルを削除しました。\n"));
    auto* box = Control<QCheckBox>(dialog.get(), "1006");
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(Control<QPushButton>(dialog.get(), "2")->text(), "完了(&F)");
    EXPECT_TRUE(testing_support::SaveScreenshot(dialog.get(), "uninstall_done_dialog.png"));
    box->setChecked(true);
    Control<QPushButton>(dialog.get(), "2")->click();
    EXPECT_TRUE(dialog->noRestart());
}

TEST_F(InstallDialog, ARefusedUninstallationReturnsToTheStart) {
    ASSERT_TRUE(::Install(m_package.path(), m_folder, Reporter()));
    // The console child inherits the offscreen platform, so it can run without a display server.
    testing_support::ScopedEnvironment environment;
    environment.Set("QT_QPA_PLATFORM", "offscreen");
    platform::ChildProcess console;
    ASSERT_TRUE(console.Start(std::vector<std::string>{Installed("kv")}));
    // Starting the process returns before the console counts as running, so this polls every 20 ms
    // for up to 10 s (500 tries).
    for (int waited = 0; waited < 10000 && !IsConsoleRunning(m_folder); waited += 20) {
        QThread::msleep(20);
    }
    ASSERT_TRUE(IsConsoleRunning(m_folder));
    auto dialog = Open(true, m_folder + "/");
    SeenMessageBox refusal;
    AnswerQuestion(QMessageBox::Ok, &refusal);
    Control<QPushButton>(dialog.get(), "1")->click();
    // The refusal box carries kConsoleRunningText. The dialog returns to its start with the
    // Install button usable, noRestart stays true and the program is left in place.
    EXPECT_EQ(refusal.text, Q(std::string(kConsoleRunningText)));
    EXPECT_TRUE(Control<QPushButton>(dialog.get(), "1")->isVisible());
    EXPECT_TRUE(Control<QPushButton>(dialog.get(), "1")->isEnabled());
    EXPECT_TRUE(dialog->noRestart());
    EXPECT_TRUE(fs::exists(Installed("kv")));
    // The console is ended and reaped before the test finishes, so nothing is left running for
    // later tests.
    console.Kill();
    console.Wait();
}

}  // namespace
