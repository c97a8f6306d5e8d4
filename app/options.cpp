// Command-line options: --window, --fullscreen, --still, --msaa, --help and the capture options.
// SPDX-License-Identifier: Zlib
#include "app/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/still.h"

namespace {

// A moment in seconds for --still: a plain decimal number from 0 to still_max_seconds.
bool parse_moment(const char* text, double* seconds) {
    // strtod converts nothing in an empty string and leaves end at the terminator, so without this
    // test an empty argument would pass as 0 seconds.
    if (!*text) return false;
    // strtod sets errno on a range error but never clears it; a value left by an earlier call
    // would reject a good number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Text after the number, as in 12s, fails on *end; isfinite turns away inf and nan, which
    // strtod reads without an error. The limit itself, 21600, is accepted.
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > still_max_seconds) return false;
    *seconds = value;
    return true;
}

}  // namespace

// Compares with the exact spelling of each allowed number, so 04 and +4 fail just as 3 does. On
// failure *samples keeps its value.
bool parse_msaa(const char* text, int32_t* samples) {
    for (int32_t allowed : {2, 4, 8}) {
        if (std::strcmp(text, std::to_string(allowed).c_str()) == 0) {
            *samples = allowed;
            return true;
        }
    }
    return false;
}

// One pass collects the options and stops at the first error; whether a capture request is
// complete is judged after the loop, when all its options have been seen. --help does not end the
// pass, so a bad argument after it still gives a usage error.
Options parse_options(int argc, const char* const* argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--window") == 0) {
            options.answer = Options::WINDOW;
        } else if (std::strcmp(arg, "--fullscreen") == 0) {
            options.answer = Options::FULLSCREEN;
        } else if (std::strcmp(arg, "--still") == 0) {
            // The bounds test comes first so that a missing value is never parsed. The next
            // argument is taken as the value whatever it looks like: --still --window complains
            // about --window as a time.
            if (i + 1 >= argc || !parse_moment(argv[i + 1], &options.still_seconds)) {
                options.action = Options::USAGE_ERROR;
                options.error = i + 1 >= argc ? std::string("--still needs a time in seconds")
                                              : std::string("--still ") + argv[i + 1] +
                                                    ": the time must be a number of seconds from 0 to " +
                                                    std::to_string(static_cast<int>(still_max_seconds));
                return options;
            }
            ++i;
        } else if (std::strcmp(arg, "--msaa") == 0) {
            if (i + 1 >= argc || !parse_msaa(argv[i + 1], &options.msaa)) {
                options.action = Options::USAGE_ERROR;
                options.error = i + 1 >= argc ? std::string("--msaa needs a number of samples per pixel")
                                              : std::string("--msaa ") + argv[i + 1] + ": expected 2, 4 or 8";
                return options;
            }
            ++i;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.action = Options::HELP;
        } else if (int used = take_capture_option(argc, argv, i, options.capture, &options.error)) {
            // A negative result is an error, with options.error passed along for its message; 0
            // means the argument was not taken and goes on to the unknown-option branch.
            if (used < 0) {
                options.action = Options::USAGE_ERROR;
                return options;
            }
            // The loop's own ++i adds the last step: a result of 2 moves i by 1 here and by 1
            // there.
            i += used - 1;
        } else {
            options.action = Options::USAGE_ERROR;
            options.error = *arg ? std::string(arg) + ": unknown option" : "an empty argument";
            return options;
        }
    }
    if (!capture_request_complete(options.capture)) {
        options.action = Options::USAGE_ERROR;
        options.error = capture_request_problem(options.capture);
        // main prints this text after the program's name, so it must not stay empty.
        if (options.error.empty()) options.error = "the capture has no output name";
    } else if (options.action == Options::RUN && options.capture.mode != CaptureRequest::NONE) {
        // Reached only while the action is still RUN, so --help wins over a complete capture.
        // still_seconds starts at -1, which lets 0 count as a given moment.
        if (options.still_seconds >= 0.0) {
            options.action = Options::USAGE_ERROR;
            options.error = "--still shows one frame live and cannot be combined with a capture";
        } else {
            options.action = Options::CAPTURE;
        }
    }
    return options;
}

void print_usage(std::FILE* to) {
    std::fputs(
        "usage: intro [--window | --fullscreen] [--still T] [--msaa N] [--help]\n"
        "       intro --capture OUT.mp4 [--seconds S] [--fps N] [--size WxH] [--msaa N]\n"
        "       intro --frames DIR --at T1,T2,... [--fps N] [--size WxH] [--msaa N]\n"
        "\n"
        "Without options the intro asks whether to run full screen. Escape ends it.\n"
        "  --window      answer No in advance: an 800 x 600 window centred on the screen\n"
        "  --fullscreen  answer Yes in advance: 1024 x 768 full screen\n"
        "  --still T     show only the frame at T seconds (as --frames draws it), without music, until Escape\n"
        "  --msaa N      smooth edges with N samples per pixel (2, 4 or 8; fewer where the GL offers fewer),\n"
        "                live and in captures; without it edges are drawn as before\n"
        "  --help        show this text\n"
        "\n"
        "Capture draws the intro offscreen at a fixed step of 1/N s per frame, without asking the question:\n"
        "  --capture OUT.mp4  a video with the song (H.264 and AAC, made by ffmpeg)\n"
        "  --frames DIR       PNG pictures of the frames at the times given by --at, in seconds\n"
        "  --seconds S        length of the video (default: one pass of the song)\n"
        "  --fps N            frames per second (default 60)\n"
        "  --size WxH         video size, such as 1920x1080: even sides of 64 to 7680 (default 800x600);\n"
        "                     the 4:3 picture is centred in it with black bars\n"
        "Ctrl-C stops a capture and removes what it made.\n",
        to);
}
