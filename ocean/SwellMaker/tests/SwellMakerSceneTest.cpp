// The ocean demo scene through the scene host: the generator and the water renderer stand-in
// as plug-ins, the host waiting for the first block, and the picture and summary written.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "ScenePictures.h"
#include "WaterRenderer.h"

namespace {

uint32_t Packed(SeaColour c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

}  // namespace

TEST(SwellMakerScene, TheDemoSceneDrawsFourKeyFramesInSeaColoursWithItsSummary) {
  EXPECT_EQ(channelstest::PlayScene(SCENEHOST_PATH, "ocean/scene.txt"), "water float 1\n");
  EXPECT_EQ(channelstest::Slurp(channelstest::ScratchPath("ocean.txt")),
            "SwellMaker block: 256 x 256, 16 key frames, height codes 0 to 65535\n");

  const channelstest::Picture picture("ocean.png");
  ASSERT_NE(picture.rgb, nullptr) << stbi_failure_reason();
  const int width = picture.width, height = picture.height;

  // Where the frames stand for this block.
  WaterBlockView view;
  view.n = 256;
  view.k = 16;
  view.maxCode = 65535;
  view.shownFrames = {0, 4, 8, 12};
  view.shown.assign(4, std::vector<uint16_t>(256 * 256));
  const WaterPictureLayout layout = LayoutWaterPicture(view);
  ASSERT_EQ(width, layout.width);
  ASSERT_EQ(height, layout.height);
  EXPECT_EQ(layout.side, 256);
  ASSERT_EQ(layout.left.size(), 4u);
  EXPECT_GE(width, 4 * 256);

  std::set<uint32_t> ramp;
  for (uint32_t code = 0; code <= 65535; ++code) ramp.insert(Packed(SeaColourOf(static_cast<uint16_t>(code))));
  std::vector<std::vector<uint32_t>> frames(4);
  for (size_t f = 0; f < 4; ++f) {
    std::set<uint32_t> seen;
    for (int y = 0; y < layout.side; ++y)
      for (int x = 0; x < layout.side; ++x) {
        const uint32_t colour = picture.Rgb(layout.left[f] + x, layout.top + y);
        frames[f].push_back(colour);
        seen.insert(colour);
      }
    size_t off = 0;
    for (uint32_t colour : seen) off += ramp.count(colour) ? 0 : 1;
    EXPECT_EQ(off, 0u) << "frame " << f << ": colours off the ramp";
    EXPECT_GT(seen.size(), 50u) << "frame " << f << " is nearly flat";
  }
  for (size_t a = 0; a < 4; ++a)
    for (size_t b = a + 1; b < 4; ++b) EXPECT_NE(frames[a], frames[b]) << "frames " << a << " and " << b;

  // The ends of the ramp: deep water dark blue, crests near white.
  const SeaColour deep = SeaColourOf(0), crest = SeaColourOf(65535);
  EXPECT_GT(deep.b, deep.r);
  EXPECT_GT(deep.b, deep.g);
  EXPECT_LT(deep.r + deep.g + deep.b, 120);
  EXPECT_GT(crest.r, 230);
  EXPECT_GT(crest.g, 230);
  EXPECT_GT(crest.b, 230);
  // The label row and the summary line hold ink: the picture says what it shows.
  auto inked = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < width; ++x) {
        const stbi_uc* p = picture.At(x, y);
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) return true;
      }
    return false;
  };
  EXPECT_TRUE(inked(0, layout.top));
  EXPECT_TRUE(inked(layout.top + layout.side, height));
}
