// Any bytes as a program state chunk. The three readers (the restore, the
// copy into a record and the check before a restore) agree on where a chunk
// ends, wherever it starts; what is applied stays inside every parameter's
// range; a chunk written from what was read reads back to itself; and a host
// restore makes the stored program current under its stored name.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_instrument.h"
#include "programs/state.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int kPrefix = 7;     // a start inside a larger chunk, off any alignment
constexpr int kIndexAt = 12, kNameLengthAt = 16, kNameAt = 20;

int int32At(const uint8_t* data, size_t size, int at, int fallback)
{
    int v = fallback;
    if (size >= size_t(at) + 4)
        std::memcpy(&v, data + at, 4);
    return v;
}

// What a host restore names the program: the stored bytes up to the first
// zero, at most 63 of them.
std::string storedName(const uint8_t* data, size_t size)
{
    const int length = int32At(data, size, kNameLengthAt, 0);
    const size_t n = std::min<size_t>(size_t(std::clamp(length, 0, 63)), size > kNameAt ? size - kNameAt : 0);
    const char* name = reinterpret_cast<const char*>(data + kNameAt);
    return std::string(name, strnlen(name, n));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    FuzzInstrument& fuzz = FuzzInstrument::forNextInput();
    Morvax& plug = fuzz.plug();

    iplug::IByteChunk chunk;
    chunk.PutBytes(data, int(size));
    const bool magic = isNewVersion_1_0_0(chunk, 0);

    const int end = plug.UnserializeState(chunk, 0);
    FUZZ_CHECK(end == -1 || (end > 0 && end <= int(size)));
    FUZZ_CHECK(magic || end == -1);
    FUZZ_CHECK(fuzz.parametersInRange());
    FUZZ_CHECK(plug.chordSize() >= 0 && plug.chordSize() <= Morvax::kMaxChordOffsets);
    FUZZ_CHECK(plug.stateEnd(chunk, 0) == end);

    if (magic) {
        iplug::IPreset copy;
        FUZZ_CHECK(plug.putStateToPreset(chunk, &copy, 0) == end);
        iplug::IByteChunk shifted;
        shifted.PutBytes("\x01\x02\x03\x04\x05\x06\x07", kPrefix);
        shifted.PutChunk(&chunk);
        iplug::IPreset shiftedCopy;
        FUZZ_CHECK(plug.putStateToPreset(shifted, &shiftedCopy, kPrefix) == (end < 0 ? -1 : end + kPrefix));
        FUZZ_CHECK(copy.mChunk.IsEqual(shiftedCopy.mChunk));
        if (end > 0)
            FUZZ_CHECK(plug.stateEnd(copy.mChunk, 0) == copy.mChunk.Size());
    }

    // Written from what was read, then read: the same chunk again.
    iplug::IByteChunk written;
    plug.SerializeState(written);
    FUZZ_CHECK(plug.UnserializeState(written, 0) == written.Size());
    iplug::IByteChunk rewritten;
    plug.SerializeState(rewritten);
    FUZZ_CHECK(written.IsEqual(rewritten));

    if (end > 0) {
        const int before = plug.GetCurrentPresetIdx();
        const int stored = int32At(data, size, kIndexAt, before);
        FUZZ_CHECK(plug.unserializeBrasswickState(chunk, 0) == end);
        const int expected = stored >= 0 && stored < plug.NPresets() ? stored : before;
        FUZZ_CHECK(plug.GetCurrentPresetIdx() == expected);
        FUZZ_CHECK(storedName(data, size) == plug.GetPresetName(expected));
        FUZZ_CHECK(fuzz.parametersInRange());
    }
    return 0;
}
