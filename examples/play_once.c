/* play_once: plays an XM module once with the installed qxm library and stops at its end, showing the order,
   row, channels and pattern cells as it goes.
   Usage: play_once FILE [--from M:SS] [--wav OUT.wav] [--every MS]
   It has no sound device of its own: it renders the song block by block as a device callback would ask for
   it, as fast as the machine allows, and writes the frames to OUT.wav when given (44100 Hz, 16-bit stereo).
   --from seeks to minute M, second SS first. A status block is printed every MS milliseconds of song time
   (default 10000). Damage the library found in the file is printed as warnings first. */
/* SPDX-License-Identifier: Zlib */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qxm.h>

#define RATE 44100
#define BLOCK_FRAMES 1024
#define SHOWN_CHANNELS 8

static const char* const note_names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};

/* "C-4", "===" for a key-off, "---" for none. note counts 1 .. 96 from C-0. */
static void note_text(char* text, int note) {
    if (note == 0) {
        strcpy(text, "---");
    } else if (note == QXM_NOTE_KEY_OFF) {
        strcpy(text, "===");
    } else if (note >= 1 && note <= 96) {
        sprintf(text, "%s%d", note_names[(note - 1) % 12], (note - 1) / 12);
    } else {
        strcpy(text, "???");
    }
}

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
    put32(h + 4, 36 + frames * 4);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 2);
    put32(h + 24, RATE);
    put32(h + 28, RATE * 4UL);
    put16(h + 32, 4);
    put16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put32(h + 40, frames * 4);
    return fwrite(h, 1, sizeof h, out) == sizeof h;
}

/* Where the song is, what each channel plays and the cells of the row being played. */
static void show(qxm_context* song, int channels) {
    qxm_state state;
    int c;
    qxm_get_state(song, &state);
    printf("%2lld:%02lld.%03lld  order %3d/%d  pattern %3d  row %3d  speed %2d  bpm %3d\n",
           (long long)(state.ms / 60000), (long long)(state.ms / 1000 % 60), (long long)(state.ms % 1000), state.order,
           qxm_order_count(song), state.pattern, state.row, state.speed, state.bpm);
    if (channels > SHOWN_CHANNELS) channels = SHOWN_CHANNELS;
    printf("  cells   ");
    for (c = 0; c < channels; ++c) {
        qxm_cell cell;
        char note[4];
        if (qxm_get_cell(song, state.pattern, state.row, c, &cell) != QXM_OK) continue;
        note_text(note, cell.note);
        printf(" %s %02X %02X %X%02X |", note, cell.instrument, cell.volume, cell.effect, cell.parameter);
    }
    printf("\n  playing ");
    for (c = 0; c < channels; ++c) {
        qxm_channel_state cs;
        char note[4];
        qxm_get_channel_state(song, c, &cs);
        note_text(note, cs.note);
        printf(" %s %02X v%02d %3.0f%% |", note, cs.instrument, cs.volume,
               100.0 * (cs.peak_left > cs.peak_right ? cs.peak_left : cs.peak_right));
    }
    printf("\n");
}

int main(int argc, char** argv) {
    const char* path = NULL;
    const char* wav = NULL;
    long from_ms = -1;
    long every_ms = 10000;
    qxm_error error;
    qxm_context* song;
    qxm_info info;
    FILE* out = NULL;
    int64_t frames_written = 0;
    int64_t next_show = 0;
    int i;
    static int16_t frames[BLOCK_FRAMES * 2];
    static unsigned char bytes[BLOCK_FRAMES * 4];

    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--from") == 0 && i + 1 < argc) {
            int minutes, seconds;
            if (sscanf(argv[++i], "%d:%d", &minutes, &seconds) != 2 || minutes < 0 || seconds < 0 || seconds > 59) {
                fprintf(stderr, "play_once: --from takes M:SS\n");
                return 2;
            }
            from_ms = (minutes * 60L + seconds) * 1000L;
        } else if (strcmp(argv[i], "--wav") == 0 && i + 1 < argc) {
            wav = argv[++i];
        } else if (strcmp(argv[i], "--every") == 0 && i + 1 < argc) {
            every_ms = atol(argv[++i]);
            if (every_ms <= 0) every_ms = 10000;
        } else if (path == NULL && argv[i][0] != '-') {
            path = argv[i];
        } else {
            fprintf(stderr, "usage: play_once FILE [--from M:SS] [--wav OUT.wav] [--every MS]\n");
            return 2;
        }
    }
    if (path == NULL) {
        fprintf(stderr, "usage: play_once FILE [--from M:SS] [--wav OUT.wav] [--every MS]\n");
        return 2;
    }

    song = qxm_open_file(path, RATE, &error);
    if (song == NULL) {
        fprintf(stderr, "play_once: %s\n", error.message);
        return 1;
    }
    for (i = 0; i < qxm_warning_count(song); ++i) fprintf(stderr, "play_once: warning: %s\n", qxm_warning(song, i));
    qxm_get_info(song, &info);
    printf("%s (%s): %d channels, %d orders, %d:%02d\n", info.name, info.tracker, info.channels, info.song_length,
           qxm_duration_ms(song) / 60000, qxm_duration_ms(song) / 1000 % 60);

    qxm_set_repeat_count(song, 0); /* one pass, then the render calls return fewer frames and then 0 */
    if (from_ms >= 0) {
        if (qxm_seek_ms(song, from_ms) != QXM_OK) {
            fprintf(stderr, "play_once: %s\n", qxm_last_error(song));
            qxm_close(song);
            return 1;
        }
        printf("from %ld:%02ld\n", from_ms / 60000, from_ms / 1000 % 60);
        next_show = from_ms;
    }
    if (wav != NULL) {
        out = fopen(wav, "wb");
        if (out == NULL || !write_header(out, 0)) {
            fprintf(stderr, "play_once: cannot write %s\n", wav);
            qxm_close(song);
            return 1;
        }
    }

    for (;;) {
        const int32_t got = qxm_render_s16(song, frames, BLOCK_FRAMES);
        qxm_state state;
        qxm_get_state(song, &state);
        if (got > 0 && state.ms >= next_show) {
            show(song, info.channels);
            next_show += every_ms;
        }
        if (out != NULL && got > 0) {
            for (i = 0; i < got * 2; ++i) put16(bytes + 2 * i, (unsigned)(uint16_t)frames[i]);
            if (fwrite(bytes, 4, (size_t)got, out) != (size_t)got) break;
            frames_written += got;
        }
        if (got < BLOCK_FRAMES) break; /* the pass has ended */
    }
    {
        qxm_state state;
        qxm_get_state(song, &state);
        printf("end: %lld frames, %lld:%02lld.%03lld, at_end %d\n", (long long)state.frames,
               (long long)(state.ms / 60000), (long long)(state.ms / 1000 % 60), (long long)(state.ms % 1000),
               qxm_at_end(song));
    }
    qxm_close(song);
    if (out != NULL) {
        const int ok = fseek(out, 0, SEEK_SET) == 0 && write_header(out, (unsigned long)frames_written);
        if (fclose(out) != 0 || !ok) {
            fprintf(stderr, "play_once: cannot write %s\n", wav);
            return 1;
        }
    }
    return 0;
}
