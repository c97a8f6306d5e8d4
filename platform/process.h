// Ending the process.
// SPDX-License-Identifier: Zlib
#pragma once

[[noreturn]] void platform_exit(int status);
