// Command-line options for people who script the intro; with none it asks its question as usual.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/capture.h"

struct Options {
    enum Action { RUN, HELP, USAGE_ERROR, CAPTURE } action = RUN;
    enum Answer { ASK, FULLSCREEN, WINDOW } answer = ASK;  // the question answered in advance, or not
    CaptureRequest capture;                                // CAPTURE: what to capture
    std::string error;            // USAGE_ERROR: what was wrong, in one line without the program's name
    double still_seconds = -1.0;  // RUN: when 0 or more, only the frame at this moment is shown (--still)
    int32_t msaa = 0;             // RUN and CAPTURE: samples per pixel asked for (--msaa), 0 for none
};

// The value of --msaa: 2, 4 or 8 samples per pixel. False for anything else.
bool parse_msaa(const char* text, int32_t* samples);

// Reads argv[1..argc-1]. The last of --window and --fullscreen wins; anything unknown is a usage error.
Options parse_options(int argc, const char* const* argv);
void print_usage(std::FILE* to);
