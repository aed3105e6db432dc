/*
 * Keeps random state for each thread, a replaceable clock and a list of assertion reports. The
 * random state needs no lock because threads do not share it. Reports are added, cleared and
 * copied out under one lock, so callers keep a stable snapshot.
 */
#include "crt.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>

namespace crt {

namespace {
thread_local uint32_t t_state = 1;

std::mutex& ReportLock() {
  static std::mutex lock;
  return lock;
}
std::vector<AssertReport>& Reports() {
  static std::vector<AssertReport> reports;
  return reports;
}
}  // namespace

int rand() {
  // From seed 1 the state becomes 2745024, whose bits 16 to 30 give 41.
  t_state = t_state * 214013u + 2531011u;
  return static_cast<int>((t_state >> 16) & 0x7FFFu);
}

void srand(unsigned seed) { t_state = seed; }

namespace {
std::atomic<int64_t> g_testTime{-1};
}

int64_t _time64(int64_t* t) {
  int64_t now = g_testTime.load();
  if (now < 0) now = static_cast<int64_t>(std::time(nullptr));
  if (t) *t = now;
  return now;
}

void SetTestTime(int64_t seconds) { g_testTime.store(seconds < 0 ? -1 : seconds); }

void ReportAssertion(const char* expression, const char* file, int line) {
  std::lock_guard<std::mutex> guard(ReportLock());
  Reports().push_back({expression ? expression : "", file ? file : "", line});
}

std::vector<AssertReport> AssertReports() {
  std::lock_guard<std::mutex> guard(ReportLock());
  return Reports();
}

void ClearAssertReports() {
  std::lock_guard<std::mutex> guard(ReportLock());
  Reports().clear();
}

}  // namespace crt
