// The start-up question: the system's message box, else the intro's own small window drawn with its 8x8 font,
// else (no display at all) standard error.
// SPDX-License-Identifier: Zlib
//
// INTRO_QUESTION=own skips the system's box and asks in the intro's own window straight away; the tests use it
// to reach that window whether or not the system's box could be shown on the machine.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "platform/question.h"
#include "platform/sdl/sdl_video.h"

namespace {

enum { ANSWER_NO = 0, ANSWER_YES = 1 };

// The font covers character codes 32 (space) to 95 (underscore): capitals, digits and punctuation.
enum { FONT_FIRST_CODE = 32, FONT_LAST_CODE = 95, FONT_CELLS = 8 };
// Each font cell is drawn as a square of this many pixels; a line of text is this many cells high.
enum { CELL_PIXELS = 2, LINE_CELLS = 12, MARGIN_PIXELS = 32 };

const char* const keys_hint = "RETURN OR Y: YES    ESCAPE OR N: NO";

bool own_window_forced() {
    const char* choice = std::getenv("INTRO_QUESTION");
    return choice && std::strcmp(choice, "own") == 0;
}

// The text as lines: each carriage return or line feed ends one, as the Windows box breaks them.
std::vector<std::string> split_lines(const char* text) {
    std::vector<std::string> lines(1);
    for (const char* c = text; *c; ++c) {
        if (*c == '\r' || *c == '\n')
            lines.emplace_back();
        else
            lines.back() += *c;
    }
    return lines;
}

// The glyph for a character: small letters as capitals, anything the font lacks as a blank.
const FontGlyph& glyph_for(char c) {
    int code = static_cast<unsigned char>(c);
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    if (code < FONT_FIRST_CODE || code > FONT_LAST_CODE) code = ' ';
    return font_data[code - FONT_FIRST_CODE];
}

void draw_text(SDL_Surface* surface, const std::vector<std::string>& lines) {
    const Uint32 background = SDL_MapRGB(surface->format, 0, 0, 0);
    const Uint32 ink = SDL_MapRGB(surface->format, 0xE0, 0xC0, 0x80);
    SDL_FillRect(surface, nullptr, background);
    for (size_t line = 0; line < lines.size(); ++line) {
        const int top = MARGIN_PIXELS + static_cast<int>(line) * LINE_CELLS * CELL_PIXELS;
        for (size_t i = 0; i < lines[line].size(); ++i) {
            const FontGlyph& glyph = glyph_for(lines[line][i]);
            // One blank cell between letters, as the scroller leaves one.
            const int left = MARGIN_PIXELS + static_cast<int>(i) * (FONT_CELLS + 1) * CELL_PIXELS;
            for (int row = 0; row < FONT_CELLS; ++row)
                for (int column = 0; column < FONT_CELLS; ++column) {
                    if (glyph.rows[row][column] != '1') continue;
                    SDL_Rect cell = {left + column * CELL_PIXELS, top + row * CELL_PIXELS, CELL_PIXELS, CELL_PIXELS};
                    SDL_FillRect(surface, &cell, ink);
                }
        }
    }
}

// Asks in a window of the intro's own: the caption as its title, the text and the keys to press drawn in the
// intro's font. Return or Y answers Yes; Escape, N or closing the window answers No. -1 when the window cannot
// be shown. Main thread only; the window is gone again when this returns.
int ask_in_own_window(const char* text, const char* caption) {
    std::vector<std::string> lines = split_lines(text);
    lines.emplace_back();
    lines.emplace_back(keys_hint);
    size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    const int width = 2 * MARGIN_PIXELS + static_cast<int>(longest) * (FONT_CELLS + 1) * CELL_PIXELS;
    const int height = 2 * MARGIN_PIXELS + static_cast<int>(lines.size()) * LINE_CELLS * CELL_PIXELS;

    SDL_Window* window =
        SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
    if (!window) return -1;
    SDL_RaiseWindow(window);
    const Uint32 id = SDL_GetWindowID(window);

    int answer = -1;
    bool drawn = false;
    while (answer < 0) {
        if (!drawn) {
            SDL_Surface* surface = SDL_GetWindowSurface(window);
            if (!surface) break;
            draw_text(surface, lines);
            SDL_UpdateWindowSurface(window);
            drawn = true;
        }
        SDL_Event event;
        if (!SDL_WaitEvent(&event)) break;
        switch (event.type) {
            case SDL_KEYDOWN:
                if (event.key.windowID != id) break;
                switch (event.key.keysym.sym) {
                    case SDLK_RETURN:
                    case SDLK_KP_ENTER:
                    case SDLK_y: answer = ANSWER_YES; break;
                    case SDLK_ESCAPE:
                    case SDLK_n: answer = ANSWER_NO; break;
                    default: break;
                }
                break;
            case SDL_WINDOWEVENT:
                if (event.window.windowID != id) break;
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) answer = ANSWER_NO;
                // The window system may have lost the picture (uncovered, resized): draw it again.
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    drawn = false;
                break;
            // Closing the only window also posts a quit request; here it only closes the question.
            case SDL_QUIT: answer = ANSWER_NO; break;
            default: break;
        }
    }
    SDL_DestroyWindow(window);
    // The answering key's release and anything else typed into the question must not reach the intro's own
    // key state as a fresh press, nor a closed question as a request to end.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);
    SDL_FlushEvent(SDL_QUIT);
    return answer;
}

}  // namespace

bool platform_ask_yes_no(const char* text, const char* caption) {
    // Carriage returns alone break lines on Windows; SDL breaks lines at '\n' only.
    std::string shown = text;
    for (char& c : shown)
        if (c == '\r') c = '\n';

    std::string why = "INTRO_QUESTION=own";
    if (!own_window_forced()) {
        const SDL_MessageBoxButtonData buttons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ANSWER_YES, "Yes"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ANSWER_NO, "No"},
        };
        SDL_MessageBoxData box = {};
        box.flags = 0;
        box.window = nullptr;
        box.title = caption;
        box.message = shown.c_str();
        box.numbuttons = 2;
        box.buttons = buttons;

        int answer = -1;
        if (SDL_ShowMessageBox(&box, &answer) == 0) return answer == ANSWER_YES;
        why = SDL_GetError();
    }

    // The system's box cannot be shown (on X11 it needs the X core fonts), but there may still be a display.
    if (sdl_video_ready()) {
        std::fprintf(stderr, "intro: no message box (%s); asking in the intro's own window\n", why.c_str());
        const int answer = ask_in_own_window(text, caption);
        if (answer >= 0) return answer == ANSWER_YES;
        why = SDL_GetError();
    }

    // No display to show it on: the question goes to standard error and the answer is No.
    std::fprintf(stderr, "%s\n%s\n(no message box can be shown: %s; answering No)\n", caption, shown.c_str(),
                 why.c_str());
    return false;
}
