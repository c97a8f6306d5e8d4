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

namespace {

double live_frame_interval(IntroState& state, void*) { return measured_frame_interval(state); }
void live_swap(DeviceContext dc, void*) { platform_swap_buffers(dc); }

}  // namespace

// Must run before load_music, which passes the module_size set here to the player.
void start_up_assets(IntroState& state) {
    state.module_size = module_data_size;
    convert_logo_palette(state);
}

// The screen size must already be in state. The display comes before the texture upload, which
// needs its GL context, and the matrix is allocated before init_cell_matrix writes through its
// pointers.
void start_up_scene(IntroState& state) {
    setup_display(state);
    build_logo_texture(state);
    upload_logo_texture(state);
    state.scene_time = 0.0;
    allocate_cell_matrix(state);
    init_cell_matrix(state);
    build_scroll_text(state);
    read_font(state);
}

void load_music(const IntroState& state) {
    module_stop();
    module_free();
    module_load(module_data, state.module_size);
}

// The entries are matched by position. No context is given, since the live clock and swap ignore
// theirs.
FrameSteps live_frame_steps() {
    return {platform_escape_pressed, live_frame_interval, scene_drawing, scroll_step, live_swap, platform_sleep};
}
