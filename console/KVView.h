#pragma once

// The task list filling the main window: the new-task row and one row per task, four display
// styles over one model, sorting by any column, and the task commands.

#include <QString>
#include <QWidget>

class CTaskRecord;
class QAbstractItemView;
class QStandardItemModel;

class CKVView : public QWidget {
    Q_OBJECT

public:
    explicit CKVView(QWidget* parent = nullptr);
    ~CKVView() override;

    // 0 large icons, 1 details, 2 small icons, 3 list.
    int viewStyle() const { return m_viewStyle; }
    int rowCount() const;
    // -1 without selection; 0 is the new-task row.
    int selectedRow() const;
    void SelectRow(int row);
    // Row of a task by exact item text, case-insensitive; -1 when none.
    int FindRow(const QString& taskName) const;
    QString CellText(int row, int column) const;
    // Index of the running image and of the failure image.
    int runningImage() const { return m_imageBase - 1; }
    int failureImage() const { return m_imageBase; }
    // Sets a row's image and cells 1 to 7 from a record.
    void SetRow(int row, const CTaskRecord& record);
    // The widget showing the rows now (tests click and key into it).
    QAbstractItemView* currentItemView() const;

    // Enable rules of the view's commands.
    bool CanNewTask() const;
    bool CanEditTask() const;
    bool CanStartChecking() const;
    bool CanRunNow() const;

public slots:
    void OnNewTask();
    void OnEditTask();
    void OnDeleteTask();
    void OnRunNow();
    void OnTaskLog();
    void OnViewStyle(int commandId);
    void OnColumnClick(int column);

signals:
    // Selection, rows or style changed: the frame recomputes its commands.
    void stateChanged();

private:
    QStandardItemModel* m_model = nullptr;
    int m_viewStyle = 1;
    int m_imageBase = 2;
};
