# How the web backend links: the program's entry is started by the page after its question, the page's audio
# requests and memory access are exported, and the page itself goes next to the program.
# SPDX-License-Identifier: Zlib
target_link_libraries(platform PUBLIC fixed_gl)
# The display starts the fixed-function layer on the page's WebGL context.
list(APPEND PLATFORM_ROOMS fixed_gl)
target_link_options(platform INTERFACE
  "SHELL:-s INVOKE_RUN=0"
  "SHELL:-s EXIT_RUNTIME=1"
  "SHELL:-s ALLOW_MEMORY_GROWTH=1"
  "SHELL:-s ENVIRONMENT=web"
  "SHELL:-s EXPORTED_FUNCTIONS=['_main','_malloc','_intro_web_audio_fill']"
  "SHELL:-s EXPORTED_RUNTIME_METHODS=['callMain','HEAP16']")
configure_file(${CMAKE_CURRENT_LIST_DIR}/index.html ${CMAKE_BINARY_DIR}/index.html COPYONLY)
