// Command-line options: --window, --fullscreen, --help.
#include "app/options.h"

#include <cstring>

Options parse_options(int argc, const char* const* argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--window") == 0) {
            options.answer = Options::WINDOW;
        } else if (std::strcmp(arg, "--fullscreen") == 0) {
            options.answer = Options::FULLSCREEN;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.action = Options::HELP;
        } else {
            options.action = Options::USAGE_ERROR;
            return options;
        }
    }
    return options;
}

void print_usage(std::FILE* to) {
    std::fputs(
        "usage: intro [--window | --fullscreen] [--help]\n"
        "\n"
        "Without options the intro asks whether to run full screen. Escape ends it.\n"
        "  --window      answer No in advance: an 800 x 600 window centred on the screen\n"
        "  --fullscreen  answer Yes in advance: 1024 x 768 full screen\n"
        "  --help        show this text\n",
        to);
}
