// The embedded module (placeholder: no song yet).
#include "assets/assets.h"

const unsigned char module_data[1] = {0};
const int32_t module_data_size = 0;
