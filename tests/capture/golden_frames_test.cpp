// Golden frames: the intro's frames at chosen moments against reference pictures, within a tolerance that takes
// rasteriser rounding but not a wrong matrix, colour, blend or drawing order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/capture/golden_compare.h"
#include "tests/capture/run_helpers.h"

namespace {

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
    for (double seconds : golden_times(GOLDEN_TIMES)) {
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
    const double seconds = golden_times(GOLDEN_TIMES).at(mutation.golden);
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
