// The scroll text of the cube scroller: eight parts that are appended in order, 531 characters in all.
#include "assets/assets.h"

namespace {

// Each part is a character array so its length is checked here, at compile time. Only the space,
// "!", "+", "-", ".", digits and capital letters are used: all of them have glyphs in the font.

// Opening: the group is back.
constexpr char part_1[] = "-------------------- VOSTRELL ARE BACK IN TOWN...        ";
// The release: title, makers and date, each framed by triple hyphens.
constexpr char part_2[] =
    "PROUDLY PRESENTING OUR BRAND NEW DEMO INTRO ---QUENDAREL--- PUBLISHED BY ---VOSTRELL AND OMBRISK--- "
    "ON ---2026-12-17---     ";
// Greetings to the nine open-source projects the intro is built on.
constexpr char part_3[] =
    "WARM GREETINGS GO OUT TO THE NINE OPEN SOURCE PROJECTS THIS LITTLE INTRO IS PROUDLY BUILT ON! "
    "---SDL---MESA---LINUX---DEBIAN---GCC---CMAKE---GOOGLETEST---WINE---FFMPEG---           ";
// For whom, and by which two groups.
constexpr char part_4[] = "MADE FOR ALL WHO STILL LOVE BIG CUBES AND SINE WAVES BY --VOSTRELL + OMBRISK--      ";
// Credits: code, music, logo.
constexpr char part_5[] = "CODE - OMBRISK     ";
constexpr char part_6[] = "SONG - VOSTRELL     ";
constexpr char part_7[] = "LOGO OMBRISK      ";
// Farewell.
constexpr char part_8[] = "       SEE YA....           ";

static_assert(sizeof(part_1) - 1 == 57 && sizeof(part_2) - 1 == 124 && sizeof(part_3) - 1 == 181 &&
                  sizeof(part_4) - 1 == 84 && sizeof(part_5) - 1 == 19 && sizeof(part_6) - 1 == 20 &&
                  sizeof(part_7) - 1 == 18 && sizeof(part_8) - 1 == 28,
              "a scroll-text part has the wrong length");

}  // namespace

const char* const scroll_text_segments[8] = {part_1, part_2, part_3, part_4, part_5, part_6, part_7, part_8};
