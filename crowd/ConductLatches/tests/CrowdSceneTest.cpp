// The crowd scene played through the scene host: the avoidance holds the ring's members apart,
// and the pictures show the footprints the toolkit channel draws.
#include <string>

#include "ScenePictures.h"

namespace {

// A number of the census line "... NAME VALUE ...".
float CensusValue(const std::string& out, const std::string& name) {
  const size_t at = out.find(" " + name + " ");
  EXPECT_NE(at, std::string::npos) << name << " in " << out;
  return at == std::string::npos ? -1.0f : std::stof(out.substr(at + name.size() + 2));
}

TEST(CrowdScene, TheAvoidanceHoldsTheMembersApart) {
  const std::string avoiding = channelstest::PlayScene(SCENEHOST_PATH, "crowd/scene.txt");
  ASSERT_EQ(avoiding.rfind("Census text \"members 24 frames 300 at goals ", 0), 0u) << avoiding;
  const float apart = CensusValue(avoiding, "closest");

  // Every tenth frame drawn: the footprints in cyan on the dark ground.
  for (int frame = 10; frame <= 300; frame += 10) {
    channelstest::Picture picture("crowd-" + std::to_string(frame) + ".png");
    ASSERT_NE(picture.rgb, nullptr) << frame;
    if (frame != 300) continue;
    int cyan = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const stbi_uc* p = picture.At(x, y);
        cyan += p[0] < 60 && p[1] > 120 && p[2] > 120;
      }
    EXPECT_GT(cyan, 24 * 20);
  }

  const std::string straight = channelstest::PlayScene(SCENEHOST_PATH, "crowd/straight.txt");
  const float close = CensusValue(straight, "closest");
  EXPECT_GT(close, 0.0f);
  // The smallest distance over the run is at most the ring's own after the first step, 1.50:
  // 2.56 times the straight crowd's 0.59, as every straight walk passes the middle on a circle
  // sin(0.4) times the ring's radius. Avoidance that still lets the crowd close in keeps less.
  EXPECT_GE(apart, 2.0f * close) << avoiding << straight;
}

}  // namespace
