#include "support/bank_builder.h"

#include <algorithm>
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

void writeFile(const std::string& path, const Bytes& bytes)
{
    writeFile(path, bytes.data);
}

Bytes stateChunk(int index, const std::string& name, const std::vector<double>& values, const std::vector<int>& chord)
{
    Bytes b;
    b.data.reserve(432 + name.size() + 4 * chord.size());
    b.text("Morvax_1.0.0").i32(index).i32(int32_t(name.size())).text(name);
    for (double v : values)
        b.f64(v);
    b.i32(int32_t(chord.size()));
    for (int offset : chord)
        b.i32(offset);
    return b;
}

Bytes record(const std::string& name, const Bytes* state)
{
    Bytes b;
    b.data.reserve(5 + name.size() + (state ? state->data.size() : 0));
    b.i32(int32_t(name.size())).text(name).u8(state ? 1 : 0);
    if (state)
        b.append(*state);
    return b;
}

Bytes fxpFile(const std::string& name, const Bytes& payload, const ProgramFileHeader& h)
{
    const int64_t chunkSize = int64_t(payload.data.size()) + (h.versionHeader ? 8 : 0);
    Bytes b;
    b.text(h.magic).be32(uint32_t(h.byteSize >= 0 ? h.byteSize : chunkSize + 60)).text(h.kind).be32(h.formatVersion);
    b.text(h.fxID).be32(h.fxVersion).be32(h.numParams);
    Bytes field;
    field.text(name.substr(0, 28)).fill(28 - std::min<size_t>(name.size(), 28), 0);
    b.append(field).be32(uint32_t(h.chunkSize >= 0 ? h.chunkSize : chunkSize));
    if (h.versionHeader)
        b.text("tffp").i32(0x00010000);
    return b.append(payload);
}

Bytes fxbFile(const Bytes& records, const BankFileHeader& h)
{
    const uint32_t chunkSize = uint32_t(records.data.size()) + (h.versionHeader ? 8 : 0);
    Bytes b;
    b.text(h.magic).be32(chunkSize + 160).text(h.kind).be32(h.formatVersion).text(h.fxID).be32(h.fxVersion);
    b.be32(h.numPrograms).be32(h.currentProgram).fill(124, 0).be32(chunkSize);
    if (h.versionHeader)
        b.text("tffp").i32(0x00010000);
    return b.append(records);
}

} // namespace bank_builder
