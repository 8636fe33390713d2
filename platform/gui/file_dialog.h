#pragma once

// The open-file picker of the dialogs.

#include <QString>

#include <functional>

class QWidget;

namespace platform {

struct OpenFileRequest {
    QString directory;             // where the picker starts
    QString filter;                // e.g. "Sound Files (*.wav)"
    QString defaultSuffix;         // appended to a typed name without one; empty for none
    bool executablesOnly = false;  // list only files the user may run (and folders)
};

// Shows the picker modally over parent. Returns the chosen file's full path, empty when the user
// cancelled.
QString PickFileToOpen(QWidget* parent, const OpenFileRequest& request);

// The save-file picker: asks before replacing an existing file. Returns the chosen full path,
// empty when the user cancelled. request.directory may name the proposed file.
QString PickFileToSave(QWidget* parent, const OpenFileRequest& request);

// A picker that dialogs call, so tests can answer in place of the user.
using FilePicker = std::function<QString(QWidget* parent, const OpenFileRequest& request)>;

}  // namespace platform
