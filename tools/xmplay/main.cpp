// xmplay: plays XM modules one after another on the default audio device, renders modules to WAV, prints a row
// timeline or describes a module. Exit status 0 on success, 1 when a file cannot be read or is refused, 2 on a
// usage error.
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
#include "platform/waveout.h"
#include "player/player.h"
#include "player/qxm.h"
#include "tools/xmplay/terminal.h"
#include "tools/xmplay/timeline.h"
#include "writers/wav_writer.h"

namespace {

const char* const usage_text =
    "usage: xmplay [options] FILE...\n"
    "       xmplay --wav OUT.wav|- [--rate HZ] [--seconds S | --repeat N] FILE\n"
    "       xmplay --wav DIR/ [--jobs N] [--rate HZ] [--seconds S | --repeat N] FILE...\n"
    "\n"
    "Plays the XM modules FILE... in order, each once, on the default audio device (44100 Hz) with a\n"
    "one-line status: elapsed time of one pass's duration, order of song length, pattern, row, and note\n"
    "and instrument per channel.\n"
    "keys: space pause/resume, left/right previous/next order, n/p next/previous file,\n"
    "      q, Escape or Ctrl-C quit\n"
    "\n"
    "options:\n"
    "  --wav OUT.wav   render to a 16-bit stereo WAV file instead of playing; without --seconds one\n"
    "                  pass of the song (until it returns to a row it has already played), at most\n"
    "                  30 minutes\n"
    "  --wav -         the same WAV on standard output (into a pipe)\n"
    "  --wav DIR/      render every FILE to DIR/NAME.wav (NAME: the file name without its extension);\n"
    "                  DIR is a folder when it ends in / or names an existing folder\n"
    "  --jobs N        render that many files at once (default: one per processor core)\n"
    "  --rate HZ       output rate of --wav, 8000 to 192000 (default 44100)\n"
    "  --repeat N      play or render N more passes of each song after the first; -1 plays forever\n"
    "  --rows          print one line per row start, FRAME ORDER ROW (FRAME = output frame at 44100 Hz);\n"
    "                  one pass of the song without --seconds\n"
    "  --seconds S     render, list or play only the first S seconds (S > 0, at most 21600)\n"
    "  --info          print the module's name, tracker, duration of one pass, channels, patterns,\n"
    "                  instruments and samples with their names, song length, restart position,\n"
    "                  frequency table, default speed and BPM\n"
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
    int32_t rate = 0;      // offline output rate; 0 = not given (44100)
    int repeat = 0;        // passes after the first; -1 = forever
    bool repeat_given = false;
};

const int max_repeat = 1000;

bool is_directory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One line saying what was wrong, then the usage, all on standard error.
int usage_error(const std::string& message) {
    fprintf(stderr, "xmplay: %s\n\n%s", message.c_str(), usage_text);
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
        } else if (arg == "--rate") {
            if (!take_value("--rate")) return usage_error("--rate needs a number of frames per second");
            char* end = nullptr;
            errno = 0;
            long n = strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || n < QXM_MIN_RATE || n > QXM_MAX_RATE)
                return usage_error("--rate needs a whole number from 8000 to 192000, not '" + value + "'");
            options.rate = static_cast<int32_t>(n);
        } else if (arg == "--repeat") {
            if (!take_value("--repeat")) return usage_error("--repeat needs a number of passes");
            char* end = nullptr;
            errno = 0;
            long n = strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || n < -1 || n > max_repeat)
                return usage_error("--repeat needs a whole number from -1 (forever) to 1000, not '" + value + "'");
            options.repeat = static_cast<int>(n);
            options.repeat_given = true;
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
    if (options.rate != 0 && options.mode != Mode::wav)
        return usage_error("--rate sets the rate of --wav; live play and --rows run at 44100 Hz");
    if (options.repeat_given && (options.mode == Mode::info || options.mode == Mode::rows))
        return usage_error("--repeat works with live play and --wav only");
    if (options.repeat_given && seconds_given) return usage_error("--repeat cannot be combined with --seconds");
    if (options.repeat < 0 && options.mode == Mode::wav) return usage_error("--wav cannot render forever (--repeat -1)");
    options.wav_folder = options.mode == Mode::wav && options.wav_path != "-" &&
                         (options.wav_path.back() == '/' || is_directory(options.wav_path));
    if (options.files.size() > 1 && options.mode != Mode::play && !options.wav_folder)
        return usage_error("only one FILE may be given, except for live play and --wav DIR/");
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
    const int32_t ms = qxm_duration_ms(module);
    printf("file            %s\n", file.c_str());
    printf("name            %s\n", printable(info.name).c_str());
    printf("tracker         %s\n", printable(info.tracker).c_str());
    printf("duration        %d:%02d.%03d\n", ms / 60000, ms / 1000 % 60, ms % 1000);
    printf("channels        %d\n", info.channels);
    printf("patterns        %d\n", info.patterns);
    printf("instruments     %d\n", info.instruments);
    for (int i = 0; i < info.instruments; i++) {
        int n = qxm_sample_count(module, i);
        printf("  %3d           %d sample%s\n", i + 1, n, n == 1 ? "" : "s");
        const char* name = qxm_instrument_name(module, i);
        if (name && *name) printf("      name      %s\n", printable(name).c_str());
        for (int k = 0; k < n; k++) {
            const char* sample = qxm_sample_name(module, i, k);
            if (sample && *sample) printf("      sample %-2d %s\n", k + 1, printable(sample).c_str());
        }
    }
    printf("song length     %d\n", info.song_length);
    printf("restart         %d\n", info.restart_order);
    printf("frequency table %s\n", info.linear_frequencies ? "linear" : "amiga");
    printf("speed           %d\n", info.default_speed);
    printf("bpm             %d\n", info.default_bpm);
    return 0;
}

// Opens the module of a file for rendering at rate frames per second; null with the reason when it cannot.
qxm_context* open_module(const std::string& file, std::string& reason, int32_t rate = wav_rate) {
    std::vector<uint8_t> bytes;
    if (!read_file(file, bytes, reason)) return nullptr;
    qxm_error error;
    qxm_context* module = qxm_open_memory(bytes.data(), bytes.size(), rate, &error);
    if (module == nullptr) reason = error.message[0] ? error.message : "not a module this player can load";
    return module;
}

void draw_progress(int64_t done, int64_t total, int32_t rate) {
    const int width = 40;
    int filled = total > 0 ? static_cast<int>(done * width / total) : width;
    char bar[width + 1];
    for (int i = 0; i < width; i++) bar[i] = i < filled ? '#' : '.';
    bar[width] = 0;
    int64_t ms = done * 1000 / rate;
    printf("\r[%s] %3d%%  %d:%02d.%d", bar, total > 0 ? static_cast<int>(done * 100 / total) : 100,
           static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 100 % 10));
    fflush(stdout);
}

// Renders one file to a WAV file ("-": standard output): the first seconds, or 1 + repeat passes, at
// options.rate. On failure returns 1 with error set to the line to print ("FILE: reason"). progress
// (optional) sees the frames done and the total.
int render_file(const std::string& file, const std::string& wav_path, const Options& options, std::string& error,
                const std::function<void(int64_t, int64_t)>& progress = nullptr) {
    const int32_t rate = options.rate > 0 ? options.rate : wav_rate;
    std::string reason;
    qxm_context* module = open_module(file, reason, rate);
    if (module == nullptr) {
        error = file + ": " + reason;
        return 1;
    }
    const int64_t total = options.seconds > 0.0 ? static_cast<int64_t>(std::llround(options.seconds * rate))
                                                : qxm_duration_frames(module) * (options.repeat + 1);
    // The RIFF sizes are 32-bit: 4 bytes per frame and 36 bytes of header after the size field.
    if (total > (static_cast<int64_t>(UINT32_MAX) - 36) / 4) {
        qxm_close(module);
        error = file + ": " + std::to_string(total) + " frames are more than a WAV file can hold; use a lower --rate or fewer --seconds";
        return 1;
    }
    WavWriter wav;
    const bool opened = wav_path == "-" ? wav.open_stream(stdout, rate, static_cast<uint32_t>(total)) : wav.open(wav_path, rate);
    if (!opened) {
        qxm_close(module);
        error = (wav_path == "-" ? std::string("standard output") : wav_path) + ": " + wav.error();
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
        error = (wav_path == "-" ? std::string("standard output") : wav_path) + ": " + wav.error();
        return 1;
    }
    return 0;
}

int render_wav(const Options& options) {
    // Into a pipe standard output carries the WAV itself, so no progress line.
    const bool progress = options.wav_path != "-" && stdout_is_terminal();
    const int32_t rate = options.rate > 0 ? options.rate : wav_rate;
    int64_t last_drawn = -rate;
    std::string error;
    const int status = render_file(options.files[0], options.wav_path, options, error,
                                   [&](int64_t done, int64_t total) {
                                       if (progress && (done - last_drawn >= rate || done == total)) {
                                           draw_progress(done, total, rate);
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
                                           options, error);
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

// The channels of the status line: note and instrument of each track at an order and row, read from the
// module interface's copy of the song (loaded only for its patterns; it is never played).
uint16_t cell_at(const Song* song, int32_t order, int32_t row, int32_t track) {
    if (!song || order < 0 || order >= song->song_length || order >= 256) return 0;
    const int32_t pattern_index = song->orders[order];
    if (pattern_index >= song->pattern_count || track < 0 || track >= song->channel_count) return 0;
    const Pattern& pattern = song->patterns[pattern_index];
    if (!pattern.cells || row < 0 || row >= pattern.rows) return 0;
    const NoteCell& cell = pattern.cells[row * song->channel_count + track];
    return static_cast<uint16_t>(cell.note | cell.instrument << 8);
}

// Live play pulls from a qxm context rendering at 44100 Hz into a short ring the wave-out device loops
// over. The main thread alone renders, reads keys and draws; the ring is filled only lead_frames ahead of
// what the device has played, so a pause, seek or change of file is heard within that time.
const int32_t live_rate = 44100;
const int32_t ring_frames = 16384;
const int32_t lead_frames = 6615;  // 150 ms ahead of the device
const int32_t poll_ms = 10;

struct LiveSong {
    qxm_context* module = nullptr;
    int64_t pass_frames = 0;
    int64_t song_frame = 0;  // frames of the song rendered since its start, or since the order last sought
    int64_t end_frame = 0;   // song_frame at which it ends; -1 never
    int32_t song_length = 0;
};

void draw_status(int columns, const LiveSong& live, int64_t behind, bool paused, size_t file, size_t files) {
    qxm_position position{};
    qxm_get_position(live.module, &position);
    const Song* song = module_song();
    const int64_t heard = std::max<int64_t>(0, live.song_frame - behind);
    const int32_t ms = static_cast<int32_t>(heard * 1000 / live_rate);
    const int32_t pass_ms = static_cast<int32_t>(live.pass_frames * 1000 / live_rate);
    const int pattern = (song && position.order >= 0 && position.order < 256) ? song->orders[position.order] : 0;
    char line[1024];
    int n = snprintf(line, sizeof line, "%s%2d:%02d/%d:%02d  order %3d/%-3d  pat %3d  row %2d |",
                     paused ? "paused " : "", ms / 60000, ms / 1000 % 60, pass_ms / 60000, pass_ms / 1000 % 60,
                     position.order, live.song_length, pattern, position.row);
    if (files > 1) n = snprintf(line, sizeof line, "[%zu/%zu] %.*s", file + 1, files, n, std::string(line, static_cast<size_t>(n)).c_str());
    const int channels = song ? song->channel_count : 0;
    const int cell_width = 7;  // " C-4 1F"
    int limit = columns - 1;
    if (limit > static_cast<int>(sizeof line) - 1) limit = static_cast<int>(sizeof line) - 1;
    for (int t = 0; t < channels && n + cell_width <= limit; t++) {
        const uint16_t cell = cell_at(song, position.order, position.row, t);
        char note[4];
        const uint8_t instrument = static_cast<uint8_t>(cell >> 8);
        char ins[3] = {'-', '-', 0};
        if (instrument) snprintf(ins, sizeof ins, "%02X", instrument);
        n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " %s %s", note_text(static_cast<uint8_t>(cell), note), ins);
    }
    if (n > limit) n = limit;
    line[n] = 0;
    printf("\r%s\x1b[K", line);
    fflush(stdout);
}

// Opens file for live play; false (after one line on standard error) when it cannot be played.
bool open_live(const std::string& file, const Options& options, LiveSong& live) {
    std::vector<uint8_t> bytes;
    std::string reason;
    qxm_error error;
    if (read_file(file, bytes, reason)) {
        live.module = qxm_open_memory(bytes.data(), bytes.size(), live_rate, &error);
        if (live.module == nullptr) reason = error.message[0] ? error.message : "not a module this player can load";
    }
    if (live.module == nullptr) {
        if (stdout_is_terminal()) printf("\r\x1b[K");
        file_error(file, reason);
        return false;
    }
    // Only the status line's channels come from here; should it refuse, they stay blank.
    module_load(bytes.data(), static_cast<int32_t>(bytes.size()));
    qxm_info info;
    qxm_get_info(live.module, &info);
    live.song_length = info.song_length;
    live.pass_frames = std::max<int64_t>(1, qxm_duration_frames(live.module));
    live.song_frame = 0;
    live.end_frame = options.repeat < 0 ? -1 : live.pass_frames * (options.repeat + 1);
    return true;
}

void close_live(LiveSong& live) {
    qxm_close(live.module);
    live.module = nullptr;
    module_free();
}

// Moves live to row 0 of order; the song's frame count follows, so the end of song stays one pass on.
void seek_live(LiveSong& live, int32_t order) {
    if (qxm_seek_order(live.module, order) != QXM_OK) return;
    qxm_position position{};
    qxm_get_position(live.module, &position);
    live.song_frame = static_cast<int64_t>(position.elapsed_ms) * live_rate / 1000;
}

int play_live(const Options& options) {
    int exit_status = 0;
    size_t index = 0;
    LiveSong live;
    // Opens the file at index or the next one that plays; false past the last file.
    auto open_from = [&](size_t at) {
        for (index = at; index < options.files.size(); index++) {
            if (open_live(options.files[index], options, live)) return true;
            exit_status = 1;
        }
        return false;
    };
    // A file that cannot be read is reported before any device is opened; none playable ends here.
    bool playing = open_from(0);
    if (!playing) return exit_status;

    WaveOutHandle device = nullptr;
    {
        QuietStderr quiet;
        device = waveout_open(live_rate);
    }
    std::vector<int16_t> ring(2 * static_cast<size_t>(ring_frames), 0);
    if (device != nullptr && (!waveout_prepare_loop(device, ring.data(), static_cast<uint32_t>(ring.size() * sizeof(int16_t))) ||
                              !waveout_start(device))) {
        waveout_close(device);
        device = nullptr;
    }
    if (device == nullptr) {
        close_live(live);
        fprintf(stderr, "xmplay: no audio device could be opened for playing; render to a file instead with --wav OUT.wav\n");
        return 1;
    }
    const bool status = stdout_is_terminal();
    install_stop_signals();
    terminal_enter_raw();

    bool paused = false;
    int64_t written = 0;        // frames put into the ring since start
    int64_t played = 0;         // frames the device has played since start
    int64_t song_end_at = -1;   // ring frame at which the last song's audio ends, once no song is left
    uint32_t last_bytes = 0;
    const int64_t stop_after = options.seconds > 0.0 ? static_cast<int64_t>(std::llround(options.seconds * live_rate)) : -1;
    int64_t last_draw = -live_rate;

    while (!stop_requested()) {
        uint32_t bytes = 0;
        if (waveout_position_bytes(device, &bytes)) {
            played += static_cast<uint32_t>(bytes - last_bytes) / 4;  // the byte count wraps at 4 GiB
            last_bytes = bytes;
        }
        if (played > written) written = played;  // the device ran ahead (a stall): refill from where it is
        if (stop_after >= 0 && played >= stop_after) break;
        if (!playing && played >= song_end_at) break;

        bool quit = false;
        for (Key key : poll_keys()) {
            if (key == Key::quit) quit = true;
            if (!playing) continue;
            qxm_position position{};
            qxm_get_position(live.module, &position);
            switch (key) {
                case Key::pause: paused = !paused; break;
                case Key::next_order:
                    if (position.order + 1 < live.song_length) {
                        seek_live(live, position.order + 1);
                        break;
                    }
                    [[fallthrough]];  // past the last order: the next file
                case Key::next_file:
                    close_live(live);
                    playing = open_from(index + 1);
                    break;
                case Key::previous_order: seek_live(live, std::max(0, position.order - 1)); break;
                case Key::previous_file: {
                    close_live(live);
                    playing = open_from(index > 0 ? index - 1 : 0);
                    break;
                }
                case Key::quit: break;
            }
            if (!playing) song_end_at = written;
        }
        if (quit) break;

        // Fill the ring up to lead_frames ahead of the device, in pieces that wrap at its end.
        while (written < played + lead_frames) {
            const int32_t at = static_cast<int32_t>(written % ring_frames);
            int32_t n = static_cast<int32_t>(std::min<int64_t>(played + lead_frames - written, ring_frames - at));
            int16_t* out = &ring[2 * static_cast<size_t>(at)];
            if (playing && !paused) {
                if (live.end_frame >= 0) n = static_cast<int32_t>(std::min<int64_t>(n, live.end_frame - live.song_frame));
                if (n > 0) {
                    qxm_render_s16(live.module, out, n);
                    live.song_frame += n;
                }
                if (live.end_frame >= 0 && live.song_frame >= live.end_frame) {
                    close_live(live);
                    playing = open_from(index + 1);
                    if (!playing) song_end_at = written + n;
                }
            } else {
                std::fill(out, out + 2 * static_cast<size_t>(n), int16_t{0});
            }
            written += n;
        }
        if (status && playing && played - last_draw >= live_rate / 20) {
            draw_status(terminal_columns(), live, written - played, paused, index, options.files.size());
            last_draw = played;
        }
        platform_sleep(poll_ms);
    }
    waveout_reset(device);
    waveout_unprepare(device);
    waveout_close(device);
    if (playing) close_live(live);
    terminal_restore();
    if (status) printf("\n");
    return exit_status;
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

    if (options.mode == Mode::play) return play_live(options);

    // The row timeline follows the one song of the module interface.
    std::vector<uint8_t> bytes;
    if (!read_file(file, bytes, reason)) return file_error(file, reason);
    if (!module_load(bytes.data(), static_cast<int32_t>(bytes.size()))) {
        const char* why = player_last_error();
        return file_error(file, why && *why ? why : "not a module this player can load");
    }
    status = print_rows(options, module_song());
    module_free();
    return status;
}
