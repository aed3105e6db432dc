// Container drawing and the debug renderer, read back from the software device's draw log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include "AllocationCounter.h"
#include "DebugTestSupport.h"
#include "DebugRenderer.h"
#include "d3d9software.h"

namespace {

using d3d9::DrawCall;
using d3d9::SoftwareDevice;
using Container = DebugPrimitivesContainer;

const D3DXVECTOR4 kRed(1, 0, 0, 1);
// Half alpha, so that a test can tell an alpha multiplied by the opacity factor from one passed
// through.
const D3DXVECTOR4 kGreen(0, 1, 0, 0.5f);

using debugtest::Identity;

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { device = SoftwareDevice::Create(); }
  // A count other than zero means that something still holds the device. Derived fixtures must
  // release their own objects first and call this last.
  void TearDown() override { EXPECT_EQ(device->Release(), 0u); }
  SoftwareDevice* device = nullptr;
};

// ---- A container drawn with meshes of its own ---------------------------------------------

class ContainerRenderTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(D3DXCreateSphere(device, 1, 8, 8, &sphere, nullptr), D3D_OK);
    // Radius 0 at one end and 1 at the other turns the cylinder into a cone.
    ASSERT_EQ(D3DXCreateCylinder(device, 0, 1, 1, 8, 2, &cone, nullptr), D3D_OK);
    container = std::make_unique<Container>();
    // Distinct values, so that a draw shows whether ambient and power came through from this
    // material.
    material.Ambient = D3DCOLORVALUE{0.1f, 0.2f, 0.3f, 0.4f};
    material.Power = 7;
  }
  // The meshes go before the base TearDown because a live mesh keeps a reference to the device.
  void TearDown() override {
    sphere->Release();
    cone->Release();
    DeviceTest::TearDown();
  }
  void Render(bool clearAfter) {
    // Emptying the log first means a test sees the draws of this pass alone.
    device->ClearDraws();
    container->Render(device, sphere, cone, &material, clearAfter);
  }
  ID3DXMesh* sphere = nullptr;
  ID3DXMesh* cone = nullptr;
  D3DMATERIAL9 material{};
  std::unique_ptr<Container> container;
};

TEST_F(ContainerRenderTest, LinesGoInOneUnlitLineList) {
  container->AddLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), kRed, kGreen);
  container->AddLine(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, 1, 0), kGreen, kRed);
  ASSERT_EQ(device->State().renderStates[D3DRS_LIGHTING], DWORD(TRUE));
  Render(false);
  ASSERT_EQ(device->Draws().size(), 1u);
  const DrawCall& lines = device->Draws()[0];
  EXPECT_EQ(lines.kind, DrawCall::PrimitiveUP);
  EXPECT_EQ(lines.type, D3DPT_LINELIST);
  // Both lines share one call; a call per line would show up as two draws above.
  EXPECT_EQ(lines.primitiveCount, 2u);
  // Each vertex is 12 bytes of position and 4 of packed colour. The format 0x42 says the same:
  // D3DFVF_XYZ (0x02) with D3DFVF_DIFFUSE (0x40).
  EXPECT_EQ(lines.stride, 16u);
  EXPECT_EQ(lines.fvf, 0x42u);
  EXPECT_EQ(lines.renderStates[D3DRS_LIGHTING], DWORD(FALSE));
  EXPECT_EQ(lines.renderStates[D3DRS_ALPHABLENDENABLE], DWORD(TRUE));
  EXPECT_EQ(lines.renderStates[D3DRS_SRCBLEND], DWORD(D3DBLEND_SRCALPHA));
  EXPECT_EQ(lines.renderStates[D3DRS_DESTBLEND], DWORD(D3DBLEND_INVSRCALPHA));
  // Colour and alpha are taken straight from the vertex, so neither a texture nor lighting can
  // tint a line.
  EXPECT_EQ(lines.stage0[D3DTSS_COLOROP], DWORD(D3DTOP_SELECTARG1));
  EXPECT_EQ(lines.stage0[D3DTSS_COLORARG1], DWORD(D3DTA_DIFFUSE));
  EXPECT_EQ(lines.stage0[D3DTSS_ALPHAOP], DWORD(D3DTOP_SELECTARG1));
  EXPECT_EQ(lines.stage0[D3DTSS_ALPHAARG1], DWORD(D3DTA_DIFFUSE));
  EXPECT_EQ(lines.texture0, nullptr);
  // Two lines of two vertices each, 16 bytes apiece: 64 bytes.
  ASSERT_EQ(lines.vertexBytes.size(), 4u * 16u);
  // Lighting is off during the draw and back on afterwards, because it was on before.
  EXPECT_EQ(device->State().renderStates[D3DRS_LIGHTING], DWORD(TRUE));
  EXPECT_EQ(container->lineCount, 2u);

  // Lighting left off stays off and is never switched on.
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  Render(true);
  EXPECT_EQ(device->State().renderStates[D3DRS_LIGHTING], DWORD(FALSE));
  EXPECT_EQ(container->lineCount, 0u);
}

TEST_F(ContainerRenderTest, InstancesTakeTheirMaterialAndWorld) {
  D3DXVECTOR4 sphereColour(0.5f, 1, 0, 0.8f);
  // The factor multiplies each alpha: 0.5 * 0.8 = 0.4 for the first sphere, 0.5 for the second and
  // 0.5 * 0.5 = 0.25 for the arrow's head.
  container->opacityFactor = 0.5f;
  container->AddSphere(D3DXVECTOR3(1, 2, 3), 2, Identity(), sphereColour);
  container->AddSphere(D3DXVECTOR3(4, 5, 6), 1, Identity(), kRed);
  container->AddArrow(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), 2, 0.5f, kRed, kGreen);
  Render(false);
  // The arrow's head is longer than the arrow: no shaft, so only mesh draws.
  std::vector<const DrawCall*> draws;
  for (const DrawCall& d : device->Draws()) draws.push_back(&d);
  ASSERT_EQ(draws.size(), 3u);
  const D3DXMATRIX* worlds[] = {&container->spheres[0].matrix, &container->spheres[1].matrix,
                                &container->arrows[0].matrix};
  // The arrow's second colour is the one its head takes, hence green and not red.
  const D3DXVECTOR4 colours[] = {sphereColour, kRed, kGreen};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const DrawCall& d = *draws[i];
    EXPECT_EQ(d.kind, DrawCall::IndexedPrimitive);
    EXPECT_EQ(d.world, *worlds[i]);
    const D3DXVECTOR4& c = colours[i];
    EXPECT_EQ(d.material.Diffuse.r, c.x);
    EXPECT_EQ(d.material.Diffuse.g, c.y);
    EXPECT_EQ(d.material.Diffuse.a, 0.5f * c.w);
    // Emissive is 30% of the colour, so the first sphere gets 0.5 * 0.3 = 0.15 in red. Its alpha
    // is not reduced that way and equals the diffuse alpha.
    EXPECT_FLOAT_EQ(d.material.Emissive.r, c.x * 0.3f);
    EXPECT_FLOAT_EQ(d.material.Emissive.g, c.y * 0.3f);
    EXPECT_EQ(d.material.Emissive.a, 0.5f * c.w);
    EXPECT_EQ(d.material.Ambient.g, 0.2f);
    EXPECT_EQ(d.material.Power, 7.0f);
  }
  // Both spheres come from the same vertex buffer, the cone from another. The instances differ by
  // world matrix and material, not by geometry.
  EXPECT_EQ(draws[0]->stream == draws[1]->stream, true);
  EXPECT_NE(draws[0]->stream, draws[2]->stream);
}

TEST_F(ContainerRenderTest, EmptyContainerPutsBackWhatItTouched) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  device->SetTexture(0, texture);
  D3DXMATRIX world;
  D3DXMatrixTranslation(&world, 5, 6, 7);
  device->SetTransform(D3DTS_WORLD, &world);
  // These states are set to values the container's drawing does not use, so a state that is not
  // put back shows up in the comparison.
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  // This must be a copy: State() gives the live state, which the render below changes.
  d3d9::DeviceState before = device->State();

  Render(false);
  EXPECT_TRUE(device->Draws().empty());
  const d3d9::DeviceState& after = device->State();
  D3DXMATRIX afterWorld = after.Transform(D3DTS_WORLD);
  // World and texture 0 are the exceptions: they are left at identity and null, not put back.
  // Whoever draws next has to set its own.
  EXPECT_TRUE(D3DXMatrixIsIdentity(&afterWorld));
  EXPECT_EQ(after.textures[0], nullptr);
  EXPECT_EQ(after.renderStates, before.renderStates);
  EXPECT_EQ(after.stageStates[0], before.stageStates[0]);

  // Blending that was on stays on.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  Render(false);
  EXPECT_EQ(device->State().renderStates[D3DRS_ALPHABLENDENABLE], DWORD(TRUE));
  // Released before TearDown, which expects no reference to the device to be left.
  texture->Release();
}

TEST_F(ContainerRenderTest, ClosedContainerIsNeverCleared) {
  container->AddLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), kRed, kRed);
  container->AddSphere(D3DXVECTOR3(0, 0, 0), 1, Identity(), kRed);
  container->Close("kept");
  // The pass asks for clearing, but a closed container ignores that and keeps its line and sphere.
  // An explicit Clear() still empties it.
  Render(true);
  EXPECT_EQ(device->Draws().size(), 2u);
  EXPECT_EQ(container->lineCount, 1u);
  EXPECT_EQ(container->sphereCount, 1u);
  container->Clear();
  EXPECT_EQ(container->lineCount, 0u);
}

TEST_F(ContainerRenderTest, MissingMeshOrMaterialDrawsNothing) {
  container->AddLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), kRed, kRed);
  device->ClearDraws();
  // Each call lacks one of the four pointers and asks for clearing. The line must survive them
  // all: a pass that cannot draw must not discard what it was given.
  container->Render(device, nullptr, cone, &material, true);
  container->Render(device, sphere, nullptr, &material, true);
  container->Render(device, sphere, cone, nullptr, true);
  container->Render(nullptr, sphere, cone, &material, true);
  EXPECT_TRUE(device->Draws().empty());
  EXPECT_EQ(container->lineCount, 1u);
}

// ---- The renderer -------------------------------------------------------------------------

class RendererTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The renderer starts without a device, so tests that need meshes call Restore themselves and
    // the others run in the lost state.
    renderer = DebugRenderer::Create();
  }
  void TearDown() override {
    // The renderer goes first because it may hold the device and its meshes. A test that has
    // already destroyed it leaves null here, so Destroy has to accept null.
    DebugRenderer::Destroy(renderer);
    DeviceTest::TearDown();
  }
  // The vertex colours of the line draws, one per draw, in draw order.
  std::vector<uint32_t> LineDrawColours() const {
    std::vector<uint32_t> colours;
    for (const DrawCall& d : device->Draws()) {
      // Mesh draws are skipped, as they carry no vertex bytes of this layout.
      if (d.kind != DrawCall::PrimitiveUP) continue;
      uint32_t c;
      // The colour follows the three position floats, hence offset 12 in the first vertex.
      std::memcpy(&c, d.vertexBytes.data() + 12, 4);
      colours.push_back(c);
    }
    return colours;
  }
  void AddLine(int index, float red) {
    // The red value goes to the line's first vertex, the one LineDrawColours reads, so it tells
    // which container a draw came from.
    renderer->GetContainer(index, true)->AddLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1),
                                                 D3DXVECTOR4(red, 0, 0, 1), kRed);
  }
  DebugRenderer* renderer = nullptr;
};

TEST_F(RendererTest, RestoreMakesTheUnitSphereAndCone) {
  EXPECT_EQ(renderer->GetState(), ResourceState::Lost);
  EXPECT_EQ(renderer->SphereMesh(), nullptr);
  ASSERT_EQ(renderer->Restore(device), 0);
  ASSERT_TRUE(renderer->IsRestored());
  ID3DXMesh* sphere = renderer->SphereMesh();
  ID3DXMesh* cone = renderer->ConeMesh();
  ASSERT_NE(sphere, nullptr);
  ASSERT_NE(cone, nullptr);
  // Measures a mesh along z and outwards from the z axis. The assertion inside leaves only the
  // lambda, so a failed lock does not stop the test itself.
  auto extent = [](ID3DXMesh* mesh, float& minZ, float& maxZ, float& maxR, float& rAtMinZ) {
    void* data = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, &data), D3D_OK);
    DWORD stride = mesh->GetNumBytesPerVertex();
    minZ = 1e9f, maxZ = -1e9f, maxR = 0, rAtMinZ = 0;
    for (DWORD v = 0; v < mesh->GetNumVertices(); ++v) {
      // The position is at the start of each vertex, so stepping by the stride is enough whatever
      // follows it.
      const float* p = reinterpret_cast<const float*>(static_cast<const char*>(data) + v * stride);
      float r = std::sqrt(p[0] * p[0] + p[1] * p[1]);
      if (p[2] < minZ) minZ = p[2];
      if (p[2] > maxZ) maxZ = p[2];
      if (r > maxR) maxR = r;
      // An exact comparison works because the cone's ends lie at exactly -0.5 and 0.5. The value
      // has no use for the sphere.
      if (p[2] == -0.5f && r > rAtMinZ) rAtMinZ = r;
    }
    mesh->UnlockVertexBuffer();
  };
  float minZ, maxZ, maxR, rAtMinZ;
  extent(sphere, minZ, maxZ, maxR, rAtMinZ);
  EXPECT_NEAR(minZ, -1.0f, 1e-5f);
  EXPECT_NEAR(maxZ, 1.0f, 1e-5f);
  EXPECT_NEAR(maxR, 1.0f, 1e-5f);
  extent(cone, minZ, maxZ, maxR, rAtMinZ);
  EXPECT_EQ(minZ, -0.5f);
  EXPECT_EQ(maxZ, 0.5f);
  EXPECT_NEAR(maxR, 1.0f, 1e-5f);
  EXPECT_EQ(rAtMinZ, 0.0f);  // the apex end is a point
  // 16 slices each.
  EXPECT_GE(sphere->GetNumFaces(), 16u * 15u * 2u);
}

TEST_F(RendererTest, FailingMeshLeavesItLostHoldingNothing) {
  // Skipping 0 creations fails the sphere; skipping 1 lets the sphere be made and fails the cone.
  for (unsigned skip : {0u, 1u}) {
    SCOPED_TRACE(skip);
    device->FailCreation(E_OUTOFMEMORY, skip);
    // Restore returns 0 even when a mesh cannot be made, so a caller has to look at the state and
    // not at the result.
    EXPECT_EQ(renderer->Restore(device), 0);
    EXPECT_EQ(renderer->GetState(), ResourceState::Lost);
    EXPECT_EQ(renderer->SphereMesh(), nullptr);
    EXPECT_EQ(renderer->ConeMesh(), nullptr);
    // The planned failure was used up, which proves that Restore got as far as the creation meant
    // to fail.
    EXPECT_FALSE(device->CreationFailurePending());
  }
  // The sphere made before the cone failed was released with it.
  EXPECT_EQ(device->RefCount(), 1u);
  EXPECT_EQ(renderer->Restore(nullptr), 101);
  EXPECT_EQ(renderer->Restore(device), 0);
  EXPECT_TRUE(renderer->IsRestored());
}

TEST_F(RendererTest, RenderAllDrawsInIndexOrderAndKeepsThem) {
  ASSERT_EQ(renderer->Restore(device), 0);
  // Index 3 is filled before index 1, so the expected order can come only from the index and not
  // from the order of adding.
  AddLine(3, 0.2f);
  AddLine(1, 0.6f);
  device->ClearDraws();
  renderer->RenderContainer(-1, false);
  std::vector<uint32_t> expected = {Container::PackColour(D3DXVECTOR4(0.6f, 0, 0, 1)),
                                    Container::PackColour(D3DXVECTOR4(0.2f, 0, 0, 1))};
  EXPECT_EQ(LineDrawColours(), expected);
  EXPECT_EQ(renderer->GetContainer(1, false)->lineCount, 1u);
  EXPECT_EQ(renderer->GetContainer(3, false)->lineCount, 1u);

  device->ClearDraws();
  // The list has slots 0 to 3, so 4 lies past its end, while 2 is a slot made by growing to 3 that
  // holds no container. Both must be passed over quietly.
  renderer->RenderContainer(4, true);
  renderer->RenderContainer(2, true);  // an empty slot
  EXPECT_TRUE(device->Draws().empty());

  renderer->RenderContainer(3, true);
  EXPECT_EQ(LineDrawColours().size(), 1u);
  EXPECT_EQ(renderer->GetContainer(3, false)->lineCount, 0u);
}

TEST_F(RendererTest, LostDrawsNothingButClears) {
  AddLine(0, 1);
  AddLine(2, 1);
  renderer->RenderContainer(-1, false);
  renderer->RenderContainer(0, false);
  EXPECT_TRUE(device->Draws().empty());
  // Closing protects a container from the clearing after a draw, not from ClearContainer.
  renderer->GetContainer(2, false)->Close("closed");
  renderer->ClearContainer(2);
  EXPECT_EQ(renderer->GetContainer(2, false)->lineCount, 0u);
  EXPECT_EQ(renderer->GetContainer(0, false)->lineCount, 1u);
  // Index -1 stands for all containers, here as in RenderContainer.
  renderer->ClearContainer(-1);
  EXPECT_EQ(renderer->GetContainer(0, false)->lineCount, 0u);
  renderer->ClearContainer(9);  // nothing there
}

TEST_F(RendererTest, GetContainerGrowsTheListToTheIndex) {
  Container* five = renderer->GetContainer(5, true);
  ASSERT_NE(five, nullptr);
  // Reaching index 5 takes six slots; the five before it stay null until asked for.
  EXPECT_EQ(renderer->ContainerSlots(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(renderer->GetContainer(i, false), nullptr) << i;
  EXPECT_EQ(renderer->GetContainer(5, false), five);
  EXPECT_EQ(renderer->GetContainer(5, true), five);
  // Without the create flag a missing index gives null and the list does not grow.
  EXPECT_EQ(renderer->GetContainer(7, false), nullptr);
  EXPECT_EQ(renderer->ContainerSlots(), 6u);
  // A negative index is never below the list's size and grows nothing.
  EXPECT_EQ(renderer->GetContainer(-1, true), nullptr);
  EXPECT_EQ(renderer->GetContainer(-1, false), nullptr);
  EXPECT_EQ(renderer->ContainerSlots(), 6u);
}

TEST_F(RendererTest, GetContainerOutOfMemoryGivesNullAndKeepsTheList) {
  // Leaves two slots, an empty 0 and a used 1, the state that each failing case must return to.
  Container* one = renderer->GetContainer(1, true);
  struct Case {
    const char* what;
    int index;
    unsigned skip;  // allocations that succeed before the one that fails
  } cases[] = {
      {"the list cannot grow", 40, 0},
      {"the list grew, the container cannot be made", 40, 1},
      {"an empty slot inside the list", 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Armed after the trace is set up and disarmed right after the call, so that the test
    // framework's own allocations do not take the failure.
    testalloc::FailNext(1, k.skip);
    EXPECT_EQ(renderer->GetContainer(k.index, true), nullptr);
    testalloc::FailNext(0);
    EXPECT_EQ(renderer->ContainerSlots(), 2u);
    EXPECT_EQ(renderer->GetContainer(0, false), nullptr);
    EXPECT_EQ(renderer->GetContainer(1, false), one);
  }
}

TEST_F(RendererTest, OpenContainerIndex) {
  // With true the call just searches and gives -1 when no container is open; with false it makes
  // one, at index 0 in an empty list.
  EXPECT_EQ(renderer->GetOpenContainerIndex(true), -1);
  EXPECT_EQ(renderer->GetOpenContainerIndex(false), 0);
  renderer->GetContainer(0, false)->Close("zero");
  renderer->GetContainer(3, true);
  // Slots 1 and 2 are empty and do not count as open, so the search goes on to 3.
  EXPECT_EQ(renderer->GetOpenContainerIndex(true), 3);
  renderer->GetContainer(3, false)->Close("three");
  EXPECT_EQ(renderer->GetOpenContainerIndex(true), -1);
  // With 0 and 3 closed, the new container is appended at 4; the empty slots 1 and 2 are not
  // reused.
  EXPECT_EQ(renderer->GetOpenContainerIndex(false), 4);
}

TEST_F(RendererTest, LoseAndRestoreKeepPrimitives) {
  ASSERT_EQ(renderer->Restore(device), 0);
  AddLine(1, 1);
  renderer->GetContainer(1, false)->AddSphere(D3DXVECTOR3(0, 0, 0), 1, Identity(), kRed);
  // Lose gives up the meshes and the device but leaves the containers alone, so the next Restore
  // can go on drawing them.
  renderer->Lose();
  EXPECT_EQ(renderer->SphereMesh(), nullptr);
  EXPECT_EQ(renderer->GetDevice(), nullptr);
  ASSERT_EQ(renderer->Restore(device), 0);
  Container* one = renderer->GetContainer(1, false);
  EXPECT_EQ(one->lineCount, 1u);
  EXPECT_EQ(one->sphereCount, 1u);
  device->ClearDraws();
  renderer->RenderContainer(1, false);
  // One draw for the line list and one for the sphere.
  EXPECT_EQ(device->Draws().size(), 2u);
}

TEST_F(RendererTest, DestroyFreesEveryContainer) {
  ASSERT_EQ(renderer->Restore(device), 0);
  // The indices leave gaps, so Destroy also has to get past slots that hold no container.
  for (int i : {0, 2, 7}) AddLine(i, 1);
  DebugRenderer::Destroy(renderer);
  renderer = nullptr;  // the sanitizer build reports anything left
  // The renderer was restored, so it held the device and two meshes; all of those references must
  // be gone, leaving the fixture's.
  EXPECT_EQ(device->RefCount(), 1u);
}

}  // namespace
