// xmplay: plays an XM module on the default audio device, renders modules to WAV, prints a row timeline or
// describes a module. Exit status 0 on success, 1 when a file cannot be read or is refused, 2 on a usage
// error.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "player/player.h"
#include "player/qxm.h"
#include "tools/xmplay/terminal.h"
#include "tools/xmplay/timeline.h"
#include "writers/wav_writer.h"

namespace {

const char* const usage_text =
    "usage: xmplay [options] FILE\n"
    "       xmplay --wav DIR/ [--jobs N] [--seconds S] FILE...\n"
    "\n"
    "Plays the XM module FILE on the default audio device with a one-line status:\n"
    "elapsed time, order of song length, pattern, row, and note and instrument per channel.\n"
    "q, Escape or Ctrl-C stops.\n"
    "\n"
    "options:\n"
    "  --wav OUT.wav   render to a 16-bit stereo 44100 Hz WAV file instead of playing; without\n"
    "                  --seconds one pass of the song (until it returns to a row it has already\n"
    "                  played), at most 30 minutes\n"
    "  --wav DIR/      render every FILE to DIR/NAME.wav (NAME: the file name without its extension);\n"
    "                  DIR is a folder when it ends in / or names an existing folder\n"
    "  --jobs N        render that many files at once (default: one per processor core)\n"
    "  --rows          print one line per row start, FRAME ORDER ROW (FRAME = output frame at 44100 Hz);\n"
    "                  one pass of the song without --seconds\n"
    "  --seconds S     render, list or play only the first S seconds (S > 0, at most 21600)\n"
    "  --info          print the module's name, channels, patterns, instruments, song length,\n"
    "                  restart position, frequency table, default speed and BPM\n"
    "  --help          show this text\n"
    "\n"
    "exit status: 0 success, 1 file unreadable or refused, 2 usage error\n";

const int32_t wav_rate = 44100;
const double max_seconds = 21600.0;  // six hours keep a WAV below 4 GiB
const long max_file_bytes = 256L * 1024 * 1024;

enum class Mode { play, wav, rows, info };

struct Options {
    Mode mode = Mode::play;
    std::string wav_path;
    bool wav_folder = false;  // wav_path is a folder: every file goes into it
    std::vector<std::string> files;
    double seconds = 0.0;  // 0 = not given
    int jobs = 0;          // 0 = not given
};

bool is_directory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int usage_error(const std::string& message) {
    fprintf(stderr, "xmplay: %s (see xmplay --help)\n", message.c_str());
    return 2;
}

int file_error(const std::string& file, const std::string& reason) {
    fprintf(stderr, "xmplay: %s: %s\n", file.c_str(), reason.c_str());
    return 1;
}

// Parses argv into options; returns -1 to go on, or the exit status to end with.
int parse_options(int argc, char** argv, Options& options) {
    bool mode_given = false;
    bool seconds_given = false;
    bool files_only = false;
    auto set_mode = [&](Mode mode, const char* name) {
        if (mode_given && options.mode != mode) return usage_error(std::string("--") + name + " cannot be combined with another mode");
        options.mode = mode;
        mode_given = true;
        return -1;
    };
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        std::string value;
        bool has_value = false;
        if (!files_only && arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
            size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                has_value = true;
            }
        }
        auto take_value = [&](const char* name) -> bool {
            if (has_value) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        if (files_only || arg.empty() || arg[0] != '-' || arg == "-") {
            options.files.push_back(arg);
        } else if (arg == "--") {
            files_only = true;
        } else if (arg == "--help" || arg == "-h") {
            fputs(usage_text, stdout);
            return 0;
        } else if (arg == "--wav") {
            if (!take_value("--wav") || value.empty()) return usage_error("--wav needs an output file");
            int r = set_mode(Mode::wav, "wav");
            if (r >= 0) return r;
            options.wav_path = value;
        } else if (arg == "--rows" && !has_value) {
            int r = set_mode(Mode::rows, "rows");
            if (r >= 0) return r;
        } else if (arg == "--info" && !has_value) {
            int r = set_mode(Mode::info, "info");
            if (r >= 0) return r;
        } else if (arg == "--seconds") {
            if (!take_value("--seconds")) return usage_error("--seconds needs a number of seconds");
            char* end = nullptr;
            errno = 0;
            double s = strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(s) || s <= 0.0 || s > max_seconds)
                return usage_error("--seconds needs a number above 0 and at most 21600, not '" + value + "'");
            options.seconds = s;
            seconds_given = true;
        } else if (arg == "--jobs") {
            if (!take_value("--jobs")) return usage_error("--jobs needs a number of files");
            char* end = nullptr;
            errno = 0;
            long n = strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || n < 1 || n > 1024)
                return usage_error("--jobs needs a whole number from 1 to 1024, not '" + value + "'");
            options.jobs = static_cast<int>(n);
        } else {
            return usage_error("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    if (options.files.empty()) return usage_error("no FILE given");
    if (seconds_given && options.mode == Mode::info) return usage_error("--seconds cannot be used with --info");
    options.wav_folder = options.mode == Mode::wav &&
                         (options.wav_path.back() == '/' || is_directory(options.wav_path));
    if (options.files.size() > 1 && !options.wav_folder)
        return usage_error("only one FILE may be given, except with --wav DIR/");
    if (options.jobs != 0 && !options.wav_folder) return usage_error("--jobs needs --wav DIR/");
    return -1;
}

// Reads the whole file; false with reason on failure.
bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        reason = std::string("cannot open: ") + strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    for (;;) {
        size_t n = fread(chunk, 1, sizeof chunk, f);
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (static_cast<long>(bytes.size()) > max_file_bytes) {
            fclose(f);
            reason = "file is larger than 256 MiB; not an XM module this player can hold";
            return false;
        }
        if (n < sizeof chunk) break;
    }
    bool failed = ferror(f) != 0;
    int error = errno;
    fclose(f);
    if (failed) {
        reason = std::string("cannot read: ") + strerror(error);
        return false;
    }
    return true;
}

// A name as the module stores it, control characters as '?'.
std::string printable(const char* text) {
    std::string name;
    for (const char* c = text; *c; ++c) name += (*c > 0 && *c < 32) || *c == 127 ? '?' : *c;
    return name;
}

int print_info(const std::string& file, qxm_context* module) {
    qxm_info info;
    qxm_get_info(module, &info);
    printf("file            %s\n", file.c_str());
    printf("name            %s\n", printable(info.name).c_str());
    printf("channels        %d\n", info.channels);
    printf("patterns        %d\n", info.patterns);
    printf("instruments     %d\n", info.instruments);
    for (int i = 0; i < info.instruments; i++) {
        int n = qxm_sample_count(module, i);
        printf("  %3d           %d sample%s\n", i + 1, n, n == 1 ? "" : "s");
    }
    printf("song length     %d\n", info.song_length);
    printf("restart         %d\n", info.restart_order);
    printf("frequency table %s\n", info.linear_frequencies ? "linear" : "amiga");
    printf("speed           %d\n", info.default_speed);
    printf("bpm             %d\n", info.default_bpm);
    return 0;
}

// Opens the module of a file for rendering at 44100 Hz; null with the reason when it cannot.
qxm_context* open_module(const std::string& file, std::string& reason) {
    std::vector<uint8_t> bytes;
    if (!read_file(file, bytes, reason)) return nullptr;
    qxm_error error;
    qxm_context* module = qxm_open_memory(bytes.data(), bytes.size(), wav_rate, &error);
    if (module == nullptr) reason = error.message[0] ? error.message : "not a module this player can load";
    return module;
}

void draw_progress(int64_t done, int64_t total) {
    const int width = 40;
    int filled = total > 0 ? static_cast<int>(done * width / total) : width;
    char bar[width + 1];
    for (int i = 0; i < width; i++) bar[i] = i < filled ? '#' : '.';
    bar[width] = 0;
    int64_t ms = done * 1000 / wav_rate;
    printf("\r[%s] %3d%%  %d:%02d.%d", bar, total > 0 ? static_cast<int>(done * 100 / total) : 100,
           static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 100 % 10));
    fflush(stdout);
}

// Renders one file to a WAV file: the first seconds, or one pass. On failure returns 1 with error set to
// the line to print ("FILE: reason"). progress (optional) sees the frames done and the total.
int render_file(const std::string& file, const std::string& wav_path, double seconds, std::string& error,
                const std::function<void(int64_t, int64_t)>& progress = nullptr) {
    std::string reason;
    qxm_context* module = open_module(file, reason);
    if (module == nullptr) {
        error = file + ": " + reason;
        return 1;
    }
    const int64_t total =
        seconds > 0.0 ? static_cast<int64_t>(std::llround(seconds * wav_rate)) : qxm_duration_frames(module);
    WavWriter wav;
    if (!wav.open(wav_path, wav_rate)) {
        qxm_close(module);
        error = wav_path + ": " + wav.error();
        return 1;
    }
    std::vector<int16_t> buffer(2 * 4410);
    int64_t done = 0;
    while (done < total) {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(4410, total - done));
        qxm_render_s16(module, buffer.data(), want);
        if (!wav.write(buffer.data(), want)) break;
        done += want;
        if (progress) progress(done, total);
    }
    qxm_close(module);
    if (!wav.error().empty() || !wav.close()) {
        error = wav_path + ": " + wav.error();
        return 1;
    }
    return 0;
}

int render_wav(const Options& options) {
    const bool progress = stdout_is_terminal();
    int64_t last_drawn = -wav_rate;
    std::string error;
    const int status = render_file(options.files[0], options.wav_path, options.seconds, error,
                                   [&](int64_t done, int64_t total) {
                                       if (progress && (done - last_drawn >= wav_rate || done == total)) {
                                           draw_progress(done, total);
                                           last_drawn = done;
                                       }
                                   });
    if (progress) printf("\n");
    if (status != 0) fprintf(stderr, "xmplay: %s\n", error.c_str());
    return status;
}

// The output file of a batch: DIR/NAME.wav, NAME the file name without its last extension.
std::string batch_output(const std::string& folder, const std::string& file) {
    std::string name = file.substr(file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return folder + (folder.back() == '/' ? "" : "/") + name + ".wav";
}

// Renders every file into the folder on options.jobs threads (all cores by default). Each output has the
// bytes a one-file render gives. A failing file is reported and the others go on; status 1 if any failed.
int render_batch(const Options& options) {
    const std::string& folder = options.wav_path;
    if (!is_directory(folder) && mkdir(folder.c_str(), 0777) != 0 && !is_directory(folder)) {
        fprintf(stderr, "xmplay: %s: cannot create the folder: %s\n", folder.c_str(), strerror(errno));
        return 1;
    }
    std::vector<std::string> outputs;
    std::set<std::string> seen;
    for (const std::string& file : options.files) {
        outputs.push_back(batch_output(folder, file));
        if (!seen.insert(outputs.back()).second)
            return usage_error("two files would both be rendered to " + outputs.back());
    }
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const int jobs = std::max(1, std::min<int>(options.jobs > 0 ? options.jobs : std::max(cores, 1),
                                               static_cast<int>(options.files.size())));
    const bool progress = stdout_is_terminal();
    const int count = static_cast<int>(options.files.size());
    std::atomic<int> next{0};
    std::mutex report;
    int finished = 0;
    int failed = 0;
    auto worker = [&] {
        for (int i; (i = next++) < count;) {
            std::string error;
            const int status = render_file(options.files[static_cast<size_t>(i)], outputs[static_cast<size_t>(i)],
                                           options.seconds, error);
            std::lock_guard<std::mutex> lock(report);
            ++finished;
            if (status != 0) {
                ++failed;
                if (progress) printf("\r\x1b[K");
                fprintf(stderr, "xmplay: %s\n", error.c_str());
            }
            if (progress) {
                printf("\r%d of %d files rendered on %d thread%s", finished, count, jobs, jobs == 1 ? "" : "s");
                fflush(stdout);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < jobs; ++t) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();
    if (progress) printf("\n");
    return failed == 0 ? 0 : 1;
}

int print_rows(const Options& options, Song* song) {
    const int64_t total = options.seconds > 0.0 ? static_cast<int64_t>(std::llround(options.seconds * wav_rate))
                                                : measure_pass(song, 30LL * 60 * wav_rate);
    if (total < 0) return file_error(options.files[0], "rendering failed");
    bool ok = render_frames(
        song, total, [](const int16_t*, int32_t) { return true; },
        [total](int64_t frame, int32_t order, int32_t row) {
            if (frame < total) printf("%lld %d %d\n", static_cast<long long>(frame), order, row);
        });
    if (!ok) return file_error(options.files[0], "rendering failed");
    return 0;
}

const char* note_text(uint8_t note, char* buffer) {
    static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note == 0) return "---";
    if (note == 255 || note == 97) return "===";
    if (note > 96) return "???";
    snprintf(buffer, 4, "%s%d", names[(note - 1) % 12], (note - 1) / 12);
    return buffer;
}

void draw_status(int columns) {
    int32_t order = module_order();
    int32_t row = module_row();
    int32_t ms = module_elapsed_ms();
    const Song* song = module_song();
    int pattern = (song && order >= 0 && order < 256) ? song->orders[order] : 0;
    char line[1024];
    int n = snprintf(line, sizeof line, "%2d:%02d  order %3d/%-3d  pat %3d  row %2d |", ms / 60000, ms / 1000 % 60,
                     order, song ? song->song_length : 0, pattern, row);
    int channels = module_channel_count();
    const int cell_width = 7;  // " C-4 1F"
    int limit = columns - 1;
    if (limit > static_cast<int>(sizeof line) - 1) limit = static_cast<int>(sizeof line) - 1;
    for (int t = 0; t < channels && n + cell_width <= limit; t++) {
        uint16_t cell = module_cell(t);
        char note[4];
        uint8_t instrument = static_cast<uint8_t>(cell >> 8);
        char ins[3] = {'-', '-', 0};
        if (instrument) snprintf(ins, sizeof ins, "%02X", instrument);
        n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " %s %s", note_text(static_cast<uint8_t>(cell), note), ins);
    }
    if (n > limit) n = limit;
    line[n] = 0;
    printf("\r%s\x1b[K", line);
    fflush(stdout);
}

int play_live(const Options& options) {
    if (!module_play()) {
        module_stop();
        return file_error(options.files[0],
                          "no audio device could be opened for playing; render to a file instead with --wav OUT.wav");
    }
    bool status = stdout_is_terminal();
    install_stop_signals();
    terminal_enter_raw();
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (stop_requested() || poll_key() == Key::quit) break;
        if (options.seconds > 0.0) {
            std::chrono::duration<double> played = std::chrono::steady_clock::now() - start;
            if (played.count() >= options.seconds) break;
        }
        if (status) draw_status(terminal_columns());
        platform_sleep(50);
    }
    module_stop();
    terminal_restore();
    if (status) printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int status = parse_options(argc, argv, options);
    if (status >= 0) return status;
    if (options.mode == Mode::wav) return options.wav_folder ? render_batch(options) : render_wav(options);

    const std::string& file = options.files[0];
    std::string reason;
    if (options.mode == Mode::info) {
        qxm_context* module = open_module(file, reason);
        if (module == nullptr) return file_error(file, reason);
        status = print_info(file, module);
        qxm_close(module);
        return status;
    }

    // Live play and the row timeline follow the one song of the module interface.
    std::vector<uint8_t> bytes;
    if (!read_file(file, bytes, reason)) return file_error(file, reason);
    if (!module_load(bytes.data(), static_cast<int32_t>(bytes.size()))) {
        const char* why = player_last_error();
        return file_error(file, why && *why ? why : "not a module this player can load");
    }
    status = options.mode == Mode::rows ? print_rows(options, module_song()) : play_live(options);
    module_free();
    return status;
}
