#pragma once

// Console output plus the wall seconds per run of every benchmark with an argument, for the
// ratios the programs print at the end: the lowest of its repetitions, as notes quote it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Runs are keyed (the 1-based index of the first marker the benchmark's name holds, 0 for
    // none; its first argument).
    explicit RatioReporter(const char* marker) : m_markers{marker} {}
    explicit RatioReporter(std::vector<std::string> markers) : m_markers(std::move(markers)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0 || r.run_name.args.empty() || r.error_occurred)
                continue;
            int kind = 0;
            for (size_t m = 0; m < m_markers.size() && kind == 0; ++m)
                if (r.run_name.function_name.find(m_markers[m]) != std::string::npos)
                    kind = int(m) + 1;
            const double s = r.real_accumulated_time / double(r.iterations);
            const auto key = std::make_pair(kind, std::stoi(r.run_name.args));
            const auto found = seconds.find(key);
            seconds[key] = found == seconds.end() ? s : std::min(found->second, s);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::pair<int, int>, double> seconds;

private:
    std::vector<std::string> m_markers;
};
