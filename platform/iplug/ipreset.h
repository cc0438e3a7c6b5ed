#pragma once

#include "platform/iplug/ibytechunk.h"

#include <cstring>

namespace iplug {

constexpr int MAX_PRESET_NAME_LEN = 256;

// One stored program: whether it holds a sound, its name and its state.
struct IPreset {
    bool mInitialized = false;
    char mName[MAX_PRESET_NAME_LEN] = "empty";
    IByteChunk mChunk;

    // Copies at most MAX_PRESET_NAME_LEN - 1 characters and terminates.
    void SetName(const char* name)
    {
        const char* text = name ? name : "";
        const size_t length = strnlen(text, MAX_PRESET_NAME_LEN - 1);
        std::memmove(mName, text, length);
        mName[length] = 0;
    }
};

} // namespace iplug
