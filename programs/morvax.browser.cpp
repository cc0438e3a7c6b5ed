// The readers of program and bank files. They turn a file into program
// records without touching the instrument.
#include "core/morvax.h"
#include "programs/state.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int kNameField = 28;

bool readWholeFile(const char* path, iplug::IByteChunk& data)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        return false;
    data.PutBytes(bytes.data(), int(bytes.size()));
    return true;
}

// The bounds come first, so a tag that would run past the end of the data counts as no match.
bool charsAt(const iplug::IByteChunk& data, int pos, const char (&four)[5])
{
    return pos >= 0 && data.Size() - pos >= 4 && std::memcmp(data.GetData() + pos, four, 4) == 0;
}

// Does no bounds check: the caller must know that four bytes exist at `pos`. Bytes 0, 0, 1, 2 give
// 258.
uint32_t bigEndianAt(const iplug::IByteChunk& data, int pos)
{
    const uint8_t* b = data.GetData() + pos;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

bool isFileOf(const iplug::IByteChunk& data, int uniqueID)
{
    return charsAt(data, 0, "CcnK") && data.Size() >= 20 && bigEndianAt(data, 16) == uint32_t(uniqueID);
}

} // namespace

// Gives 0 for a file that is no bank of this plug-in, -1 for one cut short, otherwise the offset
// of the first record. Callers take only a positive result as a start.
int bankRecordsStart(const iplug::IByteChunk& data, int uniqueID)
{
    // A bank of another kind holds parameter values, not program records:
    // it counts as no bank of ours.
    if (!isFileOf(data, uniqueID) || !charsAt(data, 8, "FBCh"))
        return 0;
    if (data.Size() < 160)
        return -1;
    // The "tffp" tag opens an optional 8-byte block that is skipped, moving the start from 160 to
    // 168. A file of 160 to 163 bytes has no room for the tag and starts at 160.
    if (data.Size() < 164 || !charsAt(data, 160, "tffp"))
        return 160;
    return data.Size() < 168 ? -1 : 168;
}

bool Morvax::isOwnFile(const iplug::IByteChunk& data) const
{
    return isFileOf(data, uniqueID());
}

// Builds one record in `out`: name length, name without terminator, a flag byte of 1, then the
// program's data. The name and flag go in before the header is checked, so on false `out` may hold
// a partial record and must not be used.
bool Morvax::getChunkFromFXP(const char* path, iplug::IByteChunk& out)
{
    iplug::IByteChunk data;
    if (!readWholeFile(path, data))
        return false;
    // The name field may lack its terminator: it is cut at the field's end.
    char name[kNameField + 1] = {};
    if (data.Size() >= 56)
        std::memcpy(name, data.GetData() + 28, kNameField);
    const int length = int(std::strlen(name));
    out.Put(&length);
    out.PutBytes(name, length);
    const uint8_t initialised = 1;
    out.Put(&initialised);

    // The size test must precede the read at offset 12 and the copy from offset 60.
    if (!isOwnFile(data) || data.Size() < 60 || bigEndianAt(data, 12) != 1 || !charsAt(data, 8, "FPCh"))
        return false;
    int start = 60;
    if (charsAt(data, 60, "tffp")) {
        if (data.Size() < 68)
            return false;
        start = 68;
    }
    out.PutBytes(data.GetData() + start, data.Size() - start);
    return true;
}

int Morvax::getStartPositionOfPresets(iplug::IByteChunk& data) const
{
    return bankRecordsStart(data, uniqueID());
}

bool Morvax::getChunkFromFXB(const char* path, iplug::IByteChunk& out)
{
    iplug::IByteChunk data;
    if (!readWholeFile(path, data))
        return false;
    const int start = getStartPositionOfPresets(data);
    // Refuses both a foreign file (0) and a truncated one (-1).
    if (start <= 0)
        return false;
    out.PutBytes(data.GetData() + start, data.Size() - start);
    return true;
}
