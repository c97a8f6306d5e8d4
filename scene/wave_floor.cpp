// draw_wave_floor (placeholder).
#include "scene/scene.h"

void draw_wave_floor() {}
