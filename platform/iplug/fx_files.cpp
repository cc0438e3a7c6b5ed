#include "platform/iplug/fx_files.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace iplug::fx {

namespace {

files::ReadResult readInto(const char* path, size_t limit, IByteChunk& data)
{
    std::string bytes;
    const files::ReadResult result = files::readFile(path, limit, bytes);
    if (result == files::ReadResult::Read)
        data.PutBytes(bytes.data(), int(bytes.size()));
    return result;
}

void putBigEndian(IByteChunk& out, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.PutBytes(b, 4);
}

void putChars(IByteChunk& out, const char (&four)[5])
{
    out.PutBytes(four, 4);
}

// Past the version header at `pos` when there is one; -1 when the data ends
// inside it.
int pastVersionHeader(const IByteChunk& data, int pos)
{
    if (data.Size() < pos + 4 || !charsAt(data, pos, "tffp"))
        return pos;
    return data.Size() >= pos + kVersionHeader ? pos + kVersionHeader : -1;
}

} // namespace

files::ReadResult readProgramFile(const char* path, IByteChunk& data)
{
    return readInto(path, kProgramFileLimit, data);
}

files::ReadResult readBankFile(const char* path, IByteChunk& data)
{
    return readInto(path, kBankFileLimit, data);
}

bool charsAt(const IByteChunk& data, int pos, const char (&four)[5])
{
    return pos >= 0 && data.Size() - pos >= 4 && std::memcmp(data.GetData() + pos, four, 4) == 0;
}

uint32_t bigEndianAt(const IByteChunk& data, int pos)
{
    const uint8_t* b = data.GetData() + pos;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

bool isFileOf(const IByteChunk& data, int uniqueID)
{
    return charsAt(data, 0, "CcnK") && data.Size() >= 20 && bigEndianAt(data, 16) == uint32_t(uniqueID);
}

int programPayloadStart(const IByteChunk& data, int uniqueID)
{
    if (!isFileOf(data, uniqueID) || data.Size() < kProgramHeader || bigEndianAt(data, 12) != 1 ||
        !charsAt(data, 8, "FPCh"))
        return -1;
    return pastVersionHeader(data, kProgramHeader);
}

int bankRecordsStart(const IByteChunk& data, int uniqueID)
{
    // A bank of another kind holds parameter values, not program records:
    // it counts as no bank of ours.
    if (!isFileOf(data, uniqueID) || !charsAt(data, 8, "FBCh"))
        return 0;
    if (data.Size() < kBankHeader)
        return -1;
    return pastVersionHeader(data, kBankHeader);
}

namespace {

// The fields both headers open with: chunk magic, the file's whole length,
// kind, format version, plug-in id, plug-in version and the count of
// parameters or programs.
void putFileHead(IByteChunk& out, const char (&kind)[5], uint32_t formatVersion, int fileSize, int uniqueID,
                 int fxVersion, int count)
{
    putChars(out, "CcnK");
    putBigEndian(out, uint32_t(fileSize));
    putChars(out, kind);
    putBigEndian(out, formatVersion);
    putBigEndian(out, uint32_t(uniqueID));
    putBigEndian(out, uint32_t(fxVersion));
    putBigEndian(out, uint32_t(count));
}

} // namespace

void putProgramFileHeader(IByteChunk& out, int uniqueID, int fxVersion, int numParams, const char* name,
                          int payloadSize)
{
    // The name field holds 27 characters and the terminator.
    char field[kNameField] = {};
    std::strncpy(field, name ? name : "", kNameField - 1);
    putFileHead(out, "FPCh", 1, payloadSize + kProgramHeader, uniqueID, fxVersion, numParams);
    out.PutBytes(field, kNameField);
    putBigEndian(out, uint32_t(payloadSize));
}

void putBankFileHeader(IByteChunk& out, int uniqueID, int fxVersion, int numPrograms, int currentProgram,
                       int payloadSize)
{
    putFileHead(out, "FBCh", 2, payloadSize + kBankHeader, uniqueID, fxVersion, numPrograms);
    putBigEndian(out, uint32_t(currentProgram));
    const uint8_t reserved[124] = {};
    out.PutBytes(reserved, sizeof reserved);
    putBigEndian(out, uint32_t(payloadSize));
}

void putVersionHeader(IByteChunk& out)
{
    out.Put(&kVersionMagic);
    out.Put(&kFrameworkVersion);
}

// A name length that is negative or longer than what is left fails the
// record; the name keeps the bytes that fit a preset record's name.
bool readRecordHead(ChunkReader& reader, RecordHead& head)
{
    int length = 0;
    if (!reader.read(length) || length < 0 || length > reader.remaining()) {
        reader.fail();
        return false;
    }
    const int kept = std::min(length, MAX_PRESET_NAME_LEN - 1);
    reader.readBytes(head.name, kept);
    reader.skip(length - kept);
    uint8_t flag = 0;
    if (!reader.read(flag))
        return false;
    head.initialised = flag != 0;
    return true;
}

} // namespace iplug::fx
