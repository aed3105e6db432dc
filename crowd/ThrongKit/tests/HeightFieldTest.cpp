// Gradient field: gradients worked by hand, bounds, sizing; the rectangle map.
#include <gtest/gtest.h>

#include <cmath>

#include "CrowdGeometry.h"

using Math::GradientHeightField;
using Math::RectMap;
using Math::Vec2;

namespace {

const float kS = 0.70710677f;

GradientHeightField Field4x4(float (*height)(int x, int y)) {
  GradientHeightField field(4, 4);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) field.cells[x][y].height = height(x, y);
  field.ComputeGradients();
  return field;
}

void ExpectGradient(const GradientHeightField& field, int x, int y, float gx, float gy) {
  Vec2 g = field.GetGradient(x, y);
  EXPECT_NEAR(g.x, gx, 1e-6) << "cell " << x << "," << y;
  EXPECT_NEAR(g.y, gy, 1e-6) << "cell " << x << "," << y;
}

TEST(GradientHeightField, SlopeGradientsPointDownhillAtTheBordersToo) {
  GradientHeightField slope = Field4x4([](int x, int) { return 0.25f * x; });
  ExpectGradient(slope, 1, 1, -1.0f, 0.0f);  // interior: the up and down diagonals cancel in y
  ExpectGradient(slope, 3, 2, -1.0f, 0.0f);  // right border
  ExpectGradient(slope, 1, 0, -1.0f, 0.0f);  // top border
  // Corner (0, 0): only (1, 0), (1, 1) and (0, 1) are inside; (0, 1) is level.
  // g = -0.25 (1, 0) - 0.25 (s, -s) = -0.25 (1 + s, -s).
  double len = std::sqrt((1 + kS) * (1 + kS) + kS * kS);
  ExpectGradient(slope, 0, 0, static_cast<float>(-(1 + kS) / len), static_cast<float>(kS / len));
  EXPECT_EQ(slope.GetHeight(3, 0), 0.75f);  // heights untouched
}

TEST(GradientHeightField, APitDrawsItsNeighboursAndHasNoDirectionItself) {
  GradientHeightField pit = Field4x4([](int x, int y) { return x == 2 && y == 1 ? 0.0f : 0.5f; });
  ExpectGradient(pit, 2, 1, 0.0f, 0.0f);  // the neighbours cancel exactly
  ExpectGradient(pit, 1, 1, 1.0f, 0.0f);
  ExpectGradient(pit, 3, 1, -1.0f, 0.0f);
  ExpectGradient(pit, 2, 0, 0.0f, -1.0f);  // next row is smaller world y
  ExpectGradient(pit, 2, 2, 0.0f, 1.0f);
  ExpectGradient(pit, 3, 2, -kS, kS);
  ExpectGradient(pit, 1, 0, kS, -kS);
  ExpectGradient(pit, 0, 0, 0.0f, 0.0f);  // not a neighbour
  ExpectGradient(pit, 0, 3, 0.0f, 0.0f);
  EXPECT_EQ(pit.GetHeight(2, 1), 0.0f);

  GradientHeightField flat = Field4x4([](int, int) { return 0.3f; });
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) ExpectGradient(flat, x, y, 0.0f, 0.0f);
  GradientHeightField single(1, 1);
  single.cells[0][0].height = 1.0f;
  single.ComputeGradients();
  ExpectGradient(single, 0, 0, 0.0f, 0.0f);
}

TEST(GradientHeightField, OutsideTheGridAndSizing) {
  GradientHeightField field(3, 2);
  field.cells[2][1].height = 1.0f;
  field.cells[2][1].gradient = Vec2(1.0f, 0.0f);
  struct Case {
    int x, y;
  } outside[] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {INT32_MIN, 0}, {0, INT32_MAX}};
  for (const Case& c : outside) {
    EXPECT_EQ(field.GetHeight(c.x, c.y), 0.0f) << c.x << "," << c.y;
    EXPECT_EQ(field.GetGradient(c.x, c.y).x, 0.0f);
  }
  EXPECT_EQ(field.GetHeight(2, 1), 1.0f);
  EXPECT_EQ(field.origin.x, 0.0f);
  EXPECT_EQ(field.extent.z, 1.0f);
  EXPECT_EQ(field.mapping.scale.x, 3.0f);  // (0, 0)-(1, 1) onto (0, 0)-(3, 2)
  EXPECT_EQ(field.mapping.scale.y, 2.0f);
  field.origin = Math::Vec3(10.0f, 0.0f, 20.0f);
  field.extent = Math::Vec3(6.0f, 0.0f, 4.0f);
  field.SetSize(6, 8);
  EXPECT_EQ(field.GetHeight(2, 1), 0.0f);  // every cell reset
  EXPECT_EQ(field.mapping.Map(13.0f, 22.0f).x, 3.0f);
  EXPECT_EQ(field.mapping.Map(13.0f, 22.0f).y, 4.0f);

  GradientHeightField empty;
  EXPECT_EQ(empty.GetSizeX(), 0);
  EXPECT_EQ(empty.extent.x, 0.0f);
  EXPECT_EQ(empty.mapping.scale.x, 0.0f);
  empty.ComputeGradients();
  EXPECT_EQ(empty.GetHeight(0, 0), 0.0f);
}

TEST(RectMap, SetMapAndClampWithTheToolkitsReversedTarget) {
  RectMap identity;
  EXPECT_EQ(identity.Map(2.7f, 1.2f).x, 2.7f);
  EXPECT_EQ(identity.Map(2.7f, 1.2f).y, 1.2f);

  // Columns 0..4 from x = 0 to 10, rows 2..0 from y = 0 to 20.
  RectMap toolkit(0.0f, 0.0f, 10.0f, 20.0f, 0.0f, 2.0f, 4.0f, 0.0f);
  EXPECT_EQ(toolkit.scale.x, 0.4f);
  EXPECT_EQ(toolkit.scale.y, -0.1f);
  struct Case {
    float x, y, mx, my, cx, cy;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f},  // 2 is above dstMax.y = 0: lowered to it
      {10.0f, 20.0f, 4.0f, 0.0f, 4.0f, 2.0f},  // 0 is below dstMin.y = 2: raised to it
      {-5.0f, 30.0f, -2.0f, -1.0f, 0.0f, 2.0f},
      {15.0f, -10.0f, 6.0f, 3.0f, 4.0f, 0.0f},  // 3 is above dstMax.y = 0: lowered to it
  };
  for (const Case& c : cases) {
    Vec2 m = toolkit.Map(c.x, c.y), k = toolkit.MapClamped(c.x, c.y);
    EXPECT_FLOAT_EQ(m.x, c.mx) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(m.y, c.my) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(k.x, c.cx) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(k.y, c.cy) << c.x << "," << c.y;
  }

  // One zero-width source axis maps everything to dstMin.
  RectMap flat(3.0f, 0.0f, 3.0f, 5.0f, 7.0f, 8.0f, 9.0f, 10.0f);
  EXPECT_EQ(flat.scale.x, 0.0f);
  EXPECT_EQ(flat.scale.y, 0.0f);
  EXPECT_EQ(flat.Map(100.0f, -4.0f).x, 7.0f);
  EXPECT_EQ(flat.Map(100.0f, -4.0f).y, 8.0f);
}

}  // namespace
