// oneTBB before Qt: Qt defines emit as a macro.
#include <tbb/global_control.h>

#include "BenchSupport.h"

#include "foundation/TaskRunners.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program; passing it to posix_spawn gives the child the
// parent's environment.
extern char** environ;

namespace {

// The parent builds these flags and the child parses them, so both sides must use the same
// constants. Each ends in "=", so the value starts right after the prefix.
const char kCaseFlag[] = "--lam_fresh=";
const char kThreadsFlag[] = "--lam_threads=";
const char kArgFlag[] = "--lam_arg=";
// Marks the figure lines, so that whatever else a case prints is passed over by the parent.
const char kFigure[] = "lam_fresh_figure";
// The pause before each fresh child.
constexpr std::chrono::seconds kSettle{3};

std::map<std::string, FreshCase>& cases()
{
    // Built on first use, so a case can be registered from a static initialiser in another file,
    // whatever the order of initialisation.
    static std::map<std::string, FreshCase> all;
    return all;
}

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The child's standard output and its exit status; false when it could not be started.
bool runChild(const std::vector<std::string>& args, std::string& output, int& status)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end; its copy of the read end is
    // closed, as only the parent reads.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The list must end with a null pointer. The entries point into args, which outlives the
    // spawn.
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or the read loop below would never see the end of
    // the output.
    close(pipeEnds[1]);
    // posix_spawn returns an error number directly, so anything but 0 means failure.
    if (spawned != 0) {
        close(pipeEnds[0]);
        return false;
    }
    char buffer[4096];
    ssize_t got = 0;
    // Reads to the end before waiting: a child with more output than the pipe holds would block in
    // its write, and a parent already in waitpid would wait forever.
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, size_t(got));
    close(pipeEnds[0]);
    return waitpid(child, &status, 0) == child;
}

} // namespace

// Zero or negative counts are raised to one. The shared_ptr<void> remembers how to destroy the
// global_control, so the header needs no oneTBB include.
BenchThreads::BenchThreads(int threads)
    : m_limit(std::make_shared<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                    size_t(std::max(threads, 1))))
{
    bvk::SynchMP::instance()->threadCount = uint8_t(std::max(threads, 1));
}

BenchThreads::~BenchThreads() = default;

void gf_addFreshCase(const std::string& name, FreshCase run)
{
    // A second case under the same name replaces the first.
    cases()[name] = std::move(run);
}

bool gf_runFreshChild(int argc, char** argv, int& code)
{
    std::string name;
    int threads = 1;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (startsWith(argv[i], kCaseFlag))
            name = argv[i] + std::strlen(kCaseFlag);
        else if (startsWith(argv[i], kThreadsFlag))
            threads = std::atoi(argv[i] + std::strlen(kThreadsFlag));
        else if (startsWith(argv[i], kArgFlag))
            args.emplace_back(argv[i] + std::strlen(kArgFlag));
    }
    // Without the case flag this is an ordinary start, and main goes on to its benchmarks.
    if (name.empty())
        return false;
    // Failure is the default, so an unknown case name ends the child with status 1.
    code = 1;
    const auto found = cases().find(name);
    if (found == cases().end())
        return true;
    // Must stand before the case runs and live until it returns, since the limit ends with the
    // object.
    const BenchThreads limit(threads);
    const FreshFigures figures = found->second(threads, args);
    for (const auto& f : figures)
        std::printf("%s %s %.9g\n", kFigure, f.first.c_str(), f.second);
    // Standard output is a pipe here and therefore fully buffered; the flush sends the figures on
    // at once.
    std::fflush(stdout);
    code = figures.count("s") != 0 ? 0 : 1;
    return true;
}

bool gf_runFreshIteration(benchmark::State& state, const std::string& name, int threads,
                          const std::vector<std::string>& args, FreshFigures* out,
                          const std::vector<std::string>& hidden)
{
    // The first entry is only the child's argv[0], which its parsing skips. For a case "cut" with
    // 4 threads the rest is --lam_fresh=cut --lam_threads=4.
    std::vector<std::string> command{"fresh", kCaseFlag + name, kThreadsFlag + std::to_string(threads)};
    for (const std::string& a : args)
        command.push_back(kArgFlag + a);
    std::string output;
    int status = 0;
    // A virtual machine's guest hands the memory the last process freed back to its host within
    // about a second; a child started at once would find those pages still mapped and fault its
    // memory in several times faster than a program started by a user.
    std::this_thread::sleep_for(kSettle);
    // Taken after the pause, so process_s covers the child's start, run and exit but not the
    // settling time.
    const auto t0 = std::chrono::steady_clock::now();
    const bool ran = runChild(command, output, status);
    const double life = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    FreshFigures figures;
    // "lam_fresh_figure <name, spaces allowed> <value>" lines.
    std::istringstream lines(output);
    const std::string prefix = std::string(kFigure) + ' ';
    std::string line;
    while (std::getline(lines, line)) {
        // The last space splits name from value, so "lam_fresh_figure cut mesh 0.25" gives "cut
        // mesh" and 0.25. A line with a value but no name has its last space inside the prefix and
        // is skipped.
        const size_t last = line.rfind(' ');
        if (line.compare(0, prefix.size(), prefix) != 0 || last <= prefix.size())
            continue;
        figures[line.substr(prefix.size(), last - prefix.size())] = std::strtod(line.c_str() + last + 1, nullptr);
    }
    // A child killed by a signal has no exit status to read, hence WIFEXITED first. Past this
    // check "s" is known to exist.
    if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || figures.count("s") == 0) {
        state.SkipWithError("the fresh process failed");
        return false;
    }
    state.SetIterationTime(figures["s"]);
    figures["process_s"] = life;
    if (out != nullptr)
        *out = figures;
    for (const auto& f : figures) {
        if (std::find(hidden.begin(), hidden.end(), f.first) != hidden.end())
            continue;
        benchmark::Counter& c = state.counters[f.first];
        // Values add up over the iterations and the flag divides by their number, so 0.2 and 0.4
        // show as 0.3.
        c.flags = benchmark::Counter::kAvgIterations;
        c.value += f.second;
    }
    return true;
}

void gf_freshThreadCurve(benchmark::internal::Benchmark* b)
{
    for (int threads : {1, 2, 4, 8})
        b->Arg(threads);
    // UseManualTime makes the time set by gf_runFreshIteration the reported one. With one child
    // per iteration, the 4 thread counts and 3 repetitions start 12 children, which is 36 seconds
    // of pauses alone.
    b->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}
