// The qxm C interface over the core: one Song per context, rendered offline at the context's rate.
#include "player/qxm.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "player/ft2_sequencer.h"
#include "player/pass.h"
#include "player/playback.h"
#include "player/player.h"
#include "player/track.h"
#include "player/xm_format.h"

using namespace qxm;

struct qxm_context {
    Song* song;
    int32_t rate;
    int64_t pass_frames;    // one pass at rate, found at open
    bool rendered;          // a block has been mixed since open or the last seek
    bool started;           // rendered or sought at least once: the playback can no longer change
    Ft2Sequencer* ft2;      // FT2 playback's sequencer state, null for the intro's playback (owned)
    char error[192];        // the last failing call's reason
};

namespace {

// Offline rendering needs one block at a time; the smallest ring (two blocks) gives the same samples as
// any other, since ticks fall at exact frames whatever the block size.
constexpr int32_t render_buffer_ms = 20;
constexpr int64_t max_pass_seconds = 30 * 60;
constexpr float float_scale = 1.0f / 32768.0f;

__attribute__((format(printf, 3, 4))) qxm_status fail(qxm_context* context, qxm_status status, const char* format,
                                                      ...) {
    if (context != nullptr) {
        va_list args;
        va_start(args, format);
        vsnprintf(context->error, sizeof context->error, format, args);
        va_end(args);
    }
    return status;
}

__attribute__((format(printf, 3, 4))) qxm_context* refuse(qxm_error* error, qxm_status status, const char* format,
                                                          ...) {
    if (error != nullptr) {
        error->status = status;
        va_list args;
        va_start(args, format);
        vsnprintf(error->message, sizeof error->message, format, args);
        va_end(args);
    }
    return nullptr;
}

// Names are stored as the file holds them; the interface hands them out without trailing blanks.
void trim(char* text, size_t size) {
    text[size - 1] = 0;
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == 0)) text[--length] = 0;
}

// The sequencer's tick (FT2 playback's when its state is installed), then the mutes: a muted track's voice
// and its partner get target volume 0 (the mixer ramps them down and moves them on silently); a restored
// track gets its volume back (FT2 playback gives every voice its volume on every tick anyway).
void tick_with_mutes(Song* song) {
    const bool ft2 = song->playback.sequencer_state != nullptr;
    if (ft2)
        ft2_tick(song);
    else
        sequencer_tick(song);
    Playback& p = song->playback;
    const uint32_t muted = p.muted_tracks;
    const uint32_t restored = p.restored_tracks;
    if ((muted | restored) == 0) return;
    const int32_t tracks = std::min<int32_t>(std::max<int32_t>(song->channel_count, 0), TRACK_COUNT);
    for (int32_t c = 0; c < tracks; ++c) {
        const uint32_t bit = 1u << c;
        TrackChannel& track = p.tracks[c];
        if (muted & bit) {
            for (Voice* v : {&p.voices[c], &p.voices[c + PARTNER_OFFSET]}) {
                v->volume_left = 0;
                v->volume_right = 0;
            }
        } else if ((restored & bit) && track.voice != nullptr && !ft2) {
            const uint8_t update = track.update;
            track.update = UPDATE_VOLUME;
            apply_to_voice(&track, track.voice->sample, song);
            track.update = update;
        }
    }
    p.restored_tracks = 0;
}

bool start(qxm_context* context) {
    Song* song = context->song;
    if (!playback_prepare(song, context->rate, render_buffer_ms)) return false;
    song->tick_handler = tick_with_mutes;
    song->playback.sequencer_state = context->ft2;
    song->playback.volume_unit = context->ft2 != nullptr ? FT2_VOLUME_UNIT : 0;
    if (context->ft2 != nullptr) ft2_set_ramp(song->playback);
    song->playback.rendering = true;
    song->playback.render_block = 0;
    song->playback.render_left = 0;
    context->rendered = false;
    return true;
}

qxm_context* open_with(const StreamCallbacks& callbacks, const void* name, int32_t rate, qxm_error* error) {
    if (error != nullptr) {
        error->status = QXM_OK;
        error->message[0] = 0;
    }
    if (rate < QXM_MIN_RATE || rate > QXM_MAX_RATE)
        return refuse(error, QXM_ERROR_RATE, "rate %d Hz is outside %d to %d Hz", rate, QXM_MIN_RATE, QXM_MAX_RATE);
    auto* context = static_cast<qxm_context*>(std::calloc(1, sizeof(qxm_context)));
    if (context == nullptr) return refuse(error, QXM_ERROR_MEMORY, "out of memory");
    LoadError load_error;
    context->song = song_load(callbacks, name, nullptr, &load_error);
    if (context->song == nullptr) {
        std::free(context);
        const bool memory = std::strcmp(load_error.text, "out of memory") == 0;
        const bool unopened = std::strcmp(load_error.text, "the module could not be opened") == 0;
        return refuse(error, memory ? QXM_ERROR_MEMORY : (unopened ? QXM_ERROR_OPEN : QXM_ERROR_REFUSED), "%s",
                      load_error.text);
    }
    context->rate = rate;
    Song* song = context->song;
    trim(song->name, sizeof song->name);
    trim(song->tracker, sizeof song->tracker);
    for (int32_t i = 0; i < song->instrument_count; ++i) {
        Instrument& instrument = song->instruments[i];
        trim(instrument.name, sizeof instrument.name);
        for (int32_t j = 0; j < instrument.sample_count && j < MAX_SAMPLES_PER_INSTRUMENT; ++j)
            if (instrument.samples[j] != &empty_sample) trim(instrument.samples[j]->name, sizeof(Sample::name));
    }
    context->pass_frames = song_pass_frames(song, rate, max_pass_seconds * rate);
    if (context->pass_frames < 0 || !start(context)) {
        qxm_close(context);
        return refuse(error, QXM_ERROR_MEMORY, "out of memory");
    }
    return context;
}

// Renders through the song's ring like song_render; put receives the block, the first frame and the count.
template <typename Put>
int32_t render(qxm_context* context, int32_t frame_count, Put put) {
    Song* song = context->song;
    Playback& p = song->playback;
    // Only a seek that ran out of memory leaves the song without its ring.
    if (!p.rendering) return fail(context, QXM_ERROR_MEMORY, "out of memory"), 0;
    context->started = true;
    int32_t written = 0;
    while (written < frame_count) {
        if (p.render_left == 0) {
            p.render_block = p.write_block;
            mix_block(song);
            p.render_left = p.block_frames;
            p.sync.play_block = p.render_block;
            context->rendered = true;
        }
        const int32_t take = std::min(p.render_left, frame_count - written);
        const int64_t first = static_cast<int64_t>(p.render_block) * p.block_frames + (p.block_frames - p.render_left);
        put(written, first, take);
        written += take;
        p.render_left -= take;
    }
    return written;
}

}  // namespace

extern "C" {

const char* qxm_version(void) { return QXM_VERSION_STRING; }

qxm_context* qxm_open_memory(const void* data, size_t size, int32_t rate, qxm_error* error) {
    if (data == nullptr) return refuse(error, QXM_ERROR_ARGUMENT, "no module data");
    if (size > static_cast<size_t>(INT32_MAX))
        return refuse(error, QXM_ERROR_REFUSED, "%llu bytes; a module is at most 2 GiB",
                      static_cast<unsigned long long>(size));
    const MemorySource source{static_cast<const uint8_t*>(data), static_cast<int32_t>(size)};
    const StreamCallbacks callbacks{memory_source_open, memory_close, memory_read, memory_seek, memory_tell};
    return open_with(callbacks, &source, rate, error);
}

qxm_context* qxm_open_file(const char* path, int32_t rate, qxm_error* error) {
    if (path == nullptr) return refuse(error, QXM_ERROR_ARGUMENT, "no file name");
    if (rate < QXM_MIN_RATE || rate > QXM_MAX_RATE)
        return refuse(error, QXM_ERROR_RATE, "rate %d Hz is outside %d to %d Hz", rate, QXM_MIN_RATE, QXM_MAX_RATE);
    FILE* probe = std::fopen(path, "rb");
    if (probe == nullptr) return refuse(error, QXM_ERROR_OPEN, "%s: cannot open: %s", path, std::strerror(errno));
    std::fclose(probe);
    const StreamCallbacks callbacks{file_open, file_close, file_read, file_seek, file_tell};
    return open_with(callbacks, path, rate, error);
}

void qxm_close(qxm_context* context) {
    if (context == nullptr) return;
    song_free(context->song);
    ft2_release(context->ft2);
    std::free(context);
}

int32_t qxm_render_s16(qxm_context* context, int16_t* frames, int32_t frame_count) {
    if (context == nullptr) return 0;
    if (frames == nullptr || frame_count < 0) return fail(context, QXM_ERROR_ARGUMENT, "no buffer or a negative count"), 0;
    const int16_t* ring = context->song->playback.output_buffer;
    return render(context, frame_count, [&](int32_t at, int64_t first, int32_t count) {
        std::memcpy(frames + 2 * static_cast<int64_t>(at), ring + 2 * first, sizeof(int16_t) * 2 * static_cast<size_t>(count));
    });
}

int32_t qxm_render_float(qxm_context* context, float* frames, int32_t frame_count) {
    if (context == nullptr) return 0;
    if (frames == nullptr || frame_count < 0) return fail(context, QXM_ERROR_ARGUMENT, "no buffer or a negative count"), 0;
    const float* mix = context->song->playback.mix_buffer;
    return render(context, frame_count, [&](int32_t at, int64_t first, int32_t count) {
        float* out = frames + 2 * static_cast<int64_t>(at);
        const float* in = mix + 2 * first;
        for (int64_t i = 0; i < 2 * static_cast<int64_t>(count); ++i) out[i] = in[i] * float_scale;
    });
}

int32_t qxm_rate(const qxm_context* context) { return context != nullptr ? context->rate : 0; }

qxm_status qxm_get_position(const qxm_context* context, qxm_position* position) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    if (position == nullptr) return fail(const_cast<qxm_context*>(context), QXM_ERROR_ARGUMENT, "no position record");
    const Song* song = context->song;
    PositionRecord record;
    if (context->rendered && heard_position_record(song, &record)) {
        position->order = record.order;
        position->row = record.row;
        position->elapsed_ms = record.elapsed_ms;
    } else {
        position->order = song->order_pos;
        position->row = song->row;
        position->elapsed_ms = song->elapsed_ms;
    }
    return QXM_OK;
}

qxm_status qxm_seek_order(qxm_context* context, int32_t order) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    Song* song = context->song;
    if (order < 0 || order >= song->song_length)
        return fail(context, QXM_ERROR_SEEK, "order %d is past the end of the song (%d orders)", order, song->song_length);
    context->started = true;
    FinetuneSnapshot finetunes{};
    if (!finetune_snapshot_take(song, &finetunes)) return fail(context, QXM_ERROR_MEMORY, "out of memory");
    if (!start(context)) {
        finetune_snapshot_free(&finetunes);
        return fail(context, QXM_ERROR_MEMORY, "out of memory");
    }
    // Run the sequencer alone through at most one pass until a row tick lands on row 0 of order.
    struct Landing {
        int32_t order;
        bool landed;
    } landing{order, false};
    const RowTraceFn saved_trace = song->row_trace;
    void* const saved_user = song->row_trace_user;
    song->row_trace = [](void* user, int64_t, int32_t at_order, int32_t at_row) {
        auto* l = static_cast<Landing*>(user);
        if (at_order == l->order && at_row == 0) l->landed = true;
    };
    song->row_trace_user = &landing;
    int64_t frame = 0;
    if (order != 0) {
        while (frame <= context->pass_frames) {
            song->frame_position = frame;
            song->tick_handler(song);
            const int32_t tick_frames = song->samples_per_tick > 1 ? song->samples_per_tick : 1;
            if (landing.landed) {
                // The landing tick has run: mixing goes on with its frames.
                song->samples_left = tick_frames;
                break;
            }
            frame += tick_frames;
        }
    }
    song->row_trace = saved_trace;
    song->row_trace_user = saved_user;
    if (order != 0 && !landing.landed) {
        // One pass never plays the order (a jump passes it by): start it from a fresh song.
        finetune_snapshot_restore(song, finetunes);
        if (!start(context)) {
            finetune_snapshot_free(&finetunes);
            return fail(context, QXM_ERROR_MEMORY, "out of memory");
        }
        song->order_pos = order;
        frame = 0;
    }
    finetune_snapshot_free(&finetunes);
    song->playback.mixed_frames = frame;
    song->elapsed_ms = static_cast<int32_t>(frame * 1000 / context->rate);
    return QXM_OK;
}

int64_t qxm_duration_frames(const qxm_context* context) { return context != nullptr ? context->pass_frames : 0; }

int32_t qxm_duration_ms(const qxm_context* context) {
    return context != nullptr ? static_cast<int32_t>(context->pass_frames * 1000 / context->rate) : 0;
}

qxm_status qxm_get_info(const qxm_context* context, qxm_info* info) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    if (info == nullptr) return fail(const_cast<qxm_context*>(context), QXM_ERROR_ARGUMENT, "no info record");
    const Song* song = context->song;
    info->name = song->name;
    info->tracker = song->tracker;
    info->channels = song->channel_count;
    info->patterns = song->pattern_count;
    info->instruments = song->instrument_count;
    info->song_length = song->song_length;
    info->restart_order = song->restart_position;
    info->default_speed = song->default_speed;
    info->default_bpm = song->default_bpm;
    info->linear_frequencies = (song->flags & FLAG_LINEAR_FREQUENCIES) != 0;
    return QXM_OK;
}

int32_t qxm_sample_count(const qxm_context* context, int32_t instrument) {
    if (context == nullptr || instrument < 0 || instrument >= context->song->instrument_count) return 0;
    return std::min<int32_t>(context->song->instruments[instrument].sample_count, MAX_SAMPLES_PER_INSTRUMENT);
}

const char* qxm_instrument_name(const qxm_context* context, int32_t instrument) {
    if (context == nullptr || instrument < 0 || instrument >= context->song->instrument_count) return nullptr;
    return context->song->instruments[instrument].name;
}

const char* qxm_sample_name(const qxm_context* context, int32_t instrument, int32_t sample) {
    if (sample < 0 || sample >= qxm_sample_count(context, instrument)) return nullptr;
    return context->song->instruments[instrument].samples[sample]->name;
}

qxm_status qxm_set_channel_mute(qxm_context* context, int32_t channel, int muted) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    const int32_t channels = std::min<int32_t>(context->song->channel_count, TRACK_COUNT);
    if (channel < 0 || channel >= channels)
        return fail(context, QXM_ERROR_CHANNEL, "channel %d is outside 0 to %d", channel, channels - 1);
    Playback& p = context->song->playback;
    const uint32_t bit = 1u << channel;
    if (muted) {
        p.muted_tracks |= bit;
        p.restored_tracks &= ~bit;
    } else if (p.muted_tracks & bit) {
        p.muted_tracks &= ~bit;
        p.restored_tracks |= bit;
    }
    return QXM_OK;
}

int qxm_channel_muted(const qxm_context* context, int32_t channel) {
    if (context == nullptr || channel < 0 || channel >= TRACK_COUNT) return 0;
    return (context->song->playback.muted_tracks >> channel) & 1;
}

const char* qxm_last_error(const qxm_context* context) { return context != nullptr ? context->error : ""; }

qxm_status qxm_set_playback(qxm_context* context, qxm_playback playback) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    if (playback != QXM_PLAYBACK_INTRO && playback != QXM_PLAYBACK_FT2)
        return fail(context, QXM_ERROR_RANGE, "playback %d is neither QXM_PLAYBACK_INTRO (0) nor QXM_PLAYBACK_FT2 (1)",
                    static_cast<int>(playback));
    if (context->started)
        return fail(context, QXM_ERROR_STATE,
                    "the playback is chosen before the first render or seek; this context has already played");
    if (playback == qxm_get_playback(context)) return QXM_OK;
    Song* song = context->song;
    Ft2Sequencer* ft2 = nullptr;
    if (playback == QXM_PLAYBACK_FT2) {
        ft2 = ft2_create();
        if (ft2 == nullptr) return fail(context, QXM_ERROR_MEMORY, "out of memory");
    }
    // The length of one pass depends on the playback (pattern loops, jumps and delays differ): found again.
    song->tick_handler = tick_with_mutes;
    song->playback.sequencer_state = ft2;
    const int64_t pass_frames = song_pass_frames(song, context->rate, max_pass_seconds * context->rate);
    if (pass_frames < 0) {
        song->playback.sequencer_state = context->ft2;
        ft2_release(ft2);
        start(context);
        return fail(context, QXM_ERROR_MEMORY, "out of memory");
    }
    ft2_release(context->ft2);
    context->ft2 = ft2;
    context->pass_frames = pass_frames;
    if (!start(context)) return fail(context, QXM_ERROR_MEMORY, "out of memory");
    return QXM_OK;
}

qxm_playback qxm_get_playback(const qxm_context* context) {
    return context != nullptr && context->ft2 != nullptr ? QXM_PLAYBACK_FT2 : QXM_PLAYBACK_INTRO;
}

}  // extern "C"
