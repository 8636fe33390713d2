// Stub: replaced by the real main window.
#include "console/MainFrame.h"

#include "console/KVView.h"

CMainFrame::CMainFrame() {}
CMainFrame::~CMainFrame() = default;
QAction* CMainFrame::action(int) const {
    return nullptr;
}
void CMainFrame::SetStatusText(const QString&) {}
void CMainFrame::LoadDefaultAlarmFile() {}
void CMainFrame::UpdateCommandStates() {}
void CMainFrame::ShowFromTray() {}
