// Logo palette, texture image and upload (placeholder).
#include "app/logo.h"

uint32_t palette_colours[256];
int32_t pixel_indices[262145];
uint32_t texture_pixels[262144];

void convert_logo_palette() {}
void build_logo_texture() {}
void upload_logo_texture() {}
