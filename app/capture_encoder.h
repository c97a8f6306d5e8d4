// The encoder pipe of a video capture: ffmpeg started with the song's WAV file, fed raw frames, then finished.
#pragma once

#include <string>

#include "app/capture.h"
#include "platform/child_process.h"

// One ffmpeg run. Main thread only.
struct CaptureEncoder {
    ChildHandle child = nullptr;
    std::string log_path;  // ffmpeg's messages, a temporary file removed by encoder_finish or encoder_stop
};

// A fresh name in the system's temporary folder, ending in suffix.
std::string capture_temporary_path(const char* suffix);

// Starts program (ffmpeg) making request.output from raw RGBA frames of request.width x request.height on its
// standard input and the audio in wav_path. False, with the reason on standard error, when it cannot start.
bool encoder_start(CaptureEncoder* encoder, const CaptureRequest& request, const std::string& wav_path,
                   const char* program);
// Hands one frame of width x height x 4 bytes, top row first, to ffmpeg. False once ffmpeg no longer reads.
bool encoder_send_frame(CaptureEncoder* encoder, const void* rgba, size_t bytes);
// Lets ffmpeg finish the file and waits for it. Returns its exit status (-1 when it did not end normally).
int encoder_finish(CaptureEncoder* encoder);
// After encoder_finish: shows the end of ffmpeg's log on standard error when asked, and removes the log.
void encoder_drop_log(CaptureEncoder* encoder, bool show);
// Ends ffmpeg at once and removes its log; the output it was writing is left incomplete.
void encoder_stop(CaptureEncoder* encoder);
