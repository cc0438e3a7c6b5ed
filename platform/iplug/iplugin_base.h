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
// guarded by `presetLock`, the program lock, which every whole-program change
// holds from start to end and which the audio thread only ever tries: it
// never waits, and what it could not do it does at a later block.
class IPluginBase : public IEditorDelegate {
public:
    IPluginBase(int nParams, int nPresets, int uniqueID, int version);

    // The program state hooks the plug-in overrides. A chunk reader returns
    // the position after what it read, or -1.
    virtual bool SerializeState(IByteChunk& chunk) const;
    virtual int UnserializeState(const IByteChunk& chunk, int startPos);
    // Restores the host's saved state: UnserializeState with
    // restoringHostState set for its duration.
    virtual int unserializeBrasswickState(const IByteChunk& chunk, int startPos);
    std::atomic<bool> restoringHostState{false};
    // The position after a whole program state at `pos` that this plug-in
    // can read, or -1: checked before anything of a file or of the host's
    // state is applied.
    virtual int stateEnd(const IByteChunk& chunk, int pos) const { return pos >= 0 && pos < chunk.Size() ? chunk.Size() : -1; }
    // Copies the program state at `pos` into `preset`, which becomes record
    // `index`, without applying it; returns the position after it or -1.
    virtual int copyStateToPreset(const IByteChunk& chunk, IPreset& preset, int index, int pos);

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
    // Reads all records from startPos, then restores the current program;
    // returns the position after the last record. A start that is negative,
    // or records that cannot all be read, change no record and give -1.
    int UnserializePresets(const IByteChunk& chunk, int startPos);

    // Program and bank files: the current program, or all records, in the
    // chunk forms of the VST 2 program and bank files. Each reports whether
    // the file was read or written whole; a load that fails changes nothing.
    bool SavePresetAsFXP(const char* path) const;
    bool SaveBankAsFXB(const char* path) const;
    bool LoadPresetFromFXP(const char* path);
    bool LoadBankFromFXB(const char* path);

    IPreset* GetPreset(int idx) { return idx >= 0 && idx < NPresets() ? &presets[size_t(idx)] : nullptr; }
    int uniqueID() const { return plugUniqueID; }
    // The plug-in's version as the files store it: major * 10000 + minor * 100 + patch.
    int fileVersion() const;

    // True on the audio thread while the host processes; supplied by the
    // layer that knows the threads.
    virtual bool onAudioThread() const { return false; }

    // Holds the program lock (the preset records and any whole-program
    // change): waits on any thread but the audio thread, which only tries
    // (check owns_lock()).
    std::unique_lock<std::recursive_mutex> holdPresets() const;

protected:
    // A program change that the audio thread could not make because another
    // thread held the records; retried at the start of the next block.
    void retryDeferredRestore();
    // After RestorePreset has applied a program, with every parameter's
    // normalised value (clamped to 0..1) from before it.
    virtual void presetRestored(const double* before) { (void)before; }

private:
    int readPresets(const IByteChunk& chunk, int pos);

    mutable std::recursive_mutex presetLock;
    std::vector<double> valuesBeforeRestore;     // guarded by presetLock
    std::atomic<int> deferredRestore{-1};
    std::vector<IPreset> presets;
    std::atomic<int> currentPreset{0};
    int userPresetCount = 0;
    int plugUniqueID;
    int plugVersion;
};

} // namespace iplug
