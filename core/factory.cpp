// The module's factory entry: what the factory says about the instrument,
// and how it builds one.
#include "core/morvax.h"
#include "platform/vst3/vst3_plugin.h"

#include <mutex>

namespace {

// Instances are built one at a time, even when a host creates several from
// several threads: their constructors share process-wide tables and the
// settings file. Recursive, as a constructor may create what needs it.
std::recursive_mutex& constructionLock()
{
    static std::recursive_mutex lock;
    return lock;
}

constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

} // namespace

iplug::IPlugVST3* iplug::MakePlug(const InstanceInfo& info)
{
    const std::lock_guard lock(constructionLock());
    return new Morvax(info);
}

const vst3::PluginDescription& vst3::describePlugin()
{
    static const PluginDescription description{
        {0xF2AEE70D, 0x00DE4F4E, fourCC("BrWk"), fourCC("mvx4")},
        "Brasswick Music",
        "https://www.brasswickmusic.example",
        "mailto:support@brasswickmusic.example",
        "Morvax",
        "Audio Module Class",
        "Instrument|Synth",
        "1.0.0",
        "VST 3.7.3",
        2,     // simple mode supported
    };
    return description;
}
