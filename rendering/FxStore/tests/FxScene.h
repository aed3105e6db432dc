// A scene for the effect holder and its command: both plug-ins loaded, a software device's
// provider, effect texts written to the test's scratch folder, and value channels that count
// their calls and note the loop index they saw.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "D3DDeviceProvider.h"
#include "Daz_FxStore.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "SceneChannels.h"
#include "ScratchFolder.h"
#include "d3d9software.h"

namespace fxtest {

// One pass in its only technique, named as the holder asks for it.
inline const char* const kOnePass = "technique RenderSceneNoTexture { pass P0 { } }\n";

inline const char* const kTwoPasses = R"(// parameters of every kind
float Strength;
float4 Tint : DIFFUSE;
float4x4 World;
texture Picture;
technique RenderSceneNoTexture {
  pass P0 { ZEnable = true; }
  pass P1 { }
}
)";

// Counts its calls; notes the value of the loop-index channel at each and, given a holder,
// the pass of the holder's effect open at each (-1: none).
class Counter : public Daz_FloatChannel {
 public:
  void CallChannel() override {
    ++calls;
    seen.push_back(index ? index->GetFloat() : -1.0f);
    if (store) {
      const d3d9::EffectRecord* record = d3d9::RecordOf(store->AtEffect());
      openPasses.push_back(record ? record->openPass : -2);
    }
  }
  Daz_FloatChannel* index = nullptr;
  Daz_FxStore* store = nullptr;
  int calls = 0;
  std::vector<float> seen;
  std::vector<int> openPasses;
};

// A provider that answers no device.
class EmptyProvider : public Daz_DX8_D3DDeviceProvider {
 public:
  IDirect3DDevice9* GetD3DDevice() override { return nullptr; }
};

struct FxScene : ::testing::Test {
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  Daz_FxStore* store = nullptr;
  d3d9::SoftwareDevice* device = nullptr;
  Daz_DX8_D3DDeviceProvider* provider = nullptr;

  void SetUp() override {
    const std::string dir = std::getenv("CHANNELS_PLUGIN_DIR");
    std::string error;
    for (const char* name : {"FxStore", "FxOrder"}) ASSERT_TRUE(plugins.Load(dir + "/" + name + ".so", error)) << error;
    scene.reset(new R3oScene(&plugins));
    store = channelstest::MakeChannel<Daz_FxStore>(*scene, "FxStore");
    ASSERT_NE(store, nullptr);
    globalEngine->ClearDebugMessages();
  }
  void TearDown() override { globalEngine->ClearDebugMessages(); }

  void AddDevice() {
    device = d3d9::SoftwareDevice::Create(32, 32);
    provider = AddD3DDeviceProvider(*scene, device);
    device->Release();  // the provider holds it
  }
  static std::string WriteEffect(const std::string& name, const std::string& text) {
    const std::string path = channelstest::ScratchPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A created effect, the holder's first call (which only resets it) made.
  void Create(const std::string& text) {
    std::string path = WriteEffect("effect.fx", text);
    ASSERT_EQ(store->Ext_CreateEffect(&path[0]), 0);
    ASSERT_NE(store->AtEffect(), nullptr);
    store->CallChannel();
    ASSERT_EQ(store->AtParams()->restoreNeeded, 0);
  }
  Counter* MakeCounter() {
    return static_cast<Counter*>(scene->Adopt(new Counter, BuiltinChannelType(HostTypes::Value)));
  }
  // The scene saved without its device's provider (the scene text's, not a channel of the
  // file) and loaded into loaded.
  void SaveAndLoad(R3oScene& loaded) {
    if (provider) scene->DeleteChannel(provider);
    provider = nullptr;
    device = nullptr;
    const std::string path = channelstest::ScratchPath("saved.r3o");
    std::string error;
    ASSERT_TRUE(scene->Save(path, error)) << error;
    ASSERT_TRUE(loaded.Load(path, error)) << error;
  }
  Daz_FloatChannel* Value(float v) { return channelstest::MakeValue(*scene, v); }
  std::vector<std::string> Messages() { return globalEngine->GetDebugMessages(1); }
};

}  // namespace fxtest
