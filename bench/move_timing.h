#pragma once
// What the benchmarks of column moves share: processor time, percentiles,
// and the moment a move's curve reaches a position.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sequence/numbers.h"

namespace kalvor::bench {

inline double cpuSeconds(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::min<double>(static_cast<double>(v.size() - 1),
                                                             std::floor(q * static_cast<double>(v.size() - 1) + 0.5)));
    return v[i];
}

// When moveServosBetweenColumns's curve (same single-precision coefficients)
// from s to f over T seconds first gives p.
inline double curveReaches(int s, int f, float T, int p)
{
    const double d = f - s;
    const double t2 = static_cast<double>(T) * T;
    const auto a2 = static_cast<float>(3 * d / t2);
    const auto a3 = static_cast<float>(-2 * d / (t2 * T));
    auto at = [&](double e) { return roundHalfEven(s + a2 * e * e + a3 * e * e * e); };
    double lo = 0, hi = T;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((f > s ? at(mid) >= p : at(mid) <= p) ? hi : lo) = mid;
    }
    return hi;
}

} // namespace kalvor::bench
