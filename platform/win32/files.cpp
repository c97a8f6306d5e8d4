// Folders on Windows: GetTempPathA, and CreateDirectoryA along a path.
// SPDX-License-Identifier: Zlib
#include <windows.h>

#include "platform/files.h"

std::string platform_temp_folder() {
    char buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    std::string result = length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string(".");
    while (result.size() > 1 && (result.back() == '\\' || result.back() == '/')) result.pop_back();
    return result;
}

bool platform_make_folders(const std::string& path, std::string* error) {
    // Every prefix that ends before a separator, then the whole path; drive names and folders that exist
    // already fail harmlessly, and whatever else went wrong shows in the final check.
    DWORD last_error = 0;
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/' && path[end] != '\\') continue;
        if (!CreateDirectoryA(path.substr(0, end).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            last_error = GetLastError();
        }
    }
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    *error = last_error ? "Windows error " + std::to_string(last_error) : "not a folder";
    return false;
}
