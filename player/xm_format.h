// Numbers the XM format gives a meaning: effects, E commands, volume-column commands, loop modes, play
// directions, envelope flags, the frequency-table flag and the envelope size.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>

namespace qxm {

// Effect numbers of a cell (the letters trackers show; beyond F they count on: G is 16, X is 33).
enum : uint8_t {
    FX_ARPEGGIO = 0x0,
    FX_PORTA_UP = 0x1,
    FX_PORTA_DOWN = 0x2,
    FX_TONE_PORTA = 0x3,
    FX_VIBRATO = 0x4,
    FX_TONE_PORTA_VOLUME_SLIDE = 0x5,
    FX_VIBRATO_VOLUME_SLIDE = 0x6,
    FX_TREMOLO = 0x7,
    FX_PANNING = 0x8,
    FX_SAMPLE_OFFSET = 0x9,
    FX_VOLUME_SLIDE = 0xA,
    FX_POSITION_JUMP = 0xB,
    FX_SET_VOLUME = 0xC,
    FX_PATTERN_BREAK = 0xD,
    FX_EXTENDED = 0xE,     // E commands: the parameter's high nibble, below
    FX_SPEED_TEMPO = 0xF,  // below 32 speed, else BPM
    FX_G = 16,             // set global volume
    FX_H = 17,             // global volume slide
    FX_K = 20,             // key off
    FX_L = 21,             // set envelope position
    FX_P = 25,             // panning slide
    FX_R = 27,             // multi retrigger
    FX_T = 29,             // tremor
    FX_X = 33,             // extra fine porta: X1y up, X2y down
};

// E commands (Exy: x is the command, y its value).
enum : uint8_t {
    E_FINE_PORTA_UP = 0x1,
    E_FINE_PORTA_DOWN = 0x2,
    E_VIBRATO_WAVEFORM = 0x4,
    E_FINETUNE = 0x5,
    E_PATTERN_LOOP = 0x6,
    E_TREMOLO_WAVEFORM = 0x7,
    E_PANNING = 0x8,
    E_RETRIGGER = 0x9,
    E_FINE_VOLUME_UP = 0xA,
    E_FINE_VOLUME_DOWN = 0xB,
    E_NOTE_CUT = 0xC,
    E_NOTE_DELAY = 0xD,
    E_PATTERN_DELAY = 0xE,
};

// E5y sets the finetune of the note beside it to (y - E5_FINETUNE_CENTRE) * E5_FINETUNE_STEP: -128 .. 112.
constexpr int32_t E5_FINETUNE_CENTRE = 8;
constexpr int32_t E5_FINETUNE_STEP = 16;

// X commands (Xxy).
enum : uint8_t { X_FINE_PORTA_UP = 0x1, X_FINE_PORTA_DOWN = 0x2 };

// Volume-column commands: the byte's high nibble (1 to 5 set the volume: byte - 0x10, up to 0x50).
enum : uint8_t {
    VOL_SET_FIRST = 0x1,
    VOL_SET_LAST = 0x5,
    VOL_SLIDE_DOWN = 0x6,
    VOL_SLIDE_UP = 0x7,
    VOL_FINE_DOWN = 0x8,
    VOL_FINE_UP = 0x9,
    VOL_VIBRATO_SPEED = 0xA,
    VOL_VIBRATO = 0xB,
    VOL_PANNING = 0xC,
    VOL_PAN_SLIDE_LEFT = 0xD,
    VOL_PAN_SLIDE_RIGHT = 0xE,
    VOL_TONE_PORTA = 0xF,
};
constexpr uint8_t VOL_SET_BASE = 0x10;  // byte of volume 0
constexpr uint8_t VOL_SET_MAX = 0x50;   // byte of volume 64

// Cell notes: 1..96 are C-0..B-7; the loader turns the file's 97 into NOTE_KEY_OFF.
constexpr uint8_t NOTE_KEY_OFF = 255;

// Sample::loop_mode as the player stores it.
enum : uint8_t { LOOP_NONE = 1, LOOP_FORWARD = 2, LOOP_PING_PONG = 4 };

// Voice::direction.
enum : int32_t { DIRECTION_FORWARD = 1, DIRECTION_BACKWARD = 2 };

// Instrument::vol_env_flags and pan_env_flags.
enum : uint8_t { ENVELOPE_ON = 1 << 0, ENVELOPE_SUSTAIN = 1 << 1, ENVELOPE_LOOP = 1 << 2 };

// Song::flags.
enum : uint16_t { FLAG_LINEAR_FREQUENCIES = 1 << 0 };

}  // namespace qxm
