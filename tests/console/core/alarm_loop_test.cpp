// The alarm loop over a scripted player: each tick is one 100 ms timer tick, and a started
// sound is "still playing" for a fixed number of ticks, so the order of requests is exact.

#include "console/core/alarm_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char kDefaultAlarm[] = "alarm/alarm.wav";

// The alarm lists with the application object's rules for adding and removing.
class AlarmList : public AlarmSource {
public:
    void Add(const std::string& name, const std::string& soundFile) {
        bool known = false;
        for (const auto& entry : m_entries) {
            known = known || entry.first == name;
        }
        if (!known) {
            m_entries.emplace_back(name, soundFile);
        }
        m_sounding = true;
    }
    void Remove(const std::string& name) {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->first == name) {
                m_entries.erase(it);
                break;
            }
        }
        if (m_entries.empty()) {
            m_sounding = false;
        }
    }
    void Clear() { m_entries.clear(); }
    void SetSounding(bool sounding) { m_sounding = sounding; }
    int size() const { return static_cast<int>(m_entries.size()); }

    bool IsAlarmSounding() const override { return m_sounding; }
    bool AlarmAt(int index, std::string* taskName, std::string* soundFile,
                 int* count) const override {
        ++m_reads;
        *count = size();
        const bool found = index >= 0 && index < size();
        if (found) {
            if (taskName != nullptr) {
                *taskName = m_entries[static_cast<std::size_t>(index)].first;
            }
            *soundFile = m_entries[static_cast<std::size_t>(index)].second;
        }
        if (afterRead) {
            afterRead();  // stands for a worker changing the list between two reads
        }
        return found;
    }
    int reads() const { return m_reads; }

    std::function<void()> afterRead;

private:
    std::vector<std::pair<std::string, std::string>> m_entries;
    bool m_sounding = false;
    mutable int m_reads = 0;
};

// Refuses requests while its sound lasts and always for the files named unplayable.
class ScriptedPlayer : public SoundSink {
public:
    explicit ScriptedPlayer(int ticksPerSound) : m_ticksPerSound(ticksPerSound) {}

    bool Play(const std::string& path) override {
        requests.push_back(path);
        if (m_ticksLeft > 0 || unplayable.count(path) != 0) {
            return false;
        }
        started.push_back(path);
        startTicks.push_back(m_tick);
        m_ticksLeft = m_ticksPerSound;
        return true;
    }
    // 100 ms pass.
    void Advance() {
        ++m_tick;
        if (m_ticksLeft > 0) {
            --m_ticksLeft;
        }
    }
    bool playing() const { return m_ticksLeft > 0; }

    std::set<std::string> unplayable;
    std::vector<std::string> requests;
    std::vector<std::string> started;
    std::vector<int> startTicks;

private:
    int m_ticksPerSound;
    int m_ticksLeft = 0;
    int m_tick = 0;
};

class AlarmLoopTest : public ::testing::Test {
protected:
    void RunTicks(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            m_loop.Tick(m_switch, m_alarms, kDefaultAlarm, m_player);
            m_player.Advance();
        }
    }
    // Three alarms, web, the one given and ftp, in this order.
    void AddAlarms(const std::string& secondFile) {
        m_alarms.Add("web", "web.wav");
        m_alarms.Add("second", secondFile);
        m_alarms.Add("ftp", "ftp.wav");
    }
    // Runs until the sound that plays has ended.
    void RunUntilQuiet() {
        while (m_player.playing()) {
            m_player.Advance();
        }
    }

    CAlarmLoop m_loop;
    AlarmList m_alarms;
    ScriptedPlayer m_player{3};
    bool m_switch = true;
};

using Files = std::vector<std::string>;

TEST_F(AlarmLoopTest, ThreeAlarmsSoundInListOrderEachStartedOnceTheOneBeforeEnded) {
    AddAlarms("mail.wav");

    RunTicks(18);

    EXPECT_EQ(m_player.started,
              (Files{"web.wav", "mail.wav", "ftp.wav", "web.wav", "mail.wav", "ftp.wav"}));
    // A sound lasts three ticks: the next starts on the first tick after it ended.
    EXPECT_EQ(m_player.startTicks, (std::vector<int>{0, 3, 6, 9, 12, 15}));
    // While one plays, every tick asks again for the next entry, never skipping it.
    EXPECT_EQ(
        Files(m_player.requests.begin(), m_player.requests.begin() + 7),
        (Files{"web.wav", "mail.wav", "mail.wav", "mail.wav", "ftp.wav", "ftp.wav", "ftp.wav"}));
}

TEST_F(AlarmLoopTest, AnUnplayableEntryHoldsTheLoopUntilItIsRemoved) {
    AddAlarms("broken.wav");
    m_player.unplayable.insert("broken.wav");

    RunTicks(50);
    EXPECT_EQ(m_player.started, Files{"web.wav"});
    EXPECT_EQ(m_player.requests.back(), "broken.wav");
    EXPECT_EQ(m_loop.alarmIndex(), 1);

    m_alarms.Remove("second");
    RunTicks(1);
    EXPECT_EQ(m_player.started, (Files{"web.wav", "ftp.wav"}));
    RunUntilQuiet();
    RunTicks(1);
    EXPECT_EQ(m_player.started.back(), "web.wav");
}

TEST_F(AlarmLoopTest, AnUnplayableEntryHoldsTheLoopUntilTheAlarmsAreCleared) {
    AddAlarms("broken.wav");
    m_player.unplayable.insert("broken.wav");
    RunTicks(50);
    ASSERT_EQ(m_player.started, Files{"web.wav"});

    m_alarms.Clear();
    const std::size_t asked = m_player.requests.size();
    RunTicks(20);
    EXPECT_EQ(m_player.requests.size(), asked);  // an empty list asks for nothing

    // A failure after the clear sounds from the head of the new list.
    m_alarms.Add("pop", "pop.wav");
    RunTicks(1);
    EXPECT_EQ(m_player.started, (Files{"web.wav", "pop.wav"}));
}

TEST_F(AlarmLoopTest, SwitchOffSilencesWithoutClearingAndOnResumesAtTheSameEntry) {
    AddAlarms("mail.wav");
    RunTicks(4);
    ASSERT_EQ(m_player.started, (Files{"web.wav", "mail.wav"}));

    m_switch = false;
    const std::size_t asked = m_player.requests.size();
    RunTicks(30);
    EXPECT_EQ(m_player.requests.size(), asked);
    EXPECT_EQ(m_alarms.size(), 3);
    EXPECT_TRUE(m_alarms.IsAlarmSounding());

    m_switch = true;
    RunTicks(1);
    EXPECT_EQ(m_player.started, (Files{"web.wav", "mail.wav", "ftp.wav"}));
}

TEST_F(AlarmLoopTest, AnAlarmWithoutSoundFilePlaysTheDefaultAlarm) {
    m_alarms.Add("web", "");
    m_alarms.Add("mail", "mail.wav");
    RunTicks(9);
    EXPECT_EQ(m_player.started, (Files{kDefaultAlarm, "mail.wav", kDefaultAlarm}));
}

TEST_F(AlarmLoopTest, NothingIsAskedWhileAlarmsAreNotSounding) {
    m_alarms.Add("web", "web.wav");
    m_alarms.SetSounding(false);
    RunTicks(20);
    EXPECT_TRUE(m_player.requests.empty());

    // The flag alone does not sound an empty list either.
    m_alarms.Clear();
    m_alarms.SetSounding(true);
    RunTicks(20);
    EXPECT_TRUE(m_player.requests.empty());
    EXPECT_EQ(m_loop.alarmIndex(), 0);
}

TEST_F(AlarmLoopTest, TheIndexWrapsToTheHeadWhenTheListShrinksBelowIt) {
    AddAlarms("mail.wav");
    RunTicks(4);
    ASSERT_EQ(m_player.started, (Files{"web.wav", "mail.wav"}));
    ASSERT_EQ(m_loop.alarmIndex(), 2);

    m_alarms.Remove("ftp");
    m_alarms.Remove("second");
    RunUntilQuiet();
    RunTicks(1);
    EXPECT_EQ(m_player.started.back(), "web.wav");
    EXPECT_EQ(m_loop.alarmIndex(), 1);
}

// Workers may empty the list between the read that finds the index too high and the read of the
// head; that tick then asks for nothing.
TEST_F(AlarmLoopTest, AListEmptiedBetweenTheTwoReadsPlaysNothing) {
    m_alarms.Add("web", "web.wav");
    m_alarms.Add("mail", "mail.wav");
    RunTicks(4);
    ASSERT_EQ(m_player.started, (Files{"web.wav", "mail.wav"}));
    RunUntilQuiet();
    ASSERT_EQ(m_loop.alarmIndex(), 2);
    const std::size_t asked = m_player.requests.size();

    const int firstRead = m_alarms.reads() + 1;
    m_alarms.afterRead = [this, firstRead] {
        if (m_alarms.reads() == firstRead) {
            m_alarms.Clear();
        }
    };
    RunTicks(1);
    EXPECT_EQ(m_alarms.reads(), firstRead + 1);
    EXPECT_EQ(m_player.started, (Files{"web.wav", "mail.wav"}));
    EXPECT_EQ(m_player.requests.size(), asked);
}

}  // namespace
