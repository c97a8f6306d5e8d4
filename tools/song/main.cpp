// songgen OUT.xm: writes the intro's song. The output is deterministic; assets/quendarel.xm is its result.
// SPDX-License-Identifier: Zlib
#include <cstdio>

#include "tools/song/song.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: songgen OUT.xm\n");
        return 2;
    }
    std::vector<uint8_t> file = xm::build(make_song());
    const size_t limit = 65536;
    if (file.size() > limit) {
        fprintf(stderr, "songgen: the song is %zu bytes, more than the %zu allowed\n", file.size(), limit);
        return 1;
    }
    FILE* f = fopen(argv[1], "wb");
    if (!f || fwrite(file.data(), 1, file.size(), f) != file.size() || fclose(f) != 0) {
        fprintf(stderr, "songgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
