// Runs the intro as a child process through the shell and decodes its pictures with ffmpeg.
// SPDX-License-Identifier: Zlib
#include "tests/support/run_helpers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace {

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    return result + "'";
}

int exit_status(int raw) {
    if (raw == -1 || !WIFEXITED(raw)) return -1;
    return WEXITSTATUS(raw);
}

// For sanitizer builds of the intro. It keeps its window, context and the system's GL driver until the process
// ends, and SDL unloads that driver at exit, so the leak check would only report allocations it cannot place;
// every other check stays on. A preloaded test library comes before the sanitizer's runtime, which is allowed.
std::string sanitizer_options() {
    const char* given = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (given && *given ? std::string(given) + ":" : "") +
           "detect_leaks=0:verify_asan_link_order=0";
}

}  // namespace

RunResult run_intro(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    const std::string folder = fresh_folder();
    std::string command = "env " + quoted(sanitizer_options());
    for (const std::string& setting : environment) command += " " + quoted(setting);
    command += " " + quoted(INTRO_PROGRAM);
    for (const std::string& arg : args) command += " " + quoted(arg);
    command += " </dev/null >" + quoted(folder + "/out") + " 2>" + quoted(folder + "/err");
    RunResult result;
    result.status = exit_status(std::system(command.c_str()));
    result.out = read_file(folder + "/out");
    result.err = read_file(folder + "/err");
    return result;
}

RunResult run_shell(const std::string& command) {
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    result.status = exit_status(pclose(pipe));
    return result;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

namespace {

// Removes the folders a test made once it has passed; a failing test's folders stay for inspection (their
// paths are in its messages). Without this every run would leave its videos and pictures behind.
class RemoveFoldersOfPassedTests : public ::testing::EmptyTestEventListener {
public:
    void add(const std::string& folder) { folders_.push_back(folder); }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (test.result() != nullptr && !test.result()->Failed()) {
            for (const std::string& folder : folders_) {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        }
        folders_.clear();
    }

private:
    std::vector<std::string> folders_;
};

// The listener, registered with the test runner the first time a test asks for a folder (the runner owns it).
RemoveFoldersOfPassedTests& folder_cleanup() {
    static RemoveFoldersOfPassedTests* cleanup = [] {
        auto* listener = new RemoveFoldersOfPassedTests;
        ::testing::UnitTest::GetInstance()->listeners().Append(listener);
        return listener;
    }();
    return *cleanup;
}

}  // namespace

std::string fresh_folder() {
    static int serial = 0;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "capture-test-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    if (test) {
        // A parameterised test's name holds a '/', which would make the folder a subfolder of another.
        std::string test_name = test->name();
        for (char& c : test_name) {
            if (c == '/') c = '-';
        }
        name += "-" + test_name;
    }
    std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (test) folder_cleanup().add(folder.string());
    return folder.string();
}

Picture read_png(const std::string& path) {
    Picture picture;
    RunResult size =
        run_shell("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 " + quoted(path));
    if (size.status != 0 || std::sscanf(size.out.c_str(), "%d,%d", &picture.width, &picture.height) != 2)
        return Picture{};
    RunResult pixels = run_shell("ffmpeg -v error -i " + quoted(path) + " -f rawvideo -pix_fmt rgb24 -");
    if (pixels.status != 0 || pixels.out.size() != static_cast<size_t>(picture.width) * picture.height * 3)
        return Picture{};
    picture.rgb.assign(pixels.out.begin(), pixels.out.end());
    return picture;
}
