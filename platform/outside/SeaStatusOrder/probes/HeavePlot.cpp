/*
 * Records the height of a box and of the water under it, one sample per call, until the wanted
 * number of frames is reached. Write then saves the samples once, as a picture through
 * WriteHeavePicture and as a table through HeaveTable. The water height and time come from the
 * shared CTidewellData state, so the samples reflect whatever the sea channel last set there.
 */
#include "HeavePlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CTidewellData.h"
#include "Defines/FloatToInt.h"
#include "SeaCanvas.h"
#include "SeaStateChannel.h"

CHANNEL_PLUGIN_ENTRY(Daz_HeavePlot, Daz_HeavePlot::kTypeName, Daz_HeavePlot::kType, HostTypes::Value)

namespace {

// More frames than this are not kept: a plot of a day at 60 frames a second.
const int kMaxFrames = 5184000;

constexpr SeaColour kBackground{250, 250, 248};
constexpr SeaColour kAxis{90, 90, 96};
constexpr SeaColour kGrid{222, 222, 226};
constexpr SeaColour kWater{30, 100, 200};
constexpr SeaColour kBox{230, 120, 20};
constexpr int kWidth = 800, kHeight = 400, kMargin = 48;

}  // namespace

std::string HeaveTable(const std::vector<HeaveSample>& samples) {
  std::string table = "frame,time,box,water\n";
  char line[128];
  for (size_t i = 0; i < samples.size(); ++i) {
    // A row looks like "0,0.0167,1.25000,1.20000": the index counts samples from 0, and the time
    // is the ocean clock.
    std::snprintf(line, sizeof(line), "%zu,%.4f,%.5f,%.5f\n", i, samples[i].time, static_cast<double>(samples[i].box),
                  static_cast<double>(samples[i].water));
    table += line;
  }
  return table;
}

bool WriteHeavePicture(const std::string& path, const std::vector<HeaveSample>& samples) {
  if (samples.empty()) return false;
  // Both curves share one height scale, so the range is taken over box and water together.
  float low = samples[0].box, high = low;
  for (const HeaveSample& s : samples) {
    low = std::min({low, s.box, s.water});
    high = std::max({high, s.box, s.water});
  }
  if (!std::isfinite(low) || !std::isfinite(high)) return false;
  // The padding keeps a motionless plot from dividing by zero in py: heights all at 1 m are shown
  // from 0.95 to 1.05. A range of 0 to 2 becomes -0.2 to 2.2.
  const float pad = std::max((high - low) * 0.1f, 0.05f);
  low -= pad, high += pad;
  SeaCanvas canvas(kWidth, kHeight, kBackground);
  const int left = kMargin, right = kWidth - kMargin / 2, top = kMargin, bottom = kHeight - kMargin;
  auto px = [&](size_t i) {
    // Spreads the samples over pixels 48 to 776: three of them land at 48, 412 and 776. A single
    // sample would divide by zero, so it sits at the left edge.
    return left + static_cast<int>(samples.size() > 1 ? (right - left) * static_cast<double>(i) / (samples.size() - 1) : 0);
  };
  // Pixel rows grow downwards, so the lowest height maps to bottom, 352, and the highest to top,
  // 48.
  auto py = [&](float h) { return bottom - static_cast<int>(std::lround((bottom - top) * (h - low) / (high - low))); };
  for (int g = 0; g <= 4; ++g) {
    // Five grid lines, at rows 48, 124, 200, 276 and 352.
    const int y = top + (bottom - top) * g / 4;
    canvas.Line(left, y, right, y, kGrid);
  }
  canvas.Line(left, top, left, bottom, kAxis);
  canvas.Line(left, bottom, right, bottom, kAxis);
  // Starts at 1 because each segment joins a sample to the one before it; the box is drawn second
  // and covers the water where they meet.
  for (size_t i = 1; i < samples.size(); ++i) {
    canvas.Line(px(i - 1), py(samples[i - 1].water), px(i), py(samples[i].water), kWater);
    canvas.Line(px(i - 1), py(samples[i - 1].box), px(i), py(samples[i].box), kBox);
  }
  char label[96];
  std::snprintf(label, sizeof(label), "heave: box (orange) and water (blue), %.2f to %.2f m", static_cast<double>(low),
                static_cast<double>(high));
  canvas.Text(left, (kMargin - SeaCanvas::kLine) / 2, label, kAxis);
  std::snprintf(label, sizeof(label), "%zu frames, t = %.2f to %.2f s", samples.size(), samples.front().time,
                samples.back().time);
  canvas.Text(left, bottom + (kMargin - SeaCanvas::kLine) / 2, label, kAxis);
  return canvas.Write(path);
}

Daz_HeavePlot::Daz_HeavePlot() {
  SetChannelName("Heave Plot");
  CE_SetSelf(this);
  SetChildCreationCount(0);
  // The creation order gives the link numbers that kMotion, kSea, kFrames, kPicture and kTable
  // stand for.
  CreateMatrixLink("Motion");
  CreateLink(Daz_SeaState::kType, Daz_SeaState::kTypeName, "Sea State", 1, false);
  CreateValueLink("Frames");
  CreateStringLink("Picture file");
  CreateStringLink("Table file");
}

void Daz_HeavePlot::CallChannel() {
  float frames = 0;
  CE_GetValue(frames, kFrames);
  // NaN is sorted out first and the rest clamped before the conversion. A count of 0 makes the
  // next line return on each call, so nothing is sampled or written.
  const int wanted = std::isnan(frames) ? 0 : CoreFramework::FloatToInt(std::min(std::max(frames, 0.0f), float(kMaxFrames)));
  if (_written || static_cast<int>(_samples.size()) >= wanted) return;
  R3o_Channel* sea = GetChild(kSea);
  ChannelType* type = sea ? sea->GetChannelType() : nullptr;
  // A channel of another type is refused by its type id before its value is read as the "has a
  // block" flag.
  if (!type || type->typeGuid != Daz_SeaState::kType) return;
  auto* state = dynamic_cast<Daz_FloatChannel*>(sea);
  D3DXMATRIX m;
  // Not yet a block: nothing to plot against.
  if (!state || !CE_GetMatrix(m, kMotion) || !(state->GetFloat() >= 1.0f)) return;
  const float x = m.m[3][0], y = m.m[3][1], z = m.m[3][2];
  // The water is read at the box's own x and z, so a drifting box is compared with the surface
  // beneath it.
  _samples.push_back({CTidewellData::GetTime(), y, CTidewellData::GetHeight(x, z)});
  // The value is the number of samples so far; the frame limit is well below 2^24, so a float
  // holds it exactly.
  SetFloat(static_cast<float>(_samples.size()));
  if (static_cast<int>(_samples.size()) == wanted) Write();
}

void Daz_HeavePlot::Write() {
  // Set before the files are tried, so a failed write is reported once and not repeated each
  // frame.
  _written = true;
  std::string picture, table;
  if (CE_CopyString(picture, kPicture) && !picture.empty() && !WriteHeavePicture(picture, _samples))
    ShowDebugMessage(FormatString("Heave Plot: cannot write '%s'.", picture.c_str()), 1);
  // The table does not depend on the picture: it is still written when the picture failed or had
  // no path.
  if (!CE_CopyString(table, kTable) || table.empty()) return;
  const std::string text = HeaveTable(_samples);
  FILE* file = std::fopen(table.c_str(), "w");
  bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Buffered text may reach the disk only at closing, so a failing fclose counts as a failed write
  // too.
  if (file && std::fclose(file) != 0) ok = false;
  if (!ok) ShowDebugMessage(FormatString("Heave Plot: cannot write '%s'.", table.c_str()), 1);
}
