// The host's object-data channel: arrays made by setters on vertex 0, the Direct3D buffers
// built from them and rebuilt after a drop, index widths, the time stamp and the draw.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "BufferBytes.h"
#include "BuiltinChannels.h"
#include "D3DDeviceProvider.h"
#include "Scene.h"
#include "d3d9software.h"

namespace {

using channelstest::Contents;
using channelstest::FloatAt;
using channelstest::WordAt;

std::vector<float> FloatsAt(const std::vector<uint8_t>& bytes, size_t offset, size_t count) {
  std::vector<float> out;
  for (size_t i = 0; i < count; ++i) out.push_back(FloatAt(bytes, offset + 4 * i));
  return out;
}

// A scene with a software device provider.
class ObjectDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    provider = AddD3DDeviceProvider(scene);
    device = d3d9::SoftwareDevice::From(provider->GetD3DDevice());
    mesh = static_cast<Daz_DX8_ObjectDataChannel*>(scene.CreateChannel(HostTypes::ObjectData));
  }

  // A quad of two triangles: positions, normals +y, uv, colours, six indices.
  void FillQuad() {
    mesh->SetVertexCount(4);
    mesh->SetIndexCount(6);
    const D3DXVECTOR3 corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    for (int v = 0; v < 4; ++v) {
      mesh->SetVertexPosition(corners[v], v);
      mesh->SetVertexNormal(D3DXVECTOR3(0, 1, 0), v);
      mesh->SetVertexTUCoord(0, D3DXVECTOR2(corners[v].x, corners[v].z), v);
      mesh->SetVertexColor(0xFF000010u + v, v);
    }
    const DWORD indices[] = {0, 3, 2, 0, 2, 1};
    for (int i = 0; i < 6; ++i) mesh->SetIndex(indices[i], i);
  }

  R3oScene scene;
  Daz_DX8_D3DDeviceProvider* provider = nullptr;
  d3d9::SoftwareDevice* device = nullptr;
  Daz_DX8_ObjectDataChannel* mesh = nullptr;
};

}  // namespace

TEST_F(ObjectDataTest, StartsEmptyAsATriangleListWithAnIdentityWorld) {
  EXPECT_EQ(mesh->GetVertexCount(), 0);
  EXPECT_EQ(mesh->GetIndexCount(), 0);
  EXPECT_EQ(mesh->GetPolygonType(), D3DPT_TRIANGLELIST);
  D3DXMATRIX world = mesh->GetWorldMatrix();
  EXPECT_TRUE(D3DXMatrixIsIdentity(&world));
  EXPECT_NE(mesh->GetTimeStamp(), 0u);
  EXPECT_EQ(mesh->GetVertexBuffer(), nullptr);
  EXPECT_FALSE(mesh->CreateVertexBuffer());  // no vertices
  EXPECT_EQ(mesh->GetVertexBuffer(), nullptr);
}

TEST_F(ObjectDataTest, SettersOnVertexZeroMakeTheirArraysAndOutOfRangeOnesChangeNothing) {
  mesh->SetVertexCount(3);
  EXPECT_FALSE(mesh->GetVertexPositionUse() || mesh->GetVertexNormalUse() || mesh->GetVertexColorUse() ||
               mesh->GetVertexTUUse(0) || mesh->GetVertexTUUse(1) || mesh->GetVertexTUUse(2));
  EXPECT_EQ(mesh->GetPositions(), nullptr);

  // Before its array exists, only vertex 0 can be set.
  EXPECT_FALSE(mesh->SetVertexNormal(D3DXVECTOR3(1, 2, 3), 1));
  EXPECT_FALSE(mesh->GetVertexNormalUse());
  EXPECT_TRUE(mesh->SetVertexNormal(D3DXVECTOR3(1, 2, 3), 0));
  EXPECT_TRUE(mesh->GetVertexNormalUse());
  EXPECT_EQ(mesh->GetVertexNormals(0), D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(mesh->GetVertexNormals(2), D3DXVECTOR3(0, 0, 0));
  EXPECT_TRUE(mesh->SetVertexColor(0x12345678u, 0));
  EXPECT_EQ(mesh->GetVertexColor(0), 0x12345678u);
  EXPECT_EQ(mesh->GetVertexColor(1), 0xFFFFFFFFu);  // the rest of a new colour array is white
  EXPECT_TRUE(mesh->SetVertexTUCoord(2, D3DXVECTOR2(0.5f, 0.25f), 0));
  EXPECT_TRUE(mesh->GetVertexTUUse(2));
  EXPECT_FALSE(mesh->GetVertexTUUse(1));
  ASSERT_NE(mesh->GetNormals(), nullptr);
  EXPECT_EQ(mesh->GetNormals()[0], D3DXVECTOR3(1, 2, 3));

  struct Refused {
    const char* what;
    std::function<bool()> call;
  };
  const Refused refused[] = {
      {"position -1", [&] { return mesh->SetVertexPosition(D3DXVECTOR3(9, 9, 9), -1); }},
      {"position at the count", [&] { return mesh->SetVertexPosition(D3DXVECTOR3(9, 9, 9), 3); }},
      {"normal at the count", [&] { return mesh->SetVertexNormal(D3DXVECTOR3(9, 9, 9), 3); }},
      {"colour -1", [&] { return mesh->SetVertexColor(9, -1); }},
      {"texture set 3", [&] { return mesh->SetVertexTUCoord(3, D3DXVECTOR2(9, 9), 0); }},
      {"texture set -1", [&] { return mesh->SetVertexTUCoord(-1, D3DXVECTOR2(9, 9), 0); }},
      {"index without an index count", [&] { return mesh->SetIndex(1, 0); }},
  };
  const DWORD stamp = mesh->GetTimeStamp();
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    EXPECT_FALSE(r.call());
  }
  EXPECT_EQ(mesh->GetTimeStamp(), stamp);
  EXPECT_FALSE(mesh->GetVertexPositionUse());
  EXPECT_EQ(mesh->GetIndexCount(), 0);
  EXPECT_EQ(mesh->GetVertexNormals(0), D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(mesh->GetVertexColor(0), 0x12345678u);

  // Reads out of range give zero.
  EXPECT_EQ(mesh->GetVertexNormals(3), D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(mesh->GetVertexColor(0xFFFFFFFFu), 0u);
  EXPECT_EQ(mesh->GetVertexTUV(3, 0), D3DXVECTOR2(0, 0));
  EXPECT_EQ(mesh->GetIndexes(0), 0u);

  // A new count keeps what is there and extends with the defaults; a negative one is refused.
  mesh->SetVertexCount(5);
  EXPECT_EQ(mesh->GetVertexNormals(0), D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(mesh->GetVertexColor(4), 0xFFFFFFFFu);
  EXPECT_TRUE(mesh->SetVertexNormal(D3DXVECTOR3(4, 4, 4), 4));
  mesh->SetVertexCount(-1);
  EXPECT_EQ(mesh->GetVertexCount(), 5);

  // The polygon type takes Direct3D's primitive types only.
  mesh->SetPolygonType(D3DPT_LINELIST);
  mesh->SetPolygonType(0);
  mesh->SetPolygonType(7);
  EXPECT_EQ(mesh->GetPolygonType(), D3DPT_LINELIST);

  // Release drops arrays and counts and keeps the polygon type.
  mesh->Release();
  EXPECT_EQ(mesh->GetVertexCount(), 0);
  EXPECT_FALSE(mesh->GetVertexNormalUse() || mesh->GetVertexColorUse() || mesh->GetVertexTUUse(2));
  EXPECT_EQ(mesh->GetPolygonType(), D3DPT_LINELIST);
}

TEST_F(ObjectDataTest, BothBufferLayoutsReadBack) {
  FillQuad();
  EXPECT_EQ(mesh->GetVertexSize(), 44);
  EXPECT_EQ(mesh->GetFVFlags(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2));
  ASSERT_TRUE(mesh->CreateVertexBuffer());
  D3DVERTEXBUFFER_DESC vdesc;
  ASSERT_EQ(mesh->GetVertexBuffer()->GetDesc(&vdesc), D3D_OK);
  EXPECT_EQ(vdesc.Size, 4u * 44u);
  EXPECT_EQ(vdesc.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(vdesc.FVF, mesh->GetFVFlags());
  std::vector<uint8_t> bytes = Contents(mesh->GetVertexBuffer());
  ASSERT_EQ(bytes.size(), 176u);
  // Vertex 2: position, normal, colour, set 0, and set 1 (absent) as zeros.
  EXPECT_EQ(FloatsAt(bytes, 88, 3), (std::vector<float>{1, 0, 1}));
  EXPECT_EQ(FloatsAt(bytes, 88 + 12, 3), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(WordAt(bytes, 88 + 24), 0xFF000012u);
  EXPECT_EQ(FloatsAt(bytes, 88 + 28, 4), (std::vector<float>{1, 1, 0, 0}));

  D3DINDEXBUFFER_DESC idesc;
  ASSERT_NE(mesh->GetIndexBuffer(), nullptr);
  ASSERT_EQ(mesh->GetIndexBuffer()->GetDesc(&idesc), D3D_OK);
  EXPECT_EQ(idesc.Format, D3DFMT_INDEX32);
  EXPECT_EQ(idesc.Pool, D3DPOOL_DEFAULT);
  std::vector<uint8_t> ibytes = Contents(mesh->GetIndexBuffer());
  ASSERT_EQ(ibytes.size(), 24u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(WordAt(ibytes, 4 * i), mesh->GetIndexes(i));

  // Texture set 2 makes the 52-byte record; a mesh without normals or colours writes zeros and
  // white.
  mesh->Release();
  mesh->SetVertexCount(2);
  mesh->SetVertexPosition(D3DXVECTOR3(5, 6, 7), 0);
  mesh->SetVertexPosition(D3DXVECTOR3(-1, -2, -3), 1);
  mesh->SetVertexTUCoord(1, D3DXVECTOR2(0.5f, 0.75f), 0);
  mesh->SetVertexTUCoord(2, D3DXVECTOR2(0.25f, 0.125f), 0);
  mesh->SetVertexTUCoord(2, D3DXVECTOR2(2, 3), 1);
  EXPECT_EQ(mesh->GetVertexSize(), 52);
  EXPECT_EQ(mesh->GetFVFlags(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX3));
  ASSERT_TRUE(mesh->CreateVertexBuffer());
  EXPECT_EQ(mesh->GetIndexBuffer(), nullptr);  // no index array
  bytes = Contents(mesh->GetVertexBuffer());
  ASSERT_EQ(bytes.size(), 104u);
  EXPECT_EQ(FloatsAt(bytes, 0, 6), (std::vector<float>{5, 6, 7, 0, 0, 0}));
  EXPECT_EQ(WordAt(bytes, 24), 0xFFFFFFFFu);
  EXPECT_EQ(FloatsAt(bytes, 28, 6), (std::vector<float>{0, 0, 0.5f, 0.75f, 0.25f, 0.125f}));
  EXPECT_EQ(FloatsAt(bytes, 52, 3), (std::vector<float>{-1, -2, -3}));
  EXPECT_EQ(FloatsAt(bytes, 52 + 44, 2), (std::vector<float>{2, 3}));
}

TEST_F(ObjectDataTest, BuffersFollowTheArraysOnlyThroughUpdatesAndAreRebuiltAfterADrop) {
  FillQuad();
  ASSERT_TRUE(mesh->CreateVertexBuffer());
  IDirect3DVertexBuffer9* first = mesh->GetVertexBuffer();
  EXPECT_EQ(mesh->GetVertexBuffer(), first);  // asked for again: the same buffer

  // A setter and an in-place write reach the buffer through UpdateData, not by themselves.
  mesh->SetVertexPosition(D3DXVECTOR3(7, 8, 9), 0);
  mesh->GetIndices32()[5] = 3;
  EXPECT_EQ(FloatAt(Contents(first), 0), 0.0f);
  mesh->UpdateData();
  EXPECT_EQ(FloatsAt(Contents(first), 0, 3), (std::vector<float>{7, 8, 9}));
  EXPECT_EQ(WordAt(Contents(mesh->GetIndexBuffer()), 20), 3u);
  EXPECT_EQ(mesh->GetVertexBuffer(), first);

  // A count change drops them; the next ask rebuilds at the new size.
  mesh->SetVertexCount(6);
  EXPECT_EQ(device->DefaultPoolResources(), 0);
  D3DVERTEXBUFFER_DESC desc;
  ASSERT_NE(mesh->GetVertexBuffer(), nullptr);
  ASSERT_EQ(mesh->GetVertexBuffer()->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Size, 6u * 44u);
  EXPECT_EQ(FloatsAt(Contents(mesh->GetVertexBuffer()), 0, 3), (std::vector<float>{7, 8, 9}));

  // Device loss drops them so the device can be reset; none are made while it is lost.
  provider->LoseDevice();
  EXPECT_EQ(device->DefaultPoolResources(), 0);
  EXPECT_EQ(mesh->GetVertexBuffer(), nullptr);
  ASSERT_EQ(provider->RestoreDevice(), D3D_OK);
  ASSERT_NE(mesh->GetIndexBuffer(), nullptr);
  EXPECT_EQ(WordAt(Contents(mesh->GetIndexBuffer()), 20), 3u);
  EXPECT_EQ(device->DefaultPoolResources(), 2);

  // Release drops them; once there is geometry again they come back when asked for.
  mesh->Release();
  EXPECT_EQ(device->DefaultPoolResources(), 0);
  EXPECT_EQ(mesh->GetVertexBuffer(), nullptr);
  mesh->SetVertexCount(1);
  mesh->SetVertexPosition(D3DXVECTOR3(1, 1, 1), 0);
  ASSERT_NE(mesh->GetVertexBuffer(), nullptr);
  EXPECT_EQ(mesh->GetIndexBuffer(), nullptr);

  // A copy has the geometry and builds buffers of its own.
  Daz_DX8_ObjectDataChannel copy(*mesh);
  EXPECT_EQ(copy.GetVertexPosition(0), D3DXVECTOR3(1, 1, 1));
  ASSERT_NE(copy.GetVertexBuffer(), nullptr);
  EXPECT_NE(copy.GetVertexBuffer(), mesh->GetVertexBuffer());
}

TEST_F(ObjectDataTest, CreationFailsWhenTheDeviceRefusesOrThereIsNone) {
  FillQuad();
  device->FailCreation(E_OUTOFMEMORY, 1);  // the index buffer, after the vertex buffer
  EXPECT_FALSE(mesh->CreateVertexBuffer());
  EXPECT_EQ(device->DefaultPoolResources(), 0);  // the vertex buffer was let go
  EXPECT_NE(mesh->GetVertexBuffer(), nullptr);  // built when next asked, once the device allows

  scene.DeleteChannel(provider);
  EXPECT_FALSE(mesh->CreateVertexBuffer());
  EXPECT_EQ(mesh->GetVertexBuffer(), nullptr);
  mesh->StreamVertexData();  // nothing to draw with
}

TEST_F(ObjectDataTest, SixteenBitIndicesKeepTheLowBitsAndTheirWidthAcrossRelease) {
  mesh->SetShortIndices(true);
  mesh->SetVertexCount(1);
  mesh->SetVertexPosition(D3DXVECTOR3(0, 0, 0), 0);
  mesh->SetIndexCount(3);
  EXPECT_TRUE(mesh->SetIndex(70000, 0));  // 70000 = 0x11170
  EXPECT_TRUE(mesh->SetIndex(2, 1));
  EXPECT_EQ(mesh->GetIndexes(0), 0x1170u);
  EXPECT_EQ(mesh->GetIndices32(), nullptr);
  ASSERT_NE(mesh->GetIndices16(), nullptr);
  EXPECT_EQ(mesh->GetIndices16()[1], 2);
  ASSERT_TRUE(mesh->CreateVertexBuffer());
  D3DINDEXBUFFER_DESC desc;
  ASSERT_EQ(mesh->GetIndexBuffer()->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
  EXPECT_EQ(Contents(mesh->GetIndexBuffer()), (std::vector<uint8_t>{0x70, 0x11, 2, 0, 0, 0}));

  mesh->Release();
  EXPECT_TRUE(mesh->HasShortIndices());
  mesh->SetIndexCount(1);
  mesh->SetIndex(0x10005, 0);
  EXPECT_EQ(mesh->GetIndexes(0), 5u);

  // Widening keeps the values; the buffer is rebuilt in the new width.
  mesh->SetShortIndices(false);
  ASSERT_NE(mesh->GetIndices32(), nullptr);
  EXPECT_EQ(mesh->GetIndices32()[0], 5u);
  EXPECT_EQ(mesh->GetIndices16(), nullptr);
}

TEST_F(ObjectDataTest, TheStampMovesOnGeometryChangesOnly) {
  FillQuad();
  ASSERT_TRUE(mesh->CreateVertexBuffer());
  struct Step {
    const char* what;
    std::function<void()> call;
    bool moves;
  };
  D3DXMATRIX shifted;
  D3DXMatrixTranslation(&shifted, 1, 2, 3);
  const Step steps[] = {
      {"UpdateData", [&] { mesh->UpdateData(); }, false},
      {"StreamVertexData", [&] { mesh->StreamVertexData(); }, false},
      {"CallChannel", [&] { mesh->CallChannel(); }, false},
      {"CreateVertexBuffer", [&] { mesh->CreateVertexBuffer(); }, false},
      {"SetWorldMatrix", [&] { mesh->SetWorldMatrix(shifted); }, false},
      {"a getter", [&] { mesh->GetVertexPosition(1); }, false},
      {"device loss", [&] { provider->LoseDevice(); provider->RestoreDevice(); }, false},
      {"SetVertexPosition", [&] { mesh->SetVertexPosition(D3DXVECTOR3(0, 1, 0), 1); }, true},
      {"SetVertexNormal", [&] { mesh->SetVertexNormal(D3DXVECTOR3(0, 0, 1), 1); }, true},
      {"SetVertexTUCoord", [&] { mesh->SetVertexTUCoord(1, D3DXVECTOR2(1, 1), 0); }, true},
      {"SetVertexColor", [&] { mesh->SetVertexColor(0, 3); }, true},
      {"SetIndex", [&] { mesh->SetIndex(1, 2); }, true},
      {"SetPolygonType", [&] { mesh->SetPolygonType(D3DPT_TRIANGLESTRIP); }, true},
      {"SetVertexCount", [&] { mesh->SetVertexCount(8); }, true},
      {"SetIndexCount", [&] { mesh->SetIndexCount(9); }, true},
      {"Release", [&] { mesh->Release(); }, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    DWORD before = mesh->GetTimeStamp();
    s.call();
    if (s.moves)
      EXPECT_GT(mesh->GetTimeStamp(), before);
    else
      EXPECT_EQ(mesh->GetTimeStamp(), before);
  }
  EXPECT_EQ(mesh->UpdateDataCalls(), 1u);
  EXPECT_EQ(mesh->StreamCalls(), 2u);
}

TEST_F(ObjectDataTest, StreamVertexDataDrawsTheBuffersWithTheWorldMatrixAndLeavesTheStateSet) {
  FillQuad();
  D3DXMATRIX world;
  D3DXMatrixTranslation(&world, 1, 2, 3);
  mesh->SetWorldMatrix(world);
  ASSERT_TRUE(mesh->CreateVertexBuffer());
  device->ClearDraws();
  mesh->CallChannel();
  ASSERT_EQ(device->Draws().size(), 1u);
  const d3d9::DrawCall& draw = device->Draws()[0];
  EXPECT_EQ(draw.kind, d3d9::DrawCall::IndexedPrimitive);
  EXPECT_EQ(draw.type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(draw.primitiveCount, 2u);
  EXPECT_EQ(draw.numVertices, 4u);
  EXPECT_EQ(draw.startIndex, 0u);
  EXPECT_EQ(draw.stride, 44u);
  EXPECT_EQ(draw.fvf, mesh->GetFVFlags());
  EXPECT_EQ(draw.stream, mesh->GetVertexBuffer());
  EXPECT_EQ(draw.indices, mesh->GetIndexBuffer());
  EXPECT_EQ(std::memcmp(&draw.world, &world, sizeof(world)), 0);
  EXPECT_EQ(draw.renderStates[D3DRS_LIGHTING], DWORD(TRUE));  // it has normals
  const d3d9::DeviceState& state = device->State();
  EXPECT_EQ(state.fvf, mesh->GetFVFlags());
  EXPECT_EQ(state.streams[0].buffer, mesh->GetVertexBuffer());
  EXPECT_EQ(state.indices, mesh->GetIndexBuffer());
  D3DXMATRIX stateWorld = state.Transform(D3DTS_WORLD);
  EXPECT_EQ(std::memcmp(&stateWorld, &world, sizeof(world)), 0);
  EXPECT_EQ(mesh->StreamCalls(), 1u);

  // Without normals and indices: a plain draw, unlit, counted in the polygon type's terms.
  mesh->Release();
  mesh->SetVertexCount(5);
  mesh->SetVertexPosition(D3DXVECTOR3(0, 0, 0), 0);
  mesh->SetPolygonType(D3DPT_LINESTRIP);
  device->ClearDraws();
  mesh->StreamVertexData();  // rebuilt from the arrays when drawn after the drop
  ASSERT_EQ(device->Draws().size(), 1u);
  EXPECT_EQ(device->Draws()[0].kind, d3d9::DrawCall::Primitive);
  EXPECT_EQ(device->Draws()[0].type, D3DPT_LINESTRIP);
  EXPECT_EQ(device->Draws()[0].primitiveCount, 4u);
  EXPECT_EQ(device->Draws()[0].renderStates[D3DRS_LIGHTING], DWORD(FALSE));

  // Too few vertices for one primitive, or no device: nothing is drawn.
  mesh->SetVertexCount(1);
  device->ClearDraws();
  mesh->StreamVertexData();
  EXPECT_TRUE(device->Draws().empty());
  EXPECT_EQ(mesh->StreamCalls(), 3u);
}
