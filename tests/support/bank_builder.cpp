#include "support/bank_builder.h"

#include <cstring>
#include <fstream>

namespace bank_builder {

namespace {

void putBigEndian(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void putChars(std::vector<uint8_t>& out, const char* four)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(four[i]));
}

} // namespace

void appendRecord(iplug::IByteChunk& out, const std::string& name, const iplug::IByteChunk* state)
{
    const int length = int(name.size());
    out.Put(&length);
    out.PutBytes(name.data(), length);
    const uint8_t initialised = state ? 1 : 0;
    out.Put(&initialised);
    if (state)
        out.PutChunk(state);
}

std::vector<uint8_t> bankFile(const iplug::IByteChunk& records, bool withVersionHeader, const char* fxID,
                              const char* kind, int currentProgram)
{
    const uint32_t chunkSize = uint32_t(records.Size() + (withVersionHeader ? 8 : 0));
    std::vector<uint8_t> out;
    putChars(out, "CcnK");
    putBigEndian(out, chunkSize + 160);
    putChars(out, kind);
    putBigEndian(out, 2);
    putChars(out, fxID);
    putBigEndian(out, 10000);
    putBigEndian(out, 64);
    putBigEndian(out, uint32_t(currentProgram));
    out.resize(out.size() + 124, 0);
    putBigEndian(out, chunkSize);
    if (withVersionHeader) {
        putChars(out, "tffp");
        for (uint8_t b : {0x00, 0x00, 0x01, 0x00})    // 0x00010000, little-endian
            out.push_back(b);
    }
    for (int i = 0; i < records.Size(); ++i)
        out.push_back(records.GetData()[i]);
    return out;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace bank_builder
