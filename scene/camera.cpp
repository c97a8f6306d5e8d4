// place_camera (placeholder).
#include "scene/scene.h"

void place_camera() {}
