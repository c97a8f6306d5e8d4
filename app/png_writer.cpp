// Writes PNG files: signature, IHDR, one IDAT holding a zlib stream of stored blocks, IEND.
#include "app/png_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// To continue over a second buffer, pass the previous result as crc: the inversion on entry undoes
// the one on return.
uint32_t crc32(const unsigned char* data, size_t length, uint32_t crc = 0) {
    static uint32_t table[256];
    // table[0] is 0 even when filled, so table[1], which is then nonzero, tells whether the table
    // has been built.
    if (!table[1]) {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    crc = ~crc;
    for (size_t i = 0; i < length; i++) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// The length counts the body alone, while the checksum covers the four type letters and the body.
void chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& body) {
    put32(out, static_cast<uint32_t>(body.size()));
    std::vector<unsigned char> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32(out, crc32(typed.data(), typed.size()));
}

}  // namespace

// rgb holds height rows of width * 3 bytes, top row first and without padding. The whole file is
// built in memory before the path is opened.
bool write_png(const std::string& path, int width, int height, const unsigned char* rgb) {
    // Raw scanlines: filter byte 0 (none), then the row's bytes.
    std::vector<unsigned char> raw;
    for (int y = 0; y < height; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb + size_t(y) * width * 3, rgb + size_t(y + 1) * width * 3);
    }
    std::vector<unsigned char> z{0x78, 0x01};
    uint32_t a = 1, b = 0;  // Adler-32 of the raw data
    // The at == 0 case gives empty data one final block too.
    for (size_t at = 0; at < raw.size() || at == 0;) {
        // A stored block has a 16-bit length. An 800x600 picture has 600 * 2401 = 1440600 raw
        // bytes: 21 full blocks and a last one of 64365.
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        // Length and its complement go low byte first, unlike the big-endian numbers put32 writes.
        z.push_back(n & 0xFF);
        z.push_back(n >> 8);
        z.push_back(~n & 0xFF);
        z.push_back((~n >> 8) & 0xFF);
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
        if (last) break;
    }
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);

    std::vector<unsigned char> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filtering, no interlace
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", z);
    chunk(file, "IEND", {});

    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose runs first so the file is closed even after a short write; buffered data may also
    // fail only there.
    return std::fclose(out) == 0 && ok;
}
