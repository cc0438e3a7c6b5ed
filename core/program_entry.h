#pragma once

#include "platform/iplug/ipreset.h"

// One entry of the program browser's program list: a preset record of its
// own (the name, and for a file's or a factory bank's program its program
// state) and, for the instrument's own programs, the number of the program
// it lists. List positions count only initialised programs, so the number
// is kept rather than taken from the position.
struct ProgramEntry : iplug::IPreset {
    int program = -1;
};
