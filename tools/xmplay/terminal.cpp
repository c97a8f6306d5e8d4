// POSIX terminal handling for xmplay: termios raw mode and signal-driven stop.
#include "tools/xmplay/terminal.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t stop_flag = 0;
struct termios saved_mode;
volatile sig_atomic_t raw_active = 0;

void on_stop_signal(int) {
    // The main loop sees the flag within one status update, restores the terminal and stops the song.
    stop_flag = 1;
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
    if (!raw_active) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    raw_active = 0;
}

void terminal_enter_raw() {
    if (raw_active || !stdin_is_terminal()) return;
    // A background job leaves the terminal alone (changing its mode would stop the job with SIGTTOU).
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
    struct termios raw = saved_mode;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    raw_active = 1;
    static bool registered = false;
    if (!registered) {
        atexit(terminal_restore);
        registered = true;
    }
}

void install_stop_signals() {
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &action, nullptr);
}

bool stop_requested() { return stop_flag != 0; }

Key poll_key() {
    if (!raw_active) return Key::none;
    unsigned char bytes[32];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; i++) {
        unsigned char b = bytes[i];
        if (b == 'q' || b == 'Q' || b == 3) return Key::quit;
        if (b == 27) {
            // A lone Escape quits; Escape followed by more bytes in the same read is a key sequence (arrows).
            if (i + 1 == n) return Key::quit;
            i = n;
        }
    }
    return Key::none;
}
