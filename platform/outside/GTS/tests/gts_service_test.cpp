// The surface service over the library: creation, copies, destruction with shared faces,
// spheres, pyramids, bounding boxes and null arguments.
#include <gtest/gtest.h>

#include <cmath>

#include "GtsTestKit.h"

namespace {

using gtstest::ExpectSolid;
using gtstest::FacesOf;
using gtstest::MakeBox;
using gtstest::MakeSphere;
using gtstest::VerticesOf;

// Without arguments the surface gets the library's basic face and vertex classes; with arguments
// it takes those given, here read from an existing box. A null class gives no surface.
TEST(GtsService, NewSurfacesAreEmptyAndOfTheClassesAsked) {
  Daz_GTS gts;
  GtsSurface* plain = gts.CreateSurface();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(gts_surface_face_number(plain), 0u);
  EXPECT_EQ(plain->face_class, gts_face_class());
  EXPECT_EQ(plain->vertex_class, gts_vertex_class());
  GtsSurface* box = MakeBox(0, 0, 0, 1, 1, 1);
  GtsSurface* same = gts.CreateSurface(GTS_SURFACE_CLASS(GTS_OBJECT(box)->klass), box->face_class, box->edge_class,
                                       box->vertex_class);
  EXPECT_EQ(same->edge_class, box->edge_class);
  EXPECT_EQ(gts.CreateSurface(nullptr, box->face_class, box->edge_class, box->vertex_class), nullptr);
  for (GtsSurface* s : {plain, box, same}) gts.DestroySurface(s);
}

TEST(GtsService, TrianglesKeepTheirCornerOrderSoAnOutwardBoxHasPositiveVolume) {
  GtsSurface* box = MakeBox(0, 0, 0, 1, 1, 1);
  ExpectSolid(box, 12, 18, 8);
  EXPECT_NEAR(gts_surface_area(box), 6.0, 1e-12);
  EXPECT_NEAR(gts_surface_volume(box), 1.0, 1e-12);
  GtsVertex* a = VerticesOf(box)[0];
  // Two equal corners make no triangle: the call returns null and the box keeps its 12 faces.
  EXPECT_EQ(Daz_GTS::AddTriangle(box, a, a, VerticesOf(box)[1]), nullptr);
  EXPECT_EQ(gts_surface_face_number(box), 12u);
  // There is no service object in this test, so the library's own call destroys the box.
  gts_object_destroy(GTS_OBJECT(box));
}

// A face may belong to several surfaces. Here part holds the same 12 faces as the box, and
// destroying it must only take them out of part; the box must keep its faces, edges and vertices.
TEST(GtsService, DestroyingASurfaceLeavesTheFacesAnotherHolds) {
  Daz_GTS gts;
  GtsSurface* box = MakeBox(0, 0, 0, 1, 1, 1);
  GtsSurface* part = gts.CreateSurface();
  for (GtsFace* f : FacesOf(box)) gts.AddFaceToSurface(part, f);
  gts.DestroySurface(part);
  ExpectSolid(box, 12, 18, 8);
  EXPECT_NEAR(gts_surface_area(box), 6.0, 1e-12);
  gts.DestroySurface(box);
}

TEST(GtsService, ACopyOwnsItsVerticesAndKeepsTheClasses) {
  Daz_GTS gts;
  GtsSurface* box = MakeBox(0, 0, 0, 1, 1, 1);
  GtsSurface* copy = gts.CopySurface(box);
  ExpectSolid(copy, 12, 18, 8);
  EXPECT_EQ(copy->face_class, box->face_class);
  // Stretching the copy to three times its width makes its volume 3. The box's area staying at 6
  // shows that no vertex is shared.
  for (GtsVertex* v : VerticesOf(copy)) GTS_POINT(v)->x *= 3;
  EXPECT_NEAR(gts_surface_area(box), 6.0, 1e-12);
  EXPECT_NEAR(gts_surface_volume(copy), 3.0, 1e-12);
  // The copy must outlive its source, so its volume is measured again after the box is gone.
  gts.DestroySurface(box);
  EXPECT_NEAR(gts_surface_volume(copy), 3.0, 1e-12);
  gts.DestroySurface(copy);
}

// Level 1 is the icosahedron, and each further level splits every triangle into four: 20 * 4 = 80
// faces, 80 * 3 / 2 = 120 edges, 120 - 80 + 2 = 42 vertices. The area grows towards the unit
// sphere's 4 * pi, about 12.57, from below.
TEST(GtsService, SpheresByLevel) {
  Daz_GTS gts;
  struct Case {
    int level;
    guint faces, edges, vertices;
    double area;
  } cases[] = {{1, 20, 30, 12, 9.5745}, {2, 80, 120, 42, 11.6659}};
  for (const Case& c : cases) {
    GtsSurface* s = gts.CreateSurface();
    gts.GenerateSphere(s, c.level);
    ExpectSolid(s, c.faces, c.edges, c.vertices);
    EXPECT_NEAR(gts_surface_area(s), c.area, 1e-4) << c.level;
    EXPECT_GT(gts_surface_volume(s), 0.0);
    for (GtsVertex* v : VerticesOf(s)) {
      GtsPoint* p = GTS_POINT(v);
      // Vertices added by splitting must be pushed out to radius 1, not left at the middle of an
      // edge.
      EXPECT_NEAR(std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z), 1.0, 1e-12);
    }
    gts.DestroySurface(s);
  }
  GtsSurface* s = gts.CreateSurface();
  // Levels below 1 add nothing, and the surface stays usable.
  gts.GenerateSphere(s, 0);
  gts.GenerateSphere(s, -3);
  EXPECT_EQ(gts_surface_face_number(s), 0u);
  gts.DestroySurface(s);
}

TEST(GtsService, APyramidOverOneSphereFaceClosesToTheCentre) {
  Daz_GTS gts;
  GtsSurface* sphere = MakeSphere(1);
  for (GtsFace* f : FacesOf(sphere)) {
    // A surface holding just this face, which it shares with the sphere. Copying it gives the
    // shard its own vertices, so the pyramid is built without touching the sphere, and destroying
    // it leaves the face alive because the sphere still holds it.
    GtsSurface* one = gts.CreateSurface();
    gts.AddFaceToSurface(one, f);
    GtsSurface* shard = gts.CopySurface(one);
    gts.DestroySurface(one);
    // Three new faces join the edges of the first to the apex: 4 faces, 6 edges and 4 vertices, a
    // closed tetrahedron.
    ASSERT_TRUE(gts.GeneratePyramid(shard, gts.CreateVertex(gts.GetVertexClass(), 0, 0, 0)));
    ExpectSolid(shard, 4, 6, 4);
    // Positive only if the new faces are wound to match the outward face of the sphere.
    EXPECT_GT(gts_surface_volume(shard), 0.0);
    gts.DestroySurface(shard);
  }
  // Any other number of faces: false and unchanged.
  GtsSurface* two = gts.CreateSurface();
  std::vector<GtsFace*> faces = FacesOf(sphere);
  gts.AddFaceToSurface(two, faces[0]);
  gts.AddFaceToSurface(two, faces[1]);
  GtsVertex* apex = gts.CreateVertex(gts.GetVertexClass(), 0, 0, 0);
  EXPECT_FALSE(gts.GeneratePyramid(two, apex));
  EXPECT_EQ(gts_surface_face_number(two), 2u);
  GtsSurface* empty = gts.CreateSurface();
  EXPECT_FALSE(gts.GeneratePyramid(empty, apex));
  EXPECT_EQ(gts_surface_face_number(empty), 0u);
  // A refused pyramid does not take the apex, so the caller still has to destroy it.
  gts_object_destroy(GTS_OBJECT(apex));
  for (GtsSurface* s : {two, empty, sphere}) gts.DestroySurface(s);
}

// The matrix scales by the box's size and then moves to its centre. For y from -1 to 2 the size is
// 3 and the centre 0.5, so the cube's corner at 0.5 lands on 0.5 * 3 + 0.5 = 2.
TEST(GtsService, BoundingBoxMapsTheUnitCubeOntoTheBox) {
  Daz_GTS gts;
  GtsSurface* box = MakeBox(9, -1, 2, 11, 2, 6);
  D3DXMATRIX m;
  gts.GetSurfaceBoundingBox(box, &m);
  const float expected[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 0.5f, 4, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(static_cast<const float*>(m)[i], expected[i]) << i;
  // Unit cube corners (row vectors) land on the box's corners.
  for (int c = 0; c < 8; ++c) {
    // The three bits of c pick the low or the high side in x, y and z, so the loop visits all
    // eight corners.
    D3DXVECTOR3 corner((c & 1) ? 0.5f : -0.5f, (c & 2) ? 0.5f : -0.5f, (c & 4) ? 0.5f : -0.5f);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &corner, &m);
    EXPECT_FLOAT_EQ(out.x, (c & 1) ? 11.0f : 9.0f);
    EXPECT_FLOAT_EQ(out.y, (c & 2) ? 2.0f : -1.0f);
    EXPECT_FLOAT_EQ(out.z, (c & 4) ? 6.0f : 2.0f);
  }
  // A surface without faces has no box; the matrix comes back all zero, not as the identity.
  GtsSurface* empty = gts.CreateSurface();
  gts.GetSurfaceBoundingBox(empty, &m);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<const float*>(m)[i], 0.0f) << i;
  gts.DestroySurface(box);
  gts.DestroySurface(empty);
}

TEST(GtsService, NullArgumentsDoNothing) {
  Daz_GTS gts;
  gts.DestroySurface(nullptr);
  EXPECT_EQ(gts.CopySurface(nullptr), nullptr);
  gts.AddFaceToSurface(nullptr, nullptr);
  gts.GenerateSphere(nullptr, 2);
  EXPECT_FALSE(gts.GeneratePyramid(nullptr, nullptr));
  EXPECT_EQ(gts.CreateVertex(nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(gts.ApplyBooleanOperation(nullptr, nullptr, GTS_1_OUT_2, GTS_2_OUT_1), nullptr);
  // Filled with distinct values, so that a write to the matrix for a null surface would show.
  D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  gts.GetSurfaceBoundingBox(nullptr, &m);
  EXPECT_EQ(m._11, 1.0f);
  GtsSurface* s = gts.CreateSurface();
  gts.AddFaceToSurface(s, nullptr);
  gts.GetSurfaceBoundingBox(s, nullptr);
  EXPECT_EQ(gts_surface_face_number(s), 0u);
  gts.DestroySurface(s);
}

}  // namespace
