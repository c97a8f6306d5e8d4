// In-memory songs for the sequencer tests.
// SPDX-License-Identifier: Zlib
#include "tests/support/test_song.h"

#include <cstdlib>
#include <cstring>

#include "player/voice.h"

// Builds a song from records the test fills in, then plays it through sequencer_tick. Patterns,
// instruments and samples live in the object's own containers, and start points the song at them
// and resets playback, so it must run before the first tick and again after patterns or
// instruments are added. The channel count is set before the first pattern is added because it
// fixes the size of each pattern's cells.
TestSong::TestSong(int channels, bool linear, int speed, int bpm) {
    song.channel_count = (int16_t)channels;
    song.flags = linear ? 1 : 0;
    song.default_speed = (int16_t)speed;
    song.default_bpm = (int16_t)bpm;
    song.song_length = 1;
    song.initial_global_volume = 64;
    song.tick_handler = sequencer_tick;
    instruments_.reserve(TestSong::kMaxInstruments);
    add_pattern(64);
}

int TestSong::add_pattern(int rows) {
    cells_.emplace_back((size_t)(rows * (song.channel_count > 0 ? song.channel_count : 0)), NoteCell{0, 0, 0, 0, 0});
    // The cell pointer stays null until start fills it in.
    patterns_.push_back(Pattern{rows, nullptr});
    return (int)patterns_.size() - 1;
}

void TestSong::set_orders(const std::vector<int>& orders) {
    // The length takes the full count, but only the first 256 orders are stored.
    song.song_length = (int16_t)orders.size();
    for (size_t i = 0; i < orders.size() && i < 256; ++i) song.orders[i] = (uint8_t)orders[i];
}

NoteCell& TestSong::cell(int pattern, int row, int track_number) {
    // Cells run row by row: with 4 channels, row 2, track 1 is cell 9.
    return cells_[(size_t)pattern][(size_t)(row * song.channel_count + track_number)];
}

void TestSong::put(int pattern, int row, int track_number, uint8_t note, uint8_t instrument_number, uint8_t volume,
                   uint8_t effect, uint8_t param) {
    cell(pattern, row, track_number) = NoteCell{note, instrument_number, volume, effect, param};
}

int TestSong::add_instrument(const SampleDesc& desc) { return add_instrument(std::vector<SampleDesc>{desc}); }

int TestSong::add_instrument(const std::vector<SampleDesc>& descs) {
    // Stopping here keeps the vector within its reserved capacity; growing past it would move the
    // instruments and break song.instruments and references tests hold.
    if (instruments_.size() == TestSong::kMaxInstruments || descs.size() > MAX_SAMPLES_PER_INSTRUMENT) std::abort();
    instruments_.push_back(Instrument{});
    Instrument& ins = instruments_.back();
    ins.sample_count = (int32_t)descs.size();
    // Slots without a description share the constant empty sample, so no slot is null. Nothing may
    // be written through those pointers.
    for (int slot = 0; slot < MAX_SAMPLES_PER_INSTRUMENT; ++slot)
        ins.samples[slot] = const_cast<Sample*>(&empty_sample);
    for (size_t slot = 0; slot < descs.size(); ++slot) {
        const SampleDesc& desc = descs[slot];
        // length frames and 8 more: the loop guard frame and reads past the end stay inside
        std::vector<int16_t> frames((size_t)desc.length + 8, (int16_t)1000);
        if (desc.saw) {
            frames.assign((size_t)desc.length + 8, 0);
            for (size_t i = 0; i < desc.length; ++i) frames[i] = (int16_t)((int)(i % 100) * 2 - 100);
        }
        data_.push_back(std::move(frames));
        sample_records_.push_back(Sample{});
        Sample& s = sample_records_.back();
        // Both deques grow at the end without moving their elements, so the pointers to earlier
        // frames and sample records stay valid.
        s.data = data_.back().data();
        s.length = desc.length;
        s.loop_start = desc.loop_start;
        s.loop_length = desc.loop_length;
        s.volume = desc.volume;
        s.finetune = desc.finetune;
        s.panning = desc.panning;
        s.bits = 16;
        s.loop_mode = desc.loop_mode;
        s.relative_note = desc.relative_note;
        ins.samples[slot] = &s;
    }
    // The size after adding is the 1-based number: the first instrument returns 1, matching cells
    // where 0 means none.
    return (int)instruments_.size();
}

Voice* voice_pool = nullptr;
TrackChannel* track_channels = nullptr;

// The globals follow the last song driven, so with two songs track() reads the one started later.
// The mix rate is copied at this moment; a later change to mix_rate does not reach the song.
void drive_song(Song& song) {
    voice_pool = song.playback.voices;
    track_channels = song.playback.tracks;
    song.playback.mix_rate = mix_rate;
}

void TestSong::start() {
    for (size_t p = 0; p < patterns_.size(); ++p) patterns_[p].cells = cells_[p].data();
    song.patterns = patterns_.data();
    song.pattern_count = (int32_t)patterns_.size();
    song.referenced_patterns = song.pattern_count;
    song.instruments = instruments_.empty() ? nullptr : instruments_.data();
    song.instrument_count = (int16_t)instruments_.size();

    // This has to precede the clearing below, which works through the two global pointers.
    drive_song(song);
    std::memset(track_channels, 0, sizeof(TrackChannel) * TRACK_COUNT);
    std::memset(voice_pool, 0, sizeof(Voice) * VOICE_COUNT);
    for (int i = 0; i < VOICE_COUNT; ++i) {
        // Index and step are set after the memset, which would otherwise wipe them.
        voice_pool[i].index = i;
        voice_pool[i].step_int = 1;
    }
    for (int c = 0; c < TRACK_COUNT; ++c) track_channels[c].voice = &voice_pool[c];
    song.tick = 0;
    song.row = 0;
    song.order_pos = 0;
    song.pattern_delay = 0;
    song.next_row = -1;
    song.next_order = -1;
    // The defaults are copied here, so changing default_speed afterwards has no effect until the
    // next start.
    song.speed = song.default_speed;
    song.global_volume = song.initial_global_volume;
    set_tempo(&song, song.default_bpm);
}
