#pragma once

// The frame's alarm loop (timer 1001): every 100 ms, after a first tick at 1 s, the next
// registered alarm is asked to sound; a request refused while a sound plays is asked again.

#include "console/core/alarm_loop.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace platform {
class SoundPlayer;
}

class CAlarmTimer : public QObject {
    Q_OBJECT

public:
    // alarmSwitch and defaultAlarmFile are read at every tick; the player's relative names are
    // taken from the program directory.
    CAlarmTimer(const AlarmSource& alarms, std::function<bool()> alarmSwitch,
                std::function<std::string()> defaultAlarmFile, QObject* parent = nullptr);
    ~CAlarmTimer() override;

    // Replaces the player (tests give a sink they can script).
    void SetSink(SoundSink* sink);
    const CAlarmLoop& loop() const { return m_loop; }

public slots:
    void OnTick();

private:
    const AlarmSource& m_alarms;
    std::function<bool()> m_alarmSwitch;
    std::function<std::string()> m_defaultAlarmFile;
    std::unique_ptr<SoundSink> m_ownSink;
    SoundSink* m_sink = nullptr;
    CAlarmLoop m_loop;
    QTimer m_timer;
};
