// Folders for the capture mode's output: the system's temporary folder and creating a folder path.
// SPDX-License-Identifier: Zlib
#pragma once

#include <string>

// The folder for temporary files, without a trailing separator.
std::string platform_temp_folder();
// Creates path and every missing folder above it. True when path is a folder afterwards; otherwise
// false with the reason in *error.
bool platform_make_folders(const std::string& path, std::string* error);
