/* The qxm C interface: load an XM module, render it at a rate of your choice, query and seek it. */
/* SPDX-License-Identifier: Zlib */
#ifndef QXM_H
#define QXM_H

#include <stddef.h>
#include <stdint.h>

#define QXM_VERSION_MAJOR 1
#define QXM_VERSION_MINOR 1
#define QXM_VERSION_PATCH 0
#define QXM_VERSION_STRING "1.1.0"

/* Output rates qxm_open_* accept, in frames per second. */
#define QXM_MIN_RATE 8000
#define QXM_MAX_RATE 192000

#if defined(QXM_BUILDING) && defined(__GNUC__)
#define QXM_API __attribute__((visibility("default")))
#else
#define QXM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One loaded module and its playback. A context is used by one thread at a time; different contexts may
   be used on different threads at the same time. */
typedef struct qxm_context qxm_context;

/* Result codes. Every failing call also leaves a sentence saying why. */
typedef enum qxm_status {
    QXM_OK = 0,
    QXM_ERROR_ARGUMENT = 1, /* a null pointer or a negative count */
    QXM_ERROR_RATE = 2,     /* an output rate outside QXM_MIN_RATE .. QXM_MAX_RATE */
    QXM_ERROR_OPEN = 3,     /* the file cannot be opened */
    QXM_ERROR_REFUSED = 4,  /* the data is not an XM module this player can play */
    QXM_ERROR_MEMORY = 5,   /* out of memory */
    QXM_ERROR_SEEK = 6,     /* an order at or beyond the song length */
    QXM_ERROR_CHANNEL = 7,  /* a channel outside 0 .. channels - 1 */
    /* 1.1 */
    QXM_ERROR_STATE = 8, /* a call that is not allowed any more, e.g. qxm_set_playback after rendering */
    QXM_ERROR_READ = 9,  /* a qxm_io callback reported a failure */
    QXM_ERROR_RANGE = 10 /* a pattern, row, order or setting outside what the call accepts */
} qxm_status;

/* Why an open failed: filled by qxm_open_* when given. */
typedef struct qxm_error {
    qxm_status status;
    char message[192];
} qxm_error;

/* Where playback stands: the position at the end of the audio last rendered. */
typedef struct qxm_position {
    int32_t order;      /* index into the order table */
    int32_t row;        /* row within that order's pattern */
    int32_t elapsed_ms; /* song time from the start of the song: frames rendered * 1000 / rate (1.1: exact) */
} qxm_position;

/* What the module says about itself. The strings are as stored in the file, without trailing blanks;
   they live as long as the context. */
typedef struct qxm_info {
    const char* name;
    const char* tracker;
    int32_t channels;
    int32_t patterns;
    int32_t instruments;
    int32_t song_length; /* orders */
    int32_t restart_order;
    int32_t default_speed; /* ticks per row */
    int32_t default_bpm;
    int32_t linear_frequencies; /* 1 linear, 0 Amiga */
} qxm_info;

/* The version of the library linked, "MAJOR.MINOR.PATCH"; compare with QXM_VERSION_STRING. */
QXM_API const char* qxm_version(void);

/* Load a module from size bytes at data (the bytes are not kept) or from a file, to be rendered as rate
   frames per second. Null on failure, with the reason in *error when error is not null. */
QXM_API qxm_context* qxm_open_memory(const void* data, size_t size, int32_t rate, qxm_error* error);
QXM_API qxm_context* qxm_open_file(const char* path, int32_t rate, qxm_error* error);
/* Releases the context and everything it holds; null is allowed. */
QXM_API void qxm_close(qxm_context* context);

/* Render frame_count interleaved stereo frames (left, right) and advance. 16-bit: rounded to nearest and
   clamped. Float: the same mix divided by 32768, not clamped (full scale is -1 .. 1). Returns the number
   of frames written: frame_count, or 0 on a bad argument. The song loops as the module says. */
QXM_API int32_t qxm_render_s16(qxm_context* context, int16_t* frames, int32_t frame_count);
QXM_API int32_t qxm_render_float(qxm_context* context, float* frames, int32_t frame_count);

QXM_API int32_t qxm_rate(const qxm_context* context);
QXM_API qxm_status qxm_get_position(const qxm_context* context, qxm_position* position);
/* Moves to row 0 of order: the song runs up to there without mixing, so tempo, global volume and effect
   memories are as when playing through; a note still sounding there plays on from its start, fading in.
   An order one pass never reaches starts from a fresh song. QXM_ERROR_SEEK for an order at or beyond the
   song length. */
QXM_API qxm_status qxm_seek_order(qxm_context* context, int32_t order);

/* The length of one pass of the song, from its start until it first comes back to a row it has already
   played (rows a pattern loop repeats do not count), at most 30 minutes. Found by running the sequencer
   without mixing the first time something needs it (this call, a seek, a repeat count); 1.0 ran it when
   the context was opened. */
QXM_API int64_t qxm_duration_frames(const qxm_context* context);
QXM_API int32_t qxm_duration_ms(const qxm_context* context);

QXM_API qxm_status qxm_get_info(const qxm_context* context, qxm_info* info);
/* Names of instrument 0 .. instruments - 1 and of its samples; null outside the module. Authors often
   leave their messages here. */
QXM_API int32_t qxm_sample_count(const qxm_context* context, int32_t instrument);
QXM_API const char* qxm_instrument_name(const qxm_context* context, int32_t instrument);
QXM_API const char* qxm_sample_name(const qxm_context* context, int32_t instrument, int32_t sample);

/* Silences (muted != 0) or restores channel 0 .. channels - 1 from its next tick, with the usual 2.9 ms
   volume ramp. A muted channel keeps playing silently, so it comes back in time. */
QXM_API qxm_status qxm_set_channel_mute(qxm_context* context, int32_t channel, int muted);
QXM_API int qxm_channel_muted(const qxm_context* context, int32_t channel);

/* The reason the last failing call on this context failed, or "" when none has. */
QXM_API const char* qxm_last_error(const qxm_context* context);

/* ---- Version 1.1: everything below was added in 1.1.0; the 1.0 calls above keep their meaning. ---- */

/* How the module is played. QXM_PLAYBACK_INTRO, the default, is the intro's own reading of the format, bit
   for bit; QXM_PLAYBACK_FT2 plays the module as FastTracker 2 does. Chosen before the first render or seek;
   a later call fails with QXM_ERROR_STATE. */
typedef enum qxm_playback { QXM_PLAYBACK_INTRO = 0, QXM_PLAYBACK_FT2 = 1 } qxm_playback;
QXM_API qxm_status qxm_set_playback(qxm_context* context, qxm_playback playback);
QXM_API qxm_playback qxm_get_playback(const qxm_context* context);

/* How often the song repeats: -1 loops forever (the default, as in 1.0), 0 plays one pass, n plays n more
   passes after the first. When the passes are done, the render calls return fewer frames than asked for
   and then 0, and qxm_at_end returns 1. Passes count from the start of the song, also after a seek; a seek
   back into the song after the end plays on from there. */
QXM_API qxm_status qxm_set_repeat_count(qxm_context* context, int32_t count);
QXM_API int32_t qxm_get_repeat_count(const qxm_context* context);
QXM_API int qxm_at_end(const qxm_context* context);

/* Where playback stands at the end of the audio rendered last: the order, row, tick, speed, BPM and global
   volume of the tick that plays the next frame (once the render has mixed it; at the end of the last pass,
   the tick that played the last frame). frames counts every frame rendered since the start of the song (a
   seek sets it to the target's frame), and ms = frames * 1000 / rate, truncated: at the end of one pass it
   equals qxm_duration_ms. */
typedef struct qxm_state {
    int32_t order;
    int32_t pattern;
    int32_t row;
    int32_t tick;  /* tick within the row, 0 .. speed - 1 */
    int32_t speed; /* ticks per row */
    int32_t bpm;
    int32_t global_volume; /* 0 .. 64 */
    int64_t frames;
    int64_t ms;
} qxm_state;
QXM_API qxm_status qxm_get_state(const qxm_context* context, qxm_state* state);

/* What one channel (track) plays at the end of the audio rendered last: the note, instrument, sample,
   volume and panning as the sequencer left them at the end of the block mixed last (at most one 20 ms
   block ahead of the frames handed out), and the peaks over the stretch of sample each of its voices
   crossed while the last render call mixed, scaled by the voice's larger gain at either end (an estimate
   from above, 0 for a muted channel). */
typedef struct qxm_channel_state {
    int32_t note;       /* 1 .. 96 (C-0 .. B-7), 0 when nothing sounds */
    int32_t instrument; /* 1-based as in the pattern, 0 for none */
    int32_t sample;     /* 0-based within the instrument, -1 for none */
    int32_t volume;     /* 0 .. 64 */
    int32_t panning;    /* 0 (left) .. 255 (right) */
    float peak_left;    /* the largest level of the channel on each side over the audio rendered last, */
    float peak_right;   /* 0.0 .. 1.0 of full scale: enough for a VU meter */
} qxm_channel_state;
QXM_API qxm_status qxm_get_channel_state(const qxm_context* context, int32_t channel, qxm_channel_state* state);

/* The order table and the pattern cells, for pattern displays. Out of range: -1 from qxm_order_pattern, 0
   from qxm_pattern_rows, QXM_ERROR_RANGE from qxm_get_cell. */
#define QXM_NOTE_KEY_OFF 97 /* qxm_cell.note of a key-off */
typedef struct qxm_cell {
    uint8_t note;       /* 0 none, 1 .. 96, 97 key-off */
    uint8_t instrument; /* 0 none, 1 .. 128 */
    uint8_t volume;     /* the volume-column byte */
    uint8_t effect;
    uint8_t parameter;
} qxm_cell;
QXM_API int32_t qxm_order_count(const qxm_context* context);
QXM_API int32_t qxm_order_pattern(const qxm_context* context, int32_t order);
QXM_API int32_t qxm_pattern_rows(const qxm_context* context, int32_t pattern);
QXM_API qxm_status qxm_get_cell(const qxm_context* context, int32_t pattern, int32_t row, int32_t channel,
                                qxm_cell* cell);

/* Moves to a time of one pass (clamped to its end) or to a row of an order. Like qxm_seek_order, the
   sequencer runs there without mixing, so tempo and effect memories are as when playing through. */
QXM_API qxm_status qxm_seek_ms(qxm_context* context, int64_t ms);
QXM_API qxm_status qxm_seek_position(qxm_context* context, int32_t order, int32_t row);

/* Checks whether size bytes at data start an XM module this library plays, without loading samples.
   QXM_OK, or the status and sentence qxm_open_memory would refuse with (in *error when given). */
QXM_API qxm_status qxm_probe(const void* data, size_t size, qxm_error* error);

/* A byte source for qxm_open_callbacks. read is required; seek and size may be null (the source is then
   read once from where it stands to its end). */
typedef struct qxm_io {
    /* Reads up to size bytes into buffer: the count read, 0 at the end, negative on a failure. */
    int64_t (*read)(void* user, void* buffer, int64_t size);
    /* Moves to offset bytes from the start of the module: 0 on success. */
    int (*seek)(void* user, int64_t offset);
    /* The module's size in bytes, or -1 when unknown. */
    int64_t (*size)(void* user);
} qxm_io;
QXM_API qxm_context* qxm_open_callbacks(const qxm_io* io, void* user, int32_t rate, qxm_error* error);

/* Damage found in a module that loaded anyway, one sentence each, e.g. "the file ends inside pattern 12
   (of 20): 8 patterns and 5 samples are empty or cut". An intact module has none. The strings live as long
   as the context. */
QXM_API int32_t qxm_warning_count(const qxm_context* context);
QXM_API const char* qxm_warning(const qxm_context* context, int32_t index);

/* Output shaping for listeners; both are off by default, so renders are as designed. Stereo separation in
   percent: 0 mono, 100 as designed, up to 200. Gain in millibel (1/100 dB), -6000 .. 1200. */
#define QXM_MAX_STEREO_SEPARATION 200
#define QXM_MIN_GAIN_MB (-6000)
#define QXM_MAX_GAIN_MB 1200
QXM_API qxm_status qxm_set_stereo_separation(qxm_context* context, int32_t percent);
QXM_API int32_t qxm_get_stereo_separation(const qxm_context* context);
QXM_API qxm_status qxm_set_gain_mb(qxm_context* context, int32_t millibel);
QXM_API int32_t qxm_get_gain_mb(const qxm_context* context);

#ifdef __cplusplus
}
#endif

#endif
