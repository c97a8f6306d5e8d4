// Helpers for the capture tests: running the intro program, reading files and decoding pictures.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RunResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs the intro with args (each quoted for the shell) and "NAME=value" environment settings in front.
RunResult run_intro(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});
// Runs a shell command line; its standard output is returned in out.
RunResult run_shell(const std::string& command);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// A fresh, empty folder under the system's temporary folder, named after the running test. It is removed when
// the test passes and kept when it fails.
std::string fresh_folder();

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // top row first
};
// Decodes a PNG with ffmpeg; an empty picture when it cannot.
Picture read_png(const std::string& path);
