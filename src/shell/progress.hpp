// The progress bar value for the k-th of n items of a loop.
#pragma once

namespace kelva {

// floor(round-half-to-even(k / (n / 100))), both divisions in floating point (k counted from 1).
// For 1 <= k <= n the result lies in 0..100. n <= 0 gives 100 (nothing left to do).
int progress_step(long long k, long long n);

}  // namespace kelva
