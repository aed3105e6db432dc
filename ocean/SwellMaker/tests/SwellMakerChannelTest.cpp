// The generator channel loaded as the host loads it, linked to value and vector channels in a
// scene, with its threads held and observed through the test hooks: the status protocol, the
// progress texts, recalculation and the lent blocks, refused parameters, failed allocations and
// thread creations, destruction during a generation, and the renderer stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "Engine.h"
#include "Scene.h"
#include "SwellMaker.h"
#include "SwellMakerTestHooks.h"
#include "WaterRenderer.h"

namespace {

using namespace std::chrono_literals;
// Limit for every wait on another thread: a generation that hangs makes the test fail instead of
// blocking the whole run.
constexpr auto kDeadline = 60s;

// Built-in value and vector channels that count how often the generator reads them.
class CountingValue : public Daz_FloatChannel {
 public:
  // Tests that want the value without adding to the count call Daz_FloatChannel::GetFloat
  // directly.
  float GetFloat() override {
    ++reads;
    return Daz_FloatChannel::GetFloat();
  }
  int reads = 0;
};

class CountingVector : public Daz_VectorChannel {
 public:
  D3DXVECTOR3 GetVector() override {
    ++reads;
    return Daz_VectorChannel::GetVector();
  }
  int reads = 0;
};

ChannelType* BuiltinType(const GUID& guid) {
  for (ChannelType* type : BuiltinChannelTypes())
    if (type->typeGuid == guid) return type;
  return nullptr;
}

// Holds the generation thread at one hook point, refuses thread creations, and records every
// hook call for the test to wait on.
class Gate {
 public:
  // The hook type is a plain function pointer, so the gate travels as the context that SetUp
  // registers.
  static bool Hook(SwellMakerHookPoint point, int32_t value, void* context) {
    return static_cast<Gate*>(context)->On(point, value);
  }

  // The thread that reaches (point, value) waits there until the hold moves or is released,
  // or the channel asks its generation to stop. A new hold releases the one held now; value
  // kAny holds at the first call of that point.
  static constexpr int32_t kAny = -1;
  // Clears a stop left by an earlier destruction, which would otherwise keep the new hold from
  // ever taking effect. The wake-up makes a thread held elsewhere test its condition again and
  // move on.
  void HoldAt(SwellMakerHookPoint point, int32_t value) {
    std::lock_guard<std::mutex> lock(_lock);
    _stopRequested = false;
    _hold = true;
    _holdPoint = point;
    _holdValue = value;
    _changed.notify_all();
  }
  void Release() {
    std::lock_guard<std::mutex> lock(_lock);
    _hold = false;
    _changed.notify_all();
  }
  // Returns once a thread is really parked at the point, so the test can then inspect the channel
  // in a fixed state. False means the deadline passed.
  bool WaitHeld(SwellMakerHookPoint point, int32_t value) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, kDeadline, [&] {
      return _held && _heldPoint == point && (value == kAny || _heldValue == value);
    });
  }

  int Count(SwellMakerHookPoint point) const {
    std::lock_guard<std::mutex> lock(_lock);
    return static_cast<int>(std::count_if(_events.begin(), _events.end(),
                                          [&](const Event& e) { return e.point == point; }));
  }
  std::vector<int32_t> Values(SwellMakerHookPoint point) const {
    std::lock_guard<std::mutex> lock(_lock);
    std::vector<int32_t> values;
    for (const Event& e : _events)
      if (e.point == point) values.push_back(e.value);
    return values;
  }
  // Events are never removed, so the count covers the whole test. A caller waiting for something
  // new adds to the count it read beforehand.
  bool WaitCount(SwellMakerHookPoint point, int count) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, kDeadline, [&] {
      return std::count_if(_events.begin(), _events.end(), [&](const Event& e) { return e.point == point; }) >= count;
    });
  }

  // Refuses the next `count` creations; each refusal uses one up, and later creations succeed
  // again.
  void RefuseGenerationThreads(int count) {
    std::lock_guard<std::mutex> lock(_lock);
    _refuseGeneration = count;
  }
  // Unlike the generation refusals, these are not used up: the record stays refused for that point
  // until the test ends.
  void RefuseWorker(SwellMakerHookPoint point, int32_t record) {
    std::lock_guard<std::mutex> lock(_lock);
    _refusedWorkers.insert({point, record});
  }

 private:
  struct Event {
    SwellMakerHookPoint point;
    int32_t value;
  };

  bool On(SwellMakerHookPoint point, int32_t value) {
    std::unique_lock<std::mutex> lock(_lock);
    // Recorded before the answer is chosen, so refused creations are counted as well.
    _events.push_back({point, value});
    _changed.notify_all();
    switch (point) {
      case kHookCreateGenerationThread:
        if (_refuseGeneration > 0) return --_refuseGeneration, false;
        return true;
      case kHookCreateWorkerThread:
      case kHookCreateConversionThread:
        return _refusedWorkers.count({point, value}) == 0;
      case kHookStopRequested:
        // The notification above was sent under the lock, so a held thread can test its condition
        // only after this flag is set. Without it, a destructor joining that thread would wait for
        // ever.
        _stopRequested = true;
        return true;
      default:
        break;
    }
    auto holding = [&] {
      return _hold && _holdPoint == point && (_holdValue == kAny || _holdValue == value) && !_stopRequested;
    };
    if (holding()) {
      _held = true;
      _heldPoint = point;
      _heldValue = value;
      _changed.notify_all();
      // Waiting gives up the lock, so hook calls from other threads are still recorded and
      // answered while this one is held.
      _changed.wait(lock, [&] { return !holding(); });
      _held = false;
    }
    return true;
  }

  mutable std::mutex _lock;
  std::condition_variable _changed;
  std::vector<Event> _events;
  bool _hold = false;
  SwellMakerHookPoint _holdPoint{};
  int32_t _holdValue = 0;
  bool _held = false;
  SwellMakerHookPoint _heldPoint{};
  int32_t _heldValue = 0;
  bool _stopRequested = false;
  int _refuseGeneration = 0;
  std::set<std::pair<SwellMakerHookPoint, int32_t>> _refusedWorkers;
};

// Settings that produce a small valid sea of 16 x 16 samples and 4 key frames. Tests change only
// the fields they are about.
struct Sea {
  float x = 16, y = 4, z = 20;  // dimension, key frames, loop time
  D3DXVECTOR3 wind{8.0f, 3.0f, 0.5f};
  D3DXVECTOR3 jonswap{3.3f, 0.07f, 0.09f};
  float scale = 2, randomness = 0, peak = 0.13f, swellPeak = 0.05f, swellScale = 0.5f;
};

class SwellMakerChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    const char* dir = std::getenv("CHANNELS_PLUGIN_DIR");
    ASSERT_NE(dir, nullptr);
    ASSERT_TRUE(plugins.Load(std::string(dir) + "/SwellMaker.so", error)) << error;
    // Drops what loading the plugin may have reported, since the tests count messages and look at
    // the latest one.
    globalEngine->ClearDebugMessages();
    // Set before the channel exists, so that no hook call of its threads is missed.
    SwellMakerSetTestHook(&Gate::Hook, &gate);
    scene.reset(new R3oScene(&plugins));
    channel = scene->CreateChannel(SwellMaker::kType, &error);
    ASSERT_NE(channel, nullptr) << error;
    generator = static_cast<SwellMaker*>(channel);
    recalculate = AddValue();
    wind = AddVector();
    dimensions = AddVector();
    scale = AddValue();
    jonswap = AddVector();
    randomness = AddValue();
    peak = AddValue();
    swellPeak = AddValue();
    swellScale = AddValue();
    Link(true);
    Set(Sea{});
  }

  void TearDown() override {
    // The hold is lifted first so that no thread is parked while the scene joins it. The hook goes
    // only after the scene, because running threads still call into the gate.
    gate.Release();
    scene.reset();  // stops and joins any generation
    SwellMakerSetTestHook(nullptr, nullptr);
    // The failure switch and the processor count live outside the fixture, so they are reset here
    // to keep them from reaching the next test.
    SwellMakerFailAllocationAfter(-1);
    Win32SetProcessorCountOverride(0);
  }

  CountingValue* AddValue() {
    auto* v = new CountingValue;
    // The scene takes the channel in and the fixture keeps a plain pointer, usable only until the
    // scene is reset.
    scene->Adopt(v, BuiltinType(HostTypes::Value));
    return v;
  }
  CountingVector* AddVector() {
    auto* v = new CountingVector;
    scene->Adopt(v, BuiltinType(HostTypes::ValueVector));
    return v;
  }

  // The order is that of the generator's link indices, from 0 for "Recalculate" to 8 for the swell
  // amplitude scale. Link, Relink and the second channel of a later test rely on it.
  std::vector<R3o_Channel*> Inputs() const {
    return {recalculate, wind, dimensions, scale, jonswap, randomness, peak, swellPeak, swellScale};
  }
  void Link(bool linked) {
    std::vector<R3o_Channel*> inputs = Inputs();
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(channel->SetChild(linked ? inputs[i] : nullptr, i));
  }
  void Unlink(int index) { channel->SetChild(nullptr, index); }
  void Relink(int index) { channel->SetChild(Inputs()[index], index); }

  // Writes every input except "Recalculate", so a test decides for itself whether changed settings
  // also ask for a new block.
  void Set(const Sea& sea) {
    dimensions->SetVector(D3DXVECTOR3(sea.x, sea.y, sea.z));
    wind->SetVector(sea.wind);
    jonswap->SetVector(sea.jonswap);
    scale->SetFloat(sea.scale);
    randomness->SetFloat(sea.randomness);
    peak->SetFloat(sea.peak);
    swellPeak->SetFloat(sea.swellPeak);
    swellScale->SetFloat(sea.swellScale);
  }

  // Adds up both counters over the nine inputs. The counting classes share no base that holds the
  // counter, hence the two casts, of which one matches for each channel.
  int Reads() const {
    int total = 0;
    for (R3o_Channel* c : Inputs()) {
      if (auto* v = dynamic_cast<CountingValue*>(c)) total += v->reads;
      if (auto* v = dynamic_cast<CountingVector*>(c)) total += v->reads;
    }
    return total;
  }

  void Frame() { scene->Frame({channel}); }
  // Counts attempts, including those the gate refuses.
  int Started() const { return gate.Count(kHookCreateGenerationThread); }
  // Waits for the end of the generation numbered `count` (from 1); its result, 0 complete.
  int WaitEnded(int count) {
    EXPECT_TRUE(gate.WaitCount(kHookGenerationEnded, count));
    std::vector<int32_t> ended = gate.Values(kHookGenerationEnded);
    // A generation that did not end in time gives -1, which fails a comparison with 0 as well as
    // one with 1.
    return static_cast<int>(ended.size()) >= count ? ended[count - 1] : -1;
  }
  // Starts a generation with the current settings and waits for it to end.
  int Generate() {
    // Both counts are read before the call, because a small generation may already have ended when
    // Frame returns.
    int before = Started();
    int ended = gate.Count(kHookGenerationEnded);
    Frame();
    EXPECT_EQ(Started(), before + 1);
    return WaitEnded(ended + 1);
  }

  // A copy of the block (this hands it out).
  std::vector<uint16_t> Block() {
    const uint16_t* map = generator->extGetHeightMap();
    if (!map) return {};
    // The getters return the linked floats as they were, fraction included. Cutting them off gives
    // the size of the block: 32.9 means 32 columns and 3.7 means 3 key frames.
    size_t n = static_cast<size_t>(generator->extGetDimmensions());
    size_t k = static_cast<size_t>(generator->extGetKeyFrameCount());
    return std::vector<uint16_t>(map, map + n * n * k);
  }

  // Level 1 is where the refusals and failures arrive; the progress texts go to level 0.
  size_t MessagesContaining(const std::string& text, int level = 1) const {
    size_t count = 0;
    for (const std::string& m : globalEngine->GetDebugMessages(level))
      if (m.find(text) != std::string::npos) ++count;
    return count;
  }

  // Members are destroyed in reverse order, so the registry and the gate outlive a scene that is
  // still there when the fixture goes.
  PluginRegistry plugins;
  Gate gate;
  std::unique_ptr<R3oScene> scene;
  R3o_Channel* channel = nullptr;
  SwellMaker* generator = nullptr;
  CountingValue *recalculate, *scale, *randomness, *peak, *swellPeak, *swellScale;
  CountingVector *wind, *dimensions, *jonswap;
};

TEST_F(SwellMakerChannel, TypeLinksAndGettersBeforeAnyGeneration) {
  PluginLibrary* lib = plugins.Find(SwellMaker::kType);
  ASSERT_NE(lib, nullptr);
  EXPECT_STREQ(lib->Type()->name, "SwellMaker");
  EXPECT_EQ(lib->Type()->baseGuid, SwellMaker::kType);
  EXPECT_STREQ(channel->GetChannelName(), "SwellMaker");
  const char* names[] = {"Recalculate",
                         "Wind speed (m/s) / direction (X,Y)",
                         "Square dimension (X) / #Key frames (Y) / Loop time (Z)",
                         "Scale",
                         "JONSWAP gamma (X), omega A (Y), omega B (Z)",
                         "Amplitude randomness",
                         "Dimmensionless peak frequency",
                         "Swell peak frequency",
                         "Swell amplitude scale"};
  const char* types[] = {"Value", "Value Vector", "Value Vector", "Value", "Value Vector",
                         "Value", "Value",        "Value",        "Value"};
  ASSERT_EQ(channel->GetChildCount(), 9);
  for (int i = 0; i < 9; ++i) {
    const ChildCreation* record = channel->GetChildCreateType(i);
    EXPECT_STREQ(record->linkName, names[i]);
    EXPECT_STREQ(record->acceptedType.name, types[i]);
    EXPECT_EQ(record->createIndex, i);
    EXPECT_EQ(record->argument, 1);
  }
  // Without a block there is no map and no change to report, and the settings read as 0 rather
  // than as the linked values.
  EXPECT_EQ(generator->extGetHeightMap(), nullptr);
  EXPECT_FALSE(generator->extIsChanged());
  EXPECT_EQ(generator->extGetScale(), 0.0f);
  EXPECT_EQ(generator->extGetDimmensions(), 0.0f);
  EXPECT_EQ(generator->extGetKeyFrameCount(), 0.0f);
  EXPECT_EQ(generator->extGetLoopingTime(), 0.0f);
  // An acknowledgement with nothing to acknowledge must leave the status as it was.
  generator->extResetChanged();
  EXPECT_FALSE(generator->extIsChanged());
}

TEST_F(SwellMakerChannel, ACallWithEveryLinkStartsOneGenerationOfTheWholeBlock) {
  ASSERT_EQ(Generate(), 0);
  EXPECT_TRUE(generator->extIsChanged());
  EXPECT_EQ(generator->extGetDimmensions(), 16.0f);
  EXPECT_EQ(generator->extGetKeyFrameCount(), 4.0f);
  EXPECT_EQ(generator->extGetLoopingTime(), 20.0f);
  EXPECT_EQ(generator->extGetScale(), 2.0f);
  std::vector<uint16_t> block = Block();
  ASSERT_EQ(block.size(), 16u * 16u * 4u);
  // Heights are coded between the lowest and highest value of the whole block, so both ends of the
  // 16-bit range occur.
  EXPECT_EQ(*std::min_element(block.begin(), block.end()), 0);
  EXPECT_EQ(*std::max_element(block.begin(), block.end()), 65535);
  // Acknowledged; further calls leave the block as it is.
  generator->extResetChanged();
  EXPECT_FALSE(generator->extIsChanged());
  Frame();
  Frame();
  // A finished block with "Recalculate" at 0 gives no reason to start again.
  EXPECT_EQ(Started(), 1);
  EXPECT_EQ(Block(), block);
}

TEST_F(SwellMakerChannel, DimensionBelowEightAndFractionalKeyFrames) {
  // The third and fourth fields are what the getters must return, while `samples` follows from the
  // whole numbers: 3.7 key frames are reported as 3.7 but computed as 3.
  struct Case {
    float x, y;
    float dimension, keyFrames;
    size_t samples;
  };
  // A dimension that is not a number is not "at least 8" either.
  const Case cases[] = {{3, 3.7f, 8, 3.7f, 8 * 8 * 3},
                        {std::numeric_limits<float>::quiet_NaN(), 1, 8, 1, 8 * 8},
                        {32.9f, 2, 32.9f, 2, 32 * 32 * 2}};
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Sea sea;
    sea.x = c.x;
    sea.y = c.y;
    Set(sea);
    // Needed from the second case on: a block already exists, and changed settings alone do not
    // replace it.
    recalculate->SetFloat(1);
    ASSERT_EQ(Generate(), 0);
    ++run;
    EXPECT_EQ(generator->extGetDimmensions(), c.dimension);
    EXPECT_EQ(generator->extGetKeyFrameCount(), c.keyFrames);
    size_t n = static_cast<size_t>(c.dimension);
    const uint16_t* map = generator->extGetHeightMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(n * n * static_cast<size_t>(c.keyFrames), c.samples);
  }
  EXPECT_EQ(run, 3);
}

TEST_F(SwellMakerChannel, NoLinkIsReadWhileGeneratingOrConverting) {
  // With one processor the generation thread takes the frames in order, so holding frame 4 fixes
  // the progress counter at 4.
  Win32SetProcessorCountOverride(1);
  Sea sea;
  sea.y = 10;
  Set(sea);
  gate.HoldAt(kHookFrameTaken, 4);
  Frame();
  ASSERT_TRUE(gate.WaitHeld(kHookFrameTaken, 4));

  // The baseline is taken after the call that started the generation has read its links. From here
  // to the end of the conversion the sum must not move.
  int reads = Reads();
  recalculate->SetFloat(1);
  // With a link missing and "Recalculate" set, an idle channel would retire its block. A busy one
  // must notice neither.
  Unlink(SwellMaker::kScale);
  Frame();
  Relink(SwellMaker::kScale);
  Frame();
  EXPECT_EQ(Reads(), reads);
  // Read through the base class so that the check itself does not count as a read. The request
  // stays set until a call can take it.
  EXPECT_EQ(recalculate->Daz_FloatChannel::GetFloat(), 1.0f);
  EXPECT_NE(generator->extGetHeightMap(), nullptr);

  // Progress 4 of 10 frames: (4 + 1) / (10 + 2).
  EXPECT_FALSE(generator->extIsChanged());
  EXPECT_EQ(globalEngine->LastDebugMessage(0), "'SwellMaker' (generating) [ 41.67%]");
  // Nothing to acknowledge yet.
  generator->extResetChanged();
  globalEngine->ClearDebugMessages();
  EXPECT_FALSE(generator->extIsChanged());
  EXPECT_EQ(globalEngine->LastDebugMessage(0), "'SwellMaker' (generating) [ 41.67%]");

  // Moves the hold in one step: the thread finishes frames 4 to 9 and parks again. A Release in
  // between could let it run past the new point.
  gate.HoldAt(kHookConversionStarted, 0);
  ASSERT_TRUE(gate.WaitHeld(kHookConversionStarted, 0));
  Frame();
  EXPECT_EQ(Reads(), reads);
  EXPECT_FALSE(generator->extIsChanged());
  // No frame has been taken for conversion yet, because the only converting thread is the one
  // being held.
  EXPECT_EQ(globalEngine->LastDebugMessage(0), "'SwellMaker' (converting) [  0.00%]");

  gate.Release();
  ASSERT_EQ(WaitEnded(1), 0);
  EXPECT_TRUE(generator->extIsChanged());
  // Now the call reads its links again and takes the "Recalculate" it found set.
  Frame();
  // The status is changed, not busy, so the links are read and the request that waited through the
  // whole run starts generation 2.
  EXPECT_GT(Reads(), reads);
  EXPECT_EQ(recalculate->Daz_FloatChannel::GetFloat(), 0.0f);
  EXPECT_EQ(Started(), 2);
}

TEST_F(SwellMakerChannel, ProgressShownNeverExceedsOneHundred) {
  // Every thread's last take runs the counter past the frames: 2 frames + 4 threads.
  Win32SetProcessorCountOverride(4);
  Sea sea;
  sea.y = 2;
  Set(sea);
  // At this point all workers have made their last take. The counter went from -1 up by 2 + 4 to
  // 5, and (5 + 1) / (2 + 2) would show 150 % without a limit.
  gate.HoldAt(kHookFramesJoined, 0);
  Frame();
  ASSERT_TRUE(gate.WaitHeld(kHookFramesJoined, 0));
  EXPECT_FALSE(generator->extIsChanged());
  EXPECT_EQ(globalEngine->LastDebugMessage(0), "'SwellMaker' (generating) [100.00%]");
  gate.Release();
  EXPECT_EQ(WaitEnded(1), 0);
}

TEST_F(SwellMakerChannel, RecalculateWithoutScaleRetiresTheBlockAndStartsNothing) {
  ASSERT_EQ(Generate(), 0);
  ASSERT_TRUE(generator->extIsChanged());
  // Never handed out: freed in the call itself.
  Unlink(SwellMaker::kScale);
  recalculate->SetFloat(1);
  Frame();
  // Serials count blocks from 1. This one was neither handed out nor needed any longer, so nothing
  // delays its release.
  EXPECT_EQ(gate.Values(kHookBlockFreed), std::vector<int32_t>{1});
  EXPECT_EQ(generator->extGetHeightMap(), nullptr);
  EXPECT_EQ(recalculate->Daz_FloatChannel::GetFloat(), 0.0f);
  EXPECT_FALSE(generator->extIsChanged());  // no change to report without a block
  EXPECT_EQ(Started(), 1);
  Frame();
  EXPECT_EQ(Started(), 1);
  // The settings of the retired block stay until the next generation starts.
  EXPECT_EQ(generator->extGetDimmensions(), 16.0f);

  // Linked again, the next call starts a generation without another "Recalculate".
  Relink(SwellMaker::kScale);
  ASSERT_EQ(Generate(), 0);
  ASSERT_TRUE(generator->extIsChanged());
  // Asking for the map marks block 2 as lent. The copy allows a later check that the lent memory
  // is still whole.
  const uint16_t* lent = generator->extGetHeightMap();
  std::vector<uint16_t> copy = Block();
  Unlink(SwellMaker::kScale);
  recalculate->SetFloat(1);
  Frame();
  EXPECT_EQ(generator->extGetHeightMap(), nullptr);
  // The renderer may still be reading it: kept, whole.
  EXPECT_EQ(gate.Values(kHookBlockFreed), std::vector<int32_t>{1});
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), lent));

  Relink(SwellMaker::kScale);
  ASSERT_EQ(Generate(), 0);
  // Blocks are released during a call, so each step needs a Frame before the freed serials are
  // looked at.
  Frame();
  EXPECT_EQ(gate.Values(kHookBlockFreed), std::vector<int32_t>{1});  // block 3 not acknowledged yet
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), lent));
  // Acknowledging block 3 means the reader has moved on from block 2, which the next call may then
  // free.
  generator->extResetChanged();
  Frame();
  EXPECT_EQ(gate.Values(kHookBlockFreed), (std::vector<int32_t>{1, 2}));

  // Block 3 was never handed out but is the current one: it goes with the channel.
  scene->DeleteChannel(channel);
  EXPECT_EQ(gate.Values(kHookBlockFreed), (std::vector<int32_t>{1, 2, 3}));
}

// The change was acknowledged before the block is retired, so retiring must not raise it again. A
// later generation still must.
TEST_F(SwellMakerChannel, RetiringAnAcknowledgedBlockKeepsItsStatus) {
  ASSERT_EQ(Generate(), 0);
  generator->extResetChanged();
  Unlink(SwellMaker::kScale);
  recalculate->SetFloat(1);
  Frame();
  EXPECT_FALSE(generator->extIsChanged());
  generator->extResetChanged();
  EXPECT_FALSE(generator->extIsChanged());
  Relink(SwellMaker::kScale);
  ASSERT_EQ(Generate(), 0);
  EXPECT_TRUE(generator->extIsChanged());
}

TEST_F(SwellMakerChannel, ParametersTheComputationCannotTakeAreRefused) {
  struct Case {
    const char* what;
    // The lambdas below capture nothing and so convert to plain function pointers.
    void (*change)(Sea&);
    const char* message;
  };
  const Case cases[] = {
      {"dimension 12", [](Sea& s) { s.x = 12; }, "power of two from 8 to 4096"},
      {"dimension 8192", [](Sea& s) { s.x = 8192; }, "power of two from 8 to 4096"},
      {"dimension 1e30", [](Sea& s) { s.x = 1e30f; }, "power of two from 8 to 4096"},
      {"dimension inf", [](Sea& s) { s.x = std::numeric_limits<float>::infinity(); }, "power of two from 8 to 4096"},
      {"key frames 0.5", [](Sea& s) { s.y = 0.5f; }, "key frame count must be at least 1"},
      {"key frames -3", [](Sea& s) { s.y = -3; }, "key frame count must be at least 1"},
      {"key frames NaN", [](Sea& s) { s.y = std::numeric_limits<float>::quiet_NaN(); }, "key frame count must be at least 1"},
      {"key frames 1e30", [](Sea& s) { s.y = 1e30f; }, "key frame count must be at least 1"},
      {"loop time inf", [](Sea& s) { s.z = std::numeric_limits<float>::infinity(); }, "finite number"},
      {"gamma NaN", [](Sea& s) { s.jonswap.x = std::numeric_limits<float>::quiet_NaN(); }, "finite number"},
      {"scale 0", [](Sea& s) { s.scale = 0; }, "scale must be greater than 0"},
      {"no wind", [](Sea& s) { s.wind = D3DXVECTOR3(0, 0, 0); }, "wind speed is 0"},
      {"swell peak 0", [](Sea& s) { s.swellPeak = 0; }, "swell peak frequency must be greater than 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sea sea;
    c.change(sea);
    Set(sea);
    // Several cases share a message text, so the log is emptied for each one; otherwise the count
    // of 1 would include earlier cases.
    globalEngine->ClearDebugMessages();
    // The second call finds the same refused settings and must neither start a thread nor repeat
    // the message.
    Frame();
    Frame();
    EXPECT_EQ(Started(), 0);
    EXPECT_EQ(generator->extGetHeightMap(), nullptr);
    // Shown once, not on every call.
    EXPECT_EQ(MessagesContaining(c.message), 1u);
    // The settings of step 7 are untouched by a refused call.
    EXPECT_EQ(generator->extGetDimmensions(), 0.0f);
  }
  // Put right, the next call starts without a "Recalculate".
  Set(Sea{});
  EXPECT_EQ(Generate(), 0);
}

TEST_F(SwellMakerChannel, ZeroWindIsAcceptedForAPureSwell) {
  Sea sea;
  sea.wind = D3DXVECTOR3(0, 0, 0);
  // A negative scale selects the swell alone. With the default of 0.5 the same zero wind is
  // refused in the test above.
  sea.swellScale = -0.5f;
  Set(sea);
  ASSERT_EQ(Generate(), 0);
  std::vector<uint16_t> block = Block();
  ASSERT_FALSE(block.empty());
  // Rules out a flat sea, which ConvertFrame codes as all zeros and for which the comparison of
  // rows would hold trivially.
  EXPECT_EQ(*std::max_element(block.begin(), block.end()), 65535);
  // The swell runs along the columns only: every row of a frame is the same.
  for (size_t row = 1; row < 16; ++row)
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + 16, block.begin() + row * 16)) << row;
}

TEST_F(SwellMakerChannel, AGenerationThreadThatCannotStartLeavesNothingBehind) {
  gate.RefuseGenerationThreads(1);
  Frame();
  EXPECT_EQ(Started(), 1);
  EXPECT_EQ(MessagesContaining("SwellMaker::CallChannel(): the generation thread could not be started."), 1u);
  EXPECT_EQ(generator->extGetHeightMap(), nullptr);
  EXPECT_FALSE(generator->extIsChanged());
  // The block is allocated before the thread is created, so a refused creation has to free block 1
  // itself.
  EXPECT_EQ(gate.Values(kHookBlockFreed), std::vector<int32_t>{1});
  // A later call tries again.
  ASSERT_EQ(Generate(), 0);
  EXPECT_TRUE(generator->extIsChanged());
  EXPECT_NE(generator->extGetHeightMap(), nullptr);
}

// Every allocation of a generation in turn fails: each failure is reported with its method and
// buffer, leaves no map and status 0, and frees everything (the sanitizer run checks leaks).
TEST_F(SwellMakerChannel, EveryFailedAllocationAbandonsTheGenerationCleanly) {
  Sea sea;
  // A tiny grid keeps the many repeated generations quick; the loop runs one for each allocation
  // that can fail.
  sea.x = 8;
  sea.y = 2;
  Set(sea);
  std::set<std::string> reported;
  // Three threads are tried as well because worker records bring allocations that a run on one
  // thread does not make.
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    Win32SetProcessorCountOverride(static_cast<int>(threads));
    bool complete = false;
    int failures = 0;
    // Each pass lets one more allocation succeed than the last and fails the next, until a
    // generation completes. The bound of 400 only keeps the loop from running on if none ever
    // does.
    for (int successes = 0; successes < 400 && !complete; ++successes) {
      globalEngine->ClearDebugMessages();
      // Inputs that failed once are not tried again by themselves, so every pass has to ask.
      recalculate->SetFloat(1);
      int started = Started();
      int ended = gate.Count(kHookGenerationEnded);
      SwellMakerFailAllocationAfter(successes);
      Frame();
      // An allocation that fails in the call itself leaves no thread to wait for, and the pass
      // counts as failed at once.
      bool ran = Started() > started;
      int result = ran ? WaitEnded(ended + 1) : 1;
      // Switched off only after the generation has ended, so the failure covers the whole run but
      // not the checks that follow.
      SwellMakerFailAllocationAfter(-1);
      if (result == 0) {
        complete = true;
        break;
      }
      ++failures;
      EXPECT_EQ(generator->extGetHeightMap(), nullptr) << successes;
      EXPECT_FALSE(generator->extIsChanged()) << successes;
      std::vector<std::string> messages = globalEngine->GetDebugMessages(1);
      ASSERT_FALSE(messages.empty()) << successes;
      // Searching backwards from position 0 tests whether the message starts with the prefix, so
      // the first report must name a generator method.
      EXPECT_EQ(messages[0].rfind("SwellMaker::", 0), 0u) << messages[0];
      reported.insert(messages[0]);
      if (ran && failures == 2) {
        // The same inputs are not tried again until "Recalculate" asks.
        Frame();
        // The allocations would succeed by now, so it is the remembered failure that keeps the
        // call from starting a generation.
        EXPECT_EQ(Started(), started + 1);
      }
    }
    EXPECT_TRUE(complete);
    // Guards against a switch without effect: the first pass would then complete and the test
    // would have shown nothing.
    EXPECT_GT(failures, 20);
  }
  // Some buffers are reported under the step that allocates them, others under generationLoop or
  // conversionLoop, whose null checks find them missing.
  for (const char* expected :
       {"SwellMaker::createPhases().ret", "SwellMaker::createAmplitudesJONSWAP().windDirection",
        "SwellMaker::createAmplitudesJONSWAP().jonswapForces->wavelength", "SwellMaker::createAmplitudesDAVIDAN().ret",
        "SwellMaker::generatePhaseSpeeds().ret", "SwellMaker::generateTwiddleFactors().ret->real",
        "SwellMaker::generationLoop().heightMap", "SwellMaker::generationLoop().generation",
        "SwellMaker::generationLoop().initialPhase", "SwellMaker::generationLoop().spectrum2",
        "SwellMaker::generationLoop().maxHeight", "SwellMaker::conversionLoop().conversion"})
    EXPECT_EQ(reported.count(expected), 1u) << expected;
}

TEST_F(SwellMakerChannel, WorkersThatCannotStartLeaveTheirFramesToTheOthers) {
  Sea sea;
  sea.y = 12;
  Set(sea);
  // The block computed on one thread is the reference for the run with missing workers.
  Win32SetProcessorCountOverride(1);
  ASSERT_EQ(Generate(), 0);
  std::vector<uint16_t> alone = Block();

  Win32SetProcessorCountOverride(3);
  // A different record is refused in each phase, so both phases run with one worker missing.
  // Record 0 never appears at these points: it belongs to the generation thread, which needs no
  // creation.
  gate.RefuseWorker(kHookCreateWorkerThread, 1);
  gate.RefuseWorker(kHookCreateConversionThread, 2);
  recalculate->SetFloat(1);
  ASSERT_EQ(Generate(), 0);
  // A refusal does not end the round of creations: record 2 is still tried after record 1 has
  // failed.
  EXPECT_EQ(gate.Values(kHookCreateWorkerThread), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(gate.Values(kHookCreateConversionThread), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(MessagesContaining("a worker thread could not be started"), 2u);
  EXPECT_EQ(Block(), alone);
}

TEST_F(SwellMakerChannel, OneProcessorComputesAndConvertsEveryFrameOnTheGenerationThread) {
  Win32SetProcessorCountOverride(1);
  Sea sea;
  sea.x = 8;
  sea.y = 20;
  Set(sea);
  ::testing::internal::CaptureStdout();
  // The result is kept and asserted only after the capture has ended, since leaving the test here
  // would leave the output captured.
  int result = Generate();
  std::string console = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(result, 0);
  EXPECT_EQ(gate.Count(kHookCreateWorkerThread), 0);
  EXPECT_EQ(gate.Count(kHookCreateConversionThread), 0);
  std::vector<int32_t> frames = gate.Values(kHookFrameTaken);
  ASSERT_EQ(frames.size(), 20u);
  for (int f = 0; f < 20; ++f) EXPECT_EQ(frames[f], f);
  // The lines come at every tenth frame of a thread and use the frame's index: frame 9 of 20 gives
  // 45 and frame 19 gives 95.
  EXPECT_EQ(console,
            "'SwellMaker' percentage frames generated: 45.000000\n"
            "'SwellMaker' percentage frames generated: 95.000000\n"
            "'SwellMaker' percentage frames converted: 45.000000\n"
            "'SwellMaker' percentage frames converted: 95.000000\n");
}

TEST_F(SwellMakerChannel, DestroyingTheChannelStopsTheGenerationBetweenKeyFrames) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    // The first round has deleted its channel, so the second one creates and links another. The
    // inputs belong to the scene and are still there.
    if (!channel) {
      std::string error;
      channel = scene->CreateChannel(SwellMaker::kType, &error);
      ASSERT_NE(channel, nullptr) << error;
      generator = static_cast<SwellMaker*>(channel);
      Link(true);
    }
    Win32SetProcessorCountOverride(static_cast<int>(threads));
    Sea sea;
    sea.x = 32;
    sea.y = 64;
    Set(sea);
    // The gate keeps the events of the first round, so this round is measured against the counts
    // so far.
    int taken = gate.Count(kHookFrameTaken);
    int ended = gate.Count(kHookGenerationEnded);
    // With workers the generation thread's own frames are not known in advance.
    int32_t hold = threads == 1 ? 4 : Gate::kAny;
    gate.HoldAt(kHookFrameTaken, hold);
    Frame();
    ASSERT_TRUE(gate.WaitHeld(kHookFrameTaken, hold));
    R3o_Channel* doomed = channel;
    // Deleting joins the held generation, so it runs on a thread of its own while the test waits
    // with a deadline. The destructor's stop request is what lifts the hold.
    std::future<void> destroyed = std::async(std::launch::async, [&] { scene->DeleteChannel(doomed); });
    ASSERT_EQ(destroyed.wait_for(kDeadline), std::future_status::ready);
    destroyed.get();
    channel = nullptr;
    // 1 marks a generation that ended without completing.
    EXPECT_EQ(gate.Values(kHookGenerationEnded).back(), 1);
    EXPECT_EQ(gate.Count(kHookGenerationEnded), ended + 1);
    if (threads == 1) {
      // Frames 0 to 4 were taken. Frame 4 was the one held, and after the stop NextFrame gives out
      // no other.
      EXPECT_EQ(gate.Count(kHookFrameTaken) - taken, 5);
    }
    gate.Release();
  }
}

TEST_F(SwellMakerChannel, TheSameInputsGiveTheSameBlock) {
  Sea sea;
  sea.x = 32;
  sea.y = 9;
  Set(sea);
  ASSERT_EQ(Generate(), 0);
  std::vector<uint16_t> first = Block();
  ASSERT_EQ(first.size(), 32u * 32u * 9u);

  // Again on one thread, then in a second channel.
  Win32SetProcessorCountOverride(1);
  // The settings are unchanged, so only the request makes the channel compute the block again.
  recalculate->SetFloat(1);
  ASSERT_EQ(Generate(), 0);
  EXPECT_EQ(Block(), first);

  std::string error;
  R3o_Channel* other = scene->CreateChannel(SwellMaker::kType, &error);
  ASSERT_NE(other, nullptr) << error;
  std::vector<R3o_Channel*> inputs = Inputs();
  // Both generators read the same nine inputs, so any difference would have to come from the
  // generator itself.
  for (int i = 0; i < 9; ++i) other->SetChild(inputs[i], i);
  Win32SetProcessorCountOverride(2);
  int ended = gate.Count(kHookGenerationEnded);
  // Only the second channel is called; the first keeps its block.
  scene->Frame({other});
  ASSERT_EQ(WaitEnded(ended + 1), 0);
  SwellMaker* second = static_cast<SwellMaker*>(other);
  ASSERT_TRUE(second->extIsChanged());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), second->extGetHeightMap()));
}

TEST_F(SwellMakerChannel, TheRendererStandInReadsEachFinishedBlock) {
  WaterRenderer renderer(generator, 1ms);
  // Started before there is any block, so the renderer also has to cope with a generator that has
  // nothing to show yet.
  renderer.Start();
  Frame();
  ASSERT_TRUE(renderer.WaitForBlocks(1, kDeadline));
  WaterBlockView view = renderer.Latest();
  std::vector<uint16_t> block = Block();
  ASSERT_EQ(block.size(), 16u * 16u * 4u);
  EXPECT_EQ(view.n, 16u);
  EXPECT_EQ(view.k, 4u);
  EXPECT_EQ(view.scale, 2.0f);
  EXPECT_EQ(view.loopTime, 20.0f);
  EXPECT_EQ(view.minCode, 0);
  EXPECT_EQ(view.maxCode, 65535);
  EXPECT_TRUE(std::equal(view.frame0.begin(), view.frame0.end(), block.begin()));
  EXPECT_EQ(view.frame0.size(), 16u * 16u);
  // The key frames a picture shows: 0, K/4, K/2, 3K/4, each its own slice of the block.
  EXPECT_EQ(view.shownFrames, (std::vector<unsigned>{0, 1, 2, 3}));
  ASSERT_EQ(view.shown.size(), 4u);
  for (size_t f = 0; f < 4; ++f)
    EXPECT_TRUE(std::equal(view.shown[f].begin(), view.shown[f].end(), block.begin() + f * 256)) << f;
  // Taken and acknowledged.
  EXPECT_FALSE(generator->extIsChanged());
  EXPECT_EQ(WaterBlockSummary(view), "SwellMaker block: 16 x 16, 4 key frames, height codes 0 to 65535");

  // A new block: the renderer takes it, and its acknowledgement lets the old one go.
  Sea sea;
  sea.z = 10;
  Set(sea);
  recalculate->SetFloat(1);
  Frame();
  ASSERT_TRUE(renderer.WaitForBlocks(2, kDeadline));
  EXPECT_EQ(renderer.Latest().loopTime, 10.0f);
  // The old block was lent to the renderer, and taking the new one does not free it yet: that
  // waits for the next call.
  EXPECT_EQ(gate.Count(kHookBlockFreed), 0);
  Frame();
  EXPECT_EQ(gate.Values(kHookBlockFreed), std::vector<int32_t>{1});
  // Stopped while the generator still exists, because TearDown destroys it and the renderer reads
  // it from its own thread.
  renderer.Stop();
}

}  // namespace
