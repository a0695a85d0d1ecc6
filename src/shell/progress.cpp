#include "shell/progress.hpp"

#include <cfenv>
#include <cmath>

namespace kelva {

int progress_step(long long k, long long n) {
    if (n <= 0)
        return 100;
    const double per_cent = static_cast<double>(n) / 100.0;
    const double ratio = static_cast<double>(k) / per_cent;
    // Ties go to the even neighbour whatever rounding mode the thread runs in.
    double r = std::round(ratio);
    if (std::fabs(ratio - std::trunc(ratio)) == 0.5)
        r = 2.0 * std::round(ratio / 2.0);
    const double v = std::floor(r);
    if (v < 0.0)
        return 0;
    if (v > 100.0)
        return 100;
    return static_cast<int>(v);
}

}  // namespace kelva
