// The encoder pipe: ffmpeg's command line, its start, the frames written into it, and its log when it fails.
// SPDX-License-Identifier: Zlib
#include "app/capture_encoder.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/files.h"
#include "platform/interrupt.h"

namespace {

// The last lines of ffmpeg's log, for the message when it fails.
void print_log_tail(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    size_t start = text.size();
    for (int lines = 0; start > 0 && lines < 12;) {
        --start;
        if (text[start] == '\n' && start + 1 < text.size()) ++lines;
    }
    if (start > 0) ++start;
    if (start < text.size()) std::fprintf(stderr, "ffmpeg said:\n%s", text.c_str() + start);
    if (!text.empty() && text.back() != '\n') std::fputc('\n', stderr);
}

// The writer thread: flips each pending frame to top row first and writes it into ffmpeg's input, while the
// main thread draws the next one. Ends when closing and nothing is pending; after a failed write it only
// clears what is handed to it.
int write_frames(void* argument) {
    CaptureEncoder* encoder = static_cast<CaptureEncoder*>(argument);
    const size_t row_bytes = static_cast<size_t>(encoder->width) * 4;
    for (;;) {
        const unsigned char* frame = nullptr;
        bool failed = false;
        {
            std::unique_lock<std::mutex> hold(encoder->lock);
            encoder->changed.wait(hold, [encoder] { return encoder->pending != nullptr || encoder->closing; });
            if (!encoder->pending) return 0;
            frame = encoder->pending;
            failed = encoder->failed;
        }
        if (!failed) {
            // OpenGL's rows run bottom-up; video runs top-down.
            for (int32_t y = 0; y < encoder->height; ++y)
                std::memcpy(&encoder->rows[static_cast<size_t>(y) * row_bytes],
                            &frame[static_cast<size_t>(encoder->height - 1 - y) * row_bytes], row_bytes);
            failed = !platform_child_write(encoder->child, encoder->rows.data(), encoder->rows.size());
        }
        std::lock_guard<std::mutex> hold(encoder->lock);
        encoder->pending = nullptr;
        if (failed) encoder->failed = true;
        encoder->changed.notify_all();
    }
}

}  // namespace

std::string capture_temporary_path(const char* suffix) {
    std::random_device random;
    char name[64];
    std::snprintf(name, sizeof name, "intro-capture-%08x%08x%s", random(), random(), suffix);
    return platform_temp_folder() + "/" + name;
}

bool encoder_start(CaptureEncoder* encoder, const CaptureRequest& request, const std::string& wav_path,
                   const char* program) {
    encoder->log_path = capture_temporary_path(".log");
    const std::string size = std::to_string(request.width) + "x" + std::to_string(request.height);
    const std::string rate = std::to_string(request.fps);
    // Only frame bytes come down the pipe: width x height x 4 bytes of RGBA per frame, top row first.
    // x264's "veryfast" at quality 18: a 1920 x 1080 capture ran at 16.5 frames per second against 11.2 with
    // "fast", for a file no larger and 42.5 dB PSNR from the lossless frames against 44.5 dB.
    // The colours: the frames are sRGB-like RGB, converted with the BT.709 matrix into limited-range
    // ("tv", luma 16 to 235) YUV 4:2:0, and the stream says so (primaries, transfer and matrix BT.709), so that
    // players, which assume BT.709 for HD video anyway, show the colours that were drawn at every size.
    const char* argv[] = {program,
                          "-hide_banner",
                          "-nostdin",
                          "-loglevel",
                          "warning",
                          "-y",
                          "-f",
                          "rawvideo",
                          "-pix_fmt",
                          "rgba",
                          "-video_size",
                          size.c_str(),
                          "-framerate",
                          rate.c_str(),
                          "-i",
                          "pipe:0",
                          "-i",
                          wav_path.c_str(),
                          "-map",
                          "0:v:0",
                          "-map",
                          "1:a:0",
                          "-vf",
                          capture_colour_filter,
                          "-c:v",
                          "libx264",
                          "-preset",
                          "veryfast",
                          "-crf",
                          "18",
                          "-pix_fmt",
                          "yuv420p",
                          "-color_range",
                          "tv",
                          "-colorspace",
                          "bt709",
                          "-color_primaries",
                          "bt709",
                          "-color_trc",
                          "bt709",
                          "-c:a",
                          "aac",
                          "-b:a",
                          "192k",
                          "-movflags",
                          "+faststart",
                          request.output.c_str(),
                          nullptr};
    bool missing = false;
    encoder->child = platform_child_start(argv, encoder->log_path.c_str(), &missing);
    if (!encoder->child) {
        if (missing)
            std::fprintf(stderr,
                         "intro: cannot capture: \"%s\" was not found. Install ffmpeg (Debian: apt-get install "
                         "ffmpeg) or name the program in INTRO_FFMPEG.\n",
                         program);
        else
            std::fprintf(stderr, "intro: cannot capture: \"%s\" could not be started.\n", program);
        std::remove(encoder->log_path.c_str());
        return false;
    }
    encoder->width = request.width;
    encoder->height = request.height;
    const size_t frame_bytes = static_cast<size_t>(request.width) * request.height * 4;
    encoder->buffers[0].resize(frame_bytes);
    encoder->buffers[1].resize(frame_bytes);
    encoder->rows.resize(frame_bytes);
    encoder->writer = platform_thread_create(write_frames, encoder);
    if (!encoder->writer) {
        std::fprintf(stderr, "intro: cannot capture: no thread for writing the frames.\n");
        platform_child_kill(encoder->child);
        platform_child_finish(encoder->child);
        encoder->child = nullptr;
        std::remove(encoder->log_path.c_str());
        return false;
    }
    return true;
}

unsigned char* encoder_next_buffer(CaptureEncoder* encoder) {
    // The writer sends one frame at a time, and the frame before the pending one is already sent: this
    // buffer is free.
    return encoder->buffers[encoder->next_buffer].data();
}

bool encoder_send_frame(CaptureEncoder* encoder) {
    std::unique_lock<std::mutex> hold(encoder->lock);
    // An ffmpeg that stops reading must not make the capture deaf to Ctrl-C.
    while (!encoder->changed.wait_for(hold, std::chrono::milliseconds(100),
                                      [encoder] { return encoder->pending == nullptr; }))
        if (platform_interrupted()) return false;
    if (encoder->failed) return false;
    encoder->pending = encoder->buffers[encoder->next_buffer].data();
    encoder->next_buffer ^= 1;
    encoder->changed.notify_all();
    return true;
}

namespace {

void end_writer(CaptureEncoder* encoder) {
    if (!encoder->writer) return;
    {
        std::lock_guard<std::mutex> hold(encoder->lock);
        encoder->closing = true;
        encoder->changed.notify_all();
    }
    platform_thread_join(encoder->writer);
    encoder->writer = nullptr;
}

}  // namespace

int encoder_finish(CaptureEncoder* encoder) {
    end_writer(encoder);
    const int status = platform_child_finish(encoder->child);
    encoder->child = nullptr;
    return status;
}

void encoder_drop_log(CaptureEncoder* encoder, bool show) {
    if (show) print_log_tail(encoder->log_path);
    std::remove(encoder->log_path.c_str());
}

void encoder_stop(CaptureEncoder* encoder) {
    // Killed first: a writer blocked on the full pipe then gets an error and ends.
    platform_child_kill(encoder->child);
    encoder_finish(encoder);
    encoder_drop_log(encoder, false);
}
