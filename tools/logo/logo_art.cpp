// Draws the logo: letter shapes at 4x4 samples per pixel, a signed distance field, chrome shading with a bevel,
// an extruded side, an outline, and finally a 255-colour palette chosen by median cut.
// SPDX-License-Identifier: Zlib
#include "tools/logo/logo_art.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <cmath>

namespace {

constexpr int SS = 4;  // samples per pixel along each axis
constexpr int SW = LOGO_WIDTH * SS;
constexpr int SH = LOGO_HEIGHT * SS;

// Letter geometry, in output pixels; y grows downwards.
constexpr double CAP = 144.0;   // letter height
constexpr double STEM = 27.0;   // vertical stroke width
constexpr double BAR = 23.0;    // horizontal stroke width
constexpr double ROUND = 30.0;  // outer corner radius
constexpr double INNER = 7.0;   // inner corner radius
constexpr double SLANT = 0.18;  // rightward shift of the letters per pixel of height above the baseline
constexpr double GAP = 13.0;    // space between neighbouring letters
constexpr double TOP = 50.0;    // row of the letters' top edge

// Shading.
constexpr double BEVEL = 8.0;  // width of the bevelled rim of each stroke
constexpr double BEVEL_SLOPE = 1.1;
constexpr int DEPTH = 8;         // extrusion length, in diagonal pixel steps down and to the right
constexpr double OUTLINE = 3.0;  // dark outline around letters and extrusion
constexpr double RIM = 1.5;      // thin bright line outside the outline

struct Point {
    double x, y;
};

struct Shape {
    bool cut;  // removes area from the letter instead of adding to it
    bool polygon;
    double x0, y0, x1, y1;      // box, half-open
    double radius[4];           // box corner radii: top-left, top-right, bottom-right, bottom-left
    std::vector<Point> points;  // polygon corners in drawing order
};

struct Letter {
    double width;
    std::vector<Shape> shapes;  // applied in order
};

Shape box(double x0, double y0, double x1, double y1, double tl = 0, double tr = 0, double br = 0, double bl = 0) {
    Shape s{false, false, x0, y0, x1, y1, {tl, tr, br, bl}, {}};
    return s;
}

Shape cut(Shape s) {
    s.cut = true;
    return s;
}

Shape polygon(std::initializer_list<Point> points) {
    Shape s{false, true, 0, 0, 0, 0, {0, 0, 0, 0}, points};
    return s;
}

double square(double v) { return v * v; }

bool inside_box(const Shape& s, double x, double y) {
    if (x < s.x0 || x >= s.x1 || y < s.y0 || y >= s.y1) return false;
    const double tl = s.radius[0], tr = s.radius[1], br = s.radius[2], bl = s.radius[3];
    if (x < s.x0 + tl && y < s.y0 + tl) return square(x - s.x0 - tl) + square(y - s.y0 - tl) <= tl * tl;
    if (x > s.x1 - tr && y < s.y0 + tr) return square(x - s.x1 + tr) + square(y - s.y0 - tr) <= tr * tr;
    if (x > s.x1 - br && y > s.y1 - br) return square(x - s.x1 + br) + square(y - s.y1 + br) <= br * br;
    if (x < s.x0 + bl && y > s.y1 - bl) return square(x - s.x0 - bl) + square(y - s.y1 + bl) <= bl * bl;
    return true;
}

// Even-odd crossing test.
bool inside_polygon(const std::vector<Point>& p, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].y > y) != (p[j].y > y)) {
            double crossing = p[j].x + (y - p[j].y) * (p[i].x - p[j].x) / (p[i].y - p[j].y);
            if (x < crossing) in = !in;
        }
    }
    return in;
}

bool inside_letter(const Letter& letter, double x, double y) {
    bool in = false;
    for (const Shape& s : letter.shapes) {
        bool hit = s.polygon ? inside_polygon(s.points, x, y) : inside_box(s, x, y);
        if (hit) in = !s.cut;
    }
    return in;
}

// The letters of "QUENDAREL", each in its own box from (0, 0) to (width, CAP).
std::vector<Letter> make_letters() {
    const double R = ROUND, r = INNER, S = STEM, B = BAR, C = CAP;
    const double mid0 = C / 2 - B / 2, mid1 = C / 2 + B / 2;  // the E's middle bar
    Letter q{84,
             {box(0, 0, 84, C, R, R, R, R), cut(box(S, B, 84 - S, C - B, r, r, r, r)),
              polygon({{42, 98}, {67, 98}, {94, 154}, {69, 154}})}};
    Letter u{80, {box(0, 0, 80, C, 0, 0, R, R), cut(box(S, -1, 80 - S, C - B, 0, 0, r, r))}};
    Letter e{68,
             {box(0, 0, 68, C, R, 0, 0, R), cut(box(S, B, 69, mid0, r, 0, 0, r)),
              cut(box(S, mid1, 69, C - B, r, 0, 0, r)), cut(box(56, mid0 - 1, 69, mid1 + 1))}};
    Letter n{84, {box(0, 0, S, C), box(84 - S, 0, 84, C), polygon({{0, 0}, {S + 6, 0}, {84, C}, {84 - S - 6, C}})}};
    Letter d{80, {box(0, 0, 80, C, 0, 36, 36, 0), cut(box(S, B, 80 - S, C - B, 0, 10, 10, 0))}};
    Letter a{80, {box(0, 0, 80, C, R, R, 0, 0), cut(box(S, B, 80 - S, C + 1, r, r, 0, 0)), box(0, 80, 80, 80 + B)}};
    Letter rr{80,
              {box(0, 0, 80, 86, 0, R, R, 0), box(0, 0, S, C), cut(box(S, B, 80 - S, 86 - B, 0, r, r, 0)),
               polygon({{28, 72}, {55, 72}, {80, C}, {53, C}})}};
    Letter l{66, {box(0, 0, 66, C, 0, 0, 0, R), cut(box(S, -1, 67, C - B, 0, 0, 0, r))}};
    return {q, u, e, n, d, a, rr, e, l};
}

// Squared distances along one line to the nearest seed (f = 0), by lower envelope of parabolas.
// f holds 0 for seeds and FAR elsewhere; v and z are scratch of n and n + 1 entries.
void distance_line(const double* f, int n, double* out, int* v, double* z) {
    int k = 0;
    v[0] = 0;
    z[0] = -1e30;
    z[1] = 1e30;
    for (int q = 1; q < n; q++) {
        double s;
        for (;;) {
            const int p = v[k];
            s = ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * q - 2.0 * p);
            if (s > z[k]) break;  // z[0] is below every s, so this ends at k = 0 at the latest
            k--;
        }
        k++;
        v[k] = q;
        z[k] = s;
        z[k + 1] = 1e30;
    }
    k = 0;
    for (int q = 0; q < n; q++) {
        while (z[k + 1] < q) k++;
        out[q] = square(double(q - v[k])) + f[v[k]];
    }
}

// Exact squared Euclidean distance from every sample to the nearest sample where seed is true.
std::vector<double> distance_field(const std::vector<uint8_t>& seed) {
    // Larger than any squared distance on the grid; sums with it stay exact integers in a double.
    const double FAR = 1e10;
    std::vector<double> grid(size_t(SW) * SH);
    std::vector<double> f(std::max(SW, SH)), out(std::max(SW, SH)), z(std::max(SW, SH) + 1);
    std::vector<int> v(std::max(SW, SH));
    for (int x = 0; x < SW; x++) {
        for (int y = 0; y < SH; y++) f[y] = seed[size_t(y) * SW + x] ? 0.0 : FAR;
        distance_line(f.data(), SH, out.data(), v.data(), z.data());
        for (int y = 0; y < SH; y++) grid[size_t(y) * SW + x] = out[y];
    }
    for (int y = 0; y < SH; y++) {
        double* row = &grid[size_t(y) * SW];
        distance_line(row, SW, out.data(), v.data(), z.data());
        std::copy(out.begin(), out.begin() + SW, row);
    }
    return grid;
}

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb scale(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Chrome: a sky from deep to pale blue down to a white horizon at mid-height, then dark ground warming to gold.
Rgb chrome(double v) {
    struct Stop {
        double at;
        Rgb colour;
    };
    static const Stop stops[] = {
        {0.00, {40, 52, 150}}, {0.30, {86, 140, 236}}, {0.49, {220, 238, 255}}, {0.50, {235, 245, 255}},
        {0.52, {64, 36, 96}},  {0.70, {176, 84, 96}},  {1.00, {255, 214, 120}},
    };
    v = clamp01(v);
    for (size_t i = 1; i < sizeof stops / sizeof stops[0]; i++) {
        if (v <= stops[i].at) {
            double t = (v - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
            return mix(stops[i - 1].colour, stops[i].colour, t);
        }
    }
    return stops[6].colour;
}

struct Vec {
    double x, y, z;
};

Vec normalise(Vec a) {
    double len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x / len, a.y / len, a.z / len};
}

double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The picture in the colours the intro shows (0..255 per channel), and which pixels belong to the logo.
struct Picture {
    std::vector<Rgb> colour;
    std::vector<uint8_t> solid;
};

Picture paint() {
    const std::vector<Letter> letters = make_letters();
    double total = SLANT * CAP + GAP * double(letters.size() - 1);
    for (const Letter& l : letters) total += l.width;
    // Centred, less half the extrusion so letters and their side together sit in the middle.
    const double left = (LOGO_WIDTH - total) / 2 - DEPTH / 2;
    std::vector<double> origin;
    double x = left;
    for (const Letter& l : letters) {
        origin.push_back(x);
        x += l.width + GAP;
    }

    std::vector<uint8_t> in(size_t(SW) * SH), out(size_t(SW) * SH);
    for (int sy = 0; sy < SH; sy++) {
        const double y = (sy + 0.5) / SS - TOP;
        if (y < -4 || y > CAP + 16) {
            std::fill(out.begin() + size_t(sy) * SW, out.begin() + size_t(sy + 1) * SW, 1);
            continue;
        }
        for (int sx = 0; sx < SW; sx++) {
            const double px = (sx + 0.5) / SS;
            bool hit = false;
            for (size_t i = 0; i < letters.size() && !hit; i++) {
                const double lx = px - origin[i] - SLANT * (CAP - y);
                if (lx > -4 && lx < letters[i].width + 16) hit = inside_letter(letters[i], lx, y);
            }
            in[size_t(sy) * SW + sx] = hit;
            out[size_t(sy) * SW + sx] = !hit;
        }
    }

    // Signed distance per pixel (negative inside), the mean over its samples, and the share of samples inside.
    std::vector<double> to_in = distance_field(in);
    std::vector<double> to_out = distance_field(out);
    const size_t N = size_t(LOGO_WIDTH) * LOGO_HEIGHT;
    std::vector<double> dist(N), cover(N);
    for (int py = 0; py < LOGO_HEIGHT; py++) {
        for (int px = 0; px < LOGO_WIDTH; px++) {
            double sum = 0;
            int count = 0;
            for (int j = 0; j < SS; j++) {
                for (int i = 0; i < SS; i++) {
                    const size_t s = size_t(py * SS + j) * SW + size_t(px * SS + i);
                    if (in[s]) {
                        sum -= std::sqrt(to_out[s]) - 0.5;
                        count++;
                    } else {
                        sum += std::sqrt(to_in[s]) - 0.5;
                    }
                }
            }
            dist[size_t(py) * LOGO_WIDTH + px] = sum / (SS * SS * SS);
            cover[size_t(py) * LOGO_WIDTH + px] = double(count) / (SS * SS);
        }
    }

    auto d_at = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= LOGO_WIDTH || py >= LOGO_HEIGHT) return 1e3;
        return dist[size_t(py) * LOGO_WIDTH + px];
    };
    // Outward direction of the letter edge nearest to a pixel (the distance field's gradient), not normalised.
    auto slope_at = [&](int px, int py) {
        return Vec{(d_at(px + 1, py) - d_at(px - 1, py)) / 2, (d_at(px, py + 1) - d_at(px, py - 1)) / 2, 0};
    };

    // Light from the upper left and in front; y points down the picture.
    const Vec light = normalise({-0.45, -0.75, 0.5});
    const Vec half = normalise({light.x, light.y, light.z + 1});
    const double ambient = 0.35, diffuse = 0.65;
    const double flat = ambient + diffuse * light.z;
    const Rgb outline_colour{14, 10, 34};
    const Rgb rim_colour{90, 150, 230};
    const Rgb side_colour{120, 70, 200};

    Picture pic{std::vector<Rgb>(N, Rgb{0, 0, 0}), std::vector<uint8_t>(N, 0)};
    for (int py = 0; py < LOGO_HEIGHT; py++) {
        for (int px = 0; px < LOGO_WIDTH; px++) {
            const size_t at = size_t(py) * LOGO_WIDTH + px;
            // Extrusion: the letters pushed back along (1, 1); the nearest step decides the side's shade.
            double side_d = 1e3;
            int side_k = DEPTH;
            for (int k = 1; k <= DEPTH; k++) {
                const double dk = d_at(px - k, py - k);
                if (dk < side_d) {
                    side_d = dk;
                    side_k = k;
                }
            }
            const double all_d = std::min(dist[at], side_d);
            if (all_d >= OUTLINE + RIM) continue;
            pic.solid[at] = 1;

            Rgb c = mix(rim_colour, outline_colour, clamp01(OUTLINE + 0.5 - all_d));

            if (side_d < 1) {
                Vec g = slope_at(px - side_k, py - side_k);
                double len = std::sqrt(g.x * g.x + g.y * g.y);
                if (len < 1e-6) {
                    g = {0.7071, 0.7071, 0};
                    len = 1;
                }
                // Bottom faces catch the most light, right-hand faces less; deeper parts are darker.
                const double facing = clamp01(0.35 + 0.65 * (g.y / len) - 0.15 * (g.x / len));
                const double fade = 1.0 - 0.5 * double(side_k - 1) / (DEPTH - 1);
                c = mix(c, scale(side_colour, (0.3 + 0.7 * facing) * fade), clamp01(0.5 - side_d));
            }

            if (cover[at] > 0) {
                const double depth = -dist[at];
                Vec normal{0, 0, 1};
                if (depth < BEVEL) {
                    const Vec g = slope_at(px, py);
                    normal = normalise({g.x * BEVEL_SLOPE, g.y * BEVEL_SLOPE, 1});
                }
                const double v = ((py + 0.5) - TOP) / CAP + 0.22 * normal.y;
                const double shade = (ambient + diffuse * std::max(0.0, dot(normal, light))) / flat;
                double highlight = std::max(0.0, dot(normal, half));
                for (int i = 0; i < 5; i++) highlight *= highlight;  // to the 32nd power
                const double glint = 255 * 0.9 * highlight;
                const Rgb base = chrome(v);
                const Rgb face{base.r * shade + glint, base.g * shade + glint, base.b * shade + glint};
                c = mix(c, face, cover[at]);
            }
            pic.colour[at] = c;
        }
    }
    return pic;
}

// A colour in palette units (each channel 1..127), packed as 7 bits per channel.
uint32_t pack(int r, int g, int b) { return uint32_t(r) << 14 | uint32_t(g) << 7 | uint32_t(b); }
int channel(uint32_t packed, int c) { return int(packed >> (14 - 7 * c)) & 127; }

int to_palette_units(double shown) {
    int v = int(std::floor(shown / 2 + 0.5));
    return v < 1 ? 1 : (v > 127 ? 127 : v);
}

struct Entry {
    uint32_t colour;
    int64_t count;
};

// Splits the colour set into at most `boxes` boxes, each time the box with the largest squared error along its
// widest-spread channel, at that channel's weighted median. Returns the count-weighted mean of each box.
std::vector<uint32_t> median_cut(std::vector<Entry> entries, int boxes) {
    struct Box {
        size_t begin, end;
        int channel;
        int64_t error;  // sum of count * (value - mean)^2 along channel, scaled by the box's total count
    };
    auto measure = [&](size_t begin, size_t end) {
        Box b{begin, end, 0, -1};
        for (int c = 0; c < 3; c++) {
            int64_t n = 0, sum = 0, sum2 = 0;
            for (size_t i = begin; i < end; i++) {
                const int64_t v = channel(entries[i].colour, c);
                n += entries[i].count;
                sum += entries[i].count * v;
                sum2 += entries[i].count * v * v;
            }
            const int64_t error = n * sum2 - sum * sum;
            if (error > b.error) {
                b.error = error;
                b.channel = c;
            }
        }
        return b;
    };
    std::vector<Box> list{measure(0, entries.size())};
    while (int(list.size()) < boxes) {
        size_t pick = list.size();
        for (size_t i = 0; i < list.size(); i++) {
            if (list[i].end - list[i].begin > 1 && (pick == list.size() || list[i].error > list[pick].error)) pick = i;
        }
        if (pick == list.size() || list[pick].error <= 0) break;
        const Box b = list[pick];
        const int c = b.channel;
        std::sort(entries.begin() + b.begin, entries.begin() + b.end, [c](const Entry& x, const Entry& y) {
            const int vx = channel(x.colour, c), vy = channel(y.colour, c);
            return vx != vy ? vx < vy : x.colour < y.colour;
        });
        int64_t total = 0, run = 0;
        for (size_t i = b.begin; i < b.end; i++) total += entries[i].count;
        size_t split = b.begin + 1;
        for (size_t i = b.begin; i + 1 < b.end; i++) {
            run += entries[i].count;
            split = i + 1;
            if (2 * run >= total) break;
        }
        list[pick] = measure(b.begin, split);
        list.push_back(measure(split, b.end));
    }
    std::vector<uint32_t> colours;
    for (const Box& b : list) {
        int64_t n = 0, sum[3] = {0, 0, 0};
        for (size_t i = b.begin; i < b.end; i++) {
            n += entries[i].count;
            for (int c = 0; c < 3; c++) sum[c] += entries[i].count * channel(entries[i].colour, c);
        }
        int mean[3];
        for (int c = 0; c < 3; c++) mean[c] = int((2 * sum[c] + n) / (2 * n));
        colours.push_back(pack(mean[0], mean[1], mean[2]));
    }
    return colours;
}

}  // namespace

void generate_logo(unsigned char* palette, unsigned char* pixels) {
    const Picture pic = paint();
    const size_t N = size_t(LOGO_WIDTH) * LOGO_HEIGHT;

    std::vector<uint32_t> packed(N, 0);
    std::vector<int64_t> histogram(size_t(1) << 21, 0);
    for (size_t i = 0; i < N; i++) {
        if (!pic.solid[i]) continue;
        const Rgb& c = pic.colour[i];
        packed[i] = pack(to_palette_units(c.r), to_palette_units(c.g), to_palette_units(c.b));
        histogram[packed[i]]++;
    }
    std::vector<Entry> entries;
    for (uint32_t colour = 0; colour < histogram.size(); colour++) {
        if (histogram[colour]) entries.push_back({colour, histogram[colour]});
    }
    const std::vector<uint32_t> colours = median_cut(entries, 255);

    std::fill(palette, palette + LOGO_PALETTE_BYTES, 0);
    for (size_t i = 0; i < colours.size(); i++) {
        for (int c = 0; c < 3; c++) palette[3 * (i + 1) + c] = static_cast<unsigned char>(channel(colours[i], c));
    }
    // Unused entries (if the picture has fewer colours) repeat a valid colour, never the background key.
    for (size_t i = colours.size() + 1; i < 256; i++) {
        for (int c = 0; c < 3; c++) palette[3 * i + c] = colours.empty() ? 1 : palette[3 + c];
    }

    // Nearest palette entry per distinct colour, weighted towards green as the eye is; ties go to the lower index.
    std::vector<int16_t> nearest(size_t(1) << 21, -1);
    for (size_t i = 0; i < N; i++) {
        if (!pic.solid[i]) {
            pixels[i] = 0;
            continue;
        }
        int16_t& best = nearest[packed[i]];
        if (best < 0) {
            int64_t best_error = -1;
            for (size_t e = 0; e < colours.size(); e++) {
                const int64_t dr = channel(colours[e], 0) - channel(packed[i], 0);
                const int64_t dg = channel(colours[e], 1) - channel(packed[i], 1);
                const int64_t db = channel(colours[e], 2) - channel(packed[i], 2);
                const int64_t error = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                if (best_error < 0 || error < best_error) {
                    best_error = error;
                    best = int16_t(e + 1);
                }
            }
        }
        pixels[i] = static_cast<unsigned char>(best);
    }
}
