#pragma once

// The benchmarks' clock and timing helpers: durations as numbers, the time one piece of work takes,
// best-of runs of the engine against its baseline, and the middle of a set of samples; and the smoke
// run, in which the test suite runs every benchmark once at a small size.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace norvik::bench {

using Clock = std::chrono::steady_clock;

// A smoke run (NORVIK_BENCH_SMOKE set and not "0"): the benchmark runs at its small size, to show that
// it builds, starts and runs through; its figures are printed but its goals are not held to, as sizes
// that small measure nothing. Errors (wrong results, failed requests, an exception) still fail it.
inline bool smokeRun()
{
    const char *value = std::getenv("NORVIK_BENCH_SMOKE");
    return value && *value && std::strcmp(value, "0") != 0;
}

// The full size, or the small one in a smoke run.
template <typename T>
T sized(T full, T smoke)
{
    return smokeRun() ? smoke : full;
}

// What main's handler (catch (...)) returns when an exception ended the benchmark, after naming it:
// main's body is a function try block, so that its objects (temporary folders, server processes) are
// gone before the handler runs.
inline int endedBy()
{
    try {
        throw;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "benchmark ended by an exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "benchmark ended by an exception: an unknown exception\n");
    }
    return 1;
}

// Whether a goal counts as met: its figure is within it, or the run is a smoke run.
inline bool goalMet(bool withinGoal)
{
    return withinGoal || smokeRun();
}

inline double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

inline double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// CPU seconds this process has used so far (all its threads).
inline double processCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Seconds the work takes.
inline double timed(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return seconds(Clock::now() - start);
}

// Best times of the engine's work and of the baseline's over `runs` runs, taken in turns.
inline std::pair<double, double> bestOf(int runs, const std::function<void()> &engine,
                                        const std::function<void()> &baseline)
{
    double bestEngine = 1e9, bestBaseline = 1e9;
    for (int run = 0; run < runs; ++run) {
        bestEngine = std::min(bestEngine, timed(engine));
        bestBaseline = std::min(bestBaseline, timed(baseline));
    }
    return {bestEngine, bestBaseline};
}

// One line: both times, their ratio and the ratio allowed.
// Prints one figure; false when its ratio is over the limit (never in a smoke run).
inline bool reportRatio(const char *name, double engine, double baseline, double limit)
{
    std::printf("%-8s engine %8.3f s   baseline %8.3f s   ratio %5.2f (limit %.1f)\n", name, engine, baseline,
                engine / baseline, limit);
    return goalMet(engine / baseline <= limit);
}

// Warm-up rounds of both sides, then `restart` (which drops their samples), then `rounds` rounds with
// each side first half of the time, so that both see the same machine load.
inline void alternate(int warmUp, int rounds, const std::function<void()> &a, const std::function<void()> &b,
                      const std::function<void()> &restart)
{
    for (int i = 0; i < warmUp; ++i) {
        a();
        b();
    }
    restart();
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            a();
            b();
        } else {
            b();
            a();
        }
    }
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace norvik::bench
