// draw_logo_banner (placeholder).
#include "scene/scene.h"

void draw_logo_banner() {}
