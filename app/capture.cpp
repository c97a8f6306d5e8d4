// Capture mode: start-up as the intro does it, the song rendered offline into a WAV file, and the frame loop
// run with a fixed-step clock whose frames are read back and handed to ffmpeg or written as PNG pictures.
// SPDX-License-Identifier: Zlib
#include "app/capture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/capture_encoder.h"
#include "app/capture_multisample.h"
#include "app/display.h"
#include "app/frame_loop.h"
#include "app/intro.h"
#include "app/scroller.h"
#include "app/start_up.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/offscreen.h"
#include "player/player.h"
#include "scene/scene.h"
#include "writers/png_writer.h"
#include "writers/wav_writer.h"

namespace {

// The longest a song pass is looked for; a song that never comes back to a row it played is cut there.
constexpr int64_t max_pass_frames = int64_t{30} * 60 * CAPTURE_AUDIO_RATE;
// The length used when the song cannot be rendered at all: the video is silent.
constexpr double silent_default_seconds = 60.0;

// ---------------------------------------------------------------------------
// The frame loop's services in capture mode. Main thread only; one record, a local of run_capture, handed to
// the loop's steps as their context.

struct CaptureRun {
    IntroState* state = nullptr;  // the intro's record, whose frames are captured
    const CaptureRequest* request = nullptr;
    int64_t total_frames = 0;
    int64_t frames_done = 0;   // frames read back and handed on
    double step = 0.0;         // 1 / fps: the measured length of every frame
    int64_t frames_begun = 0;  // frames whose interval the clock has given
    bool failed = false;       // a frame could not be handed on: the loop ends at its next stop test

    PictureArea area = {};                // where the scene is drawn in the frame, the rest being black bars
    std::vector<unsigned char> readback;  // PICTURES: width x height RGBA, bottom row first, as OpenGL reads it
    std::vector<unsigned char> frame;     // PICTURES: the same, top row first
    std::vector<unsigned char> rgb;       // PICTURES: the picture's RGB bytes

    std::vector<int64_t> wanted;  // PICTURES: frame indices to write, ascending, without repeats
    size_t next_wanted = 0;
    std::vector<std::string> pictures;  // PICTURES: the files written

    bool progress = false;  // draw a progress bar on standard error
    int last_progress = -1;
    double start_time = 0.0;
    double first_frame_time = -1.0;

    // Where the time goes, in seconds summed over the frames handed on (read_timer readings).
    double frame_began = 0.0;   // when the current frame's drawing began
    double drawing = 0.0;       // from the start of a frame until its drawing is finished
    double reading_back = 0.0;  // glReadPixels
    double waiting = 0.0;       // VIDEO: until the writer thread took the frame, that is, waiting for ffmpeg

    CaptureEncoder encoder;          // VIDEO: ffmpeg, reading frames on its standard input
    CaptureMultisample multisample;  // with --msaa: the framebuffer drawn into, resolved before each read-back
};

CaptureRun& run_of(void* context) { return *static_cast<CaptureRun*>(context); }

// The run ends before its last frame after a failure or an interrupt request.
bool capture_abandoned(void* context) { return run_of(context).failed || platform_interrupted(); }

// The loop asks the clock once as every frame begins: every frame but the first follows one that lasted
// exactly 1 / fps.
double capture_frame_interval(IntroState& state, void* context) {
    CaptureRun& run = run_of(context);
    run.frame_began = read_timer(state);
    return run.frames_begun++ == 0 ? 0.0 : run.step;
}

void capture_sleep(uint32_t milliseconds) {}

// Frames per second since the first frame was finished, start-up left out.
double frame_rate(CaptureRun& run) {
    const double since_first = read_timer(*run.state) - run.start_time - run.first_frame_time;
    return run.frames_done > 1 && since_first > 0.0 ? static_cast<double>(run.frames_done - 1) / since_first : 0.0;
}

void draw_progress(CaptureRun& run) {
    const int percent = static_cast<int>(run.frames_done * 100 / run.total_frames);
    if (percent == run.last_progress) return;
    run.last_progress = percent;
    const int width = 30;
    const int filled = percent * width / 100;
    std::fprintf(stderr, "\rcapture [%.*s%*s] %3d%%  %lld/%lld frames  %5.1f fps", filled,
                 "##############################", width - filled, "", percent, static_cast<long long>(run.frames_done),
                 static_cast<long long>(run.total_frames), frame_rate(run));
    if (run.frames_done == run.total_frames) std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::string picture_path(const CaptureRun& run, int64_t frame_index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame_index));
    return run.request->output + "/" + name;
}

void hand_on_frame(CaptureRun& run) {
    IntroState& state = *run.state;
    const bool picture_wanted = run.next_wanted < run.wanted.size() && run.wanted[run.next_wanted] == run.frames_done;
    if (run.request->mode == CaptureRequest::PICTURES && !picture_wanted) return;
    const int32_t width = state.screen_width;
    const int32_t height = state.screen_height;
    // The drawing is finished first, so that its time and the read-back's are told apart; with multisampling,
    // that includes averaging the samples into the picture that is read.
    capture_multisample_resolve(run.multisample);
    glFinish();
    const double drawn = read_timer(state);
    run.drawing += drawn - run.frame_began;
    unsigned char* readback =
        run.request->mode == CaptureRequest::VIDEO ? encoder_next_buffer(&run.encoder) : run.readback.data();
    // Only the scene's area is read: the bars around it stay as the zero-filled buffers began, black like
    // the clear colour, in every frame.
    const size_t row_bytes = static_cast<size_t>(width) * 4;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, width);
    glReadPixels(run.area.x, run.area.y, run.area.width, run.area.height, GL_RGBA, GL_UNSIGNED_BYTE,
                 readback + static_cast<size_t>(run.area.y) * row_bytes + static_cast<size_t>(run.area.x) * 4);
    const double read = read_timer(state);
    run.reading_back += read - drawn;
    capture_multisample_rebind(run.multisample);

    if (run.request->mode == CaptureRequest::VIDEO) {
        if (!encoder_send_frame(&run.encoder)) run.failed = true;
        run.waiting += read_timer(state) - read;
        return;
    }
    // OpenGL's rows run bottom-up; pictures run top-down.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&run.frame[static_cast<size_t>(y) * row_bytes],
                    &run.readback[static_cast<size_t>(height - 1 - y) * row_bytes], row_bytes);
    const size_t pixels = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < pixels; ++i) std::memcpy(&run.rgb[i * 3], &run.frame[i * 4], 3);
    std::string path = picture_path(run, run.frames_done);
    if (write_png(path, width, height, run.rgb.data())) {
        run.pictures.push_back(path);
    } else {
        std::fprintf(stderr, "intro: cannot write %s\n", path.c_str());
        run.failed = true;
    }
    ++run.next_wanted;
}

// Stands in for the buffer swap: the finished frame is read back and handed on before the swap.
void capture_swap(DeviceContext dc, void* context) {
    CaptureRun& run = run_of(context);
    hand_on_frame(run);
    platform_swap_buffers(dc);
    if (run.failed) return;
    ++run.frames_done;
    if (run.frames_done == 1) run.first_frame_time = read_timer(*run.state) - run.start_time;
    if (run.progress) draw_progress(run);
}

// ---------------------------------------------------------------------------
// Audio: the song rendered offline, written as 16-bit stereo WAV.

// The song for the capture's frames: video frame k owns audio frames [k x 44100 / fps, (k + 1) x 44100 / fps).
// Without a song (or when it cannot be rendered) the audio is silence of the same length. False when the
// file cannot be written or an interrupt request came.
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
        ok = wav.write(samples.data(), count) && !platform_interrupted();
    }
    if (rendering) song_render_end(song);
    return wav.close() && ok;
}

}  // namespace

// One pass of the loaded song, found by the player's sequencer alone (nothing is mixed); the finetunes E5y
// changes on the way are put back, so the capture's render afterwards starts from the song as loaded.
double song_pass_seconds() {
    const int64_t frames = module_pass_frames(CAPTURE_AUDIO_RATE, max_pass_frames);
    return frames > 0 ? static_cast<double>(frames) / CAPTURE_AUDIO_RATE : silent_default_seconds;
}

int64_t capture_frame_count(double seconds, int32_t fps) { return std::max<int64_t>(1, std::llround(seconds * fps)); }

int64_t capture_audio_frame(int64_t video_frame, int32_t fps) { return video_frame * CAPTURE_AUDIO_RATE / fps; }

int64_t capture_frame_at(double seconds, int32_t fps) { return std::llround(seconds * fps); }

namespace {

// Start-up as the program's entry does it, without the question: window mode at the capture size, the
// scene drawn into its centred 4:3 area. With --msaa the window itself has no multisampling: the capture
// draws into a multisampled framebuffer of its own, resolved before each read-back.
void start_up(CaptureRun& run, const CaptureRequest& request) {
    IntroState& state = *run.state;
    start_up_assets(state);
    state.fullscreen = 0;
    state.screen_width = request.width;
    state.screen_height = request.height;
    const int32_t samples = state.msaa_samples;
    state.msaa_samples = 0;
    start_up_scene(state);
    state.msaa_samples = samples;
    if (samples > 0)
        report_samples(samples, capture_multisample_start(run.multisample, request.width, request.height, samples));
    const PictureArea area = centred_4_3_area(request.width, request.height);
    if (area.width != request.width || area.height != request.height)
        set_view_area(area.x, area.y, area.width, area.height);
    load_music(state);
}

void run_frames(CaptureRun& run) {
    const FrameSteps steps = {nullptr,      capture_frame_interval, scene_drawing, scroll_step,
                              capture_swap, capture_sleep,          &run};
    FrameStop stop;
    stop.frames = run.total_frames;
    stop.abandon = capture_abandoned;
    run_frame_loop(*run.state, steps, stop);
}

// After an interrupt request: ffmpeg ended at once, the partial video and the temporary files removed, a
// line saying so, and the end the request asked for.
[[noreturn]] void end_interrupted(CaptureRun& run, const CaptureRequest& request, const std::string& wav_path) {
    if (run.encoder.child) encoder_stop(&run.encoder);
    if (!wav_path.empty()) std::remove(wav_path.c_str());
    if (run.progress) std::fputc('\n', stderr);
    if (request.mode == CaptureRequest::VIDEO) {
        std::remove(request.output.c_str());
        std::fprintf(stderr, "intro: capture interrupted by %s after %lld of %lld frames; %s was not made.\n",
                     platform_interrupted(), static_cast<long long>(run.frames_done),
                     static_cast<long long>(run.total_frames), request.output.c_str());
    } else {
        std::fprintf(stderr, "intro: capture interrupted by %s; %zu of %zu pictures were written to %s.\n",
                     platform_interrupted(), run.pictures.size(), run.wanted.size(), request.output.c_str());
    }
    platform_end_as_interrupted();
}

}  // namespace

int run_capture(IntroState& state, const CaptureRequest& request) {
    platform_catch_interrupts();
    CaptureRun run;
    run.state = &state;
    run.request = &request;
    run.start_time = read_timer(state);
    run.step = 1.0 / request.fps;
    if (request.mode == CaptureRequest::PICTURES) {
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
    if (request.mode == CaptureRequest::PICTURES) {
        const size_t frame_bytes = static_cast<size_t>(request.width) * request.height * 4;
        run.readback.resize(frame_bytes);
        run.frame.resize(frame_bytes);
        run.rgb.resize(frame_bytes / 4 * 3);
    }

    // Without a display server the offscreen driver draws; where it cannot, the usual display does.
    platform_use_offscreen_display();
    start_up(run, request);
    run.area = centred_4_3_area(request.width, request.height);

    std::string wav_path;
    if (request.mode == CaptureRequest::VIDEO) {
        const double seconds = request.seconds == CAPTURE_ONE_PASS ? song_pass_seconds() : request.seconds;
        run.total_frames = capture_frame_count(seconds, request.fps);
        if (platform_interrupted()) end_interrupted(run, request, wav_path);
        wav_path = capture_temporary_path(".wav");
        if (!write_song_wav(wav_path, run.total_frames, request.fps)) {
            if (platform_interrupted()) end_interrupted(run, request, wav_path);
            std::fprintf(stderr, "intro: cannot write the audio to %s\n", wav_path.c_str());
            std::remove(wav_path.c_str());
            return 1;
        }
        const char* program = std::getenv("INTRO_FFMPEG");
        if (!encoder_start(&run.encoder, request, wav_path, program && *program ? program : "ffmpeg")) {
            std::remove(wav_path.c_str());
            return 1;
        }
    }

    run.progress = platform_stderr_is_terminal();
    run_frames(run);
    if (platform_interrupted()) end_interrupted(run, request, wav_path);
    module_stop();
    module_free();

    int status = 0;
    if (request.mode == CaptureRequest::VIDEO) {
        const int encoder_status = encoder_finish(&run.encoder);
        // A late request still means the user does not want the video.
        if (platform_interrupted()) end_interrupted(run, request, wav_path);
        if (run.failed || encoder_status != 0) {
            if (run.progress) std::fputc('\n', stderr);
            std::fprintf(stderr, "intro: ffmpeg failed (exit status %d) after %lld of %lld frames; %s was not made.\n",
                         encoder_status, static_cast<long long>(run.frames_done),
                         static_cast<long long>(run.total_frames), request.output.c_str());
            // Whatever ffmpeg left there is not a whole video.
            std::remove(request.output.c_str());
            status = 1;
        }
        encoder_drop_log(&run.encoder, status != 0);
        std::remove(wav_path.c_str());
    } else if (run.failed) {
        status = 1;
    }
    if (status != 0) return status;

    const double rate = frame_rate(run);
    const double elapsed = read_timer(state) - run.start_time;
    if (request.mode == CaptureRequest::VIDEO) {
        std::printf("intro: wrote %s: %lld frames of %dx%d at %d fps with %lld audio frames at 44100 Hz\n",
                    request.output.c_str(), static_cast<long long>(run.total_frames), request.width, request.height,
                    request.fps, static_cast<long long>(capture_audio_frame(run.total_frames, request.fps)));
    } else {
        for (size_t i = 0; i < run.pictures.size(); ++i)
            std::printf("%s  (frame %lld, %.3f s)\n", run.pictures[i].c_str(), static_cast<long long>(run.wanted[i]),
                        static_cast<double>(run.wanted[i]) / request.fps);
    }
    std::printf("intro: first frame after %.3f s, then %.1f frames per second; %.3f s in all\n", run.first_frame_time,
                rate, elapsed);
    const int64_t handed = std::max<int64_t>(
        1, request.mode == CaptureRequest::VIDEO ? run.frames_done : static_cast<int64_t>(run.pictures.size()));
    std::printf("intro: per frame handed on: drawing %.1f ms, reading back %.1f ms", 1000.0 * run.drawing / handed,
                1000.0 * run.reading_back / handed);
    if (request.mode == CaptureRequest::VIDEO)
        std::printf(", waiting for ffmpeg %.1f ms", 1000.0 * run.waiting / handed);
    std::printf("\n");
    return 0;
}
