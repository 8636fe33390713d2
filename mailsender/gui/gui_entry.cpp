// The dialog library kvsmail loads for its add-server and edit-server modes.

#include "mail/SmtpServerInfo.h"
#include "mailsender/gui/SmtpServerDialog.h"
#include "modulekit/module_gui.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/owner_window.h"

#include <QApplication>
#include <QIcon>

extern "C" __attribute__((visibility("default"))) int KvModuleGuiMain(int argc, char** argv,
                                                                      ModuleGuiRequest* request) {
    if (request == nullptr) {
        return kGuiUnavailable;
    }
    // The record is the server entry the dialog fills and writes back; without it there is nothing
    // to edit, so a reason is left for the caller.
    if (request->record == nullptr) {
        request->unavailableReason = "no server record was given to the dialog";
        return kGuiUnavailable;
    }
    // QApplication is only built once CanStartGui allows it; otherwise its reason goes back
    // through the request.
    if (!platform::CanStartGui(&request->unavailableReason)) {
        return kGuiUnavailable;
    }
    static int qtArgc = argc;  // QApplication keeps a reference to it
    QApplication app(qtArgc, argv);
    platform::SetUpApplication(app, QStringLiteral("Korvane 1.0"));
    platform::FollowOwnerWindow(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kv/app.png")));
    // The cast depends on the caller having put a CSmtpServerInfo in record.
    auto& info = *static_cast<CSmtpServerInfo*>(request->record);
    CSmtpServerDialog dialog;
    CopyInfoToDialog(info, dialog);
    // On cancel the record keeps its old values; only an accepted dialog copies its values back.
    if (dialog.exec() != QDialog::Accepted) {
        return kGuiCancelled;
    }
    CopyDialogToInfo(dialog, info);
    return kGuiAccepted;
}
