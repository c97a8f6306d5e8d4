// The clock globals the scroller and the renderer read; the program defines them next to its frame loop.
#include "app/intro.h"

double scene_time = 0.0;
double frame_seconds = 0.0;
