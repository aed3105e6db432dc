// "Sea State" over a real generator: its value and clock before a block, the block it copies
// and acknowledges, and the ocean-state surface it sets from that block.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "CTidewellData.h"
#include "PluginLoader.h"
#include "SceneChannels.h"
#include "SeaStateChannel.h"
#include "SwellMaker.h"

namespace {

using channelstest::MakeChannel;
using channelstest::MakeValue;
using channelstest::MakeVector;

class SeaStateScene : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = std::getenv("CHANNELS_PLUGIN_DIR");
    std::string error;
    for (const char* plugin : {"/SwellMaker.so", "/SeaState.so"})
      ASSERT_TRUE(plugins.Load(dir + plugin, error)) << error;
    scene.reset(new R3oScene(&plugins));
    generator = MakeChannel<SwellMaker>(*scene, "SwellMaker");
    sea = MakeChannel<Daz_SeaState>(*scene, "Sea State");
    ASSERT_TRUE(generator && sea);
    // A 16 x 16 sea, 4 key frames looping in 20 s, 2 m a sample.
    R3o_Channel* inputs[] = {MakeValue(*scene, 0),         MakeVector(*scene, 8, 3, 0.5f),
                             MakeVector(*scene, 16, 4, 20), MakeValue(*scene, 2),
                             MakeVector(*scene, 3.3f, 0.07f, 0.09f), MakeValue(*scene, 0),
                             MakeValue(*scene, 0.13f),      MakeValue(*scene, 0.05f),
                             MakeValue(*scene, 0.5f)};
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(generator->SetChild(inputs[i], i));
    waveHeight = MakeValue(*scene, 2);
    level = MakeValue(*scene, 1);
    frameTime = MakeValue(*scene, 0.25f);
    ASSERT_TRUE(sea->SetChild(generator, Daz_SeaState::kGenerator));
    ASSERT_TRUE(sea->SetChild(waveHeight, Daz_SeaState::kWaveHeight));
    ASSERT_TRUE(sea->SetChild(level, Daz_SeaState::kLevel));
    ASSERT_TRUE(sea->SetChild(frameTime, Daz_SeaState::kFrameTime));
  }
  void TearDown() override {
    scene.reset();  // stops the generation; the sea goes flat again
    CTidewellData::SetTime(0);
  }
  // Frames of the generator and the sea until the sea holds a block (bounded).
  bool FramesUntilBlock() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      scene->Frame({generator, sea});
      if (sea->GetFloat() == 1.0f) return true;
      std::this_thread::yield();
    }
    return false;
  }

  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  SwellMaker* generator = nullptr;
  Daz_SeaState* sea = nullptr;
  Daz_FloatChannel *waveHeight = nullptr, *level = nullptr, *frameTime = nullptr;
};

TEST_F(SeaStateScene, NoBlockNoValueButTheClockRuns) {
  CTidewellData::SetFlat(0.5f);
  sea->SetChild(nullptr, Daz_SeaState::kGenerator);
  for (int i = 0; i < 4; ++i) scene->Frame({sea});
  EXPECT_EQ(sea->GetFloat(), 0.0f);
  EXPECT_EQ(sea->Block(), nullptr);
  EXPECT_DOUBLE_EQ(sea->Clock(), 1.0);
  EXPECT_DOUBLE_EQ(CTidewellData::GetTime(), 1.0);
  EXPECT_EQ(CTidewellData::GetHeight(3, 4), 0.5f) << "the surface is left alone";
  CTidewellData::SetFlat(0);
}

TEST_F(SeaStateScene, CopiesAndAcknowledgesTheBlockAndMakesItTheSurface) {
  ASSERT_TRUE(FramesUntilBlock());
  EXPECT_FALSE(generator->extIsChanged()) << "acknowledged";
  const SwellBlock* block = sea->Block();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->n, 16u);
  EXPECT_EQ(block->k, 4u);
  EXPECT_EQ(block->scale, 2.0f);
  EXPECT_EQ(block->loopTime, 20.0f);
  const uint16_t* map = generator->extGetHeightMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(block->codes, std::vector<uint16_t>(map, map + 16 * 16 * 4));

  // Key frame 1 at its time: a sample exactly, and half way to the next column.
  frameTime->SetFloat(5 - static_cast<float>(sea->Clock()));
  scene->Frame({generator, sea});
  ASSERT_NEAR(sea->Clock(), 5.0, 1e-5);
  auto height = [](uint16_t code) { return 1 + (code / 65535.0f - 0.5f) * 2; };
  const uint16_t* frame1 = map + 16 * 16;
  EXPECT_NEAR(CTidewellData::GetHeight(2 * 3, 2 * 5), height(frame1[5 * 16 + 3]), 1e-4f);
  EXPECT_NEAR(CTidewellData::GetHeight(2 * 3 + 1, 2 * 5),
              (height(frame1[5 * 16 + 3]) + height(frame1[5 * 16 + 4])) / 2, 1e-4f);
  EXPECT_NEAR(CTidewellData::GetHeight(2 * 3 + 32, 2 * 5 - 32), height(frame1[5 * 16 + 3]), 1e-4f) << "tiled";

  // A new wave height and level apply from the next call.
  waveHeight->SetFloat(4);
  level->SetFloat(-1);
  frameTime->SetFloat(0);
  scene->Frame({generator, sea});
  EXPECT_NEAR(CTidewellData::GetHeight(6, 10), -1 + (frame1[5 * 16 + 3] / 65535.0f - 0.5f) * 4, 1e-4f);

  // The channel's surface goes with it.
  scene.reset();
  EXPECT_EQ(CTidewellData::GetHeight(6, 10), 0.0f);
}

}  // namespace
