#pragma once

#include "platform/iplug/ibytechunk.h"
#include "platform/iplug/ieditor_delegate.h"
#include "platform/iplug/ipreset.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace iplug {

// The plug-in's programs: the preset records, the current program, and the
// state hooks through which records, files and the host's state are read
// and written.
//
// Records are shared between threads: the UI and the host's threads change
// them, a MIDI program change reads them on the audio thread. They are
// guarded by `presetLock`, which the audio thread only ever tries.
class IPluginBase : public IEditorDelegate {
public:
    IPluginBase(int nParams, int nPresets, int uniqueID);

    // The program state hooks the plug-in overrides. A chunk reader returns
    // the position after what it read, or -1.
    virtual bool SerializeState(IByteChunk& chunk) const;
    virtual int UnserializeState(const IByteChunk& chunk, int startPos);
    // Whether `chunk` holds a whole state this plug-in can restore: checked
    // before anything of a host's state is applied.
    virtual bool canRestoreState(const IByteChunk& chunk) const { return chunk.Size() > 0; }
    // Restores the host's saved state: UnserializeState with
    // restoringHostState set for its duration.
    virtual int unserializeBrasswickState(const IByteChunk& chunk, int startPos);
    std::atomic<bool> restoringHostState{false};

    // After a whole-state restore, for the plug-in's own refresh.
    virtual void OnRestoreState() {}
    // After RestorePreset has restored a program.
    virtual void OnPresetsModified() {}

    int NPresets() const { return int(presets.size()); }
    int GetCurrentPresetIdx() const { return currentPreset.load(); }
    void setCurrentPresetIdx(int idx) { currentPreset.store(idx); }

    // Makes program idx current and applies its record; a record never
    // initialised is first filled from the current sound under a new name.
    // False (and nothing changes) for an index outside the records, or when
    // called on the audio thread while another thread holds the records.
    bool RestorePreset(int idx);
    // Rewrites the current program's record from the current state; with a
    // name, the record takes it.
    void ModifyCurrentPreset(const char* name = nullptr);
    // The name of record idx, "" for an index outside the records. The
    // pointer stays valid until the record is renamed.
    const char* GetPresetName(int idx) const;

    // All records in order: each its name (int32 length and bytes), its
    // initialised flag (one byte) and, when set, its state chunk.
    bool SerializePresets(IByteChunk& chunk) const;
    // Reads records from startPos into the preset records, then restores the
    // current program; returns the position after the last record read, or
    // -1 (a negative start reads nothing).
    int UnserializePresets(const IByteChunk& chunk, int startPos);

    // Reads a bank file of this plug-in and applies its records; false when
    // the file cannot be read or is not such a bank.
    bool LoadBankFromFXB(const char* path);

    IPreset* GetPreset(int idx) { return idx >= 0 && idx < NPresets() ? &presets[size_t(idx)] : nullptr; }
    int uniqueID() const { return plugUniqueID; }

    // True on the audio thread while the host processes; supplied by the
    // layer that knows the threads.
    virtual bool onAudioThread() const { return false; }

    // Holds the preset records: waits on any thread but the audio thread,
    // which only tries (check owns_lock()).
    std::unique_lock<std::recursive_mutex> holdPresets() const;

protected:
    // A program change that the audio thread could not make because another
    // thread held the records; retried at the start of the next block.
    void retryDeferredRestore();

private:
    mutable std::recursive_mutex presetLock;
    std::atomic<int> deferredRestore{-1};
    std::vector<IPreset> presets;
    std::atomic<int> currentPreset{0};
    int userPresetCount = 0;
    int plugUniqueID;
};

} // namespace iplug
