// The start-up question as an SDL message box, or on standard error where no box can be shown.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "platform/question.h"

namespace {

enum { ANSWER_NO = 0, ANSWER_YES = 1 };

}  // namespace

bool platform_ask_yes_no(const char* text, const char* caption) {
    // Carriage returns alone break lines on Windows; SDL breaks lines at '\n' only.
    std::string shown = text;
    for (char& c : shown)
        if (c == '\r') c = '\n';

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
    if (SDL_ShowMessageBox(&box, &answer) != 0) {
        // No display to show it on: the question goes to standard error and the answer is No.
        std::fprintf(stderr, "%s\n%s\n(no message box can be shown: %s; answering No)\n", caption, shown.c_str(),
                     SDL_GetError());
        return false;
    }
    return answer == ANSWER_YES;
}
