// The triangulation of the current positions against CGAL's Delaunay triangulation, and its
// validity on degenerate point sets (collinear, duplicate, cocircular), in small frames and
// in the default frame of +-20000.
#include <gtest/gtest.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CurrentsManager.h"
#include "Scene.h"

using PelmMathLib::Vec2;

namespace {

// This kernel decides orientation and in-circle questions exactly, so rounding cannot sway the
// reference triangulation.
typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
// The int stored with a vertex is the point's index, the common name by which CGAL's triangles and
// the manager's are compared.
typedef CGAL::Triangulation_vertex_base_with_info_2<int, K> Vb;
typedef CGAL::Triangulation_data_structure_2<Vb> Tds;
typedef CGAL::Delaunay_triangulation_2<K, Tds> Delaunay;
typedef std::array<int, 3> Tri;

// Sorting makes a triangle independent of its starting corner and winding: (7, 2, 5) and (5, 7, 2)
// both become (2, 5, 7).
Tri Sorted(int a, int b, int c) {
  Tri t{a, b, c};
  std::sort(t.begin(), t.end());
  return t;
}

struct Frame {
  Vec2 lo, hi;
};

class Triangulation : public ::testing::Test {
 protected:
  // The body runs before the members are destroyed, so the manager is released while the scene
  // still exists.
  ~Triangulation() override {
    if (manager) {
      manager->ReleaseInst();
      delete manager;
    }
  }

  // A fresh manager: the frame from the environment lo..hi (10 m margin), or the default
  // +-20000 frame when lo equals hi; then the points inserted in order.
  void Build(const std::vector<Vec2>& points, Vec2 lo, Vec2 hi) {
    // One test builds many times, so the previous manager has to go before CreateInst makes the
    // next.
    if (manager) {
      manager->ReleaseInst();
      delete manager;
    }
    manager = CurrentsManager::CreateInst();
    manager->Params().minDistance = 0.5f;
    // Only x is compared, so an environment of zero width selects the default frame whatever its y
    // values are.
    if (lo.x != hi.x) {
      // A failed ASSERT leaves Build but not the test that called it.
      ASSERT_EQ(manager->UpdateCorners(lo, hi), 0);
    } else {
      manager->SetupCorners();
    }
    // Vertices go in directly without spawning a Current, and their indices stay below the
    // corners' base of 10000.
    for (size_t i = 0; i < points.size(); ++i) manager->AddVertex(static_cast<int>(i), points[i]);
  }

  // Point index by vertex index: corners are base + 0..3, points their insertion index.
  std::vector<Vec2> AllPoints(const std::vector<Vec2>& points) const {
    // The corners follow the points, in the same places Id gives them. This needs the manager's
    // first four vertices to be the corners.
    std::vector<Vec2> all(points);
    for (unsigned i = 0; i < 4; ++i) all.push_back(manager->AtVertex(i)->GetPos());
    return all;
  }
  int Id(const CTVertex* v, size_t n) const {
    // With 60 points, corner 10002 becomes 62, its place in AllPoints.
    return v->GetIndex() >= 10000 ? static_cast<int>(n) + (v->GetIndex() - 10000) : v->GetIndex();
  }
  // A set merges repeated triangles, so a triangle held twice makes the size fall short when
  // compared with CGAL's.
  std::set<Tri> Ours(size_t n) const {
    std::set<Tri> tris;
    for (unsigned i = 0; i < manager->GetTrianglesCount(); ++i) {
      auto& v = manager->AtTriangle(i)->GetVerts();
      tris.insert(Sorted(Id(v[0], n), Id(v[1], n), Id(v[2], n)));
    }
    return tris;
  }

  // Circumcircle in double: the distance of p from the centre over the radius, or a negative
  // value for collinear a, b, c.
  static double CircleRatio(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& p) {
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, cx = c.x, cy = c.y;
    // Four times the signed area. For (0, 0), (1, 0), (0, 1) it is 2 and the centre comes out at
    // (0.5, 0.5); a point at (1, 1) then has ratio 1, on the circle.
    const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    if (d == 0) return -1;
    const double ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) + (cx * cx + cy * cy) * (ay - by)) / d;
    const double uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) + (cx * cx + cy * cy) * (bx - ax)) / d;
    return std::hypot(p.x - ux, p.y - uy) / std::hypot(ax - ux, ay - uy);
  }
  // Strictly inside, beyond a relative tolerance.
  static bool InCircle(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& p, double tolerance) {
    const double ratio = CircleRatio(a, b, c, p);
    // A collinear triple has a negative ratio and so contains nothing. A point on the circle but
    // for rounding, such as ratio 1 - 1e-7 with a tolerance of 1e-6, does not count as inside.
    return ratio >= 0 && ratio < 1 - tolerance;
  }

  // A valid tiling of the frame that is Delaunay within the tolerance; distinct counts the
  // distinct points inserted.
  void ExpectValid(const std::vector<Vec2>& points, size_t distinct, double tolerance = 1e-6) {
    const Vec2 c1 = manager->GetCorner1(), c2 = manager->GetCorner2();
    const double frameArea = (static_cast<double>(c1.x) - c2.x) * (static_cast<double>(c1.y) - c2.y);
    // The frame starts with 2 triangles and a point inside it adds 2, whether it splits one
    // triangle into three or, on an inner edge, two into four. Ten points give 22. A point on the
    // frame's border would add just 1, so the point sets stay off it.
    EXPECT_EQ(manager->GetTrianglesCount(), 2 + 2 * distinct);
    // A duplicate adds no triangle but is still kept as a vertex.
    EXPECT_EQ(manager->GetVerticesCount(), 4 + points.size());
    double area = 0;
    std::map<const CTEdge*, int> uses;
    std::set<const CTVertex*> used;
    for (unsigned i = 0; i < manager->GetTrianglesCount(); ++i) {
      CTTriangle* t = manager->AtTriangle(i);
      auto& v = t->GetVerts();
      ASSERT_EQ(v.size(), 3u);
      const double ax = v[0]->GetPos().x, ay = v[0]->GetPos().y;
      // Half the absolute cross product, so the winding does not matter. An overlap would make the
      // sum too large and a gap too small.
      area += std::fabs((v[1]->GetPos().x - ax) * (v[2]->GetPos().y - ay) - (v[2]->GetPos().x - ax) * (v[1]->GetPos().y - ay)) / 2;
      for (CTEdge* e : t->GetEdges()) ++uses[e];
      for (CTVertex* x : v) used.insert(x);
      // Tries every vertex against every circle instead of only the neighbours. For 400 points
      // that is 802 triangles times 404 vertices. The twin of a corner lies on the circle and
      // passes.
      for (unsigned j = 0; j < manager->GetVerticesCount(); ++j) {
        CTVertex* p = manager->AtVertex(j);
        if (p == v[0] || p == v[1] || p == v[2]) continue;
        EXPECT_FALSE(InCircle(v[0]->GetPos(), v[1]->GetPos(), v[2]->GetPos(), p->GetPos(), tolerance))
            << "vertex " << p->GetIndex() << " in the circumcircle of triangle " << i;
      }
    }
    // The tolerance is relative: a frame 120 m wide has an area of 14400 and may be off by 0.0144.
    EXPECT_NEAR(area, frameArea, frameArea * 1e-6);
    // An edge left behind after its triangles were removed would raise the manager's count above
    // the number of edges in use.
    EXPECT_EQ(uses.size(), manager->GetEdgesCount()) << "every edge on a triangle";
    for (const auto& u : uses) {
      // An edge is on the border when both ends share the x or the y of one side of the frame. It
      // then has one triangle, any other edge two.
      const bool frameEdge = (u.first->GetA()->GetPos().x == u.first->GetB()->GetPos().x &&
                              (u.first->GetA()->GetPos().x == c1.x || u.first->GetA()->GetPos().x == c2.x)) ||
                             (u.first->GetA()->GetPos().y == u.first->GetB()->GetPos().y &&
                              (u.first->GetA()->GetPos().y == c1.y || u.first->GetA()->GetPos().y == c2.y));
      EXPECT_EQ(u.second, frameEdge ? 1 : 2);
      // The edge's own list must agree with what the triangles say, since the links are kept on
      // both sides.
      EXPECT_EQ(u.first->GetTriangles().size(), static_cast<size_t>(u.second));
    }
    // Every point inside the frame is triangulated (a duplicate through its twin).
    for (const Vec2& p : points) {
      const CTVertex* v = manager->GetVertex(p);
      ASSERT_NE(v, nullptr);
      EXPECT_TRUE(used.count(v)) << p.x << "," << p.y;
    }
  }

  CurrentsManager* manager = nullptr;
  R3oScene scene;
};

// Draws points and rejects those closer than 1 m to an earlier one, so the set has no duplicates.
// The range must have room for n such points or the loop does not end.
std::vector<Vec2> SpacedRandom(unsigned seed, size_t n, float lo, float hi) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> u(lo, hi);
  std::vector<Vec2> points;
  while (points.size() < n) {
    Vec2 p(u(random), u(random));
    bool apart = true;
    for (const Vec2& q : points) apart &= std::hypot(p.x - q.x, p.y - q.y) >= 1.0f;
    if (apart) points.push_back(p);
  }
  return points;
}

// Same triangles as CGAL, but where four points are cocircular within rounding.
TEST_F(Triangulation, RandomSetsMatchCgal) {
  struct Case {
    unsigned seed;
    size_t n;
    // The default-frame cases draw from the same 0 to 100 range, so the points crowd near the
    // centre of a frame 40000 m wide and long thin triangles reach out to its corners.
    bool defaultFrame;
  } cases[] = {{1, 10, false}, {2, 60, false}, {3, 200, false}, {4, 400, false}, {5, 30, true}, {6, 150, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + (c.defaultFrame ? " default frame" : ""));
    const std::vector<Vec2> points = SpacedRandom(c.seed, c.n, 0, 100);
    Build(points, Vec2(0, 0), c.defaultFrame ? Vec2(0, 0) : Vec2(100, 100));
    const std::vector<Vec2> all = AllPoints(points);
    // The frame's corners go in as ordinary points. They make the frame CGAL's convex hull, so
    // both triangulations cover the same square.
    std::vector<std::pair<K::Point_2, int>> input;
    for (size_t i = 0; i < all.size(); ++i) input.emplace_back(K::Point_2(all[i].x, all[i].y), static_cast<int>(i));
    Delaunay dt(input.begin(), input.end());
    std::set<Tri> theirs;
    // The finite faces leave out those CGAL joins to its infinite vertex outside the hull.
    for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f)
      theirs.insert(Sorted(f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()));
    const std::set<Tri> ours = Ours(points.size());
    EXPECT_EQ(ours.size(), theirs.size());
    // With equal counts, checking one direction is enough. A triangle the manager lacks is excused
    // only when a fourth point lies on its circle, where another choice of diagonal is equally
    // Delaunay.
    for (const Tri& t : theirs) {
      if (ours.count(t)) continue;
      bool cocircular = false;
      for (size_t j = 0; j < all.size() && !cocircular; ++j)
        if (static_cast<int>(j) != t[0] && static_cast<int>(j) != t[1] && static_cast<int>(j) != t[2])
          cocircular = std::fabs(CircleRatio(all[t[0]], all[t[1]], all[t[2]], all[j]) - 1) < 1e-6;
      EXPECT_TRUE(cocircular) << "CGAL triangle " << t[0] << " " << t[1] << " " << t[2] << " missing";
    }
    ExpectValid(points, points.size());
  }
}

TEST_F(Triangulation, DegenerateSetsTileTheFrameAndAreDelaunay) {
  std::mt19937 random(7);
  // Takes a copy, so the ordered set stays available for its own case. Successive calls advance
  // one generator, which gives the two circle shuffles different orders.
  auto shuffled = [&](std::vector<Vec2> p) {
    std::shuffle(p.begin(), p.end(), random);
    return p;
  };
  std::vector<Vec2> axis, diagonal, slanted, circle, grid, duplicates;
  for (int i = 0; i < 15; ++i) {
    axis.emplace_back(5.0f + 6 * i, 50.0f);
    // These points lie on x = y, the diagonal that splits the frame, so insertions land on an
    // inner edge instead of inside a triangle.
    diagonal.emplace_back(3.0f + 6.5f * i, 3.0f + 6.5f * i);
    slanted.emplace_back(10.0f + 5 * i, 20.0f + 2.5f * i);
  }
  for (int i = 0; i < 24; ++i) {
    // 24 points 15 degrees apart on a circle of radius 30 about (50, 50). Rounding to float moves
    // them slightly off it, so in-circle decisions hang on the last digits.
    const double a = 2 * std::acos(-1.0) * i / 24;
    circle.emplace_back(static_cast<float>(50 + 30 * std::cos(a)), static_cast<float>(50 + 30 * std::sin(a)));
  }
  // The four corners of a grid cell share a circle and either diagonal is valid. That is why these
  // sets are checked for validity and not against CGAL's choice.
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) grid.emplace_back(15.0f + 10 * x, 15.0f + 10 * y);
  duplicates = SpacedRandom(11, 20, 0, 100);
  const size_t distinctDuplicates = duplicates.size();
  // Repeats points 0, 3, 6, 9 and 12: 25 points of which 20 are distinct, hence 29 vertices with
  // the corners but 42 triangles.
  for (int i = 0; i < 5; ++i) duplicates.push_back(duplicates[static_cast<size_t>(i) * 3]);

  struct Case {
    const char* what;
    std::vector<Vec2> points;
    size_t distinct;
  } cases[] = {{"along an axis", axis, axis.size()},
               {"on the frame's diagonal", diagonal, diagonal.size()},
               {"on a slanted line", slanted, slanted.size()},
               {"on a circle", circle, circle.size()},
               {"on a circle, shuffled", shuffled(circle), circle.size()},
               {"on a circle, shuffled again", shuffled(circle), circle.size()},
               {"a square grid", grid, grid.size()},
               {"a square grid, shuffled", shuffled(grid), grid.size()},
               {"duplicates", duplicates, distinctDuplicates}};
  for (const Case& c : cases)
    for (bool defaultFrame : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (defaultFrame ? " in the default frame" : ""));
      Build(c.points, Vec2(0, 0), defaultFrame ? Vec2(0, 0) : Vec2(100, 100));
      // The large frame gets ten times the tolerance. A circle through one of its corners and a
      // point of these sets has a radius of at least 14 km, so the bound corresponds to 0.14 m or
      // more.
      ExpectValid(c.points, c.distinct, defaultFrame ? 1e-5 : 1e-6);
    }
}

}  // namespace
