# embed_binary(TARGET FILE SYMBOL): compiles FILE's bytes into TARGET as
#   extern const unsigned char SYMBOL[]; extern const int32_t SYMBOL_size;
# The source is generated at build time by a CMake script, so it works for cross builds too.
# SPDX-License-Identifier: Zlib
function(embed_binary target file symbol)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_script.cmake
    DEPENDS ${file} ${CMAKE_SOURCE_DIR}/cmake/embed_script.cmake
    COMMENT "Embedding ${file} as ${symbol}")
  target_sources(${target} PRIVATE ${out})
endfunction()
