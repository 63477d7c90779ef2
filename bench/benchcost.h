#pragma once

// CPU time of this process and the children it waited for, and wall time, gathered over rounds
// and reported as min and median.
#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// CPU seconds (user and system) of this process and every child it waited for.
inline double cpuSeconds()
{
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    }
    return total;
}

struct Cost {
    std::vector<double> cpu;
    std::vector<double> wall;
    void measure(const std::function<bool()>& work)
    {
        const double cpuBefore = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        if (!work()) {
            std::fprintf(stderr, "the work failed\n");
            std::exit(1);
        }
        wall.push_back(clock.nsecsElapsed() / 1e9);
        cpu.push_back(cpuSeconds() - cpuBefore);
    }
};

inline double minOf(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
inline double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline void report(const char* what, const Cost& cost)
{
    std::printf("%-44s CPU min %.3f s, median %.3f s; wall min %.3f s, median %.3f s\n", what, minOf(cost.cpu),
                medianOf(cost.cpu), minOf(cost.wall), medianOf(cost.wall));
}
