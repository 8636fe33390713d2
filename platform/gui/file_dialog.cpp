#include "platform/gui/file_dialog.h"

#include <QDir>
#include <QFileDialog>

namespace platform {

QString PickFileToOpen(QWidget* parent, const OpenFileRequest& request) {
    QFileDialog dialog(parent, QString(), request.directory, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!request.defaultSuffix.isEmpty()) {
        dialog.setDefaultSuffix(request.defaultSuffix);
    }
    if (request.executablesOnly) {
        // A file filter cannot say "runnable", and the system pickers ignore QDir filters.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace platform
