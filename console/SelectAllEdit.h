#pragma once

// A multi-line edit box in which Ctrl+A selects the whole text.

#include <QPlainTextEdit>

class CSelectAllEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CSelectAllEdit(QWidget* parent = nullptr);

protected:
    // Ctrl+A selects everything and keeps the caret in view; other keys as usual.
    void keyPressEvent(QKeyEvent* event) override;
};
