#pragma once

// Console output plus the wall seconds per run of every benchmark with an argument, for the
// ratios the programs print at the end.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Runs are keyed (1 when the benchmark's name holds marker, else 0; its argument).
    explicit RatioReporter(const char* marker) : m_marker(marker) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.run_name.args.empty())
                seconds[{r.run_name.function_name.find(m_marker) != std::string::npos, std::stoi(r.run_name.args)}] =
                    r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::pair<int, int>, double> seconds;

private:
    std::string m_marker;
};
