// Program entry: start-up in its fixed order, the frame loop until Escape, shut-down.
#include <GL/gl.h>

#include "app/intro.h"
#include "app/logo.h"
#include "app/scroller.h"
#include "assets/assets.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/process.h"
#include "platform/question.h"
#include "player/player.h"
#include "scene/scene.h"

uint8_t fullscreen = 0;
int32_t screen_width = 0;
int32_t screen_height = 0;
DeviceContext window_dc = nullptr;
uint32_t logo_texture = 0;
int32_t module_size = 0;
double scene_time = 0.0;
double frame_seconds = 0.0;
double frame_start = 0.0;

int main(int, char**) {
    module_size = module_data_size;
    convert_logo_palette();
    if (platform_ask_yes_no("Quendarel\r\r\rFullscreen?", "By Vostrell & Ombrisk")) fullscreen = 1;
    if (fullscreen) {
        screen_width = 1024;
        screen_height = 768;
    } else {
        screen_width = 800;
        screen_height = 600;
    }
    setup_display();
    build_logo_texture();
    upload_logo_texture();
    scene_time = 0.0;
    allocate_cell_matrix();
    init_cell_matrix();
    build_scroll_text();
    read_font();
    module_stop();
    module_free();
    module_load(module_data, module_size);
    module_play();

    for (;;) {
        if (platform_async_key_state(KEY_ESCAPE) == -32767) break;
        frame_start = read_timer();
        glLoadIdentity();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        place_camera();
        glEnable(GL_BLEND);
        draw_wave_floor();
        glClear(GL_DEPTH_BUFFER_BIT);
        draw_cube_matrix();
        glDisable(GL_BLEND);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        draw_logo_banner();
        glEnable(GL_DEPTH_TEST);
        scroll_step();
        platform_swap_buffers(window_dc);
        platform_sleep(1);
        frame_seconds = read_timer() - frame_start;
        scene_time = scene_time + 4.0 * frame_seconds;
    }

    module_stop();
    module_free();
    platform_exit(0);
}
