#include "platform/gui/owner_window.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <memory>

namespace platform {

namespace {

bool HasWindowIds() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

// Sets the owner as the transient parent of each parentless top-level window as it is shown,
// before the window system maps it: the window manager reads the hint when it maps a window.
// The owner's wrapper counts among the application's top-level windows, so an application icon
// set later would be written onto the waiting program's window, where it outlives this process;
// that notice never reaches the wrapper.
class OwnerFollower : public QObject {
public:
    OwnerFollower(QWindow* owner, QObject* parent) : QObject(parent), m_owner(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationWindowIconChange && watched == m_owner.get()) {
            return true;
        }
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->parentWidget() == nullptr &&
                widget->windowHandle() != nullptr &&
                widget->windowHandle()->transientParent() == nullptr) {
                widget->windowHandle()->setTransientParent(m_owner.get());
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::unique_ptr<QWindow> m_owner;
};

}  // namespace

std::string OwnerWindowId(QWidget* window) {
    if (window == nullptr || !HasWindowIds()) {
        return {};
    }
    return std::to_string(static_cast<unsigned long long>(window->window()->winId()));
}

void FollowOwnerWindow(QApplication& app) {
    const char* value = std::getenv(kOwnerWindowVariable);
    if (value == nullptr || !HasWindowIds()) {
        return;
    }
    char* end = nullptr;
    const unsigned long long id = std::strtoull(value, &end, 10);
    if (id == 0 || end == value || *end != '\0') {
        return;
    }
    QWindow* owner = QWindow::fromWinId(static_cast<WId>(id));
    if (owner == nullptr) {
        return;
    }
    app.installEventFilter(new OwnerFollower(owner, &app));
}

}  // namespace platform
