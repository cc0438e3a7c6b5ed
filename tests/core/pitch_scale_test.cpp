#include "core/pitch_scale.h"
#include "platform/mts/mts_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>

namespace {

struct HertzCase {
    int pitch;
    double hertz;
};

// Figures given to the digits the tables are defined with.
const HertzCase kHertz[] = {
    {0, 8.176},          {4, 8.1911875},           {64, 8.419},        {128, 8.662},
    {7680, 261.626},     {8832, 440.0},            {17279, 19903.395890625},
    {17280, 19912.127},  {20000, 19912.127},       {2147483647, 19912.127},
    {-64, 7.94655819025}, {-128, 7.7171163805},    {-20000, 0.0033570162},
    {-2147483647 - 1, 0.0033570162},
    // Table rows beyond those above: notes 12, 120, 123 to 128 (124 to 127
    // rounded to two decimals) and 134 above note 0, and 12, 60, 69, 120 and
    // 135 below it.
    {12 * 128, 16.352},  {120 * 128, 8372.018},    {123 * 128, 9956.063},   {124 * 128, 10548.08},
    {125 * 128, 11175.3}, {126 * 128, 11839.82},   {127 * 128, 12543.85},   {128 * 128, 13289.75},
    {134 * 128, 18794.545},
    {-12 * 128, 4.088},  {-60 * 128, 0.2555},      {-69 * 128, 0.1519212089},
    {-120 * 128, 0.007984375}, {-135 * 128, 0.0033570162},
};

TEST(PitchScale, ConvertsPitchUnitsToHertz)
{
    for (const HertzCase& c : kHertz)
        EXPECT_NEAR(PitchScale::convert2Hz(c.pitch), c.hertz, 1e-12 * c.hertz) << "pitch " << c.pitch;
}

// Linear in hertz inside a semitone: the midpoint is the mean of its ends.
TEST(PitchScale, InterpolatesLinearlyInsideASemitone)
{
    for (int note : {-100, -1, 0, 1, 40, 69, 120, 133}) {
        const int base = note * 128;
        const double lo = PitchScale::convert2Hz(base);
        const double hi = PitchScale::convert2Hz(base + (note < 0 ? -128 : 128));
        EXPECT_NEAR(PitchScale::convert2Hz(base + (note < 0 ? -64 : 64)), (lo + hi) / 2, 1e-9 * hi)
            << "semitone from note " << note;
    }
}

TEST(PitchScale, RisesMonotonicallyAndIsContinuousAtTheEnds)
{
    for (int p = -17280; p < 17280; ++p)
        ASSERT_LT(PitchScale::convert2Hz(p), PitchScale::convert2Hz(p + 1)) << "pitch " << p;
    EXPECT_EQ(PitchScale::convert2Hz(17280), PitchScale::convert2Hz(17281));
    EXPECT_EQ(PitchScale::convert2Hz(-17280), PitchScale::convert2Hz(-17281));
}

// Talks to a tuning master of our own, built beside the tests.
class TunedPitchScale : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        mts::setLibraryPathForTesting(FAKE_MTS_MASTER_PATH);
        fake = dlopen(FAKE_MTS_MASTER_PATH, RTLD_NOW);
        ASSERT_NE(fake, nullptr) << dlerror();
    }
    static void TearDownTestSuite()
    {
        mts::setLibraryPathForTesting(mts::kLibraryPath);
        dlclose(fake);
    }

    void SetUp() override
    {
        call<void (*)(bool)>("fake_mts_set_master")(true);
        call<void (*)(bool)>("fake_mts_offer_table")(true);
        call<void (*)(int)>("fake_mts_filter_note")(-1);
        for (int n = 0; n < 128; ++n)
            setFrequency(n, 440.0 * std::pow(2.0, (n - 69) / 12.0));
    }

    template <typename F>
    static F call(const char* name)
    {
        return reinterpret_cast<F>(dlsym(fake, name));
    }
    static void setFrequency(int note, double hz) { call<void (*)(int, double)>("fake_mts_set_frequency")(note, hz); }
    static void setMaster(bool online) { call<void (*)(bool)>("fake_mts_set_master")(online); }
    static int registeredClients() { return call<int (*)()>("fake_mts_registered_clients")(); }

    static inline void* fake = nullptr;
};

struct SearchCase {
    double masterHz;
    int pitch;
};

// The search ends on the last position it reaches, between 4 and 17276.
const SearchCase kSearch[] = {
    {440.0, 8832}, {445.0, 8856}, {261.626, 7680}, {8.176, 4}, {1.0, 4},
    {19912.127, 17276}, {30000.0, 17276}, {NAN, 8640},
};

TEST_F(TunedPitchScale, FindsThePitchOfTheMastersFrequency)
{
    PitchScale scale;
    for (const SearchCase& c : kSearch) {
        setFrequency(60, c.masterHz);
        EXPECT_EQ(scale.getFrequency(60), c.pitch) << "master answers " << c.masterHz << " Hz";
    }
}

TEST_F(TunedPitchScale, FollowsTheMasterAsItConnectsAndRetunes)
{
    PitchScale scale;
    setMaster(false);
    setFrequency(69, 445.0);
    EXPECT_EQ(scale.getFrequency(69), 69 * 128) << "no master: equal temperament";
    setMaster(true);
    EXPECT_EQ(scale.getFrequency(69), 8856);
    call<void (*)(bool)>("fake_mts_offer_table")(false);
    EXPECT_EQ(scale.getFrequency(69), 69 * 128) << "a master without a table is not online";
}

// A chord offset can push a note outside the library's 0..127: it is asked
// for an octave inside the range and moved back, never wrapped onto a key
// that has nothing to do with it.
TEST_F(TunedPitchScale, NotesOutsideTheMidiRangeFollowTheirOctave)
{
    PitchScale scale;
    setFrequency(116, 7000.0);     // an odd tuning for the octave below 128
    setFrequency(11, 30.0);
    setFrequency(0, 8.0);
    EXPECT_NEAR(scale.getFrequency(128), scale.getFrequency(116) + 1536, 1) << "an octave above 116";
    EXPECT_NEAR(PitchScale::convert2Hz(scale.getFrequency(-1)), 15.0, 0.01) << "an octave below 11";
    EXPECT_EQ(scale.getFrequency(-12), 4) << "4 Hz lies below the search range";
}

TEST_F(TunedPitchScale, SkipsTheNotesTheMasterFilters)
{
    PitchScale scale;
    call<void (*)(int)>("fake_mts_filter_note")(5);
    EXPECT_TRUE(scale.noteShouldBeSkipped(5));
    EXPECT_FALSE(scale.noteShouldBeSkipped(6));
    EXPECT_FALSE(scale.noteShouldBeSkipped(133)) << "133 is not wrapped onto 5";
    call<void (*)(int)>("fake_mts_filter_note")(121);
    EXPECT_TRUE(scale.noteShouldBeSkipped(133)) << "133 is 121 an octave up";
    setMaster(false);
    EXPECT_FALSE(scale.noteShouldBeSkipped(121)) << "without a master nothing is skipped";
}

TEST_F(TunedPitchScale, EachInstanceRegistersOneClientForItsLife)
{
    const int before = registeredClients();
    {
        PitchScale a, b;
        EXPECT_EQ(registeredClients(), before + 2);
    }
    EXPECT_EQ(registeredClients(), before);
}

TEST(PitchScaleWithoutMaster, PlaysEqualTemperamentAndSkipsNothing)
{
    PitchScale scale;    // the system library is absent on the build machines
    const struct {
        int note;
        int pitch;
    } kNotes[] = {{60, 7680}, {-1, -128}, {0, 0}, {127, 16256}, {200, 25600}};
    for (auto c : kNotes) {
        EXPECT_EQ(scale.getFrequency(c.note), c.pitch) << "note " << c.note;
        EXPECT_FALSE(scale.noteShouldBeSkipped(c.note)) << "note " << c.note;
    }
}

} // namespace
