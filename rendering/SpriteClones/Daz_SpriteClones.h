// "SpriteClones": many small textured billboards, one draw call per buffer. Four buffers
// (dynamic and static, quads and point sprites) that other deliverables fill through the
// exported Ext_ operations; the channel draws what they hold whenever the host calls it.
#pragma once
#include <cstdint>
#include <vector>

#include "BuiltinChannels.h"
#include "PluginExport.h"
#include "d3d9.h"

class Daz_DX8_D3DDeviceProvider;

// One billboard buffer: the records in memory and the device buffers they are copied into.
class PLUGIN_EXPORT IBuffer {
 public:
  // The mode decides which of the two arrays is filled; the other stays empty.
  enum Mode { Quads = 0, Sprites = 1 };
#pragma pack(push, 1)
  // The fields follow the FVF order of position, colour and texture coordinates, and the packing
  // keeps gaps out, because the records are copied to the device byte for byte.
  struct QuadVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  struct SpriteVertex {
    float x, y, z;
    float size;
    uint32_t colour;
  };
#pragma pack(pop)
  // The flags add up as 2 + 64 + 256.
  static constexpr DWORD kQuadFvf = 322;   // D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1
  // The flags add up as 2 + 32 + 64. Point size comes before colour in this format, as it does in
  // SpriteVertex.
  static constexpr DWORD kSpriteFvf = 98;  // D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE

  virtual ~IBuffer();  // releases nothing: the owner runs Release first

  unsigned GetCount() const { return _count; }
  unsigned GetCapacity() const { return _capacity; }

 private:
  friend class Daz_SpriteClones;
  int Allocate(int mode, unsigned n);
  void Release();
  int Resize(unsigned n);
  // The 64-bit parameter keeps the sum from wrapping: index 0xFFFFFFFF plus 2 would be 1 in 32
  // bits and pass. With a capacity of 5000 the last usable slot is 4998.
  bool Fits(uint64_t index) const { return index + 2 <= _capacity; }  // slots 0 .. capacity - 2
  int AddQuad(const D3DXMATRIX& world, uint32_t colour);
  int AddSprite(const D3DXVECTOR3& position, float size, uint32_t colour);
  int UpdateQuad(unsigned index, const D3DXMATRIX* world, const uint32_t* colour);
  int UpdateSprite(unsigned index, const D3DXVECTOR3* position, const float* size, const D3DXVECTOR3* rgb,
                   const float* alpha, const uint32_t* colour);
  int CreateDeviceObjects(IDirect3DDevice9* device);
  void ReleaseDeviceObjects();
  int Upload(IDirect3DDevice9* device);
  void Draw(IDirect3DDevice9* device);

  // Both the number of billboards drawn and the next slot an add fills.
  uint32_t _count = 0;
  // Counted in billboards; a quad buffer holds four vertices for each.
  uint32_t _capacity = 0;
  std::vector<QuadVertex> _quads;
  std::vector<SpriteVertex> _sprites;
  IDirect3DVertexBuffer9* _vertexBuffer = nullptr;
  IDirect3DIndexBuffer9* _indexBuffer = nullptr;
  int _mode = Quads;
  int _upload = 0;
  // Starts at 1 so that the first draw makes the device buffers if OnRestore has not.
  int _recreate = 1;
};
static_assert(sizeof(IBuffer::QuadVertex) == 24, "the device reads 24-byte quad vertices");
static_assert(sizeof(IBuffer::SpriteVertex) == 20, "the device reads 20-byte sprite vertices");

class PLUGIN_EXPORT Daz_SpriteClones : public Daz_DX8_ObjectDataChannel {
 public:
  struct PARAMS {
    uint32_t word = 0;
  };
  static constexpr unsigned kStartCapacity = 5000;
  static constexpr unsigned kMaxQuadCapacity = 16384;  // 16-bit indices, four vertices a quad
  static const GUID& TypeGuid();

  Daz_SpriteClones();
  ~Daz_SpriteClones() override;
  // Copying is ruled out because the destructor deletes the buffers, and two owners would delete
  // them twice.
  Daz_SpriteClones(const Daz_SpriteClones&) = delete;
  Daz_SpriteClones& operator=(const Daz_SpriteClones&) = delete;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;
  void InvalidateDeviceObjects() override;
  void InvalidateDirectGraphics() override;

  // Returns the slot index that a later update takes, or -1 when the buffer is full or could not
  // be allocated.
  int Ext_AddBillboard(int dynamic, const D3DXMATRIX& world, D3DCOLOR argb);
  int Ext_AddBillboard(int dynamic, const D3DXMATRIX& world, const D3DXVECTOR3& rgb, float alpha);
  int Ext_AddBillboardPS(int dynamic, const D3DXVECTOR3& position, float size, D3DCOLOR argb);
  int Ext_AddBillboardPS(int dynamic, const D3DXVECTOR3& position, float size, const D3DXVECTOR3& rgb, float alpha);
  // A null pointer leaves that value unchanged. Here rgb and alpha are in 0..255, while the add
  // calls take them in 0..1.
  int Ext_UpdateBillboardPS(int dynamic, const D3DXVECTOR3* position, const float* size, const D3DXVECTOR3* rgb,
                            const float* alpha, unsigned index);
  int Ext_UpdateBillboardPS(int dynamic, const D3DXVECTOR3* position, const float* size, const D3DCOLOR* argb,
                            unsigned index);
  int Ext_UpdateBillboard(int dynamic, const D3DXMATRIX* world, const D3DCOLOR* argb, unsigned index);
  int Ext_UpdateBillboard(int dynamic, const D3DXMATRIX* world, const D3DXVECTOR3* rgb, const float* alpha,
                          unsigned index);
  int Ext_ResetBuffer(int dynamic);
  int Ext_ResetBufferPS(int dynamic);
  // Refuses more than kMaxQuadCapacity and keeps the buffer; a size within it empties the buffer,
  // even when the allocation then fails.
  int Ext_SetSize(int dynamic, unsigned n);
  int Ext_SetSizePS(int dynamic, unsigned n);

  IBuffer* AtBufferDynamic() { return _buffers[DynamicQuads]; }
  IBuffer* AtBufferDynamicPS() { return _buffers[DynamicSprites]; }
  IBuffer* AtBufferStatic() { return _buffers[StaticQuads]; }
  IBuffer* AtBufferStaticPS() { return _buffers[StaticSprites]; }
  PARAMS* AtParams() { return &_params; }
  int IsInitialized() const { return _initialised; }
  int IsDataRestored() const { return _needsRestore ? 0 : 1; }

  // Components in 0..1: times 255, truncated, low 8 bits each; nothing clamped.
  static D3DCOLOR PackColour(const D3DXVECTOR3& rgb, float alpha);

 protected:
  int SetSize(IBuffer* buffer, unsigned n);
  int Initialize();
  int OnRestore();
  void Render();

 private:
  // The buffers in the order they are made, restored and released.
  enum Slot { DynamicQuads = 0, DynamicSprites = 1, StaticQuads = 2, StaticSprites = 3, SlotCount = 4 };
  // Any non-zero value means dynamic. The result is null until the buffer has been made.
  IBuffer* Quads(int dynamic) { return _buffers[dynamic ? DynamicQuads : StaticQuads]; }
  IBuffer* Sprites(int dynamic) { return _buffers[dynamic ? DynamicSprites : StaticSprites]; }
  IDirect3DDevice9* Device();

  // Not owned. OnRestore sets it, and Device compares it with what the scene holds before using
  // it.
  Daz_DX8_D3DDeviceProvider* _provider = nullptr;
  IBuffer* _buffers[SlotCount] = {nullptr, nullptr, nullptr, nullptr};
  PARAMS _params;
  // Starts at 1 so that the first CallChannel fetches the provider and makes the device objects.
  int _needsRestore = 1;
  int _initialised = 0;
};
