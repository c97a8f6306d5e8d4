// Display set-up (placeholder until the window and context are built).
#include "app/intro.h"

double read_timer() { return 0.0; }
void setup_display() {}
