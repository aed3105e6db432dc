// The host's texture channel: pictures loaded through the scene's device, set on stages,
// described; failed loads keep what was there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "D3DDeviceProvider.h"
#include "Engine.h"
#include "DeviceChannels.h"
#include "Scene.h"
#include "TestFiles.h"
#include "d3d9software.h"

#include <stb_image_write.h>

using channelstest::ScratchFolder;
using channelstest::ScratchPath;

namespace {

// A picture of width × height RGBA texels, texel (x, y) = (x * 40, y * 50, 200, 255 - x).
std::string WritePng(const std::string& name, int width, int height) {
  // Channel values wrap past 255, so the formula gives distinct colours only for small pictures: x
  // up to 6 and y up to 5.
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgba.insert(rgba.end(), {static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 50), 200,
                               static_cast<uint8_t>(255 - x)});
  std::string path = ScratchPath(name);
  // The last argument is the row length in bytes. EXPECT is used because ASSERT cannot stand in a
  // function that returns a value.
  EXPECT_NE(stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4), 0);
  return path;
}

// Reads one 32-bit texel of the top level. The coordinates are not checked, so they must lie
// inside the texture.
uint32_t Texel(IDirect3DTexture9* texture, unsigned x, unsigned y) {
  D3DLOCKED_RECT locked{};
  // A failed lock gives a value that matches none of the colours expected here, so the comparison
  // fails instead of reading through a null pointer.
  if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
  // Pitch is the length of a row in bytes and may exceed width times four, so the row is stepped
  // in bytes and the column in texels.
  uint32_t value = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
  texture->UnlockRect(0);
  return value;
}

// Members are built in this order: the scene must exist before the provider and the texture are
// created in it. Both pointers belong to the scene.
struct TextureScene : ::testing::Test {
  R3oScene scene;
  Daz_DX8_D3DDeviceProvider* provider = AddD3DDeviceProvider(scene);
  Daz_DX8_Texture* texture = static_cast<Daz_DX8_Texture*>(scene.CreateChannel(HostTypes::Texture));
};

}  // namespace

TEST_F(TextureScene, LoadsAPictureWithItsSizeAndTexels) {
  ASSERT_NE(texture, nullptr);
  EXPECT_STREQ(texture->GetChannelType()->name, "Texture");
  // Before any load the channel holds no texture, and its description must read as zero, not as
  // leftover memory.
  EXPECT_EQ(texture->GetTexture(), nullptr);
  const D3DSURFACE_DESC none = texture->GetSurfaceDescription();
  EXPECT_EQ(none.Width, 0u);
  EXPECT_EQ(none.Height, 0u);

  ASSERT_TRUE(texture->LoadTextureFromFile(WritePng("picture.png", 3, 2).c_str()));
  ASSERT_NE(texture->GetTexture(), nullptr);
  const D3DSURFACE_DESC desc = texture->GetSurfaceDescription();
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(desc.Width, 3u);
  EXPECT_EQ(desc.Height, 2u);
  // Looks at the description as plain 32-bit words, to fix width and height as the seventh and
  // eighth, whatever the field names say.
  uint32_t words[8];
  std::memcpy(words, &desc, sizeof(words));
  EXPECT_EQ(words[6], 3u);
  EXPECT_EQ(words[7], 2u);
  // The format puts alpha highest, then red, green and blue. Texel (0, 0) is red 0, green 0, blue
  // 200 and alpha 255, which gives FF0000C8.
  EXPECT_EQ(Texel(texture->GetTexture(), 0, 0), 0xFF0000C8u);
  // Texel (2, 1) has red 80, green 50, blue 200 and alpha 253, which gives FD5032C8. It would
  // differ if rows and columns or red and blue were swapped.
  EXPECT_EQ(Texel(texture->GetTexture(), 2, 1), 0xFD5032C8u);
}

TEST_F(TextureScene, BackslashesInTheNameAreFolderSeparators) {
  std::string path = WritePng("slashes.png", 2, 2);
  std::string windows = path;
  // Turns every separator round, so the name can be opened only if the channel converts them back.
  std::replace(windows.begin(), windows.end(), '/', '\\');
  ASSERT_TRUE(texture->LoadTextureFromFile(windows.c_str()));
  EXPECT_EQ(texture->GetSurfaceDescription().Width, 2u);
}

TEST_F(TextureScene, AFailedLoadKeepsTheTextureHeld) {
  ASSERT_TRUE(texture->LoadTextureFromFile(WritePng("good.png", 4, 4).c_str()));
  // The pointer is kept to prove that later failures leave this very object in place, not an equal
  // copy.
  IDirect3DTexture9* held = texture->GetTexture();
  const std::string broken = ScratchPath("broken.png");
  // Starts with the first bytes of a PNG file, so a check of the opening bytes alone would accept
  // it and decoding has to fail.
  std::ofstream(broken, std::ios::binary) << "\x89PNG not really a picture";
  // Covers a file that does not exist, one that cannot be decoded and a path that is a folder.
  for (const std::string& bad : {ScratchPath("missing.png"), broken, ScratchFolder()}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(texture->LoadTextureFromFile(bad.c_str()));
    EXPECT_EQ(texture->GetTexture(), held);
  }
  EXPECT_FALSE(texture->LoadTextureFromFile(nullptr));
  EXPECT_EQ(texture->GetSurfaceDescription().Width, 4u);
}

TEST_F(TextureScene, SetsItsTextureOrNullOnAStage) {
  IDirect3DDevice9* device = provider->GetD3DDevice();
  // From gives the software device behind the interface, whose state shows what is set on each
  // stage.
  auto* software = d3d9::SoftwareDevice::From(device);
  ASSERT_NE(software, nullptr);
  // With nothing loaded, setting the stage still succeeds and puts null there.
  ASSERT_TRUE(texture->SetTextureOnStage(1));
  EXPECT_EQ(software->State().textures[1], nullptr);
  ASSERT_TRUE(texture->LoadTextureFromFile(WritePng("stage.png", 2, 2).c_str()));
  // The stage does not follow the channel by itself here; the texture is set again after the load.
  ASSERT_TRUE(texture->SetTextureOnStage(1));
  EXPECT_EQ(software->State().textures[1], texture->GetTexture());
  EXPECT_FALSE(texture->SetTextureOnStage(99));  // no such stage
}

TEST(Texture, WithoutADeviceNothingLoads) {
  // No device provider is added to this scene, so the channel is created but has no device to load
  // through.
  R3oScene scene;
  auto* texture = static_cast<Daz_DX8_Texture*>(scene.CreateChannel(HostTypes::Texture));
  EXPECT_FALSE(texture->SetTextureOnStage(0));
  EXPECT_FALSE(texture->LoadTextureFromFile(WritePng("nodevice.png", 2, 2).c_str()));
  EXPECT_EQ(texture->GetTexture(), nullptr);
}

TEST_F(TextureScene, CopiesShareTheTextureAndTheDeviceGoingAwayDropsIt) {
  ASSERT_TRUE(texture->LoadTextureFromFile(WritePng("shared.png", 2, 2).c_str()));
  {
    // The copy lives on the stack and is destroyed at the end of the block, giving up its own
    // reference to the shared texture.
    Daz_DX8_Texture copy(*texture);
    EXPECT_EQ(copy.GetTexture(), texture->GetTexture());
  }
  EXPECT_EQ(texture->GetSurfaceDescription().Width, 2u);  // the copy's release left it alive
  // The device is released through the engine, not through the channel, and the channel must still
  // let go of its texture.
  globalEngine->ReleaseDevice();
  EXPECT_EQ(texture->GetTexture(), nullptr);
}

// ---- Collision object ---------------------------------------------------------------------

namespace {

// A closed cube from -1 to 1, each face two triangles wound outward (clockwise seen from
// outside, as Direct3D's front faces).
void FillCube(Daz_DX8_ObjectDataChannel& mesh) {
  // Corners 0 to 3 lie at z = -1 and 4 to 7 at z = 1, both running round in the same direction.
  const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  // For corners a, b, c of a row, the cross product of b - a and c - a points outward. In the
  // first row, (0, 2, 0) and (2, 2, 0) give (0, 0, -4), away from the cube.
  const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}};
  mesh.SetPolygonType(D3DPT_TRIANGLELIST);
  mesh.SetVertexCount(8);
  for (int i = 0; i < 8; ++i) mesh.SetVertexPosition(D3DXVECTOR3(c[i][0], c[i][1], c[i][2]), i);
  mesh.SetIndexCount(36);
  int at = 0;
  // Each quad is split along its diagonal: 0, 3, 2, 1 becomes triangles 0 3 2 and 0 2 1. Six faces
  // of six indices fill the 36 set above.
  for (const auto& f : faces)
    for (int k : {0, 1, 2, 0, 2, 3}) mesh.SetIndex(static_cast<DWORD>(f[k]), at++);
}

// Creates the collision object, a mesh and a matrix without linking them, so each test chooses
// what to link and when.
struct CollisionScene : ::testing::Test {
  R3oScene scene;
  Daz_DX8_CollisionObject* collision =
      static_cast<Daz_DX8_CollisionObject*>(scene.CreateChannel(HostTypes::CollisionObject));
  Daz_DX8_ObjectDataChannel* mesh = static_cast<Daz_DX8_ObjectDataChannel*>(scene.CreateChannel(HostTypes::ObjectData));
  Daz_MatrixChannel* placement = static_cast<Daz_MatrixChannel*>(scene.CreateChannel(HostTypes::Matrix));

  // Row vectors are multiplied from the left, so scaling comes first and the offset is not scaled:
  // Place(2, 0, 10, 0) moves (1, 1, 1) to (2, 12, 2).
  void Place(float scale, float x, float y, float z) {
    D3DXMATRIX s, t, m;
    D3DXMatrixScaling(&s, scale, scale, scale);
    D3DXMatrixTranslation(&t, x, y, z);
    D3DXMatrixMultiply(&m, &s, &t);
    placement->SetMatrix(m);
    collision->SetChild(placement, Daz_DX8_CollisionObject::PlacementLink);
  }
};

// Compares each component on its own, with room for rounding in the transforms.
bool Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

}  // namespace

TEST_F(CollisionScene, InitialisedOnceItsMeshHoldsATriangle) {
  EXPECT_STREQ(collision->GetChannelType()->name, "CollisionObject");
  EXPECT_EQ(GuidToString(collision->GetChannelType()->typeGuid), "8C3D0983-CC73-4830-AB5A-9D40D9FD6E1D");
  EXPECT_FALSE(collision->IsInitialised());
  // The mesh link refuses a matrix channel, so a link of the wrong kind is turned down before it
  // is made.
  EXPECT_FALSE(collision->AcceptsChild(Daz_DX8_CollisionObject::MeshLink, placement));
  EXPECT_TRUE(collision->AcceptsChild(Daz_DX8_CollisionObject::MeshLink, mesh));
  ASSERT_TRUE(collision->SetChild(mesh, Daz_DX8_CollisionObject::MeshLink));
  EXPECT_FALSE(collision->IsInitialised());  // an empty mesh
  // The mesh is filled after it was linked, so the collision object has to notice the change
  // without a new SetChild.
  FillCube(*mesh);
  ASSERT_TRUE(collision->IsInitialised());
  EXPECT_TRUE(Near(collision->GetBoundingBoxMin(), D3DXVECTOR3(-1, -1, -1)));
  EXPECT_TRUE(Near(collision->GetBoundingBoxMax(), D3DXVECTOR3(1, 1, 1)));
  Place(3, 10, 0, 0);  // the box stays in the model frame
  EXPECT_TRUE(Near(collision->GetBoundingBoxMax(), D3DXVECTOR3(1, 1, 1)));
}

TEST_F(CollisionScene, SphereTouchesAFaceNotTheInsideOrBeyond) {
  collision->SetChild(mesh, Daz_DX8_CollisionObject::MeshLink);
  FillCube(*mesh);
  struct Case {
    D3DXVECTOR3 centre;
    float radius;
    bool touches;
  };
  // The cube counts as a hollow surface, so a sphere touches when the distance from its centre to
  // the nearest face point is at most its radius. The corner cases lie on both sides of sqrt(3),
  // about 1.732.
  const Case unplaced[] = {
      {{1.5f, 0, 0}, 0.5f, true},     // exactly touching a face
      {{1.5f, 0, 0}, 0.49f, false},   // just beyond
      {{0, 0, 0}, 0.5f, false},       // wholly inside
      {{0, 0, 0}, 1.0f, true},        // reaching the faces from inside
      {{2, 2, 2}, 1.74f, true},       // nearest a corner: sqrt(3) away
      {{2, 2, 2}, 1.73f, false},
      {{1.5f, 0, 0}, -1.0f, false},
  };
  for (const Case& c : unplaced) {
    SCOPED_TRACE(testing::Message() << c.centre.x << "," << c.centre.y << "," << c.centre.z << " r " << c.radius);
    EXPECT_EQ(collision->SphereTest(c.centre, c.radius), c.touches);
  }
  Place(1, 10, 0, 0);  // the centre is taken into the model frame
  // The centre becomes 1.5 in the model frame, 0.5 from the face at x = 1, the same as the first
  // case above.
  EXPECT_TRUE(collision->SphereTest(D3DXVECTOR3(11.5f, 0, 0), 0.5f));
  // This sphere touched the cube before it was placed; now its centre is at -8.5 in the model
  // frame, far from any face.
  EXPECT_FALSE(collision->SphereTest(D3DXVECTOR3(1.5f, 0, 0), 0.5f));
}

TEST_F(CollisionScene, RebuildsAfterTheMeshChanges) {
  collision->SetChild(mesh, Daz_DX8_CollisionObject::MeshLink);
  FillCube(*mesh);
  // The first query is made before the vertices move, so the object has already built its
  // triangles from the old mesh.
  ASSERT_TRUE(collision->SphereTest(D3DXVECTOR3(1.5f, 0, 0), 0.6f));
  for (int i = 0; i < 8; ++i) {
    D3DXVECTOR3 p = mesh->GetVertexPosition(static_cast<DWORD>(i));
    mesh->SetVertexPosition(D3DXVECTOR3(p.x * 2, p.y * 2, p.z * 2), i);
  }
  // The face now lies at x = 2, 0.5 from the centre, so a radius of 0.4 falls short. The box
  // maximum of 2 below shows that the mesh was read again.
  EXPECT_FALSE(collision->SphereTest(D3DXVECTOR3(1.5f, 0, 0), 0.4f));  // now inside
  EXPECT_TRUE(Near(collision->GetBoundingBoxMax(), D3DXVECTOR3(2, 2, 2)));
}

TEST_F(CollisionScene, RayQueryFindsTheNearestFaceWithinTheRay) {
  collision->SetChild(mesh, Daz_DX8_CollisionObject::MeshLink);
  FillCube(*mesh);
  D3DXVECTOR3 hit, normal;
  struct Case {
    D3DXVECTOR3 start, direction;
    // When false, a face counts only if it looks towards the start of the ray; when true, its back
    // counts as well.
    bool eitherFace;
    float distance;
    D3DXVECTOR3 hit, normal;
  };
  // The length of the direction is the reach of the ray, but the result is a distance and not a
  // fraction: from x = -5 to the face at -1 is 4, not 0.4. The second ray ends at x = -2, before
  // the cube. A miss is -1.
  const Case cases[] = {
      {{-5, 0, 0}, {10, 0, 0}, false, 4, {-1, 0, 0}, {-1, 0, 0}},    // the near face
      {{-5, 0.5f, 0.5f}, {3, 0, 0}, false, -1, {}, {}},              // ends short of the box
      {{-5, 3, 0}, {10, 0, 0}, false, -1, {}, {}},                   // passes above
      {{0, 0, 0}, {5, 0, 0}, false, -1, {}, {}},                     // from inside: the face looks away
      {{0, 0, 0}, {5, 0, 0}, true, 1, {1, 0, 0}, {1, 0, 0}},         // either face takes it
      {{0, 5, 0}, {0, -10, 0}, false, 4, {0, 1, 0}, {0, 1, 0}},      // from above, down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start.x << "," << c.start.y << " either " << c.eitherFace);
    // Both outputs start at a value that no case expects, so a write on a miss would show.
    hit = normal = D3DXVECTOR3(9, 9, 9);
    const float d = collision->RayQuery(c.start, c.direction, &hit, &normal, c.eitherFace);
    EXPECT_NEAR(d, c.distance, 1e-5f);
    if (c.distance >= 0) {
      EXPECT_TRUE(Near(hit, c.hit));
      EXPECT_TRUE(Near(normal, c.normal));
    } else {
      EXPECT_TRUE(Near(hit, D3DXVECTOR3(9, 9, 9)));  // nothing written on a miss
    }
  }
  // Either output pointer may be null, and the distance is the same without it.
  EXPECT_NEAR(collision->RayQuery(D3DXVECTOR3(-5, 0, 0), D3DXVECTOR3(10, 0, 0), nullptr, nullptr, false), 4, 1e-5f);
  EXPECT_NEAR(collision->RayQuery(D3DXVECTOR3(-5, 0, 0), D3DXVECTOR3(10, 0, 0), &hit, nullptr, false), 4, 1e-5f);

  Place(2, 0, 10, 0);  // a box from -2 to 2 around (0, 10, 0)
  // The top face is at y = 12, so the distance is 8 in world units, although it is only 4 in the
  // model frame that is scaled by 2. The normal keeps length one.
  EXPECT_NEAR(collision->RayQuery(D3DXVECTOR3(0, 20, 0), D3DXVECTOR3(0, -20, 0), &hit, &normal, false), 8, 1e-5f);
  EXPECT_TRUE(Near(hit, D3DXVECTOR3(0, 12, 0)));
  EXPECT_TRUE(Near(normal, D3DXVECTOR3(0, 1, 0)));
  // The ray runs from y = 5 down to 0 while the placed box spans 8 to 12. Back faces are allowed
  // here, so the miss is due to position alone.
  EXPECT_EQ(collision->RayQuery(D3DXVECTOR3(0, 5, 0), D3DXVECTOR3(0, -5, 0), &hit, &normal, true), -1.0f);
}

TEST(CollisionObject, MeshesWithoutTrianglesOrWithBadIndicesHoldNone) {
  R3oScene scene;
  auto* collision = static_cast<Daz_DX8_CollisionObject*>(scene.CreateChannel(HostTypes::CollisionObject));
  auto* mesh = static_cast<Daz_DX8_ObjectDataChannel*>(scene.CreateChannel(HostTypes::ObjectData));
  collision->SetChild(mesh, Daz_DX8_CollisionObject::MeshLink);
  FillCube(*mesh);
  // Vertices and indices stay those of the cube; only the way they are grouped changes, and lines
  // give no triangles.
  mesh->SetPolygonType(D3DPT_LINELIST);
  EXPECT_FALSE(collision->IsInitialised());
  // Restores the triangle list so that the next check depends on the indices alone.
  mesh->SetPolygonType(D3DPT_TRIANGLELIST);
  for (int i = 0; i < 36; ++i) mesh->SetIndex(500, i);  // every index past the vertices
  EXPECT_FALSE(collision->IsInitialised());
  // With no triangles held, a query that would otherwise hit the near face reports a miss.
  EXPECT_EQ(collision->RayQuery(D3DXVECTOR3(-5, 0, 0), D3DXVECTOR3(10, 0, 0), nullptr, nullptr, true), -1.0f);
}
