// What the web backend's services share: the canvas they draw into, named as html5.h targets it.
// SPDX-License-Identifier: Zlib
#pragma once

// The page's canvas element (index.html gives it this id).
#define WEB_CANVAS_TARGET "#canvas"
