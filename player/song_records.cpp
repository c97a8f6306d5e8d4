// The shared fallback records for missing instruments and samples: all zero, read-only, never freed.
// SPDX-License-Identifier: Zlib
#include "player/song.h"

const Instrument empty_instrument = {};
const Sample empty_sample = {};
