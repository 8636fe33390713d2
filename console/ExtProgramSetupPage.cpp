/*
 * Configures the shared path page for the external program tab: an editable path stored under
 * DefaultProgramFile, with no default value set, and a file dialog opened in the program directory
 * that accepts any name but offers executables only.
 */
#include "console/ExtProgramSetupPage.h"

#include "common/app_directory.h"

namespace {

CPathSetupPage::Setup ProgramSetup() {
    CPathSetupPage::Setup setup;
    setup.caption = QStringLiteral("外部プログラム");
    setup.groupTitle = QStringLiteral("実行ファイル(&X)");
    setup.editId = "1038";
    setup.readOnly = false;
    setup.valueName = "DefaultProgramFile";
    setup.request.directory = QString::fromStdString(GetAppDirectory());
    setup.request.filter = QStringLiteral("Programs (*)");
    setup.request.executablesOnly = true;
    return setup;
}

}  // namespace

CExtProgramSetupPage::CExtProgramSetupPage(QWidget* parent)
    : CPathSetupPage(ProgramSetup(), parent) {}
