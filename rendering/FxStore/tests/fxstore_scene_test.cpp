// The effects demo scene played by its play script, which runs it from a folder holding the
// effect text: the commands' results, the counts of the holder's repetitions and passes, and
// the billboards drawn six times a frame in the picture.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "ScenePictures.h"

TEST(EffectsScene, BillboardsDrawnThroughTwoPassesThreeTimesAFrame) {
  const std::string play = std::string(std::getenv("CHANNELS_SOURCE_DIR")) + "/scenes/effects/play";
  const std::string out = channelstest::ScratchPath("out.txt"), err = channelstest::ScratchPath("err.txt");
  const std::string command = "'" + play + "' '" SCENEHOST_PATH "' '" + channelstest::ScratchFolder() + "' >'" + out +
                              "' 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << channelstest::Slurp(err);
  EXPECT_EQ(channelstest::Slurp(out),
            "create float 0\n"
            "setstrength float 0\n"
            "settint float 0\n"
            "caller float 6\n"
            "draws float 12\n"
            "loopindex float 2\n"
            "layout float 6\n"
            "picture: " + channelstest::ScratchFolder() + "/effects.png\n");

  channelstest::Picture picture("effects.png");
  ASSERT_NE(picture.rgb, nullptr);
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 240);
  EXPECT_TRUE(picture.Is(2, 2, 20, 20, 30));
  // The white quad shows the picture's white and orange texels nearly unblended: at half
  // alpha, only six draws over the background come this close.
  int white = 0, orange = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const stbi_uc* p = picture.At(x, y);
      if (p[0] >= 245 && p[1] >= 245 && p[2] >= 245) ++white;
      if (p[0] >= 245 && p[1] >= 160 && p[1] <= 175 && p[2] >= 35 && p[2] <= 50) ++orange;
    }
  EXPECT_GT(white, 1000);
  EXPECT_GT(orange, 1000);
}
