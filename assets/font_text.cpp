// The embedded font and scroll text (placeholder).
#include "assets/assets.h"

const char* const font_data[4096] = {nullptr};
const char* const scroll_text_segments[8] = {"", "", "", "", "", "", "", ""};
