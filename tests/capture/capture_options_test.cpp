// Capture options on the command line, and the arithmetic that ties frames, times and audio together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/capture.h"
#include "app/options.h"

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
    EXPECT_EQ(plain.capture.seconds, 60.0);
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
        {"--capture", "o.mp4", "--size", "640x400"},    // 16:10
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
        {"--capture", "o.mp4", "--seconds", "30000"},   // audio beyond what a WAV file holds
        {"--capture", "o.mp4", "--seconds"},            // value missing
        {"--capture", "o.mp4", "--at", "1"},            // times belong to pictures
        {"--frames", "dir"},                            // pictures need times
        {"--frames", "dir", "--at", "1,,2"},
        {"--frames", "dir", "--at", "1,-2"},
        {"--frames", "dir", "--at", "1,"},
        {"--capture", "o.mp4", "--frames", "dir", "--at", "1"},  // both modes
        {"--seconds", "5"},                              // settings without a mode
        {"--size", "800x600"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const std::string& arg : args) line += arg + " ";
        EXPECT_EQ(parse(args).action, Options::USAGE_ERROR) << line;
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
