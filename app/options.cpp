// Command-line options: --window, --fullscreen, --help.
#include "app/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/still.h"

namespace {

// A moment in seconds for --still: a plain decimal number from 0 to still_max_seconds.
bool parse_moment(const char* text, double* seconds) {
    if (!*text) return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > still_max_seconds) return false;
    *seconds = value;
    return true;
}

}  // namespace

Options parse_options(int argc, const char* const* argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--window") == 0) {
            options.answer = Options::WINDOW;
        } else if (std::strcmp(arg, "--fullscreen") == 0) {
            options.answer = Options::FULLSCREEN;
        } else if (std::strcmp(arg, "--still") == 0) {
            if (i + 1 >= argc || !parse_moment(argv[i + 1], &options.still_seconds)) {
                options.action = Options::USAGE_ERROR;
                return options;
            }
            ++i;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.action = Options::HELP;
        } else if (int used = take_capture_option(argc, argv, i, options.capture)) {
            if (used < 0) {
                options.action = Options::USAGE_ERROR;
                return options;
            }
            i += used - 1;
        } else {
            options.action = Options::USAGE_ERROR;
            return options;
        }
    }
    if (!capture_request_complete(options.capture))
        options.action = Options::USAGE_ERROR;
    else if (options.action == Options::RUN && options.capture.mode != CaptureRequest::NONE)
        options.action = options.still_seconds >= 0.0 ? Options::USAGE_ERROR : Options::CAPTURE;
    return options;
}

void print_usage(std::FILE* to) {
    std::fputs(
        "usage: intro [--window | --fullscreen] [--still T] [--help]\n"
        "       intro --capture OUT.mp4 [--seconds S] [--fps N] [--size WxH]\n"
        "       intro --frames DIR --at T1,T2,... [--fps N] [--size WxH]\n"
        "\n"
        "Without options the intro asks whether to run full screen. Escape ends it.\n"
        "  --window      answer No in advance: an 800 x 600 window centred on the screen\n"
        "  --fullscreen  answer Yes in advance: 1024 x 768 full screen\n"
        "  --still T     show only the frame at T seconds (as --frames draws it), without music, until Escape\n"
        "  --help        show this text\n"
        "\n"
        "Capture draws the intro offscreen at a fixed step of 1/N s per frame, without asking the question:\n"
        "  --capture OUT.mp4  a video with the song (H.264 and AAC, made by ffmpeg)\n"
        "  --frames DIR       PNG pictures of the frames at the times given by --at, in seconds\n"
        "  --seconds S        length of the video (default 60)\n"
        "  --fps N            frames per second (default 60)\n"
        "  --size WxH         picture size, 4:3 with an even height (default 800x600)\n",
        to);
}
