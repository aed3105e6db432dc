// The effect holder through the stand-in host: the repetitions it runs, the passes around the
// child at position 3, the loop index and the caller, device loss, and creating the effect.
#include <cmath>
#include <limits>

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
  store->CallChannel();
  EXPECT_EQ(caller->calls, 3);
  EXPECT_EQ(caller->seen, (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(drawn->calls, 6);
  EXPECT_EQ(drawn->seen, (std::vector<float>{0, 0, 1, 1, 2, 2}));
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
  store->CallChannel();
  ASSERT_EQ(drawn->calls, 1);
  provider->LoseDevice();
  EXPECT_EQ(store->AtParams()->restoreNeeded, 1);
  // The effect holds nothing the reset must wait for.
  EXPECT_EQ(provider->RestoreDevice(), D3D_OK);
  store->CallChannel();
  EXPECT_EQ(drawn->calls, 1);
  EXPECT_EQ(store->AtParams()->restoreNeeded, 0);
  store->CallChannel();
  EXPECT_EQ(drawn->calls, 2);

  // The effect made before the first call is reset by it too.
  store->InvalidateDeviceObjects();
  store->InvalidateDirectGraphics();  // does nothing
  EXPECT_NE(store->AtEffect(), nullptr);
  store->CallChannel();
  store->CallChannel();
  EXPECT_EQ(drawn->calls, 3);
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
