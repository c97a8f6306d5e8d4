// The scroll text of the cube scroller: eight segments that are appended in order, 531 characters in all.
// SPDX-License-Identifier: Zlib
#include "assets/assets.h"

namespace {

// Each segment is a character array so its length is checked here, at compile time. Only the space,
// "!", "+", "-", ".", digits and capital letters are used: all of them have glyphs in the font.

// Opening: the group is back.
constexpr char segment_1[] = "-------------------- VOSTRELL ARE BACK IN TOWN...        ";
// The release: title, makers and date, each framed by triple hyphens.
constexpr char segment_2[] =
    "PROUDLY PRESENTING OUR BRAND NEW DEMO INTRO ---QUENDAREL--- PUBLISHED BY ---VOSTRELL AND OMBRISK--- "
    "ON ---2026-12-17---     ";
// Greetings to the nine open-source projects the intro is built on.
constexpr char segment_3[] =
    "WARM GREETINGS GO OUT TO THE NINE OPEN SOURCE PROJECTS THIS LITTLE INTRO IS PROUDLY BUILT ON! "
    "---SDL---MESA---LINUX---DEBIAN---GCC---CMAKE---GOOGLETEST---WINE---FFMPEG---           ";
// For whom, and by which two groups.
constexpr char segment_4[] = "MADE FOR ALL WHO STILL LOVE BIG CUBES AND SINE WAVES BY --VOSTRELL + OMBRISK--      ";
// Credits: code, music, logo.
constexpr char segment_5[] = "CODE - OMBRISK     ";
constexpr char segment_6[] = "SONG - VOSTRELL     ";
constexpr char segment_7[] = "LOGO OMBRISK      ";
// Farewell.
constexpr char segment_8[] = "       SEE YA....           ";

static_assert(sizeof(segment_1) - 1 == 57 && sizeof(segment_2) - 1 == 124 && sizeof(segment_3) - 1 == 181 &&
                  sizeof(segment_4) - 1 == 84 && sizeof(segment_5) - 1 == 19 && sizeof(segment_6) - 1 == 20 &&
                  sizeof(segment_7) - 1 == 18 && sizeof(segment_8) - 1 == 28,
              "a scroll-text segment has the wrong length");

}  // namespace

const char* const scroll_text_segments[8] = {segment_1, segment_2, segment_3, segment_4,
                                             segment_5, segment_6, segment_7, segment_8};
