// Renders every program of the three factory banks in a built bundle with the
// check phrase and prints what it measures, one program a line: peak level,
// loudness and its distance from the bank's median, pitch error of the held
// C3, brightness, stereo width, attack, release tail, and the most alike other
// program with its distance.
#include "measure/bank_survey.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void printTable(const measure::Survey& survey)
{
    std::printf("%-9s %2s  %-22s %6s %6s %5s %6s %6s %5s %6s %5s  %s\n", "bank", "#", "name", "peak", "LUFS", "dLU",
                "cents", "bright", "width", "attack", "tail", "closest (spectrum/envelope dB)");
    for (const auto& p : survey.programs) {
        const auto& m = p.measures;
        if (!m.restored) {
            std::printf("%-9s %2d  %-22s does not restore\n", p.bank.c_str(), p.index, p.name.c_str());
            continue;
        }
        const auto& other = survey.programs[size_t(p.closest)];
        std::printf("%-9s %2d  %-22s %6.1f %6.1f %+5.1f %+6.1f %6.0f %5.2f %6.0f %5.2f  %s/%s (%.1f/%.1f)%s\n",
                    p.bank.c_str(), p.index, p.name.c_str(), m.peakDb(), m.loudness,
                    m.loudness - measure::medianLoudness(survey, p.bank), m.pitchCents, m.brightnessHz, m.width,
                    m.attackMs, m.releaseSeconds, other.bank.c_str(), other.name.c_str(), p.closeness.spectrumDb,
                    p.closeness.envelopeDb, m.nonFinite ? "  NOT FINITE" : "");
    }
    for (const char* bank : measure::kFactoryBanks)
        std::printf("median loudness of %s: %.1f LUFS\n", bank, measure::medianLoudness(survey, bank));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s BUNDLE.vst3 [WORKERS]\n", argv[0]);
        return 2;
    }
    const unsigned workers =
        argc == 3 ? unsigned(std::max(1, std::atoi(argv[2]))) : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);

    // A scratch home, so that measuring never reads or touches the user's settings.
    const auto home = std::filesystem::temp_directory_path() / ("morvax-measure-" + std::to_string(getpid()));
    std::filesystem::create_directories(home / "Music");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_MUSIC_DIR", (home / "Music").c_str(), 1);
    const measure::Survey survey = measure::surveyBanks(argv[1], workers);
    std::filesystem::remove_all(home);
    if (survey.programs.empty()) {
        std::fprintf(stderr, "%s\n", survey.error.c_str());
        return 1;
    }
    printTable(survey);
    return 0;
}
