// The three entry points a host looks up in the module; nothing else of the
// module is visible outside it.
#include "platform/vst3/vst3_factory.h"

#include <atomic>

namespace {

std::atomic<int> entries{0};

} // namespace

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// A host may enter the module more than once; each entry is counted.
MODULE_EXPORT bool ModuleEntry(void*)
{
    ++entries;
    return true;
}

// The host's last exit lets go of what it gave the factory, while the host
// still stands.
MODULE_EXPORT bool ModuleExit()
{
    if (entries > 0 && --entries == 0)
        vst3::Factory::instance().setHostContext(nullptr);
    return true;
}

MODULE_EXPORT vst3::IPluginFactory* GetPluginFactory()
{
    vst3::Factory& factory = vst3::Factory::instance();
    factory.addRef();
    return &factory;
}
