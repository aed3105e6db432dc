// Playing a demo scene through the scene host with its outputs in the test's scratch folder,
// and reading the PNG pictures it writes. Include in one source file of a test program only:
// it holds the image decoder (the program needs stb's include path).
#pragma once
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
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

namespace channelstest {

inline std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs scenes/RELATIVE with the scene host; its standard output. A failed run fails the test.
inline std::string PlayScene(const std::string& sceneHost, const std::string& relative) {
  const std::string scene = std::string(std::getenv("CHANNELS_SOURCE_DIR")) + "/scenes/" + relative;
  const std::string out = ScratchPath("out.txt"), err = ScratchPath("err.txt");
  const std::string command =
      "'" + sceneHost + "' run '" + scene + "' --out '" + ScratchFolder() + "' >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << Slurp(err);
  return Slurp(out);
}

// A picture of the scratch folder (NAME relative to it) as RGB bytes; rgb is null when it
// cannot be read.
struct Picture {
  explicit Picture(const std::string& name) {
    int channels = 0;
    rgb.reset(stbi_load(ScratchPath(name).c_str(), &width, &height, &channels, 3));
  }
  const stbi_uc* At(int x, int y) const { return rgb.get() + (size_t(y) * width + x) * 3; }
  // The pixel as 0xRRGGBB.
  uint32_t Rgb(int x, int y) const {
    const stbi_uc* p = At(x, y);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  bool Is(int x, int y, stbi_uc r, stbi_uc g, stbi_uc b) const {
    const stbi_uc* p = At(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
  }
  std::unique_ptr<stbi_uc, void (*)(void*)> rgb{nullptr, stbi_image_free};
  int width = 0, height = 0;
};

}  // namespace channelstest
