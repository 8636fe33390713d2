#pragma once

// The alert check boxes of a task dialog and the TroubleAction bits they stand for.

// TroubleAction bits.
inline constexpr int kTroubleWarningMail = 1;
inline constexpr int kTroubleFailureMail = 2;
inline constexpr int kTroubleRecoveryMail = 4;
inline constexpr int kTroubleAlarm = 8;
inline constexpr int kTroubleProgram = 16;

struct AlertBoxes {
    bool failureMail = false;
    bool recoveryMail = false;
    bool warningMail = false;
    bool alarm = false;
    bool program = false;
};

// One box per bit; other bits are ignored.
AlertBoxes AlertBoxesFromTroubleAction(int troubleAction);

// The bits of the ticked boxes; the recovery and warning bits only together with the failure
// mail bit, since both refine the failure mail.
int TroubleActionFromAlertBoxes(const AlertBoxes& boxes);
