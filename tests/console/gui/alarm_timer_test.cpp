// The frame's alarm timer drives the loop with the switch and default file of the moment.

#include "console/AlarmTimer.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// This fake source always reports exactly one alarm, and that alarm has an empty sound file, so
// the timer has to fall back to the default file.
class OneAlarm : public AlarmSource {
public:
    bool IsAlarmSounding() const override { return true; }
    bool AlarmAt(int index, std::string* taskName, std::string* soundFile,
                 int* count) const override {
        *count = 1;
        if (index != 0) {
            return false;
        }
        if (taskName != nullptr) {
            *taskName = "web";
        }
        // soundFile, unlike taskName, is written without a null check, so callers must pass it.
        soundFile->clear();  // the default alarm
        return true;
    }
};

// This sink records every path the timer asks it to play and reports success each time.
class RecordingSink : public SoundSink {
public:
    bool Play(const std::string& path) override {
        m_played.push_back(path);
        return true;
    }
    std::vector<std::string> m_played;
};

TEST(AlarmTimer, TicksUseTheSwitchAndDefaultFileOfTheMoment) {
    OneAlarm alarms;
    bool alarmSwitch = true;
    std::string defaultFile = "alarm/alarm.wav";
    // The switch and the default file are read through lambdas that capture by reference, so each
    // tick sees their current values as the test changes them.
    CAlarmTimer timer(
        alarms, [&] { return alarmSwitch; }, [&] { return defaultFile; });
    RecordingSink sink;
    timer.SetSink(&sink);

    timer.OnTick();
    defaultFile = "alarm/other.wav";
    timer.OnTick();
    alarmSwitch = false;
    // With the switch off, this tick plays nothing, which leaves two recorded paths.
    timer.OnTick();

    EXPECT_EQ(sink.m_played, (std::vector<std::string>{"alarm/alarm.wav", "alarm/other.wav"}));
    // The child QTimer named "1001" must be running with a 100 ms interval.
    const auto* qtimer = timer.findChild<QTimer*>("1001");
    ASSERT_NE(qtimer, nullptr);
    EXPECT_TRUE(qtimer->isActive());
    EXPECT_EQ(qtimer->interval(), 100);
}

}  // namespace
