#pragma once

// One line of the log viewer in full, title by title, with previous and next.

#include <QDialog>

class CSelectAllEdit;
class CLogTableModel;
class QTableView;

class CLogDetailDialog : public QDialog {
    Q_OBJECT
public:
    CLogDetailDialog(QTableView* list, const CLogTableModel* model, QWidget* parent = nullptr);

    CSelectAllEdit* textEdit() const { return m_text; }

public slots:
    // The row step away from the list's selected row, selected in the list; a row outside the
    // list changes nothing.
    void ShowEntry(int step);

private:
    QTableView* m_list;
    const CLogTableModel* m_model;
    CSelectAllEdit* m_text;
};
