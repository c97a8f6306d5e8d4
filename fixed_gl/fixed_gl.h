// The fixed-function layer's own interface: starting it on a GLES 2 / WebGL 1 context and flushing its batch.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

// Looks up a GLES 2 entry point by its name ("glDrawElements"); null when there is none.
typedef void* (*FixedGlLoader)(const char* name);

// Loads the GLES 2 entry points through load and builds the shader program. Call with the GLES 2 or WebGL 1
// context current, before any OpenGL 1.1 call. False (and a message on stderr) when an entry point is missing
// or the program does not build; the layer then draws nothing.
bool fixed_gl_start(FixedGlLoader load);

// Draws the batched primitives. The layer batches across glBegin/glEnd and flushes by itself before any
// state change that affects drawing; a frame's host calls this before it reads pixels or hands the frame over
// (glFlush and glFinish do the same).
void fixed_gl_flush();

// The number of GLES draw calls made since fixed_gl_start, for tests and benchmarks.
int64_t fixed_gl_draw_calls();

// Calls a GLES 2 entry point the layer holds, for the host's own use (reading pixels, framebuffers); the
// OpenGL 1.1 names are the layer's, so the host must not call the GLES functions of the same names directly.
struct FixedGlEs2;
const FixedGlEs2& fixed_gl_es2();
