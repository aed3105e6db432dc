// The host's texture channel: pictures loaded through the scene's device, set on stages,
// described; failed loads keep what was there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "D3DDeviceProvider.h"
#include "Engine.h"
#include "DeviceChannels.h"
#include "Scene.h"
#include "TestFiles.h"
#include "d3d9software.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

using channelstest::ScratchFolder;
using channelstest::ScratchPath;

namespace {

// A picture of width × height RGBA texels, texel (x, y) = (x * 40, y * 50, 200, 255 - x).
std::string WritePng(const std::string& name, int width, int height) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgba.insert(rgba.end(), {static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 50), 200,
                               static_cast<uint8_t>(255 - x)});
  std::string path = ScratchPath(name);
  EXPECT_NE(stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4), 0);
  return path;
}

uint32_t Texel(IDirect3DTexture9* texture, unsigned x, unsigned y) {
  D3DLOCKED_RECT locked{};
  if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
  uint32_t value = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
  texture->UnlockRect(0);
  return value;
}

struct TextureScene : ::testing::Test {
  R3oScene scene;
  Daz_DX8_D3DDeviceProvider* provider = AddD3DDeviceProvider(scene);
  Daz_DX8_Texture* texture = static_cast<Daz_DX8_Texture*>(scene.CreateChannel(HostTypes::Texture));
};

}  // namespace

TEST_F(TextureScene, LoadsAPictureWithItsSizeAndTexels) {
  ASSERT_NE(texture, nullptr);
  EXPECT_STREQ(texture->GetChannelType()->name, "Texture");
  EXPECT_EQ(texture->GetTexture(), nullptr);
  const D3DSURFACE_DESC none = texture->GetSurfaceDescription();
  EXPECT_EQ(none.Width, 0u);
  EXPECT_EQ(none.Height, 0u);

  ASSERT_TRUE(texture->LoadTextureFromFile(WritePng("picture.png", 3, 2).c_str()));
  ASSERT_NE(texture->GetTexture(), nullptr);
  const D3DSURFACE_DESC desc = texture->GetSurfaceDescription();
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(desc.Width, 3u);
  EXPECT_EQ(desc.Height, 2u);
  uint32_t words[8];
  std::memcpy(words, &desc, sizeof(words));
  EXPECT_EQ(words[6], 3u);
  EXPECT_EQ(words[7], 2u);
  EXPECT_EQ(Texel(texture->GetTexture(), 0, 0), 0xFF0000C8u);
  EXPECT_EQ(Texel(texture->GetTexture(), 2, 1), 0xFD5032C8u);
}

TEST_F(TextureScene, BackslashesInTheNameAreFolderSeparators) {
  std::string path = WritePng("slashes.png", 2, 2);
  std::string windows = path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  ASSERT_TRUE(texture->LoadTextureFromFile(windows.c_str()));
  EXPECT_EQ(texture->GetSurfaceDescription().Width, 2u);
}

TEST_F(TextureScene, AFailedLoadKeepsTheTextureHeld) {
  ASSERT_TRUE(texture->LoadTextureFromFile(WritePng("good.png", 4, 4).c_str()));
  IDirect3DTexture9* held = texture->GetTexture();
  const std::string broken = ScratchPath("broken.png");
  std::ofstream(broken, std::ios::binary) << "\x89PNG not really a picture";
  for (const std::string& bad : {ScratchPath("missing.png"), broken, ScratchFolder()}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(texture->LoadTextureFromFile(bad.c_str()));
    EXPECT_EQ(texture->GetTexture(), held);
  }
  EXPECT_FALSE(texture->LoadTextureFromFile(nullptr));
  EXPECT_EQ(texture->GetSurfaceDescription().Width, 4u);
}

TEST_F(TextureScene, SetsItsTextureOrNullOnAStage) {
  IDirect3DDevice9* device = provider->GetD3DDevice();
  auto* software = d3d9::SoftwareDevice::From(device);
  ASSERT_NE(software, nullptr);
  ASSERT_TRUE(texture->SetTextureOnStage(1));
  EXPECT_EQ(software->State().textures[1], nullptr);
  ASSERT_TRUE(texture->LoadTextureFromFile(WritePng("stage.png", 2, 2).c_str()));
  ASSERT_TRUE(texture->SetTextureOnStage(1));
  EXPECT_EQ(software->State().textures[1], texture->GetTexture());
  EXPECT_FALSE(texture->SetTextureOnStage(99));  // no such stage
}

TEST(Texture, WithoutADeviceNothingLoads) {
  R3oScene scene;
  auto* texture = static_cast<Daz_DX8_Texture*>(scene.CreateChannel(HostTypes::Texture));
  EXPECT_FALSE(texture->SetTextureOnStage(0));
  EXPECT_FALSE(texture->LoadTextureFromFile(WritePng("nodevice.png", 2, 2).c_str()));
  EXPECT_EQ(texture->GetTexture(), nullptr);
}

TEST_F(TextureScene, CopiesShareTheTextureAndTheDeviceGoingAwayDropsIt) {
  ASSERT_TRUE(texture->LoadTextureFromFile(WritePng("shared.png", 2, 2).c_str()));
  {
    Daz_DX8_Texture copy(*texture);
    EXPECT_EQ(copy.GetTexture(), texture->GetTexture());
  }
  EXPECT_EQ(texture->GetSurfaceDescription().Width, 2u);  // the copy's release left it alive
  globalEngine->ReleaseDevice();
  EXPECT_EQ(texture->GetTexture(), nullptr);
}
