// A whole bank held in memory loaded into the programs.
#include "core/synth.h"

#include "platform/iplug/fx_files.h"

#include <algorithm>

// Only a bank that the bank files' readers take is read, so that a factory
// bank of another plug-in or kind never passes for program records. A bank
// refused, too short or broken part-way changes no record; the current
// program is restored from its record either way.
bool Synth::loadFXBfromBlob(const void* data, int size)
{
    iplug::IByteChunk chunk;
    chunk.PutBytes(data, std::max(size, 0));
    const int start = iplug::fx::bankRecordsStart(chunk, uniqueID());
    const bool loaded = UnserializePresets(chunk, start > 0 ? start : -1) >= 0;
    InformHostOfPresetChange();
    return loaded;
}
