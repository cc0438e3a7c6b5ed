#include "platform/iplug/iplugin_base.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace iplug {

namespace {

// Room for the largest program state a plug-in of ours writes, so that
// rewriting a record (also on the audio thread) does not allocate.
constexpr int kRecordReserve = 2048;

uint32_t bigEndianAt(const IByteChunk& data, int pos)
{
    const uint8_t* b = data.GetData() + pos;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

bool charsAt(const IByteChunk& data, int pos, const char (&four)[5])
{
    return data.Size() >= pos + 4 && std::equal(four, four + 4, data.GetData() + pos);
}

} // namespace

IPluginBase::IPluginBase(int nParams, int nPresets, int uniqueID)
    : IEditorDelegate(nParams), presets(size_t(nPresets)), plugUniqueID(uniqueID)
{
    for (IPreset& p : presets)
        p.mChunk.Reserve(kRecordReserve);
}

std::unique_lock<std::recursive_mutex> IPluginBase::holdPresets() const
{
    std::unique_lock lock(presetLock, std::defer_lock);
    if (onAudioThread())
        (void)lock.try_lock();
    else
        lock.lock();
    return lock;
}

bool IPluginBase::SerializeState(IByteChunk& chunk) const
{
    for (int i = 0; i < NParams(); ++i) {
        const double v = GetParam(i)->Value();
        chunk.Put(&v);
    }
    return true;
}

int IPluginBase::UnserializeState(const IByteChunk& chunk, int pos)
{
    for (int i = 0; i < NParams() && pos >= 0; ++i) {
        double v = 0.0;
        pos = chunk.Get(&v, pos);
        if (pos >= 0)
            GetParam(i)->Set(v);
    }
    OnParamReset(kPresetRecall);
    return pos;
}

int IPluginBase::unserializeBrasswickState(const IByteChunk& chunk, int startPos)
{
    restoringHostState = true;
    const int pos = UnserializeState(chunk, startPos);
    restoringHostState = false;
    return pos;
}

bool IPluginBase::RestorePreset(int idx)
{
    if (idx < 0 || idx >= NPresets())
        return false;
    const auto lock = holdPresets();
    if (!lock.owns_lock()) {
        deferredRestore.store(idx);
        return false;
    }
    currentPreset.store(idx);
    IPreset& preset = presets[size_t(idx)];
    if (!preset.mInitialized) {
        char name[MAX_PRESET_NAME_LEN];
        std::snprintf(name, sizeof name, "user preset %d", ++userPresetCount);
        preset.mInitialized = true;
        preset.SetName(name);
        preset.mChunk.Clear();
        SerializeState(preset.mChunk);
    }
    const bool restored = UnserializeState(preset.mChunk, 0) >= 0;
    if (restored) {
        OnPresetsModified();
        OnRestoreState();
    }
    return restored;
}

void IPluginBase::retryDeferredRestore()
{
    const int idx = deferredRestore.exchange(-1);
    if (idx >= 0)
        RestorePreset(idx);
}

void IPluginBase::ModifyCurrentPreset(const char* name)
{
    const auto lock = holdPresets();
    if (!lock.owns_lock())
        return;
    IPreset& preset = presets[size_t(currentPreset.load())];
    // Named first, so that the state written into the record carries the
    // record's new name.
    if (name)
        preset.SetName(name);
    preset.mChunk.Clear();
    SerializeState(preset.mChunk);
    preset.mInitialized = true;
}

const char* IPluginBase::GetPresetName(int idx) const
{
    return idx >= 0 && idx < NPresets() ? presets[size_t(idx)].mName : "";
}

bool IPluginBase::SerializePresets(IByteChunk& chunk) const
{
    const auto lock = holdPresets();
    for (const IPreset& preset : presets) {
        chunk.PutStr(preset.mName);
        const uint8_t initialized = preset.mInitialized ? 1 : 0;
        chunk.Put(&initialized);
        if (preset.mInitialized)
            chunk.PutChunk(&preset.mChunk);
    }
    return true;
}

int IPluginBase::UnserializePresets(const IByteChunk& chunk, int pos)
{
    const auto lock = holdPresets();
    for (int i = 0; i < NPresets() && pos >= 0; ++i) {
        int length = 0;
        pos = chunk.Get(&length, pos);
        // A length that does not fit what is left is a broken record.
        if (pos < 0 || length < 0 || length > chunk.Size() - pos) {
            pos = -1;
            break;
        }
        char name[MAX_PRESET_NAME_LEN] = {};
        chunk.GetBytes(name, std::min(length, MAX_PRESET_NAME_LEN - 1), pos);
        pos += length;
        uint8_t initialized = 0;
        pos = chunk.Get(&initialized, pos);
        if (pos < 0)
            break;
        IPreset& preset = presets[size_t(i)];
        preset.SetName(name);
        preset.mInitialized = initialized != 0;
        if (preset.mInitialized) {
            pos = UnserializeState(chunk, pos);
            preset.mChunk.Clear();
            SerializeState(preset.mChunk);
        }
    }
    RestorePreset(currentPreset.load());
    return pos;
}

bool IPluginBase::LoadBankFromFXB(const char* path)
{
    if (!path || !*path)
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    IByteChunk data;
    data.PutBytes(bytes.data(), int(bytes.size()));
    if (data.Size() < 160 || !charsAt(data, 0, "CcnK") || bigEndianAt(data, 16) != uint32_t(plugUniqueID) ||
        !charsAt(data, 8, "FBCh"))
        return false;
    int start = 160;
    if (charsAt(data, 160, "tffp"))
        start = data.Size() >= 168 ? 168 : -1;
    return UnserializePresets(data, start) >= 0;
}

} // namespace iplug
