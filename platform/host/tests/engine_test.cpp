// Engine services: render passes, time stamps, the debug sinks, events and the scene-wide
// lookup by type.
#include <gtest/gtest.h>

#include "BuiltinChannels.h"
#include "Engine.h"
#include "Scene.h"

namespace {

// Counts its computations: at most one per render pass.
class PassCounter : public Daz_FloatChannel {
 public:
  // calls counts each invocation and computed only those where CheckRenderCount answers true, so a
  // test can compare how often a channel was asked with how often it did its work.
  void CallChannel() override {
    ++calls;
    if (CheckRenderCount()) ++computed;
  }
  void OneTimeInitialize() override { ++initialized; }
  // Keeps the events in arrival order with their parameter, so one vector comparison checks the
  // number, the order and the content of what was delivered.
  void DoEvent(int event, unsigned long param) override { events.emplace_back(event, param); }
  int calls = 0;
  int computed = 0;
  int initialized = 0;
  std::vector<std::pair<int, unsigned long>> events;
};

// globalEngine is shared by the tests in this program, so its messages are cleared on both sides
// of each test. Otherwise the exact list comparisons below would see messages left by another
// test.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { globalEngine->ClearDebugMessages(); }
  void TearDown() override { globalEngine->ClearDebugMessages(); }
};

}  // namespace

TEST_F(EngineTest, RenderCountIsTrueOnTheFirstCallOfEachPass) {
  R3oScene scene;
  auto* a = static_cast<PassCounter*>(scene.Adopt(new PassCounter));
  auto* b = static_cast<PassCounter*>(scene.Adopt(new PassCounter));
  // Each frame asks for a three times and for b once, and b is called once more after the frame.
  // Three frames give a 3 * 3 = 9 calls and b 3 * 2 = 6, while both compute 3 times.
  for (int frame = 0; frame < 3; ++frame) {
    scene.Frame({a, a, b, a});
    // Comes after Frame has returned but before the next pass starts, so the render count is still
    // the one b has already seen. The call raises calls but not computed.
    b->CallChannel();
  }
  EXPECT_EQ(a->calls, 9);
  EXPECT_EQ(a->computed, 3);
  EXPECT_EQ(b->calls, 6);
  EXPECT_EQ(b->computed, 3);
  // Each channel was initialised once, before its first pass.
  EXPECT_EQ(a->initialized, 1);
  EXPECT_EQ(b->initialized, 1);

  // A channel created between passes is initialised before the next one.
  auto* c = static_cast<PassCounter*>(scene.Adopt(new PassCounter));
  // Two passes: the first one initialises c and the second must not do so again. The channel a is
  // not in either list, and its own count stays at 1.
  scene.Frame({c});
  scene.Frame({c});
  EXPECT_EQ(c->initialized, 1);
  EXPECT_EQ(c->computed, 2);
  EXPECT_EQ(a->initialized, 1);
}

TEST_F(EngineTest, RenderCountAdvancesOncePerFrame) {
  R3oScene scene;
  // The count belongs to the shared engine and may already have been raised by other tests, so the
  // check is on the difference and not on a fixed number.
  uint64_t before = globalEngine->GetRenderCount();
  scene.Frame();
  scene.Frame();
  EXPECT_EQ(globalEngine->GetRenderCount(), before + 2);
}

TEST_F(EngineTest, TimeStampsRiseWithEveryChangeOfEachChannel) {
  Daz_FloatChannel a;
  Daz_VectorChannel b;
  Daz_StringChannel t;
  Daz_MatrixChannel m;
  EXPECT_EQ(a.GetTimeStamp(), 0u);
  EXPECT_EQ(b.GetTimeStamp(), 0u);
  a.SetFloat(1);
  // Stamps are kept in locals and compared by order only. The test relies on a later change giving
  // a larger stamp, not on the size of the step.
  DWORD a1 = a.GetTimeStamp();
  EXPECT_NE(a1, 0u);
  EXPECT_EQ(b.GetTimeStamp(), 0u);  // another channel's stamp is its own
  b.SetVector(D3DXVECTOR3(1, 2, 3));
  DWORD b1 = b.GetTimeStamp();
  a.SetFloat(1);  // setting the same value still counts as a change
  EXPECT_GT(a.GetTimeStamp(), a1);
  EXPECT_EQ(b.GetTimeStamp(), b1);
  DWORD a2 = a.GetTimeStamp();
  // Stamps the channel without touching its value, and the result must still be later than the
  // stamp from the last SetFloat.
  a.SetTimeStamp();
  EXPECT_GT(a.GetTimeStamp(), a2);
  // Reading never changes a stamp.
  a.GetFloat();
  b.GetVector();
  EXPECT_EQ(b.GetTimeStamp(), b1);
  // Texts and matrices stamp their changes too.
  t.SetString("x");
  EXPECT_NE(t.GetTimeStamp(), 0u);
  DWORD t1 = t.GetTimeStamp();
  t.SetWString(L"y");
  EXPECT_GT(t.GetTimeStamp(), t1);
  // Writes back the matrix just read. As with the repeated float above, the write itself is what
  // counts, not a difference in value.
  m.SetMatrix(m.GetMatrix());
  EXPECT_NE(m.GetTimeStamp(), 0u);
}

// Levels 0 to 3 each have a list of their own. The messages for -1 and 4 must turn up in none of
// them, and asking for those levels gives an empty list.
TEST_F(EngineTest, DebugSinksKeepLevelsZeroToThreeApart) {
  globalEngine->ShowDebugMessage("zero", 0);
  globalEngine->ShowDebugMessage("one", 1);
  globalEngine->ShowDebugMessage("two", 2);
  globalEngine->ShowDebugMessage("three", 3);
  globalEngine->ShowDebugMessage("minus", -1);
  globalEngine->ShowDebugMessage("four", 4);
  globalEngine->ShowDebugMessage(nullptr, 2);
  ShowDebugMessage("default");  // the framework's level
  EXPECT_EQ(globalEngine->GetDebugMessages(0), std::vector<std::string>{"zero"});
  // The text sent without a level lands here, after "one", which also makes it the last message of
  // level 1. The extra parentheses stop the macro from splitting the braced list at its comma.
  EXPECT_EQ(globalEngine->GetDebugMessages(1), (std::vector<std::string>{"one", "default"}));
  // A null text is not dropped: it is stored as an empty string, so level 2 has two entries.
  EXPECT_EQ(globalEngine->GetDebugMessages(2), (std::vector<std::string>{"two", ""}));
  EXPECT_EQ(globalEngine->GetDebugMessages(3), std::vector<std::string>{"three"});
  EXPECT_TRUE(globalEngine->GetDebugMessages(4).empty());
  EXPECT_TRUE(globalEngine->GetDebugMessages(-1).empty());
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "default");
  globalEngine->ClearDebugMessages();
  for (int level = 0; level < 4; ++level) EXPECT_TRUE(globalEngine->GetDebugMessages(level).empty());
}

TEST_F(EngineTest, EventsReachRegisteredChannelsOnly) {
  R3oScene scene;
  auto* a = static_cast<PassCounter*>(scene.Adopt(new PassCounter));
  auto* b = static_cast<PassCounter*>(scene.Adopt(new PassCounter));
  globalEngine->RegisterEvent(a, 10);
  globalEngine->RegisterEvent(a, 10);  // once only
  globalEngine->RegisterEvent(b, 11);
  // Event 10 has only a as listener and 11 only b, while nobody registered for 12. The parameters
  // 7, 8 and 9 differ so that a wrong delivery would show in the recorded pairs.
  globalEngine->RaiseEvent(10, 7);
  globalEngine->RaiseEvent(11, 8);
  globalEngine->RaiseEvent(12, 9);
  EXPECT_EQ(a->events, (std::vector<std::pair<int, unsigned long>>{{10, 7}}));
  EXPECT_EQ(b->events, (std::vector<std::pair<int, unsigned long>>{{11, 8}}));
  globalEngine->UnregisterEvent(a, 10);
  // After the removal the size must stay at 1. This also shows that the second registration above
  // left nothing behind that needs a removal of its own.
  globalEngine->RaiseEvent(10, 1);
  EXPECT_EQ(a->events.size(), 1u);
  // A deleted channel is no longer called.
  scene.DeleteChannel(b);
  // There is no counter left to compare, since b is gone. The point is that raising its event
  // returns without touching the deleted object.
  globalEngine->RaiseEvent(11, 2);
}

namespace {
// Deletes another channel from its event handler.
class Deleter : public R3o_Channel {
 public:
  // Holds a reference to the caller's pointer, not a copy. The test can therefore build the
  // deleter first and name the victim later, and it sees the pointer become null once the handler
  // has run.
  Deleter(R3oScene& scene, R3o_Channel*& victim) : _scene(scene), _victim(victim) {}
  void DoEvent(int, unsigned long) override {
    if (_victim) _scene.DeleteChannel(_victim);
    _victim = nullptr;
  }

 private:
  R3oScene& _scene;
  R3o_Channel*& _victim;
};
}  // namespace

TEST_F(EngineTest, AChannelDeletedByAnEarlierHandlerIsNotCalled) {
  R3oScene scene;
  R3o_Channel* victim = nullptr;
  auto* deleter = scene.Adopt(new Deleter(scene, victim));
  auto* counter = static_cast<PassCounter*>(scene.Adopt(new PassCounter));
  victim = counter;
  // The deleter is registered before the counter so that its handler comes first. In the other
  // order the counter would be called while still alive, and the case would not be tested.
  globalEngine->RegisterEvent(deleter, 5);
  globalEngine->RegisterEvent(counter, 5);
  globalEngine->RaiseEvent(5, 0);  // ASan catches a call on the deleted counter
  EXPECT_EQ(victim, nullptr);
  // Only the deleter is left in the scene. The null victim above proves that its handler really
  // ran.
  EXPECT_EQ(scene.Channels().size(), 1u);
}

TEST_F(EngineTest, SceneChannelsAreFoundByTypeGuidUntilDeleted) {
  R3oScene scene;
  // The lookup goes through the engine, not through this scene, so the null result also requires
  // that no matrix channel of an earlier scene is still listed.
  EXPECT_EQ(globalEngine->FindSceneChannel(HostTypes::Matrix), nullptr);
  R3o_Channel* m1 = scene.CreateChannel(HostTypes::Matrix);
  R3o_Channel* m2 = scene.CreateChannel(HostTypes::Matrix);
  // With two channels of the same type the one created first is found. Deleting it uncovers the
  // second, and deleting that one brings the null result back.
  EXPECT_EQ(globalEngine->FindSceneChannel(HostTypes::Matrix), m1);
  scene.DeleteChannel(m1);
  EXPECT_EQ(globalEngine->FindSceneChannel(HostTypes::Matrix), m2);
  scene.DeleteChannel(m2);
  EXPECT_EQ(globalEngine->FindSceneChannel(HostTypes::Matrix), nullptr);
}

TEST_F(EngineTest, AdoptingTwiceKeepsOneOwner) {
  R3oScene scene;
  auto* c = new PassCounter;
  scene.Adopt(c);
  scene.Adopt(c);
  EXPECT_EQ(scene.Channels().size(), 1u);
  scene.DeleteChannel(c);  // ASan: a second owner would delete it again
  EXPECT_TRUE(scene.Channels().empty());
}

namespace {
// Nothing in the test registers this object: constructing it is enough to receive the device
// calls. The three counters keep the kinds of call apart.
class DeviceUser : public Daz_DX8_D3DDeviceUse {
 public:
  void InvalidateDeviceObjects() override { ++lost; }
  void RestoreDeviceObjects() override { ++restored; }
  void InvalidateDirectGraphics() override { ++released; }
  int lost = 0;
  int restored = 0;
  int released = 0;
};
}  // namespace

TEST_F(EngineTest, DeviceUsersAreToldOfLossAndRestoreWhileAlive) {
  auto* user = new DeviceUser;
  globalEngine->InvalidateDevice();
  globalEngine->RestoreDevice();
  globalEngine->ReleaseDevice();
  EXPECT_EQ(user->lost, 1);
  EXPECT_EQ(user->restored, 1);
  EXPECT_EQ(user->released, 1);
  {
    // The copy takes over the counter values, so its lost starts at 1, and it must be signed up
    // for device calls in its own right. The next loss takes both objects from 1 to 2.
    DeviceUser copy(*user);
    globalEngine->InvalidateDevice();
    EXPECT_EQ(copy.lost, 2);  // counted from the original's state
    EXPECT_EQ(user->lost, 2);
  }
  delete user;
  globalEngine->InvalidateDevice();  // ASan: nothing left to call
}

// A channel that hooks the render window sees the messages sent to it.
TEST_F(EngineTest, RenderWindowTakesMessagesThroughASubclass) {
  HWND window = globalEngine->GetRenderWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(globalEngine->GetRenderWindow(), window);
  // These are static because the lambda below must not capture anything: only a lambda without
  // captures converts to a WNDPROC, and it can still use static locals.
  static UINT seen = 0;
  static WNDPROC previous = nullptr;
  WNDPROC hook = [](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
    seen = message;
    return CallWindowProc(previous, hwnd, message, w, l);
  };
  // SetWindowLongPtr returns the procedure it replaces. The hook passes each message on to it, so
  // the window goes on working while the hook is in place.
  previous = reinterpret_cast<WNDPROC>(SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook)));
  // SendMessage returns only after the window procedure has handled the message, so seen can be
  // checked right away.
  SendMessage(window, WM_USER + 7, 0, 0);
  EXPECT_EQ(seen, WM_USER + 7u);
  // The window belongs to the engine and not to this test, so the former procedure is put back.
  // Otherwise later messages would still pass through the hook.
  SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
}
