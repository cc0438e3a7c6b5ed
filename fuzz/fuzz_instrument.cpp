#include "fuzz/fuzz_instrument.h"

#include "fuzz/fuzz_check.h"

#include <cmath>
#include <cstdio>
#include <cstring>

FuzzInstrument& FuzzInstrument::get()
{
    static FuzzInstrument instance;
    return instance;
}

FuzzInstrument& FuzzInstrument::forNextInput()
{
    FuzzInstrument& instance = get();
    instance.reset();
    return instance;
}

// A program linked with the instrument lies in no bundle: the factory banks
// are read from the build's own.
FuzzInstrument::FuzzInstrument()
{
    instrument = std::make_unique<Morvax>(iplug::InstanceInfo{});
    instrument->bundlePath.Set(MORVAX_BUNDLE_PARENT);
    instrument->restoreFactorySounds(Properties::Kavor9Bank);
    FUZZ_CHECK(instrument->GetPreset(0)->mInitialized);
    for (int i = 0; i < instrument->NPresets(); ++i)
        records.push_back(*instrument->GetPreset(i));
    program = instrument->GetCurrentPresetIdx();
    instrument->SerializeState(sound);
    for (size_t n = 0; n < controllers.size(); ++n)
        controllers[n] = instrument->ccMap[n].load();
}

void FuzzInstrument::reset()
{
    Morvax& p = *instrument;
    p.SetProcessing(false);
    p.SetActive(false);
    p.doMidiLearn(false);
    // Most inputs change no program: the sound is applied again only when
    // one did.
    if (!atStart()) {
        for (int i = 0; i < p.NPresets(); ++i)
            *p.GetPreset(i) = records[size_t(i)];
        p.setCurrentPresetIdx(program);
        p.UnserializeState(sound, 0);
    }
    p.setBypassed(false);
    for (size_t n = 0; n < controllers.size(); ++n)
        p.ccMap[n].store(controllers[n]);
    p.midiThru.store(false);
    p.ignoreProgramChange.store(false);
    p.showParameters.store(false);
    p.openAltView.store(false);
    p.editorScale = 0.5f;
    p.startupBankPath.Set("");
    p.programPath.Set(p.homePath.Get());
}

bool FuzzInstrument::atStart() const
{
    if (instrument->GetCurrentPresetIdx() != program)
        return false;
    for (int i = 0; i < instrument->NPresets(); ++i) {
        const iplug::IPreset& now = *instrument->GetPreset(i);
        const iplug::IPreset& then = records[size_t(i)];
        if (now.mInitialized != then.mInitialized || std::strcmp(now.mName, then.mName) != 0 ||
            !now.mChunk.IsEqual(then.mChunk))
            return false;
    }
    soundNow.Clear();
    instrument->SerializeState(soundNow);
    return soundNow.IsEqual(sound);
}

bool FuzzInstrument::parametersInRange() const
{
    for (int i = 0; i < instrument->NParams(); ++i) {
        const iplug::IParam* param = instrument->GetParam(i);
        const double v = param->Value();
        if (!std::isfinite(v) || v < param->GetMin() || v > param->GetMax())
            return false;
    }
    return true;
}

bool FuzzInstrument::writeFile(const std::string& path, const uint8_t* bytes, size_t size)
{
    // A new file, not the old one cut short: a file system may write a file
    // out to disk when it is truncated, thousands of times a second here.
    std::remove(path.c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}
