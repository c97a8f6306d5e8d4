// xmplay end to end: WAV rendering (requested length and one pass), batch rendering into a folder, the row
// timeline against the sequencer's own trace, --info, refused and unreadable files, usage errors and live
// play through SDL's disk audio driver.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "player/player.h"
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
        std::string command = environment + " " + quote(XMPLAY_PATH) + " " + args + " </dev/null >" + quote(out) +
                              " 2>" + quote(err);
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

// The sequencer's own row trace of the fixture, rendered in-process.
std::vector<std::string> traced_rows(const std::vector<uint8_t>& bytes, int64_t frames) {
    std::vector<std::string> lines;
    EXPECT_EQ(module_load(bytes.data(), static_cast<int32_t>(bytes.size())), 1) << player_last_error();
    Song* song = module_song();
    if (!song) return lines;
    EXPECT_TRUE(song_render_begin(song));
    song->row_trace = [](void* user, int64_t frame, int32_t order, int32_t row) {
        auto* out = static_cast<std::pair<std::vector<std::string>*, int64_t>*>(user);
        if (frame < out->second)
            out->first->push_back(std::to_string(frame) + " " + std::to_string(order) + " " + std::to_string(row));
    };
    std::pair<std::vector<std::string>*, int64_t> sink(&lines, frames);
    song->row_trace_user = &sink;
    std::vector<int16_t> buffer(2 * 1000);
    for (int64_t done = 0; done < frames; done += 1000) song_render(song, buffer.data(), 1000);
    song->row_trace = nullptr;
    song_render_end(song);
    module_free();
    return lines;
}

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
        Outcome r = run("--wav " + quote(out) + " " + seconds + quote(song_path));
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
        std::vector<std::string> expected = traced_rows(song_bytes, frames);
        ASSERT_FALSE(expected.empty());
        Outcome r = run(std::string("--rows ") + (*seconds ? std::string("--seconds ") + seconds + " " : "") + quote(song_path));
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        EXPECT_EQ(lines, expected);
    }
    // The timeline itself: the loop replays rows 0-3, the delayed row lasts twice as long, the faster
    // tempo shortens the rows, the break skips rows 6 and 7, and order 1 comes back after order 2.
    std::vector<std::string> rows = traced_rows(song_bytes, 200000);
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
        "name            xmplay fixture\n", "channels        2\n",        "patterns        2\n",
        "instruments     3\n",              "    1           1 sample\n", "    3           0 samples\n",
        "song length     3\n",              "restart         1\n",        "frequency table linear\n",
        "speed           6\n",              "bpm             125\n",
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

TEST_F(Xmplay, UsageErrorsGiveStatusTwo) {
    const std::string usage = run("--help").out;
    ASSERT_NE(usage.find("usage: xmplay"), std::string::npos);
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
        "--info FILE FILE",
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
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        std::string args = c;
        for (size_t at; (at = args.find("FILE")) != std::string::npos;) args.replace(at, 4, quote(song_path));
        for (size_t at; (at = args.find("DIR/")) != std::string::npos;) args.replace(at, 4, quote(dir + "/batch/"));
        Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // One line saying what was wrong, then the usage.
        const size_t first_end = r.err.find('\n');
        ASSERT_NE(first_end, std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("xmplay: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.substr(first_end + 1), "\n" + usage) << r.err;
    }
    Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--wav"), std::string::npos);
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
        for (size_t i = 0; i < names.size(); i++) EXPECT_TRUE(read_text(out + "/" + names[i] + ".wav") == singles[i]) << names[i];
    }

    // An existing folder named without the slash is a folder too; one pass without --seconds.
    ASSERT_EQ(mkdir((dir + "/existing").c_str(), 0777), 0);
    ASSERT_EQ(run("--wav " + quote(dir + "/whole.wav") + " " + quote(dir + "/song0.xm")).status, 0);
    Outcome whole = run("--wav " + quote(dir + "/existing") + " --jobs 2 " + quote(dir + "/song0.xm") + " " +
                        quote(song_path));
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
