// The pixel format chooser through the stand-in host: the value of every command, a loaded
// placeholder name, and a saved choice read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "PixelLayout.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "ScratchFolder.h"

namespace {

// Loads the plug-in and makes one channel. The registry is declared before the scene, so it
// outlives the scene that uses it.
struct Chooser : ::testing::Test {
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  PixelLayout* layout = nullptr;

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugins.Load(std::string(std::getenv("CHANNELS_PLUGIN_DIR")) + "/PixelLayout.so", error)) << error;
    scene.reset(new R3oScene(&plugins));
    layout = dynamic_cast<PixelLayout*>(scene->CreateChannel("PixelLayout", &error));
    ASSERT_NE(layout, nullptr) << error;
  }

  // Hands the channel a MODE block holding the bare bytes of the name, with no closing zero. This
  // reaches names that no command offers.
  bool LoadMode(const std::string& name) {
    std::string error;
    return scene->Reconfigure(layout, {{"MODE", std::vector<uint8_t>(name.begin(), name.end())}}, error);
  }
};

TEST_F(Chooser, EveryCommandGivesItsFormatIndex) {
  EXPECT_STREQ(layout->GetChannelName(), "PixelLayout");
  // Nine rows are registered, but the placeholder at index 0 is not counted.
  EXPECT_EQ(layout->CCI_GetModes(), 8u);
  EXPECT_STREQ(layout->GetModeName(0), "MODE_NAME_UNDEFINED");
  EXPECT_STREQ(layout->GetModeDesc(0), "MODE_DESC_UNDEFINED");
  const struct {
    const char* desc;
    const char* name;
    float value;
  } cases[] = {
      {"rgb 8 bit", "X8R8G8B8", 0},
      {"alpha 8 bit | rgb 8 bit", "A8R8G8B8", 1},
      {"float | alpha 32 bit | rgb 32 bit", "A32B32G32R32F", 2},
      {"float | gr 16 bit", "G16R16F", 3},
      {"float | alpha 16 bit | rgb 16 bit", "A16B16G16R16F", 4},
      {"float | gr 32 bit", "G32R32F", 5},
      {"float | r 32 bit", "R32F", 6},
      {"r2vb | float | xyzw 32 bit", "A32B32G32R32FR2VB", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Commands are picked by their description, not by the format name; 0 means the mode changed.
    ASSERT_EQ(layout->CCI_SetMode(c.desc), 0);
    EXPECT_EQ(layout->GetFloat(), c.value);
    EXPECT_EQ(std::string(layout->GetChannelName()), std::string("FMT_") + c.name);
    EXPECT_EQ(layout->GetChildCount(), 0);
    layout->CallChannel();
    EXPECT_EQ(layout->GetFloat(), c.value);  // calling changes nothing
  }
  ASSERT_EQ(layout->CCI_SetMode("float | r 32 bit"), 0);
  EXPECT_EQ(layout->CCI_SetMode("float | r 32 bit"), 2);  // already current
  EXPECT_EQ(layout->CCI_SetMode("no such format"), 1);
  // Neither refused call, the repeated one or the unknown one, disturbs the value of R32F.
  EXPECT_EQ(layout->GetFloat(), 6);
}

TEST_F(Chooser, LoadedNamesGiveTheirValues) {
  ASSERT_TRUE(LoadMode("MODE_NAME_UNDEFINED"));
  EXPECT_EQ(layout->GetFloat(), -1);
  ASSERT_TRUE(LoadMode("R32F"));
  EXPECT_EQ(layout->GetFloat(), 6);
  // The value was 6 just before, so -1 shows that an unknown name resets it instead of leaving the
  // old one.
  ASSERT_TRUE(LoadMode("Unknown"));
  EXPECT_EQ(layout->GetFloat(), -1);

  ASSERT_EQ(layout->CCI_SetMode("float | gr 16 bit"), 0);
  std::string error;
  const std::string path = channelstest::ScratchPath("layout.r3o");
  ASSERT_TRUE(scene->Save(path, error)) << error;
  // A second scene on the same registry starts without channels of its own, so the mode found
  // there must come from the file.
  R3oScene loaded(&plugins);
  ASSERT_TRUE(loaded.Load(path, error)) << error;
  ASSERT_EQ(loaded.Channels().size(), 1u);
  auto* again = dynamic_cast<PixelLayout*>(loaded.Channels()[0]);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->GetCurrModeName(), "G16R16F");
  // The number follows from the restored name: G16R16F is the row with value 3.
  EXPECT_EQ(again->GetFloat(), 3);
}

}  // namespace
