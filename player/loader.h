// The XM loader: reads a file through a StreamHandle into a Song.
// SPDX-License-Identifier: Zlib
#pragma once

#include "player/player.h"

namespace qxm {

// Fills song from handle.
// On refusal false, with the reason and its status in error (which may be null); warnings about damage
// the load got past are added to error as well.
bool load_song(Song* song, StreamHandle* handle, LoadError* error, const LoadOptions& options = LoadOptions{});

}  // namespace qxm
