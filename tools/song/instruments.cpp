// Synthesises the song's nine instruments: drums from noise and swept sines, tonal instruments from
// additive single-cycle waves, each with its envelopes, loop, bit depth and tuning.
// SPDX-License-Identifier: Zlib
#include <cstdint>
#include <vector>

#include "tools/song/song.h"
#include "tools/song/synth.h"

using synth::pi;

namespace {

// A tonal sample holds cycles of cycle_frames; relative note 12 with this length makes C-4 sound at C-4.
const int cycle_frames = 64;
// One octave up doubles 8363 Hz to 16726 Hz, and 16726 / 64 frames gives 261.34 cycles per second.
const int tonal_relative_note = 12;
// Finetune counts 1/128 semitone, so 2 raises the pitch by about 1.6 cents.
const int tonal_finetune = 2;  // 8363 Hz / 32 is 1.9 cents flat of 261.63 Hz

// Points are pairs of tick and value, with values from 0 to 64. sustain, loop_start and loop_end
// are indices into points, not ticks, and a negative sustain or loop_start leaves that feature
// off. Pass loop_end whenever loop_start is given. The flag bits are 1 for on, 2 for sustain and 4
// for loop.
xm::Envelope envelope(std::vector<std::pair<uint16_t, uint16_t>> points, int sustain = -1, int loop_start = -1,
                      int loop_end = -1) {
    xm::Envelope e;
    e.points = std::move(points);
    e.flags = 1;
    if (sustain >= 0) {
        e.flags |= 2;
        e.sustain = static_cast<uint8_t>(sustain);
    }
    if (loop_start >= 0) {
        e.flags |= 4;
        e.loop_start = static_cast<uint8_t>(loop_start);
        e.loop_end = static_cast<uint8_t>(loop_end);
    }
    return e;
}

// One band-limited cycle (cycle_frames long) from harmonic amplitudes; amplitudes[h - 1] is harmonic h.
void add_cycle(std::vector<double>& out, const std::vector<double>& amplitudes, double phase_shift = 0.0) {
    // Each harmonic completes a whole number of periods in the 64 frames, so cycles with equal
    // amplitudes join without a step. Harmonics must stay below 32, half the cycle length, or they
    // alias; the callers use at most 24.
    for (int i = 0; i < cycle_frames; i++) {
        double t = 2.0 * pi * i / cycle_frames;
        double v = 0;
        for (size_t h = 0; h < amplitudes.size(); h++)
            v += amplitudes[h] * synth::sine((h + 1) * t + phase_shift * (h + 1));
        out.push_back(v);
    }
}

xm::Instrument kick() {
    // The same value sets the synthesis rate and the stored relative note, so the frequencies in
    // Hz and times in seconds below hold when the score plays C4.
    const int relative = 7;
    double rate = synth::c4_rate(relative, 0);
    int frames = static_cast<int>(rate * 0.32);
    std::vector<double> v(static_cast<size_t>(frames));
    synth::Noise noise(0x6b1c4u);
    double phase = 0, pitch_env = 1.0, amp = 1.0;
    // A per-frame factor of this form brings the envelope down to 1/e after the given time, here
    // 28 ms.
    double pitch_decay = synth::exp_(-1.0 / (0.028 * rate));
    double amp_decay = synth::exp_(-1.0 / (0.14 * rate));
    for (int i = 0; i < frames; i++) {
        // The sweep starts at 164 Hz, passes about 88 Hz after 28 ms and settles towards 44 Hz.
        double freq = 44.0 + 120.0 * pitch_env;
        // Phase is accumulated because the frequency changes on every frame; computing it as
        // frequency times time would bend the sweep.
        phase += 2.0 * pi * freq / rate;
        // A noise burst fades linearly to zero over the first 4 ms to sharpen the attack.
        double click = i < rate * 0.004 ? noise.next() * 0.5 * (1.0 - i / (rate * 0.004)) : 0.0;
        v[static_cast<size_t>(i)] = synth::soft_clip(2.2 * (synth::sine(phase) * amp + click));
        pitch_env *= pitch_decay;
        amp *= amp_decay;
    }
    xm::Instrument ins;
    ins.name = "kick";
    xm::Sample s = xm::Sample::make8(synth::normalise(v, 127));
    s.relative_note = relative;
    s.volume = 64;
    s.name = "swept sine";
    ins.samples.push_back(s);
    return ins;
}

xm::Instrument snare() {
    const int relative = 12;
    double rate = synth::c4_rate(relative, 0);
    // Keep this well above 768 frames: the score's ghost hits use sample offset 0x03, which skips
    // 3 * 256 frames.
    int frames = static_cast<int>(rate * 0.21);
    std::vector<double> v(static_cast<size_t>(frames));
    synth::Noise noise(0x51a2e);
    double phase = 0, tone = 1.0, rattle = 1.0, previous = 0;
    double tone_decay = synth::exp_(-1.0 / (0.035 * rate));
    // The rattle decays more slowly than the tone, 80 ms against 35 ms, so the hit ends mostly as
    // noise.
    double rattle_decay = synth::exp_(-1.0 / (0.08 * rate));
    for (int i = 0; i < frames; i++) {
        phase += 2.0 * pi * (180.0 + 60.0 * tone) / rate;
        double n = noise.next();
        // Steady input is scaled by 0.4 and input that flips sign on every frame by 1.6.
        double bright = n - 0.6 * previous;  // tilt the noise up
        previous = n;
        v[static_cast<size_t>(i)] = synth::soft_clip(2.6 * (0.75 * synth::sine(phase) * tone + 0.8 * bright * rattle));
        tone *= tone_decay;
        rattle *= rattle_decay;
    }
    xm::Instrument ins;
    ins.name = "snare";
    xm::Sample s = xm::Sample::make8(synth::normalise(v, 127));
    s.relative_note = relative;
    s.volume = 64;
    s.panning = 136;
    s.name = "noise and tone";
    ins.samples.push_back(s);
    return ins;
}

// High-passed noise, looped forward; the envelope shapes each hit.
std::vector<int16_t> hat_noise(int frames, uint32_t seed) {
    std::vector<double> v(static_cast<size_t>(frames));
    synth::Noise noise(seed);
    double a = 0, b = 0;
    for (int i = 0; i < frames; i++) {
        double n = noise.next();
        // Here a is the previous noise value and b the one before it. A constant input of 1 gives
        // 1 - 2 + 1 = 0, while alternating 1 and -1 gives a swing of 4.
        v[static_cast<size_t>(i)] = n - 2 * a + b;  // second difference: strongly high-passed
        b = a;
        a = n;
    }
    return synth::normalise(v, 127);
}

xm::Instrument closed_hat() {
    xm::Instrument ins;
    ins.name = "closed hat";
    xm::Sample s = xm::Sample::make8(hat_noise(1536, 0xc1053d));
    s.loop = xm::Loop::forward;
    s.loop_start = 0;
    s.loop_length = 1536;
    s.relative_note = 19;
    s.volume = 40;
    s.panning = 160;
    ins.samples.push_back(s);
    // The sample loops without end, so the final zero is what stops the hit. At 125 BPM a tick is
    // 20 ms, so 9 ticks last 180 ms.
    ins.volume_envelope = envelope({{0, 64}, {2, 28}, {5, 8}, {9, 0}});
    return ins;
}

xm::Instrument open_hat() {
    xm::Instrument ins;
    ins.name = "open hat";
    xm::Sample s = xm::Sample::make8(hat_noise(1024, 0x0be4a7));
    s.loop = xm::Loop::forward;
    s.loop_length = 1024;
    s.relative_note = 17;
    s.volume = 36;
    s.panning = 96;
    ins.samples.push_back(s);
    // This rings for up to 26 ticks, but closed hats share its track in the score, so the next one
    // cuts it off.
    ins.volume_envelope = envelope({{0, 64}, {4, 40}, {14, 16}, {26, 0}});
    return ins;
}

xm::Instrument crash() {
    const int frames = 4096;
    std::vector<double> v(frames);
    synth::Noise noise(0xc7a54);
    double low = 0;
    for (int i = 0; i < frames; i++) {
        double n = noise.next();
        // A one-pole low-pass follows the slow part of the noise; subtracting 70% of it leaves 0.3
        // of a steady level.
        low += 0.35 * (n - low);
        v[static_cast<size_t>(i)] = n - 0.7 * low;  // keep the sizzle, thin the body
    }
    xm::Instrument ins;
    ins.name = "crash";
    xm::Sample s = xm::Sample::make8(synth::normalise(v, 127));
    s.loop = xm::Loop::forward;
    s.loop_length = frames;
    s.relative_note = 12;
    s.volume = 34;
    s.panning = 112;
    ins.samples.push_back(s);
    ins.volume_envelope = envelope({{0, 64}, {6, 44}, {40, 20}, {110, 6}, {160, 0}});
    return ins;
}

// 16-bit bass: sixteen cycles whose brightness falls (the pluck), then two looped cycles.
xm::Instrument bass() {
    std::vector<double> v;
    const int pluck_cycles = 16;
    for (int c = 0; c < pluck_cycles + 2; c++) {
        // Holding k at 16 makes the last two cycles identical, so the loop over them repeats
        // without a seam.
        int k = c < pluck_cycles ? c : pluck_cycles;
        // The cutoff, in harmonics, falls from 16.5 in the first cycle to about 2.76 in the looped
        // ones.
        double cutoff = 2.5 + 14.0 * synth::exp_(-k / 4.0);
        std::vector<double> amps;
        for (int h = 1; h <= 24; h++) {
            double saw = 1.0 / h;
            double square = (h % 2) ? 1.0 / h : 0.0;
            double x = h / cutoff;
            // Odd harmonics get 1.1 / h and even ones 0.6 / h; the divisor halves a harmonic that
            // lies at the cutoff.
            amps.push_back((0.6 * saw + 0.5 * square) / (1.0 + x * x * x * x));
        }
        add_cycle(v, amps);
    }
    xm::Instrument ins;
    ins.name = "bass";
    xm::Sample s = xm::Sample::make16(synth::normalise(v, 30000));
    s.loop = xm::Loop::forward;
    // The loop starts at frame 1024, just after the pluck; change pluck_cycles and it moves along.
    s.loop_start = pluck_cycles * cycle_frames;
    s.loop_length = 2 * cycle_frames;
    s.relative_note = tonal_relative_note;
    s.finetune = tonal_finetune;
    s.volume = 50;
    s.panning = 128;
    s.name = "plucked saw";
    ins.samples.push_back(s);
    // Sustain index 2 holds the value 46 from tick 12 until key off, after which the envelope
    // moves on and the fadeout silences the note.
    ins.volume_envelope = envelope({{0, 64}, {4, 56}, {12, 46}, {40, 36}}, 2);
    ins.fadeout = 0x0600;
    return ins;
}

// Pulse wave whose width swings once over the loop of 48 cycles; auto-vibrato on top.
xm::Instrument lead() {
    std::vector<double> v;
    const int cycles = 48;
    for (int c = 0; c < cycles; c++) {
        // The width moves between 0.32 and 0.68, and the sine completes one period over the 48
        // cycles, so the end of the loop leads back into its start.
        double duty = 0.5 + 0.18 * synth::sine(2.0 * pi * c / cycles);
        std::vector<double> amps;
        for (int h = 1; h <= 20; h++) {
            double pulse = synth::sine(pi * h * duty) / h;
            double x = h / 9.0;
            // At a width of 0.5 the pulse term vanishes for even harmonics; the added 0.25 / h
            // keeps them present.
            amps.push_back((pulse + 0.25 / h) / (1.0 + x * x));
        }
        add_cycle(v, amps);
    }
    xm::Instrument ins;
    ins.name = "lead";
    xm::Sample s = xm::Sample::make8(synth::normalise(v, 127));
    s.loop = xm::Loop::forward;
    // The loop is 48 * 64 = 3072 frames, so one swing takes about 0.18 s at C-4 and half that an
    // octave higher.
    s.loop_length = static_cast<uint32_t>(v.size());
    s.relative_note = tonal_relative_note;
    s.finetune = tonal_finetune;
    s.volume = 44;
    s.panning = 112;
    s.name = "swinging pulse";
    ins.samples.push_back(s);
    // Sustain sits on the last point, so after key off only the fadeout brings the note to
    // silence.
    ins.volume_envelope = envelope({{0, 0}, {2, 64}, {10, 50}, {30, 44}}, 3);
    ins.fadeout = 0x0300;
    ins.vibrato_type = 0;
    ins.vibrato_sweep = 30;
    ins.vibrato_depth = 5;
    ins.vibrato_rate = 28;
    return ins;
}

// Three detuned band-limited saws, played forwards and backwards; a slow panning drift.
xm::Instrument pad() {
    const int frames = 4096;
    std::vector<double> v(frames, 0.0);
    // The outer saws lie about 10 cents above and below the middle one, which gives a slow
    // beating.
    const double detune[3] = {1.0, 1.0061, 0.9942};
    const double phase[3] = {0.0, 1.7, 4.1};
    for (int o = 0; o < 3; o++) {
        double step = 2.0 * pi * detune[o] / cycle_frames;
        for (int h = 1; h <= 14; h++) {
            double x = h / 6.0;
            double a = (1.0 / h) / (1.0 + x * x * x);
            // The phase offset is multiplied by h as well, which shifts each saw in time as a
            // whole and keeps its shape.
            for (int i = 0; i < frames; i++) v[static_cast<size_t>(i)] += a * synth::sine(h * (step * i + phase[o]));
        }
    }
    xm::Instrument ins;
    ins.name = "pad";
    xm::Sample s = xm::Sample::make8(synth::normalise(v, 127));
    // The detuned saws do not finish whole cycles in 4096 frames, so a forward loop would jump;
    // reversing direction at the ends avoids that.
    s.loop = xm::Loop::ping_pong;
    s.loop_start = 512;
    s.loop_length = frames - 512;
    s.relative_note = tonal_relative_note;
    s.finetune = tonal_finetune;
    s.volume = 40;
    s.panning = 128;
    s.name = "chorus saws";
    ins.samples.push_back(s);
    ins.volume_envelope = envelope({{0, 0}, {12, 52}, {28, 64}, {60, 56}}, 3);
    ins.fadeout = 0x0180;
    // Points 1 to 3 loop, ticks 48 to 240. Both ends hold 42, so the pan wraps without a jump; 32
    // is the centre.
    ins.panning_envelope = envelope({{0, 32}, {48, 42}, {144, 22}, {240, 42}}, -1, 1, 3);
    return ins;
}

// A bell-like single cycle for the chip arpeggios.
xm::Instrument arp() {
    std::vector<double> v;
    add_cycle(v, {1.0, 0.45, 0.3, 0.0, 0.18, 0.0, 0.08});
    xm::Instrument ins;
    ins.name = "arp";
    xm::Sample s = xm::Sample::make8(synth::normalise(v, 127));
    s.loop = xm::Loop::forward;
    s.loop_length = cycle_frames;
    s.relative_note = tonal_relative_note;
    s.finetune = tonal_finetune;
    s.volume = 36;
    s.panning = 150;
    s.name = "bell cycle";
    ins.samples.push_back(s);
    // The score strikes arpeggio notes every 2 or 4 rows, 12 or 24 ticks at speed 6, so the decay
    // is usually cut by the next note.
    ins.volume_envelope = envelope({{0, 64}, {3, 44}, {10, 24}, {24, 10}, {48, 0}});
    return ins;
}

}  // namespace

// Pattern cells refer to instruments by position in this list, counted from 1, so the order must
// match the instrument constants the score uses.
std::vector<xm::Instrument> make_instruments() {
    return {kick(), snare(), closed_hat(), open_hat(), crash(), bass(), lead(), pad(), arp()};
}
