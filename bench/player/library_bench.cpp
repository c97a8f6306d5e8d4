// CPU time of the render calls alone: qxm against libxmp and libopenmpt (where built with them) on the same modules.
// Usage: library_bench [-s SECONDS] [-r ROUNDS] [-p scalar|sse2|avx2|avx512] [-l LIBRARY]... MODULE...
// Every library renders the first SECONDS (default 60) of each module as 16-bit stereo at 44100 Hz with linear
// interpolation, looping where the song ends, in blocks of 4096 frames. Only the render calls are timed (the
// thread's CPU time); loading is not. The libraries alternate module by module, their order turning each time,
// for ROUNDS rounds (default 5); the minimum and median of each library's total over the modules are printed.
// -p picks qxm's vector path (default: the widest the CPU runs); -l times only the libraries named (for profiling).
// SPDX-License-Identifier: Zlib
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/mix_kernels.h"
#include "player/qxm.h"
#ifdef HAVE_LIBXMP
#include <xmp.h>
#endif
#ifdef HAVE_LIBOPENMPT
#include <libopenmpt/libopenmpt.h>
#endif

namespace {

constexpr int32_t rate = 44100;
constexpr int32_t block_frames = 4096;

double thread_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The CPU's model name, family and model, from /proc/cpuinfo.
std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    std::string line, name, family, model;
    auto value = [](const std::string& l) { return l.substr(l.find(':') + 2); };
    while (std::getline(in, line) && (name.empty() || family.empty() || model.empty())) {
        if (line.rfind("model name", 0) == 0)
            name = value(line);
        else if (line.rfind("cpu family", 0) == 0)
            family = value(line);
        else if (line.rfind("model\t", 0) == 0)
            model = value(line);
    }
    return name + " (family " + family + ", model " + model + ")";
}

// Renders frames frames of a loaded module; returns the CPU seconds of the render calls, or a negative value when
// the library cannot open the module. sink collects a byte of every block so that nothing is optimised away.
struct Library {
    const char* name;
    double (*render)(const std::vector<char>& file, int64_t frames, uint32_t& sink);
};

double render_qxm(const std::vector<char>& file, int64_t frames, uint32_t& sink) {
    qxm_error error;
    qxm_context* context = qxm_open_memory(file.data(), file.size(), rate, &error);
    if (context == nullptr) return -1;
    std::vector<int16_t> block(2 * block_frames);
    const double start = thread_cpu_seconds();
    for (int64_t done = 0; done < frames; done += block_frames) {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(block_frames, frames - done));
        qxm_render_s16(context, block.data(), want);
        sink += static_cast<uint16_t>(block[0]);
    }
    const double seconds = thread_cpu_seconds() - start;
    qxm_close(context);
    return seconds;
}

#ifdef HAVE_LIBXMP
double render_libxmp(const std::vector<char>& file, int64_t frames, uint32_t& sink) {
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, file.data(), static_cast<long>(file.size())) != 0) {
        xmp_free_context(context);
        return -1;
    }
    xmp_start_player(context, rate, 0);
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    std::vector<int16_t> block(2 * block_frames);
    const double start = thread_cpu_seconds();
    for (int64_t done = 0; done < frames; done += block_frames) {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(block_frames, frames - done));
        xmp_play_buffer(context, block.data(), want * 4, 0);  // loop 0: the song loops where it ends
        sink += static_cast<uint16_t>(block[0]);
    }
    const double seconds = thread_cpu_seconds() - start;
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return seconds;
}
#endif

#ifdef HAVE_LIBOPENMPT
double render_libopenmpt(const std::vector<char>& file, int64_t frames, uint32_t& sink) {
    openmpt_module* module = openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr, nullptr,
                                                                nullptr, nullptr, nullptr, nullptr);
    if (module == nullptr) return -1;
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);  // linear
    openmpt_module_ctl_set_integer(module, "dither", 0);
    openmpt_module_set_repeat_count(module, -1);
    std::vector<int16_t> block(2 * block_frames);
    const double start = thread_cpu_seconds();
    for (int64_t done = 0; done < frames; done += block_frames) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(block_frames, frames - done));
        openmpt_module_read_interleaved_stereo(module, rate, want, block.data());
        sink += static_cast<uint16_t>(block[0]);
    }
    const double seconds = thread_cpu_seconds() - start;
    openmpt_module_destroy(module);
    return seconds;
}
#endif

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int usage() {
    fprintf(stderr,
            "usage: library_bench [-s SECONDS] [-r ROUNDS] [-p scalar|sse2|avx2|avx512] [-l LIBRARY]... MODULE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    int rounds = 5;
    std::vector<std::string> paths;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "-s" || arg == "-r" || arg == "-p" || arg == "-l") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "-l") only.push_back(value);
            if (arg == "-s") seconds = std::atof(value.c_str());
            if (arg == "-r") rounds = std::atoi(value.c_str());
            if (arg == "-p") {
                bool found = false;
                for (int path = 0; path < qxm::MIX_PATH_COUNT && !found; ++path) {
                    const qxm::MixKernels* kernels = qxm::mix_kernels_for(static_cast<qxm::MixPath>(path));
                    if (kernels != nullptr && value == kernels->name)
                        found = qxm::select_mix_path(static_cast<qxm::MixPath>(path));
                }
                if (!found) {
                    fprintf(stderr, "library_bench: no %s form on this CPU\n", value.c_str());
                    return 2;
                }
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty() || seconds <= 0 || rounds < 1) return usage();

    std::vector<std::vector<char>> files;
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            fprintf(stderr, "library_bench: cannot read %s\n", path.c_str());
            return 1;
        }
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::vector<Library> libraries = {{"qxm", render_qxm}};
#ifdef HAVE_LIBXMP
    libraries.push_back({"libxmp", render_libxmp});
#endif
#ifdef HAVE_LIBOPENMPT
    libraries.push_back({"libopenmpt", render_libopenmpt});
#endif
    if (!only.empty()) {
        libraries.erase(
            std::remove_if(libraries.begin(), libraries.end(),
                           [&](const Library& l) { return std::find(only.begin(), only.end(), l.name) == only.end(); }),
            libraries.end());
        if (libraries.empty()) return usage();
    }
    printf("CPU          %s\n", cpu_model().c_str());
    printf("qxm          vector path %s\n", qxm::mix_kernels().name);
#ifndef HAVE_LIBXMP
    printf("libxmp       not built in (install libxmp-dev and configure again)\n");
#endif
#ifndef HAVE_LIBOPENMPT
    printf("libopenmpt   not built in (install libopenmpt-dev and configure again)\n");
#endif
    printf("%zu modules, %g s each at %d Hz, linear interpolation, render calls only, %d rounds\n", files.size(),
           seconds, rate, rounds);

    const int64_t frames = static_cast<int64_t>(seconds * rate);
    const size_t count = libraries.size();
    std::vector<std::vector<double>> totals(count, std::vector<double>(static_cast<size_t>(rounds), 0.0));
    std::vector<bool> opened(count, true);
    uint32_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        for (size_t m = 0; m < files.size(); ++m) {
            for (size_t k = 0; k < count; ++k) {
                const size_t l = (k + m + static_cast<size_t>(round)) % count;
                const double used = libraries[l].render(files[m], frames, sink);
                if (used < 0) {
                    if (round == 0) fprintf(stderr, "%s cannot open %s\n", libraries[l].name, paths[m].c_str());
                    opened[l] = false;
                } else {
                    totals[l][static_cast<size_t>(round)] += used;
                }
            }
        }
    }
    const double reference = median(totals[0]);
    printf("%-12s %9s %9s %9s\n", "library", "min s", "median s", "x qxm");
    for (size_t l = 0; l < count; ++l) {
        const double mid = median(totals[l]);
        printf("%-12s %9.3f %9.3f %9.2f%s\n", libraries[l].name, *std::min_element(totals[l].begin(), totals[l].end()),
               mid, mid / reference, opened[l] ? "" : "  (some modules failed to open)");
    }
    return sink == 0xFFFFFFFFu ? 1 : 0;
}
