/*
 * Starts a QApplication for one dialog request and dispatches it: a message box for Information,
 * otherwise the caller's runTaskDialog on the request's record.
 */
#include "modulekit/gui/module_gui_entry.h"

#include "platform/gui/gui_application.h"
#include "platform/gui/message_box.h"

#include <QApplication>

int RunModuleGuiEntry(int argc, char** argv, ModuleGuiRequest* request,
                      const ModuleIdentity& identity,
                      int (*runTaskDialog)(const ModuleGuiRequest& request, void* record)) {
    std::string reason;
    // A null request, or a GUI that cannot start, returns kGuiUnavailable before any toolkit
    // object exists; request->unavailableReason is not set here.
    if (request == nullptr || !platform::CanStartGui(&reason)) {
        return kGuiUnavailable;
    }
    static int qtArgc = argc;  // QApplication keeps a reference to it
    QApplication app(qtArgc, argv);
    platform::SetUpApplication(
        app, QString::fromUtf8(identity.moduleVersion.data(),
                               static_cast<qsizetype>(identity.moduleVersion.size())));
    // Information is handled before the record check, so a message request needs no record.
    if (request->kind == ModuleGuiRequest::Kind::Information) {
        platform::ShowMessageBox(nullptr, QString::fromStdString(request->text),
                                 QString::fromStdString(request->caption),
                                 platform::MessageIcon::Information, platform::MessageButtons::Ok);
        return kGuiAccepted;
    }
    if (request->record == nullptr) {
        return kGuiUnavailable;
    }
    return runTaskDialog(*request, request->record);
}
