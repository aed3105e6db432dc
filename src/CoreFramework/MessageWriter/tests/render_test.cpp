// The message writer's renders, read back from the software device's text and draw logs.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>
#include "DebugRender.h"
#include "MessageWriter.h"
#include "crt.h"
#include "d3d9software.h"

namespace {

using d3d9::DrawCall;
using d3d9::SoftwareDevice;
using d3d9::TextCall;

const D3DXVECTOR4 kWhite(1, 1, 1, 1);

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    crt::ClearAssertReports();
    device = SoftwareDevice::Create(800, 600);
    writer = MessageWriter::Create();
    // The restore has to come first: a writer that is not restored draws nothing.
    ASSERT_EQ(writer->Restore(device), 0);
    ASSERT_TRUE(writer->IsRestored());
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    // With the identity view the camera sits at the origin and looks along positive z, so a point
    // at (0, 0, 10) falls on the centre of the viewport.
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 4.0f / 3.0f, 1.0f, 100.0f);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
  }
  void TearDown() override {
    MessageWriter::Destroy(writer);
    // Checked after the writer is gone, so that a reference it failed to give back would show
    // here.
    EXPECT_EQ(device->Release(), 0u);
    DebugRender::activeContainerIndex = 1;
  }
  // The texts drawn (not measured), in order.
  std::vector<TextCall> Drawn() const {
    std::vector<TextCall> drawn;
    for (const TextCall& c : device->TextCalls())
      if (c.kind == TextCall::DrawText && !(c.flags & DT_CALCRECT)) drawn.push_back(c);
    return drawn;
  }
  // Picks out quads by draw kind and vertex format. The pointers lead into the device's own log,
  // so they are good only until Clear or the next draw.
  std::vector<const DrawCall*> Backgrounds() const {
    std::vector<const DrawCall*> quads;
    for (const DrawCall& d : device->Draws())
      if (d.kind == DrawCall::IndexedPrimitiveUP && d.fvf == RectArea::GetVertexFVF()) quads.push_back(&d);
    return quads;
  }
  void Clear() {
    device->ClearTextCalls();
    device->ClearDraws();
  }
  SoftwareDevice* device = nullptr;
  MessageWriter* writer = nullptr;
};

TEST_F(RenderTest, QuickLogNewestNearestTheBottomWithFixedRanks) {
  // "q64" wraps into slot 0, so the order from newest to oldest is slot 0, then 63, 62 and so on.
  // With slot 63 hidden, 63 of the 64 remain.
  for (int i = 0; i < 65; ++i) writer->QuickLog(("q" + std::to_string(i)).c_str());
  writer->GetQuickLogMessage(63).Hide();  // "q63", the second newest
  writer->RenderQuickLog();
  std::vector<TextCall> drawn = Drawn();
  ASSERT_EQ(drawn.size(), 63u);
  EXPECT_EQ(drawn[0].text, "q64");
  EXPECT_EQ(drawn[0].rect.right, 790);
  // The newest line starts one margin and one line above the bottom: 578.
  EXPECT_EQ(drawn[0].rect.top, 600 - 10 - 12);
  EXPECT_EQ(drawn[0].flags, DT_RIGHT);
  EXPECT_EQ(drawn[0].colour, 0x00FF0000u);  // red, not yet faded in: fade 0
  EXPECT_EQ(drawn[1].text, "q62");
  // The hidden "q63" keeps its row: "q62" stays at rank 2, three lines up at 554, and does not
  // move down into the gap.
  EXPECT_EQ(drawn[1].rect.top, 600 - 10 - 3 * 12);

  writer->GetSettings().quickLogTop = true;
  writer->GetSettings().quickLogRight = false;
  writer->Update(0.1f);
  Clear();
  writer->RenderQuickLog();
  drawn = Drawn();
  EXPECT_EQ(drawn[0].rect.left, 10);
  EXPECT_EQ(drawn[0].rect.top, 10);
  // A single update is enough to bring a quick log line to full opacity; it has no gradual
  // fade-in.
  EXPECT_EQ(drawn[0].colour >> 24, 0xFFu);
}

TEST_F(RenderTest, ContainerMessagesDrawnAndClearedByContainer) {
  writer->AddMessage("one", 10, 20, kWhite);
  DebugRender::activeContainerIndex = 5;
  writer->AddMessage("five", 30, 40, D3DXVECTOR4(1, 0, 0, 1));
  writer->AddMessageWC("five world", Math::Vec3(0, 0, 10), kWhite);
  Clear();
  // Only messages recorded under container 5 are drawn and hidden; "one" was recorded under
  // container 1 and stays.
  writer->RenderContainerMessages(5, true);
  std::vector<TextCall> drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].text, "five");
  EXPECT_EQ(drawn[0].rect.left, 30);
  EXPECT_EQ(drawn[0].colour, 0xFFFF0000u);
  EXPECT_EQ(drawn[1].text, "five world");
  EXPECT_FALSE(writer->GetMessagePlain(1).IsShown());
  EXPECT_TRUE(writer->GetMessagePlain(0).IsShown());
  // Both counters go back to 0 even though slot 0 still shows "one", which the next add therefore
  // overwrites.
  EXPECT_EQ(writer->GetSettings().plainNext, 0);
  EXPECT_EQ(writer->GetSettings().plainWCNext, 0);

  // The next frame's messages start at slot 0 again.
  writer->AddMessage("again", 0, 0, kWhite);
  EXPECT_EQ(writer->GetMessagePlain(0).text, "again");
}

TEST_F(RenderTest, LostWriterDrawsNothingButResetsTheScreenCounter) {
  writer->AddMessage("s", 1, 1, kWhite);
  writer->AddMessageWC("w", Math::Vec3(0, 0, 10), kWhite);
  writer->Lose();
  Clear();
  // The early way out of a lost writer still resets the screen counter, but neither the world
  // counter nor any message.
  writer->RenderContainerMessages(-1, true);
  EXPECT_TRUE(Drawn().empty());
  EXPECT_EQ(writer->GetSettings().plainNext, 0);
  EXPECT_EQ(writer->GetSettings().plainWCNext, 1);
  EXPECT_TRUE(writer->GetMessagePlainWC(0).IsShown());
  writer->Render(true);
  writer->DrawQuickLog();
  EXPECT_TRUE(device->Draws().empty());
}

TEST_F(RenderTest, WorldMessagesProjectAndSkipWhatIsBehind) {
  // An origin other than 0, 0 tells the two projections apart. The centre of this viewport is 200,
  // 150 from its own corner and 300, 200 on the screen.
  D3DVIEWPORT9 viewport{100, 50, 400, 300, 0.0f, 1.0f};
  device->SetViewport(&viewport);
  writer->AddMessageWC("ahead", Math::Vec3(0, 0, 10), kWhite);
  writer->AddMessageWC("behind", Math::Vec3(0, 0, -10), kWhite);
  writer->AddMessageWC("on the plane", Math::Vec3(0, 1, 0), kWhite);
  writer->AddMessageNormalWC(0, "timed", Math::Vec3(0, 0, 10), Math::Vec3(1, 1, 1), 0, 10, 1, 0, 1, 0, 0);
  Clear();
  writer->RenderContainerMessages(-1, true);
  writer->RenderNormalMessages();
  std::vector<TextCall> drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].text, "ahead");
  EXPECT_EQ(drawn[0].rect.left, 100 + 200);
  EXPECT_EQ(drawn[0].rect.top, 50 + 150);
  EXPECT_EQ(drawn[1].text, "timed");
  EXPECT_EQ(drawn[1].rect.left, 200);  // without the viewport's origin
  EXPECT_EQ(drawn[1].rect.top, 150);
  EXPECT_FALSE(writer->GetMessagePlainWC(0).IsShown());
  EXPECT_TRUE(writer->GetMessagePlainWC(1).IsShown());  // behind: neither drawn nor hidden
  // A point on the camera plane projects out of range: no undefined arithmetic.
  EXPECT_TRUE(writer->GetMessagePlainWC(2).IsShown());

  // Turned around, the camera sees it.
  D3DXMATRIX turn;
  // Half a turn about y brings (0, 0, -10) to (0, 0, 10). "ahead" was hidden when it was drawn, so
  // "behind" is the only one left in view.
  D3DXMatrixRotationY(&turn, D3DX_PI);
  device->SetTransform(D3DTS_VIEW, &turn);
  Clear();
  writer->RenderContainerMessages(-1, true);
  drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, "behind");
}

TEST_F(RenderTest, DebugLinesAtFixedRowsWithTheirBackground) {
  // The row comes from the slot, not from the number of lines shown: slot 3 starts at 100 + 3 * 12
  // = 136 and the three rows above stay empty.
  writer->GetSettings().debugNext = 3;
  writer->AddDebugLine("line three");
  Clear();
  writer->RenderDebugLines(false);
  std::vector<TextCall> drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].rect.left, 10);
  EXPECT_EQ(drawn[0].rect.top, 100 + 3 * 12);
  EXPECT_EQ(drawn[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(drawn[0].flags, 0u);
  ASSERT_EQ(Backgrounds().size(), 1u);
  // The box follows the measured text, ten characters of 7 pixels: it spans 10 to 78 across and
  // 139 to 148 down, a little inside the line's own area.
  const RECT& box = writer->debugLines[3].BG->GetQuad().rect;
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 136 + 3);
  EXPECT_EQ(box.right, 10 + 10 * 7 - 2);
  EXPECT_EQ(box.bottom, 136 + 12);
  EXPECT_EQ(writer->GetSettings().debugNext, 4);
  // Background once; the line stays until a clearing render.
  Clear();
  writer->RenderDebugLines(true);
  EXPECT_EQ(Drawn().size(), 1u);
  EXPECT_TRUE(Backgrounds().empty());
  EXPECT_FALSE(writer->debugLines[3].IsShown());
  EXPECT_EQ(writer->GetSettings().debugNext, 0);
}

TEST_F(RenderTest, BackgroundsTimedEveryFrameScreenOnce) {
  int slot = writer->AddMessageNormal(0, "timed", 50, 60, Math::Vec3(1, 1, 1), 1, 1, 1, 0, 1, 0, 0);
  writer->normal[0][slot].SetBackground(2, 2, 2, 2, Math::Vec3(0, 0, 1), 0.8f);
  writer->AddMessage("screen", 5, 5, kWhite);
  writer->GetMessagePlain(0).SetBackground(1, 1, 1, 1, Math::Vec3(0, 0, 0), 0.5f);
  writer->Update(0.5f);
  // The fade lags one step behind the timer, so after a full second of a one-second fade-in it is
  // 0.5.
  writer->Update(0.5f);  // fade 0.5
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    Clear();
    writer->Render(false);
    std::vector<const DrawCall*> quads = Backgrounds();
    // The first frame draws both backgrounds. The screen message's is used up by that, while the
    // timed one is drawn again in each frame.
    ASSERT_EQ(quads.size(), frame == 0 ? 2u : 1u);
    const RectArea::QUAD& q = writer->normal[0][slot].BG->GetQuad();
    // The background fades with its text: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(q.alpha, 0.8f * 0.5f);
    EXPECT_EQ(q.rect.left, 48);
    // The box is the text area grown by the margins: 50 - 2 on the left, and 60 plus one line of
    // 12 plus 2 at the bottom.
    EXPECT_EQ(q.rect.bottom, 60 + 12 + 2);
  }
  EXPECT_EQ(writer->normal[0][slot].bgPending, 1);
  EXPECT_EQ(writer->GetMessagePlain(0).bgPending, 0);
}

TEST_F(RenderTest, RenderPutsTheDeviceStateBack) {
  const float value = 1;
  writer->PRM_Float(0, "id", "permanent", &value, 300, 20, 0xFF00FF00u, 0);
  writer->AddDebugLine("debug");
  writer->AddMessage("screen", 5, 5, kWhite);
  writer->GetMessagePlain(0).SetBackground(1, 1, 1, 1, Math::Vec3(0, 0, 0), 0.5f);
  writer->QuickLog("quick");
  // A copy, not a reference, since the device changes its own state during the render.
  d3d9::DeviceState before = device->State();
  writer->Render(true);
  const d3d9::DeviceState& after = device->State();
  EXPECT_EQ(after.renderStates, before.renderStates);
  EXPECT_EQ(after.fvf, before.fvf);
  EXPECT_EQ(after.textures, before.textures);
  // The debug line and the screen message each bring one background. Without these draws the equal
  // states above would prove nothing, as the backgrounds change the blend states, vertex format
  // and texture.
  EXPECT_GE(Backgrounds().size(), 2u);
  bool permanent = false;
  for (const TextCall& c : Drawn()) permanent = permanent || c.text == "permanent";
  EXPECT_TRUE(permanent);
  EXPECT_FALSE(writer->GetMessagePlain(0).IsShown());
  EXPECT_TRUE(crt::AssertReports().empty());
}

TEST_F(RenderTest, FailedStateBlockStillDraws) {
  writer->AddMessage("screen", 5, 5, kWhite);
  // Makes the next creation fail, which is the state block. The scope then runs without saving,
  // and the messages must still be drawn and cleared.
  device->FailCreation(E_OUTOFMEMORY, 0);
  Clear();
  writer->DrawContainerMessages(-1, true);
  EXPECT_EQ(Drawn().size(), 1u);
  EXPECT_FALSE(writer->GetMessagePlain(0).IsShown());
}

TEST_F(RenderTest, NoTextWriterDrawsNothing) {
  writer->AddMessage("screen", 5, 5, kWhite);
  writer->QuickLog("quick");
  writer->AddDebugLine("debug");
  // Destroyed by hand first, because emptying the list drops only the pointer.
  ResourceContainer<C3DTextWriter>::Destroy(writer->textWriters[0]);
  writer->textWriters.clear();
  Clear();
  writer->Render(true);
  EXPECT_TRUE(device->TextCalls().empty());
  EXPECT_GE(crt::AssertReports().size(), 1u);
  // Rendering without a writer is reported by an assert, and the render still returns without
  // measuring or drawing a text.
  EXPECT_EQ(crt::AssertReports()[0].expression, "(GetTextWritersCount()>0) && 0");
}

}  // namespace
