// Compares frames with the golden reference pictures within the tolerance that takes rasteriser rounding only.
// SPDX-License-Identifier: Zlib
#include "tests/support/golden_compare.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

// Measures how far a frame is from its reference picture, as the share of pixels that differ and
// the mean channel difference, and prints both beside their limits. Pictures of unequal size or an
// empty reference leave comparable false, so within_tolerance fails even though both figures are
// still zero.
Comparison compare(const Picture& reference, const Picture& frame) {
    Comparison result;
    if (reference.rgb.empty() || reference.width != frame.width || reference.height != frame.height) return result;
    result.comparable = true;
    const size_t pixels = static_cast<size_t>(reference.width) * reference.height;
    size_t differing = 0;
    double total = 0.0;
    for (size_t i = 0; i < pixels; ++i) {
        int largest = 0;
        for (int c = 0; c < 3; ++c) {
            int d = std::abs(reference.rgb[i * 3 + c] - frame.rgb[i * 3 + c]);
            largest = std::max(largest, d);
            total += d;
        }
        // The largest of the three channel differences decides, so a pixel counts at most once: 32
        // off still passes, 33 counts.
        differing += largest > channel_tolerance;
    }
    result.differing_share = static_cast<double>(differing) / pixels;
    result.mean_difference = total / (pixels * 3);
    return result;
}

std::string describe(const Comparison& c) {
    std::ostringstream text;
    text << "differing share " << c.differing_share << " (limit " << differing_share_limit << "), mean difference "
         << c.mean_difference << " (limit " << mean_difference_limit << ")";
    return text.str();
}

// An empty list gives no times; an empty item, as in "1,,2", makes stod throw.
std::vector<double> golden_times(const std::string& list) {
    std::vector<double> times;
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) times.push_back(std::stod(item));
    return times;
}
