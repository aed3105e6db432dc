// Pictures the scene host writes, read back by its tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <stb_image.h>

namespace scenetest {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row
  uint32_t At(int x, int y) const { return rgb[size_t(y) * width + x]; }
};

inline bool ReadPicture(const std::string& path, Picture& picture) {
  int channels = 0;
  unsigned char* data = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
  if (!data) return false;
  picture.rgb.clear();
  for (int i = 0; i < picture.width * picture.height; ++i)
    picture.rgb.push_back(uint32_t(data[3 * i]) << 16 | uint32_t(data[3 * i + 1]) << 8 | data[3 * i + 2]);
  stbi_image_free(data);
  return true;
}

}  // namespace scenetest
