/*
 * Tests for the two-way mapping between the stored trouble-action bit set and the five alert
 * boxes. The worked rows fix the bits: warning 1, failure 2, recovery 4, alarm 8 and program 16.
 * The mapping from bits to boxes and back must round-trip for valid combinations. Recovery and
 * warning are dropped when failure mail is off, and bits above these five show no box.
 */
#include "modulekit/gui/trouble_action.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    const char* name;
    int troubleAction;
    // Boxes are listed in the order failure mail, recovery mail, warning mail, alarm, program.
    AlertBoxes boxes;  // failure, recovery, warning, alarm, program
};

TEST(TroubleAction, BitsAndBoxesMapBothWays) {
    const Row rows[] = {
        {"new task default 14", 14, {true, true, false, true, false}},
        {"nothing", 0, {false, false, false, false, false}},
        {"everything", 31, {true, true, true, true, true}},
        {"failure and warning mail", 3, {true, false, true, false, false}},
        {"program alone", 16, {false, false, false, false, true}},
        {"alarm and program", 24, {false, false, false, true, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AlertBoxes boxes = AlertBoxesFromTroubleAction(row.troubleAction);
        EXPECT_EQ(boxes.failureMail, row.boxes.failureMail);
        EXPECT_EQ(boxes.recoveryMail, row.boxes.recoveryMail);
        EXPECT_EQ(boxes.warningMail, row.boxes.warningMail);
        EXPECT_EQ(boxes.alarm, row.boxes.alarm);
        EXPECT_EQ(boxes.program, row.boxes.program);
        // The reverse mapping must rebuild the same number, so each of these rows is a round trip.
        EXPECT_EQ(TroubleActionFromAlertBoxes(row.boxes), row.troubleAction);
    }
}

// Recovery and warning depend on failure mail, so without it they add no bits. Only the alarm (8)
// and program (16) bits survive.
TEST(TroubleAction, RecoveryAndWarningNeverStoredWithoutFailureMail) {
    const Row rows[] = {
        {"recovery and warning alone", 0, {false, true, true, false, false}},
        {"recovery, warning and alarm", 8, {false, true, true, true, false}},
        {"warning and program", 16, {false, false, true, false, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TroubleActionFromAlertBoxes(row.boxes), row.troubleAction);
    }
}

TEST(TroubleAction, UnknownBitsShowNoBox) {
    // 32 and 64 lie above the five known bits, so no box may show.
    const AlertBoxes boxes = AlertBoxesFromTroubleAction(32 | 64);
    EXPECT_FALSE(boxes.failureMail || boxes.recoveryMail || boxes.warningMail || boxes.alarm ||
                 boxes.program);
}

}  // namespace
