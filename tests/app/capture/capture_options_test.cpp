// Capture options on the command line, and the arithmetic that ties frames, times and audio together.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/capture.h"
#include "app/options.h"
#include "assets/assets.h"
#include "player/player.h"

namespace {

Options parse(std::vector<std::string> args) {
    std::vector<const char*> argv = {"intro"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return parse_options(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

TEST(CaptureOptions, AcceptedCommandLinesGiveTheirSettings) {
    Options plain = parse({"--capture", "out.mp4"});
    ASSERT_EQ(plain.action, Options::CAPTURE);
    EXPECT_EQ(plain.capture.mode, CaptureRequest::VIDEO);
    EXPECT_EQ(plain.capture.output, "out.mp4");
    EXPECT_EQ(plain.capture.seconds, CAPTURE_ONE_PASS);  // one pass of the song
    EXPECT_EQ(plain.capture.fps, 60);
    EXPECT_EQ(plain.capture.width, 800);
    EXPECT_EQ(plain.capture.height, 600);

    Options full = parse({"--seconds", "2.5", "--fps", "24", "--size", "1024x768", "--capture", "x.mp4"});
    ASSERT_EQ(full.action, Options::CAPTURE);
    EXPECT_EQ(full.capture.seconds, 2.5);
    EXPECT_EQ(full.capture.fps, 24);
    EXPECT_EQ(full.capture.width, 1024);
    EXPECT_EQ(full.capture.height, 768);

    Options pictures = parse({"--frames", "dir", "--at", "0,1.5,20", "--size", "320x240"});
    ASSERT_EQ(pictures.action, Options::CAPTURE);
    EXPECT_EQ(pictures.capture.mode, CaptureRequest::PICTURES);
    EXPECT_EQ(pictures.capture.output, "dir");
    EXPECT_EQ(pictures.capture.at, (std::vector<double>{0.0, 1.5, 20.0}));

    // Any shape with even sides from 64 to 7680: the 4:3 picture is centred in it.
    const std::vector<std::vector<int32_t>> sizes = {{1920, 1080}, {3840, 2160}, {640, 400}, {64, 64},
                                                     {7680, 7680}, {1080, 1920}, {802, 600}};
    for (const auto& size : sizes) {
        const std::string text = std::to_string(size[0]) + "x" + std::to_string(size[1]);
        Options sized = parse({"--capture", "o.mp4", "--size", text});
        ASSERT_EQ(sized.action, Options::CAPTURE) << text << ": " << sized.error;
        EXPECT_EQ(sized.capture.width, size[0]) << text;
        EXPECT_EQ(sized.capture.height, size[1]) << text;
    }

    // The question's answers do not stop a capture; it never asks.
    EXPECT_EQ(parse({"--window", "--capture", "o.mp4"}).action, Options::CAPTURE);
    EXPECT_EQ(parse({"--help", "--capture", "o.mp4"}).action, Options::HELP);
    EXPECT_EQ(parse({"--window"}).action, Options::RUN);
}

TEST(CaptureOptions, MalformedOrIncompleteCommandLinesAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--capture"},                                  // no file
        {"--capture", ""},                              // empty file name
        {"--capture", "o.mp4", "--size", "800x601"},    // not 4:3
        {"--capture", "o.mp4", "--size", "804x603"},    // 4:3 but an odd height
        {"--capture", "o.mp4", "--size", "800"},        // no height
        {"--capture", "o.mp4", "--size", "x600"},       // no width
        {"--capture", "o.mp4", "--size", "800x600x"},   // trailing text
        {"--capture", "o.mp4", "--size", "-800x-600"},  // negative
        {"--capture", "o.mp4", "--fps", "0"},
        {"--capture", "o.mp4", "--fps", "30.5"},
        {"--capture", "o.mp4", "--fps", "1000"},
        {"--capture", "o.mp4", "--seconds", "0"},
        {"--capture", "o.mp4", "--seconds", "-3"},
        {"--capture", "o.mp4", "--seconds", "ten"},
        {"--capture", "o.mp4", "--seconds", "nan"},
        {"--capture", "o.mp4", "--seconds", "30000"},  // audio beyond what a WAV file holds
        {"--capture", "o.mp4", "--seconds"},           // value missing
        {"--capture", "o.mp4", "--at", "1"},           // times belong to pictures
        {"--frames", "dir"},                           // pictures need times
        {"--frames", "dir", "--at", "1,,2"},
        {"--frames", "dir", "--at", "1,-2"},
        {"--frames", "dir", "--at", "1,"},
        {"--capture", "o.mp4", "--frames", "dir", "--at", "1"},  // both modes
        {"--seconds", "5"},                                      // settings without a mode
        {"--size", "800x600"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const std::string& arg : args) line += arg + " ";
        EXPECT_EQ(parse(args).action, Options::USAGE_ERROR) << line;
    }
}

// Each refusal says in one line what was wrong, naming the option and its value.
TEST(CaptureOptions, UsageErrorsSayWhatWasWrong) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--capture", "o.mp4", "--size", "1921x1080"}, "--size 1921x1080: the height and width must be even"},
        {{"--capture", "o.mp4", "--size", "1920x1081"}, "--size 1920x1081: the height and width must be even"},
        {{"--capture", "o.mp4", "--size", "62x100"}, "--size 62x100: the height and width must be at least 64"},
        {{"--capture", "o.mp4", "--size", "7682x100"}, "--size 7682x100: the height and width must be at most 7680"},
        {{"--capture", "o.mp4", "--size", "99999999999x2"}, "--size 99999999999x2: expected WIDTHxHEIGHT"},
        {{"--capture", "o.mp4", "--size", "wide"}, "--size wide: expected WIDTHxHEIGHT, such as 1920x1080"},
        {{"--capture", "o.mp4", "--fps", "0"}, "--fps 0: expected a whole number from 1 to 240"},
        {{"--capture", "o.mp4", "--seconds", "-3"}, "--seconds -3: expected a number of seconds above 0"},
        {{"--frames", "d", "--at", "1,,2"}, "--at 1,,2: expected seconds"},
        {{"--capture", "o.mp4", "--seconds"}, "--seconds: the value is missing"},
        {{"--capture", ""}, "--capture: the name is empty"},
        {{"--capture", "o.mp4", "--frames", "d", "--at", "1"}, "--capture and --frames cannot be used together"},
        {{"--frames", "d"}, "--frames needs --at"},
        {{"--capture", "o.mp4", "--at", "1"}, "--at picks pictures for --frames"},
        {{"--size", "800x600"}, "need --capture or --frames"},
        {{"--bogus"}, "--bogus: unknown option"},
    };
    for (const auto& c : cases) {
        const Options options = parse(c.first);
        EXPECT_EQ(options.action, Options::USAGE_ERROR) << c.second;
        EXPECT_NE(options.error.find(c.second), std::string::npos) << "got: " << options.error;
        EXPECT_EQ(options.error.find('\n'), std::string::npos) << options.error;
    }
}

// The scene's 4:3 area inside a picture of any shape: centred, as large as fits.
TEST(CaptureArea, TheFourThreeAreaIsCentredWithBarsOnTheLongSides) {
    const std::vector<std::vector<int32_t>> cases = {
        // width, height, then x, y, area width, area height
        {800, 600, 0, 0, 800, 600},                                          // 4:3: the whole picture, no bars
        {400, 300, 0, 0, 400, 300},       {1920, 1080, 240, 0, 1440, 1080},  // 16:9: bars left and right
        {3840, 2160, 480, 0, 2880, 2160}, {1080, 1920, 0, 555, 1080, 810},   // portrait: bars above and below
        {802, 600, 1, 0, 800, 600},  // not a whole 4:3 width: the odd pixel goes right
        {64, 64, 0, 8, 64, 48},
    };
    for (const auto& c : cases) {
        const PictureArea area = centred_4_3_area(c[0], c[1]);
        EXPECT_EQ(area.x, c[2]) << c[0] << "x" << c[1];
        EXPECT_EQ(area.y, c[3]) << c[0] << "x" << c[1];
        EXPECT_EQ(area.width, c[4]) << c[0] << "x" << c[1];
        EXPECT_EQ(area.height, c[5]) << c[0] << "x" << c[1];
    }
}

TEST(CaptureArithmetic, FrameCountsTimesAndAudioPositions) {
    EXPECT_EQ(capture_frame_count(60.0, 60), 3600);
    EXPECT_EQ(capture_frame_count(2.5, 24), 60);
    EXPECT_EQ(capture_frame_count(0.001, 60), 1);  // at least one frame

    EXPECT_EQ(capture_frame_at(0.0, 60), 0);
    EXPECT_EQ(capture_frame_at(1.5, 60), 90);
    EXPECT_EQ(capture_frame_at(0.51, 10), 5);

    // Frame k starts at audio frame k x 44100 / fps, rounded down; the pieces add up to the whole.
    EXPECT_EQ(capture_audio_frame(1, 60), 735);
    EXPECT_EQ(capture_audio_frame(3600, 60), 60 * 44100);
    EXPECT_EQ(capture_audio_frame(1, 24), 1837);
    EXPECT_EQ(capture_audio_frame(2, 24), 3675);
    EXPECT_EQ(capture_audio_frame(7, 7), 44100);
    // Large counts do not overflow: a day at the highest rate.
    EXPECT_EQ(capture_audio_frame(int64_t{86400} * 240, 240), int64_t{86400} * 44100);
}

// A capture without --seconds lasts one pass of the song: 1:42.720 for the intro's song, to the audio frame.
TEST(CaptureLength, OnePassOfTheSongAndSixtySecondsWithoutOne) {
    ASSERT_GT(module_load(module_data, module_data_size), 0);
    EXPECT_NEAR(song_pass_seconds(), 102.72, 1.0 / CAPTURE_AUDIO_RATE);
    EXPECT_EQ(capture_frame_count(song_pass_seconds(), 60), 6163);
    // Measuring leaves the song as it was: a second measure gives the same length.
    EXPECT_NEAR(song_pass_seconds(), 102.72, 1.0 / CAPTURE_AUDIO_RATE);
    module_free();
    EXPECT_EQ(song_pass_seconds(), 60.0);  // no song: a silent minute
}
