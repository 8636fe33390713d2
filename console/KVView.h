#pragma once

// The task list filling the main window: the new-task row and one row per task, four display
// styles over one model, sorting by any column, and the task commands.

#include <QIcon>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CCategoryTable;
class CTaskList;
class CTaskRecord;
class QAbstractItemView;
class QListView;
class QMenu;
class QStackedLayout;
class CTaskRowModel;
class QTreeView;

// What the view reads of the application. The default one reads the running CKVApp (no
// category, checking off and no running list when the application is not one); tests give
// their own. It must outlive the view.
class KVViewHost {
public:
    virtual ~KVViewHost() = default;
    virtual const CCategoryTable& categories() const = 0;
    virtual bool isChecking() const = 0;
    // The list the scheduler runs, filled while checking runs; nullptr when there is none.
    virtual CTaskList* runningTaskList() = 0;
};

class CKVView : public QWidget {
    Q_OBJECT

public:
    explicit CKVView(QWidget* parent = nullptr);
    CKVView(KVViewHost* host, QWidget* parent);
    // Stores ViewStyle, and the column widths when the style is details.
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
    // Column title as shown (with its two blanks and any sort mark).
    QString ColumnTitle(int column) const;
    // Image index of a row's icon; -1 for a row that does not exist.
    int RowImage(int row) const;
    // Index of the running image and of the failure image.
    int runningImage() const { return m_imageBase - 1; }
    int failureImage() const { return m_imageBase; }
    // The icon of an image index (both sizes); empty when out of range.
    QIcon Image(int index) const;
    // Where an image came from: "module" for a module's own icon, else the resource path.
    QString ImageSource(int index) const;
    // Sets a row's image and cells 1 to 7 from a record.
    void SetRow(int row, const CTaskRecord& record);
    // Sets one row's image, or one cell's text; a row or cell that does not exist is ignored.
    void SetRowImage(int row, int image);
    void SetCellText(int row, int column, const QString& text);
    // The widget showing the rows now (tests click and key into it).
    QAbstractItemView* currentItemView() const;
    // The details view's width of a column in pixels.
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);

    // Enable rules of the view's commands.
    bool CanNewTask() const;
    bool CanEditTask() const;
    bool CanStartChecking() const;
    bool CanRunNow() const;

    // The row menu for the current selection, as the context menu shows it; the caller owns it.
    QMenu* CreateRowMenu();

    // Sort order of two cell texts: the new-task text and empty texts first (0 between them,
    // 1 when only b is one), otherwise the sign of a against b in bytes, reversed when
    // descending is non-zero.
    static int CompareRows(const std::string& a, const std::string& b, int descending);
    // The process-wide direction of the next sort: 1 descending, 0 ascending.
    static int sortDirection();

public slots:
    void OnNewTask();
    void OnEditTask();
    void OnDeleteTask();
    void OnRunNow();
    // Opens the task's log once the log viewer exists; does nothing yet.
    void OnTaskLog();
    void OnViewStyle(int commandId);
    void OnColumnClick(int column);

signals:
    // Selection, rows or style changed: the frame recomputes its commands.
    void stateChanged();
    // The task log command (32806) on a task row: the frame shows that task's log lines.
    void taskLogRequested(const QString& taskName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The rows take the keyboard whenever the view is shown.
    void showEvent(QShowEvent* event) override;

private:
    void Create();
    void BuildImages();
    void InsertColumns();
    void FillTaskRows();
    void AppendTaskRow(const CTaskRecord& record);
    void SetCells(int row, const CTaskRecord& record);
    void ApplyStyle(int style);
    // Double click and Enter.
    void ActivateSelection();
    void ShowRowMenu(const QPoint& globalPos);
    // Starts a module's dialog and waits; true when it ended with 0 (messages shown otherwise).
    bool RunModuleDialog(const std::string& moduleName, const std::string& switchText);
    QString TaskNameOfRow(int row) const;

    std::unique_ptr<KVViewHost> m_ownHost;
    KVViewHost* m_host = nullptr;
    CTaskRowModel* m_model = nullptr;
    QStackedLayout* m_stack = nullptr;
    QListView* m_listView = nullptr;
    QTreeView* m_treeView = nullptr;
    int m_viewStyle = 1;
    int m_imageBase = 2;
    std::vector<QIcon> m_images;
    std::vector<QString> m_imageSources;
};
