// Centring the 800 x 600 window: half the difference, rounded to nearest with halves to even.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include "app/display.h"

namespace {

struct CentringCase {
    int32_t screen;
    int32_t window;
    int32_t origin;
};

TEST(CentredOrigin, RoundsHalvesToEven) {
    const CentringCase cases[] = {
        {1366, 800, 283},                    // 566 / 2, exact
        {768, 600, 84},                      // 168 / 2, exact
        {1365, 800, 282},                    // 282.5 goes down to even
        {1367, 800, 284},                    // 283.5 goes up to even
        {769, 600, 84},                      // 84.5 goes down to even
        {771, 600, 86},                      // 85.5 goes up to even
        {800, 800, 0},     {640, 800, -80},  // smaller screen: partly off-screen, not clamped
        {799, 800, 0},                       // -0.5 rounds to even, 0
        {797, 800, -2},                      // -1.5 rounds to even, -2
        {1920, 1024, 448},
    };
    for (const CentringCase& c : cases)
        EXPECT_EQ(centred_origin(c.screen, c.window), c.origin) << c.screen << " - " << c.window;
}

}  // namespace
