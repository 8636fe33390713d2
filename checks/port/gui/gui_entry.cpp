// The dialog library kvport loads for its new-task, edit-task and completion-message modes.

#include "checks/port/PortTaskRecord.h"
#include "checks/port/gui/PortTaskDialog.h"
#include "modulekit/module_gui.h"
#include "modulekit/module_identity.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/message_box.h"

#include <QApplication>

#include <cstdio>

extern "C" __attribute__((visibility("default"))) int KvModuleGuiMain(int argc, char** argv,
                                                                      ModuleGuiRequest* request) {
    std::string reason;
    if (request == nullptr || !platform::CanStartGui(&reason)) {
        return kGuiUnavailable;
    }
    static int qtArgc = argc;  // QApplication keeps a reference to it
    QApplication app(qtArgc, argv);
    platform::SetUpApplication(app, QString::fromUtf8(kPortIdentity.moduleVersion.data(),
                                                      kPortIdentity.moduleVersion.size()));
    if (request->kind == ModuleGuiRequest::Kind::Information) {
        platform::ShowMessageBox(nullptr, QString::fromStdString(request->text),
                                 QString::fromStdString(request->caption),
                                 platform::MessageIcon::Information, platform::MessageButtons::Ok);
        return kGuiAccepted;
    }
    if (request->record == nullptr) {
        return kGuiUnavailable;
    }
    return RunPortTaskDialog(*request, *static_cast<CPortTaskRecord*>(request->record));
}
