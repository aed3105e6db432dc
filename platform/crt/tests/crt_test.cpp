/*
 * Pins the seeded generator to an exact sequence, a 15-bit range and per-thread state, and checks
 * that an assertion report is stored until cleared.
 */
#include <gtest/gtest.h>

#include <thread>

#include "crt.h"

// Known first outputs of the run-time generator for seed 1 and seed 23250150's range.
TEST(CrtRand, SequenceFromSeedOne) {
  crt::srand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(crt::rand(), e);
}

TEST(CrtRand, ResultsStayInFifteenBits) {
  crt::srand(23250150);
  for (int i = 0; i < 10000; ++i) {
    int r = crt::rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, crt::RAND_MAX_VALUE);
  }
}

TEST(CrtRand, StateIsPerThread) {
  crt::srand(1);
  int first = crt::rand();
  std::thread other([] { crt::srand(12345); crt::rand(); });
  other.join();
  EXPECT_EQ(first, 41);
  // If the threads shared one state, this draw would continue from seed 12345; 18467 shows that
  // the seed 1 sequence went on undisturbed.
  EXPECT_EQ(crt::rand(), 18467);
}

TEST(CrtAssert, ReportsAreRecordedAndCleared) {
  crt::ClearAssertReports();
  crt::ReportAssertion("(self) && 0", "file.h", 12);
  auto reports = crt::AssertReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].expression, "(self) && 0");
  EXPECT_EQ(reports[0].line, 12);
  crt::ClearAssertReports();
  EXPECT_TRUE(crt::AssertReports().empty());
}
