// Scroll text, font and cell matrix: feeding the text into the matrix one glyph column at a time.
// SPDX-License-Identifier: Zlib
#include "app/scroller.h"

#include <cstdlib>

#include "app/intro.h"
#include "assets/assets.h"
#include "platform/process.h"

namespace {

// Glyph number for one character of the text. Characters without a glyph (control characters, the
// codes 96 and 123..127 that upper-casing leaves alone, and bytes above 127) show as a space.
int32_t glyph_for(char character) {
    int32_t code = static_cast<unsigned char>(character);
    if (code < 32 || code > 95) return 1;
    return code - 31;
}

// One zero-filled [column 0..300][row 0..8] array. Without the matrix there is nothing to show, so a
// refused allocation ends the program with status -1, silently like every other failure of the intro.
template <typename T>
T (*allocate_columns())
[9] {
    void* block = std::calloc(static_cast<size_t>(matrix_columns) + 1, sizeof(T[9]));
    if (!block) platform_exit(-1);
    return static_cast<T(*)[9]>(block);
}

void free_cell_arrays(CellArrays& cells) {
    std::free(cells.cell_x);
    std::free(cells.cell_y);
    std::free(cells.cell_z);
    std::free(cells.cell_on);
    cells.cell_x = nullptr;
    cells.cell_y = nullptr;
    cells.cell_z = nullptr;
    cells.cell_on = nullptr;
}

}  // namespace

CellArrays::~CellArrays() { free_cell_arrays(*this); }

void allocate_cell_matrix(IntroState& state) {
    CellArrays& cells = state.cells;
    free_cell_arrays(cells);
    cells.cell_x = allocate_columns<double>();
    cells.cell_y = allocate_columns<double>();
    cells.cell_z = allocate_columns<double>();
    cells.cell_on = allocate_columns<int32_t>();
}

CellMatrix cell_matrix(const IntroState& state) {
    const CellArrays& cells = state.cells;
    return {matrix_columns, matrix_rows, cells.cell_x, cells.cell_y, cells.cell_z, cells.cell_on};
}

void init_cell_matrix(IntroState& state) {
    double(*const cell_x)[9] = state.cells.cell_x;
    double(*const cell_y)[9] = state.cells.cell_y;
    double(*const cell_z)[9] = state.cells.cell_z;
    int32_t(*const cell_on)[9] = state.cells.cell_on;
    double y = -(matrix_rows - 1) / 2.0;
    for (int32_t row = 1; row <= matrix_rows; ++row) {
        double z = -(matrix_columns - 1) / 2.0;
        for (int32_t column = 1; column <= matrix_columns; ++column) {
            cell_x[column][row] = 0.0;
            cell_y[column][row] = y;
            cell_z[column][row] = z;
            cell_on[column][row] = 0;
            z += 1.0;
        }
        y += 1.0;
    }
}

void upper_case(std::string& text) {
    for (char& character : text) {
        if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 'a' + 'A');
    }
}

void build_scroll_text(IntroState& state) {
    std::string& scroll_text = state.scroll_text;
    scroll_text.clear();
    for (const char* segment : scroll_text_segments) scroll_text += segment;
    upper_case(scroll_text);
}

void read_font(IntroState& state) {
    FontTable& font_table = state.font_table;
    int32_t index = 1;
    for (const FontGlyph& glyph : font_data) {
        for (const char* row : glyph.rows) {
            for (int32_t column = 0; column < 8; ++column) font_table.values[index++] = row[column] - '0';
        }
    }
}

void load_glyph(IntroState& state, int32_t glyph) {
    const FontTable& font_table = state.font_table;
    GlyphBuffer& glyph_buffer = state.glyph_buffer;
    for (int32_t row = 1; row <= 8; ++row) {
        for (int32_t column = 1; column <= 8; ++column) {
            glyph_buffer.glyph_bits[column][row] = font_table.values[(glyph - 1) * 64 + (row - 1) * 8 + column];
        }
    }
    glyph_buffer.glyph_column = 1;
}

void scroll_step(IntroState& state, double seconds) {
    double& scroll_offset = state.scroll_offset;
    int32_t(*const cell_on)[9] = state.cells.cell_on;
    GlyphBuffer& glyph_buffer = state.glyph_buffer;
    const std::string& scroll_text = state.scroll_text;
    int32_t& text_position = state.text_position;
    scroll_offset = scroll_offset - 30.0 * seconds;
    if (!(scroll_offset < -1.0)) return;

    // Every column moves one place towards column 1; column 1's old content is dropped.
    for (int32_t row = 1; row <= matrix_rows; ++row) {
        for (int32_t column = 2; column <= matrix_columns; ++column) {
            cell_on[column - 1][row] = cell_on[column][row];
        }
    }
    // The new column enters at the far end: a glyph column, or blank for the spacing column.
    for (int32_t row = 1; row <= matrix_rows; ++row) {
        if (glyph_buffer.glyph_column >= 9) {
            cell_on[matrix_columns][row] = 0;
        } else {
            cell_on[matrix_columns][row] = glyph_buffer.glyph_bits[glyph_buffer.glyph_column][row];
        }
    }

    glyph_buffer.glyph_column += 1;
    if (glyph_buffer.glyph_column > 9) {
        if (scroll_text.empty()) {
            // Nothing to spell: the matrix keeps scrolling blank columns.
            load_glyph(state, 1);
        } else {
            // A position left beyond the end by a text that was replaced in the meantime starts over.
            if (text_position < 1 || text_position > static_cast<int32_t>(scroll_text.size())) text_position = 1;
            load_glyph(state, glyph_for(scroll_text[static_cast<size_t>(text_position) - 1]));
            text_position += 1;
            if (text_position > static_cast<int32_t>(scroll_text.size())) text_position = 1;
        }
    }

    // The shift moved every cell by -1.0 in z; the offset takes it back so the motion stays smooth.
    scroll_offset = scroll_offset + 1.0;
}
