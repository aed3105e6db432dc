// The crowd toolkit loaded as the host loads it, in a scene with a software device, and height
// pictures written as PNG files for the host's texture channel to load.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "D3DDeviceProvider.h"
#include "DeviceChannels.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "SceneChannels.h"
#include "ScratchFolder.h"
#include "ThrongKitChan.h"
#include "d3d9software.h"

#include <stb_image_write.h>

class ThrongKitScene : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = std::getenv("CHANNELS_PLUGIN_DIR");
    std::string error;
    for (const char* name : {"ThrongKit", "SpriteClones"})
      ASSERT_TRUE(plugins.Load(dir + "/" + name + ".so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
    device = d3d9::SoftwareDevice::Create(64, 64);
    provider = AddD3DDeviceProvider(*scene, device);
    device->Release();  // the provider holds it
    kit = Make<ThrongKitChan>("ThrongKit");
    ASSERT_NE(kit, nullptr);
  }
  void TearDown() override { scene.reset(); }

  template <class T>
  T* Make(const std::string& type) {
    return channelstest::MakeChannel<T>(*scene, type);
  }
  Daz_VectorChannel* Vector(float x, float y, float z) { return channelstest::MakeVector(*scene, x, y, z); }

  // A PNG of width x height texels whose green byte is green(x, y); red, blue and alpha fixed.
  static std::string WritePng(const std::string& name, int width, int height,
                              const std::function<uint8_t(int, int)>& green) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) rgba.insert(rgba.end(), {17, green(x, y), 201, 255});
    const std::string path = channelstest::ScratchPath(name);
    EXPECT_NE(stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4), 0);
    return path;
  }
  Daz_DX8_Texture* Texture(const std::string& png) {
    auto* texture = Make<Daz_DX8_Texture>("Texture");
    EXPECT_TRUE(texture && texture->LoadTextureFromFile(png.c_str())) << png;
    return texture;
  }
  // The kit in a field mode (new, or the current one) with the links given.
  void Field(const char* mode, Daz_DX8_Texture* texture, Daz_VectorChannel* minC, Daz_VectorChannel* maxC) {
    const int set = kit->CCI_SetMode(mode);
    ASSERT_TRUE(set == 0 || set == 2) << set;
    if (texture) {
      ASSERT_TRUE(kit->SetChild(texture, ThrongKitChan::TextureLink));
    }
    if (minC) {
      ASSERT_TRUE(kit->SetChild(minC, ThrongKitChan::MinCornerLink));
    }
    if (maxC) {
      ASSERT_TRUE(kit->SetChild(maxC, ThrongKitChan::MaxCornerLink));
    }
  }
  void Call() { scene->Frame({kit}); }

  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  d3d9::SoftwareDevice* device = nullptr;
  Daz_DX8_D3DDeviceProvider* provider = nullptr;
  ThrongKitChan* kit = nullptr;
};
