// The C run-time behaviour the channels assume from their Windows run-time library, where it
// differs from the C library here: its random generator and its assertion report.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace crt {

constexpr int RAND_MAX_VALUE = 32767;

// The run-time's linear congruential generator: state * 214013 + 2531011, result bits 16..30.
// Each thread has its own state, seeded with 1, as that run-time keeps it.
int rand();
void srand(unsigned seed);

// The calendar time in seconds (stored through t when it is not null). Tests set a clock of
// their own; a negative value returns to the real one.
int64_t _time64(int64_t* t);
void SetTestTime(int64_t seconds);

// The run-time's assertion report: recorded, never aborting.
struct AssertReport {
  std::string expression;
  std::string file;
  int line;
};
void ReportAssertion(const char* expression, const char* file, int line);
std::vector<AssertReport> AssertReports();
void ClearAssertReports();

}  // namespace crt
