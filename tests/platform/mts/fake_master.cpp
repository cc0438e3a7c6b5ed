// A stand-in tuning master: exports the calls a client looks up, with a
// tuning table and answers that tests set through the fake_* functions.
#include <cmath>

namespace {

double table[128];
bool master = false;
bool tableOffered = true;
// Matches no note, as note numbers run from 0 to 127.
int filteredNote = -1;
int registered = 0;

// Its constructor runs while the library is being loaded, so the table holds 440 Hz at note 69
// before a client can ask for it.
struct EqualTemperament {
    EqualTemperament()
    {
        for (int n = 0; n < 128; ++n)
            table[n] = 440.0 * std::pow(2.0, (n - 69) / 12.0);
    }
} init;

} // namespace

extern "C" {

__attribute__((visibility("default"))) void MTS_RegisterClient() { ++registered; }
__attribute__((visibility("default"))) void MTS_DeregisterClient() { --registered; }
__attribute__((visibility("default"))) bool MTS_HasMaster() { return master; }
__attribute__((visibility("default"))) bool MTS_ShouldFilterNote(char note, char)
{
    return note == filteredNote;
}
__attribute__((visibility("default"))) const double* MTS_GetTuningTable()
{
    // A null pointer tells the client that no table is on offer, independently of whether a master
    // is online.
    return tableOffered ? table : nullptr;
}

__attribute__((visibility("default"))) void fake_mts_set_master(bool online) { master = online; }
__attribute__((visibility("default"))) void fake_mts_offer_table(bool offered) { tableOffered = offered; }
// Writes straight into the table that clients hold a pointer to. The note is not checked and must
// be 0 to 127.
__attribute__((visibility("default"))) void fake_mts_set_frequency(int note, double hz) { table[note] = hz; }
__attribute__((visibility("default"))) void fake_mts_filter_note(int note) { filteredNote = note; }
__attribute__((visibility("default"))) int fake_mts_registered_clients() { return registered; }

}
