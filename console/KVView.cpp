// Stub: replaced by the real task list.
#include "console/KVView.h"

CKVView::CKVView(QWidget* parent) : QWidget(parent) {}
CKVView::~CKVView() = default;
int CKVView::rowCount() const {
    return 0;
}
int CKVView::selectedRow() const {
    return -1;
}
void CKVView::SelectRow(int) {}
int CKVView::FindRow(const QString&) const {
    return -1;
}
QString CKVView::CellText(int, int) const {
    return {};
}
void CKVView::SetRow(int, const CTaskRecord&) {}
QAbstractItemView* CKVView::currentItemView() const {
    return nullptr;
}
bool CKVView::CanNewTask() const {
    return false;
}
bool CKVView::CanEditTask() const {
    return false;
}
bool CKVView::CanStartChecking() const {
    return false;
}
bool CKVView::CanRunNow() const {
    return false;
}
void CKVView::OnNewTask() {}
void CKVView::OnEditTask() {}
void CKVView::OnDeleteTask() {}
void CKVView::OnRunNow() {}
void CKVView::OnTaskLog() {}
void CKVView::OnViewStyle(int) {}
void CKVView::OnColumnClick(int) {}
