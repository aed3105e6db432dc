// The effect holder through the stand-in host: the repetitions it runs, the passes around the
// child at position 3, the loop index and the caller, device loss, and creating the effect.
#include <cmath>
#include <limits>

#include "Daz_FxOrder.h"
#include "FxScene.h"

using fxtest::Counter;
using fxtest::FxScene;

namespace {

struct Holder : FxScene {
  Daz_FloatChannel* repeats = nullptr;
  Daz_FloatChannel* index = nullptr;
  Counter* caller = nullptr;
  Counter* drawn = nullptr;

  void SetUp() override {
    FxScene::SetUp();
    AddDevice();
    repeats = Value(1);
    index = Value(-7);
    caller = MakeCounter();
    drawn = MakeCounter();
    caller->index = drawn->index = index;
    ASSERT_TRUE(store->SetChild(repeats, Daz_FxStore::RepeatsLink));
    ASSERT_TRUE(store->SetChild(index, Daz_FxStore::LoopIndexLink));
    ASSERT_TRUE(store->SetChild(caller, Daz_FxStore::CallerLink));
    ASSERT_TRUE(store->SetChild(drawn, Daz_FxStore::DrawLink));
  }
};

}  // namespace

TEST_F(Holder, DeclaresItsLinksAndDependsOnTheProvider) {
  struct Row {
    const char* name;
    GUID type;
    int argument;
  };
  const Row rows[] = {{"ForLoopRepeats", HostTypes::Value, 1},
                      {"CurrentLoopIndex", HostTypes::Value, 0},
                      {"Caller", HostTypes::AnyType, 0}};
  for (int i = 0; i < 3; ++i) {
    const ChildCreation* record = store->GetChildCreateType(i);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->linkName, rows[i].name);
    EXPECT_EQ(record->acceptedType.typeGuid, rows[i].type);
    EXPECT_EQ(record->argument, rows[i].argument);
    EXPECT_EQ(record->createIndex, i);
    EXPECT_EQ(record->flag2, 0);
  }
  EXPECT_STREQ(store->GetChannelName(), "FxStore");
  EXPECT_EQ(store->GetChildCount(), 4);  // the child at 3 is held without a declaration
  R3o_List list;
  store->DoDependencyInit(&list);
  ASSERT_EQ(list.typeDependencies.size(), 1u);
  EXPECT_EQ(list.typeDependencies[0], kD3DDeviceProviderType);
  EXPECT_EQ(store->AtEffect(), nullptr);
  EXPECT_EQ(store->AtParams()->restoreNeeded, 1);
  EXPECT_STREQ(store->AtParams()->effectFile, "");
}

TEST_F(Holder, RepeatsOutsideOneToAThousandDrawNothing) {
  Create(fxtest::kOnePass);
  struct Case {
    float repeats;
    int draws;
  };
  const Case cases[] = {{0.0f, 0},     {-3.0f, 0},    {1001.0f, 0},
                        {1000.7f, 1000}, {1.0f, 1},   {0.9f, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0}, {3e9f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repeats);
    repeats->SetFloat(c.repeats);
    caller->calls = drawn->calls = 0;
    store->CallChannel();
    EXPECT_EQ(drawn->calls, c.draws);
    EXPECT_EQ(caller->calls, c.draws);
  }
  // No repeat count linked: nothing either.
  ASSERT_TRUE(store->SetChild(nullptr, Daz_FxStore::RepeatsLink));
  drawn->calls = 0;
  store->CallChannel();
  EXPECT_EQ(drawn->calls, 0);
}

TEST_F(Holder, TwoPassesThreeTimesCallTheCallerThriceAndTheChildSixTimes) {
  Create(fxtest::kTwoPasses);
  repeats->SetFloat(3);
  caller->store = drawn->store = store;
  store->CallChannel();
  EXPECT_EQ(caller->calls, 3);
  EXPECT_EQ(caller->seen, (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(drawn->calls, 6);
  EXPECT_EQ(drawn->seen, (std::vector<float>{0, 0, 1, 1, 2, 2}));
  // The caller runs between the passes, the child inside each in turn.
  EXPECT_EQ(caller->openPasses, (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(drawn->openPasses, (std::vector<int>{0, 1, 0, 1, 0, 1}));
  caller->store = drawn->store = nullptr;
  // The effect was ended: the next call runs the same again.
  store->CallChannel();
  EXPECT_EQ(drawn->calls, 12);

  // Without a loop-index link or a caller the passes still run.
  ASSERT_TRUE(store->SetChild(nullptr, Daz_FxStore::LoopIndexLink));
  ASSERT_TRUE(store->SetChild(nullptr, Daz_FxStore::CallerLink));
  index->SetFloat(-7);
  store->CallChannel();
  EXPECT_EQ(drawn->calls, 18);
  EXPECT_EQ(caller->calls, 6);
  EXPECT_EQ(index->GetFloat(), -7.0f);
}

TEST_F(Holder, WithoutTheChildAtThreeNothingRunsNotEvenTheCaller) {
  Create(fxtest::kTwoPasses);
  repeats->SetFloat(2);
  ASSERT_TRUE(store->SetChild(nullptr, Daz_FxStore::DrawLink));
  store->CallChannel();
  EXPECT_EQ(caller->calls, 0);
  EXPECT_EQ(index->GetFloat(), -7.0f);
}

TEST_F(Holder, AnEffectThatCannotBeginRunsNothing) {
  Create(fxtest::kTwoPasses);
  repeats->SetFloat(2);
  UINT passes = 0;
  ASSERT_EQ(store->AtEffect()->Begin(&passes, 0), D3D_OK);  // already begun: the holder's Begin fails
  store->CallChannel();
  EXPECT_EQ(caller->calls, 0);
  EXPECT_EQ(drawn->calls, 0);
  // The holder did not end what it did not begin.
  EXPECT_EQ(store->AtEffect()->End(), D3D_OK);
}

TEST_F(Holder, TheCallAfterALostDeviceResetsTheEffectAndDrawsNothing) {
  Create(fxtest::kOnePass);
  const d3d9::EffectRecord* record = d3d9::RecordOf(store->AtEffect());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->resetCalls, 1u);  // the first call's
  store->CallChannel();
  ASSERT_EQ(drawn->calls, 1);
  provider->LoseDevice();
  EXPECT_EQ(store->AtParams()->restoreNeeded, 1);
  EXPECT_EQ(record->lostCalls, 1u);
  EXPECT_TRUE(record->lost);
  // The effect holds nothing the reset must wait for.
  EXPECT_EQ(provider->RestoreDevice(), D3D_OK);
  store->CallChannel();
  EXPECT_EQ(drawn->calls, 1);
  EXPECT_EQ(store->AtParams()->restoreNeeded, 0);
  EXPECT_EQ(record->resetCalls, 2u);
  EXPECT_FALSE(record->lost);
  store->CallChannel();
  EXPECT_EQ(drawn->calls, 2);
  EXPECT_EQ(record->resetCalls, 2u);

  // The effect made before the first call is reset by it too.
  store->InvalidateDeviceObjects();
  store->InvalidateDirectGraphics();  // does nothing
  EXPECT_NE(store->AtEffect(), nullptr);
  store->CallChannel();
  store->CallChannel();
  EXPECT_EQ(drawn->calls, 3);
}

// The holder asks for its technique by name on every draw, whichever is current.
TEST_F(Holder, DrawsThroughTheTechniqueItNames) {
  Create("technique First { pass A { } }\n"
         "technique RenderSceneNoTexture { pass A { } pass B { } pass C { } }\n");
  ASSERT_STREQ(store->AtEffect()->GetCurrentTechnique(), "First");
  store->CallChannel();
  EXPECT_EQ(drawn->calls, 3);
  ASSERT_EQ(store->AtEffect()->SetTechnique("First"), D3D_OK);
  store->CallChannel();
  EXPECT_EQ(drawn->calls, 6);
}

// A caller that creates the effect again (an effect command) takes it from under the passes
// already begun: they run to their end on the effect they began with.
TEST_F(Holder, ACallerThatCreatesTheEffectAgainLeavesThePassesRunning) {
  Create(fxtest::kTwoPasses);
  repeats->SetFloat(3);
  auto* order = channelstest::MakeChannel<Daz_FxOrder>(*scene, "FxOrder");
  ASSERT_NE(order, nullptr);
  ASSERT_EQ(order->CCI_SetMode("effect :: create"), 0);
  auto* file = channelstest::MakeChannel<Daz_StringChannel>(*scene, "Text");
  const std::string bad = WriteEffect("bad.fx", "technique {");
  const std::string good = WriteEffect("good.fx", fxtest::kOnePass);
  ASSERT_TRUE(order->SetChild(store, 0));
  ASSERT_TRUE(order->SetChild(file, 1));
  ASSERT_TRUE(store->SetChild(order, Daz_FxStore::CallerLink));

  struct Case {
    const std::string* file;
    float result;
    bool effectAfter;
  };
  for (const Case& c : {Case{&bad, 1, false}, Case{&good, 0, true}}) {
    SCOPED_TRACE(*c.file);
    std::string path = WriteEffect("first.fx", fxtest::kTwoPasses);
    ASSERT_EQ(store->Ext_CreateEffect(&path[0]), 0);
    ID3DXEffect* first = store->AtEffect();
    first->AddRef();
    file->SetString(c.file->c_str());
    drawn->calls = 0;
    store->CallChannel();
    EXPECT_EQ(order->GetFloat(), c.result);
    EXPECT_EQ(store->AtEffect() != nullptr, c.effectAfter);
    EXPECT_EQ(drawn->calls, 6);  // both passes of the first effect, three times
    const d3d9::EffectRecord* record = d3d9::RecordOf(first);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->begun);
    EXPECT_EQ(record->openPass, -1);
    EXPECT_EQ(first->Release(), 0u);  // the holder let go of it
  }
}

TEST_F(Holder, CreatingReplacesTheEffectAndAFailureLeavesNone) {
  std::string good = WriteEffect("good.fx", fxtest::kTwoPasses);
  std::string bad = WriteEffect("bad.fx", "technique { pass P0 { }\n");
  std::string missing = channelstest::ScratchPath("missing.fx");
  ASSERT_EQ(store->Ext_CreateEffect(&good[0]), 0);
  ID3DXEffect* first = store->AtEffect();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(store->AtParams()->effectFile, good.c_str());

  // No name, or one the stored field cannot hold: the effect and the name stay.
  char empty[] = "";
  std::string tooLong = channelstest::ScratchPath(std::string(200, 'n') + ".fx");
  for (char* name : {empty, static_cast<char*>(nullptr), &tooLong[0]}) {
    EXPECT_EQ(store->Ext_CreateEffect(name), 3);
    EXPECT_EQ(store->AtEffect(), first);
    EXPECT_STREQ(store->AtParams()->effectFile, good.c_str());
  }

  // The longest name the field holds whole is taken; one character more is refused.
  const size_t folder = channelstest::ScratchPath("").size();
  if (folder + 4 <= 127) {
    std::string longest = WriteEffect(std::string(127 - folder - 3, 'l') + ".fx", fxtest::kOnePass);
    ASSERT_EQ(longest.size(), 127u);
    std::string over = WriteEffect(std::string(128 - folder - 3, 'o') + ".fx", fxtest::kOnePass);
    EXPECT_EQ(store->Ext_CreateEffect(&over[0]), 3);
    EXPECT_EQ(store->AtEffect(), first);
    first->AddRef();
    EXPECT_EQ(store->Ext_CreateEffect(&longest[0]), 0);
    EXPECT_STREQ(store->AtParams()->effectFile, longest.c_str());
    EXPECT_EQ(first->Release(), 0u);
    ASSERT_EQ(store->Ext_CreateEffect(&good[0]), 0);
    first = store->AtEffect();
  }

  // A new creation lets go of the old effect.
  first->AddRef();
  ASSERT_EQ(store->Ext_CreateEffect(&good[0]), 0);
  EXPECT_NE(store->AtEffect(), nullptr);
  EXPECT_EQ(first->Release(), 0u);

  for (std::string* name : {&bad, &missing}) {
    SCOPED_TRACE(*name);
    ASSERT_EQ(store->Ext_CreateEffect(&good[0]), 0);
    EXPECT_EQ(store->Ext_CreateEffect(&(*name)[0]), 1);
    EXPECT_EQ(store->AtEffect(), nullptr);
    EXPECT_STREQ(store->AtParams()->effectFile, name->c_str());
  }
  // The device refuses the creation.
  device->FailCreation();
  EXPECT_EQ(store->Ext_CreateEffect(&good[0]), 1);
  EXPECT_EQ(store->AtEffect(), nullptr);
  EXPECT_EQ(store->Ext_CreateEffect(&good[0]), 0);
}

TEST_F(FxScene, CreatingNeedsAProviderAndItsDevice) {
  std::string good = WriteEffect("good.fx", fxtest::kOnePass);
  EXPECT_EQ(store->Ext_CreateEffect(&good[0]), 100);
  char empty[] = "";
  EXPECT_EQ(store->Ext_CreateEffect(empty), 3);  // the name is looked at first
  auto* none = scene->Adopt(new fxtest::EmptyProvider);
  EXPECT_EQ(store->Ext_CreateEffect(&good[0]), 1);
  EXPECT_EQ(store->AtEffect(), nullptr);
  EXPECT_STREQ(store->AtParams()->effectFile, "");
  // Without a device a call does nothing, not even the reset.
  store->CallChannel();
  EXPECT_EQ(store->AtParams()->restoreNeeded, 1);
  scene->DeleteChannel(none);
  AddDevice();
  EXPECT_EQ(store->Ext_CreateEffect(&good[0]), 0);
}

// The child at 3 comes back with the other links; the effect does not.
TEST_F(Holder, SavedAndLoadedWithItsChildAtThreeButNoEffect) {
  Create(fxtest::kOnePass);
  drawn->SetChannelName("drawn");
  store->SetChannelName("store");
  R3oScene loaded(&plugins);
  ASSERT_NO_FATAL_FAILURE(SaveAndLoad(loaded));
  auto* again = dynamic_cast<Daz_FxStore*>(loaded.FindByName("store"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetChild(Daz_FxStore::DrawLink), loaded.FindByName("drawn"));
  EXPECT_NE(again->GetChild(Daz_FxStore::RepeatsLink), nullptr);
  EXPECT_EQ(again->AtEffect(), nullptr);
  EXPECT_STREQ(again->AtParams()->effectFile, "");
}
