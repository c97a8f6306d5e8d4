// Batch rendering speed: the same set of modules rendered through the qxm interface on 1 thread and on N
// threads (default: one per core), printing the wall-clock times and the speed-up.
// Usage: batch_bench [THREADS] [SECONDS_PER_MODULE]
// SPDX-License-Identifier: Zlib
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "assets/assets.h"
#include "player/qxm.h"
#include "tests/support/fixture_song.h"

namespace {

struct Module {
    const char* name;
    std::vector<uint8_t> bytes;
};

// Renders seconds of every module once, on threads threads taking modules in turn; returns wall seconds.
double render_all(const std::vector<Module>& modules, int threads, int seconds) {
    std::atomic<size_t> next{0};
    std::atomic<int64_t> checksum{0};
    auto worker = [&] {
        std::vector<int16_t> buffer(2 * 4096);
        for (size_t i; (i = next++) < modules.size();) {
            qxm_context* context = qxm_open_memory(modules[i].bytes.data(), modules[i].bytes.size(), 44100, nullptr);
            if (context == nullptr) std::abort();
            int64_t sum = 0;
            for (int64_t done = 0; done < 44100LL * seconds; done += 4096) {
                qxm_render_s16(context, buffer.data(), 4096);
                sum += buffer[0];
            }
            checksum += sum;
            qxm_close(context);
        }
    };
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : cores;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    // Four modules, each four times: 16 renders, enough to keep 8 threads busy to the end.
    std::vector<Module> modules;
    for (int copy = 0; copy < 4; ++copy) {
        modules.push_back({"quendarel", std::vector<uint8_t>(module_data, module_data + module_data_size)});
        modules.push_back({"every_command_linear", fixture::build_file(fixture::every_command_song(true))});
        modules.push_back({"every_command_amiga", fixture::build_file(fixture::every_command_song(false))});
        modules.push_back({"quendarel", std::vector<uint8_t>(module_data, module_data + module_data_size)});
    }
    const double one = render_all(modules, 1, seconds);
    const double many = render_all(modules, threads, seconds);
    const double audio = static_cast<double>(modules.size()) * seconds;
    std::printf("%zu renders of %d s: 1 thread %.2f s (%.0f x real time), %d threads %.2f s (%.0f x real time)\n",
                modules.size(), seconds, one, audio / one, threads, many, audio / many);
    std::printf("speed-up on %d threads: %.2f\n", threads, one / many);
    return 0;
}
