#pragma once

// What every benchmark program shares: the thread limit of a run, the machine's load, and runs
// in a fresh process of the same program.
//
// Figures: the "Time" column is wall-clock time everywhere (UseRealTime, or UseManualTime with
// the wall time of the measured step); the "CPU" column is only the calling thread's processor
// time and is not quoted. Rates (x/s) are per wall second. Notes quote the "Time" column, the
// lowest of the repetitions, with the load average printed at the start.

#include "BenchLoad.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace benchmark {
class State;
namespace internal {
class Benchmark;
}
} // namespace benchmark

// A run's "N threads": the core setting (the program's own parallel runners) and oneTBB's limit
// (the mesh libraries) together, for as long as the object lives.
class BenchThreads
{
public:
    explicit BenchThreads(int threads);
    ~BenchThreads();
    BenchThreads(const BenchThreads&) = delete;
    BenchThreads& operator=(const BenchThreads&) = delete;

private:
    std::shared_ptr<void> m_limit;
};

// Named seconds (or other figures) of one run in a fresh process; "s" is the timed span.
using FreshFigures = std::map<std::string, double>;
// A case run in a child process: threads, the extra arguments; returns its figures.
using FreshCase = std::function<FreshFigures(int threads, const std::vector<std::string>& args)>;

// Registers a case under a name (before main's gf_runFreshChild).
void gf_addFreshCase(const std::string& name, FreshCase run);
// In main, first thing after the application object: when the program was started as a fresh
// child, runs its case, prints its figures for the parent and answers true (exit with code).
bool gf_runFreshChild(int argc, char** argv, int& code);
// One iteration in a new process of this program: the case's figures as counters (those named
// in hidden only into figures), its "s" as the iteration's manual time, the child's whole life
// as "process_s". False (an error on the state) when the child failed.
bool gf_runFreshIteration(benchmark::State& state, const std::string& name, int threads,
                          const std::vector<std::string>& args = {}, FreshFigures* figures = nullptr,
                          const std::vector<std::string>& hidden = {});
// A fresh-process case's runs: 1, 2, 4 and 8 threads, one iteration each, three repetitions,
// the manual (wall) time of the timed span in milliseconds.
void gf_freshThreadCurve(benchmark::internal::Benchmark* b);
