// The four drawing operations of a frame; each reads scene_time and the state it names.
#pragma once

void place_camera();
void draw_wave_floor();
void draw_cube_matrix();
void draw_logo_banner();
