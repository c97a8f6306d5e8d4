// The built-in scroll text and the font: the segments' framing and glyphs, upper-casing, and the font table.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/intro.h"
#include "app/scroller.h"
#include "assets/assets.h"

namespace {

// The record the scroll text and the font are read into.
IntroState intro;

size_t leading_spaces(const std::string& text) {
    size_t count = 0;
    while (count < text.size() && text[count] == ' ') ++count;
    return count;
}

size_t trailing_spaces(const std::string& text) {
    size_t count = 0;
    while (count < text.size() && text[text.size() - 1 - count] == ' ') ++count;
    return count;
}

bool has_glyph_and_is_allowed(char character) {
    return character == ' ' || character == '!' || character == '+' || character == '-' || character == '.' ||
           (character >= '0' && character <= '9') || (character >= 'A' && character <= 'Z');
}

// The segments' lengths are checked where they are written (assets/scroll_text.cpp, at compile time); here the
// spaces that pace the scroller between them, how each begins and ends, and that the font can draw them.
TEST(ScrollText, SegmentsAreFramedAndUseOnlyGlyphsTheFontHas) {
    struct Segment {
        size_t leading;
        size_t trailing;
        const char* begins;
        const char* ends;  // before the trailing spaces
    };
    const Segment segments[8] = {
        {0, 8, "-------------------- ", "..."},
        {0, 5, "", "---"},
        {0, 11, "", "---"},
        {0, 6, "", "--VOSTRELL + OMBRISK--"},
        {0, 5, "", ""},
        {0, 5, "", ""},
        {0, 6, "", ""},
        {7, 11, "", "...."},
    };
    for (int index = 0; index < 8; ++index) {
        const std::string segment = scroll_text_segments[index];
        const Segment& want = segments[index];
        EXPECT_EQ(leading_spaces(segment), want.leading) << "segment " << index + 1;
        EXPECT_EQ(trailing_spaces(segment), want.trailing) << "segment " << index + 1;
        EXPECT_EQ(segment.compare(0, std::strlen(want.begins), want.begins), 0) << "segment " << index + 1;
        const std::string body = segment.substr(0, segment.size() - trailing_spaces(segment));
        const size_t end_length = std::strlen(want.ends);
        ASSERT_GE(body.size(), end_length);
        EXPECT_EQ(body.compare(body.size() - end_length, end_length, want.ends), 0) << "segment " << index + 1;
        for (char character : segment) {
            EXPECT_TRUE(has_glyph_and_is_allowed(character))
                << "segment " << index + 1 << " holds '" << character << "'";
        }
    }

    // The release names the intro, its makers and a date; the text credits the makers as the
    // start-up caption names them.
    const std::string release = scroll_text_segments[1];
    EXPECT_NE(release.find("---QUENDAREL---"), std::string::npos);
    EXPECT_NE(release.find("VOSTRELL"), std::string::npos);
    EXPECT_NE(release.find("OMBRISK"), std::string::npos);
    EXPECT_NE(release.find("---2026-12-17---"), std::string::npos);
}

TEST(ScrollText, GreetsNineProjectsBetweenTripleHyphens) {
    std::string greetings = scroll_text_segments[2];
    greetings.resize(greetings.size() - trailing_spaces(greetings));
    const size_t first = greetings.find("---");
    ASSERT_NE(first, std::string::npos);
    int names = 0;
    size_t at = first + 3;
    while (at < greetings.size()) {
        const size_t next = greetings.find("---", at);
        ASSERT_NE(next, std::string::npos) << "a name is not closed by ---";
        EXPECT_GT(next, at) << "an empty name";
        ++names;
        at = next + 3;
    }
    EXPECT_EQ(names, 9);
}

TEST(ScrollText, BuiltTextIsTheSegmentsInOrder) {
    std::string segments;
    for (const char* segment : scroll_text_segments) segments += segment;
    intro.scroll_text = "left over";
    build_scroll_text(intro);
    EXPECT_EQ(intro.scroll_text, segments);
}

TEST(ScrollText, UpperCasingChangesOnlyLowerCaseLetters) {
    struct Case {
        std::string text;
        std::string upper;
    };
    const Case cases[] = {
        {"abc xyz", "ABC XYZ"},
        {"QUENDAREL 2026-12-17!", "QUENDAREL 2026-12-17!"},
        {"Mixed Case.", "MIXED CASE."},
        // Neighbours of the a..z range and bytes outside ASCII are left alone.
        {"`{@[", "`{@["},
        {std::string("\xe9\xe0\xff", 3), std::string("\xe9\xe0\xff", 3)},
        {"", ""},
    };
    for (const Case& test_case : cases) {
        std::string text = test_case.text;
        upper_case(text);
        EXPECT_EQ(text, test_case.upper) << "from \"" << test_case.text << "\"";
    }
}

std::string glyph_rows(int glyph) {
    std::string rows;
    for (int row = 1; row <= 8; ++row) {
        if (row > 1) rows += ' ';
        for (int column = 1; column <= 8; ++column) {
            rows += static_cast<char>('0' + intro.font_table.values[(glyph - 1) * 64 + (row - 1) * 8 + column]);
        }
    }
    return rows;
}

TEST(Font, GivenGlyphsAreExact) {
    intro.font_table = FontTable{};
    read_font(intro);
    struct Case {
        char character;
        const char* rows;
    };
    const Case cases[] = {
        {' ', "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"},
        {'!', "00011100 00011100 00011100 00011100 00000000 00011100 00011100 00011100"},
        {'-', "00000000 00000000 00000000 11111111 11111111 00000000 00000000 00000000"},
        {'.', "00000000 00000000 00000000 00000000 00000000 00000000 00011000 00011000"},
        {'A', "01111110 11100111 11111111 11100111 11100111 11100111 11100111 11100111"},
    };
    for (const Case& test_case : cases) {
        EXPECT_EQ(glyph_rows(test_case.character - 31), test_case.rows) << "glyph '" << test_case.character << "'";
    }
}

TEST(Font, TableHoldsOnlyZeroAndOneAndEveryVisibleGlyphHasCells) {
    intro.font_table = FontTable{};
    intro.font_table.values[0] = 7;  // index 0 is not part of the table and must stay untouched
    read_font(intro);
    EXPECT_EQ(intro.font_table.values[0], 7);
    for (int glyph = 1; glyph <= 64; ++glyph) {
        int lit = 0;
        for (int index = (glyph - 1) * 64 + 1; index <= glyph * 64; ++index) {
            const int32_t value = intro.font_table.values[index];
            ASSERT_TRUE(value == 0 || value == 1) << "index " << index;
            lit += intro.font_table.values[index];
        }
        if (glyph == 1) {
            EXPECT_EQ(lit, 0) << "the space";
        } else {
            EXPECT_GT(lit, 0) << "glyph for '" << static_cast<char>(glyph + 31) << "' is empty";
        }
    }
    // Distinct glyphs for the characters the text uses, so no letter was copied over another.
    const std::string used = " !+-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (size_t i = 0; i < used.size(); ++i) {
        for (size_t j = i + 1; j < used.size(); ++j) {
            EXPECT_NE(glyph_rows(used[i] - 31), glyph_rows(used[j] - 31)) << used[i] << " and " << used[j];
        }
    }
}

}  // namespace
