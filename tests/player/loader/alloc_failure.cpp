// Allocation failure during a load: every zero-filled allocation the player makes is failed in turn.
// This executable links with --wrap=calloc, so the player's calloc calls come here first.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "player/player.h"
#include "writers/xm_writer.h"

extern "C" void* __real_calloc(size_t count, size_t size);

namespace {
long calls_left = -1;  // calloc calls that still succeed; -1: all do
long calls_made = 0;
}  // namespace

extern "C" void* __wrap_calloc(size_t count, size_t size) {
    ++calls_made;
    if (calls_left == 0) return nullptr;
    if (calls_left > 0) --calls_left;
    return __real_calloc(count, size);
}

namespace {

// The 1.04 layout, and the 1.02 layout with an ADPCM sample (whose codes take an allocation of their own).
TEST(AllocationFailure, EveryFailedAllocationRefusesTheLoad) {
    for (const bool older_with_adpcm : {false, true}) {
        SCOPED_TRACE(older_with_adpcm ? "version 0x0102, ADPCM" : "version 0x0104");
        xm::Module m;
        m.channels = 2;
        m.orders = {0, 3};  // patterns 1..3 missing: made empty
        m.patterns.emplace_back(4).at(1, 1) = {49, 1, 0, 0, 0};
        m.instruments.resize(3);
        m.instruments[0].samples = {xm::Sample::make8({1, 2, 3}), xm::Sample::make16({4, 5})};
        m.instruments[2].samples = {xm::Sample::make8({6})};
        if (older_with_adpcm) {
            m.version = 0x0102;
            m.instruments[0].samples[0].adpcm = true;
        }
        const std::vector<uint8_t> file = xm::build(m);

        calls_made = 0;
        ASSERT_EQ(module_load(file.data(), static_cast<int32_t>(file.size())), 1);
        const long needed = calls_made;
        module_free();
        ASSERT_GT(needed, 8);

        for (long ok = 0; ok < needed; ++ok) {
            calls_left = ok;
            const int32_t loaded = module_load(file.data(), static_cast<int32_t>(file.size()));
            calls_left = -1;
            EXPECT_EQ(loaded, 0) << "allocation " << ok << " failed";
            EXPECT_EQ(module_song(), nullptr) << ok;
            const std::string reason = player_last_error();
            EXPECT_TRUE(reason == "out of memory" || reason == "the module could not be opened")
                << ok << ": " << reason;
        }
        ASSERT_EQ(module_load(file.data(), static_cast<int32_t>(file.size())), 1);
        module_free();
    }
}

}  // namespace
