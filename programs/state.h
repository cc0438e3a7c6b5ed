#pragma once

#include "platform/iplug/ibytechunk.h"


// The magic that starts every program state chunk.
inline constexpr char versionMagic[12] = {'M', 'o', 'r', 'v', 'a', 'x', '_', '1', '.', '0', '.', '0'};

// True when pos is negative or the twelve bytes at pos are the magic.
bool isNewVersion_1_0_0(const iplug::IByteChunk& chunk, int pos);

// Where the program records of a bank file held in `data` start: 160, or 168
// past a version header; 0 when it is no bank of the plug-in `uniqueID` with
// program records (another chunk magic, plug-in id or kind); -1 when it ends
// before its records. Every reader of banks goes by this one answer.
int bankRecordsStart(const iplug::IByteChunk& data, int uniqueID);
