// Golden frames: the intro's frames at chosen moments against reference pictures, within a tolerance that takes
// rasteriser rounding but not a wrong matrix, colour, blend or drawing order.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/golden_compare.h"
#include "tests/support/run_helpers.h"

namespace {

std::string frame_name(double seconds) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", std::llround(seconds * GOLDEN_FPS));
    return name;
}

// Draws the frames at the given moments at the golden size and rate into a fresh folder; environment settings
// go in front, extra options after.
std::string draw_frames(const std::string& at, const std::vector<std::string>& environment, RunResult* run,
                        const std::vector<std::string>& extra = {}) {
    const std::string folder = fresh_folder();
    std::vector<std::string> args = {"--frames", folder,      "--at",  at,
                                     "--size",   GOLDEN_SIZE, "--fps", std::to_string(GOLDEN_FPS)};
    args.insert(args.end(), extra.begin(), extra.end());
    *run = run_intro(args, environment);
    return folder;
}

double channel_mean(const Picture& picture, int c) {
    double sum = 0.0;
    for (size_t i = static_cast<size_t>(c); i < picture.rgb.size(); i += 3) sum += picture.rgb[i];
    return sum / (static_cast<double>(picture.width) * picture.height);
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

// --msaa 4 smooths edges and nothing else: the frame's mean colour stays within a level of the default frame's,
// a few percent of the pixels change, and those that change are blends: each lies within the colours around
// it in the default frame, yet is none of them (an edge moved by a pixel would be one of them). --msaa 8 where
// the GL offers fewer samples says so in one line and draws as that many do.
TEST(Multisampling, SmoothsEdgesOnly) {
    const double seconds = golden_times(GOLDEN_TIMES).at(0);  // the floor's tiles and the logo: many edges
    char at[32];
    std::snprintf(at, sizeof at, "%g", seconds);
    RunResult plain_run, smooth_run, eight_run;
    const std::string plain_folder = draw_frames(at, {}, &plain_run);
    const std::string smooth_folder = draw_frames(at, {}, &smooth_run, {"--msaa", "4"});
    ASSERT_EQ(plain_run.status, 0) << plain_run.err;
    ASSERT_EQ(smooth_run.status, 0) << smooth_run.err;
    if (smooth_run.err.find("without multisampling") != std::string::npos)
        GTEST_SKIP() << "this GL offers no multisampling: " << smooth_run.err;
    EXPECT_EQ(smooth_run.err, "") << "4 samples are on offer here";
    const Picture plain = read_png(plain_folder + "/" + frame_name(seconds));
    const Picture smooth = read_png(smooth_folder + "/" + frame_name(seconds));
    ASSERT_FALSE(plain.rgb.empty());
    ASSERT_EQ(smooth.width, plain.width);
    ASSERT_EQ(smooth.height, plain.height);

    for (int c = 0; c < 3; ++c) EXPECT_NEAR(channel_mean(smooth, c), channel_mean(plain, c), 1.0) << "channel " << c;

    // A pixel changed when a channel moved by more than 8. It is a blend when every channel lies within the
    // range of its 3 x 3 neighbourhood in the default frame (2 levels of rounding allowed) and it is more than 4
    // levels in some channel from each of those nine pixels. Reading one sample of each pixel, instead of
    // their average, moves edges instead: about 10 % of its changed pixels are blends.
    const int w = plain.width;
    const int h = plain.height;
    auto pixel = [w](const Picture& p, int x, int y) { return &p.rgb[(static_cast<size_t>(y) * w + x) * 3]; };
    size_t changed = 0;
    size_t blends = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const uint8_t* value = pixel(smooth, x, y);
            const uint8_t* before = pixel(plain, x, y);
            bool moved = false;
            for (int c = 0; c < 3; ++c) moved = moved || std::abs(value[c] - before[c]) > 8;
            if (!moved) continue;
            ++changed;
            bool between = true;
            bool new_colour = true;
            for (int c = 0; c < 3; ++c) {
                int low = 255;
                int high = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        low = std::min<int>(low, pixel(plain, x + dx, y + dy)[c]);
                        high = std::max<int>(high, pixel(plain, x + dx, y + dy)[c]);
                    }
                between = between && value[c] >= low - 2 && value[c] <= high + 2;
            }
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const uint8_t* around = pixel(plain, x + dx, y + dy);
                    int distance = 0;
                    for (int c = 0; c < 3; ++c) distance = std::max(distance, std::abs(value[c] - around[c]));
                    new_colour = new_colour && distance > 4;
                }
            blends += between && new_colour;
        }
    const double pixels = static_cast<double>(w) * h;
    std::printf("[ msaa 4 ] %zu pixels changed (%.1f %%), %.1f %% of them blends\n", changed, 100.0 * changed / pixels,
                changed ? 100.0 * blends / changed : 0.0);
    EXPECT_GT(changed, pixels * 0.01) << "the edges were smoothed";
    EXPECT_LT(changed, pixels * 0.15) << "only edges changed";
    EXPECT_GT(blends, changed * 0.8) << "changed pixels blend the colours around them";

    const std::string eight_folder = draw_frames(at, {}, &eight_run, {"--msaa", "8"});
    ASSERT_EQ(eight_run.status, 0) << eight_run.err;
    if (!eight_run.err.empty()) {
        EXPECT_EQ(eight_run.err, "intro: 8 samples per pixel are not available here; drawing with 4\n");
        Comparison same = compare(smooth, read_png(eight_folder + "/" + frame_name(seconds)));
        EXPECT_TRUE(same.comparable && same.mean_difference == 0.0) << describe(same);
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
    const std::string folder = draw_frames(
        at, {std::string("LD_PRELOAD=") + GL_MUTATION_LIBRARY, std::string("CAPTURE_MUTATION=") + mutation.name}, &run);
    ASSERT_EQ(run.status, 0) << run.err;
    Picture reference = read_png(std::string(GOLDEN_FOLDER) + "/" + frame_name(seconds));
    Picture frame = read_png(folder + "/" + frame_name(seconds));
    Comparison result = compare(reference, frame);
    ASSERT_TRUE(result.comparable);
    EXPECT_FALSE(result.within_tolerance()) << "a broken frame passed: " << describe(result);
    std::printf("[ mutation ] %s: %s\n", mutation.name, describe(result).c_str());
}

INSTANTIATE_TEST_SUITE_P(GoldenFrames, BrokenRendering,
                         ::testing::Values(Mutation{"blend", 0},   // the floor's translucent tiles
                                           Mutation{"matrix", 0},  // field of view 3 degrees too narrow
                                           Mutation{"colour", 0},  // materials a fifth too dark
                                           Mutation{"order", 1}),  // no depth clear between floor and cubes
                         mutation_name);
