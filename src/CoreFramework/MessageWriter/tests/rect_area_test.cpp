// The background rectangle: its corners, colour packing and the one draw.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include "RectArea.h"
#include "d3d9software.h"

namespace {

using d3d9::DrawCall;
using d3d9::SoftwareDevice;

class RectAreaTest : public ::testing::Test {
 protected:
  void SetUp() override { rect = RectArea::Create(); }
  void TearDown() override { RectArea::Destroy(rect); }
  RectArea* rect = nullptr;
};

TEST_F(RectAreaTest, CornersAndIndices) {
  rect->SetRect(RECT{10, 20, 110, 40});
  const RectArea::QUAD& q = rect->GetQuad();
  // Each row is x, y, u, v of one corner.
  const float expected[4][4] = {{10, 20, 0, 0}, {110, 20, 1, 0}, {10, 40, 0, 1}, {110, 40, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(q.vertices[i].x, expected[i][0]) << i;
    EXPECT_EQ(q.vertices[i].y, expected[i][1]) << i;
    EXPECT_EQ(q.vertices[i].u, expected[i][2]) << i;
    EXPECT_EQ(q.vertices[i].v, expected[i][3]) << i;
    EXPECT_EQ(q.vertices[i].z, 0.0f);
    EXPECT_EQ(q.vertices[i].rhw, 0.0f);
  }
  const uint16_t indices[6] = {0, 1, 2, 3, 2, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(q.indices[i], indices[i]);

  rect->SetBottom(60);
  EXPECT_EQ(q.vertices[0].y, 20.0f);
  EXPECT_EQ(q.vertices[1].y, 20.0f);
  EXPECT_EQ(q.vertices[2].y, 60.0f);
  EXPECT_EQ(q.vertices[3].y, 60.0f);
  // The stored box still ends at 40, though the corners were moved to 60.
  EXPECT_EQ(q.rect.bottom, 40);
  // A new colour rewrites only the colour of the corners; rebuilding them from the stored box
  // would undo the moved bottom.
  rect->SetColor(Math::Vec3(1, 1, 1), 1);
  EXPECT_EQ(q.vertices[3].y, 60.0f);
}

TEST_F(RectAreaTest, SetRectFTruncatesTowardZero) {
  // The order is left, right, top, bottom, not that of a RECT. The top of -3.7 becomes -3, where
  // rounding down would give -4.
  rect->SetRectF(10.9f, 110.2f, -3.7f, std::nanf(""));
  const RECT& r = rect->GetQuad().rect;
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 110);
  EXPECT_EQ(r.top, -3);
  EXPECT_EQ(r.bottom, INT_MIN);
  rect->SetRectF(0, 1e20f, 0, 0);
  EXPECT_EQ(rect->GetQuad().rect.right, INT_MIN);
}

TEST_F(RectAreaTest, ColoursPackWithoutClamping) {
  const RectArea::QUAD& q = rect->GetQuad();
  rect->SetColor(Math::Vec3(1, 0.5f, 0), 0.3f);
  // Each part is multiplied by 255 and cut: alpha 76.5 gives 76 = 0x4C, green 127.5 gives 127 =
  // 0x7F.
  EXPECT_EQ(q.vertices[0].colour, 0x4CFF7F00u);
  rect->SetAlpha(1.5f);
  // 1.5 * 255 is cut to 382 = 0x17E; the low byte 0x7E is 126, so an alpha above 1 wraps round to
  // a weaker one.
  EXPECT_EQ(q.vertices[2].colour >> 24, 126u);
  // A colour alone keeps the alpha.
  rect->SetColor(Math::Vec3(0, 0, 1));
  EXPECT_EQ(q.alpha, 1.5f);
  for (const RectArea::VERTEX& v : q.vertices) EXPECT_EQ(v.colour, 0x7E0000FFu);
}

TEST_F(RectAreaTest, RenderDrawsOneIndexedQuad) {
  SoftwareDevice* device = SoftwareDevice::Create();
  rect->Render();  // no device: nothing
  rect->SetRect(RECT{10, 20, 110, 40});
  rect->SetColor(Math::Vec3(1, 0, 0), 0.5f);
  ASSERT_EQ(rect->Restore(device), 0);
  rect->Render();
  ASSERT_EQ(device->Draws().size(), 1u);
  // A copy, because the log grows with the second draw and the vertices are compared with it at
  // the end.
  const DrawCall d = device->Draws()[0];
  EXPECT_EQ(d.kind, DrawCall::IndexedPrimitiveUP);
  EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(d.numVertices, 4u);
  EXPECT_EQ(d.primitiveCount, 2u);
  EXPECT_EQ(d.stride, 28u);
  // Position with rhw 0x004, diffuse colour 0x040 and one texture set 0x100.
  EXPECT_EQ(d.fvf, 0x144u);
  EXPECT_EQ(d.indexBytes.size(), 12u);
  EXPECT_EQ(d.texture0, nullptr);
  EXPECT_EQ(d.renderStates[D3DRS_ALPHABLENDENABLE], DWORD(TRUE));
  EXPECT_EQ(d.renderStates[D3DRS_SRCBLEND], DWORD(D3DBLEND_SRCALPHA));
  EXPECT_EQ(d.renderStates[D3DRS_DESTBLEND], DWORD(D3DBLEND_INVSRCALPHA));
  // Not put back.
  EXPECT_EQ(device->State().renderStates[D3DRS_ALPHABLENDENABLE], DWORD(TRUE));

  // Lost and back: the same box and colour.
  rect->Lose();
  rect->Render();
  // Losing takes the device away, so the render returns early and the count stays 1.
  EXPECT_EQ(device->Draws().size(), 1u);
  ASSERT_EQ(rect->Restore(device), 0);
  rect->Render();
  ASSERT_EQ(device->Draws().size(), 2u);
  EXPECT_EQ(device->Draws()[1].vertexBytes, d.vertexBytes);
  // The rectangle is still restored here, so the count of 0 shows that it holds no counted
  // reference.
  EXPECT_EQ(device->Release(), 0u);
}

TEST_F(RectAreaTest, PixelsBlendAtTheGivenCoordinates) {
  SoftwareDevice* device = SoftwareDevice::Create(64, 48);
  device->EnablePixels(true);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
  rect->SetRect(RECT{10, 10, 30, 20});
  rect->SetColor(Math::Vec3(1, 0, 0), 0.5f);
  ASSERT_EQ(rect->Restore(device), 0);
  rect->Render();
  uint32_t inside = device->Pixel(20, 15);
  // The alpha is 127 of 255: red gives about 127 and the blue behind keeps 255 - 127 = 128. The
  // tolerance allows for rounding in the blend.
  EXPECT_NEAR(int((inside >> 16) & 0xFF), 127, 2);
  EXPECT_NEAR(int(inside & 0xFF), 128, 2);
  EXPECT_EQ(device->Pixel(5, 5), 0xFF0000FFu);
  // The right edge is exclusive: a box from 10 to 30 covers x 10 to 29.
  EXPECT_EQ(device->Pixel(30, 15), 0xFF0000FFu);
  rect->Lose();
  EXPECT_EQ(device->Release(), 0u);
}

}  // namespace
