// Operations on whole programs: the reset to the default sound, the program
// clipboard, switching programs with the host kept informed, loading a bank
// held in memory, the editor scale and the restore of a record.
#include "support/bank_builder.h"
#include "support/bytes.h"
#include "support/instrument_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Values = InstrumentTest::Values;

// Lays a program state out by hand, independently of SerializeState, so that the two can be
// compared byte for byte: a 12-byte magic, index, name length, name, the parameter values as
// doubles, the chord size and the chord offsets. The fixed parts take 432 bytes, so the name
// "Before" without a chord gives 438, and each chord offset adds 4.
Bytes stateBytes(int index, const std::string& name, const Values& values, const std::vector<int>& chord)
{
    Bytes b;
    b.text("Morvax_1.0.0").i32(index).i32(int(name.size())).text(name);
    for (double v : values)
        b.f64(v);
    b.i32(int(chord.size()));
    for (int offset : chord)
        b.i32(offset);
    return b;
}

// One record of a bank: name, initialised flag and, when set, its state.
Bytes record(const std::string& name, const Bytes* state)
{
    Bytes b;
    // The 5 counts the four bytes of the name length and the one byte of the flag. A record with
    // an empty name and no state is therefore exactly 5 bytes long, a size the bank tests below
    // rely on.
    b.data.reserve(5 + name.size() + (state ? state->data.size() : 0));
    b.i32(int(name.size())).text(name).u8(state ? 1 : 0);
    if (state)
        b.append(*state);
    return b;
}

// Copies the chunk's bytes out, so the result stays as it was when the instrument later rewrites
// the chunk.
std::vector<uint8_t> bytesOf(const iplug::IByteChunk& c)
{
    return {c.GetData(), c.GetData() + c.Size()};
}

class ProgramTest : public InstrumentTest {
protected:
    // Compares with exact equality, so the expected values must be ones the parameters hold
    // without rounding or clamping, as those from spread() are used here.
    void expectValues(const Values& expected) const
    {
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(plug->GetParam(i)->Value(), expected[size_t(i)]) << "parameter " << i;
    }

    void setChord(const std::vector<int>& offsets) { plug->setChord(offsets.data(), int(offsets.size())); }

    std::vector<int> chord() const
    {
        std::vector<int> c;
        for (int i = 0; i < plug->chordSize(); ++i)
            c.push_back(plug->chordOffset(i));
        return c;
    }

    // Serialises the sound as it is now, edits included, whereas recordBytes gives what was last
    // stored. The two differ while an edit has not yet reached its record.
    std::vector<uint8_t> currentState() const
    {
        iplug::IByteChunk c;
        plug->SerializeState(c);
        return bytesOf(c);
    }

    std::vector<uint8_t> recordBytes(int index) const { return bytesOf(plug->GetPreset(index)->mChunk); }

    struct Sound {
        Values values;
        std::vector<int> chord;
    };

    // The sound a record holds, read back without disturbing the instrument's.
    Sound soundOfRecord(int index)
    {
        // The record is read through the instrument itself, so the sound being played has to be
        // saved first and put back afterwards. UnserializeState also replaces the stored values,
        // and those are not put back: any check on storedValue has to come before a call of this
        // helper.
        const Values now = values();
        const std::vector<int> chordNow = chord();
        // UnserializeState returns the position after the state, or -1 when it fails, so a result
        // above zero means the record was read to its end.
        EXPECT_GT(plug->UnserializeState(plug->GetPreset(index)->mChunk, 0), 0) << "record " << index;
        const Sound held{values(), chord()};
        setValues(now);
        setChord(chordNow);
        return held;
    }

    // Compares the sound alone. The index and name inside the record's chunk play no part, so a
    // test that cares about them has to compare recordBytes with stateBytes.
    void expectRecordSound(int index, const Values& values, const std::vector<int>& offsets)
    {
        const Sound held = soundOfRecord(index);
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(held.values[size_t(i)], values[size_t(i)]) << "parameter " << i << " of record " << index;
        EXPECT_EQ(held.chord, offsets) << "chord of record " << index;
    }

    struct Records {
        std::vector<std::string> names;
        std::vector<std::vector<uint8_t>> chunks;
        std::vector<bool> initialised;
    };

    // Takes full copies of the names, chunks and flags, which lets a test compare them after the
    // instrument has changed its records in place.
    Records records() const
    {
        Records r;
        for (int i = 0; i < plug->NPresets(); ++i) {
            r.names.emplace_back(plug->GetPresetName(i));
            r.chunks.push_back(recordBytes(i));
            r.initialised.push_back(plug->GetPreset(i)->mInitialized);
        }
        return r;
    }

    void expectRecords(const Records& expected) const
    {
        const Records now = records();
        for (int i = 0; i < plug->NPresets(); ++i) {
            EXPECT_EQ(now.names[size_t(i)], expected.names[size_t(i)]) << "name of record " << i;
            // The chunks are compared inside EXPECT_TRUE, so a mismatch reports the record's
            // number instead of printing two lists of several hundred bytes.
            EXPECT_TRUE(now.chunks[size_t(i)] == expected.chunks[size_t(i)]) << "chunk of record " << i;
            EXPECT_EQ(now.initialised[size_t(i)], expected.initialised[size_t(i)]) << "record " << i;
        }
    }

    // The editor's controls received every value once, in index order, as
    // the parameters hold them now.
    void expectPush(const std::vector<RecordingEditor::Value>& pushed, size_t first) const
    {
        // Guards the indexing below. More values than needed are accepted, so a test that allows
        // no extra push checks the size itself. `first` selects the push: 0 for the first one,
        // kNumParams for the one after it. A failed ASSERT leaves this helper only, and the
        // calling test goes on.
        ASSERT_GE(pushed.size(), first + kNumParams);
        for (int i = 0; i < kNumParams; ++i) {
            EXPECT_EQ(pushed[first + size_t(i)].paramIdx, i);
            EXPECT_EQ(pushed[first + size_t(i)].normalized, plug->GetParam(i)->GetNormalized()) << "parameter " << i;
        }
    }

    void openEditor()
    {
        // The idle call lets anything already waiting for the editor arrive before the counts are
        // cleared. Tests call this after their set-up, so that what the editor then records comes
        // from the operation under test.
        plug->attachEditor(&editor);
        plug->idle();
        editor.values.clear();
        editor.redraws = 0;
    }

    RecordingEditor editor;
};

using ProgramInit = ProgramTest;
using ProgramClipboard = ProgramTest;
using ProgramChange = ProgramTest;
using ProgramScale = ProgramTest;
using ProgramRestore = ProgramTest;

// --- Init Program --------------------------------------------------------------------

TEST_F(ProgramInit, ResetsTheCurrentProgramToTheDefaultSound)
{
    plug->changePreset(35);
    // Fills the stored values with a sound of their own, spread(0.1), before the edits to
    // spread(0.9). The reset is then checked against three different sets: the stored values, the
    // edited values and the defaults. The returned end is 432 plus the six characters of "Before".
    ASSERT_EQ(plug->UnserializeState(stateBytes(35, "Before", spread(0.1), {}).chunk(), 0), 432 + 6);
    setValues(spread(0.9));
    setChord({4, 7});
    openEditor();
    host.edits.clear();
    // Read before the reset, because the test later shows that initPreset leaves the stored values
    // alone although it changes every parameter.
    std::vector<double> storedBefore;
    for (int i = 0; i < plug->storedValueCount(); ++i)
        storedBefore.push_back(plug->storedValue(i));

    plug->initPreset();

    EXPECT_EQ(plug->GetCurrentPresetIdx(), 35);
    EXPECT_STREQ(plug->GetPresetName(35), "Program 5-4");
    EXPECT_EQ(plug->GetParam(kMode)->Value(), double(Properties::Poly));
    EXPECT_EQ(plug->GetParam(kVoices)->Value(), 2.0);
    EXPECT_EQ(plug->GetParam(kVCFCutoff)->Value(), 63.0);
    EXPECT_EQ(plug->playMode.load(), Properties::Poly);
    EXPECT_EQ(plug->polyphony, 6) << "the default sound is allocated";
    // The defaults go through their normalised values, which brings 5.6 and
    // -0.3 back within an ulp, not exactly.
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_DOUBLE_EQ(plug->GetParam(i)->Value(), plug->GetParam(i)->GetDefault()) << "parameter " << i;
    EXPECT_TRUE(chord().empty());

    // One edit per parameter and in index order: the host is told of the whole reset, also of
    // parameters whose value happens to match the default already.
    ASSERT_EQ(host.edits.size(), size_t(kNumParams));
    for (int i = 0; i < kNumParams; ++i) {
        EXPECT_EQ(host.edits[size_t(i)].id, i);
        EXPECT_DOUBLE_EQ(host.edits[size_t(i)].normalized, plug->GetParam(i)->GetDefault(true)) << "parameter " << i;
    }

    // The UI push, then the restore hook's.
    ASSERT_EQ(editor.values.size(), size_t(2 * kNumParams));
    expectPush(editor.values, 0);
    expectPush(editor.values, kNumParams);

    // The edited mark still compares with the program applied before.
    ASSERT_EQ(plug->storedValueCount(), kNumParams);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(plug->storedValue(i), storedBefore[size_t(i)]) << "stored value " << i;

    EXPECT_TRUE(plug->GetPreset(35)->mInitialized);
    // This comes last because reading the record back runs UnserializeState, which would overwrite
    // the stored values compared above.
    expectRecordSound(35, values(), {});
}

TEST_F(ProgramInit, TheNameGivesBankAndNumber)
{
    struct Case {
        int index;
        const char* name;
    };
    // The name counts banks of eight from 1: index 35 gives 35 / 8 = 4 and 35 % 8 = 3, hence
    // "Program 5-4". The pairs 7 and 8 sit on either side of a bank boundary, and 0 and 63 are the
    // two ends.
    static const Case cases[] = {
        {0, "Program 1-1"}, {7, "Program 1-8"}, {8, "Program 2-1"}, {35, "Program 5-4"}, {63, "Program 8-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves the index without going through changePreset, so no record is stored or restored
        // on the way. Whatever record has a new name afterwards got it from initPreset.
        plug->setCurrentPresetIdx(c.index);
        plug->initPreset();
        EXPECT_STREQ(plug->GetPresetName(c.index), c.name);
    }
    EXPECT_STREQ(plug->GetPresetName(1), "empty") << "no other record is touched";
}

// --- Clipboard -------------------------------------------------------------------------

TEST_F(ProgramClipboard, PasteGivesTheCopiedSoundAndTheCopiedProgramsNameNow)
{
    plug->changePreset(3);
    const Values s3 = spread(0.3);
    setValues(s3);
    setChord({5});
    plug->copyPreset();
    EXPECT_EQ(plug->clipboardIndex, 3);
    // The clipboard takes the live sound, not the record: spread(0.3) and the chord were set after
    // the program change and have not been stored yet.
    EXPECT_EQ(bytesOf(plug->clipboardChunk), currentState()) << "the sound with its edits";

    // Renaming after the copy tells two sources of the name apart. The clipboard's chunk still
    // carries the old name, and the paste has to use the one program 3 has at that moment.
    plug->ModifyCurrentPreset("Renamed");
    plug->changePreset(10);
    // Read after the change to program 10, because leaving program 3 stores its edits into its
    // record. From here on the record must stay as it is, which shows that the paste writes to the
    // target only.
    const std::vector<uint8_t> record3 = recordBytes(3);
    setValues(spread(0.8));
    setChord({});
    openEditor();

    plug->pastePreset();

    EXPECT_EQ(plug->GetCurrentPresetIdx(), 10);
    expectValues(s3);
    EXPECT_EQ(chord(), std::vector<int>{5});
    EXPECT_STREQ(plug->GetPresetName(10), "Renamed");
    expectRecordSound(10, s3, {5});
    EXPECT_STREQ(plug->GetPresetName(3), "Renamed");
    EXPECT_EQ(recordBytes(3), record3);
    ASSERT_EQ(editor.values.size(), size_t(2 * kNumParams)) << "the UI push, then the restore hook's";
    expectPush(editor.values, kNumParams);
}

TEST_F(ProgramClipboard, PastingBackUndoesTheLaterEdits)
{
    plug->changePreset(4);
    const std::string name = plug->GetPresetName(4);
    const Values copied = spread(0.3);
    setValues(copied);
    setChord({2, 9});
    plug->copyPreset();

    setValues(spread(0.6));
    setChord({1});
    // Without this the record would still lack the later edits, and the test could not show that
    // the paste replaces them in the record as well as in the live sound.
    plug->ModifyCurrentPreset();   // the edits reach the record

    plug->pastePreset();
    expectValues(copied);
    EXPECT_EQ(chord(), (std::vector<int>{2, 9}));
    EXPECT_EQ(plug->GetPresetName(4), name);
    // Source and target are the same program here, so the whole chunk can be foretold, index and
    // name included.
    EXPECT_EQ(recordBytes(4), stateBytes(4, name, copied, {2, 9}).data);
}

TEST_F(ProgramClipboard, PastingAnEmptyClipboardChangesNothing)
{
    plug->changePreset(4);
    setValues(spread(0.6));
    setChord({1});
    // Taken with edits that have not reached the record, so a paste that stored the current sound
    // would show up as a changed chunk.
    const Values before = values();
    const Records recordsBefore = records();
    openEditor();
    plug->pastePreset();
    expectValues(before);
    EXPECT_EQ(chord(), std::vector<int>{1});
    expectRecords(recordsBefore);
    expectPush(editor.values, 0);   // the restore hook still runs
}

// --- Program change ----------------------------------------------------------------------

TEST_F(ProgramChange, TheHostsProgramParameterFollows)
{
    struct Case {
        int index;
        double value;
    };
    // The parameter runs from 0 to 1 over 64 programs, so program i stands at i / 63: program 31
    // gives 31 / 63, and 63 gives exactly 1. Beginning with 63 makes the following change to 0 a
    // real move back.
    static const Case cases[] = {{63, 1.0}, {0, 0.0}, {31, 31.0 / 63.0}, {1, 1.0 / 63.0}, {62, 62.0 / 63.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.index);
        host.edits.clear();
        // Kept as a running count and compared with one more, since the fixture's counter is not
        // reset between the cases as the list of edits is.
        const int changes = host.presetChanges;
        plug->changePreset(c.index);
        EXPECT_EQ(plug->GetCurrentPresetIdx(), c.index);
        EXPECT_EQ(plug->programParameterValue(), c.value);
        ASSERT_EQ(host.edits.size(), 1u) << "one edit of the program parameter, none of the sound";
        EXPECT_EQ(host.edits[0].id, 65537);
        EXPECT_EQ(host.edits[0].normalized, c.value);
        EXPECT_EQ(host.presetChanges, changes + 1);
    }
}

TEST_F(ProgramChange, EditsAreStoredOnLeavingAndComeBack)
{
    plug->changePreset(4);
    const Values a = spread(0.2);
    setValues(a);
    setChord({3});
    openEditor();

    // Leaving program 4 stores spread(0.2) and the chord {3} in its record before program 9
    // becomes current. The return to program 4 below depends on that order.
    plug->changePreset(9);
    expectValues(a);   // a program never stored takes the sound it is reached with
    ASSERT_EQ(editor.values.size(), size_t(2 * kNumParams)) << "the restore hook's push, then the UI push";
    expectPush(editor.values, 0);
    expectPush(editor.values, kNumParams);
    // The second sound differs in both values and chord, so neither program can pass by simply
    // keeping what the other one left behind.
    const Values b = spread(0.7);
    setValues(b);
    setChord({});

    plug->changePreset(4);
    expectValues(a);
    EXPECT_EQ(chord(), std::vector<int>{3});
    plug->changePreset(9);
    expectValues(b);
    EXPECT_TRUE(chord().empty());
}

// Only 0 to 63 name a program: anything else leaves the program being
// edited, its record and the host as they are.
TEST_F(ProgramChange, AnIndexOutsideTheProgramsDoesNothingAtAll)
{
    plug->changePreset(6);
    setValues(spread(0.9));   // not stored yet
    openEditor();
    // The values next to the valid range come with the two extremes of int, where arithmetic on
    // the index before the range check could overflow.
    static const int indices[] = {-1, 64, 65, 1000, INT_MIN, INT_MAX};
    for (const int index : indices) {
        SCOPED_TRACE(testing::Message() << "program " << index);
        const Values before = values();
        // The pending edit matters here: a call that stored the current program before rejecting
        // the index would leave the values intact but change record 6.
        const Records recordsBefore = records();
        const double parameter = plug->programParameterValue();
        host.edits.clear();
        const int changes = host.presetChanges;

        plug->changePreset(index);

        EXPECT_EQ(plug->GetCurrentPresetIdx(), 6);
        expectValues(before);
        expectRecords(recordsBefore);
        EXPECT_EQ(plug->programParameterValue(), parameter);
        EXPECT_TRUE(host.edits.empty());
        EXPECT_EQ(host.presetChanges, changes);
        EXPECT_TRUE(editor.values.empty());
    }
}

// --- Bank in memory ------------------------------------------------------------------------

class ProgramBankTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        plug->changePreset(5);
        // Gives record 5 a known name and stores its sound, so `held` is what a reload of the
        // current program brings back. The tests edit the values first and then look for `held` to
        // see that the reload took place.
        plug->ModifyCurrentPreset("Five before");
        held = values();
    }

    bool load(const Bytes& blob) { return plug->loadFXBfromBlob(blob.data.data(), int(blob.data.size())); }

    // A bank of ours around `records`, with or without the version header.
    static Bytes ourBank(const Bytes& records, bool versionHeader)
    {
        return bank_builder::fxbFile(records, {.versionHeader = versionHeader});
    }

    Values held;
};

using ProgramBankBlob = ProgramBankTest;

// A failed load still restores the current program from its unchanged record and tells the host of
// a preset change. A caller therefore loses unsaved edits even when nothing was loaded.
TEST_F(ProgramBankBlob, ABlobTooShortForARecordLoadsNothing)
{
    struct Case {
        const char* what;
        Bytes blob;
    };
    // Bank headers of ours, so that only the length decides.
    const Bytes header = ourBank(Bytes(), false);
    const Bytes tffp = ourBank(Bytes(), true);
    // The bank header takes 160 bytes and the version header 8 more. Each blob stops before, at or
    // just after those places, with at most 3 bytes left over, while the shortest record needs 5.
    const Case cases[] = {
        {"empty", Bytes()},
        {"159 bytes", header.cut(159)},
        {"160 bytes", header},
        {"162 bytes", Bytes(header).fill(2, 0)},
        {"163 bytes", Bytes(header).fill(3, 0)},
        {"166 bytes with a version header", tffp.cut(166)},
        {"167 bytes with a version header", tffp.cut(167)},
        {"168 bytes with a version header", tffp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setValues(spread(0.9));   // an edit the reload undoes
        const Records before = records();
        const int changes = host.presetChanges;
        EXPECT_FALSE(load(c.blob));
        expectRecords(before);
        expectValues(held);
        EXPECT_EQ(host.presetChanges, changes + 1);
    }
}

TEST_F(ProgramBankBlob, RecordsStartAfterTheHeaderAndAnyVersionHeader)
{
    const Values a = spread(0.3);
    const Values b = spread(0.6);
    // The names inside the states, "A" and "B", differ from the record names "Alpha" and "Five",
    // so the checks show that the name comes from the record and not from the state.
    const Bytes stateA = stateBytes(0, "A", a, {4});
    const Bytes stateB = stateBytes(5, "B", b, {});
    Bytes bank;
    bank.append(record("Alpha", &stateA)).append(record("Beta", nullptr));
    for (int i = 2; i < 5; ++i)
        bank.append(record("", nullptr));
    bank.append(record("Five", &stateB));
    for (int i = 6; i < 64; ++i)
        bank.append(record("Rest", nullptr));

    for (const bool versionHeader : {false, true}) {
        SCOPED_TRACE(versionHeader ? "with a version header" : "without a version header");
        // A new instrument for each pass: otherwise the names loaded by the first pass would still
        // be there and could satisfy the checks of the second.
        create();
        plug->changePreset(5);
        const int changes = host.presetChanges;
        EXPECT_TRUE(load(ourBank(bank, versionHeader)));

        EXPECT_STREQ(plug->GetPresetName(0), "Alpha");
        EXPECT_TRUE(plug->GetPreset(0)->mInitialized);
        EXPECT_STREQ(plug->GetPresetName(1), "Beta");
        EXPECT_FALSE(plug->GetPreset(1)->mInitialized);
        EXPECT_STREQ(plug->GetPresetName(5), "Five");
        EXPECT_EQ(plug->GetCurrentPresetIdx(), 5);
        expectValues(b);   // the current program is restored from its new record
        EXPECT_TRUE(chord().empty());
        EXPECT_EQ(host.presetChanges, changes + 1);
        for (int i = 6; i < plug->NPresets(); ++i)
            EXPECT_STREQ(plug->GetPresetName(i), "Rest") << "record " << i;
        expectRecordSound(0, a, {4});
    }
}

// Records behind a header that is no bank header of ours are never read,
// however well they would parse.
TEST_F(ProgramBankBlob, OnlyABankHeaderOfOursLeadsToTheRecords)
{
    const Bytes state = stateBytes(0, "A", spread(0.3), {4});
    Bytes taken;
    for (int i = 0; i < 64; ++i)
        taken.append(record("Taken " + std::to_string(i), &state));
    const Bytes good = ourBank(taken, true);
    struct Case {
        const char* what;
        Bytes blob;
    };
    // The first case keeps the version header and its place but fills the 160 bytes before it with
    // junk. The other three change one field of an otherwise regular bank header, so a refusal can
    // be put down to that field.
    const Case cases[] = {
        {"no header at all", Bytes().fill(160, 0xAB).text("tffp").i32(0x00010000).append(taken)},
        {"another plug-in", bank_builder::fxbFile(taken, {.fxID = "abcd"})},
        {"the parameter kind", bank_builder::fxbFile(taken, {.kind = "FxBk"})},
        {"a program file's kind", bank_builder::fxbFile(taken, {.kind = "FPCh"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Equal sizes rule out length as the reason for a refusal. The same records do load below,
        // where the header alone is different.
        ASSERT_EQ(c.blob.data.size(), good.data.size()) << "the same records at the same place";
        setValues(spread(0.9));
        const Records before = records();
        EXPECT_FALSE(load(c.blob));
        expectRecords(before);
        expectValues(held);
    }
    EXPECT_TRUE(load(good));
    EXPECT_STREQ(plug->GetPresetName(63), "Taken 63");
}

// The records may start right after the header; a bank that ends before its
// 64th record changes no record at all.
TEST_F(ProgramBankBlob, AllRecordsOrNone)
{
    plug->GetPreset(0)->SetName("Zero before");
    Bytes empty;
    for (int i = 0; i < 64; ++i)
        empty.append(record("", nullptr));
    // An empty record takes 5 bytes, so the first cut leaves one whole record and the second
    // leaves 319 of 320 bytes, with only the last flag missing. In both cases records 0 and 5 must
    // keep their names, although record 0 could be read in full.
    for (const size_t kept : {size_t(5), empty.data.size() - 1}) {
        SCOPED_TRACE(testing::Message() << "bank cut to " << kept << " bytes of records");
        EXPECT_FALSE(load(ourBank(empty.cut(kept), false)));
        EXPECT_STREQ(plug->GetPresetName(0), "Zero before");
        EXPECT_STREQ(plug->GetPresetName(5), "Five before");
    }
    EXPECT_TRUE(load(ourBank(empty, false)));
    EXPECT_STREQ(plug->GetPresetName(0), "");
    EXPECT_FALSE(plug->GetPreset(0)->mInitialized);
    // The current program's record is empty now, so restoring it fills it
    // from the current sound under a new name.
    EXPECT_STRNE(plug->GetPresetName(5), "Five before");
    EXPECT_TRUE(plug->GetPreset(5)->mInitialized);
}

// --- Editor scale --------------------------------------------------------------------------

TEST_F(ProgramScale, OnlyAFiniteScaleAboveZeroIsTakenWithinTheEditorLimits)
{
    struct Case {
        float scale;
        float expected;   // from 0.5
    };
    static const Case cases[] = {
        {0.0f, 0.5f},
        {-1.0f, 0.5f},
        {-0.0f, 0.5f},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f},
        {-std::numeric_limits<float>::infinity(), 0.5f},
        {0.25f, 0.25f},
        {1.0f, 1.0f},
        {1.75f, 1.75f},
        // Kept inside the editor's limits, as the INI reader keeps it.
        {std::numeric_limits<float>::infinity(), 0.5f},
        {2.0f, 2.0f},
        {2.5f, 2.0f},
        {0.1f, 0.25f},
        {std::numeric_limits<float>::max(), 2.0f},
        {std::numeric_limits<float>::denorm_min(), 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        // Set anew for each case. As 0.5 lies inside the limits and differs from both 0.25 and
        // 2.0, a refused scale, which leaves 0.5, can be told from one that was clamped.
        plug->editorScale = 0.5f;
        const Values before = values();
        plug->resizeUI(c.scale);
        EXPECT_EQ(plug->editorScale, c.expected);
        expectValues(before);
        EXPECT_TRUE(host.edits.empty());
    }
}

// --- Restoring a record ------------------------------------------------------------------------

TEST_F(ProgramRestore, ARecordNeverInitialisedTakesTheCurrentSoundUnderANewName)
{
    // Construction restored program 0 from a bank that held nothing.
    EXPECT_STREQ(plug->GetPresetName(0), "user preset 1");
    // The name counter already stands at 1 after construction, so the records filled below get 2
    // and 3. Restoring a filled record again uses up no number.
    const Values a = spread(0.35);
    setValues(a);
    setChord({6});
    openEditor();

    ASSERT_FALSE(plug->GetPreset(20)->mInitialized);
    EXPECT_TRUE(plug->RestorePreset(20));
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 20);
    EXPECT_TRUE(plug->GetPreset(20)->mInitialized);
    EXPECT_STREQ(plug->GetPresetName(20), "user preset 2");
    expectValues(a);
    EXPECT_EQ(chord(), std::vector<int>{6});
    EXPECT_EQ(recordBytes(20), stateBytes(20, "user preset 2", a, {6}).data);
    expectPush(editor.values, 0);

    EXPECT_TRUE(plug->RestorePreset(21));
    EXPECT_STREQ(plug->GetPresetName(21), "user preset 3");
    EXPECT_TRUE(plug->RestorePreset(20));
    EXPECT_STREQ(plug->GetPresetName(20), "user preset 2") << "a record is named once";
}

// The hooks after a restore only bring the editor up to date: they run
// also when the record cannot be read, which changes no value.
TEST_F(ProgramRestore, AnUnreadableRecordStillBringsTheEditorUpToDate)
{
    setValues(spread(0.35));
    const Values before = values();
    iplug::IPreset& record = *plug->GetPreset(7);
    // The flag has to be set, or RestorePreset would treat the record as empty and fill it with
    // the current sound instead of trying to read the text, which lacks the magic.
    record.mInitialized = true;
    record.mChunk.Clear();
    record.mChunk.PutStr("not a program");
    openEditor();
    EXPECT_FALSE(plug->RestorePreset(7));
    expectValues(before);
    EXPECT_EQ(editor.redraws, 1) << "the presets hook redrew the editor";
    expectPush(editor.values, 0);
}

TEST_F(ProgramRestore, AnIndexOutsideTheRecordsRestoresNothing)
{
    setValues(spread(0.35));
    const Values before = values();
    const Records recordsBefore = records();
    // The index is refused before it becomes current: program 0 stays selected and no record is
    // filled, unlike a valid empty record, which would take the edited sound.
    for (const int index : {-1, 64, INT_MAX}) {
        SCOPED_TRACE(testing::Message() << "program " << index);
        EXPECT_FALSE(plug->RestorePreset(index));
        EXPECT_EQ(plug->GetCurrentPresetIdx(), 0);
        expectValues(before);
        expectRecords(recordsBefore);
    }
}

} // namespace
