// The frame's alarm loop sounds the registered alarms with its switch and default file.

#include "console/AlarmTimer.h"
#include "console/MainFrame.h"
#include "console/command_ids.h"
#include "tests/console/gui/frame_fixture.h"

#include <QAction>

#include <string>
#include <vector>

namespace {

// This sink records every path passed to Play and always reports success.
class RecordingSink : public SoundSink {
public:
    bool Play(const std::string& path) override {
        m_played.push_back(path);
        return true;
    }
    std::vector<std::string> m_played;
};

using AlarmLoopInFrame = ConsoleTest;

// The frame's own timer reads the shared alarm list together with the frame's switch and default
// file.
TEST_F(AlarmLoopInFrame, SoundsRegisteredAlarmsUntilTheSwitchIsTurnedOff) {
    CMainFrame frame;
    ASSERT_NE(frame.alarmTimer(), nullptr);
    RecordingSink sink;
    frame.alarmTimer()->SetSink(&sink);
    // The default file is loaded before any tick, so the "web" alarm, which has no sound file,
    // plays "alarm/alarm.wav".
    frame.LoadDefaultAlarmFile();
    m_state.AddAlarm("web", "");
    m_state.AddAlarm("db", "alarm/db.wav");

    // The expected list shows the ticks taking the alarms in order and then starting over at the
    // first one.
    frame.alarmTimer()->OnTick();
    frame.alarmTimer()->OnTick();
    // The menu command turns the switch off. The tick that follows plays nothing, yet both alarms
    // stay registered.
    frame.action(kCmdAlarmMenu)->trigger();  // switch off: silent, list kept
    frame.alarmTimer()->OnTick();
    EXPECT_EQ(m_state.AlarmCount(), 2);
    // Triggering the same menu command again turns the switch back on.
    frame.action(kCmdAlarmMenu)->trigger();
    frame.alarmTimer()->OnTick();

    EXPECT_EQ(sink.m_played,
              (std::vector<std::string>{"alarm/alarm.wav", "alarm/db.wav", "alarm/alarm.wav"}));
}

}  // namespace
