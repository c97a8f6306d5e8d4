// The sequencer's powers and sines (periods, frequencies, vibrato waveforms) as tables filled at start-up.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

namespace qxm {

// Each value comes in two forms that give the same integer for every input: the expression itself (`_direct`,
// with sin or pow, which fills the tables and serves the inputs outside them) and the lookup the sequencer
// calls on every tick.

// Amiga period before finetune: 13.375 * 2^((132 - k) * c), c the single-precision value nearest 1/12, the power
// in double precision, truncated (the largest int32 where it does not fit).
int32_t amiga_base_period_direct(int32_t k);
int32_t amiga_base_period(int32_t k);

// Linear-table frequency in Hz: 8363 * 2^(x * c), c the single-precision value nearest 1/768, x the period
// distance from C-4 (4608 - period + period_offset), truncated into the int32 range.
int32_t linear_frequency_direct(int32_t x);
int32_t linear_frequency(int32_t x);

// The vibrato and tremolo sine: |sin(2 * phase * 0.049087375) * 256|, truncated (64 phase steps a cycle).
int32_t vibrato_sine_direct(int32_t phase);
int32_t vibrato_sine(int32_t phase);

// The auto-vibrato sine of a position 0 to 255: sin(position * 0.024543688f) * 64 with the phase scaled in
// single precision and the sine in double, truncated.
int32_t auto_vibrato_sine_direct(int32_t position);
int32_t auto_vibrato_sine(int32_t position);

}  // namespace qxm
