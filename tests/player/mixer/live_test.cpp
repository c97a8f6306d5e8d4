// Live play through SDL audio (the disk driver writes what the device plays to a file) against offline rendering.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "player/output.h"
#include "player/song_internal.h"
#include "tests/support/mixer_fixture.h"

namespace {

template <typename Condition>
bool eventually(Condition condition, int limit_ms = 30000) {
    for (int i = 0; i < limit_ms; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

long file_size(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return file ? static_cast<long>(file.tellg()) : 0;
}

class Live : public ::testing::Test {
protected:
    void SetUp() override {
        mix_rate = 44100;
        buffer_ms = 1000;
        path_ = ::testing::TempDir() + "player_live_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw";
        std::remove(path_.c_str());
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
        register_test_stream_callbacks();
        make_test_song(&song_, 8, 6, 125);
    }
    void TearDown() override {
        song_stop(&song_.song);
        std::remove(path_.c_str());
    }
    std::string path_;
    TestSong song_;
};

// What the device played equals song_render frame for frame: the prefilled ring and the blocks the mixer
// thread re-mixed. Before the start and after the stop the disk driver writes silence.
TEST_F(Live, DevicePlaysWhatOfflineRenderingGives) {
    ASSERT_TRUE(song_play(&song_.song));
    // The ring (88400 frames) plus 60 blocks the thread had to re-mix, with room for leading silence.
    const long wanted = (88400 + 60 * 884) * 4L + 64 * 1024 * 4L;
    ASSERT_TRUE(eventually([&] { return file_size(path_) >= wanted; }));
    ASSERT_TRUE(song_stop(&song_.song));

    std::ifstream file(path_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> played(bytes.size() / 2);
    std::memcpy(played.data(), bytes.data(), played.size() * 2);
    const size_t played_frames = played.size() / 2;

    std::vector<int16_t> offline(2 * played_frames);
    ASSERT_TRUE(song_render_begin(&song_.song));
    ASSERT_EQ(song_render(&song_.song, offline.data(), static_cast<int32_t>(played_frames)),
              static_cast<int32_t>(played_frames));
    song_render_end(&song_.song);

    const auto first_sound = [](const std::vector<int16_t>& frames) {
        size_t i = 0;
        while (i < frames.size() / 2 && frames[2 * i] == 0 && frames[2 * i + 1] == 0) ++i;
        return i;
    };
    const size_t offline_start = first_sound(offline);
    const size_t played_start = first_sound(played);
    ASSERT_LT(offline_start, 100u);
    ASSERT_GE(played_start, offline_start);
    const size_t lead = played_start - offline_start;

    size_t same = 0;
    while (lead + same < played_frames && played[2 * (lead + same)] == offline[2 * same] &&
           played[2 * (lead + same) + 1] == offline[2 * same + 1]) {
        ++same;
    }
    EXPECT_GE(same, 88400u + 60 * 884) << "lead-in " << lead << " frames";
    for (size_t i = lead + same; i < played_frames; ++i) {
        ASSERT_EQ(played[2 * i], 0) << "frame " << i << " differs from offline rendering and is not silence";
        ASSERT_EQ(played[2 * i + 1], 0) << "frame " << i;
    }
}

// Starting and stopping the real device and thread in quick succession: no hang, nothing left running.
TEST_F(Live, PlayStopCycles) {
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(song_play(&song_.song));
        if (i % 2 == 1) {
            ASSERT_TRUE(eventually([this] { return song_.song.playback.sync.play_block.load() != 0; }));
        }
        ASSERT_TRUE(song_stop(&song_.song));
        EXPECT_EQ(song_.song.playback.sync.mixer_finished.load(), 1);
        EXPECT_EQ(module_interface.playing_song, nullptr);
    }
    ASSERT_TRUE(song_play(&song_.song));
    ASSERT_TRUE(song_play(&song_.song));
    EXPECT_TRUE(song_stop(&song_.song));
    EXPECT_TRUE(song_stop(&song_.song));
}

TEST_F(Live, NoDeviceMeansSilence) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(song_play(&song_.song));
    EXPECT_EQ(module_interface.playing_song, nullptr);
    PositionRecord record;
    EXPECT_FALSE(heard_position_record(&song_.song, &record));
    EXPECT_TRUE(song_stop(&song_.song));
}

// Freeing a song while the SDL device plays it stops the thread and closes the device first.
TEST_F(Live, FreeWhilePlaying) {
    const std::vector<uint8_t> file = looping_xm_song();
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(module_load(file.data(), static_cast<int32_t>(file.size())), 1);
        ASSERT_TRUE(module_play());
        if (round > 0) {
            ASSERT_TRUE(eventually([] { return module_song()->playback.sync.play_block.load() != 0; }));
        }
        EXPECT_TRUE(module_free());
        EXPECT_EQ(module_interface.playing_song, nullptr);
        EXPECT_EQ(live_mixer_threads(), 0);
    }
}

// The thread runs whether or not the system grants time-critical priority; when it does, the thread
// itself (not its creator) carries the raised priority.
TEST(PlatformThread, TimeCriticalPriorityReachesTheThread) {
    static std::atomic<int> release{0};
    static std::atomic<int> nice_seen{100};
    release = 0;
    nice_seen = 100;
    ThreadHandle thread = platform_thread_create(
        [](void*) {
            while (release == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            errno = 0;
            nice_seen = getpriority(PRIO_PROCESS, 0);
            return 0;
        },
        nullptr);
    ASSERT_NE(thread, nullptr);
    const int caller_nice = getpriority(PRIO_PROCESS, 0);
    const bool raised = platform_thread_set_time_critical(thread);
    release = 1;
    platform_thread_join(thread);
    if (raised) {
        EXPECT_EQ(nice_seen.load(), -20);
    } else {
        EXPECT_EQ(nice_seen.load(), caller_nice);
    }
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), caller_nice);
}

}  // namespace
