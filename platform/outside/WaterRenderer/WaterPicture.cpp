// The picture writer of the renderer stand-in.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "WaterRenderer.h"

namespace {

constexpr int kMargin = 16;
constexpr int kLine = SeaCanvas::kLine;
constexpr int kFrameSide = 256;         // seas of about this size are shown pixel for pixel
constexpr SeaColour kBackground{24, 28, 34};
constexpr SeaColour kInk{232, 236, 240};

struct RampStop {
  float at;
  SeaColour colour;
};
// The stops must rise strictly from 0 to 1: SeaColourOf searches them in order and divides by the
// gap between neighbours.
constexpr RampStop kRamp[] = {
    {0.00f, {4, 14, 48}},     // deep water
    {0.35f, {16, 58, 128}},   // open sea blue
    {0.65f, {32, 128, 170}},  // turquoise
    {0.88f, {150, 205, 222}},
    {1.00f, {244, 249, 252}},  // crest
};

std::string FrameLabel(const WaterBlockView& view, unsigned index) {
  char label[96];
  // The loop time is shared evenly among the key frames: frame 2 of 8 in a 4 second loop is at 1
  // s. Without key frames the time is 0, which avoids a division by zero.
  std::snprintf(label, sizeof(label), "key frame %u, t = %g s", index,
                view.k ? static_cast<double>(view.loopTime) * index / view.k : 0.0);
  return label;
}

}  // namespace

SeaColour SeaColourOf(uint16_t code) {
  const float t = code / 65535.0f;
  // Starts at 1 and stops at the last entry, so both neighbours exist for every code.
  size_t i = 1;
  while (i + 1 < sizeof(kRamp) / sizeof(kRamp[0]) && t > kRamp[i].at) ++i;
  const RampStop& a = kRamp[i - 1];
  const RampStop& b = kRamp[i];
  const float f = (t - a.at) / (b.at - a.at);
  // Adding 0.5 before the cut rounds to the nearest level. Code 32768 lies halfway between the
  // stops at 0.35 and 0.65 and gives (24, 93, 149).
  auto mix = [f](uint8_t from, uint8_t to) { return static_cast<uint8_t>(from + (to - from) * f + 0.5f); };
  return {mix(a.colour.r, b.colour.r), mix(a.colour.g, b.colour.g), mix(a.colour.b, b.colour.b)};
}

WaterPictureLayout LayoutWaterPicture(const WaterBlockView& view) {
  WaterPictureLayout layout;
  if (view.n == 0) return layout;
  const int n = static_cast<int>(view.n);
  // Whole factors only. A side of 100 is doubled to 200 and 200 stays as it is; 1024 is halved to
  // 512, and 513 is also divided by 2, giving 256. No frame is wider than 512 pixels.
  layout.side = n < kFrameSide ? n * (kFrameSide / n) : n / ((n + kFrameSide * 2 - 1) / (kFrameSide * 2));
  layout.top = kMargin + kLine;
  const int frames = static_cast<int>(view.shown.size());
  for (int i = 0; i < frames; ++i) layout.left.push_back(kMargin + i * (layout.side + kMargin));
  // The summary can be wider than a few small frames, so the wider of the two decides.
  layout.width = std::max(kMargin + frames * (layout.side + kMargin), SeaCanvas::TextWidth(WaterBlockSummary(view)) + 2 * kMargin);
  layout.height = layout.top + layout.side + kMargin / 2 + kLine + kMargin;
  return layout;
}

bool WriteWaterPicture(const std::string& path, const WaterBlockView& view) {
  const size_t count = size_t{view.n} * view.n;
  // The frames and their numbers are paired by index, and each frame must hold exactly n * n
  // codes, or the sampling below would read past its end.
  if (view.n == 0 || view.n > 65535 || view.shown.empty() || view.shown.size() != view.shownFrames.size())
    return false;
  for (const auto& frame : view.shown)
    if (frame.size() != count) return false;
  const WaterPictureLayout layout = LayoutWaterPicture(view);
  SeaCanvas canvas(layout.width, layout.height, kBackground);
  for (size_t f = 0; f < view.shown.size(); ++f) {
    canvas.Text(layout.left[f], kMargin, FrameLabel(view, view.shownFrames[f]), kInk);
    // Nearest sample: a small sea in blocks, a large one thinned.
    for (int y = 0; y < layout.side; ++y)
      for (int x = 0; x < layout.side; ++x) {
        // Multiplying before dividing keeps the fraction. As x stays below the side, the result
        // stays below n: with n = 100 and a side of 200, x = 199 reads column 99.
        size_t sx = size_t(x) * view.n / layout.side, sy = size_t(y) * view.n / layout.side;
        canvas.Set(layout.left[f] + x, layout.top + y, SeaColourOf(view.shown[f][sy * view.n + sx]));
      }
  }
  canvas.Text(kMargin, layout.top + layout.side + kMargin / 2, WaterBlockSummary(view), kInk);
  return canvas.Write(path);
}
