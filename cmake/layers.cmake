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
#
# intro_layer_probe(NAME TARGET target REFUSE header ALLOW header): two one-line sources compiled with
# TARGET's include directories and definitions, the targets layer_probe_NAME (includes REFUSE, must fail)
# and layer_probe_NAME_allowed (includes ALLOW, must build). Neither is part of "all";
# scripts/check-layers.sh builds them from the list the configuration writes to layer_probes.txt.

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

function(intro_layer_probe name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TARGET;REFUSE;ALLOW" "")
  if(NOT arg_TARGET OR NOT arg_REFUSE OR NOT arg_ALLOW)
    message(FATAL_ERROR "intro_layer_probe(${name} TARGET t REFUSE header ALLOW header): an argument is missing")
  endif()
  if(NOT TARGET ${arg_TARGET})
    return()
  endif()
  set(folder ${CMAKE_BINARY_DIR}/layer_probes)
  foreach(kind refused allowed)
    if(kind STREQUAL "refused")
      set(probe layer_probe_${name})
      set(header ${arg_REFUSE})
    else()
      set(probe layer_probe_${name}_allowed)
      set(header ${arg_ALLOW})
    endif()
    set(source ${folder}/${probe}.cpp)
    set(text "// Compiled with ${arg_TARGET}'s include path: the ${kind} include.\n#include \"${header}\"\n")
    # Rewritten only when it changes, so a second configuration does not rebuild the probes.
    set(old "")
    if(EXISTS ${source})
      file(READ ${source} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${source} "${text}")
    endif()
    add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${source})
    target_include_directories(${probe} PRIVATE $<TARGET_PROPERTY:${arg_TARGET},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${probe} PRIVATE $<TARGET_PROPERTY:${arg_TARGET},COMPILE_DEFINITIONS>)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY INTRO_LAYER_PROBES "${name} ${arg_TARGET} ${arg_REFUSE} ${arg_ALLOW}")
endfunction()

# Writes BUILD_DIR/layer_probes.txt, one probe a line: name, target, refused header, allowed header; and
# gathers the probes into two targets, layer_probes_allowed and layer_probes_refused, so that one build
# runs each kind (a build per probe costs the build tool's start-up every time).
function(intro_write_layer_probes)
  get_property(probes GLOBAL PROPERTY INTRO_LAYER_PROBES)
  string(REPLACE ";" "\n" lines "${probes}")
  file(WRITE ${CMAKE_BINARY_DIR}/layer_probes.txt "${lines}\n")
  add_custom_target(layer_probes_allowed)
  add_custom_target(layer_probes_refused)
  foreach(probe ${probes})
    string(REGEX REPLACE " .*" "" name "${probe}")
    add_dependencies(layer_probes_allowed layer_probe_${name}_allowed)
    add_dependencies(layer_probes_refused layer_probe_${name})
  endforeach()
endfunction()
