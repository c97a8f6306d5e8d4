// xmplay end to end: WAV rendering (requested length and one pass), batch rendering into a folder, the row
// timeline against the sequencer's own trace, --info, refused and unreadable files, usage errors, --version,
// renders that fail or are stopped leaving nothing behind, the libraries a render loads, and live play
// through SDL's disk audio driver: several files once each, keys on a pseudo-terminal, WAV into a pipe.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "player/qxm.h"
#include "tests/support/timeline.h"
#include "writers/xm_writer.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int count_lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

uint32_t u32_at(const std::string& s, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<uint8_t>(s[offset + static_cast<size_t>(i)]);
    return v;
}

uint16_t u16_at(const std::string& s, size_t offset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[offset]) | (static_cast<uint8_t>(s[offset + 1]) << 8));
}

// A short song: speed 6 at 125 BPM gives 882 frames per tick, 5292 per row. Pattern 0 (8 rows) plays rows
// 0-3 twice through a pattern loop; pattern 1 (8 rows) has a pattern delay on row 2 (12 ticks), a change
// to 150 BPM (735 frames per tick) on row 4 and breaks from row 5 to the next order. The orders are 0, 1,
// 0 with restart position 1, so one pass ends when order 1 comes back.
const int64_t one_pass_frames = 12 * 5292 + (5 * 5292 + 2 * 4410) + 12 * 4410;  // 151704
// A second pass starts at order 1 with the tempo the first left, 150 BPM (4410 frames a row): order 1 is 5
// rows and the delayed row, order 2 the 12 rows of pattern 0 with its loop.
const int64_t second_pass_frames = (5 * 4410 + 2 * 4410) + 12 * 4410;  // 83790

xm::Module fixture() {
    xm::Module m;
    m.name = "xmplay fixture";
    m.channels = 2;
    m.restart_position = 1;
    m.orders = {0, 1, 0};
    m.patterns.push_back(xm::Pattern(8));
    m.patterns.push_back(xm::Pattern(8));
    m.patterns[0].at(0, 0) = {49, 1, 0x40, 0xE, 0x60};
    m.patterns[0].at(3, 1) = {0, 0, 0, 0xE, 0x61};
    m.patterns[0].at(4, 1) = {52, 2, 0, 0, 0};
    m.patterns[1].at(0, 0) = {56, 1, 0, 0, 0};
    m.patterns[1].at(2, 0) = {0, 0, 0, 0xE, 0xE1};
    m.patterns[1].at(4, 1) = {0, 0, 0, 0xF, 150};
    m.patterns[1].at(5, 0) = {0, 0, 0, 0xD, 0x00};
    for (int i = 0; i < 2; i++) {
        xm::Instrument& ins = m.instruments.emplace_back();
        std::vector<int16_t> wave;
        for (int k = 0; k < 64; k++) wave.push_back(static_cast<int16_t>(k < 32 ? 9000 : -9000));
        xm::Sample s = i ? xm::Sample::make16(wave) : xm::Sample::make8(std::vector<int16_t>(64, 0));
        if (!i)
            for (int k = 0; k < 64; k++) s.values[static_cast<size_t>(k)] = static_cast<int16_t>(k < 32 ? 90 : -90);
        s.loop = xm::Loop::forward;
        s.loop_length = 64;
        ins.samples.push_back(s);
    }
    m.instruments.emplace_back();  // an instrument without samples
    return m;
}

class Xmplay : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/xmplay_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        song_path = dir + "/fixture.xm";
        song_bytes = xm::build(fixture());
        write_bytes(song_path, song_bytes);
    }
    void TearDown() override { std::system(("rm -rf " + quote(dir)).c_str()); }

    // Runs xmplay with args (already quoted as needed), standard input from /dev/null.
    Outcome run(const std::string& args, const std::string& environment = "") {
        std::string out = dir + "/stdout", err = dir + "/stderr";
        std::string command =
            environment + " " + quote(XMPLAY_PATH) + " " + args + " </dev/null >" + quote(out) + " 2>" + quote(err);
        Outcome r;
        int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read_text(out);
        r.err = read_text(err);
        return r;
    }

    std::string dir;
    std::string song_path;
    std::vector<uint8_t> song_bytes;
};

}  // namespace

TEST_F(Xmplay, WavHasTheRequestedLengthOrOnePass) {
    const struct {
        const char* seconds;  // "" renders one pass
        uint32_t frames;
    } cases[] = {
        {"1.5", 66150},
        {"0.01", 441},
        {"", static_cast<uint32_t>(one_pass_frames)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--seconds ") + c.seconds);
        std::string out = dir + "/out.wav";
        std::string seconds = *c.seconds ? std::string("--seconds ") + c.seconds + " " : "";
        Outcome r = run("--playback intro --wav " + quote(out) + " " + seconds + quote(song_path));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "") << "nothing but errors on a non-terminal";
        EXPECT_EQ(r.err, "");
        std::string wav = read_text(out);
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(u32_at(wav, 4), wav.size() - 8);
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32_at(wav, 16), 16u);
        EXPECT_EQ(u16_at(wav, 20), 1) << "PCM";
        EXPECT_EQ(u16_at(wav, 22), 2) << "stereo";
        EXPECT_EQ(u32_at(wav, 24), 44100u);
        EXPECT_EQ(u32_at(wav, 28), 44100u * 4);
        EXPECT_EQ(u16_at(wav, 32), 4);
        EXPECT_EQ(u16_at(wav, 34), 16);
        EXPECT_EQ(wav.substr(36, 4), "data");
        EXPECT_EQ(u32_at(wav, 40), c.frames * 4);
        EXPECT_EQ(wav.size(), 44 + c.frames * 4);
        bool sound = false;
        for (size_t i = 44; i + 1 < wav.size() && !sound; i += 2) sound = u16_at(wav, i) != 0;
        EXPECT_TRUE(sound) << "the rendered file is silent";
    }
}

TEST_F(Xmplay, RowsMatchTheSequencerTrace) {
    for (const char* seconds : {"", "0.5"}) {
        SCOPED_TRACE(std::string("--seconds ") + seconds);
        int64_t frames = *seconds ? 22050 : one_pass_frames;
        std::vector<std::string> expected = reference_rows(song_bytes, frames);
        ASSERT_FALSE(expected.empty());
        Outcome r = run(std::string("--rows --playback intro ") +
                        (*seconds ? std::string("--seconds ") + seconds + " " : "") + quote(song_path));
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        EXPECT_EQ(lines, expected);
    }
    // The intro's song over 30 s, with rows that start where a mixing block ends (row 29 of order 3 at
    // frame 1169532 = 1323 blocks of 884 frames).
    const std::string song = read_text(SONG_FILE);
    const std::vector<std::string> song_rows =
        reference_rows(std::vector<uint8_t>(song.begin(), song.end()), int64_t{30} * 44100);
    ASSERT_NE(std::find(song_rows.begin(), song_rows.end(), "1169532 3 29"), song_rows.end());
    Outcome r = run("--rows --playback intro --seconds 30 " + quote(SONG_FILE));
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, song_rows);
    // The timeline itself: the loop replays rows 0-3, the delayed row lasts twice as long, the faster
    // tempo shortens the rows, the break skips rows 6 and 7, and order 1 comes back after order 2.
    std::vector<std::string> rows = reference_rows(song_bytes, 200000);
    ASSERT_GE(rows.size(), 31u);
    EXPECT_EQ(rows[4], "21168 0 0");
    EXPECT_EQ(rows[8], "42336 0 4");
    EXPECT_EQ(rows[15], "84672 1 3");
    EXPECT_EQ(rows[17], "94374 1 5");
    EXPECT_EQ(rows[18], "98784 2 0");
    EXPECT_EQ(rows[30], std::to_string(one_pass_frames) + " 1 0");
}

TEST_F(Xmplay, InfoDescribesTheModule) {
    Outcome r = run("--info " + quote(song_path));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const char* expected[] = {
        "name            xmplay fixture\n",
        "channels        2\n",
        "patterns        2\n",
        "instruments     3\n",
        "    1           1 sample\n",
        "    3           0 samples\n",
        "song length     3\n",
        "restart         1\n",
        "frequency table linear\n",
        "speed           6\n",
        "bpm             125\n",
    };
    for (const char* line : expected) EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << r.out;
}

TEST_F(Xmplay, UnreadableOrRefusedFilesGiveStatusOneAndOneLine) {
    std::vector<uint8_t> truncated(song_bytes.begin(), song_bytes.begin() + 40);
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'};
    text.resize(400, ' ');
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool create;
    } cases[] = {
        {"not_xm.txt", text, true},
        {"empty.xm", {}, true},
        {"truncated.xm", truncated, true},
        {"missing.xm", {}, false},
    };
    for (const auto& c : cases) {
        for (const char* mode : {"", "--info ", "--rows ", "--wav out.wav "}) {
            SCOPED_TRACE(std::string(mode) + c.name);
            std::string path = dir + "/" + c.name;
            if (c.create) write_bytes(path, c.bytes);
            std::string args = std::string(mode) == "--wav out.wav " ? "--wav " + quote(dir + "/out.wav") + " " : mode;
            Outcome r = run(args + quote(path));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(count_lines(r.err), 1) << r.err;
            EXPECT_EQ(r.err.rfind("xmplay: " + path + ": ", 0), 0u) << r.err;
            EXPECT_GT(r.err.size(), ("xmplay: " + path + ": \n").size()) << "no reason given";
        }
    }
}

TEST_F(Xmplay, UsageErrorsGiveStatusTwoAndOneLine) {
    const char* cases[] = {
        "",
        "--bogus FILE",
        "--wav",
        "--seconds abc FILE",
        "--seconds 0 FILE",
        "--seconds -2 FILE",
        "--seconds 99999 FILE",
        "--info --rows FILE",
        "--wav a.wav --rows FILE",
        "--info --seconds 2 FILE",
        "--rows FILE FILE",
        "--wav a.wav FILE FILE",
        "--wav - FILE FILE",
        "--rate 44100 FILE",
        "--wav a.wav --rate 7999 FILE",
        "--wav a.wav --rate 192001 FILE",
        "--wav a.wav --rate 4.4e4 FILE",
        "--wav a.wav --repeat -1 FILE",
        "--repeat -2 FILE",
        "--repeat x FILE",
        "--repeat 1 --seconds 2 FILE",
        "--info --repeat 1 FILE",
        "--jobs 2 FILE",
        "--wav a.wav --jobs 2 FILE",
        "--wav DIR/ --jobs 0 FILE",
        "--wav DIR/ --jobs x FILE",
        "--wav DIR/ FILE FILE",
        "--version=2 FILE",
        "--playback ft3 FILE",
        "--playback=FT2 FILE",
        "--playback",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        std::string args = c;
        for (size_t at; (at = args.find("FILE")) != std::string::npos;) args.replace(at, 4, quote(song_path));
        for (size_t at; (at = args.find("DIR/")) != std::string::npos;) args.replace(at, 4, quote(dir + "/batch/"));
        Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // One line saying what was wrong and where the usage is.
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("xmplay: ", 0), 0u) << r.err;
        const std::string hint = "; try 'xmplay --help'\n";
        EXPECT_TRUE(r.err.size() > hint.size() && r.err.compare(r.err.size() - hint.size(), hint.size(), hint) == 0)
            << r.err;
    }
}

TEST_F(Xmplay, HelpAndVersion) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        Outcome help = run(option);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("usage: xmplay", 0), 0u) << help.out;
        for (const char* word : {"--wav", "--info", "--playback ft2|intro", "--version", "1-9 and 0 mute"})
            EXPECT_NE(help.out.find(word), std::string::npos) << "missing: " << word;
    }
    Outcome version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, "xmplay " QXM_VERSION_STRING " (qxm library " QXM_VERSION_STRING ")\n");
}

// Every file of a batch lands in the folder as NAME.wav with the bytes a one-file render gives, however many
// threads render; a file that fails is reported on its own line and the others are still rendered.
TEST_F(Xmplay, BatchRendersEveryFileIntoTheFolder) {
    std::vector<std::string> names;
    for (int i = 0; i < 5; i++) {
        xm::Module m = fixture();
        m.patterns[0].at(1, 1) = {static_cast<uint8_t>(40 + 3 * i), 2, 0, 0, 0};
        const std::string name = "song" + std::to_string(i);
        write_bytes(dir + "/" + name + ".xm", xm::build(m));
        names.push_back(name);
    }
    std::vector<std::string> singles;
    std::string files;
    for (const std::string& name : names) {
        const std::string single = dir + "/" + name + "-single.wav";
        ASSERT_EQ(run("--wav " + quote(single) + " --seconds 2 " + quote(dir + "/" + name + ".xm")).status, 0);
        singles.push_back(read_text(single));
        files += " " + quote(dir + "/" + name + ".xm");
    }
    for (const char* jobs : {"", "--jobs 1 ", "--jobs 3 ", "--jobs 8 "}) {
        SCOPED_TRACE(jobs);
        const std::string out = dir + "/out" + std::to_string(std::string(jobs).size());
        Outcome r = run("--wav " + quote(out + "/") + " " + jobs + "--seconds 2" + files);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "") << "no progress line on a non-terminal";
        EXPECT_EQ(r.err, "");
        for (size_t i = 0; i < names.size(); i++)
            EXPECT_TRUE(read_text(out + "/" + names[i] + ".wav") == singles[i]) << names[i];
    }

    // An existing folder named without the slash is a folder too; one pass without --seconds.
    ASSERT_EQ(mkdir((dir + "/existing").c_str(), 0777), 0);
    ASSERT_EQ(run("--wav " + quote(dir + "/whole.wav") + " " + quote(dir + "/song0.xm")).status, 0);
    Outcome whole =
        run("--wav " + quote(dir + "/existing") + " --jobs 2 " + quote(dir + "/song0.xm") + " " + quote(song_path));
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_TRUE(read_text(dir + "/existing/song0.wav") == read_text(dir + "/whole.wav"));
    EXPECT_EQ(read_text(dir + "/existing/fixture.wav").size(), 44 + static_cast<size_t>(one_pass_frames) * 4);

    const std::string missing = dir + "/missing.xm";
    Outcome partial = run("--wav " + quote(dir + "/partial/") + " --seconds 1 " + quote(missing) + files);
    EXPECT_EQ(partial.status, 1);
    EXPECT_EQ(count_lines(partial.err), 1) << partial.err;
    EXPECT_EQ(partial.err.rfind("xmplay: " + missing + ": ", 0), 0u) << partial.err;
    for (const std::string& name : names) EXPECT_GT(read_text(dir + "/partial/" + name + ".wav").size(), 44u) << name;
}

TEST_F(Xmplay, LivePlayReachesTheAudioDeviceOrSaysHowToRender) {
    std::string disk = dir + "/disk.raw";
    Outcome r = run("--seconds 1 " + quote(song_path), "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + quote(disk));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << "no status line on a non-terminal";  // (SDL's disk driver itself announces on stderr)
    std::string played = read_text(disk);
    EXPECT_GT(played.size(), 44100u * 4 / 4) << "less than a quarter second reached the device";
    bool sound = false;
    for (size_t i = 0; i + 1 < played.size() && !sound; i += 2) sound = u16_at(played, i) != 0;
    EXPECT_TRUE(sound);

    Outcome none = run(quote(song_path), "SDL_AUDIODRIVER=no_such_driver");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(count_lines(none.err), 1) << none.err;
    EXPECT_NE(none.err.find("--wav"), std::string::npos) << none.err;
}

// --wav - into a pipe: the header announces the sizes up front and the bytes are those of a file render.
TEST_F(Xmplay, WavIntoAPipeIsAValidWav) {
    const struct {
        const char* options;
        uint32_t rate;
        uint32_t frames;
    } cases[] = {
        {"--playback intro", 44100, static_cast<uint32_t>(one_pass_frames)},
        {"--playback intro --repeat 1", 44100, static_cast<uint32_t>(one_pass_frames + second_pass_frames)},
        {"--playback intro --repeat 2", 44100, static_cast<uint32_t>(one_pass_frames + 2 * second_pass_frames)},
        {"--rate 22050 --seconds 1", 22050, 22050},
        {"--rate 192000 --seconds 0.5", 192000, 96000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string piped = dir + "/piped.wav", file = dir + "/file.wav", err = dir + "/stderr";
        const std::string command = quote(XMPLAY_PATH) + " --wav - " + c.options + " " + quote(song_path) + " 2>" +
                                    quote(err) + " </dev/null | cat >" + quote(piped);
        ASSERT_EQ(std::system(command.c_str()), 0) << read_text(err);
        EXPECT_EQ(read_text(err), "");
        ASSERT_EQ(run("--wav " + quote(file) + " " + c.options + " " + quote(song_path)).status, 0);
        const std::string wav = read_text(piped);
        ASSERT_EQ(wav.size(), 44 + static_cast<size_t>(c.frames) * 4);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(u32_at(wav, 4), wav.size() - 8);
        EXPECT_EQ(u32_at(wav, 24), c.rate);
        EXPECT_EQ(u32_at(wav, 28), c.rate * 4);
        EXPECT_EQ(u32_at(wav, 40), c.frames * 4);
        EXPECT_TRUE(wav == read_text(file)) << "the pipe and the file differ";
    }
    // 6 hours at 192000 Hz do not fit the 32-bit sizes: refused before a byte is written, not wrapped.
    Outcome big = run("--wav - --rate 192000 --seconds 21600 " + quote(song_path));
    EXPECT_EQ(big.status, 1);
    EXPECT_EQ(big.out, "");
    EXPECT_EQ(count_lines(big.err), 1) << big.err;
}

TEST_F(Xmplay, InfoGivesDurationTrackerAndNames) {
    xm::Module m = fixture();
    m.tracker_name = "Some Tracker 1.0";
    m.instruments[0].name = "greetings to";
    m.instruments[0].samples[0].name = "everyone";
    m.instruments[1].samples[0].name = "square";
    write_bytes(dir + "/named.xm", xm::build(m));
    Outcome r = run("--info --playback intro " + quote(dir + "/named.xm"));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"tracker         Some Tracker 1.0\n", "duration        0:03.440\n",
                             "    1           1 sample\n      name      greetings to\n      sample 1  everyone\n",
                             "    2           1 sample\n      sample 1  square\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << r.out;

    Outcome intro = run("--info --playback intro " + quote(SONG_FILE));
    ASSERT_EQ(intro.status, 0) << intro.err;
    EXPECT_NE(intro.out.find("duration        1:42.720\n"), std::string::npos) << intro.out;
}

// A short song for live play: one order of 4 rows, 21168 frames at 44100 Hz.
xm::Module short_song(uint8_t note) {
    xm::Module m = fixture();
    m.orders = {0};
    m.restart_position = 0;
    m.patterns.resize(1);
    m.patterns[0] = xm::Pattern(4);
    m.patterns[0].at(0, 0) = {note, 2, 0, 0, 0};
    return m;
}

// Live play of a list: each file once, then the next, and the program ends by itself after the last; a
// file that cannot be read is reported on its line and the others still play.
TEST_F(Xmplay, LivePlayPlaysEachFileOnceAndEnds) {
    const int64_t pass = 4 * 5292;
    write_bytes(dir + "/a.xm", xm::build(short_song(49)));
    write_bytes(dir + "/b.xm", xm::build(short_song(61)));
    const struct {
        const char* files;
        const char* repeat;
        int64_t passes;
        int status;
    } cases[] = {
        {"a.xm b.xm", "--repeat 0", 2, 0},
        {"a.xm missing.xm b.xm", "", 2, 1},
        {"a.xm", "--repeat 2", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.files) + " " + c.repeat);
        std::string files;
        std::istringstream names(c.files);
        for (std::string name; names >> name;) files += " " + quote(dir + "/" + name);
        const std::string disk = dir + "/disk.raw";
        std::remove(disk.c_str());
        const auto start = std::chrono::steady_clock::now();
        Outcome r =
            run(std::string(c.repeat) + files, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + quote(disk) + " timeout 30");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_LT(seconds, 10.0) << "did not end by itself";
        if (c.status != 0) {
            EXPECT_NE(r.err.find("xmplay: " + dir + "/missing.xm: "), std::string::npos) << r.err;
        }
        const int64_t played = static_cast<int64_t>(read_text(disk).size()) / 4;
        EXPECT_GE(played, c.passes * pass);
        EXPECT_LT(played, c.passes * pass + 44100) << "played on well past the end";
    }
}

namespace {

struct Status {
    int file = 0;  // 1-based, from the "[N/M]" in front when several files play
    bool paused = false;
    int order = -1;
    int row = -1;
    int muted = 0;  // channels shown as muted
};

// xmplay on a pseudo-terminal, its audio on SDL's disk driver: type keys, read the status line.
class PtyPlayer {
public:
    PtyPlayer(const std::string& song, const std::string& second, const std::string& disk) {
        struct winsize size = {};
        size.ws_row = 24;
        size.ws_col = 160;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
            execl(XMPLAY_PATH, "xmplay", "--repeat", "-1", song.c_str(), second.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PtyPlayer() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return pid_ > 0; }
    void type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    termios mode() const {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }

    // The latest status line shown within seconds that satisfies want.
    template <typename Want>
    bool wait_status(double seconds, Want want, Status& status) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            read_some(50);
            // The last complete line: each is drawn as CR, text, erase to the end of the line.
            const size_t done = output_.rfind("\x1b[K");
            const size_t at = done == std::string::npos ? done : output_.rfind('\r', done);
            if (at == std::string::npos) continue;
            const std::string last = output_.substr(at, done - at);
            const size_t order_at = last.find("  order "), row_at = last.find("  row ");
            if (order_at == std::string::npos || row_at == std::string::npos ||
                sscanf(last.c_str() + order_at, "  order %d/", &status.order) != 1 ||
                sscanf(last.c_str() + row_at, "  row %d", &status.row) != 1)
                continue;
            status.paused = last.find("paused ") != std::string::npos;
            status.muted = 0;
            for (size_t m = last.find(" muted "); m != std::string::npos; m = last.find(" muted ", m + 1))
                status.muted++;
            if (sscanf(last.c_str(), "\r[%d/", &status.file) != 1) status.file = 0;
            if (want(status)) return true;
        }
        return false;
    }
    // Everything the program has written to the terminal so far.
    const std::string& output() const { return output_; }
    // The exit status within seconds, or -1.
    int wait_exit(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            read_some(20);
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            }
        }
        return -1;
    }

private:
    void read_some(int ms) {
        pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<size_t>(n));
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string output_;
};

}  // namespace

// Space stops the position and resumes it, the right arrow jumps to the next order, n and p change file, 1
// mutes and unmutes channel 1, h shows the keys, q ends the program with the terminal's mode as it was.
TEST_F(Xmplay, KeysOnATerminalPauseSeekAndQuit) {
    xm::Module m = fixture();
    m.orders = {0, 1, 0, 1};
    m.restart_position = 0;
    m.patterns.assign(2, xm::Pattern(64));  // 64 rows of 120 ms per order, no loops or breaks
    m.patterns[0].at(0, 0) = {49, 1, 0, 0, 0};
    m.patterns[1].at(0, 1) = {52, 2, 0, 0, 0};
    write_bytes(dir + "/long.xm", xm::build(m));
    write_bytes(dir + "/second.xm", xm::build(m));
    PtyPlayer player(dir + "/long.xm", dir + "/second.xm", dir + "/disk.raw");
    ASSERT_TRUE(player.started());
    const termios before = player.mode();
    ASSERT_TRUE(before.c_lflag & ECHO) << "the pseudo-terminal starts in its cooked mode";

    Status status;
    ASSERT_TRUE(player.wait_status(
        5, [](const Status& s) { return s.file == 1 && s.order == 0 && s.row >= 2; }, status))
        << "no status line that moves";
    EXPECT_FALSE(player.mode().c_lflag & (ECHO | ICANON)) << "keys are read one by one while playing";

    player.type(" ");
    ASSERT_TRUE(player.wait_status(
        2, [](const Status& s) { return s.paused; }, status));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Status held;
    ASSERT_TRUE(player.wait_status(
        1, [](const Status& s) { return s.paused; }, held));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // about 6 rows at this tempo
    Status later;
    ASSERT_TRUE(player.wait_status(
        1, [](const Status& s) { return s.paused; }, later));
    EXPECT_EQ(later.order, held.order);
    EXPECT_EQ(later.row, held.row) << "the position moved while paused";

    player.type(" ");
    ASSERT_TRUE(player.wait_status(
        2, [&](const Status& s) { return !s.paused && s.row > held.row; }, status))
        << "did not resume";
    player.type("\x1b[C");
    ASSERT_TRUE(player.wait_status(
        2, [](const Status& s) { return s.order == 1 && s.row < 10; }, status))
        << "the right arrow did not move to order 1; last seen order " << status.order << " row " << status.row;

    player.type("n");
    ASSERT_TRUE(player.wait_status(
        2, [](const Status& s) { return s.file == 2 && s.order == 0; }, status))
        << "n";
    player.type("p");
    ASSERT_TRUE(player.wait_status(
        2, [](const Status& s) { return s.file == 1 && s.order == 0; }, status))
        << "p";

    player.type("1");
    ASSERT_TRUE(player.wait_status(
        2, [](const Status& s) { return s.muted == 1; }, status))
        << "1 did not mute channel 1";
    player.type("1");
    ASSERT_TRUE(player.wait_status(
        2, [](const Status& s) { return s.muted == 0; }, status))
        << "1 did not unmute channel 1";
    player.type("h");
    ASSERT_TRUE(player.wait_status(
        2, [&](const Status&) { return player.output().find("keys: space pause") != std::string::npos; }, status))
        << "h did not show the keys";

    player.type("q");
    EXPECT_EQ(player.wait_exit(3), 0);
    const termios after = player.mode();
    EXPECT_EQ(after.c_lflag & (ECHO | ICANON), before.c_lflag & (ECHO | ICANON)) << "the terminal was not restored";
}

// Without a device the user sees one line suggesting --wav, not what the sound libraries print while
// they look for one (ALSA names every card it cannot find). A machine where a driver does open plays
// for a fifth of a second and skips that case.
TEST_F(Xmplay, NoAudioDeviceGivesOneLine) {
    for (const char* driver : {"alsa", "pulseaudio", "no_such_driver"}) {
        SCOPED_TRACE(driver);
        Outcome r = run("--seconds 0.2 " + quote(song_path), std::string("SDL_AUDIODRIVER=") + driver);
        if (r.status == 0) continue;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "xmplay: no audio device could be opened for playing; render to a file instead with --wav OUT.wav\n");
    }
}

namespace {

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> folder_names(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// A module that keeps the mixer busy: 32 channels each sounding a looped sample for a long time.
xm::Module busy_song() {
    xm::Module m = fixture();
    m.channels = 32;
    m.orders = {0};
    m.restart_position = 0;
    m.patterns.assign(1, xm::Pattern(64));
    for (uint8_t c = 0; c < 32; c++) m.patterns[0].at(0, c) = {static_cast<uint8_t>(30 + c), 2, 0, 0, 0};
    return m;
}

}  // namespace

// A render into a full filesystem (a 1 MiB tmpfs) or past the file size limit fails with status 1 and one
// line saying why, and leaves no file behind; an older file of that name stays as it was.
TEST_F(Xmplay, WavIntoAFullDiskLeavesNoFile) {
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older file" : "a new file");
        const std::string small = dir + "/small", result = dir + "/result";
        mkdir(small.c_str(), 0777);
        // The tmpfs lives in a private mount namespace and goes away with it, so the script reports what it saw.
        const std::string script = "mount -t tmpfs -o size=1m tmpfs " + quote(small) + " || exit 99; " +
                                   (older ? "printf older > " + quote(small + "/out.wav") + "; " : std::string()) +
                                   quote(XMPLAY_PATH) + " --wav " + quote(small + "/out.wav") + " --seconds 30 " +
                                   quote(song_path) + " </dev/null >/dev/null 2>" + quote(result + ".err") +
                                   "; echo $? > " + quote(result + ".status") + "; ls -A " + quote(small) + " > " +
                                   quote(result + ".list") + "; cat " + quote(small + "/out.wav") + " > " +
                                   quote(result + ".older") + " 2>/dev/null; exit 0";
        // Root mounts in a namespace of its own; anyone else in a user namespace, where the system allows them.
        std::string unshare;
        for (const char* how : {"unshare -m", "unshare -rm"})
            if (unshare.empty() && std::system((std::string(how) + " true 2>/dev/null").c_str()) == 0) unshare = how;
        if (unshare.empty()) GTEST_SKIP() << "no private mount namespace for a small tmpfs here";
        const int raw = std::system((unshare + " sh -c " + quote(script)).c_str());
        if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) GTEST_SKIP() << "a small tmpfs cannot be mounted here";
        EXPECT_EQ(read_text(result + ".status"), "1\n");
        const std::string err = read_text(result + ".err");
        EXPECT_EQ(count_lines(err), 1) << err;
        EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
        EXPECT_NE(err.find("nothing was written"), std::string::npos) << err;
        EXPECT_EQ(read_text(result + ".list"), older ? "out.wav\n" : "") << "a partial file was left behind";
        if (older) {
            EXPECT_EQ(read_text(result + ".older"), "older");
        }
    }

    // Past the process's file size limit: the write fails (EFBIG) instead of the signal ending the program.
    const std::string out = dir + "/limited";
    mkdir(out.c_str(), 0777);
    const std::string err = dir + "/limited.err";
    const std::string command = "ulimit -f 256; exec " + quote(XMPLAY_PATH) + " --wav " + quote(out + "/out.wav") +
                                " --seconds 30 " + quote(song_path) + " </dev/null 2>" + quote(err);
    const int raw = std::system(("sh -c " + quote(command)).c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << "raw status " << raw;
    EXPECT_EQ(count_lines(read_text(err)), 1) << read_text(err);
    EXPECT_EQ(folder_names(out), std::vector<std::string>{});
}

// SIGINT or SIGTERM while rendering one file or a folder of them: the program ends with 128 + the signal's
// number and one line, and the unfinished files are removed.
TEST_F(Xmplay, StoppedWavLeavesNoFile) {
    const std::string busy = dir + "/busy.xm", busy2 = dir + "/busy2.xm";
    write_bytes(busy, xm::build(busy_song()));
    write_bytes(busy2, xm::build(busy_song()));
    for (int signal_number : {SIGINT, SIGTERM}) {
        for (bool folder : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal_number)) + (folder ? ", into a folder" : ", one file"));
            const std::string out = dir + "/out" + std::to_string(signal_number) + (folder ? "f" : "");
            mkdir(out.c_str(), 0777);
            const std::string target = folder ? out + "/" : out + "/out.wav";
            const std::string err = out + ".err";
            const pid_t pid = fork();
            if (pid == 0) {
                freopen("/dev/null", "r", stdin);
                freopen("/dev/null", "w", stdout);
                freopen(err.c_str(), "w", stderr);
                if (folder)
                    execl(XMPLAY_PATH, "xmplay", "--wav", target.c_str(), "--jobs", "2", "--rate", "192000",
                          "--seconds", "600", busy.c_str(), busy2.c_str(), static_cast<char*>(nullptr));
                else
                    execl(XMPLAY_PATH, "xmplay", "--wav", target.c_str(), "--rate", "192000", "--seconds", "600",
                          busy.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            ASSERT_GT(pid, 0);
            // Wait for the render's temporary file, then stop the program.
            bool writing = false;
            for (int i = 0; i < 10000 && !writing; i++) {
                for (const std::string& name : folder_names(out)) writing = writing || name[0] == '.';
                if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_TRUE(writing) << "no temporary file appeared";
            kill(pid, signal_number);
            int raw = 0;
            ASSERT_EQ(waitpid(pid, &raw, 0), pid);
            ASSERT_TRUE(WIFEXITED(raw)) << "ended by the signal itself, without cleaning up";
            EXPECT_EQ(WEXITSTATUS(raw), 128 + signal_number);
            EXPECT_EQ(folder_names(out), std::vector<std::string>{}) << "the unfinished render was left behind";
            const std::string said = read_text(err);
            EXPECT_EQ(count_lines(said), 1) << said;
            EXPECT_NE(said.find("interrupted"), std::string::npos) << said;
        }
    }
}

// --wav - does not write WAV bytes onto a terminal.
TEST_F(Xmplay, WavOntoATerminalIsRefused) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(XMPLAY_PATH, "xmplay", "--wav", "-", "--seconds", "1", song_path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(n));
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    close(master);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << "raw status " << raw;
    EXPECT_EQ(shown.find("RIFF"), std::string::npos) << "WAV bytes reached the terminal";
    EXPECT_NE(shown.find("terminal"), std::string::npos) << shown;
}

// Rendering, listing rows and describing load no audio or video library; live play loads SDL2 when it plays.
TEST_F(Xmplay, OnlyLivePlayLoadsAudioLibraries) {
    // File names of audio and video libraries start so.
    const char* const media[] = {"libSDL2",    "libasound", "libpulse", "libGL",       "libEGL",   "libX11",   "libxcb",
                                 "libwayland", "libdrm",    "libjack",  "libpipewire", "libsndio", "libopenal"};
    auto is_media = [&](const std::string& path) {
        const std::string name = path.substr(path.find_last_of('/') + 1);
        for (const char* prefix : media)
            if (name.rfind(prefix, 0) == 0) return true;
        return false;
    };
    // The libraries the dynamic loader starts while xmplay runs with args.
    auto loaded = [&](const std::string& args, const std::string& environment) {
        std::vector<std::string> libraries;
        Outcome r = run(args, "LD_DEBUG=libs " + environment);
        EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
        std::istringstream in(r.err);
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find("calling init: ");
            if (at != std::string::npos) libraries.push_back(line.substr(at + 14));
        }
        return libraries;
    };
    for (const std::string& args : {"--wav " + quote(dir + "/out.wav") + " --seconds 0.1 " + quote(song_path),
                                    "--info " + quote(song_path), "--rows --seconds 0.1 " + quote(song_path)}) {
        SCOPED_TRACE(args);
        const std::vector<std::string> libraries = loaded(args, "");
        bool qxm = false;
        for (const std::string& library : libraries) {
            EXPECT_FALSE(is_media(library)) << library;
            qxm = qxm || library.find("libqxm") != std::string::npos;
        }
        EXPECT_TRUE(qxm) << "the loader's trace shows no libqxm, so it shows nothing";
    }
    bool sdl = false;
    for (const std::string& library : loaded("--seconds 0.1 " + quote(song_path),
                                             "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + quote(dir + "/disk.raw")))
        sdl = sdl || library.find("libSDL2") != std::string::npos;
    EXPECT_TRUE(sdl) << "live play did not load SDL2";
}

// --info takes several files: one block each, a blank line between; a file that cannot be read is reported
// and the others are still described.
TEST_F(Xmplay, InfoDescribesSeveralFiles) {
    const std::string missing = dir + "/missing.xm";
    Outcome r = run("--info --playback intro " + quote(song_path) + " " + quote(missing) + " " + quote(SONG_FILE));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "xmplay: " + missing + ": cannot open: No such file or directory\n");
    const size_t second = r.out.find("\n\nfile            " + std::string(SONG_FILE) + "\n");
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind("file            " + song_path + "\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("name            xmplay fixture\n"), std::string::npos);
    EXPECT_NE(r.out.find("duration        1:42.720\n", second), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << "an intact file has no warnings";
}

// A cut copy of the intro's song loads with warnings: --info lists them, a render prints each on its own
// line on standard error and still renders.
TEST_F(Xmplay, DamagedModulesGiveWarnings) {
    const std::string song = read_text(SONG_FILE);
    const std::string cut = dir + "/cut.xm";
    write_bytes(cut, std::vector<uint8_t>(song.begin(), song.begin() + 20000));
    Outcome info = run("--info " + quote(cut));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, "");
    int listed = 0;
    for (size_t at = info.out.find("\nwarning         "); at != std::string::npos;
         at = info.out.find("\nwarning         ", at + 1))
        listed++;
    EXPECT_GE(listed, 1) << info.out;

    Outcome wav = run("--wav " + quote(dir + "/cut.wav") + " --seconds 1 " + quote(cut));
    EXPECT_EQ(wav.status, 0) << wav.err;
    EXPECT_EQ(count_lines(wav.err), listed) << wav.err;
    std::istringstream lines(wav.err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("xmplay: " + cut + ": warning: ", 0), 0u) << line;
    EXPECT_EQ(read_text(dir + "/cut.wav").size(), 44u + 44100 * 4);
}

// --playback picks the sequencer, FastTracker 2's by default: a note at volume 1 is silent in the intro's
// playback (its final volume is truncated to 0) and faintly audible in FT2's, in every mode that renders.
TEST_F(Xmplay, PlaybackChoosesTheSequencer) {
    xm::Module m = short_song(49);
    m.patterns[0].at(0, 0).volume = 0x11;  // volume column: set volume 1
    const std::string quiet = dir + "/quiet.xm";
    write_bytes(quiet, xm::build(m));
    auto audible = [](const std::string& wav) {
        for (size_t i = 44; i + 1 < wav.size(); i += 2)
            if (u16_at(wav, i) != 0) return true;
        return false;
    };
    std::string rendered[3];
    const char* const choices[3] = {"", "--playback ft2 ", "--playback intro "};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(choices[i]);
        const std::string out = dir + "/quiet" + std::to_string(i) + ".wav";
        Outcome r = run(std::string(choices[i]) + "--wav " + quote(out) + " --seconds 0.4 " + quote(quiet));
        ASSERT_EQ(r.status, 0) << r.err;
        rendered[i] = read_text(out);
        ASSERT_EQ(rendered[i].size(), 44u + 17640 * 4);
    }
    EXPECT_TRUE(rendered[0] == rendered[1]) << "the default is not FT2's playback";
    EXPECT_TRUE(audible(rendered[1])) << "FT2's playback silenced volume 1";
    EXPECT_FALSE(audible(rendered[2])) << "the intro's playback played volume 1";

    Outcome info = run("--info " + quote(quiet));
    EXPECT_NE(info.out.find("playback        ft2\n"), std::string::npos) << info.out;
    Outcome intro = run("--info --playback intro " + quote(quiet));
    EXPECT_NE(intro.out.find("playback        intro\n"), std::string::npos) << intro.out;
}
