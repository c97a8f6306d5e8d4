// player/player.h compiles on its own and keeps the song record to the core: this file includes nothing else.
// SPDX-License-Identifier: Zlib
#include "player/player.h"

namespace {

// True when T is a complete type at this point of this file.
template <typename T, typename = void>
struct is_complete {
    static constexpr bool value = false;
};
template <typename T>
struct is_complete<T, decltype(void(sizeof(T)))> {
    static constexpr bool value = true;
};

// Uses each kind of declaration so that a missing include or type in the header fails this build.
[[maybe_unused]] int32_t (*const query)(Song*) = song_order;
[[maybe_unused]] int32_t (*const load)(const void*, int32_t) = module_load;
[[maybe_unused]] Song* (*const create)(const void*, SampleLoader) = song_create;
[[maybe_unused]] const auto record_sizes = sizeof(StreamCallbacks) + sizeof(MemoryStream) + sizeof(StreamHandle);

// Callers hold a song by pointer; its record, patterns and samples are the core's own.
static_assert(!is_complete<Song>::value, "player/player.h shows the song record");

}  // namespace
