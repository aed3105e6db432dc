// The surface demo scenes through the scene host: what they show and what they draw.
#include <gtest/gtest.h>

#include <string>

#include "ScenePictures.h"

namespace {

std::string Play(const std::string& name) { return channelstest::PlayScene(SCENEHOST_PATH, name + "/scene.txt"); }

}  // namespace

TEST(SurfaceScenes, TheCutLeavesTwoPiecesDrawnApart) {
  const std::string shown = Play("cut");
  EXPECT_EQ(shown, "faces float 48\nvolume float 6.690568\ncount float 2\n");
  const channelstest::Picture picture("cut.png");
  ASSERT_NE(picture.rgb, nullptr);
  ASSERT_EQ(picture.width, 480);
  ASSERT_EQ(picture.height, 360);
  // Down the middle column: background, a piece, the gap, the other piece, background.
  const uint32_t background = picture.Rgb(0, 0);
  int runs = 0;
  bool inside = false;
  for (int y = 0; y < picture.height; ++y) {
    const bool lit = picture.Rgb(picture.width / 2, y) != background;
    if (lit && !inside) ++runs;
    inside = lit;
  }
  EXPECT_EQ(runs, 2);
}

TEST(SurfaceScenes, TheTurnedBoxIsMeasuredAndDrawn) {
  const std::string shown = Play("surfaces");
  EXPECT_EQ(shown.substr(0, shown.find("centre")), "faces float 48\nvolume float 2\n");
  EXPECT_NE(shown.find("size float 0\npicked float 0\n"), std::string::npos);
  const channelstest::Picture picture("surfaces.png");
  ASSERT_NE(picture.rgb, nullptr);
  EXPECT_GT(picture.At(picture.width / 2, picture.height / 2)[0], 64);  // the lit box covers the middle
}
