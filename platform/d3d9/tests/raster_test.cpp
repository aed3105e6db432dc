// The software device's pixels: clearing, reading back, the picture file and the rasteriser.
#include <gtest/gtest.h>
#include <cstdlib>
#include "ScratchFolder.h"
#include "d3d9software.h"
#include "d3dx9.h"

#include <stb/stb_image.h>

using d3d9::SoftwareDevice;

namespace {

class PixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = SoftwareDevice::Create(64, 48);
    device->EnablePixels(true);
    ASSERT_TRUE(device->PixelsEnabled());
  }
  void TearDown() override { EXPECT_EQ(device->Release(), 0u); }

  SoftwareDevice* device = nullptr;
};

}  // namespace

TEST_F(PixelsTest, ClearFillsTheBuffersItIsAskedToWithinTheViewport) {
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 0.25f, 0), D3D_OK);
  EXPECT_EQ(device->Pixel(0, 0), 0xFF102030u);
  EXPECT_EQ(device->Pixel(63, 47), 0xFF102030u);
  EXPECT_EQ(device->DepthBuffer()[64 * 48 - 1], 0.25f);

  // Colour only keeps the depth; depth only keeps the colour.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
  EXPECT_EQ(device->Pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(device->DepthBuffer()[5 * 64 + 5], 0.25f);
  device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0xFF000000u, 0.5f, 0);
  EXPECT_EQ(device->Pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(device->DepthBuffer()[5 * 64 + 5], 0.5f);

  // Rectangles, cut to the viewport.
  D3DVIEWPORT9 vp = {8, 8, 32, 16, 0.0f, 1.0f};
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  RECT rects[] = {{0, 0, 10, 10}, {30, 20, 100, 100}};
  device->Clear(2, rects, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
  EXPECT_EQ(device->Pixel(7, 7), 0xFFFFFFFFu);
  EXPECT_EQ(device->Pixel(8, 8), 0xFF0000FFu);
  EXPECT_EQ(device->Pixel(9, 9), 0xFF0000FFu);
  EXPECT_EQ(device->Pixel(10, 9), 0xFFFFFFFFu);
  EXPECT_EQ(device->Pixel(39, 23), 0xFF0000FFu);
  EXPECT_EQ(device->Pixel(40, 23), 0xFFFFFFFFu);
  EXPECT_EQ(device->Pixel(39, 24), 0xFFFFFFFFu);

  // Refused calls leave the buffers alone.
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DepthBuffer()[5 * 64 + 5], 0.5f);
  EXPECT_EQ(device->Pixel(8, 8), 0xFF0000FFu);
}

TEST_F(PixelsTest, PixelsOffOrOutOfRangeReadZero) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
  EXPECT_EQ(device->Pixel(64, 0), 0u);
  EXPECT_EQ(device->Pixel(0, 48), 0u);
  EXPECT_EQ(device->Width(), 64u);
  EXPECT_EQ(device->Height(), 48u);

  device->EnablePixels(false);
  EXPECT_FALSE(device->PixelsEnabled());
  EXPECT_TRUE(device->BackBuffer().empty());
  EXPECT_TRUE(device->DepthBuffer().empty());
  EXPECT_EQ(device->Pixel(0, 0), 0u);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  EXPECT_FALSE(device->WriteBackBufferPng(channelstest::ScratchPath("never_written.png")));

  // A reset to a new size keeps pixels on at that size.
  device->EnablePixels(true);
  D3DPRESENT_PARAMETERS params{};
  params.BackBufferWidth = 20;
  params.BackBufferHeight = 10;
  ASSERT_EQ(device->Reset(&params), D3D_OK);
  EXPECT_TRUE(device->PixelsEnabled());
  EXPECT_EQ(device->BackBuffer().size(), 200u);
  EXPECT_EQ(device->DepthBuffer().size(), 200u);
}

TEST_F(PixelsTest, ThePictureReadBackEqualsTheBuffer) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
  RECT corner = {0, 0, 3, 2};
  device->Clear(1, &corner, D3DCLEAR_TARGET, 0x80FF8001u, 1.0f, 0);
  std::string path = channelstest::ScratchPath("back.png");
  ASSERT_TRUE(device->WriteBackBufferPng(path));

  int w = 0, h = 0, channels = 0;
  unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &channels, 3);
  ASSERT_NE(rgb, nullptr);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 48);
  EXPECT_EQ(channels, 3);  // stored opaque, as shown
  size_t mismatches = 0;
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    uint32_t argb = device->BackBuffer()[i];
    uint32_t read = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    if (read != (argb & 0x00FFFFFFu)) ++mismatches;
  }
  stbi_image_free(rgb);
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(device->Pixel(2, 1), 0x80FF8001u);

  EXPECT_FALSE(device->WriteBackBufferPng(channelstest::ScratchPath("no-such-folder/back.png")));
}
