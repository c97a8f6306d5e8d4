// The score of "Quendarel": an A-minor piece at 125 BPM, speed 6, in twelve tracks. Drums, bass, pads
// and arpeggios follow per-bar step strings; the lead follows melody strings; echo and harmony tracks
// are derived from the lead. Bars are 16 rows, patterns 4 bars.
// SPDX-License-Identifier: Zlib
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/song/song.h"

namespace {

enum Track { KICK_T, SNARE_T, HATS_T, FX_T, BASS_T, LEAD_T, HARMONY_T, ECHO_T, PAD1_T, PAD2_T, PAD3_T, ARP_T, TRACKS };

enum Effect : uint8_t {
    ARPEGGIO = 0x0,
    PORTA_UP = 0x1,
    PORTA_DOWN = 0x2,
    TONE_PORTA = 0x3,
    VIBRATO = 0x4,
    VOLUME_SLIDE = 0xA,
    SET_PANNING = 0x8,
    SAMPLE_OFFSET = 0x9,
    SET_VOLUME = 0xC,
    PATTERN_BREAK = 0xD,
    EXTENDED = 0xE,
    SET_SPEED = 0xF,
    MULTI_RETRIG = 0x1B,
};

const uint8_t KEY_OFF = 97;
const int BAR = 16;

uint8_t volume(int v) { return static_cast<uint8_t>(0x10 + v); }

// Note name such as "A4", "G#3" or "Bb5" to the file's note byte (C-0 = 1).
uint8_t note(const std::string& name) {
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') {
        fprintf(stderr, "songgen: bad note '%s'\n", name.c_str());
        exit(1);
    }
    int pc = base[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#')
        pc++, i++;
    else if (name[i] == 'b')
        pc--, i++;
    int octave = name[i] - '0';
    return static_cast<uint8_t>(octave * 12 + pc + 1);
}

struct Chord {
    const char* pad[3];
    const char* bass;
    const char* arp;
    uint8_t arp_param;  // arpeggio semitones above the arp note
};

const Chord Am = {{"A3", "C4", "E4"}, "A1", "A4", 0x37};
const Chord F = {{"A3", "C4", "F4"}, "F1", "F4", 0x47};
const Chord C = {{"G3", "C4", "E4"}, "C2", "C5", 0x47};
const Chord G = {{"G3", "B3", "D4"}, "G1", "G4", 0x47};
const Chord E = {{"G#3", "B3", "E4"}, "E1", "E4", 0x47};
const Chord Dm = {{"A3", "D4", "F4"}, "D2", "D5", 0x37};
const Chord Em = {{"G3", "B3", "E4"}, "E2", "E5", 0x37};

class Writer {
public:
    explicit Writer(xm::Pattern& p) : p_(p) {}
    xm::Cell& at(int row, int track) { return p_.at(row, track); }
    void put(int row, int track, uint8_t n, uint8_t ins, uint8_t vol = 0, uint8_t effect = 0, uint8_t param = 0) {
        xm::Cell& c = p_.at(row, track);
        c.note = n;
        c.instrument = ins;
        c.volume = vol;
        c.effect = effect;
        c.param = param;
    }
    void effect(int row, int track, uint8_t effect, uint8_t param) {
        xm::Cell& c = p_.at(row, track);
        c.effect = effect;
        c.param = param;
    }

private:
    xm::Pattern& p_;
};

// ---------------------------------------------------------------------------------------------------
// Drums. One character per row: '.' nothing.
//   kick:  x hit, X accented hit
//   snare: x hit, g ghost (quiet, started part-way in), r roll (retriggered every 3 ticks),
//          m multi-retrigger with rising volume
//   hats:  c closed, C accented closed, s swung closed (note delay), O open

void kick_bar(Writer& w, int start, const char* steps) {
    for (int i = 0; i < BAR && steps[i]; i++) {
        if (steps[i] == 'x') w.put(start + i, KICK_T, note("C4"), KICK, volume(56));
        if (steps[i] == 'X') w.put(start + i, KICK_T, note("C4"), KICK, volume(64));
    }
}

void snare_bar(Writer& w, int start, const char* steps, int level = 62) {
    for (int i = 0; i < BAR && steps[i]; i++) {
        int row = start + i;
        switch (steps[i]) {
            case 'x': w.put(row, SNARE_T, note("C4"), SNARE, volume(level)); break;
            case 'g': w.put(row, SNARE_T, note("C4"), SNARE, volume(20), SAMPLE_OFFSET, 0x03); break;
            case 'r': w.put(row, SNARE_T, note("C4"), SNARE, volume(level * 3 / 4), EXTENDED, 0x93); break;
            case 'm': w.put(row, SNARE_T, note("C4"), SNARE, volume(16 + i * 2), MULTI_RETRIG, 0xA2); break;
            default: break;
        }
    }
}

void hats_bar(Writer& w, int start, const char* steps, int level = 100) {
    for (int i = 0; i < BAR && steps[i]; i++) {
        int row = start + i;
        switch (steps[i]) {
            case 'c': w.put(row, HATS_T, note("C4"), CLOSED_HAT, volume(30 * level / 100)); break;
            case 'C': w.put(row, HATS_T, note("C4"), CLOSED_HAT, volume(46 * level / 100)); break;
            case 's': w.put(row, HATS_T, note("C4"), CLOSED_HAT, volume(18 * level / 100), EXTENDED, 0xD3); break;
            case 'O': w.put(row, HATS_T, note("C4"), OPEN_HAT, volume(40 * level / 100)); break;
            default: break;
        }
    }
}

void crash(Writer& w, int row) { w.put(row, FX_T, note("C4"), CRASH, volume(48)); }

// A noise riser: the crash sample started low, sliding up in pitch and volume for rows rows.
void riser(Writer& w, int start, int rows) {
    w.put(start, FX_T, note("C2"), CRASH, volume(4), PORTA_UP, 0x03);
    for (int i = 1; i < rows; i++) {
        if (i % 3 == 0) w.at(start + i, FX_T).volume = 0x71;  // up by 1 on each tick of every third row
        w.effect(start + i, FX_T, PORTA_UP, 0x00);
    }
}

// ---------------------------------------------------------------------------------------------------
// Bass. R root, o octave up, f fifth, = key off, g octave up reached by tone portamento, '.' nothing.

void bass_bar(Writer& w, int start, const Chord& chord, const char* steps, int level = 48) {
    uint8_t root = note(chord.bass);
    for (int i = 0; i < BAR && steps[i]; i++) {
        int row = start + i;
        switch (steps[i]) {
            case 'R': w.put(row, BASS_T, root, BASS, volume(level)); break;
            case 'o': w.put(row, BASS_T, static_cast<uint8_t>(root + 12), BASS, volume(level - 6)); break;
            case 'f': w.put(row, BASS_T, static_cast<uint8_t>(root + 7), BASS, volume(level - 4)); break;
            case 'g': w.put(row, BASS_T, static_cast<uint8_t>(root + 12), 0, 0xF8); break;
            case '=': w.put(row, BASS_T, KEY_OFF, 0); break;
            default: break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Pads: the chord's three notes on row 0 of the bar, spread left, centre and right.

void pad_bar(Writer& w, int start, const Chord& chord, int level, bool fade_in = false) {
    const uint8_t pan[3] = {0x50, 0x80, 0xB0};
    for (int v = 0; v < 3; v++) {
        w.put(start, PAD1_T + v, note(chord.pad[v]), PAD, volume(fade_in ? 4 : level), SET_PANNING, pan[v]);
        if (fade_in)
            for (int i = 1; i <= 7; i++) w.effect(start + i, PAD1_T + v, VOLUME_SLIDE, 0x10);
    }
}

void pad_release(Writer& w, int row) {
    for (int v = 0; v < 3; v++) w.put(row, PAD1_T + v, KEY_OFF, 0);
}

// ---------------------------------------------------------------------------------------------------
// Arpeggios: the chord's arp note with the 0xy effect on every row; notes every step rows.

void arp_bar(Writer& w, int start, const Chord& chord, int step, int level, int rise = 0) {
    for (int i = 0; i < BAR; i++) {
        int row = start + i;
        if (i % step == 0) {
            int v = level + rise * i / BAR + ((i / step) % 2 ? -8 : 0);
            w.put(row, ARP_T, note(chord.arp), ARP, volume(v < 4 ? 4 : v), ARPEGGIO, chord.arp_param);
        } else {
            w.effect(row, ARP_T, ARPEGGIO, chord.arp_param);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Lead melody. Tokens separated by spaces, '|' between bars (checked to be 16 rows):
//   NOTE[:rows][flags]  e.g. E5:6v     r[:rows] rest (key off)
// flags: v vibrato after the attack, g glide into the note (tone portamento), f fade out,
//        d fall off at the end (portamento down), > accent.

struct MelodyNote {
    int row;
    int rows;
    uint8_t note;  // 0 for a rest
    std::string flags;
};

std::vector<MelodyNote> parse_melody(const std::string& text, int start) {
    std::vector<MelodyNote> notes;
    int row = start, bar_start = start;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') i++;
        if (i >= text.size()) break;
        if (text[i] == '|') {
            if (row - bar_start != BAR) {
                fprintf(stderr, "songgen: a bar of %d rows in melody '%s'\n", row - bar_start, text.c_str());
                exit(1);
            }
            bar_start = row;
            i++;
            continue;
        }
        size_t end = text.find_first_of(" |", i);
        if (end == std::string::npos) end = text.size();
        std::string token = text.substr(i, end - i);
        i = end;
        size_t colon = token.find(':');
        std::string name = token.substr(0, colon == std::string::npos ? token.size() : colon);
        int rows = 1;
        std::string flags;
        if (colon != std::string::npos) {
            size_t k = colon + 1;
            rows = 0;
            while (k < token.size() && token[k] >= '0' && token[k] <= '9') rows = rows * 10 + (token[k++] - '0');
            flags = token.substr(k);
        }
        MelodyNote m;
        m.row = row;
        m.rows = rows;
        m.note = name == "r" ? 0 : note(name);
        m.flags = flags;
        notes.push_back(m);
        row += rows;
    }
    return notes;
}

void lead_melody(Writer& w, int start, const std::string& text, int level = 54) {
    for (const MelodyNote& m : parse_melody(text, start)) {
        auto flag = [&](char f) { return m.flags.find(f) != std::string::npos; };
        if (m.note == 0) {
            w.put(m.row, LEAD_T, KEY_OFF, 0);
            continue;
        }
        int v = flag('>') ? level + 8 : level;
        if (flag('g'))
            w.put(m.row, LEAD_T, m.note, 0, volume(v), TONE_PORTA, 0x0C);
        else
            w.put(m.row, LEAD_T, m.note, LEAD, volume(v));
        if (flag('v')) {
            int first = m.row + (m.rows >= 6 ? 3 : 2);
            for (int r = first; r < m.row + m.rows; r++) w.effect(r, LEAD_T, VIBRATO, r == first ? 0x53 : 0x00);
        }
        if (flag('f')) {
            for (int r = m.row + m.rows / 2; r < m.row + m.rows; r++)
                if (r > m.row) w.at(r, LEAD_T).volume = 0x61;  // down by 1 on every tick
        }
        if (flag('d')) {
            for (int r = m.row + m.rows - 2; r < m.row + m.rows; r++)
                if (r > m.row) w.effect(r, LEAD_T, PORTA_DOWN, 0x0A);
        }
    }
}

// Echo: the lead three rows later, quieter and on the right.
void echo_of_lead(Writer& w, int first_row, int last_row) {
    for (int r = last_row; r >= first_row; r--) {
        const xm::Cell lead = w.at(r, LEAD_T);
        if (lead.note == 0 || r + 3 > last_row) continue;
        if (lead.note == KEY_OFF)
            w.put(r + 3, ECHO_T, KEY_OFF, 0);
        else
            w.put(r + 3, ECHO_T, lead.note, LEAD, 0xCC, SET_VOLUME, 18);
    }
}

// Harmony: the lead a diatonic third lower in A minor (G# takes E), quiet and left.
uint8_t third_below(uint8_t n) {
    static const int scale[7] = {9, 11, 0, 2, 4, 5, 7};
    int pc = (n - 1) % 12;
    if (pc == 8) return static_cast<uint8_t>(n - 4);
    for (int i = 0; i < 7; i++) {
        if (scale[i] != pc) continue;
        int lower = scale[(i + 5) % 7];
        int diff = (pc - lower + 12) % 12;
        return static_cast<uint8_t>(n - diff);
    }
    return static_cast<uint8_t>(n - 3);
}

void harmony_of_lead(Writer& w, int first_row, int last_row) {
    for (int r = first_row; r <= last_row; r++) {
        const xm::Cell lead = w.at(r, LEAD_T);
        if (lead.note == 0) continue;
        if (lead.note == KEY_OFF) {
            w.put(r, HARMONY_T, KEY_OFF, 0);
        } else {
            w.put(r, HARMONY_T, third_below(lead.note), lead.instrument ? LEAD : 0, volume(22),
                  lead.effect == TONE_PORTA ? TONE_PORTA : SET_PANNING, lead.effect == TONE_PORTA ? 0x0C : 0x44);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Sections.

const char* const KICK_MAIN = "x...x...x...x...";
const char* const KICK_VAR = "x...x...x.x...x.";
const char* const SNARE_MAIN = "....x.......x...";
const char* const SNARE_GHOST = "....x..g....x.g.";
const char* const SNARE_FILL = "....x..gx.g.rrrr";
const char* const HATS_MAIN = "C.O.c.O.C.O.c.Os";
const char* const HATS_SOFT = "c...c...c...c...";
const char* const BASS_MAIN = "R.o=R.o=R.o=R.oR";
const char* const BASS_VAR = "R.o=R.o=R.=Rf..g";
const char* const BASS_HELD = "R...............";

struct Groove {
    bool drums = true;
    bool bass = true;
    bool arp = true;
    bool crash_start = true;
    bool fill_end = false;
};

// Four bars of chords with the full band.
void band(Writer& w, const Chord* chords, const Groove& g) {
    for (int b = 0; b < 4; b++) {
        int s = b * BAR;
        bool last = b == 3;
        if (g.drums) {
            kick_bar(w, s, last ? KICK_VAR : KICK_MAIN);
            snare_bar(w, s, last && g.fill_end ? SNARE_FILL : (b % 2 ? SNARE_GHOST : SNARE_MAIN));
            hats_bar(w, s, HATS_MAIN);
        }
        if (g.bass) bass_bar(w, s, chords[b], last ? BASS_VAR : BASS_MAIN);
        pad_bar(w, s, chords[b], 26);
        if (g.arp) arp_bar(w, s, chords[b], 2, 28);
    }
    if (g.crash_start) crash(w, 0);
}

void lead_section(Writer& w, const std::string& melody, bool harmony) {
    lead_melody(w, 0, melody);
    echo_of_lead(w, 0, 63);
    if (harmony) harmony_of_lead(w, 0, 63);
}

constexpr char MELODY_A1[] = "E5:6> D5:6 C5:4 | A4:6 C5:6 D5:4 | E5:6> G5:6 E5:4 | D5:10v B4:6g |";
constexpr char MELODY_A2[] = "C5:6 D5:6 E5:4 | F5:6> E5:6 C5:4 | D5:6 B4:6 G4:4 | G#4:6 B4:4 E5:6vd |";
constexpr char MELODY_B1[] = "A5:4> G5:4 F5:4 E5:4 | D5:6 G5:10v | E5:4 G5:4 B5:8v> | A5:12vf r:4 |";
constexpr char MELODY_B2[] = "F5:6> E5:6 D5:4 | E5:6 D5:6 B4:4 | C5:6 A4:6 C5:4 | B4:8v G#4:6gf r:2 |";
constexpr char MELODY_END[] = "E5:6> D5:6 C5:4 | A4:6 C5:6 F5:4 | E5:6 D5:6 B4:4 | E5:12vf r:4 |";

xm::Pattern intro() {
    xm::Pattern p(64);
    Writer w(p);
    const Chord chords[4] = {Am, F, C, G};
    w.effect(0, KICK_T, SET_SPEED, 6);
    w.effect(0, SNARE_T, SET_SPEED, 125);
    for (int b = 0; b < 4; b++) {
        int s = b * BAR;
        pad_bar(w, s, chords[b], 34, b == 0);
        arp_bar(w, s, chords[b], 2, 10 + b * 7, 6);
        if (b >= 2) hats_bar(w, s, HATS_SOFT, b == 2 ? 60 : 90);
    }
    // Bar 4: the kick comes in, the bass enters on its second half, a roll leads into the groove.
    kick_bar(w, 48, "x...x...x...x.x.");
    bass_bar(w, 48, G, "........R.o=R.oR");
    snare_bar(w, 48, "............mmmm");
    riser(w, 32, 32);
    return p;
}

xm::Pattern groove(const Chord* chords, bool fill) {
    xm::Pattern p(64);
    Writer w(p);
    Groove g;
    g.fill_end = fill;
    band(w, chords, g);
    return p;
}

xm::Pattern melody(const Chord* chords, const std::string& tune, bool harmony, bool fill) {
    xm::Pattern p(64);
    Writer w(p);
    Groove g;
    g.fill_end = fill;
    band(w, chords, g);
    lead_section(w, tune, harmony);
    return p;
}

// The breakdown: rows 0-31 (Am, F) play twice through a pattern loop, a G bar builds with a riser
// and a roll, and half a bar of E ends the pattern early with a pattern break.
xm::Pattern breakdown() {
    xm::Pattern p(64);
    Writer w(p);
    w.effect(0, FX_T, EXTENDED, 0x60);
    w.effect(31, FX_T, EXTENDED, 0x61);
    const Chord chords[4] = {Am, F, G, E};
    for (int b = 0; b < 4; b++) {
        int s = b * BAR;
        pad_bar(w, s, chords[b], b < 2 ? 30 : 36);
        bass_bar(w, s, chords[b], BASS_HELD, 40);
        arp_bar(w, s, chords[b], 4, b < 2 ? 22 : 30, 8);
    }
    for (int s = 0; s < 32; s += 8) w.put(s, HATS_T, note("C4"), OPEN_HAT, volume(20));
    w.put(0, KICK_T, note("C4"), KICK, volume(48));
    w.put(16, KICK_T, note("C4"), KICK, volume(40));
    lead_melody(w, 0, "A5:16v | F5:8v E5:8v |", 38);
    echo_of_lead(w, 0, 31);
    // The build.
    lead_melody(w, 32, "D5:4 E5:4 F5:4 G5:4 |", 44);
    echo_of_lead(w, 32, 47);
    w.put(48, LEAD_T, note("G#5"), LEAD, volume(50), VIBRATO, 0x53);
    for (int r = 49; r < 56; r++) w.effect(r, LEAD_T, VIBRATO, 0);
    kick_bar(w, 32, "x.......x.......");
    kick_bar(w, 48, "x...x...");
    snare_bar(w, 32, "....x.......x.xx", 40);
    snare_bar(w, 48, "mmmmrrrr");
    hats_bar(w, 32, "c.c.c.c.c.c.cccc", 80);
    riser(w, 32, 24);
    w.effect(55, KICK_T, PATTERN_BREAK, 0x00);
    return p;
}

// The last pattern: the opening tune comes back and the ending rolls into the groove at the
// restart position.
xm::Pattern ending() {
    const Chord chords[4] = {Am, F, G, E};
    xm::Pattern p(64);
    Writer w(p);
    Groove g;
    g.fill_end = true;
    band(w, chords, g);
    lead_section(w, MELODY_END, true);
    pad_release(w, 63);
    return p;
}

}  // namespace

xm::Module make_song() {
    xm::Module m;
    m.name = "Quendarel";
    m.tracker_name = "songgen";
    m.channels = TRACKS;
    m.flags = 1;
    m.default_speed = 6;
    m.default_bpm = 125;
    m.restart_position = 1;

    const Chord A[4] = {Am, F, C, G};
    const Chord A2[4] = {Am, F, G, E};
    const Chord B1[4] = {F, G, Em, Am};
    const Chord B2[4] = {Dm, Em, F, E};

    enum { INTRO, GROOVE_A, GROOVE_B, MEL_A1, MEL_A2, MEL_B1, MEL_B2, BREAK, ENDING, MEL_A1H, MEL_A2H };
    m.patterns.push_back(intro());
    m.patterns.push_back(groove(A, false));
    m.patterns.push_back(groove(A2, true));
    m.patterns.push_back(melody(A, MELODY_A1, false, false));
    m.patterns.push_back(melody(A2, MELODY_A2, false, true));
    m.patterns.push_back(melody(B1, MELODY_B1, true, false));
    m.patterns.push_back(melody(B2, MELODY_B2, true, true));
    m.patterns.push_back(breakdown());
    m.patterns.push_back(ending());
    // The second time through, the opening tune gets its harmony voice as well.
    m.patterns.push_back(melody(A, MELODY_A1, true, false));
    m.patterns.push_back(melody(A2, MELODY_A2, true, true));
    m.orders = {INTRO, GROOVE_A, GROOVE_B, MEL_A1, MEL_A2, MEL_B1, MEL_B2,
                BREAK, MEL_A1H,  MEL_A2H,  MEL_B1, MEL_B2, ENDING};
    m.instruments = make_instruments();
    return m;
}
