// The water currents channel through the stand-in host, with CoreRef channels and the core
// error log read back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "CoreEngine.h"
#include "CoreRef.h"
#include "Daz_Currents.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "ScratchFolder.h"

namespace {

// Calls back when called (a trigger).
class Probe : public Daz_FloatChannel {
 public:
  // The count goes up before the callback runs, so a callback sees its own call counted. The test
  // on onCall is needed because calling an empty std::function throws.
  void CallChannel() override {
    ++calls;
    if (onCall) onCall();
  }
  int calls = 0;
  std::function<void()> onCall;
};

// A mode number the template would refuse.
class ForcedMode : public Daz_Currents {
 public:
  // Writes the number straight into the field without going through SetCurrentMode, so the links
  // built for the previous mode stay in place.
  void Force(unsigned mode) { _currentMode = mode; }
};

// Each test gets its own plugin registry and scene, but the error log and the manager behind the
// channels are shared by the whole process. Both must be left empty for the next test: the log by
// clearing it, the manager by destroying the scene with its channels.
class CurrentsScene : public ::testing::Test {
 protected:
  CurrentsScene() {
    std::string error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/Currents.so", error)) << error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/CoreRef.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
    Core::ClearErrorLog();
  }
  ~CurrentsScene() override {
    scene.reset();
    Core::ClearErrorLog();
  }

  Daz_FloatChannel* Cur(unsigned mode) {
    auto* c = dynamic_cast<Daz_FloatChannel*>(scene->CreateChannel("Currents"));
    EXPECT_NE(c, nullptr);
    std::string error;
    // The mode travels as a four-byte little-endian chunk: 108 becomes 6C 00 00 00. Reconfigure
    // also puts the mode's links in place, so children are linked after this call.
    EXPECT_TRUE(scene->Reconfigure(c, {{"MODE", {static_cast<uint8_t>(mode), static_cast<uint8_t>(mode >> 8), 0, 0}}},
                                   error))
        << error;
    return c;
  }
  Daz_FloatChannel* Val(float v) {
    auto* c = dynamic_cast<Daz_FloatChannel*>(scene->CreateChannel("Value"));
    c->SetFloat(v);
    return c;
  }
  Daz_VectorChannel* Vec(float x, float y, float z) {
    auto* c = dynamic_cast<Daz_VectorChannel*>(scene->CreateChannel("Value Vector"));
    c->SetVector(D3DXVECTOR3(x, y, z));
    return c;
  }
  Daz_CoreRef* Ref() { return dynamic_cast<Daz_CoreRef*>(scene->CreateChannel("CoreRef")); }
  // One read in a new render pass.
  float Read(Daz_FloatChannel* c) {
    // A frame with no root channels starts a new pass. Currents does its work once per pass, so
    // without this a second Read of the same channel would change nothing.
    scene->Frame(std::vector<R3o_Channel*>{});
    return c->GetFloat();
  }
  // Setup of a 100 m environment with minimal distance 1.
  void Environment() {
    // Commands go to a manager shared by the Currents channels, so this one Setup also holds for
    // channels created later in the test.
    Daz_FloatChannel* setup = Cur(Daz_Currents::Setup);
    setup->SetChild(Val(1), 0);
    setup->SetChild(Vec(0, 0, 0), 1);
    setup->SetChild(Vec(100, 0, 100), 2);
    EXPECT_EQ(Read(setup), 0.0f);
  }
  // A new current at (x, z) and a reference to it.
  Daz_CoreRef* Spawn(float x, float z) {
    // Link 0 is an output here: the read makes the current and points ref at it. Each call has its
    // own reference, so earlier ones keep their currents.
    Daz_FloatChannel* spawn = Cur(Daz_Currents::SpawnCurrent);
    Daz_CoreRef* ref = Ref();
    spawn->SetChild(ref, 0);
    spawn->SetChild(Vec(x, 0, z), 1);
    EXPECT_EQ(Read(spawn), 0.0f);
    return ref;
  }
  unsigned Count() {
    Daz_FloatChannel* loop = Cur(Daz_Currents::LoopCurrents);
    Daz_FloatChannel* count = Val(-1);
    // Reading the loop fills in Count. The plain value on the Trigger link is there because a
    // missing Trigger would end the read with 105 and a log line, which would upset tests that
    // compare the whole log.
    loop->SetChild(count, 0);
    loop->SetChild(Ref(), 1);
    loop->SetChild(Val(0), 2);
    Read(loop);
    return static_cast<unsigned>(count->GetFloat());
  }
  std::vector<std::string> Log() const { return Core::ErrorLogLines(); }

  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
};

TEST_F(CurrentsScene, ModesLinksAndOrder) {
  auto* c = scene->CreateChannel("Currents");
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->GetChannelName(), "Currents_ClearAllCurrents");
  EXPECT_EQ(c->GetChannelType()->baseGuid, HostTypes::Value);
  struct Case {
    unsigned mode;
    const char* shortName;
    std::vector<std::pair<std::string, int>> links;  // name, argument
  } cases[] = {
      {0, "ClearAllCurrents", {}},
      {1, "LoopCurrents", {{"Count", 0}, {"CurrentRef", 0}, {"Trigger", 0}}},
      {2, "GetAverage", {{"Pos", 1}, {"Step", 1}, {"Average", 0}}},
      {3, "Setup", {{"MinimalDistanceBetween2Currents", 1}, {"Environment Corner1", 1}, {"Environment Corner2", 1}}},
      {100, "SpawnCurrent", {{"CurrentRef", 0}, {"Pos [optional=0,0,0]", 1}}},
      {101, "DestroyCurrent", {{"CurrentRef", 1}}},
      {102, "AddStepValue", {{"CurrentRef", 1}, {"StepIndex", 1}, {"StepValue", 1}}},
      {103, "RemoveStepValue", {{"CurrentRef", 1}, {"StepIndex", 1}}},
      {104, "ClearAllStepValues", {{"CurrentRef", 1}}},
      {105, "Teleport", {{"CurrentRef", 1}, {"newPosition", 1}}},
      {106, "GetCurrentParameters", {{"CurrentRef", 1}, {"Step", 1}, {"Position", 0}, {"Dir [for given Step value]", 0}}},
      {108, "GetClosestCurrent", {{"Position", 1}, {"CurrentRef", 0}, {"Distance [optional]", 0}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shortName);
    Daz_FloatChannel* ch = Cur(k.mode);
    EXPECT_EQ(std::string(ch->GetChannelName()), std::string("Currents_") + k.shortName);
    // An ASSERT, because with fewer links than expected the loop below would ask for link types
    // that don't exist.
    ASSERT_EQ(ch->GetChildCount(), static_cast<int>(k.links.size()));
    for (size_t i = 0; i < k.links.size(); ++i) {
      EXPECT_EQ(ch->GetChildCreateType(static_cast<int>(i))->linkName, k.links[i].first);
      EXPECT_EQ(ch->GetChildCreateType(static_cast<int>(i))->argument, k.links[i].second);
    }
  }
  // The first mode added is 100, but the channel starts in mode 0.
  auto* fresh = dynamic_cast<Daz_Currents*>(scene->CreateChannel("Currents"));
  EXPECT_EQ(fresh->GetCurrentMode(), 0u);
}

// Each mode's main path, in an environment with two currents.
TEST_F(CurrentsScene, ModesMainPaths) {
  // The steps build on each other: the two currents, their step values and the params channel are
  // reused down to the end, so moving a step changes what later ones expect.
  Environment();
  Daz_CoreRef* a = Spawn(30, 30);
  Daz_CoreRef* b = Spawn(70, 70);
  ASSERT_NE(a->GetRef(), nullptr);
  ASSERT_NE(b->GetRef(), nullptr);
  EXPECT_EQ(Count(), 2u);

  // Step values: flood at 0, ebb at 10.
  for (Daz_CoreRef* r : {a, b}) {
    Daz_FloatChannel* add = Cur(Daz_Currents::AddStepValue);
    add->SetChild(r, 0);
    add->SetChild(Val(0), 1);
    // The y of 99 is there to be ignored: the values read back further down have y 0.
    add->SetChild(Vec(1, 99, 2), 2);
    EXPECT_EQ(Read(add), 0.0f);
    // The same channel adds a second step value. 10.5 is cut to step 10, the number used to remove
    // it later.
    add->SetChild(Val(10.5f), 1);
    add->SetChild(Vec(-1, 0, -2), 2);
    EXPECT_EQ(Read(add), 0.0f);
  }
  // Parameters: position and value at step 5 as (x, 0, z).
  Daz_FloatChannel* params = Cur(Daz_Currents::GetCurrentParameters);
  // Both outputs start at 9, so a 0 read back must have been written by the channel.
  Daz_VectorChannel* pos = Vec(9, 9, 9);
  Daz_VectorChannel* dir = Vec(9, 9, 9);
  params->SetChild(a, 0);
  params->SetChild(Val(5), 1);
  params->SetChild(pos, 2);
  params->SetChild(dir, 3);
  EXPECT_EQ(Read(params), 0.0f);
  EXPECT_EQ(pos->GetVector().x, 30.0f);
  EXPECT_EQ(pos->GetVector().y, 0.0f);
  EXPECT_EQ(pos->GetVector().z, 30.0f);
  // Step 5 lies halfway between step 0 with x 1 and step 10 with x -1, so x comes out as (1 - 1) /
  // 2 = 0.
  EXPECT_NEAR(dir->GetVector().x, 0.0f, 1e-5f);
  EXPECT_EQ(dir->GetVector().y, 0.0f);
  // Average at a current, step 0: its own value.
  Daz_FloatChannel* average = Cur(Daz_Currents::GetAverage);
  Daz_VectorChannel* out = Vec(0, 7, 0);
  average->SetChild(Vec(30, 5, 30), 0);
  average->SetChild(Val(0), 1);
  average->SetChild(out, 2);
  EXPECT_EQ(Read(average), 0.0f);
  EXPECT_NEAR(out->GetVector().x, 1.0f, 1e-4f);
  EXPECT_EQ(out->GetVector().y, 0.0f);
  EXPECT_NEAR(out->GetVector().z, 2.0f, 1e-4f);
  // Closest current and its distance.
  Daz_FloatChannel* closest = Cur(Daz_Currents::GetClosestCurrent);
  Daz_CoreRef* found = Ref();
  Daz_FloatChannel* distance = Val(-1);
  // From b at (70, 70) the point is 3 and 4 away, so the distance is 5; a at (30, 30) is about
  // 61.5 away.
  closest->SetChild(Vec(73, 0, 74), 0);
  closest->SetChild(found, 1);
  closest->SetChild(distance, 2);
  EXPECT_EQ(Read(closest), 0.0f);
  EXPECT_EQ(found->GetRef(), b->GetRef());
  EXPECT_FLOAT_EQ(distance->GetFloat(), 5.0f);
  // Teleport: spaced and rebuilt.
  Daz_FloatChannel* teleport = Cur(Daz_Currents::Teleport);
  teleport->SetChild(a, 0);
  // x 500 lies far outside the environment and is pulled back to 109: the corner at 100 plus a
  // margin of 10, less the distance of 1.
  teleport->SetChild(Vec(500, 0, 40), 1);
  EXPECT_EQ(Read(teleport), 0.0f);
  EXPECT_EQ(Read(params), 0.0f);
  EXPECT_EQ(pos->GetVector().x, 109.0f) << "frame -10..110, minus the minimal distance";
  // Remove one step value, then all.
  Daz_FloatChannel* remove = Cur(Daz_Currents::RemoveStepValue);
  remove->SetChild(a, 0);
  remove->SetChild(Val(10), 1);
  EXPECT_EQ(Read(remove), 0.0f);
  params->SetChild(Val(10), 1);
  EXPECT_EQ(Read(params), 0.0f);
  EXPECT_NEAR(dir->GetVector().x, 1.0f, 1e-5f) << "only step 0 is left";
  Daz_FloatChannel* clearSteps = Cur(Daz_Currents::ClearAllStepValues);
  clearSteps->SetChild(a, 0);
  EXPECT_EQ(Read(clearSteps), 0.0f);
  EXPECT_EQ(Read(params), 0.0f);
  // Without step values the direction is written as 0, not left at the 1 of the previous read.
  EXPECT_EQ(dir->GetVector().x, 0.0f);
  // Destroy one; the reference resets with its current.
  Daz_FloatChannel* destroy = Cur(Daz_Currents::DestroyCurrent);
  destroy->SetChild(b, 0);
  EXPECT_EQ(Read(destroy), 0.0f);
  EXPECT_EQ(b->GetRef(), nullptr);
  // found was set to b's current by GetClosestCurrent, so destroying the current resets both
  // references to it, not only the one on the link.
  EXPECT_EQ(found->GetRef(), nullptr);
  EXPECT_EQ(Count(), 1u);
  // b refers to nothing now, so the second read ends with 106 and logs the one line expected at
  // the end of the test.
  EXPECT_EQ(Read(destroy), 106.0f) << "a later mode on that link";
  // Clear all.
  Daz_FloatChannel* clear = Cur(Daz_Currents::ClearAllCurrents);
  EXPECT_EQ(Read(clear), 0.0f);
  EXPECT_EQ(a->GetRef(), nullptr);
  EXPECT_EQ(Count(), 0u);
  EXPECT_EQ(Read(closest), 0.0f);
  EXPECT_EQ(found->GetRef(), nullptr);
  EXPECT_EQ(Log(), std::vector<std::string>{
                       "Currents_DestroyCurrent.CGR[].Channel[Currents_DestroyCurrent].ChildLinkInvalid[CurrentRef]"});
}

TEST_F(CurrentsScene, EdgeCases) {
  Environment();
  // A second read in one pass does nothing.
  Daz_FloatChannel* spawn = Cur(Daz_Currents::SpawnCurrent);
  Daz_CoreRef* ref = Ref();
  spawn->SetChild(ref, 0);
  EXPECT_EQ(Read(spawn), 0.0f);
  // Read straight through GetFloat, without a new frame. Had it done the work again, Count would
  // give 2.
  EXPECT_EQ(spawn->GetFloat(), 0.0f);
  EXPECT_EQ(Count(), 1u);
  // Spawned without a position: at (0, 0).
  Daz_FloatChannel* params = Cur(Daz_Currents::GetCurrentParameters);
  Daz_VectorChannel* pos = Vec(9, 9, 9);
  params->SetChild(ref, 0);
  params->SetChild(Val(0), 1);
  params->SetChild(pos, 2);
  EXPECT_EQ(Read(params), 0.0f);
  EXPECT_EQ(pos->GetVector().x, 0.0f);
  EXPECT_EQ(pos->GetVector().z, 0.0f);
  // Step 2.9 is step 2, -2.9 is step -2.
  Daz_FloatChannel* add = Cur(Daz_Currents::AddStepValue);
  add->SetChild(ref, 0);
  add->SetChild(Val(2.9f), 1);
  add->SetChild(Vec(4, 0, 0), 2);
  EXPECT_EQ(Read(add), 0.0f);
  // Steps are cut toward zero. Rounding down would store this one at -3, and the read at -2 would
  // then give a blend with step 2, not 8.
  add->SetChild(Val(-2.9f), 1);
  add->SetChild(Vec(8, 0, 0), 2);
  EXPECT_EQ(Read(add), 0.0f);
  Daz_VectorChannel* dir = Vec(0, 0, 0);
  params->SetChild(dir, 3);
  for (auto step : {std::make_pair(2.0f, 4.0f), std::make_pair(-2.0f, 8.0f)}) {
    params->SetChild(Val(step.first), 1);
    EXPECT_EQ(Read(params), 0.0f);
    EXPECT_NEAR(dir->GetVector().x, step.second, 1e-5f);
  }
  // Setup: a distance of 0 and equal corners are refused and change nothing.
  Daz_FloatChannel* setup = Cur(Daz_Currents::Setup);
  setup->SetChild(Val(0), 0);
  setup->SetChild(Vec(5, 0, 5), 1);
  setup->SetChild(Vec(5, 0, 5), 2);
  // Refused values don't show in the result, which is still 0; each gets its own log line, the
  // distance before the corners.
  EXPECT_EQ(Read(setup), 0.0f);
  EXPECT_EQ(Log(), (std::vector<std::string>{"Currents_Setup.CGR[].Channel[Currents_Setup].InvalidValue!",
                                             "Currents_Setup.CGR[].Channel[Currents_Setup].InvalidCorners!"}));
  EXPECT_EQ(Count(), 1u);
  Daz_CoreRef* near = Spawn(0.5f, 0);  // pushed 1.1 away from the first: the distance is still 1
  EXPECT_EQ(Count(), 2u);
  (void)near;
  Core::ClearErrorLog();

  // Destroy on another kind of entity, or on nothing: 106, nothing destroyed.
  Core::RefSupport other;
  Daz_CoreRef* otherRef = Ref();
  otherRef->SetRef(&other);
  Daz_FloatChannel* destroy = Cur(Daz_Currents::DestroyCurrent);
  destroy->SetChild(otherRef, 0);
  EXPECT_EQ(Read(destroy), 106.0f);
  destroy->SetChild(Ref(), 0);
  EXPECT_EQ(Read(destroy), 106.0f);
  EXPECT_EQ(Count(), 2u);
  otherRef->ResetRef();

  // Loop: Trigger unlinked writes Count, then 105.
  Daz_FloatChannel* loop = Cur(Daz_Currents::LoopCurrents);
  Daz_FloatChannel* count = Val(-1);
  loop->SetChild(count, 0);
  loop->SetChild(Ref(), 1);
  Core::ClearErrorLog();
  EXPECT_EQ(Read(loop), 105.0f);
  // Count is written before the Trigger link is tested, so it holds the right number despite the
  // 105.
  EXPECT_EQ(count->GetFloat(), 2.0f);
  EXPECT_EQ(Log(), std::vector<std::string>{
                       "Currents_LoopCurrents.CGR[].Channel[Currents_LoopCurrents].ChildLinkError[Trigger]"});
  // A trigger that destroys the next current of the copy: that one is not handed on.
  Daz_CoreRef* loopRef = Ref();
  loop->SetChild(loopRef, 1);
  auto* trigger = new Probe;
  scene->Adopt(trigger);
  loop->SetChild(trigger, 2);
  Daz_FloatChannel* killer = Cur(Daz_Currents::DestroyCurrent);
  Daz_CoreRef* victim = Ref();
  killer->SetChild(victim, 0);
  std::vector<Core::RefSupport*> seen;
  // Runs inside the loop's read. The first call destroys near, the second current, while the loop
  // is still going over its copy. killer is read with GetFloat, since Read would start a new frame
  // in the middle of the pass; it does its work because it has not been read in this pass yet.
  trigger->onCall = [&] {
    seen.push_back(loopRef->GetRef());
    if (seen.size() == 1) {
      victim->SetRef(near->GetRef());
      killer->GetFloat();
    }
  };
  Core::RefSupport* first = ref->GetRef();
  EXPECT_EQ(Read(loop), 0.0f);
  // Two currents were there when the loop began, but one call is right: the destroyed one is
  // skipped, so no dead pointer reaches loopRef.
  EXPECT_EQ(trigger->calls, 1);
  EXPECT_EQ(seen, std::vector<Core::RefSupport*>{first});
  EXPECT_EQ(Count(), 1u);
  // No current: Count 0, no trigger.
  EXPECT_EQ(Read(Cur(Daz_Currents::ClearAllCurrents)), 0.0f);
  trigger->calls = 0;
  EXPECT_EQ(Read(loop), 0.0f);
  EXPECT_EQ(count->GetFloat(), 0.0f);
  EXPECT_EQ(trigger->calls, 0);

  // A mode outside the table.
  auto* forced = new ForcedMode;
  scene->Adopt(forced);
  forced->Force(107);
  Core::ClearErrorLog();
  EXPECT_EQ(Read(forced), 0.0f);
  EXPECT_EQ(Log(), std::vector<std::string>{"Currents.ModeNotRecognized"});
}

TEST_F(CurrentsScene, LinkErrorsInFull) {
  struct Case {
    unsigned mode;
    const char* log;
  } cases[] = {
      {Daz_Currents::GetAverage, "Currents_GetAverage.CGR[].Channel[Currents_GetAverage].ChildLinkError[Pos]"},
      {Daz_Currents::AddStepValue, "Currents_AddStepValue.CGR[].Channel[Currents_AddStepValue].ChildLinkError[CurrentRef]"},
      {Daz_Currents::GetClosestCurrent,
       "Currents_GetClosestCurrent.CGR[].Channel[Currents_GetClosestCurrent].ChildLinkError[Position]"},
      {Daz_Currents::LoopCurrents, "Currents_LoopCurrents.CGR[].Channel[Currents_LoopCurrents].ChildLinkError[CurrentRef]"},
  };
  // Nothing is linked, so each mode stops at the first link it needs and logs that one alone. For
  // LoopCurrents this is CurrentRef, although Count is link 0.
  for (const Case& c : cases) {
    Core::ClearErrorLog();
    EXPECT_EQ(Read(Cur(c.mode)), 105.0f) << c.log;
    EXPECT_EQ(Log(), std::vector<std::string>{c.log});
  }
  // The errors belong in the core log only, so a message in the engine's debug list fails the test
  // with its text.
  for (const std::string& m : globalEngine->GetDebugMessages(1)) ADD_FAILURE() << m;
}

TEST_F(CurrentsScene, ChannelsShareOneManagerAndTheLastFreesIt) {
  Environment();
  Daz_CoreRef* a = Spawn(20, 20);
  Daz_CoreRef* b = Spawn(40, 40);
  EXPECT_EQ(Count(), 2u) << "every channel sees both currents";
  // Environment made one channel, the two Spawn calls one each and Count another, so at least 4
  // are alive.
  const unsigned before = Daz_Currents::_refCount;
  EXPECT_GT(before, 3u);
  // Destroying every Currents channel but keeping the references.
  std::vector<R3o_Channel*> currents;
  for (R3o_Channel* c : scene->Channels())
    if (dynamic_cast<Daz_Currents*>(c)) currents.push_back(c);
  // Stops before the last channel. Written as i + 1 < size so that an empty list doesn't wrap
  // below zero.
  for (size_t i = 0; i + 1 < currents.size(); ++i) scene->DeleteChannel(currents[i]);
  EXPECT_NE(a->GetRef(), nullptr) << "the manager lives while a channel does";
  scene->DeleteChannel(currents.back());
  // At 0 the manager goes with its currents, and that resets a and b, though their CoreRef
  // channels are still in the scene.
  EXPECT_EQ(Daz_Currents::_refCount, 0u);
  EXPECT_EQ(a->GetRef(), nullptr);
  EXPECT_EQ(b->GetRef(), nullptr);
  // A new channel starts a new, empty manager.
  EXPECT_EQ(Count(), 0u);
}

TEST_F(CurrentsScene, ModeAndNamingFlagSavedAndLoaded) {
  Daz_FloatChannel* c = Cur(Daz_Currents::GetClosestCurrent);
  c->SetChild(Vec(1, 2, 3), 0);
  std::string path = channelstest::ScratchPath("currents.scene"), error;
  ASSERT_TRUE(scene->Save(path, error)) << error;
  ASSERT_TRUE(scene->Load(path, error)) << error;
  // Found by its name, which is built from the mode, so a lost mode would already show here.
  // Pointers from before Load are not used again.
  auto* loaded = dynamic_cast<Daz_Currents*>(scene->FindByName("Currents_GetClosestCurrent"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetCurrentMode(), 108u);
  EXPECT_TRUE(loaded->GetUseAutoChannelName());
  ASSERT_NE(loaded->GetChild(0), nullptr);
  EXPECT_EQ(dynamic_cast<Daz_VectorChannel*>(loaded->GetChild(0))->GetVector().z, 3.0f);
}

}  // namespace
