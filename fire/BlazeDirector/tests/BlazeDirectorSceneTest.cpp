// The fire road through the scene host: the demo floor fitted with spheres, set on fire in
// the middle, burning outward frame by frame.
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

// Pixels whose green beats their red: vertices of spheres that have used most of their fuel.
int SpentPixels(const std::string& path) {
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> rgb(stbi_load(path.c_str(), &width, &height, &channels, 3),
                                                stbi_image_free);
  if (!rgb) return -1;
  int spent = 0;
  for (int i = 0; i < width * height; ++i) spent += rgb.get()[3 * i + 1] > rgb.get()[3 * i];
  return spent;
}

}  // namespace

TEST(BlazeDirectorScene, TheFloorBurnsOutwardFromItsCentre) {
  std::string dir = channelstest::ScratchPath("out");
  std::string scene = std::string(std::getenv("CHANNELS_SOURCE_DIR")) + "/scenes/fire/scene.txt";
  std::string command = "'" SCENEHOST_PATH "' run '" + scene + "' --out '" + dir + "' >'" +
                        channelstest::ScratchPath("out.txt") + "' 2>'" + channelstest::ScratchPath("err.txt") + "'";
  int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  ASSERT_EQ(WEXITSTATUS(raw), 0) << Slurp(channelstest::ScratchPath("err.txt"));
  const std::string out = Slurp(channelstest::ScratchPath("out.txt"));
  EXPECT_NE(out.find("create float 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("spheres float 441\n"), std::string::npos) << out;
  int previous = 0;
  for (int frame : {20, 40, 60, 80, 100}) {
    const int spent = SpentPixels(dir + "/fire-" + std::to_string(frame) + ".png");
    EXPECT_GT(spent, previous) << frame;
    previous = spent;
  }
}
