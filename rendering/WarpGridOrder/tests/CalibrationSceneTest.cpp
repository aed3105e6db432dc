// The calibration demo scene through the scene host: what its three commands print.
#include <sstream>

#include "ScenePictures.h"

TEST(CalibrationScene, TheCommandsPlaceSpanAndSearch) {
  const std::string shown = channelstest::PlayScene(SCENEHOST_PATH, "calibration/scene.txt");
  auto value = [&](const std::string& head) {
    const size_t at = shown.find(head + " ");
    EXPECT_NE(at, std::string::npos) << head;
    std::istringstream in(at == std::string::npos ? "" : shown.substr(at + head.size() + 1));
    float x = 0;
    in >> x;
    return x;
  };
  // The two placements mirror each other; the eye spans both images.
  EXPECT_FLOAT_EQ(value("convertAPosition vector"), -value("convertBPosition vector"));
  EXPECT_NEAR(value("convertACameraLookAt vector"), 0.0f, 1e-6);
  EXPECT_NEAR(value("eyeLookAt vector"), 0.0f, 0.01f);
  EXPECT_GT(value("eyeFov vector"), 50.0f);
  EXPECT_EQ(value("projector float"), 1.0f);
  // The search moved only the selected keystone and distance, and read all eight shifts.
  EXPECT_EQ(value("pLookatAngX float"), -20.0f);
  EXPECT_NE(value("pKeystone float"), 4.0f);
  EXPECT_EQ(value("shiftIndex float"), 7.0f);
}
