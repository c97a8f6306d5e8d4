// Modules the qxm tests render, and the reference the C interface must match: the module interface.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestModule {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The intro's song, the every-command song with linear and with Amiga periods, and a short named song.
const std::vector<TestModule>& test_modules();
// A small module whose name, tracker, instruments and samples carry names (with trailing blanks).
std::vector<uint8_t> named_module();
// frames stereo frames of bytes rendered through module_load and song_render at rate (the intro's own path).
std::vector<int16_t> reference_render(const std::vector<uint8_t>& bytes, int32_t rate, int32_t frames);
// One pass of bytes at 44100 Hz as the command-line player measures it by rendering through the module
// interface (at most max_frames); -1 when the module does not load. Built where the player's timeline is.
int64_t reference_pass_frames(const std::vector<uint8_t>& bytes, int64_t max_frames);
