// Stub: replaced by the real start-up.
#include "console/KVApp.h"

#include <QLocalServer>

#include "console/MainFrame.h"
#include "platform/named.h"

CKVApp::CKVApp(int& argc, char** argv) : QApplication(argc, argv) {}
CKVApp::~CKVApp() = default;
CKVApp* CKVApp::instance() {
    return static_cast<CKVApp*>(QCoreApplication::instance());
}
bool CKVApp::InitInstance() {
    return false;
}
int CKVApp::ExitInstance() {
    return 0;
}
void CKVApp::StartStopChecking(bool start) {
    m_checking = start;
}
void CKVApp::ClearAlarms() {}
int CKVApp::AddAlarm(const std::string&, const std::string&) {
    return 0;
}
void CKVApp::RemoveAlarm(const std::string&) {}
bool CKVApp::AlarmAt(int, std::string*, std::string*, int*) const {
    return false;
}
int CKVApp::AlarmCount() const {
    return 0;
}
bool CKVApp::IsAlarmSounding() const {
    return false;
}
void CKVApp::OnAppAbout() {}
