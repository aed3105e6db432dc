// The performance log through the stand-in host: logs and their CSV files, stopwatches on the
// frozen counter, and the GPU flush on the software device.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "D3DDeviceProvider.h"
#include "Daz_PaceRecorder.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "ScratchFolder.h"
#include "Scene.h"
#include "d3d9software.h"

namespace {

using Mode = Daz_PaceRecorder::Mode;

// Binary, so the CR LF line ends reach the comparison unchanged. A file that cannot be opened
// gives an empty text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PaceScene : public ::testing::Test {
 protected:
  // In SetUp an ASSERT is allowed, and a failed load keeps the test body from running without a
  // scene. The global engine is shared by the tests, so its messages are cleared.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugins.Load(DefaultPluginFolder() + "/PaceRecorder.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
    globalEngine->ClearDebugMessages();
  }
  void TearDown() override { scene.reset(); }

  Daz_PaceRecorder* Channel(Mode mode) {
    std::string error;
    auto* c = static_cast<Daz_PaceRecorder*>(scene->CreateChannel(Daz_PaceRecorder::TypeGuid(), &error));
    EXPECT_NE(c, nullptr) << error;
    std::vector<uint8_t> bytes(4);
    // The mode is stored as four bytes, lowest first: 101 becomes 0x65, 0, 0, 0.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(mode) >> (8 * i));
    EXPECT_TRUE(scene->Reconfigure(c, {{"MODE", bytes}}, error)) << error;
    return c;
  }
  Daz_FloatChannel* Value(float v) {
    auto* f = static_cast<Daz_FloatChannel*>(scene->CreateChannel(HostTypes::Value));
    f->SetFloat(v);
    return f;
  }
  Daz_StringChannel* Text(const std::string& t) {
    auto* s = static_cast<Daz_StringChannel*>(scene->CreateChannel(HostTypes::Text));
    s->SetString(t.c_str());
    return s;
  }
  // A channel of a mode whose links hold the given children, in order.
  Daz_PaceRecorder* With(Mode mode, const std::vector<R3o_Channel*>& children) {
    Daz_PaceRecorder* c = Channel(mode);
    // Links beyond the given children stay open; the failure cases use this to leave out an input.
    for (size_t i = 0; i < children.size(); ++i) c->SetChild(children[i], static_cast<int>(i));
    return c;
  }
  int Run(Daz_PaceRecorder* c) {
    // Without a new pass a channel read before would give 0 and do nothing, which would look like
    // success.
    globalEngine->BeginRenderPass();
    return static_cast<int>(c->GetFloat());
  }
  // Runs a mode once on a log.
  int Log(Mode mode, const std::string& log, const std::vector<R3o_Channel*>& more = {}) {
    // The log name goes on link 0, so the first of the further children lands on link 1. A new
    // channel is made for each call, so the calls have nothing but the name of the log in common.
    std::vector<R3o_Channel*> children{Text(log)};
    children.insert(children.end(), more.begin(), more.end());
    return Run(With(mode, children));
  }
  int Set(const std::string& log, const std::string& counter, float v) {
    return Log(Mode::SetValue, log, {Text(counter), Value(v)});
  }
  void Updates(const std::string& log, int n) {
    // One channel read in n passes, in contrast to Log, which makes a new one each time. The
    // ASSERT leaves this helper only, not the test that called it.
    Daz_PaceRecorder* update = With(Mode::Update, {Text(log)});
    for (int i = 0; i < n; ++i) ASSERT_EQ(Run(update), 0);
  }
  // Writing does not change the log, so a test can look at it between steps.
  std::string Written(const std::string& log) {
    const std::string path = channelstest::ScratchPath(log + ".csv");
    EXPECT_EQ(Log(Mode::Write, log, {Text(path)}), 0);
    return ReadFile(path);
  }
  // The messages of this test so far: each one twice, on the global and the channel's engine.
  std::vector<std::string> Messages() { return globalEngine->GetDebugMessages(1); }

  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
};

// Checks the names and link texts a saved scene or a user would see. The out-link of the elapsed
// mode is told from the inputs by its argument 0.
TEST_F(PaceScene, ModesAndLinksAsDeclared) {
  Daz_PaceRecorder* c = Channel(Mode::Init);
  EXPECT_STREQ(c->GetChannelName(), "PaceRecorder_Init");
  ASSERT_EQ(c->GetChildCount(), 3);
  EXPECT_STREQ(c->GetChildCreateType(1)->linkName, "Max [Default: 100]");
  EXPECT_STREQ(c->GetChildCreateType(2)->linkName, "Interval [Default: 1]");
  Daz_PaceRecorder* elapsed = Channel(Mode::SwElapsed);
  EXPECT_STREQ(elapsed->GetChannelName(), "PaceRecorder_SW Elapsed");
  EXPECT_STREQ(elapsed->GetChildCreateType(0)->linkName, "Stopwatch ID [default: 0]");
  EXPECT_STREQ(elapsed->GetChildCreateType(1)->linkName, "Elapsed time");
  EXPECT_EQ(elapsed->GetChildCreateType(1)->argument, 0);
  EXPECT_EQ(Channel(Mode::GpuFlush)->GetChildCount(), 0);
}

TEST_F(PaceScene, TheExampleFileByteForByte) {
  // Interval 5: the five updates below complete one interval and open row 2.
  ASSERT_EQ(Log(Mode::Init, "ex", {Value(100), Value(5)}), 0);
  ASSERT_EQ(Log(Mode::AddCounter, "ex", {Text("draw")}), 0);
  EXPECT_EQ(Set("ex", "draw", 3.5f), 0);
  EXPECT_EQ(Set("ex", "frameRate", 60), 0);
  Updates("ex", 5);
  EXPECT_EQ(Set("ex", "draw", 4), 0);
  EXPECT_EQ(Set("ex", "frameRate", 59.5f), 0);
  // The columns follow the sorted names, so "draw" comes before "frameRate" although it was added
  // later. The frame column is the row index times the interval, 1 * 5 = 5 in the second row, and
  // 3.5 is written with a comma.
  EXPECT_EQ(Written("ex"), "#; frame; draw; frameRate; \r\n1; 0; 3,5; 60; \r\n2; 5; 4; 59,5; \r\n\r\n");
  // Without children for maximum and interval the defaults are used, and a new log already has one
  // row.
  EXPECT_EQ(Log(Mode::Init, "fresh"), 0);
  EXPECT_EQ(Written("fresh"), "#; frame; frameRate; \r\n1; 0; n/a; \r\n\r\n");
}

TEST_F(PaceScene, CellsFollowTheRowsOfEachCounter) {
  ASSERT_EQ(Log(Mode::Init, "t", {Value(100), Value(1)}), 0);
  EXPECT_EQ(Set("t", "frameRate", 1), 0);
  EXPECT_EQ(Set("t", "frameRate", 2), 0);  // second value in one row: dropped
  Updates("t", 1);
  // The log has two rows now, so the counter starts at index 1 and its cell in row 1 is "n/a".
  ASSERT_EQ(Log(Mode::AddCounter, "t", {Text("late.one")}), 0);  // starts in row 2
  EXPECT_EQ(Log(Mode::AddCounter, "t", {Text("late.one")}), 1);
  EXPECT_EQ(Set("t", "late.one", 0.5f), 0);
  Updates("t", 1);  // row 3: nothing set
  Updates("t", 1);  // row 4
  EXPECT_EQ(Set("t", "frameRate", 1e7f), 0);
  EXPECT_EQ(Set("t", "late.one", std::nanf("")), 0);
  Updates("t", 1);  // row 5: after the last values
  // The zeros of frameRate in rows 2 and 3 were filled in when its value in row 4 was set; row 5
  // has had no value since and stays "n/a". The NaN of late.one is also written as "n/a". The dot
  // remains in the heading, while 0.5 becomes "0,5".
  EXPECT_EQ(Written("t"),
            "#; frame; frameRate; late.one; \r\n"
            "1; 0; 1; n/a; \r\n"
            "2; 1; 0; 0,5; \r\n"
            "3; 2; 0; 0; \r\n"
            "4; 3; 1e+07; n/a; \r\n"
            "5; 4; n/a; n/a; \r\n\r\n");
}

TEST_F(PaceScene, RowsGrowEveryIntervalUpToTheMaximumAndClearStartsAgain) {
  ASSERT_EQ(Log(Mode::Init, "grow", {Value(3), Value(5)}), 0);
  Daz_PaceRecorder* update = With(Mode::Update, {Text("grow")});
  // Expected rows after each of 20 updates: the 5th brings the second row and the 10th the third.
  // The 15th and 20th would bring more, but the maximum is 3.
  const std::vector<int> rowsAfter{1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  for (size_t i = 0; i < rowsAfter.size(); ++i) {
    ASSERT_EQ(Run(update), 0);
    const std::string file = Written("grow");
    int rows = 0;
    // Moves two characters on after each find, past the CR LF just counted.
    for (size_t p = 0; (p = file.find("\r\n", p)) != std::string::npos; p += 2) ++rows;
    // Two line ends are not rows: the heading and the empty line at the end.
    EXPECT_EQ(rows - 2, rowsAfter[i]) << "update " << i + 1;
  }
  // A second read in one pass gives 0 and does not update.
  globalEngine->BeginRenderPass();
  // The first read of this pass does update; the one after it must not.
  update->GetFloat();
  EXPECT_EQ(update->GetFloat(), 0.0f);
  // Clearing keeps the counters and goes back to a single empty row.
  ASSERT_EQ(Log(Mode::ClearLog, "grow"), 0);
  EXPECT_EQ(Written("grow"), "#; frame; frameRate; \r\n1; 0; n/a; \r\n\r\n");
  // Interval 0 counts as 1.
  ASSERT_EQ(Log(Mode::Init, "zero", {Value(100), Value(0)}), 0);
  // Two updates add a row each, so three rows are expected.
  Updates("zero", 2);
  EXPECT_EQ(Written("zero"), "#; frame; frameRate; \r\n1; 0; n/a; \r\n2; 1; n/a; \r\n3; 2; n/a; \r\n\r\n");
}

TEST_F(PaceScene, EveryFailureHasItsMessageAndCode) {
  struct Case {
    std::function<int()> run;
    int code;
    const char* message;  // the tail of the prefixed message, or null for none
  };
  ASSERT_EQ(Log(Mode::Init, "there"), 0);
  // Never given a text, to be refused like an open link.
  auto* nullText = static_cast<Daz_StringChannel*>(scene->CreateChannel(HostTypes::Text));
  const std::string missingFolder = channelstest::ScratchPath("no-such-folder/out.csv");
  // The calls are stored, not made, here: each runs in the loop below, after the messages have
  // been cleared. Each case is wrong in one respect, so the code and message belong to that fault.
  // Deleting an unknown log is the one case that succeeds, without a message.
  const std::vector<Case> cases = {
      {[&] { return Run(With(Mode::Update, {})); }, 105, "MetricSheet: NoNameChildLink"},
      {[&] { return Run(With(Mode::Update, {nullText})); }, 105, "MetricSheet: NoNameChildLink"},
      {[&] { return Run(With(Mode::Update, {Value(1)})); }, 105, "MetricSheet: NoNameChildLink"},
      {[&] { return Log(Mode::Write, "there"); }, 105, "MetricSheet: NoPathChildLink"},
      {[&] { return Log(Mode::Write, "absent", {Text(channelstest::ScratchPath("a.csv"))}); }, 1,
       "MetricSheet: Writing to CSV failed!"},
      {[&] { return Log(Mode::Write, "there", {Text(missingFolder)}); }, 1, "MetricSheet: Writing to CSV failed!"},
      {[&] { return Log(Mode::AddCounter, "there"); }, 105, "MetricSheet: NoCounterChildLink"},
      {[&] { return Log(Mode::AddCounter, "absent", {Text("c")}); }, 1, "MetricSheet: Adding counter failed!"},
      {[&] { return Log(Mode::SetValue, "there"); }, 105, "MetricSheet: NoCounterChildLink"},
      {[&] { return Log(Mode::SetValue, "there", {Text("frameRate")}); }, 105, "ChildLinkError[Value]"},
      {[&] { return Log(Mode::SetValue, "there", {Text("nothing"), Value(1)}); }, 1,
       "MetricSheet: Setting Value failed!"},
      {[&] { return Log(Mode::Update, "absent"); }, 1, "MetricSheet: Updating failed!"},
      {[&] { return Log(Mode::ClearLog, "absent"); }, 1, "MetricSheet: Clearing failed!"},
      {[&] { return Log(Mode::Delete, "absent"); }, 0, nullptr},
      {[&] { return Run(With(Mode::SwElapsed, {Value(0), Text("x")})); }, 3, "MetricSheet: Elapsed Time"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    globalEngine->ClearDebugMessages();
    EXPECT_EQ(cases[i].run(), cases[i].code) << "case " << i;
    const std::vector<std::string> shown = Messages();
    if (!cases[i].message) {
      EXPECT_TRUE(shown.empty()) << "case " << i;
      continue;
    }
    // The framework may report a refused link first; the channel's message comes last, twice.
    ASSERT_GE(shown.size(), 2u) << "case " << i;
    const std::string& last = shown.back();
    EXPECT_EQ(shown[shown.size() - 2], last);
    // The prefix ends in "]." and the message must follow at once, with nothing between them or
    // after it.
    const std::string tail = std::string("].") + cases[i].message;
    // The smaller of the two lengths keeps the start position from wrapping below 0 when a message
    // is shorter than the tail.
    EXPECT_EQ(last.substr(last.size() - std::min(last.size(), tail.size())), tail) << last;
    EXPECT_EQ(last.rfind("PaceRecorder_", 0), 0u) << last;
  }
  // The failed write must not have left a file, nor made the folder for it.
  EXPECT_FALSE(std::ifstream(missingFolder).good());
}

TEST_F(PaceScene, UnknownModesAndInitOfAnExistingName) {
  // Never given a mode: mode -1, refused like a number outside the table.
  std::string error;
  // Made directly, because the Channel helper would set a mode.
  auto* fresh = static_cast<Daz_PaceRecorder*>(scene->CreateChannel(Daz_PaceRecorder::TypeGuid(), &error));
  EXPECT_EQ(Run(fresh), 1);
  const std::vector<std::string> shown = Messages();
  ASSERT_GE(shown.size(), 2u);
  const std::string& last = shown.back();
  EXPECT_EQ(shown[shown.size() - 2], last);
  // The mode -1 printed as an unsigned number.
  EXPECT_NE(last.find("ModeNotRecognized[4294967295]"), std::string::npos) << last;
  // This sequence arises where one prefix follows directly on another.
  EXPECT_NE(last.find("].CGR["), std::string::npos) << "prefixed twice: " << last;

  ASSERT_EQ(Log(Mode::Init, "keep", {Value(10), Value(1)}), 0);
  ASSERT_EQ(Set("keep", "frameRate", 7), 0);
  // A maximum of 1 and an interval of 9 would prevent a second row, so the row after one update
  // shows that the first settings still hold, as the value 7 shows for the data.
  ASSERT_EQ(Log(Mode::Init, "keep", {Value(1), Value(9)}), 0);
  Updates("keep", 1);
  EXPECT_EQ(Written("keep"), "#; frame; frameRate; \r\n1; 0; 7; \r\n2; 1; n/a; \r\n\r\n");
  EXPECT_EQ(Log(Mode::Delete, "keep"), 0);
  // Fails because the deleted log can no longer be found by name.
  EXPECT_EQ(Log(Mode::Update, "keep"), 1);
}

TEST_F(PaceScene, ThreeChannelsShareOneLogThatOutlivesThem) {
  {
    Daz_PaceRecorder* create = With(Mode::Init, {Text("shared"), Value(100), Value(1)});
    Daz_PaceRecorder* fill = With(Mode::SetValue, {Text("shared"), Text("frameRate"), Value(30)});
    EXPECT_EQ(Run(create), 0);
    EXPECT_EQ(Run(fill), 0);
  }
  // Replacing the scene destroys the old one with its channels. A count of 0 proves that none is
  // left to keep the log alive, and the new scene then finds it by name.
  scene = std::make_unique<R3oScene>(&plugins);
  EXPECT_EQ(Daz_PaceRecorder::InstanceCount(), 0);
  EXPECT_EQ(Written("shared"), "#; frame; frameRate; \r\n1; 0; 30; \r\n\r\n");
}

TEST_F(PaceScene, StopwatchesOnTheFrozenCounter) {
  // With the counter frozen, time moves only by the explicit step below, so exact values can be
  // expected.
  Win32FreezePerformanceCounter(1000);
  Daz_FloatChannel* id = Value(3.7f);  // stopwatch 3
  // Starts at -1, a value that no elapsed time gives, so that a missing write would show.
  Daz_FloatChannel* time = Value(-1);
  Daz_PaceRecorder* reset = With(Mode::SwReset, {id});
  Daz_PaceRecorder* elapsed = With(Mode::SwElapsed, {id, time});
  EXPECT_EQ(Run(reset), 0);
  Win32AdvancePerformanceCounter(2500000);  // 2.5 ms
  EXPECT_EQ(Run(elapsed), 0);
  EXPECT_FLOAT_EQ(time->GetFloat(), 2.5f);
  // An unknown number is a new stopwatch: 0.
  id->SetFloat(42);
  EXPECT_EQ(Run(elapsed), 0);
  EXPECT_EQ(time->GetFloat(), 0.0f);
  // Without a child on link 1 nothing is written.
  Daz_PaceRecorder* bare = With(Mode::SwElapsed, {Value(3)});
  EXPECT_EQ(Run(bare), 0);
  // Numbers 3 and 42. Reading stopwatch 3 again adds none, and those of earlier tests went with
  // their channels.
  EXPECT_EQ(Daz_PaceRecorder::StopwatchCount(), 2u);
  // The freeze holds for the whole process, so it is lifted for the tests that follow.
  Win32ThawPerformanceCounter();
  // The table goes with the last channel; the logs stay.
  ASSERT_EQ(Log(Mode::Init, "stays"), 0);
  scene = std::make_unique<R3oScene>(&plugins);
  EXPECT_EQ(Daz_PaceRecorder::StopwatchCount(), 0u);
  // The update succeeds only if the log made before the change of scene is still there.
  EXPECT_EQ(Log(Mode::Update, "stays"), 0);
}

TEST_F(PaceScene, FlushWaitsForTheEventQuery) {
  Daz_PaceRecorder* flush = Channel(Mode::GpuFlush);
  EXPECT_EQ(Run(flush), 0);  // no provider: nothing
  d3d9::SoftwareDevice* device = d3d9::SoftwareDevice::Create();
  AddD3DDeviceProvider(*scene, device);
  // Two busy answers and then a finished one make three polls, each with a flush, hence the count
  // of 3.
  device->SetEventQueryBusyAnswers(2);
  // Taken after the provider was added, so that a reference it may hold is included and only the
  // query can make a difference.
  const ULONG refs = device->RefCount();
  EXPECT_EQ(Run(flush), 0);
  EXPECT_EQ(device->FlushCount(), 3u);
  EXPECT_EQ(device->RefCount(), refs);  // the query was released
  device->LoseDevice();
  EXPECT_EQ(Run(flush), 0);
  // On the lost device the first poll answers with something other than S_FALSE, so the loop ends
  // after one more flush and does not hang.
  EXPECT_EQ(device->FlushCount(), 4u);
  // When no query can be made there is nothing to poll: the count stays at 4 and the result is
  // still 0.
  device->FailCreation();
  EXPECT_EQ(Run(flush), 0);
  EXPECT_EQ(device->FlushCount(), 4u);
  // The scene with its provider goes before the test gives up its own reference to the device.
  scene.reset();
  device->Release();
}

}  // namespace
