#pragma once

// The settings sheet for everything alerts depend on: SMTP servers, mail account, mail template,
// default alarm and default program. OK and Cancel only; nothing is applied before OK, and
// Cancel puts every settings file the shown pages edit back as it was.

#include <QDialog>

#include <vector>

class CSettingsPage;
class QTabWidget;

class CPropSheet : public QDialog {
    Q_OBJECT
public:
    explicit CPropSheet(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    // The page of tab index (0 to 4), in tab order.
    CSettingsPage* page(int index) const;
    int pageCount() const { return static_cast<int>(m_pages.size()); }

public slots:
    // The page on top validates; then every shown page saves, in tab order.
    void accept() override;
    // Every shown page restores its file; a file that cannot be put back is reported.
    void reject() override;

private slots:
    // Leaving a page validates it (a bad value keeps it on top, the other tab never shown); a
    // page is set up when it is first shown.
    void OnTabChanged(int index);

private:
    // Makes tab index current without reporting the change.
    void ShowTab(int index);

    QTabWidget* m_tabs;
    std::vector<CSettingsPage*> m_pages;
    int m_current = 0;
};
