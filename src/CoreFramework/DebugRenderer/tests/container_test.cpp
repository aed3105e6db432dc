// The debug primitives container: capacities, the closed state, colour packing, the stored
// arrow, sphere and circle geometry, and no allocation while adding.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include "AllocationCounter.h"
#include "DebugTestSupport.h"
#include "DebugPrimitivesContainer.h"

namespace {

using Container = DebugPrimitivesContainer;
// The two colours differ in alpha as well as hue, so swapped ends show up. Half alpha packs to
// 0x7F, since 127.5 is truncated.
const D3DXVECTOR4 kRed(1, 0, 0, 1);
const D3DXVECTOR4 kBlue(0, 0, 1, 0.5f);

using debugtest::Identity;

// Applies a stored matrix to a point of the unit mesh, so the tests can check where geometry lands
// instead of comparing matrix elements.
D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &v, &m);
  return out;
}

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

bool AllFinite(const D3DXMATRIX& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(m.m[r][c])) return false;
  return true;
}

// Points of the unit cone that DebugRenderer::OnRestore builds: apex at z = -0.5, base of radius 1
// at z = +0.5. If that mesh changes, these must change with it.
const D3DXVECTOR3 kApex(0, 0, -0.5f), kBaseCentre(0, 0, 0.5f), kBaseEdge(1, 0, 0.5f);

TEST(DebugPrimitivesContainer, RecordLayoutsAndDefaults) {
  // Kept on the heap because of its size: 100000 lines of 32 bytes and 20000 instances of 80 bytes
  // make 4.8 million bytes.
  auto c = std::make_unique<Container>();
  EXPECT_EQ(c->lineCapacity, 100000u);
  EXPECT_EQ(c->arrowCapacity, 10000u);
  EXPECT_EQ(c->sphereCapacity, 10000u);
  EXPECT_EQ(c->opacityFactor, 1.0f);
  EXPECT_FALSE(c->IsClosed());
  EXPECT_EQ(c->name, "");
  // 0x42 is position (0x02) combined with diffuse colour (0x40).
  EXPECT_EQ(Container::GetLineVertexFormat(), 0x42u);
  const Container::LineVertexPair& line = c->lines[12345];
  EXPECT_EQ(line.from.x, 0.0f);
  EXPECT_EQ(line.to.colour, 0u);
  for (const Container::Instance* store : {c->arrows, c->spheres}) {
    // Index 9999 is the last slot, so the whole store must have been set to identity and white,
    // not just its start.
    EXPECT_TRUE(D3DXMatrixIsIdentity(&store[9999].matrix));
    EXPECT_EQ(store[9999].colour, D3DXVECTOR4(1, 1, 1, 1));
  }
}

// A store counts as full with one record still free: 99999 lines are taken and the next is
// refused, and likewise 9999 spheres and arrows.
TEST(DebugPrimitivesContainer, StoresStopOneShortOfCapacity) {
  auto c = std::make_unique<Container>();
  D3DXVECTOR3 a(0, 0, 0), b(1, 2, 3);
  for (int i = 0; i < 99999; ++i) ASSERT_EQ(c->AddLine(a, b, kRed, kBlue), 0) << i;
  EXPECT_EQ(c->AddLine(a, b, kRed, kBlue), 1);
  EXPECT_EQ(c->lineCount, 99999u);
  // The last record is never filled.
  EXPECT_EQ(c->lines[99999].from.colour, 0u);

  for (int i = 0; i < 9999; ++i) {
    ASSERT_EQ(c->AddSphere(b, 1.0f, Identity(), kRed), 0) << i;
    // Each arrow here is about 3.74 long with a head of 0.5, so it also wants a shaft line. The
    // line store is already full, yet the arrow must still give 0.
    ASSERT_EQ(c->AddArrow(a, b, 0.5f, 0.1f, kRed, kBlue), 0) << i;
  }
  EXPECT_EQ(c->AddSphere(b, 1.0f, Identity(), kRed), 1);
  EXPECT_EQ(c->AddArrow(a, b, 0.5f, 0.1f, kRed, kBlue), 1);
  EXPECT_EQ(c->sphereCount, 9999u);
  EXPECT_EQ(c->arrowCount, 9999u);
  // The shafts beyond the line store's end were dropped quietly.
  EXPECT_EQ(c->lineCount, 99999u);
}

TEST(DebugPrimitivesContainer, ClosedRefusesAndKeepsItsName) {
  auto c = std::make_unique<Container>();
  D3DXVECTOR3 p(1, 1, 1);
  ASSERT_EQ(c->AddLine(p, p, kRed, kRed), 0);
  ASSERT_EQ(c->AddSphere(p, 1, Identity(), kRed), 0);
  EXPECT_EQ(c->Close("named"), 0);
  // A second Close must fail without touching the name given by the first.
  EXPECT_EQ(c->Close("other"), 1);
  EXPECT_EQ(c->name, "named");
  EXPECT_EQ(c->AddLine(p, p, kRed, kRed), 1);
  EXPECT_EQ(c->AddArrow(p, p * 2, 0.1f, 0.1f, kRed, kRed), 1);
  EXPECT_EQ(c->AddSphere(p, 1, Identity(), kRed), 1);
  EXPECT_EQ(c->AddCircle(p, p, 1, kRed), 1);
  EXPECT_EQ(c->AddWireSphere(p, 1, kRed), 1);
  EXPECT_EQ(c->lineCount, 1u);
  // Being closed blocks adding but not clearing; only Open lifts the flag, and it wipes the name
  // too.
  c->Clear();
  EXPECT_EQ(c->lineCount + c->sphereCount + c->arrowCount, 0u);
  EXPECT_TRUE(c->IsClosed());
  EXPECT_EQ(c->name, "named");
  c->Open();
  EXPECT_FALSE(c->IsClosed());
  EXPECT_EQ(c->name, "");
  EXPECT_EQ(c->AddLine(p, p, kRed, kRed), 0);
}

// Each channel is multiplied by 255, truncated and cut to 8 bits. So 1.5 gives 382, or 0x17E, of
// which 0x7E remains, and 0.25 gives 63.75, stored as 0x3F.
TEST(DebugPrimitivesContainer, PacksColoursWithoutClamping) {
  struct Case {
    D3DXVECTOR4 colour;
    uint32_t argb;
  } cases[] = {
      {{1, 1, 1, 1}, 0xFFFFFFFFu},
      {{1.5f, 0, 0, 1}, 0xFF7E0000u},
      {{0, 0.5f, 0, 0.25f}, 0x3F007F00u},
      {{0, 0, 1, 0}, 0x000000FFu},
  };
  auto c = std::make_unique<Container>();
  for (const Case& k : cases) {
    EXPECT_EQ(Container::PackColour(k.colour), k.argb);
    c->AddLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), k.colour, kRed);
    EXPECT_EQ(c->lines[c->lineCount - 1].from.colour, k.argb);
    // The far end is red in every case, which shows that the two colours are packed separately.
    EXPECT_EQ(c->lines[c->lineCount - 1].to.colour, 0xFFFF0000u);
  }
}

TEST(DebugPrimitivesContainer, LineDirEndsAtOriginPlusDirectionTimesLength) {
  auto c = std::make_unique<Container>();
  // (1, 2, 3) plus 4 times (0, 1, 0) is (1, 6, 3).
  ASSERT_EQ(c->AddLineDir(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0, 1, 0), 4.0f, kRed, kBlue), 0);
  const Container::LineVertexPair& line = c->lines[0];
  EXPECT_EQ(line.from.x, 1.0f);
  EXPECT_EQ(line.to.y, 6.0f);
  EXPECT_EQ(line.to.z, 3.0f);
}

// Checks that the cone's apex lands on the tip and its base one head length back. The slanted
// arrow runs (3, 4, 0), 5 units, so a head of 1 goes back by (0.6, 0.8, 0) from (4, 4, 2) to (3.4,
// 3.2, 2). A head of 10 on an arrow of 3 is cut to 3, which puts the base on the tail and leaves
// no shaft.
TEST(DebugPrimitivesContainer, ArrowHeadSitsOnTheTip) {
  struct Case {
    const char* what;
    D3DXVECTOR3 tail, tip;
    float headLength, headRadius;
    bool shaft;
    D3DXVECTOR3 base;
  } cases[] = {
      {"slanted", {1, 0, 2}, {4, 4, 2}, 1.0f, 0.25f, true, {3.4f, 3.2f, 2}},
      {"straight up", {0, 0, 0}, {0, 5, 0}, 2.0f, 0.5f, true, {0, 3, 0}},
      {"straight down", {0, 5, 0}, {0, 1, 0}, 1.0f, 0.5f, true, {0, 2, 0}},
      {"head longer than the arrow", {0, 0, 0}, {3, 0, 0}, 10.0f, 0.5f, false, {0, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto c = std::make_unique<Container>();
    ASSERT_EQ(c->AddArrow(k.tail, k.tip, k.headLength, k.headRadius, kRed, kBlue), 0);
    ASSERT_EQ(c->arrowCount, 1u);
    const Container::Instance& head = c->arrows[0];
    EXPECT_EQ(head.colour, kBlue);
    ExpectNear(Transform(kApex, head.matrix), k.tip);
    ExpectNear(Transform(kBaseCentre, head.matrix), k.base);
    // Taking away the base centre leaves the offset to the rim, whose length is the head's radius.
    D3DXVECTOR3 rim = Transform(kBaseEdge, head.matrix) - k.base;
    EXPECT_NEAR(D3DXVec3Length(&rim), k.headRadius, 1e-4f);
    ASSERT_EQ(c->lineCount, k.shaft ? 1u : 0u);
    if (k.shaft) {
      const Container::LineVertexPair& line = c->lines[0];
      ExpectNear(D3DXVECTOR3(line.from.x, line.from.y, line.from.z), k.tail);
      // The shaft ends at the cone's base, not at the tip.
      ExpectNear(D3DXVECTOR3(line.to.x, line.to.y, line.to.z), k.base);
      EXPECT_EQ(line.from.colour, 0xFFFF0000u);
      EXPECT_EQ(line.to.colour, 0x7F0000FFu);
    }
  }
}

TEST(DebugPrimitivesContainer, VerticalArrowsUseTheFixedSideAxis) {
  auto c = std::make_unique<Container>();
  // A head radius of 1 leaves the first matrix row unscaled, so the row is the side axis itself:
  // (0, 0, -1) for the upward and the downward arrow alike.
  c->AddArrow(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0), 0.5f, 1.0f, kRed, kRed);
  c->AddArrow(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 0), 0.5f, 1.0f, kRed, kRed);
  for (int i = 0; i < 2; ++i) {
    const D3DXMATRIX& m = c->arrows[i].matrix;
    EXPECT_EQ(m._11, 0.0f);
    EXPECT_EQ(m._12, 0.0f);
    EXPECT_EQ(m._13, -1.0f);
  }
}

// With tail and tip equal there is no direction to normalise, so a plain division by the length
// would give NaN. The arrow is still stored, its base on the point, whether the head length asked
// for is zero, negative or positive.
TEST(DebugPrimitivesContainer, ZeroLengthArrowStoresNoNaN) {
  for (float headLength : {0.0f, -1.0f, 0.5f}) {
    auto c = std::make_unique<Container>();
    D3DXVECTOR3 p(2, 3, 4);
    ASSERT_EQ(c->AddArrow(p, p, headLength, 0.5f, kRed, kRed), 0);
    EXPECT_TRUE(AllFinite(c->arrows[0].matrix)) << headLength;
    EXPECT_EQ(c->lineCount, 0u);
    ExpectNear(Transform(kBaseCentre, c->arrows[0].matrix), p);
  }
}

TEST(DebugPrimitivesContainer, ArrowDirScalesTheDirection) {
  auto c = std::make_unique<Container>();
  // The unit direction along z times 3 puts the tip at (1, 0, 3).
  c->AddArrowDir(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 1), 3.0f, 1.0f, 0.2f, kRed, kRed);
  ExpectNear(Transform(kApex, c->arrows[0].matrix), D3DXVECTOR3(1, 0, 3));
}

TEST(DebugPrimitivesContainer, SphereReplacesTheRotationsTranslation) {
  auto c = std::make_unique<Container>();
  D3DXMATRIX rotation;
  D3DXMatrixRotationZ(&rotation, 0.5f);
  // Junk in the translation must not survive: the centre (1, 2, 3) takes its place.
  rotation._41 = 9;
  rotation._42 = 9;
  rotation._43 = 9;
  rotation._44 = 2;
  ASSERT_EQ(c->AddSphere(D3DXVECTOR3(1, 2, 3), 2.0f, rotation, kBlue), 0);
  const D3DXMATRIX& m = c->spheres[0].matrix;
  EXPECT_EQ(m._41, 1.0f);
  EXPECT_EQ(m._42, 2.0f);
  EXPECT_EQ(m._43, 3.0f);
  EXPECT_EQ(m._44, 2.0f);
  // The radius scales the rotation part, so these come to about 1.755 and 0.959.
  EXPECT_NEAR(m._11, 2.0f * std::cos(0.5f), 1e-5f);
  EXPECT_NEAR(m._12, 2.0f * std::sin(0.5f), 1e-5f);
  EXPECT_EQ(c->spheres[0].colour, kBlue);
}

float DistanceToCentre(const Container::Vertex& v, const D3DXVECTOR3& centre) {
  D3DXVECTOR3 d(v.x - centre.x, v.y - centre.y, v.z - centre.z);
  return D3DXVec3Length(&d);
}

// A circle is 24 lines of 15 degrees each. Equal distance to the centre puts the points on a
// sphere, and a zero dot product with the normal puts them in the circle's plane; together they
// prove the circle.
TEST(DebugPrimitivesContainer, CirclesLieOnTheirCircle) {
  D3DXVECTOR3 centre(1, 2, 3);
  for (D3DXVECTOR3 normal : {D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0, 1, 0)}) {
    auto c = std::make_unique<Container>();
    ASSERT_EQ(c->AddCircle(centre, normal, 2.0f, kRed), 0);
    ASSERT_EQ(c->lineCount, 24u);
    for (uint32_t i = 0; i < 24; ++i) {
      const Container::LineVertexPair& line = c->lines[i];
      EXPECT_NEAR(DistanceToCentre(line.from, centre), 2.0f, 1e-4f);
      D3DXVECTOR3 offset(line.from.x - centre.x, line.from.y - centre.y, line.from.z - centre.z);
      EXPECT_NEAR(D3DXVec3Dot(&offset, &normal), 0.0f, 1e-4f);
      if (i > 0) {
        // Compared exactly, because a line must start at the very point where the previous one
        // ended; only the closing point below gets a tolerance.
        EXPECT_EQ(c->lines[i - 1].to.x, line.from.x);
      }
    }
    // Closed: the last point is the first.
    EXPECT_NEAR(c->lines[23].to.x, c->lines[0].from.x, 1e-4f);
    EXPECT_NEAR(c->lines[23].to.y, c->lines[0].from.y, 1e-4f);
  }
}

TEST(DebugPrimitivesContainer, WireSphereDrawsThreeCircles) {
  auto c = std::make_unique<Container>();
  D3DXVECTOR3 centre(0, 1, 0);
  ASSERT_EQ(c->AddWireSphere(centre, 3.0f, kRed), 0);
  // Three circles of 24 lines each.
  ASSERT_EQ(c->lineCount, 72u);
  for (uint32_t i = 0; i < 72; ++i) EXPECT_NEAR(DistanceToCentre(c->lines[i].to, centre), 3.0f, 1e-4f);

  // Near the end the first circle that does not fit gives 1, and every circle is still tried.
  auto full = std::make_unique<Container>();
  // Leaves room for 30 lines: the first circle takes 24, the second fills the last 6 and the third
  // finds none.
  for (int i = 0; i < 99999 - 30; ++i) full->AddLine(centre, centre, kRed, kRed);
  EXPECT_EQ(full->AddWireSphere(centre, 1.0f, kRed), 1);
  EXPECT_EQ(full->lineCount, 99999u);
}

TEST(DebugPrimitivesContainer, AddingAllocatesNothing) {
  auto c = std::make_unique<Container>();
  D3DXMATRIX identity = Identity();
  // Read after the container and the matrix are made, so that making them does not count.
  long before = testalloc::Count();
  for (int i = 0; i < 250; ++i) {
    D3DXVECTOR3 p(float(i), 0, 0);
    c->AddLine(p, p * 2, kRed, kBlue);
    c->AddArrow(p, p + D3DXVECTOR3(0, 1, 0), 0.2f, 0.1f, kRed, kBlue);
    c->AddSphere(p, 1.0f, identity, kRed);
    // Each round stores 26 lines, one plain, one shaft and 24 for the circle. That is 6500 in all,
    // far below capacity, so the test covers adds that succeed.
    c->AddCircle(p, D3DXVECTOR3(0, 1, 0), 1.0f, kRed);
  }
  EXPECT_EQ(testalloc::Count(), before);
  EXPECT_EQ(c->sphereCount, 250u);
}

}  // namespace
