// The program state chunk: its writer and readers, and the restore hook.
#include "programs/state.h"

#include "core/morvax.h"
#include "platform/iplug/chunk_reader.h"
#include "platform/iplug/fx_files.h"
#include "platform/iplug/paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int kNameBuffer = 64;     // a name read from a chunk keeps at most 63 characters
constexpr int kMagicSize = int(sizeof versionMagic);

bool hasMagic(const iplug::IByteChunk& chunk, int pos)
{
    if (pos < 0 || chunk.Size() - pos < kMagicSize)
        return false;
    for (int i = 0; i < kMagicSize; ++i)
        if (chunk.GetData()[pos + i] != uint8_t(versionMagic[i]))
            return false;
    return true;
}

// The program number and the name after the magic. A name length that is
// negative or longer than what is left fails the read; the name keeps the
// bytes that fit its buffer.
void readHead(iplug::ChunkReader& in, int& index, char (&name)[kNameBuffer])
{
    int length = 0;
    in.read(index);
    in.read(length);
    if (length < 0 || length > in.remaining()) {
        in.fail();
        return;
    }
    const int kept = std::min(length, kNameBuffer - 1);
    in.readBytes(name, kept);
    in.skip(length - kept);
}

const char* const kBankFiles[] = {"factory.fxb", "brasswick.fxb", "solvane.fxb"};
constexpr const char* kBuiltBundleName = "Morvax.vst3";

} // namespace

bool isNewVersion_1_0_0(const iplug::IByteChunk& chunk, int pos)
{
    return pos < 0 || hasMagic(chunk, pos);
}

// The resources of the bundle this module came from, whatever it was
// installed as, never those of a bundle beside it. A module outside any
// bundle (a program given a bundle folder by hand) reads a bundle of the
// built name. Never a path relative to whatever folder the host runs in:
// empty then.
std::string Morvax::resourcePath() const
{
    if (bundlePath.GetLength() == 0 || bundlePath.Get()[0] != '/')
        return {};
    WDL_String bundleName(kBuiltBundleName);
    iplug::PluginBundleName(bundleName);
    return std::string(bundlePath.Get()) + bundleName.Get() + "/Contents/Resources";
}

void Morvax::loadFactoryPresetBlob(std::vector<unsigned char>& blob, Properties::FactoryBank bank) const
{
    blob.clear();
    const std::string resources = resourcePath();
    if (resources.empty())
        return;
    const char* file = kBankFiles[bank == Properties::BrasswickBank || bank == Properties::SolvaneBank ? bank : 0];
    const std::string path = resources + "/" + file;
    std::string bytes;
    if (files::readFile(path.c_str(), iplug::fx::kBankFileLimit, bytes) == files::ReadResult::Read)
        blob.assign(bytes.begin(), bytes.end());
}

void Morvax::restoreFactorySounds(Properties::FactoryBank bank)
{
    std::vector<unsigned char> blob;
    loadFactoryPresetBlob(blob, bank);
    loadFXBfromBlob(blob.data(), int(blob.size()));
    OnRestoreState();
}

// The program with the current program's number in the bank replaces the
// current program, values, chord and name; the other programs stay.
void Morvax::restoreFactoryProgram(Properties::FactoryBank bank)
{
    std::vector<unsigned char> blob;
    loadFactoryPresetBlob(blob, bank);
    iplug::IByteChunk chunk;
    chunk.PutBytes(blob.data(), int(blob.size()));
    const int current = GetCurrentPresetIdx();
    const int start = getStartPositionOfPresets(chunk);
    if (start <= 0)
        return;
    iplug::IPreset record;
    bool found = false;
    iplug::fx::walkRecords(chunk, start, NPresets(), [&](int i, const iplug::fx::RecordHead& head, int pos) {
        if (!head.initialised)
            return pos;
        pos = hasMagic(chunk, pos) ? putStateToPreset(chunk, &record, pos) : -1;
        if (i != current)
            return pos;
        found = pos > 0;
        return -1;     // the walk ends at the current program's slot
    });
    if (found && UnserializeState(record.mChunk, 0) >= 0) {
        ModifyCurrentPreset(record.mName);
        InformHostOfPresetChange();
        OnRestoreState();
    }
}

int Morvax::stateEnd(const iplug::IByteChunk& chunk, int pos) const
{
    if (!hasMagic(chunk, pos))
        return -1;
    iplug::IPreset scratch;
    return putStateToPreset(chunk, &scratch, pos);
}

// A record takes the state as stored, but under its own number and name, so
// that a bank saved again holds each program as itself.
int Morvax::copyStateToPreset(const iplug::IByteChunk& chunk, iplug::IPreset& preset, int index, int pos)
{
    if (!hasMagic(chunk, pos))
        return -1;
    iplug::IPreset read;
    const int end = putStateToPreset(chunk, &read, pos);
    if (end < 0)
        return -1;
    int storedLength = 0;
    read.mChunk.Get(&storedLength, kMagicSize + 4);
    const int body = kMagicSize + 8 + storedLength;
    const int nameLength = int(std::strlen(preset.mName));
    iplug::IByteChunk& out = preset.mChunk;
    out.Clear();
    out.PutBytes(versionMagic, kMagicSize);
    out.Put(&index);
    out.Put(&nameLength);
    out.PutBytes(preset.mName, nameLength);
    out.PutBytes(read.mChunk.GetData() + body, read.mChunk.Size() - body);
    return end;
}

bool Morvax::SerializeState(iplug::IByteChunk& chunk) const
{
    chunk.PutBytes(versionMagic, kMagicSize);
    const int index = GetCurrentPresetIdx();
    chunk.Put(&index);
    char name[iplug::MAX_PRESET_NAME_LEN] = {};
    {
        const auto presets = holdPresets();
        std::strncpy(name, GetPresetName(index), sizeof name - 1);
    }
    const int length = int(std::strlen(name));
    chunk.Put(&length);
    chunk.PutBytes(name, length);
    for (int i = 0; i < kNumParams; ++i) {
        const double v = GetParam(i)->Value();
        chunk.Put(&v);
    }
    const Chord c = chord();
    chunk.Put(&c.count);
    for (int i = 0; i < c.count; ++i)
        chunk.Put(&c.offsets[size_t(i)]);
    return chunk.Size() > 0;
}

int Morvax::UnserializeState(const iplug::IByteChunk& chunk, int startPos)
{
    if (!hasMagic(chunk, startPos))
        return -1;
    // The audio thread applies none of the changes below before all are made.
    const Batch batch(*this);

    int index = GetCurrentPresetIdx();
    char name[kNameBuffer] = {};
    iplug::ChunkReader in(chunk, startPos + kMagicSize);
    readHead(in, index, name);
    // A host restore of a program number that names no record restores the
    // current program.
    if (index < 0 || index >= NPresets())
        index = GetCurrentPresetIdx();

    storedCount.store(0);
    for (int i = 0; i < kNumParams && in.ok(); ++i) {
        double v = 0.0;
        in.read(v);
        iplug::IParam* param = GetParam(i);
        // A value that is no number stands for the parameter's default.
        param->Set(std::isfinite(v) ? v : param->GetDefault());
        storedValues[size_t(i)].store(v);
        storedCount.store(i + 1);
    }
    OnParamReset(iplug::kPresetRecall);

    // All stored offsets are read, so the position lands after them; the chord
    // keeps what fits the voices.
    int m = 0;
    in.read(m);
    std::array<int, kMaxChordOffsets> chord{};
    int kept = 0;
    for (int i = 0; i < m && in.ok(); ++i) {
        int offset = 0;
        if (in.read(offset) && kept < kMaxChordOffsets)
            chord[size_t(kept++)] = offset;
    }
    setChord(chord.data(), kept);
    setVoices();

    // A host restore also brings back the program's number and name; never
    // from a state that could not be read whole.
    if (restoringHostState && in.ok()) {
        const auto presets = holdPresets();
        if (iplug::IPreset* preset = GetPreset(index)) {
            preset->SetName(name);
            if (index != GetCurrentPresetIdx()) {
                preset->mChunk.Clear();
                setCurrentPresetIdx(index);
                SerializeState(preset->mChunk);
                preset->mInitialized = true;
            }
        }
    }
    return in.position();
}

int Morvax::putStateToPreset(const iplug::IByteChunk& chunk, iplug::IPreset* preset, int pos) const
{
    iplug::IByteChunk& out = preset->mChunk;
    out.Clear();
    out.PutBytes(versionMagic, kMagicSize);
    iplug::ChunkReader in(chunk, pos);
    in.skip(kMagicSize);
    int index = 0;
    char name[kNameBuffer] = {};
    readHead(in, index, name);
    out.Put(&index);
    const int kept = int(std::strlen(name));
    out.Put(&kept);
    out.PutBytes(name, kept);
    preset->SetName(name);
    for (int i = 0; i < kNumParams; ++i) {
        double v = 0.0;
        const bool read = in.read(v);
        out.Put(&v);
        if (!read)
            break;
    }
    int m = 0;
    in.read(m);
    const int stored = std::clamp(m, 0, kMaxChordOffsets);
    out.Put(&stored);
    for (int i = 0; i < m && in.ok(); ++i) {
        int offset = 0;
        if (in.read(offset) && i < stored)
            out.Put(&offset);
    }
    return in.position();
}

bool Morvax::isModified() const
{
    const int p = currentParameter;
    if (p < kDCO1Waveform || p > kMGVCF || storedValueCount() <= p)
        return false;
    return GetParam(p)->Value() != storedValue(p);
}

// The editor's controls follow the restored values; on any other thread
// than the editor's, at the next idle call.
void Morvax::OnRestoreState()
{
    if (!onEditorThread()) {
        restorePending.store(true);
        return;
    }
    restoreWork();
}

// Also the browser's list of the instrument's own programs, when it shows
// them: the restored program may have another name or number.
void Morvax::restoreWork()
{
    pushValuesToUI();
    if (browserSource == InternalPrograms) {
        loadInternalPrograms();
        fillPrograms(programScroll);
    }
}
