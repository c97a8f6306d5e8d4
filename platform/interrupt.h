// Interrupt requests from outside (Ctrl-C, a termination request): noticed, so long work can stop cleanly.
// SPDX-License-Identifier: Zlib
#pragma once

// From now on Ctrl-C and termination requests (SIGINT and SIGTERM; the console's Ctrl-C, Ctrl-Break and
// close events on Windows) no longer end the process: they are only recorded, for platform_interrupted.
void platform_catch_interrupts();
// The request seen since platform_catch_interrupts, or null: a short name such as "SIGINT" or "Ctrl-C".
// Safe to call from any thread.
const char* platform_interrupted();
// Ends the process the way the recorded request would have without platform_catch_interrupts (POSIX: killed
// by that signal, so a calling shell sees it), after the caller has cleaned up. Exit status 1 when none came.
[[noreturn]] void platform_end_as_interrupted();
