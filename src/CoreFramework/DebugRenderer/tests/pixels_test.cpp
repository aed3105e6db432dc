// The debug renderer drawn by the software device's pixels under a camera.
#include <gtest/gtest.h>

#include "DebugRenderer.h"
#include "d3d9software.h"

namespace {

using d3d9::SoftwareDevice;

int Red(uint32_t c) { return int((c >> 16) & 0xFF); }
int Green(uint32_t c) { return int((c >> 8) & 0xFF); }
int Blue(uint32_t c) { return int(c & 0xFF); }

class DebugPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = SoftwareDevice::Create(320, 240);
    device->EnablePixels(true);
    D3DXVECTOR3 eye(0, 6, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, 320.0f / 240.0f, 0.5f, 100.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    renderer = DebugRenderer::Create();
    ASSERT_EQ(renderer->Restore(device), 0);
    ASSERT_TRUE(renderer->IsRestored());
  }
  void TearDown() override {
    DebugRenderer::Destroy(renderer);
    EXPECT_EQ(device->Release(), 0u);
  }
  // Where a world point lands on the back buffer.
  void Project(const D3DXVECTOR3& p, int& x, int& y) const {
    D3DXMATRIX viewProjection;
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    D3DXVECTOR3 ndc;
    D3DXVec3TransformCoord(&ndc, &p, &viewProjection);
    x = int((ndc.x + 1.0f) * 0.5f * 320.0f);
    y = int((1.0f - ndc.y) * 0.5f * 240.0f);
  }
  uint32_t PixelAt(const D3DXVECTOR3& p) const {
    int x, y;
    Project(p, x, y);
    return device->Pixel(UINT(x), UINT(y));
  }

  // Lines are one pixel wide: true when a pixel next to where p lands has the colour (RGB).
  bool LineThrough(const D3DXVECTOR3& p, uint32_t rgb) const {
    int x, y;
    Project(p, x, y);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if ((device->Pixel(UINT(x + dx), UINT(y + dy)) & 0xFFFFFFu) == rgb) return true;
    return false;
  }

  SoftwareDevice* device = nullptr;
  DebugRenderer* renderer = nullptr;
  D3DXMATRIX view, projection;
};

TEST_F(DebugPixelsTest, GridArrowsAndSpheresCoverTheirPixels) {
  DebugPrimitivesContainer* c = renderer->GetContainer(1, true);
  const D3DXVECTOR4 grey(0.5f, 0.5f, 0.5f, 1), green(0, 1, 0, 1), red(1, 0, 0, 1), blue(0, 0.4f, 1, 1);
  for (int i = -5; i <= 5; ++i) {
    c->AddLine(D3DXVECTOR3(float(i), 0, -5), D3DXVECTOR3(float(i), 0, 5), grey, grey);
    c->AddLine(D3DXVECTOR3(-5, 0, float(i)), D3DXVECTOR3(5, 0, float(i)), grey, grey);
  }
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  c->AddSphere(D3DXVECTOR3(-2.5f, 1, 0), 1, identity, red);
  c->AddArrow(D3DXVECTOR3(2.5f, 0, 0), D3DXVECTOR3(2.5f, 3, 0), 1.0f, 0.5f, green, green);
  c->AddArrow(D3DXVECTOR3(0, 0, -2), D3DXVECTOR3(0, 1.5f, -2), 4.0f, 0.6f, blue, blue);
  renderer->RenderContainer(-1, false);

  // A grid line between the shapes, unlit: exactly its colour.
  EXPECT_TRUE(LineThrough(D3DXVECTOR3(-4.5f, 0, 4), 0x7F7F7Fu));
  // Off the grid: the cleared black.
  EXPECT_EQ(PixelAt(D3DXVECTOR3(-4.5f, 0, 4.5f)) & 0xFFFFFFu, 0u);

  uint32_t sphere = PixelAt(D3DXVECTOR3(-2.5f, 1, 0));
  EXPECT_GT(Red(sphere), 150);
  EXPECT_LT(Green(sphere), 20);
  EXPECT_LT(Blue(sphere), 20);

  // The straight-up arrow: its shaft's line and its head, a third of the way up from its base.
  EXPECT_TRUE(LineThrough(D3DXVECTOR3(2.5f, 1, 0), 0x00FF00u));
  uint32_t head = PixelAt(D3DXVECTOR3(2.5f, 2.3f, 0));
  EXPECT_GT(Green(head), 150);
  EXPECT_LT(Red(head), 20);

  // The arrow whose head is longer than itself: the cone from tail to tip, no shaft.
  uint32_t longHead = PixelAt(D3DXVECTOR3(0, 0.4f, -2));
  EXPECT_GT(Blue(longHead), 150);
  EXPECT_LT(Red(longHead), 20);
}

}  // namespace
