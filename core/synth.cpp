#include "core/synth.h"

#include "engine/numeric.h"
#include "engine/sample_rate.h"
#include "platform/iplug/paths.h"
#include "platform/wdl/profile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace {

constexpr int kPathLimit = 1024;

// Control ticks are 1 ms: (int)(rate) / 1000 samples, 0 below 1 kHz. The
// engine runs at most at its rate limit, and one tick is rendered into
// buffers sized for a tick at that rate. The one place the length is made.
int tickLength(double sampleRate)
{
    return std::clamp(numeric::truncToInt(sampleRate), 0, int(sample_rate::kMaximum)) / 1000;
}

} // namespace

Synth::Synth(const iplug::InstanceInfo& info, const iplug::Config& config) : iplug::IPlugVST3(info, config)
{
    for (std::atomic<int>& entry : ccMap)
        entry.store(-1);
    iplug::PluginPath(bundlePath, config.bundleID);
    const char* home = std::getenv("HOME");
    homePath.Set(home ? home : "");

    WDL_String music;
    iplug::SharedMusicPath(music);
    iniPath.SetFormatted(kPathLimit, "%s/%s", music.Get(), "BrasswickMusic");
    // The modes are filtered by the user's file-creation mask, as for any
    // file the user creates; a failure shows as a missing INI file later.
    if (!fileExists(iniPath))
        mkdir(iniPath.Get(), 0774);
    iniPath.Append("/morvax.ini");
    programPath.Set(homePath.Get());
    // Never through a link, not even a dangling one.
    if (!fileExists(iniPath))
        CreatePrivateProfile(iniPath.Get());
    else
        loadConfig();
}

Synth::~Synth() = default;

// --- Hooks ------------------------------------------------------------------

void Synth::OnPresetsModified()
{
    if (editor() && onUIThread() && !(isProcessing() && onAudioThread()))
        editor()->setAllControlsDirty();
    else
        uiDirty.store(true);
}

// The learn side of every parameter change, whatever its source.
void Synth::OnParamChange(int paramIdx)
{
    learn.seeParameter(paramIdx);
}

void Synth::ProcessBlock(double**, double**, int) {}

void Synth::OnReset()
{
    // Room for at least 512 messages, and for a whole block of them.
    midiQueue.Resize(std::max(512, GetBlockSize()));
    clearKeyBuffer();
    learn.end();
    samplesPerTick = tickLength(GetSampleRate());
    tickCountdown = 0;
}

void Synth::OnActivate(bool active)
{
    if (active)
        OnParamReset(iplug::kHost);
}

// The scale is kept inside the editor's limits, as the INI reader keeps it;
// a scale that is no finite number, or not above 0, is ignored. With no
// editor yet there is no window to resize: the scale applies at the next
// opening.
void Synth::resizeUI(float scale)
{
    if (!std::isfinite(scale) || !(scale > 0))
        return;
    editorScale = std::clamp(scale, 0.25f, 2.0f);
    resizeEditorWindow(editorScale);
}
