// Child processes on Win32: CreateProcess with a pipe on standard input and a log file for its output.
// SPDX-License-Identifier: Zlib
#include <windows.h>
#include <io.h>

#include <string>

#include "platform/child_process.h"

struct PlatformChild {
    HANDLE process;
    HANDLE input;  // write end of the pipe into the child's standard input
};

namespace {

// One argument quoted the way the C runtime splits command lines: backslashes before a quote doubled.
void append_quoted(std::string& line, const char* argument) {
    line += '"';
    size_t backslashes = 0;
    for (const char* c = argument; *c; ++c) {
        if (*c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(*c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += *c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

}  // namespace

ChildHandle platform_child_start(const char* const* argv, const char* log_path, bool* missing) {
    if (missing) *missing = false;
    if (!argv || !argv[0] || !log_path) return nullptr;
    std::string line;
    for (const char* const* argument = argv; *argument; ++argument) {
        if (!line.empty()) line += ' ';
        append_quoted(line, *argument);
    }

    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 20)) return nullptr;
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE log =
        CreateFileA(log_path, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
        CloseHandle(read_end);
        CloseHandle(write_end);
        return nullptr;
    }

    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = read_end;
    startup.hStdOutput = log;
    startup.hStdError = log;
    PROCESS_INFORMATION info = {};
    // A process group of its own: the console's Ctrl-C goes to the intro, which decides about the child.
    BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE,
                                  CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &info);
    DWORD error = started ? 0 : GetLastError();
    CloseHandle(read_end);
    CloseHandle(log);
    if (!started) {
        CloseHandle(write_end);
        if (missing) *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    CloseHandle(info.hThread);
    return new PlatformChild{info.hProcess, write_end};
}

bool platform_child_write(ChildHandle child, const void* data, size_t bytes) {
    if (!child) return false;
    const char* at = static_cast<const char*>(data);
    while (bytes > 0) {
        DWORD chunk = bytes > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes);
        DWORD written = 0;
        if (!WriteFile(child->input, at, chunk, &written, nullptr)) return false;
        at += written;
        bytes -= written;
    }
    return true;
}

int platform_child_finish(ChildHandle child) {
    if (!child) return -1;
    CloseHandle(child->input);
    WaitForSingleObject(child->process, INFINITE);
    DWORD code = 0;
    BOOL known = GetExitCodeProcess(child->process, &code);
    CloseHandle(child->process);
    delete child;
    return known ? static_cast<int>(code) : -1;
}

void platform_child_kill(ChildHandle child) {
    if (child) TerminateProcess(child->process, 1);
}

bool platform_stderr_is_terminal() { return _isatty(2) != 0; }
