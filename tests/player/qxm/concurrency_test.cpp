// Contexts rendered at the same time on several threads give the same samples as one after another.
// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "player/qxm.h"
#include "tests/player/qxm/modules.h"

namespace {

// Renders each module and rate pair twice, first one after another and then with one thread per
// job, and requires identical samples. Every render opens and closes its own context, so jobs
// share only the module bytes. The module list is built before any thread starts.
struct Job {
    const TestModule* module;
    int32_t rate;
};

std::vector<int16_t> render_job(const Job& job, int32_t seconds) {
    qxm_context* context = qxm_open_memory(job.module->bytes.data(), job.module->bytes.size(), job.rate, nullptr);
    if (context == nullptr) return {};
    const int32_t frames = job.rate * seconds;
    std::vector<int16_t> out(2 * static_cast<size_t>(frames));
    for (int32_t done = 0; done < frames;) {
        // The last piece may be shorter: 6 seconds at 44100 is 264600 frames, 88 calls of 3000 and
        // one of 600.
        const int32_t want = std::min(3000, frames - done);
        if (qxm_render_s16(context, out.data() + 2 * done, want) != want) break;
        done += want;
    }
    qxm_close(context);
    return out;
}

void expect_concurrent_equals_sequential(const std::vector<Job>& jobs, int32_t seconds) {
    std::vector<std::vector<int16_t>> sequential;
    for (const Job& job : jobs) sequential.push_back(render_job(job, seconds));
    // Sized before the threads start, so each assigns its own element and the outer vector never
    // reallocates under them.
    std::vector<std::vector<int16_t>> concurrent(jobs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < jobs.size(); ++i)
        threads.emplace_back([&, i] { concurrent[i] = render_job(jobs[i], seconds); });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(jobs[i].module->name + " at " + std::to_string(jobs[i].rate));
        // A failed open gives an empty vector in both runs, which would compare equal, so it is
        // ruled out first.
        ASSERT_FALSE(sequential[i].empty());
        EXPECT_TRUE(concurrent[i] == sequential[i]);
    }
}

TEST(QxmThreads, TwoModulesOnTwoThreads) {
    const std::vector<TestModule>& modules = test_modules();
    expect_concurrent_equals_sequential({{&modules[0], 44100}, {&modules[1], 44100}}, 6);
}

TEST(QxmThreads, EightRendersOnEightThreads) {
    const std::vector<TestModule>& modules = test_modules();
    std::vector<Job> jobs;
    for (int32_t rate : {44100, 32000})
        for (const TestModule& m : modules) jobs.push_back({&m, rate});
    // Four modules at two rates; adding one to test_modules() changes this count.
    ASSERT_EQ(jobs.size(), 8u);
    expect_concurrent_equals_sequential(jobs, 4);
}

}  // namespace
