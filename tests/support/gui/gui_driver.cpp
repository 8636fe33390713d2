#include "tests/support/gui/gui_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <memory>

// Exported by QtGui for its own test library: offers a key to the shortcut map the way a real
// key press is offered, which a plain sendEvent skips. True when a shortcut took it.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods,
                                               const QString& text = QString(),
                                               bool autorep = false, ushort count = 1);

namespace testing_support {

namespace {

// A button pressed by its accelerator clicks after a short animation; a bound, not a timing.
constexpr int kClickWaitMs = 10000;
constexpr int kMaxPolls = 2000;  // event-loop turns before giving up on a box that never shows

void Poll(const char* className, std::shared_ptr<std::function<void(QWidget*)>> answer,
          int pollsLeft) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible() && modal->inherits(className)) {
        (*answer)(modal);
        return;
    }
    if (pollsLeft > 0) {
        QTimer::singleShot(
            0, [className, answer, pollsLeft] { Poll(className, answer, pollsLeft - 1); });
    }
}

}  // namespace

void AnswerNextModal(const char* className, std::function<void(QWidget* modal)> answer) {
    auto shared = std::make_shared<std::function<void(QWidget*)>>(std::move(answer));
    QTimer::singleShot(0, [className, shared] { Poll(className, shared, kMaxPolls); });
}

void AnswerNextMessageBox(SeenMessageBox* seen) {
    AnswerNextModal("QMessageBox", [seen](QWidget* modal) {
        auto* box = static_cast<QMessageBox*>(modal);
        seen->shown = true;
        seen->text = box->text();
        seen->caption = box->windowTitle();
        seen->icon = box->icon();
        box->defaultButton() != nullptr ? box->defaultButton()->click() : box->reject();
    });
}

void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QWindow* window = target->window()->windowHandle();
    if (window != nullptr && qt_sendShortcutOverrideEvent(window, 0, key, modifiers, text)) {
        return;
    }
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

void ShowActive(QWidget* window) {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
}

bool SendKeyAndWaitForClick(QWidget* target, int key, Qt::KeyboardModifiers modifiers,
                            QAbstractButton* button) {
    bool clicked = false;
    QEventLoop loop;
    const QMetaObject::Connection connection =
        QObject::connect(button, &QAbstractButton::clicked, &loop, [&] {
            clicked = true;
            loop.quit();
        });
    SendKey(target, key, modifiers);
    if (!clicked) {
        QTimer::singleShot(kClickWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QObject::disconnect(connection);
    return clicked;
}

bool SaveScreenshot(QWidget* widget, const QString& name) {
    return widget->grab().save(QStringLiteral(KV_TEST_OUTPUT_DIR "/") + name);
}

}  // namespace testing_support
