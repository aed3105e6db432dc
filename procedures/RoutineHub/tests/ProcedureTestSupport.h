// Shared by the procedure library's tests: the host's message sinks and a data channel with
// links to hold children.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VaraRavu.h"

inline std::vector<std::string> Messages(int level) { return globalEngine->GetDebugMessages(level); }

inline bool HasMessage(int level, const std::string& text) {
  std::vector<std::string> all = Messages(level);
  return std::find(all.begin(), all.end(), text) != all.end();
}

// The text around a pointer printed by %p: the part before "[...]" and the part after it.
inline bool MatchesAroundPointer(const std::string& message, const std::string& before, const std::string& after) {
  return message.size() >= before.size() + after.size() && message.compare(0, before.size(), before) == 0 &&
         message.compare(message.size() - after.size(), after.size(), after) == 0;
}

// A channel with single-child links of any type, as many as asked for.
class LinkedChannel : public R3o_Channel {
 public:
  explicit LinkedChannel(int links) {
    for (int i = 0; i < links; ++i) {
      ChildCreation record;
      record.createIndex = i;
      SetChildCreateType(record, i);
    }
  }
  void Link(int index, R3o_Channel* child) { ASSERT_TRUE(SetChild(child, index)); }
};

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { globalEngine->ClearDebugMessages(); }
};
