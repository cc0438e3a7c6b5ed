#pragma once
// Every program of the three factory banks in a bundle, rendered with the
// check phrase and measured, in parallel worker processes.
#include "measure/program_measures.h"

#include <string>
#include <vector>

namespace measure {

struct SurveyedProgram {
    std::string bank; // the bank's file name without ".fxb"
    int index = 0;
    std::string name;
    ProgramMeasures measures;
    int closest = -1; // the position in the survey of the most alike other program
    Likeness closeness;
};

struct Survey {
    std::vector<SurveyedProgram> programs;
    std::string error; // why nothing was measured
};

constexpr const char* kFactoryBanks[] = {"factory", "brasswick", "solvane"};

// `bundle` is the Morvax.vst3 folder; its Contents/Resources hold the banks.
// Every run gives the same figures, whatever the number of workers.
Survey surveyBanks(const std::string& bundle, unsigned workers);

// The middle value; the mean of the two middle ones for an even count.
double median(std::vector<double> values);

// The median loudness of one bank's programs.
double medianLoudness(const Survey& survey, const std::string& bank);

} // namespace measure
