/*
 * Opens the program picker twice on a temporary folder holding an executable script, a plain text
 * file and a subfolder, and checks that each time only the subfolder and the script are listed. A
 * modal hook answers the dialog from inside PickFileToOpen's own event loop. ListedNames polls the
 * dialog's list view for up to kListWaitMs until the expected name shows up, pumps events once
 * more, and returns what is then listed. The hook then rejects the dialog so the call returns.
 */
#include "platform/gui/file_dialog.h"

#include "tests/support/gui/gui_driver.h"
#include "tests/support/temp_dir.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QListView>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// The names the open picker lists once its folder has been read (a bound, not a timing).
constexpr int kListWaitMs = 5000;

// Returns an empty set when the dialog has no child list view named "listView" or that view has no
// model. Each round pumps events for up to 20 ms and rebuilds the set from scratch, so rows the
// filter drops are not kept from an earlier round. If the expected name never appears, the
// snapshot taken when the 5000 ms bound ran out is returned.
QSet<QString> ListedNames(QFileDialog* dialog, const QString& expected) {
    QSet<QString> names;
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (view == nullptr || view->model() == nullptr) {
        return names;
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kListWaitMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        names.clear();
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            names.insert(model->index(row, 0, view->rootIndex()).data().toString());
        }
        if (names.contains(expected)) {
            // Let late rows arrive too, so a wrongly listed file is seen.
            QApplication::processEvents(QEventLoop::AllEvents, 200);
            names.clear();
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                names.insert(model->index(row, 0, view->rootIndex()).data().toString());
            }
            break;
        }
    }
    return names;
}

TEST(ProgramPicker, ListsFoldersAndRunnableFilesEveryTimeItOpens) {
    TempDir dir;
    WriteFile(dir.path() + "runme", "#!/bin/sh\n");
    // Mode 0755 sets the execute bits, so "runme" counts as runnable. "notes.txt" keeps the
    // default mode and is expected to stay out of the list.
    std::filesystem::permissions(dir.path() + "runme", std::filesystem::perms(0755));
    WriteFile(dir.path() + "notes.txt", "text");
    std::filesystem::create_directory(dir.path() + "tools");

    platform::OpenFileRequest request;
    request.directory = QString::fromStdString(dir.path());
    request.filter = QStringLiteral("Programs (*)");
    request.executablesOnly = true;
    // A second opening once showed an empty folder: open it twice.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        QSet<QString> names;
        // The callback runs while PickFileToOpen is inside the modal dialog. It records the
        // listing and then rejects, so the picker returns instead of waiting for a user.
        testing_support::AnswerNextModal("QFileDialog", [&names](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            names = ListedNames(dialog, QStringLiteral("runme"));
            dialog->reject();
        });
        // A rejected picker yields an empty path.
        EXPECT_TRUE(platform::PickFileToOpen(nullptr, request).isEmpty());
        // The expected set is exact, so any extra entry such as "notes.txt" fails the check for
        // that opening.
        EXPECT_EQ(names, (QSet<QString>{QStringLiteral("runme"), QStringLiteral("tools")}));
    }
}

}  // namespace
