// The encoder pipe: ffmpeg's command line, its start, the frames written into it, and its log when it fails.
#include "app/capture_encoder.h"

#include <cstdio>
#include <random>
#include <string>

#include "platform/files.h"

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
    const char* argv[] = {program,     "-hide_banner", "-nostdin",   "-loglevel", "warning",
                          "-y",        "-f",           "rawvideo",   "-pix_fmt",  "rgba",
                          "-video_size", size.c_str(), "-framerate", rate.c_str(), "-i",
                          "pipe:0",    "-i",           wav_path.c_str(), "-map",  "0:v:0",
                          "-map",      "1:a:0",        "-c:v",       "libx264",   "-preset",
                          "fast",      "-crf",         "18",         "-pix_fmt",  "yuv420p",
                          "-c:a",      "aac",          "-b:a",       "192k",      "-movflags",
                          "+faststart", request.output.c_str(), nullptr};
    bool missing = false;
    encoder->child = platform_child_start(argv, encoder->log_path.c_str(), &missing);
    if (encoder->child) return true;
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

bool encoder_send_frame(CaptureEncoder* encoder, const void* rgba, size_t bytes) {
    return platform_child_write(encoder->child, rgba, bytes);
}

int encoder_finish(CaptureEncoder* encoder) {
    const int status = platform_child_finish(encoder->child);
    encoder->child = nullptr;
    return status;
}

void encoder_drop_log(CaptureEncoder* encoder, bool show) {
    if (show) print_log_tail(encoder->log_path);
    std::remove(encoder->log_path.c_str());
}

void encoder_stop(CaptureEncoder* encoder) {
    platform_child_stop(encoder->child);
    encoder->child = nullptr;
    std::remove(encoder->log_path.c_str());
}
