// ft2_compare: renders the FT2 behaviour cases with qxm and with libopenmpt and reports, case by case, whether
// they agree row by row. Exits 1 when a case expected to match does not. XM files named on the command line
// are measured the same way and summed up, without a verdict: real songs show how close the playback is.
// SPDX-License-Identifier: Zlib
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/player/ft2/cases.h"
#include "tests/player/ft2/compare.h"

namespace {

using namespace ft2check;

const char usage[] =
    "usage: ft2_compare [--rows] [--list] [--playback ft2|intro] [--write DIR] [CASE|GROUP|FILE.xm ...]\n"
    "Renders each case (all when none is named) with qxm and libopenmpt and compares them row by row.\n"
    "A FILE.xm is compared over one pass (at most 120 s) and counted: rows more than 1 and 3 dB apart.\n"
    "  --rows      print every row: the row each played, both levels in dB and their difference\n"
    "  --list      list the cases, their groups and states, and render nothing\n"
    "  --playback  the qxm playback to compare (default: ft2)\n"
    "  --write DIR write each case's module to DIR/CASE.xm\n"
    "Expected cases that differ fail (exit 1); pending cases are rendered and reported as SKIP.\n";

struct Options {
    bool rows = false;
    bool list = false;
    std::string playback = "ft2";
    std::string write_dir;
    std::vector<std::string> selectors;
    std::vector<std::string> songs;  // XM files to measure
};

// Rows of a song whose levels lie more than these apart are counted; only rows within window_db of the
// loudest count.
constexpr double audible_db = 1.0;
constexpr double clear_db = 3.0;

bool read_file(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void print_rows(const Comparison& cmp);

// Measures one song: how many compared rows differ by more than 1 and 3 dB, and how many are out of place.
// Returns false when a player refuses it.
bool measure_song(const std::string& path, const Options& o) {
    std::vector<uint8_t> file;
    if (!read_file(path, file)) return std::fprintf(stderr, "ft2_compare: %s: cannot read\n", path.c_str()), false;
    const Render reference = render_reference(file);
    const Render ours = reference.error.empty() ? render_ours(file, o.playback, reference.pass_frames) : Render{};
    if (!reference.error.empty() || !ours.error.empty()) {
        std::printf("SONG %s: %s\n", path.c_str(), (reference.error.empty() ? ours.error : reference.error).c_str());
        return false;
    }
    const Comparison cmp = compare(reference, ours);
    // libopenmpt mixes a file it does not take for FT2's own (another tracker's name in its header) at another
    // level and pan law, so besides the plain differences the rows are also counted after taking away the
    // median difference: what is left is how the song's shape differs.
    std::vector<double> differences;
    for (const RowResult& r : cmp.rows)
        if (r.compared) differences.push_back(r.ours_db - r.reference_db);
    double offset = 0.0;
    if (!differences.empty()) {
        std::vector<double> sorted = differences;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        offset = sorted[sorted.size() / 2];
    }
    int audible = 0, clear = 0, shape_audible = 0, shape_clear = 0;
    for (const double d : differences) {
        audible += std::fabs(d) > audible_db;
        clear += std::fabs(d) > clear_db;
        shape_audible += std::fabs(d - offset) > audible_db;
        shape_clear += std::fabs(d - offset) > clear_db;
    }
    std::printf(
        "SONG %s: %zu rows, %zu compared, %d over %.0f dB, %d over %.0f dB; median difference %+.2f dB, "
        "without it %d over %.0f dB, %d over %.0f dB; %d out of place; one pass ours %lld frames, ref %lld\n",
        path.c_str(), cmp.rows.size(), differences.size(), audible, audible_db, clear, clear_db, offset, shape_audible,
        audible_db, shape_clear, clear_db, cmp.row_failures, static_cast<long long>(cmp.ours_pass_frames),
        static_cast<long long>(cmp.reference_frames));
    if (o.rows) print_rows(cmp);
    return true;
}

bool selected(const Case& c, const Options& o) {
    if (o.selectors.empty()) return true;
    for (const std::string& s : o.selectors)
        if (s == c.name || s == c.group) return true;
    return false;
}

void print_rows(const Comparison& cmp) {
    std::printf("  one pass: ref %lld frames, ours %lld\n", static_cast<long long>(cmp.reference_frames),
                static_cast<long long>(cmp.ours_pass_frames));
    std::printf("  %4s  %-9s %-9s %8s %6s %9s %9s %7s\n", "#", "ref", "ours", "frame", "start", "ref dB", "ours dB",
                "diff");
    for (size_t i = 0; i < cmp.rows.size(); ++i) {
        const RowResult& r = cmp.rows[i];
        char ours[16] = "-";
        char start[24] = "-";  // where ours starts the row, in frames from the reference's start
        if (r.ours_present) {
            std::snprintf(ours, sizeof ours, "%d:%d", r.ours.order, r.ours.row);
            std::snprintf(start, sizeof start, "%+lld",
                          static_cast<long long>(r.ours.first_frame - r.reference.first_frame));
        }
        char reference[16];
        std::snprintf(reference, sizeof reference, "%d:%d", r.reference.order, r.reference.row);
        const char* mark = r.row_differs ? (r.level_differs ? "ROW LEVEL" : "ROW") : (r.level_differs ? "LEVEL" : "");
        std::printf("  %4zu  %-9s %-9s %8lld %6s %9.2f %9.2f %7.2f %s%s\n", i, reference, ours,
                    static_cast<long long>(r.reference.first_frame), start, r.reference_db, r.ours_db,
                    r.ours_db - r.reference_db, r.compared ? "" : "(quiet) ", mark);
    }
}

// One line on how a differing case differs.
std::string describe(const Comparison& cmp) {
    char text[256];
    if (cmp.first_failure >= 0 && static_cast<size_t>(cmp.first_failure) < cmp.rows.size()) {
        const RowResult& r = cmp.rows[static_cast<size_t>(cmp.first_failure)];
        char ours[32] = "none";
        if (r.ours_present) std::snprintf(ours, sizeof ours, "%d:%d", r.ours.order, r.ours.row);
        std::snprintf(text, sizeof text,
                      "first at #%d (ref %d:%d, ours %s): ours %.2f dB, ref %.2f dB; %d rows over %.0f dB, %d rows "
                      "out of place, largest %.2f dB",
                      cmp.first_failure, r.reference.order, r.reference.row, ours, r.ours_db, r.reference_db,
                      cmp.level_failures, tolerance_db, cmp.row_failures, cmp.largest_difference_db);
        return text;
    }
    std::snprintf(text, sizeof text, "one pass: ours %lld frames, ref %lld; ours plays %d more rows",
                  static_cast<long long>(cmp.ours_pass_frames), static_cast<long long>(cmp.reference_frames),
                  cmp.extra_rows_ours);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rows")
            o.rows = true;
        else if (a == "--list")
            o.list = true;
        else if (a == "--playback" && i + 1 < argc)
            o.playback = argv[++i];
        else if (a == "--write" && i + 1 < argc)
            o.write_dir = argv[++i];
        else if (a == "-h" || a == "--help")
            return std::fputs(usage, stdout), 0;
        else if (!a.empty() && a[0] == '-')
            return std::fputs(usage, stderr), 2;
        else if (a.size() > 3 && (a.compare(a.size() - 3, 3, ".xm") == 0 || a.compare(a.size() - 3, 3, ".XM") == 0))
            o.songs.push_back(a);
        else
            o.selectors.push_back(a);
    }
    if (!o.songs.empty()) {
        // Real songs are measured, not judged: the exit status says only whether every file could be read.
        bool all = true;
        for (const std::string& song : o.songs) all = measure_song(song, o) && all;
        if (o.selectors.empty()) return all ? 0 : 1;
    }
    for (const std::string& s : o.selectors) {
        bool known = false;
        for (const Case& c : cases()) known = known || s == c.name || s == c.group;
        if (!known) return std::fprintf(stderr, "ft2_compare: no case or group named %s\n", s.c_str()), 2;
    }

    int passed = 0, failed = 0, skipped = 0;
    std::vector<std::string> failures, now_matching;
    for (const Case& c : cases()) {
        if (!selected(c, o)) continue;
        if (o.list) {
            std::printf("%-26s %-11s %s%s%s\n", c.name, c.group, c.shows, c.pending ? " -- pending: " : "",
                        c.pending ? c.pending : "");
            continue;
        }
        const std::vector<uint8_t> file = xm::build(c.build());
        if (!o.write_dir.empty()) {
            std::ofstream out(o.write_dir + "/" + c.name + ".xm", std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        }
        const Render reference = render_reference(file);
        const Render ours = reference.error.empty() ? render_ours(file, o.playback, reference.pass_frames) : Render{};
        std::string outcome;
        bool matches = false;
        Comparison cmp;
        if (!reference.error.empty() || !ours.error.empty()) {
            outcome = reference.error.empty() ? ours.error : reference.error;
        } else {
            cmp = compare(reference, ours);
            matches = cmp.matches();
            outcome = matches ? "" : describe(cmp);
        }
        if (c.pending) {
            ++skipped;
            std::printf("SKIP %s (%s) pending: %s%s%s\n", c.name, c.group, c.pending,
                        matches ? "; it matches now" : "; ", matches ? "" : outcome.c_str());
            if (matches) now_matching.push_back(c.name);
        } else if (matches) {
            ++passed;
            std::printf("PASS %s (%s) %s; %zu rows, largest %.2f dB\n", c.name, c.group, c.shows, cmp.rows.size(),
                        cmp.largest_difference_db);
        } else {
            ++failed;
            failures.push_back(c.name);
            std::printf("FAIL %s (%s) %s: %s\n", c.name, c.group, c.shows, outcome.c_str());
        }
        if (o.rows && !cmp.rows.empty()) print_rows(cmp);
    }
    if (o.list) return 0;
    std::printf("%d passed, %d failed, %d skipped (pending), playback %s\n", passed, failed, skipped,
                o.playback.c_str());
    for (const std::string& name : failures) std::printf("  failed: %s\n", name.c_str());
    for (const std::string& name : now_matching) std::printf("  pending but matching now: %s\n", name.c_str());
    return failed > 0 ? 1 : 0;
}
