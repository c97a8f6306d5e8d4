# The compiler warnings every C and C++ file of the project is built with, in the main build and the fuzz build.
# -Wno-unused-parameter: platform callbacks and the OpenGL entry points keep parameters they do not read.
# SPDX-License-Identifier: Zlib
add_compile_options(-Wall -Wextra -Wshadow -Wno-unused-parameter)
