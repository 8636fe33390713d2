#pragma once

// Tab 5: the program started for a failing task that names none of its own.

#include "console/PathSetupPage.h"

class CExtProgramSetupPage : public CPathSetupPage {
    Q_OBJECT
public:
    explicit CExtProgramSetupPage(QWidget* parent = nullptr);
};
