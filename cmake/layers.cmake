# intro_room_includes(TARGET ROOMS path...): the only project include path TARGET gets, so the build refuses an
# include that crosses a layer (docs/architecture.md: who may include whom).
# SPDX-License-Identifier: Zlib
#
# The target's include root is a folder of its own in the build tree, rooms/TARGET, holding symbolic links to
# the listed parts of the source tree under their own paths: "#include "scene/scene.h"" compiles where the
# root holds scene/, and fails with "No such file" everywhere else. Each path is relative to the source root:
# a folder (scene, platform/sdl) is linked whole; a pattern (platform/*.h) links each matching file, so that
# a target reaches the service headers without the backends beside them. The root is private to the target:
# what links the target does not inherit it, and declares its own.

# The repository's root, wherever this file is included from (the intro, player/ on its own, fuzz/).
get_filename_component(INTRO_LAYERS_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(intro_room_includes target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ROOMS")
  if(NOT arg_ROOMS OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "intro_room_includes(${target} ROOMS path...): no rooms, or stray ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(source_root ${INTRO_LAYERS_SOURCE_ROOT})
  set(root ${CMAKE_CURRENT_BINARY_DIR}/rooms/${target})
  # Made afresh on every configuration, so a room taken off the list is gone too. The links are removed,
  # never followed.
  file(REMOVE_RECURSE ${root})
  foreach(room ${arg_ROOMS})
    if(room MATCHES "[*?]")
      file(GLOB paths CONFIGURE_DEPENDS RELATIVE ${source_root} ${source_root}/${room})
      if(NOT paths)
        message(FATAL_ERROR "intro_room_includes(${target}): ${room} matches no file")
      endif()
    elseif(EXISTS ${source_root}/${room})
      set(paths ${room})
    else()
      message(FATAL_ERROR "intro_room_includes(${target}): no ${room} in ${source_root}")
    endif()
    foreach(path ${paths})
      get_filename_component(parent ${root}/${path} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${source_root}/${path} ${root}/${path} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
endfunction()
