// A GLES 2 context without a display for the fixed-function layer's tests: EGL on Mesa, drawing into a
// framebuffer object of the requested size with a 24-bit depth buffer.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Creates the context (once per process), binds a fresh width x height framebuffer and (re)starts the
// fixed-function layer on it, so that every call begins from OpenGL's initial state. False with a reason in *why when
// EGL, GLES 2 or the layer are not available.
bool es2_test_context(int width, int height, std::string* why);
// The framebuffer's pixels as RGB, top row first (as pictures are stored).
std::vector<uint8_t> es2_read_rgb(int width, int height);
