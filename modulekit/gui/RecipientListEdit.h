#pragma once

// An edit above an always-open list of mail recipients, as a simple combo box shows it, with its
// add and delete buttons. The list is sorted ignoring case and refuses duplicates that differ
// only in case. Shared by the task's recipient dialog and the console's mail account page.

#include <QWidget>

#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;

class CRecipientListEdit : public QWidget {
    Q_OBJECT
public:
    // editId names the edit ("<editId>List" the list); the buttons are named addId and deleteId.
    CRecipientListEdit(const char* editId, const char* addId, const char* deleteId,
                       QWidget* parent = nullptr);

    // Fills the list from recipients joined by ";" (an inner empty piece stays an entry).
    void SetJoined(const std::string& joined);
    // The entries in list order joined by ";", with no ";" at either end.
    std::string Joined() const;

    QLineEdit* edit() const { return m_edit; }
    QListWidget* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* deleteButton() const { return m_delete; }

public slots:
    // Adds the trimmed edit text unless blank or listed; empties the edit unless it was blank.
    void OnAddRecipient();
    // Removes the selected entry, if any; empties the edit in any case.
    void OnDeleteRecipient();

protected:
    // Enter in the edit while it holds text adds it, as Add does; an empty edit leaves Enter to
    // the dialog's default button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InsertSorted(const QString& text);

    QLineEdit* m_edit;
    QListWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_delete;
};
