// player/player.h compiles on its own: this file includes nothing else.
// SPDX-License-Identifier: Zlib
#include "player/player.h"

namespace {
// Uses each kind of declaration so that a missing include or type in the header fails this build.
[[maybe_unused]] int32_t (*const query)(Song*) = song_order;
[[maybe_unused]] int32_t (*const load)(const void*, int32_t) = module_load;
[[maybe_unused]] const NoteCell cell{1, 2, 3, 4, 5};
[[maybe_unused]] const auto record_sizes = sizeof(Song) + sizeof(Pattern) + sizeof(Instrument) + sizeof(Sample) +
                                             sizeof(StreamCallbacks) + sizeof(MemoryStream) + sizeof(StreamHandle);
}  // namespace
