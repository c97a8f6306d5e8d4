// Win32 start-up question: a Yes/No message box with no owner window and no icon.
// SPDX-License-Identifier: Zlib
#include <windows.h>

#include "platform/question.h"

bool platform_ask_yes_no(const char* text, const char* caption) {
    return MessageBoxA(NULL, text, caption, MB_YESNO) == IDYES;
}
