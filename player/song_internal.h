// Player internals shared by the stream layer and the module interface.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

// The memory source that memory_open copies into each new MemoryStream; set by module_load.
extern const uint8_t* memory_base;
extern int32_t memory_size;

namespace qxm {

// Records why a load was refused (printf-style); player_last_error() returns it. Caller's thread only.
void set_player_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void clear_player_error();

}  // namespace qxm
