// xmplay: plays an XM module on the default audio device, renders it to WAV, prints its row timeline or
// describes it. Exit status 0 on success, 1 when the file cannot be read or is refused, 2 on a usage error.
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "player/output.h"
#include "player/player.h"
#include "tools/xmplay/terminal.h"
#include "tools/xmplay/timeline.h"
#include "writers/wav_writer.h"

namespace {

const char* const usage_text =
    "usage: xmplay [options] FILE\n"
    "\n"
    "Plays the XM module FILE on the default audio device with a one-line status:\n"
    "elapsed time, order of song length, pattern, row, and note and instrument per channel.\n"
    "q, Escape or Ctrl-C stops.\n"
    "\n"
    "options:\n"
    "  --wav OUT.wav   render to a 16-bit stereo 44100 Hz WAV file instead of playing; without\n"
    "                  --seconds one pass of the song (until it returns to a row it has already\n"
    "                  played), at most 30 minutes\n"
    "  --rows          print one line per row start, FRAME ORDER ROW (FRAME = output frame at 44100 Hz);\n"
    "                  one pass of the song without --seconds\n"
    "  --seconds S     render, list or play only the first S seconds (S > 0, at most 21600)\n"
    "  --info          print the module's name, channels, patterns, instruments, song length,\n"
    "                  restart position, frequency table, default speed and BPM\n"
    "  --help          show this text\n"
    "\n"
    "exit status: 0 success, 1 file unreadable or refused, 2 usage error\n";

const int64_t max_pass_frames = 30LL * 60 * 44100;
const double max_seconds = 21600.0;  // six hours keep a WAV below 4 GiB
const long max_file_bytes = 256L * 1024 * 1024;

enum class Mode { play, wav, rows, info };

struct Options {
    Mode mode = Mode::play;
    std::string wav_path;
    std::string file;
    double seconds = 0.0;  // 0 = not given
};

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
            if (!options.file.empty()) return usage_error("only one FILE may be given");
            options.file = arg;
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
        } else {
            return usage_error("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    if (options.file.empty()) return usage_error("no FILE given");
    if (seconds_given && options.mode == Mode::info) return usage_error("--seconds cannot be used with --info");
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

// The module name from bytes 17 to 36 of the file, trailing blanks removed, control characters as '?'.
std::string module_name(const std::vector<uint8_t>& bytes) {
    std::string name;
    for (size_t i = 17; i < 37 && i < bytes.size(); i++) {
        uint8_t c = bytes[i];
        if (c == 0) break;
        name += (c < 32 || c == 127) ? '?' : static_cast<char>(c);
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

int print_info(const Options& options, const std::vector<uint8_t>& bytes, const Song* song) {
    printf("file            %s\n", options.file.c_str());
    printf("name            %s\n", module_name(bytes).c_str());
    printf("channels        %d\n", song->channel_count);
    printf("patterns        %d\n", song->pattern_count);
    printf("instruments     %d\n", song->instrument_count);
    for (int i = 0; i < song->instrument_count; i++) {
        int n = song->instruments[i].sample_count;
        printf("  %3d           %d sample%s\n", i + 1, n, n == 1 ? "" : "s");
    }
    printf("song length     %d\n", song->song_length);
    printf("restart         %d\n", song->restart_position);
    printf("frequency table %s\n", (song->flags & 1) ? "linear" : "amiga");
    printf("speed           %d\n", song->default_speed);
    printf("bpm             %d\n", song->default_bpm);
    return 0;
}

int64_t frames_to_render(const Options& options, Song* song) {
    if (options.seconds > 0.0) return static_cast<int64_t>(std::llround(options.seconds * mix_rate));
    return measure_pass(song, max_pass_frames);
}

void draw_progress(int64_t done, int64_t total) {
    const int width = 40;
    int filled = total > 0 ? static_cast<int>(done * width / total) : width;
    char bar[width + 1];
    for (int i = 0; i < width; i++) bar[i] = i < filled ? '#' : '.';
    bar[width] = 0;
    int64_t ms = done * 1000 / mix_rate;
    printf("\r[%s] %3d%%  %d:%02d.%d", bar, total > 0 ? static_cast<int>(done * 100 / total) : 100,
           static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 100 % 10));
    fflush(stdout);
}

int render_wav(const Options& options, Song* song) {
    int64_t total = frames_to_render(options, song);
    if (total < 0) return file_error(options.file, "rendering failed");
    WavWriter wav;
    if (!wav.open(options.wav_path, mix_rate)) return file_error(options.wav_path, wav.error());
    bool progress = stdout_is_terminal();
    int64_t done = 0;
    int64_t last_drawn = -mix_rate;
    bool ok = render_frames(song, total, [&](const int16_t* frames, int32_t count) {
        if (!wav.write(frames, count)) return false;
        done += count;
        if (progress && (done - last_drawn >= mix_rate || done == total)) {
            draw_progress(done, total);
            last_drawn = done;
        }
        return true;
    });
    if (progress) printf("\n");
    if (!wav.error().empty()) return file_error(options.wav_path, wav.error());
    if (!ok) return file_error(options.file, "rendering failed");
    if (!wav.close()) return file_error(options.wav_path, wav.error());
    return 0;
}

int print_rows(const Options& options, Song* song) {
    int64_t total = frames_to_render(options, song);
    if (total < 0) return file_error(options.file, "rendering failed");
    bool ok = render_frames(
        song, total, [](const int16_t*, int32_t) { return true; },
        [total](int64_t frame, int32_t order, int32_t row) {
            if (frame < total) printf("%lld %d %d\n", static_cast<long long>(frame), order, row);
        });
    if (!ok) return file_error(options.file, "rendering failed");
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
        return file_error(options.file,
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

    std::vector<uint8_t> bytes;
    std::string reason;
    if (!read_file(options.file, bytes, reason)) return file_error(options.file, reason);
    if (!module_load(bytes.data(), static_cast<int32_t>(bytes.size()))) {
        const char* why = player_last_error();
        return file_error(options.file, why && *why ? why : "not a module this player can load");
    }
    Song* song = module_song();
    switch (options.mode) {
        case Mode::info: status = print_info(options, bytes, song); break;
        case Mode::wav: status = render_wav(options, song); break;
        case Mode::rows: status = print_rows(options, song); break;
        case Mode::play: status = play_live(options); break;
    }
    module_free();
    return status;
}
