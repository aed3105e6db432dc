// The private-memory gauge through the stand-in host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "SceneChannels.h"
#include "ScratchFolder.h"
#include "psapi.h"

namespace {

// 64 MiB, or 67,108,864 bytes.
constexpr size_t kBlock = 64u << 20;

class GaugeScene : public ::testing::Test {
 protected:
  // The load is checked with EXPECT because ASSERT returns from the function, which a constructor
  // does not allow. A failed load therefore does not stop the test here.
  GaugeScene() {
    std::string error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/MemoryGauge.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
    gauge = channelstest::MakeChannel<Daz_FloatChannel>(*scene, "MemoryGauge");
  }
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  Daz_FloatChannel* gauge = nullptr;
};

TEST_F(GaugeScene, RisesWithTouchedMemoryOnEveryRead) {
  ASSERT_NE(gauge, nullptr);
  EXPECT_STREQ(gauge->GetChannelName(), "MemoryGauge");
  EXPECT_EQ(gauge->GetChildCount(), 0);
  scene->Frame({});
  const float before = gauge->GetFloat();
  EXPECT_GT(before, 0.0f);
  // Twice in one pass, with a block touched between: read anew each time.
  std::vector<char> block(kBlock, 1);
  const float after = gauge->GetFloat();
  // Asking for half the block leaves 32 MiB of room for float rounding and for other memory
  // released between the two reads.
  EXPECT_GE(after, before + kBlock / 2);
  // Uses the block after the second reading, so it must still be held while that reading is taken.
  EXPECT_EQ(block[kBlock - 1], 1);
}

TEST_F(GaugeScene, FailedReadGivesMinusOne) {
  Win32FailNextGetProcessMemoryInfo(ERROR_ACCESS_DENIED);
  EXPECT_EQ(gauge->GetFloat(), -1.0f);
  // The qualified call skips the gauge's override and gives the stored value without measuring
  // again.
  EXPECT_EQ(gauge->Daz_FloatChannel::GetFloat(), -1.0f) << "stored as the value too";
  EXPECT_GT(gauge->GetFloat(), 0.0f) << "only the one call fails";
  EXPECT_GT(gauge->Daz_FloatChannel::GetFloat(), 0.0f);
}

TEST_F(GaugeScene, SavesNoValue) {
  // The name is how the channel is found again after loading.
  gauge->SetChannelName("gauge");
  EXPECT_GT(gauge->GetFloat(), 0.0f);
  const std::string path = channelstest::ScratchPath("gauge.scene");
  std::string error;
  ASSERT_TRUE(scene->Save(path, error)) << error;
  EXPECT_EQ(channelstest::FileText(path).find("$VAL"), std::string::npos);
  ASSERT_TRUE(scene->Load(path, error)) << error;
  auto* loaded = dynamic_cast<Daz_FloatChannel*>(scene->FindByName("gauge"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_GT(loaded->GetFloat(), 0.0f);

  // A value channel beside it would have saved one.
  channelstest::MakeValue(*scene, 3);
  ASSERT_TRUE(scene->Save(path, error)) << error;
  // Shows that the search for the tag does find one when a value is saved, so its absence above
  // means something.
  EXPECT_NE(channelstest::FileText(path).find("$VAL"), std::string::npos);
}

}  // namespace
