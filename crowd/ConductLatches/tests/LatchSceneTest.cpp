// The behaviour library's demo scene through the scene host, which loads the library and the
// crowd toolkit from the plug-in folder: the footprints drawn by the library are rendered by the
// toolkit channel.
#include "ScenePictures.h"

TEST(LatchScene, TheRingsFootprintsAreDrawn) {
  const std::string shown = channelstest::PlayScene(SCENEHOST_PATH, "latches/scene.txt");
  EXPECT_EQ(shown, "ring name \"ring\"\n");
  channelstest::Picture picture("latches.png");
  ASSERT_NE(picture.rgb, nullptr);
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 480);
  // Cyan footprints all round the ring, none in its middle.
  int quadrant[4] = {};
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const stbi_uc* p = picture.At(x, y);
      if (p[0] < 80 && p[1] > 120 && p[2] > 120) ++quadrant[(x < 320 ? 0 : 1) + (y < 240 ? 0 : 2)];
    }
  for (int q = 0; q < 4; ++q) EXPECT_GT(quadrant[q], 400) << q;
  EXPECT_TRUE(picture.Is(320, 240, 20, 24, 32));
}
