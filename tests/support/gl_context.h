// A real OpenGL context for tests that draw or read GL state: a hidden SDL window on the test's display.
// SPDX-License-Identifier: Zlib
#pragma once

// Creates (once per process) an 800 x 600 double-buffered context with a 24-bit depth buffer and makes it
// current. Returns false when no display or context is available; tests then skip.
bool test_gl_context(int width = 800, int height = 600);
// Reads the back buffer as RGBA rows, bottom row first.
void test_gl_read_pixels(int x, int y, int width, int height, unsigned char* rgba);
