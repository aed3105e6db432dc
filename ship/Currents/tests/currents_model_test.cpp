// The currents model: geometry, triangulation records, the manager's registry, environment
// and spacing, step curves and the average over the triangulation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CurrentsManager.h"
#include "Engine.h"
#include "Scene.h"
#include "crt.h"

using PelmMathLib::Vec2;
using namespace CTGeometry;

namespace {

class Model : public ::testing::Test {
 protected:
  Model() {
    // The engine is global, so messages from an earlier test would otherwise show up in the exact
    // lists compared below.
    globalEngine->ClearDebugMessages();
    // Restarts the crt random sequence, so a test does not depend on those run before it.
    crt::srand(1);
    manager = CurrentsManager::CreateInst();
  }
  ~Model() override {
    manager->ReleaseInst();
    delete manager;
  }
  std::vector<std::string> Messages() const { return globalEngine->GetDebugMessages(1); }

  // As a member it is built before the constructor's body and destroyed after the destructor's, so
  // it outlives the manager.
  R3oScene scene;  // the host's sinks
  CurrentsManager* manager = nullptr;
};

TEST(CurrentsGeometry, AreasAnglesAndTolerances) {
  // The sides are 1, 2 and 1 and the half perimeter is 2, so one factor under the root is exactly
  // 0.
  EXPECT_EQ(TriangleArea(Vec2(0, 0), Vec2(1, 0), Vec2(2, 0)), 0.0f);
  EXPECT_NEAR(TriangleArea(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)), 0.5f, 1e-6f);
  const double quarter = std::acos(-1.0) / 4;
  EXPECT_NEAR(SmallestAngleInTriangle(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)), quarter, 1e-12);
  // The same triangle with the right angle at the third point instead of the first: the order of
  // the corners must not matter.
  EXPECT_NEAR(SmallestAngleInTriangle(Vec2(1, 0), Vec2(0, 1), Vec2(0, 0)), quarter, 1e-12);
  // Angles of 100, 50 and 30 degrees at the first, second and third point.
  const double deg = std::acos(-1.0) / 180;
  const Vec2 a(0, 0), b(1, 0);
  // The side a-c lies opposite the 50 degree angle and a-b, of length 1, opposite the 30 degree
  // one, so a-c is 0.766 / 0.5 = 1.532.
  const double ac = std::sin(50 * deg) / std::sin(30 * deg);  // side a-c by the sine rule, |ab| = sin(30)/sin(30)
  const Vec2 c(static_cast<float>(ac * std::cos(100 * deg)), static_cast<float>(ac * std::sin(100 * deg)));
  // Looser than the 1e-12 above because c has been rounded to float.
  EXPECT_NEAR(SmallestAngleInTriangle(a, b, c), 30 * deg, 1e-6);
  EXPECT_EQ(Angle(a, a, b), 0.0);  // b on a
  EXPECT_EQ(Angle(a, b, a), 0.0);
  // Nearly collinear: the cosine rounds past 1, the angle stays a number.
  EXPECT_FALSE(std::isnan(Angle(Vec2(0, 0), Vec2(3, 1e-7f), Vec2(7, 2.3e-7f))));
  // Small angles survive in a large frame.
  EXPECT_GT(Angle(Vec2(20000, 20000), Vec2(-20000, 20000), Vec2(-20000, 19999.99f)), 0.0);

  EXPECT_TRUE(FloatEqual(1.0f, 1.0f + 9e-7f));
  EXPECT_FALSE(FloatEqual(1.0f, 1.0f + 2e-6f));
  EXPECT_TRUE(VecEqual(Vec2(5, 5), Vec2(5, 5)));
  // (0, 0) lies on the line, so the product is 0: the strict form rejects it and SameSide0 accepts
  // it.
  EXPECT_FALSE(SameSide(Vec2(0, 0), Vec2(1, 1), Vec2(0, 0), Vec2(1, 0)));  // on the line
  EXPECT_TRUE(SameSide0(Vec2(0, 0), Vec2(1, 1), Vec2(0, 0), Vec2(1, 0)));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Comparisons with NaN are false, so a NaN position is inside no triangle.
  EXPECT_FALSE(SameSide0(Vec2(nan, 0), Vec2(1, 1), Vec2(0, 0), Vec2(1, 0)));
}

TEST(CurrentsGeometry, EdgesAndTriangles) {
  // v0 has the larger x, so an edge given v0 first has to swap its ends.
  CTVertex v0(0, Vec2(2, 0)), v1(1, Vec2(0, 0)), v2(2, Vec2(0, 2));
  CTEdge e01(&v0, &v1), e12(&v1, &v2), e20(&v2, &v0);
  EXPECT_EQ(e01.GetA(), &v1) << "smaller x first";
  EXPECT_EQ(e01.GetLength(), 2.0f);
  EXPECT_TRUE(e01.Equals(&v0, &v1) && e01.Equals(&v1, &v0));
  EXPECT_EQ(e01.GetOtherVertex(&v2), nullptr);
  EXPECT_TRUE(e01.PointOnEdge(Vec2(1, 0)));
  // Seen from (0, 0) the direction to this point is off by about 0.01 in y, far beyond the
  // tolerance of 1e-6.
  EXPECT_FALSE(e01.PointOnEdge(Vec2(1, 0.01f)));
  CTTriangle t(&e01, &e12, &e20);
  ASSERT_EQ(t.GetVerts().size(), 3u);
  // The corners come from the first edge's A and B, here v1 and v0, followed by the far end of the
  // second edge.
  EXPECT_EQ(t.GetVerts()[0], &v1);
  EXPECT_EQ(t.GetVerts()[1], &v0);
  EXPECT_EQ(t.GetVerts()[2], &v2);
  EXPECT_EQ(t.GetOtherTriangleVertex(&v0, &v1), &v2);
  // The three corners, the middle of two sides and one point inside.
  for (Vec2 p : {Vec2(0, 0), Vec2(2, 0), Vec2(0, 2), Vec2(1, 1), Vec2(1, 0), Vec2(0.5f, 0.5f)})
    EXPECT_TRUE(t.PointInTriangle(p)) << p.x << "," << p.y;
  // This point is within the bounding box of 0 to 2, so the side tests have to reject it; the next
  // one already fails the box.
  EXPECT_FALSE(t.PointInTriangle(Vec2(1.5f, 1.5f)));
  EXPECT_FALSE(t.PointInTriangle(Vec2(-0.1f, 1)));
  // The constructor attaches nothing, so both places are free. The same triangle may take them
  // both, as only the number is checked.
  EXPECT_TRUE(e01.SetTriangle(&t) && e01.SetTriangle(&t));
  EXPECT_FALSE(e01.SetTriangle(&t)) << "two at most";
}

TEST_F(Model, FrameInsertionsAndPointsOnEdges) {
  // The environment gets a margin of 10 on each side, which makes the frame 100 by 100.
  manager->UpdateCorners(Vec2(0, 0), Vec2(80, 80));  // frame -10..90
  EXPECT_EQ(manager->GetVerticesCount(), 4u);
  // Four sides and the diagonal that splits the frame into two triangles.
  EXPECT_EQ(manager->GetEdgesCount(), 5u);
  EXPECT_EQ(manager->GetTrianglesCount(), 2u);
  EXPECT_EQ(manager->AtVertex(0)->GetIndex(), 10000);
  EXPECT_EQ(manager->AtVertex(3)->GetIndex(), 10003);
  // Inside a triangle: three from one.
  manager->AddVertex(0, Vec2(10, 60));
  EXPECT_EQ(manager->GetVerticesCount(), 5u);
  // One triangle is replaced by three: 2 - 1 + 3 = 4.
  EXPECT_EQ(manager->GetTrianglesCount(), 4u);
  // On the frame's diagonal (an inner edge): four from two.
  manager->AddVertex(1, Vec2(40, 40));
  EXPECT_EQ(manager->GetVerticesCount(), 6u);
  // The point lies on an edge shared by two triangles and both are halved: 4 - 2 + 4 = 6.
  EXPECT_EQ(manager->GetTrianglesCount(), 6u);
  // On a frame edge (one triangle): two from one.
  manager->AddVertex(2, Vec2(40, -10));
  // A border edge has a triangle on one side alone: 6 - 1 + 2 = 7.
  EXPECT_EQ(manager->GetTrianglesCount(), 7u);
  // Where a vertex stands: a vertex without edges.
  const unsigned edges = manager->GetEdgesCount();
  manager->AddVertex(3, Vec2(40, 40));
  EXPECT_EQ(manager->GetVerticesCount(), 8u);
  EXPECT_EQ(manager->GetTrianglesCount(), 7u);
  EXPECT_EQ(manager->GetEdgesCount(), edges);
  // Four corners and then the insertions in order, so the fourth inserted vertex is at position 7.
  EXPECT_TRUE(manager->AtVertex(7)->GetEdges().empty());
  // Beyond the frame: the same.
  manager->AddVertex(4, Vec2(500, 0));
  EXPECT_EQ(manager->GetTrianglesCount(), 7u);
  float area = 0;
  for (unsigned i = 0; i < manager->GetTrianglesCount(); ++i) {
    auto& v = manager->AtTriangle(i)->GetVerts();
    area += TriangleArea(v[0]->GetPos(), v[1]->GetPos(), v[2]->GetPos());
  }
  // The pieces must still add up to the whole frame after splits, flips and the two insertions
  // that changed no triangle.
  EXPECT_NEAR(area, 100.0f * 100.0f, 0.5f);

  // The count itself is one past the last valid index: the checked accessor gives null and reports
  // it.
  EXPECT_EQ(manager->AtEdge(manager->GetEdgesCount()), nullptr);
  // The exact list also shows that the duplicate and the point beyond the frame were accepted
  // without a message.
  EXPECT_EQ(Messages(), std::vector<std::string>{"CurrentsManager::AtEdge().index<GetEdgesCount()"});
}

TEST_F(Model, RegistryCornersAndSpacing) {
  const float m = manager->Params().minDistance;
  // Before any frame the corners are (0, 0): the lower bound wins.
  Current* first = Current::Spawn(Vec2(5, 5));
  EXPECT_EQ(first->GetPos().x, m);
  EXPECT_EQ(first->GetPos().y, m);
  // The first spawn brought the default frame into being, though its own position had been held to
  // the corners as they stood before.
  EXPECT_EQ(manager->GetCorner1().x, 20000.0f);
  Current* far = Current::Spawn(Vec2(1e6f, 0));
  // A position beyond the frame is brought back to minDistance inside its border; y was within
  // bounds and stays.
  EXPECT_EQ(far->GetPos().x, 20000.0f - m);
  EXPECT_EQ(far->GetPos().y, 0.0f);
  EXPECT_EQ(manager->GetCurrentsCount(), 2u);
  EXPECT_EQ(manager->GetVerticesCount(), 6u);

  // The first environment is too narrow and the second has no width at all. Both must be refused
  // before any current is destroyed.
  EXPECT_EQ(manager->UpdateCorners(Vec2(0, 0), Vec2(0.1f, 5)), 3);
  EXPECT_EQ(manager->UpdateCorners(Vec2(3, 3), Vec2(3, 90)), 3);
  EXPECT_EQ(manager->GetCurrentsCount(), 2u) << "a refused environment changes nothing";
  // The corners may come in either order. With the margin the frame becomes -60 to 60, and corner
  // 1 is the upper one.
  EXPECT_EQ(manager->UpdateCorners(Vec2(50, 50), Vec2(-50, -50)), 0);
  EXPECT_EQ(manager->GetCurrentsCount(), 0u);
  EXPECT_EQ(manager->GetCorner1().x, 60.0f);
  EXPECT_EQ(manager->GetCorner2().y, -60.0f);
  // Only the frame's corners remain: the vertices of the destroyed currents went with the old
  // triangulation.
  EXPECT_EQ(manager->GetVerticesCount(), 4u);

  // Two at one place: the second pushes the first into the first quadrant, 1.1 m away.
  manager->Params().minDistance = 1.0f;
  Current* a = Current::Spawn(Vec2(10, 10));
  Current* b = Current::Spawn(Vec2(10, 10));
  // The newcomer keeps the place it asked for, and the current already there is the one that
  // moves.
  EXPECT_EQ(b->GetPos().x, 10.0f);
  const float dx = a->GetPos().x - 10, dy = a->GetPos().y - 10;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 1.1f, 1e-5f);
  EXPECT_GT(dx, 0.0f);
  EXPECT_GT(dy, 0.0f);
  // Its old vertex stays under the second, which adds a vertex only.
  EXPECT_EQ(manager->GetVerticesCount(), 6u);
  // Two triangles from the frame and two more from the first insertion. Neither the second current
  // nor the push of the first splits anything.
  EXPECT_EQ(manager->GetTrianglesCount(), 4u);
  a->AddPoint(0, Vec2(2, 0));
  b->AddPoint(0, Vec2(4, 0));
  // The value is that of b, which stands there now, not of a, whose insertion created the vertex
  // in the mesh.
  EXPECT_NEAR(manager->GetAverage(Vec2(10, 10), 0).x, 4.0f, 1e-4f);

  std::vector<Current*> list;
  manager->GetCurrents(list);
  // The list keeps the order of registration.
  EXPECT_EQ(list, (std::vector<Current*>{a, b}));
  Core::Entity<Current>::Destroy(a);
  // Destroying a current also takes it out of the registry.
  EXPECT_EQ(manager->GetCurrentsCount(), 1u);
  Core::Entity<Current>::Destroy(nullptr);
  manager->Register(nullptr);
  manager->Unregister(nullptr);
  Vec2 somewhere(1, 1);
  manager->UpdateCurrentPos(nullptr, somewhere);
  // The calls with null report once each, in call order, and do nothing else.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Core::Entity<class Current>::Destroy().target",
                                                  "CurrentsManager::Register().c", "CurrentsManager::Unregister().c",
                                                  "CurrentsManager::UpdateCurrentPos().current"}));
}

TEST_F(Model, SpacingEndsWhenTheFrameCannotHoldTheCurrents) {
  manager->UpdateCorners(Vec2(0, 0), Vec2(1, 1));  // frame -10..11
  // Positions stay minDistance inside the frame, which leaves -5 to 6 on each axis. A square of 11
  // by 11 cannot hold 40 currents 5 apart, so the search for places has to give up.
  manager->Params().minDistance = 5.0f;
  for (int i = 0; i < 40; ++i) Current::Spawn(Vec2(0.5f, 0.5f));
  // Giving up on the spacing does not turn a current away.
  EXPECT_EQ(manager->GetCurrentsCount(), 40u);
  bool reported = false;
  // Looks for the message anywhere in the list, since it may be reported more than once.
  for (const std::string& m : Messages()) reported |= m == "CurrentsManager::UpdateCurrentPos().SpacingNotReached";
  EXPECT_TRUE(reported);
  for (unsigned i = 0; i < manager->GetCurrentsCount(); ++i) {
    const Vec2& p = manager->AtCurrent(i)->GetPos();
    // The bounds hold even where the spacing could not be reached.
    EXPECT_GE(p.x, -5.0f);
    EXPECT_LE(p.x, 6.0f);
  }
}

TEST(CurrentsCurve, ValuesReplaceRemoveAndIndexErrors) {
  R3oScene scene;
  globalEngine->ClearDebugMessages();
  Current c;
  // Without points the value is 0.
  EXPECT_EQ(c.GetValue(3).x, 0.0f);
  c.AddPoint(0, Vec2(1, -1));
  c.AddPoint(10, Vec2(3, 5));
  struct Case {
    float step;
    // Halfway between the two points, with the end points repeated as outer neighbours,
    // Catmull-Rom gives (-1 + 9 * 1 + 9 * 3 - 3) / 16 = 2. Before the first and after the last
    // point the end values hold.
    float x, z;
  } cases[] = {{5, 2, 2}, {-4, 1, -1}, {20, 3, 5}, {0, 1, -1}, {10, 3, 5}};
  for (const Case& k : cases) {
    EXPECT_NEAR(c.GetValue(k.step).x, k.x, 1e-6f) << k.step;
    EXPECT_NEAR(c.GetValue(k.step).y, k.z, 1e-6f) << k.step;
  }
  c.AddPoint(10, Vec2(7, 7));  // replaced
  // A current keeps one point per step, unlike the plain curve below, which keeps both of two
  // equal steps.
  EXPECT_EQ(c.PointCount(), 2u);
  EXPECT_EQ(c.GetValue(10).x, 7.0f);
  // The argument is a step, not an index. There is no point at step 3 yet, so nothing is removed;
  // once one has been added, the same call removes it.
  c.RemovePoint(3);
  EXPECT_EQ(c.PointCount(), 2u);
  c.AddPoint(3, Vec2(9, 9));
  EXPECT_EQ(c.GetValue(3).x, 9.0f);
  c.RemovePoint(3);
  EXPECT_EQ(c.PointCount(), 2u);
  c.RemoveAllPoints();
  EXPECT_EQ(c.PointCount(), 0u);

  Curve<float, 0> curve;
  curve.AddPoint({1, 10});
  EXPECT_EQ(curve.AddPoint({1, 20}), 1u) << "after an equal step";
  EXPECT_EQ(curve.AddPoint({0, 5}), 0u);
  // The points are now (0, 5), (1, 10), (1, 20). NaN runs past them all, both middle points clamp
  // to the last one, the span is 0 and its value 20 results.
  EXPECT_EQ(curve.Evaluate(std::numeric_limits<float>::quiet_NaN()), 20.0f) << "unordered counts as less";
  // Index 3 equals the count. The calls report it and go on, leaving the points as they were.
  curve.GetPoint(3);
  curve.SetY(3, 1);
  curve.RemovePoint(3);
  EXPECT_EQ(curve.PointCount(), 3u);
  // The exact list also shows that the calls on the current above reported nothing, even removing
  // a step that was not there.
  EXPECT_EQ(globalEngine->GetDebugMessages(1),
            (std::vector<std::string>{"Curve<float,0>::GetPoint().PointCount() > index",
                                      "Curve<float,0>::SetY().PointCount() > index",
                                      "Curve<float,0>::RemovePoint().PointCount() > index"}));
}

TEST_F(Model, ClosestAndAverage) {
  float distance = -1;
  EXPECT_EQ(manager->GetClosestCurrent(Vec2(0, 0), &distance), nullptr);
  // With no current to measure to, the caller's distance is left untouched.
  EXPECT_EQ(distance, -1.0f);
  EXPECT_EQ(manager->GetAverage(Vec2(0, 0), 0).x, 0.0f);
  manager->UpdateCorners(Vec2(0, 0), Vec2(100, 100));
  manager->Params().minDistance = 1.0f;
  Current* c[4];
  const Vec2 at[4] = {Vec2(30, 30), Vec2(70, 30), Vec2(70, 70), Vec2(30, 70)};
  for (int i = 0; i < 4; ++i) {
    c[i] = Current::Spawn(at[i]);
    // The corners of the square carry 1, 2, 3 and 4 in x with the negatives in y, so a result
    // shows whose value went into it.
    c[i]->AddPoint(0, Vec2(static_cast<float>(i + 1), -static_cast<float>(i + 1)));
  }
  Current* extra = Current::Spawn(Vec2(50, 50));
  extra->AddPoint(0, Vec2(10, 0));
  EXPECT_EQ(manager->GetClosestCurrent(Vec2(69, 29), &distance), c[1]);
  EXPECT_NEAR(distance, std::sqrt(2.0f), 1e-5f);
  // (50, 30) is 20 away from the first two currents and from the central one, and the first
  // registered wins. The distance pointer may be null.
  EXPECT_EQ(manager->GetClosestCurrent(Vec2(50, 30), nullptr), c[0]) << "a tie keeps the earlier";
  // At a current whose triangles have no frame corner: its own value.
  Vec2 v = manager->GetAverage(Vec2(50, 50), 0);
  EXPECT_NEAR(v.x, 10.0f, 1e-4f);
  // Between three inner currents: a blend of theirs.
  v = manager->GetAverage(Vec2(50, 35), 0);
  // The surrounding currents hold 1, 2 and 10, so a blend of all three lies strictly between the
  // smallest and the largest.
  EXPECT_GT(v.x, 1.0f);
  EXPECT_LT(v.x, 10.0f);
  // Next to a frame corner: the corner weighs in with (0, 0).
  v = manager->GetAverage(Vec2(-9, -9), 0);
  // The nearest current holds 1, but the corner's zero dominates this close to it. At the corner
  // itself nothing but the zero is left.
  EXPECT_GT(v.x, 0.0f);
  EXPECT_LT(v.x, 0.5f);
  EXPECT_EQ(manager->GetAverage(Vec2(-10, -10), 0).x, 0.0f);
  // Beyond the frame: nothing.
  EXPECT_EQ(manager->GetAverage(Vec2(200, 50), 0).x, 0.0f);
  // No current registered while vertices remain: the vertices stand for themselves.
  std::vector<Current*> all;
  // Destroying a current changes the manager's list, so the loop has to walk a copy.
  manager->GetCurrents(all);
  for (Current* k : all) Core::Entity<Current>::Destroy(k);
  v = manager->GetAverage(Vec2(50, 50), 0);
  // The position still falls in a triangle, but with no current to supply values its vertices
  // contribute zero.
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
}

}  // namespace
