// Byte streams: the registered callback set, the memory stream, file streams and stream handles.
// SPDX-License-Identifier: Zlib
#include <cstdlib>
#include <cstring>

#include "player/player.h"
#include "player/song_internal.h"
#include "player/stream.h"

// ---------------------------------------------------------------------------
// Stream callbacks

void set_stream_callbacks(StreamOpenFn open, StreamCloseFn close, StreamReadFn read, StreamSeekFn seek,
                          StreamTellFn tell) {
    if (open && close && read && seek && tell)
        module_interface.stream_callbacks = StreamCallbacks{open, close, read, seek, tell};
    else
        module_interface.stream_callbacks = StreamCallbacks{};
}

// ---------------------------------------------------------------------------
// Memory stream over module_interface.memory_base and memory_size. Positions stay within 0..length.


void* memory_open(const void*) {
    return qxm::new_memory_stream(module_interface.memory_base, module_interface.memory_size);
}


void memory_close(void* stream) { free(stream); }

int32_t memory_read(uint8_t* destination, int32_t count, void* stream) {
    auto* s = static_cast<MemoryStream*>(stream);
    if (!s || !destination || count <= 0) return 0;
    const int32_t remaining = s->length - s->position;
    if (count > remaining) count = remaining;
    if (count <= 0) return 0;
    memcpy(destination, s->base + s->position, static_cast<size_t>(count));
    s->position += count;
    return count;
}

void* memory_seek(void* stream, int32_t offset, uint8_t mode) {
    auto* s = static_cast<MemoryStream*>(stream);
    if (!s) return nullptr;
    int64_t position = s->position;  // 64-bit so that no offset can overflow
    switch (mode) {
        case 0: position = offset; break;
        case 1: position += offset; break;
        case 2: position = static_cast<int64_t>(s->length) + offset; break;
        default: return s;
    }
    if (position > s->length) position = s->length;
    if (position < 0) position = 0;
    s->position = static_cast<int32_t>(position);
    return s;
}

int32_t memory_tell(void* stream) {
    auto* s = static_cast<MemoryStream*>(stream);
    return s ? s->position : 0;
}

// ---------------------------------------------------------------------------
// Stream handles. Each handle keeps the callback set it was opened with, so changing the registered set
// later (or on another thread) does not affect a load that is running.

namespace qxm {

// Not inlined into stream_open: one copy serves both.
__attribute__((noinline)) StreamHandle* stream_open_with(const StreamCallbacks& callbacks, const void* name,
                                                         uint8_t mode, uint32_t value) {
    if (!callbacks.open) return nullptr;
    auto* handle = static_cast<StreamHandle*>(calloc(1, sizeof(StreamHandle)));
    if (!handle) return nullptr;
    handle->mode = mode;
    handle->value = value;
    handle->callbacks = callbacks;
    handle->stream = callbacks.open(name);
    if (!handle->stream) {
        free(handle);
        return nullptr;
    }
    return handle;
}

}  // namespace qxm

StreamHandle* stream_open(const void* name, uint8_t mode, uint32_t value) {
    if (!stream_callbacks_registered()) return nullptr;
    return qxm::stream_open_with(module_interface.stream_callbacks, name, mode, value);
}

void stream_close(StreamHandle* handle) {
    if (!handle) return;
    handle->callbacks.close(handle->stream);
    free(handle);
}

int32_t stream_read(uint8_t* destination, int32_t count, StreamHandle* handle) {
    if (!handle) return 0;
    return handle->callbacks.read(destination, count, handle->stream);
}

void stream_seek(StreamHandle* handle, int32_t offset, uint8_t mode) {
    if (!handle) return;
    handle->callbacks.seek(handle->stream, offset, mode);
}

int32_t stream_tell(StreamHandle* handle) {
    if (!handle) return 0;
    return handle->callbacks.tell(handle->stream);
}
