#include "platform/iplug/iplugin_base.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

IPluginBase::IPluginBase(int nParams, int nPresets, int uniqueID, int version)
    : IEditorDelegate(nParams), valuesBeforeRestore(size_t(nParams)), presets(size_t(nPresets)),
      plugUniqueID(uniqueID), plugVersion(version)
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
    for (int i = 0; i < NPresets(); ++i) {
        int length = 0;
        pos = chunk.Get(&length, pos);
        if (pos < 0 || length < 0 || length > chunk.Size() - pos)
            return -1;
        char name[MAX_PRESET_NAME_LEN] = {};
        chunk.GetBytes(name, std::min(length, MAX_PRESET_NAME_LEN - 1), pos);
        pos += length;
        uint8_t initialized = 0;
        pos = chunk.Get(&initialized, pos);
        if (pos < 0)
            return -1;
        IPreset& preset = read[size_t(i)];
        preset.SetName(name);
        preset.mInitialized = initialized != 0;
        if (preset.mInitialized && (pos = copyStateToPreset(chunk, preset, i, pos)) < 0)
            return -1;
    }
    for (size_t i = 0; i < presets.size(); ++i) {
        presets[i].mInitialized = read[i].mInitialized;
        presets[i].SetName(read[i].mName);
        presets[i].mChunk.Clear();
        presets[i].mChunk.PutChunk(&read[i].mChunk);
    }
    return pos;
}

// --- Program and bank files ---------------------------------------------------

namespace {

constexpr int kProgramHeader = 60;
constexpr int kBankHeader = 160;
constexpr int kNameField = 28;
constexpr uint32_t kVersionMagic = 0x70666674;     // "tffp" read little-endian
constexpr uint32_t kFrameworkVersion = 0x00010000;

void putBigEndian(IByteChunk& out, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.PutBytes(b, 4);
}

void putChars(IByteChunk& out, const char (&four)[5])
{
    out.PutBytes(four, 4);
}

// The chunk's own header, then the payload.
void putVersionHeader(IByteChunk& out)
{
    out.Put(&kVersionMagic);
    out.Put(&kFrameworkVersion);
}

bool writeFile(const char* path, const IByteChunk& data)
{
    if (!path || !*path)
        return false;
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool whole = std::fwrite(data.GetData(), 1, size_t(data.Size()), f) == size_t(data.Size());
    return std::fclose(f) == 0 && whole;
}

bool readFile(const char* path, IByteChunk& data)
{
    if (!path || !*path)
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        return false;
    data.PutBytes(bytes.data(), int(bytes.size()));
    return true;
}

// Where the chunk's payload starts after the file header, past the version
// header when there is one; -1 when the file ends inside it.
int payloadStart(const IByteChunk& data, int header)
{
    if (data.Size() < header)
        return -1;
    uint32_t magic = 0;
    if (data.Get(&magic, header) >= 0 && magic == kVersionMagic)
        return data.Size() >= header + 8 ? header + 8 : -1;
    return header;
}

} // namespace

int IPluginBase::fileVersion() const
{
    return (plugVersion >> 16 & 0xFFFF) * 10000 + (plugVersion >> 8 & 0xFF) * 100 + (plugVersion & 0xFF);
}

bool IPluginBase::SavePresetAsFXP(const char* path) const
{
    IByteChunk payload;
    putVersionHeader(payload);
    if (!SerializeState(payload))
        return false;
    // The name field holds 27 characters and the terminator.
    char name[kNameField] = {};
    {
        const auto lock = holdPresets();
        std::strncpy(name, GetPresetName(GetCurrentPresetIdx()), kNameField - 1);
    }
    IByteChunk file;
    putChars(file, "CcnK");
    putBigEndian(file, uint32_t(payload.Size() + kProgramHeader));
    putChars(file, "FPCh");
    putBigEndian(file, 1);
    putBigEndian(file, uint32_t(plugUniqueID));
    putBigEndian(file, uint32_t(fileVersion()));
    putBigEndian(file, uint32_t(NParams()));
    file.PutBytes(name, kNameField);
    putBigEndian(file, uint32_t(payload.Size()));
    file.PutChunk(&payload);
    return writeFile(path, file);
}

bool IPluginBase::SaveBankAsFXB(const char* path) const
{
    IByteChunk payload;
    putVersionHeader(payload);
    if (!SerializePresets(payload))
        return false;
    IByteChunk file;
    putChars(file, "CcnK");
    putBigEndian(file, uint32_t(payload.Size() + kBankHeader));
    putChars(file, "FBCh");
    putBigEndian(file, 2);
    putBigEndian(file, uint32_t(plugUniqueID));
    putBigEndian(file, uint32_t(fileVersion()));
    putBigEndian(file, uint32_t(NPresets()));
    putBigEndian(file, uint32_t(GetCurrentPresetIdx()));
    const uint8_t reserved[124] = {};
    file.PutBytes(reserved, sizeof reserved);
    putBigEndian(file, uint32_t(payload.Size()));
    file.PutChunk(&payload);
    return writeFile(path, file);
}

bool IPluginBase::LoadPresetFromFXP(const char* path)
{
    IByteChunk data;
    if (!readFile(path, data) || data.Size() < kProgramHeader || !charsAt(data, 0, "CcnK") ||
        bigEndianAt(data, 12) != 1 || bigEndianAt(data, 16) != uint32_t(plugUniqueID) || !charsAt(data, 8, "FPCh"))
        return false;
    const int start = payloadStart(data, kProgramHeader);
    if (start < 0)
        return false;
    IByteChunk payload;
    payload.PutBytes(data.GetData() + start, data.Size() - start);
    // Only a whole state of this plug-in is applied.
    if (stateEnd(payload, 0) < 0)
        return false;
    char name[kNameField + 1] = {};
    std::memcpy(name, data.GetData() + 28, kNameField);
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
    if (!readFile(path, data) || data.Size() < kBankHeader || !charsAt(data, 0, "CcnK") ||
        bigEndianAt(data, 16) != uint32_t(plugUniqueID) || !charsAt(data, 8, "FBCh"))
        return false;
    return UnserializePresets(data, payloadStart(data, kBankHeader)) >= 0;
}

} // namespace iplug
