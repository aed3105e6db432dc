// The debug demo scene played through the scene host; its third frame's picture read back.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "ScratchFolder.h"

#include <stb/stb_image.h>

namespace {

struct Picture {
  int width = 0, height = 0;
  unsigned char* rgb = nullptr;
  ~Picture() { stbi_image_free(rgb); }
  int At(int x, int y, int channel) const { return rgb[(size_t(y) * width + x) * 3 + channel]; }
};

TEST(DebugDemoScene, ThirdFrameShowsShapesTextAndBackgrounds) {
  std::string play = std::string(std::getenv("CHANNELS_SOURCE_DIR")) + "/scenes/debug/play";
  std::string out = channelstest::ScratchPath("out");
  std::string command = "'" + play + "' '" SCENEHOST_PATH "' '" + out + "' >'" +
                        channelstest::ScratchPath("out.txt") + "' 2>'" + channelstest::ScratchPath("err.txt") + "'";
  int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << channelstest::FileText(channelstest::ScratchPath("err.txt"));
  Picture p;
  int channels = 0;
  p.rgb = stbi_load((out + "/debug-frame.png").c_str(), &p.width, &p.height, &channels, 3);
  ASSERT_NE(p.rgb, nullptr);
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);

  // A grid line (0.6 grey, unlit) near the bottom of the picture, where the front lines cross.
  bool gridLine = false;
  for (int x = 0; x < 640 && !gridLine; ++x)
    gridLine = p.At(x, 455, 0) == 153 && p.At(x, 455, 1) == 153 && p.At(x, 455, 2) == 153;
  EXPECT_TRUE(gridLine);
  // The red sphere's middle.
  EXPECT_GT(p.At(190, 220, 0), 180);
  EXPECT_LT(p.At(190, 220, 2), 60);
  // The screen message's box: white glyph pixels on the blended blue background, which lies
  // between the clear colour (20, 24, 32) and its own blue.
  int glyph = 0, background = 0;
  for (int y = 16; y < 34; ++y)
    for (int x = 16; x < 150; ++x) {
      if (p.At(x, y, 0) > 200 && p.At(x, y, 1) > 200 && p.At(x, y, 2) > 200) ++glyph;
      if (p.At(x, y, 2) > 80 && p.At(x, y, 2) < 140 && p.At(x, y, 0) < 60) ++background;
    }
  EXPECT_GT(glyph, 30);
  EXPECT_GT(background, 500);
}

}  // namespace
