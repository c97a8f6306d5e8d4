// The embedded logo: it is what the generator makes, follows the palette rules, and fits the visible banner.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/intro.h"
#include "app/logo.h"
#include "assets/assets.h"
#include "tools/logo/logo_art.h"

namespace {

// The record the embedded logo is converted into.
IntroState intro;

TEST(LogoAsset, GeneratorReproducesTheEmbeddedBytes) {
    ASSERT_EQ(logo_palette_size, LOGO_PALETTE_BYTES);
    ASSERT_EQ(logo_pixels_size, LOGO_PIXEL_BYTES);
    std::vector<unsigned char> palette(LOGO_PALETTE_BYTES), pixels(LOGO_PIXEL_BYTES);
    generate_logo(palette.data(), pixels.data());
    int palette_differences = 0, pixel_differences = 0;
    for (int i = 0; i < LOGO_PALETTE_BYTES; i++) palette_differences += palette[i] != logo_palette[i];
    for (int i = 0; i < LOGO_PIXEL_BYTES; i++) pixel_differences += pixels[i] != logo_pixels[i];
    EXPECT_EQ(palette_differences, 0) << "regenerate with: cmake --build build --target logo_assets";
    EXPECT_EQ(pixel_differences, 0) << "regenerate with: cmake --build build --target logo_assets";
}

TEST(LogoAsset, ConvertsToKeyBackgroundAndUnsaturatedLogoColours) {
    convert_logo_palette(intro);
    EXPECT_EQ(intro.logo.palette_colours[0], 0xFF000000u);
    for (int i = 1; i < 256; i++) {
        // Channels 1..127 in the asset: never the key, and doubling never clips.
        for (int c = 0; c < 3; c++) {
            const int channel = logo_palette[3 * i + c];
            ASSERT_GE(channel, 1) << "entry " << i;
            ASSERT_LE(channel, 127) << "entry " << i;
            ASSERT_EQ(int(intro.logo.palette_colours[i] >> (8 * c) & 0xFF), 2 * channel) << "entry " << i;
        }
        ASSERT_EQ(intro.logo.palette_colours[i] >> 24, 0x23u) << "entry " << i;
    }
    for (int k = 0; k < 262144; k++) ASSERT_EQ(intro.logo.pixel_indices[k], int32_t(logo_pixels[k])) << "pixel " << k;
    EXPECT_EQ(intro.logo.pixel_indices[262144], 0);
}

TEST(LogoAsset, LettersFillMostOfTheVisibleBannerAndStayInsideIt) {
    // The banner lies 2 units in front of the eye; with a 65 degree field of view at 4:3 its visible half-width
    // is 2 tan(32.5 deg) 4/3 = 1.70, less than the quad's half-width of 1.89 to 2.01. The widest quad shows
    // the narrowest part of the texture.
    const double pi = std::acos(-1.0);
    const double visible = 2.0 * std::tan(32.5 * pi / 180.0) * 4.0 / 3.0;
    const double shown = visible / 2.01;  // share of the texture width on screen
    const double first_shown = 1024 * (0.5 - shown / 2), last_shown = 1024 * (0.5 + shown / 2);

    int left = 1024, right = -1, top = 256, bottom = -1;
    long logo = 0;
    for (int row = 0; row < 256; row++) {
        for (int column = 0; column < 1024; column++) {
            if (logo_pixels[row * 1024 + column] == 0) continue;
            logo++;
            left = std::min(left, column);
            right = std::max(right, column);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    }
    // Texture column c shows source column c + 1.
    EXPECT_GT(left - 1, first_shown + 2);
    EXPECT_LT(right - 1, last_shown - 2);
    EXPECT_GT(right - left, 0.85 * (last_shown - first_shown));
    // Border rows stay background, so repeat-wrapped filtering cannot pull one edge onto the other.
    EXPECT_GE(top, 4);
    EXPECT_LE(bottom, 251);
    EXPECT_GT(bottom - top, 128);
    EXPECT_GT(logo, 262144 / 5);
}

}  // namespace
