#pragma once

#include "platform/vst3/vst3_interfaces.h"

#include <atomic>

namespace vst3 {

// The module's one factory: it describes the plug-in's class and makes its
// instances. It lives for the whole process once created.
class Factory final : public IPluginFactory3 {
public:
    static Factory& instance();

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32 countClasses() override;
    tresult getClassInfo(int32 index, PClassInfo* info) override;
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult setHostContext(FUnknown* context) override;

private:
    Factory() = default;
    std::atomic<uint32> refCount{0};
    // What the host gave setHostContext, referenced until the host replaces
    // it or leaves the module; instances made later look in it for the
    // host's run loop.
    std::atomic<FUnknown*> hostContext{nullptr};
};

} // namespace vst3
