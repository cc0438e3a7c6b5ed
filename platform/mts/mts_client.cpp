#include "platform/mts/mts_client.h"

#include <cmath>
#include <dlfcn.h>
#include <string>

namespace {

// The master library's entry points; any of them may be missing.
struct MasterLibrary {
    void* handle = nullptr;
    void (*registerClient)() = nullptr;
    void (*deregisterClient)() = nullptr;
    bool (*hasMaster)() = nullptr;
    bool (*shouldFilterNote)(char, char) = nullptr;
    const double* (*getTuningTable)() = nullptr;

    explicit MasterLibrary(const char* path) { open(path); }
    ~MasterLibrary() { close(); }

    void open(const char* path)
    {
        handle = dlopen(path, RTLD_NOW);
        if (!handle)
            return;
        lookUp(registerClient, "MTS_RegisterClient");
        lookUp(deregisterClient, "MTS_DeregisterClient");
        lookUp(hasMaster, "MTS_HasMaster");
        lookUp(shouldFilterNote, "MTS_ShouldFilterNote");
        lookUp(getTuningTable, "MTS_GetTuningTable");
    }

    void close()
    {
        if (handle)
            dlclose(handle);
        handle = nullptr;
        registerClient = deregisterClient = nullptr;
        hasMaster = nullptr;
        shouldFilterNote = nullptr;
        getTuningTable = nullptr;
    }

    // The tuning table while a master is online, else null.
    const double* onlineTable() const
    {
        if (!getTuningTable || !hasMaster)
            return nullptr;
        const double* table = getTuningTable();
        return table && hasMaster() ? table : nullptr;
    }

    MasterLibrary(const MasterLibrary&) = delete;
    MasterLibrary& operator=(const MasterLibrary&) = delete;

private:
    template <typename Function>
    void lookUp(Function& target, const char* name)
    {
        target = reinterpret_cast<Function>(dlsym(handle, name));
    }
};

// Opened once per process, on first use; a function-local static is built
// exactly once even when two instances start at the same time.
MasterLibrary& library()
{
    static MasterLibrary instance(mts::kLibraryPath);
    return instance;
}

double equalTemperament(char midiNote)
{
    return 440.0 * std::pow(2.0, ((midiNote & 127) - 69) / 12.0);
}

} // namespace

// Our own handle: the library keeps no per-client state that we could name,
// so the handle only records that this client registered.
struct MTSClient {
    bool registered = false;
};

MTSClient* MTS_RegisterClient()
{
    auto* client = new MTSClient;
    if (auto* registerClient = library().registerClient) {
        registerClient();
        client->registered = true;
    }
    return client;
}

void MTS_DeregisterClient(MTSClient* client)
{
    if (!client)
        return;
    if (client->registered)
        if (auto* deregisterClient = library().deregisterClient)
            deregisterClient();
    delete client;
}

bool MTS_HasMaster(const MTSClient*)
{
    return library().onlineTable() != nullptr;
}

double MTS_NoteToFrequency(const MTSClient*, char midiNote, char)
{
    if (const double* table = library().onlineTable())
        return table[midiNote & 127];
    return equalTemperament(midiNote);
}

bool MTS_ShouldFilterNote(const MTSClient*, char midiNote, char midiChannel)
{
    const MasterLibrary& master = library();
    if (!master.shouldFilterNote || !master.onlineTable())
        return false;
    return master.shouldFilterNote(static_cast<char>(midiNote & 127), midiChannel);
}

void mts::setLibraryPathForTesting(const char* path)
{
    library().close();
    library().open(path);
}
