// The XM loader: reads a file through a StreamHandle into a Song.
#pragma once

#include "player/player.h"

namespace qxm {

// Fills song from handle; on refusal false, with the reason in error (which may be null).
bool load_song(Song* song, StreamHandle* handle, LoadError* error);

}  // namespace qxm
