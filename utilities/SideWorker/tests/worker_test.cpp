// The separate-thread channel on the frozen performance counter, and the mutex and thread
// control commands, through the stand-in host.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Daz_Latch.h"
#include "Daz_LatchOrder.h"
#include "Daz_SideWorker.h"
#include "Daz_ThreadChannel.h"
#include "Daz_WorkerOrder.h"
#include "BuiltinChannels.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "ScratchFolder.h"
#include "Scene.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr LONGLONG kSecond = 1000000000;  // counter ticks

bool WaitUntil(const std::function<bool()>& condition, Clock::duration bound = std::chrono::seconds(20)) {
  const Clock::time_point deadline = Clock::now() + bound;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::yield();
  }
  return condition();
}

// Counts its calls; the worker calls it on its thread.
class CallProbe : public R3o_Channel {
 public:
  void CallChannel() override { ++calls; }
  std::atomic<long> calls{0};
};

// A value the test changes while the worker reads it.
class SharedValue : public Daz_FloatChannel {
 public:
  float GetFloat() override { return _v.load(); }
  void SetFloat(float v) override {
    _v.store(v);
    ++writes;
  }
  std::atomic<long> writes{0};

 private:
  std::atomic<float> _v{0.0f};
};

class WorkerScene : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"SideWorker", "LatchOrder", "Latch", "WorkerOrder", "Thread"}) {
      std::string error;
      ASSERT_TRUE(plugins.Load(DefaultPluginFolder() + "/" + name + ".so", error)) << error;
    }
    scene = std::make_unique<R3oScene>(&plugins);
    Win32FreezePerformanceCounter(0);
  }
  void TearDown() override {
    scene.reset();
    Win32ThawPerformanceCounter();
  }

  R3o_Channel* Make(const GUID& type) {
    std::string error;
    R3o_Channel* c = scene->CreateChannel(type, &error);
    EXPECT_NE(c, nullptr) << error;
    return c;
  }
  Daz_FloatChannel* Value(float v) {
    auto* f = static_cast<Daz_FloatChannel*>(Make(HostTypes::Value));
    f->SetFloat(v);
    return f;
  }
  SharedValue* Shared(float v) {
    auto* c = static_cast<SharedValue*>(scene->Adopt(new SharedValue, BuiltinChannelType(HostTypes::Value)));
    c->SetFloat(v);
    return c;
  }
  CallProbe* Probe() { return static_cast<CallProbe*>(scene->Adopt(new CallProbe)); }
  // Made after the channels below it, so the scene deletes it first.
  Daz_SideWorker* Worker(Daz_FloatChannel* rate, const std::vector<R3o_Channel*>& calls) {
    auto* w = static_cast<Daz_SideWorker*>(Make(Daz_SideWorker::TypeGuid()));
    if (rate) w->SetChild(rate, Daz_SideWorker::CallsPerSecond);
    for (size_t i = 0; i < calls.size(); ++i) w->SetChild(calls[i], Daz_SideWorker::ChannelsToCall, static_cast<int>(i));
    return w;
  }
  void Start() { scene->Frame(); }
  // Waits until the worker has ended n more passes that sleep; what it wrote before is
  // then seen here.
  static long Sleeps() { return Win32SleepCalls(0) + Win32SleepCalls(1); }
  bool Passes(int n) {
    const long target = Sleeps() + n;
    return WaitUntil([&] { return Sleeps() >= target; });
  }
  // The same for passes that do not sleep: each writes the current priority back over the
  // out-of-range 5 set before it, and begins only after the one before it has ended.
  static bool PassesWritingBack(SharedValue* priority, int n, float current) {
    for (int i = 0; i < n; ++i) {
      priority->SetFloat(5);
      if (!WaitUntil([&] { return priority->GetFloat() == current; })) return false;
    }
    return true;
  }

  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
};

TEST_F(WorkerScene, LinksAsDeclared) {
  R3o_Channel* w = Make(Daz_SideWorker::TypeGuid());
  struct Expected {
    const char* name;
    const char* type;
    int createIndex;
  };
  const Expected expected[] = {{"calls per second", "Value", 0},
                               {"thread priority (-3..3)", "Value", 1},
                               {"sleep when finished calling", "Value", 2},
                               {"channels to call", "any channel", -1},
                               {"debug", "Value", 4}};
  ASSERT_EQ(w->GetChildCount(), 5);
  for (int i = 0; i < 5; ++i) {
    const ChildCreation* r = w->GetChildCreateType(i);
    EXPECT_STREQ(r->linkName, expected[i].name);
    EXPECT_STREQ(r->acceptedType.name, expected[i].type);
    EXPECT_EQ(r->createIndex, expected[i].createIndex);
    EXPECT_EQ(r->acceptedType.typeGuid, i == 3 ? HostTypes::AnyType : HostTypes::Value);
  }
  EXPECT_STREQ(w->GetChannelName(), "SideWorker");
}

TEST_F(WorkerScene, CatchUpSpendsTheBudgetAndCountsTheExtraRepetitions) {
  CallProbe* first = Probe();
  CallProbe* second = Probe();
  Daz_FloatChannel* debug = Value(0);
  Daz_SideWorker* w = Worker(Value(10), {first, nullptr, second});
  w->SetChild(debug, Daz_SideWorker::Debug);
  Start();
  ASSERT_TRUE(Passes(2));
  EXPECT_EQ(first->calls, 0);
  Win32AdvancePerformanceCounter(kSecond * 35 / 100);
  ASSERT_TRUE(WaitUntil([&] { return second->calls == 3; }));
  ASSERT_TRUE(Passes(3));
  EXPECT_EQ(first->calls, 3);
  EXPECT_EQ(second->calls, 3);
  EXPECT_EQ(debug->GetFloat(), 2.0f);
  // 0.05 s stayed in the budget: 0.05 s more make one more call, which is no catch-up.
  Win32AdvancePerformanceCounter(kSecond * 5 / 100);
  ASSERT_TRUE(WaitUntil([&] { return first->calls == 4; }));
  ASSERT_TRUE(Passes(2));
  EXPECT_EQ(first->calls, 4);
  EXPECT_EQ(debug->GetFloat(), 2.0f);
}

TEST_F(WorkerScene, WithoutARateNothingIsCalledAndTheWorkerDoesNotSleep) {
  for (float rate : {-1.0f, 0.0f, std::nanf("")}) {
    scene = std::make_unique<R3oScene>(&plugins);
    CallProbe* probe = Probe();
    SharedValue* priority = Shared(5);
    // 0 stands for no child on the link.
    Daz_SideWorker* w = Worker(rate == 0.0f ? nullptr : Value(rate), {probe});
    w->SetChild(priority, Daz_SideWorker::Priority);
    const long sleeps0 = Win32SleepCalls(0), sleeps1 = Win32SleepCalls(1);
    Start();
    // Each pass writes the current priority back over the out-of-range 5.
    for (int i = 0; i < 3; ++i) {
      Win32AdvancePerformanceCounter(kSecond);
      ASSERT_TRUE(PassesWritingBack(priority, 1, -10.0f)) << rate;
    }
    EXPECT_EQ(probe->calls, 0) << rate;
    EXPECT_EQ(Win32SleepCalls(0), sleeps0) << rate;
    EXPECT_EQ(Win32SleepCalls(1), sleeps1) << rate;
  }
}

TEST_F(WorkerScene, PriorityNamesItsChannelOnceAndAnOutOfRangeValueGetsTheCurrentOne) {
  SharedValue* priority = Shared(5);
  Daz_SideWorker* w = Worker(Value(10), {});
  w->SetChild(priority, Daz_SideWorker::Priority);
  Start();
  ASSERT_TRUE(WaitUntil([&] { return priority->GetFloat() == -10.0f; }));
  // The current priority already there is not written again: such a write could overwrite a
  // priority set in between.
  const long writes = priority->writes;
  ASSERT_TRUE(Passes(3));
  EXPECT_EQ(priority->writes, writes);
  const char* names[7] = {"ThreadPriority = idle",         "ThreadPriority = lowest", "ThreadPriority = below normal",
                          "ThreadPriority = normal",       "ThreadPriority = above normal",
                          "ThreadPriority = highest",      "ThreadPriority = time critical"};
  // Downwards: a thread lowered here cannot be raised again.
  for (int p = 3; p >= -3; --p) {
    priority->SetFloat(static_cast<float>(p) + (p >= 0 ? 0.9f : -0.9f));  // truncated toward zero
    ASSERT_TRUE(Passes(2));
    EXPECT_STREQ(priority->GetChannelName(), names[p + 3]) << p;
  }
  // Named once: a name given after the change stays over many passes.
  priority->SetChannelName("renamed");
  ASSERT_TRUE(Passes(5));
  EXPECT_STREQ(priority->GetChannelName(), "renamed");
  priority->SetFloat(5);
  ASSERT_TRUE(WaitUntil([&] { return priority->GetFloat() == -3.0f; }));
  EXPECT_STREQ(priority->GetChannelName(), "renamed");
}

TEST_F(WorkerScene, SleepsOneMillisecondAbovePriorityZeroElseZeroAndNoneBelowOne) {
  SharedValue* priority = Shared(2);
  SharedValue* sleep = Shared(1);
  Daz_SideWorker* w = Worker(Value(10), {});
  w->SetChild(priority, Daz_SideWorker::Priority);
  w->SetChild(sleep, Daz_SideWorker::SleepWhenFinished);
  Start();
  long zeros = Win32SleepCalls(0);
  ASSERT_TRUE(WaitUntil([&] { return Win32SleepCalls(1) >= 3; }));
  EXPECT_EQ(Win32SleepCalls(0), zeros);
  priority->SetFloat(0);
  ASSERT_TRUE(Passes(2));
  long ones = Win32SleepCalls(1);
  zeros = Win32SleepCalls(0);
  ASSERT_TRUE(Passes(3));
  EXPECT_EQ(Win32SleepCalls(1), ones);
  EXPECT_GE(Win32SleepCalls(0), zeros + 3);
  // Below 1: no sleep at all; the passes go on, seen through the priority written back.
  sleep->SetFloat(0.99f);
  zeros = Win32SleepCalls(0);
  ASSERT_TRUE(PassesWritingBack(priority, 3, 0.0f));
  EXPECT_LE(Win32SleepCalls(0), zeros + 1);  // the pass that read the change may still sleep
  EXPECT_EQ(Win32SleepCalls(1), ones);
}

TEST_F(WorkerScene, ThirtyDaysOfUptimeKeepTheRateEven) {
  Win32FreezePerformanceCounter(30LL * 24 * 3600 * kSecond);
  CallProbe* probe = Probe();
  // Steps of 1/64 s are exact in a float of the time since the start; in one of the time
  // since boot (2.6e6 s, a step of 0.25 s) they would vanish.
  Worker(Value(64), {probe});
  Start();
  ASSERT_TRUE(Passes(1));
  for (long i = 1; i <= 20; ++i) {
    Win32AdvancePerformanceCounter(kSecond / 64);
    ASSERT_TRUE(WaitUntil([&] { return probe->calls >= i; })) << i;
  }
  ASSERT_TRUE(Passes(2));
  EXPECT_EQ(probe->calls, 20);
}

TEST_F(WorkerScene, RatesThatCannotLowerTheBudgetEndTheirPass) {
  for (float rate : {std::numeric_limits<float>::infinity(), 1e8f}) {
    scene = std::make_unique<R3oScene>(&plugins);
    CallProbe* probe = Probe();
    Daz_SideWorker* w = Worker(Value(rate), {probe});
    Start();
    Win32AdvancePerformanceCounter(kSecond * 35 / 100);
    ASSERT_TRUE(Passes(3)) << rate;
    EXPECT_EQ(probe->calls, 0) << rate;
    scene->DeleteChannel(w);  // returns: the worker is not stuck in its pass
  }
}

TEST_F(WorkerScene, TimeWithoutAValidRateIsNotCalledForLater) {
  CallProbe* probe = Probe();
  SharedValue* rate = Shared(std::nanf(""));
  // No sleep without a rate: the passes are seen through a priority written back.
  SharedValue* priority = Shared(5);
  Worker(rate, {probe})->SetChild(priority, Daz_SideWorker::Priority);
  Start();
  ASSERT_TRUE(WaitUntil([&] { return priority->GetFloat() == -10.0f; }));
  Win32AdvancePerformanceCounter(kSecond);
  // The first pass that reads a 5 set after the advance takes the second into its budget;
  // the next begins only after that one has read the invalid rate too and dropped it. A pass
  // that had read the time but not yet the rate would take the new rate for it.
  ASSERT_TRUE(PassesWritingBack(priority, 2, -10.0f));
  rate->SetFloat(10);
  ASSERT_TRUE(Passes(3));
  EXPECT_EQ(probe->calls, 0);
  Win32AdvancePerformanceCounter(kSecond / 10);
  ASSERT_TRUE(WaitUntil([&] { return probe->calls == 1; }));
}

// Blocks its caller until released.
class Gate : public R3o_Channel {
 public:
  void CallChannel() override {
    entered = true;
    while (!open) std::this_thread::yield();
    ++passed;
  }
  std::atomic<bool> entered{false}, open{false};
  std::atomic<int> passed{0};
};

TEST_F(WorkerScene, DestroyedInTheMiddleOfAPassTheWorkerFinishesItsCallsFirst) {
  auto* gate = static_cast<Gate*>(scene->Adopt(new Gate));
  CallProbe* after = Probe();
  Daz_SideWorker* w = Worker(Value(10), {gate, after});
  Start();
  Win32AdvancePerformanceCounter(kSecond / 10);
  ASSERT_TRUE(WaitUntil([&] { return gate->entered.load(); }));
  auto deleting = std::async(std::launch::async, [&] { scene->DeleteChannel(w); });
  EXPECT_EQ(deleting.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  gate->open = true;
  ASSERT_EQ(deleting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(gate->passed, 1);
  EXPECT_EQ(after->calls, 1);
}

// Reads a shared value, gives up its time slice, writes it back one higher.
class Adder : public R3o_Channel {
 public:
  explicit Adder(Daz_FloatChannel* shared) : _shared(shared) {}
  void CallChannel() override {
    float v = _shared->GetFloat();
    std::this_thread::yield();
    _shared->SetFloat(v + 1.0f);
    ++calls;
  }
  std::atomic<long> calls{0};

 private:
  Daz_FloatChannel* _shared;
};

TEST_F(WorkerScene, LatchOrdersSerialiseTheWorkerAndTheHostThread) {
  Win32ThawPerformanceCounter();
  R3o_Channel* latch = Make(Daz_Latch::TypeGuid());
  Daz_FloatChannel* shared = Value(0);
  auto* wait = static_cast<Daz_LatchOrder*>(Make(Daz_LatchOrder::TypeGuid()));
  auto* release = static_cast<Daz_LatchOrder*>(Make(Daz_LatchOrder::TypeGuid()));
  wait->SetChild(latch, 0);
  release->SetChild(latch, 0);
  release->SetCommand(Daz_LatchOrder::Release);
  auto* workerAdder = static_cast<Adder*>(scene->Adopt(new Adder(shared)));
  Adder hostAdder(shared);
  Daz_SideWorker* w = Worker(Value(5000), {wait, workerAdder, release});
  // A frame that calls no channel: the shared value, linked to nothing, would be a root the
  // host reads outside the latch while the worker, already started, writes it.
  scene->Frame(std::vector<R3o_Channel*>{});
  ASSERT_TRUE(WaitUntil([&] { return workerAdder->calls > 0; }));
  for (int i = 0; i < 2000; ++i) {
    wait->CallChannel();
    hostAdder.CallChannel();
    release->CallChannel();
  }
  scene->DeleteChannel(w);
  EXPECT_GT(workerAdder->calls, 0);
  EXPECT_EQ(shared->GetFloat(), static_cast<float>(workerAdder->calls + hostAdder.calls));
}

TEST_F(WorkerScene, LatchOrderReleasesOnlyItsOwnThreadsHoldAndIgnoresOtherCommands) {
  auto* latch = static_cast<Daz_Latch*>(Make(Daz_Latch::TypeGuid()));
  auto* wait = static_cast<Daz_LatchOrder*>(Make(Daz_LatchOrder::TypeGuid()));
  auto* release = static_cast<Daz_LatchOrder*>(Make(Daz_LatchOrder::TypeGuid()));
  wait->SetChild(latch, 0);
  release->SetChild(latch, 0);
  release->SetCommand(Daz_LatchOrder::Release);
  auto heldElsewhere = [&] {
    return std::async(std::launch::async, [&] {
             DWORD r = WaitForSingleObject(latch->GetMutex(), 0);
             if (r == WAIT_OBJECT_0) ReleaseMutex(latch->GetMutex());
             return r != WAIT_OBJECT_0;
           }).get();
  };
  wait->CallChannel();
  EXPECT_TRUE(heldElsewhere());
  std::thread([&] { release->CallChannel(); }).join();  // not the owner
  EXPECT_TRUE(heldElsewhere());
  release->CallChannel();
  EXPECT_FALSE(heldElsewhere());
  // Another command, or no mutex linked: nothing.
  wait->SetCommand(static_cast<Daz_LatchOrder::MutexCommand>(2));
  wait->CallChannel();
  EXPECT_FALSE(heldElsewhere());
  auto* unlinked = static_cast<Daz_LatchOrder*>(Make(Daz_LatchOrder::TypeGuid()));
  unlinked->CallChannel();
  // A channel of another kind on the link counts as none.
  wait->SetCommand(Daz_LatchOrder::Wait);
  wait->SetChild(Value(1), 0);
  wait->CallChannel();
  EXPECT_FALSE(heldElsewhere());
}

TEST_F(WorkerScene, WorkerOrderActsOncePerPass) {
  auto* thread = static_cast<Daz_ThreadChannel*>(Make(Daz_ThreadChannel::TypeGuid()));
  auto* start = static_cast<Daz_WorkerOrder*>(Make(Daz_WorkerOrder::TypeGuid()));
  auto* stop = static_cast<Daz_WorkerOrder*>(Make(Daz_WorkerOrder::TypeGuid()));
  start->SetChild(thread, 0);
  stop->SetChild(thread, 0);
  stop->SetCommand(Daz_WorkerOrder::StopThread);
  scene->Frame({start, start});
  EXPECT_EQ(thread->GetStartCalls(), 1);
  EXPECT_TRUE(thread->IsRunning());
  scene->Frame({stop, stop, start});
  EXPECT_EQ(thread->GetStopCalls(), 1);
  EXPECT_EQ(thread->GetStartCalls(), 2);
  scene->Frame({stop});
  EXPECT_FALSE(thread->IsRunning());
  start->SetCommand(static_cast<Daz_WorkerOrder::WorkerOrder>(7));
  scene->Frame({start});
  EXPECT_EQ(thread->GetStartCalls(), 2);
}

// The command after loading the channel with these settings in front of its own.
template <class Order>
int LoadedCommand(R3oScene& scene, Order* order, const std::vector<R3oScene::Setting>& settings) {
  std::string error;
  EXPECT_TRUE(scene.Reconfigure(order, settings, error)) << error;
  return order->GetCommand();
}

TEST_F(WorkerScene, SavedCommandsRoundTripAndBadBlocksGiveZero) {
  auto* latchOrder = static_cast<Daz_LatchOrder*>(Make(Daz_LatchOrder::TypeGuid()));
  auto* workerOrder = static_cast<Daz_WorkerOrder*>(Make(Daz_WorkerOrder::TypeGuid()));
  latchOrder->SetCommand(Daz_LatchOrder::Release);
  workerOrder->SetCommand(Daz_WorkerOrder::StopThread);
  const std::string path = channelstest::ScratchPath("orders.r3o");
  std::string error;
  ASSERT_TRUE(scene->Save(path, error)) << error;
  ASSERT_TRUE(scene->Load(path, error)) << error;
  latchOrder = nullptr;
  workerOrder = nullptr;
  for (R3o_Channel* c : scene->Channels()) {
    if (c->GetChannelType()->typeGuid == Daz_LatchOrder::TypeGuid()) latchOrder = static_cast<Daz_LatchOrder*>(c);
    if (c->GetChannelType()->typeGuid == Daz_WorkerOrder::TypeGuid()) workerOrder = static_cast<Daz_WorkerOrder*>(c);
  }
  ASSERT_TRUE(latchOrder && workerOrder);
  EXPECT_EQ(latchOrder->GetCommand(), Daz_LatchOrder::Release);
  EXPECT_EQ(workerOrder->GetCommand(), Daz_WorkerOrder::StopThread);
  const std::vector<uint8_t> nine{9, 0, 0, 0}, eight(8, 1);
  EXPECT_EQ(LoadedCommand(*scene, latchOrder, {{"MUCO", nine}}), 9);
  EXPECT_EQ(LoadedCommand(*scene, latchOrder, {{"MUCO", eight}}), 0);
  EXPECT_EQ(LoadedCommand(*scene, workerOrder, {{"THCO", eight}}), 0);
  // A file without the tag: the host's data alone.
  workerOrder->SetCommand(Daz_WorkerOrder::StopThread);
  R3oFileSaver saver;
  saver.BeginChannel(Daz_WorkerOrder::TypeGuid(), nullptr);
  ASSERT_TRUE(workerOrder->R3o_Channel::SaveChannel(saver));
  saver.EndChannel();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(saver.ToBytes(bytes, error)) << error;
  R3oFileLoader loader;
  ASSERT_TRUE(loader.Parse(bytes, error)) << error;
  loader.SetCurrentChannel(0);
  ASSERT_TRUE(workerOrder->LoadChannel(loader, nullptr));
  EXPECT_EQ(workerOrder->GetCommand(), Daz_WorkerOrder::StartThread);
}

}  // namespace
