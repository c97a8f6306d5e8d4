// An in-memory song for mixer and output tests: generated samples and a tick handler that plays notes.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>
#include <vector>

#include "player/song.h"

// The player's internal records and operations, which these white-box tests drive directly.
using namespace qxm;

// A sample whose data is laid out as the loader leaves it: length frames, the loop guard frame, zero padding
// up to 16 bytes past the end.
struct TestSample {
    Sample sample{};
    std::vector<int16_t> data;
};

// frames: the sample's values; loop_mode 1 none (loop over the whole sample), 2 forward, 4 ping-pong.
void make_test_sample(TestSample* out, const std::vector<int16_t>& frames, uint8_t loop_mode, uint32_t loop_start,
                      uint32_t loop_length);

// A song without patterns: its tick handler advances tick, row and order like a sequencer at the song's speed,
// sets samples_per_tick from bpm as at 44100 Hz, and on every row starts notes on some of the first
// channel_count voices (the replaced note fades out on the partner voice), with volume changes between rows.
struct TestSong {
    Song song{};
    TestSample samples[3];
};

// speed and bpm as the song's defaults; channels 1..32.
void make_test_song(TestSong* out, int16_t channels, int16_t speed, int16_t bpm);
void test_song_tick(Song* song);
// An XM file: four tracks, speed 6, 125 BPM (882 frames a tick at 44100 Hz), a looping note on every fourth
// row of a 64-row pattern played twice.
std::vector<uint8_t> looping_xm_song();
// Registers a callback set (the player refuses to play without one); the callbacks are never called.
void register_test_stream_callbacks();
