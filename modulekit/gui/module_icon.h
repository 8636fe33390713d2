#pragma once

// The icon a check module carries inside its program file, read without running it.

#include <QPixmap>
#include <QString>

enum class ModuleIconLoad {
    Found,   // both sizes read
    NoIcon,  // the file exists but carries no icon at both sizes
    NoFile,  // the file cannot be read at all
};

// Reads the 32 x 32 and 16 x 16 icon of the module file at path.
ModuleIconLoad LoadModuleIcon(const QString& path, QPixmap* large, QPixmap* small);
