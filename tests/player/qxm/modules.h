// Modules the qxm tests render (the reference renders of the module interface are in tests/support).
// SPDX-License-Identifier: Zlib
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/qxm.h"

struct TestModule {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The intro's song, the every-command song with linear and with Amiga periods, and a short named song.
const std::vector<TestModule>& test_modules();
// A small module whose name, tracker, instruments and samples carry names (with trailing blanks).
std::vector<uint8_t> named_module();

// A context that closes itself.
struct Closer {
    void operator()(qxm_context* context) const { qxm_close(context); }
};
using Context = std::unique_ptr<qxm_context, Closer>;

// Opens bytes at rate in the playback given (the intro's by default); a failure to open or to choose the
// playback fails the test that asked.
inline Context open(const std::vector<uint8_t>& bytes, int32_t rate, qxm_playback playback = QXM_PLAYBACK_INTRO) {
    qxm_error error{};
    Context context(qxm_open_memory(bytes.data(), bytes.size(), rate, &error));
    EXPECT_NE(context, nullptr) << error.message;
    if (context != nullptr) {
        EXPECT_EQ(qxm_set_playback(context.get(), playback), QXM_OK) << qxm_last_error(context.get());
    }
    return context;
}
