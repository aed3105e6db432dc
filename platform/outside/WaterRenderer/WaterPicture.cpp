// The picture writer of the renderer stand-in, over stb's image writer and its small bitmap
// font.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "WaterRenderer.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

namespace {

constexpr int kMargin = 16;
constexpr int kTextScale = 2;
constexpr int kLine = 12 * kTextScale;  // the font's line height
constexpr int kFrameSide = 256;         // seas of about this size are shown pixel for pixel
constexpr SeaColour kBackground{24, 28, 34};
constexpr SeaColour kInk{232, 236, 240};

struct RampStop {
  float at;
  SeaColour colour;
};
constexpr RampStop kRamp[] = {
    {0.00f, {4, 14, 48}},     // deep water
    {0.35f, {16, 58, 128}},   // open sea blue
    {0.65f, {32, 128, 170}},  // turquoise
    {0.88f, {150, 205, 222}},
    {1.00f, {244, 249, 252}},  // crest
};

class Canvas {
 public:
  Canvas(int width, int height) : _width(width), _height(height), _rgb(size_t(width) * height * 3) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) Set(x, y, kBackground);
  }
  void Set(int x, int y, SeaColour c) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    unsigned char* p = &_rgb[(size_t(y) * _width + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  // One line of text, its top-left corner at (x, y).
  void Text(int x, int y, const std::string& text) {
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    std::vector<char> quads(text.size() * 300 + 1000);
    unsigned char colour[4] = {255, 255, 255, 255};
    int count = stb_easy_font_print(0, 0, line.data(), colour, quads.data(), static_cast<int>(quads.size()));
    // Every quad is an upright rectangle: four vertices of x, y, z and a colour.
    for (int q = 0; q < count; ++q) {
      const float* v = reinterpret_cast<const float*>(&quads[size_t(q) * 64]);
      int x0 = static_cast<int>(v[0]) * kTextScale, y0 = static_cast<int>(v[1]) * kTextScale;
      int x1 = static_cast<int>(v[8]) * kTextScale, y1 = static_cast<int>(v[9]) * kTextScale;
      for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) Set(x + px, y + py, kInk);
    }
  }
  bool Write(const std::string& path) const {
    return stbi_write_png(path.c_str(), _width, _height, 3, _rgb.data(), _width * 3) != 0;
  }

 private:
  int _width, _height;
  std::vector<unsigned char> _rgb;
};

int TextWidth(const std::string& text) {
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  return stb_easy_font_width(line.data()) * kTextScale;
}

std::string FrameLabel(const WaterBlockView& view, unsigned index) {
  char label[96];
  std::snprintf(label, sizeof(label), "key frame %u, t = %g s", index,
                view.k ? static_cast<double>(view.loopTime) * index / view.k : 0.0);
  return label;
}

}  // namespace

SeaColour SeaColourOf(uint16_t code) {
  const float t = code / 65535.0f;
  size_t i = 1;
  while (i + 1 < sizeof(kRamp) / sizeof(kRamp[0]) && t > kRamp[i].at) ++i;
  const RampStop& a = kRamp[i - 1];
  const RampStop& b = kRamp[i];
  const float f = (t - a.at) / (b.at - a.at);
  auto mix = [f](uint8_t from, uint8_t to) { return static_cast<uint8_t>(from + (to - from) * f + 0.5f); };
  return {mix(a.colour.r, b.colour.r), mix(a.colour.g, b.colour.g), mix(a.colour.b, b.colour.b)};
}

WaterPictureLayout LayoutWaterPicture(const WaterBlockView& view) {
  WaterPictureLayout layout;
  if (view.n == 0) return layout;
  const int n = static_cast<int>(view.n);
  layout.side = n < kFrameSide ? n * (kFrameSide / n) : n / ((n + kFrameSide * 2 - 1) / (kFrameSide * 2));
  layout.top = kMargin + kLine;
  const int frames = static_cast<int>(view.shown.size());
  for (int i = 0; i < frames; ++i) layout.left.push_back(kMargin + i * (layout.side + kMargin));
  layout.width = std::max(kMargin + frames * (layout.side + kMargin), TextWidth(WaterBlockSummary(view)) + 2 * kMargin);
  layout.height = layout.top + layout.side + kMargin / 2 + kLine + kMargin;
  return layout;
}

bool WriteWaterPicture(const std::string& path, const WaterBlockView& view) {
  const size_t count = size_t{view.n} * view.n;
  if (view.n == 0 || view.n > 65535 || view.shown.empty() || view.shown.size() != view.shownFrames.size())
    return false;
  for (const auto& frame : view.shown)
    if (frame.size() != count) return false;
  const WaterPictureLayout layout = LayoutWaterPicture(view);
  Canvas canvas(layout.width, layout.height);
  for (size_t f = 0; f < view.shown.size(); ++f) {
    canvas.Text(layout.left[f], kMargin, FrameLabel(view, view.shownFrames[f]));
    // Nearest sample: a small sea in blocks, a large one thinned.
    for (int y = 0; y < layout.side; ++y)
      for (int x = 0; x < layout.side; ++x) {
        size_t sx = size_t(x) * view.n / layout.side, sy = size_t(y) * view.n / layout.side;
        canvas.Set(layout.left[f] + x, layout.top + y, SeaColourOf(view.shown[f][sy * view.n + sx]));
      }
  }
  canvas.Text(kMargin, layout.top + layout.side + kMargin / 2, WaterBlockSummary(view));
  return canvas.Write(path);
}
