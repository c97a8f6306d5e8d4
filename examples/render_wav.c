/* render_wav: renders an XM module to a 44100 Hz 16-bit stereo WAV file with the installed qxm library.
   Usage: render_wav FILE OUT.wav [SECONDS]; without SECONDS, one pass of the song. */
/* SPDX-License-Identifier: Zlib */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <qxm.h>

/* Settles the length in frames before the output is opened, so the header carries its final sizes
   from the start and the file is written front to back without seeking. The main loop then renders
   chunk by chunk, turns the samples into little-endian bytes and counts the frames written. That
   count decides at the end whether the run succeeded. */
#define RATE 44100
#define CHUNK_FRAMES 4096

static void put16(unsigned char* p, unsigned v) {
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)(v >> 8);
}

static void put32(unsigned char* p, unsigned long v) {
    put16(p, (unsigned)(v & 0xFFFF));
    put16(p + 2, (unsigned)(v >> 16));
}

/* The 44-byte header of a PCM WAV file holding frames stereo 16-bit frames. */
static int write_header(FILE* out, unsigned long frames) {
    unsigned char h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    const unsigned long data_bytes = frames * 4;
    /* The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36 header bytes plus the
       data. */
    put32(h + 4, 36 + data_bytes);
    put32(h + 16, 16);
    put16(h + 20, 1); /* PCM */
    put16(h + 22, 2); /* channels */
    put32(h + 24, RATE);
    put32(h + 28, RATE * 4UL);
    put16(h + 32, 4);
    put16(h + 34, 16);
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    put32(h + 40, data_bytes);
    return fwrite(h, 1, sizeof h, out) == sizeof h;
}

int main(int argc, char** argv) {
    qxm_error error;
    qxm_context* song;
    FILE* out;
    int64_t total, done = 0;
    static int16_t frames[CHUNK_FRAMES * 2];
    static unsigned char bytes[CHUNK_FRAMES * 4];

    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: render_wav FILE OUT.wav [SECONDS]\n");
        return 2;
    }
    song = qxm_open_file(argv[1], RATE, &error);
    if (song == NULL) {
        fprintf(stderr, "render_wav: %s\n", error.message);
        return 1;
    }
    if (argc == 4) {
        const double seconds = atof(argv[3]);
        /* Negated so that NaN is refused too; text that is no number gives 0 and fails as well. At
           the upper limit the data takes 21600 * 44100 * 4 = 3810240000 bytes, which still fits
           the header's 32-bit sizes. */
        if (!(seconds > 0.0 && seconds <= 21600.0)) {
            fprintf(stderr, "render_wav: SECONDS must be above 0 and at most 21600\n");
            qxm_close(song);
            return 2;
        }
        total = (int64_t)llround(seconds * RATE);
    } else {
        total = qxm_duration_frames(song);
    }
    out = fopen(argv[2], "wb");
    if (out == NULL || !write_header(out, (unsigned long)total)) {
        fprintf(stderr, "render_wav: cannot write %s\n", argv[2]);
        qxm_close(song);
        return 1;
    }
    while (done < total) {
        /* The last chunk may be shorter: one second is ten chunks of 4096 and one of 3140. */
        const int32_t want = total - done < CHUNK_FRAMES ? (int32_t)(total - done) : CHUNK_FRAMES;
        int32_t i;
        qxm_render_s16(song, frames, want);
        /* Through uint16_t a negative sample keeps its two's complement bits: -2 becomes 0xFFFE,
           stored as FE FF. */
        for (i = 0; i < want * 2; ++i) put16(bytes + 2 * i, (unsigned)(uint16_t)frames[i]);
        /* Leaves done below total, which the check after the loop reports. */
        if (fwrite(bytes, 4, (size_t)want, out) != (size_t)want) break;
        done += want;
    }
    qxm_close(song);
    /* fclose comes first in the test so that it always runs; it also reports buffered data that
       could not be flushed. */
    if (fclose(out) != 0 || done < total) {
        fprintf(stderr, "render_wav: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
