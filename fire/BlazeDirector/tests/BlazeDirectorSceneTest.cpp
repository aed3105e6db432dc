// The fire road through the scene host: the demo floor fitted with spheres, set on fire in
// the middle, burning outward frame by frame.
#include <gtest/gtest.h>

#include <string>

#include "ScenePictures.h"

namespace {

// Pixels whose green beats their red: vertices of spheres that have used most of their fuel.
int SpentPixels(const std::string& name) {
  const channelstest::Picture picture(name);
  if (!picture.rgb) return -1;
  int spent = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) spent += picture.At(x, y)[1] > picture.At(x, y)[0];
  return spent;
}

}  // namespace

TEST(BlazeDirectorScene, TheFloorBurnsOutwardFromItsCentre) {
  const std::string out = channelstest::PlayScene(SCENEHOST_PATH, "fire/scene.txt");
  EXPECT_NE(out.find("create float 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("spheres float 441\n"), std::string::npos) << out;
  int previous = 0;
  for (int frame : {20, 40, 60, 80, 100}) {
    const int spent = SpentPixels("fire-" + std::to_string(frame) + ".png");
    EXPECT_GT(spent, previous) << frame;
    previous = spent;
  }
}
