// Placeholder services until the SDL backend lands.
#include <cstdlib>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "platform/process.h"
#include "platform/question.h"

// Answers display, question and clock calls with a fixed false, null or zero and keeps no state,
// so no window, context or running time can be had here; only the key query and the exit call
// behave otherwise.
bool platform_ask_yes_no(const char*, const char*) { return false; }
int platform_screen_width() { return 0; }
int platform_screen_height() { return 0; }
WindowHandle platform_create_window(const char*, int, int, int, int) { return nullptr; }
DeviceContext platform_get_dc(WindowHandle) { return nullptr; }
bool platform_change_display_mode(int, int, int) { return false; }
int platform_choose_pixel_format(DeviceContext, const PixelFormatRequest*) { return 0; }
bool platform_set_pixel_format(DeviceContext, int, const PixelFormatRequest*) { return false; }
GLContextHandle platform_create_context(DeviceContext) { return nullptr; }
bool platform_make_current(DeviceContext, GLContextHandle) { return false; }
void platform_hide_cursor() {}
void platform_swap_buffers(DeviceContext) {}
// As 16 bits this is 0x8001, the down bit 0x8000 plus the pressed-since-last-query bit 0x0001, so
// any key asked about reads as freshly pressed.
int16_t platform_async_key_state(int) { return -32767; }
// The output is left unwritten, so only the false result tells the caller anything.
bool platform_performance_frequency(int64_t*) { return false; }
int64_t platform_performance_counter() { return 0; }
uint32_t platform_tick_count() { return 0; }
void platform_sleep(uint32_t) {}
void platform_exit(int status) { std::exit(status); }
