// The scroller's data: scroll text, font, glyph buffer and the cell matrix that the cube renderer draws.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>
#include <string>

#include "scene/scene.h"

struct IntroState;

// These structures count from 1, as the scroller's arithmetic is written: columns 1..300 and rows 1..8
// of the matrix, font-table indices 1..4096, glyph numbers 1..64, glyph columns and rows 1..8 and
// positions 1..length in the text. Index 0 is allocated but never used; loops run from 1 to the count.
constexpr int32_t matrix_columns = 300;
constexpr int32_t matrix_rows = 8;

// The cell matrix: [column 0..300][row 0..8], zero-filled at allocation, null before it. cell_x, cell_y and
// cell_z hold each cell's centre in the strip's own frame (set once by init_cell_matrix); cell_on is 1 where
// a cube is drawn and is the only array that changes afterwards (only in scroll_step). The record owns the
// four blocks and frees them when it goes; it cannot be copied.
struct CellArrays {
    double (*cell_x)[9] = nullptr;
    double (*cell_y)[9] = nullptr;
    double (*cell_z)[9] = nullptr;
    int32_t (*cell_on)[9] = nullptr;

    CellArrays() = default;
    CellArrays(const CellArrays&) = delete;
    CellArrays& operator=(const CellArrays&) = delete;
    ~CellArrays();
};

// The font as 0/1 values: glyph g (1..64, character code - 31), row r (1..8, top first), column c
// (1..8, left first) is at values[(g - 1) * 64 + (r - 1) * 8 + c].
struct FontTable {
    int32_t values[4097];
};

// The glyph being fed into the matrix, transposed against the font table so that one glyph column is
// one first index: glyph_bits[column 1..8][row 1..8]. glyph_column is the column to feed next:
// 1..8 feed glyph cells, 9 feeds the blank spacing column, 10 asks for the next character.
struct GlyphBuffer {
    int32_t glyph_bits[9][9];
    int32_t glyph_column;
};

// The cell matrix as the cube renderer reads it: the four arrays of state.cells with matrix_columns and
// matrix_rows.
CellMatrix cell_matrix(const IntroState& state);

// Allocates the four zero-filled arrays of state.cells (freeing any it had); ends the process with status -1
// if memory is refused.
void allocate_cell_matrix(IntroState& state);
// Lays the cells out: cell_y = -3.5 + (row - 1), cell_z = -149.5 + (column - 1), cell_x = 0, all off.
void init_cell_matrix(IntroState& state);
// Turns a..z into A..Z in place; every other character, inside or outside ASCII, stays as it is.
void upper_case(std::string& text);
// state.scroll_text = the eight parts of the built-in text, appended, then a..z turned into capitals.
void build_scroll_text(IntroState& state);
// Fills state.font_table from the embedded font.
void read_font(IntroState& state);
// Copies glyph g (1..64) into state.glyph_buffer, transposed, and sets glyph_column to 1.
void load_glyph(IntroState& state, int32_t glyph);
// One frame of scrolling: moves scroll_offset by -30 columns per second of the frame's measured length
// (seconds, start to start) and shifts at most one column into the matrix when it falls below -1.0.
void scroll_step(IntroState& state, double seconds);
