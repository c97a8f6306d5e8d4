// Capture mode: start-up as the intro does it, the song rendered offline into a WAV file, and the frame loop
// run with a fixed-step clock whose frames are read back and handed to ffmpeg or written as PNG pictures.
#include "app/capture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/intro.h"
#include "app/start_up.h"
#include "app/scroller.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/offscreen.h"
#include "player/player.h"
#include "scene/scene.h"
#include "writers/png_writer.h"
#include "writers/wav_writer.h"

namespace {

// Six hours: the longest capture whose audio still fits a WAV file (4 GiB of data).
constexpr double max_seconds = 6.0 * 60.0 * 60.0;
constexpr int32_t max_fps = 240;
constexpr int32_t max_width = 7680;

bool parse_seconds(const char* text, double* seconds) {
    if (!*text) return false;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > max_seconds) return false;
    *seconds = value;
    return true;
}

bool parse_int(const char* text, char stop, int32_t low, int32_t high, int32_t* result, const char** rest) {
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != stop || value < low || value > high) return false;
    *result = static_cast<int32_t>(value);
    if (rest) *rest = end;
    return true;
}

// WxH, 4:3 like the projection; an even height keeps both sizes even for the video's 4:2:0 chroma.
bool parse_size(const char* text, int32_t* width, int32_t* height) {
    int32_t w = 0;
    int32_t h = 0;
    const char* rest = nullptr;
    if (!parse_int(text, 'x', 8, max_width, &w, &rest)) return false;
    if (!parse_int(rest + 1, '\0', 6, max_width * 3 / 4, &h, nullptr)) return false;
    if (int64_t{w} * 3 != int64_t{h} * 4 || h % 2 != 0) return false;
    *width = w;
    *height = h;
    return true;
}

bool parse_times(const char* text, std::vector<double>* times) {
    std::vector<double> parsed;
    std::string list(text);
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double seconds = 0.0;
        if (!parse_seconds(item.c_str(), &seconds)) return false;
        parsed.push_back(seconds);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    *times = parsed;
    return true;
}

// ---------------------------------------------------------------------------
// The frame loop's services in capture mode. Main thread only; set up by run_capture.

struct CaptureRun {
    const CaptureRequest* request = nullptr;
    int64_t total_frames = 0;
    int64_t frames_done = 0;  // frames read back and handed on
    double step = 0.0;        // 1 / fps: the measured length of every frame
    bool frame_open = false;  // the timer has given a frame's start reading and owes its end reading
    bool failed = false;      // a frame could not be handed on: the loop ends at its next Escape test

    std::vector<unsigned char> readback;  // width x height RGBA, bottom row first, as OpenGL reads it
    std::vector<unsigned char> frame;     // the same, top row first
    std::vector<unsigned char> rgb;       // PICTURES: the picture's RGB bytes

    ChildHandle encoder = nullptr;   // VIDEO: ffmpeg, reading frames on its standard input
    std::vector<int64_t> wanted;     // PICTURES: frame indices to write, ascending, without repeats
    size_t next_wanted = 0;
    std::vector<std::string> pictures;  // PICTURES: the files written

    bool progress = false;  // draw a progress bar on standard error
    int last_progress = -1;
    double start_time = 0.0;
    double first_frame_time = -1.0;
};

CaptureRun run;

// Escape reads as a fresh press (0x8001) once every frame has been drawn, or after a failure.
int16_t capture_key_state(int virtual_key) {
    if (run.failed || run.frames_done >= run.total_frames) return static_cast<int16_t>(0x8001);
    return 0;
}

// The loop reads the clock at the start and at the end of every frame. Reading 0.0 at the start and exactly
// 1 / fps at the end makes every measured frame last exactly 1 / fps.
double capture_timer() {
    run.frame_open = !run.frame_open;
    return run.frame_open ? 0.0 : run.step;
}

void capture_sleep(uint32_t milliseconds) {}

// Frames per second since the first frame was finished, start-up left out.
double frame_rate() {
    const double since_first = read_timer() - run.start_time - run.first_frame_time;
    return run.frames_done > 1 && since_first > 0.0 ? static_cast<double>(run.frames_done - 1) / since_first : 0.0;
}

void draw_progress() {
    const int percent = static_cast<int>(run.frames_done * 100 / run.total_frames);
    if (percent == run.last_progress) return;
    run.last_progress = percent;
    const int width = 30;
    const int filled = percent * width / 100;
    std::fprintf(stderr, "\rcapture [%.*s%*s] %3d%%  %lld/%lld frames  %5.1f fps", filled,
                 "##############################", width - filled, "", percent,
                 static_cast<long long>(run.frames_done), static_cast<long long>(run.total_frames), frame_rate());
    if (run.frames_done == run.total_frames) std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::string picture_path(int64_t frame_index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame_index));
    return run.request->output + "/" + name;
}

void hand_on_frame() {
    const bool picture_wanted =
        run.next_wanted < run.wanted.size() && run.wanted[run.next_wanted] == run.frames_done;
    if (run.request->mode == CaptureRequest::PICTURES && !picture_wanted) return;
    const int32_t width = screen_width;
    const int32_t height = screen_height;
    const size_t row_bytes = static_cast<size_t>(width) * 4;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, run.readback.data());
    // OpenGL's rows run bottom-up; pictures and video run top-down.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&run.frame[static_cast<size_t>(y) * row_bytes],
                    &run.readback[static_cast<size_t>(height - 1 - y) * row_bytes], row_bytes);

    if (run.request->mode == CaptureRequest::VIDEO) {
        if (!platform_child_write(run.encoder, run.frame.data(), run.frame.size())) run.failed = true;
    } else {
        const size_t pixels = static_cast<size_t>(width) * height;
        for (size_t i = 0; i < pixels; ++i) std::memcpy(&run.rgb[i * 3], &run.frame[i * 4], 3);
        std::string path = picture_path(run.frames_done);
        if (write_png(path, width, height, run.rgb.data())) {
            run.pictures.push_back(path);
        } else {
            std::fprintf(stderr, "intro: cannot write %s\n", path.c_str());
            run.failed = true;
        }
        ++run.next_wanted;
    }
}

// Stands in for the buffer swap: the finished frame is read back and handed on before the swap.
void capture_swap(DeviceContext dc) {
    hand_on_frame();
    platform_swap_buffers(dc);
    if (run.failed) return;
    ++run.frames_done;
    if (run.frames_done == 1) run.first_frame_time = read_timer() - run.start_time;
    if (run.progress) draw_progress();
}

// ---------------------------------------------------------------------------
// Audio: the song rendered offline, written as 16-bit stereo WAV.

// The song for the capture's frames: video frame k owns audio frames [k x 44100 / fps, (k + 1) x 44100 / fps).
// Without a song (or when it cannot be rendered) the audio is silence of the same length.
bool write_song_wav(const std::string& path, int64_t video_frames, int32_t fps) {
    WavWriter wav;
    if (!wav.open(path, CAPTURE_AUDIO_RATE)) return false;
    Song* song = module_song();
    const bool rendering = song && song_render_begin(song);
    std::vector<int16_t> samples;
    bool ok = true;
    for (int64_t k = 0; ok && k < video_frames; ++k) {
        const int32_t count = static_cast<int32_t>(capture_audio_frame(k + 1, fps) - capture_audio_frame(k, fps));
        samples.assign(static_cast<size_t>(count) * 2, 0);
        if (rendering && count > 0) song_render(song, samples.data(), count);
        ok = wav.write(samples.data(), count);
    }
    if (rendering) song_render_end(song);
    return wav.close() && ok;
}

// A fresh name in the system's temporary folder.
std::string temporary_path(const char* suffix) {
    std::random_device random;
    char name[64];
    std::snprintf(name, sizeof name, "intro-capture-%08x%08x%s", random(), random(), suffix);
    return platform_temp_folder() + "/" + name;
}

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

ChildHandle start_encoder(const CaptureRequest& request, const std::string& wav_path, const std::string& log_path,
                          const char* program) {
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
    ChildHandle child = platform_child_start(argv, log_path.c_str(), &missing);
    if (!child) {
        if (missing)
            std::fprintf(stderr,
                         "intro: cannot capture: \"%s\" was not found. Install ffmpeg (Debian: apt-get install "
                         "ffmpeg) or name the program in INTRO_FFMPEG.\n",
                         program);
        else
            std::fprintf(stderr, "intro: cannot capture: \"%s\" could not be started.\n", program);
    }
    return child;
}

// Start-up as the program's entry does it, without the question: window mode geometry at the capture size.
void start_up(const CaptureRequest& request) {
    start_up_assets();
    fullscreen = 0;
    screen_width = request.width;
    screen_height = request.height;
    start_up_scene();
    load_music();
}

void run_frames() {
    const FrameSteps steps = {capture_key_state, capture_timer,    place_camera,
                              draw_wave_floor,   draw_cube_matrix, draw_logo_banner,
                              scroll_step,       capture_swap,     capture_sleep};
    run_frame_loop(steps);
}

}  // namespace

int take_capture_option(int argc, const char* const* argv, int i, CaptureRequest& request) {
    const char* name = argv[i];
    const bool known = std::strcmp(name, "--capture") == 0 || std::strcmp(name, "--frames") == 0 ||
                       std::strcmp(name, "--seconds") == 0 || std::strcmp(name, "--fps") == 0 ||
                       std::strcmp(name, "--size") == 0 || std::strcmp(name, "--at") == 0;
    if (!known) return 0;
    if (i + 1 >= argc) return -1;
    const char* value = argv[i + 1];
    if (std::strcmp(name, "--capture") == 0 || std::strcmp(name, "--frames") == 0) {
        if (!*value) return -1;
        const CaptureRequest::Mode mode = name[2] == 'c' ? CaptureRequest::VIDEO : CaptureRequest::PICTURES;
        // Both modes at once cannot be honoured; capture_request_complete refuses it.
        if (request.mode != CaptureRequest::NONE && request.mode != mode) request.both_modes = true;
        request.mode = mode;
        request.output = value;
        return 2;
    }
    request.settings_given = true;
    if (std::strcmp(name, "--seconds") == 0) {
        double seconds = 0.0;
        if (!parse_seconds(value, &seconds) || seconds <= 0.0) return -1;
        request.seconds = seconds;
    } else if (std::strcmp(name, "--fps") == 0) {
        if (!parse_int(value, '\0', 1, max_fps, &request.fps, nullptr)) return -1;
    } else if (std::strcmp(name, "--size") == 0) {
        if (!parse_size(value, &request.width, &request.height)) return -1;
    } else if (!parse_times(value, &request.at)) {
        return -1;
    }
    return 2;
}

bool capture_request_complete(const CaptureRequest& request) {
    if (request.both_modes) return false;
    switch (request.mode) {
        case CaptureRequest::NONE: return !request.settings_given;
        case CaptureRequest::VIDEO: return !request.output.empty() && request.at.empty();
        case CaptureRequest::PICTURES: return !request.output.empty() && !request.at.empty();
    }
    return false;
}

int64_t capture_frame_count(double seconds, int32_t fps) {
    return std::max<int64_t>(1, std::llround(seconds * fps));
}

int64_t capture_audio_frame(int64_t video_frame, int32_t fps) { return video_frame * CAPTURE_AUDIO_RATE / fps; }

int64_t capture_frame_at(double seconds, int32_t fps) { return std::llround(seconds * fps); }

int run_capture(const CaptureRequest& request) {
    run = CaptureRun{};
    run.request = &request;
    run.start_time = read_timer();
    run.step = 1.0 / request.fps;
    if (request.mode == CaptureRequest::VIDEO) {
        run.total_frames = capture_frame_count(request.seconds, request.fps);
    } else {
        for (double seconds : request.at) run.wanted.push_back(capture_frame_at(seconds, request.fps));
        std::sort(run.wanted.begin(), run.wanted.end());
        run.wanted.erase(std::unique(run.wanted.begin(), run.wanted.end()), run.wanted.end());
        run.total_frames = run.wanted.back() + 1;
        std::string error;
        if (!platform_make_folders(request.output, &error)) {
            std::fprintf(stderr, "intro: cannot create the folder %s: %s\n", request.output.c_str(), error.c_str());
            return 1;
        }
    }
    const size_t frame_bytes = static_cast<size_t>(request.width) * request.height * 4;
    run.readback.resize(frame_bytes);
    run.frame.resize(frame_bytes);
    if (request.mode == CaptureRequest::PICTURES) run.rgb.resize(frame_bytes / 4 * 3);

    // Without a display server the offscreen driver draws; where it cannot, the usual display does.
    platform_use_offscreen_display();
    start_up(request);

    std::string wav_path;
    std::string log_path;
    if (request.mode == CaptureRequest::VIDEO) {
        wav_path = temporary_path(".wav");
        log_path = temporary_path(".log");
        if (!write_song_wav(wav_path, run.total_frames, request.fps)) {
            std::fprintf(stderr, "intro: cannot write the audio to %s\n", wav_path.c_str());
            std::remove(wav_path.c_str());
            return 1;
        }
        const char* program = std::getenv("INTRO_FFMPEG");
        run.encoder = start_encoder(request, wav_path, log_path, program && *program ? program : "ffmpeg");
        if (!run.encoder) {
            std::remove(wav_path.c_str());
            std::remove(log_path.c_str());
            return 1;
        }
    }

    run.progress = platform_stderr_is_terminal();
    run_frames();
    module_stop();
    module_free();

    int status = 0;
    if (request.mode == CaptureRequest::VIDEO) {
        const int encoder_status = platform_child_finish(run.encoder);
        run.encoder = nullptr;
        if (run.failed || encoder_status != 0) {
            if (run.progress) std::fputc('\n', stderr);
            std::fprintf(stderr, "intro: ffmpeg failed (exit status %d) after %lld of %lld frames; %s was not made.\n",
                         encoder_status, static_cast<long long>(run.frames_done),
                         static_cast<long long>(run.total_frames), request.output.c_str());
            print_log_tail(log_path);
            status = 1;
        }
        std::remove(wav_path.c_str());
        std::remove(log_path.c_str());
    } else if (run.failed) {
        status = 1;
    }
    if (status != 0) return status;

    const double rate = frame_rate();
    const double elapsed = read_timer() - run.start_time;
    if (request.mode == CaptureRequest::VIDEO) {
        std::printf("intro: wrote %s: %lld frames of %dx%d at %d fps with %lld audio frames at 44100 Hz\n",
                    request.output.c_str(), static_cast<long long>(run.total_frames), request.width,
                    request.height, request.fps,
                    static_cast<long long>(capture_audio_frame(run.total_frames, request.fps)));
    } else {
        for (size_t i = 0; i < run.pictures.size(); ++i)
            std::printf("%s  (frame %lld, %.3f s)\n", run.pictures[i].c_str(), static_cast<long long>(run.wanted[i]),
                        static_cast<double>(run.wanted[i]) / request.fps);
    }
    std::printf("intro: first frame after %.3f s, then %.1f frames per second; %.3f s in all\n", run.first_frame_time,
                rate, elapsed);
    return 0;
}
