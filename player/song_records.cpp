// The shared fallback records for missing instruments and samples: all zero, never written, never freed.
#include "player/player.h"

Instrument empty_instrument;
Sample empty_sample;
