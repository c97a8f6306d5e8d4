// The controlling terminal for live play: raw keys, the width of a line, restored on every way out.
#pragma once

enum class Key { none, quit };

// True when standard input / standard output is a terminal.
bool stdin_is_terminal();
bool stdout_is_terminal();

// Columns of the terminal on standard output (80 when unknown).
int terminal_columns();

// Puts standard input in non-canonical, no-echo mode (Ctrl-C still raises SIGINT) when the program runs
// in the foreground of a terminal. terminal_restore (also run at exit) puts the previous mode back; the
// stop signals do not end the process but set the flag below, so the caller restores the mode as well.
void terminal_enter_raw();
void terminal_restore();

// Routes SIGINT, SIGTERM, SIGHUP and SIGQUIT to a flag that stop_requested() reads.
void install_stop_signals();
bool stop_requested();

// Reads pending keys without waiting: quit for q, Q or a lone Escape; none otherwise.
Key poll_key();
