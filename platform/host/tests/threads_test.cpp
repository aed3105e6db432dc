// Engine services used from several threads at once: the debug sinks and the time stamps.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "BuiltinChannels.h"
#include "Engine.h"

// Eight writers share the engine's one message store, each logging its own number and a counter. A
// lost, repeated or reordered message then shows up as a wrong count or as a counter that fails to
// rise.
TEST(EngineThreads, ConcurrentWritersLoseNoMessageAndKeepTheirOrder) {
  globalEngine->ClearDebugMessages();
  const int kThreads = 8, kEach = 500;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        std::string text = std::to_string(t) + ":" + std::to_string(i);
        globalEngine->ShowDebugMessage(text.c_str(), i % 5);  // level 4 is dropped
      }
    });
  // The readers ignore what they get; they are here to make reads of levels 0 to 3 overlap the
  // writes.
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r)
    readers.emplace_back([] {
      for (int i = 0; i < 200; ++i) globalEngine->LastDebugMessage(i % 4);
    });
  for (auto& w : writers) w.join();
  for (auto& r : readers) r.join();

  for (int level = 0; level < 4; ++level) {
    std::vector<std::string> messages = globalEngine->GetDebugMessages(level);
    // Each writer sends 500 / 5 = 100 messages to each level, so a level must hold 8 * 100 = 800.
    EXPECT_EQ(messages.size(), static_cast<size_t>(kThreads * kEach / 5)) << level;
    // Starting at -1 lets counter 0 pass as a writer's first message on level 0.
    std::vector<int> last(kThreads, -1);
    for (const std::string& m : messages) {
      int t = std::stoi(m.substr(0, m.find(':')));
      int i = std::stoi(m.substr(m.find(':') + 1));
      EXPECT_EQ(i % 5, level);
      EXPECT_GT(i, last[t]);
      last[t] = i;
    }
  }
  globalEngine->ClearDebugMessages();
}

TEST(EngineThreads, TimeStampsTakenOnSeveralThreadsAreAllDistinct) {
  const int kThreads = 4, kEach = 1000;
  std::vector<std::unique_ptr<Daz_FloatChannel>> channels;
  for (int t = 0; t < kThreads; ++t) channels.emplace_back(new Daz_FloatChannel);
  // Sized before the threads start, so the outer vector never moves while each thread appends to
  // its own inner one.
  std::vector<std::vector<DWORD>> stamps(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        channels[t]->SetFloat(static_cast<float>(i));
        stamps[t].push_back(channels[t]->GetTimeStamp());
        channels[t]->CheckRenderCount();
      }
    });
  // Passes begin on this thread while the others take stamps.
  for (int i = 0; i < 100; ++i) globalEngine->BeginRenderPass();
  for (auto& th : threads) th.join();
  std::set<DWORD> all;
  for (auto& s : stamps) {
    for (size_t i = 1; i < s.size(); ++i) EXPECT_GT(s[i], s[i - 1]);
    all.insert(s.begin(), s.end());
  }
  // The set drops duplicates, so it reaches 4 * 1000 only if no two threads got the same stamp.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}
