// The intro's song: its instruments and its score, put together by songgen.
// SPDX-License-Identifier: Zlib
#pragma once

#include "writers/xm_writer.h"

// Instrument numbers as the pattern cells name them (1-based).
enum InstrumentNumber { KICK = 1, SNARE, CLOSED_HAT, OPEN_HAT, CRASH, BASS, LEAD, PAD, ARP, INSTRUMENT_COUNT = ARP };

// The synthesised instruments, in InstrumentNumber order.
std::vector<xm::Instrument> make_instruments();

// The complete module: score, orders and instruments.
xm::Module make_song();
