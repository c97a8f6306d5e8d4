// The table of small modules that show, each, one thing FastTracker 2 does, with the state of each case.
// SPDX-License-Identifier: Zlib
#pragma once

#include <vector>

#include "writers/xm_writer.h"

namespace ft2check {

struct Case {
    const char* name;
    const char* group;    // the behaviour group, also a selector on the command line
    const char* shows;    // what FT2 does that the module makes audible
    const char* pending;  // null: expected to match the reference; otherwise why it does not yet
    xm::Module (*build)();
};

const std::vector<Case>& cases();

}  // namespace ft2check
