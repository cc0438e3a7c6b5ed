#include "platform/iplug/iplugin_base.h"

#include "platform/files/write_file.h"
#include "platform/iplug/fx_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace iplug {

IPluginBase::IPluginBase(int nParams, int nPresets, int uniqueID, int version)
    : IEditorDelegate(nParams), valuesBeforeRestore(size_t(nParams)), presets(size_t(nPresets)),
      plugUniqueID(uniqueID), plugVersion(version)
{
    for (IPreset& p : presets)
        p.mChunk.Reserve(int(fx::kMaxStateBytes));   // rewritten on the audio thread without allocating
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
    // Held for the whole restore: the audio thread, which may restore a
    // program itself, must never see the flag set.
    const auto lock = holdPresets();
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
    for (int i = 0; i < NParams(); ++i)
        valuesBeforeRestore[size_t(i)] = std::clamp(GetParam(i)->GetNormalized(), 0.0, 1.0);
    const bool restored = UnserializeState(preset.mChunk, 0) >= 0;
    if (restored)
        presetRestored(valuesBeforeRestore.data());
    // A change to this program that the audio thread put off while this
    // restore held the records is done by it; made again later it would
    // undo what happened in between.
    int putOff = idx;
    deferredRestore.compare_exchange_strong(putOff, -1);
    // The hooks only bring the editor up to date, so they run whatever the
    // record held: a state that cannot be read has changed nothing.
    OnPresetsModified();
    OnRestoreState();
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

// Without a reader of its own, a plug-in's state is taken by applying it and
// writing it back.
int IPluginBase::copyStateToPreset(const IByteChunk& chunk, IPreset& preset, int, int pos)
{
    pos = UnserializeState(chunk, pos);
    preset.mChunk.Clear();
    SerializeState(preset.mChunk);
    return pos;
}

int IPluginBase::UnserializePresets(const IByteChunk& chunk, int pos)
{
    const auto lock = holdPresets();
    const bool whole = pos >= 0 && (pos = readPresets(chunk, pos)) >= 0;
    // The current program is restored from its record either way.
    RestorePreset(currentPreset.load());
    return whole ? pos : -1;
}

// Every record is read before any is taken: a bank that breaks part-way
// leaves all records as they were.
int IPluginBase::readPresets(const IByteChunk& chunk, int pos)
{
    std::vector<IPreset> read(presets.size());
    pos = fx::walkRecords(chunk, pos, NPresets(), [&](int i, const fx::RecordHead& head, int statePos) {
        IPreset& preset = read[size_t(i)];
        preset.SetName(head.name);
        preset.mInitialized = head.initialised;
        return head.initialised ? copyStateToPreset(chunk, preset, i, statePos) : statePos;
    });
    if (pos < 0)
        return -1;
    for (size_t i = 0; i < presets.size(); ++i) {
        presets[i].mInitialized = read[i].mInitialized;
        presets[i].SetName(read[i].mName);
        presets[i].mChunk.Clear();
        presets[i].mChunk.PutChunk(&read[i].mChunk);
    }
    return pos;
}

// --- Program and bank files ---------------------------------------------------

int IPluginBase::fileVersion() const
{
    return (plugVersion >> 16 & 0xFFFF) * 10000 + (plugVersion >> 8 & 0xFF) * 100 + (plugVersion & 0xFF);
}

bool IPluginBase::SavePresetAsFXP(const char* path) const
{
    IByteChunk payload;
    fx::putVersionHeader(payload);
    if (!SerializeState(payload))
        return false;
    char name[MAX_PRESET_NAME_LEN] = {};
    {
        const auto lock = holdPresets();
        std::strncpy(name, GetPresetName(GetCurrentPresetIdx()), sizeof name - 1);
    }
    IByteChunk file;
    fx::putProgramFileHeader(file, plugUniqueID, fileVersion(), NParams(), name, payload.Size());
    file.PutChunk(&payload);
    return files::writeFile(path, file.GetData(), size_t(file.Size()));
}

bool IPluginBase::SaveBankAsFXB(const char* path) const
{
    IByteChunk payload;
    fx::putVersionHeader(payload);
    if (!SerializePresets(payload))
        return false;
    IByteChunk file;
    fx::putBankFileHeader(file, plugUniqueID, fileVersion(), NPresets(), GetCurrentPresetIdx(), payload.Size());
    file.PutChunk(&payload);
    return files::writeFile(path, file.GetData(), size_t(file.Size()));
}

bool IPluginBase::LoadPresetFromFXP(const char* path)
{
    IByteChunk data;
    if (fx::readProgramFile(path, data) != files::ReadResult::Read)
        return false;
    const int start = fx::programPayloadStart(data, plugUniqueID);
    if (start < 0)
        return false;
    IByteChunk payload;
    payload.PutBytes(data.GetData() + start, data.Size() - start);
    // Only a whole state of this plug-in is applied.
    if (stateEnd(payload, 0) < 0)
        return false;
    char name[fx::kNameField + 1] = {};
    std::memcpy(name, data.GetData() + fx::kNameOffset, fx::kNameField);
    const auto lock = holdPresets();
    if (UnserializeState(payload, 0) < 0)
        return false;
    ModifyCurrentPreset(name[0] ? name : nullptr);
    RestorePreset(currentPreset.load());
    return true;
}

bool IPluginBase::LoadBankFromFXB(const char* path)
{
    IByteChunk data;
    if (fx::readBankFile(path, data) != files::ReadResult::Read)
        return false;
    const int start = fx::bankRecordsStart(data, plugUniqueID);
    if (start == 0 || data.Size() < fx::kBankHeader)
        return false;
    // A bank that ends inside its version header restores the current
    // program only.
    return UnserializePresets(data, start) >= 0;
}

} // namespace iplug
