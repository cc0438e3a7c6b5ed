// Any bytes as a program file and as a bank file. The readers answer only
// what the formats allow; a load that fails changes no record and no sound;
// and every record a load leaves behind reads back whole. One load a run, by
// the input's length: a bank from memory, a bank file or a program file.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_instrument.h"

#include <string>

namespace {

constexpr int kRecordHead = 4 + 1;     // name length, initialised flag
constexpr int kNameField = 28;

bool recordsReadWhole(Morvax& plug)
{
    for (int i = 0; i < plug.NPresets(); ++i) {
        const iplug::IPreset& record = *plug.GetPreset(i);
        if (record.mInitialized && plug.stateEnd(record.mChunk, 0) != record.mChunk.Size())
            return false;
    }
    return true;
}

// A load either leaves everything as it was or says it took the file.
template <typename Load>
bool checkedLoad(FuzzInstrument& fuzz, Load load)
{
    FUZZ_CHECK(fuzz.atStart());
    const bool loaded = load();
    FUZZ_CHECK(fuzz.parametersInRange());
    if (!loaded) {
        FUZZ_CHECK(fuzz.atStart());
        return false;
    }
    FUZZ_CHECK(recordsReadWhole(fuzz.plug()));
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 17)
        return 0;
    FuzzInstrument& fuzz = FuzzInstrument::forNextInput();
    Morvax& plug = fuzz.plug();
    static const std::string path = fuzz.home().home() + "/input.fxb";
    FUZZ_CHECK(FuzzInstrument::writeFile(path, data, size));

    iplug::IByteChunk bytes;
    bytes.PutBytes(data, int(size));
    const int start = plug.getStartPositionOfPresets(bytes);
    FUZZ_CHECK(start == -1 || start == 0 || start == 160 || start == 168);

    iplug::IByteChunk records;
    const bool bank = plug.getChunkFromFXB(path.c_str(), records);
    FUZZ_CHECK(bank == (start > 0));
    FUZZ_CHECK(!bank || records.Size() == int(size) - start);
    FUZZ_CHECK(bank || records.Size() == 0);

    iplug::IByteChunk program;
    if (plug.getChunkFromFXP(path.c_str(), program)) {
        // The record head, then the payload after the header (and after a
        // version header when there is one).
        int nameLength = -1;
        FUZZ_CHECK(program.Get(&nameLength, 0) == 4);
        FUZZ_CHECK(nameLength >= 0 && nameLength <= kNameField);
        const int payload = program.Size() - kRecordHead - nameLength;
        FUZZ_CHECK(payload == int(size) - 60 || payload == int(size) - 68);
    }

    switch (size % 3) {
    case 0: checkedLoad(fuzz, [&] { return plug.loadFXBfromBlob(data, int(size)); }); break;
    case 1: checkedLoad(fuzz, [&] { return plug.LoadBankFromFXB(path.c_str()); }); break;
    default: checkedLoad(fuzz, [&] { return plug.LoadPresetFromFXP(path.c_str()); }); break;
    }
    return 0;
}
