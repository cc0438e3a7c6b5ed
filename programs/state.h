#pragma once

#include "engine/properties.h"
#include "platform/iplug/ibytechunk.h"

#include <cstdint>
#include <vector>

class Morvax;

// The magic that starts every program state chunk.
inline constexpr char versionMagic[12] = {'M', 'o', 'r', 'v', 'a', 'x', '_', '1', '.', '0', '.', '0'};

// True when pos is negative or the twelve bytes at pos are the magic.
bool isNewVersion_1_0_0(const iplug::IByteChunk& chunk, int pos);

// The bytes of one of the factory banks in the bundle's resources; empty when
// the bundle or the file cannot be found.
std::vector<uint8_t> loadFactoryPresetBlob(const Morvax& instrument, Properties::FactoryBank bank);
