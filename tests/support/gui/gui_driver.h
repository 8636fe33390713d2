#pragma once

// Driving widgets in-process: answering the modal box or dialog the code under test is about to
// open (from the event loop of that box, as soon as it is shown), keys, screenshots.

#include <QString>
#include <QWidget>
#include <Qt>

#include <functional>

class QAbstractButton;

namespace testing_support {

// The control of class T whose objectName is id (its dialog id); nullptr when there is none.
template <class T>
T* Control(QWidget* dialog, const char* id) {
    return dialog->findChild<T*>(QLatin1String(id));
}

// Calls answer with the active modal widget once one of class className (or derived) shows up,
// polling the event loop; answer must close it. If none appears, nothing is called.
void AnswerNextModal(const char* className, std::function<void(QWidget* modal)> answer);

// What a message box said, recorded by AnswerNextMessageBox.
struct SeenMessageBox {
    bool shown = false;
    QString text;
    QString caption;
    int icon = 0;  // QMessageBox::Icon
};

// Records the next message box into *seen and closes it with its default button.
void AnswerNextMessageBox(SeenMessageBox* seen);

// Sends a key press and release to target as the keyboard would (shortcuts are tried first).
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = QString());

// Sends an accelerator key and waits until button reports its click (buttons pressed by
// accelerator click after a short animation). False when the button was not clicked.
bool SendKeyAndWaitForClick(QWidget* target, int key, Qt::KeyboardModifiers modifiers,
                            QAbstractButton* button);

// Shows window and makes it the active window, so focus can be asserted.
void ShowActive(QWidget* window);

// Saves a picture of widget as KV_TEST_OUTPUT_DIR/name; false when it cannot be written.
bool SaveScreenshot(QWidget* widget, const QString& name);

}  // namespace testing_support
