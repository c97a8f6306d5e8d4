// Capture mode: the intro drawn offscreen at a fixed frame rate, into an MP4 through ffmpeg or into PNG pictures.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// CaptureRequest::seconds when no length was given: the video lasts one pass of the song.
constexpr double CAPTURE_ONE_PASS = 0.0;

struct CaptureRequest {
    enum Mode { NONE, VIDEO, PICTURES } mode = NONE;
    std::string output;  // VIDEO: the MP4 file; PICTURES: the folder the pictures go to
    double seconds = CAPTURE_ONE_PASS;
    int32_t fps = 60;
    int32_t width = 800;  // the video's or pictures' size; the 4:3 picture is centred in it
    int32_t height = 600;
    std::vector<double> at;       // PICTURES: the moments to picture, in seconds from the start
    bool settings_given = false;  // --seconds, --fps, --size or --at appeared
    bool both_modes = false;      // --capture and --frames both appeared
};

// The audio rate the song is rendered at, in frames per second.
enum { CAPTURE_AUDIO_RATE = 44100 };
// Sizes: both sides even (the video's colour planes are halved) and within these bounds.
enum { CAPTURE_MIN_SIDE = 64, CAPTURE_MAX_SIDE = 7680 };

// Takes the capture option at argv[i] and its value (--capture OUT, --frames DIR, --seconds S, --fps N,
// --size WxH, --at T1,T2,...). Returns the number of arguments used, 0 when argv[i] is no capture option,
// -1 when its value is missing or malformed; *reason then says why in one line, naming the option.
int take_capture_option(int argc, const char* const* argv, int i, CaptureRequest& request,
                        std::string* reason = nullptr);
// After all options: false for --capture with --frames, --frames without --at, --at without --frames, or
// settings without either mode.
bool capture_request_complete(const CaptureRequest& request);
// Why capture_request_complete refuses the request, in one line; empty when it does not.
std::string capture_request_problem(const CaptureRequest& request);

// The largest centred area of shape 4:3 inside a width x height picture: where the scene is drawn, with
// black bars on the two sides left over.
struct PictureArea {
    int32_t x, y, width, height;
};
PictureArea centred_4_3_area(int32_t width, int32_t height);

struct IntroState;

// Video frames in a capture of seconds at fps: seconds x fps rounded to nearest, at least 1.
int64_t capture_frame_count(double seconds, int32_t fps);
// The first audio frame belonging to video frame k: k x 44100 / fps, rounded down.
int64_t capture_audio_frame(int64_t video_frame, int32_t fps);
// The video frame shown at a moment: seconds x fps rounded to nearest.
int64_t capture_frame_at(double seconds, int32_t fps);
// The length of one pass of the intro's song in seconds: until it first comes back to a row it has played.
double song_pass_seconds();

// Runs the whole capture, from display set-up to the last frame. Returns the process exit status: 0 done,
// 1 when ffmpeg is missing or fails or a picture cannot be written. An interrupted capture (Ctrl-C, SIGTERM)
// removes what it made, says so and ends the process as the interruption would have.
// state: the intro's record, with msaa_samples as asked; the capture sets the rest.
int run_capture(IntroState& state, const CaptureRequest& request);
