// The glyph feed: scroll_step's timing, the columns it feeds, text wrap-around and load_glyph.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/intro.h"
#include "app/scroller.h"

namespace {

// The record the scroller under test feeds: allocated once, set up again by every test.
IntroState intro;

// The glyphs the text below uses, rows top first, written out here independently of the embedded font.
const char* const glyph_a[8] = {"01111110", "11100111", "11111111", "11100111",
                                "11100111", "11100111", "11100111", "11100111"};
const char* const glyph_bang[8] = {"00011100", "00011100", "00011100", "00011100",
                                   "00000000", "00011100", "00011100", "00011100"};
const char* const glyph_hyphen[8] = {"00000000", "00000000", "00000000", "11111111",
                                     "11111111", "00000000", "00000000", "00000000"};
const char* const glyph_dot[8] = {"00000000", "00000000", "00000000", "00000000",
                                  "00000000", "00000000", "00011000", "00011000"};
const char* const glyph_space[8] = {"00000000", "00000000", "00000000", "00000000",
                                    "00000000", "00000000", "00000000", "00000000"};
const std::string blank_column = "00000000";

// Column c (1..8) of a glyph as the matrix holds it: rows 1..8 top to bottom.
std::string glyph_column_of(const char* const rows[8], int c) {
    std::string column;
    for (int r = 0; r < 8; ++r) column += rows[r][c - 1];
    return column;
}

// The nine columns one character takes: its eight glyph columns, left first, then the spacing column.
void append_character(std::vector<std::string>& columns, const char* const rows[8]) {
    for (int c = 1; c <= 8; ++c) columns.push_back(glyph_column_of(rows, c));
    columns.push_back(blank_column);
}

std::string matrix_column(int column) {
    std::string bits;
    for (int row = 1; row <= matrix_rows; ++row) bits += static_cast<char>('0' + intro.cells.cell_on[column][row]);
    return bits;
}

class ScrollFeed : public ::testing::Test {
protected:
    void SetUp() override {
        if (!intro.cells.cell_on) allocate_cell_matrix(intro);
        init_cell_matrix(intro);
        read_font(intro);
        intro.scroll_text = "A";
        intro.scroll_offset = 0.0;
        intro.text_position = 1;
        intro.glyph_buffer = GlyphBuffer{{}, 1};
    }

    // One step that is sure to shift exactly one column (the offset is well below -1.0 after it).
    static std::string shift_once() {
        intro.scroll_offset = -2.0;
        scroll_step(intro, 0.0);
        return matrix_column(matrix_columns);
    }
};

// Row 8 of every column holds its own column number, so cell_on[1][8] - 1 counts the shifts done
// (until 299 of them); the fed columns bring only 0 and 1.
void mark_columns() {
    for (int column = 1; column <= matrix_columns; ++column) intro.cells.cell_on[column][8] = column;
}
int columns_moved() { return intro.cells.cell_on[1][8] - 1; }

TEST_F(ScrollFeed, FramesMoveTheOffsetAndShiftAtMostOneColumn) {
    intro.scroll_text = " ";
    mark_columns();
    struct Frame {
        double seconds;
        double offset_after;
        int moved_after;
    };
    // Frame times are exact binary fractions, so every offset below is exact.
    const Frame frames[] = {
        {0.0, 0.0, 0},    // first frame: nothing moves
        {0.5, -14.0, 1},  // -15.0 shifts once and keeps the rest as backlog
        {0.0, -13.0, 2},  // catching up, one column per frame
        {0.0, -12.0, 3},        {0.0, -11.0, 4}, {0.0, -10.0, 5}, {0.0, -9.0, 6},
        {0.0, -8.0, 7},         {0.0, -7.0, 8},  {0.0, -6.0, 9},  {0.0, -5.0, 10},
        {0.0, -4.0, 11},        {0.0, -3.0, 12}, {0.0, -2.0, 13}, {0.0, -1.0, 14},  // the last column of the backlog
        {0.0, -1.0, 14},                                                            // exactly -1.0 does not shift
        {0.03125, -0.9375, 15},  // 30 columns per second: -0.9375 per 1/32 s gives -1.9375, a shift
        {0.0, -0.9375, 15},      // a frame of no time moves nothing
        {0.25, -7.4375, 16},     // -8.4375 still shifts only once
        {0.03125, -7.375, 17},   // with short frames the backlog shrinks by 1 - 0.9375 per frame
    };
    int index = 0;
    for (const Frame& frame : frames) {
        scroll_step(intro, frame.seconds);
        EXPECT_EQ(intro.scroll_offset, frame.offset_after) << "frame " << index;
        EXPECT_EQ(columns_moved(), frame.moved_after) << "frame " << index;
        ++index;
    }
}

TEST_F(ScrollFeed, ShiftMovesEveryColumnOnePlaceAndDropsColumnOne) {
    for (int column = 1; column <= matrix_columns; ++column) {
        for (int row = 1; row <= matrix_rows; ++row) intro.cells.cell_on[column][row] = column * 10 + row;
    }
    intro.glyph_buffer.glyph_column = 9;  // the spacing column: the fed column is blank
    shift_once();
    for (int column = 1; column < matrix_columns; ++column) {
        for (int row = 1; row <= matrix_rows; ++row) {
            ASSERT_EQ(intro.cells.cell_on[column][row], (column + 1) * 10 + row)
                << "column " << column << " row " << row;
        }
    }
    EXPECT_EQ(matrix_column(matrix_columns), blank_column);
    // Row and column 0 are outside the matrix and never written.
    for (int column = 0; column <= matrix_columns; ++column) EXPECT_EQ(intro.cells.cell_on[column][0], 0);
    for (int row = 0; row <= matrix_rows; ++row) EXPECT_EQ(intro.cells.cell_on[0][row], 0);
}

TEST_F(ScrollFeed, FedColumnDependsOnGlyphColumn) {
    struct Case {
        int glyph_column;
        std::string fed;
    };
    // Glyph bits chosen so that every glyph column has its own pattern; column 9 is the spacing
    // column and stays blank although the buffer is full of ones.
    const Case cases[] = {{1, "10000001"}, {2, "01000001"}, {5, "00001001"}, {8, "00000001"}, {9, "00000000"}};
    for (const Case& test_case : cases) {
        for (int c = 1; c <= 8; ++c) {
            for (int r = 1; r <= 8; ++r) intro.glyph_buffer.glyph_bits[c][r] = (r == c || r == 8) ? 1 : 0;
        }
        if (test_case.glyph_column == 9) {
            for (int c = 1; c <= 8; ++c) {
                for (int r = 1; r <= 8; ++r) intro.glyph_buffer.glyph_bits[c][r] = 1;
            }
        }
        intro.glyph_buffer.glyph_column = test_case.glyph_column;
        EXPECT_EQ(shift_once(), test_case.fed) << "glyph column " << test_case.glyph_column;
        EXPECT_EQ(intro.glyph_buffer.glyph_column, test_case.glyph_column == 9 ? 1 : test_case.glyph_column + 1);
    }
}

TEST_F(ScrollFeed, TextIsFedAsNineColumnsPerCharacterAndRepeats) {
    intro.scroll_text = "A! -.";
    std::vector<std::string> expected(9, blank_column);  // the empty buffer at start feeds 9 blanks
    append_character(expected, glyph_a);
    append_character(expected, glyph_bang);
    append_character(expected, glyph_space);
    append_character(expected, glyph_hyphen);
    append_character(expected, glyph_dot);
    append_character(expected, glyph_a);  // after the last character the first comes again, no gap
    append_character(expected, glyph_bang);

    for (size_t step = 0; step < expected.size(); ++step) {
        ASSERT_EQ(shift_once(), expected[step]) << "step " << step + 1;
        // Character k is loaded by step 9 * k, and the position wraps after the fifth.
        if ((step + 1) % 9 == 0) {
            EXPECT_EQ(intro.text_position, static_cast<int>((step + 1) / 9 % 5 + 1)) << "step " << step + 1;
        }
    }
    // The earliest text lies nearest column 1: the first character's left column, fed at step 10,
    // has moved back by the steps after it.
    const int after = static_cast<int>(expected.size()) - 10;
    EXPECT_EQ(matrix_column(matrix_columns - after), glyph_column_of(glyph_a, 1));
}

TEST_F(ScrollFeed, BuiltTextWrapsAfterItsLastCharacter) {
    build_scroll_text(intro);
    ASSERT_EQ(intro.scroll_text.size(), 531u);
    for (int step = 1; step <= 9 * 531; ++step) shift_once();
    EXPECT_EQ(intro.text_position, 1);  // character 531 has just been loaded
    for (int step = 1; step <= 9; ++step) shift_once();
    EXPECT_EQ(intro.text_position, 2);
    // The first character again ("-") is in the buffer.
    for (int c = 1; c <= 8; ++c) {
        std::string column;
        for (int r = 1; r <= 8; ++r) column += static_cast<char>('0' + intro.glyph_buffer.glyph_bits[c][r]);
        EXPECT_EQ(column, glyph_column_of(glyph_hyphen, c)) << "column " << c;
    }
}

TEST_F(ScrollFeed, CharactersWithoutGlyphAndEmptyTextFeedBlankColumns) {
    const std::string texts[] = {
        std::string("a`{|}~\x7f", 7),
        std::string("\x01\x1f\x80\xe9\xff", 5),
        std::string(),
    };
    for (const std::string& text : texts) {
        SetUp();
        intro.scroll_text = text;
        const size_t steps = 9 * (text.size() + 2);
        for (size_t step = 1; step <= steps; ++step) {
            ASSERT_EQ(shift_once(), blank_column) << "text of " << text.size() << " characters, step " << step;
        }
        EXPECT_GE(intro.text_position, 1);
        EXPECT_LE(intro.text_position, static_cast<int>(text.empty() ? 1 : text.size()));
    }
}

TEST(LoadGlyph, TransposesTheFontTableIntoColumns) {
    struct Case {
        int glyph;
        int row;
        int column;
    };
    // One lit value per case; the first and last glyph and the corners of a glyph catch an
    // off-by-one in the index arithmetic, and row != column catches a missing transposition.
    const Case cases[] = {{1, 1, 1}, {1, 8, 8}, {2, 1, 1}, {34, 2, 7}, {34, 7, 2}, {64, 1, 8}, {64, 8, 1}, {64, 8, 8}};
    for (const Case& test_case : cases) {
        intro.font_table = FontTable{};
        intro.font_table.values[(test_case.glyph - 1) * 64 + (test_case.row - 1) * 8 + test_case.column] = 1;
        intro.glyph_buffer.glyph_column = 7;
        load_glyph(intro, test_case.glyph);
        EXPECT_EQ(intro.glyph_buffer.glyph_column, 1);
        for (int c = 1; c <= 8; ++c) {
            for (int r = 1; r <= 8; ++r) {
                EXPECT_EQ(intro.glyph_buffer.glyph_bits[c][r], (c == test_case.column && r == test_case.row) ? 1 : 0)
                    << "glyph " << test_case.glyph << " lit at row " << test_case.row << " column " << test_case.column
                    << ", buffer column " << c << " row " << r;
            }
        }
    }
}

TEST(CellMatrix, CellsAreLaidOutAlongZWithRowsAlongY) {
    if (!intro.cells.cell_on) allocate_cell_matrix(intro);
    intro.cells.cell_on[5][3] = 1;
    init_cell_matrix(intro);
    struct Case {
        int column;
        int row;
        double y;
        double z;
    };
    const Case cases[] = {{1, 1, -3.5, -149.5}, {1, 8, 3.5, -149.5},   {150, 4, -0.5, -0.5},
                          {151, 5, 0.5, 0.5},   {300, 1, -3.5, 149.5}, {300, 8, 3.5, 149.5}};
    for (const Case& test_case : cases) {
        EXPECT_EQ(intro.cells.cell_x[test_case.column][test_case.row], 0.0);
        EXPECT_EQ(intro.cells.cell_y[test_case.column][test_case.row], test_case.y);
        EXPECT_EQ(intro.cells.cell_z[test_case.column][test_case.row], test_case.z);
    }
    EXPECT_EQ(intro.cells.cell_on[5][3], 0);
}

// A record of its own, prepared as start-up prepares the intro's, begins as the intro does: its empty glyph
// buffer feeds eight blank columns and the spacing column, then the text's first character ("-") follows.
TEST(IntroStateScroller, AFreshRecordStartsTheTextAfterNineBlankColumns) {
    IntroState fresh;
    allocate_cell_matrix(fresh);
    init_cell_matrix(fresh);
    build_scroll_text(fresh);
    read_font(fresh);
    EXPECT_EQ(fresh.scroll_offset, 0.0);

    std::vector<std::string> expected(9, blank_column);
    append_character(expected, glyph_hyphen);
    for (size_t step = 0; step < expected.size(); ++step) {
        fresh.scroll_offset = -2.0;
        scroll_step(fresh, 0.0);
        std::string fed;
        for (int row = 1; row <= matrix_rows; ++row)
            fed += static_cast<char>('0' + fresh.cells.cell_on[matrix_columns][row]);
        EXPECT_EQ(fed, expected[step]) << "step " << step + 1;
    }
    // The second character was loaded as the first one's spacing column went in.
    EXPECT_EQ(fresh.text_position, 3);
}

}  // namespace
