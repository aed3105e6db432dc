// The floating box scene through the scene host: the box rides the generated ocean, so its
// recorded heave follows the water under it, and the plot is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ScenePictures.h"

TEST(FloatingScene, TheHeaveFollowsTheWater) {
  EXPECT_EQ(channelstest::PlayScene(SCENEHOST_PATH, "floating/scene.txt"), "plot float 640\n");
  std::istringstream table(channelstest::Slurp(channelstest::ScratchPath("heave.csv")));
  std::string line;
  ASSERT_TRUE(std::getline(table, line));
  EXPECT_EQ(line, "frame,time,box,water");
  std::vector<double> box, water;
  while (std::getline(table, line)) {
    double frame, time, b, w;
    char c1, c2, c3;
    std::istringstream row(line);
    ASSERT_TRUE(row >> frame >> c1 >> time >> c2 >> b >> c3 >> w) << line;
    box.push_back(b);
    water.push_back(w);
  }
  ASSERT_EQ(box.size(), 640u);
  // Past the first seconds, in which the box settles onto the waves.
  const size_t from = 100;
  const size_t n = box.size() - from;
  double mb = 0, mw = 0;
  for (size_t i = from; i < box.size(); ++i) mb += box[i] / n, mw += water[i] / n;
  double sbb = 0, sww = 0, sbw = 0, worst = 0;
  for (size_t i = from; i < box.size(); ++i) {
    sbb += (box[i] - mb) * (box[i] - mb);
    sww += (water[i] - mw) * (water[i] - mw);
    sbw += (box[i] - mb) * (water[i] - mw);
    worst = std::max(worst, std::fabs(box[i] - water[i]));
  }
  ASSERT_GT(sww, 0.0) << "the water moves";
  EXPECT_GT(std::sqrt(sww / n), 0.1) << "waves of some height";
  EXPECT_GT(sbw / std::sqrt(sbb * sww), 0.8) << "correlation of the box's and the water's heights";
  EXPECT_LT(worst, 1.0) << "the box never leaves the water nor sinks";

  const channelstest::Picture picture("heave.png");
  ASSERT_NE(picture.rgb, nullptr);
  EXPECT_EQ(picture.width, 800);
}
