// The program state chunk: its byte layout, how it is read back (also when it
// is broken), what a host restore does with its number and name, the copy
// into a preset record, and the restore hook that brings the editor up.
#include "support/bytes.h"
#include "support/instrument_fixture.h"

#include "programs/state.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using Values = InstrumentTest::Values;

// One program as a writer stores it.
struct Program {
    int index = 0;
    std::string name;
    Values values{};
    std::vector<int> chord;
};

// The length is passed apart from the name so that a test can write one that does not match the
// text after it, such as a negative length or one beyond the end of the chunk.
Bytes header(int index, int nameLength, const std::string& name)
{
    Bytes b;
    b.text("Morvax_1.0.0").i32(index).i32(nameLength).text(name);
    return b;
}

// Writes a chord size that agrees with the offsets. Tests that need the two to disagree write the
// size and offsets themselves.
Bytes valuesAndChord(const Values& values, const std::vector<int>& chord)
{
    Bytes b;
    for (double v : values)
        b.f64(v);
    b.i32(int(chord.size()));
    for (int offset : chord)
        b.i32(offset);
    return b;
}

// The whole size is 432 bytes plus the name plus 4 per chord offset, for instance 432 + 4 + 8 =
// 444 for "Nine" with two offsets.
Bytes stateBytes(const Program& p)
{
    return header(p.index, int(p.name.size()), p.name).append(valuesAndChord(p.values, p.chord));
}

std::vector<uint8_t> bytesOf(const iplug::IByteChunk& c)
{
    return {c.GetData(), c.GetData() + c.Size()};
}

// Where value i of a chunk with an n-byte name starts.
constexpr size_t valueOffset(size_t nameLength, int i)
{
    // The 20 bytes ahead of the name are the magic (12), the index (4) and the name length (4).
    // Called with kNumParams it gives the place of the chord size: 428 for an empty name, 435 for
    // a seven-character one.
    return 20 + nameLength + 8 * size_t(i);
}

class StateTest : public InstrumentTest {
protected:
    void setChord(const std::vector<int>& offsets) { plug->setChord(offsets.data(), int(offsets.size())); }

    std::vector<int> chord() const
    {
        std::vector<int> c;
        for (int i = 0; i < plug->chordSize(); ++i)
            c.push_back(plug->chordOffset(i));
        return c;
    }

    // The stored values as bits, so that a stored NaN compares equal to itself.
    std::vector<uint64_t> storedBits() const
    {
        std::vector<uint64_t> s;
        for (int i = 0; i < plug->storedValueCount(); ++i)
            s.push_back(std::bit_cast<uint64_t>(plug->storedValue(i)));
        return s;
    }

    // The counterpart of storedBits for expected values; `count` allows a comparison with only the
    // first part of them.
    static std::vector<uint64_t> bitsOf(const Values& v, int count)
    {
        std::vector<uint64_t> s;
        for (int i = 0; i < count; ++i)
            s.push_back(std::bit_cast<uint64_t>(v[size_t(i)]));
        return s;
    }

    // Exact comparison against plain values. It suits values the parameters take unchanged; tests
    // with values that are rounded or clamped check those parameters one by one.
    void expectValues(const Values& expected) const
    {
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(plug->GetParam(i)->Value(), expected[size_t(i)]) << "parameter " << i;
    }

    // Everything a chunk reader could touch.
    struct Snapshot {
        Values values;
        std::vector<int> chord;
        std::vector<uint64_t> stored;
        int current;
        std::vector<std::string> names;
        std::vector<std::vector<uint8_t>> records;
        std::vector<bool> initialised;
    };

    Snapshot snapshot() const
    {
        // Aggregate initialisation in the order of the members above, so a member moved or
        // inserted there needs the same change here. The last three lists start empty and are
        // filled per record.
        Snapshot s{values(), chord(), storedBits(), plug->GetCurrentPresetIdx(), {}, {}, {}};
        for (int i = 0; i < plug->NPresets(); ++i) {
            s.names.emplace_back(plug->GetPresetName(i));
            s.records.push_back(bytesOf(plug->GetPreset(i)->mChunk));
            s.initialised.push_back(plug->GetPreset(i)->mInitialized);
        }
        return s;
    }

    // Leaves the live values, the chord and the stored values out on purpose for callers whose
    // chunk was partly applied: the sound may have changed while the records, their names and the
    // current index must not have.
    void expectRecordsUnchanged(const Snapshot& before) const
    {
        const Snapshot now = snapshot();
        EXPECT_EQ(now.current, before.current);
        for (int i = 0; i < plug->NPresets(); ++i) {
            EXPECT_EQ(now.names[size_t(i)], before.names[size_t(i)]) << "name of record " << i;
            EXPECT_TRUE(now.records[size_t(i)] == before.records[size_t(i)]) << "chunk of record " << i;
            EXPECT_EQ(now.initialised[size_t(i)], before.initialised[size_t(i)]) << "record " << i;
        }
    }

    // The strict form, for calls that must have no effect at all on the instrument.
    void expectUnchanged(const Snapshot& before) const
    {
        expectValues(before.values);
        EXPECT_EQ(chord(), before.chord);
        EXPECT_EQ(storedBits(), before.stored);
        expectRecordsUnchanged(before);
    }

    // Record `index` as a program of its own, with a state that names it.
    void giveRecord(int index, const std::string& name, double where)
    {
        iplug::IPreset* p = plug->GetPreset(index);
        // The name is kept twice, in the record and inside its chunk. Both are set here so that a
        // later rename of only one of them can be seen.
        p->SetName(name.c_str());
        p->mInitialized = true;
        p->mChunk = stateBytes({index, name, spread(where), {}}).chunk();
    }
};

using StateLayout = StateTest;
using StateRoundTrip = StateTest;
using StateFaults = StateTest;
using StateModified = StateTest;
using StatePutToPreset = StateTest;

// --- Layout ----------------------------------------------------------------------

TEST_F(StateLayout, WritesTheCurrentProgramByteForByte)
{
    plug->setCurrentPresetIdx(5);
    plug->ModifyCurrentPreset("Brass 1");
    Values v = spread(0.3);
    v[kVolume] = 0.25;
    v[kVCFCutoff] = 12.5;
    setValues(v);
    setChord({-12, 7, 200});

    iplug::IByteChunk out;
    // The three bytes in front would be lost if SerializeState cleared the chunk or wrote at
    // position 0. They are taken off again before the comparison, so the offsets below count from
    // the start of the state.
    out.PutBytes("abc", 3);   // the state is appended to what the chunk holds
    ASSERT_TRUE(plug->SerializeState(out));
    ASSERT_EQ(out.Size(), 3 + 432 + 7 + 4 * 3);
    const std::vector<uint8_t> all = bytesOf(out);
    const std::vector<uint8_t> written(all.begin() + 3, all.end());

    // The offset 200 set above comes out as 127, so the chord is already clamped by the time it is
    // written.
    EXPECT_EQ(written, stateBytes({5, "Brass 1", v, {-12, 7, 127}}).data);

    // The fixed parts, spelled out.
    static const uint8_t head[] = {'M', 'o', 'r', 'v', 'a', 'x', '_', '1', '.', '0', '.', '0', 5, 0, 0, 0,
                                   7,   0,   0,   0,   'B', 'r', 'a', 's', 's', ' ', '1'};
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 27), std::vector<uint8_t>(head, head + 27));
    static const uint8_t quarter[] = {0, 0, 0, 0, 0, 0, 0xD0, 0x3F};   // 0.25
    static const uint8_t twelveAndAHalf[] = {0, 0, 0, 0, 0, 0, 0x29, 0x40};   // 12.5
    // Cuts n bytes out of the state. The literal byte arrays it is compared with check the byte
    // order without going through the Bytes helper, which could otherwise share a mistake with the
    // writer.
    const auto at = [&](size_t offset, size_t n) {
        return std::vector<uint8_t>(written.begin() + std::ptrdiff_t(offset),
                                    written.begin() + std::ptrdiff_t(offset + n));
    };
    EXPECT_EQ(at(valueOffset(7, kVolume), 8), std::vector<uint8_t>(quarter, quarter + 8));
    EXPECT_EQ(at(valueOffset(7, kVCFCutoff), 8), std::vector<uint8_t>(twelveAndAHalf, twelveAndAHalf + 8));
    // Size 3, then -12, 7 and 127 as little-endian 32-bit integers; -12 is 0xFFFFFFF4 in two's
    // complement. They start at 435 = 20 + 7 + 51 * 8.
    static const uint8_t chordBytes[] = {3, 0, 0, 0, 0xF4, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0x7F, 0, 0, 0};
    EXPECT_EQ(at(435, 16), std::vector<uint8_t>(chordBytes, chordBytes + 16));
}

TEST_F(StateLayout, TheSizeFollowsTheNameAndTheChord)
{
    struct Case {
        size_t nameLength;
        int offsets;
        size_t storedNameLength;   // the record keeps 255 characters
    };
    // The last case asks for 300 characters and gets 255, so its size is 432 + 255 + 4 * 5 = 707.
    // A chord of 63 offsets is the longest one the instrument keeps.
    static const Case cases[] = {
        {0, 0, 0}, {1, 1, 1}, {63, 63, 63}, {64, 2, 64}, {255, 0, 255}, {300, 5, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nameLength << "-character name, " << c.offsets << " offsets");
        const std::string name(c.nameLength, 'n');
        plug->ModifyCurrentPreset(name.c_str());
        std::vector<int> offsets;
        for (int i = 0; i < c.offsets; ++i)
            offsets.push_back(i % 24 - 12);
        setChord(offsets);

        iplug::IByteChunk out;
        ASSERT_TRUE(plug->SerializeState(out));
        const size_t n = c.storedNameLength;
        ASSERT_EQ(size_t(out.Size()), 432 + n + 4 * size_t(c.offsets));
        // Both start at -1, a value no correct chunk holds, so a read that fails cannot pass for a
        // stored 0. The length sits at 16, after magic and index; the chord size follows the last
        // value at 428 + n.
        int length = -1, size = -1;
        out.Get(&length, 16);
        out.Get(&size, int(428 + n));
        EXPECT_EQ(size_t(length), n);
        EXPECT_EQ(size, c.offsets);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()) + 20, n), name.substr(0, n));
    }
}

// --- Reading back -------------------------------------------------------------------

TEST_F(StateRoundTrip, ReproducesEveryParameterTheChordAndTheStoredValues)
{
    Values a = spread(0.3);
    // Chord mode makes the voices per note depend on the chord: three offsets plus the played note
    // give the 4 expected at the end.
    a[kMode] = Properties::Chord;
    setValues(a);
    setChord({3, 7, 10});
    iplug::IByteChunk c;
    ASSERT_TRUE(plug->SerializeState(c));
    const int n = int(std::strlen(plug->GetPresetName(0)));
    ASSERT_EQ(c.Size(), 432 + n + 12);

    // A different sound without a chord, so the values checked below can only come from the chunk.
    setValues(spread(0.8));
    setChord({});
    EXPECT_EQ(plug->UnserializeState(c, 0), c.Size());
    expectValues(a);
    EXPECT_EQ(chord(), (std::vector<int>{3, 7, 10}));
    EXPECT_EQ(storedBits(), bitsOf(a, kNumParams));
    EXPECT_EQ(plug->voicesPerNote, 4) << "the voices follow the chord just read";
}

TEST_F(StateRoundTrip, ReadsAChunkAtAnyPosition)
{
    const Values a = spread(0.6);
    const Bytes state = stateBytes({0, "Inside", a, {-5}});
    Bytes around;
    // Filler on both sides shows that the reader starts at the given position and stops at the end
    // of the state. It returns a position in the whole chunk: 17 + 432 + 6 + 4 = 459, with the
    // five bytes after it left unread.
    around.fill(17, 0xEE).append(state).fill(5, 0xEE);
    setValues(spread(0.2));
    EXPECT_EQ(plug->UnserializeState(around.chunk(), 17), int(17 + state.data.size()));
    expectValues(a);
    EXPECT_EQ(chord(), std::vector<int>{-5});
}

// Only a host restore takes the program's number and name from the chunk.
TEST_F(StateRoundTrip, AProgramRecallTakesTheSoundButNotTheNumberOrName)
{
    const Snapshot before = snapshot();
    const Values a = spread(0.6);
    // Index 9 and "Nine" differ from the current program's, so either of them being taken over
    // would show in the records or in the current index.
    const iplug::IByteChunk c = stateBytes({9, "Nine", a, {5}}).chunk();
    EXPECT_EQ(plug->UnserializeState(c, 0), c.Size());
    expectValues(a);
    EXPECT_EQ(chord(), std::vector<int>{5});
    expectRecordsUnchanged(before);
}

TEST(StateMagic, TheVersionTestMatchesTheMagicOrANegativePosition)
{
    struct Case {
        const char* bytes;
        int pos;
        bool expected;
    };
    // A negative position counts as a match whatever the chunk holds, even when it is empty.
    // UnserializeState still refuses one, as the broken-chunk tests show, so a true result here is
    // not enough to go on reading.
    static const Case cases[] = {
        {"Morvax_1.0.0", 0, true},  {"xMorvax_1.0.0", 1, true}, {"Morvax_1.0.1", 0, false},
        {"morvax_1.0.0", 0, false}, {"Morvax_1.0.", 0, false},  {"", -1, true},
        {"Morvax_1.0.0", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.bytes << "\" at " << c.pos);
        iplug::IByteChunk chunk;
        chunk.PutBytes(c.bytes, int(std::strlen(c.bytes)));
        EXPECT_EQ(isNewVersion_1_0_0(chunk, c.pos), c.expected);
    }
}

// --- Broken chunks ---------------------------------------------------------------------

TEST_F(StateFaults, WithoutTheMagicNothingChanges)
{
    const Bytes good = stateBytes({0, "Good", spread(0.7), {2, 4}});
    // storedValues holds something, and the sound differs from it.
    ASSERT_EQ(plug->UnserializeState(stateBytes({0, "Old", spread(0.1), {9}}).chunk(), 0),
              int(432 + 3 + 4));
    setValues(spread(0.4));
    plug->ModifyCurrentPreset("Now");

    struct Case {
        const char* what;
        Bytes bytes;
        int pos;
    };
    // Bytes 0 and 11 are the two ends of the magic; a comparison that skipped either would let one
    // of these copies through.
    Bytes twelfth = good, first = good;
    twelfth.data[11] = '1';
    first.data[0] = 'm';
    const Case cases[] = {
        {"twelfth byte differs", twelfth, 0},
        {"first byte differs", first, 0},
        {"negative position", good, -1},
        {"position past the magic", good, 1},
        {"position at the end", good, int(good.data.size())},
        {"eleven bytes of magic", good.cut(11), 0},
        {"empty chunk", Bytes(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same chunk is tried as a program recall and then as a host restore. As neither may
        // change anything, one snapshot serves for both.
        const Snapshot before = snapshot();
        EXPECT_EQ(plug->UnserializeState(c.bytes.chunk(), c.pos), -1);
        expectUnchanged(before);
        plug->restoringHostState = true;
        EXPECT_EQ(plug->UnserializeState(c.bytes.chunk(), c.pos), -1);
        plug->restoringHostState = false;
        expectUnchanged(before);
    }
}

// A chunk cut inside value k: the values before it apply, value k reads as
// 0.0 (through the parameter's range), the rest keep theirs; the chord is
// then empty.
TEST_F(StateFaults, AChunkEndingInsideAValueAppliesWhatItHolds)
{
    struct Case {
        int param;
        double expected;   // 0.0 through the parameter's range
    };
    static const Case cases[] = {
        {kVCFType, 0.0}, {kDCO2Detune, 1.0}, {kModWheelFrequency, 0.3}, {kEnsembleRate2, 0.01},
        {kVolume, 0.0},  {kReserved7, 0.0},
    };
    // The two sounds differ, so each parameter shows where its value came from: the chunk, the cut
    // value or the state before the call.
    const Values a = spread(0.25);
    const Values b = spread(0.75);
    // The cut value of kVCFType is expected to become 0.0, which would prove nothing if it had
    // been 0.0 beforehand.
    ASSERT_NE(b[kVCFType], 0.0);
    const Bytes whole = stateBytes({0, "Cut", a, {4, 7}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cut inside value " << c.param);
        setValues(b);
        setChord({1, 2});
        // Keeps three of the eight bytes of the value. With the name "Cut" that is 20 + 3 + 8 *
        // param + 3 bytes in all.
        const Bytes cut = whole.cut(valueOffset(3, c.param) + 3);
        EXPECT_EQ(plug->UnserializeState(cut.chunk(), 0), -1);
        for (int i = 0; i < kNumParams; ++i) {
            const double expected = i < c.param ? a[size_t(i)] : i == c.param ? c.expected : b[size_t(i)];
            EXPECT_EQ(plug->GetParam(i)->Value(), expected) << "parameter " << i;
        }
        // The cut value is stored too, hence one more than its index. It is stored as the raw 0.0,
        // while the parameter holds what its range makes of that: kDCO2Detune is 1.0 against a
        // stored 0.0.
        ASSERT_EQ(plug->storedValueCount(), c.param + 1);
        for (int i = 0; i < c.param; ++i)
            EXPECT_EQ(plug->storedValue(i), a[size_t(i)]) << "stored value " << i;
        EXPECT_EQ(plug->storedValue(c.param), 0.0);
        EXPECT_TRUE(chord().empty());
    }
}

TEST_F(StateFaults, AChunkEndingInsideTheChordKeepsTheOffsetsRead)
{
    const Values a = spread(0.25);
    const Bytes whole = stateBytes({0, "Cut", a, {4, 7, 9}});
    setChord({1});
    // Two bytes short leaves the last offset, 9, half there. It is dropped, the two before it are
    // kept, and the result is still -1, so a failure does not mean that nothing was applied.
    EXPECT_EQ(plug->UnserializeState(whole.cut(whole.data.size() - 2).chunk(), 0), -1);
    expectValues(a);
    EXPECT_EQ(chord(), (std::vector<int>{4, 7}));
    EXPECT_EQ(storedBits(), bitsOf(a, kNumParams));
}

// A name that cannot be read leaves no position to read the values from.
TEST_F(StateFaults, NameLengthsThatCannotBeReadApplyNoValue)
{
    // After the length come 51 * 8 + 4 = 412 bytes. The value 414 is only just too long, while the
    // others are far beyond that or negative.
    static const int lengths[] = {-1, -64, INT_MIN, 409 + 4 + 1, 10000, INT_MAX};
    for (const int length : lengths) {
        SCOPED_TRACE(testing::Message() << "name length " << length);
        // Fills the stored values again on each pass. Without that, the count of 0 below could be
        // left over from the pass before.
        ASSERT_GT(plug->UnserializeState(stateBytes({0, "Old", spread(0.1), {}}).chunk(), 0), 0);
        const Values b = spread(0.9);
        setValues(b);
        setChord({3});
        // Longer than everything after it, or negative.
        Bytes c = header(0, length, "");
        c.append(valuesAndChord(spread(0.5), {}));
        // The parameters keep their values, but the chord and the stored values are emptied all
        // the same. This sets the case apart from a missing magic, after which nothing at all
        // changes.
        EXPECT_EQ(plug->UnserializeState(c.chunk(), 0), -1);
        expectValues(b);
        EXPECT_EQ(plug->storedValueCount(), 0);
        EXPECT_TRUE(chord().empty());
    }
}

TEST_F(StateFaults, ALongNameIsSkippedWhole)
{
    // Longer than the 63 characters a host restore keeps of a name. The reader has to move on by
    // the stored length of 100, or it would take the rest of the name for parameter values. The
    // end is 432 + 100 + 4 = 536.
    const std::string name(100, 'L');
    const Values a = spread(0.35);
    const Bytes c = stateBytes({0, name, a, {2}});
    EXPECT_EQ(plug->UnserializeState(c.chunk(), 0), int(c.data.size()));
    expectValues(a);
    EXPECT_EQ(chord(), std::vector<int>{2});
}

TEST_F(StateFaults, ChordSizesAndOffsetsAreKeptWithinTheVoices)
{
    std::vector<int> seventy, firstSixtyThree;
    // Runs through -12 to 12 again and again, so no offset is clamped and the cut to 63 is the
    // only change to expect.
    for (int i = 0; i < 70; ++i)
        seventy.push_back(i % 25 - 12);
    firstSixtyThree.assign(seventy.begin(), seventy.begin() + 63);

    struct Case {
        const char* what;
        int storedSize;
        std::vector<int> offsets;    // the offsets that follow the size
        std::vector<int> expected;   // the chord then held
        int end;                     // the position returned, -1 for a failure
    };
    // The position after the chord size. A size of zero or below ends the reading here, whatever
    // follows.
    const size_t base = 432 + 1;   // a one-character name
    // Of 70 offsets only 63 are kept, yet all 70 are passed over: the end is 433 + 280 = 713. A
    // size beyond the data stops at the end of the chunk, so even INT_MAX keeps the two offsets
    // present and returns -1. Offsets outside -127 to 127 move to the nearer limit, as 200 does to
    // 127 and -300 to -127.
    const Case cases[] = {
        {"empty chord", 0, {}, {}, int(base)},
        {"size 0, bytes after it", 0, {5, 6}, {}, int(base)},
        {"negative size", -1, {5, 6}, {}, int(base)},
        {"most negative size", INT_MIN, {5}, {}, int(base)},
        {"huge size", INT_MAX, {4, 7}, {4, 7}, -1},
        {"size beyond the offsets", 5, {4, 7}, {4, 7}, -1},
        {"70 offsets", 70, seventy, firstSixtyThree, int(base + 4 * 70)},
        {"intervals beyond an octave span", 5, {200, -300, 127, -127, 128}, {127, -127, 127, -127, 127},
         int(base + 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A chord that no case expects, so that one left in place by the reader would be noticed.
        setChord({1, 2, 3});
        Bytes b = header(0, 1, "C");
        // Writes the values the instrument has now, which leaves the chord as the part that
        // changes.
        for (int i = 0; i < kNumParams; ++i)
            b.f64(plug->GetParam(i)->Value());
        b.i32(c.storedSize);
        for (int offset : c.offsets)
            b.i32(offset);
        EXPECT_EQ(plug->UnserializeState(b.chunk(), 0), c.end);
        EXPECT_EQ(chord(), c.expected);
    }
}

// A program without a chord, loaded in Chord mode, plays one voice per note.
TEST_F(StateFaults, AChordlessProgramInChordModePlaysOneVoicePerNote)
{
    Values a = spread(0.5);
    a[kMode] = Properties::Chord;
    a[kVoices] = 2;
    setValues(a);
    setChord({4, 7});
    // Brings the voices into line with the chord of two offsets, giving 1 + 2 = 3 per note. The
    // later result of 1 then has to come from loading the program.
    plug->setVoices();
    ASSERT_EQ(plug->voicesPerNote, 3);

    const Bytes c = stateBytes({0, "", a, {}});
    EXPECT_EQ(plug->UnserializeState(c.chunk(), 0), 432);
    EXPECT_TRUE(chord().empty());
    EXPECT_EQ(plug->voicesPerNote, 1);

    start();
    // Plays a note to confirm that the count is used when voices are started and is not just a
    // number that was updated.
    render(64, {noteOn(60)});
    int active = 0;
    for (const Voice& v : plug->voices)
        active += v.active ? 1 : 0;
    EXPECT_EQ(active, 1);
}

TEST_F(StateFaults, NonFiniteValuesStandForTheDefault)
{
    Values a = spread(0.8);
    // Covers NaN and both infinities, with NaN also in kMode, a parameter that selects a mode.
    // kVCFResonance, checked below, shows that a finite value next to them is still applied.
    a[kVCFCutoff] = std::numeric_limits<double>::quiet_NaN();
    a[kVolume] = std::numeric_limits<double>::infinity();
    a[kTune] = -std::numeric_limits<double>::infinity();
    a[kMode] = std::numeric_limits<double>::quiet_NaN();
    const Bytes c = stateBytes({0, "", a, {}});
    EXPECT_EQ(plug->UnserializeState(c.chunk(), 0), 432);
    EXPECT_EQ(plug->GetParam(kVCFCutoff)->Value(), 63.0);
    EXPECT_EQ(plug->GetParam(kVolume)->Value(), 0.5);
    EXPECT_EQ(plug->GetParam(kTune)->Value(), 0.0);
    EXPECT_EQ(plug->GetParam(kMode)->Value(), double(Properties::Poly));
    EXPECT_EQ(plug->GetParam(kVCFResonance)->Value(), a[kVCFResonance]);
    // Compared as bits because NaN is unequal to itself, so a comparison of doubles would fail
    // even when the value had been kept.
    EXPECT_EQ(storedBits(), bitsOf(a, kNumParams)) << "kept as stored";
}

// --- Stored values and the edited mark ---------------------------------------------------

TEST_F(StateModified, StoredValuesKeepWhatTheChunkHeld)
{
    // Values the parameters cannot hold as they are: 2.6 becomes 3 and 0.6 becomes 1 by rounding,
    // and 9 becomes 7 by the range. The stored values keep the raw numbers, so parameter and
    // stored value differ without an edit.
    Values a = spread(0.5);
    a[kBend] = 2.6;
    a[kDCO1Octave] = 0.6;
    a[kDCO2Interval] = 2.6;
    a[kMGVCF] = 9.0;
    a[kEffectsMode] = 2.6;
    ASSERT_EQ(plug->UnserializeState(stateBytes({0, "", a, {}}).chunk(), 0), 432);

    EXPECT_EQ(plug->GetParam(kBend)->Value(), 3.0);
    EXPECT_EQ(plug->GetParam(kDCO1Octave)->Value(), 1.0);
    EXPECT_EQ(plug->GetParam(kDCO2Interval)->Value(), 3.0);
    EXPECT_EQ(plug->GetParam(kMGVCF)->Value(), 7.0);
    EXPECT_EQ(plug->GetParam(kEffectsMode)->Value(), 3.0);
    EXPECT_EQ(storedBits(), bitsOf(a, kNumParams));

    struct Case {
        int current;
        bool modified;
    };
    // isModified looks at the current parameter alone. kDCO1Octave, kBend and kEffectsMode differ
    // from their stored values as well and still give false, because they lie outside the range
    // that is compared. The last two cases are no parameters at all and must not be used as an
    // index.
    static const Case cases[] = {
        {kDCO2Interval, true},   // 3 against 2.6
        {kMGVCF, true},          // 7 against 9
        {kDCO1Waveform, false},  // as stored
        {kEG1Attack, false},
        {kDCO1Octave, false},    // the first panel parameter never counts
        {kBend, false},
        {kEffectsMode, false},   // past the panel's range
        {-1, false},
        {kNumParams, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "current parameter " << c.current);
        plug->currentParameter = c.current;
        EXPECT_EQ(plug->isModified(), c.modified);
    }
}

TEST_F(StateModified, AnEditOfThePanelParameterShowsUntilItIsUndone)
{
    const Values a = spread(0.5);
    ASSERT_EQ(plug->UnserializeState(stateBytes({0, "", a, {}}).chunk(), 0), 432);
    plug->currentParameter = kEG1Attack;
    EXPECT_FALSE(plug->isModified());
    setPlain(kEG1Attack, a[kEG1Attack] + 0.01);
    EXPECT_TRUE(plug->isModified());
    // Sets exactly the stored number again. The mark goes by the comparison of values, not by
    // whether an edit has taken place.
    plug->GetParam(kEG1Attack)->Set(a[kEG1Attack]);
    EXPECT_FALSE(plug->isModified());

    // Parameters past a chunk's end have no stored value to differ from.
    setPlain(kVCAEGMode, 1 - a[kVCAEGMode]);
    // The parameter is flipped before the load. The chunk ends inside kEG1Decay, so kVCAEGMode
    // keeps the flipped value and has no stored value of its own to be compared with.
    plug->currentParameter = kVCAEGMode;
    ASSERT_EQ(plug->UnserializeState(stateBytes({0, "", a, {}}).cut(valueOffset(0, kEG1Decay) + 2).chunk(), 0), -1);
    ASSERT_EQ(plug->storedValueCount(), kEG1Decay + 1);
    // Makes sure the parameter really differs from the value it started with, so the false below
    // is due to the missing stored value and not to equality.
    ASSERT_NE(plug->GetParam(kVCAEGMode)->Value(), a[kVCAEGMode]);
    EXPECT_FALSE(plug->isModified());
}

// --- Host restore ----------------------------------------------------------------------------

class StateHostRestoreTest : public StateTest {
protected:
    void SetUp() override
    {
        StateTest::SetUp();
        // Program 2 is current and record 5 holds a named program with a state. The tests can thus
        // tell a restore into the current program from one into another record.
        plug->setCurrentPresetIdx(2);
        plug->ModifyCurrentPreset("Two");
        giveRecord(5, "Five", 0.1);
    }

    // Goes through the host's entry point, which takes number and name from the state, and returns
    // the end position or -1.
    int restore(const Bytes& b) { return plug->unserializeBrasswickState(b.chunk(), 0); }
};

using StateHostRestoreRecords = StateHostRestoreTest;

TEST_F(StateHostRestoreRecords, TheCurrentProgramIsRenamedAndNoRecordRewritten)
{
    Snapshot before = snapshot();
    const Values a = spread(0.7);
    const Bytes c = stateBytes({2, "Restored", a, {3}});
    EXPECT_EQ(restore(c), int(c.data.size()));
    EXPECT_FALSE(plug->restoringHostState.load());
    expectValues(a);
    EXPECT_EQ(chord(), std::vector<int>{3});
    EXPECT_STREQ(plug->GetPresetName(2), "Restored");
    // The snapshot is turned into the expected outcome by changing the one thing that may change.
    // The chunk of record 2 is not touched here, so it still holds the old name and sound after
    // the rename.
    before.names[2] = "Restored";
    expectRecordsUnchanged(before);
}

TEST_F(StateHostRestoreRecords, AnotherProgramIsRenamedMadeCurrentAndStored)
{
    Snapshot before = snapshot();
    const Values a = spread(0.7);
    const Bytes c = stateBytes({5, "Other", a, {3, -4}});
    EXPECT_EQ(restore(c), int(c.data.size()));
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 5);
    expectValues(a);
    EXPECT_STREQ(plug->GetPresetName(5), "Other");
    // The comparison can be exact because the name is shorter than 64 characters and the chord
    // fits, so storing the sound again produces the same bytes as the source.
    EXPECT_EQ(bytesOf(plug->GetPreset(5)->mChunk), c.data) << "the record holds the state it was restored to";
    before.current = 5;
    before.names[5] = "Other";
    before.records[5] = c.data;
    expectRecordsUnchanged(before);
}

// A number that names no record is the current program's.
TEST_F(StateHostRestoreRecords, AProgramNumberOutsideTheRecordsMeansTheCurrentOne)
{
    static const int indices[] = {64, -1, 1000, INT_MIN, INT_MAX};
    for (const int index : indices) {
        SCOPED_TRACE(testing::Message() << "program " << index);
        // Puts the name back on each pass, as the pass before left "Lost" there and would hide a
        // rename that did not happen.
        plug->GetPreset(2)->SetName("Two");
        Snapshot before = snapshot();
        const Bytes c = stateBytes({index, "Lost", spread(0.6), {}});
        EXPECT_EQ(restore(c), int(c.data.size()));
        before.names[2] = "Lost";
        expectRecordsUnchanged(before);
    }
}

TEST_F(StateHostRestoreRecords, ANameLongerThan63CharactersIsCut)
{
    // 73 characters, of which the record keeps the first 63. The returned end counts the full
    // name, 432 + 73 + 4 = 509, while the record's own chunk is 10 bytes shorter and carries the
    // length 63.
    const std::string name = std::string(63, 'x') + "ABCDEFGHIJ";
    const Values a = spread(0.6);
    const Bytes c = stateBytes({5, name, a, {7}});
    EXPECT_EQ(restore(c), int(c.data.size()));
    expectValues(a);
    EXPECT_EQ(chord(), std::vector<int>{7});
    EXPECT_EQ(std::string(plug->GetPresetName(5)), std::string(63, 'x'));
    EXPECT_EQ(bytesOf(plug->GetPreset(5)->mChunk), stateBytes({5, std::string(63, 'x'), a, {7}}).data);
}

// A state that cannot be read whole writes nothing into any record.
TEST_F(StateHostRestoreRecords, AStateThatFailsPartWayWritesNoRecord)
{
    struct Case {
        const char* what;
        size_t size;   // of a chunk with a five-character name and two offsets
    };
    // One cut for each part of the layout. Size 14 ends two bytes into the index, 22 two bytes
    // into the name, and the last one, 443, holds the first chord offset and half of the second.
    // In the later cases number and name have been read in full by then, and still neither may be
    // applied.
    const Case cases[] = {
        {"inside the index", 14},
        {"inside the name", 22},
        {"inside value 30", valueOffset(5, 30) + 4},
        {"inside the chord size", valueOffset(5, kNumParams) + 2},
        {"inside the chord", valueOffset(5, kNumParams) + 4 + 6},
    };
    // Program 2 is the current one and 5 is another, since a complete restore handles these two
    // differently.
    for (const int index : {2, 5}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "program " << index << ", " << c.what);
            const Snapshot before = snapshot();
            const Bytes whole = stateBytes({index, "Trunc", spread(0.6), {1, 2}});
            ASSERT_LT(c.size, whole.data.size());
            EXPECT_EQ(restore(whole.cut(c.size)), -1);
            EXPECT_FALSE(plug->restoringHostState.load());
            // Checks records, names and current index only. The live values may have changed up to
            // the cut, so a fresh snapshot is taken for each case.
            expectRecordsUnchanged(before);
        }
    }
}

// --- Copy into a preset record -------------------------------------------------------------

TEST_F(StatePutToPreset, ACompleteChunkIsCopiedWithTheNameItHolds)
{
    for (const int pos : {0, 9}) {
        SCOPED_TRACE(testing::Message() << "at " << pos);
        const Bytes state = stateBytes({9, "Nine", spread(0.6), {5, -7}});
        Bytes source;
        // The filler must not end up in the record: its chunk starts at the magic even when the
        // source was read from position 9.
        source.fill(size_t(pos), 0x11).append(state).fill(3, 0x22);
        iplug::IPreset preset;
        preset.SetName("from the caller");

        const Snapshot before = snapshot();
        const int end = plug->putStateToPreset(source.chunk(), &preset, pos);
        // Has to come before the UnserializeState call at the end of the loop, which does load the
        // sound into the instrument.
        expectUnchanged(before);
        EXPECT_EQ(end, pos + int(state.data.size()));
        EXPECT_EQ(bytesOf(preset.mChunk), state.data);
        EXPECT_STREQ(preset.mName, "Nine");
        EXPECT_EQ(plug->UnserializeState(source.chunk(), pos), end) << "the reader ends at the same place";
    }
}

TEST_F(StatePutToPreset, TheMagicIsWrittenNotCompared)
{
    Bytes state = stateBytes({1, "One", spread(0.6), {}});
    const std::vector<uint8_t> expected = state.data;
    // Any twelve bytes are accepted in the magic's place, and the record gets the proper ones.
    // UnserializeState would return -1 for the same source.
    for (int i = 0; i < 12; ++i)
        state.data[size_t(i)] = 'X';
    iplug::IPreset preset;
    EXPECT_EQ(plug->putStateToPreset(state.chunk(), &preset, 0), int(expected.size()));
    EXPECT_EQ(bytesOf(preset.mChunk), expected);
}

TEST_F(StatePutToPreset, ALongNameIsCutAndTheRestStillCopied)
{
    const Values a = spread(0.6);
    const Bytes state = stateBytes({1, std::string(80, 'q'), a, {3}});
    iplug::IPreset preset;
    // The end is that of the source, 432 + 80 + 4 = 516, though the copy is 17 bytes shorter. A
    // caller that reads on from the returned position needs the former.
    EXPECT_EQ(plug->putStateToPreset(state.chunk(), &preset, 0), int(state.data.size()));
    EXPECT_EQ(std::string(preset.mName), std::string(63, 'q'));
    EXPECT_EQ(bytesOf(preset.mChunk), stateBytes({1, std::string(63, 'q'), a, {3}}).data);
}

// The copy holds a chord that fits the voices; the position still lands
// after everything the source stored.
TEST_F(StatePutToPreset, TheCopiedChordFitsTheVoices)
{
    std::vector<int> seventy;
    for (int i = 0; i < 70; ++i)
        seventy.push_back(i % 25 - 12);
    const std::vector<int> firstSixtyThree(seventy.begin(), seventy.begin() + 63);
    const Values a = spread(0.6);

    struct Case {
        const char* what;
        int storedSize;
        std::vector<int> offsets;
        std::vector<int> copied;
        size_t end;
    };
    // The first copy states a size of 63 and holds 63 offsets, while the position moves past all
    // 70, to 713. The negative size becomes 0 in the copy, and the position stays right after it
    // at 433.
    const Case cases[] = {
        {"70 offsets", 70, seventy, firstSixtyThree, 432 + 1 + 4 * 70},
        {"negative size", -5, {1, 2}, {}, 432 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes source = header(3, 1, "C");
        for (double v : a)
            source.f64(v);
        source.i32(c.storedSize);
        for (int offset : c.offsets)
            source.i32(offset);
        iplug::IPreset preset;
        EXPECT_EQ(plug->putStateToPreset(source.chunk(), &preset, 0), int(c.end));
        EXPECT_EQ(bytesOf(preset.mChunk), stateBytes({3, "C", a, c.copied}).data);
    }
}

TEST_F(StatePutToPreset, AShortSourceFails)
{
    const Bytes state = stateBytes({1, "One", spread(0.6), {3, 4}});
    // The cuts fall inside the index, the name length, the name, value 20, the chord size and the
    // second chord offset, with an empty source in front. The whole state would be 443 bytes.
    static const size_t sizes[] = {0, 13, 18, 22, valueOffset(3, 20) + 1, valueOffset(3, kNumParams) + 1,
                                   valueOffset(3, kNumParams) + 4 + 5};
    for (const size_t size : sizes) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        iplug::IPreset preset;
        const Snapshot before = snapshot();
        EXPECT_EQ(plug->putStateToPreset(state.cut(size).chunk(), &preset, 0), -1);
        // A failed copy leaves the instrument alone. What the target record holds after a failure
        // is not checked.
        expectUnchanged(before);
    }
}

// --- Restore hook -------------------------------------------------------------------------------

class RestoreHookTest : public StateTest {
protected:
    void SetUp() override
    {
        StateTest::SetUp();
        plug->attachEditor(&editor);
        // Needs the editor attached first. Together with the clear at the end it makes sure that
        // the values seen by a test were pushed by that test's own calls.
        plug->idle();   // whatever construction left for the editor
        Values v = spread(0.4);
        // These five have normalised values that are known exactly: kVCFCutoff lands in the middle
        // at 0.5, kMode and kVoices at 1.0, kPhaserFeedback at 0.0 and kVolume at 0.25. They catch
        // a push of plain values, which the comparison with GetNormalized alone would report less
        // plainly.
        v[kVCFCutoff] = 31.5;
        v[kMode] = Properties::Unison;
        v[kPhaserFeedback] = -1.0;
        v[kVoices] = 7;
        v[kVolume] = 0.25;
        setValues(v);
        editor.values.clear();
    }

    void expectAllValuesPushed() const
    {
        // An exact count, so a second push or a missing value fails here, before the list is
        // indexed.
        ASSERT_EQ(editor.values.size(), size_t(kNumParams));
        for (int i = 0; i < kNumParams; ++i) {
            EXPECT_EQ(editor.values[size_t(i)].paramIdx, i);
            EXPECT_EQ(editor.values[size_t(i)].normalized, plug->GetParam(i)->GetNormalized()) << "parameter " << i;
            EXPECT_GE(editor.values[size_t(i)].normalized, 0.0);
            EXPECT_LE(editor.values[size_t(i)].normalized, 1.0);
        }
        EXPECT_EQ(editor.values[kVCFCutoff].normalized, 0.5);
        EXPECT_EQ(editor.values[kMode].normalized, 1.0);
        EXPECT_EQ(editor.values[kPhaserFeedback].normalized, 0.0);
        EXPECT_EQ(editor.values[kVoices].normalized, 1.0);
        EXPECT_EQ(editor.values[kVolume].normalized, 0.25);
    }

    RecordingEditor editor;
};

using RestoreHookPush = RestoreHookTest;

TEST_F(RestoreHookPush, OnTheEditorThreadEveryValueIsPushedInOrder)
{
    // This thread attached the editor and calls idle, so the values are there as soon as the hook
    // returns, with no idle call after it.
    plug->OnRestoreState();
    expectAllValuesPushed();
}

TEST_F(RestoreHookPush, FromAnotherThreadTheNextIdleCallPushes)
{
    std::thread host([this] { plug->OnRestoreState(); });
    // Joining first makes the hook's work complete and visible to this thread, so the empty list
    // below means that the push was put off and not that it is still to come from the other
    // thread.
    host.join();
    EXPECT_TRUE(editor.values.empty()) << "the editor is reached on its own thread only";
    plug->idle();
    expectAllValuesPushed();
    editor.values.clear();
    // The first idle call has to clear the request, or each later one would push all the values
    // again.
    plug->idle();
    EXPECT_TRUE(editor.values.empty()) << "pushed once";
}

} // namespace
