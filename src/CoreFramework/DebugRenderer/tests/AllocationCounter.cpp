/*
 * Replaces the global operator new, so that tests can count allocations and force failures.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
std::atomic<int> g_failures{0};
std::atomic<unsigned> g_skip{0};
}  // namespace

namespace testalloc {
long Count() { return g_allocations.load(); }
void FailNext(int count, unsigned skip) {
  // Set before the failure count, so an allocation that sees failures pending also sees the skip.
  g_skip = skip;
  g_failures = count;
}
}  // namespace testalloc

void* operator new(std::size_t size) {
  ++g_allocations;
  if (g_failures > 0) {
    if (g_skip > 0) {
      --g_skip;
    } else {
      --g_failures;
      throw std::bad_alloc();
    }
  }
  // Zero bytes become one, because operator new must not return null.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
