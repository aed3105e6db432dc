// The toolkit's demo scene played through the scene host.
#include <gtest/gtest.h>

#include "ScenePictures.h"

TEST(ThrongKitDemoScene, BuildsBothFieldsFromThePicture) {
  const std::string out = channelstest::PlayScene(SCENEHOST_PATH, "throngkit/scene.txt");
  EXPECT_EQ(out, "ground name \"ground\"\nwalls name \"walls\"\nground float 0\n");
}
