// Test modules for the qxm tests and their renders through the module interface.
// SPDX-License-Identifier: Zlib
#include "tests/qxm/modules.h"

#include <fstream>
#include <iterator>

#include "fixture_song.h"
#include "player/output.h"
#include "player/player.h"
#include "writers/xm_writer.h"
#ifdef HAVE_TIMELINE
#include "tools/xmplay/timeline.h"
#endif

namespace {

// The stream-buffer iterators copy raw bytes without skipping whitespace. A file that can't be
// opened gives an empty vector, not an error.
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
            // Pattern 0 puts 49 to 52 on rows 0, 4, 8 and 12, and pattern 1 puts 54 to 57 there.
            m.patterns[p].at(row, 0) = {static_cast<uint8_t>(49 + p * 5 + row / 4), 1, 0, 0, 0};
            // Offset by two rows, so the last entry lands on row 14 of 16, with 37 + 12 / 2 = 43.
            m.patterns[p].at(row + 2, 1) = {static_cast<uint8_t>(37 + row / 2), 2, 0, 0, 0};
        }
    }
    std::vector<int16_t> saw, square;
    for (int i = 0; i < 64; ++i) {
        // Runs from -128 at i = 0 to 124 at i = 63, within the signed 8-bit range.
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
    // Adding an instrument may move the earlier ones, so lead must not be used from here on.
    xm::Instrument& bass = m.instruments.emplace_back();
    bass.name = "bass";
    bass.samples.push_back(xm::Sample::make8(square));
    bass.samples.back().loop = xm::Loop::ping_pong;
    bass.samples.back().loop_length = 64;
    return xm::build(m);
}

const std::vector<TestModule>& test_modules() {
    // Built once, on the first call; later calls return the same list without reading the file
    // again.
    static const std::vector<TestModule> modules = {
        {"quendarel", read_file(SONG_FILE)},
        {"every_command_linear", fixture::build_file(fixture::every_command_song(true))},
        {"every_command_amiga", fixture::build_file(fixture::every_command_song(false))},
        {"named", named_module()},
    };
    return modules;
}

std::vector<int16_t> reference_render(const std::vector<uint8_t>& bytes, int32_t rate, int32_t frames) {
    // Two values per frame, zeroed first, so a module that fails to load still returns a
    // full-length buffer of silence.
    std::vector<int16_t> out(2 * static_cast<size_t>(frames), 0);
    // mix_rate is shared state, so it is put back before returning.
    const int32_t saved_rate = mix_rate;
    mix_rate = rate;
    // song_render_end runs only after a successful begin, whereas module_free runs on either path.
    if (module_load(bytes.data(), static_cast<int32_t>(bytes.size())) == 1 && song_render_begin(module_song())) {
        song_render(module_song(), out.data(), frames);
        song_render_end(module_song());
    }
    module_free();
    mix_rate = saved_rate;
    return out;
}

#ifdef HAVE_TIMELINE
int64_t reference_pass_frames(const std::vector<uint8_t>& bytes, int64_t max_frames) {
    const int32_t saved_rate = mix_rate;
    mix_rate = 44100;
    // Stays -1 when the module does not load.
    int64_t frames = -1;
    if (module_load(bytes.data(), static_cast<int32_t>(bytes.size())) == 1) frames = measure_pass(module_song(), max_frames);
    module_free();
    mix_rate = saved_rate;
    return frames;
}
#endif
