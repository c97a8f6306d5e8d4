// The intro's start-up steps in their fixed order.
// SPDX-License-Identifier: Zlib
#include "app/start_up.h"

#include "app/intro.h"
#include "app/logo.h"
#include "app/scroller.h"
#include "assets/assets.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "player/player.h"
#include "scene/scene.h"

void start_up_assets() {
    module_size = module_data_size;
    convert_logo_palette();
}

void start_up_scene() {
    setup_display();
    build_logo_texture();
    upload_logo_texture();
    scene_time = 0.0;
    allocate_cell_matrix();
    init_cell_matrix();
    build_scroll_text();
    read_font();
}

void load_music() {
    module_stop();
    module_free();
    module_load(module_data, module_size);
}

FrameSteps live_frame_steps() {
    return {platform_escape_pressed, measured_frame_interval, scene_drawing,
            scroll_step,             platform_swap_buffers,   platform_sleep};
}
