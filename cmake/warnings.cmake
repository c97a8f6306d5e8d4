# The compiler warnings every C and C++ file of the project is built with: the main build, the fuzz build and
# the library built on its own (cmake -S player).
# -Wno-unused-parameter: platform callbacks and the OpenGL entry points keep parameters they do not read.
# SPDX-License-Identifier: Zlib
add_compile_options(-Wall -Wextra -Wshadow -Wno-unused-parameter)
