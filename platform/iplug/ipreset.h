#pragma once

#include "platform/iplug/ibytechunk.h"
#include "platform/iplug/utf8_cut.h"

#include <cstring>

namespace iplug {

constexpr int MAX_PRESET_NAME_LEN = 256;

// One stored program: whether it holds a sound, its name and its state.
struct IPreset {
    bool mInitialized = false;
    char mName[MAX_PRESET_NAME_LEN] = "empty";
    IByteChunk mChunk;

    // Copies at most MAX_PRESET_NAME_LEN - 1 bytes and terminates; a longer
    // name loses its last characters whole, never half of one.
    void SetName(const char* name)
    {
        const char* text = name ? name : "";
        const size_t length = utf8CutLength(text, MAX_PRESET_NAME_LEN - 1);
        std::memmove(mName, text, length);
        mName[length] = 0;
    }
};

} // namespace iplug
