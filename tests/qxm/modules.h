// Modules the qxm tests render (the reference renders of the module interface are in tests/support).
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
