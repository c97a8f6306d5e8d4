// Command-line options: the answer given in advance, help, and what counts as a usage error.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"

namespace {

// Checks parse_options with tables of argument lists and print_usage by reading back the text it
// writes. Each table row becomes a test of its own: the fixture's parameter is the row, the test
// body puts a program name in front of the row's arguments, parses them and compares the resulting
// Options with the row. The action is compared first, and it decides which other fields are worth
// comparing. The usage tests share one helper that captures the text through a temporary file and
// look for option names in it.
struct OptionsCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<const char*> args;  // without the program name
    Options::Action action;
    // Compared only when the action is RUN; in the help and usage-error rows it has no effect on
    // the result.
    Options::Answer answer;
};

class OptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsTest, ParsesArguments) {
    const OptionsCase& c = GetParam();
    // The program name fills slot 0, as in main. No null pointer follows the last argument, so the
    // parser has to stop at the count it is given.
    std::vector<const char*> argv = {"intro"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Options options = parse_options(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(options.action, c.action);
    if (c.action == Options::RUN) {
        EXPECT_EQ(options.answer, c.answer);
    }
}

// Two answers are no conflict: the later one wins, tested in both orders. An unknown argument
// outranks help on either side of it, so --help must not end the parse early.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsTest,
    ::testing::Values(OptionsCase{"None", {}, Options::RUN, Options::ASK},
                      OptionsCase{"Window", {"--window"}, Options::RUN, Options::WINDOW},
                      OptionsCase{"Fullscreen", {"--fullscreen"}, Options::RUN, Options::FULLSCREEN},
                      OptionsCase{
                          "LastAnswerWinsFullscreen", {"--window", "--fullscreen"}, Options::RUN, Options::FULLSCREEN},
                      OptionsCase{"LastAnswerWinsWindow", {"--fullscreen", "--window"}, Options::RUN, Options::WINDOW},
                      OptionsCase{"Help", {"--help"}, Options::HELP, Options::ASK},
                      OptionsCase{"ShortHelp", {"-h"}, Options::HELP, Options::ASK},
                      OptionsCase{"HelpWithAnswer", {"--window", "--help"}, Options::HELP, Options::WINDOW},
                      OptionsCase{"UnknownLongOption", {"--windowed"}, Options::USAGE_ERROR, Options::ASK},
                      OptionsCase{"SingleDash", {"-window"}, Options::USAGE_ERROR, Options::ASK},
                      OptionsCase{"Positional", {"window"}, Options::USAGE_ERROR, Options::ASK},
                      OptionsCase{"EmptyArgument", {""}, Options::USAGE_ERROR, Options::ASK},
                      OptionsCase{"UnknownAfterHelp", {"--help", "--bogus"}, Options::USAGE_ERROR, Options::ASK},
                      OptionsCase{"UnknownBeforeHelp", {"--bogus", "--help"}, Options::USAGE_ERROR, Options::ASK}),
    [](const ::testing::TestParamInfo<OptionsCase>& param) { return std::string(param.param.name); });

// The usage text as print_usage writes it; empty when no temporary file can be made.
std::string usage_text() {
    // The stream is opened for update, so the same handle serves for writing and then reading;
    // closing it also deletes the file.
    std::FILE* out = std::tmpfile();
    if (out == nullptr) return "";
    print_usage(out);
    // Going back to the start is needed for the reads to find the text, and C requires such a
    // repositioning between writing and reading one stream.
    std::rewind(out);
    std::string usage;
    // c stays an int until after the comparison, so that a byte of 0xFF is not taken for EOF.
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) usage += static_cast<char>(c);
    std::fclose(out);
    return usage;
}

TEST(UsageText, NamesEveryOption) {
    const std::string usage = usage_text();
    // Stops here if nothing was captured, instead of reporting each option as missing.
    ASSERT_FALSE(usage.empty());
    for (const char* option : {"--window", "--fullscreen", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace

// --still takes one moment in seconds: a plain number from 0 to 6 hours, and never together with capture.
struct StillCase {
    const char* name;
    std::vector<const char*> args;
    Options::Action action;
    double seconds;  // expected still_seconds when the action is RUN
};

class StillOption : public ::testing::TestWithParam<StillCase> {};

TEST_P(StillOption, ParsesTheMoment) {
    const StillCase& c = GetParam();
    std::vector<const char*> argv = {"intro"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Options options = parse_options(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(options.action, c.action);
    if (c.action == Options::RUN) {
        EXPECT_DOUBLE_EQ(options.still_seconds, c.seconds);
    }
}

// Without the option the field holds -1, which keeps it apart from "--still 0", a valid moment.
// Six hours are 21600 seconds, so 21601 is the first whole second refused. "13s" shows that
// trailing characters spoil a number.
INSTANTIATE_TEST_SUITE_P(
    Options, StillOption,
    ::testing::Values(StillCase{"NotGiven", {"--window"}, Options::RUN, -1.0},
                      StillCase{"Seconds", {"--still", "13"}, Options::RUN, 13.0},
                      StillCase{"Fraction", {"--window", "--still", "0.5"}, Options::RUN, 0.5},
                      StillCase{"Zero", {"--still", "0"}, Options::RUN, 0.0},
                      StillCase{"Missing", {"--still"}, Options::USAGE_ERROR, 0.0},
                      StillCase{"Negative", {"--still", "-1"}, Options::USAGE_ERROR, 0.0},
                      StillCase{"NotANumber", {"--still", "13s"}, Options::USAGE_ERROR, 0.0},
                      StillCase{"Infinite", {"--still", "inf"}, Options::USAGE_ERROR, 0.0},
                      StillCase{"BeyondSixHours", {"--still", "21601"}, Options::USAGE_ERROR, 0.0},
                      StillCase{
                          "WithCapture", {"--still", "1", "--frames", "d", "--at", "1"}, Options::USAGE_ERROR, 0.0}),
    [](const ::testing::TestParamInfo<StillCase>& param) { return std::string(param.param.name); });

// --msaa takes 2, 4 or 8 samples per pixel, for the live intro and for captures alike.
struct MsaaCase {
    const char* name;
    std::vector<const char*> args;
    Options::Action action;
    int32_t samples;  // expected msaa unless the action is USAGE_ERROR
};

class MsaaOption : public ::testing::TestWithParam<MsaaCase> {};

TEST_P(MsaaOption, ParsesTheSamples) {
    const MsaaCase& c = GetParam();
    std::vector<const char*> argv = {"intro"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Options options = parse_options(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(options.action, c.action) << options.error;
    // The sample count is checked for CAPTURE as well as RUN, since both kinds of run carry it.
    if (c.action != Options::USAGE_ERROR) {
        EXPECT_EQ(options.msaa, c.samples);
    } else {
        // A refused value must also be explained: the error text has to name the option at fault.
        EXPECT_NE(options.error.find("--msaa"), std::string::npos) << options.error;
    }
}

// 0 stands for the option not being given. "04" is refused although its value is 4, so the
// spelling counts and not just the number.
INSTANTIATE_TEST_SUITE_P(
    Options, MsaaOption,
    ::testing::Values(MsaaCase{"NotGiven", {"--window"}, Options::RUN, 0},
                      MsaaCase{"Two", {"--msaa", "2"}, Options::RUN, 2},
                      MsaaCase{"FourWithStill", {"--fullscreen", "--msaa", "4", "--still", "13"}, Options::RUN, 4},
                      MsaaCase{"EightWithCapture", {"--capture", "a.mp4", "--msaa", "8"}, Options::CAPTURE, 8},
                      MsaaCase{"WithFrames", {"--msaa", "4", "--frames", "d", "--at", "1"}, Options::CAPTURE, 4},
                      MsaaCase{"Missing", {"--msaa"}, Options::USAGE_ERROR, 0},
                      MsaaCase{"One", {"--msaa", "1"}, Options::USAGE_ERROR, 0},
                      MsaaCase{"Three", {"--msaa", "3"}, Options::USAGE_ERROR, 0},
                      MsaaCase{"Sixteen", {"--msaa", "16"}, Options::USAGE_ERROR, 0},
                      MsaaCase{"LeadingZero", {"--msaa", "04"}, Options::USAGE_ERROR, 0},
                      MsaaCase{"NotANumber", {"--msaa", "x4"}, Options::USAGE_ERROR, 0}),
    [](const ::testing::TestParamInfo<MsaaCase>& param) { return std::string(param.param.name); });

TEST(UsageText, NamesTheMsaaOption) {
    const std::string usage = usage_text();
    ASSERT_FALSE(usage.empty());
    // Looks for the option together with its value's placeholder, so a usage text that names the
    // option without showing that it takes a value fails.
    EXPECT_NE(usage.find("--msaa N"), std::string::npos);
}

TEST(UsageText, NamesTheStillOption) {
    const std::string usage = usage_text();
    ASSERT_FALSE(usage.empty());
    EXPECT_NE(usage.find("--still T"), std::string::npos);
}
