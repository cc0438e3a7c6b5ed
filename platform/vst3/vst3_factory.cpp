/*
 * Presents the plug-in's one class to the host and builds its instances. What it says about the
 * class comes from describePlugin, and the class id reported by the three class-info methods is
 * the one createInstance compares with. A context given to setHostContext stays referenced and is
 * passed to instances created after that, so it has to be set before they are made. The factory is
 * a static object: its reference count is kept, but reaching zero destroys nothing.
 */
#include "platform/vst3/vst3_factory.h"

#include "platform/vst3/vst3_plugin.h"
#include "platform/vst3/vst3_strings.h"

#include <cstring>

namespace vst3 {

namespace {

// Built from the description on each call, so the reported id and the accepted id cannot drift
// apart.
Uid classUid()
{
    const PluginDescription& d = describePlugin();
    return Uid(d.classId[0], d.classId[1], d.classId[2], d.classId[3]);
}

} // namespace

Factory& Factory::instance()
{
    // Lives as long as the module is loaded; a host that unloads and loads
    // the module again (as plug-in scanners do) leaves nothing behind.
    static Factory factory;
    return factory;
}

tresult Factory::queryInterface(const TUID queried, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    // The factory interfaces form a single inheritance chain, so one pointer to the newest serves
    // hosts that ask for an older one.
    if (iid::FUnknown.matches(queried) || iid::IPluginFactory.matches(queried) ||
        iid::IPluginFactory2.matches(queried) || iid::IPluginFactory3.matches(queried)) {
        *obj = static_cast<IPluginFactory3*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 Factory::addRef()
{
    return ++refCount;
}

uint32 Factory::release()
{
    // Stops at zero, since an unsigned count would wrap to a huge number on a surplus release.
    return refCount > 0 ? --refCount : 0;
}

tresult Factory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info)
        return kInvalidArgument;
    const PluginDescription& d = describePlugin();
    *info = {};
    copyField(info->vendor, d.vendor);
    copyField(info->url, d.url);
    copyField(info->email, d.email);
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
}

int32 Factory::countClasses()
{
    return 1;
}

tresult Factory::getClassInfo(int32 index, PClassInfo* info)
{
    if (index != 0 || !info)
        return kInvalidArgument;
    const PluginDescription& d = describePlugin();
    *info = {};
    classUid().copyTo(info->cid);
    info->cardinality = PClassInfo::kManyInstances;
    copyField(info->category, d.category);
    copyField(info->name, d.name);
    return kResultOk;
}

tresult Factory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (index != 0 || !info)
        return kInvalidArgument;
    const PluginDescription& d = describePlugin();
    *info = {};
    classUid().copyTo(info->cid);
    info->cardinality = PClassInfo::kManyInstances;
    copyField(info->category, d.category);
    copyField(info->name, d.name);
    info->classFlags = d.classFlags;
    copyField(info->subCategories, d.subCategories);
    copyField(info->version, d.version);
    copyField(info->sdkVersion, d.sdkVersion);
    return kResultOk;
}

tresult Factory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (index != 0 || !info)
        return kInvalidArgument;
    const PluginDescription& d = describePlugin();
    *info = {};
    classUid().copyTo(info->cid);
    info->cardinality = PClassInfo::kManyInstances;
    copyField(info->category, d.category);
    // This form carries name and version as UTF-16 with room for 64 units; category and
    // subcategories remain byte strings.
    toUtf16(d.name, info->name, 64);
    info->classFlags = d.classFlags;
    copyField(info->subCategories, d.subCategories);
    toUtf16(d.version, info->version, 64);
    toUtf16(d.sdkVersion, info->sdkVersion, 64);
    return kResultOk;
}

tresult Factory::setHostContext(FUnknown* context)
{
    // The new context is referenced before the old one is released, so setting the same context
    // again cannot drop its last reference in between. Null simply clears it.
    if (context)
        context->addRef();
    // The exchange hands each old pointer to exactly one caller, so it is released once.
    if (FUnknown* old = hostContext.exchange(context))
        old->release();
    return kResultOk;
}

tresult Factory::createInstance(FIDString cid, FIDString queried, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!classUid().matches(cid))
        return kNoInterface;
    PluginInstance* instance = nullptr;
    // No exception may cross the binary interface into the host, so whatever construction throws
    // becomes an error code.
    try {
        instance = new PluginInstance(iplug::MakePlug(iplug::InstanceInfo{}), hostContext.load());
    } catch (...) {
        return kOutOfMemory;
    }
    // If the instance lacks the interface, obj is null and the release below gives up the only
    // reference, which destroys the instance.
    const tresult result = instance->queryInterface(queried, obj);
    instance->release();     // the reference the query added is the host's
    return result;
}

} // namespace vst3
