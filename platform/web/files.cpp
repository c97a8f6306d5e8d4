// Files in a web page: there is no folder to write pictures into; capture is not offered in a browser.
// SPDX-License-Identifier: Zlib
#include "platform/files.h"

std::string platform_temp_folder() { return "/tmp"; }

bool platform_make_folders(const std::string& path, std::string* error) {
    *error = "a web page cannot write folders";
    return false;
}
