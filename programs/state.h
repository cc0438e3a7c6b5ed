#pragma once

#include "platform/iplug/ibytechunk.h"

// The magic that starts every program state chunk.
inline constexpr char versionMagic[12] = {'M', 'o', 'r', 'v', 'a', 'x', '_', '1', '.', '0', '.', '0'};

// True when pos is negative or the twelve bytes at pos are the magic.
bool isNewVersion_1_0_0(const iplug::IByteChunk& chunk, int pos);
