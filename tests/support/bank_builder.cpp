/*
 * Lays out program records, program state chunks and whole program or bank files in memory, then
 * writes them to disk. Everything is assembled in a Bytes value: a state chunk goes into a record
 * or a program file, and records are joined into a bank file. The IByteChunk functions convert
 * their input and go through the same builders, so both routes give the same layout.
 */
#include "support/bank_builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace bank_builder {

namespace {

Bytes bytesOf(const iplug::IByteChunk& chunk)
{
    return Bytes{{chunk.GetData(), chunk.GetData() + chunk.Size()}};
}

} // namespace

void appendRecord(iplug::IByteChunk& out, const std::string& name, const iplug::IByteChunk* state)
{
    // A null state must stay null in the call below: an empty Bytes passed by address would set
    // the flag to 1 with nothing after it.
    const Bytes stateBytes = state ? bytesOf(*state) : Bytes();
    const Bytes r = record(name, state ? &stateBytes : nullptr);
    out.PutBytes(r.data.data(), int(r.data.size()));
}

std::vector<uint8_t> bankFile(const iplug::IByteChunk& records, bool withVersionHeader, const char* fxID,
                              const char* kind, int currentProgram)
{
    BankFileHeader header;
    header.fxID = fxID;
    header.kind = kind;
    header.currentProgram = uint32_t(currentProgram);
    header.versionHeader = withVersionHeader;
    return fxbFile(bytesOf(records), header).data;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    writeFile(path, bytes.data);
}

Bytes stateChunk(int index, const std::string& name, const std::vector<double>& values, const std::vector<int>& chord)
{
    Bytes b;
    // 432 is 12 magic bytes, three 4-byte integers and 51 doubles; another number of values only
    // changes the reservation.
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
    // The 8 bytes of version header count as part of the chunk.
    const int64_t chunkSize = int64_t(payload.data.size()) + (h.versionHeader ? 8 : 0);
    Bytes b;
    // 60 is the header up to the chunk, so a 100-byte payload with version header gives 108 and
    // 168.
    b.text(h.magic).be32(uint32_t(h.byteSize >= 0 ? h.byteSize : chunkSize + 60)).text(h.kind).be32(h.formatVersion);
    b.text(h.fxID).be32(h.fxVersion).be32(h.numParams);
    Bytes field;
    // A 5-byte name gets 23 zeros, one of 28 or more none.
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
    // 160 is eight 4-byte fields, 124 zeros and the chunk length.
    b.text(h.magic).be32(chunkSize + 160).text(h.kind).be32(h.formatVersion).text(h.fxID).be32(h.fxVersion);
    b.be32(h.numPrograms).be32(h.currentProgram).fill(124, 0).be32(chunkSize);
    if (h.versionHeader)
        b.text("tffp").i32(0x00010000);
    return b.append(records);
}

} // namespace bank_builder
