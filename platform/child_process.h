// A helper program started by the intro, fed through a pipe into its standard input.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstddef>

typedef struct PlatformChild* ChildHandle;

// Starts argv[0] (looked up on the search path) with the null-terminated argv. Its standard input reads
// what platform_child_write sends; its standard output and error go to the file log_path. Null when the
// program cannot be started; *missing is then true when it was not found at all. A Ctrl-C at the terminal
// reaches the intro only: what happens to the child then is the intro's decision.
ChildHandle platform_child_start(const char* const* argv, const char* log_path, bool* missing);
// Sends bytes to the child's input; false once the child no longer reads (it ended or closed its input).
bool platform_child_write(ChildHandle child, const void* data, size_t bytes);
// Closes the child's input, waits for it to end and releases the handle. Returns its exit status, or -1
// when it did not end normally.
int platform_child_finish(ChildHandle child);
// Ends the child at once, without letting it finish its work: for giving up, whatever the child was writing
// is left incomplete. Writes to it fail from then on; platform_child_finish still waits and releases it.
// Safe while another thread is blocked in platform_child_write.
void platform_child_kill(ChildHandle child);

// True when the process's standard error is a terminal, where a progress bar can be redrawn in place.
bool platform_stderr_is_terminal();
