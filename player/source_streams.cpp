// Streams for loading without registered state: over a caller's memory block, or over a file through stdio.
// SPDX-License-Identifier: Zlib
#include <cstdint>
#include <cstdio>

#include "player/loader.h"
#include "player/stream.h"

namespace qxm {

// Two ways to feed the loader bytes, each opener reading its opaque name differently: as a
// MemorySource, which yields a heap-allocated MemoryStream, or as a path, which yields a stdio
// FILE. The remaining callbacks cast their stream back to FILE, so they fit only what file_open
// returned.
void* memory_source_open(const void* name) {
    const auto* source = static_cast<const MemorySource*>(name);
    return source ? new_memory_stream(source->data, source->size) : nullptr;
}

void* file_open(const void* name) { return name ? std::fopen(static_cast<const char*>(name), "rb") : nullptr; }

void file_close(void* stream) {
    if (stream) std::fclose(static_cast<FILE*>(stream));
}

int32_t file_read(uint8_t* destination, int32_t count, void* stream) {
    if (!stream || !destination || count <= 0) return 0;
    // With an element size of 1, fread returns bytes, so a read across the end reports the shorter
    // count.
    return static_cast<int32_t>(std::fread(destination, 1, static_cast<size_t>(count), static_cast<FILE*>(stream)));
}

void* file_seek(void* stream, int32_t offset, uint8_t mode) {
    if (!stream) return nullptr;
    // Any mode other than 0 or 1 counts from the end, whereas memory_seek ignores modes above 2.
    const int whence = mode == 0 ? SEEK_SET : (mode == 1 ? SEEK_CUR : SEEK_END);
    std::fseek(static_cast<FILE*>(stream), offset, whence);
    return stream;
}

int32_t file_tell(void* stream) {
    if (!stream) return 0;
    const long position = std::ftell(static_cast<FILE*>(stream));
    return position < 0 || position > INT32_MAX ? 0 : static_cast<int32_t>(position);
}

}  // namespace qxm
