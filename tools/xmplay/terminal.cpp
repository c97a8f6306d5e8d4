// POSIX terminal handling for xmplay: termios raw mode and signal-driven stop.
// SPDX-License-Identifier: Zlib
#include "tools/xmplay/terminal.h"

#include <fcntl.h>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

const unsigned char ctrl_c = 3;  // reaches the program as a byte only when ISIG is off
const unsigned char escape = 27;

// The first stop signal's number, 0 while none has arrived. A global of its own: the signal handler writes
// it, so it is a volatile sig_atomic_t and nothing else.
volatile sig_atomic_t stop_flag = 0;

// The terminal's mode while live play has it raw. One record for the process because the exit hook that puts
// the mode back takes no argument; main thread only.
struct RawMode {
    struct termios saved_mode = {};        // the mode to restore
    volatile sig_atomic_t raw_active = 0;  // 1 while the terminal is raw
    bool exit_hook_registered = false;     // terminal_restore is registered with atexit
};
RawMode raw_mode;

void on_stop_signal(int signal_number) {
    // The main loop sees the flag within one status update, restores the terminal and stops the song; a
    // render sees it within one piece and removes its unfinished file.
    if (stop_flag == 0) stop_flag = signal_number;
}

}  // namespace

bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }
bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

int terminal_columns() {
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void terminal_restore() {
    if (!raw_mode.raw_active) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode.saved_mode);
    raw_mode.raw_active = 0;
}

void terminal_enter_raw() {
    if (raw_mode.raw_active || !stdin_is_terminal()) return;
    // A background job leaves the terminal alone (changing its mode would stop the job with SIGTTOU).
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    if (tcgetattr(STDIN_FILENO, &raw_mode.saved_mode) != 0) return;
    struct termios raw = raw_mode.saved_mode;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    raw_mode.raw_active = 1;
    if (!raw_mode.exit_hook_registered) {
        atexit(terminal_restore);
        raw_mode.exit_hook_registered = true;
    }
}

void install_stop_signals() {
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &action, nullptr);
}

bool stop_requested() { return stop_flag != 0; }
int stop_signal() { return stop_flag; }

std::vector<KeyPress> poll_keys() {
    std::vector<KeyPress> keys;
    if (!raw_mode.raw_active) return keys;
    unsigned char bytes[64];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; i++) {
        const unsigned char b = bytes[i];
        if (b == 'q' || b == 'Q' || b == ctrl_c) {
            keys.push_back({Key::quit});
        } else if (b == ' ') {
            keys.push_back({Key::pause});
        } else if (b == 'n' || b == 'N') {
            keys.push_back({Key::next_file});
        } else if (b == 'p' || b == 'P') {
            keys.push_back({Key::previous_file});
        } else if (b == 'h' || b == 'H' || b == '?') {
            keys.push_back({Key::help});
        } else if (b >= '0' && b <= '9') {
            keys.push_back({Key::mute, b == '0' ? 9 : b - '1'});
        } else if (b == escape) {
            // A lone Escape quits. ESC [ X and ESC O X are cursor keys (normal and application mode);
            // any other sequence is skipped up to its final byte.
            if (i + 1 == n) {
                keys.push_back({Key::quit});
            } else if (i + 2 < n && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
                ssize_t end = i + 2;
                while (end < n && (bytes[end] < 0x40 || bytes[end] > 0x7E)) end++;
                if (end < n && bytes[end] == 'C') keys.push_back({Key::next_order});
                if (end < n && bytes[end] == 'D') keys.push_back({Key::previous_order});
                i = end;
            } else {
                i++;
            }
        }
    }
    return keys;
}

QuietStderr::QuietStderr() {
    fflush(stderr);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0) return;
    saved_ = dup(STDERR_FILENO);
    if (saved_ >= 0) dup2(null_fd, STDERR_FILENO);
    close(null_fd);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}
