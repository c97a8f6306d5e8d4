// The embedded logo (placeholder: blank).
#include "assets/assets.h"

const unsigned char logo_palette[768] = {0};
const unsigned char logo_pixels[262144] = {0};
