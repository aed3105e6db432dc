// Segment-versus-terrain tests worked by hand on small fields of one world unit per cell.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CrowdGeometry.h"

using Math::CollideableHeightField;
using Math::Vec3;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// 8 x 8 cells over (0, 0)-(8, 8) in x and z.
CollideableHeightField Field(float (*height)(int x, int j)) {
  // At one unit per cell grid and world coordinates agree: x = 4.3 lies in column 4, which spans 4
  // to 5. The second index, j, runs along z.
  CollideableHeightField field(8, 8, Vec3(0, 0, 0), Vec3(8, 1, 8));
  for (int x = 0; x < 8; ++x)
    for (int j = 0; j < 8; ++j) field.SetHeight(x, j, height(x, j));
  return field;
}

// The segment ends at start + delta, so the length of delta matters and not just its direction.
struct Segment {
  const char* what;
  Vec3 start, delta;
  bool hits;
};

void Check(const CollideableHeightField& field, std::initializer_list<Segment> segments) {
  // The label is printed on failure, since the line number is the same for every row of a table.
  for (const Segment& s : segments) EXPECT_EQ(field.Collide(s.start, s.delta), s.hits) << s.what;
}

TEST(CollideableHeightField, RidgesCrossedShallowAndSteepInBothDirections) {
  // A ridge of height 2 along column x = 4, and one along entry j = 4.
  CollideableHeightField column = Field([](int x, int) { return x == 4 ? 2.0f : 0.0f; });
  CollideableHeightField row = Field([](int, int j) { return j == 4 ? 2.0f : 0.0f; });
  // The ridge fills x from 4 to 5. The descending segment is at y = 2 where it enters and 1.4
  // where it leaves, so it meets the top inside the column. The two end tests stop at x = 4.0,
  // already in column 4, and at 3.999, still in column 3. The steep one ends at x = 3 and never
  // gets there.
  Check(column, {
                    {"+x below the ridge", Vec3(1.5f, 1, 3.2f), Vec3(5, 0, 0.8f), true},
                    {"-x below the ridge", Vec3(6.5f, 1, 4.0f), Vec3(-5, 0, -0.8f), true},
                    {"+x just above it", Vec3(1.5f, 2.01f, 3.2f), Vec3(5, 0, 0.8f), false},
                    {"-x just above it", Vec3(6.5f, 2.01f, 4.0f), Vec3(-5, 0, -0.8f), false},
                    {"+x descending onto it", Vec3(1.5f, 3.5f, 3.2f), Vec3(5, -3, 0), true},
                    {"ends exactly on the ridge's boundary", Vec3(1.5f, 1, 2.5f), Vec3(2.5f, 0, 0), true},
                    {"ends just before it", Vec3(1.5f, 1, 2.5f), Vec3(2.499f, 0, 0), false},
                    {"steep along z beside it", Vec3(2.5f, 1, 1.5f), Vec3(0.5f, 0, 5), false},
                });
  // The same cases with x and z swapped, so that z is the major axis of the long segments.
  Check(row, {
                 {"+z below the ridge", Vec3(3.2f, 1, 1.5f), Vec3(0.8f, 0, 5), true},
                 {"-z below the ridge", Vec3(4.0f, 1, 6.5f), Vec3(-0.8f, 0, -5), true},
                 {"+z just above it", Vec3(3.2f, 2.01f, 1.5f), Vec3(0.8f, 0, 5), false},
                 {"-z just above it", Vec3(4.0f, 2.01f, 6.5f), Vec3(-0.8f, 0, -5), false},
                 {"shallow along x beside it", Vec3(1.5f, 1, 2.5f), Vec3(5, 0, 0.5f), false},
             });
}

TEST(CollideableHeightField, TheSideCellOfAMinorStep) {
  // From (2.2, 2.8) to (3.9, 3.5): the line crosses z = 3 at x = 2.69, so it passes through
  // cell (2, 3) and never through (3, 2).
  Vec3 start(2.2f, 1, 2.8f), delta(1.7f, 0, 0.7f);
  // The line reaches x = 3 at z of about 3.13, so the cells visited are (2, 2), (2, 3) and (3, 3).
  // One cell at a time is raised to 5, above the segment's constant y of 1, so a hit shows that
  // this cell was tested.
  EXPECT_TRUE(Field([](int x, int j) { return x == 2 && j == 3 ? 5.0f : 0.0f; }).Collide(start, delta));
  EXPECT_FALSE(Field([](int x, int j) { return x == 3 && j == 2 ? 5.0f : 0.0f; }).Collide(start, delta));
  EXPECT_TRUE(Field([](int x, int j) { return x == 3 && j == 3 ? 5.0f : 0.0f; }).Collide(start, delta));
}

TEST(CollideableHeightField, PointLikeSegmentsEmptyFieldsAndBadInput) {
  CollideableHeightField block = Field([](int x, int j) { return x == 2 && j == 2 ? 1.0f : 0.0f; });
  // Only cell (2, 2) is raised, to 1, and ground outside the grid counts as height 0. The descent
  // by 1.9 stops at y = 1.1, just above the block. The row beyond 1e38 points straight down
  // through the block, so its false comes from the input being refused and not from a clear path.
  Check(block, {
                   {"starts below the terrain", Vec3(2.5f, 0.5f, 2.5f), Vec3(3, 5, 3), true},
                   {"vertical, down through it", Vec3(2.5f, 3, 2.5f), Vec3(0, -3, 0), true},
                   {"vertical, down to just above it", Vec3(2.5f, 3, 2.5f), Vec3(0, -1.9f, 0), false},
                   {"vertical, up from above it", Vec3(2.5f, 2, 2.5f), Vec3(0, 3, 0), false},
                   {"wholly outside the grid, above 0", Vec3(-5, 0.5f, -5), Vec3(-3, 0, -1), false},
                   {"wholly outside the grid, down through 0", Vec3(-5, 0.5f, -5), Vec3(-3, -1, -1), true},
                   {"NaN in delta", Vec3(2.5f, 3, 2.5f), Vec3(kNaN, -3, 0), false},
                   {"infinite start", Vec3(kInf, 3, 2.5f), Vec3(0, -3, 0), false},
                   {"delta beyond 1e38", Vec3(2.5f, 3, 2.5f), Vec3(0, -3.0e38f, 0), false},
               });

  // The empty field maps every point onto one cell outside its grid: height 0.
  CollideableHeightField empty;
  // The first segment ends at y = -1, below the height of 0, and the second at y = 2.
  Check(empty, {
                   {"empty, down below 0", Vec3(5, 1, 5), Vec3(3, -2, 1), true},
                   {"empty, staying above 0", Vec3(5, 1, 5), Vec3(3, 1, 1), false},
               });

  // A long segment over a tiny extent maps beyond 2^24 cells, or past the float range.
  CollideableHeightField tiny(8, 8, Vec3(0, 0, 0), Vec3(1e-6f, 1, 1e-6f));
  CollideableHeightField tinier(8, 8, Vec3(0, 0, 0), Vec3(1e-38f, 1, 1e-38f));
  // Both segments fall from y = 1 to -4 and would cross height 0, so false means refused. For
  // tiny, 8 cells over 1e-6 units put x = 10 at about 8e7, past 2^24 = 16777216. For tinier the
  // scale alone is about 8e38, above the largest float.
  Check(tiny, {{"beyond 2^24 cells", Vec3(10, 1, 10), Vec3(5, -5, 3), false}});
  Check(tinier, {{"non-finite grid coordinates", Vec3(10, 1, 10), Vec3(5, -5, 3), false}});
}

TEST(MathVec3, IsValidTakesTheBoundsAndRefusesInfinityAndNaN) {
  // The float nearest to 1e38. The bound itself is accepted and the next float up is not.
  const float limit = 9.99999968e37f;
  EXPECT_TRUE(Vec3::IsValid(Vec3(limit, -limit, 0)));
  EXPECT_FALSE(Vec3::IsValid(Vec3(std::nextafter(limit, kInf), 0, 0)));
  EXPECT_FALSE(Vec3::IsValid(Vec3(0, -kInf, 0)));
  EXPECT_FALSE(Vec3::IsValid(Vec3(0, 0, kNaN)));
}

TEST(CollideableHeightField, GridLayoutAndMapping) {
  CollideableHeightField field(4, 2, Vec3(10, 0, 20), Vec3(8, 1, 4));
  float u, v;
  // Four cells over 8 units from x = 10 give (14 - 10) * 4 / 8 = 2, and two cells over 4 units
  // from z = 20 give (21 - 20) * 2 / 4 = 0.5.
  field.WorldToGrid(14, 21, u, v);
  EXPECT_EQ(u, 2.0f);
  EXPECT_EQ(v, 0.5f);
  field.SetHeight(3, 1, 7.0f);
  EXPECT_EQ(field.GetHeight(3, 1), 7.0f);
  EXPECT_EQ(field.cells[3][1].reserved, 0.0f);
  // One past the last column, and next one before the first: both answer 0 instead of a
  // neighbouring cell's height.
  EXPECT_EQ(field.GetHeight(4, 1), 0.0f);
  EXPECT_EQ(field.GetHeight(-1, 1), 0.0f);
  // SetExtent redoes the mapping itself. Halving the x extent doubles the grid coordinate to 4,
  // which is past the last column, 3: WorldToGrid does not clamp.
  field.SetExtent(Vec3(4, 1, 4));
  field.WorldToGrid(14, 21, u, v);
  EXPECT_EQ(u, 4.0f);
  CollideableHeightField empty;
  // An empty field has a scale of 0, which sends every position to the same grid point.
  EXPECT_EQ(empty.mapping.scale.x, 0.0f);
  EXPECT_EQ(empty.origin.z, 0.0f);
}

}  // namespace
