// The encoder pipe of a video capture: ffmpeg started with the song's WAV file, fed raw frames by a writer
// thread while the next frame is drawn, then finished or stopped.
// SPDX-License-Identifier: Zlib
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "app/capture.h"
#include "platform/child_process.h"
#include "platform/thread.h"

// One ffmpeg run. The encoder_ functions are for the main thread; the writer thread touches only the fields
// marked as shared, under lock.
struct CaptureEncoder {
    ChildHandle child = nullptr;
    std::string log_path;  // ffmpeg's messages, a temporary file removed by encoder_drop_log or encoder_stop
    int32_t width = 0;
    int32_t height = 0;

    // Two frames as OpenGL reads them (bottom row first), zero-filled at the start: the main thread fills one
    // while the writer sends the other.
    std::vector<unsigned char> buffers[2];
    int next_buffer = 0;              // the buffer encoder_next_buffer hands out next
    std::vector<unsigned char> rows;  // writer thread only: the frame top row first, as ffmpeg wants it
    ThreadHandle writer = nullptr;

    std::mutex lock;
    std::condition_variable changed;
    const unsigned char* pending = nullptr;  // shared: the frame the writer is to send or sending, or null
    bool closing = false;                    // shared: no more frames; the writer ends once pending is null
    bool failed = false;                     // shared: a write failed; ffmpeg no longer reads
};

// ffmpeg's video filter from the RGBA frames to the stream's colours: YUV 4:2:0 by the BT.709 matrix, limited
// range, as the stream's tags say. Rounded exactly (accurate_rnd) rather than by swscale's faster approximation.
constexpr char capture_colour_filter[] = "scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd,format=yuv420p";

// A fresh name in the system's temporary folder, ending in suffix.
std::string capture_temporary_path(const char* suffix);

// Starts program (ffmpeg) making request.output from raw RGBA frames of request.width x request.height on its
// standard input and the audio in wav_path, and the writer thread. False, with the reason on standard error,
// when it cannot start.
bool encoder_start(CaptureEncoder* encoder, const CaptureRequest& request, const std::string& wav_path,
                   const char* program);
// The buffer to read the next frame into, width x height x 4 bytes of RGBA, bottom row first. Free at once:
// the writer is busy with the other one at most. It holds what was read into it two frames before (zeros at
// first), so parts that are the same in every frame need not be read again.
unsigned char* encoder_next_buffer(CaptureEncoder* encoder);
// Hands the frame in the buffer from encoder_next_buffer to the writer, once the writer has sent the frame
// before it: this is where a capture waits for ffmpeg. False once a frame could not be sent (ffmpeg ended or
// stopped reading).
bool encoder_send_frame(CaptureEncoder* encoder);
// Sends what is left, closes ffmpeg's input, waits for it to finish the file. Returns its exit status (-1
// when it did not end normally).
int encoder_finish(CaptureEncoder* encoder);
// After encoder_finish: shows the end of ffmpeg's log on standard error when asked, and removes the log.
void encoder_drop_log(CaptureEncoder* encoder, bool show);
// Ends ffmpeg at once, waits for it and the writer, and removes its log; the output is left incomplete.
void encoder_stop(CaptureEncoder* encoder);
