// Voice allocation: how the play mode and the Voices setting divide the 64
// voices into slots and stacks, where a key lands, chord and unison stacks,
// the one-slot return to the highest held key, stereo spread, sustain and
// the pressed-key buffer. Processing is never started, so every call below
// takes effect at once on the test's thread.
#include "support/instrument_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Properties::Chord;
using Properties::Poly;
using Properties::Unison;

// Fills the pan arrays before a spread is computed. NaN fails every near or equal comparison, so a
// voice whose gains were never written cannot pass on a value left from an earlier case.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The pan law: the near side stays at full gain, the far side falls with the
// square root of the remaining distance.
struct Gains {
    double left, right;
};
// Takes x from -1, far left, to 1, far right; beyond that the square root has no real result. At x
// = -0.2 the left gain is 1 and the right one sqrt(0.8), about 0.894. At 0 both sides are 1.
Gains panLaw(double x)
{
    return x < 0 ? Gains{1.0, std::sqrt(1.0 + x)} : Gains{std::sqrt(1.0 - x), 1.0};
}

// 1, 2, 3, ...: a chord of `count` distinct notes above the key.
std::vector<int> risingChord(int count)
{
    // A count of 0 gives an empty list, which is a chord of the key alone. In Chord mode a slot
    // therefore takes count + 1 voices.
    std::vector<int> offsets;
    for (int i = 0; i < count; ++i)
        offsets.push_back(i + 1);
    return offsets;
}

// Gives each test a prepared instrument and direct access to its allocation state. The helpers
// read the voices by index, so they depend on the layout in which member j of slot s is voice s +
// j * polyphony.
class AllocationFixture : public InstrumentTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because prepare() already calls into plug.
        InstrumentTest::SetUp();
        prepare();
    }

    // The voices need a rate before they can play.
    void prepare() { plug->SetupProcessing(48000, 512); }

    // The Voices setting is written last on purpose. Writing the mode it already has leaves the
    // allocation alone, while writing Voices divides the voices afresh even when its value is
    // unchanged. A call therefore always ends in a new allocation that takes in the chord set
    // before it.
    void allocate(int mode, int voicesSetting)
    {
        setPlain(kMode, mode);
        setPlain(kVoices, voicesSetting);
    }

    // Setting the chord does not by itself divide the voices again. Call allocate() or setVoices()
    // afterwards, or the slots keep their old stack size.
    void useChord(const std::vector<int>& offsets) { plug->setChord(offsets.data(), int(offsets.size())); }

    Voice& voice(int i) { return plug->voices[size_t(i)]; }

    // One control tick for every voice. No sample has been rendered, so a
    // released envelope still stands at zero and ends right here.
    void controlTick()
    {
        for (Voice& v : plug->voices)
            v.update(false);
    }

    // The slot whose voice plays `key`, or -1.
    int slotOf(int key)
    {
        // Looking at the first `polyphony` voices is enough, since these are the first members of
        // the stacks and play the key itself, without a chord offset. Whether the voice is active
        // is not checked, so a released or silent slot still matches its last key.
        for (int s = 0; s < plug->polyphony; ++s)
            if (voice(s).note == key)
                return s;
        return -1;
    }

    int activeVoices()
    {
        // Counts over all 64 voices and not just those in use, so a voice started outside the
        // allocation shows up too.
        int n = 0;
        for (const Voice& v : plug->voices)
            n += v.active ? 1 : 0;
        return n;
    }

    // An instrument that has played before: every voice last played a key
    // below 60 or above 99 and has fallen silent. A fresh voice stands on key
    // 60, which would otherwise draw key 60 to slot 0 by the same-key rule.
    void playedBefore()
    {
        // Poly at setting 7 has 64 slots, and the two loops below give 60 + 4 = 64 different keys.
        // Each slot gets one key, so no voice is left on its initial note.
        allocate(Poly, 7);
        std::vector<int> keys;
        for (int k = 0; k < 60; ++k)
            keys.push_back(k);
        for (int k = 100; k < 104; ++k)
            keys.push_back(k);
        for (int k : keys)
            plug->setNoteOn(k, 100);
        for (int k : keys)
            plug->setNoteOff(k);
        // A released voice stays active until its envelope is updated. Without this tick the count
        // below would still be 64.
        controlTick();
        ASSERT_EQ(activeVoices(), 0);
        for (int i = 0; i < Morvax::kNumVoices; ++i)
            ASSERT_TRUE(voice(i).note < 60 || voice(i).note > 99) << "voice " << i;
    }

    void fillPans(double value)
    {
        plug->panLeft.fill(value);
        plug->panRight.fill(value);
    }

    void expectPan(int v, double x)
    {
        const Gains g = panLaw(x);
        EXPECT_NEAR(plug->panLeft[size_t(v)], g.left, 1e-12) << "voice " << v << " at " << x;
        EXPECT_NEAR(plug->panRight[size_t(v)], g.right, 1e-12) << "voice " << v << " at " << x;
    }
};

// These empty classes share one fixture and only give each group of tests its own suite name.
// Every test gets a fresh fixture object, so no allocation carries over from one test to the next.
class AllocTest : public AllocationFixture {};
class SlotTest : public AllocationFixture {};
class SpreadTest : public AllocationFixture {};
class SustainTest : public AllocationFixture {};
class KeyBufferTest : public AllocationFixture {};

// --- How the voices are divided ------------------------------------------------

constexpr double kRoot8 = 0.35355339059327373;   // 1/sqrt(8)
// In Unison the gain of a voice is one over the square root of the stack size, so a stack of 4 has
// exactly 0.5 and needs no constant. Poly and Chord keep a gain of 1 whatever the stack.
constexpr double kRoot6 = 0.40824829046386302;   // 1/sqrt(6)
constexpr double kRoot2 = 0.70710678118654752;   // 1/sqrt(2)

// What one mode and chord should give at each Voices setting; the array index is the setting. In
// every row voicesInUse is polyphony times voicesPerNote, and it never passes 64.
struct AllocationRow {
    const char* name;
    int mode;
    // Counts the offsets without the key, so a chord of 5 notes has 4 here.
    int chordSize;
    // One entry per Voices setting 0..7.
    int voicesIndex[8];
    int polyphony[8];
    int voicesPerNote[8];
    int voicesInUse[8];
    double gain[8];
};

// In Chord the setting is lowered until slots times notes fit into 64 voices. With 5 notes,
// setting 7 would need 32 x 5 = 160 and setting 6 needs 16 x 5 = 80, so both fall to setting 5
// with 12 x 5 = 60. With 33 notes even two slots need 66, which leaves setting 2 and its single
// slot.
const AllocationRow kAllocations[] = {
    {"poly", Poly, 0, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 6, 8, 16, 24, 32, 64}, {1, 1, 1, 1, 1, 1, 1, 1},
     {1, 2, 6, 8, 16, 24, 32, 64}, {1, 1, 1, 1, 1, 1, 1, 1}},
    {"unison", Unison, 0, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 8, 1, 10, 1, 16, 1, 32}, {8, 8, 6, 6, 4, 4, 2, 2},
     {8, 64, 6, 60, 4, 64, 2, 64}, {kRoot8, kRoot8, kRoot6, kRoot6, 0.5, 0.5, kRoot2, kRoot2}},
    {"chord of one note", Chord, 0, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 1, 1, 2, 6, 12, 16, 32}, {1, 1, 1, 1, 1, 1, 1, 1},
     {1, 1, 1, 2, 6, 12, 16, 32}, {1, 1, 1, 1, 1, 1, 1, 1}},
    {"chord of 3 notes", Chord, 2, {0, 1, 2, 3, 4, 5, 6, 6}, {1, 1, 1, 2, 6, 12, 16, 16}, {3, 3, 3, 3, 3, 3, 3, 3},
     {3, 3, 3, 6, 18, 36, 48, 48}, {1, 1, 1, 1, 1, 1, 1, 1}},
    {"chord of 4 notes", Chord, 3, {0, 1, 2, 3, 4, 5, 6, 6}, {1, 1, 1, 2, 6, 12, 16, 16}, {4, 4, 4, 4, 4, 4, 4, 4},
     {4, 4, 4, 8, 24, 48, 64, 64}, {1, 1, 1, 1, 1, 1, 1, 1}},
    {"chord of 5 notes", Chord, 4, {0, 1, 2, 3, 4, 5, 5, 5}, {1, 1, 1, 2, 6, 12, 12, 12}, {5, 5, 5, 5, 5, 5, 5, 5},
     {5, 5, 5, 10, 30, 60, 60, 60}, {1, 1, 1, 1, 1, 1, 1, 1}},
    {"chord of 11 notes", Chord, 10, {0, 1, 2, 3, 3, 3, 3, 3}, {1, 1, 1, 2, 2, 2, 2, 2}, {11, 11, 11, 11, 11, 11, 11, 11},
     {11, 11, 11, 22, 22, 22, 22, 22}, {1, 1, 1, 1, 1, 1, 1, 1}},
    {"chord of 32 notes fills two slots", Chord, 31, {0, 1, 2, 3, 3, 3, 3, 3}, {1, 1, 1, 2, 2, 2, 2, 2},
     {32, 32, 32, 32, 32, 32, 32, 32}, {32, 32, 32, 64, 64, 64, 64, 64}, {1, 1, 1, 1, 1, 1, 1, 1}},
    {"chord of 33 notes needs one slot", Chord, 32, {0, 1, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1},
     {33, 33, 33, 33, 33, 33, 33, 33}, {33, 33, 33, 33, 33, 33, 33, 33}, {1, 1, 1, 1, 1, 1, 1, 1}},
    {"chord of 41 notes", Chord, 40, {0, 1, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1},
     {41, 41, 41, 41, 41, 41, 41, 41}, {41, 41, 41, 41, 41, 41, 41, 41}, {1, 1, 1, 1, 1, 1, 1, 1}},
    {"chord of 64 notes", Chord, 63, {0, 1, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1},
     {64, 64, 64, 64, 64, 64, 64, 64}, {64, 64, 64, 64, 64, 64, 64, 64}, {1, 1, 1, 1, 1, 1, 1, 1}},
};

TEST_F(AllocTest, EveryModeAndVoicesSettingDividesTheVoices)
{
    // A volume other than 1 keeps outputGain apart from voiceGain, so a swap of the two or a
    // missing factor would fail below.
    setPlain(kVolume, 0.6);
    const double volume = plug->volume;
    ASSERT_NEAR(volume, 0.3, 1e-9);
    for (const AllocationRow& row : kAllocations) {
        // The chord must be in place before allocate(), which takes the stack size from it.
        useChord(risingChord(row.chordSize));
        for (int v = 0; v < 8; ++v) {
            SCOPED_TRACE(std::string(row.name) + ", Voices " + std::to_string(v));
            // A value no fresh allocation leaves behind, so that the check for slot 0 below proves
            // a reset and does not just see the result of the previous round.
            plug->lastSlot = 5;
            allocate(row.mode, v);
            EXPECT_EQ(plug->playMode.load(), row.mode);
            EXPECT_EQ(plug->voicesIndex, row.voicesIndex[v]);
            EXPECT_EQ(plug->polyphony, row.polyphony[v]);
            EXPECT_EQ(plug->voicesPerNote, row.voicesPerNote[v]);
            EXPECT_EQ(plug->voicesInUse, row.voicesInUse[v]);
            EXPECT_NEAR(plug->voiceGain, row.gain[v], 1e-15);
            EXPECT_NEAR(plug->outputGain, row.gain[v] * volume, 1e-15);
            // The clamp moves only the allocation, never the setting itself.
            EXPECT_EQ(plug->GetParam(kVoices)->Value(), v);
            EXPECT_EQ(plug->lastSlot, 0);
            // Every division in the table fits the voices, so the highest chord setting stays
            // open; the next test covers divisions that do not fit.
            EXPECT_EQ(plug->getMaxChordPolyMode(), 7);
        }
    }
}

TEST_F(AllocTest, MaxChordSettingDropsToTwoWhenTheChordDoesNotFit)
{
    struct Case {
        int polyphony, voicesPerNote, expected;
    };
    // The first three products are exactly 64 and still fit; the others are 65, 96 and 66. The
    // fields are written directly because an allocation never leaves such an oversized division.
    // The fallback 2 is the highest setting at which a chord has a single slot.
    static const Case cases[] = {
        {32, 2, 7}, {16, 4, 7}, {1, 64, 7}, {13, 5, 2}, {32, 3, 2}, {2, 33, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.polyphony) + " x " + std::to_string(c.voicesPerNote));
        plug->polyphony = c.polyphony;
        plug->voicesPerNote = c.voicesPerNote;
        EXPECT_EQ(plug->getMaxChordPolyMode(), c.expected);
    }
}

TEST_F(AllocTest, VoicesSettingAlwaysReallocatesWhileASameModeDoesNot)
{
    // Six slots with the rotation standing at slot 0, so keys 40 and 41 land in slots 1 and 2. The
    // pedal is put down as well, which lets the test see whether an allocation lifts it.
    allocate(Poly, 2);
    plug->setNoteOn(40, 100);
    plug->setNoteOn(41, 100);
    plug->setSustain(true);

    // The mode as it is: the notes play on untouched.
    setPlain(kMode, Poly);
    EXPECT_TRUE(voice(1).held);
    EXPECT_TRUE(voice(2).held);
    EXPECT_EQ(plug->highestPressedKey(), 41);
    EXPECT_EQ(plug->lastSlot, 2);
    EXPECT_TRUE(plug->sustain.load());

    // The Voices setting as it is: a new allocation, which silences all.
    setPlain(kVoices, 2);
    for (int i = 0; i < Morvax::kNumVoices; ++i)
        EXPECT_FALSE(voice(i).held) << "voice " << i;
    EXPECT_FALSE(plug->anyKeyPressed());
    EXPECT_FALSE(plug->sustain.load());
    EXPECT_EQ(plug->lastSlot, 0);
}

TEST_F(AllocTest, NoSlotsMeansNoNoteAndNoDivision)
{
    allocate(Poly, 2);
    // The state before the first allocation.
    plug->polyphony = 0;
    // Both ways of starting a note are tried with zero slots. Neither may start a voice, use up a
    // serial or move the rotation, and the releases must cope with a key that was never given a
    // slot.
    plug->voicesInUse = 0;
    const unsigned counter = plug->noteCounter;
    plug->lastSlot = 0;

    plug->setNoteOn(60, 100);
    plug->playNote(62, 100);
    plug->setNoteOff(60);
    plug->setNoteOff(62);

    EXPECT_EQ(activeVoices(), 0);
    for (int i = 0; i < Morvax::kNumVoices; ++i)
        EXPECT_FALSE(voice(i).held) << "voice " << i;
    EXPECT_EQ(plug->noteCounter, counter);
    EXPECT_EQ(plug->lastSlot, 0);
}

TEST_F(AllocTest, StealingStaysInOrderWhenTheNoteCounterWraps)
{
    // Serials are compared to find the oldest note, and a plain comparison fails once they wrap.
    // In the signed case keys 40, 41 and 42 get INT_MAX - 2 up to INT_MAX and key 43 continues at
    // INT_MIN, which looks smallest although the note is newer than 40. In the unsigned case the
    // stored serials run from -3 to 2.
    struct Case {
        const char* name;
        unsigned start;
    };
    // Past the top of the unsigned range, and past the top of the signed
    // range in which a voice keeps its serial.
    static const Case cases[] = {
        {"unsigned wrap", UINT_MAX - 2u},
        {"signed wrap", unsigned(INT_MAX) - 2u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new instrument for each case, so the rotation and the last notes of the previous case
        // cannot choose the slots. It has no sample rate yet and must be prepared again.
        create();
        prepare();
        allocate(Poly, 2);
        // Set after prepare(), because a change of sample rate puts the counter back to 0.
        plug->noteCounter = c.start;
        // Keys 40..45 take slots 1..5 and 0; the counter wraps in between.
        for (int k = 40; k < 46; ++k)
            plug->setNoteOn(k, 100);
        ASSERT_EQ(voice(1).note, 40);
        ASSERT_EQ(voice(0).note, 45);
        // Each new key takes the slot of the earliest note still sounding.
        for (int i = 0; i < 6; ++i) {
            plug->setNoteOn(50 + i, 100);
            // The oldest notes are stolen in the order in which they were struck: key 50 takes
            // slot 1 from key 40, and key 55 takes slot 0 from key 45.
            const int expectedSlot = (i + 1) % 6;
            EXPECT_EQ(plug->lastSlot, expectedSlot) << "key " << 50 + i;
            EXPECT_EQ(voice(expectedSlot).note, 50 + i) << "key " << 50 + i;
        }
        // Twelve note-ons use one serial each. The sum is unsigned, so it wraps exactly as the
        // counter does.
        EXPECT_EQ(plug->noteCounter, c.start + 12u);
    }
}

TEST_F(AllocTest, ChordIsBoundedToTheVoicesThereAre)
{
    // Of the 100 offsets 63 are kept, which together with the key make 64 voices. The last one
    // kept has index 62 and the value 63.
    std::vector<int> many = risingChord(100);
    plug->setChord(many.data(), int(many.size()));
    ASSERT_EQ(plug->chordSize(), Morvax::kMaxChordOffsets);
    EXPECT_EQ(plug->chordOffset(62), 63);

    // The lowest and the highest setting must agree here, as a stack of 64 leaves room for one
    // slot only.
    for (int v : {0, 7}) {
        SCOPED_TRACE("Voices " + std::to_string(v));
        allocate(Chord, v);
        EXPECT_EQ(plug->polyphony, 1);
        EXPECT_EQ(plug->voicesPerNote, 64);
        EXPECT_EQ(plug->voicesInUse, 64);
    }

    // Intervals wider than the whole key range are cut at +-127 semitones.
    const std::vector<int> wide = {200, -300, 127, -127, 128, 5};
    useChord(wide);
    // Divides again without a change of any parameter. The setting was already lowered to a single
    // slot for the large chord and stays there, so the result is 1 x 7 voices: the key and its six
    // offsets.
    plug->setVoices();
    ASSERT_EQ(plug->chordSize(), 6);
    const int expected[] = {127, -127, 127, -127, 127, 5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(plug->chordOffset(i), expected[i]) << "offset " << i;
    EXPECT_EQ(plug->voicesInUse, 7);
    plug->setNoteOn(60, 100);
    EXPECT_EQ(voice(0).note, 60);
    // Only the offsets are limited, not the resulting notes: with key 60 the members reach 187 and
    // -67, outside the keyboard range.
    for (int j = 1; j <= 6; ++j)
        EXPECT_EQ(voice(j).note, 60 + expected[j - 1]) << "member " << j;

    // A negative count must give an empty chord. The pointer is valid, so the outcome depends on
    // the count alone.
    const int none[] = {1};
    plug->setChord(none, -5);
    EXPECT_EQ(plug->chordSize(), 0);
}

TEST_F(AllocTest, FullestChordStartsEveryVoiceOnce)
{
    useChord(risingChord(63));
    allocate(Chord, 7);
    plug->setNoteOn(40, 100);
    EXPECT_EQ(activeVoices(), 64);
    for (int j = 0; j < 64; ++j) {
        EXPECT_EQ(voice(j).note, 40 + j) << "member " << j;
        EXPECT_EQ(voice(j).unisonDetune, 0) << "member " << j;
    }
    // The active count alone would not reveal a voice that was started twice, but each start takes
    // a serial. The counter began at 0, so 64 means exactly one start per voice.
    EXPECT_EQ(plug->noteCounter, 64u);
}

// --- Where a key lands ----------------------------------------------------------

TEST_F(SlotTest, FirstKeysFollowTheRotationFromSlotOne)
{
    ASSERT_NO_FATAL_FAILURE(playedBefore());
    // The new allocation puts lastSlot back to 0, and the search begins one slot after it. That is
    // why the first key goes to slot 1.
    allocate(Poly, 2);
    const int keys[] = {60, 62, 64};
    for (int i = 0; i < 3; ++i) {
        plug->setNoteOn(keys[i], 100);
        EXPECT_EQ(plug->lastSlot, i + 1) << "key " << keys[i];
        EXPECT_EQ(voice(i + 1).note, keys[i]);
        EXPECT_TRUE(voice(i + 1).active);
    }
    EXPECT_EQ(activeVoices(), 3);
}

TEST_F(SlotTest, SameKeyReusesItsSlotWhetherSoundingOrNot)
{
    ASSERT_NO_FATAL_FAILURE(playedBefore());
    allocate(Poly, 2);
    for (int k : {60, 62, 64})
        plug->setNoteOn(k, 100);
    const int firstSerial = voice(2).serial;

    // Struck again while it sounds: restarted where it is.
    plug->setNoteOn(62, 100);
    EXPECT_EQ(plug->lastSlot, 2);
    // The counter already points at the next serial, so the one given last is one lower. A restart
    // takes a new serial, which makes the note the newest when a slot has to be stolen.
    EXPECT_EQ(voice(2).serial, int(plug->noteCounter - 1));
    EXPECT_GT(voice(2).serial, firstSerial);
    // Slot 4 is the free slot the rotation would have offered. A key that started there would
    // sound twice.
    EXPECT_FALSE(voice(4).active);

    // Released: the slot still belongs to the key.
    plug->setNoteOff(62);
    EXPECT_FALSE(voice(2).held);
    plug->setNoteOn(62, 100);
    EXPECT_EQ(plug->lastSlot, 2);
    EXPECT_TRUE(voice(2).held);

    // Released and fallen silent: the rotation would offer slot 4, but the
    // key returns to its own.
    plug->setNoteOff(62);
    controlTick();
    ASSERT_FALSE(voice(2).active);
    plug->setNoteOn(62, 100);
    EXPECT_EQ(plug->lastSlot, 2);
    EXPECT_TRUE(voice(2).active);
    EXPECT_FALSE(voice(4).active);
}

TEST_F(SlotTest, AllSoundingStealsTheOldest)
{
    allocate(Poly, 2);
    for (int k = 40; k < 46; ++k)
        plug->setNoteOn(k, 100);
    ASSERT_EQ(activeVoices(), 6);
    // 42 restarted: now the newest, and the rotation continues after slot 3.
    plug->setNoteOn(42, 100);
    ASSERT_EQ(plug->lastSlot, 3);

    struct Step {
        int key;
        int slot;
        // Checked before the key is struck, so a step that fails shows whether the slot held the
        // wrong note beforehand or the wrong slot was chosen.
        int stolenKey;
    };
    // Slot 4 is next in the rotation, but 40 (slot 1) is the oldest; then 41;
    // then 43, since 42 was struck after it.
    static const Step steps[] = {{50, 1, 40}, {51, 2, 41}, {52, 4, 43}, {53, 5, 44}, {54, 0, 45}, {55, 3, 42}};
    for (const Step& s : steps) {
        SCOPED_TRACE("key " + std::to_string(s.key));
        ASSERT_EQ(voice(s.slot).note, s.stolenKey);
        plug->setNoteOn(s.key, 100);
        EXPECT_EQ(plug->lastSlot, s.slot);
        EXPECT_EQ(voice(s.slot).note, s.key);
    }
}

TEST_F(SlotTest, AFreeSlotAnywhereBeatsStealing)
{
    // Slots 1..5 and 0 hold keys 40..45; the rotation starts after slot 0.
    // Whichever slot falls silent is taken, even the one probed last.
    for (int freed : {0, 1, 3, 5}) {
        SCOPED_TRACE("slot " + std::to_string(freed) + " silent");
        create();
        prepare();
        allocate(Poly, 2);
        for (int k = 40; k < 46; ++k)
            plug->setNoteOn(k, 100);
        ASSERT_EQ(plug->lastSlot, 0);
        const int freedKey = voice(freed).note;
        // A release alone is not enough to free the slot; the voice must also end, which the tick
        // brings about. Until then it counts as sounding.
        plug->setNoteOff(freedKey);
        controlTick();
        ASSERT_EQ(activeVoices(), 5);

        plug->setNoteOn(70, 100);
        EXPECT_EQ(plug->lastSlot, freed);
        EXPECT_EQ(voice(freed).note, 70);
        EXPECT_EQ(voice(1).note, freed == 1 ? 70 : 40) << "the oldest is left alone";
        EXPECT_EQ(activeVoices(), 6);
    }
}

TEST_F(SlotTest, SampleRateChangeSendsKey60ToSlotZero)
{
    allocate(Poly, 2);
    for (int k = 40; k < 46; ++k)
        plug->setNoteOn(k, 100);
    plug->setNoteOn(42, 100);
    ASSERT_EQ(plug->lastSlot, 3);

    // A different rate resets all voices and the counter but leaves the rotation at slot 3. All
    // voices then stand on key 60, so key 60 matches the lowest slot before the rotation can offer
    // slot 4. Key 62 matches none and takes the next slot, 1.
    plug->SetupProcessing(44100, 512);
    EXPECT_EQ(plug->noteCounter, 0u);
    for (int i = 0; i < Morvax::kNumVoices; ++i) {
        EXPECT_EQ(voice(i).note, 60) << "voice " << i;
        EXPECT_EQ(voice(i).serial, 0) << "voice " << i;
        EXPECT_FALSE(voice(i).active) << "voice " << i;
    }
    EXPECT_EQ(plug->lastSlot, 3);

    plug->setNoteOn(60, 100);
    EXPECT_EQ(plug->lastSlot, 0);
    EXPECT_TRUE(voice(0).active);
    EXPECT_EQ(voice(0).serial, 0);
    plug->setNoteOn(62, 100);
    EXPECT_EQ(plug->lastSlot, 1);
    EXPECT_EQ(activeVoices(), 2);
}

TEST_F(SlotTest, OneSlotReturnsToTheHighestHeldKey)
{
    struct Step {
        bool press;
        int key;
        int note;        // voice 0 afterwards
        bool held;
        // True when the step starts the voice anew, which uses one serial. A release that leaves
        // the sounding note in place must not do so.
        bool restarted;
    };
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
    };
    // With one slot, a release moves the voice to the highest key still held, whichever key was
    // let go. In the second sequence the voice plays 62, the last key struck; releasing 60 sends
    // it to 64, not back to 62. In the first, releasing 60 changes nothing, because 64 already
    // sounds and is the highest.
    static const Sequence sequences[] = {
        {"60 64 67, released from the top",
         {{true, 60, 60, true, true},
          {true, 64, 64, true, true},
          {true, 67, 67, true, true},
          {false, 67, 64, true, true},
          {false, 60, 64, true, false},
          {false, 64, 64, false, false}}},
        {"60 64 62, lowest released first",
         {{true, 60, 60, true, true},
          {true, 64, 64, true, true},
          {true, 62, 62, true, true},
          {false, 60, 64, true, true}}},
    };
    for (const Sequence& seq : sequences) {
        SCOPED_TRACE(seq.name);
        allocate(Poly, 0);
        controlTick();
        for (const Step& s : seq.steps) {
            SCOPED_TRACE(std::string(s.press ? "press " : "release ") + std::to_string(s.key));
            const int serialBefore = voice(0).serial;
            const unsigned counterBefore = plug->noteCounter;
            if (s.press)
                plug->setNoteOn(s.key, 100);
            else
                plug->setNoteOff(s.key);
            EXPECT_EQ(voice(0).note, s.note);
            EXPECT_EQ(voice(0).held, s.held);
            if (s.held) {
                EXPECT_TRUE(voice(0).active);
            }
            EXPECT_EQ(plug->noteCounter - counterBefore, s.restarted ? 1u : 0u);
            EXPECT_EQ(voice(0).serial, s.restarted ? int(counterBefore) : serialBefore);
            // Holds after the last release too, as no tick has run since then and the released
            // voice is still active.
            EXPECT_EQ(activeVoices(), 1);
        }
    }
}

TEST_F(SlotTest, OneSlotReturnMovesTheWholeUnisonStack)
{
    allocate(Unison, 0);
    plug->setNoteOn(60, 100);
    plug->setNoteOn(64, 100);
    for (int j = 0; j < 8; ++j)
        ASSERT_EQ(voice(j).note, 64);
    const unsigned before = plug->noteCounter;
    plug->setNoteOff(64);
    // One serial per member: the return restarts all eight voices of the stack, not just the
    // first.
    EXPECT_EQ(plug->noteCounter - before, 8u);
    const int detunes[] = {-12, -8, -4, -2, 2, 4, 8, 12};
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(voice(j).note, 60) << "member " << j;
        EXPECT_TRUE(voice(j).held) << "member " << j;
        EXPECT_EQ(voice(j).unisonDetune, detunes[j]) << "member " << j;
    }
}

TEST_F(SlotTest, UnisonStartsOneDetunedStackPerKey)
{
    struct Row {
        int voicesSetting;
        int polyphony;
        int stack;
        // Detune of each member, symmetric about zero. Stacks of fewer than 8 leave the rest of
        // the array at zero, and the loop below stops at `stack` before it gets there.
        std::array<int, 8> detune;
    };
    // Even settings have one slot, and the odd setting after each has as many slots of the same
    // stack as fit into 64 voices. A stack of 6 gives 10 slots and leaves 4 voices unused.
    static const Row rows[] = {
        {0, 1, 8, {-12, -8, -4, -2, 2, 4, 8, 12}},
        {1, 8, 8, {-12, -8, -4, -2, 2, 4, 8, 12}},
        {2, 1, 6, {-10, -6, -3, 3, 6, 10}},
        {3, 10, 6, {-10, -6, -3, 3, 6, 10}},
        {4, 1, 4, {-8, -4, 4, 8}},
        {5, 16, 4, {-8, -4, 4, 8}},
        {6, 1, 2, {-8, 8}},
        {7, 32, 2, {-8, 8}},
    };
    setPlain(kVolume, 0.6);
    for (const Row& r : rows) {
        SCOPED_TRACE("Voices " + std::to_string(r.voicesSetting));
        allocate(Unison, r.voicesSetting);
        controlTick();
        ASSERT_EQ(plug->polyphony, r.polyphony);
        // A key no voice has played: the first free slot after slot 0.
        const int key = 30 + r.voicesSetting;
        const unsigned first = plug->noteCounter;
        plug->setNoteOn(key, 100);
        const int slot = r.polyphony > 1 ? 1 : 0;
        EXPECT_EQ(plug->lastSlot, slot);
        EXPECT_EQ(activeVoices(), r.stack);
        for (int j = 0; j < r.stack; ++j) {
            // The members of a stack lie `polyphony` voices apart. At setting 3 with slot 1,
            // member 2 is voice 1 + 2 * 10 = 21.
            const Voice& v = voice(slot + j * r.polyphony);
            EXPECT_TRUE(v.active) << "member " << j;
            EXPECT_EQ(v.note, key) << "member " << j;
            EXPECT_EQ(v.unisonDetune, r.detune[size_t(j)]) << "member " << j;
            EXPECT_EQ(v.serial, int(first + unsigned(j))) << "member " << j;
        }
        EXPECT_NEAR(plug->outputGain, plug->volume / std::sqrt(double(r.stack)), 1e-15);
    }
}

TEST_F(SlotTest, ChordStacksTheKeyAndItsOffsets)
{
    ASSERT_NO_FATAL_FAILURE(playedBefore());
    // Three notes at setting 3 give two slots: voices 0, 2 and 4 belong to slot 0, and voices 1, 3
    // and 5 to slot 1.
    useChord({4, 7});
    allocate(Chord, 3);
    ASSERT_EQ(plug->polyphony, 2);
    ASSERT_EQ(plug->voicesPerNote, 3);

    struct Step {
        int key;
        int slot;
        int notes[3];   // voices slot, slot + 2, slot + 4
    };
    // The third key finds both slots sounding and takes the older, slot 1.
    static const Step steps[] = {{60, 1, {60, 64, 67}}, {62, 0, {62, 66, 69}}, {65, 1, {65, 69, 72}}};
    for (const Step& s : steps) {
        SCOPED_TRACE("key " + std::to_string(s.key));
        plug->setNoteOn(s.key, 100);
        EXPECT_EQ(plug->lastSlot, s.slot);
        for (int j = 0; j < 3; ++j) {
            const Voice& v = voice(s.slot + 2 * j);
            EXPECT_TRUE(v.active) << "member " << j;
            EXPECT_EQ(v.note, s.notes[j]) << "member " << j;
            EXPECT_EQ(v.unisonDetune, 0) << "member " << j;
        }
        // After the first key the other slot must still be silent, which shows that the stack did
        // not spill into its neighbour's voices.
        if (s.key == 60) {
            for (int other : {0, 2, 4})
                EXPECT_FALSE(voice(other).active) << "voice " << other;
        }
    }

    // A release takes the whole stack of its slot, and only that one.
    plug->setNoteOff(62);
    for (int j = 0; j < 3; ++j) {
        EXPECT_FALSE(voice(2 * j).held) << "voice " << 2 * j;
        EXPECT_TRUE(voice(1 + 2 * j).held) << "voice " << 1 + 2 * j;
    }
}

TEST_F(SlotTest, LeavingUnisonClearsTheDetune)
{
    // Eight slots of eight voices, so the keys below leave a detune on all 64 voices.
    allocate(Unison, 1);
    for (int k = 40; k < 48; ++k)
        plug->setNoteOn(k, 100);
    ASSERT_NE(voice(1).unisonDetune, 0);

    struct Case {
        const char* name;
        int mode;
        int voicesSetting;
    };
    // Both cases use all 64 voices again, as 64 x 1 and as 32 x 2. Every voice that was detuned is
    // thus started anew and checked.
    static const Case cases[] = {{"poly", Poly, 7}, {"chord", Chord, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useChord({12});
        allocate(c.mode, c.voicesSetting);
        // Ends the voices released by the allocation, so the keys that follow find free slots and
        // each slot gets one.
        controlTick();
        for (int k = 50; k < 50 + plug->polyphony; ++k)
            plug->setNoteOn(k, 100);
        for (int i = 0; i < plug->voicesInUse; ++i)
            EXPECT_EQ(voice(i).unisonDetune, 0) << "voice " << i;
    }
}

// --- Stereo spread ----------------------------------------------------------------

TEST_F(SpreadTest, PositionsPairUpFromBothEnds)
{
    struct Case {
        const char* name;
        int mode;
        int chordSize;
        int voicesSetting;
        double spread;
        int inUse;
        std::vector<double> position;   // per voice 0, 1, ...
    };
    // Positions run from -1 at the left to 1 at the right and are listed by voice. Six voices
    // stand 2 / 5 = 0.4 apart: from left to right these are voices 0, 5, 1, 4, 2 and 3, which puts
    // voice 1 at -0.2 and voice 5 at -0.6.
    static const Case cases[] = {
        {"poly, 2 voices", Poly, 0, 1, 1.0, 2, {-1, 1}},
        {"chord of 4 in one slot", Chord, 3, 0, 1.0, 4, {-1, 1.0 / 3, 1, -1.0 / 3}},
        {"poly, 6 voices", Poly, 0, 2, 1.0, 6, {-1, -0.2, 0.6, 1, 0.2, -0.6}},
        {"poly, 6 voices, half spread", Poly, 0, 2, 0.5, 6, {-0.5, -0.1, 0.3, 0.5, 0.1, -0.3}},
        {"poly, 6 voices, no spread", Poly, 0, 2, 0.0, 6, {0, 0, 0, 0, 0, 0}},
        // An odd count: the middle voice takes the position no pair used.
        {"chord of 3 in one slot", Chord, 2, 0, 1.0, 3, {-1, 1, 0}},
        {"chord of 5 in one slot", Chord, 4, 0, 1.0, 5, {-1, 0, 1, 0.5, -0.5}},
        {"chord of 5, half spread", Chord, 4, 0, 0.5, 5, {-0.5, 0, 0.5, 0.25, -0.25}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Every Voices setting in Poly, and chords over several slots: walking
    // the field from left to right in even steps, the voices come as 0, the
    // last, 1, the last but one, and so on.
    const auto fromBothEnds = [](int n, double s) {
        // Needs n of at least 2, since the step divides by n - 1. For n = 4 and s = 1 the step is
        // 2/3, and voices 0, 3, 1 and 2 get -1, -1/3, 1/3 and 1.
        std::vector<double> position(static_cast<size_t>(n));
        const double step = 2 * s / (n - 1);
        for (int k = 0, low = 0, high = n - 1; k < n; ++k)
            position[size_t(k % 2 == 0 ? low++ : high--)] = -s + k * step;
        return position;
    };
    // Begins at setting 1. Setting 0 has a single voice and so no step between positions; it has a
    // test of its own.
    static const int polyVoices[] = {2, 6, 8, 16, 24, 32, 64};
    for (int setting = 1; setting < 8; ++setting)
        all.push_back({"poly, every setting", Poly, 0, setting, 0.8, polyVoices[setting - 1],
                       fromBothEnds(polyVoices[setting - 1], 0.8)});
    struct Chords {
        int chordSize, voicesSetting, inUse;
    };
    // The voice count is slots times notes, for instance 6 x 3 = 18 for two offsets at setting 4.
    // The entries with 36 voices, 12 x 3 and 6 x 6, must get the same positions, because in Chord
    // the total alone decides them.
    static const Chords chords[] = {{1, 3, 4}, {2, 4, 18}, {1, 7, 64}, {3, 6, 64}, {2, 5, 36}, {5, 4, 36}};
    for (const Chords& c : chords)
        all.push_back({"chord over several slots", Chord, c.chordSize, c.voicesSetting, 1.0, c.inUse,
                       fromBothEnds(c.inUse, 1.0)});
    for (const Case& c : all) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.inUse) + " voices");
        useChord(risingChord(c.chordSize));
        allocate(c.mode, c.voicesSetting);
        ASSERT_EQ(plug->voicesInUse, c.inUse);
        // Done after the allocation, which computes gains of its own. Only the Spread write that
        // follows can then supply the values checked, and it must do so even when the spread
        // equals that of the previous case.
        fillPans(kNaN);
        setPlain(kSpread, c.spread);
        ASSERT_NEAR(plug->spread, c.spread, 1e-12);
        for (int v = 0; v < c.inUse; ++v) {
            EXPECT_TRUE(std::isfinite(plug->panLeft[size_t(v)]) && std::isfinite(plug->panRight[size_t(v)]))
                << "voice " << v << " has no gains";
            expectPan(v, c.position[size_t(v)]);
        }
    }
}

TEST_F(SpreadTest, FourVoicesAtFullSpreadInNumbers)
{
    useChord(risingChord(3));
    allocate(Chord, 0);
    setPlain(kSpread, 1.0);
    struct Expected {
        int voice;
        double left, right;
    };
    // Fixed numbers that do not rely on panLaw(), listed from left to right. Voices 3 and 1 stand
    // at -1/3 and 1/3, so their far side is sqrt(2/3) = 0.8165. The tolerance matches the four
    // decimals.
    static const Expected expected[] = {{0, 1, 0}, {3, 1, 0.8165}, {1, 0.8165, 1}, {2, 0, 1}};
    for (const Expected& e : expected) {
        EXPECT_NEAR(plug->panLeft[size_t(e.voice)], e.left, 5e-5) << "voice " << e.voice;
        EXPECT_NEAR(plug->panRight[size_t(e.voice)], e.right, 5e-5) << "voice " << e.voice;
    }
    setPlain(kSpread, 0.0);
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(plug->panLeft[size_t(v)], 1.0) << "voice " << v;
        EXPECT_EQ(plug->panRight[size_t(v)], 1.0) << "voice " << v;
    }
}

TEST_F(SpreadTest, OneVoiceInUseCentresAllVoices)
{
    allocate(Poly, 0);
    fillPans(kNaN);
    setPlain(kSpread, 1.0);
    // Runs over all 64 voices and not just the one in use: with a single voice the centre is
    // written to every entry, so no NaN may remain.
    for (int v = 0; v < Morvax::kNumVoices; ++v) {
        EXPECT_EQ(plug->panLeft[size_t(v)], 1.0) << "voice " << v;
        EXPECT_EQ(plug->panRight[size_t(v)], 1.0) << "voice " << v;
    }
}

TEST_F(SpreadTest, VoicesBeyondTheOnesInUseKeepTheirGains)
{
    setPlain(kSpread, 1.0);
    allocate(Poly, 7);
    // Copies of the gains spread over 64 voices. Voice 2 then stands at -1 + 4 * 2 / 63, about
    // -0.873, which makes its right gain about 0.356.
    const auto left = plug->panLeft;
    const auto right = plug->panRight;
    // Off centre, so that a voice wrongly reset to the centre shows.
    ASSERT_LT(right[2], 1.0);
    // A new allocation recomputes the pans without any write to Spread. With two voices in use,
    // only entries 0 and 1 change.
    allocate(Poly, 1);
    expectPan(0, -1);
    expectPan(1, 1);
    for (int v = 2; v < Morvax::kNumVoices; ++v) {
        EXPECT_EQ(plug->panLeft[size_t(v)], left[size_t(v)]) << "voice " << v;
        EXPECT_EQ(plug->panRight[size_t(v)], right[size_t(v)]) << "voice " << v;
    }
}

TEST_F(SpreadTest, UnisonSpreadsTheStackMembersEvenly)
{
    struct Case {
        int voicesSetting;
        double spread;
        int polyphony;
        std::vector<double> position;   // per stack member
    };
    // In Unison the position belongs to the stack member and is the same in every slot. Six
    // members stand 0.4 apart, so at setting 3, with 10 slots, member 1 at -0.6 is voices 10 to
    // 19.
    static const Case cases[] = {
        {0, 1.0, 1, {-1, -5.0 / 7, -3.0 / 7, -1.0 / 7, 1.0 / 7, 3.0 / 7, 5.0 / 7, 1}},
        {1, 1.0, 8, {-1, -5.0 / 7, -3.0 / 7, -1.0 / 7, 1.0 / 7, 3.0 / 7, 5.0 / 7, 1}},
        {3, 1.0, 10, {-1, -0.6, -0.2, 0.2, 0.6, 1}},
        {4, 0.5, 1, {-0.5, -1.0 / 6, 1.0 / 6, 0.5}},
        {7, 1.0, 32, {-1, 1}},
        {5, 0.0, 16, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Voices " + std::to_string(c.voicesSetting) + ", spread " + std::to_string(c.spread));
        allocate(Unison, c.voicesSetting);
        fillPans(kNaN);
        setPlain(kSpread, c.spread);
        ASSERT_EQ(plug->polyphony, c.polyphony);
        ASSERT_EQ(plug->voicesPerNote, int(c.position.size()));
        for (size_t i = 0; i < c.position.size(); ++i)
            for (int s = 0; s < c.polyphony; ++s)
                expectPan(int(i) * c.polyphony + s, c.position[i]);
    }
}

// --- Sustain and all notes off ---------------------------------------------------

TEST_F(SustainTest, ReleasedKeysSoundUntilSustainGoesOff)
{
    allocate(Poly, 2);
    plug->setSustain(true);
    EXPECT_TRUE(plug->sustain.load());
    plug->setNoteOn(40, 100);
    plug->setNoteOn(41, 100);
    // Looked up while both keys are down, since the checks below follow the same voices through
    // release and pedal.
    const int s40 = slotOf(40), s41 = slotOf(41);
    ASSERT_GE(s40, 0);
    ASSERT_GE(s41, 0);

    plug->setNoteOff(40);
    // The voice keeps two states apart: keyDown follows the key at once, while held stays set as
    // long as the key or the pedal keeps the note.
    EXPECT_TRUE(voice(s40).held) << "the pedal holds it";
    EXPECT_FALSE(voice(s40).keyDown);
    EXPECT_EQ(plug->pressedVelocity(40), 0) << "a released key is no longer pressed";
    EXPECT_EQ(plug->highestPressedKey(), 41);

    // Lifting the pedal releases only the voices whose key is already up, so 40 ends and 41 goes
    // on.
    plug->setSustain(false);
    EXPECT_FALSE(plug->sustain.load());
    EXPECT_FALSE(voice(s40).held);
    EXPECT_TRUE(voice(s41).held) << "its key is still down";

    plug->setNoteOff(41);
    EXPECT_FALSE(voice(s41).held);
}

TEST_F(SustainTest, AllNotesOffReleasesEverythingAndLiftsThePedal)
{
    allocate(Poly, 2);
    plug->setSustain(true);
    for (int k : {40, 41, 42})
        plug->setNoteOn(k, 100);
    plug->setNoteOff(41);
    // A note-on still waiting in the queue must be dropped too, or key 43 would start after
    // everything had been released. The dirty flag is cleared so that the check below sees it
    // being set by the call.
    plug->noteEvents.push(noteOn(43));
    plug->uiDirty.store(false);

    plug->allNotesOff();
    for (int i = 0; i < Morvax::kNumVoices; ++i) {
        EXPECT_FALSE(voice(i).held) << "voice " << i;
        EXPECT_FALSE(voice(i).sustainPedal) << "voice " << i;
    }
    EXPECT_FALSE(plug->anyKeyPressed());
    EXPECT_FALSE(plug->sustain.load());
    EXPECT_TRUE(plug->noteEvents.empty());
    EXPECT_TRUE(plug->uiDirty.load());

    // Nothing of the pedal lingers: the next release is immediate.
    plug->setNoteOn(44, 100);
    const int s = slotOf(44);
    ASSERT_GE(s, 0);
    plug->setNoteOff(44);
    EXPECT_FALSE(voice(s).held);
}

TEST_F(SustainTest, MainMGDelayRestartsOnlyWhenNoKeyIsHeld)
{
    allocate(Poly, 2);
    struct Step {
        const char* name;
        bool press;
        int key;
        double rampAfter;   // with the ramp at 0.7 before the step
    };
    static const Step steps[] = {
        {"first key", true, 40, 0.0},
        {"second key while the first is held", true, 41, 0.7},
        {"release of one", false, 40, 0.7},
        {"a key while another is held", true, 42, 0.7},
        {"release", false, 41, 0.7},
        {"last release", false, 42, 0.7},
        {"a key after all were released", true, 43, 0.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.key));
        // Set again before each step, so every step is judged alone: 0.7 means the ramp was left
        // as it was, 0 that it started over.
        plug->mgDelayRamp = 0.7;
        if (s.press)
            plug->setNoteOn(s.key, 100);
        else
            plug->setNoteOff(s.key);
        EXPECT_EQ(plug->mgDelayRamp, s.rampAfter);
    }

    // A sustained note still sounds, but no key is down: a new phrase.
    plug->setNoteOff(43);
    plug->setSustain(true);
    plug->setNoteOn(44, 100);
    plug->setNoteOff(44);
    const int s44 = slotOf(44);
    ASSERT_GE(s44, 0);
    ASSERT_TRUE(voice(s44).held);
    // Key 44 has itself just restarted the ramp, so the marker has to be put back before key 45 is
    // struck.
    plug->mgDelayRamp = 0.7;
    plug->setNoteOn(45, 100);
    EXPECT_EQ(plug->mgDelayRamp, 0.0);
}

// --- Pressed-key buffer -------------------------------------------------------------

TEST_F(KeyBufferTest, RecordsEachKeyDownWithItsVelocity)
{
    enum Op { Add, Remove, Clear };
    // The steps build on each other, as the buffer is not cleared between them. Remove and Clear
    // ignore the velocity, and the probe may ask for a key other than the one just changed.
    struct Step {
        Op op;
        int key;
        int velocity;
        // The highest key held after the step, or -1 when there is none. Key 0 is a valid key, so
        // an empty buffer cannot be told by zero.
        int highest;
        int probeKey;
        int probeVelocity;
    };
    // Towards the end the release of 60 leaves only key 10, so the highest drops to 10. Key 0 then
    // joins without changing that, and the clear empties both.
    static const Step steps[] = {
        {Add, 60, 100, 60, 60, 100},
        {Add, 64, 90, 64, 64, 90},
        {Add, 60, 50, 64, 60, 50},      // a second note-on overwrites
        {Add, 64, 0, 60, 64, 0},        // velocity 0 is a release
        {Add, 70, -5, 60, 70, 0},       // no velocity, no entry
        {Add, 10, 1, 60, 10, 1},
        {Add, 127, 127, 127, 127, 127},
        {Remove, 127, 0, 60, 127, 0},
        {Remove, 99, 0, 60, 60, 50},    // absent: nothing changes
        {Add, -1, 100, 60, 60, 50},     // outside the keyboard: ignored
        {Add, 128, 100, 60, 60, 50},
        {Remove, 128, 0, 60, 60, 50},
        {Add, 60, -1, 10, 60, 0},
        {Add, 0, 30, 10, 0, 30},
        {Clear, 0, 0, -1, 10, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.op == Add ? "add " : s.op == Remove ? "remove " : "clear ") + std::to_string(s.key) +
                     " " + std::to_string(s.velocity));
        switch (s.op) {
        case Add: plug->addPressedKey(s.key, s.velocity); break;
        case Remove: plug->removePressedKey(s.key); break;
        case Clear: plug->clearKeyBuffer(); break;
        }
        EXPECT_EQ(plug->highestPressedKey(), s.highest);
        EXPECT_EQ(plug->anyKeyPressed(), s.highest >= 0);
        EXPECT_EQ(plug->pressedVelocity(s.probeKey), s.probeVelocity);
    }
}

TEST_F(KeyBufferTest, NotesFillAndEmptyTheBuffer)
{
    allocate(Poly, 2);
    plug->setNoteOn(40, 93);
    plug->setNoteOn(45, 17);
    EXPECT_EQ(plug->pressedVelocity(40), 93);
    EXPECT_EQ(plug->pressedVelocity(45), 17);
    EXPECT_EQ(plug->highestPressedKey(), 45);
    plug->setNoteOff(45);
    EXPECT_EQ(plug->highestPressedKey(), 40);
    // A note-off for a key no slot plays only leaves the buffer.
    plug->setNoteOff(50);
    // Key 50 was never struck, so its release must not disturb key 40, neither in the buffer nor
    // in its voice.
    EXPECT_EQ(plug->highestPressedKey(), 40);
    EXPECT_TRUE(voice(slotOf(40)).held);

    // A reset at the same rate forgets the keys but leaves the voices.
    plug->SetupProcessing(48000, 512);
    // Unlike a change of rate, which puts the voices back to key 60, the same rate leaves key 40
    // held in its slot although the buffer no longer lists it.
    EXPECT_FALSE(plug->anyKeyPressed());
    EXPECT_TRUE(voice(slotOf(40)).held);
}

} // namespace
