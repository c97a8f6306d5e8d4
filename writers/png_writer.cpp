// Writes PNG files: signature, IHDR, one IDAT holding a zlib stream of one fixed-Huffman deflate block, IEND.
// SPDX-License-Identifier: Zlib
#include "writers/png_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// The CRC-32 of PNG chunks: ISO 3309's polynomial 0x04C11DB7, bit-reversed because bytes are taken least
// significant bit first.
const uint32_t crc32_polynomial = 0xEDB88320u;
const int byte_values = 256;

struct CrcTable {
    uint32_t entry[byte_values];
};

// entry[n]: the CRC register after shifting the byte n through it, eight steps of the polynomial division.
constexpr CrcTable make_crc_table() {
    CrcTable table{};
    for (int n = 0; n < byte_values; n++) {
        uint32_t c = static_cast<uint32_t>(n);
        for (int k = 0; k < 8; k++) c = (c & 1) ? crc32_polynomial ^ (c >> 1) : c >> 1;
        table.entry[n] = c;
    }
    return table;
}

// Built by the compiler, so no thread ever sees it half filled.
constexpr CrcTable crc_table = make_crc_table();
// Two entries of the standard CRC-32 table (zlib's lists the same).
static_assert(crc_table.entry[1] == 0x77073096u && crc_table.entry[255] == 0x2D02EF8Du, "CRC-32 table");

uint32_t crc32(const unsigned char* data, size_t length, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < length; i++) crc = crc_table.entry[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& body) {
    put32(out, static_cast<uint32_t>(body.size()));
    std::vector<unsigned char> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32(out, crc32(typed.data(), typed.size()));
}

// Deflate's bit stream: values go in least significant bit first, Huffman codes most significant bit first.
struct BitWriter {
    std::vector<unsigned char>& out;
    uint32_t bits = 0;
    int count = 0;

    void put(uint32_t value, int length) {
        bits |= value << count;
        count += length;
        while (count >= 8) {
            out.push_back(static_cast<unsigned char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    void put_code(uint32_t code, int length) {
        uint32_t reversed = 0;
        for (int i = 0; i < length; i++) reversed = (reversed << 1) | ((code >> i) & 1);
        put(reversed, length);
    }
    void flush() {
        if (count > 0) out.push_back(static_cast<unsigned char>(bits & 0xFF));
        bits = 0;
        count = 0;
    }
};

// The fixed literal/length code: 0..143 in 8 bits, 144..255 in 9, 256..279 in 7, 280..287 in 8.
void put_symbol(BitWriter& writer, int symbol) {
    if (symbol <= 143)
        writer.put_code(0x30 + symbol, 8);
    else if (symbol <= 255)
        writer.put_code(0x190 + symbol - 144, 9);
    else if (symbol <= 279)
        writer.put_code(symbol - 256, 7);
    else
        writer.put_code(0xC0 + symbol - 280, 8);
}

const int length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int distance_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Index of the last table entry not above value.
int bucket(const int* base, int entries, int value) {
    int i = entries - 1;
    while (base[i] > value) i--;
    return i;
}

// One final fixed-Huffman block: greedy matches of 3 to 258 bytes up to 32768 bytes back, found through a
// hash of the next three bytes with a bounded chain of earlier positions.
void deflate_fixed(const std::vector<unsigned char>& data, std::vector<unsigned char>& out) {
    const int window = 32768;
    const int hash_size = 1 << 15;
    const int max_tries = 32;
    const size_t n = data.size();
    std::vector<int32_t> head(hash_size, -1);
    std::vector<int32_t> previous(n, -1);
    auto hash = [&](size_t at) { return ((data[at] << 10) ^ (data[at + 1] << 5) ^ data[at + 2]) & (hash_size - 1); };
    auto insert = [&](size_t at) {
        if (at + 2 >= n) return;
        const int h = hash(at);
        previous[at] = head[h];
        head[h] = static_cast<int32_t>(at);
    };

    BitWriter writer{out};
    writer.put(1, 1);  // final block
    writer.put(1, 2);  // fixed Huffman codes
    for (size_t at = 0; at < n;) {
        int best_length = 0;
        int best_distance = 0;
        if (at + 2 < n) {
            const int limit = static_cast<int>(std::min<size_t>(258, n - at));
            int32_t candidate = head[hash(at)];
            for (int tries = 0; candidate >= 0 && static_cast<int64_t>(at) - candidate <= window && tries < max_tries;
                 tries++) {
                int length = 0;
                while (length < limit && data[candidate + length] == data[at + length]) length++;
                if (length > best_length) {
                    best_length = length;
                    best_distance = static_cast<int>(at - candidate);
                    if (length == limit) break;
                }
                candidate = previous[candidate];
            }
        }
        if (best_length >= 3) {
            const int l = bucket(length_base, 29, best_length);
            put_symbol(writer, 257 + l);
            writer.put(best_length - length_base[l], length_extra[l]);
            const int d = bucket(distance_base, 30, best_distance);
            writer.put_code(d, 5);
            writer.put(best_distance - distance_base[d], distance_extra[d]);
            for (int i = 0; i < best_length; i++) insert(at + i);
            at += best_length;
        } else {
            put_symbol(writer, data[at]);
            insert(at);
            at++;
        }
    }
    put_symbol(writer, 256);  // end of block
    writer.flush();
}

}  // namespace

bool write_png(const std::string& path, int width, int height, const unsigned char* rgb) {
    // Scanlines with filter 1 (each byte less the byte of the pixel to its left), which turns flat areas
    // and smooth shading into runs that compress well.
    std::vector<unsigned char> raw;
    const size_t row_bytes = size_t(width) * 3;
    raw.reserve((row_bytes + 1) * height);
    for (int y = 0; y < height; y++) {
        const unsigned char* row = rgb + size_t(y) * row_bytes;
        raw.push_back(1);
        for (size_t x = 0; x < row_bytes; x++)
            raw.push_back(static_cast<unsigned char>(row[x] - (x >= 3 ? row[x - 3] : 0)));
    }
    std::vector<unsigned char> z{0x78, 0x01};
    deflate_fixed(raw, z);
    uint32_t a = 1, b = 0;  // Adler-32 of the raw data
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
    return std::fclose(out) == 0 && ok;
}
