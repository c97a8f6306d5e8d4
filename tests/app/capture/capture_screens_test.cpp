// Captures for wide screens (the 4:3 picture between black bars) and captures cut short by Ctrl-C or SIGTERM.
// SPDX-License-Identifier: Zlib
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_helpers.h"

extern char** environ;

namespace {

// The largest channel value in columns [from, to) of every row.
int brightest_in_columns(const Picture& picture, int from, int to) {
    int brightest = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = from; x < to; ++x)
            for (int c = 0; c < 3; ++c)
                brightest = std::max<int>(brightest, picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3 + c]);
    return brightest;
}

// The share of pixels in columns [from, to) with some channel above 40: how much of the scene is there.
double lit_share_in_columns(const Picture& picture, int from, int to) {
    size_t lit = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = from; x < to; ++x) {
            const size_t at = (static_cast<size_t>(y) * picture.width + x) * 3;
            lit += picture.rgb[at] > 40 || picture.rgb[at + 1] > 40 || picture.rgb[at + 2] > 40;
        }
    return static_cast<double>(lit) / (static_cast<double>(to - from) * picture.height);
}

// The mean of channel c (0 red, 1 green, 2 blue) over columns [from, to) of every row.
double channel_mean(const Picture& picture, int c, int from, int to) {
    double sum = 0.0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = from; x < to; ++x) sum += picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3 + c];
    return sum / (static_cast<double>(to - from) * picture.height);
}

std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

}  // namespace

// 1920 x 1080 is 16:9: the scene fills the centred 1440 x 1080 area and 240 columns of black stand on each side.
// The video's colours are BT.709, limited range, and tagged so.
TEST(CaptureWideScreens, A1080pVideoIsH264WithBlackBarsLeftAndRight) {
    const std::string folder = fresh_folder();
    const std::string video = folder + "/wide.mp4";
    RunResult run =
        run_intro({"--capture", video, "--seconds", "1", "--fps", "10", "--size", "1920x1080"}, {"TMPDIR=" + folder});
    ASSERT_EQ(run.status, 0) << run.err;

    RunResult probe = run_shell(
        "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height,"
        "pix_fmt,color_range,color_space,color_transfer,color_primaries "
        "-of default=noprint_wrappers=1 '" +
        video + "'");
    ASSERT_EQ(probe.status, 0);
    for (const char* entry : {"codec_name=h264", "width=1920", "height=1080", "pix_fmt=yuv420p", "color_range=tv",
                              "color_space=bt709", "color_transfer=bt709", "color_primaries=bt709"})
        EXPECT_NE(probe.out.find(std::string(entry) + "\n"), std::string::npos) << entry << " in\n" << probe.out;

    // The last frame, decoded: the floor and the logo in the middle, black beside them. The encoder may blur
    // a few pixels across the edge of the bars, so the columns next to it are left out.
    const std::string still = folder + "/still.png";
    RunResult decode = run_shell("ffmpeg -v error -sseof -0.2 -i '" + video + "' -frames:v 1 -y '" + still + "'");
    ASSERT_EQ(decode.status, 0);
    const Picture frame = read_png(still);
    ASSERT_EQ(frame.width, 1920);
    ASSERT_EQ(frame.height, 1080);
    const int margin = 8;
    EXPECT_LE(brightest_in_columns(frame, 0, 240 - margin), 8) << "left bar";
    EXPECT_LE(brightest_in_columns(frame, 1680 + margin, 1920), 8) << "right bar";
    EXPECT_GT(lit_share_in_columns(frame, 240, 1680), 0.3) << "the scene fills the middle";
    // The scene reaches both edges of its area: it is not drawn narrower than 1440 columns.
    EXPECT_GT(lit_share_in_columns(frame, 240 + margin, 240 + 2 * margin), 0.2);
    EXPECT_GT(lit_share_in_columns(frame, 1680 - 2 * margin, 1680 - margin), 0.2);

    // The colours a player shows: frame 5 decoded as its tags say (BT.709, limited range), with exact rounding
    // as a player's shader does, has the drawn frame's mean in each channel within one level. The BT.601
    // matrix read as BT.709 is off by about 3 levels in green and blue.
    const std::string drawn_folder = folder + "/drawn";
    RunResult draw = run_intro({"--frames", drawn_folder, "--at", "0.5", "--fps", "10", "--size", "1920x1080"});
    ASSERT_EQ(draw.status, 0) << draw.err;
    const Picture drawn = read_png(drawn_folder + "/frame_000005.png");
    const std::string shown = folder + "/shown.png";
    RunResult decode_shown = run_shell("ffmpeg -v error -i '" + video +
                                       "' -vf 'select=eq(n\\,5),scale=in_color_"
                                       "matrix=bt709:in_range=tv:flags=accurate_rnd+full_chroma_int' -frames:v 1 "
                                       "-y '" +
                                       shown + "'");
    ASSERT_EQ(decode_shown.status, 0);
    const Picture played = read_png(shown);
    ASSERT_EQ(played.width, drawn.width);
    ASSERT_EQ(played.height, drawn.height);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(channel_mean(played, c, 240, 1680), channel_mean(drawn, c, 240, 1680), 1.0) << "channel " << c;
}

// Without the encoder in the way: a 1920 x 1080 picture is exactly the 1440 x 1080 picture of the same frame
// with 240 black columns on each side, and 1080 x 1440 (portrait) puts the bars above and below.
TEST(CaptureWideScreens, PicturesOfOtherShapesAreTheFourThreePictureBetweenBlackBars) {
    const std::string folder = fresh_folder();
    struct Shape {
        const char* size;
        int width, height, x, y;  // the picture, and where the 1440 x 1080 area starts in it
    };
    const std::vector<Shape> shapes = {
        {"1440x1080", 1440, 1080, 0, 0}, {"1920x1080", 1920, 1080, 240, 0}, {"1440x1180", 1440, 1180, 0, 50}};
    std::vector<Picture> pictures;
    for (const Shape& shape : shapes) {
        const std::string out = folder + "/" + shape.size;
        RunResult run = run_intro({"--frames", out, "--at", "0.5", "--fps", "10", "--size", shape.size});
        ASSERT_EQ(run.status, 0) << shape.size << ": " << run.err;
        pictures.push_back(read_png(out + "/frame_000005.png"));
        ASSERT_EQ(pictures.back().width, shape.width) << shape.size;
        ASSERT_EQ(pictures.back().height, shape.height) << shape.size;
    }
    const Picture& plain = pictures[0];
    for (size_t s = 1; s < shapes.size(); ++s) {
        SCOPED_TRACE(shapes[s].size);
        const Picture& framed = pictures[s];
        size_t black_outside = 0;
        size_t outside = 0;
        size_t differing_inside = 0;
        for (int y = 0; y < framed.height; ++y)
            for (int x = 0; x < framed.width; ++x) {
                const uint8_t* pixel = &framed.rgb[(static_cast<size_t>(y) * framed.width + x) * 3];
                const int ax = x - shapes[s].x;
                const int ay = y - shapes[s].y;
                if (ax < 0 || ay < 0 || ax >= 1440 || ay >= 1080) {
                    ++outside;
                    black_outside += pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
                    continue;
                }
                const uint8_t* same = &plain.rgb[(static_cast<size_t>(ay) * 1440 + ax) * 3];
                for (int c = 0; c < 3; ++c) differing_inside += std::abs(pixel[c] - same[c]) > 32;
            }
        EXPECT_EQ(black_outside, outside) << "the bars are black";
        // The rasteriser may round an edge differently at another offset; the picture is the same.
        EXPECT_LE(differing_inside, 1440u * 1080u / 200) << "the area shows the 4:3 picture";
    }
}

// Ctrl-C (SIGINT) or SIGTERM in the middle of a video: ffmpeg is stopped, the partial video and the temporary
// audio and log are removed, the intro says so and ends by that signal, as a shell expects. That holds too when
// the encoder has stopped reading and the intro is blocked handing it a frame.
TEST(CaptureInterrupted, AnInterruptedVideoLeavesNoFilesAndSaysSo) {
    struct Case {
        const char* what;
        int signal_number;
        bool stuck_encoder;  // an encoder that never reads, through a helper that holds its input open
    };
    const std::vector<Case> cases = {{"SIGINT", SIGINT, false},
                                     {"SIGTERM", SIGTERM, false},
                                     {"SIGINT with an encoder that stopped reading", SIGINT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = fresh_folder();
        const std::string tmp = folder + "/tmp";
        const std::string out = folder + "/out";
        std::filesystem::create_directories(tmp);
        std::filesystem::create_directories(out);
        const std::string video = out + "/intro.mp4";
        const std::string err_path = folder + "/err";
        std::vector<std::string> settings = {"TMPDIR=" + tmp};
        if (c.stuck_encoder) {
            const std::string stuck = folder + "/stuck-ffmpeg";
            write_file(stuck, "#!/bin/sh\nsleep 120\n");
            chmod(stuck.c_str(), 0755);
            settings.push_back("INTRO_FFMPEG=" + stuck);
        }

        std::vector<char*> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("TMPDIR=", 0) != 0 && entry.rfind("INTRO_FFMPEG=", 0) != 0) env.push_back(*e);
        }
        for (std::string& setting : settings) env.push_back(&setting[0]);
        env.push_back(nullptr);
        // A large frame fills the pipe at once when nobody reads it.
        const char* size = c.stuck_encoder ? "1920x1080" : "320x240";
        const char* argv[] = {INTRO_PROGRAM, "--capture", video.c_str(), "--seconds", "120", "--size", size, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, INTRO_PROGRAM, &actions, nullptr, const_cast<char* const*>(argv), env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);

        // Under way: ffmpeg has written the start of the video, or the stuck encoder has been started (its
        // log exists) and been given time to block the intro.
        auto under_way = [&] {
            if (!c.stuck_encoder) return std::filesystem::exists(video) && std::filesystem::file_size(video) > 0;
            for (const std::string& name : folder_entries(tmp))
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) return true;
            return false;
        };
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!under_way() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool started = under_way();
        if (c.stuck_encoder) std::this_thread::sleep_for(std::chrono::seconds(2));
        kill(pid, c.signal_number);
        // It ends soon after the signal; one still running after a minute has ignored it.
        int raw = 0;
        pid_t ended = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((ended = waitpid(pid, &raw, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (ended == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            FAIL() << "still running a minute after the signal: " << read_file(err_path);
        }
        ASSERT_EQ(ended, pid);
        ASSERT_TRUE(started) << "the capture never got under way: " << read_file(err_path);

        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == c.signal_number) << "ends by the signal, raw status " << raw;
        const std::string err = read_file(err_path);
        EXPECT_NE(err.find(std::string("capture interrupted by ") + (c.signal_number == SIGINT ? "SIGINT" : "SIGTERM")),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("was not made"), std::string::npos) << err;
        EXPECT_EQ(folder_entries(out), std::vector<std::string>{}) << "no partial video";
        EXPECT_EQ(folder_entries(tmp), std::vector<std::string>{}) << "no temporary files";
    }
}
