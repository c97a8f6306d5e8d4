// Test modules for the qxm tests.
// SPDX-License-Identifier: Zlib
#include "tests/player/qxm/modules.h"

#include <fstream>
#include <iterator>

#include "tests/support/fixture_song.h"
#include "writers/xm_writer.h"

namespace {

// Supplies the modules the tests render: a song file read from disk, songs built by the fixture
// code, and a small one assembled here. test_modules() gathers them on its first call and returns
// the same list afterwards. A file that cannot be opened gives an empty byte vector, not an error.
std::vector<uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<uint8_t> named_module() {
    xm::Module m;
    m.name = "Named song   ";
    m.tracker_name = "qxm tests";
    m.channels = 2;
    m.orders = {0, 1, 0};
    for (int p = 0; p < 2; ++p) {
        m.patterns.push_back(xm::Pattern(16));
        for (int row = 0; row < 16; row += 4) {
            // Channel 0 gets notes 49 to 52 in pattern 0 and 54 to 57 in pattern 1; channel 1 gets
            // 37, 39, 41 and 43 in both.
            m.patterns[p].at(row, 0) = {static_cast<uint8_t>(49 + p * 5 + row / 4), 1, 0, 0, 0};
            m.patterns[p].at(row + 2, 1) = {static_cast<uint8_t>(37 + row / 2), 2, 0, 0, 0};
        }
    }
    std::vector<int16_t> saw, square;
    for (int i = 0; i < 64; ++i) {
        // Runs from -128 to 124 in steps of 4, within the signed 8-bit range.
        saw.push_back(static_cast<int16_t>(i * 4 - 128));
        square.push_back(static_cast<int16_t>(i < 32 ? 100 : -100));
    }
    xm::Instrument& lead = m.instruments.emplace_back();
    lead.name = "greetings to all";
    lead.samples.push_back(xm::Sample::make8(saw));
    lead.samples.back().name = "saw  ";
    lead.samples.back().loop = xm::Loop::forward;
    lead.samples.back().loop_length = 64;
    lead.samples.push_back(xm::Sample::make8(square));
    lead.samples.back().name = "second sample";
    xm::Instrument& bass = m.instruments.emplace_back();
    bass.name = "bass";
    bass.samples.push_back(xm::Sample::make8(square));
    bass.samples.back().loop = xm::Loop::ping_pong;
    bass.samples.back().loop_length = 64;
    return xm::build(m);
}

const std::vector<TestModule>& test_modules() {
    // Static because tests keep pointers to the entries; the thread tests also rely on there being
    // four.
    static const std::vector<TestModule> modules = {
        {"quendarel", read_file(SONG_FILE)},
        {"every_command_linear", fixture::build_file(fixture::every_command_song(true))},
        {"every_command_amiga", fixture::build_file(fixture::every_command_song(false))},
        {"named", named_module()},
    };
    return modules;
}
