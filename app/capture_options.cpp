// Capture options on the command line: their values checked, and a one-line reason for each refusal.
// SPDX-License-Identifier: Zlib
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/capture.h"

namespace {

// Six hours: the longest capture whose audio still fits a WAV file (4 GiB of data).
constexpr double max_seconds = 6.0 * 60.0 * 60.0;
constexpr int32_t max_fps = 240;

// The whole text must be one number from 0 to max_seconds, and *seconds is written only on
// success. Zero passes because --at may ask for the very first moment; --seconds refuses it
// separately.
bool parse_seconds(const char* text, double* seconds) {
    // For empty text strtod leaves end at the terminator, so without this test "" would pass as
    // 0.0.
    if (!*text) return false;
    char* end = nullptr;
    // strtod sets errno on overflow but does not clear it, so an older error would refuse a good
    // number.
    errno = 0;
    double value = std::strtod(text, &end);
    // strtod also reads "nan", for which both range comparisons are false; isfinite is what
    // refuses it.
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > max_seconds) return false;
    *seconds = value;
    return true;
}

// A decimal number from text up to the character stop, without sign; *rest points at stop.
bool parse_int(const char* text, char stop, int32_t low, int32_t high, int32_t* result, const char** rest) {
    // strtol would skip leading spaces and accept a sign; asking for a digit first rules out both,
    // and empty text.
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    // The range is tested while the value is still a long, so the cast below loses nothing.
    if (errno != 0 || *end != stop || value < low || value > high) return false;
    *result = static_cast<int32_t>(value);
    if (rest) *rest = end;
    return true;
}

// WxH with both sides even and within [CAPTURE_MIN_SIDE, CAPTURE_MAX_SIDE]; empty when it is, else why not.
std::string parse_size(const char* text, int32_t* width, int32_t* height) {
    int32_t w = 0;
    int32_t h = 0;
    const char* rest = nullptr;
    // Parsed with a generous bound first, so an over-large side is told as such rather than as bad text.
    const int32_t huge = 1 << 30;
    // For "1920x1080" the first call stops at the x with w = 1920, and rest + 1 is "1080", which
    // must run to the end of the text. The second call runs only if the first succeeded, so rest
    // is set by then.
    if (!parse_int(text, 'x', 0, huge, &w, &rest) || !parse_int(rest + 1, '\0', 0, huge, &h, nullptr))
        return "expected WIDTHxHEIGHT, such as 1920x1080";
    if (w < CAPTURE_MIN_SIDE || h < CAPTURE_MIN_SIDE)
        return "the height and width must be at least " + std::to_string(CAPTURE_MIN_SIDE);
    if (w > CAPTURE_MAX_SIDE || h > CAPTURE_MAX_SIDE)
        return "the height and width must be at most " + std::to_string(CAPTURE_MAX_SIDE);
    if (w % 2 != 0 || h % 2 != 0) return "the height and width must be even";
    *width = w;
    *height = h;
    return "";
}

// Keeps the order and any duplicates as given. *times is replaced only when every item parses, so
// a refused list leaves it unchanged.
bool parse_times(const char* text, std::vector<double>* times) {
    std::vector<double> parsed;
    std::string list(text);
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        // "0.5,13,16" has commas at 3 and 6, giving "0.5", "13" and "16". A trailing or doubled
        // comma gives an empty item, which parse_seconds refuses.
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double seconds = 0.0;
        if (!parse_seconds(item.c_str(), &seconds)) return false;
        parsed.push_back(seconds);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    *times = parsed;
    return true;
}

int refuse(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
    return -1;
}

}  // namespace

// Returns how many arguments were used: 2 for an option and its value, 0 when argv[i] is not a
// capture option, -1 when refused. A repeated option overwrites its earlier value.
int take_capture_option(int argc, const char* const* argv, int i, CaptureRequest& request, std::string* reason) {
    const char* name = argv[i];
    const bool known = std::strcmp(name, "--capture") == 0 || std::strcmp(name, "--frames") == 0 ||
                       std::strcmp(name, "--seconds") == 0 || std::strcmp(name, "--fps") == 0 ||
                       std::strcmp(name, "--size") == 0 || std::strcmp(name, "--at") == 0;
    if (!known) return 0;
    if (i + 1 >= argc) return refuse(reason, std::string(name) + ": the value is missing");
    const char* value = argv[i + 1];
    const std::string shown = std::string(name) + " " + value + ": ";
    if (std::strcmp(name, "--capture") == 0 || std::strcmp(name, "--frames") == 0) {
        if (!*value) return refuse(reason, std::string(name) + ": the name is empty");
        // Only two names reach this line, and their first letter after the dashes tells them
        // apart.
        const CaptureRequest::Mode mode = name[2] == 'c' ? CaptureRequest::VIDEO : CaptureRequest::PICTURES;
        // Both modes at once cannot be honoured; capture_request_complete refuses it.
        if (request.mode != CaptureRequest::NONE && request.mode != mode) request.both_modes = true;
        request.mode = mode;
        request.output = value;
        return 2;
    }
    // Lets capture_request_problem refuse these options when no mode was given; the mode may still
    // follow later on the command line.
    request.settings_given = true;
    if (std::strcmp(name, "--seconds") == 0) {
        double seconds = 0.0;
        if (!parse_seconds(value, &seconds) || seconds <= 0.0)
            return refuse(reason, shown + "expected a number of seconds above 0 and at most 21600 (6 hours)");
        request.seconds = seconds;
    } else if (std::strcmp(name, "--fps") == 0) {
        if (!parse_int(value, '\0', 1, max_fps, &request.fps, nullptr))
            return refuse(reason, shown + "expected a whole number from 1 to " + std::to_string(max_fps));
    } else if (std::strcmp(name, "--size") == 0) {
        const std::string problem = parse_size(value, &request.width, &request.height);
        if (!problem.empty()) return refuse(reason, shown + problem);
    } else if (!parse_times(value, &request.at)) {
        return refuse(reason, shown + "expected seconds from 0 to 21600 separated by commas, such as 0.5,13,16");
    }
    return 2;
}

// Judges the request as a whole, so call it once all options are taken. both_modes is tested first
// because mode holds only the last one given.
std::string capture_request_problem(const CaptureRequest& request) {
    if (request.both_modes) return "--capture and --frames cannot be used together";
    switch (request.mode) {
        case CaptureRequest::NONE:
            if (request.settings_given) return "--seconds, --fps, --size and --at need --capture or --frames";
            return "";
        case CaptureRequest::VIDEO:
            if (!request.at.empty()) return "--at picks pictures for --frames; a video takes --seconds";
            return "";
        case CaptureRequest::PICTURES:
            if (request.at.empty()) return "--frames needs --at with the seconds to picture";
            return "";
    }
    return "";
}

bool capture_request_complete(const CaptureRequest& request) {
    if (!capture_request_problem(request).empty()) return false;
    return request.mode == CaptureRequest::NONE || !request.output.empty();
}

// Tries the full width first, then falls back to the full height. For 1920 x 1080 the height would
// be 1440, too tall, so the area becomes 1440 x 1080 at x = 240, y = 0.
PictureArea centred_4_3_area(int32_t width, int32_t height) {
    // 64 bits keep the multiplications by 3 and 4 from overflowing for large sides.
    int64_t area_width = width;
    int64_t area_height = area_width * 3 / 4;
    if (area_height > height) {
        area_height = height;
        area_width = area_height * 4 / 3;
    }
    return {static_cast<int32_t>((width - area_width) / 2), static_cast<int32_t>((height - area_height) / 2),
            static_cast<int32_t>(area_width), static_cast<int32_t>(area_height)};
}
