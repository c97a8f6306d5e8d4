// The C interface through qxm.h alone, against the module interface: samples, float, errors, seek, names, mute.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "player/qxm.h"
#include "tests/player/qxm/modules.h"
#include "tests/support/timeline.h"
#include "writers/xm_writer.h"

namespace {

// Renders frames in pieces of uneven sizes, so block boundaries and call boundaries never line up.
std::vector<int16_t> render(qxm_context* context, int32_t frames) {
    // Each frame is two interleaved values, so the buffer holds 2 * frames and frame n starts at
    // index 2 * n.
    std::vector<int16_t> out(2 * static_cast<size_t>(frames), 0);
    // The five pieces add up to 5998 frames. For 44100 frames, seven rounds make 41986 and leave
    // 2114, rendered as 1, 1000 and a last piece cut to 1113.
    const int32_t pieces[] = {1, 1000, 4097, 883, 17};
    int32_t done = 0;
    for (int i = 0; done < frames; ++i) {
        const int32_t want = std::min(pieces[i % 5], frames - done);
        // The count is checked, but done moves on by want and not by the return value, so the loop
        // still ends if a call renders less.
        EXPECT_EQ(qxm_render_s16(context, out.data() + 2 * done, want), want);
        done += want;
    }
    return out;
}

// The result is a reference into the list test_modules() gives, and the tests keep references to
// its bytes, so that list must outlive them. A misspelt name throws and does not fall back to
// another module.
const TestModule& module_named(const std::string& name) {
    for (const TestModule& m : test_modules())
        if (m.name == name) return m;
    throw std::runtime_error("no test module " + name);
}

// Plays four seconds of each module at each rate through the C interface, in uneven pieces, and
// compares every value with reference_render. A difference that comes from where a call happens to
// end shows up here as well.
TEST(QxmRender, SameSamplesAsTheModuleInterfaceAtEveryRate) {
    for (const TestModule& m : test_modules()) {
        // The two limits are in the list because they must be accepted themselves: the error test
        // further down refuses 7999 and 192001 Hz, one step outside.
        for (int32_t rate : {44100, 48000, 22050, QXM_MIN_RATE, QXM_MAX_RATE}) {
            SCOPED_TRACE(m.name + " at " + std::to_string(rate));
            const int32_t frames = rate * 4;
            Context context = open(m.bytes, rate);
            // An ASSERT returns from the whole test, so the rates and modules after a failure are
            // not tried; the trace names the one that failed.
            ASSERT_NE(context, nullptr);
            EXPECT_EQ(qxm_rate(context.get()), rate);
            const std::vector<int16_t> ours = render(context.get(), frames);
            const std::vector<int16_t> reference = reference_render(m.bytes, rate, frames);
            ASSERT_EQ(ours, reference);
            // Two silent renders would be equal too. At 44100 Hz this wants more than 44100
            // nonzero values among the 352800, one in eight.
            EXPECT_GT(std::count_if(ours.begin(), ours.end(), [](int16_t v) { return v != 0; }), frames / 4);
        }
    }
}

// Rounding the float output to nearest (ties to even) and clamping gives the 16-bit output.
TEST(QxmRender, FloatIsTheSameMixBeforeRounding) {
    for (const TestModule& m : test_modules()) {
        SCOPED_TRACE(m.name);
        const int32_t frames = 44100 * 3;
        // Rendering moves a context forward, so each format needs a context of its own that starts
        // at the first frame.
        Context a = open(m.bytes, 44100);
        Context b = open(m.bytes, 44100);
        ASSERT_TRUE(a && b);
        const std::vector<int16_t> s16 = render(a.get(), frames);
        std::vector<float> f(2 * static_cast<size_t>(frames));
        // The float render is split at frame 1234, while the 16-bit one uses the pieces of
        // render(), so the two also have to agree across different call boundaries. The second
        // call writes from value 2 * 1234 on.
        ASSERT_EQ(qxm_render_float(b.get(), f.data(), 1234), 1234);
        ASSERT_EQ(qxm_render_float(b.get(), f.data() + 2 * 1234, frames - 1234), frames - 1234);
        bool beyond_full_scale = false;
        for (size_t i = 0; i < f.size(); ++i) {
            // Full scale 1.0 becomes 32768, one more than int16_t holds, and is clamped to 32767.
            // The clamp has to come before the cast below, since converting a float that is out of
            // range is undefined.
            const float scaled = std::min(32767.0f, std::max(-32768.0f, f[i] * 32768.0f));
            // nearbyint follows the current rounding mode, by default nearest with ties to even:
            // 2.5 gives 2 and 3.5 gives 4. std::round would give 3 for 2.5 and break the match on
            // exact halves.
            ASSERT_EQ(static_cast<int16_t>(std::nearbyint(scaled)), s16[i]) << "value " << i;
            beyond_full_scale |= std::fabs(f[i]) > 1.0f;
        }
        (void)beyond_full_scale;  // allowed either way: float output is not clamped
    }
}

// Runs a table of failing opens, then failing calls on an open context. The message texts go into
// one set, so two failures that share a wording are noticed at the end.
TEST(QxmErrors, EachFailureGivesItsOwnReason) {
    const std::vector<uint8_t>& good = module_named("named").bytes;
    const std::vector<uint8_t> not_xm(400, 'x');
    // Well formed apart from its channel count, 33, one above the limit the expected message
    // names. That way the refusal comes from the count and not from broken data.
    xm::Module wide;
    wide.channels = 33;
    wide.orders = {0};
    wide.patterns.push_back(xm::Pattern(4));
    const std::vector<uint8_t> too_wide = xm::build(wide);

    // The lambdas capture nothing, so they convert to this plain function pointer, which also
    // fixes the types of their auto parameters. A null other means the case does not use that
    // argument, and the good module is passed in its place.
    struct Case {
        const char* name;
        qxm_context* (*open)(const std::vector<uint8_t>& good, const std::vector<uint8_t>& other, qxm_error* error);
        const std::vector<uint8_t>* other;
        qxm_status status;
        const char* says;
    };
    // Each case has one thing wrong: the rate cases use a good module or the song file, and the
    // data cases use a good rate. Otherwise the status would depend on which check runs first.
    const Case cases[] = {
        {"rate below", [](auto& g, auto&, qxm_error* e) { return qxm_open_memory(g.data(), g.size(), 7999, e); },
         nullptr, QXM_ERROR_RATE, "rate 7999 Hz is outside 8000 to 192000 Hz"},
        {"rate above", [](auto&, auto&, qxm_error* e) { return qxm_open_file(SONG_FILE, 192001, e); }, nullptr,
         QXM_ERROR_RATE, "rate 192001 Hz is outside 8000 to 192000 Hz"},
        {"missing file", [](auto&, auto&, qxm_error* e) { return qxm_open_file("/no/such/module.xm", 44100, e); },
         nullptr, QXM_ERROR_OPEN, "/no/such/module.xm: cannot open: No such file or directory"},
        {"not a module", [](auto&, auto& o, qxm_error* e) { return qxm_open_memory(o.data(), o.size(), 44100, e); },
         &not_xm, QXM_ERROR_REFUSED, "not an XM module"},
        {"refused module", [](auto&, auto& o, qxm_error* e) { return qxm_open_memory(o.data(), o.size(), 44100, e); },
         &too_wide, QXM_ERROR_REFUSED, "33 channels; at most 32 are supported"},
        {"no data", [](auto&, auto&, qxm_error* e) { return qxm_open_memory(nullptr, 10, 44100, e); }, nullptr,
         QXM_ERROR_ARGUMENT, "no module data"},
    };
    std::set<std::string> reasons;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh, zeroed record for each case keeps the status and message of the previous one
        // from passing as this one's.
        qxm_error error{};
        EXPECT_EQ(c.open(good, c.other ? *c.other : good, &error), nullptr);
        EXPECT_EQ(error.status, c.status);
        EXPECT_STREQ(error.message, c.says);
        reasons.insert(error.message);
        // The error record is optional: with a null pointer the open must still fail by returning
        // null, without writing a reason.
        EXPECT_EQ(c.open(good, c.other ? *c.other : good, nullptr), nullptr) << "without an error record";
    }

    Context context = open(good, 44100);
    ASSERT_NE(context, nullptr);
    // Before the first failing call the last error is an empty string, not a null pointer.
    EXPECT_STREQ(qxm_last_error(context.get()), "");
    // The named module has orders 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(qxm_seek_order(context.get(), 3), QXM_ERROR_SEEK);
    EXPECT_STREQ(qxm_last_error(context.get()), "order 3 is past the end of the song (3 orders)");
    reasons.insert(qxm_last_error(context.get()));
    // A negative order is refused with the same status. Its text is not added to the set, so the
    // count below leaves it out.
    EXPECT_EQ(qxm_seek_order(context.get(), -1), QXM_ERROR_SEEK);
    EXPECT_EQ(qxm_set_channel_mute(context.get(), 2, 1), QXM_ERROR_CHANNEL);
    EXPECT_STREQ(qxm_last_error(context.get()), "channel 2 is outside 0 to 1");
    reasons.insert(qxm_last_error(context.get()));
    // With no buffer or no context there is nowhere to render, and the call reports 0 frames.
    EXPECT_EQ(qxm_render_s16(context.get(), nullptr, 10), 0);
    EXPECT_EQ(qxm_render_s16(nullptr, nullptr, 10), 0);
    // Six opens plus the seek and the mute make 8 reasons. A set drops duplicates, so two equal
    // messages would leave 7.
    EXPECT_EQ(reasons.size(), std::size(cases) + 2) << "every failure has its own reason";
    // Closing a null context must do nothing, and asking one for its last error gives an empty
    // string that can be printed as it is.
    qxm_close(nullptr);
    EXPECT_STREQ(qxm_last_error(nullptr), "");
}

TEST(QxmErrors, OpensFromAFileLikeFromMemory) {
    // The comparison holds as long as SONG_FILE has the same module as this entry; a change to one
    // has to be made to the other.
    const TestModule& m = module_named("quendarel");
    qxm_error error{};
    Context from_file(qxm_open_file(SONG_FILE, 44100, &error));
    ASSERT_NE(from_file, nullptr) << error.message;
    EXPECT_EQ(error.status, QXM_OK);
    Context from_memory = open(m.bytes, 44100);
    EXPECT_EQ(render(from_file.get(), 44100), render(from_memory.get(), 44100));
}

TEST(QxmVersion, MacrosAndFunctionAgree) {
    EXPECT_STREQ(qxm_version(), QXM_VERSION_STRING);
    // The three numbers joined by dots must spell the version string, so a release has to change
    // them together.
    EXPECT_EQ(std::to_string(QXM_VERSION_MAJOR) + "." + std::to_string(QXM_VERSION_MINOR) + "." +
                  std::to_string(QXM_VERSION_PATCH),
              QXM_VERSION_STRING);
}

// The named module: orders 0, 1, 0 of 16 rows at speed 6 and 125 BPM, 882 frames a tick at 44100 Hz.
TEST(QxmDuration, OnePassOfOrdersAtEveryRate) {
    const std::vector<uint8_t>& bytes = module_named("named").bytes;
    for (int32_t rate : {44100, 22050, 48000}) {
        SCOPED_TRACE(rate);
        Context context = open(bytes, rate);
        ASSERT_NE(context, nullptr);
        // At 44100 Hz: 1000 / (125 * 0.4) is 20 ms, times 44100 * 0.001 is 882 frames. The float
        // constants, widened to double, leave the product a hair above the whole number, so the
        // cast, which cuts off the fraction, gives 882, 441 and 960 for the three rates.
        const int64_t tick =
            static_cast<int64_t>(1000.0 / (125 * static_cast<double>(0.4f)) * rate * static_cast<double>(0.001f));
        // 3 orders of 16 rows of 6 ticks are 288 ticks, or 254016 frames at 44100 Hz. That is 5760
        // ms, and the other two rates come to the same time.
        EXPECT_EQ(qxm_duration_frames(context.get()), 3 * 16 * 6 * tick);
        EXPECT_EQ(qxm_duration_ms(context.get()), 3 * 16 * 6 * tick * 1000 / rate);
    }
}

// The same pass the command-line player measures by rendering, for every module.
TEST(QxmDuration, EqualsThePassMeasuredByRendering) {
    for (const TestModule& m : test_modules()) {
        SCOPED_TRACE(m.name);
        Context context = open(m.bytes, 44100);
        ASSERT_NE(context, nullptr);
        // The second argument is thirty minutes in frames, 79380000.
        const int64_t measured = reference_pass_frames(m.bytes, 30LL * 60 * 44100);
        EXPECT_EQ(qxm_duration_frames(context.get()), measured);
        // Equality alone would also hold if both sides gave 0, so the pass must last more than a
        // second.
        EXPECT_GT(measured, 44100);
    }
}

TEST(QxmPosition, FollowsRenderingAndSeeks) {
    const std::vector<uint8_t>& bytes = module_named("named").bytes;
    Context context = open(bytes, 44100);
    ASSERT_NE(context, nullptr);
    // Starting from -1 shows that the zeros expected below were written by the call.
    qxm_position position{-1, -1, -1};
    ASSERT_EQ(qxm_get_position(context.get(), &position), QXM_OK);
    EXPECT_EQ(position.order, 0);
    EXPECT_EQ(position.row, 0);
    EXPECT_EQ(position.elapsed_ms, 0);
    // One order is 96 ticks, 84672 frames.
    const int32_t order_frames = 16 * 6 * 882;
    // One order and two rows, then 100 frames more, so that the position is read inside the first
    // tick of row 2 and not on the border between two rows.
    render(context.get(), order_frames + 6 * 882 * 2 + 100);
    ASSERT_EQ(qxm_get_position(context.get(), &position), QXM_OK);
    EXPECT_EQ(position.order, 1);
    EXPECT_EQ(position.row, 2);

    ASSERT_EQ(qxm_seek_order(context.get(), 1), QXM_OK);
    ASSERT_EQ(qxm_get_position(context.get(), &position), QXM_OK);
    EXPECT_EQ(position.order, 1);
    EXPECT_EQ(position.row, 0);
    // A seek sets the time to where the order starts in the song, 84672 * 1000 / 44100 = 1920 ms,
    // whatever was rendered before it.
    EXPECT_EQ(position.elapsed_ms, order_frames * 1000 / 44100);
    render(context.get(), 882 * 6 + 100);
    ASSERT_EQ(qxm_get_position(context.get(), &position), QXM_OK);
    EXPECT_EQ(position.order, 1);
    EXPECT_EQ(position.row, 1);

    // Seeking to order 0 starts the song over: the same samples as a fresh context.
    ASSERT_EQ(qxm_seek_order(context.get(), 0), QXM_OK);
    Context fresh = open(bytes, 44100);
    // Three seconds are 132300 frames, which runs past the end of order 0 into order 1, so the
    // change of order is compared too.
    EXPECT_EQ(render(context.get(), 44100 * 3), render(fresh.get(), 44100 * 3));
}

// From order 2 on, a seek gives what playing through gives once the notes started before it have ended:
// the named module starts a note on every track within the first rows of each order.
TEST(QxmPosition, SeekThenPlayMatchesPlayingThrough) {
    const std::vector<uint8_t>& bytes = module_named("named").bytes;
    const int32_t order_frames = 16 * 6 * 882;
    Context through = open(bytes, 44100);
    Context seeked = open(bytes, 44100);
    ASSERT_TRUE(through && seeked);
    // Interleaved, order 2 starts at value 2 * 2 * order_frames = 338688 of this render: two
    // values a frame, two orders before it.
    const std::vector<int16_t> all = render(through.get(), 3 * order_frames);
    ASSERT_EQ(qxm_seek_order(seeked.get(), 2), QXM_OK);
    const std::vector<int16_t> tail = render(seeked.get(), order_frames);
    // Rows 0 and 1 differ: the note track 1 holds from order 1 starts from silence (a seek mixes nothing, so it
    // ramps in). From row 4 both tracks play notes started after the seek, and the ramps have ended; the
    // voices that ramped out differ in state the mix does not hear, which can move a float sum by one step.
    const size_t from = 2 * static_cast<size_t>(4 * 6 * 882);
    // Without this difference at the first value, the comparison from row 4 on could not tell a
    // seek from plain playback.
    EXPECT_NE(tail[0], all[2 * 2 * order_frames]);
    int32_t largest = 0;
    for (size_t i = from; i < tail.size(); ++i)
        largest = std::max(largest, std::abs(tail[i] - all[2 * 2 * static_cast<size_t>(order_frames) + i]));
    EXPECT_LE(largest, 1);
}

// Order 1 is never played (order 0 jumps over it): a seek there starts it from a fresh song.
TEST(QxmPosition, SeekToAnOrderThePassSkips) {
    xm::Module m;
    m.channels = 1;
    m.orders = {0, 1, 2};
    for (int p = 0; p < 3; ++p) m.patterns.push_back(xm::Pattern(8));
    // Effect B with parameter 2 on row 0 jumps to order 2, so playing from the start goes from
    // order 0 to order 2 and leaves out order 1.
    m.patterns[0].at(0, 0) = {0, 0, 0, 0xB, 2};
    m.patterns[1].at(0, 0) = {49, 1, 0, 0, 0};
    xm::Instrument& ins = m.instruments.emplace_back();
    ins.samples.push_back(xm::Sample::make8(std::vector<int16_t>(64, 90)));
    // The loop covers all 64 values, so the note goes on sounding for the two rows rendered below
    // instead of ending within them.
    ins.samples.back().loop = xm::Loop::forward;
    ins.samples.back().loop_length = 64;
    const std::vector<uint8_t> bytes = xm::build(m);
    Context context = open(bytes, 44100);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(qxm_seek_order(context.get(), 1), QXM_OK);
    // Exactly two rows of 6 ticks, with no frames left over; the position then already names row
    // 2, the next to play.
    const std::vector<int16_t> heard = render(context.get(), 882 * 6 * 2);
    qxm_position position{};
    ASSERT_EQ(qxm_get_position(context.get(), &position), QXM_OK);
    EXPECT_EQ(position.order, 1);
    EXPECT_EQ(position.row, 2);
    // Pattern 1 holds the song's one note, so any sound has to come from the order that was
    // sought.
    EXPECT_NE(heard, std::vector<int16_t>(heard.size(), 0)) << "order 1's note plays";
}

TEST(QxmInfo, NamesAndCounts) {
    Context context = open(module_named("named").bytes, 44100);
    ASSERT_NE(context, nullptr);
    qxm_info info{};
    ASSERT_EQ(qxm_get_info(context.get(), &info), QXM_OK);
    EXPECT_STREQ(info.name, "Named song");
    EXPECT_STREQ(info.tracker, "qxm tests");
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.patterns, 2);
    EXPECT_EQ(info.instruments, 2);
    EXPECT_EQ(info.song_length, 3);
    EXPECT_EQ(info.restart_order, 0);
    EXPECT_EQ(info.default_speed, 6);
    EXPECT_EQ(info.default_bpm, 125);
    EXPECT_EQ(info.linear_frequencies, 1);
    // Instruments and samples are counted from 0 here, while a pattern cell counts instruments
    // from 1.
    EXPECT_STREQ(qxm_instrument_name(context.get(), 0), "greetings to all");
    EXPECT_STREQ(qxm_instrument_name(context.get(), 1), "bass");
    // Outside the range, on either side, the name is null and the sample count is 0.
    EXPECT_EQ(qxm_instrument_name(context.get(), 2), nullptr);
    EXPECT_EQ(qxm_instrument_name(context.get(), -1), nullptr);
    EXPECT_EQ(qxm_sample_count(context.get(), 0), 2);
    EXPECT_EQ(qxm_sample_count(context.get(), 1), 1);
    EXPECT_EQ(qxm_sample_count(context.get(), 2), 0);
    EXPECT_STREQ(qxm_sample_name(context.get(), 0, 0), "saw");
    EXPECT_STREQ(qxm_sample_name(context.get(), 0, 1), "second sample");
    // An empty string means a sample that exists without a name; null, as on the next line, means
    // there is no such sample.
    EXPECT_STREQ(qxm_sample_name(context.get(), 1, 0), "");
    EXPECT_EQ(qxm_sample_name(context.get(), 1, 1), nullptr);
    EXPECT_EQ(qxm_get_info(context.get(), nullptr), QXM_ERROR_ARGUMENT);
}

TEST(QxmMute, MutedTracksAreSilentAndComeBack) {
    const std::vector<uint8_t>& bytes = module_named("named").bytes;
    const int32_t second = 44100;
    const int32_t tick = 882;
    // After an unmute, the next tick gives the volume back through a ramp: the intro's 128 frames, FT2
    // playback's 5 ms (or the whole tick for a volume slide).
    const struct {
        qxm_playback playback;
        size_t settled;  // frames after the unmute until both renders agree
    } playbacks[] = {{QXM_PLAYBACK_INTRO, tick + 128}, {QXM_PLAYBACK_FT2, 2 * tick}};
    for (const auto& p : playbacks) {
        SCOPED_TRACE(p.playback == QXM_PLAYBACK_FT2 ? "FT2" : "intro");
        Context both = open(bytes, 44100, p.playback);
        ASSERT_NE(both, nullptr);
        EXPECT_EQ(qxm_set_channel_mute(both.get(), 0, 1), QXM_OK);
        EXPECT_EQ(qxm_set_channel_mute(both.get(), 1, 1), QXM_OK);
        EXPECT_EQ(qxm_channel_muted(both.get(), 1), 1);
        // Muting silences a track but does not stop the song: these two seconds, 100 ticks, still
        // pass, which the comparison with the reference below depends on.
        const std::vector<int16_t> silent = render(both.get(), second * 2);
        EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int16_t v) { return v == 0; }));

        // Unmuted again: after the next tick's ramp, the same samples as a context that was never muted.
        EXPECT_EQ(qxm_set_channel_mute(both.get(), 0, 0), QXM_OK);
        EXPECT_EQ(qxm_set_channel_mute(both.get(), 1, 0), QXM_OK);
        EXPECT_EQ(qxm_channel_muted(both.get(), 1), 0);
        // Never muted and rendered for four seconds, so its second half, from value 2 * 2 * second
        // on, lines up with what the other context renders after the unmute.
        Context plain = open(bytes, 44100, p.playback);
        const std::vector<int16_t> reference = render(plain.get(), second * 4);
        const std::vector<int16_t> back = render(both.get(), second * 2);
        const size_t settled = 2 * p.settled;
        // The start must differ, as the volume comes back through a ramp; the next check then
        // wants every value after it to be equal.
        EXPECT_FALSE(std::equal(back.begin(), back.begin() + settled, reference.begin() + 2 * 2 * second));
        EXPECT_TRUE(std::equal(back.begin() + settled, back.end(), reference.begin() + 2 * 2 * second + settled));

        // One track muted sounds like the other alone: silent voices add nothing.
        Context one = open(bytes, 44100, p.playback);
        EXPECT_EQ(qxm_set_channel_mute(one.get(), 1, 1), QXM_OK);
        const std::vector<int16_t> lead = render(one.get(), second * 2);
        EXPECT_NE(lead, std::vector<int16_t>(lead.size(), 0));
        // Track 1 must have been audible in these two seconds, or muting it would prove nothing.
        EXPECT_NE(lead, std::vector<int16_t>(reference.begin(), reference.begin() + lead.size()));
    }
}

}  // namespace
