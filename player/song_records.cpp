// The shared fallback records for missing instruments and samples: all zero, never written, never freed.
// SPDX-License-Identifier: Zlib
#include "player/song.h"

Instrument empty_instrument;
Sample empty_sample;
