// Checks a raw s16le stereo capture of the running intro against song_render of the intro's song.
// SPDX-License-Identifier: Zlib
//
// usage: wine_capture_check CAPTURE.raw MIN_SECONDS
//
// The sound server fills its own underruns with silent frames, so silent (all-zero) frames are dropped
// from both streams before they are compared frame for frame; what remains of the capture must be the
// start of the render and hold at least MIN_SECONDS of sound. Exit status 0 on a match, 1 otherwise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "player/player.h"

namespace {

const int32_t kRate = 44100;

// One stereo frame as a 32-bit word (left in the low half), so a silent frame is exactly 0.
std::vector<uint32_t> sounding_frames(const uint8_t* bytes, size_t count) {
    std::vector<uint32_t> frames;
    frames.reserve(count / 4);
    for (size_t i = 0; i + 4 <= count; i += 4) {
        uint32_t frame = static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
                         static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24;
        if (frame != 0) frames.push_back(frame);
    }
    return frames;
}

bool read_file(const char* path, std::vector<uint8_t>* bytes) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
    std::fclose(file);
    return true;
}

// The first `wanted` sounding frames of the intro's song, rendered offline (fewer if the song has less
// sound than that within `limit_frames`).
std::vector<uint32_t> rendered_sounding_frames(size_t wanted, int64_t limit_frames) {
    std::vector<uint32_t> result;
    module_load(module_data, module_data_size);
    if (module_song() == nullptr) return result;
    Song* song = module_song();
    if (!song_render_begin(song)) return result;
    std::vector<int16_t> block(2 * 4410);
    for (int64_t done = 0; result.size() < wanted && done < limit_frames; done += 4410) {
        int32_t got = song_render(song, block.data(), 4410);
        if (got <= 0) break;
        std::vector<uint32_t> part =
            sounding_frames(reinterpret_cast<const uint8_t*>(block.data()), static_cast<size_t>(got) * 4);
        result.insert(result.end(), part.begin(), part.end());
    }
    song_render_end(song);
    module_free();
    if (result.size() > wanted) result.resize(wanted);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CAPTURE.raw MIN_SECONDS\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!read_file(argv[1], &bytes)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const size_t min_frames = static_cast<size_t>(std::atof(argv[2]) * kRate);
    std::vector<uint32_t> captured = sounding_frames(bytes.data(), bytes.size());
    std::printf("captured %zu frames, %zu of them sounding\n", bytes.size() / 4, captured.size());
    if (captured.size() < min_frames) {
        std::printf("too little sound captured: %zu frames, at least %zu wanted\n", captured.size(), min_frames);
        return 1;
    }
    // Rendering stops well past the captured length even if the song fell silent for a long stretch.
    std::vector<uint32_t> rendered =
        rendered_sounding_frames(captured.size(), static_cast<int64_t>(captured.size()) + 600LL * kRate);
    if (rendered.size() < captured.size()) {
        std::printf("the render has only %zu sounding frames, the capture %zu\n", rendered.size(), captured.size());
        return 1;
    }
    for (size_t i = 0; i < captured.size(); ++i) {
        if (captured[i] != rendered[i]) {
            std::printf("sounding frame %zu differs: captured %08x, rendered %08x\n", i, captured[i], rendered[i]);
            return 1;
        }
    }
    std::printf("all %zu sounding frames equal the render\n", captured.size());
    return 0;
}
