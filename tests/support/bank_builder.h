#pragma once

#include "platform/iplug/ibytechunk.h"
#include "support/bytes.h"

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
void writeFile(const std::string& path, const Bytes& bytes);

// The same, field by field as Bytes, with every header field open to a test
// that needs it wrong.

// A program state chunk: magic, program number, name length and name, the
// plain values in parameter order, chord size and offsets.
Bytes stateChunk(int index, const std::string& name, const std::vector<double>& values, const std::vector<int>& chord);

// One program record; uninitialised when `state` is null.
Bytes record(const std::string& name, const Bytes* state);

struct ProgramFileHeader {
    std::string magic = "CcnK";
    std::string kind = "FPCh";
    uint32_t formatVersion = 1;
    std::string fxID = "mvx4";
    uint32_t fxVersion = 10000;
    uint32_t numParams = 51;
    bool versionHeader = true;
    // The whole length and the chunk's length unless given.
    int64_t byteSize = -1;
    int64_t chunkSize = -1;
};

// A program file around `payload` (a state chunk, or anything); the 28-byte
// name field holds `name` padded with zero bytes, cut at 28 bytes with no
// terminator when it is longer.
Bytes fxpFile(const std::string& name, const Bytes& payload, const ProgramFileHeader& header = {});

struct BankFileHeader {
    std::string magic = "CcnK";
    std::string kind = "FBCh";
    uint32_t formatVersion = 2;
    std::string fxID = "mvx4";
    uint32_t fxVersion = 10000;
    uint32_t numPrograms = 64;
    uint32_t currentProgram = 0;
    bool versionHeader = true;
};

// A bank file around `records` (all of them, in order).
Bytes fxbFile(const Bytes& records, const BankFileHeader& header = {});

} // namespace bank_builder
