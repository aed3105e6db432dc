// Timing of a comparison baseline outside the benchmark loop: the best of several rounds, each
// calling until it has run for a minimum time.
#pragma once
#include <algorithm>
#include <chrono>

template <class F>
double SecondsPerCall(F&& call, int rounds = 7, double minSeconds = 0.03) {
  using Clock = std::chrono::steady_clock;
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    int calls = 0;
    auto start = Clock::now();
    double elapsed = 0;
    do {
      call();
      ++calls;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minSeconds);
    best = std::min(best, elapsed / calls);
  }
  return best;
}
