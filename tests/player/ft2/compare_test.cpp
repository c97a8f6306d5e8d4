// The row-by-row comparison of ft2_compare on made-up renders: what it lets pass and what it reports.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cmath>

#include "tests/player/ft2/compare.h"

namespace {

using namespace ft2check;

constexpr int64_t row_frames = 5292;  // a row at speed 6 and 125 BPM at 44100 Hz

// A render of `levels.size()` rows of order 0, rows 0, 1, ...: row i a square wave of RMS levels[i] dB (or
// silence for silence_db).
Render rows_at(const std::vector<double>& levels) {
    Render r;
    for (size_t i = 0; i < levels.size(); ++i) {
        r.rows.push_back({0, static_cast<int32_t>(i), static_cast<int64_t>(i) * row_frames});
        const float amplitude = levels[i] <= silence_db ? 0.0f : static_cast<float>(std::pow(10.0, levels[i] / 20));
        for (int64_t f = 0; f < row_frames; ++f) {
            const float v = (f & 1) ? amplitude : -amplitude;
            r.frames.push_back(v);
            r.frames.push_back(v);
        }
    }
    r.pass_frames = static_cast<int64_t>(levels.size()) * row_frames;
    return r;
}

TEST(Ft2Compare, LevelOfASquareWaveIsItsAmplitude) {
    const Render r = rows_at({-20.0, silence_db});
    EXPECT_NEAR(level_db(r.frames, 0, row_frames), -20.0, 1e-4);
    EXPECT_EQ(level_db(r.frames, row_frames, 2 * row_frames), silence_db);
    EXPECT_EQ(level_db(r.frames, row_frames, row_frames), silence_db);  // an empty span
}

struct LevelCase {
    const char* name;
    std::vector<double> reference;
    std::vector<double> ours;
    int32_t failures;       // rows over tolerance_db
    int32_t first_failure;  // -1: none
};

// Levels: within tolerance_db passes; rows more than window_db below the loudest are not compared, unless
// one of the two renders is loud there.
TEST(Ft2Compare, LevelsPerRow) {
    const LevelCase cases[] = {
        {"equal", {-20, -30, silence_db}, {-20, -30, silence_db}, 0, -1},
        {"within the tolerance", {-20, -30}, {-20.9, -29.1}, 0, -1},
        {"just over", {-20, -30}, {-20, -31.1}, 1, 1},
        {"silent where the reference sounds", {-20, -30}, {-20, silence_db}, 1, 1},
        {"loud where the reference is silent", {-20, silence_db}, {-20, -40}, 1, 1},
        {"quiet rows are not compared", {-20, -75}, {-20, -90}, 0, -1},
        {"quiet against the louder render", {-40, -85}, {-20, -85}, 1, 0},
    };
    for (const LevelCase& c : cases) {
        const Comparison cmp = compare(rows_at(c.reference), rows_at(c.ours));
        EXPECT_EQ(cmp.level_failures, c.failures) << c.name;
        EXPECT_EQ(cmp.row_failures, 0) << c.name;
        EXPECT_EQ(cmp.first_failure, c.first_failure) << c.name;
        EXPECT_EQ(cmp.matches(), c.failures == 0) << c.name;
    }
}

// Rows: another row at the same place, a row starting more than start_tolerance_frames away, a row missing,
// a row more, and a pass of another length all fail.
TEST(Ft2Compare, RowSequence) {
    const Render reference = rows_at({-20, -20, -20});
    {
        Render ours = reference;
        ours.rows[1].row = 5;
        const Comparison cmp = compare(reference, ours);
        EXPECT_EQ(cmp.row_failures, 1);
        EXPECT_EQ(cmp.first_failure, 1);
    }
    {
        Render ours = reference;
        ours.rows[2].first_frame -= start_tolerance_frames;  // a row start a frame off: still in place
        EXPECT_TRUE(compare(reference, ours).matches());
        ours.rows[2].first_frame -= 1;
        EXPECT_EQ(compare(reference, ours).first_failure, 2);
    }
    {
        Render ours = reference;
        ours.rows.pop_back();
        EXPECT_EQ(compare(reference, ours).first_failure, 2);
    }
    {
        Render ours = reference;
        ours.rows.push_back({0, 3, row_frames + row_frames / 2});
        const Comparison cmp = compare(reference, ours);
        EXPECT_EQ(cmp.extra_rows_ours, 1);
        EXPECT_FALSE(cmp.matches());
        // The next pass's first row, reported as the pass ends, is not a row more.
        ours.rows.back() = {0, 0, reference.pass_frames - start_tolerance_frames / 2};
        EXPECT_TRUE(compare(reference, ours).matches());
    }
    {
        Render ours = reference;
        ours.pass_frames += row_frames;
        const Comparison cmp = compare(reference, ours);
        EXPECT_TRUE(cmp.length_differs);
        EXPECT_FALSE(cmp.matches());
        EXPECT_EQ(cmp.first_failure, static_cast<int32_t>(cmp.rows.size()));
    }
}

}  // namespace
