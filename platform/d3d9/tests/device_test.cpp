// The software device: buffer bounds, the draw log, state blocks, reference counts, the
// creation-failure switch and the lost/reset cycle.
#include <gtest/gtest.h>
#include <cstring>
#include "d3d9software.h"
#include "d3dx9.h"

using d3d9::DrawCall;
using d3d9::SoftwareDevice;

namespace {

// Exercises the software Direct3D 9 device through its interfaces and checks results, written-back
// values, reference counts and the draw log. Each test runs on a fresh 640 by 480 device made in
// SetUp. TearDown expects the final Release to return 0, so a test must give back any device
// reference it takes. The two helpers return buffers that the caller owns and must release.
// Several tests rely on order: they set a state, disturb it, then check what came back.
class DeviceTest : public ::testing::Test {
 protected:
  // The size matters to DefaultsAndRefusedArguments, which expects a viewport 640 wide and has one
  // of 641 refused.
  void SetUp() override { device = SoftwareDevice::Create(640, 480); }
  void TearDown() override { EXPECT_EQ(device->Release(), 0u); }

  // Returns a buffer holding one reference, owned by the caller. The check is EXPECT because
  // ASSERT returns from the function without a value, which a non-void function does not allow;
  // after a failure the test therefore carries on with whatever vb holds. Managed is the default
  // pool so that a buffer does not stand in the way of Reset.
  IDirect3DVertexBuffer9* NewVertexBuffer(UINT length, D3DPOOL pool = D3DPOOL_MANAGED) {
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(length, 0, 0, pool, &vb, nullptr), D3D_OK);
    return vb;
  }
  // Sizes the buffer at two bytes per index, so six indices take 12 bytes, and fills it before
  // returning. The caller owns the one reference.
  IDirect3DIndexBuffer9* NewIndexBuffer(const std::vector<uint16_t>& indices) {
    IDirect3DIndexBuffer9* ib = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(UINT(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    void* data = nullptr;
    // Offset 0 with size 0 locks the whole buffer.
    EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, indices.data(), indices.size() * 2);
    ib->Unlock();
    return ib;
  }

  SoftwareDevice* device = nullptr;
};

// Follows an event query through its busy answers, a lost device and refused creation. With two
// busy answers set, the first two polls give S_FALSE and the third S_OK.
TEST_F(DeviceTest, EventQueryAnswersBusyAsSetThenDoneAndCountsFlushes) {
  device->SetEventQueryBusyAnswers(2);
  IDirect3DQuery9* query = nullptr;
  ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
  ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
  EXPECT_EQ(query->GetData(nullptr, 0, D3DGETDATA_FLUSH), S_FALSE);
  EXPECT_EQ(query->GetData(nullptr, 0, D3DGETDATA_FLUSH), S_FALSE);
  EXPECT_EQ(query->GetData(nullptr, 0, D3DGETDATA_FLUSH), S_OK);
  // Once done, the query stays done. This poll passes no flush flag, so the count below is 3 after
  // four polls.
  EXPECT_EQ(query->GetData(nullptr, 0, 0), S_OK);
  EXPECT_EQ(device->FlushCount(), 3u);
  device->LoseDevice();
  EXPECT_EQ(query->GetData(nullptr, 0, D3DGETDATA_FLUSH), D3DERR_DEVICELOST);
  // The pointer dangles from here on and serves only as the output argument of the next calls; the
  // last check expects a failed creation to have overwritten it with null.
  EXPECT_EQ(query->Release(), 0u);
  EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3DERR_NOTAVAILABLE);
  // The device is still lost, yet the creation reports the armed E_OUTOFMEMORY and not a
  // lost-device result.
  device->FailCreation();
  EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &query), E_OUTOFMEMORY);
  EXPECT_EQ(query, nullptr);
}

}  // namespace

// Checks lock ranges, that bytes persist between locks, and the sizes that creation refuses. In
// the last case a vertex of D3DFVF_XYZ and D3DFVF_DIFFUSE needs 12 + 4 = 16 bytes, so a buffer of
// 15 is one short.
TEST_F(DeviceTest, BufferLocksStayWithinTheBufferAndKeepTheBytes) {
  IDirect3DVertexBuffer9* vb = NewVertexBuffer(64);
  // Ranges for a 64-byte buffer. 60 + 4 ends exactly at 64 and passes, while 60 + 8 = 68 does not.
  // In the last row the 32-bit sum of 0xFFFFFFF0 and 0x20 wraps to 0x10, which looks in range, so
  // a bounds check must not rely on that plain sum.
  struct Case {
    UINT offset, size;
    bool ok;
  } cases[] = {{0, 0, true}, {0, 64, true}, {60, 4, true}, {60, 0, true}, {60, 8, false},
               {0, 65, false}, {65, 0, false}, {64, 1, false}, {0xFFFFFFF0u, 0x20, false}};
  for (const Case& c : cases) {
    // A non-null start value, so that finding null after a refused lock proves the call wrote it.
    void* data = reinterpret_cast<void*>(1);
    HRESULT hr = vb->Lock(c.offset, c.size, &data, 0);
    EXPECT_EQ(SUCCEEDED(hr), c.ok) << c.offset << "+" << c.size;
    if (c.ok) {
      // Each successful lock is paired with an unlock, which the check after the loop depends on.
      vb->Unlock();
    } else {
      EXPECT_EQ(hr, D3DERR_INVALIDCALL);
      EXPECT_EQ(data, nullptr);
    }
  }
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);  // nothing left locked

  void* data = nullptr;
  // A partial lock returns a pointer already moved to its offset, so the marker lands at byte 16.
  // The full lock below starts at byte 0 and has to add the 16 itself.
  ASSERT_EQ(vb->Lock(16, 4, &data, 0), D3D_OK);
  const uint32_t marker = 0xCAFEF00Du;
  std::memcpy(data, &marker, 4);
  vb->Unlock();
  ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
  uint32_t read;
  std::memcpy(&read, static_cast<uint8_t*>(data) + 16, 4);
  EXPECT_EQ(read, marker);
  vb->Unlock();

  D3DVERTEXBUFFER_DESC desc;
  vb->GetDesc(&desc);
  EXPECT_EQ(desc.Size, 64u);
  vb->Release();

  IDirect3DIndexBuffer9* ib = nullptr;
  // A colour format is no index format, so creation fails and leaves the output null.
  EXPECT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &ib, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(ib, nullptr);
  ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
  EXPECT_EQ(ib->Lock(0, 12, &data, 0), D3D_OK);
  ib->Unlock();
  // 2 + 12 = 14 runs past the 12 bytes, although the size alone would fit.
  EXPECT_EQ(ib->Lock(2, 12, &data, 0), D3DERR_INVALIDCALL);
  ib->Release();
  EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3DERR_INVALIDCALL);
  // A buffer smaller than one vertex of its format is refused.
  EXPECT_EQ(device->CreateVertexBuffer(15, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &vb, nullptr),
            D3DERR_INVALIDCALL);
}

// Makes four accepted draws and five refused ones, then compares the log with the arguments and
// the state set beforehand. Refused draws must leave no entry.
TEST_F(DeviceTest, DrawLogRecordsCallsWithTheirState) {
  // Three floats and a colour make 16 bytes, the stride used throughout this test. Two lines take
  // four vertices, so the logged bytes must number 64.
  struct LineVertex {
    float x, y, z;
    D3DCOLOR colour;
  } lines[4] = {{0, 0, 0, 0xFF0000FFu}, {1, 0, 0, 0xFF00FF00u}, {0, 1, 0, 1u}, {0, 0, 1, 2u}};
  D3DXMATRIX world;
  D3DXMatrixTranslation(&world, 1, 2, 3);
  device->SetTransform(D3DTS_WORLD, &world);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetFVF(0x42);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 2, lines, sizeof(LineVertex)), D3D_OK);

  // Five vertices, numbered 0 to 4. The accepted and refused draws below are chosen around that
  // last vertex and around the six indices.
  IDirect3DVertexBuffer9* vb = NewVertexBuffer(5 * 16);
  IDirect3DIndexBuffer9* ib = NewIndexBuffer({0, 1, 2, 2, 1, 3});
  device->SetStreamSource(0, vb, 0, 16);
  device->SetIndices(ib);
  // Points 1 to 4, ending on the last vertex.
  ASSERT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 1, 4), D3D_OK);
  ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  // Starts at index 3 and reads 2, 1, 3; the base of 1 turns these into vertices 3, 2 and 4, still
  // inside the stream.
  ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 3, 1), D3D_OK);

  // Refused: past the vertex buffer, past the index buffer, an index outside the declared
  // range, an index that lands beyond the stream.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 2, 4), D3DERR_INVALIDCALL);
  // A strip of 4 triangles needs 4 + 2 = 6 vertices and there are 5.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 4), D3DERR_INVALIDCALL);
  // Two triangles from index 3 need indices up to 3 + 6 = 9, but the buffer holds 6.
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), D3DERR_INVALIDCALL);
  // Declares 3 vertices from 0, so indices 0 to 2 are allowed, and the buffer contains a 3.
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 2), D3DERR_INVALIDCALL);
  // The largest index, 3, plus the base of 2 gives vertex 5, one past the end.
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 4, 0, 2), D3DERR_INVALIDCALL);

  const auto& draws = device->Draws();
  ASSERT_EQ(draws.size(), 4u);
  const DrawCall& up = draws[0];
  EXPECT_EQ(up.kind, DrawCall::PrimitiveUP);
  EXPECT_EQ(up.type, D3DPT_LINELIST);
  EXPECT_EQ(up.primitiveCount, 2u);
  EXPECT_EQ(up.stride, 16u);
  EXPECT_EQ(up.fvf, 0x42u);
  // The entry carries the transform, render states and stage states in force at the draw, so a
  // test can inspect them without asking the device.
  EXPECT_TRUE(up.world == world);
  EXPECT_EQ(up.renderStates[D3DRS_LIGHTING], DWORD(FALSE));
  EXPECT_EQ(up.stage0[D3DTSS_COLOROP], DWORD(D3DTOP_SELECTARG1));
  ASSERT_EQ(up.vertexBytes.size(), sizeof(lines));
  EXPECT_EQ(std::memcmp(up.vertexBytes.data(), lines, sizeof(lines)), 0);

  EXPECT_EQ(draws[1].kind, DrawCall::Primitive);
  EXPECT_EQ(draws[1].startVertex, 1u);
  EXPECT_EQ(draws[1].stream, vb);
  EXPECT_EQ(draws[2].kind, DrawCall::IndexedPrimitive);
  EXPECT_EQ(draws[2].numVertices, 4u);
  EXPECT_EQ(draws[2].indices, ib);
  EXPECT_EQ(draws[3].baseVertexIndex, 1);
  EXPECT_EQ(draws[3].startIndex, 3u);

  // A user-pointer draw leaves stream 0 unbound, and its indexed form the indices too.
  device->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, 4, 1, std::vector<uint16_t>{0, 3}.data(), D3DFMT_INDEX16,
                                 lines, sizeof(LineVertex));
  // Starts out non-null so that the null check proves the getter wrote to it. With nothing bound
  // there is no returned reference to release.
  IDirect3DVertexBuffer9* bound = vb;
  UINT offset, stride;
  device->GetStreamSource(0, &bound, &offset, &stride);
  EXPECT_EQ(bound, nullptr);
  IDirect3DIndexBuffer9* boundIb = ib;
  device->GetIndices(&boundIb);
  EXPECT_EQ(boundIb, nullptr);
  // Two 16-bit indices were passed, hence 4 bytes.
  EXPECT_EQ(device->Draws().back().indexBytes.size(), 4u);
  device->ClearDraws();
  EXPECT_TRUE(device->Draws().empty());
  vb->Release();
  ib->Release();
}

// Sets one value of each kind of state, captures them, overwrites them all, and expects Apply to
// restore the first set. It then checks Capture and the references held on the texture and vertex
// buffer.
TEST_F(DeviceTest, StateBlockApplyPutsBackEveryCapturedState) {
  IDirect3DVertexBuffer9* vb = NewVertexBuffer(64);
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DXMATRIX view;
  D3DXMatrixTranslation(&view, 0, 0, 5);
  D3DMATERIAL9 material{};
  material.Diffuse = {1, 0.5f, 0.25f, 1};
  D3DVIEWPORT9 viewport{10, 20, 100, 200, 0, 1};
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetTexture(0, tex);
  device->SetFVF(0x142);
  device->SetStreamSource(0, vb, 8, 24);
  device->SetMaterial(&material);
  ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);

  IDirect3DStateBlock9* block = nullptr;
  // This device refuses a pixel-state block; the test goes on with D3DSBT_ALL.
  EXPECT_EQ(device->CreateStateBlock(D3DSBT_PIXELSTATE, &block), D3DERR_INVALIDCALL);
  // Creating the block already captures the current state, so the values must be set before this
  // line and no Capture call is needed.
  ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);

  // The second set of values differs from the captured one in each state read back later; an Apply
  // that skipped one of them would show.
  D3DXMATRIX other;
  D3DXMatrixScaling(&other, 2, 2, 2);
  D3DMATERIAL9 black{};
  D3DVIEWPORT9 full{0, 0, 640, 480, 0, 1};
  device->SetTransform(D3DTS_VIEW, &other);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  // Unbinding drops the device's own reference. Once the test releases its reference too, the
  // block's is what keeps the texture alive.
  device->SetTexture(0, nullptr);
  device->SetFVF(0x42);
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetMaterial(&black);
  device->SetViewport(&full);
  // The block keeps its own references: releasing ours leaves the objects alive.
  tex->Release();
  vb->Release();

  // Apply binds the texture and buffer again, which gives the device its references back.
  ASSERT_EQ(block->Apply(), D3D_OK);
  D3DXMATRIX gotView;
  device->GetTransform(D3DTS_VIEW, &gotView);
  EXPECT_TRUE(gotView == view);
  DWORD value;
  device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
  EXPECT_EQ(value, DWORD(TRUE));
  device->GetTextureStageState(1, D3DTSS_ALPHAARG2, &value);
  EXPECT_EQ(value, D3DTA_TEXTURE);
  device->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
  EXPECT_EQ(value, DWORD(D3DTEXF_LINEAR));
  device->GetFVF(&value);
  EXPECT_EQ(value, 0x142u);
  // GetTexture and GetStreamSource hand out a new reference with each pointer, and the test has to
  // release both at the end.
  IDirect3DBaseTexture9* gotTex = nullptr;
  device->GetTexture(0, &gotTex);
  EXPECT_EQ(gotTex, tex);
  IDirect3DVertexBuffer9* gotVb = nullptr;
  UINT offset = 0, stride = 0;
  device->GetStreamSource(0, &gotVb, &offset, &stride);
  EXPECT_EQ(gotVb, vb);
  EXPECT_EQ(offset, 8u);
  EXPECT_EQ(stride, 24u);
  D3DMATERIAL9 gotMaterial;
  device->GetMaterial(&gotMaterial);
  EXPECT_EQ(gotMaterial.Diffuse.g, 0.5f);
  D3DVIEWPORT9 gotViewport;
  device->GetViewport(&gotViewport);
  EXPECT_EQ(gotViewport.X, 10u);
  EXPECT_EQ(gotViewport.Height, 200u);

  // Capture takes the current state in place of the old.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  block->Capture();
  // Flipping the state to TRUE makes the next check meaningful: only an Apply of the newly
  // captured FALSE can change it back, as the first capture held TRUE.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  block->Apply();
  device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
  EXPECT_EQ(value, DWORD(FALSE));

  // The references from Get, the device's binding and the block's remain; dropping them all
  // frees the objects (ASan would report a leak or a double free).
  EXPECT_EQ(gotTex->Release(), 2u);
  EXPECT_EQ(gotVb->Release(), 2u);
  // Takes each object's count from 2 to 1; the two unbinding calls below drop the last references.
  block->Release();
  device->SetTexture(0, nullptr);
  device->SetStreamSource(0, nullptr, 0, 0);
}

// Relies on AddRef and Release returning the new count. The buffer starts at 1, binding adds one
// and unbinding takes it away, so vb must not be used after the stream is cleared.
TEST_F(DeviceTest, ReferenceCountsFollowBindings) {
  IDirect3DVertexBuffer9* vb = NewVertexBuffer(32);
  EXPECT_EQ(vb->AddRef(), 2u);
  EXPECT_EQ(vb->Release(), 1u);
  device->SetStreamSource(0, vb, 0, 16);
  EXPECT_EQ(vb->AddRef(), 3u);  // ours, the binding's, this one
  vb->Release();
  EXPECT_EQ(vb->Release(), 1u);  // the binding keeps it alive
  device->SetStreamSource(0, nullptr, 0, 0);  // frees it

  EXPECT_EQ(device->AddRef(), 2u);
  EXPECT_EQ(device->Release(), 1u);
  // From leads from the interface pointer back to the software device behind it.
  EXPECT_EQ(SoftwareDevice::From(device), device);

  // A resource still bound when the device goes is released with the device; one that
  // outlives it reports no device.
  IDirect3DVertexBuffer9* survivor = NewVertexBuffer(16);
  // A second device is needed because the fixture's own must live until TearDown.
  SoftwareDevice* second = SoftwareDevice::Create();
  IDirect3DVertexBuffer9* orphan = nullptr;
  second->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &orphan, nullptr);
  IDirect3DDevice9* owner = nullptr;
  EXPECT_EQ(orphan->GetDevice(&owner), D3D_OK);
  EXPECT_EQ(owner, second);
  // GetDevice added a reference. Without this Release the next line would return 1.
  owner->Release();
  // Reaches 0 while orphan is still alive, so a resource does not count as a reference on its
  // device.
  EXPECT_EQ(second->Release(), 0u);
  // owner still holds the old address here, so the null check below shows that a failed GetDevice
  // clears its output.
  EXPECT_EQ(orphan->GetDevice(&owner), D3DERR_INVALIDCALL);
  EXPECT_EQ(owner, nullptr);
  orphan->Release();
  survivor->Release();
}

// FailCreation arms a single failure, with E_OUTOFMEMORY as the default result and an optional
// number of creations to let through first. The tests show it shared by buffers, textures, meshes
// and state blocks.
TEST_F(DeviceTest, FailCreationMakesOneComingCreationFail) {
  IDirect3DVertexBuffer9* vb = nullptr;
  device->FailCreation();
  EXPECT_TRUE(device->CreationFailurePending());
  EXPECT_EQ(device->CreateVertexBuffer(16, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr), E_OUTOFMEMORY);
  EXPECT_EQ(vb, nullptr);
  // The failure is used up by the creation it hit, so the same call succeeds next.
  EXPECT_FALSE(device->CreationFailurePending());
  ASSERT_EQ(device->CreateVertexBuffer(16, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
  vb->Release();

  // Skipping one: the first creation succeeds, the second fails with the given result.
  device->FailCreation(D3DERR_OUTOFVIDEOMEMORY, 1);
  IDirect3DIndexBuffer9* ib = nullptr;
  // The index buffer uses up the one skipped creation and the texture takes the failure, so one
  // countdown serves different kinds of resource.
  ASSERT_EQ(device->CreateIndexBuffer(4, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
  IDirect3DTexture9* tex = nullptr;
  EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(tex, nullptr);
  ib->Release();

  // A D3DX creation counts once, however many buffers it makes inside.
  ID3DXMesh* sphere = nullptr;
  ID3DXMesh* cone = nullptr;
  device->FailCreation(E_FAIL, 1);
  // If the buffers inside the mesh were counted, the first would use up the skip and the next
  // would make the sphere itself fail.
  ASSERT_EQ(D3DXCreateSphere(device, 1, 8, 8, &sphere, nullptr), D3D_OK);
  // A radius of 0 at one end and 1 at the other makes the cylinder a cone.
  EXPECT_EQ(D3DXCreateCylinder(device, 0, 1, 1, 8, 8, &cone, nullptr), E_FAIL);
  EXPECT_EQ(cone, nullptr);
  IDirect3DStateBlock9* block = nullptr;
  device->FailCreation(E_FAIL);
  EXPECT_EQ(device->CreateStateBlock(D3DSBT_ALL, &block), E_FAIL);
  EXPECT_EQ(block, nullptr);
  sphere->Release();
}

// Walks the device from lost, through not reset, to working again. Regaining it is not enough:
// Reset also needs the default pool to be empty, so the order of the release and the Reset calls
// is the point of the test.
TEST_F(DeviceTest, LostDeviceResetsOnlyOnceItsDefaultPoolIsReleased) {
  IDirect3DVertexBuffer9* pooled = NewVertexBuffer(32, D3DPOOL_DEFAULT);
  IDirect3DVertexBuffer9* managed = NewVertexBuffer(32, D3DPOOL_MANAGED);
  // Two buffers exist, but the managed one is not counted.
  EXPECT_EQ(device->DefaultPoolResources(), 1);
  // The opposite of the default, so that reading TRUE after the reset proves the state was put
  // back.
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  struct V {
    float x, y, z;
  } points[1] = {{0, 0, 0}};

  device->LoseDevice();
  EXPECT_TRUE(device->IsLost());
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  // While the device is lost, Reset fails for that reason, before the default-pool buffer becomes
  // the obstacle.
  EXPECT_EQ(device->Reset(nullptr), D3DERR_DEVICELOST);
  // Drawing on a lost device still reports success, so a caller cannot detect the loss from a draw
  // result.
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, points, sizeof(V)), D3D_OK);
  EXPECT_TRUE(device->Draws().empty());  // dropped while lost

  device->RegainDevice();
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->Reset(nullptr), D3DERR_INVALIDCALL);  // a default-pool buffer is alive
  // The failed Reset leaves the device in the same state, so it can be tried again once the buffer
  // is gone.
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  pooled->Release();
  EXPECT_EQ(device->DefaultPoolResources(), 0);

  D3DPRESENT_PARAMETERS params{};
  params.BackBufferWidth = 1024;
  params.BackBufferHeight = 768;
  ASSERT_EQ(device->Reset(&params), D3D_OK);
  // The two failed attempts are not counted.
  EXPECT_EQ(device->ResetCount(), 1u);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_FALSE(device->IsLost());
  // Reset puts every state back to its default and the viewport to the new back buffer.
  DWORD lighting;
  device->GetRenderState(D3DRS_LIGHTING, &lighting);
  EXPECT_EQ(lighting, DWORD(TRUE));
  D3DVIEWPORT9 vp;
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 1024u);
  EXPECT_EQ(vp.Height, 768u);
  // The managed buffer survived and draws go to the log again.
  void* data = nullptr;
  EXPECT_EQ(managed->Lock(0, 0, &data, 0), D3D_OK);
  managed->Unlock();
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, points, sizeof(V)), D3D_OK);
  // One entry, from the draw just made: the earlier draw was discarded and not kept for later.
  EXPECT_EQ(device->Draws().size(), 1u);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  managed->Release();
}

// Reads a fresh device's defaults, then checks arguments out of range, the pairing of scene calls
// and the order of matrix multiplication.
TEST_F(DeviceTest, DefaultsAndRefusedArguments) {
  DWORD v;
  device->GetRenderState(D3DRS_SRCBLEND, &v);
  EXPECT_EQ(v, DWORD(D3DBLEND_ONE));
  device->GetRenderState(D3DRS_CULLMODE, &v);
  EXPECT_EQ(v, DWORD(D3DCULL_CCW));
  device->GetTextureStageState(0, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, DWORD(D3DTOP_MODULATE));
  // Stage 0 starts with modulation and stage 1 disabled, so a new device blends a single texture
  // stage.
  device->GetTextureStageState(1, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, DWORD(D3DTOP_DISABLE));
  D3DXMATRIX world;
  device->GetTransform(D3DTS_WORLD, &world);
  EXPECT_TRUE(D3DXMatrixIsIdentity(&world));
  D3DVIEWPORT9 vp;
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 640u);
  EXPECT_EQ(vp.MaxZ, 1.0f);

  EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(300), 1), D3DERR_INVALIDCALL);
  // Texture stages run from 0 to 7, so 8 is the first one refused.
  EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATETYPE(5), &world), D3DERR_INVALIDCALL);
  // One pixel wider than the 640-pixel back buffer.
  D3DVIEWPORT9 tooWide{0, 0, 641, 480, 0, 1};
  EXPECT_EQ(device->SetViewport(&tooWide), D3DERR_INVALIDCALL);
  // Scenes cannot be ended before they begin, nor nested: the second BeginScene below fails and
  // leaves the first one open for EndScene to close.
  EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->EndScene(), D3D_OK);

  D3DXMATRIX t;
  D3DXMatrixTranslation(&t, 1, 0, 0);
  device->SetTransform(D3DTS_WORLD, &t);
  D3DXMATRIX s;
  D3DXMatrixScaling(&s, 2, 2, 2);
  device->MultiplyTransform(D3DTS_WORLD, &s);  // s x current
  device->GetTransform(D3DTS_WORLD, &world);
  EXPECT_EQ(world._11, 2.0f);
  // Scaling before translating leaves the offset at 1. The opposite order would scale it as well
  // and give 2.
  EXPECT_EQ(world._41, 1.0f);
}

// The test controls: the last lock's flags, a padded pitch that keeps the texels, and locks
// made to fail.
TEST_F(DeviceTest, TextureControlsRecordFlagsPadRowsAndFailLocks) {
  // A width of 3 at 4 bytes per texel makes 12-byte rows, small enough to follow the padding by
  // hand.
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(3, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(tex->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
  EXPECT_EQ(d3d9::TextureLastLockFlags(tex), DWORD(D3DLOCK_DISCARD));
  // Numbers the texels 0 to 5 and steps between rows by Pitch, never by width.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = 0xFF000000u | (y * 3 + x);
  // Padding is refused during a lock, when locked.pBits still points into the current layout.
  EXPECT_FALSE(d3d9::PadTexturePitch(tex, 8));  // locked
  tex->UnlockRect(0);

  ASSERT_TRUE(d3d9::PadTexturePitch(tex, 8));
  ASSERT_EQ(tex->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(d3d9::TextureLastLockFlags(tex), DWORD(D3DLOCK_READONLY));
  // Each row now takes 12 + 8 = 20 bytes, so the second row starts at byte 20. The loop below
  // finds the old texels there, which shows that padding moved the rows.
  EXPECT_EQ(locked.Pitch, 3 * 4 + 8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x],
                0xFF000000u | uint32_t(y * 3 + x));
  tex->UnlockRect(0);

  ASSERT_TRUE(d3d9::FailTextureLocks(tex, D3DERR_INVALIDCALL));
  EXPECT_EQ(tex->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
  // The flags are recorded even for a lock that fails: this one passed 0, which replaces the
  // earlier D3DLOCK_READONLY.
  EXPECT_EQ(d3d9::TextureLastLockFlags(tex), 0u);
  EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL);  // nothing was locked
  // Passing D3D_OK switches the forced failure off.
  ASSERT_TRUE(d3d9::FailTextureLocks(tex, D3D_OK));
  EXPECT_EQ(tex->LockRect(0, &locked, nullptr, 0), D3D_OK);
  tex->UnlockRect(0);
  tex->Release();
  // The controls accept a null texture and answer 0 or false.
  EXPECT_EQ(d3d9::TextureLastLockFlags(nullptr), 0u);
  EXPECT_FALSE(d3d9::PadTexturePitch(nullptr, 4));
  EXPECT_FALSE(d3d9::FailTextureLocks(nullptr, D3DERR_INVALIDCALL));
}

// Checks the full mip chain, the address returned for a sub-rectangle, and refused locks. Passing
// 0 levels asks for sizes halved down to 1x1, with neither side going below 1.
TEST_F(DeviceTest, TextureLocksStayInsideTheLevel) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  EXPECT_EQ(tex->GetLevelCount(), 4u);  // 8x4, 4x2, 2x1, 1x1
  D3DSURFACE_DESC desc;
  // Level 2 halves 8x4 twice, giving 2x1.
  tex->GetLevelDesc(2, &desc);
  EXPECT_EQ(desc.Width, 2u);
  EXPECT_EQ(desc.Height, 1u);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(tex->LockRect(0, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 32);
  // Kept after the unlock for comparing addresses only. The later check expects the level's memory
  // to stay where it is between locks.
  uint8_t* base = static_cast<uint8_t*>(locked.pBits);
  tex->UnlockRect(0);
  // Left 2, top 1, with right and bottom exclusive. The pointer must move one 32-byte row and two
  // 4-byte texels, 40 bytes in total.
  RECT inside{2, 1, 4, 3};
  ASSERT_EQ(tex->LockRect(0, &locked, &inside, 0), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(locked.pBits), base + 1 * 32 + 2 * 4);
  tex->UnlockRect(0);
  // The right edge of 9 passes the width of 8.
  RECT outside{0, 0, 9, 4};
  EXPECT_EQ(tex->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
  // The four levels are numbered 0 to 3.
  EXPECT_EQ(tex->LockRect(4, &locked, nullptr, 0), D3DERR_INVALIDCALL);
  // The refused locks left nothing locked, so there is nothing to unlock.
  EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL);
  tex->Release();
  IDirect3DTexture9* refused = nullptr;
  EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &refused, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(refused, nullptr);
}
