// draw_frame: the frame loop's OpenGL part, shared by the live intro and capture mode.
// SPDX-License-Identifier: Zlib
#include <GL/gl.h>

#include "scene/scene.h"

const SceneDrawing scene_drawing = {place_camera, draw_wave_floor, draw_cube_matrix, draw_logo_banner};

void draw_frame(const SceneFrame& frame, const SceneDrawing& drawing) {
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawing.place_camera(frame.scene_time);
    glEnable(GL_BLEND);
    drawing.draw_wave_floor(frame.scene_time);
    // The cubes are tested only against each other, so the floor never hides them.
    glClear(GL_DEPTH_BUFFER_BIT);
    drawing.draw_cube_matrix(frame.scene_time, frame.cells, frame.scroll_offset);
    glDisable(GL_BLEND);
    glLoadIdentity();
    // The banner lies over everything.
    glDisable(GL_DEPTH_TEST);
    drawing.draw_logo_banner(frame.scene_time, frame.logo_texture);
    glEnable(GL_DEPTH_TEST);
}
