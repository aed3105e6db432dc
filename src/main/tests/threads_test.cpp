// The message buffer and FormatString's result are per thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Defines/UsefulDefines.h"

namespace {

TEST(MessageBufferThreads, AResultStaysValidWhileAnotherThreadFormats) {
  // Kept as a bare pointer, not copied, so text written by the worker into shared storage would
  // show in the check below.
  const char* mine = FormatString("host thread %d", 1);
  std::string other;
  std::thread worker([&] {
    other = FormatString("worker thread %d", 2);
    AssertBufBegin("Worker");
    AssertBufAppend("%s", "condition");
  });
  worker.join();
  EXPECT_STREQ(mine, "host thread 1");
  EXPECT_EQ(other, "worker thread 2");
  // The worker has already built its own assertion text; none of it may show up in the host's.
  AssertBufBegin("Host");
  EXPECT_STREQ(AssertBufAppend("%s", "check"), "Host().check");
}

TEST(MessageBufferThreads, ConcurrentFormattingKeepsEachThreadsText) {
  std::atomic<int> ready{0};
  std::atomic<int> wrong{0};
  const int kThreads = 4;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread waits here until all four have started, so that their formatting overlaps.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < 2000; ++i) {
        std::string expected = "thread " + std::to_string(t) + " line " + std::to_string(i);
        // The pointer is compared only after the two assertion calls, so an overwrite by them
        // counts as wrong too.
        const char* text = FormatString("thread %d line %d", t, i);
        AssertBufBegin("Thread");
        AssertBufAppend("%d", t);
        if (expected != text) wrong.fetch_add(1);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
