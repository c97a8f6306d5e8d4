// Golden frames: the intro's frames at chosen moments against reference pictures, within a tolerance that takes
// rasteriser rounding but not a wrong matrix, colour, blend or drawing order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/capture/run_helpers.h"

namespace {

// A pixel counts as different when a channel is off by more than this: rounding at edges and in shading moves
// values by a few steps, a misplaced edge by much more.
const int channel_tolerance = 32;
// At most this share of the pixels may differ (edges one pixel off), and the mean difference over every
// channel of every pixel must stay this small (a colour or blend change shifts large areas by a little).
const double differing_share_limit = 0.005;
const double mean_difference_limit = 1.0;

struct Comparison {
    bool comparable = false;  // same size, both decoded
    double differing_share = 0.0;
    double mean_difference = 0.0;
    bool within_tolerance() const {
        return comparable && differing_share <= differing_share_limit && mean_difference <= mean_difference_limit;
    }
};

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

std::vector<double> golden_times() {
    std::vector<double> times;
    std::stringstream list(GOLDEN_TIMES);
    std::string item;
    while (std::getline(list, item, ',')) times.push_back(std::stod(item));
    return times;
}

std::string frame_name(double seconds) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", std::llround(seconds * GOLDEN_FPS));
    return name;
}

// Draws the frames at the given moments at the golden size and rate; environment settings go in front.
std::string draw_frames(const std::string& at, const std::vector<std::string>& environment, RunResult* run) {
    const std::string folder = fresh_folder();
    *run = run_intro({"--frames", folder, "--at", at, "--size", GOLDEN_SIZE, "--fps", std::to_string(GOLDEN_FPS)},
                     environment);
    return folder;
}

}  // namespace

TEST(GoldenFrames, FramesMatchTheReferencePictures) {
    RunResult run;
    const std::string folder = draw_frames(GOLDEN_TIMES, {}, &run);
    ASSERT_EQ(run.status, 0) << run.err;
    for (double seconds : golden_times()) {
        SCOPED_TRACE(frame_name(seconds));
        Picture reference = read_png(std::string(GOLDEN_FOLDER) + "/" + frame_name(seconds));
        ASSERT_FALSE(reference.rgb.empty()) << "no reference picture; see docs/capture.md (Golden frames)";
        Picture frame = read_png(folder + "/" + frame_name(seconds));
        Comparison c = compare(reference, frame);
        EXPECT_TRUE(c.within_tolerance()) << describe(c) << "; the new frame is in " << folder;
    }
}

// Each case breaks one piece of the rendering inside the intro (through a preloaded library) at a moment whose
// golden frame shows that piece; the comparison must refuse the result.
struct Mutation {
    const char* name;
    int golden;  // which golden moment shows it
};

void PrintTo(const Mutation& mutation, std::ostream* out) { *out << mutation.name; }

std::string mutation_name(const ::testing::TestParamInfo<Mutation>& param) { return param.param.name; }

class BrokenRendering : public ::testing::TestWithParam<Mutation> {};

TEST_P(BrokenRendering, IsCaughtByTheTolerance) {
    const Mutation& mutation = GetParam();
    const double seconds = golden_times().at(mutation.golden);
    char at[32];
    std::snprintf(at, sizeof at, "%g", seconds);
    RunResult run;
    const std::string folder =
        draw_frames(at,
                    {std::string("LD_PRELOAD=") + GL_MUTATION_LIBRARY,
                     std::string("CAPTURE_MUTATION=") + mutation.name},
                    &run);
    ASSERT_EQ(run.status, 0) << run.err;
    Picture reference = read_png(std::string(GOLDEN_FOLDER) + "/" + frame_name(seconds));
    Picture frame = read_png(folder + "/" + frame_name(seconds));
    Comparison result = compare(reference, frame);
    ASSERT_TRUE(result.comparable);
    EXPECT_FALSE(result.within_tolerance()) << "a broken frame passed: " << describe(result);
    std::printf("[ mutation ] %s: %s\n", mutation.name, describe(result).c_str());
}

INSTANTIATE_TEST_SUITE_P(GoldenFrames, BrokenRendering,
                         ::testing::Values(Mutation{"blend", 0},    // the floor's translucent tiles
                                           Mutation{"matrix", 0},   // field of view 3 degrees too narrow
                                           Mutation{"colour", 0},   // materials a fifth too dark
                                           Mutation{"order", 1}),   // no depth clear between floor and cubes
                         mutation_name);
