/*
 * Loads the programs of the factory banks, has forked workers render and measure them, and pairs
 * each program with its nearest neighbour. The list of states and survey.programs run in parallel,
 * so one index names a program in the parent, in a worker and in the bytes sent back. Results
 * travel through one pipe per worker. The pipes are drained before the workers are waited for, and
 * the comparison comes last because it needs the measures of all programs.
 */
#include "measure/bank_survey.h"

#include "measure/bank_programs.h"

#include "measure/measures_wire.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace measure {

namespace {

void findClosest(Survey& survey)
{
    auto& all = survey.programs;
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = 0; j < all.size(); ++j) {
            // Without this a program would be its own closest match, at no distance.
            if (i == j)
                continue;
            const Likeness l = compare(all[i].measures.print, all[j].measures.print);
            // The test for -1 lets the first candidate in whatever the default closeness holds.
            // The strict comparison then keeps the earlier program on a tie.
            if (all[i].closest < 0 || l.distance() < all[i].closeness.distance()) {
                all[i].closest = int(j);
                all[i].closeness = l;
            }
        }
}

// A process that renders its share of the programs, one after another.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::string bytes;
    bool succeeded = false;
};

// Runs in the child, and its result becomes the exit status that collect reads. Shares interleave:
// with 4 workers, worker 1 takes programs 1, 5, 9 and so on, so no two workers render the same
// one.
int renderShare(const std::string& bundle, const std::vector<std::vector<uint8_t>>& states, size_t first,
                size_t step, int fd)
{
    std::string error;
    std::unique_ptr<host::Module> module = host::Module::load(bundle, error);
    if (!module)
        return 1;
    const CheckPhrase phrase = checkPhrase();
    std::string bytes;
    for (size_t i = first; i < states.size(); i += step)
        appendMeasures(bytes, uint32_t(i), measureProgram(*module, states[i], phrase));
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR)
            return 1;
        // A pipe may accept only part of the bytes, so the loop goes on from where the last write
        // stopped; an interrupted write adds nothing and is retried.
        done += n > 0 ? size_t(n) : 0;
    }
    return 0;
}

// Processes rather than threads: the oscillators draw their start phases
// from the C library's one generator, so only a process of its own renders a
// program the same way in every run.
std::vector<Worker> startWorkers(const std::string& bundle, const std::vector<std::vector<uint8_t>>& states,
                                 unsigned count)
{
    std::vector<Worker> pool;
    // Empties the stdio buffers before forking, so that no child inherits a copy of output still
    // pending in the parent.
    std::fflush(nullptr);
    for (unsigned k = 0; k < count; ++k) {
        int fds[2];
        if (pipe(fds) != 0)
            break;
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // _exit ends the child here without running the exit handlers or flushing the stdio
            // buffers it got from the parent.
            _exit(renderShare(bundle, states, k, count, fds[1]));
        }
        // The parent must drop its write end before the next fork. As long as any process holds it
        // open, the read in collect never reports the end of this worker's data.
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            break;
        }
        pool.push_back({pid, fds[0], {}, false});
    }
    return pool;
}

// Reads every worker's pipe to its end, all at once, then waits for them.
void collect(std::vector<Worker>& pool)
{
    std::vector<pollfd> open;
    for (const Worker& w : pool)
        open.push_back({w.fd, POLLIN, 0});
    char buffer[1 << 16];
    for (size_t left = open.size(); left > 0;) {
        if (poll(open.data(), open.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (size_t k = 0; k < open.size(); ++k) {
            // poll skips negative descriptors, so a finished pipe can keep its place and k still
            // matches the pool. POLLHUP counts as readable because the end of the data shows only
            // as a read of 0.
            if (open[k].fd < 0 || !(open[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = read(open[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                pool[k].bytes.append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(open[k].fd);
                open[k].fd = -1;
                --left;
            }
        }
    }
    // Waiting comes after the reading: a worker blocked on a full pipe could not exit until
    // someone emptied it.
    for (Worker& w : pool) {
        int status = 0;
        while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        w.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
}

} // namespace

Survey surveyBanks(const std::string& bundle, unsigned workers)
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
    // At least one worker and at most one per program: 0 becomes 1, and 500 becomes 192 for three
    // banks of 64.
    std::vector<Worker> pool = startWorkers(bundle, states, std::clamp<unsigned>(workers, 1, unsigned(states.size())));
    if (pool.empty()) {
        survey.error = "no worker process starts";
        survey.programs.clear();
        return survey;
    }
    collect(pool);
    for (const Worker& w : pool) {
        ProgramMeasures m;
        uint32_t index = 0;
        // Takes record after record until the bytes run out; the index in each puts it in its
        // place, whichever worker sent it.
        for (size_t pos = 0; takeMeasures(w.bytes, pos, index, m);)
            if (index < survey.programs.size())
                survey.programs[index].measures = std::move(m);
        if (!w.succeeded)
            survey.error = "a worker process failed: " + bundle + " does not load";
    }
    findClosest(survey);
    return survey;
}

// Takes a copy, so sorting leaves the caller's order alone. For 3, 1, 10, 2 the middle values are
// 2 and 3, giving 2.5.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double medianLoudness(const Survey& survey, const std::string& bank)
{
    std::vector<double> levels;
    for (const auto& p : survey.programs)
        if (p.bank == bank)
            levels.push_back(p.measures.loudness);
    // An unknown or empty bank gives -300, since the 0.0 that median returns for no values would
    // read as a very loud level.
    return levels.empty() ? -300.0 : median(levels);
}

} // namespace measure
