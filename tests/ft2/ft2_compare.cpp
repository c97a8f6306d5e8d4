// ft2_compare: renders the FT2 behaviour cases with qxm and with libopenmpt and reports, case by case, whether
// they agree row by row. Exits 1 when a case expected to match does not.
// SPDX-License-Identifier: Zlib
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ft2/cases.h"
#include "tests/ft2/compare.h"

namespace {

using namespace ft2check;

// Builds each selected case's module in memory, renders it with the reference player and then with
// qxm, and compares the two row by row. The reference comes first because the length of its pass
// is handed to the qxm render. Options and case names are checked before the first render, and a
// bad one ends the program with status 2. Results are printed as they come, while the names of
// failed cases and of pending ones that match are collected for the summary.
const char usage[] =
    "usage: ft2_compare [--rows] [--list] [--playback ft2|intro] [--write DIR] [CASE|GROUP ...]\n"
    "Renders each case (all when none is named) with qxm and libopenmpt and compares them row by row.\n"
    "  --rows      print every row: the row each played, both levels in dB and their difference\n"
    "  --list      list the cases, their groups and states, and render nothing\n"
    "  --playback  the qxm playback to compare (default: ft2)\n"
    "  --write DIR write each case's module to DIR/CASE.xm\n"
    "Expected cases that differ fail (exit 1); pending cases are rendered and reported as SKIP.\n";

// The defaults describe a run without arguments: no selectors means every case, and an empty
// write_dir means no modules are written.
struct Options {
    bool rows = false;
    bool list = false;
    std::string playback = "ft2";
    std::string write_dir;
    std::vector<std::string> selectors;
};

// Names and groups are compared exactly, case included. One hit is enough, so a case named both by
// itself and through its group still runs once.
bool selected(const Case& c, const Options& o) {
    if (o.selectors.empty()) return true;
    for (const std::string& s : o.selectors)
        if (s == c.name || s == c.group) return true;
    return false;
}

// The table follows the reference's rows. Where qxm has no counterpart, its position and start
// stay "-".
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
            // The sign is printed even when positive: a row starting at frame 48010 against the
            // reference's 48000 shows +10.
            std::snprintf(start, sizeof start, "%+lld", static_cast<long long>(r.ours.first_frame - r.reference.first_frame));
        }
        char reference[16];
        std::snprintf(reference, sizeof reference, "%d:%d", r.reference.order, r.reference.row);
        // Position and level are judged separately, so a row can carry either mark, both or none.
        const char* mark = r.row_differs ? (r.level_differs ? "ROW LEVEL" : "ROW") : (r.level_differs ? "LEVEL" : "");
        // The difference is ours minus the reference, so a positive value means qxm is louder.
        // Rows left out of the comparison still show their numbers, tagged "(quiet)".
        std::printf("  %4zu  %-9s %-9s %8lld %6s %9.2f %9.2f %7.2f %s%s\n", i, reference, ours,
                    static_cast<long long>(r.reference.first_frame), start, r.reference_db, r.ours_db,
                    r.ours_db - r.reference_db, r.compared ? "" : "(quiet) ", mark);
    }
}

// One line on how a differing case differs.
std::string describe(const Comparison& cmp) {
    char text[256];
    // The negative test has to come before the cast, which would turn -1 into a huge index.
    // Without a usable failing row, the text below falls back to the pass lengths and the count of
    // extra rows.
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
        // An option that takes a value consumes the next argument through ++i. Given last, without
        // its value, it matches neither of those branches, reaches the test for a leading '-' and
        // ends in the usage text with status 2.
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
        else
            o.selectors.push_back(a);
    }
    // Without this check a misspelt name would select nothing, and the run would end with no
    // failures and status 0.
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
        // The same bytes go to both renderers and to the file --write makes, so a written module
        // is exactly what was compared.
        const std::vector<uint8_t> file = xm::build(c.build());
        if (!o.write_dir.empty()) {
            std::ofstream out(o.write_dir + "/" + c.name + ".xm", std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        }
        const Render reference = render_reference(file);
        // Rendered only when the reference succeeded, since its pass length is needed; otherwise
        // an empty Render takes its place and the reference's error is reported.
        const Render ours = reference.error.empty() ? render_ours(file, o.playback, reference.pass_frames) : Render{};
        std::string outcome;
        bool matches = false;
        Comparison cmp;
        // A render error counts as a mismatch with the error as its explanation. No comparison is
        // made then, so cmp has no rows and --rows prints nothing for the case.
        if (!reference.error.empty() || !ours.error.empty()) {
            outcome = reference.error.empty() ? ours.error : reference.error;
        } else {
            cmp = compare(reference, ours);
            matches = cmp.matches();
            outcome = matches ? "" : describe(cmp);
        }
        // Tested before the result, so that a pending case is counted as skipped whether it
        // matches or not and cannot fail the run.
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
    // Listing renders nothing, so the totals would all be zero.
    if (o.list) return 0;
    std::printf("%d passed, %d failed, %d skipped (pending), playback %s\n", passed, failed, skipped,
                o.playback.c_str());
    for (const std::string& name : failures) std::printf("  failed: %s\n", name.c_str());
    for (const std::string& name : now_matching) std::printf("  pending but matching now: %s\n", name.c_str());
    // Skipped cases do not affect the status, even those that match by now; they are only named
    // above.
    return failed > 0 ? 1 : 0;
}
