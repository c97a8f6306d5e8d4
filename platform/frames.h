// Running the frame loop: a plain loop on the desktop, the browser's animation callbacks in a web page.
// SPDX-License-Identifier: Zlib
#pragma once

// Calls frame() once per displayed frame until it returns false, then finished(). In a browser this returns
// before the first frame (the page's animation loop calls frame later), so whatever comes after the frames
// belongs in finished, not after the call.
void platform_run_frames(bool (*frame)(), void (*finished)());
