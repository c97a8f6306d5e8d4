// The golden-frame tolerance and comparison, shared by every test that holds frames against the reference pictures.
// SPDX-License-Identifier: Zlib
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_helpers.h"

// A pixel counts as different when a channel is off by more than this: rounding at edges and in shading moves
// values by a few steps, a misplaced edge by much more.
constexpr int channel_tolerance = 32;
// At most this share of the pixels may differ (edges one pixel off), and the mean difference over every
// channel of every pixel must stay this small (a colour or blend change shifts large areas by a little).
constexpr double differing_share_limit = 0.005;
constexpr double mean_difference_limit = 1.0;

struct Comparison {
    bool comparable = false;  // same size, both decoded
    double differing_share = 0.0;
    double mean_difference = 0.0;
    bool within_tolerance() const {
        return comparable && differing_share <= differing_share_limit && mean_difference <= mean_difference_limit;
    }
};

// Compares frame with reference pixel by pixel; not comparable when the sizes differ or the reference is empty.
Comparison compare(const Picture& reference, const Picture& frame);
// "differing share S (limit L), mean difference M (limit N)".
std::string describe(const Comparison& comparison);
// The golden moments in seconds from their comma-separated list ("0.5,13,16").
std::vector<double> golden_times(const std::string& list);
