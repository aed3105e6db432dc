// The surface demo scenes through the scene host: what they show and what they draw.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ScratchFolder.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs a scene under scenes/ with its outputs in the scratch folder; its standard output.
std::string Play(const std::string& name) {
  const std::string scene = std::string(std::getenv("CHANNELS_SOURCE_DIR")) + "/scenes/" + name + "/scene.txt";
  const std::string out = channelstest::ScratchPath("out.txt"), err = channelstest::ScratchPath("err.txt");
  const std::string command = "'" SCENEHOST_PATH "' run '" + scene + "' --out '" + channelstest::ScratchFolder() +
                              "' >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << Slurp(err);
  return Slurp(out);
}

using Picture = std::unique_ptr<stbi_uc, void (*)(void*)>;
Picture Load(const std::string& path, int& width, int& height) {
  int channels = 0;
  return Picture(stbi_load(path.c_str(), &width, &height, &channels, 3), stbi_image_free);
}

TEST(SurfaceScenes, TheCutLeavesTwoPiecesDrawnApart) {
  const std::string shown = Play("cut");
  EXPECT_EQ(shown, "faces float 48\nvolume float 6.690568\ncount float 2\n");
  int width = 0, height = 0;
  Picture rgb = Load(channelstest::ScratchPath("cut.png"), width, height);
  ASSERT_NE(rgb, nullptr);
  ASSERT_EQ(width, 480);
  ASSERT_EQ(height, 360);
  // Down the middle column: background, a piece, the gap, the other piece, background.
  const stbi_uc* background = rgb.get();
  int runs = 0;
  bool inside = false;
  for (int y = 0; y < height; ++y) {
    const stbi_uc* p = rgb.get() + (size_t(y) * width + width / 2) * 3;
    const bool lit = p[0] != background[0] || p[1] != background[1] || p[2] != background[2];
    if (lit && !inside) ++runs;
    inside = lit;
  }
  EXPECT_EQ(runs, 2);
}

TEST(SurfaceScenes, TheTurnedBoxIsMeasuredAndDrawn) {
  const std::string shown = Play("surfaces");
  EXPECT_EQ(shown.substr(0, shown.find("centre")), "faces float 48\nvolume float 2\n");
  EXPECT_NE(shown.find("size float 0\npicked float 0\n"), std::string::npos);
  int width = 0, height = 0;
  Picture rgb = Load(channelstest::ScratchPath("surfaces.png"), width, height);
  ASSERT_NE(rgb, nullptr);
  const stbi_uc* centre = rgb.get() + (size_t(height / 2) * width + width / 2) * 3;
  EXPECT_GT(centre[0], 64);  // the lit box covers the middle of the picture
}

}  // namespace
