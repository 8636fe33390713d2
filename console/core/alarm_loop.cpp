#include "console/core/alarm_loop.h"

void CAlarmLoop::Tick(bool alarmSwitch, const AlarmSource& alarms,
                      const std::string& defaultAlarmFile, SoundSink& player) {
    if (!alarmSwitch || !alarms.IsAlarmSounding()) {
        return;
    }
    std::string soundFile;
    int count = 0;
    if (!alarms.AlarmAt(m_alarmIndex, nullptr, &soundFile, &count)) {
        if (count <= 0) {
            return;
        }
        // The list shrank below the index: start over at its head. Workers may change it
        // between the two reads, so the second one is checked as well.
        m_alarmIndex = 0;
        if (!alarms.AlarmAt(m_alarmIndex, nullptr, &soundFile, &count)) {
            return;
        }
    }
    if (player.Play(soundFile.empty() ? defaultAlarmFile : soundFile)) {
        ++m_alarmIndex;
    }
}
