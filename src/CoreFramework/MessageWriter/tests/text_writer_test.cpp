// The 3D text writer, read back from the software device's text log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include "3DTextWriter.h"
#include "d3d9software.h"

namespace {

using d3d9::SoftwareDevice;
using d3d9::TextCall;

// Drives a text writer on a software device that logs sprite and text calls, then checks return
// codes, the stored font description, the boxes and the order of the calls. The fixture supplies a
// fresh device and a writer that has a font description but no device yet. A test sets its own
// font if it needs one, then calls Restore, and only then can text be measured or drawn. The pixel
// test at the end reads rendered glyphs instead of the log.
class TextWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = SoftwareDevice::Create();
    writer = C3DTextWriter::Create(nullptr);
    ASSERT_EQ(writer->MakeFont(nullptr), 0);
  }
  void TearDown() override {
    // The writer goes first, so that a count of zero from Release shows that nothing it made still
    // holds the device.
    C3DTextWriter::Destroy(writer);
    EXPECT_EQ(device->Release(), 0u);
  }
  // The box of the last text drawn (not measured).
  RECT LastDrawnBox() const {
    // Searches from the newest call back, because a draw is logged after its measuring call and,
    // when the writer opened the batch itself, is followed by a SpriteEnd.
    for (auto it = device->TextCalls().rbegin(); it != device->TextCalls().rend(); ++it)
      if (it->kind == TextCall::DrawText && !(it->flags & DT_CALCRECT)) return it->rect;
    ADD_FAILURE() << "nothing drawn";
    return RECT{};
  }
  SoftwareDevice* device = nullptr;
  C3DTextWriter* writer = nullptr;
};

TEST_F(TextWriterTest, DefaultFontWithoutADevice) {
  const LOGFONTA& d = writer->GetDescription();
  EXPECT_EQ(d.lfHeight, -12);
  EXPECT_EQ(d.lfWidth, 0);
  EXPECT_EQ(d.lfWeight, 400);
  EXPECT_EQ(d.lfCharSet, 0);
  EXPECT_EQ(d.lfOutPrecision, 1);
  EXPECT_EQ(d.lfClipPrecision, 2);
  EXPECT_EQ(d.lfQuality, 1);
  EXPECT_EQ(d.lfPitchAndFamily, 0x31);
  EXPECT_STREQ(d.lfFaceName, "Fixedsys");
  EXPECT_EQ(writer->GetLineHeight(), 12);
  writer->DrawTextAt("hello", 10, 10, 0xFFFFFFFFu, 0, 0, 0);
  EXPECT_EQ(writer->GetTextWidth("hello"), -1);
  EXPECT_TRUE(device->TextCalls().empty());

  ASSERT_EQ(writer->Restore(device), 0);
  ASSERT_TRUE(writer->IsRestored());
  EXPECT_NE(writer->GetFont(), nullptr);
  EXPECT_EQ(writer->GetTextWidth("hello"), 5 * 7);  // 3/5 of 12, truncated
}

TEST_F(TextWriterTest, BoxesAlignOnTheAnchor) {
  ASSERT_EQ(writer->SetFont("Mono", 0, 20, 400, 11, 0, 0, 0), 0);
  ASSERT_EQ(writer->Restore(device), 0);
  // x and y are the anchor, and format says which edge or middle of the box lies on it. A width or
  // height of 0 is replaced by the measured size, each on its own. With 11 by 20 characters, "abc"
  // right-aligned at 790 starts at 790 - 33 = 757; the vertical centre case measures 11 across but
  // keeps its height of 30, so its top is 100 - 15 = 85.
  struct Case {
    const char* what;
    const char* text;
    int x, y;
    uint32_t format;
    int width, height;
    RECT box;
  } cases[] = {
      {"right", "abc", 790, 5, DT_RIGHT, 0, 0, {757, 5, 790, 25}},
      {"odd width centred", "a", 100, 5, DT_CENTER, 0, 0, {95, 5, 106, 25}},
      {"fixed width centred", "abc", 300, 5, DT_CENTER, 200, 0, {200, 5, 400, 25}},
      {"vertical centre", "a", 10, 100, DT_VCENTER, 0, 30, {10, 85, 21, 115}},
      {"bottom", "a", 10, 100, DT_BOTTOM, 0, 30, {10, 70, 21, 100}},
      {"two lines", "ab\nabcd", 0, 0, DT_LEFT, 0, 0, {0, 0, 44, 40}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    writer->DrawTextAt(k.text, k.x, k.y, 0xFF00FF00u, k.format, k.width, k.height);
    RECT drawn = LastDrawnBox();
    // Half of an odd width is truncated: 11 / 2 = 5 puts the centred "a" at 95 to 106.
    EXPECT_EQ(drawn.left, k.box.left);
    EXPECT_EQ(drawn.top, k.box.top);
    EXPECT_EQ(drawn.right, k.box.right);
    EXPECT_EQ(drawn.bottom, k.box.bottom);
    EXPECT_EQ(device->TextCalls().back().kind, TextCall::SpriteEnd);
    RECT calc{};
    writer->CalcTextRect(k.text, k.x, k.y, k.format, k.width, k.height, calc);
    EXPECT_EQ(calc.left, drawn.left);
    EXPECT_EQ(calc.top, drawn.top);
    EXPECT_EQ(calc.right, drawn.right);
    EXPECT_EQ(calc.bottom, drawn.bottom);
  }
}

TEST_F(TextWriterTest, OnlyCalcTextRectMeasuresWithWordBreaks) {
  ASSERT_EQ(writer->Restore(device), 0);
  RECT box{};
  // A zero-width box puts each word on its own line.
  writer->CalcTextRect("one two three", 0, 0, DT_WORDBREAK, 0, 0, box);
  EXPECT_EQ(box.bottom, 36);
  EXPECT_EQ(box.right, 5 * 7);
  device->ClearTextCalls();
  writer->DrawTextAt("one two three", 0, 0, 0xFFFFFFFFu, DT_WORDBREAK, 0, 0);
  // Batch begin, measure, draw, batch end. The measure carries DT_CALCRECT without the word
  // breaks, so it sees a single line and the draw gets a box 12 high, not 36.
  ASSERT_EQ(device->TextCalls().size(), 4u);
  EXPECT_EQ(device->TextCalls()[1].flags, DT_CALCRECT);
  EXPECT_EQ(device->TextCalls()[2].flags, DT_WORDBREAK);
  EXPECT_EQ(device->TextCalls()[2].rect.bottom, 12);
}

TEST_F(TextWriterTest, BatchIsOpenedOnlyWhenNoneIsOpen) {
  ASSERT_EQ(writer->Restore(device), 0);
  writer->DrawTextAt("x", 1, 2, 0x80FF0000u, 0, 0, 0);
  // A reference to the device's live log, so the checks further down see what is logged after each
  // ClearTextCalls.
  const auto& calls = device->TextCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].kind, TextCall::SpriteBegin);
  EXPECT_EQ(calls[0].flags, 0x30u);
  EXPECT_EQ(calls[1].kind, TextCall::DrawText);
  EXPECT_EQ(calls[1].flags, DT_CALCRECT);
  EXPECT_EQ(calls[2].kind, TextCall::DrawText);
  EXPECT_EQ(calls[2].text, "x");
  EXPECT_EQ(calls[2].colour, 0x80FF0000u);
  EXPECT_EQ(calls[2].sprite, writer->GetSprite());
  EXPECT_TRUE(calls[2].batchOpen);
  EXPECT_EQ(calls[3].kind, TextCall::SpriteEnd);
  EXPECT_EQ(calls[3].result, D3D_OK);
  EXPECT_FALSE(writer->SpriteOpen());

  writer->BeginSprite();
  device->ClearTextCalls();
  writer->DrawTextAt("x", 1, 2, 0xFFFFFFFFu, 0, 0, 0);
  RECT box{};
  writer->CalcTextRect("x", 1, 2, 0, 0, 0, box);
  // The draw logs a measure and an output, CalcTextRect one measure; the caller's batch is reused
  // and left open.
  ASSERT_EQ(calls.size(), 3u);
  for (const TextCall& c : calls) EXPECT_EQ(c.kind, TextCall::DrawText);
  EXPECT_TRUE(writer->SpriteOpen());
  // Measuring a width never opens a batch.
  writer->EndSprite();
  device->ClearTextCalls();
  EXPECT_EQ(writer->GetTextWidth("xy"), 14);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].batchOpen);
}

TEST_F(TextWriterTest, FontFailures) {
  EXPECT_EQ(writer->SetFont(nullptr, 0, 12, 400, 0, 0, 0, 0), 3);
  ASSERT_EQ(writer->Restore(device), 0);
  ID3DXFont* font = writer->GetFont();
  ASSERT_NE(font, nullptr);
  // A refused sprite keeps the old font.
  device->FailCreation(E_OUTOFMEMORY, 0);
  // The 0 makes the very next creation fail, and the sprite is created before the font, so the old
  // font is left alone. The new description is already stored, hence the line height of 16.
  EXPECT_EQ(writer->SetFont("Mono", 0, 16, 400, 0, 0, 0, 0), 103);
  EXPECT_EQ(writer->GetSprite(), nullptr);
  EXPECT_EQ(writer->GetFont(), font);
  EXPECT_EQ(writer->GetLineHeight(), 16);
  // A refused font leaves none.
  device->FailCreation(E_OUTOFMEMORY, 1);
  // With 1, one creation succeeds first: the sprite is made, then the font fails with the old one
  // already gone.
  EXPECT_EQ(writer->MakeFont(nullptr), 103);
  EXPECT_NE(writer->GetSprite(), nullptr);
  EXPECT_EQ(writer->GetFont(), nullptr);
  // A restore whose font fails still restores; the writer draws nothing.
  device->FailCreation(E_OUTOFMEMORY, 1);
  // The writer counts as restored although it has no font, so IsRestored does not promise that
  // text will appear.
  EXPECT_EQ(writer->Restore(device), 0);
  EXPECT_TRUE(writer->IsRestored());
  EXPECT_EQ(writer->GetTextWidth("a"), -1);
}

TEST_F(TextWriterTest, FontIsMadeWithTheDescriptionsArguments) {
  // SetFont before Restore only stores the description, which is why exactly one font creation is
  // logged below.
  ASSERT_EQ(writer->SetFont("Mono", 0x22, 18, 700, 9, 1, 1, 1), 0);
  ASSERT_EQ(writer->Restore(device), 0);
  ASSERT_EQ(device->FontCreations().size(), 1u);
  const d3d9::FontCreation& f = device->FontCreations()[0];
  EXPECT_EQ(f.height, -18);
  EXPECT_EQ(f.width, 9u);
  EXPECT_EQ(f.weight, 700u);
  EXPECT_EQ(f.mipLevels, 0u);
  EXPECT_EQ(f.italic, 1);
  EXPECT_EQ(f.charSet, 0u);
  EXPECT_EQ(f.outputPrecision, 1u);
  EXPECT_EQ(f.quality, 1u);
  EXPECT_EQ(f.pitchAndFamily, 0x22u);
  EXPECT_EQ(f.face, "Mono");
  // Underline, strike-out and clip precision stay in the description.
  EXPECT_EQ(writer->GetDescription().lfUnderline, 1);
  EXPECT_EQ(writer->GetDescription().lfClipPrecision, 2);
}

TEST_F(TextWriterTest, LongFaceIsCut) {
  const char* face = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  ASSERT_EQ(writer->SetFont(face, 0x31, 10, 700, 0, 1, 1, 1), 0);
  // The 36-character face is cut to 31, which leaves room for the terminating zero in lfFaceName.
  EXPECT_EQ(std::strlen(writer->GetDescription().lfFaceName), 31u);
  EXPECT_EQ(std::strncmp(writer->GetDescription().lfFaceName, face, 31), 0);
  const LOGFONTA& d = writer->GetDescription();
  EXPECT_EQ(d.lfHeight, -10);
  EXPECT_EQ(d.lfWeight, 700);
  EXPECT_EQ(d.lfUnderline, 1);
  EXPECT_EQ(d.lfPitchAndFamily, 0x31);
}

TEST_F(TextWriterTest, LoseAndRestoreRemakeTheSameFont) {
  ASSERT_EQ(writer->SetFont("Mono", 0, 20, 400, 9, 0, 0, 0), 0);
  ASSERT_EQ(writer->Restore(device), 0);
  EXPECT_EQ(writer->GetTextWidth("abc"), 27);
  writer->Lose();
  EXPECT_EQ(writer->GetFont(), nullptr);
  EXPECT_EQ(writer->GetSprite(), nullptr);
  EXPECT_EQ(writer->GetTextWidth("abc"), -1);
  ASSERT_EQ(writer->Restore(device), 0);
  EXPECT_EQ(writer->GetTextWidth("abc"), 27);
  EXPECT_EQ(writer->GetLineHeight(), 20);
  const auto& made = device->FontCreations();
  // One creation for each Restore; the second repeats the first because the description outlives
  // Lose.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[1].height, made[0].height);
  EXPECT_EQ(made[1].width, made[0].width);
  EXPECT_EQ(made[1].face, "Mono");
}

}  // namespace

namespace {

TEST(TextWriterPixels, GlyphsBlendInsideTheirBox) {
  SoftwareDevice* device = SoftwareDevice::Create(200, 100);
  device->EnablePixels(true);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  C3DTextWriter* writer = C3DTextWriter::Create(nullptr);
  ASSERT_EQ(writer->SetFont("Any face", 0, 20, 400, 0, 0, 0, 0), 0);
  ASSERT_EQ(writer->Restore(device), 0);
  writer->DrawTextAt("HI", 50, 30, 0xFFFF0000u, 0, 0, 0);
  writer->DrawTextAt("H", 150, 30, 0x80FFFFFFu, 0, 0, 0);
  int inside = 0, outside = 0, bright = 0;
  uint32_t halfMax = 0;
  for (UINT y = 0; y < 100; ++y)
    for (UINT x = 0; x < 200; ++x) {
      uint32_t p = device->Pixel(x, y) & 0xFFFFFFu;
      if (!p) continue;
      // The half-transparent "H" starts at x = 150, so this part stays out of the counts for the
      // red text. White over black gives grey, so the blue byte alone measures its brightness.
      if (x >= 150) {
        halfMax = std::max(halfMax, p & 0xFFu);
        continue;
      }
      // Width 0 gives characters 3/5 of the height, 12 for 20, so "HI" fills x from 50 up to 74
      // and y from 30 up to 50.
      bool inBox = x >= 50 && x < 50 + 2 * 12 && y >= 30 && y < 50;
      (inBox ? inside : outside) += 1;
      if (p == 0xFF0000u) ++bright;
    }
  EXPECT_GT(inside, 40);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(bright, 5);
  // Half the alpha: at most half the way to white.
  EXPECT_GT(halfMax, 100u);
  // White at alpha 128 of 255 over black gives about 128; 129 leaves one step for rounding.
  EXPECT_LE(halfMax, 129u);
  C3DTextWriter::Destroy(writer);
  EXPECT_EQ(device->Release(), 0u);
}

}  // namespace
