// The scene's drawing operations and draw_frame, the frame loop's OpenGL part. Each operation takes what it
// draws; scene/ depends on OpenGL and GLU only.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

// The scroller's cells as the cube renderer reads them: four arrays indexed [column][row], counting from 1,
// used for columns 1..columns and rows 1..rows (rows at most 8; index 0 is never read). x, y and z are each
// cell's centre in the strip's own frame; on is 1 where a cube is drawn. The arrays belong to the caller.
struct CellMatrix {
    int32_t columns;
    int32_t rows;
    const double (*x)[9];
    const double (*y)[9];
    const double (*z)[9];
    const int32_t (*on)[9];
};

// Multiplies the view of the orbiting camera at scene_time onto the modelview matrix (expected identity).
void place_camera(double scene_time);
// The checkerboard floor with its sine-wave blocks at scene_time, under the current view. Leaves the
// modelview matrix as it found it, and the front material's specular colour and shininess set.
void draw_wave_floor(double scene_time);
// The scroller strip: one lit cube per cell that is on, each moved along the strip by scroll_offset. Resets
// the modelview matrix itself and leaves the strip's transform on it.
void draw_cube_matrix(double scene_time, const CellMatrix& cells, double scroll_offset);
// The logo banner over everything, textured with logo_texture (a GL texture name). Resets the modelview
// matrix itself and leaves the banner's transform on it; leaves alpha test, texturing and blending off.
void draw_logo_banner(double scene_time, uint32_t logo_texture);

// What one frame shows: the clock and the state the drawing operations read.
struct SceneFrame {
    double scene_time;
    CellMatrix cells;
    double scroll_offset;
    uint32_t logo_texture;
};

// The four drawing operations draw_frame calls; tests put stand-ins here to watch the state each is handed.
struct SceneDrawing {
    void (*place_camera)(double scene_time);
    void (*draw_wave_floor)(double scene_time);
    void (*draw_cube_matrix)(double scene_time, const CellMatrix& cells, double scroll_offset);
    void (*draw_logo_banner)(double scene_time, uint32_t logo_texture);
};
extern const SceneDrawing scene_drawing;  // the operations above

// One frame's drawing into the current context, which holds the fixed state of the display set-up with the
// modelview matrix mode. The state changes of a frame, all of them and in this order:
//   modelview reset, clear colour and depth; camera; blending on; floor; clear depth (the cubes are never
//   hidden by the floor); cubes; blending off, modelview reset, depth test off; banner; depth test on.
// Afterwards blending is off and depth testing on, as before.
void draw_frame(const SceneFrame& frame, const SceneDrawing& drawing = scene_drawing);
