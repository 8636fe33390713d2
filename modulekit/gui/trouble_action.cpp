/*
 * Converts between the TroubleAction bit mask and the dialog's alert boxes; the two directions are
 * not exact inverses.
 */
#include "modulekit/gui/trouble_action.h"

AlertBoxes AlertBoxesFromTroubleAction(int troubleAction) {
    AlertBoxes boxes;
    boxes.warningMail = (troubleAction & kTroubleWarningMail) != 0;
    boxes.failureMail = (troubleAction & kTroubleFailureMail) != 0;
    boxes.recoveryMail = (troubleAction & kTroubleRecoveryMail) != 0;
    boxes.alarm = (troubleAction & kTroubleAlarm) != 0;
    boxes.program = (troubleAction & kTroubleProgram) != 0;
    return boxes;
}

int TroubleActionFromAlertBoxes(const AlertBoxes& boxes) {
    int troubleAction = 0;
    // Example: mask 5 (warning and recovery without failure) ticks both of those boxes, yet
    // converting back gives 0, since neither bit is kept without failureMail.
    if (boxes.failureMail) {
        troubleAction |= kTroubleFailureMail;
        if (boxes.recoveryMail) {
            troubleAction |= kTroubleRecoveryMail;
        }
        if (boxes.warningMail) {
            troubleAction |= kTroubleWarningMail;
        }
    }
    if (boxes.alarm) {
        troubleAction |= kTroubleAlarm;
    }
    if (boxes.program) {
        troubleAction |= kTroubleProgram;
    }
    return troubleAction;
}
