#pragma once

#include "platform/files/read_file.h"
#include "platform/iplug/chunk_reader.h"
#include "platform/iplug/ibytechunk.h"
#include "platform/iplug/ipreset.h"

#include <cstddef>
#include <cstdint>

// Program files (.fxp) and bank files (.fxb) in the chunk forms of the VST 2
// program and bank files: their layout, their reading from disk and the walk
// over the program records of a bank. Header numbers are big-endian; the
// chunk after the header is little-endian and may start with a version
// header. Every reader and writer of these files goes through here.
namespace iplug::fx {

inline constexpr int kProgramHeader = 60;      // up to the program file's chunk
inline constexpr int kBankHeader = 160;        // up to the bank file's chunk
inline constexpr int kNameOffset = 28;         // the program file's name field
inline constexpr int kNameField = 28;
inline constexpr int kVersionHeader = 8;
inline constexpr uint32_t kVersionMagic = 0x70666674;     // "tffp" read little-endian
inline constexpr uint32_t kFrameworkVersion = 0x00010000;
inline constexpr int kBankRecords = 64;

// Size caps of the files read: room for the largest program state a plug-in
// of ours writes, and in a bank for 64 records with the longest names.
inline constexpr size_t kMaxStateBytes = 2048;
inline constexpr size_t kMaxRecordBytes = 4 + (MAX_PRESET_NAME_LEN - 1) + 1 + kMaxStateBytes;
inline constexpr size_t kProgramFileLimit = kProgramHeader + kVersionHeader + kMaxStateBytes;
inline constexpr size_t kBankFileLimit = kBankHeader + kVersionHeader + kBankRecords * kMaxRecordBytes;

// A whole program or bank file appended to `data`, through the bounded read.
files::ReadResult readProgramFile(const char* path, IByteChunk& data);
files::ReadResult readBankFile(const char* path, IByteChunk& data);

bool charsAt(const IByteChunk& data, int pos, const char (&four)[5]);
uint32_t bigEndianAt(const IByteChunk& data, int pos);
// Starts with "CcnK" and carries the plug-in id `uniqueID`.
bool isFileOf(const IByteChunk& data, int uniqueID);

// Where the program state of a program file of the plug-in `uniqueID` starts
// (60, or 68 past a version header); -1 when it is no such file.
int programPayloadStart(const IByteChunk& data, int uniqueID);
// Where the program records of a bank file of the plug-in `uniqueID` start:
// 160, or 168 past a version header; 0 when it is no bank of that plug-in
// with program records (another chunk magic, plug-in id or kind); -1 when it
// ends before its records.
int bankRecordsStart(const IByteChunk& data, int uniqueID);

// The file headers, each followed by the chunk the caller appends: the
// version header and then the payload of `payloadSize` bytes (version
// header included).
void putProgramFileHeader(IByteChunk& out, int uniqueID, int fxVersion, int numParams, const char* name,
                          int payloadSize);
void putBankFileHeader(IByteChunk& out, int uniqueID, int fxVersion, int numPrograms, int currentProgram,
                       int payloadSize);
void putVersionHeader(IByteChunk& out);

// The head of one program record: its name (cut to a preset record's name)
// and its initialised flag. After it, for a set flag, comes the record's
// program state, which only the plug-in's state reader can pass over.
struct RecordHead {
    char name[MAX_PRESET_NAME_LEN] = {};
    bool initialised = false;
};
bool readRecordHead(ChunkReader& reader, RecordHead& head);

// Walks `count` records from `pos`. For each one, `take(index, head, pos)`
// gets the position after its head and returns the position after the
// record's state (the same position for an uninitialised record), or -1,
// which ends the walk. Returns the position after the last record, or -1
// when the walk ended early.
template <typename Take>
int walkRecords(const IByteChunk& chunk, int pos, int count, Take take)
{
    for (int i = 0; i < count && pos >= 0; ++i) {
        ChunkReader reader(chunk, pos);
        RecordHead head;
        pos = readRecordHead(reader, head) ? take(i, head, reader.position()) : -1;
    }
    return pos;
}

} // namespace iplug::fx
