// The controlling terminal for live play: raw keys, the width of a line, restored on every way out.
// SPDX-License-Identifier: Zlib
#pragma once

#include <vector>

// Keys live play acts on: space, the left and right arrows, n, p, the digits (mute), h, and q / Escape.
enum class Key { pause, previous_order, next_order, next_file, previous_file, quit, mute, help };

// One key pressed; channel is the 0-based channel of a mute key (digits 1..9 are channels 0..8, 0 is 9).
struct KeyPress {
    Key key;
    int channel = 0;
};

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

// Routes SIGINT, SIGTERM, SIGHUP and SIGQUIT to a flag that stop_requested() reads; stop_signal() is the
// number of the signal that arrived first (0 while none has). Any thread may read them.
void install_stop_signals();
bool stop_requested();
int stop_signal();

// Reads pending keys without waiting, in the order typed; other bytes and escape sequences are skipped.
std::vector<KeyPress> poll_keys();

// While alive, standard error goes to /dev/null: the sound libraries print their own chatter when no
// device opens, and the caller says what matters in one line instead.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;  // duplicate of the original standard error, or -1 when nothing was redirected
};
