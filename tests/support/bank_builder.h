#pragma once

#include "platform/iplug/ibytechunk.h"

#include <cstdint>
#include <string>
#include <vector>

// Program and bank files built by hand, byte by byte, for tests that must not
// depend on the instrument's own writer.
namespace bank_builder {

// One program record: name length, name bytes, initialised flag and, when
// set, a program state chunk.
void appendRecord(iplug::IByteChunk& out, const std::string& name, const iplug::IByteChunk* state);

// A bank file of kind "FBCh" for the plug-in id `fxID` around `records` (the
// 64 records, already appended in order), with the chunk's version header
// unless `withVersionHeader` is false.
std::vector<uint8_t> bankFile(const iplug::IByteChunk& records, bool withVersionHeader = true,
                              const char* fxID = "mvx4", const char* kind = "FBCh", int currentProgram = 0);

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace bank_builder
