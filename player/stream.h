// The registered stream callback set, shared by the stream layer and playback.
// SPDX-License-Identifier: Zlib
#pragma once

#include "player/player.h"
#include "player/song_internal.h"

inline bool stream_callbacks_registered() { return module_interface.stream_callbacks.open != nullptr; }

#include <cstdlib>

namespace qxm {

// A MemoryStream over size bytes at base (none when base is null), at position 0; null when out of memory.
inline MemoryStream* new_memory_stream(const uint8_t* base, int32_t size) {
    auto* stream = static_cast<MemoryStream*>(calloc(1, sizeof(MemoryStream)));
    if (!stream) return nullptr;
    stream->base = base;
    stream->length = base && size > 0 ? size : 0;
    stream->position = 0;
    return stream;
}

}  // namespace qxm
