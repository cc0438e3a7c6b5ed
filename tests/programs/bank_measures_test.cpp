// Every program of the three factory banks, rendered through the built bundle
// with the check phrase (a held C3, a three-note chord, a run, a low and a
// high note, a release) and, on its own, the four-note chord C4-E4-G4-C5:
// finite, below -1 dBFS, about as loud as the rest of its bank, in tune, a
// sound of its own, and, where its name promises something measurable,
// keeping the promise. Programs whose names say they stand apart are listed
// with their reasons.
#include "measure/bank_survey.h"
#include "support/scratch_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kPeakLimitDb = -1.0;
constexpr double kLoudnessWindowLu = 3.0;
constexpr double kMedianSpreadLu = 2.0;
constexpr double kPitchLimitCents = 5.0;

struct Exemption {
    const char* bank;
    const char* name;
    const char* reason;
};

// Programs whose names mark them as quieter or louder than their bank. None
// needs it at present: the soft and muted ones still come within the window.
const std::vector<Exemption> kLoudnessExemptions = {};

// Programs whose names mark them as effects or detuned sounds: no single
// pitch to be in tune.
const std::vector<Exemption> kPitchExemptions = {
    {"factory", "Space Sweep", "an effect: the modulation generator sweeps a ringing filter across the partials"},
    {"solvane", "Spiral Sweep", "an effect: a ringing filter, swept slowly, spirals through the phaser"},
    {"solvane", "Robot Talk", "an effect: a ringing filter swept fast enough to talk"},
};

const Exemption* exemptionFor(const std::vector<Exemption>& table, const measure::SurveyedProgram& p)
{
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const Exemption& e) { return p.bank == e.bank && p.name == e.name; });
    return found == table.end() ? nullptr : &*found;
}

std::string describe(const measure::SurveyedProgram& p)
{
    return p.bank + " program " + std::to_string(p.index) + " \"" + p.name + "\"";
}

bool nameHas(const measure::SurveyedProgram& p, const char* word)
{
    return (" " + p.name + " ").find(std::string(" ") + word + " ") != std::string::npos;
}

class BankMeasures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ScratchHome home;
        survey = new measure::Survey(
            measure::surveyBanks(MORVAX_BUNDLE_PATH, std::clamp(std::thread::hardware_concurrency(), 1u, 8u)));
    }
    static void TearDownTestSuite()
    {
        delete survey;
        survey = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(survey->programs.size(), 192u) << survey->error;
    }

    static const std::vector<measure::SurveyedProgram>& programs() { return survey->programs; }

    static measure::Survey* survey;
};

measure::Survey* BankMeasures::survey = nullptr;

TEST_F(BankMeasures, EveryProgramRestoresAndPlaysOnlyFiniteSamples)
{
    for (const auto& p : programs()) {
        EXPECT_TRUE(p.measures.restored) << describe(p) << " does not restore";
        EXPECT_EQ(p.measures.nonFinite, 0) << describe(p) << " plays samples that are no finite number";
    }
}

TEST_F(BankMeasures, NoProgramPeaksAboveMinusOneDbfs)
{
    for (const auto& p : programs()) {
        EXPECT_LE(p.measures.phrasePeakDb, kPeakLimitDb) << describe(p) << " with the check phrase";
        EXPECT_LE(p.measures.bigChordPeakDb, kPeakLimitDb) << describe(p) << " with the four-note chord";
    }
}

TEST_F(BankMeasures, EveryProgramIsAboutAsLoudAsTheMedianOfItsBank)
{
    for (const char* bank : measure::kFactoryBanks) {
        const double median = measure::medianLoudness(*survey, bank);
        for (const auto& p : programs()) {
            if (p.bank != bank || exemptionFor(kLoudnessExemptions, p))
                continue;
            EXPECT_NEAR(p.measures.loudness, median, kLoudnessWindowLu)
                << describe(p) << " against the median " << median << " LUFS";
        }
    }
}

TEST_F(BankMeasures, TheBanksAreAboutAsLoudAsEachOther)
{
    std::vector<double> medians;
    for (const char* bank : measure::kFactoryBanks)
        medians.push_back(measure::medianLoudness(*survey, bank));
    const auto [quietest, loudest] = std::minmax_element(medians.begin(), medians.end());
    EXPECT_LE(*loudest - *quietest, kMedianSpreadLu) << "bank medians " << medians[0] << ", " << medians[1] << ", "
                                                     << medians[2] << " LUFS";
}

TEST_F(BankMeasures, EveryProgramPlaysTheHeldC3InTune)
{
    for (const auto& p : programs()) {
        if (exemptionFor(kPitchExemptions, p))
            continue;
        EXPECT_NEAR(p.measures.pitchCents, 0.0, kPitchLimitCents) << describe(p) << ", in cents";
    }
}

TEST_F(BankMeasures, NoTwoProgramsSoundAlike)
{
    for (const auto& p : programs()) {
        const auto& other = programs()[size_t(p.closest)];
        const bool alike = p.closeness.spectrumDb <= measure::kNearDuplicateDb &&
                           p.closeness.envelopeDb <= measure::kNearDuplicateDb;
        EXPECT_FALSE(alike) << describe(p) << " sounds like " << describe(other) << ": spectra "
                            << p.closeness.spectrumDb << " dB, envelopes " << p.closeness.envelopeDb << " dB apart";
    }
}

// Bright, warm and dark are measured against the bank's median brightness;
// a wide or stereo program has to be wide; a pad has to swell in.
TEST_F(BankMeasures, NamesKeepWhatTheyPromise)
{
    constexpr double kWide = 0.2;
    constexpr double kPadAttackMs = 100.0;
    for (const char* bank : measure::kFactoryBanks) {
        std::vector<double> brightness;
        for (const auto& p : programs())
            if (p.bank == bank)
                brightness.push_back(p.measures.brightnessHz);
        const double median = measure::median(brightness);
        for (const auto& p : programs()) {
            if (p.bank != bank)
                continue;
            if (nameHas(p, "Bright")) {
                EXPECT_GT(p.measures.brightnessHz, median) << describe(p) << " is darker than its bank's median";
            }
            if (nameHas(p, "Warm") || nameHas(p, "Dark")) {
                EXPECT_LT(p.measures.brightnessHz, median) << describe(p) << " is brighter than its bank's median";
            }
            if (nameHas(p, "Wide") || nameHas(p, "Stereo")) {
                EXPECT_GE(p.measures.width, kWide) << describe(p) << " is almost mono";
            }
            if (nameHas(p, "Pad")) {
                EXPECT_GE(p.measures.attackMs, kPadAttackMs) << describe(p) << " starts like a pluck";
            }
        }
    }
}

// A stale entry would hide a renamed program's fault.
TEST_F(BankMeasures, EveryExemptionNamesAProgramOfTheBanks)
{
    for (const auto* table : {&kLoudnessExemptions, &kPitchExemptions})
        for (const Exemption& e : *table) {
            const bool found = std::any_of(programs().begin(), programs().end(),
                                           [&](const auto& p) { return p.bank == e.bank && p.name == e.name; });
            EXPECT_TRUE(found) << e.bank << " \"" << e.name << "\" (" << e.reason << ") is no program";
        }
}

} // namespace
