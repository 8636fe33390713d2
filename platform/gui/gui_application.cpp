#include "platform/gui/gui_application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdlib>

namespace platform {

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Kept apart from the display name, which some platforms append to every window title.
QString& Title() {
    static QString title = QStringLiteral("Korvane 1.0");
    return title;
}

}  // namespace

bool CanStartGui(std::string* reason) {
    if (IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) {
        return true;
    }
    if (reason != nullptr) {
        *reason = "no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset)";
    }
    return false;
}

bool SetUpApplication(QApplication& app, const QString& title) {
    Title() = title;
    // The dialogs are Japanese whatever the user's locale, so their standard buttons are too.
    auto* translator = new QTranslator(&app);
    const bool loaded = translator->load(QStringLiteral("qtbase_ja"),
                                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded) {
        QApplication::installTranslator(translator);
    } else {
        delete translator;
    }
    return loaded;
}

QString ApplicationTitle() { return Title(); }

}  // namespace platform
