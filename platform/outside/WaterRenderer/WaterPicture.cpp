// The picture writer of the renderer stand-in, over stb's image writer.
#include <vector>

#include "WaterRenderer.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

bool WriteWaterPicture(const std::string& path, const WaterBlockView& view) {
  size_t count = size_t{view.n} * view.n;
  if (view.n == 0 || view.frame0.size() != count || view.n > 65535) return false;
  std::vector<unsigned char> grey(count);
  for (size_t i = 0; i < count; ++i) grey[i] = static_cast<unsigned char>(view.frame0[i] / 257u);
  int side = static_cast<int>(view.n);
  return stbi_write_png(path.c_str(), side, side, 1, grey.data(), side) != 0;
}
