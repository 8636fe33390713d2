// Implementation notes: the console must look alive (repaint, answer a compositor's ping) while
// it is frozen for the operator behind the child's dialog. Qt offers no loop that paints but
// delivers nothing else, so each 10 ms poll reads the window-system events without the timers
// and socket notifiers (QEventLoop::X11ExcludeTimers is honoured by both event dispatchers),
// while an application-wide filter swallows every input event and close request, and any timer
// event a dispatcher might still let through. Input is discarded, not replayed afterwards: a
// click on the frozen window must not act later. A swallowed timer fires again one period later.
#include "console/child_dialog.h"

#include "platform/clock.h"
#include "platform/gui/owner_window.h"
#include "platform/process.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>

namespace {

constexpr std::uint32_t kPollMs = 10;

class InputAndTimerBlocker : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Close:
                return event->spontaneous() || QObject::eventFilter(watched, event);
            case QEvent::Timer:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::TabletMove:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TouchCancel:
            case QEvent::NativeGesture:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::InputMethod:
                return true;
            default:
                return QObject::eventFilter(watched, event);
        }
    }
};

}  // namespace

ChildDialogEnd RunChildDialog(const std::vector<std::string>& argv, std::string* error,
                              QWidget* owner) {
    if (owner == nullptr && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        owner = QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget()
                                                             : QApplication::activeWindow();
    }
    platform::ChildProcess child;
    // Always set, so a value the console itself was started with never reaches the child.
    child.SetEnvironmentValue(platform::kOwnerWindowVariable, platform::OwnerWindowId(owner));
    if (!child.Start(argv, error)) {
        return ChildDialogEnd::StartFailed;
    }
    InputAndTimerBlocker blocker;
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr) {
        app->installEventFilter(&blocker);
    }
    constexpr auto kFlags = QEventLoop::X11ExcludeTimers | QEventLoop::ExcludeSocketNotifiers;
    while (child.IsRunning()) {
        platform::SleepMs(kPollMs);
        if (app != nullptr) {
            QCoreApplication::processEvents(kFlags);
        }
    }
    if (app != nullptr) {
        app->removeEventFilter(&blocker);
    }
    const platform::ExitStatus status = child.status().value_or(platform::ExitStatus{true, 0});
    if (status.signalled) {
        return ChildDialogEnd::Failed;
    }
    if (status.code == 0) {
        return ChildDialogEnd::Saved;
    }
    return status.code == 2 ? ChildDialogEnd::Cancelled : ChildDialogEnd::Failed;
}
