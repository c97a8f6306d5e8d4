/* callback_source: loads an XM module through qxm_open_callbacks, from a file with seek and size or from
   standard input without either, and prints what it found and a checksum of the first seconds.
   Usage: callback_source FILE|- [SECONDS] */
/* SPDX-License-Identifier: Zlib */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qxm.h>

#define RATE 44100
#define CHUNK_FRAMES 4096

/* The qxm_io callbacks over a stdio stream: a FILE* plugs in with these three functions. */
static int64_t file_read(void* user, void* buffer, int64_t size) {
    FILE* file = (FILE*)user;
    const size_t got = fread(buffer, 1, (size_t)size, file);
    return got == 0 && ferror(file) ? -1 : (int64_t)got;
}

static int file_seek(void* user, int64_t offset) { return fseek((FILE*)user, (long)offset, SEEK_SET); }

static int64_t file_size(void* user) {
    FILE* file = (FILE*)user;
    const long here = ftell(file);
    long size;
    if (here < 0 || fseek(file, 0, SEEK_END) != 0) return -1;
    size = ftell(file);
    fseek(file, here, SEEK_SET);
    return size;
}

int main(int argc, char** argv) {
    const qxm_io with_seek = {file_read, file_seek, file_size};
    const qxm_io read_only = {file_read, NULL, NULL}; /* a pipe: read once to its end */
    const int from_stdin = argc > 1 && strcmp(argv[1], "-") == 0;
    qxm_error error;
    qxm_context* song;
    qxm_info info;
    FILE* file;
    int64_t total, done = 0;
    uint32_t sum = 0;
    static int16_t frames[CHUNK_FRAMES * 2];

    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: callback_source FILE|- [SECONDS]\n");
        return 2;
    }
    file = from_stdin ? stdin : fopen(argv[1], "rb");
    if (file == NULL) {
        fprintf(stderr, "callback_source: cannot open %s\n", argv[1]);
        return 1;
    }
    song = qxm_open_callbacks(from_stdin ? &read_only : &with_seek, file, RATE, &error);
    if (!from_stdin) fclose(file);
    if (song == NULL) {
        fprintf(stderr, "callback_source: %s\n", error.message);
        return 1;
    }
    qxm_get_info(song, &info);
    total = (int64_t)(argc == 3 ? atoi(argv[2]) : 5) * RATE;
    while (done < total) {
        const int32_t want = total - done < CHUNK_FRAMES ? (int32_t)(total - done) : CHUNK_FRAMES;
        int32_t i;
        qxm_render_s16(song, frames, want);
        for (i = 0; i < want * 2; ++i) sum = sum * 31u + (uint16_t)frames[i];
        done += want;
    }
    printf("%s: %d channels, %d instruments, %d ms, %d warnings, checksum %08lx\n", info.name, info.channels,
           info.instruments, qxm_duration_ms(song), qxm_warning_count(song), (unsigned long)sum);
    qxm_close(song);
    return 0;
}
