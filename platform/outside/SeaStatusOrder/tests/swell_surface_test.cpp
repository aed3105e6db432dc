// The ocean-state surface over a small known block: bilinear within the tile, the tile
// repeated, key frames blended and looping, and blocks that cannot be a surface.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "CTidewellData.h"

namespace {

// 2 x 2 samples 10 m apart, two key frames 2 s apart (loop 4 s); the second 10000 codes higher.
std::shared_ptr<SwellBlock> SmallBlock() {
  auto block = std::make_shared<SwellBlock>();
  block->n = 2;
  block->k = 2;
  block->scale = 10;
  block->loopTime = 4;
  block->codes = {0, 1000, 2000, 3000, 10000, 11000, 12000, 13000};
  return block;
}

TEST(SwellSurface, BilinearTiledAndLoopingBetweenKeyFrames) {
  const auto block = SmallBlock();
  struct Case {
    const char* what;
    double x, z, t;
    float code;
  } cases[] = {
      {"a sample", 0, 0, 0, 0},
      {"next column along x", 10, 0, 0, 1000},
      {"next row along z", 0, 10, 0, 2000},
      {"half way along x", 5, 0, 0, 500},
      {"half way along z", 0, 5, 0, 1000},
      {"cell centre", 5, 5, 0, 1500},
      {"past the last column, toward the first", 15, 0, 0, 500},
      {"one tile on", 20, 20, 0, 0},
      {"one tile back", -5, 0, 0, 500},
      {"between key frames", 0, 0, 1, 5000},
      {"second key frame", 0, 0, 2, 10000},
      {"last key frame toward the first", 0, 0, 3, 5000},
      {"one loop on", 5, 5, 4, 1500},
      {"before the start", 0, 0, -1, 5000},
      {"space and time together", 5, 5, 1, 6500},
      // So close below 0 that the wrapped position rounds to a whole tile or loop: the start.
      {"a hair before the first column", -1e-20, 0, 0, 0},
      {"a hair before the first row", 0, -1e-20, 0, 0},
      {"a hair before the start", 0, 0, -1e-20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(block->Code(c.x, c.z, c.t), c.code, 0.01f);
  }
  // level + (code / 65535 - 0.5) x wave height
  EXPECT_NEAR(CTidewellData::SwellHeight(*block, 4, 2, 0, 0, 0), 0.0f, 1e-5f);
  block->codes[0] = 65535;
  EXPECT_NEAR(CTidewellData::SwellHeight(*block, 4, 2, 0, 0, 0), 4.0f, 1e-5f);
  EXPECT_NEAR(CTidewellData::SwellHeight(*block, 4, 2, std::nan(""), 0, 0), 2.0f, 1e-5f) << "no position";
}

TEST(SwellSurface, TheLibraryReadsTheSwellAtItsClock) {
  const auto block = SmallBlock();
  ASSERT_TRUE(CTidewellData::SetSwell(block, 65535, 1));  // a metre a code
  CTidewellData::SetTime(1);
  EXPECT_NEAR(CTidewellData::GetHeight(5, 5), 1 + 6500 - 32767.5f, 0.01f);
  EXPECT_NEAR(CTidewellData::GetHeightTimeOffset(5, 5, 1), 1 + 11500 - 32767.5f, 0.01f);

  // Blocks that cannot be a surface leave it as it is.
  auto shortBlock = SmallBlock();
  shortBlock->codes.pop_back();
  auto flatScale = SmallBlock();
  flatScale->scale = 0;
  auto noFrames = SmallBlock();
  noFrames->k = 0;
  for (const auto& bad : {shortBlock, flatScale, noFrames}) EXPECT_FALSE(CTidewellData::SetSwell(bad, 1, 0));
  EXPECT_FALSE(CTidewellData::SetSwell(nullptr, 1, 0));
  EXPECT_FALSE(CTidewellData::SetSwell(block, std::numeric_limits<float>::infinity(), 0));
  EXPECT_NEAR(CTidewellData::GetHeight(5, 5), 1 + 6500 - 32767.5f, 0.01f);

  // Without a loop time the first key frame stands still.
  auto still = SmallBlock();
  still->loopTime = 0;
  EXPECT_NEAR(still->Code(5, 5, 3), 1500, 0.01f);
  CTidewellData::SetFlat(0);
  CTidewellData::SetTime(0);
}

}  // namespace
