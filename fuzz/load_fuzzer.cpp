// libFuzzer target: loads arbitrary bytes as a module, checks what the player relies on, renders 2 s, frees it.
// SPDX-License-Identifier: Zlib
#include <cstdint>
#include <cstdlib>

#include "player/output.h"
#include "player/song.h"

namespace {

void require(bool condition) {
    if (!condition) abort();
}

// The limits the sequencer and the mixer rely on.
void check_envelope(const EnvelopePoint* points, uint8_t count, uint8_t sustain, uint8_t loop_start, uint8_t loop_end,
                    uint8_t flags) {
    require(count <= 12);
    require(count >= 2 || flags == 0);
    if (count > 0) require(sustain < count && loop_start < count && loop_end < count);
    for (int i = 0; i < count; ++i) require(points[i].y <= 64);
    for (int i = 1; i < count; ++i) require(points[i].x > points[i - 1].x);
}

void check_song(const Song* song) {
    require(song->channel_count >= 1 && song->channel_count <= 32);
    require(song->song_length >= 1 && song->song_length <= 256);
    require(song->restart_position >= 0 && song->restart_position < song->song_length);
    require(song->default_speed >= 1 && song->default_bpm >= 1);
    require(song->pattern_count >= song->referenced_patterns && song->pattern_count <= 256);
    for (int i = 0; i < song->song_length; ++i) require(song->orders[i] < song->pattern_count);
    unsigned sum = 0;
    for (int p = 0; p < song->pattern_count; ++p) {
        const Pattern& pattern = song->patterns[p];
        require(pattern.rows >= 1 && pattern.rows <= 256 && pattern.cells);
        for (int c = 0; c < pattern.rows * song->channel_count; ++c) {
            const NoteCell& cell = pattern.cells[c];
            require(cell.note <= 96 || cell.note == 255);
            require(cell.instrument <= 128);
            sum += cell.volume + cell.effect + cell.param;
        }
    }
    require(song->instrument_count >= 0 && song->instrument_count <= 128);
    for (int i = 0; i < song->instrument_count; ++i) {
        const Instrument& ins = song->instruments[i];
        require(ins.sample_count >= 0 && ins.sample_count <= MAX_SAMPLES_PER_INSTRUMENT);
        check_envelope(ins.vol_points, ins.vol_point_count, ins.vol_sustain, ins.vol_loop_start, ins.vol_loop_end,
                       ins.vol_env_flags);
        check_envelope(ins.pan_points, ins.pan_point_count, ins.pan_sustain, ins.pan_loop_start, ins.pan_loop_end,
                       ins.pan_env_flags);
        for (int j = 0; j < MAX_SAMPLES_PER_INSTRUMENT; ++j) {
            const Sample* s = ins.samples[j];
            require(s != nullptr);
            if (j >= ins.sample_count) {
                require(s == &empty_sample);
                continue;
            }
            require(s->bits == 16 || s->length == 0);
            require(s->volume <= 64);
            require(s->loop_mode == 1 || s->loop_mode == 2 || s->loop_mode == 4);
            require(s->loop_start <= s->length && s->loop_length <= s->length - s->loop_start);
            require((s->data == nullptr) == (s->length == 0));
            // Every frame, the guard area included: the sanitizer catches a buffer shorter than promised.
            for (uint32_t k = 0; s->data && k < s->length + 8; ++k) sum += static_cast<uint16_t>(s->data[k]);
            for (uint32_t k = s->length + 1; s->data && k < s->length + 8; ++k) require(s->data[k] == 0);
        }
    }
    volatile unsigned sink = sum;
    (void)sink;
}

// Every module that loads is rendered for two seconds at 8000 Hz, the lowest rate the player offers: the
// sequencer runs exactly the ticks it would at 44100 Hz, reaching later rows and orders at ordinary tempos,
// while the mixer has 5.5 times fewer frames to make (with steps 5.5 times longer, so short loops wrap many
// times within a frame), which makes each run that much cheaper under the sanitizers.
constexpr int32_t render_rate = 8000;
constexpr int32_t render_frames = 2 * render_rate;
constexpr int32_t render_chunk = 4096;
int16_t render_buffer[2 * render_chunk];

struct TraceCheck {
    const Song* song;
    int64_t last_frame;
    int32_t rows_traced;
};

// Every traced row lies inside the song, at a frame that never goes back.
void check_row(void* user, int64_t frame, int32_t order, int32_t row) {
    auto* trace = static_cast<TraceCheck*>(user);
    require(frame >= trace->last_frame && frame < render_frames + 2 * render_chunk);
    require(order >= 0 && order < trace->song->song_length);
    const Pattern& pattern = trace->song->patterns[trace->song->orders[order]];
    require(row >= 0 && row < pattern.rows);
    trace->last_frame = frame;
    ++trace->rows_traced;
}

// Plays the song offline through the same block mixer as live play, with the row trace on.
void render(Song* song) {
    TraceCheck trace{song, 0, 0};
    mix_rate = render_rate;
    song->row_trace = check_row;
    song->row_trace_user = &trace;
    require(song_render_begin(song));
    unsigned sum = 0;
    for (int32_t done = 0; done < render_frames; done += render_chunk) {
        require(song_render(song, render_buffer, render_chunk) == render_chunk);
        for (int32_t k = 0; k < 2 * render_chunk; k += 97) sum += static_cast<uint16_t>(render_buffer[k]);
        require(song_order(song) >= 0 && song_order(song) < song->song_length);
    }
    require(trace.rows_traced >= 1);
    song_render_end(song);
    song->row_trace = nullptr;
    volatile unsigned sink = sum;
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 24) return 0;
    if (module_load(data, static_cast<int32_t>(size))) {
        check_song(module_song());
        for (int32_t t = -1; t <= 33; ++t) module_cell(t);
        render(module_song());
        module_free();
    } else {
        require(module_song() == nullptr && player_last_error()[0] != 0);
    }
    return 0;
}
