#include "installer/InstallerApp.h"

// Implementation notes
// - Windows needed a platform check (9x or NT, for the removal commands) and COM for its shell
//   links. Neither has a counterpart: one kind of system, and shortcuts are plain files.
// - After an uninstallation Windows was restarted unless the user ticked the box. Linux removes
//   everything at once, so nothing ever restarts; the box keeps its place and text only.

#include "common/app_directory.h"
#include "installer/InstallCommandLineInfo.h"
#include "installer/InstallDialog.h"
#include "platform/gui/gui_application.h"

CInstallerApp::CInstallerApp(int& argc, char** argv)
    : QApplication(argc, argv), m_argc(argc), m_argv(argv) {}

bool CInstallerApp::InitInstance() {
    platform::SetUpApplication(*this, CInstallDialog::DialogCaption());
    CInstallCommandLineInfo info;
    info.ParseArguments(m_argc, m_argv);
    CInstallDialog dialog(info.m_uninstall, GetAppDirectory());
    dialog.exec();
    return false;
}
