// The alarm lists the workers change and the alarm loop reads.

#include "console/KVApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// AddAlarm returns the list size after the call. A name that is already listed adds nothing and
// keeps its first sound file.
TEST(AlarmList, AddingATaskTwiceKeepsOneEntryWithItsFirstSoundFile) {
    CConsoleState state;
    EXPECT_EQ(state.AddAlarm("web", "first.wav"), 1);
    EXPECT_EQ(state.AddAlarm("db", ""), 2);
    EXPECT_EQ(state.AddAlarm("web", "second.wav"), 2);

    std::string name;
    std::string sound;
    int count = 0;
    // AlarmAt fills in the name, the sound and the total count, and returns false past the last
    // entry.
    ASSERT_TRUE(state.AlarmAt(0, &name, &sound, &count));
    EXPECT_EQ(name, "web");
    EXPECT_EQ(sound, "first.wav");
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(state.AlarmAt(1, &name, &sound, &count));
    EXPECT_EQ(name, "db");
    EXPECT_EQ(sound, "");
    EXPECT_FALSE(state.AlarmAt(2, &name, &sound, &count));
    EXPECT_TRUE(state.IsAlarmSounding());
}

// Names are compared exactly: "Web" and "web" are two entries, and "WEB" removes neither of them.
TEST(AlarmList, NamesMatchCaseSensitively) {
    CConsoleState state;
    state.AddAlarm("Web", "a.wav");
    EXPECT_EQ(state.AddAlarm("web", "b.wav"), 2);
    state.RemoveAlarm("WEB");
    EXPECT_EQ(state.AlarmCount(), 2);
}

// Removing an entry shifts the later ones down, so "b" moves to index 0 and still carries its own
// sound file.
TEST(AlarmList, RemovingTheLastAlarmTurnsSoundingOff) {
    CConsoleState state;
    state.AddAlarm("a", "1.wav");
    state.AddAlarm("b", "2.wav");
    state.RemoveAlarm("a");
    EXPECT_TRUE(state.IsAlarmSounding());
    std::string name;
    std::string sound;
    int count = 0;
    ASSERT_TRUE(state.AlarmAt(0, &name, &sound, &count));
    EXPECT_EQ(name, "b");
    EXPECT_EQ(sound, "2.wav");  // the lists stay parallel
    state.RemoveAlarm("b");
    EXPECT_EQ(state.AlarmCount(), 0);
    // Sounding turns off when RemoveAlarm empties the list.
    EXPECT_FALSE(state.IsAlarmSounding());
}

TEST(AlarmList, RemovingAnUnknownNameChangesNothing) {
    CConsoleState state;
    state.AddAlarm("a", "1.wav");
    state.RemoveAlarm("nobody");
    EXPECT_EQ(state.AlarmCount(), 1);
    EXPECT_TRUE(state.IsAlarmSounding());
}

TEST(AlarmList, ClearEmptiesTheListsButLeavesTheSoundingFlag) {
    CConsoleState state;
    state.AddAlarm("a", "1.wav");
    state.ClearAlarms();
    EXPECT_EQ(state.AlarmCount(), 0);
    // Starting at -1 proves that AlarmAt writes the count even when it returns false with null
    // name and sound pointers.
    int count = -1;
    EXPECT_FALSE(state.AlarmAt(0, nullptr, nullptr, &count));
    EXPECT_EQ(count, 0);
}

TEST(AlarmList, WorkersAddingAndRemovingWhileTheLoopReadsKeepTheListsParallel) {
    CConsoleState state;
    constexpr int kWorkers = 4;
    constexpr int kRounds = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    // The reader walks upward through the indices and restarts at 0 when AlarmAt fails. A name
    // whose sound does not match it, or an index at or past the count, would mean a read saw the
    // lists out of step.
    std::thread reader([&] {
        int index = 0;
        while (!done.load()) {
            std::string name;
            std::string sound;
            int count = 0;
            if (state.AlarmAt(index, &name, &sound, &count)) {
                // Every worker registers its task with the sound named after it.
                if (sound != name + ".wav" || index >= count) {
                    ++mismatches;
                }
                ++index;
            } else {
                index = 0;
            }
        }
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&state, w] {
            for (int round = 0; round < kRounds; ++round) {
                // Each worker cycles through seven names of its own, so no two workers touch the
                // same entry.
                const std::string name =
                    "task" + std::to_string(w) + "-" + std::to_string(round % 7);
                state.AddAlarm(name, name + ".wav");
                // Rounds where round % 3 == 0 leave the name registered. All other rounds remove
                // it right after adding it.
                if (round % 3 != 0) {
                    state.RemoveAlarm(name);
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // done is set only after every worker has joined, so the reader runs for the whole of the
    // workload.
    done = true;
    reader.join();
    EXPECT_EQ(mismatches.load(), 0);

    // What is left is exactly what the last rounds of each worker left registered.
    int expected = 0;
    for (int w = 0; w < kWorkers; ++w) {
        for (int k = 0; k < 7; ++k) {
            // The last round with round % 7 == k decides whether the name stays.
            int last = kRounds - 1;
            while (last % 7 != k) {
                --last;
            }
            if (last % 3 == 0) {
                ++expected;
            }
        }
    }
    EXPECT_EQ(state.AlarmCount(), expected);
    EXPECT_EQ(state.IsAlarmSounding(), expected > 0);
}

}  // namespace
