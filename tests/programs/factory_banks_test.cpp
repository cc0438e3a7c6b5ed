// The three factory banks as they ship in the bundle: every record holds a
// program under its own number and name, the programs of a bank are distinct
// sounds, and every program, loaded the way the option menu loads a bank and
// selected the way the panel selects it, plays: finite, audible, within full
// scale, and silent again once its release has ended.
#include "support/factory_bank_files.h"
#include "support/instrument_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kPrograms = 64;
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;

// Held long enough for the slowest attack in the banks to arrive; released
// long enough for the longest release to end, with the last part checked.
constexpr int kHoldFrames = int(2.5 * kSampleRate);
constexpr int kReleaseFrames = int(3.5 * kSampleRate);
constexpr int kSilentFrames = int(0.5 * kSampleRate);

constexpr double kAudible = 0.02;
constexpr double kFullScale = 1.0;
constexpr double kSilence = 1e-6; // -120 dB

// Low, middle and high: a program has to hold up across the keyboard, basses
// high and bells low included.
struct Note {
    int key;
    const char* label;
};
constexpr Note kNotes[] = {{36, "C2"}, {60, "C4"}, {84, "C6"}};

// A program state chunk read field by field, independently of the
// instrument's reader: magic, number, name, the 51 values, the chord.
struct Record {
    int index = -1;
    std::string name;
    std::vector<double> values;
    std::vector<int> chord;
};

constexpr int kMagicSize = 12;

std::optional<int32_t> readInt(const iplug::IByteChunk& chunk, int pos)
{
    if (pos < 0 || pos + 4 > chunk.Size())
        return std::nullopt;
    const uint8_t* p = chunk.GetData() + pos;
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

std::optional<double> readDouble(const iplug::IByteChunk& chunk, int pos)
{
    if (pos < 0 || pos + 8 > chunk.Size())
        return std::nullopt;
    const uint8_t* p = chunk.GetData() + pos;
    uint64_t bits = 0;
    for (int k = 7; k >= 0; --k)
        bits = bits << 8 | p[k];
    return std::bit_cast<double>(bits);
}

// Empty when the chunk is cut short anywhere.
std::optional<Record> readRecord(const iplug::IByteChunk& chunk)
{
    Record r;
    int pos = kMagicSize;
    const auto index = readInt(chunk, pos);
    const auto length = readInt(chunk, pos + 4);
    if (!index || !length || *length < 0 || pos + 8 + *length > chunk.Size())
        return std::nullopt;
    r.index = *index;
    pos += 8;
    r.name.assign(reinterpret_cast<const char*>(chunk.GetData() + pos), size_t(*length));
    pos += *length;
    for (int i = 0; i < kNumParams; ++i, pos += 8) {
        const auto v = readDouble(chunk, pos);
        if (!v)
            return std::nullopt;
        r.values.push_back(*v);
    }
    const auto count = readInt(chunk, pos);
    if (!count || *count < 0)
        return std::nullopt;
    pos += 4;
    for (int i = 0; i < *count; ++i, pos += 4) {
        const auto offset = readInt(chunk, pos);
        if (!offset)
            return std::nullopt;
        r.chord.push_back(*offset);
    }
    return r;
}

// What makes a program a sound of its own: every value but those that do not
// shape the sound. A louder or retuned copy, one that only answers pitch bend
// or the mod wheel otherwise, or one that differs in the reserved
// parameters (stored, but read by nothing) is no new sound.
std::vector<double> soundOf(const std::vector<double>& values)
{
    static const std::set<int> notShaping = {kVolume, kTune, kBend, kModWheelFrequency, kModWheelDestination};
    std::vector<double> sound;
    for (int i = 0; i < kReserved1 && i < int(values.size()); ++i)
        if (!notShaping.count(i))
            sound.push_back(values[size_t(i)]);
    return sound;
}

std::string describe(const FactoryBankFile& bank, int program, const std::string& name)
{
    return std::string(bank.label) + " program " + std::to_string(program) + " \"" + name + "\"";
}

class FactoryBankTest : public InstrumentTest {
protected:
    void load(const FactoryBankFile& bank)
    {
        plug->bundlePath.Set(MORVAX_BUNDLE_PARENT);
        plug->restoreFactorySounds(bank.bank);
    }
};

// ---------------------------------------------------------------- records

class FactoryBankRecords : public FactoryBankTest, public ::testing::WithParamInterface<FactoryBankFile> {};

TEST_P(FactoryBankRecords, HoldsSixtyFourInitialisedProgramsUnderTheirOwnNumbersAndNames)
{
    const FactoryBankFile& bank = GetParam();
    load(bank);
    ASSERT_EQ(plug->NPresets(), kPrograms);
    std::set<std::string> names;
    for (int i = 0; i < kPrograms; ++i) {
        const iplug::IPreset* preset = plug->GetPreset(i);
        const std::string name = preset->mName;
        SCOPED_TRACE(describe(bank, i, name));
        EXPECT_TRUE(preset->mInitialized);
        EXPECT_FALSE(name.empty());
        EXPECT_NE(name, "empty");
        EXPECT_TRUE(names.insert(name).second) << "the name is taken by an earlier program";
        const auto record = readRecord(preset->mChunk);
        ASSERT_TRUE(record.has_value()) << "the record's state is cut short";
        EXPECT_EQ(record->index, i);
        EXPECT_EQ(record->name, name);
    }
    EXPECT_EQ(names.size(), size_t(kPrograms));
}

TEST_P(FactoryBankRecords, HoldsDistinctSoundsThatUseTheirPlayModes)
{
    const FactoryBankFile& bank = GetParam();
    load(bank);
    ASSERT_EQ(plug->NPresets(), kPrograms);
    std::map<std::pair<std::vector<double>, std::vector<int>>, std::string> sounds;
    std::set<int> modes, effects;
    for (int i = 0; i < kPrograms; ++i) {
        const std::string name = plug->GetPreset(i)->mName;
        SCOPED_TRACE(describe(bank, i, name));
        const auto record = readRecord(plug->GetPreset(i)->mChunk);
        ASSERT_TRUE(record.has_value());
        const auto [earlier, fresh] = sounds.emplace(std::pair{soundOf(record->values), record->chord}, name);
        EXPECT_TRUE(fresh) << "sounds the same as \"" << earlier->second << "\"";

        const int mode = int(record->values[kMode]);
        modes.insert(mode);
        effects.insert(int(record->values[kEffectsMode]));
        if (mode == Properties::Chord) {
            EXPECT_FALSE(record->chord.empty()) << "a Chord program without a stored chord plays single notes";
        }
        if (mode == Properties::Unison) {
            EXPECT_GT(record->values[kSpread], 0.0) << "a Unison program without spread stacks its voices in the centre";
        }
    }
    // Each bank shows what the instrument can do: all three play modes and
    // each of the three effects.
    EXPECT_EQ(modes, (std::set<int>{Properties::Poly, Properties::Chord, Properties::Unison})) << bank.label;
    EXPECT_EQ(effects, (std::set<int>{0, 1, 2, 3})) << bank.label;
}

INSTANTIATE_TEST_SUITE_P(FactoryBanks, FactoryBankRecords, ::testing::ValuesIn(kFactoryBanks),
                         [](const ::testing::TestParamInfo<FactoryBankFile>& info) { return std::string(info.param.label); });

// --------------------------------------------------------------- programs

struct ProgramCase {
    FactoryBankFile bank;
    int program;
};

std::vector<ProgramCase> allPrograms()
{
    std::vector<ProgramCase> cases;
    for (const FactoryBankFile& bank : kFactoryBanks)
        for (int p = 0; p < kPrograms; ++p)
            cases.push_back({bank, p});
    return cases;
}

void PrintTo(const ProgramCase& c, std::ostream* os)
{
    *os << c.bank.label << " program " << c.program;
}

class FactoryBankProgram : public FactoryBankTest, public ::testing::WithParamInterface<ProgramCase> {};

// What one note did, both channels together.
struct Playing {
    long nonFinite = 0;
    double heldPeak = 0.0;
    double peak = 0.0;
    double tailPeak = 0.0;
};

TEST_P(FactoryBankProgram, PlaysAudiblyWithinFullScaleAndFallsSilentAfterItsRelease)
{
    const ProgramCase& c = GetParam();
    load(c.bank);
    plug->changePreset(c.program);
    const std::string name = plug->GetPresetName(c.program);
    SCOPED_TRACE(describe(c.bank, c.program, name));
    ASSERT_EQ(plug->GetCurrentPresetIdx(), c.program);
    start(kSampleRate, kBlock);

    for (const Note& note : kNotes) {
        SCOPED_TRACE(std::string("note ") + note.label);
        Playing result;
        const int total = kHoldFrames + kReleaseFrames;
        for (int done = 0; done < total; done += kBlock) {
            std::vector<iplug::IMidiMsg> midi;
            if (done == 0)
                midi.push_back(noteOn(note.key));
            if (done <= kHoldFrames && kHoldFrames < done + kBlock)
                midi.push_back(noteOff(note.key, kHoldFrames - done));
            const Block b = render(kBlock, midi);
            for (int i = 0; i < kBlock; ++i) {
                const int frame = done + i;
                for (const double s : {b.left[size_t(i)], b.right[size_t(i)]}) {
                    if (!std::isfinite(s)) {
                        ++result.nonFinite;
                        continue;
                    }
                    const double a = std::abs(s);
                    result.peak = std::max(result.peak, a);
                    if (frame < kHoldFrames)
                        result.heldPeak = std::max(result.heldPeak, a);
                    if (frame >= total - kSilentFrames)
                        result.tailPeak = std::max(result.tailPeak, a);
                }
            }
        }
        EXPECT_EQ(result.nonFinite, 0) << "samples that are no finite number";
        EXPECT_GT(result.heldPeak, kAudible) << "next to silent while held";
        EXPECT_LE(result.peak, kFullScale) << "clips";
        EXPECT_LE(result.tailPeak, kSilence) << "still sounds after its release";
    }
}

INSTANTIATE_TEST_SUITE_P(FactoryBanks, FactoryBankProgram, ::testing::ValuesIn(allPrograms()),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                             return std::string(info.param.bank.label) + "_" + std::to_string(info.param.program);
                         });

} // namespace
