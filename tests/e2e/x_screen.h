// The X server's whole screen read in one request, apart from the tests so that Xlib's macros stay out of them.
// SPDX-License-Identifier: Zlib
#pragma once

#include <string>
#include <vector>

// Reads the root window of $DISPLAY as RGB bytes, top row first, into rgb; seconds is the steady clock's
// reading in the middle of the request. False when the display or the picture cannot be had.
bool x_screen_rgb(std::vector<unsigned char>* rgb, int* width, int* height, double* seconds);
