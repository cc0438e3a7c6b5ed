/*
 * Exercises IParam through its public calls: values, normalised values and texts go in, and the
 * stored value, the mapping or the shown text is compared. Tables of cases drive the larger tests;
 * a loop builds a new parameter for each row, usually through init() with a Kind, so no row
 * inherits the value left by the one before. Plain and normalised values are tested in both
 * directions and then as round trips. The display function tests share the global seenValues,
 * which their fixture clears before a test starts.
 */
#include "platform/iplug/iparam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using iplug::IParam;

// Serves as an input throughout. NaN compares unequal even to itself, so results are checked
// against ordinary numbers or with std::isnan, not against this constant.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The parameter kinds the instrument builds, plus a few ranges that make
// particular faults visible (a negative integer range for rounding of halves,
// a power curve with round numbers, a range of zero width).
enum class Kind { Volume, Tune, ModWheelFrequency, Squared, Bend, Offset, Mode, Interval, Feedback, Whole, Fixed };

// Kinds that pass no shape are expected to be linear, which kInits records as exponent 1. Several
// tables depend on these exact ranges, steps and defaults, so a change here means working out
// their expected numbers again.
void init(IParam& p, Kind kind)
{
    switch (kind) {
    case Kind::Volume: p.InitDouble("Volume", 0.5, 0.0, 1.0, 0.01); break;
    case Kind::Tune: p.InitDouble("Tune", 0.0, -1.0, 1.0, 0.01); break;
    case Kind::ModWheelFrequency:
        p.InitDouble("Mod.Wheel Frequency", 5.6, 0.3, 15.0, 0.1, "", 0, "", IParam::ShapePowCurve(2.0));
        break;
    // Chosen for easy arithmetic: normalised 0.5 gives 0.5 squared times 16, which is 4, so the
    // default sits exactly at the middle of the normalised range.
    case Kind::Squared: p.InitDouble("Squared", 4.0, 0.0, 16.0, 0.1, "Hz", 0, "", IParam::ShapePowCurve(2.0)); break;
    case Kind::Bend: p.InitInt("Bend", 2, 0, 12); break;
    // The range crosses zero, so halves fall on both sides of it. The default -1 is 4 steps above
    // -5 out of 10, normalised 0.4.
    case Kind::Offset: p.InitInt("Offset", -1, -5, 5); break;
    case Kind::Mode: p.InitEnum("Mode", 0, {"Poly", "Chord", "Unison"}); break;
    // The item texts read as numbers that differ from their positions: "-3" is item 1 and "3" is
    // item 2. Parsing tests use this to tell an item match from a number.
    case Kind::Interval: p.InitEnum("DCO2 Interval", 0, {"1", "-3", "3", "4", "5"}); break;
    case Kind::Feedback: p.InitDouble("Phaser Feedback", -0.3, -1.0, 1.0, 0.005); break;
    case Kind::Whole: p.InitDouble("Whole", 10.0, 0.0, 100.0, 1.0); break;
    // Minimum and maximum are equal, so normalising would divide by a width of zero. The tables
    // expect 0 as the normalised value and 3 as the plain one, whatever goes in.
    case Kind::Fixed: p.InitDouble("Fixed", 3.0, 3.0, 3.0, 0.1); break;
    }
}

// Indexes the list by the enumerator's number, so the names must stand in the order of Kind. A new
// Kind needs its name at the same position, or the lookup gives a wrong name or reads past the
// end.
const char* nameOf(Kind kind)
{
    static const char* const names[] = {"Volume", "Tune",   "Mod.Wheel Frequency", "Squared", "Bend",  "Offset",
                                        "Mode",   "Interval", "Phaser Feedback",   "Whole",   "Fixed"};
    return names[int(kind)];
}

// --- Initialisation -----------------------------------------------------------

struct InitCase {
    Kind kind;
    IParam::EParamType type;
    double min, max, step;
    double exponent;
    double defaultValue;
    // Compared within 1e-15 rather than exactly, because a value such as 2/12 has no exact binary
    // form.
    double defaultNormalized;
    // Zero for real values even though they have a step. For integers it is max minus min, and for
    // enumerations one less than the number of items: three modes give 2.
    int stepCount;
};

const InitCase kInits[] = {
    {Kind::Volume, IParam::kTypeDouble, 0, 1, 0.01, 1, 0.5, 0.5, 0},
    {Kind::Squared, IParam::kTypeDouble, 0, 16, 0.1, 2, 4.0, 0.5, 0},
    {Kind::Bend, IParam::kTypeInt, 0, 12, 1, 1, 2, 2.0 / 12, 12},
    {Kind::Offset, IParam::kTypeInt, -5, 5, 1, 1, -1, 0.4, 10},
    {Kind::Mode, IParam::kTypeEnum, 0, 2, 1, 1, 0, 0.0, 2},
    {Kind::Interval, IParam::kTypeEnum, 0, 4, 1, 1, 0, 0.0, 4},
    {Kind::Fixed, IParam::kTypeDouble, 3, 3, 0.1, 1, 3, 0.0, 0},
};

TEST(IParam, InitSetsRangeStepShapeAndStartsAtTheDefault)
{
    for (const InitCase& c : kInits) {
        SCOPED_TRACE(nameOf(c.kind));
        IParam p;
        init(p, c.kind);
        EXPECT_EQ(p.Type(), c.type);
        EXPECT_EQ(p.GetMin(), c.min);
        EXPECT_EQ(p.GetMax(), c.max);
        EXPECT_EQ(p.GetStep(), c.step);
        EXPECT_EQ(p.GetShape().exponent, c.exponent);
        EXPECT_EQ(p.Value(), c.defaultValue);
        EXPECT_EQ(p.GetDefault(), c.defaultValue);
        EXPECT_NEAR(p.GetDefault(true), c.defaultNormalized, 1e-15);
        EXPECT_NEAR(p.GetNormalized(), c.defaultNormalized, 1e-15);
        EXPECT_EQ(p.GetStepCount(), c.stepCount);
        EXPECT_EQ(p.GetDisplayFunc(), nullptr);

        // Moves the value away first, so that a SetToDefault that did nothing would be noticed.
        // For Fixed the maximum is also the default, and that row cannot tell the difference.
        p.Set(c.max);
        p.SetToDefault();
        EXPECT_EQ(p.Value(), c.defaultValue) << "SetToDefault";
    }
}

TEST(IParam, EnumItemsAreTheValuesAndReadSafelyOutsideTheList)
{
    IParam p;
    init(p, Kind::Mode);
    ASSERT_EQ(p.NDisplayTexts(), 3);
    EXPECT_STREQ(p.GetDisplayText(0), "Poly");
    EXPECT_STREQ(p.GetDisplayText(2), "Unison");
    // One past the last item and one before the first. EXPECT_STREQ tells a null pointer from an
    // empty string, so the answer has to be a real, empty text.
    EXPECT_STREQ(p.GetDisplayText(3), "");
    EXPECT_STREQ(p.GetDisplayText(-1), "");

    IParam bend;
    // An integer parameter has no item texts at all, which makes even index 0 an index outside the
    // list.
    init(bend, Kind::Bend);
    EXPECT_EQ(bend.NDisplayTexts(), 0);
    EXPECT_STREQ(bend.GetDisplayText(0), "");
    EXPECT_STREQ(bend.GetLabel(), "");

    IParam squared;
    init(squared, Kind::Squared);
    EXPECT_STREQ(squared.GetLabel(), "Hz");
    EXPECT_STREQ(squared.GetName(), "Squared");
}

// --- Constrain and Set ---------------------------------------------------------

struct ConstrainCase {
    Kind kind;
    double in;
    // Expected both as the return value of Constrain and as the value held after Set, which keeps
    // the two from drifting apart.
    double out;
};

const ConstrainCase kConstrains[] = {
    // Stepped kinds round to the nearest step, halves away from zero...
    {Kind::Bend, 2.5, 3},
    {Kind::Bend, 2.4999, 2},
    {Kind::Bend, 3.5, 4},
    {Kind::Offset, -2.5, -3},
    {Kind::Offset, -2.4, -2},
    {Kind::Offset, -0.5, -1},
    {Kind::Offset, 0.5, 1},
    {Kind::Mode, 1.5, 2},
    // ...then clamp, so a half above the top stays at the top.
    {Kind::Mode, 2.5, 2},
    {Kind::Bend, 12.6, 12},
    {Kind::Bend, -0.6, 0},
    {Kind::Offset, -7, -5},
    {Kind::Bend, 1e300, 12},
    {Kind::Bend, -kInf, 0},
    // Real values only clamp.
    {Kind::Volume, 0.333, 0.333},
    {Kind::Volume, 0.005, 0.005},
    {Kind::Tune, -1.5, -1},
    {Kind::Tune, kInf, 1},
    {Kind::Feedback, -0.0025, -0.0025},
    {Kind::ModWheelFrequency, 0.2, 0.3},
};

TEST(IParam, ConstrainRoundsSteppedKindsAndClampsAll)
{
    for (const ConstrainCase& c : kConstrains) {
        SCOPED_TRACE(testing::Message() << nameOf(c.kind) << " " << c.in);
        IParam p;
        init(p, c.kind);
        EXPECT_EQ(p.Constrain(c.in), c.out);
        p.Set(c.in);
        EXPECT_EQ(p.Value(), c.out) << "Set";
    }
}

TEST(IParam, ValuesThatAreNotNumbersLeaveTheParameterAsItIs)
{
    const Kind kinds[] = {Kind::Volume, Kind::Bend, Kind::Mode, Kind::ModWheelFrequency};
    for (Kind kind : kinds) {
        SCOPED_TRACE(nameOf(kind));
        IParam p;
        init(p, kind);
        // The maximum differs from both the default and the minimum in all four kinds, so a NaN
        // that reset the value or dropped it to the bottom would show.
        p.Set(p.GetMax());
        p.Set(kNaN);
        EXPECT_EQ(p.Value(), p.GetMax());
        // FromNormalized turns NaN into the minimum, as its table expects for the mod wheel
        // frequency. SetNormalized must therefore catch NaN itself instead of storing that result.
        p.SetNormalized(kNaN);
        EXPECT_EQ(p.Value(), p.GetMax());
        EXPECT_FALSE(std::isnan(p.Constrain(kNaN))) << "Constrain never hands NaN on";
    }
}

// --- Normalised values -----------------------------------------------------------

struct NormalCase {
    Kind kind;
    double normalized;
    double plain;   // FromNormalized(normalized)
};

// The power curve with exponent 2 maps n to min + n^2 (max - min).
const NormalCase kFromNormalized[] = {
    {Kind::Volume, 0.25, 0.25},
    {Kind::Tune, 0.75, 0.5},
    {Kind::Squared, 0.5, 4.0},
    {Kind::Squared, 0.25, 1.0},
    {Kind::Squared, 0.1, 0.16},
    {Kind::ModWheelFrequency, 0.5, 0.3 + 0.25 * 14.7},
    {Kind::ModWheelFrequency, 0.1, 0.3 + 0.01 * 14.7},
    {Kind::ModWheelFrequency, 1.0, 15.0},
    {Kind::ModWheelFrequency, 0.0, 0.3},
    // Stepped kinds land on a step.
    {Kind::Bend, 0.5, 6},
    {Kind::Bend, 0.54, 6},    // 6.48
    {Kind::Bend, 0.55, 7},    // 6.6
    {Kind::Mode, 0.74, 1},
    {Kind::Mode, 0.76, 2},
    {Kind::Offset, 0.25, -3}, // -2.5, a half below zero
    // Outside 0..1 (and NaN) the ends.
    {Kind::Volume, -0.5, 0.0},
    {Kind::Volume, 1.5, 1.0},
    {Kind::Squared, -1.0, 0.0},
    {Kind::ModWheelFrequency, kNaN, 0.3},
    {Kind::Mode, kInf, 2},
    {Kind::Fixed, 0.7, 3.0},
};

// Traced for Offset at 0.25: -5 + 0.25 * 10 is -2.5, which rounds away from zero to -3. For Mode,
// 0.74 * 2 is 1.48 and gives 1, while 0.76 * 2 is 1.52 and gives 2.
TEST(IParam, FromNormalizedFollowsTheShapeAndTheStep)
{
    for (const NormalCase& c : kFromNormalized) {
        SCOPED_TRACE(testing::Message() << nameOf(c.kind) << " n=" << c.normalized);
        IParam p;
        init(p, c.kind);
        // Allows a few units in the last place, since products such as 0.1 * 0.1 * 16 are not
        // exact in binary.
        EXPECT_DOUBLE_EQ(p.FromNormalized(c.normalized), c.plain);
    }
}

// Uses the same struct in the other direction: plain is the input and normalized the expected
// result. Bend at 6.4 shows the order of work, as rounding first gives 6/12 = 0.5 where the raw
// value would give about 0.533. Squared at 9 is the square root of 9/16, which is 0.75.
const NormalCase kToNormalized[] = {
    {Kind::Volume, 0.25, 0.25},
    {Kind::Squared, 0.5, 4.0},
    {Kind::Squared, 0.25, 1.0},
    {Kind::Squared, 0.75, 9.0},
    {Kind::ModWheelFrequency, 0.5, 0.3 + 0.25 * 14.7},
    {Kind::Bend, 0.5, 6.4},          // rounded to 6 first
    {Kind::Offset, 0.7, 2},
    {Kind::Mode, 0.5, 1},
    {Kind::Interval, 1.0, 4},
    {Kind::Volume, 1.0, 3.0},        // clamped
    {Kind::Squared, 0.0, -5.0},
    {Kind::Tune, 0.0, -kInf},
    {Kind::Volume, 0.0, kNaN},
    {Kind::Fixed, 0.0, 3.0},         // a range of zero width
    {Kind::Fixed, 0.0, 100.0},
};

TEST(IParam, ToNormalizedConstrainsThenInvertsTheShape)
{
    for (const NormalCase& c : kToNormalized) {
        SCOPED_TRACE(testing::Message() << nameOf(c.kind) << " v=" << c.plain);
        IParam p;
        init(p, c.kind);
        EXPECT_NEAR(p.ToNormalized(c.plain), c.normalized, 1e-12);
    }
}

TEST(IParam, NormalisedValuesRoundTrip)
{
    const Kind reals[] = {Kind::Volume, Kind::Tune, Kind::ModWheelFrequency, Kind::Squared, Kind::Feedback};
    for (Kind kind : reals) {
        SCOPED_TRACE(nameOf(kind));
        IParam p;
        init(p, kind);
        for (int i = 0; i <= 20; ++i) {
            // Dividing a whole counter makes the two ends exactly 0 and 1; adding 0.05 again and
            // again would gather rounding errors.
            const double n = i / 20.0;
            EXPECT_NEAR(p.ToNormalized(p.FromNormalized(n)), n, 1e-12) << "n=" << n;
            // Covers the second route, through the stored value, which has to agree with the pure
            // conversions above.
            p.SetNormalized(n);
            EXPECT_NEAR(p.GetNormalized(), n, 1e-12) << "SetNormalized n=" << n;
        }
    }
    // Every step of a stepped kind survives the trip through 0..1.
    const Kind stepped[] = {Kind::Bend, Kind::Offset, Kind::Mode, Kind::Interval};
    for (Kind kind : stepped) {
        SCOPED_TRACE(nameOf(kind));
        IParam p;
        init(p, kind);
        // Adding 1.0 is exact for these small whole numbers, so the loop reaches the maximum.
        // Equality can be exact as well: 7/12 * 12 may land a hair off 7, but rounding to the step
        // brings it back.
        for (double v = p.GetMin(); v <= p.GetMax(); v += 1.0)
            EXPECT_EQ(p.FromNormalized(p.ToNormalized(v)), v) << "v=" << v;
    }
}

// --- Value texts ---------------------------------------------------------------

struct DisplayCase {
    Kind kind;
    double value;
    // When true, value is a position in 0..1 and goes through the shape first: Squared at 0.5
    // shows "4.0", not "0.5".
    bool normalized;
    // When false, an enumeration shows its number instead of its item text, so Mode at 1 gives "1"
    // rather than "Chord".
    bool withDisplayText;
    const char* text;
};

// The number of decimals comes from the step: 0.1 gives one, 0.01 two and 0.005 three. NaN shows
// the bottom of the range and not the default, which the Tune row makes visible: its default is 0
// but the expected text is "-1.00".
const DisplayCase kDisplays[] = {
    // Real values show as many decimals as the step needs.
    {Kind::Volume, 0.5, false, true, "0.50"},
    {Kind::Volume, 0.123, false, true, "0.12"},
    {Kind::ModWheelFrequency, 5.6, false, true, "5.6"},
    {Kind::Feedback, -0.3, false, true, "-0.300"},
    {Kind::Whole, 42.4, false, true, "42"},
    {Kind::Squared, 0.5, true, true, "4.0"},
    // Integers as integers, enumerations by item text unless plain text is asked for.
    {Kind::Bend, 3, false, true, "3"},
    {Kind::Offset, -4, false, true, "-4"},
    {Kind::Mode, 1, false, true, "Chord"},
    {Kind::Mode, 1, false, false, "1"},
    {Kind::Interval, 1, false, true, "-3"},
    {Kind::Mode, 0.5, true, true, "Chord"},
    // Values a host may ask about that the parameter cannot hold.
    {Kind::Mode, 99, false, true, "Unison"},
    {Kind::Mode, -5, false, true, "Poly"},
    {Kind::Mode, kNaN, false, true, "Poly"},
    {Kind::Mode, kInf, false, true, "Unison"},
    {Kind::Mode, 2.0, true, true, "Unison"},
    {Kind::Mode, kNaN, true, true, "Poly"},
    {Kind::Bend, 1e12, false, true, "12"},
    {Kind::Bend, kNaN, false, true, "0"},
    {Kind::Volume, 7, false, true, "1.00"},
    {Kind::Volume, -kInf, false, true, "0.00"},
    {Kind::Tune, kNaN, false, true, "-1.00"},
};

TEST(IParam, DefaultValueTexts)
{
    for (const DisplayCase& c : kDisplays) {
        SCOPED_TRACE(testing::Message() << nameOf(c.kind) << " " << c.value << (c.normalized ? " (normalised)" : "")
                                        << (c.withDisplayText ? "" : " (plain text)"));
        IParam p;
        init(p, c.kind);
        // Starts with old content so that a GetDisplay that appended, or wrote nothing, would
        // fail.
        WDL_String text("stale");
        p.GetDisplay(c.value, c.normalized, text, c.withDisplayText);
        EXPECT_STREQ(text.Get(), c.text);
    }
}

TEST(IParam, DecimalsFollowTheStep)
{
    struct StepCase {
        double step;
        const char* text;   // of the value 0.5
    };
    // The count is what it takes to write the step itself: 0.25 needs two decimals and 0.005
    // three. A step of 1e-9 would need nine but stops at six, and a step of zero gives six as
    // well.
    const StepCase cases[] = {
        {1.0, "0"},       // "%.0f" of 0.5 rounds to even
        {0.5, "0.5"},
        {0.25, "0.50"},
        {0.1, "0.5"},
        {0.01, "0.50"},
        {0.005, "0.500"},
        {0.001, "0.500"},
        {1e-9, "0.500000"},
        {0.0, "0.500000"},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step);
        IParam p;
        p.InitDouble("x", 0.5, 0.0, 1.0, c.step);
        WDL_String text;
        // Called without a value, it shows the current one, here the default 0.5.
        p.GetDisplay(text);
        EXPECT_STREQ(text.Get(), c.text);
    }
}

// A display function in the manner of the voice-count texts: it indexes a
// table of eight entries by the value, so it must only ever see 0..7.
const int kPolyphony[8] = {1, 2, 6, 8, 16, 24, 32, 64};
// A display function is handed over as a plain function with nowhere to keep state, so
// polyphonyText records its arguments in this global.
std::vector<double> seenValues;

void polyphonyText(double value, WDL_String& text)
{
    // Recorded before the range check, so that values the function rejects are kept for the tests
    // too.
    seenValues.push_back(value);
    // The cast cuts towards zero: -0.5 would become entry 0 and pass the check below. The recorded
    // values are what reveal such a case.
    const int i = int(value);
    if (i < 0 || i > 7) {
        text.Set("OUT OF RANGE");
        return;
    }
    text.SetFormatted(32, "Polyphony: %i", kPolyphony[i]);
}

void decibelText(double value, WDL_String& text)
{
    // Zero is handled first because its logarithm is minus infinity, which "%.1f" would not print
    // as "-oo". Above zero, 0.5 gives 20 * log10(0.5), about -6.02, shown as "-6.0".
    if (value <= 0.0)
        text.Set("-oo");
    else
        text.SetFormatted(8, "%.1f", 20.0 * std::log10(value));
}

// Supplies an integer parameter whose range 0..7 matches the eight table entries. It starts at 2,
// which polyphonyText shows as "Polyphony: 6".
class DisplayFunction : public ::testing::Test {
protected:
    void SetUp() override
    {
        seenValues.clear();
        voices.InitInt("Voices", 2, 0, 7);
        voices.SetDisplayFunc(polyphonyText);
    }
    IParam voices;
};

TEST_F(DisplayFunction, WritesTheTextOfThePlainValue)
{
    WDL_String text;
    voices.GetDisplay(text);
    EXPECT_STREQ(text.Get(), "Polyphony: 6");
    voices.GetDisplay(1.0, true, text);
    EXPECT_STREQ(text.Get(), "Polyphony: 64") << "normalised 1 is the plain 7";
    // Stops the test here if nothing was recorded, since back() on an empty vector is undefined.
    ASSERT_FALSE(seenValues.empty());
    EXPECT_EQ(seenValues.back(), 7.0);

    voices.GetDisplay(5.0, false, text, false);
    EXPECT_STREQ(text.Get(), "5") << "plain text ignores the function";

    IParam volume;
    // The function can also be passed as the last argument of InitDouble, without a call to
    // SetDisplayFunc.
    volume.InitDouble("Volume", 0.5, 0.0, 1.0, 0.01, "", 0, "", IParam::ShapeLinear(), decibelText);
    EXPECT_EQ(volume.GetDisplayFunc(), &decibelText);
    volume.GetDisplay(text);
    EXPECT_STREQ(text.Get(), "-6.0");
    volume.GetDisplay(0.0, false, text);
    EXPECT_STREQ(text.Get(), "-oo");
    volume.GetDisplay(0.01, true, text);
    EXPECT_STREQ(text.Get(), "-40.0");
    volume.GetDisplay(0.25, false, text, false);
    EXPECT_STREQ(text.Get(), "0.25");
}

TEST_F(DisplayFunction, NeverSeesAValueOutsideTheRange)
{
    struct Asked {
        double value;
        bool normalized;
        const char* text;
    };
    // Values are brought onto a step before the function sees them: 2.6 becomes 3 and shows 8, and
    // normalised 0.5 is 3.5, which rounds to 4 and shows 16. NaN becomes the bottom value in both
    // forms.
    const Asked asked[] = {
        {-3, false, "Polyphony: 1"},     {2.6, false, "Polyphony: 8"},   {8, false, "Polyphony: 64"},
        {1e9, false, "Polyphony: 64"},   {-kInf, false, "Polyphony: 1"}, {kInf, false, "Polyphony: 64"},
        {kNaN, false, "Polyphony: 1"},   {-1, true, "Polyphony: 1"},     {2, true, "Polyphony: 64"},
        {kNaN, true, "Polyphony: 1"},    {0.5, true, "Polyphony: 16"},   {7.4, false, "Polyphony: 64"},
    };
    for (const Asked& a : asked) {
        SCOPED_TRACE(testing::Message() << a.value << (a.normalized ? " normalised" : ""));
        WDL_String text;
        voices.GetDisplay(a.value, a.normalized, text);
        EXPECT_STREQ(text.Get(), a.text);
    }
    for (double v : seenValues) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 7.0);
    }
}

// Indexes its table without a check and so relies on GetDisplay to keep the value in 0..7. Its
// last entry, 32, differs from the 64 in kPolyphony, so the text tells which function wrote it.
void chordText(double value, WDL_String& text)
{
    const int chordPolyphony[8] = {1, 1, 1, 2, 6, 12, 16, 32};
    text.SetFormatted(32, "Polyphony: %i", chordPolyphony[int(value)]);
}

// The play mode may swap the function on the audio thread while the editor
// asks for the text: each text must come whole from one of the functions (or
// from the default text while none is set).
TEST_F(DisplayFunction, CanBeReplacedWhileAnotherThreadReadsTheText)
{
    // Replaces the function from SetUp before the writer starts. Its text for 7, "Polyphony: 64",
    // is not among those accepted below.
    voices.SetDisplayFunc(chordText);
    // At 7 the three possible sources give three different texts: "Polyphony: 32" from chordText,
    // "16.9" from decibelText (20 * log10(7)) and "7" by default.
    voices.Set(7);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            voices.SetDisplayFunc(i % 3 == 0 ? nullptr : i % 3 == 1 ? decibelText : chordText);
        }
        // The loop's last round, i = 19999, leaves decibelText in place, so the function expected
        // after the join is set explicitly.
        voices.SetDisplayFunc(chordText);
        done = true;
    });
    int reads = 0;
    bool allValid = true;
    // Asks for at least 100 reads, even if the writer has finished before the first one.
    while (!done || reads < 100) {
        WDL_String text;
        voices.GetDisplay(text);
        const std::string s = text.Get();
        // Results are gathered in a flag. An ASSERT here could leave the function before join(),
        // and destroying a thread that is still joinable ends the program.
        allValid = allValid && (s == "Polyphony: 32" || s == "16.9" || s == "7");
        ++reads;
    }
    writer.join();
    EXPECT_TRUE(allValid);
    WDL_String text;
    voices.GetDisplay(text);
    EXPECT_STREQ(text.Get(), "Polyphony: 32");
}

// --- Texts typed by the user -----------------------------------------------------

struct ParseCase {
    Kind kind;
    const char* text;
    bool ok;
    // Checked when ok is true. For refused texts the output must keep what the caller had in it.
    double value;
};

// Item texts are tried before numbers, and a number is then rounded and clamped like any other
// value: "1.6" selects mode 2 and "2" sets Volume to 1. Blanks around a number are accepted, but
// other characters after it refuse the whole text.
const ParseCase kParses[] = {
    {Kind::Mode, "Chord", true, 1},
    {Kind::Mode, "Unison", true, 2},
    {Kind::Mode, "2", true, 2},
    {Kind::Mode, " 1 ", true, 1},
    {Kind::Mode, "1.6", true, 2},
    {Kind::Mode, "chord", false, 0},      // item texts match exactly
    {Kind::Mode, "Unison ", false, 0},
    {Kind::Interval, "-3", true, 1},      // an item text wins over the number it spells
    {Kind::Interval, "3", true, 2},
    {Kind::Interval, "7", true, 4},       // a number that is no item: clamped
    {Kind::Volume, "0.25", true, 0.25},
    {Kind::Volume, "  0.5\t", true, 0.5},
    {Kind::Volume, "2", true, 1.0},
    {Kind::Volume, "-0.5", true, 0.0},
    {Kind::Volume, "1e-1", true, 0.1},
    {Kind::Volume, "0.5dB", false, 0},
    {Kind::Volume, "0.5 0.6", false, 0},
    {Kind::Volume, "", false, 0},
    {Kind::Volume, "   ", false, 0},
    {Kind::Volume, "abc", false, 0},
    {Kind::Volume, "nan", false, 0},
    {Kind::Bend, "3.5", true, 4},
    {Kind::Offset, "-2.5", true, -3},
};

TEST(IParam, StringToValueReadsItemTextsAndNumbers)
{
    for (const ParseCase& c : kParses) {
        SCOPED_TRACE(testing::Message() << nameOf(c.kind) << " \"" << c.text << "\"");
        IParam p;
        init(p, c.kind);
        // Lies outside all the ranges used here, so a write on failure cannot be mistaken for a
        // result.
        double value = -123.0;
        EXPECT_EQ(p.StringToValue(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -123.0);
    }
    IParam p;
    init(p, Kind::Mode);
    double value = -123.0;
    EXPECT_FALSE(p.StringToValue(nullptr, value));
    EXPECT_EQ(value, -123.0);
}

// A host turns the texts it shows back into values: an item text is its
// step, even where it reads as a number ("-3"); a text a display function
// wrote comes back to a value that shows the same text; a bottom text that
// shows no number ("-oo") is the bottom of the range.
TEST(IParam, ValueOfTextGivesTheValueAShownTextStandsFor)
{
    struct Case {
        const char* name;
        // A function rather than a Kind, because the decibel rows need a parameter that init()
        // does not build.
        std::function<void(IParam&)> init;
        const char* text;
        bool ok;
        double normalized;     // < 0: any value that shows the text
    };
    const Case cases[] = {
        {"an item", [](IParam& p) { init(p, Kind::Mode); }, "Chord", true, 0.5},
        {"an item that reads as a number", [](IParam& p) { init(p, Kind::Interval); }, "-3", true, 0.25},
        {"a whole number", [](IParam& p) { init(p, Kind::Bend); }, "6", true, 0.5},
        {"a plain number", [](IParam& p) { init(p, Kind::Volume); }, "0.25", true, 0.25},
        {"decibels", [](IParam& p) { p.InitDouble("Level", 0.5, 0.0, 1.0, 0.001, "dB", 0, "", IParam::ShapeLinear(), decibelText); },
         "-6.0", true, -1},
        {"decibels at the bottom", [](IParam& p) { p.InitDouble("Level", 0.5, 0.0, 1.0, 0.001, "dB", 0, "", IParam::ShapeLinear(), decibelText); },
         "-oo", true, 0.0},
        {"no value", [](IParam& p) { init(p, Kind::Mode); }, "Loud", false, 0},
        {"not a number", [](IParam& p) { init(p, Kind::Volume); }, "soft", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IParam p;
        c.init(p);
        double normalized = -123.0;
        ASSERT_EQ(p.valueOfText(c.text, normalized), c.ok);
        if (!c.ok)
            continue;
        if (c.normalized >= 0) {
            EXPECT_DOUBLE_EQ(normalized, c.normalized);
        }
        WDL_String shown;
        // Feeds the answer back through the display. Around 0.498 to 0.504 all show "-6.0", so for
        // that row the text is compared and not the number, which the -1 in the table marks.
        p.GetDisplay(normalized, true, shown);
        EXPECT_STREQ(shown.Get(), c.text);
    }
}

} // namespace
