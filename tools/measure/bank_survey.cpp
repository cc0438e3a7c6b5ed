#include "measure/bank_survey.h"

#include "measure/bank_programs.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace measure {

namespace {

void findClosest(Survey& survey)
{
    auto& all = survey.programs;
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = 0; j < all.size(); ++j) {
            if (i == j)
                continue;
            const Likeness l = compare(all[i].measures.print, all[j].measures.print);
            if (all[i].closest < 0 || l.distance() < all[i].closeness.distance()) {
                all[i].closest = int(j);
                all[i].closeness = l;
            }
        }
}

} // namespace

Survey surveyBanks(const std::string& bundle, unsigned threads)
{
    Survey survey;
    std::vector<std::vector<uint8_t>> states;
    for (const char* bank : kFactoryBanks) {
        const std::string path = bundle + "/Contents/Resources/" + bank + ".fxb";
        const auto programs = readBankPrograms(path, survey.error);
        if (programs.empty()) {
            survey.error = path + ": " + survey.error;
            survey.programs.clear();
            return survey;
        }
        for (size_t i = 0; i < programs.size(); ++i) {
            survey.programs.push_back({bank, int(i), programs[i].name, {}, -1, {}});
            states.push_back(programs[i].hostState);
        }
    }
    std::unique_ptr<host::Module> module = host::Module::load(bundle, survey.error);
    if (!module) {
        survey.programs.clear();
        return survey;
    }

    const CheckPhrase phrase = checkPhrase();
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i; (i = next++) < states.size();)
            survey.programs[i].measures = measureProgram(*module, states[i], phrase);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < std::max(1u, threads); ++t)
        pool.emplace_back(work);
    for (auto& t : pool)
        t.join();

    findClosest(survey);
    return survey;
}

double medianLoudness(const Survey& survey, const std::string& bank)
{
    std::vector<double> levels;
    for (const auto& p : survey.programs)
        if (p.bank == bank)
            levels.push_back(p.measures.loudness);
    if (levels.empty())
        return -300.0;
    std::sort(levels.begin(), levels.end());
    const size_t n = levels.size();
    return n % 2 ? levels[n / 2] : 0.5 * (levels[n / 2 - 1] + levels[n / 2]);
}

} // namespace measure
