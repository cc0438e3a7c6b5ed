// Every factory program, and each effect mode, renders a fixed phrase to the
// same bits as the stored table says. Any change to what the instrument
// plays shows here, row by row under the program's name.
//
// To take a new table on purpose: tools/regenerate-golden.sh (runs this test
// with MORVAX_REGENERATE_GOLDEN set, which writes the table instead of
// comparing), then read its diff.
#include "support/factory_bank_files.h"
#include "support/instrument_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPrograms = 64;
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};
constexpr int kBlock = 512;
constexpr int kEffectModes = 4;
constexpr int kOwnEffect = -1;

// The phrase, in seconds: a chord, a fourth note, the mod wheel half up, all
// released, then the release tails.
struct Event {
    double at;
    iplug::IMidiMsg (*make)(int);
    int key;
};

iplug::IMidiMsg on(int key)
{
    return {0, 0x90, uint8_t(key), 100};
}
iplug::IMidiMsg off(int key)
{
    return {0, 0x80, uint8_t(key), 0};
}
iplug::IMidiMsg wheel(int value)
{
    return {0, 0xB0, 1, uint8_t(value)};
}

constexpr Event kPhrase[] = {
    {0.0, on, 48},     {0.0, on, 52},     {0.0, on, 55},     {0.08, on, 67},    {0.12, wheel, 64},
    {0.25, off, 48},   {0.25, off, 52},   {0.25, off, 55},   {0.28, off, 67},
};
constexpr double kPhraseSeconds = 0.4;

// FNV-1a over the bits of every sample, left then right, sample by sample.
class Hash {
public:
    void add(double x)
    {
        std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
        for (int i = 0; i < 8; ++i, bits >>= 8) {
            value ^= bits & 0xFF;
            value *= 0x100000001B3ULL;
        }
    }
    std::string text() const
    {
        char s[17];
        std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(value));
        return s;
    }

private:
    std::uint64_t value = 0xCBF29CE484222325ULL;
};

std::string tablePath()
{
    return GOLDEN_TABLE_PATH;
}

// Row key: bank, program, name, rate and effect; the value is the hash.
using Table = std::map<std::string, std::string>;

std::string rowKey(const char* bank, int program, const std::string& name, double rate, int effect)
{
    char s[160];
    std::snprintf(s, sizeof s, "%-9s %02d %-28s %6d %s", bank, program, ("\"" + name + "\"").c_str(), int(rate),
                  effect == kOwnEffect ? "own" : ("fx" + std::to_string(effect)).c_str());
    return s;
}

Table readTable(const std::string& path)
{
    Table table;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t cut = line.find_last_of(' ');
        if (cut != std::string::npos)
            table[line.substr(0, cut)] = line.substr(cut + 1);
    }
    return table;
}

void writeTable(const std::string& path, const Table& table)
{
    std::ofstream out(path);
    out << "# bank program name rate effect hash; written by tools/regenerate-golden.sh\n";
    for (const auto& [key, hash] : table)
        out << key << ' ' << hash << '\n';
}

class GoldenRender : public InstrumentTest {
protected:
    // A fresh instrument for each row, with rand's sequence from its start,
    // so that every row stands alone whatever the order.
    std::string render(const FactoryBankFile& bank, int program, double rate, int effect)
    {
        Hash hash;
        play(bank, program, rate, effect, [&](double left, double right) {
            hash.add(left);
            hash.add(right);
        });
        return hash.text();
    }

    // The phrase through the program, each output sample pair to `sample`.
    template <typename Sample>
    void play(const FactoryBankFile& bank, int program, double rate, int effect, Sample sample)
    {
        std::srand(1);
        create();
        plug->bundlePath.Set(MORVAX_BUNDLE_PARENT);
        plug->restoreFactorySounds(bank.bank);
        plug->changePreset(program);
        start(rate, kBlock);
        if (effect != kOwnEffect)
            setPlain(kEffectsMode, effect);
        const int total = int(kPhraseSeconds * rate);
        for (int done = 0; done < total; done += kBlock) {
            const int n = std::min(kBlock, total - done);
            std::vector<iplug::IMidiMsg> midi;
            for (const Event& e : kPhrase) {
                const int at = int(e.at * rate);
                if (at >= done && at < done + n) {
                    iplug::IMidiMsg m = e.make(e.key);
                    m.mOffset = at - done;
                    midi.push_back(m);
                }
            }
            const Block b = InstrumentTest::render(n, midi);
            for (int i = 0; i < n; ++i)
                sample(b.left[size_t(i)], b.right[size_t(i)]);
        }
    }

    Table renderAll()
    {
        Table table;
        for (const FactoryBankFile& bank : kFactoryBanks)
            for (const double rate : kRates) {
                for (int p = 0; p < kPrograms; ++p)
                    addRow(table, bank, p, rate, kOwnEffect);
                // The first program of each bank through each effect in turn.
                for (int effect = 0; effect < kEffectModes; ++effect)
                    addRow(table, bank, 0, rate, effect);
            }
        return table;
    }

    void addRow(Table& table, const FactoryBankFile& bank, int program, double rate, int effect)
    {
        const std::string hash = render(bank, program, rate, effect);
        table[rowKey(bank.label, program, plug->GetPresetName(program), rate, effect)] = hash;
    }
};

TEST_F(GoldenRender, EveryProgramAtEveryRateAndEveryEffectRendersAsStored)
{
    const Table rendered = renderAll();
    if (std::getenv("MORVAX_REGENERATE_GOLDEN")) {
        writeTable(tablePath(), rendered);
        GTEST_SKIP() << "wrote " << rendered.size() << " rows to " << tablePath();
    }
    const Table stored = readTable(tablePath());
    ASSERT_FALSE(stored.empty()) << "no table at " << tablePath();
    int changed = 0;
    for (const auto& [key, hash] : rendered) {
        const auto row = stored.find(key);
        if (row == stored.end())
            ADD_FAILURE() << "not in the table: " << key;
        else if (row->second != hash)
            ADD_FAILURE() << "renders differently: " << key;
        changed += row == stored.end() || row->second != hash;
    }
    for (const auto& [key, hash] : stored)
        if (!rendered.count(key))
            ADD_FAILURE() << "in the table but not rendered: " << key;
    EXPECT_EQ(changed, 0) << "of " << rendered.size() << " rows";
}

// Low rates are outside the table but must still play: every effect of
// every bank's first program gives finite samples.
TEST_F(GoldenRender, LowRatesThroughEveryEffectRenderFiniteAudio)
{
    for (const double rate : {8000.0, 11025.0, 12000.0, 16000.0, 22050.0})
        for (const FactoryBankFile& bank : kFactoryBanks)
            for (int effect = 0; effect < kEffectModes; ++effect) {
                int nonFinite = 0;
                double peak = 0.0;
                play(bank, 0, rate, effect, [&](double left, double right) {
                    nonFinite += !std::isfinite(left) + !std::isfinite(right);
                    if (std::isfinite(left) && std::isfinite(right))
                        peak = std::max({peak, std::abs(left), std::abs(right)});
                });
                EXPECT_EQ(nonFinite, 0) << bank.label << " at " << rate << " Hz, effect " << effect;
                EXPECT_GT(peak, 0.0) << bank.label << " at " << rate << " Hz, effect " << effect;
            }
}

} // namespace
