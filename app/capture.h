// Capture mode: the intro drawn offscreen at a fixed frame rate, into an MP4 through ffmpeg or into PNG pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CaptureRequest {
    enum Mode { NONE, VIDEO, PICTURES } mode = NONE;
    std::string output;  // VIDEO: the MP4 file; PICTURES: the folder the pictures go to
    double seconds = 60.0;
    int32_t fps = 60;
    int32_t width = 800;
    int32_t height = 600;
    std::vector<double> at;  // PICTURES: the moments to picture, in seconds from the start
    bool settings_given = false;  // --seconds, --fps, --size or --at appeared
    bool both_modes = false;      // --capture and --frames both appeared
};

// The audio rate the song is rendered at, in frames per second.
enum { CAPTURE_AUDIO_RATE = 44100 };

// Takes the capture option at argv[i] and its value (--capture OUT, --frames DIR, --seconds S, --fps N,
// --size WxH, --at T1,T2,...). Returns the number of arguments used, 0 when argv[i] is no capture option,
// -1 when its value is missing or malformed (sizes must be 4:3 with an even height).
int take_capture_option(int argc, const char* const* argv, int i, CaptureRequest& request);
// After all options: false for --capture with --frames, --frames without --at, --at without --frames, or
// settings without either mode.
bool capture_request_complete(const CaptureRequest& request);

// Video frames in a capture of seconds at fps: seconds x fps rounded to nearest, at least 1.
int64_t capture_frame_count(double seconds, int32_t fps);
// The first audio frame belonging to video frame k: k x 44100 / fps, rounded down.
int64_t capture_audio_frame(int64_t video_frame, int32_t fps);
// The video frame shown at a moment: seconds x fps rounded to nearest.
int64_t capture_frame_at(double seconds, int32_t fps);

// Runs the whole capture, from display set-up to the last frame. Returns the process exit status: 0 done,
// 1 when ffmpeg is missing or fails or a picture cannot be written.
int run_capture(const CaptureRequest& request);
