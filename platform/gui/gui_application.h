#pragma once

// Start-up of the toolkit for a program that shows windows: whether it can start at all, and the
// set-up every program shares (Japanese texts of the standard buttons and dialogs, the title).

#include <QString>

#include <string>

class QApplication;

namespace platform {

// True when a GUI can start: a display is named, or QT_QPA_PLATFORM picks a platform of its
// own. Otherwise false with the reason in *reason; the toolkit would abort the process there.
bool CanStartGui(std::string* reason);

// Loads Qt's Japanese translation of its own texts into app and makes title the program title
// (ApplicationTitle). Returns false when the translation could not be loaded (the program still
// runs, with English standard buttons).
bool SetUpApplication(QApplication& app, const QString& title);

// The program title given to SetUpApplication, the caption of the data exchange's messages;
// "Korvane 1.0" before any set-up.
QString ApplicationTitle();

}  // namespace platform
