// An in-memory song for sequencer tests: patterns, instruments and samples built directly as records.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "player/output.h"
#include "player/song.h"
#include "player/track.h"
#include "player/xm_format.h"

// The player's internal records and operations, which these white-box tests drive directly.
using namespace qxm;

struct SampleDesc {
    uint32_t length = 20000;
    uint32_t loop_start = 0;
    uint32_t loop_length = 20000;  // no loop: the whole sample
    uint8_t volume = 64;
    int8_t finetune = 0;
    int32_t panning = 128;
    uint8_t loop_mode = 1;
    int8_t relative_note = 0;
    bool saw = false;  // frames: false every frame 1000; true a saw-tooth -100..98 of period 100
};

// Cell notes as written in a tracker: C-4 is cell note 49 (0-based note 48).
enum : uint8_t { C3 = 37, C4 = 49, D4 = 51, E4 = 53, C5 = 61, KEY_OFF = 255 };


class TestSong {
public:
    // A song with one 64-row pattern in order 0; linear periods unless linear is false.
    explicit TestSong(int channels, bool linear = true, int speed = 6, int bpm = 125);

    // Adds a pattern of rows empty rows; returns its number.
    int add_pattern(int rows);
    void set_orders(const std::vector<int>& orders);
    NoteCell& cell(int pattern, int row, int track);
    // Writes note, instrument, volume byte, effect and parameter into one cell.
    void put(int pattern, int row, int track, uint8_t note, uint8_t instrument = 0, uint8_t volume = 0,
             uint8_t effect = 0, uint8_t param = 0);

    // Adds an instrument whose note map sends every note to its one sample; returns its cell number (1-based).
    int add_instrument(const SampleDesc& desc = SampleDesc());
    // Adds an instrument with up to 16 samples in slots 0, 1, ...; the note map sends every note to slot 0.
    int add_instrument(const std::vector<SampleDesc>& descs);
    Instrument& instrument(int number) { return instruments_[number - 1]; }
    // The first sample of an instrument.
    Sample& sample(int number) { return *instruments_[(size_t)number - 1].samples[0]; }

    // Points the song at its records and resets playback the way play does.
    void start();
    void tick() { sequencer_tick(&song); }
    void ticks(int count) {
        for (int i = 0; i < count; ++i) tick();
    }
    // Runs count ticks and returns what read() gives after each of them.
    template <class Read>
    std::vector<int32_t> collect(size_t count, Read read) {
        std::vector<int32_t> values;
        for (size_t i = 0; i < count; ++i) {
            tick();
            values.push_back(read());
        }
        return values;
    }

    Song song{};

private:
    std::vector<std::vector<NoteCell>> cells_;
    std::vector<Pattern> patterns_;
    static constexpr size_t kMaxInstruments = 32;  // reserved up front: the song points into the vector
    std::vector<Instrument> instruments_;
    std::deque<Sample> sample_records_;
    std::deque<std::vector<int16_t>> data_;
};

// The voices and tracks of the song a test drives (set by TestSong::start and by tests that drive a Song
// directly), under the names the tests read them by.
extern Voice* voice_pool;
extern TrackChannel* track_channels;
// Points voice_pool and track_channels at song's records and gives song the mix rate mix_rate.
void drive_song(Song& song);

inline TrackChannel& track(int c) { return track_channels[c]; }
