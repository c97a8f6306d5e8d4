// An in-memory song for mixer and output tests: generated samples and a tick handler that plays notes.
// SPDX-License-Identifier: Zlib
#include "tests/support/mixer_fixture.h"

#include <cmath>

#include "player/stream.h"
#include "player/voice.h"
#include "writers/xm_writer.h"

// Builds test songs from generated samples, either as records for the mixer or as a small XM file.
// make_test_song hangs its samples on the song's instruments pointer, and test_song_tick casts
// that pointer back and writes notes straight into the playback voices. A TestSong must therefore
// stay at its address while it plays. The handler runs on speed and bpm, not on the defaults
// make_test_song sets, so those two must be filled in before the first tick.
void make_test_sample(TestSample* out, const std::vector<int16_t>& frames, uint8_t loop_mode, uint32_t loop_start,
                      uint32_t loop_length) {
    const uint32_t length = static_cast<uint32_t>(frames.size());
    out->data.assign(length + 8, 0);
    for (uint32_t i = 0; i < length; ++i) out->data[i] = frames[i];
    const uint32_t loop_end = loop_start + loop_length;
    // The guard frame holds what follows the loop's last frame: that same frame again for
    // ping-pong, the loop's first frame for forward. The sine loop ends at 40 + 260 = 300, its
    // length, so its guard lands in the padding; a loop ending earlier has the guard overwrite a
    // sample frame.
    if (loop_mode == 4 && loop_end > 0) out->data[loop_end] = out->data[loop_end - 1];
    if (loop_mode == 2) out->data[loop_end] = out->data[loop_start];
    out->sample = Sample{};
    out->sample.data = length > 0 ? out->data.data() : nullptr;
    out->sample.length = length;
    out->sample.loop_start = loop_start;
    out->sample.loop_length = loop_length;
    out->sample.loop_mode = loop_mode;
    out->sample.bits = 16;
}

namespace {

// Steps of a few notes as 32.32 values (frequency / 44100).
const uint64_t note_steps[] = {0x00000000C0000000ull, 0x0000000100000000ull, 0x000000012E8B5E00ull,
                               0x0000000153C31200ull, 0x0000000180000000ull, 0x00000001AE89F900ull,
                               0x00000002000000A0ull, 0x0000000040000000ull};

}  // namespace

void make_test_song(TestSong* out, int16_t channels, int16_t speed, int16_t bpm) {
    std::vector<int16_t> saw(256), sine(300), burst(2000);
    for (int i = 0; i < 256; ++i) saw[i] = static_cast<int16_t>((i - 128) * 200);
    for (int i = 0; i < 300; ++i) sine[i] = static_cast<int16_t>(std::lround(20000.0 * std::sin(i * 0.0837)));
    // The fixed seed gives the same burst on every run.
    uint32_t noise = 12345;
    for (int i = 0; i < 2000; ++i) {
        noise = noise * 1103515245u + 12345u;
        burst[i] = static_cast<int16_t>(static_cast<int32_t>(noise >> 16) - 32768);
        // Fades linearly towards zero: frame 1000 keeps half its value. The product is computed as
        // int, so it does not overflow 16 bits.
        burst[i] = static_cast<int16_t>(burst[i] * (2000 - i) / 2000);
    }
    make_test_sample(&out->samples[0], saw, 2, 0, 256);
    make_test_sample(&out->samples[1], sine, 4, 40, 260);
    make_test_sample(&out->samples[2], burst, 1, 0, 2000);
    out->song = Song{};
    out->song.channel_count = channels;
    out->song.song_length = 1;
    out->song.default_speed = speed;
    out->song.default_bpm = bpm;
    out->song.initial_global_volume = 64;
    out->song.tick_handler = test_song_tick;
    // The samples live next to the song; the handler finds them through the instruments pointer.
    out->song.instruments = reinterpret_cast<Instrument*>(out->samples);
}

void test_song_tick(Song* song) {
    TestSample* samples = reinterpret_cast<TestSample*>(song->instruments);
    // 110250 is 44100 * 2.5, so 125 BPM gives 882 frames. A bpm of 0 leaves the old tick length
    // and avoids dividing by zero.
    if (song->bpm > 0) song->samples_per_tick = 110250 / song->bpm;
    const int32_t channels = song->channel_count;
    if (song->tick == 0) {
        for (int32_t c = 0; c < channels; ++c) {
            // Row 0 starts notes on channels 0, 3, 6 and so on, row 1 on 2, 5, 8.
            if ((song->row + c) % 3 != 0) continue;
            Voice& voice = song->playback.voices[c];
            Voice& partner = song->playback.voices[c + PARTNER_OFFSET];
            // The old note must be copied before voice is overwritten below. The copy also brings
            // the old index, which is why it is set again. Only the target volumes become zero;
            // the current ones stay, so the fade starts from the level reached.
            partner = voice;
            partner.index = c + PARTNER_OFFSET;
            partner.volume_left = 0;
            partner.volume_right = 0;
            const int32_t which = (song->row + 2 * c + song->order_pos) % 3;
            const uint64_t step = note_steps[(song->row * 3 + c) % 8];
            voice.sample = &samples[which].sample;
            voice.position = static_cast<uint32_t>((song->row % 4) * 7);
            voice.position_frac = 0;
            // The high half is whole frames and the low half the fraction: 0x0000000180000000
            // gives 1 and 0x80000000, a step of 1.5.
            voice.step_int = static_cast<uint32_t>(step >> 32);
            voice.step_frac = static_cast<uint32_t>(step);
            voice.direction = 1;
            const int32_t pan = (c * 73) % 256;
            const int32_t volume = 120 + (song->row * 17 + c * 5) % 135;
            // Channel 1 on row 2 has pan 73 and volume 120 + 39 = 159, giving left 113 and right
            // 45; truncation can lose one step of the total.
            voice.volume_left = volume * (255 - pan) / 255;
            voice.volume_right = volume * pan / 255;
            voice.current_left = 0;
            voice.current_right = 0;
            voice.ramp_frames_left = 0;
        }
    } else {
        // A tremolo-like change on every other channel.
        for (int32_t c = song->tick % 2; c < channels; c += 2) {
            Voice& voice = song->playback.voices[c];
            // 160 becomes 150. Repeated, louder values settle at 80 and quieter ones at 73,
            // because the division truncates.
            voice.volume_left = voice.volume_left * 7 / 8 + 10;
            voice.volume_right = voice.volume_right * 7 / 8 + 10;
        }
    }
    // Counters move after the tick's work, so speed 6 plays ticks 0 to 5. order_pos keeps growing,
    // as song_length is not consulted here.
    if (++song->tick >= song->speed) {
        song->tick = 0;
        if (++song->row >= 64) {
            song->row = 0;
            ++song->order_pos;
        }
    }
}

namespace {

void* no_open(const void*) { return nullptr; }
void no_close(void*) {}
int32_t no_read(uint8_t*, int32_t, void*) { return 0; }
void* no_seek(void* stream, int32_t, uint8_t) { return stream; }
int32_t no_tell(void*) { return 0; }

}  // namespace

void register_test_stream_callbacks() {
    module_interface.stream_callbacks = StreamCallbacks{no_open, no_close, no_read, no_seek, no_tell};
}

std::vector<uint8_t> looping_xm_song() {
    xm::Module m;
    m.orders = {0, 0};
    m.patterns.push_back(xm::Pattern(64));
    for (int row = 0; row < 64; row += 4) m.patterns[0].at(row, row / 4 % 4) = {49, 1, 0, 0, 0};
    xm::Instrument& instrument = m.instruments.emplace_back();
    std::vector<int16_t> values(64);
    // The ramp repeats every 16 frames, so the 64-frame loop holds four whole periods and joins
    // without a break.
    for (int i = 0; i < 64; ++i) values[i] = static_cast<int16_t>(i % 16 * 2000 - 16000);
    xm::Sample sample = xm::Sample::make16(values);
    sample.loop = xm::Loop::forward;
    sample.loop_start = 0;
    sample.loop_length = 64;
    instrument.samples.push_back(sample);
    return xm::build(m);
}
