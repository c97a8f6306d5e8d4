// Folders on POSIX systems: TMPDIR or /tmp, and mkdir along a path.
// SPDX-License-Identifier: Zlib
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

std::string platform_temp_folder() {
    const char* folder = std::getenv("TMPDIR");
    std::string result = folder && *folder ? folder : "/tmp";
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

bool platform_make_folders(const std::string& path, std::string* error) {
    // Every prefix that ends before a separator, then the whole path; folders that exist already are fine,
    // and whatever else went wrong shows in the final check.
    int last_error = 0;
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/') continue;
        if (mkdir(path.substr(0, end).c_str(), 0777) != 0 && errno != EEXIST) last_error = errno;
    }
    struct stat status;
    if (!path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return true;
    *error = last_error ? std::strerror(last_error) : "not a folder";
    return false;
}
