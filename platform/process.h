// Ending the process.
#pragma once

[[noreturn]] void platform_exit(int status);
