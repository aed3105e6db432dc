// Hole cutting: the edge cases of one cut, and the mesh left valid by cuts on a grid and on a
// closed sphere.
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "DentWorksFixture.h"

using namespace dentworkstest;

namespace {

// A closed sphere: two poles and rings of segments, wound outward.
void FillSphere(Daz_DX8_ObjectDataChannel& mesh, int rings, int segments, float radius) {
  // The poles are the first and last vertex, with rings - 1 rings of segments vertices between
  // them. With 12 rings and 16 segments that makes 2 + 11 * 16 = 178 vertices. Each pole cap has
  // 16 triangles and each of the 10 bands has 32, so there are 352 triangles and 6 * 16 * 11 =
  // 1056 indices.
  mesh.Release();
  const int vertexes = 2 + (rings - 1) * segments;
  mesh.SetVertexCount(vertexes);
  mesh.SetIndexCount(6 * segments * (rings - 1));
  auto put = [&](int v, float theta, float phi) {
    const D3DXVECTOR3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
    mesh.SetVertexPosition(radius * n, v);
    mesh.SetVertexNormal(n, v);
    mesh.SetVertexTUCoord(0, D3DXVECTOR2(phi, theta), v);
    mesh.SetVertexColor(0xFFFFFFFFu, v);
  };
  const float pi = 3.14159265f;
  put(0, 0, 0);
  for (int r = 1; r < rings; ++r)
    for (int s = 0; s < segments; ++s) put(1 + (r - 1) * segments + s, pi * r / rings, 2 * pi * s / segments);
  put(vertexes - 1, pi, 0);
  // The remainder closes each ring: ring(r, segments) is ring(r, 0) again. The seam therefore
  // shares its vertices instead of doubling them, which leaves no open border.
  auto ring = [&](int r, int s) { return DWORD(1 + (r - 1) * segments + (s % segments)); };
  int p = 0;
  // p advances three times per triangle and must end at exactly the index count set above.
  auto tri = [&](DWORD a, DWORD b, DWORD c) {
    mesh.SetIndex(a, p++), mesh.SetIndex(b, p++), mesh.SetIndex(c, p++);
  };
  for (int s = 0; s < segments; ++s) tri(0, ring(1, s + 1), ring(1, s));
  for (int r = 1; r < rings - 1; ++r)
    for (int s = 0; s < segments; ++s) {
      // The two triangles of a quad run along their shared diagonal in opposite directions, as
      // neighbours must for the directed edge check in ExpectValid.
      tri(ring(r, s), ring(r, s + 1), ring(r + 1, s));
      tri(ring(r, s + 1), ring(r + 1, s + 1), ring(r + 1, s));
    }
  for (int s = 0; s < segments; ++s) tri(DWORD(vertexes - 1), ring(rings - 1, s), ring(rings - 1, s + 1));
}

struct Triangle {
  DWORD a, b, c;
};

// Reads as far as the channel's used count, not the mesh's own index count, because the arrays can
// hold spare room behind the triangles in use. An incomplete triple at the end is ignored.
std::vector<Triangle> UsedTriangles(DamageScene& s) {
  std::vector<Triangle> out;
  const int used = int(s.Get(kIndexesUsed));
  for (int p = 0; p + 2 < used; p += 3) out.push_back({s.mesh->GetIndexes(p), s.mesh->GetIndexes(p + 1), s.mesh->GetIndexes(p + 2)});
  return out;
}

// The checks every cut must pass; firstOfLastPass is the vertex count before the last pass.
void ExpectValid(DamageScene& s, const std::vector<Triangle>& before, int firstOfLastPass) {
  // A failed ASSERT in here leaves only this function; the calling test goes on.
  const std::vector<Triangle> after = UsedTriangles(s);
  const DWORD vertexes = DWORD(s.Get(kVertexesUsed));
  std::map<std::pair<DWORD, DWORD>, int> directed;
  std::map<std::pair<DWORD, DWORD>, int> undirected;
  std::set<DWORD> used;
  for (const Triangle& t : after) {
    ASSERT_LT(t.a, vertexes);
    ASSERT_LT(t.b, vertexes);
    ASSERT_LT(t.c, vertexes);
    EXPECT_TRUE(t.a != t.b && t.b != t.c && t.a != t.c);
    // Two neighbours wound the same way run along their common edge in opposite directions.
    // Meeting one direction twice therefore means a flipped or doubled triangle, and more than two
    // uses of an edge mean that the surface branches. An edge used once is accepted, since the
    // grid's border and the rim of a hole have such edges.
    for (auto e : {std::make_pair(t.a, t.b), std::make_pair(t.b, t.c), std::make_pair(t.c, t.a)}) {
      EXPECT_EQ(++directed[e], 1) << "edge " << e.first << "-" << e.second << " twice in one direction";
      EXPECT_LE(++undirected[std::minmax(e.first, e.second)], 2);
    }
    used.insert({t.a, t.b, t.c});
  }
  // Only vertices of the last pass must be in use. Those of an earlier pass may have lost all
  // their triangles to a later one.
  for (DWORD v = DWORD(firstOfLastPass); v < vertexes; ++v) EXPECT_TRUE(used.count(v)) << "unused new vertex " << v;
  // Untouched triangles keep their order.
  std::map<std::tuple<DWORD, DWORD, DWORD>, size_t> original;
  // The key keeps the corner order, so a triangle that comes back with its corners rotated counts
  // as new and is left out of the order check.
  for (size_t i = 0; i < before.size(); ++i) original[{before[i].a, before[i].b, before[i].c}] = i;
  long last = -1;
  for (const Triangle& t : after) {
    auto it = original.find({t.a, t.b, t.c});
    if (it == original.end()) continue;
    EXPECT_GT(long(it->second), last);
    last = long(it->second);
  }
}

// Whether a point of the plane y = const lies in a used triangle, seen from above.
bool Covered(DamageScene& s, float x, float z) {
  for (const Triangle& t : UsedTriangles(s)) {
    const D3DXVECTOR3 a = s.mesh->GetVertexPosition(t.a), b = s.mesh->GetVertexPosition(t.b),
                      c = s.mesh->GetVertexPosition(t.c);
    // Twice the signed area of p, q and the point in x and z; its sign tells on which side of the
    // edge the point lies. Height is ignored.
    auto side = [&](const D3DXVECTOR3& p, const D3DXVECTOR3& q) { return (q.x - p.x) * (z - p.z) - (q.z - p.z) * (x - p.x); };
    const float d1 = side(a, b), d2 = side(b, c), d3 = side(c, a);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
    // The point is outside only when the signs are mixed. Either winding is thus accepted, and a
    // point on an edge, with a zero, counts as covered.
    if (!(negative && positive)) return true;
  }
  return false;
}

// One row of the table in CutsLeaveAValidMesh, and the settings SetUpCut passes to the channel.
// dentRadius is a multiple of radius: 1.7 and 1.2 give a dent radius of 2.04.
struct Cut {
  D3DXVECTOR3 point;
  float radius;      // R
  float dentRadius;  // Rd / R
  int passes;
  bool dents;
  bool resistant;  // some vertices with a red byte at the threshold
};

// Gives each setting used by a cut a starting value. Tests that need another one, such as a
// smaller multiplier, set it after this and before the mesh is prepared.
void SetUpCut(DamageScene& s, const Cut& c) {
  s.SetVector(kPosition, c.point);
  s.Set(kRadiusFactor, c.radius);
  s.Set(kDentRadiusFactor, c.dentRadius);
  s.Set(kPasses, float(c.passes));
  s.Set(kHoles, 1);
  s.Set(kHoleThreshold, 0);
  s.Set(kDents, c.dents ? 1.0f : 0.0f);
  s.Set(kDentFactor, 0.2f);
  s.Set(kMinRed, 200);
  s.Set(kVertexMultiplier, 8);
  s.Set(kIndexMultiplier, 8);
}

}  // namespace

TEST(HoleCutting, PassesAndDropping) {
  for (int passes : {0, 1, 2}) {
    SCOPED_TRACE(passes);
    DamageScene s;
    SetUpCut(s, {{0.3f, 1, 0.2f}, 1.7f, 1.2f, passes, false, false});
    s.Prepare();
    const std::vector<Triangle> before = UsedTriangles(s);
    s.Call();
    const std::vector<Triangle> after = UsedTriangles(s);
    if (passes == 0) {
      EXPECT_EQ(after.size(), before.size());
      // The prepared grid has 81 vertices, so this count means that no vertex was added.
      EXPECT_EQ(s.Get(kVertexesUsed), 81.0f);
      continue;
    }
    EXPECT_GT(s.Get(kVertexesUsed), 81.0f);
    // The last pass dropped every new triangle whose centroid lies within R.
    for (const Triangle& t : after) {
      // Corners below 81 belong to the grid itself. A triangle made only of those is not a new
      // one, and the centroid rule does not apply to it.
      if (t.a < 81 && t.b < 81 && t.c < 81) continue;
      const D3DXVECTOR3 g =
          (s.mesh->GetVertexPosition(t.a) + s.mesh->GetVertexPosition(t.b) + s.mesh->GetVertexPosition(t.c)) / 3.0f;
      const D3DXVECTOR3 d = g - D3DXVECTOR3(0.3f, 1, 0.2f);
      EXPECT_GT(D3DXVec3LengthSq(&d), 1.7f * 1.7f);
    }
    EXPECT_FALSE(Covered(s, 0.3f, 0.2f));
    // One midpoint per crossed edge: no two new vertices of the pass share a position.
    std::set<std::tuple<float, float, float>> positions;
    for (int v = 81; v < int(s.Get(kVertexesUsed)); ++v) {
      const D3DXVECTOR3 p = s.mesh->GetVertexPosition(v);
      EXPECT_TRUE(positions.insert({p.x, p.y, p.z}).second) << v;
    }
  }
}

TEST(HoleCutting, OneCornerInsideGivesFiveTriangles) {
  // One triangle, the impact on its corner A; room for exactly one pass of the two asked.
  DamageScene s;
  SetUpCut(s, {{0, 1, 0}, 1, 1, 2, false, false});
  // Three vertices times 2 and three indices times 5 leave room for 6 and 15. One pass adds a
  // centre and two midpoints and turns one triangle into five, which fills both arrays exactly, so
  // the second pass finds no room.
  s.Set(kVertexMultiplier, 2);
  s.Set(kIndexMultiplier, 5);
  s.mesh->SetVertexCount(3);
  s.mesh->SetIndexCount(3);
  const D3DXVECTOR3 corners[] = {{0, 1, 0}, {4, 1, 0}, {0, 1, 4}};
  for (int v = 0; v < 3; ++v) {
    s.mesh->SetVertexPosition(corners[v], v);
    s.mesh->SetVertexNormal(D3DXVECTOR3(0, 1, 0), v);
    // The blue bytes are 0, 3 and 6, so the mean of all corners and the mean of A and C both come
    // to exactly 3, without rounding.
    s.mesh->SetVertexColor(0xFF000000u + DWORD(v) * 3, v);
    s.mesh->SetIndex(DWORD(v), v);
  }
  s.mesh->CreateVertexBuffer();
  // The used count is set to zero before the first of two calls, as for the sphere in
  // CutsLeaveAValidMesh, where the starting triangles are read between the two.
  s.Set(kVertexesUsed, 0);
  s.Call();
  s.Call();
  ASSERT_EQ(s.Get(kVertexesUsed), 6.0f);
  ASSERT_EQ(s.Get(kIndexesUsed), 15.0f);
  // Vertex 3 is the centre, 4 the midpoint of A and B, 5 that of A and C. The two triangles at A
  // have centroids about 1.2 from the impact, beyond the radius of 1, so the centroid rule would
  // keep them too.
  const DWORD expected[] = {0, 4, 3, 1, 3, 4, 1, 2, 3, 2, 5, 3, 0, 3, 5};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(s.mesh->GetIndexes(i), expected[i]) << i;
  EXPECT_EQ(s.mesh->GetVertexPosition(3), (corners[0] + corners[1] + corners[2]) * (1.0f / 3.0f));
  EXPECT_EQ(s.mesh->GetVertexPosition(4), D3DXVECTOR3(2, 1, 0));
  EXPECT_EQ(s.mesh->GetVertexPosition(5), D3DXVECTOR3(0, 1, 2));
  EXPECT_EQ(s.mesh->GetVertexColor(3), 0xFF000003u);  // the corners' mean
  EXPECT_EQ(s.mesh->GetVertexColor(5), 0xFF000003u);  // of A and C
  // The write-back copied the new vertices.
  const std::vector<uint8_t> buffer = Contents(s.mesh->GetVertexBuffer());
  ASSERT_GE(buffer.size(), 6 * 44u);
  // A vertex takes 44 bytes and z lies 8 bytes in, so this reads the z of vertex 5, the midpoint
  // at (0, 1, 2).
  EXPECT_EQ(FloatAt(buffer, 5 * 44 + 8), 2.0f);
}

TEST(HoleCutting, RemovedWithoutReplacement) {
  struct Case {
    const char* what;
    float minTriangle;
    DWORD colour;
    bool cut;
  };
  const Case cases[] = {
      {"wholly inside and straddling", 0, 0xFFFFFFFFu, true},
      {"smaller than the minimum", 100, 0xFFFFFFFFu, true},
      {"red 199 of 200 starts a hole", 0, 0xFFC70000u, true},
      {"red 200 of 200 does not", 0, 0xFFC80000u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DamageScene s;
    SetUpCut(s, {{0.5f, 1, 0.5f}, 1.5f, 1, 1, false, false});
    // A minimum of 100 is far above any triangle of this grid, so touched triangles are removed
    // but never split.
    s.Set(kMinTriangle, c.minTriangle);
    MeshOptions o;
    o.colour = c.colour;
    s.Prepare(o);
    const std::vector<Triangle> before = UsedTriangles(s);
    s.Call();
    const std::vector<Triangle> after = UsedTriangles(s);
    // The quad around the point (vertices 40, 41, 49, 50) lies wholly inside R.
    const std::set<DWORD> inner = {40, 41, 49, 50};
    int inside = 0;
    // Adds one for each triangle with all three corners in the quad: two before a cut, none after
    // it.
    for (const Triangle& t : after) inside += inner.count(t.a) && inner.count(t.b) && inner.count(t.c);
    EXPECT_EQ(inside, c.cut ? 0 : 2);
    if (c.minTriangle > 0) {  // every touched triangle went, and nothing came
      EXPECT_EQ(s.Get(kVertexesUsed), 81.0f);
      EXPECT_LT(after.size(), before.size());
    }
    if (!c.cut) {
      EXPECT_EQ(after.size(), before.size());
    }
  }
}

TEST(HoleCutting, FullArraysChangeNothing) {
  DamageScene s;
  SetUpCut(s, {{0.3f, 1, 0.2f}, 1.7f, 1.2f, 2, false, false});
  // A multiplier of 1 leaves no spare vertex. The cut has to be refused before anything is
  // written, which is why the whole mesh is compared and not just the counts.
  s.Set(kVertexMultiplier, 1);
  s.Prepare();
  const Snapshot before(*s.mesh);
  s.Call();
  EXPECT_TRUE(Snapshot(*s.mesh) == before);
  EXPECT_EQ(s.Get(kVertexesUsed), 81.0f);
  EXPECT_EQ(s.Get(kIndexesUsed), 384.0f);
}

TEST(HoleCutting, CutsLeaveAValidMesh) {
  const Cut cuts[] = {
      {{0.3f, 1, 0.2f}, 1.7f, 1.2f, 1, false, false}, {{0.3f, 1, 0.2f}, 1.7f, 1.2f, 2, false, false},
      {{-1.2f, 1, 2.1f}, 1.1f, 0.5f, 1, true, false}, {{-1.2f, 1, 2.1f}, 2.3f, 1.5f, 3, true, false},
      {{2.0f, 1, 0.0f}, 1.0f, 1.0f, 2, false, true},  {{0.0f, 1, 0.0f}, 3.2f, 1.1f, 1, false, false},  // 75+
      {{3.7f, 1, -3.9f}, 0.9f, 2.0f, 2, true, false},
  };
  for (bool sphere : {false, true})
    for (const Cut& c : cuts) {
      SCOPED_TRACE(testing::Message() << (sphere ? "sphere " : "grid ") << c.point.x << " " << c.point.z << " R "
                                      << c.radius << " passes " << c.passes);
      // With room for one vertex less than the whole cut made, the last pass is refused: that
      // run's count is the count before the last pass.
      auto run = [&](DamageScene& s, int capacity) {
        SetUpCut(s, c);
        MeshOptions o;
        o.nx = o.nz = 12;
        o.size = 8;
        if (sphere) {
          FillSphere(*s.mesh, 12, 16, 3);
          FillSphere(*s.original, 12, 16, 3);
          // Moves the impact close to the top of the sphere of radius 3. The farthest row, 3.7 and
          // -3.9, becomes (1.11, 2.6, -1.17), about 3.06 from the centre.
          s.SetVector(kPosition, D3DXVECTOR3(c.point.x * 0.3f, 2.6f, c.point.z * 0.3f));
          s.Set(kVertexesUsed, 0);
          s.Call();
        } else {
          s.Prepare(o);
        }
        // Must come after the preparation, which sizes the arrays, and before the call that cuts.
        if (capacity > 0) s.mesh->SetVertexCount(capacity);
        // Setting the bits of 0xC8 brings the red of every third vertex to at least 200, the value
        // of kMinRed, whatever it was before.
        if (c.resistant)
          for (int v = 0; v < s.mesh->GetVertexCount(); v += 3) s.mesh->GetColours()[v] |= 0x00C80000u;
        const std::vector<Triangle> before = UsedTriangles(s);
        s.Call();
        return before;
      };
      DamageScene s;
      const std::vector<Triangle> before = run(s, -1);
      const int made = int(s.Get(kVertexesUsed));
      // Either count may show the cut: 178 and 169 are the vertices of the uncut sphere and of the
      // 13 by 13 grid.
      EXPECT_TRUE(made > (sphere ? 178 : 169) || s.Get(kIndexesUsed) != 3.0f * before.size());  // a cut
      DamageScene earlier;
      // Repeats the same cut with one vertex too few. For a cut of one pass, the count found is
      // that of the uncut mesh.
      run(earlier, made - 1);
      ASSERT_LT(earlier.Get(kVertexesUsed), float(made));
      ExpectValid(s, before, int(earlier.Get(kVertexesUsed)));
      // Covered looks straight down and ignores height, so on the sphere the lower half would hide
      // an open hole.
      if (sphere || c.dents) continue;
      // Far from the point the surface is whole; with the dent radius at least R and no
      // resistant vertex, the middle is open.
      const D3DXVECTOR3 p = c.point;
      // The diagonal of a grid cell, about 0.94, is how far a triangle touching the radius can
      // reach beyond it. For a radius of 1.7, points farther than about 2.64 must be covered and
      // points nearer than 0.85 open; the band between is not checked.
      const float longest = 8.0f / 12 * std::sqrt(2.0f);
      for (float x = -3.9f; x < 4; x += 0.37f)
        for (float z = -3.9f; z < 4; z += 0.37f) {
          const float d = std::hypot(x - p.x, z - p.z);
          if (d > c.radius + longest) {
            EXPECT_TRUE(Covered(s, x, z)) << x << " " << z;
          }
          if (d < c.radius / 2 && c.dentRadius >= 1 && !c.resistant) {
            EXPECT_FALSE(Covered(s, x, z)) << x << " " << z;
          }
        }
    }
}
