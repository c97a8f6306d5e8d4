// Whole captures by the intro program: the same frames and audio every time, what ffmpeg is handed and makes,
// and a clear end with status 1 when ffmpeg is missing or fails.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "player/player.h"
#include "tests/support/run_helpers.h"

namespace {

// Stands in for ffmpeg: keeps its arguments, the audio file it is given (the second input) and every byte of its
// standard input. FAKE_FFMPEG_FAIL_AT_ONCE makes it end at once without reading; FAKE_FFMPEG_STATUS is the
// status it ends with after reading everything.
const char* const fake_ffmpeg_script = R"(#!/bin/sh
[ -n "$FAKE_FFMPEG_FAIL_AT_ONCE" ] && { echo "fake ffmpeg: refusing" >&2; exit 3; }
out="$FAKE_FFMPEG_DIR"
printf '%s\n' "$@" > "$out/args"
inputs=0
previous=""
for argument in "$@"; do
  if [ "$previous" = "-i" ]; then
    inputs=$((inputs + 1))
    [ $inputs -eq 2 ] && cp "$argument" "$out/audio.wav"
  fi
  previous="$argument"
done
cat > "$out/frames.bin"
echo "fake ffmpeg: done" >&2
exit "${FAKE_FFMPEG_STATUS:-0}"
)";

// Small enough to be quick, large enough to show the scene: 2 s at 30 fps, 320 x 240.
const int width = 320;
const int height = 240;
const int fps = 30;
const int frames = 60;
const size_t frame_bytes = static_cast<size_t>(width) * height * 4;
const int64_t audio_frames = int64_t{frames} * 44100 / fps;

std::string install_fake_ffmpeg(const std::string& folder) {
    const std::string path = folder + "/fake-ffmpeg";
    write_file(path, fake_ffmpeg_script);
    chmod(path.c_str(), 0755);
    return path;
}

struct FakeCapture {
    RunResult run;
    std::string args;
    std::string frames;
    std::string audio;
    std::string tmp;  // the TMPDIR the intro was given
};

FakeCapture capture_with_fake(const std::vector<std::string>& extra_environment = {}) {
    const std::string folder = fresh_folder();
    FakeCapture result;
    result.tmp = folder + "/tmp";
    std::filesystem::create_directories(result.tmp);
    std::vector<std::string> environment = {"INTRO_FFMPEG=" + install_fake_ffmpeg(folder), "FAKE_FFMPEG_DIR=" + folder,
                                            "TMPDIR=" + result.tmp};
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    result.run = run_intro({"--capture", folder + "/out.mp4", "--seconds", "2", "--fps", std::to_string(fps), "--size",
                            std::to_string(width) + "x" + std::to_string(height)},
                           environment);
    result.args = read_file(folder + "/args");
    result.frames = read_file(folder + "/frames.bin");
    result.audio = read_file(folder + "/audio.wav");
    return result;
}

uint32_t le32(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
           static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

uint16_t le16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

bool folder_is_empty(const std::string& folder) { return std::filesystem::is_empty(folder); }

}  // namespace

TEST(CaptureWithFakeEncoder, TwoCapturesOfTheSameSecondsGiveIdenticalFramesAndAudio) {
    const FakeCapture first_capture = capture_with_fake();
    const FakeCapture second_capture = capture_with_fake();
    const FakeCapture* first = &first_capture;
    const FakeCapture* second = &second_capture;
    ASSERT_EQ(first->run.status, 0) << first->run.err;
    ASSERT_EQ(second->run.status, 0) << second->run.err;
    // Only frame bytes go down the pipe: exactly frames x width x height x 4.
    ASSERT_EQ(first->frames.size(), frames * frame_bytes);
    ASSERT_EQ(second->frames.size(), frames * frame_bytes);
    for (int k = 0; k < frames; ++k)
        ASSERT_EQ(
            std::memcmp(first->frames.data() + k * frame_bytes, second->frames.data() + k * frame_bytes, frame_bytes),
            0)
            << "frame " << k << " differs between two captures";
    EXPECT_TRUE(first->audio == second->audio) << "the audio differs between two captures";

    // The picture moves from frame to frame and is not black.
    EXPECT_NE(std::memcmp(first->frames.data(), first->frames.data() + frame_bytes, frame_bytes), 0);
    size_t lit = 0;
    for (size_t i = 0; i < frame_bytes; i += 4) lit += first->frames[i + 2] != 0;
    EXPECT_GT(lit, frame_bytes / 4 / 2) << "most of the first frame should show floor or logo";

    // The temporary audio and log files are gone afterwards.
    EXPECT_TRUE(folder_is_empty(first->tmp));

    // ffmpeg is told the frame format and given the song as a WAV file.
    const std::string& args = first->args;
    EXPECT_NE(args.find("-f\nrawvideo\n-pix_fmt\nrgba\n-video_size\n320x240\n-framerate\n30\n-i\npipe:0\n"),
              std::string::npos)
        << args;
    EXPECT_NE(args.find("-c:v\nlibx264\n"), std::string::npos) << args;
    EXPECT_NE(args.find("-pix_fmt\nyuv420p\n"), std::string::npos) << args;
    EXPECT_NE(args.find("-c:a\naac\n"), std::string::npos) << args;
    EXPECT_NE(args.find("/out.mp4\n"), std::string::npos) << args;

    // 16-bit stereo PCM at 44100 Hz; frame k owns audio frames k x 44100 / 30 up to the next, so 2 s hold 88200.
    const std::string& wav = first->audio;
    ASSERT_EQ(wav.size(), 44 + static_cast<size_t>(audio_frames) * 4);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le16(wav, 20), 1);  // PCM
    EXPECT_EQ(le16(wav, 22), 2);  // channels
    EXPECT_EQ(le32(wav, 24), 44100u);
    EXPECT_EQ(le32(wav, 28), 44100u * 4);
    EXPECT_EQ(le16(wav, 32), 4);
    EXPECT_EQ(le16(wav, 34), 16);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), audio_frames * 4);

    // The samples are the intro's song rendered in one piece from its start (silence when no song loads): cutting
    // the rendering at every frame's first audio frame loses and repeats nothing.
    std::string expected(static_cast<size_t>(audio_frames) * 4, '\0');
    if (module_load(module_data, module_data_size) && module_song() && song_render_begin(module_song())) {
        std::vector<int16_t> samples(static_cast<size_t>(audio_frames) * 2);
        ASSERT_EQ(song_render(module_song(), samples.data(), static_cast<int32_t>(audio_frames)), audio_frames);
        song_render_end(module_song());
        for (size_t i = 0; i < samples.size(); ++i) {
            expected[i * 2] = static_cast<char>(static_cast<uint16_t>(samples[i]) & 0xFF);
            expected[i * 2 + 1] = static_cast<char>(static_cast<uint16_t>(samples[i]) >> 8);
        }
    }
    module_free();
    EXPECT_TRUE(wav.compare(44, std::string::npos, expected) == 0) << "the audio is not the song as rendered";
}

TEST(CaptureWithFakeEncoder, PicturesShowTheSameFramesAsTheVideo) {
    const FakeCapture video = capture_with_fake();
    const FakeCapture* first = &video;
    ASSERT_EQ(first->run.status, 0) << first->run.err;
    ASSERT_EQ(first->frames.size(), frames * frame_bytes);
    const std::string folder = fresh_folder();
    // Frames 0, 15 and 59 of the video above.
    RunResult run = run_intro({"--frames", folder, "--at", "0,0.5,1.9667", "--fps", std::to_string(fps), "--size",
                               std::to_string(width) + "x" + std::to_string(height)});
    ASSERT_EQ(run.status, 0) << run.err;
    for (int k : {0, 15, 59}) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06d.png", k);
        Picture picture = read_png(folder + name);
        ASSERT_EQ(picture.width, width) << name;
        ASSERT_EQ(picture.height, height) << name;
        EXPECT_NE(run.out.find(name + 1), std::string::npos) << "the written file is named on standard output";
        size_t differing = 0;
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
            for (int c = 0; c < 3; ++c)
                differing += picture.rgb[i * 3 + c] != static_cast<uint8_t>(first->frames[k * frame_bytes + i * 4 + c]);
        EXPECT_EQ(differing, 0u) << "frame " << k << ": the picture and the video frame differ";
    }
}

TEST(CaptureFailures, MissingOrFailingFfmpegEndsWithAMessageAndStatusOne) {
    struct Case {
        const char* what;
        std::vector<std::string> environment;  // added to the fake encoder's
        bool missing;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"ffmpeg not installed", {}, true, "not found"},
        {"ffmpeg refuses at once", {"FAKE_FFMPEG_FAIL_AT_ONCE=1"}, false, "ffmpeg failed"},
        {"ffmpeg fails at the end", {"FAKE_FFMPEG_STATUS=4"}, false, "exit status 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult run;
        std::string tmp;
        if (c.missing) {
            const std::string folder = fresh_folder();
            tmp = folder + "/tmp";
            std::filesystem::create_directories(tmp);
            run = run_intro({"--capture", folder + "/out.mp4", "--seconds", "0.5", "--size", "160x120"},
                            {"INTRO_FFMPEG=" + folder + "/no-such-ffmpeg", "TMPDIR=" + tmp});
        } else {
            FakeCapture fake = capture_with_fake(c.environment);
            run = fake.run;
            tmp = fake.tmp;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(folder_is_empty(tmp)) << "temporary files left behind";
    }
}

TEST(CaptureFailures, BadOptionsAreAUsageErrorWithStatusTwo) {
    // An odd side: the video's colour planes are halved. The reason comes first, in one line, then the usage.
    RunResult run = run_intro({"--capture", "x.mp4", "--size", "1921x1080"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("intro: --size 1921x1080: the height and width must be even\nusage: intro", 0), 0u)
        << run.err;
    EXPECT_NE(run.err.find("usage: intro"), std::string::npos) << run.err;
}

TEST(CaptureWithFfmpeg, VideoHasTheRequestedSizeFrameCountAndAudioLength) {
    const std::string folder = fresh_folder();
    const std::string video = folder + "/intro.mp4";
    RunResult run =
        run_intro({"--capture", video, "--seconds", "2", "--fps", "30", "--size", "320x240"}, {"TMPDIR=" + folder});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(video), std::string::npos) << "says where the video is";

    RunResult picture = run_shell(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,pix_fmt,nb_read_frames,r_frame_rate -of "
        "default=noprint_wrappers=1 '" +
        video + "'");
    ASSERT_EQ(picture.status, 0);
    EXPECT_NE(picture.out.find("codec_name=h264\n"), std::string::npos) << picture.out;
    EXPECT_NE(picture.out.find("width=320\n"), std::string::npos) << picture.out;
    EXPECT_NE(picture.out.find("height=240\n"), std::string::npos) << picture.out;
    EXPECT_NE(picture.out.find("pix_fmt=yuv420p\n"), std::string::npos) << picture.out;
    EXPECT_NE(picture.out.find("r_frame_rate=30/1\n"), std::string::npos) << picture.out;
    EXPECT_NE(picture.out.find("nb_read_frames=60\n"), std::string::npos) << picture.out;

    RunResult sound = run_shell(
        "ffprobe -v error -select_streams a:0 -show_entries "
        "stream=codec_name,sample_rate,channels,duration -of default=noprint_wrappers=1 '" +
        video + "'");
    ASSERT_EQ(sound.status, 0);
    EXPECT_NE(sound.out.find("codec_name=aac\n"), std::string::npos) << sound.out;
    EXPECT_NE(sound.out.find("sample_rate=44100\n"), std::string::npos) << sound.out;
    EXPECT_NE(sound.out.find("channels=2\n"), std::string::npos) << sound.out;
    double duration = 0.0;
    size_t at = sound.out.find("duration=");
    ASSERT_NE(at, std::string::npos) << sound.out;
    duration = std::stod(sound.out.substr(at + 9));
    // AAC stores whole packets of 1024 frames: the length is within one packet of 2 s.
    EXPECT_NEAR(duration, 2.0, 1024.0 / 44100.0) << sound.out;

    // Only the video is left: no temporary audio or log beside it.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"intro.mp4"});
}
