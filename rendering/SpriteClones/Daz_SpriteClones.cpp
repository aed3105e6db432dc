/*
 * Keeps billboards in memory and draws them with Direct3D 9, one draw call for each filled buffer.
 * Add and update calls change only the records of one IBuffer. Drawing happens in CallChannel,
 * which allocates on first use, makes the device objects when they are missing, and then has each
 * buffer copy its records and draw. Device objects can be dropped and made again because the
 * records stay in memory. The flags _initialised and _needsRestore drive this for the channel,
 * _recreate and _upload for each buffer.
 */
#include "Daz_SpriteClones.h"

#include <cstring>
#include <new>

#include "D3DDeviceProvider.h"
#include "DeviceChannels.h"
#include "Defines/FloatToInt.h"
#include "Defines/UsefulDefines.h"
#include "Engine.h"
#include "Shared.Zurad.h"

namespace {

const GUID kSpriteClonesType = {0x637C742A, 0xD215, 0x4ABC, {0x9F, 0x13, 0x5C, 0x16, 0x18, 0xF8, 0x7C, 0xEE}};

// The 32-bit return type matters: callers shift the result left by up to 24 bits, which would
// overflow a signed int for bytes of 128 and more.
uint32_t LowByte(float f) { return CoreFramework::FloatToByte(f); }

template <class T>
void ReleaseCom(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

// ---- IBuffer -------------------------------------------------------------------------------

IBuffer::~IBuffer() = default;

// Capacity and mode are stored before anything can fail, so after a -1 the capacity can be
// non-zero while the arrays are empty; that is why the add and update methods also test for an
// empty array. For 5000 quads it makes 20000 vertices, 480000 bytes.
int IBuffer::Allocate(int mode, unsigned n) {
  _capacity = n;
  _mode = mode;
  std::vector<QuadVertex>().swap(_quads);
  std::vector<SpriteVertex>().swap(_sprites);
  // Counted in 64 bits because n * 4 would wrap to 0 in 32 bits for an n of 2^30.
  const uint64_t records = mode == Quads ? uint64_t(n) * 4 : uint64_t(n);
  const uint64_t bytes = records * (mode == Quads ? sizeof(QuadVertex) : sizeof(SpriteVertex));
  if (bytes > UINT32_MAX) return -1;  // the original's sizes are 32-bit
  try {
    if (mode == Quads)
      _quads.assign(static_cast<size_t>(records), QuadVertex{});
    else
      _sprites.assign(static_cast<size_t>(records), SpriteVertex{});
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

void IBuffer::Release() {
  ReleaseCom(_vertexBuffer);
  ReleaseCom(_indexBuffer);
  std::vector<QuadVertex>().swap(_quads);
  std::vector<SpriteVertex>().swap(_sprites);
  _count = 0;
  _recreate = 1;
  _upload = 1;
}

// The old contents are not carried over, and they are gone even when the new allocation fails. The
// device objects are released too, so the next draw makes them for the new capacity.
int IBuffer::Resize(unsigned n) {
  Release();
  const int result = Allocate(_mode, n);
  if (result == 0) _upload = 1;
  return result;
}

int IBuffer::AddQuad(const D3DXMATRIX& world, uint32_t colour) {
  // Slots 0 .. capacity - 2, compared in 64 bits: a capacity of 0 or 1 holds none, and a buffer
  // without its array takes nothing.
  if (_mode != Quads || !Fits(_count) || _quads.empty()) return -1;
  const uint32_t i = _count;
  UpdateQuad(i, &world, &colour);
  ++_count;
  return static_cast<int>(i);
}

// The index is tested against the capacity, not the count, so a slot beyond the count can be
// written but is not drawn. A null world or colour leaves that part of the quad as it is.
int IBuffer::UpdateQuad(unsigned index, const D3DXMATRIX* world, const uint32_t* colour) {
  if (_mode != Quads || !Fits(index) || _quads.empty()) return -1;
  // A unit square around the origin, so the matrix alone sets size, turn and place. The order has
  // to agree with the index pattern in CreateDeviceObjects, where corners 1 and 2 form the
  // diagonal that both triangles share.
  static const D3DXVECTOR3 corners[4] = {{0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}};
  static const float uvs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  QuadVertex* quad = &_quads[size_t(index) * 4];
  for (int k = 0; k < 4; ++k) {
    if (world) {
      D3DXVECTOR3 p;
      // The transform is applied here on the processor, which is why Render sets an identity world
      // matrix.
      D3DXVec3TransformCoord(&p, &corners[k], world);
      quad[k].x = p.x;
      quad[k].y = p.y;
      quad[k].z = p.z;
      quad[k].u = uvs[k][0];
      quad[k].v = uvs[k][1];
    }
    if (colour) quad[k].colour = *colour;
  }
  _upload = 1;
  return 0;
}

int IBuffer::AddSprite(const D3DXVECTOR3& position, float size, uint32_t colour) {
  if (_mode != Sprites || !Fits(_count) || _sprites.empty()) return -1;
  const uint32_t i = _count;
  _sprites[i] = SpriteVertex{position.x, position.y, position.z, size, colour};
  ++_count;
  _upload = 1;
  return static_cast<int>(i);
}

// A packed colour replaces the stored one, then alpha and rgb each overwrite only their own bits.
// With 0x80112233 stored and only rgb (255, 0, 16) given, the result is 0x80FF0010.
int IBuffer::UpdateSprite(unsigned index, const D3DXVECTOR3* position, const float* size, const D3DXVECTOR3* rgb,
                          const float* alpha, const uint32_t* colour) {
  if (_mode != Sprites || !Fits(index) || _sprites.empty()) return -1;
  SpriteVertex& s = _sprites[index];
  uint32_t c = colour ? *colour : s.colour;
  // Components in 0..255 as they stand: the command scales them before the call.
  if (alpha) c = (c & 0x00FFFFFFu) | LowByte(*alpha) << 24;
  if (rgb) c = (c & 0xFF000000u) | LowByte(rgb->x) << 16 | LowByte(rgb->y) << 8 | LowByte(rgb->z);
  s.colour = c;
  if (size) s.size = *size;
  if (position) {
    s.x = position->x;
    s.y = position->y;
    s.z = position->z;
  }
  _upload = 1;
  return 0;
}

// Makes both device buffers at the full capacity. _recreate is cleared only at the very end, so a
// buffer marked for making stays marked after a failure and is tried again. Default-pool buffers
// have to be released before a device reset, which ReleaseDeviceObjects does.
int IBuffer::CreateDeviceObjects(IDirect3DDevice9* device) {
  ReleaseCom(_vertexBuffer);
  const bool quads = _mode == Quads;
  if (FAILED(device->CreateVertexBuffer(_capacity * (quads ? 96u : 20u), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                        quads ? kQuadFvf : kSpriteFvf, D3DPOOL_DEFAULT, &_vertexBuffer, nullptr))) {
    _vertexBuffer = nullptr;
    return -1;
  }
  ReleaseCom(_indexBuffer);
  // A quad needs six 2-byte indices, 12 bytes. Sprites are drawn without indices, so their small
  // index buffer is neither filled nor read.
  if (FAILED(device->CreateIndexBuffer(_capacity * (quads ? 12u : 2u), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                       D3DPOOL_DEFAULT, &_indexBuffer, nullptr))) {
    _indexBuffer = nullptr;
    return -1;
  }
  if (quads) {
    void* data = nullptr;
    if (FAILED(_indexBuffer->Lock(0, 0, &data, 0)) || !data) return -2;
    auto* indices = static_cast<uint16_t*>(data);
    // Written once for the whole capacity, since the pattern does not depend on the vertices. Quad
    // 1 gets 4, 5, 6 and 6, 5, 7; the last quad of 16384 ends at vertex 65535, the highest 16-bit
    // value.
    for (uint32_t i = 0; i < _capacity; ++i) {
      const uint16_t b = static_cast<uint16_t>(4 * i);  // 16-bit: the capacity is at most 16384
      const uint16_t six[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
      std::memcpy(indices + 6 * size_t(i), six, sizeof(six));
    }
    _indexBuffer->Unlock();
  }
  _recreate = 0;
  return 0;
}

void IBuffer::ReleaseDeviceObjects() {
  ReleaseCom(_vertexBuffer);
  ReleaseCom(_indexBuffer);
  _recreate = 1;
}

int IBuffer::Upload(IDirect3DDevice9* device) {
  if (_recreate && CreateDeviceObjects(device) != 0) return -1;
  if (!_vertexBuffer) return -1;  // not made: not drawn this frame, tried again on the next
  const bool quads = _mode == Quads;
  // Only the records in use are copied, for example 3 quads as 288 bytes. Draw has already
  // returned for a count of 0, which matters because Lock takes a size of 0 as the whole buffer.
  const UINT bytes = _count * (quads ? 96u : 20u);
  void* data = nullptr;
  if (FAILED(_vertexBuffer->Lock(0, bytes, &data, 0)) || !data) return -1;
  if (quads)
    std::memcpy(data, _quads.data(), bytes);
  else
    std::memcpy(data, _sprites.data(), bytes);
  _vertexBuffer->Unlock();
  return 0;  // the upload flag stays set: every draw copies again
}

void IBuffer::Draw(IDirect3DDevice9* device) {
  if (_recreate && CreateDeviceObjects(device) != 0) return;
  if (_count == 0) return;
  if (_upload && Upload(device) != 0) return;
  if (!_vertexBuffer) return;
  if (_mode == Sprites) {
    device->SetStreamSource(0, _vertexBuffer, 0, 20);
    device->SetFVF(kSpriteFvf);
    device->DrawPrimitive(D3DPT_POINTLIST, 0, _count);
    return;
  }
  if (!_indexBuffer) return;
  device->SetIndices(_indexBuffer);
  device->SetStreamSource(0, _vertexBuffer, 0, 24);
  device->SetFVF(kQuadFvf);
  // Two triangles a quad, so 3 quads draw 6. The vertex range covers the whole capacity, and the
  // primitive count alone limits the draw to the filled slots.
  device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, _capacity * 4, 0, _count * 2);
}

// ---- Daz_SpriteClones ------------------------------------------------------------------------

const GUID& Daz_SpriteClones::TypeGuid() { return kSpriteClonesType; }

Daz_SpriteClones::Daz_SpriteClones() {
  SetChannelName("SpriteClones");
  ChildCreation texture = LinkRecordFor("texture", "Texture", HostTypes::Texture, 0);
  texture.flag2 = 1;
  SetChildCreationCount(0);
  SetChildCreateType(texture, 0);
}

// Release has to come before delete because the IBuffer destructor does not release the device
// objects.
Daz_SpriteClones::~Daz_SpriteClones() {
  for (IBuffer*& buffer : _buffers) {
    if (!buffer) continue;
    buffer->Release();
    delete buffer;
    buffer = nullptr;
  }
}

D3DCOLOR Daz_SpriteClones::PackColour(const D3DXVECTOR3& rgb, float alpha) {
  return LowByte(alpha * 255.0f) << 24 | LowByte(rgb.x * 255.0f) << 16 | LowByte(rgb.y * 255.0f) << 8 |
         LowByte(rgb.z * 255.0f);
}

// The flag is set only after the four buffers are allocated, so a failure is tried again on the
// next call that needs them.
int Daz_SpriteClones::Initialize() {
  for (int slot = 0; slot < SlotCount; ++slot) {
    if (!_buffers[slot]) {
      _buffers[slot] = new (std::nothrow) IBuffer;
      if (!_buffers[slot]) return -1;
    }
    const int mode = slot == DynamicQuads || slot == StaticQuads ? IBuffer::Quads : IBuffer::Sprites;
    if (_buffers[slot]->Allocate(mode, kStartCapacity) != 0) return -1;
  }
  _initialised = 1;
  return 0;
}

// The provider found when the device objects were made, while the scene still holds it.
IDirect3DDevice9* Daz_SpriteClones::Device() {
  if (!_provider || !GetEngine() || GetEngine()->FindSceneChannel(kD3DDeviceProviderType) != _provider) return nullptr;
  return _provider->GetD3DDevice();
}

// Looks the provider up afresh, because Device accepts only the one stored here. If a buffer
// fails, _needsRestore stays set and the next CallChannel repeats the work.
int Daz_SpriteClones::OnRestore() {
  _provider = GetEngine() ? dynamic_cast<Daz_DX8_D3DDeviceProvider*>(GetEngine()->FindSceneChannel(kD3DDeviceProviderType))
                          : nullptr;
  IDirect3DDevice9* device = Device();
  if (!device) return -1;  // no provider or no device: nothing is created or drawn
  for (IBuffer* buffer : _buffers) {
    if (!buffer) continue;
    if (int result = buffer->CreateDeviceObjects(device)) return result;
  }
  _needsRestore = 0;
  return 0;
}

void Daz_SpriteClones::Render() {
  IDirect3DDevice9* device = Device();
  if (!device) return;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  device->SetTransform(D3DTS_WORLD, &identity);
  if (auto* texture = LinkedChannelAs<Daz_DX8_Texture>(GetChild(0), HostTypes::Texture)) texture->SetTextureOnStage(0);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Colour and alpha are each the product of billboard and texture: a billboard alpha of 0.5 on a
  // texel alpha of 0.5 gives 0.25.
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  // Lighting would compute the colours from lights and normals, and these vertices carry no
  // normals; with it off the stored colours are used.
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  for (int slot : {DynamicQuads, StaticQuads})
    if (_buffers[slot]) _buffers[slot]->Draw(device);
  // SetRenderState takes a DWORD, and a plain cast of 1.0f would pass 1 instead of 0x3F800000.
  auto floatState = [&](D3DRENDERSTATETYPE state, float value) {
    DWORD bits;
    std::memcpy(&bits, &value, 4);  // float states go as their bits
    device->SetRenderState(state, bits);
  };
  device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
  floatState(D3DRS_POINTSIZE_MIN, 0.0f);
  // With the three factors at 1, a sprite at distance d is size * viewport height / sqrt(1 + d + d
  // * d) pixels wide. At d = 2, size 0.1 in a view 600 pixels high gives about 23.
  floatState(D3DRS_POINTSCALE_A, 1.0f);
  floatState(D3DRS_POINTSCALE_B, 1.0f);
  floatState(D3DRS_POINTSCALE_C, 1.0f);
  for (int slot : {DynamicSprites, StaticSprites})
    if (_buffers[slot]) _buffers[slot]->Draw(device);
  device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
  device->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

// The order matters: the device objects are sized by the capacity that Initialize sets. A failed
// restore skips the drawing, and the next call tries again.
void Daz_SpriteClones::CallChannel() {
  if (!_initialised) Initialize();
  if (_needsRestore && OnRestore() != 0) return;
  Render();
}

// The billboards are not written, so they have to be added again after a load.
bool Daz_SpriteClones::SaveChannel(R3oFileSaver& saver) { return R3o_Channel::SaveChannel(saver); }
bool Daz_SpriteClones::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  return R3o_Channel::LoadChannel(loader, group);
}
void Daz_SpriteClones::DoDependencyInit(R3o_List*) {}

void Daz_SpriteClones::InvalidateDeviceObjects() {
  for (IBuffer* buffer : _buffers)
    if (buffer) buffer->ReleaseDeviceObjects();
  _needsRestore = 1;
}

void Daz_SpriteClones::InvalidateDirectGraphics() { InvalidateDeviceObjects(); }

// Add and update calls allocate on demand, so another channel may fill the buffers before the
// first draw.
int Daz_SpriteClones::Ext_AddBillboard(int dynamic, const D3DXMATRIX& world, D3DCOLOR argb) {
  if (!_initialised) Initialize();
  IBuffer* buffer = Quads(dynamic);
  return buffer ? buffer->AddQuad(world, argb) : -1;
}

int Daz_SpriteClones::Ext_AddBillboard(int dynamic, const D3DXMATRIX& world, const D3DXVECTOR3& rgb, float alpha) {
  return Ext_AddBillboard(dynamic, world, PackColour(rgb, alpha));
}

int Daz_SpriteClones::Ext_AddBillboardPS(int dynamic, const D3DXVECTOR3& position, float size, D3DCOLOR argb) {
  if (!_initialised) Initialize();
  IBuffer* buffer = Sprites(dynamic);
  return buffer ? buffer->AddSprite(position, size, argb) : -1;
}

int Daz_SpriteClones::Ext_AddBillboardPS(int dynamic, const D3DXVECTOR3& position, float size, const D3DXVECTOR3& rgb,
                                         float alpha) {
  return Ext_AddBillboardPS(dynamic, position, size, PackColour(rgb, alpha));
}

int Daz_SpriteClones::Ext_UpdateBillboardPS(int dynamic, const D3DXVECTOR3* position, const float* size,
                                            const D3DXVECTOR3* rgb, const float* alpha, unsigned index) {
  if (!_initialised) Initialize();
  IBuffer* buffer = Sprites(dynamic);
  return buffer ? buffer->UpdateSprite(index, position, size, rgb, alpha, nullptr) : -1;
}

int Daz_SpriteClones::Ext_UpdateBillboardPS(int dynamic, const D3DXVECTOR3* position, const float* size,
                                            const D3DCOLOR* argb, unsigned index) {
  if (!_initialised) Initialize();
  IBuffer* buffer = Sprites(dynamic);
  return buffer ? buffer->UpdateSprite(index, position, size, nullptr, nullptr, argb) : -1;
}

int Daz_SpriteClones::Ext_UpdateBillboard(int dynamic, const D3DXMATRIX* world, const D3DCOLOR* argb, unsigned index) {
  if (!_initialised) Initialize();
  IBuffer* buffer = Quads(dynamic);
  return buffer ? buffer->UpdateQuad(index, world, argb) : -1;
}

// Separate parts are merged into the stored colour, so the index has to be tested here, before
// that read, and not left to UpdateQuad.
int Daz_SpriteClones::Ext_UpdateBillboard(int dynamic, const D3DXMATRIX* world, const D3DXVECTOR3* rgb,
                                          const float* alpha, unsigned index) {
  if (!_initialised) Initialize();
  IBuffer* buffer = Quads(dynamic);
  if (!buffer) return -1;
  if (!rgb && !alpha) return buffer->UpdateQuad(index, world, nullptr);
  if (!buffer->Fits(index) || buffer->_quads.empty()) return -1;
  // rgb and alpha in 0..255, masked as a sprite update masks them, onto the quad's colour.
  uint32_t c = buffer->_quads[size_t(index) * 4].colour;
  if (alpha) c = (c & 0x00FFFFFFu) | LowByte(*alpha) << 24;
  if (rgb) c = (c & 0xFF000000u) | LowByte(rgb->x) << 16 | LowByte(rgb->y) << 8 | LowByte(rgb->z);
  return buffer->UpdateQuad(index, world, &c);
}

// Only the count goes back to 0: memory, capacity and device buffers stay, and the next add gets
// slot 0. Reset and resize do not allocate on demand; before Initialize they return -1.
int Daz_SpriteClones::Ext_ResetBuffer(int dynamic) {
  IBuffer* buffer = Quads(dynamic);
  if (!buffer) return -1;
  buffer->_count = 0;
  buffer->_upload = 1;
  return 0;
}

int Daz_SpriteClones::Ext_ResetBufferPS(int dynamic) {
  IBuffer* buffer = Sprites(dynamic);
  if (!buffer) return -1;
  buffer->_count = 0;
  buffer->_upload = 1;
  return 0;
}

int Daz_SpriteClones::SetSize(IBuffer* buffer, unsigned n) { return buffer ? buffer->Resize(n) : -1; }

int Daz_SpriteClones::Ext_SetSize(int dynamic, unsigned n) {
  IBuffer* buffer = Quads(dynamic);
  if (!buffer || n > kMaxQuadCapacity) return -1;  // 16-bit indices: the buffer is kept
  return SetSize(buffer, n);
}

// Sprites are drawn without indices, so the quad limit does not apply. Allocate refuses more than
// 214748364, where the 20-byte records no longer fit a 32-bit size.
int Daz_SpriteClones::Ext_SetSizePS(int dynamic, unsigned n) { return SetSize(Sprites(dynamic), n); }

CHANNEL_PLUGIN_ENTRY(Daz_SpriteClones, "SpriteClones", Daz_SpriteClones::TypeGuid(), Daz_SpriteClones::TypeGuid())
