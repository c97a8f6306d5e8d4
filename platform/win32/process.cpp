// Win32 process end: ExitProcess, leaving window, context and display mode to the system.
// SPDX-License-Identifier: Zlib
#include <windows.h>

#include "platform/process.h"

void platform_exit(int status) { ExitProcess(static_cast<UINT>(status)); }
