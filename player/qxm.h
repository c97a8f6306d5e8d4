/* The qxm C interface: load an XM module, render it at a rate of your choice, query and seek it. */
#ifndef QXM_H
#define QXM_H

#include <stddef.h>
#include <stdint.h>

#define QXM_VERSION_MAJOR 1
#define QXM_VERSION_MINOR 0
#define QXM_VERSION_PATCH 0
#define QXM_VERSION_STRING "1.0.0"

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
    QXM_ERROR_ARGUMENT = 1,   /* a null pointer or a negative count */
    QXM_ERROR_RATE = 2,       /* an output rate outside QXM_MIN_RATE .. QXM_MAX_RATE */
    QXM_ERROR_OPEN = 3,       /* the file cannot be opened */
    QXM_ERROR_REFUSED = 4,    /* the data is not an XM module this player can play */
    QXM_ERROR_MEMORY = 5,     /* out of memory */
    QXM_ERROR_SEEK = 6,       /* an order at or beyond the song length */
    QXM_ERROR_CHANNEL = 7     /* a channel outside 0 .. channels - 1 */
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
    int32_t elapsed_ms; /* song time from the start of the song */
} qxm_position;

/* What the module says about itself. The strings are as stored in the file, without trailing blanks;
   they live as long as the context. */
typedef struct qxm_info {
    const char* name;
    const char* tracker;
    int32_t channels;
    int32_t patterns;
    int32_t instruments;
    int32_t song_length;     /* orders */
    int32_t restart_order;
    int32_t default_speed;   /* ticks per row */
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
   without mixing when the context is opened. */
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

#ifdef __cplusplus
}
#endif

#endif
