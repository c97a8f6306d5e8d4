# add_subfolders(): adds every folder below the current one that has its own CMakeLists.txt, so a new tool,
# test area or benchmark needs no edit in its parent.
# SPDX-License-Identifier: Zlib
function(add_subfolders)
  file(GLOB dirs CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${dirs})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
