// Picture files as textures: decoded texels, the result codes of missing and broken files,
// and the creation counted in the fail switch.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "d3d9software.h"
#include "d3dx9.h"
#include "win32/errors.h"

#include <stb_image_write.h>

using channelstest::ScratchPath;

namespace {

struct TextureFile : ::testing::Test {
  d3d9::SoftwareDevice* device = d3d9::SoftwareDevice::Create(64, 64);
  ~TextureFile() override { device->Release(); }
};

}  // namespace

TEST_F(TextureFile, EveryFormatDecodesToTheSameTexels) {
  // Two texels: opaque red, half-transparent blue.
  const unsigned char rgba[] = {255, 0, 0, 255, 0, 0, 255, 128};
  const unsigned char rgb[] = {255, 0, 0, 0, 0, 255};
  struct Case {
    std::string name;
    bool written;
    uint32_t second;
  };
  const Case cases[] = {
      {"a.png", stbi_write_png(ScratchPath("a.png").c_str(), 2, 1, 4, rgba, 8) != 0, 0x800000FFu},
      {"a.tga", stbi_write_tga(ScratchPath("a.tga").c_str(), 2, 1, 4, rgba) != 0, 0x800000FFu},
      {"a.bmp", stbi_write_bmp(ScratchPath("a.bmp").c_str(), 2, 1, 3, rgb) != 0, 0xFF0000FFu},
      {"a.jpg", stbi_write_jpg(ScratchPath("a.jpg").c_str(), 2, 1, 3, rgb, 100) != 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.written);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device, ScratchPath(c.name).c_str(), &texture), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint32_t* texels = static_cast<const uint32_t*>(locked.pBits);
    if (c.second != 0) {
      EXPECT_EQ(texels[0], 0xFFFF0000u);
      EXPECT_EQ(texels[1], c.second);
    } else {  // lossy: the colours come back close
      EXPECT_GT((texels[0] >> 16) & 0xFF, 200u);
      EXPECT_GT(texels[1] & 0xFF, 200u);
    }
    texture->UnlockRect(0);
    texture->Release();
  }
}

TEST_F(TextureFile, MissingAndBrokenFilesHaveTheirOwnCodes) {
  IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(0x1);
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, ScratchPath("none.png").c_str(), &texture),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, channelstest::ScratchFolder().c_str(), &texture),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));  // a folder is no file
  std::ofstream(ScratchPath("broken.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n truncated";
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, ScratchPath("broken.png").c_str(), &texture), D3DXERR_INVALIDDATA);
  std::ofstream(ScratchPath("empty.bmp"), std::ios::binary);
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, ScratchPath("empty.bmp").c_str(), &texture), D3DXERR_INVALIDDATA);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, nullptr, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateTextureFromFileA(nullptr, "x.png", &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, "x.png", nullptr), D3DERR_INVALIDCALL);
}

TEST_F(TextureFile, CountsAsOneCreationInTheFailSwitch) {
  const unsigned char rgba[] = {1, 2, 3, 4};
  ASSERT_NE(stbi_write_png(ScratchPath("one.png").c_str(), 1, 1, 4, rgba, 4), 0);
  IDirect3DTexture9* texture = nullptr;
  device->FailCreation(E_OUTOFMEMORY, 1);
  ASSERT_EQ(D3DXCreateTextureFromFileA(device, ScratchPath("one.png").c_str(), &texture), D3D_OK);
  texture->Release();
  EXPECT_TRUE(device->CreationFailurePending());
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, ScratchPath("one.png").c_str(), &texture), E_OUTOFMEMORY);
  EXPECT_EQ(texture, nullptr);
  EXPECT_FALSE(device->CreationFailurePending());
}
