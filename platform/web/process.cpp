// Ending the intro in a web page: the audio stops, the page says the intro has ended, and the program exits.
// SPDX-License-Identifier: Zlib
#include <emscripten.h>

#include "platform/process.h"

namespace {
EM_JS(void, web_say_ended, (int status), {
    if (Module.introAudio) Module.introAudio.close();
    if (Module.introEnded) Module.introEnded(status);
});
}  // namespace

void platform_exit(int status) {
    emscripten_cancel_main_loop();
    web_say_ended(status);
    emscripten_force_exit(status);
}
