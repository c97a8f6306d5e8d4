// The intro as a user meets it: its own Xvfb per test, real key presses through xdotool, screen grabs.
// SPDX-License-Identifier: Zlib
//
// Waits poll for a condition with a generous limit; nothing depends on how fast the machine is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/x_screen.h"

namespace {

using Clock = std::chrono::steady_clock;
const auto patience = std::chrono::seconds(30);

// Runs a shell command; returns its exit status and standard output.
int run(const std::string& command, std::string* output = nullptr) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    int status = pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool wait_until(const std::function<bool()>& condition) {
    const auto limit = Clock::now() + patience;
    while (Clock::now() < limit) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
};

// The window with this exact name, from xwininfo; false while there is none.
bool window_geometry(const std::string& name, Geometry* g) {
    std::string out;
    if (run("xwininfo -name " + quoted(name) + " 2>/dev/null", &out) != 0) return false;
    auto field = [&](const char* label) {
        size_t at = out.find(label);
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::strlen(label));
    };
    g->x = field("Absolute upper-left X:");
    g->y = field("Absolute upper-left Y:");
    g->width = field("Width:");
    g->height = field("Height:");
    return g->width > 0;
}

std::string window_id(const std::string& name) {
    std::string out;
    if (run("xwininfo -name " + quoted(name) + " 2>/dev/null", &out) != 0) return "";
    size_t at = out.find("Window id: ");
    if (at == std::string::npos) return "";
    return out.substr(at + 11, out.find(' ', at + 11) - (at + 11));
}

struct Grab {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The whole screen as RGB, via ImageMagick's import in binary PPM.
bool grab_screen(Grab* grab) {
    std::string data;
    if (run("import -window root -depth 8 ppm:- 2>/dev/null", &data) != 0) return false;
    size_t pos = 0;
    auto token = [&]() {
        while (pos < data.size()) {
            if (data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n') ++pos;
            } else if (std::isspace(static_cast<unsigned char>(data[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
        size_t start = pos;
        while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
        return data.substr(start, pos - start);
    };
    if (token() != "P6") return false;
    grab->width = std::atoi(token().c_str());
    grab->height = std::atoi(token().c_str());
    if (token() != "255") return false;
    ++pos;
    const size_t bytes = static_cast<size_t>(grab->width) * grab->height * 3;
    if (data.size() < pos + bytes) return false;
    grab->rgb.assign(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + bytes));
    return true;
}

// The whole screen as RGB straight from the X server, and when it was taken (seconds of the steady clock).
bool grab_screen_now(Grab* grab, double* seconds) {
    return x_screen_rgb(&grab->rgb, &grab->width, &grab->height, seconds);
}

double mean_difference(const Grab& a, const Grab& b) {
    double total = 0.0;
    for (size_t i = 0; i < a.rgb.size(); ++i) total += std::abs(a.rgb[i] - b.rgb[i]);
    return total / static_cast<double>(a.rgb.size());
}

// The picture made `factor` times smaller on each side, each pixel the mean of the square it covers.
Grab shrunk(const Grab& picture, int factor) {
    Grab small;
    small.width = picture.width / factor;
    small.height = picture.height / factor;
    small.rgb.resize(static_cast<size_t>(small.width) * small.height * 3);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx) sum += picture.at(x * factor + dx, y * factor + dy)[c];
                small.rgb[(static_cast<size_t>(y) * small.width + x) * 3 + c] =
                    static_cast<unsigned char>(sum / (factor * factor));
            }
    return small;
}

// The native pictures (intro --frames, 60 frames a second) of frames, ascending, drawn at width x height and
// decoded by one ffmpeg run in the order of their names; empty when they cannot be made.
std::vector<Grab> native_pictures(const std::vector<int>& frames, int width, int height, const std::string& folder) {
    std::string times;
    for (int frame : frames) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%.6f", times.empty() ? "" : ",", frame / 60.0);
        times += text;
    }
    run("rm -rf " + quoted(folder));
    std::string data;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (run(quoted(INTRO_PROGRAM) + " --frames " + quoted(folder) + " --size " + size + " --at " + times + " 2>&1") !=
            0 ||
        run("ffmpeg -v error -pattern_type glob -i " + quoted(folder + "/frame_*.png") +
                " -f rawvideo -pix_fmt rgb24 -",
            &data) != 0)
        return {};
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    if (data.size() != bytes * frames.size()) return {};
    std::vector<Grab> pictures(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        pictures[i].width = width;
        pictures[i].height = height;
        pictures[i].rgb.assign(data.begin() + static_cast<long>(i * bytes),
                               data.begin() + static_cast<long>((i + 1) * bytes));
    }
    return pictures;
}

// The frame among frames whose picture is closest to the grab.
int closest_frame(const Grab& grab, const std::vector<int>& frames, const std::vector<Grab>& pictures) {
    int best_frame = -1;
    double best = 1e9;
    for (size_t i = 0; i < frames.size(); ++i) {
        const double difference = mean_difference(grab, pictures[i]);
        if (difference < best) {
            best = difference;
            best_frame = frames[i];
        }
    }
    return best_frame;
}

// Counts pixels brighter than near-black in a rectangle.
int lit_pixels(const Grab& g, int x0, int y0, int x1, int y1) {
    int lit = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = g.at(x, y);
            if (p[0] > 8 || p[1] > 8 || p[2] > 8) ++lit;
        }
    return lit;
}

class IntroUnderXvfb : public ::testing::Test {
protected:
    // Starts a private Xvfb of the given size; the display number comes back through -displayfd.
    void start_display(int width, int height) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb_ = fork();
        ASSERT_GE(xvfb_, 0);
        if (xvfb_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        // Sound is not under test here; the dummy device keeps the player running without hardware.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    // environment: extra NAME=VALUE settings for the intro alone. Its standard error goes to errors_path_.
    void start_intro(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
        char path[] = "/tmp/intro-e2e-stderr-XXXXXX";
        const int errors = mkstemp(path);
        ASSERT_GE(errors, 0);
        errors_path_ = path;
        intro_ = fork();
        ASSERT_GE(intro_, 0);
        if (intro_ == 0) {
            dup2(errors, 2);
            for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(INTRO_PROGRAM));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(INTRO_PROGRAM, argv.data());
            _exit(127);
        }
        close(errors);
    }

    // What the intro has written to standard error so far.
    std::string errors() const {
        std::string text;
        if (std::FILE* file = std::fopen(errors_path_.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
            std::fclose(file);
        }
        return text;
    }

    // The intro's exit status, or -1000 when it has not ended within the limit.
    int wait_for_exit() {
        int status = 0;
        bool ended = wait_until([&] { return waitpid(intro_, &status, WNOHANG) == intro_; });
        if (!ended) return -1000;
        intro_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2000 - WTERMSIG(status);
    }

    // A press held until the intro has ended, as a person's press would span several frames.
    int press_escape_until_exit() {
        run("xdotool keydown Escape");
        int status = wait_for_exit();
        run("xdotool keyup Escape");
        return status;
    }

    void answer_question(const char* key) {
        std::string box;
        ASSERT_TRUE(wait_until([&] { return !(box = window_id("By Vostrell & Ombrisk")).empty(); }))
            << "the question's box never appeared; the intro said: " << errors();
        // No window manager gives focus, so it is given to the box before the key goes in.
        ASSERT_EQ(run("xdotool windowfocus --sync " + box + " key " + key), 0);
    }

    // Once something is drawn, grabs until two differ: frames keep coming.
    void expect_animation() {
        Grab first;
        ASSERT_TRUE(wait_until([&] {
            return grab_screen(&first) && lit_pixels(first, 0, 0, first.width, first.height) > 0;
        })) << "nothing was ever drawn";
        Grab later;
        EXPECT_TRUE(wait_until([&] { return grab_screen(&later) && later.rgb != first.rgb; }))
            << "the picture never changed";
    }

    void TearDown() override {
        if (intro_ > 0) {
            kill(intro_, SIGKILL);
            waitpid(intro_, nullptr, 0);
        }
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
        if (!errors_path_.empty()) unlink(errors_path_.c_str());
    }

    pid_t xvfb_ = -1;
    pid_t intro_ = -1;
    std::string errors_path_;
};

TEST_F(IntroUnderXvfb, ReturnAnswersYesForFullScreen) {
    start_display(1366, 768);
    start_intro({});
    answer_question("Return");
    Geometry g;
    ASSERT_TRUE(wait_until([&] { return window_geometry("Quendarel ", &g); })) << "no full-screen window";
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    expect_animation();

    // This display cannot switch to 1024 x 768: the picture fills the centred 4:3 area, 1024 x 768 here,
    // with black bars of 171 pixels left and right.
    Grab screen;
    ASSERT_TRUE(grab_screen(&screen));
    ASSERT_EQ(screen.width, 1366);
    if (g.width == 1366) {
        EXPECT_EQ(lit_pixels(screen, 0, 0, 171, 768), 0) << "left bar";
        EXPECT_EQ(lit_pixels(screen, 1195, 0, 1366, 768), 0) << "right bar";
        EXPECT_GT(lit_pixels(screen, 171, 0, 1195, 768), 1024 * 768 / 4) << "picture";
    }
    EXPECT_EQ(press_escape_until_exit(), 0);
}

TEST_F(IntroUnderXvfb, EscapeAnswersNoForAWindow) {
    start_display(1366, 768);
    start_intro({});
    answer_question("Escape");
    Geometry g;
    ASSERT_TRUE(wait_until([&] { return window_geometry("Vostrell", &g); })) << "no window";
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);
    EXPECT_EQ(press_escape_until_exit(), 0);
}

const char* const own_window_note = "asking in the intro's own window";

// The system's message box, not the intro's own window, asks where it can be shown. On X11 it needs the X core
// fonts (Debian: xfonts-base), which scripts/deps.sh installs.
TEST_F(IntroUnderXvfb, TheSystemBoxAsksWhereItCanBeShown) {
    start_display(1366, 768);
    start_intro({});
    answer_question("Escape");
    Geometry g;
    ASSERT_TRUE(wait_until([&] { return window_geometry("Vostrell", &g); })) << "no window";
    EXPECT_EQ(errors().find(own_window_note), std::string::npos)
        << "the system's box could not be shown (X core fonts, xfonts-base, missing?): " << errors();
    EXPECT_EQ(press_escape_until_exit(), 0);
}

struct OwnWindowCase {
    const char* key;
    const char* window;  // the intro's window that the answer gives
};

void PrintTo(const OwnWindowCase& c, std::ostream* out) { *out << c.key << " opens \"" << c.window << "\""; }

class OwnQuestionWindow : public IntroUnderXvfb, public ::testing::WithParamInterface<OwnWindowCase> {};

// Where the system's box cannot be shown (forced here with INTRO_QUESTION=own), the intro asks in a small window
// of its own, titled with the caption, the question drawn in the intro's font; Return or y is Yes, Escape or n No.
TEST_P(OwnQuestionWindow, AsksWithTheIntrosFontAndTakesTheAnswer) {
    const OwnWindowCase& c = GetParam();
    start_display(1366, 768);
    start_intro({}, {"INTRO_QUESTION=own"});
    Geometry box;
    ASSERT_TRUE(wait_until([&] { return window_geometry("By Vostrell & Ombrisk", &box); }))
        << "the question's window never appeared; the intro said: " << errors();
    EXPECT_LT(box.width, 1366);
    EXPECT_LT(box.height, 768);
    // The text is drawn inside the window and nothing outside it.
    Grab screen;
    ASSERT_TRUE(wait_until([&] {
        return grab_screen(&screen) && lit_pixels(screen, box.x, box.y, box.x + box.width, box.y + box.height) > 500;
    })) << "no text in the question's window";
    EXPECT_EQ(lit_pixels(screen, 0, 0, screen.width, box.y), 0);
    EXPECT_NE(errors().find(own_window_note), std::string::npos) << errors();

    answer_question(c.key);
    Geometry g;
    ASSERT_TRUE(wait_until([&] { return window_geometry(c.window, &g); })) << "no intro window";
    EXPECT_FALSE(window_geometry("By Vostrell & Ombrisk", &box)) << "the question's window stayed";
    expect_animation();
    EXPECT_EQ(press_escape_until_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, OwnQuestionWindow,
                         ::testing::Values(OwnWindowCase{"Return", "Quendarel "}, OwnWindowCase{"y", "Quendarel "},
                                           OwnWindowCase{"Escape", "Vostrell"}, OwnWindowCase{"n", "Vostrell"}),
                         [](const ::testing::TestParamInfo<OwnWindowCase>& param) {
                             return std::string(param.param.key);
                         });

// The PNG picture at path, decoded by ffmpeg into the same form as a screen grab.
bool read_picture(const std::string& path, int width, int height, Grab* picture) {
    std::string data;
    if (run("ffmpeg -v error -i " + quoted(path) + " -f rawvideo -pix_fmt rgb24 -", &data) != 0) return false;
    if (data.size() != static_cast<size_t>(width) * height * 3) return false;
    picture->width = width;
    picture->height = height;
    picture->rgb.assign(data.begin(), data.end());
    return true;
}

// The moment the picture tests show, the floor and the logo: --still shows the frame that --frames draws at
// 60 frames per second, frame 30.
const char* const picture_moment = "0.5";
const char* const picture_file = "frame_000030.png";

// The frame at picture_moment as a capture of width x height draws it, with extra options such as --msaa.
bool captured_frame(int width, int height, const std::string& extra, Grab* picture) {
    char folder_template[] = "/tmp/intro-e2e-frames-XXXXXX";
    if (!mkdtemp(folder_template)) return false;
    const std::string folder = folder_template;
    std::string out;
    const bool drawn =
        run(quoted(INTRO_PROGRAM) + " --frames " + quoted(folder) + " --at " + picture_moment + " --size " +
                std::to_string(width) + "x" + std::to_string(height) + " " + extra + " 2>&1",
            &out) == 0;
    const bool decoded = drawn && read_picture(folder + "/" + picture_file, width, height, picture);
    run("rm -rf " + quoted(folder));
    return decoded;
}

// Pixels in the width x height area at (x, y) of the screen that differ from the picture by more than
// tolerance in some channel.
size_t differing_pixels(const Grab& screen, int x, int y, const Grab& picture, int tolerance) {
    size_t differing = 0;
    for (int py = 0; py < picture.height; ++py)
        for (int px = 0; px < picture.width; ++px) {
            const unsigned char* a = screen.at(x + px, y + py);
            const unsigned char* b = picture.at(px, py);
            differing += std::abs(a[0] - b[0]) > tolerance || std::abs(a[1] - b[1]) > tolerance ||
                         std::abs(a[2] - b[2]) > tolerance;
        }
    return differing;
}

// Horizontal detail: the summed difference between neighbouring pixels in a rectangle. Enlarging a smaller
// picture spreads every edge and lowers it.
double detail(const Grab& g, int x0, int y0, int x1, int y1) {
    double sum = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0 + 1; x < x1; ++x)
            for (int c = 0; c < 3; ++c) sum += std::abs(g.at(x, y)[c] - g.at(x - 1, y)[c]);
    return sum;
}

// Where the display cannot switch to 1024 x 768, full screen draws the scene at the desktop's resolution in
// its centred 4:3 area: on a 1920 x 1080 screen that is the 1440 x 1080 picture a capture of that size draws
// of the same frame, not a 1024 x 768 picture enlarged and blurred. --still shows the frame that --frames
// draws at the same moment.
TEST_F(IntroUnderXvfb, FullScreenOnAWideDesktopIsAsSharpAsACaptureOfItsSize) {
    Grab captured;
    ASSERT_TRUE(captured_frame(1920, 1080, "", &captured));

    start_display(1920, 1080);
    start_intro({"--fullscreen", "--still", picture_moment});
    Geometry g;
    ASSERT_TRUE(wait_until([&] { return window_geometry("Quendarel ", &g); })) << "no full-screen window";
    Grab screen;
    ASSERT_TRUE(wait_until([&] {
        return grab_screen(&screen) && screen.width == 1920 && screen.height == 1080 &&
               lit_pixels(screen, 240, 0, 1680, 1080) > 1440 * 1080 / 4;
    })) << "no picture in the 4:3 area; the intro said: "
        << errors();
    EXPECT_EQ(lit_pixels(screen, 0, 0, 240, 1080), 0) << "left bar";
    EXPECT_EQ(lit_pixels(screen, 1680, 0, 1920, 1080), 0) << "right bar";

    // The same picture as the capture's, within the golden frames' tolerance: at most 0.5 % of the pixels off
    // by more than 32 in a channel, and as much detail.
    const size_t differing = differing_pixels(screen, 0, 0, captured, 32);
    EXPECT_LE(differing, 1440u * 1080u / 200);
    const double sharpness = detail(screen, 240, 0, 1680, 1080) / detail(captured, 240, 0, 1680, 1080);
    EXPECT_GT(sharpness, 0.97) << "detail of the screen against the capture";
    std::printf("[ screen ] %zu pixels differ from the capture's, detail %.3f of the capture's\n", differing,
                sharpness);
    EXPECT_EQ(press_escape_until_exit(), 0);
}

// Of the pixels in the 800 x 600 area at (x, y) of the screen that differ from the picture by more than 8 in
// a channel, how many are blends: within the range of the picture's 3 x 3 neighbourhood in every channel (2
// levels of rounding allowed), yet more than 4 levels from each of those nine pixels. An edge that merely
// moved takes one of its neighbours' colours instead.
void count_blends(const Grab& screen, int x, int y, const Grab& picture, size_t* changed, size_t* blends) {
    *changed = 0;
    *blends = 0;
    for (int py = 1; py + 1 < picture.height; ++py)
        for (int px = 1; px + 1 < picture.width; ++px) {
            const unsigned char* value = screen.at(x + px, y + py);
            const unsigned char* before = picture.at(px, py);
            if (std::abs(value[0] - before[0]) <= 8 && std::abs(value[1] - before[1]) <= 8 &&
                std::abs(value[2] - before[2]) <= 8)
                continue;
            ++*changed;
            bool blend = true;
            for (int c = 0; c < 3; ++c) {
                int low = 255;
                int high = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        low = std::min<int>(low, picture.at(px + dx, py + dy)[c]);
                        high = std::max<int>(high, picture.at(px + dx, py + dy)[c]);
                    }
                blend = blend && value[c] >= low - 2 && value[c] <= high + 2;
            }
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const unsigned char* around = picture.at(px + dx, py + dy);
                    blend = blend && (std::abs(value[0] - around[0]) > 4 || std::abs(value[1] - around[1]) > 4 ||
                                      std::abs(value[2] - around[2]) > 4);
                }
            *blends += blend;
        }
}

// --msaa 4 smooths the live window's edges: against the default frame a few percent of the pixels change, and
// nearly all of those are blends of the colours around them.
TEST_F(IntroUnderXvfb, MultisampledWindowSmoothsTheEdges) {
    Grab plain;
    ASSERT_TRUE(captured_frame(800, 600, "", &plain));

    start_display(1366, 768);
    start_intro({"--window", "--msaa", "4", "--still", picture_moment});
    Geometry g;
    ASSERT_TRUE(wait_until([&] { return window_geometry("Vostrell", &g); })) << "no window";
    Grab screen;
    ASSERT_TRUE(wait_until([&] {
        return grab_screen(&screen) && lit_pixels(screen, 283, 84, 283 + 800, 84 + 600) > 800 * 600 / 4;
    })) << "nothing drawn; the intro said: "
        << errors();
    EXPECT_EQ(errors(), "") << "4 samples are on offer under Xvfb";
    size_t changed = 0;
    size_t blends = 0;
    count_blends(screen, 283, 84, plain, &changed, &blends);
    std::printf("[ msaa 4 ] %zu pixels of the window changed, %zu of them blends\n", changed, blends);
    EXPECT_GT(changed, 800u * 600u / 100) << "the window's edges are smoothed";
    EXPECT_LT(changed, 800u * 600u * 15 / 100) << "only edges changed";
    EXPECT_GT(blends, changed * 8 / 10) << "changed pixels blend the colours around them";
    EXPECT_EQ(press_escape_until_exit(), 0);
}

// A tap of Escape far shorter than a frame ends the intro: on a large screen with one rendering thread a
// full-screen frame takes tens of milliseconds, and the press and release both fall between two frames.
TEST_F(IntroUnderXvfb, EscapeTapShorterThanAFrameEndsASlowFullScreenRun) {
    start_display(3840, 2160);
    start_intro({"--fullscreen"}, {"LP_NUM_THREADS=1"});
    Geometry g;
    ASSERT_TRUE(wait_until([&] { return window_geometry("Quendarel ", &g); })) << "no full-screen window";
    expect_animation();
    ASSERT_EQ(run("xdotool key --delay 0 Escape"), 0);
    EXPECT_EQ(wait_for_exit(), 0);
}

struct ScreenCase {
    int width, height;
    int x, y;  // where the 800 x 600 window goes
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.width << " x " << c.height << " screen, window at " << c.x << ", " << c.y;
}

class WindowMode : public IntroUnderXvfb, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(WindowMode, CentredWindowDrawsFramesUntilEscape) {
    const ScreenCase& c = GetParam();
    start_display(c.width, c.height);
    start_intro({"--window"});
    Geometry g;
    ASSERT_TRUE(wait_until([&] { return window_geometry("Vostrell", &g); })) << "no window";
    EXPECT_EQ(g.x, c.x);
    EXPECT_EQ(g.y, c.y);
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);
    expect_animation();

    // Everything drawn lies inside the window.
    Grab screen;
    ASSERT_TRUE(grab_screen(&screen));
    EXPECT_EQ(lit_pixels(screen, 0, 0, c.x, c.height), 0);
    EXPECT_GT(lit_pixels(screen, c.x, c.y, c.x + 800, c.y + 600), 800 * 600 / 4);
    EXPECT_EQ(press_escape_until_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowMode,
                         ::testing::Values(ScreenCase{1366, 768, 283, 84},   // exact halves
                                           ScreenCase{1365, 771, 282, 86}),  // 282.5 down, 85.5 up to even
                         [](const ::testing::TestParamInfo<ScreenCase>& param) {
                             return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
                         });

// The live intro's scene clock follows real time: two grabs about 5 s apart show the native frames of two
// moments as far apart, within 2 %. The screen is the window's size, so a grab is the picture; each is matched
// against every native frame up to the time since the intro started.
TEST_F(IntroUnderXvfb, SceneClockFollowsRealTime) {
    start_display(800, 600);
    const double launched = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    start_intro({"--window"});
    Geometry g;
    ASSERT_TRUE(wait_until([&] { return window_geometry("Vostrell", &g); })) << "no window";
    // Frames are coming once two grabs differ.
    Grab first, second;
    double first_at = 0.0, second_at = 0.0;
    ASSERT_TRUE(wait_until([&] {
        return grab_screen_now(&first, &first_at) && grab_screen_now(&second, &second_at) &&
               lit_pixels(second, 0, 0, second.width, second.height) > 0 && first.rgb != second.rgb;
    })) << "no moving picture";
    ASSERT_TRUE(grab_screen_now(&first, &first_at));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ASSERT_TRUE(grab_screen_now(&second, &second_at));
    ASSERT_EQ(press_escape_until_exit(), 0);
    ASSERT_EQ(first.width, 800);
    ASSERT_EQ(first.height, 600);

    char folder_template[] = "/tmp/intro-e2e-clock-XXXXXX";
    ASSERT_NE(mkdtemp(folder_template), nullptr);
    const std::string folder = std::string(folder_template) + "/frames";
    // Every frame up to the second grab, compared a quarter the size each way: smaller pictures keep edges and
    // the scroller (which moves by other steps at other frame rates) from deciding the match.
    std::vector<int> frames;
    for (int frame = 0; frame <= static_cast<int>(std::ceil((second_at - launched) * 60)); ++frame)
        frames.push_back(frame);
    const std::vector<Grab> pictures = native_pictures(frames, 200, 150, folder);
    run("rm -rf " + quoted(folder_template));
    ASSERT_EQ(pictures.size(), frames.size()) << "the native frames could not be made";
    const double first_moment = closest_frame(shrunk(first, 4), frames, pictures) / 60.0;
    const double second_moment = closest_frame(shrunk(second, 4), frames, pictures) / 60.0;
    const double real = second_at - first_at;

    const double scene = second_moment - first_moment;
    EXPECT_NEAR(scene, real, 0.02 * real)
        << "the grabs show the moments " << first_moment << " s and " << second_moment << " s, " << real << " s apart";
    std::printf("grabs %.3f s apart show the native moments %.3f s and %.3f s, %.3f s apart\n", real, first_moment,
                second_moment, scene);
}

TEST_F(IntroUnderXvfb, TerminationRequestEndsLikeEscape) {
    start_display(1366, 768);
    start_intro({"--window"});
    Geometry g;
    ASSERT_TRUE(wait_until([&] { return window_geometry("Vostrell", &g); })) << "no window";
    // SDL turns SIGTERM into a quit request, the same road as closing the window.
    kill(intro_, SIGTERM);
    EXPECT_EQ(wait_for_exit(), 0);
}

TEST(IntroWithoutDisplay, QuestionGoesToStandardErrorAndTheProgramEndsWithMinusOne) {
    std::string err;
    int status = run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 20 " +
                         quoted(INTRO_PROGRAM) + " 2>&1 >/dev/null",
                     &err);
    EXPECT_NE(err.find("By Vostrell & Ombrisk"), std::string::npos) << err;
    EXPECT_NE(err.find("Fullscreen?"), std::string::npos) << err;
    EXPECT_EQ(status, 255) << err;
}

TEST(IntroOptions, HelpAndUsageErrors) {
    struct OptionCase {
        const char* args;
        int status;
        bool usage_on_stdout;
        bool usage_on_stderr;
    };
    const OptionCase cases[] = {
        {"--help", 0, true, false},
        {"-h", 0, true, false},
        {"--bogus", 2, false, true},
        {"--window extra", 2, false, true},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out, err;
        int status = run(quoted(INTRO_PROGRAM) + " " + c.args + " 2>/dev/null", &out);
        run(quoted(INTRO_PROGRAM) + " " + c.args + " 2>&1 >/dev/null", &err);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out.find("usage: intro") != std::string::npos, c.usage_on_stdout) << out;
        EXPECT_EQ(err.find("usage: intro") != std::string::npos, c.usage_on_stderr) << err;
    }
}

}  // namespace
