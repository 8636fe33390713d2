#pragma once

// Tab 4: the alarm sound played for a failing task that names none of its own.

#include "console/PathSetupPage.h"

class CAlarmSetupPage : public CPathSetupPage {
    Q_OBJECT
public:
    explicit CAlarmSetupPage(QWidget* parent = nullptr);
};
