// Palette conversion and the flipped, one-ahead texture layout.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cstdint>

#include "app/intro.h"
#include "app/logo.h"

namespace {

// The record whose logo buffers the tests fill and convert.
IntroState intro;

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

TEST(LogoPalette, EntriesBecomeKeyOrDoubledColourWithAlpha35) {
    struct Case {
        uint8_t r, g, b;
        uint32_t expected;
    };
    const Case cases[] = {
        {255, 0, 0, 0xFF000000u},  // one zero channel is enough for the key
        {0, 0, 0, 0xFF000000u},
        {0, 200, 200, 0xFF000000u},
        {90, 90, 0, 0xFF000000u},
        {1, 1, 1, rgba(2, 2, 2, 0x23)},
        {128, 127, 200, rgba(255, 254, 255, 0x23)},  // doubling saturates at 255
        {255, 255, 255, rgba(255, 255, 255, 0x23)},
        {10, 64, 127, rgba(20, 128, 254, 0x23)},  // channel order: red low byte, blue third
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert_palette_entry(c.r, c.g, c.b), c.expected)
            << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
    }
}

// A source image whose every pixel can be told from its neighbours, and a palette that maps an index to a
// recognisable value; entry 0 maps to a value no other entry gives.
class LogoLayout : public ::testing::Test {
protected:
    static constexpr uint32_t ENTRY_ZERO = 0xDEADBEEFu;
    static int source(int row, int column) { return (row * 31 + column * 7) % 255 + 1; }
    void SetUp() override {
        intro.logo.palette_colours[0] = ENTRY_ZERO;
        for (int i = 1; i < 256; i++) intro.logo.palette_colours[i] = 0x1000u + uint32_t(i);
        for (int row = 0; row < 256; row++) {
            for (int column = 0; column < 1024; column++)
                intro.logo.pixel_indices[row * 1024 + column] = source(row, column);
        }
        intro.logo.pixel_indices[262144] = 0;
        build_logo_texture(intro);
    }
    static uint32_t texel(int row, int column) { return intro.logo.texture_pixels[row * 1024 + column]; }
    static uint32_t colour_of(int row, int column) { return intro.logo.palette_colours[source(row, column)]; }
};

TEST_F(LogoLayout, RowsAreFlippedAndColumnsReadOneAhead) {
    struct Case {
        int row, column;          // texture position
        int src_row, src_column;  // source pixel it must show
    };
    const Case cases[] = {
        {255, 0, 0, 1},      {255, 500, 0, 501},   {255, 1022, 0, 1023}, {255, 1023, 1, 0},
        {0, 0, 255, 1},      {0, 1022, 255, 1023}, {1, 1023, 255, 0},    {100, 0, 155, 1},
        {100, 1023, 156, 0}, {128, 640, 127, 641}, {254, 1023, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texel(c.row, c.column), colour_of(c.src_row, c.src_column))
            << "texture row " << c.row << " column " << c.column;
    }
}

TEST_F(LogoLayout, LastTexelOfRowZeroTakesTheExtraZeroEntry) {
    EXPECT_EQ(texel(0, 1023), ENTRY_ZERO);
    // Every other texel comes from a real source pixel, none of which uses entry 0 here.
    int zero_texels = 0;
    for (int i = 0; i < 262144; i++) zero_texels += intro.logo.texture_pixels[i] == ENTRY_ZERO;
    EXPECT_EQ(zero_texels, 1);
}

TEST_F(LogoLayout, ColumnZeroOfASourceRowAppearsOneRowUpAtTheRightEdge) {
    for (int r = 1; r < 256; r++) {
        ASSERT_EQ(texel(r, 1023), colour_of(256 - r, 0)) << "texture row " << r;
        ASSERT_EQ(texel(r, 0), colour_of(255 - r, 1)) << "texture row " << r;
    }
}

}  // namespace
