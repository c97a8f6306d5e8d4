// The qxm C interface over the core: one Song per context, rendered offline at the context's rate.
// SPDX-License-Identifier: Zlib
#include "player/qxm.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "player/ft2_sequencer.h"
#include "player/loader.h"
#include "player/pass.h"
#include "player/playback.h"
#include "player/seek_map.h"
#include "player/sequencer_cells.h"
#include "player/track.h"
#include "player/xm_format.h"

using namespace qxm;

namespace {

constexpr size_t error_bytes = 192;
constexpr int32_t max_warnings = MAX_LOAD_WARNINGS;

// Where a voice stood when a render call began, for the peak levels of the audio that call rendered.
struct VoiceMark {
    const Sample* sample;
    uint32_t position;
    uint32_t current_left;  // volume in effect, x256, as the mixer keeps it
    uint32_t current_right;
};

}  // namespace

// Owned by its caller; one thread at a time (see qxm.h).
struct qxm_context {
    Song* song = nullptr;
    int32_t rate = 0;
    bool rendered = false;         // a block has been mixed since open or the last seek
    bool started = false;          // rendered or sought at least once: the playback can no longer change
    Ft2Sequencer* ft2 = nullptr;   // FT2 playback's sequencer state, null for the intro's playback (owned)
    char error[error_bytes] = {};  // the last failing call's reason

    // One pass, its rows and sequencer snapshots; built the first time something needs it.
    bool mapped = false;
    SeekMap map;

    // Repeats: -1 forever. end_frame is the output frame where the last pass ends once it is known (-1 until
    // then); the row trace counts the passes after the first, which ends at map.pass_frames.
    int32_t repeat_count = -1;
    int64_t end_frame = -1;
    int32_t passes_done = 0;       // pass ends the render has reached
    std::vector<uint8_t> visited;  // REPEAT_FINDER_BYTES while passes after the first are counted
    RepeatFinder finder{};

    // Output shaping; 100 and 0 leave the mix untouched.
    int32_t separation = 100;
    int32_t gain_mb = 0;
    float gain = 1.0f;

    int32_t warning_count = 0;
    char warnings[max_warnings][LOAD_TEXT_BYTES] = {};

    VoiceMark marks[VOICE_COUNT] = {};
    bool marked = false;
};

namespace {

// Offline rendering needs one block at a time; the smallest ring (two blocks) gives the same samples as
// any other, since ticks fall at exact frames whatever the block size.
constexpr int32_t render_buffer_ms = 20;
constexpr int64_t max_pass_seconds = 30 * 60;
constexpr float float_scale = 1.0f / 32768.0f;
// A voice's gain is current * (1/256) * (1/255); a 16-bit frame at gain 1 reaches full scale at 32768.
constexpr float peak_scale = 1.0f / (256.0f * 255.0f * 32768.0f);
// The intro's voice volume of full gain (a playback's volume_unit of 0 means it).
constexpr int32_t intro_volume_unit = 255;
// The most sample frames one peak reading looks at per voice; longer stretches are read with a stride.
constexpr int64_t max_peak_reads = 16384;
constexpr int32_t full_separation = 100;
constexpr int32_t millibel_per_decade = 2000;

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

qxm_status status_of(LoadStatus status) {
    switch (status) {
        case LoadStatus::ok: return QXM_OK;
        case LoadStatus::memory: return QXM_ERROR_MEMORY;
        case LoadStatus::unopened: return QXM_ERROR_OPEN;
        case LoadStatus::refused:
        case LoadStatus::no_callbacks: break;
    }
    return QXM_ERROR_REFUSED;
}

// Builds the pass map on first use: the duration, the seeks and the repeat count need it.
bool ensure_map(qxm_context* context) {
    if (context->mapped) return true;
    if (!build_seek_map(context->song, context->rate, max_pass_seconds * context->rate, &context->map)) return false;
    context->mapped = true;
    return true;
}

// Counts the passes after the first from the rows the render plays: each ends where a row of it repeats.
void row_played(void* user, int64_t frame, int32_t order, int32_t row) {
    auto* c = static_cast<qxm_context*>(user);
    if (c->repeat_count <= 0 || c->end_frame >= 0 || !c->mapped || c->visited.empty()) return;
    if (frame < c->map.pass_frames) return;
    bool pass_ends = false;
    if (c->passes_done == 0) {
        pass_ends = true;  // the first row at or after the first pass's end
    } else {
        pass_ends = repeat_finder_row(&c->finder, order, row);
    }
    if (!pass_ends) return;
    c->passes_done += 1;
    if (c->passes_done > c->repeat_count) {
        c->end_frame = c->passes_done == 1 ? c->map.pass_frames : frame;
        return;
    }
    repeat_finder_reset(&c->finder);
    repeat_finder_row(&c->finder, order, row);
}

// Where the render stops: -1 while the song loops on (or the end is not found yet).
int64_t render_limit(qxm_context* context) {
    if (context->repeat_count < 0) return -1;
    if (!ensure_map(context)) return -1;
    if (context->repeat_count == 0) return context->map.pass_frames;
    return context->end_frame;
}

// Pass counting starts over: after a seek the render is inside the first pass.
void restart_passes(qxm_context* context) {
    context->end_frame = -1;
    context->passes_done = 0;
    if (!context->visited.empty()) repeat_finder_reset(&context->finder);
}

bool start(qxm_context* context) {
    Song* song = context->song;
    if (!playback_prepare(song, context->rate, render_buffer_ms)) return false;
    song->row_trace = row_played;
    song->row_trace_user = context;
    // The chosen playback's sequencer; FT2 playback keeps its own state and volume scale.
    song->tick_handler = context->ft2 != nullptr ? ft2_tick : sequencer_tick;
    song->playback.sequencer_state = context->ft2;
    song->playback.volume_unit = context->ft2 != nullptr ? FT2_VOLUME_UNIT : 0;
    if (context->ft2 != nullptr) ft2_set_ramp(song->playback);
    song->playback.rendering = true;
    song->playback.render_block = 0;
    song->playback.render_left = 0;
    context->rendered = false;
    context->marked = false;
    restart_passes(context);
    return true;
}

void copy_warnings(qxm_context* context, const LoadError& load) {
    context->warning_count = std::min<int32_t>(load.warning_count, max_warnings);
    for (int32_t i = 0; i < context->warning_count; ++i)
        std::memcpy(context->warnings[i], load.warnings[i], sizeof context->warnings[i]);
}

qxm_context* open_with(const StreamCallbacks& callbacks, const void* name, int32_t rate, qxm_error* error) {
    if (error != nullptr) {
        error->status = QXM_OK;
        error->message[0] = 0;
    }
    if (rate < QXM_MIN_RATE || rate > QXM_MAX_RATE)
        return refuse(error, QXM_ERROR_RATE, "rate %d Hz is outside %d to %d Hz", rate, QXM_MIN_RATE, QXM_MAX_RATE);
    auto* context = new (std::nothrow) qxm_context;
    if (context == nullptr) return refuse(error, QXM_ERROR_MEMORY, "out of memory");
    auto* load_error = new (std::nothrow) LoadError;
    if (load_error == nullptr) {
        delete context;
        return refuse(error, QXM_ERROR_MEMORY, "out of memory");
    }
    context->song = song_load(callbacks, name, nullptr, load_error);
    if (context->song == nullptr) {
        delete context;
        const qxm_status status = status_of(load_error->status);
        qxm_context* none = refuse(error, status, "%s", load_error->text);
        delete load_error;
        return none;
    }
    copy_warnings(context, *load_error);
    delete load_error;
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
    if (!start(context)) {
        qxm_close(context);
        return refuse(error, QXM_ERROR_MEMORY, "out of memory");
    }
    return context;
}

// Stereo separation and gain on a block just mixed; the 16-bit copy is clipped again from the result.
void shape_block(qxm_context* context, int32_t block) {
    Playback& p = context->song->playback;
    const int64_t start_frame = static_cast<int64_t>(block) * p.block_frames;
    float* mix = p.mix_buffer + 2 * start_frame;
    const float width = static_cast<float>(context->separation) / full_separation;
    const float gain = context->gain;
    for (int32_t i = 0; i < p.block_frames; ++i) {
        const float left = mix[2 * i];
        const float right = mix[2 * i + 1];
        const float mid = (left + right) * 0.5f;
        const float side = (left - right) * 0.5f * width;
        mix[2 * i] = (mid + side) * gain;
        mix[2 * i + 1] = (mid - side) * gain;
    }
    clip_block(p.output_buffer + 2 * start_frame, mix, p.block_frames);
}

// Marks where the voices stand before a render call mixes anything.
void mark_voices(qxm_context* context) {
    const Playback& p = context->song->playback;
    for (int32_t i = 0; i < VOICE_COUNT; ++i) {
        const Voice& v = p.voices[i];
        context->marks[i] = VoiceMark{v.sample, v.position, v.current_left, v.current_right};
    }
    context->marked = true;
}

// Renders through the song's ring; put receives the caller's frame, the first ring frame and the count.
int32_t render(qxm_context* context, int32_t frame_count, void (*put)(void*, int32_t, int64_t, int32_t), void* user) {
    Song* song = context->song;
    Playback& p = song->playback;
    // Only a seek that ran out of memory leaves the song without its ring.
    if (!p.rendering) return fail(context, QXM_ERROR_MEMORY, "out of memory"), 0;
    context->started = true;
    mark_voices(context);
    int64_t limit = render_limit(context);
    struct Target {
        void (*put)(void*, int32_t, int64_t, int32_t);
        void* user;
        qxm_context* context;
        bool shaped;
    } target{put, user, context, context->separation != full_separation || context->gain_mb != 0};
    HandOut how{};
    how.user = &target;
    how.put = [](void* u, int32_t at, int64_t first, int32_t count) {
        auto* t = static_cast<Target*>(u);
        t->put(t->user, at, first, count);
    };
    how.mixed = [](void* u, int32_t block) {
        auto* t = static_cast<Target*>(u);
        t->context->rendered = true;
        if (t->shaped) shape_block(t->context, block);
    };
    how.limit = context->repeat_count > 0 ? &context->end_frame : (limit >= 0 ? &limit : nullptr);
    return hand_out_frames(song, frame_count, how);
}

// The peak of one side of one voice over the stretch of its sample it crossed since its mark.
float voice_peak(const qxm_context* context, int32_t slot, bool left) {
    const Voice& v = context->song->playback.voices[slot];
    if (v.sample == nullptr || v.sample->data == nullptr || v.sample->length == 0) return 0.0f;
    const VoiceMark& mark = context->marks[slot];
    const uint32_t gain_now = left ? v.current_left : v.current_right;
    const uint32_t gain_then = mark.sample == v.sample ? (left ? mark.current_left : mark.current_right) : 0;
    const uint32_t gain = std::max(gain_now, gain_then);
    if (gain == 0) return 0.0f;
    const Sample& s = *v.sample;
    int64_t low = v.position;
    int64_t high = v.position;
    if (mark.sample == v.sample) {
        low = std::min<int64_t>(low, mark.position);
        high = std::max<int64_t>(high, mark.position);
        // A voice that ran through its loop end since the mark may have crossed the whole loop.
        if (s.loop_mode != LOOP_NONE && v.position < mark.position) {
            low = std::min<int64_t>(low, s.loop_start);
            high = std::max<int64_t>(high, static_cast<int64_t>(s.loop_start) + s.loop_length);
        }
    } else {
        low = 0;  // a note started since the mark: from its start
    }
    high = std::min<int64_t>(high, static_cast<int64_t>(s.length) - 1);
    low = std::max<int64_t>(0, std::min(low, high));
    const int64_t stride = std::max<int64_t>(1, (high - low + 1) / max_peak_reads);
    int32_t largest = 0;
    for (int64_t i = low; i <= high; i += stride)
        largest = std::max(largest, std::abs(static_cast<int32_t>(s.data[i])));
    // Voice gains count in the playback's volume unit (FT2 playback's is finer than the intro's 255).
    const int32_t unit = context->song->playback.volume_unit;
    const float scale =
        unit <= 0 || unit == intro_volume_unit ? peak_scale : static_cast<float>(1.0 / (256.0 * unit * 32768.0));
    const float shaped = context->gain * static_cast<float>(largest) * static_cast<float>(gain) * scale;
    return std::min(shaped, 1.0f);
}

// The slot of sample within instrument, or -1.
int32_t sample_index(const Song* song, int32_t instrument, const Sample* sample) {
    if (instrument < 0 || instrument >= song->instrument_count || song->instruments == nullptr) return -1;
    const Instrument& ins = song->instruments[instrument];
    for (int32_t j = 0; j < ins.sample_count && j < MAX_SAMPLES_PER_INSTRUMENT; ++j)
        if (ins.samples[j] == sample) return j;
    return -1;
}

int32_t played_tracks(const Song* song) {
    return std::min<int32_t>(std::max<int32_t>(song->channel_count, 0), TRACK_COUNT);
}

// Lands the song on target frame of the first pass (0 .. pass_frames).
qxm_status seek_frame(qxm_context* context, int64_t target) {
    Song* song = context->song;
    context->started = true;
    if (!start(context)) return fail(context, QXM_ERROR_MEMORY, "out of memory");
    seek_song_to_frame(song, context->map, target);
    return QXM_OK;
}

// A fresh song (nothing played) whose first row is row of order.
qxm_status start_fresh_at(qxm_context* context, int32_t order, int32_t row) {
    Song* song = context->song;
    context->started = true;
    if (!start(context)) return fail(context, QXM_ERROR_MEMORY, "out of memory");
    song->order_pos = order;
    song->row = row;
    return QXM_OK;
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
    delete context;
}

int32_t qxm_render_s16(qxm_context* context, int16_t* frames, int32_t frame_count) {
    if (context == nullptr) return 0;
    if (frames == nullptr || frame_count < 0)
        return fail(context, QXM_ERROR_ARGUMENT, "no buffer or a negative count"), 0;
    struct Target {
        int16_t* frames;
        const int16_t* ring;
    } target{frames, context->song->playback.output_buffer};
    return render(
        context, frame_count,
        [](void* user, int32_t at, int64_t first, int32_t count) {
            auto* t = static_cast<Target*>(user);
            std::memcpy(t->frames + 2 * static_cast<int64_t>(at), t->ring + 2 * first,
                        sizeof(int16_t) * 2 * static_cast<size_t>(count));
        },
        &target);
}

int32_t qxm_render_float(qxm_context* context, float* frames, int32_t frame_count) {
    if (context == nullptr) return 0;
    if (frames == nullptr || frame_count < 0)
        return fail(context, QXM_ERROR_ARGUMENT, "no buffer or a negative count"), 0;
    struct Target {
        float* frames;
        const float* mix;
    } target{frames, context->song->playback.mix_buffer};
    return render(
        context, frame_count,
        [](void* user, int32_t at, int64_t first, int32_t count) {
            auto* t = static_cast<Target*>(user);
            float* out = t->frames + 2 * static_cast<int64_t>(at);
            const float* in = t->mix + 2 * first;
            for (int64_t i = 0; i < 2 * static_cast<int64_t>(count); ++i) out[i] = in[i] * float_scale;
        },
        &target);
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
    } else {
        position->order = song->order_pos;
        position->row = song->row;
    }
    // The time of the frames handed out, exact: the block records' milliseconds are summed from truncated
    // pieces and run slow.
    position->elapsed_ms = static_cast<int32_t>(handed_out_frames(song->playback) * 1000 / context->rate);
    return QXM_OK;
}

qxm_status qxm_seek_order(qxm_context* context, int32_t order) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    Song* song = context->song;
    if (order < 0 || order >= song->song_length)
        return fail(context, QXM_ERROR_SEEK, "order %d is past the end of the song (%d orders)", order,
                    song->song_length);
    context->started = true;
    if (!ensure_map(context)) return fail(context, QXM_ERROR_MEMORY, "out of memory");
    // Order 0 is the start of the song; any other lands where one pass first plays its row 0.
    const int64_t frame = order == 0 ? -1 : first_row_frame(context->map, order, 0);
    if (frame >= 0) return seek_frame(context, frame);
    // The start, or an order one pass never plays (a jump passes it by): a fresh song from there.
    return start_fresh_at(context, order, 0);
}

int64_t qxm_duration_frames(const qxm_context* context) {
    if (context == nullptr) return 0;
    auto* c = const_cast<qxm_context*>(context);
    if (!ensure_map(c)) return fail(c, QXM_ERROR_MEMORY, "out of memory"), 0;
    return c->map.pass_frames;
}

int32_t qxm_duration_ms(const qxm_context* context) {
    const int64_t frames = qxm_duration_frames(context);
    return context != nullptr ? static_cast<int32_t>(frames * 1000 / context->rate) : 0;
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

// ---- 1.1 ----

qxm_status qxm_set_repeat_count(qxm_context* context, int32_t count) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    if (count < -1) return fail(context, QXM_ERROR_RANGE, "repeat count %d; -1 (forever) or more", count);
    if (count >= 0 && !ensure_map(context)) return fail(context, QXM_ERROR_MEMORY, "out of memory");
    if (count > 0 && context->visited.empty()) {
        // Counting the passes after the first needs the table of rows played; allocated here, so that the
        // render calls (often on an audio thread) never allocate.
        try {
            context->visited.assign(REPEAT_FINDER_BYTES, 0);
        } catch (const std::bad_alloc&) {
            return fail(context, QXM_ERROR_MEMORY, "out of memory");
        }
        context->finder = RepeatFinder{context->song, context->visited.data(), false, false, 0, 0};
    }
    context->repeat_count = count;
    // A pass end already reached that the new count makes the last one ends the song there.
    context->end_frame = -1;
    if (count > 0 && context->passes_done > count) context->end_frame = handed_out_frames(context->song->playback);
    return QXM_OK;
}

int32_t qxm_get_repeat_count(const qxm_context* context) { return context != nullptr ? context->repeat_count : 0; }

int qxm_at_end(const qxm_context* context) {
    if (context == nullptr || context->repeat_count < 0) return 0;
    auto* c = const_cast<qxm_context*>(context);
    const int64_t limit = render_limit(c);
    return limit >= 0 && handed_out_frames(c->song->playback) >= limit ? 1 : 0;
}

qxm_status qxm_get_state(const qxm_context* context, qxm_state* state) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    if (state == nullptr) return fail(const_cast<qxm_context*>(context), QXM_ERROR_ARGUMENT, "no state record");
    const Song* song = context->song;
    const Playback& p = song->playback;
    const int64_t frames = handed_out_frames(p);
    // At the end of the last pass the tick shown is the last one played, not the one the song would go on
    // with.
    const bool ended = qxm_at_end(context) != 0 && frames > 0;
    const TickRecord* tick = tick_at(p, ended ? frames - 1 : frames);
    if (tick != nullptr) {
        state->order = tick->order;
        state->row = tick->row;
        state->tick = tick->tick;
        state->speed = tick->speed;
        state->bpm = tick->bpm;
        state->global_volume = tick->global_volume;
    } else {
        // Nothing has run since the start: the song's opening values.
        state->order = song->order_pos;
        state->row = song->row;
        state->tick = song->tick;
        state->speed = song->speed;
        state->bpm = song->bpm;
        state->global_volume = song->global_volume;
    }
    state->pattern = state->order >= 0 && state->order < 256 ? song->orders[state->order] : -1;
    state->frames = frames;
    state->ms = frames * 1000 / context->rate;
    return QXM_OK;
}

qxm_status qxm_get_channel_state(const qxm_context* context, int32_t channel, qxm_channel_state* state) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    auto* c = const_cast<qxm_context*>(context);
    if (state == nullptr) return fail(c, QXM_ERROR_ARGUMENT, "no channel state record");
    const Song* song = context->song;
    const int32_t channels = played_tracks(song);
    if (channel < 0 || channel >= channels)
        return fail(c, QXM_ERROR_CHANNEL, "channel %d is outside 0 to %d", channel, channels - 1);
    // The channel as the playback's sequencer keeps it: the intro's tracks, or FT2 playback's own channels
    // (whose state is set up by the first tick after a start, which leaves next_order at 0 or above).
    Ft2ChannelView view{nullptr, 0, -1, 0, 128};
    if (context->ft2 == nullptr) {
        const TrackChannel& track = song->playback.tracks[channel];
        view = Ft2ChannelView{track.voice, track.note + 1, track.instrument, track.volume, track.panning};
    } else if (song->next_order >= 0) {
        ft2_channel_view(song, channel, &view);
    }
    const Voice* voice = view.voice;
    *state = qxm_channel_state{0, 0, -1, 0, 128, 0.0f, 0.0f};
    if (voice != nullptr && voice->sample != nullptr) {
        state->note = view.note;
        state->instrument = view.instrument + 1;
        state->sample = sample_index(song, view.instrument, voice->sample);
    }
    state->volume = std::min(std::max(view.volume, 0), 64);
    state->panning = std::min(std::max(view.panning, 0), 255);
    if (context->marked && (song->playback.muted_tracks >> channel & 1) == 0) {
        for (int32_t slot : {channel, channel + PARTNER_OFFSET}) {
            state->peak_left = std::max(state->peak_left, voice_peak(context, slot, true));
            state->peak_right = std::max(state->peak_right, voice_peak(context, slot, false));
        }
    }
    return QXM_OK;
}

int32_t qxm_order_count(const qxm_context* context) { return context != nullptr ? context->song->song_length : 0; }

int32_t qxm_order_pattern(const qxm_context* context, int32_t order) {
    if (context == nullptr || order < 0 || order >= context->song->song_length) return -1;
    return context->song->orders[order];
}

int32_t qxm_pattern_rows(const qxm_context* context, int32_t pattern) {
    if (context == nullptr || pattern < 0 || pattern >= context->song->pattern_count) return 0;
    const Pattern& p = context->song->patterns[pattern];
    return p.cells != nullptr ? p.rows : 0;
}

qxm_status qxm_get_cell(const qxm_context* context, int32_t pattern, int32_t row, int32_t channel, qxm_cell* cell) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    auto* c = const_cast<qxm_context*>(context);
    if (cell == nullptr) return fail(c, QXM_ERROR_ARGUMENT, "no cell record");
    const Song* song = context->song;
    const int32_t rows = qxm_pattern_rows(context, pattern);
    if (rows == 0) return fail(c, QXM_ERROR_RANGE, "pattern %d is outside 0 to %d", pattern, song->pattern_count - 1);
    if (row < 0 || row >= rows) return fail(c, QXM_ERROR_RANGE, "row %d is outside 0 to %d", row, rows - 1);
    if (channel < 0 || channel >= song->channel_count)
        return fail(c, QXM_ERROR_RANGE, "channel %d is outside 0 to %d", channel, song->channel_count - 1);
    const NoteCell& n = song->patterns[pattern].cells[static_cast<int64_t>(row) * song->channel_count + channel];
    // The loader keeps a key-off as NOTE_KEY_OFF; the file and this record say 97.
    cell->note = n.note == NOTE_KEY_OFF ? QXM_NOTE_KEY_OFF : n.note;
    cell->instrument = n.instrument;
    cell->volume = n.volume;
    cell->effect = n.effect;
    cell->parameter = n.param;
    return QXM_OK;
}

qxm_status qxm_seek_ms(qxm_context* context, int64_t ms) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    if (ms < 0) return fail(context, QXM_ERROR_RANGE, "%lld ms is before the start", static_cast<long long>(ms));
    if (!ensure_map(context)) return fail(context, QXM_ERROR_MEMORY, "out of memory");
    const int64_t pass = context->map.pass_frames;
    // ms * rate stays far inside 64 bits once ms is clamped to the pass (at most 30 minutes).
    const int64_t pass_ms = pass * 1000 / context->rate;
    const int64_t clamped = std::min(ms, pass_ms);
    // The first frame whose time (frames * 1000 / rate, truncated) is the one asked for.
    int64_t target = (clamped * context->rate + 999) / 1000;
    target = std::min(target, pass);
    return seek_frame(context, target);
}

qxm_status qxm_seek_position(qxm_context* context, int32_t order, int32_t row) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    Song* song = context->song;
    if (order < 0 || order >= song->song_length)
        return fail(context, QXM_ERROR_SEEK, "order %d is past the end of the song (%d orders)", order,
                    song->song_length);
    const int32_t rows = sequencer_detail::pattern_rows(song, order);
    if (row < 0 || row >= rows)
        return fail(context, QXM_ERROR_RANGE, "row %d is outside 0 to %d of order %d", row, rows - 1, order);
    if (!ensure_map(context)) return fail(context, QXM_ERROR_MEMORY, "out of memory");
    const int64_t frame = first_row_frame(context->map, order, row);
    if (frame >= 0) return seek_frame(context, frame);
    // One pass never plays the row: start it from a fresh song, as qxm_seek_order does.
    return start_fresh_at(context, order, row);
}

qxm_status qxm_probe(const void* data, size_t size, qxm_error* error) {
    if (error != nullptr) {
        error->status = QXM_OK;
        error->message[0] = 0;
    }
    if (data == nullptr) return refuse(error, QXM_ERROR_ARGUMENT, "no module data"), QXM_ERROR_ARGUMENT;
    if (size > static_cast<size_t>(INT32_MAX)) {
        refuse(error, QXM_ERROR_REFUSED, "%llu bytes; a module is at most 2 GiB",
               static_cast<unsigned long long>(size));
        return QXM_ERROR_REFUSED;
    }
    const MemorySource source{static_cast<const uint8_t*>(data), static_cast<int32_t>(size)};
    const StreamCallbacks callbacks{memory_source_open, memory_close, memory_read, memory_seek, memory_tell};
    auto* load_error = new (std::nothrow) LoadError;
    if (load_error == nullptr) return refuse(error, QXM_ERROR_MEMORY, "out of memory"), QXM_ERROR_MEMORY;
    LoadOptions options{};
    options.probe = true;
    Song* song = song_load(callbacks, &source, nullptr, load_error, options);
    qxm_status status = QXM_OK;
    if (song == nullptr) {
        status = status_of(load_error->status);
        refuse(error, status, "%s", load_error->text);
    }
    song_free(song);
    delete load_error;
    return status;
}

qxm_context* qxm_open_callbacks(const qxm_io* io, void* user, int32_t rate, qxm_error* error) {
    if (io == nullptr || io->read == nullptr) return refuse(error, QXM_ERROR_ARGUMENT, "no read callback");
    if (rate < QXM_MIN_RATE || rate > QXM_MAX_RATE)
        return refuse(error, QXM_ERROR_RATE, "rate %d Hz is outside %d to %d Hz", rate, QXM_MIN_RATE, QXM_MAX_RATE);
    // The module is read whole into memory and loaded from there: the loader seeks back and forth, which a
    // source without seek (a pipe, a network buffer) cannot do.
    if (io->seek != nullptr && io->seek(user, 0) != 0)
        return refuse(error, QXM_ERROR_READ, "the source cannot move to the start of the module");
    const int64_t declared = io->size != nullptr ? io->size(user) : -1;
    if (declared > static_cast<int64_t>(INT32_MAX))
        return refuse(error, QXM_ERROR_REFUSED, "%lld bytes; a module is at most 2 GiB",
                      static_cast<long long>(declared));
    std::vector<uint8_t> bytes;
    try {
        constexpr int64_t chunk = 64 * 1024;
        bytes.reserve(declared > 0 ? static_cast<size_t>(declared) : static_cast<size_t>(chunk));
        for (;;) {
            const size_t have = bytes.size();
            const int64_t want =
                declared > 0 && static_cast<int64_t>(have) < declared ? declared - static_cast<int64_t>(have) : chunk;
            if (static_cast<int64_t>(have) + want > static_cast<int64_t>(INT32_MAX))
                return refuse(error, QXM_ERROR_REFUSED, "the source holds more than 2 GiB; a module is at most that");
            bytes.resize(have + static_cast<size_t>(want));
            const int64_t got = io->read(user, bytes.data() + have, want);
            if (got < 0)
                return refuse(error, QXM_ERROR_READ, "the source reported a read failure after %llu bytes",
                              static_cast<unsigned long long>(have));
            bytes.resize(have + static_cast<size_t>(std::min(got, want)));
            if (got == 0) break;
        }
    } catch (const std::bad_alloc&) {
        return refuse(error, QXM_ERROR_MEMORY, "out of memory");
    }
    const MemorySource source{bytes.data(), static_cast<int32_t>(bytes.size())};
    const StreamCallbacks callbacks{memory_source_open, memory_close, memory_read, memory_seek, memory_tell};
    return open_with(callbacks, &source, rate, error);
}

int32_t qxm_warning_count(const qxm_context* context) { return context != nullptr ? context->warning_count : 0; }

const char* qxm_warning(const qxm_context* context, int32_t index) {
    if (context == nullptr || index < 0 || index >= context->warning_count) return nullptr;
    return context->warnings[index];
}

qxm_status qxm_set_stereo_separation(qxm_context* context, int32_t percent) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    if (percent < 0 || percent > QXM_MAX_STEREO_SEPARATION)
        return fail(context, QXM_ERROR_RANGE, "stereo separation %d%% is outside 0 to %d%%", percent,
                    QXM_MAX_STEREO_SEPARATION);
    context->separation = percent;
    return QXM_OK;
}

int32_t qxm_get_stereo_separation(const qxm_context* context) { return context != nullptr ? context->separation : 0; }

qxm_status qxm_set_gain_mb(qxm_context* context, int32_t millibel) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    if (millibel < QXM_MIN_GAIN_MB || millibel > QXM_MAX_GAIN_MB)
        return fail(context, QXM_ERROR_RANGE, "gain %d mB is outside %d to %d mB", millibel, QXM_MIN_GAIN_MB,
                    QXM_MAX_GAIN_MB);
    context->gain_mb = millibel;
    context->gain = static_cast<float>(std::pow(10.0, static_cast<double>(millibel) / millibel_per_decade));
    return QXM_OK;
}

int32_t qxm_get_gain_mb(const qxm_context* context) { return context != nullptr ? context->gain_mb : 0; }

qxm_status qxm_set_playback(qxm_context* context, qxm_playback playback) {
    if (context == nullptr) return QXM_ERROR_ARGUMENT;
    if (playback != QXM_PLAYBACK_INTRO && playback != QXM_PLAYBACK_FT2)
        return fail(context, QXM_ERROR_RANGE, "playback %d is neither QXM_PLAYBACK_INTRO (0) nor QXM_PLAYBACK_FT2 (1)",
                    static_cast<int>(playback));
    if (context->started)
        return fail(context, QXM_ERROR_STATE,
                    "the playback is chosen before the first render or seek; this context has already played");
    if (playback == qxm_get_playback(context)) return QXM_OK;
    Ft2Sequencer* ft2 = nullptr;
    if (playback == QXM_PLAYBACK_FT2) {
        ft2 = ft2_create();
        if (ft2 == nullptr) return fail(context, QXM_ERROR_MEMORY, "out of memory");
    }
    ft2_release(context->ft2);
    context->ft2 = ft2;
    // The pass and its snapshots depend on the playback (pattern loops, jumps and delays differ): a map
    // already built is dropped and found again when something needs it.
    context->mapped = false;
    context->map = SeekMap{};
    if (!start(context)) return fail(context, QXM_ERROR_MEMORY, "out of memory");
    return QXM_OK;
}

qxm_playback qxm_get_playback(const qxm_context* context) {
    return context != nullptr && context->ft2 != nullptr ? QXM_PLAYBACK_FT2 : QXM_PLAYBACK_INTRO;
}

}  // extern "C"
