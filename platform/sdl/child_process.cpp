// Child processes on POSIX: posix_spawnp with a pipe on standard input and a log file for its output.
// SPDX-License-Identifier: Zlib
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/child_process.h"

extern char** environ;

struct PlatformChild {
    pid_t pid;
    int input;  // write end of the pipe into the child's standard input
};

ChildHandle platform_child_start(const char* const* argv, const char* log_path, bool* missing) {
    if (missing) *missing = false;
    if (!argv || !argv[0] || !log_path) return nullptr;
    // A child that ends early must turn our writes into errors, not end the intro.
    signal(SIGPIPE, SIG_IGN);

    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return nullptr;
    fcntl(pipe_ends[1], F_SETFD, FD_CLOEXEC);
#ifdef F_SETPIPE_SZ
    // Linux: 1 MiB instead of 64 KiB, so a large frame goes over in a few writes and wake-ups, not hundreds.
    fcntl(pipe_ends[1], F_SETPIPE_SZ, 1 << 20);
#endif
    int log = open(log_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return nullptr;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
    posix_spawn_file_actions_adddup2(&actions, log, 1);
    posix_spawn_file_actions_adddup2(&actions, log, 2);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    // A process group of its own: the terminal's Ctrl-C goes to the intro's group, not to the child.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    int result = posix_spawnp(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[0]);
    close(log);
    if (result != 0) {
        close(pipe_ends[1]);
        if (missing) *missing = result == ENOENT;
        return nullptr;
    }
    return new PlatformChild{pid, pipe_ends[1]};
}

bool platform_child_write(ChildHandle child, const void* data, size_t bytes) {
    if (!child || child->input < 0) return false;
    const char* at = static_cast<const char*>(data);
    while (bytes > 0) {
        ssize_t written = write(child->input, at, bytes);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += written;
        bytes -= static_cast<size_t>(written);
    }
    return true;
}

int platform_child_finish(ChildHandle child) {
    if (!child) return -1;
    if (child->input >= 0) close(child->input);
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child->pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    delete child;
    if (waited < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void platform_child_kill(ChildHandle child) {
    // The whole process group the child leads: a helper it started may hold the pipe's read end too, and a
    // writer blocked on the pipe would wait for it for ever.
    if (child) kill(-child->pid, SIGKILL);
}

bool platform_stderr_is_terminal() { return isatty(2) == 1; }
