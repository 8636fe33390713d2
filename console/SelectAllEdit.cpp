/*
 * Intercepts Ctrl+A to select the whole text and keep the caret in view, leaving every other key
 * to the plain edit box.
 */
#include "console/SelectAllEdit.h"

#include <QKeyEvent>

CSelectAllEdit::CSelectAllEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void CSelectAllEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier) != 0) {
        selectAll();
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
