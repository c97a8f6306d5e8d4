// Drawing without a visible window: for rendering frames that are read back rather than shown.
// SPDX-License-Identifier: Zlib
#pragma once

// Asks that windows created afterwards draw into an invisible surface of their size, needing no display
// server. Call before any other display service. False when that is not possible here; windows then
// appear on the usual display, if there is one.
bool platform_use_offscreen_display();
