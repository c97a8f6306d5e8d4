// The start-up question: a Yes/No message box with no owner window.
// SPDX-License-Identifier: Zlib
#pragma once

// Shows text (carriage returns break lines) under caption; true when the answer is Yes.
bool platform_ask_yes_no(const char* text, const char* caption);
