// The registered stream callback set, shared by the stream layer and playback.
#pragma once

#include "player.h"

// All five set, or all five null.
extern StreamCallbacks stream_callbacks;

inline bool stream_callbacks_registered() { return stream_callbacks.open != nullptr; }
