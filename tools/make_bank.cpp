// Builds a bank file from its readable source: one line per program,
//   name | the 51 parameter values in parameter order | chord offsets
// The programs are written by the instrument itself, so every record holds a
// program state chunk exactly as the instrument reads it back.
#include "core/morvax.h"
#include "platform/iplug/fx_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Program {
    std::string name;
    std::vector<double> values;
    std::vector<int> chord;
};

std::string trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r");
    const size_t last = s.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// Reads the source; reports the first line it cannot take and fails.
bool readSource(const char* path, std::vector<Program>& programs)
{
    // 64 lines of 51 values each stay far below this.
    constexpr size_t kSourceLimit = 1 << 20;
    std::string text;
    if (files::readFile(path, kSourceLimit, text) != files::ReadResult::Read) {
        std::fprintf(stderr, "%s: cannot read (missing, no regular file, or above %zu bytes)\n", path, kSourceLimit);
        return false;
    }
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t bar1 = line.find('|');
        const size_t bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
        if (bar2 == std::string::npos) {
            std::fprintf(stderr, "%s:%d: expected name | values | chord\n", path, number);
            return false;
        }
        Program p;
        p.name = trimmed(line.substr(0, bar1));
        std::istringstream values(line.substr(bar1 + 1, bar2 - bar1 - 1));
        for (double v; values >> v;)
            p.values.push_back(v);
        std::istringstream chord(line.substr(bar2 + 1));
        for (int offset; chord >> offset;)
            p.chord.push_back(offset);
        if (p.name.empty() || p.name.size() > 27 || p.values.size() != size_t(kNumParams)) {
            std::fprintf(stderr, "%s:%d: needs a name of 1 to 27 characters and %d values (has %zu)\n", path,
                         number, kNumParams, p.values.size());
            return false;
        }
        programs.push_back(std::move(p));
    }
    if (programs.size() != 64) {
        std::fprintf(stderr, "%s: holds %zu programs, a bank holds 64\n", path, programs.size());
        return false;
    }
    return true;
}

// Reads the bank back as every reader of banks reads it: through the bounded
// read, the header and the record walk. True when it holds the 64 programs
// of the source under their names.
bool readsBack(const char* path, const Morvax& m, const std::vector<Program>& programs)
{
    iplug::IByteChunk data;
    if (iplug::fx::readBankFile(path, data) != files::ReadResult::Read)
        return false;
    const int start = iplug::fx::bankRecordsStart(data, m.uniqueID());
    if (start <= 0)
        return false;
    bool named = true;
    const int end = iplug::fx::walkRecords(data, start, 64, [&](int i, const iplug::fx::RecordHead& head, int pos) {
        iplug::IPreset read;
        named = named && head.initialised && programs[size_t(i)].name == head.name;
        return head.initialised ? m.putStateToPreset(data, &read, pos) : -1;
    });
    return end == data.Size() && named;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s source.txt bank.fxb\n", argv[0]);
        return 2;
    }
    std::vector<Program> programs;
    if (!readSource(argv[1], programs))
        return 1;

    // A scratch home, so that building a bank never touches the user's settings.
    const auto home = std::filesystem::temp_directory_path() / ("morvax-bank-" + std::to_string(getpid()));
    std::filesystem::create_directories(home / "Music");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_MUSIC_DIR", (home / "Music").c_str(), 1);
    bool saved = false;
    {
        Morvax m{iplug::InstanceInfo{}};
        for (int i = 0; i < 64; ++i) {
            const Program& p = programs[size_t(i)];
            m.setCurrentPresetIdx(i);
            for (int k = 0; k < kNumParams; ++k)
                m.GetParam(k)->Set(p.values[size_t(k)]);
            m.setChord(p.chord.data(), int(p.chord.size()));
            // Named first, so that the chunk inside the record carries its own name.
            m.GetPreset(i)->SetName(p.name.c_str());
            m.ModifyCurrentPreset();
        }
        m.setCurrentPresetIdx(0);
        saved = m.SaveBankAsFXB(argv[2]);
        if (saved && !readsBack(argv[2], m, programs)) {
            std::fprintf(stderr, "%s: does not read back as the source's 64 programs\n", argv[2]);
            saved = false;
        }
    }
    std::filesystem::remove_all(home);
    if (!saved) {
        std::fprintf(stderr, "%s: not written\n", argv[2]);
        return 1;
    }
    return 0;
}
