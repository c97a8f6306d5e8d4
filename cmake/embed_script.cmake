# Writes OUTPUT, a C++ source holding the bytes of INPUT as SYMBOL and their count as SYMBOL_size.
# SPDX-License-Identifier: Zlib
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#include <cstdint>\n"
     "extern const unsigned char ${SYMBOL}[];\nextern const int32_t ${SYMBOL}_size;\n"
     "alignas(16) const unsigned char ${SYMBOL}[${size} + 1] = {\n${bytes}0};\n"
     "const int32_t ${SYMBOL}_size = ${size};\n")
