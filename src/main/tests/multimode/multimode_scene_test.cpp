// Two multi-mode plug-ins, loaded as the host loads them, driven through scenes that are saved
// to and loaded from real scene files.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "ModeProbeHooks.h"
#include "PluginScene.h"

namespace {

// Loads two libraries that each define a class of the same name and drives their channels through
// a scene. The fixture lets the host load each library, then takes a handle of its own to fetch
// the hooks, which act on the tables inside that library. The tests set modes through the hooks,
// then save and load, run frames or delete channels, and read the outcome back through the scene
// and the hooks. Build counts are compared with a value read earlier in the same test, since the
// counters are static.
const GUID kValueProbe = MakeGuid("5C0A1D2E-7B34-4F1A-9E11-C0FFEE000201");
const GUID kTwinProbe = MakeGuid("5C0A1D2E-7B34-4F1A-9E11-C0FFEE000202");

std::string ScenePath(const std::string& name) { return PluginScene::FilePath("modeprobe_" + name); }

class MultiModeSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    globalEngine->ClearDebugMessages();
    _value = Open("ModeProbeValue.so", _valueHandle);
    _twin = Open("ModeProbeTwin.so", _twinHandle);
    // Both hook tables are needed by the tests, so a failed load ends the test here, before a null
    // pointer can be called through.
    ASSERT_TRUE(_value && _twin);
    _host.Reset();
    _scene = _host.scene.get();
  }
  // The order matters: destroying the scene destroys its channels, whose code lies in the
  // plug-ins. The handles taken by Open are given up only after that.
  void TearDown() override {
    _host.scene.reset();
    if (_valueHandle) dlclose(_valueHandle);
    if (_twinHandle) dlclose(_twinHandle);
  }

  // RTLD_NOLOAD gives a handle only to a library that is already loaded, so LoadPlugin must come
  // first and no second copy with its own tables can appear. The handle adds a reference, which
  // TearDown releases. The result is null when the handle or the exported symbol can't be found.
  const ModeProbeHooks* Open(const char* file, void*& handle) {
    std::string error, path = PluginScene::PluginPath(file);
    EXPECT_TRUE(_host.LoadPlugin(file, error)) << error;
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << path;
    if (!handle) return nullptr;
    auto get = reinterpret_cast<GetModeProbeHooksFunction>(dlsym(handle, "GetModeProbeHooks"));
    return get ? get() : nullptr;
  }

  R3o_Channel* New(const GUID& type) { return _host.New(type); }
  Daz_FloatChannel* NewValue(float v) { return _host.NewValue(v); }
  R3o_Channel* Find(const GUID& type) { return _host.Find(type); }
  void SaveAndLoad(const std::string& name) { _host.SaveAndLoad("modeprobe_" + name); }

  PluginScene _host;
  // Borrowed from _host, which owns the scene; valid until TearDown resets it.
  R3oScene* _scene = nullptr;
  void* _valueHandle = nullptr;
  void* _twinHandle = nullptr;
  const ModeProbeHooks* _value = nullptr;
  const ModeProbeHooks* _twin = nullptr;
};

TEST_F(MultiModeSceneTest, SceneSavedInModeTwoLoadsBackWithItsLinksAndName) {
  R3o_Channel* probe = New(kValueProbe);
  EXPECT_STREQ(probe->GetChannelName(), "PAC_Idle");
  EXPECT_EQ(probe->GetChildCount(), 0);
  _value->setCurrentMode(probe, 2);
  EXPECT_STREQ(probe->GetChannelName(), "PAC_Count");
  ASSERT_EQ(probe->GetChildCount(), 2);
  ASSERT_TRUE(probe->SetChild(New(HostTypes::Matrix), 0));
  // The last argument is the position within the Items list, so link 1 ends up with three children
  // while the link count stays 2.
  for (int p = 0; p < 3; ++p) ASSERT_TRUE(probe->SetChild(NewValue(float(10 + p)), 1, p));

  R3o_Channel* scaler = New(kTwinProbe);
  EXPECT_STREQ(scaler->GetChannelName(), "TWN_Fixed");
  _twin->setCurrentMode(scaler, 9);
  auto* source = static_cast<Daz_VectorChannel*>(New(HostTypes::ValueVector));
  source->SetVector(D3DXVECTOR3(3, 0, 4));
  ASSERT_TRUE(scaler->SetChild(source, 0));
  ASSERT_TRUE(scaler->SetChild(NewValue(2), 1));

  // Read after both tables are in use, so the difference checked at the end comes from the load
  // alone.
  unsigned valueBuilds = _value->initializeModesRuns();
  unsigned twinBuilds = _twin->initializeModesRuns();
  SaveAndLoad("mode2");

  // Loading replaces the scene's channels, so probe, scaler and source must not be used from here
  // on; the new ones are looked up by type.
  R3o_Channel* loaded = Find(kValueProbe);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(_value->currentMode(loaded), 2u);
  EXPECT_EQ(_value->loadedMode(loaded), 2u);
  EXPECT_TRUE(_value->useAutoChannelName(loaded));
  EXPECT_STREQ(loaded->GetChannelName(), "PAC_Count");
  ASSERT_EQ(loaded->GetChildCount(), 2);  // mode 2's links only
  EXPECT_STREQ(_value->childLinkName(loaded, 0), "Frame");
  EXPECT_STREQ(_value->childLinkName(loaded, 1), "Items");
  ASSERT_NE(loaded->GetChild(0), nullptr);
  EXPECT_EQ(loaded->GetChild(0)->GetChannelType()->typeGuid, HostTypes::Matrix);
  ASSERT_EQ(loaded->GetChildLinkPositionCount(1), 3);
  for (int p = 0; p < 3; ++p)
    EXPECT_EQ(static_cast<Daz_FloatChannel*>(loaded->GetChildFromLinkPosition(1, p))->GetFloat(), float(10 + p));

  R3o_Channel* loadedScaler = Find(kTwinProbe);
  ASSERT_NE(loadedScaler, nullptr);
  EXPECT_EQ(_twin->currentMode(loadedScaler), 9u);
  EXPECT_STREQ(loadedScaler->GetChannelName(), "TWN_Scale");
  ASSERT_EQ(loadedScaler->GetChildCount(), 2);
  EXPECT_NE(loadedScaler->GetChild(0), nullptr);
  EXPECT_NE(loadedScaler->GetChild(1), nullptr);

  // The loaded channels work on the children they got back.
  _scene->Frame();
  // Count mode yields the number of Items, 3. The twin takes the length of (3, 0, 4), which is 5,
  // and multiplies it by the linked 2 to give 10.
  EXPECT_EQ(static_cast<Daz_FloatChannel*>(loaded)->GetFloat(), 3.0f);
  EXPECT_EQ(static_cast<Daz_FloatChannel*>(loadedScaler)->GetFloat(), 10.0f);

  // Loading destroyed the last channel of each class, which emptied its table; the loaded
  // channels built it once again.
  EXPECT_EQ(_value->initializeModesRuns(), valueBuilds + 1);
  EXPECT_EQ(_twin->initializeModesRuns(), twinBuilds + 1);
}

// Writes the channel by hand, with host data but no mode block. The host data is the name's
// length, its bytes and then a zero for no links.
TEST_F(MultiModeSceneTest, SceneWithoutModeBlockLoadsModeZero) {
  std::map<const R3o_Channel*, int32_t> ids;
  R3oFileSaver saver;
  saver.BeginChannel(kValueProbe, &ids);
  const std::string name = "Saved";
  PutU32(saver.HostData(), static_cast<uint32_t>(name.size()));
  saver.HostData().insert(saver.HostData().end(), name.begin(), name.end());
  PutU32(saver.HostData(), 0);
  ASSERT_TRUE(saver.EndChannel());
  std::string error;
  ASSERT_TRUE(saver.WriteFile(ScenePath("nomode"), error)) << error;

  ASSERT_TRUE(_scene->Load(ScenePath("nomode"), error)) << error;
  R3o_Channel* loaded = Find(kValueProbe);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(_value->loadedMode(loaded), 0u);
  EXPECT_EQ(_value->currentMode(loaded), 0u);
  // Automatic naming is still on, so the name of mode 0 replaces the "Saved" read from the file.
  EXPECT_STREQ(loaded->GetChannelName(), "PAC_Idle");
  EXPECT_EQ(loaded->GetChildCount(), 0);
}

TEST_F(MultiModeSceneTest, EachLibraryKeepsItsOwnTable) {
  R3o_Channel* value = New(kValueProbe);
  R3o_Channel* twin = New(kTwinProbe);
  EXPECT_EQ(_value->modeCount(value), 3u);
  EXPECT_EQ(_twin->modeCount(twin), 2u);

  // Mode 2 exists in the value probe's table only.
  _twin->setCurrentMode(twin, 2);
  EXPECT_EQ(_twin->currentMode(twin), 4u);
  EXPECT_EQ(globalEngine->LastDebugMessage(1),
            "TWN_Fixed.CGR[].Channel[TWN_Fixed].MultiModeChannel<class Daz_FloatChannel,class "
            "Daz_ModeProbe>::SetCurrentMode().InvalidMode[2]");
  _value->setCurrentMode(value, 2);
  EXPECT_EQ(_value->currentMode(value), 2u);
}

TEST_F(MultiModeSceneTest, MissingLinkIsReportedWithThePrefixedMessage) {
  R3o_Channel* probe = New(kValueProbe);
  _value->setCurrentMode(probe, 1);
  ASSERT_TRUE(probe->SetChild(NewValue(4), 0));
  // Link A is filled and B is empty, so the probe takes its error path: value 105 and a message
  // naming B. Once B holds 5, the next frame gives 4 + 5 = 9.
  _scene->Frame({probe});
  EXPECT_EQ(static_cast<Daz_FloatChannel*>(probe)->GetFloat(), 105.0f);
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "PAC_Add.CGR[].Channel[PAC_Add].ChildLinkError[B]");
  ASSERT_TRUE(probe->SetChild(NewValue(5), 1));
  _scene->Frame({probe});
  EXPECT_EQ(static_cast<Daz_FloatChannel*>(probe)->GetFloat(), 9.0f);
}

TEST_F(MultiModeSceneTest, TheLastChannelOfAClassEmptiesItsTable) {
  R3o_Channel* first = New(kValueProbe);
  R3o_Channel* second = New(kValueProbe);
  // Read while the table exists. Deleting the first channel leaves the table to the second;
  // deleting the second empties it, so the third channel accounts for exactly one more build.
  unsigned builds = _value->initializeModesRuns();
  _scene->DeleteChannel(first);
  EXPECT_EQ(_value->modeCount(second), 3u);
  _scene->DeleteChannel(second);
  R3o_Channel* third = New(kValueProbe);
  EXPECT_EQ(_value->initializeModesRuns(), builds + 1);
  EXPECT_EQ(_value->modeCount(third), 3u);
}

}  // namespace
