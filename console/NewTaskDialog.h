#pragma once

// Asks for the name and category of a task about to be created. Only a name the task files can
// hold and no task has yet leaves it with OK.

#include <QDialog>

#include <string>

class CCategoryTable;
class QComboBox;
class QLineEdit;
class QPushButton;

class CNewTaskDialog : public QDialog {
    Q_OBJECT

public:
    // The drop-down list offers the categories in table order; the first is preselected.
    explicit CNewTaskDialog(const CCategoryTable& categories, QWidget* parent = nullptr);

    // After OK: the name exactly as typed (UTF-8) and the chosen index into the categories.
    const std::string& taskName() const { return m_taskName; }
    int categoryIndex() const { return m_categoryIndex; }

public slots:
    // Refuses forbidden characters and known names with a message; otherwise closes with OK.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // OK is enabled exactly when the trimmed name is not empty.
    void UpdateNamePresent();
    void Refuse(const QString& message);

    bool m_namePresent = false;
    QLineEdit* m_nameEdit = nullptr;
    QComboBox* m_categoryList = nullptr;
    QPushButton* m_okButton = nullptr;
    std::string m_taskName;
    int m_categoryIndex = 0;
};

// True when the task list file already holds the name, ignoring the case of ASCII letters; a
// missing file holds none.
bool TaskNameExists(const std::string& name);
