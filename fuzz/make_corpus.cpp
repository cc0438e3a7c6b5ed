// Writes the seed inputs of the fuzz targets into corpus/<target>/ of the
// folder given: programs and a bank as the instrument saves them, its settings
// file, a host's saved state behind stream headers, and short sessions of
// notes and controllers. Run by hand when a format changes; the seeds live in
// the repository.
#include "fuzz/fuzz_instrument.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void save(const fs::path& folder, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(folder);
    FuzzInstrument::writeFile((folder / name).string(), bytes.data(), bytes.size());
}

Bytes bytesOf(const iplug::IByteChunk& chunk)
{
    return Bytes(chunk.GetData(), chunk.GetData() + chunk.Size());
}

Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The host's state: the program state chunk, then the bypass word.
Bytes hostState(Morvax& plug, int bypass)
{
    iplug::IByteChunk chunk;
    plug.SerializeState(chunk);
    chunk.Put(&bypass);
    return bytesOf(chunk);
}

void stateChunks(Morvax& plug, const fs::path& folder)
{
    for (int program : {0, 1, 9, 33, 63}) {
        plug.RestorePreset(program);
        iplug::IByteChunk chunk;
        plug.SerializeState(chunk);
        save(folder, "program-" + std::to_string(program), bytesOf(chunk));
    }
    const int chord[] = {4, 7, -5, 12};
    plug.setChord(chord, 4);
    iplug::IByteChunk chunk;
    plug.SerializeState(chunk);
    save(folder, "chord", bytesOf(chunk));
}

void files(Morvax& plug, const fs::path& folder, const std::string& scratch)
{
    const std::string bank = scratch + "/seed.fxb", program = scratch + "/seed.fxp";
    // A few programs of the factory bank and empty records after them keep
    // the seed, and every input grown from it, small.
    for (int i = 3; i < plug.NPresets(); ++i) {
        plug.GetPreset(i)->mInitialized = false;
        plug.GetPreset(i)->mChunk.Clear();
    }
    plug.SaveBankAsFXB(bank.c_str());
    plug.RestorePreset(2);
    plug.SavePresetAsFXP(program.c_str());
    save(folder, "bank.fxb", fileBytes(bank));
    save(folder, "program.fxp", fileBytes(program));
}

void settings(Morvax& plug, const fs::path& folder, const std::string& iniFile)
{
    plug.setStartupFxb("/home/user/Banks/startup.fxb");
    plug.midiThru.store(true);
    plug.ccMap[7].store(kVolume);
    plug.ccMap[74].store(kVCFCutoff);
    plug.ccMap[20].store(99);
    plug.saveConfig(-1);
    WDL_String programs("/home/user/Programs");
    plug.storeProgramPath(&programs);
    save(folder, "morvax.ini", fileBytes(iniFile));
}

// Header: where the state starts, longest read, failing byte, flags.
void streams(Morvax& plug, const fs::path& folder)
{
    plug.RestorePreset(3);
    struct Header {
        const char* name;
        uint8_t start, longestRead;
        uint16_t failAfter;
        uint8_t flags;
    };
    const Header headers[] = {
        {"whole", 0, 0, 0xFFFF, 0},         {"offset-16", 16, 0, 0xFFFF, 0}, {"short-reads", 0, 7, 0xFFFF, 0},
        {"no-seek", 0, 0, 0xFFFF, 2 | 4},   {"fails-late", 5, 64, 600, 1},   {"wavelab", 0, 100, 300, 1 | 8},
    };
    for (const Header& h : headers) {
        Bytes b{h.start, h.longestRead, uint8_t(h.failAfter), uint8_t(h.failAfter >> 8), h.flags};
        const Bytes state = hostState(plug, h.flags & 1);
        b.insert(b.end(), state.begin(), state.end());
        save(folder, h.name, b);
    }
}

// Largest block (2 bytes), rate index, then operations: kind 4 is a block
// (frames, events of offset, status and data, parameter points), 0 an edit,
// 2 a program change, 3 a learn.
void sessions(const fs::path& folder)
{
    const auto block = [](Bytes& b, int frames, std::vector<Bytes> events, std::vector<Bytes> points = {}) {
        b.insert(b.end(), {4, uint8_t(frames), uint8_t(frames >> 8), uint8_t(events.size())});
        for (const Bytes& e : events)
            b.insert(b.end(), e.begin(), e.end());
        b.push_back(uint8_t(points.size()));
        for (const Bytes& p : points)
            b.insert(b.end(), p.begin(), p.end());
    };
    const auto note = [](int offset, int key, bool on) {
        return Bytes{uint8_t(offset), uint8_t(offset >> 8), uint8_t(on ? 0x90 : 0x80), uint8_t(key), 100};
    };
    const auto cc = [](int offset, int number, int value) {
        return Bytes{uint8_t(offset), uint8_t(offset >> 8), 0xB0, uint8_t(number), uint8_t(value)};
    };

    Bytes chords{0x00, 0x02, 1};     // 512 frames, 48 kHz
    block(chords, 512, {note(0, 60, true), note(10, 64, true), note(20, 67, true), cc(30, 1, 90)});
    block(chords, 300, {cc(5, 64, 127), note(100, 60, false)}, {{1 + kVCFCutoff, 0}, {1 + kEffectsMode, 200}});
    block(chords, 512, {note(0, 72, true), cc(50, 123, 0)});
    save(folder, "notes", chords);

    Bytes modes{0x40, 0x00, 4};      // 64 frames, 8 kHz
    modes.insert(modes.end(), {0, uint8_t(kMode), 9});
    block(modes, 64, {note(0, 48, true), {0, 0, 0xE0, 0, 0x7F}, {3, 0, 0xC0, 12, 0}});
    modes.insert(modes.end(), {3, 1});
    block(modes, 33, {cc(0, 21, 64)}, {{1 + kVoices, 1}, {1 + kTune, 2}});
    modes.insert(modes.end(), {2, 8});
    block(modes, 64, {note(7, 50, true)});
    save(folder, "modes", modes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder of the fuzz sources>\n", argv[0]);
        return 2;
    }
    const fs::path corpus = fs::path(argv[1]) / "corpus";
    FuzzInstrument& fuzz = FuzzInstrument::get();
    Morvax& plug = fuzz.plug();
    stateChunks(plug, corpus / "state_chunk_fuzz");
    fuzz.reset();
    files(plug, corpus / "bank_files_fuzz", fuzz.home().home());
    fuzz.reset();
    settings(plug, corpus / "ini_fuzz", fuzz.home().iniFile());
    fuzz.reset();
    streams(plug, corpus / "set_state_fuzz");
    sessions(corpus / "midi_fuzz");
    return 0;
}
