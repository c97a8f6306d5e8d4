// Scroll text, font and cell matrix (placeholder).
#include "app/scroller.h"

const int32_t matrix_columns = 300;
const int32_t matrix_rows = 8;
double (*cell_x)[9] = nullptr;
double (*cell_y)[9] = nullptr;
double (*cell_z)[9] = nullptr;
int32_t (*cell_on)[9] = nullptr;
double scroll_offset = 0.0;
std::string scroll_text;
int32_t text_position = 1;

void allocate_cell_matrix() {}
void init_cell_matrix() {}
void build_scroll_text() {}
void read_font() {}
void load_glyph(int32_t) {}
void scroll_step() {}
