// Memory counters of this process from /proc/self, and working-set trimming.
#include "psapi.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Answers memory queries for the current process only, by parsing the kernel's text files anew on
// each call and converting kB to bytes. The one figure carried between calls is the private-memory
// peak, which rises as queries observe larger values. Two more atomics serve the helper functions
// at the end: a count of trims and an error to inject into the next query. No lock is needed,
// since each atomic is updated on its own.
std::atomic<unsigned> trims{0};
std::atomic<DWORD> failNext{0};
std::atomic<SIZE_T> peakPrivate{0};

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

struct Status {
  unsigned long long rss = 0, hwm = 0, anon = 0, swap = 0;  // kB
  // Set by the VmRSS line alone, so it tells a real reading from all-zero defaults.
  bool read = false;
};

// "Name:   1234 kB" lines; unknown lines are skipped.
Status ReadStatus() {
  Status s;
  std::ifstream file("/proc/self/status");
  std::string line;
  while (std::getline(file, line)) {
    unsigned long long value = 0;
    char name[32];
    // The width 31 leaves room for the terminator in name. A line whose value is not a number
    // converts one item, not two, and is skipped.
    if (std::sscanf(line.c_str(), "%31[^:]: %llu", name, &value) != 2) continue;
    if (!std::strcmp(name, "VmRSS")) s.rss = value, s.read = true;
    else if (!std::strcmp(name, "VmHWM")) s.hwm = value;
    else if (!std::strcmp(name, "RssAnon")) s.anon = value;
    else if (!std::strcmp(name, "VmSwap")) s.swap = value;
  }
  return s;
}

// The minor and major fault counts, fields 10 and 12 of /proc/self/stat; the name in field 2
// may hold blanks and parentheses, so the fields are counted from its last ')'.
unsigned long long PageFaults() {
  std::ifstream file("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  unsigned long long minor = 0, major = 0;
  // Counting starts at 3 because the first word after the parenthesis is field 3.
  for (int n = 3; fields >> field && n <= 12; ++n) {
    if (n == 10) minor = std::strtoull(field.c_str(), nullptr, 10);
    if (n == 12) major = std::strtoull(field.c_str(), nullptr, 10);
  }
  return minor + major;
}

}  // namespace

BOOL GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD size) {
  // The exchange takes the error and clears it in one step, so exactly one call fails. That
  // happens before the arguments are checked, so even an invalid call uses it up.
  if (DWORD refused = failNext.exchange(0)) return Fail(refused);
  if (process != GetCurrentProcess()) return Fail(ERROR_INVALID_HANDLE);
  if (!counters || size < sizeof(PROCESS_MEMORY_COUNTERS)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  Status s = ReadStatus();
  if (!s.read) return Fail(ERROR_ACCESS_DENIED);
  const SIZE_T privateBytes = static_cast<SIZE_T>((s.anon + s.swap) * 1024u);
  SIZE_T peak = peakPrivate.load();
  // A failed exchange reloads peak, so the loop ends once this value is stored or another thread
  // has stored one at least as large.
  while (privateBytes > peak && !peakPrivate.compare_exchange_weak(peak, privateBytes)) {
  }
  // A size between the two structures gets the basic one, and nothing beyond it is written.
  const bool extended = size >= sizeof(PROCESS_MEMORY_COUNTERS_EX);
  std::memset(counters, 0, extended ? sizeof(PROCESS_MEMORY_COUNTERS_EX) : sizeof(PROCESS_MEMORY_COUNTERS));
  counters->cb = extended ? sizeof(PROCESS_MEMORY_COUNTERS_EX) : sizeof(PROCESS_MEMORY_COUNTERS);
  counters->PageFaultCount = static_cast<DWORD>(PageFaults());
  counters->WorkingSetSize = static_cast<SIZE_T>(s.rss * 1024u);
  counters->PeakWorkingSetSize = static_cast<SIZE_T>(std::max(s.hwm, s.rss) * 1024u);
  counters->PagefileUsage = privateBytes;
  // After a successful exchange peak still holds the old value: with 100 stored and 150 measured
  // it stays 100, and the maximum gives 150.
  counters->PeakPagefileUsage = std::max(peak, privateBytes);
  if (extended) static_cast<PPROCESS_MEMORY_COUNTERS_EX>(counters)->PrivateUsage = privateBytes;
  return TRUE;
}

BOOL EmptyWorkingSet(HANDLE process) {
  if (process != GetCurrentProcess()) return Fail(ERROR_INVALID_HANDLE);
  // Returns free heap memory to the system; pages in use stay resident. The call is counted
  // whether or not anything was released.
  malloc_trim(0);
  trims.fetch_add(1);
  return TRUE;
}

unsigned Win32EmptyWorkingSetCount() { return trims.load(); }
void Win32FailNextGetProcessMemoryInfo(DWORD lastError) { failNext.store(lastError); }
