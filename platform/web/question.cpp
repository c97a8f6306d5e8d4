// The start-up question in a web page: the page asks it with its own Yes and No buttons before the program
// starts (a page cannot wait for a click), so here the answer is only looked up.
// SPDX-License-Identifier: Zlib
#include <emscripten.h>

#include "platform/question.h"

namespace {
EM_JS(int, web_answer, (), { return Module.introAnswer ? 1 : 0; });
}

bool platform_ask_yes_no(const char* text, const char* caption) { return web_answer() != 0; }
