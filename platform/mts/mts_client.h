#pragma once

// Client side of MTS-ESP microtuning. The tuning master installs a shared
// library on the user's machine; we open it at run time and ask it for its
// tuning table. Without the library, or while no master runs, every query
// answers as twelve-tone equal temperament with nothing filtered.
//
// All queries are lock-free and allocation-free, so the audio thread may ask.

struct MTSClient;

MTSClient* MTS_RegisterClient();
void MTS_DeregisterClient(MTSClient* client);

bool MTS_HasMaster(const MTSClient* client);
double MTS_NoteToFrequency(const MTSClient* client, char midiNote, char midiChannel);
bool MTS_ShouldFilterNote(const MTSClient* client, char midiNote, char midiChannel);

namespace mts {

// The system-wide place of the master library.
inline constexpr const char* kLibraryPath = "/usr/local/lib/libMTS.so";

// Tests only: close the library in use and open the one at `path` instead.
// Must not run while another thread queries.
void setLibraryPathForTesting(const char* path);

} // namespace mts
