// Stub: replaced by the reader of the icon in the module file.
#include "console/module_icon.h"

ModuleIconLoad LoadModuleIcon(const QString&, QPixmap*, QPixmap*) {
    return ModuleIconLoad::NoFile;
}
