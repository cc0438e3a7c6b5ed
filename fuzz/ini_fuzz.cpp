// Any bytes as the settings file. The profile reader hands back terminated
// text that fits its buffer, and the instrument's settings load takes what
// the reader reads and keeps every setting inside what the instrument can use,
// or refuses the file and keeps every setting as it was.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_instrument.h"
#include "platform/wdl/profile.h"

#include <cstring>
#include <string>

namespace {

struct Lookup {
    const char* section;
    const char* key;
};

// Keys that only look like the instrument's own (which its load reads), and
// buffers from one byte up.
constexpr Lookup kLookups[] = {{"[Editor]", "Scale"}, {"", ""}};
constexpr int kSizes[] = {1, 7};

void checkReader(const char* file)
{
    for (const Lookup& lookup : kLookups) {
        for (int outSize : kSizes) {
            char out[1024 + 16];
            std::memset(out, 'x', sizeof out);
            const int n = GetPrivateProfileString(lookup.section, lookup.key, "fallback", out, outSize, file);
            FUZZ_CHECK(n >= 0 && n < outSize);
            // A zero byte inside a value ends the text early; the count
            // still includes what follows it.
            FUZZ_CHECK(out[n] == 0 && std::strlen(out) <= size_t(n));
            FUZZ_CHECK(out[outSize] == 'x');
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    FuzzInstrument& fuzz = FuzzInstrument::forNextInput();
    Morvax& plug = fuzz.plug();
    const std::string& file = fuzz.home().iniFile();
    FUZZ_CHECK(FuzzInstrument::writeFile(file, data, size));

    checkReader(file.c_str());

    // A file the instrument refuses leaves every setting as it was.
    if (plug.loadConfig() != 0) {
        FUZZ_CHECK(plug.editorScale == 0.5f && plug.startupBankPath.GetLength() == 0);
        FUZZ_CHECK(!plug.midiThru.load() && !plug.ignoreProgramChange.load());
        FUZZ_CHECK(std::strcmp(plug.programPath.Get(), plug.homePath.Get()) == 0);
        return 0;
    }
    FUZZ_CHECK(plug.editorScale >= 0.25f && plug.editorScale <= 2.0f);
    FUZZ_CHECK(plug.startupBankPath.GetLength() < 1023);
    FUZZ_CHECK(plug.programPath.GetLength() < 1023);
    // What the load read is what the reader gives for the same key.
    char bank[1024] = {};
    GetPrivateProfileString("Startup Bank", "File", "", bank, 1023, file.c_str());
    FUZZ_CHECK(std::strcmp(bank, plug.startupBankPath.Get()) == 0);
    return 0;
}
