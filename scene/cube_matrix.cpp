// draw_cube_matrix (placeholder).
#include "scene/scene.h"

void draw_cube_matrix() {}
