#pragma once

// The looping alarm sound: each tick of the frame's 100 ms timer asks for the next registered
// alarm; a request refused while a sound plays is asked again on the following tick.

#include <string>

// The sounding alarms as the application object keeps them.
class AlarmSource {
public:
    virtual ~AlarmSource() = default;
    // True while at least one failure is to be heard.
    virtual bool IsAlarmSounding() const = 0;
    // The alarm at index and the count, read together; false (count still set) when index is out
    // of range.
    virtual bool AlarmAt(int index, std::string* taskName, std::string* soundFile,
                         int* count) const = 0;
};

// Something that plays a sound file without waiting for it.
class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Starts the file; false while a sound still plays and for a file that cannot be played.
    virtual bool Play(const std::string& path) = 0;
};

class CAlarmLoop {
public:
    // One tick: with the switch on, alarms sounding and at least one registered, asks the player
    // for the alarm at the current index (an empty sound file means defaultAlarmFile) and moves
    // to the next one only when the player accepted.
    void Tick(bool alarmSwitch, const AlarmSource& alarms, const std::string& defaultAlarmFile,
              SoundSink& player);
    // The entry the next tick asks for (before wrapping to 0 when the list has shrunk).
    int alarmIndex() const { return m_alarmIndex; }

private:
    int m_alarmIndex = 0;
};
