// xmplay: plays XM modules one after another on the default audio device, renders modules to WAV, prints a row
// timeline or describes modules, through the qxm library's public interface alone. Exit status 0 on success,
// 1 when a file cannot be read, is refused or cannot be written, 2 on a usage error, 128 + N when a render is
// stopped by signal N.
// SPDX-License-Identifier: Zlib
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qxm.h"
#include "tools/xmplay/audio.h"
#include "tools/xmplay/terminal.h"
#include "writers/wav_writer.h"

namespace {

const char* const usage_text =
    "usage: xmplay [options] FILE...\n"
    "       xmplay --wav OUT.wav|- [--rate HZ] [--seconds S | --repeat N] FILE\n"
    "       xmplay --wav DIR/ [--jobs N] [--rate HZ] [--seconds S | --repeat N] FILE...\n"
    "       xmplay --info FILE...\n"
    "\n"
    "Plays the XM modules FILE... in order, each once, on the default audio device (at the device's own\n"
    "rate) with a one-line status: time of one pass's duration, order of song length, pattern, row, and\n"
    "the note and instrument sounding on each channel.\n"
    "keys: space pause/resume, left/right previous/next order, n/p next/previous file,\n"
    "      1-9 and 0 mute/unmute channels 1 to 10, h show the keys, q, Escape or Ctrl-C quit\n"
    "\n"
    "options:\n"
    "  --wav OUT.wav   render to a 16-bit stereo WAV file instead of playing; without --seconds one\n"
    "                  pass of the song (until it returns to a row it has already played), at most\n"
    "                  30 minutes; nothing is left behind when the render fails or is interrupted\n"
    "  --wav -         the same WAV on standard output (into a pipe or a file, not a terminal)\n"
    "  --wav DIR/      render every FILE to DIR/NAME.wav (NAME: the file name without its extension);\n"
    "                  DIR is a folder when it ends in / or names an existing folder\n"
    "  --jobs N        render that many files at once (default: one per processor core)\n"
    "  --rate HZ       output rate of --wav, 8000 to 192000 (default 44100)\n"
    "  --repeat N      play or render N more passes of each song after the first; -1 plays forever\n"
    "  --rows          print one line per row start, FRAME ORDER ROW (FRAME = output frame at 44100 Hz);\n"
    "                  one pass of the song without --seconds\n"
    "  --seconds S     render, list or play only the first S seconds (S > 0, at most 21600)\n"
    "  --playback ft2|intro\n"
    "                  play as FastTracker 2 does (ft2, the default) or as the intro does (intro)\n"
    "  --info          print each module's name, tracker, duration of one pass, channels, patterns,\n"
    "                  instruments and samples with their names, song length, restart position,\n"
    "                  frequency table, default speed and BPM, and any damage found while loading\n"
    "  -h, --help      show this text\n"
    "  --version       show the version of xmplay and of the qxm library\n"
    "\n"
    "exit status: 0 success, 1 file unreadable, refused or not written, 2 usage error,\n"
    "             128 + N when a render is stopped by signal N\n";

const char* const keys_text = "keys: space pause, <- -> order, n p file, 1-9 0 mute channel 1-10, h keys, q quit";

const int32_t wav_rate = 44100;
const double max_seconds = 21600.0;  // six hours keep a WAV below 4 GiB
const long max_file_bytes = 256L * 1024 * 1024;
const int32_t piece_frames = 4410;  // frames rendered per call: 0.1 s at 44100 Hz
// The RIFF sizes are 32-bit: 4 bytes per frame and 36 bytes of header after the size field.
const int64_t max_wav_frames = (static_cast<int64_t>(UINT32_MAX) - 36) / 4;
const int max_repeat = 1000;
const int max_jobs = 1024;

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
    qxm_playback playback = QXM_PLAYBACK_FT2;
    // Permission bits of a finished WAV file: what creating it directly would give under the process's umask
    // (read once in main, before any render thread starts).
    mode_t new_file_mode = 0644;
};

bool is_directory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One line saying what was wrong and where to read more, on standard error.
int usage_error(const std::string& message) {
    fprintf(stderr, "xmplay: %s; try 'xmplay --help'\n", message.c_str());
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
        if (mode_given && options.mode != mode)
            return usage_error(std::string("--") + name + " cannot be combined with another mode");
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
        auto take_value = [&]() -> bool {
            if (has_value) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        // A whole number from low to high in value; false when it is anything else.
        auto whole_number = [&](long low, long high, long& n) {
            char* end = nullptr;
            errno = 0;
            n = strtol(value.c_str(), &end, 10);
            return !value.empty() && *end == '\0' && errno == 0 && n >= low && n <= high;
        };
        long n = 0;
        if (files_only || arg.empty() || arg[0] != '-' || arg == "-") {
            options.files.push_back(arg);
        } else if (arg == "--") {
            files_only = true;
        } else if ((arg == "--help" || arg == "-h") && !has_value) {
            fputs(usage_text, stdout);
            return 0;
        } else if (arg == "--version" && !has_value) {
            printf("xmplay %s (qxm library %s)\n", QXM_VERSION_STRING, qxm_version());
            return 0;
        } else if (arg == "--wav") {
            if (!take_value() || value.empty()) return usage_error("--wav needs an output file");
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
            if (!take_value()) return usage_error("--seconds needs a number of seconds");
            char* end = nullptr;
            errno = 0;
            double s = strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(s) || s <= 0.0 || s > max_seconds)
                return usage_error("--seconds needs a number above 0 and at most 21600, not '" + value + "'");
            options.seconds = s;
            seconds_given = true;
        } else if (arg == "--rate") {
            if (!take_value()) return usage_error("--rate needs a number of frames per second");
            if (!whole_number(QXM_MIN_RATE, QXM_MAX_RATE, n))
                return usage_error("--rate needs a whole number from 8000 to 192000, not '" + value + "'");
            options.rate = static_cast<int32_t>(n);
        } else if (arg == "--repeat") {
            if (!take_value()) return usage_error("--repeat needs a number of passes");
            if (!whole_number(-1, max_repeat, n))
                return usage_error("--repeat needs a whole number from -1 (forever) to 1000, not '" + value + "'");
            options.repeat = static_cast<int>(n);
            options.repeat_given = true;
        } else if (arg == "--jobs") {
            if (!take_value()) return usage_error("--jobs needs a number of files");
            if (!whole_number(1, max_jobs, n))
                return usage_error("--jobs needs a whole number from 1 to 1024, not '" + value + "'");
            options.jobs = static_cast<int>(n);
        } else if (arg == "--playback") {
            if (!take_value()) return usage_error("--playback needs ft2 or intro");
            if (value == "ft2")
                options.playback = QXM_PLAYBACK_FT2;
            else if (value == "intro")
                options.playback = QXM_PLAYBACK_INTRO;
            else
                return usage_error("--playback needs ft2 or intro, not '" + value + "'");
        } else {
            return usage_error("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    if (options.files.empty()) return usage_error("no FILE given");
    if (seconds_given && options.mode == Mode::info) return usage_error("--seconds cannot be used with --info");
    if (options.rate != 0 && options.mode != Mode::wav)
        return usage_error("--rate sets the rate of --wav; live play runs at the device's rate, --rows at 44100 Hz");
    if (options.repeat_given && (options.mode == Mode::info || options.mode == Mode::rows))
        return usage_error("--repeat works with live play and --wav only");
    if (options.repeat_given && seconds_given) return usage_error("--repeat cannot be combined with --seconds");
    if (options.repeat < 0 && options.mode == Mode::wav)
        return usage_error("--wav cannot render forever (--repeat -1)");
    options.wav_folder = options.mode == Mode::wav && options.wav_path != "-" &&
                         (options.wav_path.back() == '/' || is_directory(options.wav_path));
    if (options.files.size() > 1 && (options.mode == Mode::rows || (options.mode == Mode::wav && !options.wav_folder)))
        return usage_error("only one FILE may be given, except for live play, --info and --wav DIR/");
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
    if (text == nullptr) return name;
    for (const char* c = text; *c; ++c) name += (*c > 0 && *c < 32) || *c == 127 ? '?' : *c;
    return name;
}

// Opens the module of a file to be rendered at rate frames per second, played as options say (repeat
// passes when repeat is true, endlessly otherwise); null with the reason when it cannot.
qxm_context* open_module(const std::string& file, int32_t rate, const Options& options, bool repeat,
                         std::string& reason) {
    std::vector<uint8_t> bytes;
    if (!read_file(file, bytes, reason)) return nullptr;
    qxm_error error;
    qxm_context* module = qxm_open_memory(bytes.data(), bytes.size(), rate, &error);
    if (module == nullptr) {
        reason = error.message[0] ? error.message : "not a module this player can load";
        return nullptr;
    }
    // The playback is chosen before anything is rendered or sought, as the library requires.
    if (qxm_set_playback(module, options.playback) != QXM_OK ||
        qxm_set_repeat_count(module, repeat ? options.repeat : -1) != QXM_OK) {
        reason = qxm_last_error(module);
        qxm_close(module);
        return nullptr;
    }
    return module;
}

// The damage the library found while loading, one "FILE: warning: ..." line each.
std::vector<std::string> warning_lines(const std::string& file, const qxm_context* module) {
    std::vector<std::string> lines;
    const int32_t count = qxm_warning_count(module);
    for (int32_t i = 0; i < count; i++) lines.push_back(file + ": warning: " + printable(qxm_warning(module, i)));
    return lines;
}

void print_warnings(const std::string& file, const qxm_context* module) {
    for (const std::string& line : warning_lines(file, module)) fprintf(stderr, "xmplay: %s\n", line.c_str());
}

void print_info(const std::string& file, qxm_context* module, const Options& options) {
    qxm_info info;
    qxm_get_info(module, &info);
    const int32_t ms = qxm_duration_ms(module);
    printf("file            %s\n", file.c_str());
    printf("name            %s\n", printable(info.name).c_str());
    printf("tracker         %s\n", printable(info.tracker).c_str());
    printf("duration        %d:%02d.%03d\n", ms / 60000, ms / 1000 % 60, ms % 1000);
    printf("playback        %s\n", options.playback == QXM_PLAYBACK_FT2 ? "ft2" : "intro");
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
    const int32_t warnings = qxm_warning_count(module);
    for (int32_t i = 0; i < warnings; i++) printf("warning         %s\n", printable(qxm_warning(module, i)).c_str());
}

// --info FILE...: one block per file, a blank line between them. A file that cannot be read or is refused
// is reported on standard error and the others are still described.
int describe_files(const Options& options) {
    int status = 0;
    bool first = true;
    for (const std::string& file : options.files) {
        std::string reason;
        qxm_context* module = open_module(file, wav_rate, options, false, reason);
        if (module == nullptr) {
            fflush(stdout);
            status = file_error(file, reason);
            continue;
        }
        if (!first) printf("\n");
        first = false;
        print_info(file, module, options);
        qxm_close(module);
    }
    return status;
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

// Where a render's bytes go until they are complete: a hidden temporary file in the output's folder, renamed
// over the output at the end. A render that fails or is interrupted removes it, so it leaves no file behind
// (and an older file of that name as it was). An output that exists but is not a regular file (a device, a
// pipe, a link) is written in place.
class OutputFile {
public:
    // mode: the permission bits the finished file gets.
    OutputFile(const std::string& path, mode_t mode) : path_(path), mode_(mode) {}
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file; false with reason on failure.
    bool create(std::string& reason) {
        struct stat info;
        if (lstat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            writing_ = path_;
            return true;
        }
        const size_t slash = path_.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
        std::string pattern = folder + "." + name + ".XXXXXX";
        const int fd = mkstemp(&pattern[0]);
        if (fd < 0) {
            reason = std::string("cannot create: ") + strerror(errno);
            return false;
        }
        fchmod(fd, mode_);
        ::close(fd);
        temporary_ = pattern;
        writing_ = pattern;
        return true;
    }
    // The name to write the bytes to.
    const std::string& writing_path() const { return writing_; }
    // Puts the finished file in place; false with reason on failure (the temporary file is then removed).
    bool commit(std::string& reason) {
        if (temporary_.empty()) return true;
        if (rename(temporary_.c_str(), path_.c_str()) != 0) {
            reason = std::string("cannot rename the finished file into place: ") + strerror(errno);
            discard();
            return false;
        }
        temporary_.clear();
        return true;
    }
    // Removes the temporary file, if any.
    void discard() {
        if (!temporary_.empty()) unlink(temporary_.c_str());
        temporary_.clear();
    }

private:
    std::string path_;
    mode_t mode_;
    std::string temporary_;  // empty once committed or discarded, or when writing in place
    std::string writing_;
};

// The exit status and sentence of a render stopped by a signal.
int interrupted(std::string& reason) {
    const int signal_number = stop_signal();
    const char* name = strsignal(signal_number);
    reason = std::string("interrupted (") + (name ? name : "signal") + ")";
    return 128 + signal_number;
}

// The frames of 1 + options.repeat passes of file at rate, counted by rendering them on a context of their own;
// -1 with reason when the file cannot be opened again.
int64_t count_frames(const std::string& file, int32_t rate, const Options& options, std::string& reason) {
    qxm_context* module = open_module(file, rate, options, true, reason);
    if (module == nullptr) return -1;
    std::vector<int16_t> buffer(2 * static_cast<size_t>(piece_frames));
    int64_t frames = 0;
    for (int32_t got = piece_frames; got == piece_frames && frames <= max_wav_frames && !stop_requested();)
        frames += got = std::max(0, qxm_render_s16(module, buffer.data(), piece_frames));
    qxm_close(module);
    return frames;
}

// Renders one file to a WAV file ("-": standard output): the first seconds, or 1 + repeat passes, at
// options.rate. Returns 0, 1 on failure or 128 + N when signal N stopped it, with error set to the line to
// print ("NAME: reason") and warnings to the damage the library found while loading. progress (optional)
// sees the frames done and the total.
int render_file(const std::string& file, const std::string& wav_path, const Options& options, std::string& error,
                std::vector<std::string>& warnings, const std::function<void(int64_t, int64_t)>& progress = nullptr) {
    const int32_t rate = options.rate > 0 ? options.rate : wav_rate;
    const bool seconds = options.seconds > 0.0;
    std::string reason;
    qxm_context* module = open_module(file, rate, options, !seconds, reason);
    if (module == nullptr) {
        error = file + ": " + reason;
        return 1;
    }
    warnings = warning_lines(file, module);
    // Only a render of whole passes asks for the duration, so only then does the library scan the song. The
    // passes after the first start at the song's restart position and may be shorter or longer than the
    // first: the library ends them, and the length of the first pass times their number is only an estimate,
    // except into a pipe, whose header needs the exact count before the first frame.
    int64_t total = 0;
    if (seconds) {
        total = static_cast<int64_t>(std::llround(options.seconds * rate));
    } else if (wav_path == "-" && options.repeat > 0) {
        total = count_frames(file, rate, options, reason);
        if (total < 0) {
            qxm_close(module);
            error = file + ": " + reason;
            return 1;
        }
    } else {
        total = qxm_duration_frames(module) * (options.repeat + 1);
    }
    const std::string output = wav_path == "-" ? std::string("standard output") : wav_path;
    const std::string too_long = " frames are more than a WAV file can hold; use a lower --rate or fewer --seconds";
    if (total > max_wav_frames) {
        qxm_close(module);
        error = file + ": " + std::to_string(total) + too_long;
        return 1;
    }
    OutputFile target(wav_path, options.new_file_mode);
    WavWriter wav;
    bool opened = false;
    if (wav_path == "-") {
        opened = wav.open_stream(stdout, rate, static_cast<uint32_t>(total));
    } else if (target.create(reason)) {
        opened = wav.open(target.writing_path(), rate);
        reason = wav.error();
    }
    if (!opened) {
        qxm_close(module);
        error = output + ": " + (wav_path == "-" ? wav.error() : reason);
        return 1;
    }
    std::vector<int16_t> buffer(2 * static_cast<size_t>(piece_frames));
    int64_t done = 0;
    int status = 0;
    while (!seconds || done < total) {
        if (stop_requested()) {
            status = interrupted(reason);
            break;
        }
        const int32_t want =
            static_cast<int32_t>(seconds ? std::min<int64_t>(piece_frames, total - done) : piece_frames);
        const int32_t got = std::max(0, qxm_render_s16(module, buffer.data(), want));
        if (done + got > max_wav_frames) {
            status = 1;
            reason = "more than " + std::to_string(max_wav_frames) + too_long;
            break;
        }
        if (got > 0 && !wav.write(buffer.data(), got)) {
            status = 1;
            reason = wav.error();
            break;
        }
        done += got;
        if (progress) progress(std::min(done, total), total);
        if (got < want) break;  // the last pass is done
    }
    if (status == 0 && stop_requested()) status = interrupted(reason);
    qxm_close(module);
    if (status == 0 && !wav.close()) {
        status = 1;
        reason = wav.error();
    }
    if (status == 0 && wav_path != "-" && !target.commit(reason)) status = 1;
    if (status != 0) {
        target.discard();
        error = output + ": " + reason + (wav_path == "-" ? "" : "; nothing was written");
    }
    return status;
}

int render_wav(const Options& options) {
    if (options.wav_path == "-" && stdout_is_terminal()) {
        fprintf(stderr, "xmplay: standard output is a terminal; --wav - writes WAV bytes into a pipe or a file\n");
        return 1;
    }
    // Into a pipe standard output carries the WAV itself, so no progress line.
    const bool progress = options.wav_path != "-" && stdout_is_terminal();
    const int32_t rate = options.rate > 0 ? options.rate : wav_rate;
    int64_t last_drawn = -rate;
    std::string error;
    std::vector<std::string> warnings;
    const int status =
        render_file(options.files[0], options.wav_path, options, error, warnings, [&](int64_t done, int64_t total) {
            if (progress && (done - last_drawn >= rate || done == total)) {
                draw_progress(done, total, rate);
                last_drawn = done;
            }
        });
    if (progress) printf("\n");
    for (const std::string& line : warnings) fprintf(stderr, "xmplay: %s\n", line.c_str());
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
// A stop signal ends every render under way (their files are removed) and starts no other.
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
    const int jobs = std::max(
        1, std::min<int>(options.jobs > 0 ? options.jobs : std::max(cores, 1), static_cast<int>(options.files.size())));
    const bool progress = stdout_is_terminal();
    const int count = static_cast<int>(options.files.size());
    std::atomic<int> next{0};
    std::mutex report;
    int finished = 0;
    int failed = 0;
    int stopped = 0;  // 128 + the signal's number once one has stopped a render
    auto worker = [&] {
        for (int i; !stop_requested() && (i = next++) < count;) {
            std::string error;
            std::vector<std::string> warnings;
            const int status = render_file(options.files[static_cast<size_t>(i)], outputs[static_cast<size_t>(i)],
                                           options, error, warnings);
            std::lock_guard<std::mutex> lock(report);
            if (progress && (status != 0 || !warnings.empty())) printf("\r\x1b[K");
            fflush(stdout);
            for (const std::string& line : warnings) fprintf(stderr, "xmplay: %s\n", line.c_str());
            if (status > 1) {
                stopped = status;
                continue;
            }
            ++finished;
            if (status != 0) {
                ++failed;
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
    if (stop_requested()) {
        std::string reason;
        stopped = interrupted(reason);
        fprintf(stderr, "xmplay: %s: %s after %d of %d files; unfinished files were removed\n", folder.c_str(),
                reason.c_str(), finished, count);
    }
    if (stopped != 0) return stopped;
    return failed == 0 ? 0 : 1;
}

// A position of the sequencer: its order, row and tick.
struct Tick {
    int32_t order = -1;
    int32_t row = -1;
    int32_t tick = -1;
    bool operator==(const Tick& other) const { return order == other.order && row == other.row && tick == other.tick; }
    bool operator!=(const Tick& other) const { return !(*this == other); }
};

// --rows: the output frame at 44100 Hz at which every row starts, with its order and row, for one pass (or the
// first seconds). Rows are found by reading the library's state, which tells where playback stands after the
// frames rendered so far, that is at the next frame: rendered in bulk up to a few frames before the tick's
// expected end, then a frame at a time until the next tick shows.
int print_rows(const Options& options) {
    const std::string& file = options.files[0];
    const bool seconds = options.seconds > 0.0;
    std::string reason;
    qxm_context* module = open_module(file, wav_rate, options, true, reason);
    if (module == nullptr) return file_error(file, reason);
    print_warnings(file, module);
    if (!seconds) qxm_set_repeat_count(module, 0);
    const int64_t limit = seconds ? static_cast<int64_t>(std::llround(options.seconds * wav_rate)) : -1;
    std::vector<int16_t> buffer(2 * static_cast<size_t>(piece_frames));
    int64_t rendered = 0;
    bool ended = false;
    auto render = [&](int64_t frames) {
        while (!ended && frames > 0) {
            const int32_t want = static_cast<int32_t>(std::min<int64_t>(piece_frames, frames));
            const int32_t got = qxm_render_s16(module, buffer.data(), want);
            rendered += std::max(got, 0);
            frames -= want;
            if (got < want) ended = true;
        }
    };
    const int64_t margin = 3;  // frames a tick may be shorter than rate * 2.5 / BPM, and then some
    Tick last;
    int64_t tick_start = 0;
    int64_t tick_frames = 0;  // about the frames of the current tick, from its BPM
    // Reads the state after the frames rendered so far; a tick that shows now started at frame `rendered`.
    auto look = [&] {
        qxm_state state;
        qxm_get_state(module, &state);
        const Tick now{state.order, state.row, state.tick};
        if (now != last) {
            const bool row_start =
                last.order < 0 || (now.tick == 0 && (last.tick != 0 || last.order != now.order || last.row != now.row));
            if (row_start) printf("%lld %d %d\n", static_cast<long long>(rendered), now.order, now.row);
            last = now;
            tick_start = rendered;
            tick_frames = static_cast<int64_t>(wav_rate) * 5 / (2 * std::max(state.bpm, 1));
        } else if (rendered - tick_start > tick_frames + 2 * margin) {
            // A tick that looks like the one before (speed 1 on a row that repeats): it started about here.
            tick_start += tick_frames;
        }
    };
    look();  // where the song starts
    while (!ended && (limit < 0 || rendered + 1 < limit) && !stop_requested()) {
        render(std::min(tick_start + tick_frames - margin, limit < 0 ? INT64_MAX : limit - 1) - rendered);
        render(1);
        // The end of the last pass is where the next would start: not a row of this one.
        if (ended || qxm_at_end(module)) break;
        look();
    }
    qxm_close(module);
    if (stop_requested()) {
        const int signal_status = interrupted(reason);
        file_error(file, reason);
        return signal_status;
    }
    return 0;
}

const char* note_text(int32_t note, char* buffer) {
    static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note <= 0) return "---";
    if (note == 97) return "===";
    if (note > 96) return "???";
    snprintf(buffer, 4, "%s%d", names[(note - 1) % 12], (note - 1) / 12);
    return buffer;
}

// Live play: SDL's audio thread pulls frames from the module through fill_live; the main thread reads keys,
// seeks, changes files and draws the status line. Every field is touched only with the device locked.
struct LivePlay {
    qxm_context* module = nullptr;  // null between files: the device then plays silence
    bool paused = false;
    bool ended = false;  // the module's passes are done
    int64_t handed = 0;  // frames handed to the device since it opened, silence included
};

void fill_live(void* user, int16_t* frames, int32_t frame_count) {
    LivePlay& live = *static_cast<LivePlay*>(user);
    int32_t got = 0;
    if (live.module != nullptr && !live.paused && !live.ended) {
        got = std::max(0, qxm_render_s16(live.module, frames, frame_count));
        if (got < frame_count) live.ended = true;
    }
    std::fill(frames + 2 * static_cast<size_t>(got), frames + 2 * static_cast<size_t>(frame_count), int16_t{0});
    live.handed += frame_count;
}

// What the status line shows, copied out of the module with the device locked.
struct StatusView {
    qxm_state state{};
    int32_t song_length = 0;
    int32_t duration_ms = 0;
    bool paused = false;
    struct Channel {
        int32_t note = 0;
        int32_t instrument = 0;
        bool muted = false;
    };
    std::vector<Channel> channels;
};

StatusView view_of(const LivePlay& live, int32_t duration_ms) {
    StatusView view;
    view.duration_ms = duration_ms;
    view.paused = live.paused;
    if (live.module == nullptr) return view;
    qxm_get_state(live.module, &view.state);
    view.song_length = qxm_order_count(live.module);
    qxm_info info;
    if (qxm_get_info(live.module, &info) != QXM_OK) return view;
    for (int32_t c = 0; c < info.channels; c++) {
        qxm_channel_state channel;
        StatusView::Channel shown;
        if (qxm_get_channel_state(live.module, c, &channel) == QXM_OK) {
            shown.note = channel.note;
            shown.instrument = channel.instrument;
        }
        shown.muted = qxm_channel_muted(live.module, c) != 0;
        view.channels.push_back(shown);
    }
    return view;
}

void draw_status(int columns, const StatusView& view, int32_t behind_ms, size_t file, size_t files) {
    const int64_t heard = std::max<int64_t>(0, view.state.ms - behind_ms);
    const int32_t ms = static_cast<int32_t>(std::min<int64_t>(heard, INT32_MAX));
    char line[2048];
    int n = 0;
    if (files > 1) n += snprintf(line + n, sizeof line - static_cast<size_t>(n), "[%zu/%zu] ", file + 1, files);
    n += snprintf(line + n, sizeof line - static_cast<size_t>(n),
                  "%s%2d:%02d/%d:%02d  order %3d/%-3d  pat %3d  row %2d |", view.paused ? "paused " : "", ms / 60000,
                  ms / 1000 % 60, view.duration_ms / 60000, view.duration_ms / 1000 % 60, view.state.order,
                  view.song_length, view.state.pattern, view.state.row);
    const int cell_width = 7;  // " C-4 1F"
    int limit = columns - 1;
    if (limit > static_cast<int>(sizeof line) - 1) limit = static_cast<int>(sizeof line) - 1;
    for (size_t c = 0; c < view.channels.size() && n + cell_width <= limit; c++) {
        const StatusView::Channel& channel = view.channels[c];
        if (channel.muted) {
            n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " muted ");
            continue;
        }
        char note[4];
        char instrument[3] = {'-', '-', 0};
        if (channel.instrument > 0 && channel.instrument < 256)
            snprintf(instrument, sizeof instrument, "%02X", channel.instrument);
        n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " %s %s", note_text(channel.note, note),
                      instrument);
    }
    if (n > limit) n = limit;
    line[n] = 0;
    printf("\r%s\x1b[K", line);
    fflush(stdout);
}

// Reads and checks each file from at on, reporting those that cannot be played, until one passes the
// library's probe; its index, or the number of files when none is left. failed is set when one is skipped.
size_t next_playable(const Options& options, size_t at, bool& failed) {
    for (; at < options.files.size(); at++) {
        std::vector<uint8_t> bytes;
        std::string reason;
        qxm_error error;
        if (read_file(options.files[at], bytes, reason)) {
            if (qxm_probe(bytes.data(), bytes.size(), &error) == QXM_OK) return at;
            reason = error.message[0] ? error.message : "not a module this player can load";
        }
        if (stdout_is_terminal()) printf("\r\x1b[K");
        fflush(stdout);
        file_error(options.files[at], reason);
        failed = true;
    }
    return at;
}

int play_live(const Options& options) {
    bool failed = false;
    // A file that cannot be read is reported before the device is opened; none playable ends here.
    size_t index = next_playable(options, 0, failed);
    if (index >= options.files.size()) return 1;

    LivePlay live;
    LiveAudio audio;
    std::string reason;
    if (!audio.open(fill_live, &live, wav_rate, QXM_MIN_RATE, QXM_MAX_RATE, reason)) {
        fprintf(stderr,
                "xmplay: no audio device could be opened for playing; render to a file instead with --wav OUT.wav\n");
        return 1;
    }
    const int32_t rate = audio.rate();
    const bool status = stdout_is_terminal();
    // Opens the file at index or the next one that plays, at the device's rate; false past the last file.
    int32_t duration_ms = 0;
    auto open_from = [&](size_t at) {
        for (index = at; index < options.files.size(); index++) {
            qxm_context* module = open_module(options.files[index], rate, options, true, reason);
            if (module == nullptr) {
                if (status) printf("\r\x1b[K");
                fflush(stdout);
                file_error(options.files[index], reason);
                failed = true;
                continue;
            }
            if (status) printf("\r\x1b[K");
            fflush(stdout);
            print_warnings(options.files[index], module);
            duration_ms = qxm_duration_ms(module);
            audio.lock();
            live.module = module;
            live.ended = false;
            audio.unlock();
            return true;
        }
        return false;
    };
    // Takes the module away from the audio thread and closes it.
    auto close_module = [&] {
        audio.lock();
        qxm_context* module = live.module;
        live.module = nullptr;
        audio.unlock();
        qxm_close(module);
    };
    bool playing = open_from(index);
    install_stop_signals();
    terminal_enter_raw();

    const int32_t latency_ms = static_cast<int32_t>(static_cast<int64_t>(audio.buffer_frames()) * 1000 / rate);
    const int64_t stop_after = options.seconds > 0.0 ? static_cast<int64_t>(std::llround(options.seconds * rate)) : -1;
    const int64_t drain_frames = 2 * static_cast<int64_t>(audio.buffer_frames());  // the device's buffers to play out
    int64_t end_at = -1;  // frames handed out when the last song ended
    auto last_draw = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const auto draw_every = std::chrono::milliseconds(50);
    const auto poll_every = std::chrono::milliseconds(10);

    while (!stop_requested()) {
        audio.lock();
        const int64_t handed = live.handed;
        const bool ended = live.ended;
        audio.unlock();
        if (stop_after >= 0 && handed >= stop_after + drain_frames) break;
        if (!playing && handed >= end_at + drain_frames) break;
        if (playing && ended) {
            close_module();
            playing = open_from(index + 1);
            if (!playing) end_at = handed;
        }

        bool quit = false;
        for (KeyPress press : poll_keys()) {
            if (press.key == Key::quit) quit = true;
            if (press.key == Key::help && status) printf("\r\x1b[K%s\n", keys_text);
            if (!playing) continue;
            audio.lock();
            qxm_state state{};
            qxm_get_state(live.module, &state);
            const int32_t orders = qxm_order_count(live.module);
            bool next_file = press.key == Key::next_file;
            switch (press.key) {
                case Key::pause: live.paused = !live.paused; break;
                case Key::next_order:
                    if (state.order + 1 < orders)
                        qxm_seek_position(live.module, state.order + 1, 0);
                    else
                        next_file = true;  // past the last order: the next file
                    break;
                case Key::previous_order: qxm_seek_position(live.module, std::max(0, state.order - 1), 0); break;
                case Key::mute:
                    qxm_set_channel_mute(live.module, press.channel, !qxm_channel_muted(live.module, press.channel));
                    break;
                default: break;
            }
            audio.unlock();
            if (next_file || press.key == Key::previous_file) {
                close_module();
                const size_t from = next_file ? index + 1 : (index > 0 ? index - 1 : 0);
                playing = open_from(from);
                if (!playing) end_at = handed;
            }
        }
        if (quit) break;

        const auto now = std::chrono::steady_clock::now();
        if (status && playing && now - last_draw >= draw_every) {
            audio.lock();
            const StatusView view = view_of(live, duration_ms);
            audio.unlock();
            draw_status(terminal_columns(), view, latency_ms, index, options.files.size());
            last_draw = now;
        }
        std::this_thread::sleep_for(poll_every);
    }
    audio.close();
    qxm_close(live.module);
    live.module = nullptr;
    terminal_restore();
    if (status) printf("\n");
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int status = parse_options(argc, argv, options);
    if (status >= 0) return status;
    const mode_t mask = umask(0);
    umask(mask);
    options.new_file_mode = static_cast<mode_t>(0666 & ~mask);

    switch (options.mode) {
        case Mode::wav:
            install_stop_signals();
            // Past the file size limit a write fails (EFBIG) and the render cleans up, instead of the signal
            // ending the program with its file half written.
            signal(SIGXFSZ, SIG_IGN);
            return options.wav_folder ? render_batch(options) : render_wav(options);
        case Mode::info: return describe_files(options);
        case Mode::rows: install_stop_signals(); return print_rows(options);
        case Mode::play: return play_live(options);
    }
    return 0;
}
