// D3DX sphere and cylinder meshes: their shape, winding, adjacency and how they draw.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "d3d9software.h"
#include "d3dx9.h"

using d3d9::SoftwareDevice;

namespace {

// This is the memory layout of D3DFVF_XYZ | D3DFVF_NORMAL, two vectors of three floats and so 24
// bytes. Read casts the locked buffer to it, so a change here must keep that order and size.
struct Vertex {
  D3DXVECTOR3 position, normal;
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
};

// Copies the buffers out, three 16-bit indices to a face, so that the checks can run after the
// mesh is unlocked.
MeshData Read(ID3DXMesh* mesh) {
  MeshData d;
  void* data = nullptr;
  EXPECT_EQ(mesh->LockVertexBuffer(0, &data), D3D_OK);
  const Vertex* v = static_cast<const Vertex*>(data);
  // The copy is made before the unlock because the locked pointer is valid no longer than that.
  d.vertices.assign(v, v + mesh->GetNumVertices());
  mesh->UnlockVertexBuffer();
  EXPECT_EQ(mesh->LockIndexBuffer(0, &data), D3D_OK);
  const uint16_t* i = static_cast<const uint16_t*>(data);
  d.indices.assign(i, i + mesh->GetNumFaces() * 3);
  mesh->UnlockIndexBuffer();
  return d;
}

// Every face that has an area faces away from the axis of the shape (its centroid's radial
// direction, or along z on a cap): wound clockwise seen from outside.
void ExpectOutwardFaces(const MeshData& d, bool capsAlongZ) {
  // Counts the faces compared, so that a mesh whose faces are all degenerate can't pass without a
  // check.
  int checked = 0;
  for (size_t f = 0; f < d.indices.size(); f += 3) {
    D3DXVECTOR3 a = d.vertices[d.indices[f]].position, b = d.vertices[d.indices[f + 1]].position,
                c = d.vertices[d.indices[f + 2]].position, e1 = b - a, e2 = c - a, n;
    // For a = (1, 0, 0), b = (0, 1, 0), c = (0, 0, 1) the cross product is (1, 1, 1), pointing
    // away from the origin. Swapping b and c turns it inward.
    D3DXVec3Cross(&n, &e1, &e2);
    // Where a cone's radius is 0, side triangles collapse to a line. They have no direction to
    // test.
    if (D3DXVec3Length(&n) < 1e-6f) continue;
    D3DXVECTOR3 centroid = (a + b + c) / 3.0f;
    D3DXVECTOR3 out = centroid;
    if (capsAlongZ) {
      // A side face spans two heights, so three equal z values mark a cap. Its outward direction
      // takes the sign of z, which needs a shape centred on the origin.
      bool cap = a.z == b.z && b.z == c.z;
      out = cap ? D3DXVECTOR3(0, 0, a.z) : D3DXVECTOR3(centroid.x, centroid.y, 0);
    }
    EXPECT_GT(D3DXVec3Dot(&n, &out), 0.0f) << "face " << f / 3;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// Gives each test its own device and expects the last release to bring the count to zero, so a
// mesh or buffer left unreleased fails the test.
class MeshTest : public ::testing::Test {
 protected:
  void SetUp() override { device = SoftwareDevice::Create(); }
  void TearDown() override { EXPECT_EQ(device->Release(), 0u); }
  SoftwareDevice* device = nullptr;
};

}  // namespace

TEST_F(MeshTest, SphereIsClosedAtItsRadiusAndWoundOutward) {
  ID3DXMesh* sphere = nullptr;
  ID3DXBuffer* adjacency = nullptr;
  ASSERT_EQ(D3DXCreateSphere(device, 2.0f, 16, 16, &sphere, &adjacency), D3D_OK);
  // 16 slices and 16 stacks give 15 inner rings of 16 vertices and two poles, 242 in all. The 14
  // bands between rings hold 32 triangles each and the two pole fans 16 each, 480 in all.
  EXPECT_EQ(sphere->GetNumVertices(), 16u * 15u + 2u);
  EXPECT_EQ(sphere->GetNumFaces(), 2u * 16u * 15u);
  EXPECT_EQ(sphere->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
  EXPECT_EQ(sphere->GetNumBytesPerVertex(), 24u);

  MeshData d = Read(sphere);
  float minZ = 0, maxZ = 0;
  for (const Vertex& v : d.vertices) {
    EXPECT_NEAR(D3DXVec3Length(&v.position), 2.0f, 1e-5f);
    EXPECT_NEAR(D3DXVec3Length(&v.normal), 1.0f, 1e-5f);
    // Dividing by the radius gives a unit vector; its dot product with the unit normal is 1 when
    // both point the same way.
    D3DXVECTOR3 dir = v.position / 2.0f;
    EXPECT_NEAR(D3DXVec3Dot(&dir, &v.normal), 1.0f, 1e-5f);
    minZ = std::min(minZ, v.position.z);
    maxZ = std::max(maxZ, v.position.z);
  }
  EXPECT_EQ(minZ, -2.0f);  // poles on the z axis
  EXPECT_EQ(maxZ, 2.0f);
  ExpectOutwardFaces(d, false);

  // Closed: every edge of every face has a neighbour.
  ASSERT_NE(adjacency, nullptr);
  ASSERT_EQ(adjacency->GetBufferSize(), sphere->GetNumFaces() * 3 * sizeof(DWORD));
  const DWORD* adj = static_cast<const DWORD*>(adjacency->GetBufferPointer());
  // D3DX marks an edge without a neighbour as 0xFFFFFFFF, which fails this comparison.
  for (DWORD i = 0; i < sphere->GetNumFaces() * 3; ++i) EXPECT_LT(adj[i], sphere->GetNumFaces());
  adjacency->Release();
  sphere->Release();
}

TEST_F(MeshTest, ConeRunsFromItsApexAtMinusHalfToItsBaseAtPlusHalf) {
  ID3DXMesh* cone = nullptr;
  ASSERT_EQ(D3DXCreateCylinder(device, 0.0f, 1.0f, 1.0f, 16, 16, &cone, nullptr), D3D_OK);
  MeshData d = Read(cone);
  for (const Vertex& v : d.vertices) {
    float r = std::hypot(v.position.x, v.position.y);
    EXPECT_GE(v.position.z, -0.5f);
    EXPECT_LE(v.position.z, 0.5f);
    // On the side the radius grows linearly from 0 at z = -0.5 to 1 at z = +0.5.
    if (v.normal.z != 1.0f && v.normal.z != -1.0f) {
      // Length and base radius are both 1, so the slope is 1: at z = 0 the radius is 0.5. Cap
      // vertices are left out because a cap's centre has radius 0 at the same z as its rim.
      EXPECT_NEAR(r, v.position.z + 0.5f, 1e-6f);
    }
    EXPECT_NEAR(D3DXVec3Length(&v.normal), 1.0f, 1e-5f);
  }
  ExpectOutwardFaces(d, true);
  cone->Release();

  ID3DXMesh* cylinder = nullptr;
  ASSERT_EQ(D3DXCreateCylinder(device, 1.0f, 1.0f, 4.0f, 8, 2, &cylinder, nullptr), D3D_OK);
  // Two stacks of 8 slices make 32 side triangles, and the two caps add 8 each: 48.
  EXPECT_EQ(cylinder->GetNumFaces(), 2u * 8u * 2u + 2u * 8u);
  d = Read(cylinder);
  for (const Vertex& v : d.vertices) EXPECT_TRUE(std::fabs(v.position.z) <= 2.0f);
  ExpectOutwardFaces(d, true);
  cylinder->Release();
}

TEST_F(MeshTest, DrawSubsetBindsTheMeshAndDrawsItsFaces) {
  ID3DXMesh* sphere = nullptr;
  ASSERT_EQ(D3DXCreateSphere(device, 1.0f, 8, 4, &sphere, nullptr), D3D_OK);
  ASSERT_EQ(sphere->DrawSubset(0), D3D_OK);
  ASSERT_EQ(device->Draws().size(), 1u);
  const d3d9::DrawCall& call = device->Draws()[0];
  EXPECT_EQ(call.kind, d3d9::DrawCall::IndexedPrimitive);
  EXPECT_EQ(call.type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(call.primitiveCount, sphere->GetNumFaces());
  EXPECT_EQ(call.numVertices, sphere->GetNumVertices());
  EXPECT_EQ(call.fvf, DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
  EXPECT_EQ(call.stride, 24u);
  IDirect3DVertexBuffer9* vb = nullptr;
  sphere->GetVertexBuffer(&vb);
  EXPECT_EQ(call.stream, vb);
  vb->Release();

  // Other attribute groups are empty; relabelling faces splits the draw.
  EXPECT_EQ(sphere->DrawSubset(1), D3D_OK);
  EXPECT_EQ(device->Draws().size(), 1u);
  DWORD* attributes = nullptr;
  sphere->LockAttributeBuffer(0, &attributes);
  // Faces 0 and 5 aren't neighbours in the index buffer, so group 1 takes two draws. The second
  // starts at index 5 x 3 = 15.
  attributes[0] = attributes[5] = 1;
  sphere->UnlockAttributeBuffer();
  device->ClearDraws();
  sphere->DrawSubset(1);
  ASSERT_EQ(device->Draws().size(), 2u);
  EXPECT_EQ(device->Draws()[1].startIndex, 15u);
  EXPECT_EQ(device->Draws()[1].primitiveCount, 1u);

  // The mesh holds a reference on its device.
  EXPECT_EQ(device->RefCount(), 2u);
  // DrawSubset left the mesh's buffers bound to the device, so they are unbound before the mesh is
  // released.
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetIndices(nullptr);
  sphere->Release();
  EXPECT_EQ(device->RefCount(), 1u);
}

TEST_F(MeshTest, BadShapesAreRefused) {
  // A junk pointer that is never followed: finding null after the first refusal proves that the
  // call wrote to it.
  ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
  EXPECT_EQ(D3DXCreateSphere(nullptr, 1, 8, 8, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(mesh, nullptr);
  EXPECT_EQ(D3DXCreateSphere(device, -1, 8, 8, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateSphere(device, 1, 1, 8, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateSphere(device, 1, 8, 1, &mesh, nullptr), D3DERR_INVALIDCALL);
  // 1000 x 999 + 2 vertices are more than a 16-bit index can address.
  EXPECT_EQ(D3DXCreateSphere(device, 1, 1000, 1000, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateSphere(device, 1, 8, 8, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateCylinder(device, 1, -1, 1, 8, 8, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateCylinder(device, 1, 1, -1, 8, 8, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateCylinder(device, 1, 1, 1, 8, 0, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(mesh, nullptr);
  // Position 12 + colour 4 + one pair of texture coordinates 8 = 24; a point size adds 4, and
  // XYZRHW takes 16 instead of 12.
  EXPECT_EQ(D3DXGetFVFVertexSize(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), 24u);
  EXPECT_EQ(D3DXGetFVFVertexSize(D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE), 20u);
  EXPECT_EQ(D3DXGetFVFVertexSize(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), 20u);
}
