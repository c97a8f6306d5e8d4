// xmplay end to end: WAV rendering (requested length and one pass), batch rendering into a folder, the row
// timeline against the sequencer's own trace, --info, refused and unreadable files, usage errors and live
// play through SDL's disk audio driver: several files once each, keys on a pseudo-terminal, WAV into a pipe.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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

// status stays -1 unless a normal exit was seen, so it cannot be mistaken for one of the exit
// statuses 0, 1 and 2 that the tests expect.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads in binary mode so WAV bytes arrive unchanged. A file that cannot be opened gives an empty
// string rather than an error, so a missing output shows up in the callers' checks on size or
// content.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is closed when the function returns, so the bytes are in the file before a test
// starts the program on it.
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Wraps s in single quotes for the shell. A quote inside closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Counts newline characters, so a last line without one does not count. A result of 1 therefore
// also says that the message was terminated.
int count_lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// Reads little-endian by starting at the highest byte and shifting down to the lowest. The cast to
// uint8_t keeps a char of 0x80 or more from being sign-extended over the other bytes. The caller
// makes sure that offset + 3 is inside the string.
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

// Cells are note, instrument, volume, effect, parameter. E60 on row 0 marks the loop start and E61
// on row 3 repeats it once; EE1 holds a row for one extra row length, F with 150 sets the tempo,
// and D00 goes to row 0 of the next order. The frame counts in one_pass_frames and in the row
// checks depend on these effects, so changing one means recomputing them.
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
    // Instrument 1 gets an 8-bit sample and instrument 2 a 16-bit one, so both formats pass
    // through the player. Both hold one square wave of 32 high and 32 low values, looped over all
    // 64 so that a note keeps sounding.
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
    // Gives --info an entry with 0 samples to list; no cell refers to it.
    m.instruments.emplace_back();  // an instrument without samples
    return m;
}

// Gives each test its own temporary folder with the fixture song in it, and a way to run the real
// program through the shell and collect what it printed.
class Xmplay : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/xmplay_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        song_path = dir + "/fixture.xm";
        song_bytes = xm::build(fixture());
        write_bytes(song_path, song_bytes);
    }
    // Removes the whole folder, so tests can leave their output files behind in it.
    void TearDown() override { std::system(("rm -rf " + quote(dir)).c_str()); }

    // Runs xmplay with args (already quoted as needed), standard input from /dev/null.
    Outcome run(const std::string& args, const std::string& environment = "") {
        // environment is put in front of the program unquoted, so it can hold VAR=value
        // assignments and even end in a wrapping command such as timeout 30. Both output files are
        // reused by the next run, which is why their contents are copied into the Outcome before
        // returning.
        std::string out = dir + "/stdout", err = dir + "/stderr";
        std::string command = environment + " " + quote(XMPLAY_PATH) + " " + args + " </dev/null >" + quote(out) +
                              " 2>" + quote(err);
        Outcome r;
        int raw = std::system(command.c_str());
        // system returns a wait status, not an exit code, so it has to be unpacked. A program
        // killed by a signal shows up as -1 or as the shell's 128 plus the signal number, neither
        // of which a test accepts.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read_text(out);
        r.err = read_text(err);
        return r;
    }

    std::string dir;
    std::string song_path;
    // The same bytes as in song_path, kept so that traced_rows can load the song in-process and be
    // compared with the program's own output.
    std::vector<uint8_t> song_bytes;
};

// The sequencer's own row trace of the fixture, rendered in-process.
std::vector<std::string> traced_rows(const std::vector<uint8_t>& bytes, int64_t frames) {
    // Loads the song into the player's single module slot, renders it and collects one "frame
    // order row" line per traced row. The audio itself is thrown away.
    std::vector<std::string> lines;
    EXPECT_EQ(module_load(bytes.data(), static_cast<int32_t>(bytes.size())), 1) << player_last_error();
    Song* song = module_song();
    if (!song) return lines;
    EXPECT_TRUE(song_render_begin(song));
    // The callback captures nothing and gets its state through the user pointer: the vector to
    // fill and the frame limit.
    song->row_trace = [](void* user, int64_t frame, int32_t order, int32_t row) {
        auto* out = static_cast<std::pair<std::vector<std::string>*, int64_t>*>(user);
        // Rendering goes in blocks of 1000 frames and can pass the limit: for 151704 frames it
        // runs to 152000. Without this test the row that starts exactly at 151704, the first one
        // after the pass, would be listed too.
        if (frame < out->second)
            out->first->push_back(std::to_string(frame) + " " + std::to_string(order) + " " + std::to_string(row));
    };
    // sink lives on this stack frame, so it has to stay in place during the rendering, and the
    // callback is cleared again before the function returns.
    std::pair<std::vector<std::string>*, int64_t> sink(&lines, frames);
    song->row_trace_user = &sink;
    std::vector<int16_t> buffer(2 * 1000);
    for (int64_t done = 0; done < frames; done += 1000) song_render(song, buffer.data(), 1000);
    song->row_trace = nullptr;
    song_render_end(song);
    // The render is ended before the module that owns the song is freed.
    module_free();
    return lines;
}

}  // namespace

// The frame count fixes every size in the header. For 1.5 seconds it is 66150 frames, so 264600
// bytes of data, a file of 264644 bytes and a RIFF size of 264636, which leaves out the first 8
// bytes.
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
        // An empty entry leaves the option out altogether, which asks for one pass.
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
        // One nonzero sample is enough, and the loop stops at it. The sizes alone would also fit a
        // file full of zeros.
        for (size_t i = 44; i + 1 < wav.size() && !sound; i += 2) sound = u16_at(wav, i) != 0;
        EXPECT_TRUE(sound) << "the rendered file is silent";
    }
}

// Compares two independent routes to the same timeline: the lines printed by the program and the
// trace taken in this process. The checks after the loop then pin that trace to frames worked out
// by hand, so an error shared by both routes is noticed too.
TEST_F(Xmplay, RowsMatchTheSequencerTrace) {
    for (const char* seconds : {"", "0.5"}) {
        SCOPED_TRACE(std::string("--seconds ") + seconds);
        // Half a second is 22050 frames. Rows start at 0, 5292, 10584, 15876 and 21168, so five
        // lines are expected.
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
    // Index 30 follows from the rows played: 12 in order 0 with its loop, 6 in order 1 up to the
    // break and 12 in order 2.
    ASSERT_GE(rows.size(), 31u);
    EXPECT_EQ(rows[4], "21168 0 0");
    EXPECT_EQ(rows[8], "42336 0 4");
    // 12 rows of 5292 frames for order 0, then rows 0 to 2 taking four row lengths because row 2
    // is doubled: 16 * 5292 = 84672.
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
    // The lines are searched for with their newline, so a value with anything after it does not
    // match. Their order in the output is left open here.
    for (const char* line : expected) EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << r.out;
}

TEST_F(Xmplay, UnreadableOrRefusedFilesGiveStatusOneAndOneLine) {
    // 40 bytes keep the signature and the 0x1A at offset 37 but stop before the version field at
    // 58, so the file looks like a module and then ends.
    std::vector<uint8_t> truncated(song_bytes.begin(), song_bytes.begin() + 40);
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'};
    // Padding to 400 bytes makes the text longer than the 336 bytes of a module header, so it has
    // to be refused for its content and not for being short.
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
            // The out.wav in the list is only a marker for the mode; the real output path has to
            // point into the test's folder.
            std::string args = std::string(mode) == "--wav out.wav " ? "--wav " + quote(dir + "/out.wav") + " " : mode;
            Outcome r = run(args + quote(path));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(count_lines(r.err), 1) << r.err;
            // rfind with position 0 can match at the start and nowhere else, so this is a "begins
            // with" test.
            EXPECT_EQ(r.err.rfind("xmplay: " + path + ": ", 0), 0u) << r.err;
            // The line has to be longer than the prefix with its newline, which means at least one
            // character of reason.
            EXPECT_GT(r.err.size(), ("xmplay: " + path + ": \n").size()) << "no reason given";
        }
    }
}

TEST_F(Xmplay, UsageErrorsGiveStatusTwo) {
    // The help text is fetched first, as the same text must close every usage error below.
    const std::string usage = run("--help").out;
    ASSERT_NE(usage.find("usage: xmplay"), std::string::npos);
    // Some entries are wrong only in combination: --repeat -1 is accepted in live play but not
    // with --wav, where the file would never end, and --rate needs --wav. 7999 and 192001 are one
    // step outside the accepted rates; 192000 itself is used in the pipe test. The last entry
    // names one file twice, which would give two outputs the same name.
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
        // FILE and DIR/ are markers, replaced until none is left. The loops end because the paths
        // put in do not contain the marker words.
        for (size_t at; (at = args.find("FILE")) != std::string::npos;) args.replace(at, 4, quote(song_path));
        for (size_t at; (at = args.find("DIR/")) != std::string::npos;) args.replace(at, 4, quote(dir + "/batch/"));
        Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // One line saying what was wrong, then the usage.
        const size_t first_end = r.err.find('\n');
        ASSERT_NE(first_end, std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("xmplay: ", 0), 0u) << r.err;
        // The expected output after the error line is an empty line and then exactly what --help
        // prints.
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
        // Each song gets a different note on row 1, from 40 to 52, so the five renders differ and
        // a file written under the wrong name would not match its single render.
        m.patterns[0].at(1, 1) = {static_cast<uint8_t>(40 + 3 * i), 2, 0, 0, 0};
        const std::string name = "song" + std::to_string(i);
        write_bytes(dir + "/" + name + ".xm", xm::build(m));
        names.push_back(name);
    }
    std::vector<std::string> singles;
    std::string files;
    for (const std::string& name : names) {
        // One-file renders serve as the reference for the batches.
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
        // The comparison is wrapped in EXPECT_TRUE because EXPECT_EQ would print both strings on a
        // failure, here 352844 bytes each.
        for (size_t i = 0; i < names.size(); i++) EXPECT_TRUE(read_text(out + "/" + names[i] + ".wav") == singles[i]) << names[i];
    }

    // An existing folder named without the slash is a folder too; one pass without --seconds.
    ASSERT_EQ(mkdir((dir + "/existing").c_str(), 0777), 0);
    ASSERT_EQ(run("--wav " + quote(dir + "/whole.wav") + " " + quote(dir + "/song0.xm")).status, 0);
    // The output name is the input name with its extension replaced, so fixture.xm is expected as
    // fixture.wav.
    Outcome whole = run("--wav " + quote(dir + "/existing") + " --jobs 2 " + quote(dir + "/song0.xm") + " " +
                        quote(song_path));
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_TRUE(read_text(dir + "/existing/song0.wav") == read_text(dir + "/whole.wav"));
    EXPECT_EQ(read_text(dir + "/existing/fixture.wav").size(), 44 + static_cast<size_t>(one_pass_frames) * 4);

    // The unreadable file comes first in the list, so the songs after it show that the batch goes
    // on. The exit status still reports the failure.
    const std::string missing = dir + "/missing.xm";
    Outcome partial = run("--wav " + quote(dir + "/partial/") + " --seconds 1 " + quote(missing) + files);
    EXPECT_EQ(partial.status, 1);
    EXPECT_EQ(count_lines(partial.err), 1) << partial.err;
    EXPECT_EQ(partial.err.rfind("xmplay: " + missing + ": ", 0), 0u) << partial.err;
    // More than 44 bytes means that there is audio behind the WAV header.
    for (const std::string& name : names) EXPECT_GT(read_text(dir + "/partial/" + name + ".wav").size(), 44u) << name;
}

TEST_F(Xmplay, LivePlayReachesTheAudioDeviceOrSaysHowToRender) {
    std::string disk = dir + "/disk.raw";
    // SDL's disk driver writes the samples to a file instead of a sound card, so the test needs no
    // audio hardware and can look at what was played.
    Outcome r = run("--seconds 1 " + quote(song_path), "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + quote(disk));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << "no status line on a non-terminal";  // (SDL's disk driver itself announces on stderr)
    std::string played = read_text(disk);
    // 44100 bytes at 4 bytes per frame are 11025 frames, a quarter of the second asked for.
    EXPECT_GT(played.size(), 44100u * 4 / 4) << "less than a quarter second reached the device";
    bool sound = false;
    for (size_t i = 0; i + 1 < played.size() && !sound; i += 2) sound = u16_at(played, i) != 0;
    EXPECT_TRUE(sound);

    // A driver name that SDL does not know makes opening the device fail on any machine.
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
        {"", 44100, static_cast<uint32_t>(one_pass_frames)},
        {"--repeat 1", 44100, static_cast<uint32_t>(2 * one_pass_frames)},
        {"--rate 22050 --seconds 1", 22050, 22050},
        {"--rate 192000 --seconds 0.5", 192000, 96000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string piped = dir + "/piped.wav", file = dir + "/file.wav", err = dir + "/stderr";
        // Written out here because run sends standard output to a file. Behind a real pipe the
        // program cannot seek back to fill in the sizes, so they must be right when the header is
        // written.
        const std::string command = quote(XMPLAY_PATH) + " --wav - " + c.options + " " + quote(song_path) + " 2>" +
                                    quote(err) + " </dev/null | cat >" + quote(piped);
        // The shell returns the status of cat, the last command of the pipeline. A failure of the
        // player shows in the error text and in the size checked below.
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
    // 21600 s * 192000 * 4 bytes is 16588800000, far above the 4294967295 that a size field can
    // hold, although the frame count of 4147200000 would still fit.
    EXPECT_EQ(big.status, 1);
    EXPECT_EQ(big.out, "");
    EXPECT_EQ(count_lines(big.err), 1) << big.err;
}

TEST_F(Xmplay, InfoGivesDurationTrackerAndNames) {
    xm::Module m = fixture();
    m.tracker_name = "Some Tracker 1.0";
    // Instrument 1 has a name of its own and instrument 2 has just a sample name. The expected
    // text for instrument 2 runs straight from its first line to the sample, so an empty name line
    // in between would be a failure.
    m.instruments[0].name = "greetings to";
    m.instruments[0].samples[0].name = "everyone";
    m.instruments[1].samples[0].name = "square";
    write_bytes(dir + "/named.xm", xm::build(m));
    Outcome r = run("--info " + quote(dir + "/named.xm"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The duration is that of one pass: 151704 / 44100 = 3.44 seconds.
    for (const char* line : {"tracker         Some Tracker 1.0\n", "duration        0:03.440\n",
                             "    1           1 sample\n      name      greetings to\n      sample 1  everyone\n",
                             "    2           1 sample\n      sample 1  square\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << r.out;

    // SONG_FILE is a path supplied by the build. The expected length is written out below, so a
    // song of another length needs a new string there.
    Outcome intro = run("--info " + quote(SONG_FILE));
    ASSERT_EQ(intro.status, 0) << intro.err;
    EXPECT_NE(intro.out.find("duration        1:42.720\n"), std::string::npos) << intro.out;
}

// A short song for live play: one order of 4 rows, 21168 frames at 44100 Hz.
xm::Module short_song(uint8_t note) {
    // Starts from the fixture for its instruments and replaces the pattern, which drops the loop,
    // the delay, the tempo change and the break. The rows therefore keep their 5292 frames.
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
    // 4 rows of 5292 frames, so 21168 per pass. passes counts over the whole list: two files once
    // each make 2, the missing file adds nothing, and --repeat 2 means the first play and two
    // more.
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
        // Removes the audio of the previous case, so the size measured below cannot come from an
        // earlier run.
        std::remove(disk.c_str());
        const auto start = std::chrono::steady_clock::now();
        // timeout stands between the assignments and the program, so a player that never ends is
        // stopped after 30 seconds and the test fails instead of hanging.
        Outcome r = run(std::string(c.repeat) + files, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + quote(disk) + " timeout 30");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_LT(seconds, 10.0) << "did not end by itself";
        if (c.status != 0) {
            EXPECT_NE(r.err.find("xmplay: " + dir + "/missing.xm: "), std::string::npos) << r.err;
        }
        const int64_t played = static_cast<int64_t>(read_text(disk).size()) / 4;
        // Nothing may be cut off, but less than one second extra is allowed at the end. For two
        // passes the accepted range is 42336 up to, but not including, 86436 frames.
        EXPECT_GE(played, c.passes * pass);
        EXPECT_LT(played, c.passes * pass + 44100) << "played on well past the end";
    }
}

namespace {

// What wait_status could read from one status line. The -1 values stand until a line has been
// parsed.
struct Status {
    int file = 0;  // 1-based, from the "[N/M]" in front when several files play
    bool paused = false;
    int order = -1;
    int row = -1;
};

// xmplay on a pseudo-terminal, its audio on SDL's disk driver: type keys, read the status line.
class PtyPlayer {
public:
    // forkpty gives the child a terminal of its own as standard input, output and error, while the
    // parent keeps the master side for typing and reading. The window size is passed along because
    // a new pseudo-terminal would otherwise report 0 by 0.
    PtyPlayer(const std::string& song, const std::string& second, const std::string& disk) {
        struct winsize size = {};
        size.ws_row = 24;
        size.ws_col = 160;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            // Set after the fork, so the variables affect the child and not the test process.
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
            // --repeat -1 keeps the player going until a key ends it, so an exit seen by the test
            // comes from q and not from the end of the song.
            execl(XMPLAY_PATH, "xmplay", "--repeat", "-1", song.c_str(), second.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process.
            _exit(127);
        }
    }
    // A child that is still running is killed and then reaped, so a failed assertion leaves no
    // process behind. Once wait_exit has reaped it, the process number may belong to something
    // else and must not be signalled.
    ~PtyPlayer() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return pid_ > 0; }
    // The assertion returns from this function alone; the test itself goes on and is marked as
    // failed.
    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    termios mode() const {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }

    // The latest status line shown within seconds that satisfies want.
    template <typename Want>
    bool wait_status(double seconds, Want want, Status& status) {
        // output_ is never cleared, so the line looked at may still be from before the last key.
        // want should therefore ask for something the earlier state did not satisfy.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            read_some(50);
            // The last complete line: each is drawn as CR, text, erase to the end of the line.
            const size_t done = output_.rfind("\x1b[K");
            // Finds the last erase sequence and the carriage return before it. A line still being
            // drawn has no erase sequence yet and is ignored until more arrives. When either is
            // missing, the loop reads on.
            const size_t at = done == std::string::npos ? done : output_.rfind('\r', done);
            if (at == std::string::npos) continue;
            const std::string last = output_.substr(at, done - at);
            const size_t order_at = last.find("  order "), row_at = last.find("  row ");
            if (order_at == std::string::npos || row_at == std::string::npos ||
                sscanf(last.c_str() + order_at, "  order %d/", &status.order) != 1 ||
                sscanf(last.c_str() + row_at, "  row %d", &status.row) != 1)
                continue;
            status.paused = last.find("paused ") != std::string::npos;
            // status is overwritten by each line that parses, whether or not want accepts it.
            // After a timeout it holds the last position seen, which the tests can put in their
            // messages.
            if (sscanf(last.c_str(), "\r[%d/", &status.file) != 1) status.file = 0;
            if (want(status)) return true;
        }
        return false;
    }
    // The exit status within seconds, or -1.
    int wait_exit(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // The terminal has to be read while waiting, since a child whose output nobody takes
            // can block on a full buffer and never get to its exit.
            read_some(20);
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                // Tells the destructor that the child has already been reaped.
                exited_ = true;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            }
        }
        return -1;
    }

private:
    // Does one poll and at most one read, so a call takes no longer than ms and the callers'
    // deadlines hold. Once the child has closed its side the read fails, which is ignored.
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
    // Everything the player has written since it started; a status line may arrive split over
    // several reads.
    std::string output_;
};

}  // namespace

// Space stops the position and resumes it, the right arrow jumps to the next order, n and p change file,
// q ends the program with the terminal's mode as it was.
TEST_F(Xmplay, KeysOnATerminalPauseSeekAndQuit) {
    xm::Module m = fixture();
    m.orders = {0, 1, 0, 1};
    m.restart_position = 0;
    // An order lasts 64 * 0.12 = 7.68 seconds, longer than the waits for a key to act, so a change
    // of order within such a wait points to the key.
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
    // Waiting for row 2 shows that the line is redrawn as the song advances, not just drawn once.
    ASSERT_TRUE(player.wait_status(5, [](const Status& s) { return s.file == 1 && s.order == 0 && s.row >= 2; }, status))
        << "no status line that moves";
    EXPECT_FALSE(player.mode().c_lflag & (ECHO | ICANON)) << "keys are read one by one while playing";

    player.type(" ");
    ASSERT_TRUE(player.wait_status(2, [](const Status& s) { return s.paused; }, status));
    // Gives the display time to settle after the pause, so that held is a resting position to
    // compare with.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Status held;
    ASSERT_TRUE(player.wait_status(1, [](const Status& s) { return s.paused; }, held));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // about 6 rows at this tempo
    Status later;
    ASSERT_TRUE(player.wait_status(1, [](const Status& s) { return s.paused; }, later));
    EXPECT_EQ(later.order, held.order);
    EXPECT_EQ(later.row, held.row) << "the position moved while paused";

    player.type(" ");
    // Compares with the held row, so resuming must go on from there; a fresh start at row 0 would
    // first have to catch up.
    ASSERT_TRUE(player.wait_status(2, [&](const Status& s) { return !s.paused && s.row > held.row; }, status))
        << "did not resume";
    // ESC [ C is what a terminal sends for the right arrow.
    player.type("\x1b[C");
    ASSERT_TRUE(player.wait_status(2, [](const Status& s) { return s.order == 1 && s.row < 10; }, status))
        << "the right arrow did not move to order 1; last seen order " << status.order << " row " << status.row;

    player.type("n");
    ASSERT_TRUE(player.wait_status(2, [](const Status& s) { return s.file == 2 && s.order == 0; }, status)) << "n";
    player.type("p");
    ASSERT_TRUE(player.wait_status(2, [](const Status& s) { return s.file == 1 && s.order == 0; }, status)) << "p";

    player.type("q");
    EXPECT_EQ(player.wait_exit(3), 0);
    // Read through the master side, which stays open after the player has gone. The two flags
    // compared are the ones found switched off during play.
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
        // A status of 0 means that the driver opened here, so there is no error to look at.
        if (r.status == 0) continue;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // Compares the whole error output, so one extra line from a sound library would fail the
        // test.
        EXPECT_EQ(r.err, "xmplay: no audio device could be opened for playing; render to a file instead with --wav OUT.wav\n");
    }
}
