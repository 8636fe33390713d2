/*
 * Performs the same start-up as RunModuleGuiEntry, but takes the task dialog as a std::function.
 * It writes its failure reasons into request->unavailableReason for the caller to report. It also
 * sets the window icon from the running program's own file before showing anything.
 */
#include "modulekit/gui/module_gui_main.h"

#include "modulekit/gui/module_icon.h"
#include "modulekit/module_gui.h"
#include "modulekit/module_identity.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/message_box.h"
#include "platform/gui/owner_window.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <string>

int ModuleGuiMain(int argc, char** argv, ModuleGuiRequest* request, const ModuleIdentity& identity,
                  const std::function<int(const ModuleGuiRequest& request)>& showTaskDialog) {
    if (request == nullptr) {
        return kGuiUnavailable;
    }
    // CanStartGui writes its reason straight into the request, so the reason reaches
    // RunModuleGui's error text.
    if (!platform::CanStartGui(&request->unavailableReason)) {
        return kGuiUnavailable;
    }
    static int qtArgc = argc;  // QApplication keeps a reference to it
    QApplication app(qtArgc, argv);
    platform::SetUpApplication(
        app, QString::fromUtf8(identity.moduleVersion.data(), identity.moduleVersion.size()));
    platform::FollowOwnerWindow(app);
    // The module's own icon, read from its program file as the console reads it.
    QPixmap large;
    QPixmap small;
    // LoadModuleIcon reports Found only when both a 32 and a 16 pixel image exist; otherwise no
    // window icon is set.
    if (LoadModuleIcon(QCoreApplication::applicationFilePath(), &large, &small) ==
        ModuleIconLoad::Found) {
        // The icon holds the 32 x 32 image with the 16 x 16 one added, so the toolkit can pick a
        // size for each use.
        QIcon icon(large);
        icon.addPixmap(small);
        QApplication::setWindowIcon(icon);
    }
    if (request->kind == ModuleGuiRequest::Kind::Information) {
        platform::ShowMessageBox(nullptr, QString::fromStdString(request->text),
                                 QString::fromStdString(request->caption),
                                 platform::MessageIcon::Information, platform::MessageButtons::Ok);
        return kGuiAccepted;
    }
    if (request->record == nullptr) {
        request->unavailableReason = "no task record was given to the dialog";
        return kGuiUnavailable;
    }
    return showTaskDialog(*request);
}
