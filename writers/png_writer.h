// A small PNG writer for 8-bit RGB pictures (its own deflate compressor), so the intro and its tools need no image
// library. SPDX-License-Identifier: Zlib
#pragma once

#include <string>

// rgb holds width * height * 3 bytes, top row first. Returns false when the file cannot be written.
bool write_png(const std::string& path, int width, int height, const unsigned char* rgb);
