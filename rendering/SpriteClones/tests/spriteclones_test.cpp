// Instanced billboards and their command channel through the stand-in host: buffer limits,
// colours, updates, the draw calls of a render, device loss and failures, pixels on the software
// device, and the commands' links and colour packing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "D3DDeviceProvider.h"
#include "Daz_SpriteCloneOrder.h"
#include "Daz_SpriteClones.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "SceneChannels.h"
#include "ScratchFolder.h"
#include "d3d9software.h"

namespace {

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

// The scene is declared after the registry whose address it gets, so it is destroyed before it. No
// device exists until a test calls AddDevice, so a buffer's bookkeeping can be checked with memory
// alone.
struct Billboards : ::testing::Test {
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  Daz_SpriteClones* clones = nullptr;
  Daz_DX8_D3DDeviceProvider* provider = nullptr;
  // This is not an owning pointer. Once AddDevice gives up its own reference, it stays valid only
  // as long as the provider keeps the device.
  d3d9::SoftwareDevice* device = nullptr;

  // CHANNELS_PLUGIN_DIR has to be set, since its value goes straight into a std::string.
  void SetUp() override {
    const std::string dir = std::getenv("CHANNELS_PLUGIN_DIR");
    std::string error;
    // Both plugins must be loaded before Make can ask for their types by name. A failed load is
    // fatal here, and gtest then skips the test body.
    for (const char* name : {"SpriteClones", "SpriteCloneOrder"})
      ASSERT_TRUE(plugins.Load(dir + "/" + name + ".so", error)) << error;
    scene.reset(new R3oScene(&plugins));
    clones = Make<Daz_SpriteClones>("SpriteClones");
  }
  // A test may call this after filling buffers; the next Render then has to build the device
  // objects from what was kept in memory.
  void AddDevice(UINT w = 64, UINT h = 64) {
    device = d3d9::SoftwareDevice::Create(w, h);
    provider = AddD3DDeviceProvider(*scene, device);
    device->Release();  // the provider holds it
  }
  template <class T>
  T* Make(const std::string& type) {
    return channelstest::MakeChannel<T>(*scene, type);
  }
  Daz_FloatChannel* Value(float v) { return channelstest::MakeValue(*scene, v); }
  Daz_VectorChannel* Vector(float x, float y, float z) { return channelstest::MakeVector(*scene, x, y, z); }
  void Render() { scene->Frame({clones}); }
};

}  // namespace

// With the default capacity of 5000, slots 0 to 4998 are handed out in order and the next add is
// refused with -1.
TEST_F(Billboards, ABufferHoldsOneBillboardLessThanItsCapacity) {
  EXPECT_EQ(clones->GetChannelType()->baseGuid, Daz_SpriteClones::TypeGuid());  // no object data
  // The buffer is null until the first add creates it, so the pointer may be followed only after
  // that add.
  EXPECT_EQ(clones->AtBufferDynamic(), nullptr);
  for (int i = 0; i < 4999; ++i) ASSERT_EQ(clones->Ext_AddBillboard(1, Identity(), 0xFFFFFFFFu), i);
  EXPECT_EQ(clones->Ext_AddBillboard(1, Identity(), 0xFFFFFFFFu), -1);
  EXPECT_EQ(clones->AtBufferDynamic()->GetCount(), 4999u);
  EXPECT_EQ(clones->IsInitialized(), 1);
  // Size 1 holds nothing either, because a buffer takes one billboard less than its capacity.
  // Resizing also drops the 4999 billboards added above.
  for (unsigned size : {1u, 0u}) {  // no slot at all: nothing is written anywhere
    SCOPED_TRACE(size);
    ASSERT_EQ(clones->Ext_SetSize(1, size), 0);
    EXPECT_EQ(clones->AtBufferDynamic()->GetCount(), 0u);
    EXPECT_EQ(clones->Ext_AddBillboard(1, Identity(), 0u), -1);
    ASSERT_EQ(clones->Ext_SetSizePS(1, size), 0);
    EXPECT_EQ(clones->Ext_AddBillboardPS(1, D3DXVECTOR3(0, 0, 0), 1, 0u), -1);
    EXPECT_EQ(clones->Ext_UpdateBillboardPS(1, nullptr, nullptr, nullptr, nullptr, 0u), -1);
  }
  // A quad takes four vertices, so 16384 slots need 65536 of them, and the highest index, 65535,
  // is the last that fits 16 bits.
  EXPECT_EQ(clones->Ext_SetSize(0, 16384), 0);
  EXPECT_EQ(clones->AtBufferStatic()->GetCapacity(), 16384u);
  EXPECT_EQ(clones->Ext_SetSize(0, 16385), -1);  // past 16-bit indices: the buffer is kept
  EXPECT_EQ(clones->AtBufferStatic()->GetCapacity(), 16384u);
  EXPECT_EQ(clones->Ext_SetSizePS(0, 100000), 0);  // sprites draw without indices
  // At 20 bytes a sprite this size passes what 32 bits can count. After the refusal the sprite
  // buffer has no slots, so the add below fails too.
  EXPECT_EQ(clones->Ext_SetSizePS(0, 0xFFFFFFFFu), -1);  // beyond 32-bit sizes: no arrays
  EXPECT_EQ(clones->Ext_AddBillboardPS(0, D3DXVECTOR3(0, 0, 0), 1, 0u), -1);
}

// The two adds go through both overloads, one with a packed colour and one with separate
// components. The vertices are then read back from the stream of the recorded draw, so the check
// covers what reached the device.
TEST_F(Billboards, QuadsAreUnitSquaresPlacedByTheirMatrix) {
  ASSERT_EQ(clones->Ext_AddBillboard(0, Identity(), 0x80FF0000u), 0);
  D3DXMATRIX moved;
  D3DXMatrixTranslation(&moved, 10, 0, 0);
  // Here the colour components run from 0 to 1 and are scaled by 255, so a green of 1.0 becomes
  // 0xFF. The update calls in a later test take components from 0 to 255 instead.
  ASSERT_EQ(clones->Ext_AddBillboard(0, moved, D3DXVECTOR3(0, 1.0f, 0), 1.2f), 1);
  AddDevice();
  Render();
  ASSERT_EQ(device->Draws().size(), 1u);
  const d3d9::DrawCall& draw = device->Draws()[0];
  void* data = nullptr;
  ASSERT_EQ(draw.stream->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  const auto* v = static_cast<const IBuffer::QuadVertex*>(data);
  // Each row is x, y, u, v. The u coordinate grows towards -x, which puts the texture the right
  // way round for a left-handed camera on the +z side, where +x lies to the left.
  const float corners[4][4] = {{0.5f, 0.5f, 0, 0}, {-0.5f, 0.5f, 1, 0}, {0.5f, -0.5f, 0, 1}, {-0.5f, -0.5f, 1, 1}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(v[k].x, corners[k][0]);
    EXPECT_EQ(v[k].y, corners[k][1]);
    EXPECT_EQ(v[k].z, 0.0f);
    EXPECT_EQ(v[k].u, corners[k][2]);
    EXPECT_EQ(v[k].v, corners[k][3]);
    EXPECT_EQ(v[k].colour, 0x80FF0000u);
    EXPECT_EQ(v[4 + k].x, corners[k][0] + 10);
    EXPECT_EQ(v[4 + k].colour, 0x3200FF00u);  // alpha 1.2: 306 keeps its low byte 0x32
  }
  draw.stream->Unlock();
  // The index pattern of every slot: A B C, C B D.
  ASSERT_EQ(draw.indices->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  const auto* i = static_cast<const uint16_t*>(data);
  EXPECT_EQ(std::vector<uint16_t>(i, i + 12), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
  // The indices are written for the full capacity of 5000, including slot 4999, which no add hands
  // out. Its last entry names vertex 19999.
  EXPECT_EQ(i[6 * 4999 + 5], 4 * 4999 + 3);
  draw.indices->Unlock();
}

// One quad goes to the dynamic buffer and two sprites to the static one. Quads are drawn before
// sprites, and the empty buffers cause no draw call.
TEST_F(Billboards, ARenderDrawsEachNonEmptyBufferOnceAndLeavesItsStates) {
  AddDevice();
  clones->Ext_AddBillboard(1, Identity(), 0xFFFFFFFFu);
  clones->Ext_AddBillboardPS(0, D3DXVECTOR3(0, 0, 0), 2, 0xFFFFFFFFu);
  clones->Ext_AddBillboardPS(0, D3DXVECTOR3(1, 0, 0), 2, 0xFFFFFFFFu);
  Render();
  const auto& draws = device->Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].kind, d3d9::DrawCall::IndexedPrimitive);
  EXPECT_EQ(draws[0].type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(draws[0].fvf, 322u);
  // A quad vertex has six four-byte fields, x, y, z, colour, u and v, which makes 24 bytes. A
  // sprite vertex has a size in place of u and v, which makes 20.
  EXPECT_EQ(draws[0].stride, 24u);
  EXPECT_EQ(draws[0].primitiveCount, 2u);
  // The vertex range spans the whole buffer of 5000 slots, while the primitive count of 2 limits
  // the draw to the one quad in use.
  EXPECT_EQ(draws[0].numVertices, 5000u * 4);
  EXPECT_EQ(draws[1].kind, d3d9::DrawCall::Primitive);
  EXPECT_EQ(draws[1].type, D3DPT_POINTLIST);
  EXPECT_EQ(draws[1].fvf, 98u);
  EXPECT_EQ(draws[1].stride, 20u);
  EXPECT_EQ(draws[1].primitiveCount, 2u);
  EXPECT_EQ(draws[1].renderStates[D3DRS_POINTSPRITEENABLE], TRUE);
  const float one = 1.0f;
  DWORD oneBits;
  // Direct3D takes float render states as the raw bits of the float in a DWORD, so the expected
  // value is copied bit by bit rather than converted.
  std::memcpy(&oneBits, &one, 4);
  EXPECT_EQ(draws[1].renderStates[D3DRS_POINTSCALE_B], oneBits);
  // These are the states after the render, which later drawing on the device inherits. Point
  // sprites were on during the draw and must be off again, while alpha blending stays on.
  const auto& state = device->State();
  EXPECT_EQ(state.renderStates[D3DRS_ALPHABLENDENABLE], TRUE);
  EXPECT_EQ(state.renderStates[D3DRS_DESTBLEND], DWORD(D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(state.renderStates[D3DRS_POINTSPRITEENABLE], FALSE);
  EXPECT_EQ(state.renderStates[D3DRS_LIGHTING], TRUE);
  EXPECT_EQ(state.stageStates[0][D3DTSS_COLOROP], DWORD(D3DTOP_MODULATE));

  // Emptied, a buffer draws nothing; its next billboard takes slot 0.
  device->ClearDraws();
  clones->Ext_ResetBufferPS(0);
  Render();
  // The one draw left is the quad, whose buffer was not reset.
  EXPECT_EQ(device->Draws().size(), 1u);
  EXPECT_EQ(clones->Ext_AddBillboardPS(0, D3DXVECTOR3(0, 0, 0), 2, 0u), 0);
}

TEST_F(Billboards, DeviceLossAndFailedCreationsAreRecoveredFrom) {
  Render();  // no provider: nothing made, nothing drawn
  EXPECT_EQ(clones->IsDataRestored(), 0);
  AddDevice();
  clones->Ext_AddBillboard(1, Identity(), 0xFFFFFFFFu);
  device->FailCreation(E_OUTOFMEMORY, 2);  // the second quad buffer's index buffer
  Render();
  EXPECT_EQ(clones->IsDataRestored(), 0);
  // The billboard is already in memory, but a creation that fails halfway must keep the whole
  // channel from drawing.
  EXPECT_TRUE(device->Draws().empty());
  // The injected failure is used up by now, so a second render is enough to create the buffers.
  Render();
  EXPECT_EQ(clones->IsDataRestored(), 1);
  ASSERT_EQ(device->Draws().size(), 1u);

  provider->LoseDevice();
  EXPECT_EQ(clones->IsDataRestored(), 0);
  device->RegainDevice();
  // The device must be regained before the provider restores it. The billboard is not added again,
  // so the vertex read below can come only from the copy in memory.
  ASSERT_EQ(provider->RestoreDevice(), D3D_OK);
  device->ClearDraws();
  Render();
  ASSERT_EQ(device->Draws().size(), 1u);
  void* data = nullptr;
  ASSERT_EQ(device->Draws()[0].stream->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<const IBuffer::QuadVertex*>(data)[0].x, 0.5f);  // refilled
  device->Draws()[0].stream->Unlock();
}

// All updates are made before a device exists and are checked through the streams of the first
// render. Fields passed as null must keep the values given by the adds.
TEST_F(Billboards, SpriteUpdatesWriteTheGivenFields) {
  ASSERT_EQ(clones->Ext_AddBillboardPS(0, D3DXVECTOR3(1, 2, 3), 4, 0x11223344u), 0);
  ASSERT_EQ(clones->Ext_AddBillboardPS(0, D3DXVECTOR3(1, 2, 3), 4, 0x11223344u), 1);
  const D3DXVECTOR3 rgb(255, 128.9f, 300);
  const float alpha = 128.9f, size = 9;
  const D3DXVECTOR3 where(7, 8, 9);
  // Position and size are null, so slot 0 keeps x = 1 and size 4 while its colour changes.
  EXPECT_EQ(clones->Ext_UpdateBillboardPS(0, nullptr, nullptr, &rgb, &alpha, 0), 0);
  EXPECT_EQ(clones->Ext_UpdateBillboardPS(0, &where, &size, nullptr, nullptr, 10), 0);  // past the count: written
  // The limit is the capacity less one, not the number of billboards added. Index 4998 is accepted
  // even with nothing to write, and 4999 is refused.
  EXPECT_EQ(clones->Ext_UpdateBillboardPS(0, nullptr, nullptr, nullptr, nullptr, 4998), 0);
  EXPECT_EQ(clones->Ext_UpdateBillboardPS(0, nullptr, nullptr, nullptr, nullptr, 4999), -1);
  const D3DCOLOR packed = 0xFF0000FFu;
  EXPECT_EQ(clones->Ext_UpdateBillboardPS(0, &where, &size, &packed, 1), 0);
  // Quad updates: the corners placed again, the colour on all four.
  ASSERT_EQ(clones->Ext_AddBillboard(0, Identity(), 0xFFFFFFFFu), 0);
  D3DXMATRIX moved;
  D3DXMatrixTranslation(&moved, 0, 5, 0);
  const D3DCOLOR red = 0xFFFF0000u;
  EXPECT_EQ(clones->Ext_UpdateBillboard(0, &moved, &red, 0), 0);
  const D3DXVECTOR3 half(0, 0, 255);
  const float quarter = 64;
  // The null matrix leaves the corners where the previous update moved them, so y stays at 0.5 + 5
  // = 5.5. Blue 255 and alpha 64 replace the red and give 0x400000FF.
  EXPECT_EQ(clones->Ext_UpdateBillboard(0, nullptr, &half, &quarter, 0), 0);
  EXPECT_EQ(clones->Ext_UpdateBillboard(0, &moved, &red, 4999), -1);
  AddDevice();
  Render();
  ASSERT_EQ(device->Draws().size(), 2u);
  void* data = nullptr;
  ASSERT_EQ(device->Draws()[0].stream->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  const auto* quad = static_cast<const IBuffer::QuadVertex*>(data);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(quad[k].colour, 0x400000FFu);
  EXPECT_EQ(quad[0].y, 5.5f);
  device->Draws()[0].stream->Unlock();
  ASSERT_EQ(device->Draws()[1].stream->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  const auto* sprite = static_cast<const IBuffer::SpriteVertex*>(data);
  EXPECT_EQ(sprite[0].colour, 0x80FF802Cu);  // 128.9 → 128; 300 keeps its low byte 0x2C
  EXPECT_EQ(sprite[0].x, 1.0f);
  EXPECT_EQ(sprite[0].size, 4.0f);
  EXPECT_EQ(sprite[1].colour, 0xFF0000FFu);
  EXPECT_EQ(sprite[1].x, 7.0f);
  EXPECT_EQ(device->Draws()[1].primitiveCount, 2u);  // slot 10 was written but is not drawn
  device->Draws()[1].stream->Unlock();
}

// The camera stands at z = 10 and looks towards -z, so the sprite at z = 5 is 5 units away and the
// one at z = -10 is 20. With point scaling the nearer one must cover more pixels.
TEST_F(Billboards, PixelsOfSpritesQuadsAndBlending) {
  AddDevice(64, 64);
  device->EnablePixels(true);
  D3DXMATRIX view, projection;
  const D3DXVECTOR3 eye(0, 0, 10), at(0, 0, 0), up(0, 1, 0);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 4, 1, 0.1f, 100);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &projection);
  // Draws a single sprite over black and counts the lit pixels of the middle row. Alpha is masked
  // out, so only colour counts as lit.
  auto spriteWidth = [&](float z) {
    clones->Ext_ResetBufferPS(1);
    clones->Ext_AddBillboardPS(1, D3DXVECTOR3(0, 0, z), 8, 0xFFFFFFFFu);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    Render();
    int width = 0;
    for (UINT x = 0; x < 64; ++x) width += (device->Pixel(x, 32) & 0xFFFFFF) != 0;
    return width;
  };
  const int near = spriteWidth(5), far = spriteWidth(-10);
  EXPECT_GT(near, far);
  EXPECT_GT(far, 0);
  // A half-transparent red quad over a blue clear colour, facing the camera on +z.
  clones->Ext_ResetBufferPS(1);
  D3DXMATRIX big;
  // At distance 10 a 45 degree view is about 8.3 units high, so a quad 20 units wide covers the
  // whole picture, including the pixel read below.
  D3DXMatrixScaling(&big, 20, 20, 1);
  clones->Ext_AddBillboard(1, big, 0x80FF0000u);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
  Render();
  const uint32_t p = device->Pixel(32, 32);
  // Alpha 0x80 is 128/255, about 0.502. Red becomes 255 * 0.502 = 128 and the blue behind it 255 *
  // 0.498 = 127, with a tolerance of 2 for rounding.
  EXPECT_NEAR(double(p >> 16 & 0xFF), 128, 2) << std::hex << p;
  EXPECT_NEAR(double(p & 0xFF), 127, 2) << std::hex << p;
}

namespace {

struct Commands : Billboards {
  Daz_SpriteCloneOrder* order = nullptr;
  // The base fixture has to run first, because Make needs the scene it creates.
  void SetUp() override {
    Billboards::SetUp();
    order = Make<Daz_SpriteCloneOrder>("SpriteCloneOrder");
  }
  // Sets the mode through the channel's stored MODE data, as bytes without a terminating zero. A
  // failed assertion returns only from this helper, so the calling test carries on.
  void Mode(const char* name) {
    std::string why, text(name);
    ASSERT_TRUE(scene->Reconfigure(order, {{"MODE", std::vector<uint8_t>(text.begin(), text.end() + 0)}}, why)) << why;
    ASSERT_STREQ(order->GetCurrModeName(), name);
  }
  // Starts the frame at the command instead of the billboard channel, so each call carries the
  // command out once.
  void Run() { scene->Frame({order}); }
};

}  // namespace

// Components are scaled by 255 and cut to whole numbers, so 0.5 becomes 127, or 0x7F. They are not
// masked before the shift: green 2 gives 510 = 0x1FE, and its top bit lands in red as 0x01.
TEST_F(Commands, ColoursArePackedByShiftingWholeComponents) {
  EXPECT_EQ(Daz_SpriteCloneOrder::PackColour(D3DXVECTOR3(1, 0.5f, 0), 1), 0xFFFF7F00u);
  EXPECT_EQ(Daz_SpriteCloneOrder::PackColour(D3DXVECTOR3(0, 2, 0), 0.5f), 0x7F01FE00u);  // G 510 spills into R
}

TEST_F(Commands, AddsWriteTheirIndexAndRefuseWhatTheyCannotDo) {
  Mode("AddDynamicPS");
  ASSERT_EQ(order->GetChildCount(), 6);
  auto* size = Value(0);
  // The 99 is a marker that no add could return here, so it shows whether the command wrote to its
  // output link.
  auto* out = Value(99);
  order->SetChild(clones, 0);
  order->SetChild(Vector(0, 0, 0), 1);
  order->SetChild(size, 2);
  order->SetChild(Vector(1, 1, 1), 3);
  order->SetChild(Value(1), 4);
  order->SetChild(out, 5);
  Run();
  EXPECT_EQ(out->GetFloat(), 99.0f);  // size 0 adds nothing
  size->SetFloat(3);
  Run();
  EXPECT_EQ(out->GetFloat(), 0.0f);
  Run();
  EXPECT_EQ(out->GetFloat(), 1.0f);
  EXPECT_EQ(order->GetFloat(), 0.0f);  // the command's own value never changes

  // A mode change: the billboard channel stays on link 0; a vector does not land on the matrix link.
  ASSERT_EQ(order->CCI_SetMode("Static Buffer - Add BillBoard"), 0);
  EXPECT_EQ(order->GetChild(0), clones);
  EXPECT_EQ(order->GetChild(1), nullptr);
  auto* index = Value(-5);
  order->SetChild(Make<Daz_MatrixChannel>("Matrix"), 1);
  order->SetChild(Vector(0, 1, 0), 2);
  order->SetChild(Value(1), 3);
  order->SetChild(index, 4);
  Run();
  // The static quad buffer counts on its own, so its first index is 0 although the dynamic sprite
  // buffer already holds two.
  EXPECT_EQ(index->GetFloat(), 0.0f);
  ASSERT_EQ(order->CCI_SetMode("Static Buffer - Update Billboard"), 0);
  EXPECT_NE(order->GetChild(1), nullptr);  // the matrix is bound again where it is taken
  // Link 4 received the new index in the add mode; here it names the billboard to change.
  EXPECT_EQ(std::string(order->GetChildCreateType(4)->linkName), "target index");
}

TEST_F(Commands, SizesResetsAndTheGetters) {
  clones->Ext_AddBillboard(0, Identity(), 0u);
  Mode("SetSizeStatic");
  auto* size = Value(0.5f);
  order->SetChild(clones, 0);
  order->SetChild(size, 1);
  Run();
  EXPECT_EQ(clones->AtBufferStatic()->GetCapacity(), 5000u);  // below 1: nothing
  EXPECT_EQ(clones->AtBufferStatic()->GetCount(), 1u);
  // The size is cut to 2, which leaves room for one billboard. Resizing empties the buffer, so the
  // next add takes slot 0 and the one after is refused.
  size->SetFloat(2.9f);
  Run();
  EXPECT_EQ(clones->AtBufferStatic()->GetCapacity(), 2u);
  EXPECT_EQ(clones->Ext_AddBillboard(0, Identity(), 0u), 0);
  EXPECT_EQ(clones->Ext_AddBillboard(0, Identity(), 0u), -1);
  Mode("GetUsageStatic");
  // The 7 is there to be overwritten, which shows that the command wrote its answer to the link.
  auto* usage = Value(7);
  order->SetChild(usage, 1);
  Run();
  EXPECT_EQ(usage->GetFloat(), -1.0f);
  EXPECT_EQ(order->GetChildCreateType(1)->argument, 0);
  Mode("ResetStatic");
  EXPECT_EQ(order->GetChildCount(), 1);
  Run();
  EXPECT_EQ(clones->AtBufferStatic()->GetCount(), 0u);
  Mode("UpdateStaticPS");
  auto* target = Value(-1);
  auto* alpha = Value(0.5f);
  clones->Ext_AddBillboardPS(0, D3DXVECTOR3(0, 0, 0), 1, 0xFFFFFFFFu);
  order->SetChild(alpha, 4);
  order->SetChild(target, 5);
  Run();  // -1 is not clamped: refused, nothing written
  target->SetFloat(0);
  Run();
  AddDevice();
  Render();
  void* data = nullptr;
  ASSERT_EQ(device->Draws().back().stream->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  // Only alpha has changed: 0.5 * 255 is cut to 127 = 0x7F, and the white of the add remains.
  EXPECT_EQ(static_cast<const IBuffer::SpriteVertex*>(data)[0].colour, 0x7FFFFFFFu);
  device->Draws().back().stream->Unlock();
}

// Runs the host as a separate program on the demo scene and compares its printed values exactly,
// order included. CHANNELS_SOURCE_DIR must be set, and the paths are quoted for the shell.
TEST(BillboardDemo, TheCommandsFillTheBuffersOnTheFirstFrame) {
  const std::string folder = channelstest::ScratchFolder();
  const std::string command = std::string("'") + SCENEHOST_PATH + "' run '" + std::getenv("CHANNELS_SOURCE_DIR") +
                              "/scenes/billboards/scene.txt' --out '" + folder + "' >'" + folder + "/shown.txt' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream shown(folder + "/shown.txt");
  std::string text((std::istreambuf_iterator<char>(shown)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "index0 float 0\nindex1 float 1\nindex2 float 2\nindex3 float 0\nindex4 float 1\nindex5 float 2\n");
  EXPECT_TRUE(std::ifstream(folder + "/billboards.png").good());
}
