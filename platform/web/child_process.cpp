// Helper programs in a web page: none can be started, so capture (which needs ffmpeg) says so and ends.
// SPDX-License-Identifier: Zlib
#include "platform/child_process.h"

ChildHandle platform_child_start(const char* const* argv, const char* log_path, bool* missing) {
    *missing = false;
    return nullptr;
}
bool platform_child_write(ChildHandle child, const void* data, size_t bytes) { return false; }
int platform_child_finish(ChildHandle child) { return -1; }
bool platform_stderr_is_terminal() { return false; }
void platform_child_kill(ChildHandle child) {}
