/*
 * Configures the shared path page for the alarm sound tab: a read-only path stored under
 * DefaultAlarmFile with the default alarm/alarm.wav, and a file dialog opened in the program's
 * alarm folder that offers .wav files.
 */
#include "console/AlarmSetupPage.h"

#include "common/app_directory.h"

namespace {

CPathSetupPage::Setup AlarmSetup() {
    CPathSetupPage::Setup setup;
    setup.caption = QStringLiteral("アラーム");
    setup.groupTitle = QStringLiteral("アラーム用サウンドファイル(&A)");
    setup.editId = "1036";
    setup.readOnly = true;
    setup.valueName = "DefaultAlarmFile";
    setup.defaultValue = "alarm/alarm.wav";
    setup.request.directory = QString::fromStdString(GetAppDirectory() + "alarm");
    setup.request.filter = QStringLiteral("Sound Files (*.wav)");
    setup.request.defaultSuffix = QStringLiteral("wav");
    return setup;
}

}  // namespace

CAlarmSetupPage::CAlarmSetupPage(QWidget* parent) : CPathSetupPage(AlarmSetup(), parent) {}
