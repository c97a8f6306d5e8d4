// The XM loader: reads a file through a StreamHandle into a Song.
#pragma once

#include "player.h"

bool load_song(Song* song, StreamHandle* handle);
