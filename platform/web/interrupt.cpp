// Interrupt requests in a web page: a page has no Ctrl-C or termination signal to record, so none ever comes.
// SPDX-License-Identifier: Zlib
#include <cstdlib>

#include "platform/interrupt.h"

void platform_catch_interrupts() {}
const char* platform_interrupted() { return nullptr; }
void platform_end_as_interrupted() { std::exit(1); }
