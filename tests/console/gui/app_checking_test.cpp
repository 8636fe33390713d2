// Switching checking on and off: the stop object that tells running modules to end, the alarms
// cleared at a stop, the default alarm file read at a start.

#include "common/object_names.h"
#include "common/registry_access.h"
#include "console/MainFrame.h"
#include "platform/named.h"
#include "tests/console/gui/frame_fixture.h"

#include <gtest/gtest.h>

namespace {

using CheckingState = ConsoleTest;

TEST_F(CheckingState, StopCreatesTheStopObjectAndTheNextStartRemovesIt) {
    EXPECT_FALSE(m_state.isChecking());
    EXPECT_FALSE(platform::NamedObjectExists(kStopAllMutex));  // none before the first stop

    m_state.StartStopChecking(true);
    EXPECT_TRUE(m_state.isChecking());
    EXPECT_FALSE(platform::NamedObjectExists(kStopAllMutex));

    m_state.StartStopChecking(false);
    EXPECT_FALSE(m_state.isChecking());
    EXPECT_TRUE(platform::NamedObjectExists(kStopAllMutex));

    m_state.StartStopChecking(true);
    EXPECT_TRUE(m_state.isChecking());
    EXPECT_FALSE(platform::NamedObjectExists(kStopAllMutex));
}

TEST_F(CheckingState, StopClearsEveryAlarmAndStartKeepsThem) {
    m_state.StartStopChecking(true);
    m_state.AddAlarm("a", "");
    m_state.AddAlarm("b", "b.wav");
    m_state.StartStopChecking(true);
    EXPECT_EQ(m_state.AlarmCount(), 2);

    m_state.StartStopChecking(false);
    EXPECT_EQ(m_state.AlarmCount(), 0);
    EXPECT_FALSE(m_state.IsAlarmSounding());

    // A run ending during the stop may register its alarm again; it sounds while stopped.
    m_state.AddAlarm("late", "");
    EXPECT_TRUE(m_state.IsAlarmSounding());
}

TEST_F(CheckingState, StartReadsTheDefaultAlarmFileIntoTheFrame) {
    CMainFrame frame;
    ASSERT_EQ(m_state.mainFrame(), &frame);
    EXPECT_EQ(frame.defaultAlarmFile(), "");

    m_state.StartStopChecking(true);
    EXPECT_EQ(frame.defaultAlarmFile(), "alarm/alarm.wav");

    ASSERT_TRUE(WriteRegString("DefaultAlarmFile", "/sounds/siren.wav"));
    m_state.StartStopChecking(false);
    EXPECT_EQ(frame.defaultAlarmFile(), "alarm/alarm.wav");  // only a start reads it
    m_state.StartStopChecking(true);
    EXPECT_EQ(frame.defaultAlarmFile(), "/sounds/siren.wav");
}

TEST_F(CheckingState, TheFrameLeavesTheSharedStateWhenItGoes) {
    {
        CMainFrame frame;
        EXPECT_EQ(m_state.mainFrame(), &frame);
    }
    EXPECT_EQ(m_state.mainFrame(), nullptr);
    m_state.StartStopChecking(true);  // no frame to tell: must not crash
    EXPECT_TRUE(m_state.isChecking());
}

}  // namespace
