// The ocean demo scene through the scene host: the generator and the water renderer stand-in
// as plug-ins, the host waiting for the first block, and the picture and summary written.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ScratchFolder.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

uint32_t BigEndian(const std::string& bytes, size_t at) {
  return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
         (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

}  // namespace

TEST(SwellMakerScene, TheDemoSceneWritesKeyFrameZeroAndItsSummary) {
  // The output folder does not exist yet: the scene host makes it.
  std::string dir = channelstest::ScratchPath("out");
  std::string scene = std::string(std::getenv("CHANNELS_SOURCE_DIR")) + "/scenes/ocean/scene.txt";
  std::string command = "'" SCENEHOST_PATH "' run '" + scene + "' --out '" + dir + "' >'" +
                        channelstest::ScratchPath("out.txt") + "' 2>'" + channelstest::ScratchPath("err.txt") + "'";
  int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << Slurp(channelstest::ScratchPath("err.txt"));
  EXPECT_EQ(Slurp(channelstest::ScratchPath("out.txt")), "water float 1\n");
  EXPECT_EQ(Slurp(dir + "/ocean-frame0.txt"), "SwellMaker block: 64 x 64, 16 key frames, height codes 0 to 65535\n");

  // A greyscale PNG of 64 x 64 samples.
  std::string png = Slurp(dir + "/ocean-frame0.png");
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(BigEndian(png, 16), 64u);
  EXPECT_EQ(BigEndian(png, 20), 64u);
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 0);  // greyscale
}
