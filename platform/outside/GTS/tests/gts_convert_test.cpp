// The service's conversions between object data and surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "GtsTestKit.h"

namespace {

using gtstest::ExpectSolid;
using gtstest::FillUnitBox;
using gtstest::MakeSphere;

// Passed where positions should go through the conversion unchanged.
D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

// The triangles of object data, each as its three corner positions, sorted: geometry
// without the order libgts happened to walk in.
std::vector<std::array<float, 9>> Triangles(Daz_DX8_ObjectDataChannel& o) {
  std::vector<std::array<float, 9>> out;
  // The bound t + 2 drops an incomplete triple at the end.
  for (int t = 0; t + 2 < o.GetIndexCount(); t += 3) {
    std::array<D3DXVECTOR3, 3> c;
    for (int k = 0; k < 3; ++k) c[k] = o.GetVertexPosition(o.GetIndexes(static_cast<DWORD>(t + k)));
    // Rotate so the smallest corner leads; the winding stays.
    int first = 0;
    // Finds the corner with the smallest x, then y, then z. If that is corner 2, the triangle is
    // written as 2, 0, 1: the same cycle, so two triangles match only when their winding matches
    // too.
    for (int k = 1; k < 3; ++k)
      if (std::tie(c[k].x, c[k].y, c[k].z) < std::tie(c[first].x, c[first].y, c[first].z)) first = k;
    std::array<float, 9> tri;
    for (int k = 0; k < 3; ++k) {
      const D3DXVECTOR3& p = c[(first + k) % 3];
      tri[k * 3] = p.x;
      tri[k * 3 + 1] = p.y;
      tri[k * 3 + 2] = p.z;
    }
    out.push_back(tri);
  }
  // Sorting the list removes the order of the triangles, so that whole meshes can be compared with
  // ==.
  std::sort(out.begin(), out.end());
  return out;
}

// Corners at the same position must become one vertex, or the cube would fall apart into loose
// sides. Joined, it has 8 vertices, 12 triangles and 12 * 3 / 2 = 18 edges, as each edge borders
// two triangles.
TEST(GtsConvert, AMeshCubeBecomesOneClosedSurface) {
  Daz_GTS gts;
  for (bool shortIndices : {false, true}) {
    Daz_DX8_ObjectDataChannel cube;
    // The index size is chosen before filling, so the cube's indices are written in that size.
    cube.SetShortIndices(shortIndices);
    FillUnitBox(cube);
    GtsSurface* s = gts.ConvertToFacets(&cube, Identity());
    ExpectSolid(s, 12, 18, 8);
    EXPECT_NEAR(gts_surface_volume(s), 1.0, 1e-12);
    gts.DestroySurface(s);
  }
}

// Doubling the lengths makes the volume 2 * 2 * 2 = 8. The cube's centre at 0.5 is scaled first
// and then moved: x = 0.5 * 2 + 10 = 11, y = 0.5 * 2 - 3 = -2, z = 1.
TEST(GtsConvert, TheMatrixScalesAndMovesEveryPosition) {
  Daz_GTS gts;
  Daz_DX8_ObjectDataChannel cube;
  FillUnitBox(cube);
  D3DXMATRIX m;
  D3DXMatrixScaling(&m, 2, 2, 2);
  // Row-vector matrices keep the translation in the fourth row; setting it after the scaling
  // leaves it unscaled.
  m._41 = 10;
  m._42 = -3;
  GtsSurface* s = gts.ConvertToFacets(&cube, m);
  EXPECT_NEAR(gts_surface_volume(s), 8.0, 1e-12);
  GtsVector centre;
  gts_surface_center_of_mass(s, centre);
  EXPECT_NEAR(centre[0], 11, 1e-12);
  EXPECT_NEAR(centre[1], -2, 1e-12);
  EXPECT_NEAR(centre[2], 1, 1e-12);
  gts.DestroySurface(s);
}

TEST(GtsConvert, WhatIsNotATriangleOrNotAListIsLeftOut) {
  Daz_GTS gts;
  Daz_DX8_ObjectDataChannel cube;
  FillUnitBox(cube);
  // Index 4 belongs to the second triangle, which holds indices 3 to 5. Only that triangle is
  // dropped, not the whole mesh, and with the one spoiled below 12 - 2 = 10 faces remain.
  cube.SetIndex(99, 4);  // the second triangle points past the vertices
  cube.SetIndex(cube.GetIndexes(6), 7);  // the third has two equal corners
  GtsSurface* s = gts.ConvertToFacets(&cube, Identity());
  EXPECT_EQ(gts_surface_face_number(s), 10u);
  gts.DestroySurface(s);
  // The same face twice is made once.
  FillUnitBox(cube);
  // Room for a thirteenth triangle at indices 36 to 38, which the loop fills with the corners of
  // the first. Refilling the cube above has put back the two spoiled triangles.
  cube.SetIndexCount(39);
  for (int k = 0; k < 3; ++k) cube.SetIndex(cube.GetIndexes(static_cast<DWORD>(k)), 36 + k);
  s = gts.ConvertToFacets(&cube, Identity());
  ExpectSolid(s, 12, 18, 8);
  gts.DestroySurface(s);
  // No index array: consecutive vertex triples; no triangles: an empty surface.
  Daz_DX8_ObjectDataChannel loose;
  // Four vertices make one triple; the fourth is left over and ignored.
  loose.SetVertexCount(4);
  loose.SetVertexPosition(D3DXVECTOR3(0, 0, 0), 0);
  loose.SetVertexPosition(D3DXVECTOR3(0, 1, 0), 1);
  loose.SetVertexPosition(D3DXVECTOR3(1, 0, 0), 2);
  s = gts.ConvertToFacets(&loose, Identity());
  EXPECT_EQ(gts_surface_face_number(s), 1u);
  gts.DestroySurface(s);
  // Two vertices make no triangle, and the answer is an empty surface. Null is kept for input that
  // is not a triangle list, or is missing altogether.
  loose.SetVertexCount(2);
  s = gts.ConvertToFacets(&loose, Identity());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(gts_surface_face_number(s), 0u);
  gts.DestroySurface(s);
  loose.SetPolygonType(D3DPT_LINESTRIP);
  EXPECT_EQ(gts.ConvertToFacets(&loose, Identity()), nullptr);
  EXPECT_EQ(gts.ConvertToFacets(nullptr, Identity()), nullptr);
}

TEST(GtsConvert, BackToObjectDataSmoothOrFlat) {
  Daz_GTS gts;
  Daz_DX8_ObjectDataChannel cube;
  FillUnitBox(cube);
  GtsSurface* s = gts.ConvertToFacets(&cube, Identity());
  for (bool shortIndices : {false, true}) {
    Daz_DX8_ObjectDataChannel smooth;
    smooth.SetShortIndices(shortIndices);
    // Starts with another polygon type, so that the check below shows the conversion setting it.
    smooth.SetPolygonType(D3DPT_LINELIST);
    const DWORD before = smooth.GetTimeStamp();
    gts.ConvertFromFacets(s, &smooth, true);
    EXPECT_NE(smooth.GetTimeStamp(), before);
    EXPECT_EQ(smooth.GetPolygonType(), D3DPT_TRIANGLELIST);
    EXPECT_EQ(smooth.HasShortIndices(), shortIndices);
    // Smooth output has one vertex for each surface vertex, 8 in all, and shares them through 12 *
    // 3 = 36 indices.
    ASSERT_EQ(smooth.GetVertexCount(), 8);
    ASSERT_EQ(smooth.GetIndexCount(), 36);
    for (int i = 0; i < 8; ++i) {
      const D3DXVECTOR3 n = smooth.GetVertexNormals(static_cast<DWORD>(i));
      // The direction from the cube's centre to the corner; a positive dot product with the normal
      // means that the normal points away from the solid.
      const D3DXVECTOR3 out = smooth.GetVertexPosition(static_cast<DWORD>(i)) - D3DXVECTOR3(0.5f, 0.5f, 0.5f);
      EXPECT_NEAR(D3DXVec3Length(&n), 1.0f, 1e-6);
      EXPECT_GT(D3DXVec3Dot(&n, &out), 0.0f);  // outward
    }
    EXPECT_EQ(Triangles(smooth), Triangles(cube));  // the same triangles, the same winding
  }
  Daz_DX8_ObjectDataChannel flat;
  gts.ConvertFromFacets(s, &flat, false);
  // Flat output gives each triangle three vertices of its own, 12 * 3 = 36, so that each can carry
  // its face's normal.
  ASSERT_EQ(flat.GetVertexCount(), 36);
  for (int i = 0; i < 36; ++i) {
    const D3DXVECTOR3 n = flat.GetVertexNormals(static_cast<DWORD>(i));
    // Among unit vectors only those along an axis have components adding up to 1; a normal
    // averaged evenly over three sides would give about 1.73.
    EXPECT_NEAR(std::abs(n.x) + std::abs(n.y) + std::abs(n.z), 1.0f, 1e-6);  // a face's axis
    const D3DXVECTOR3 out = flat.GetVertexPosition(static_cast<DWORD>(i)) - D3DXVECTOR3(0.5f, 0.5f, 0.5f);
    EXPECT_GT(D3DXVec3Dot(&n, &out), 0.0f);
  }
  EXPECT_EQ(Triangles(flat), Triangles(cube));
  gts.DestroySurface(s);
}

// The flat mesh repeats each corner for every triangle around it, so getting the sphere's own
// counts back shows that the copies were joined again.
TEST(GtsConvert, ARoundTripKeepsAreaAndVolume) {
  Daz_GTS gts;
  GtsSurface* sphere = MakeSphere(3);
  for (bool smooth : {true, false}) {
    Daz_DX8_ObjectDataChannel mesh;
    gts.ConvertFromFacets(sphere, &mesh, smooth);
    GtsSurface* back = gts.ConvertToFacets(&mesh, Identity());
    ExpectSolid(back, gts_surface_face_number(sphere), gts_surface_edge_number(sphere),
                gts_surface_vertex_number(sphere));
    // Object data holds floats and the surface doubles, hence a wider tolerance than in the cube
    // tests.
    EXPECT_NEAR(gts_surface_area(back), gts_surface_area(sphere), 1e-5);
    EXPECT_NEAR(gts_surface_volume(back), gts_surface_volume(sphere), 1e-5);
    gts.DestroySurface(back);
  }
  gts.DestroySurface(sphere);
}

TEST(GtsConvert, ASixteenBitTargetTooSmallIsLeftEmpty) {
  Daz_GTS gts;
  GtsSurface* sphere = MakeSphere(7);  // 81,920 faces: 245,760 flat vertices
  Daz_DX8_ObjectDataChannel mesh;
  mesh.SetShortIndices(true);
  // Filled first, so that the zero counts below show old contents being cleared rather than a mesh
  // that was empty anyway.
  FillUnitBox(mesh);
  globalEngine->ClearDebugMessages();
  gts.ConvertFromFacets(sphere, &mesh, false);
  EXPECT_EQ(mesh.GetVertexCount(), 0);
  EXPECT_EQ(mesh.GetIndexCount(), 0);
  EXPECT_FALSE(globalEngine->LastDebugMessage(1).empty());
  // The limit concerns the vertices and not the faces: shared corners number 81,920 / 2 + 2 =
  // 40,962, which 16-bit indices can reach, while 245,760 are too many.
  gts.ConvertFromFacets(sphere, &mesh, true);  // 40,962 vertices fit
  EXPECT_EQ(mesh.GetVertexCount(), 40962);
  gts.DestroySurface(sphere);
}

}  // namespace
