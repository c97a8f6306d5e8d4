// logo_gen: writes the intro's logo assets (palette and pixel files) and, for people, a PNG preview.
// SPDX-License-Identifier: Zlib
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/logo/logo_art.h"
#include "writers/png_writer.h"

namespace {

// Gives true only if every byte was written and the close succeeded too. Mode "wb" truncates an
// existing file and keeps the bytes free of newline translation.
bool write_file(const std::string& path, const unsigned char* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(data, 1, size, out) == size;
    // Closing comes first in the expression so that the file is closed even after a short write;
    // buffered data may also fail only at this point.
    return std::fclose(out) == 0 && ok;
}

int usage() {
    std::fprintf(stderr,
                 "usage: logo_gen [--assets DIR] [--preview FILE.png]\n"
                 "  --assets DIR   write DIR/logo_palette.bin (768 bytes) and DIR/logo_pixels.bin (262144 bytes)\n"
                 "  --preview FILE write the logo as the intro shows it (colours doubled) on a checkerboard\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string assets, preview;
    for (int i = 1; i < argc; i++) {
        // An option given last, without its value, fails the i + 1 < argc test and ends in
        // usage().
        if (!std::strcmp(argv[i], "--assets") && i + 1 < argc) {
            assets = argv[++i];
        } else if (!std::strcmp(argv[i], "--preview") && i + 1 < argc) {
            preview = argv[++i];
        } else {
            return usage();
        }
    }
    if (assets.empty() && preview.empty()) return usage();

    std::vector<unsigned char> palette(LOGO_PALETTE_BYTES), pixels(LOGO_PIXEL_BYTES);
    generate_logo(palette.data(), pixels.data());

    if (!assets.empty()) {
        // The || stops at the first failure, so the pixel file is not attempted once the palette
        // file has failed.
        if (!write_file(assets + "/logo_palette.bin", palette.data(), palette.size()) ||
            !write_file(assets + "/logo_pixels.bin", pixels.data(), pixels.size())) {
            std::fprintf(stderr, "logo_gen: cannot write into %s\n", assets.c_str());
            return 1;
        }
    }
    if (!preview.empty()) {
        std::vector<unsigned char> rgb(size_t(LOGO_PIXEL_BYTES) * 3);
        for (int y = 0; y < LOGO_HEIGHT; y++) {
            for (int x = 0; x < LOGO_WIDTH; x++) {
                const size_t at = size_t(y) * LOGO_WIDTH + x;
                const int index = pixels[at];
                for (int c = 0; c < 3; c++) {
                    // Index 0 becomes 16-pixel squares: at x = 16, y = 0 the sum is 1, giving grey
                    // 56; at x = 16, y = 16 it is 2, giving 40.
                    rgb[at * 3 + c] = index ? logo_shown_channel(palette[index * 3 + c])
                                            : static_cast<unsigned char>(((x / 16 + y / 16) & 1) ? 56 : 40);
                }
            }
        }
        if (!write_png(preview, LOGO_WIDTH, LOGO_HEIGHT, rgb.data())) {
            std::fprintf(stderr, "logo_gen: cannot write %s\n", preview.c_str());
            return 1;
        }
    }
    return 0;
}
