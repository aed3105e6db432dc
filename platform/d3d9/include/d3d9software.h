// The software Direct3D 9 device behind d3d9.h, and what tests read back from it: every state
// it was given and a log of the draw calls. With pixels enabled it also draws into a back
// buffer and a depth buffer.
//
// The device has no light calls: with D3DRS_LIGHTING on, vertices are lit by one fixed white
// directional light shining from the camera along its view direction.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "d3d9.h"

struct ID3DXEffect;

namespace d3d9 {

constexpr unsigned kRenderStateCount = 256;
constexpr unsigned kStageCount = 8;
constexpr unsigned kStageStateCount = 33;
constexpr unsigned kSamplerCount = 16;
constexpr unsigned kSamplerStateCount = 14;
constexpr unsigned kStreamCount = 16;

// Number of vertices (or indices) a primitive list of a type and count uses.
UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT primitiveCount);

// The device state a state block captures. Pointers held here carry a reference.
struct DeviceState {
  std::map<uint32_t, D3DXMATRIX> transforms;  // absent: identity
  std::array<DWORD, kRenderStateCount> renderStates{};
  std::array<std::array<DWORD, kStageStateCount>, kStageCount> stageStates{};
  std::array<std::array<DWORD, kSamplerStateCount>, kSamplerCount> samplerStates{};
  std::array<IDirect3DBaseTexture9*, kSamplerCount> textures{};
  DWORD fvf = 0;
  struct Stream {
    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
  };
  std::array<Stream, kStreamCount> streams{};
  IDirect3DIndexBuffer9* indices = nullptr;
  D3DMATERIAL9 material{};
  D3DVIEWPORT9 viewport{};

  void AddRefAll() const;
  void ReleaseAll() const;
  D3DXMATRIX Transform(uint32_t state) const;
};

// One draw call as the device received it, with the state it was drawn in. The pointers are
// for identity only: the log holds no reference.
struct DrawCall {
  enum Kind { Primitive, IndexedPrimitive, PrimitiveUP, IndexedPrimitiveUP };
  Kind kind = Primitive;
  D3DPRIMITIVETYPE type = D3DPT_POINTLIST;
  UINT primitiveCount = 0;
  UINT startVertex = 0;  // DrawPrimitive
  INT baseVertexIndex = 0;
  UINT minVertexIndex = 0;
  UINT numVertices = 0;
  UINT startIndex = 0;
  UINT stride = 0;  // stream 0's stride, or the user-pointer stride
  DWORD fvf = 0;
  IDirect3DVertexBuffer9* stream = nullptr;
  IDirect3DIndexBuffer9* indices = nullptr;
  IDirect3DBaseTexture9* texture0 = nullptr;
  D3DXMATRIX world;
  D3DMATERIAL9 material{};
  std::array<DWORD, kRenderStateCount> renderStates{};
  std::array<DWORD, kStageStateCount> stage0{};
  std::vector<uint8_t> vertexBytes;  // user-pointer draws: a copy of the vertices given
  std::vector<uint8_t> indexBytes;   // indexed user-pointer draws: a copy of the indices
};

// A call on a D3DX sprite or font of the device, in order. Pointers for identity only.
struct TextCall {
  enum Kind { SpriteBegin, SpriteEnd, DrawText };
  Kind kind = DrawText;
  const void* sprite = nullptr;  // the sprite called, or the one a text was drawn through
  const void* font = nullptr;
  DWORD flags = 0;  // Begin's flags, or the text's format
  std::string text;
  RECT rect{};  // as given to DrawTextA
  D3DCOLOR colour = 0;
  bool batchOpen = false;  // the sprite's batch was open at a text call
  HRESULT result = 0;      // Begin's or End's result
};

// The arguments of one D3DXCreateFontA call that made a font.
struct FontCreation {
  INT height = 0;
  UINT width = 0, weight = 0, mipLevels = 0;
  BOOL italic = FALSE;
  DWORD charSet = 0, outputPrecision = 0, quality = 0, pitchAndFamily = 0;
  std::string face;
};

struct DeviceCore;
struct VertexSource;

class SoftwareDevice final : public IDirect3DDevice9 {
 public:
  // A new device with one reference and a back buffer of the given size.
  static SoftwareDevice* Create(UINT width = 800, UINT height = 600);
  // The software device behind an interface pointer, or null.
  static SoftwareDevice* From(IDirect3DDevice9* device);

  // ---- Test controls ----
  const std::vector<DrawCall>& Draws() const { return _draws; }
  void ClearDraws() { _draws.clear(); }
  const std::vector<TextCall>& TextCalls() const { return _textCalls; }
  void ClearTextCalls() { _textCalls.clear(); }
  void RecordTextCall(TextCall call) { _textCalls.push_back(std::move(call)); }
  const std::vector<FontCreation>& FontCreations() const { return _fontCreations; }
  void RecordFontCreation(FontCreation creation) { _fontCreations.push_back(std::move(creation)); }
  // Makes a coming creation call fail with the given result: the one after `skip` more
  // successful creations. Buffers, textures, state blocks and D3DX objects all count.
  void FailCreation(HRESULT result = E_OUTOFMEMORY, unsigned skip = 0);
  bool CreationFailurePending() const { return _failPending; }
  // Device loss: TestCooperativeLevel reports D3DERR_DEVICELOST until RegainDevice, then
  // D3DERR_DEVICENOTRESET until a Reset succeeds. Draws are dropped while lost.
  void LoseDevice();
  void RegainDevice();
  bool IsLost() const { return _coop != D3D_OK; }
  // Default-pool resources still alive: Reset refuses while there are any.
  int DefaultPoolResources() const;
  unsigned ResetCount() const { return _resetCount; }
  unsigned PresentCount() const { return _presentCount; }
  ULONG RefCount() const { return _refs; }
  const DeviceState& State() const { return _state; }
  // Event queries: each issued one answers S_FALSE this many times (0 at first), then S_OK.
  void SetEventQueryBusyAnswers(unsigned answers) { _queryBusyAnswers = answers; }
  unsigned EventQueryBusyAnswers() const { return _queryBusyAnswers; }
  // GetData calls on queries that asked for a flush.
  unsigned FlushCount() const { return _flushes; }
  void CountFlush() { ++_flushes; }

  // ---- Pixels ----
  // Off by default, so devices used only for their draw log pay nothing. On: a back buffer of
  // the device's size (32-bit ARGB, black) and a depth buffer (1.0) that Clear fills and the
  // draw calls draw into; off frees both.
  void EnablePixels(bool on);
  bool PixelsEnabled() const { return _pixels; }
  UINT Width() const { return _width; }
  UINT Height() const { return _height; }
  // ARGB; 0 out of range or with pixels off.
  uint32_t Pixel(UINT x, UINT y) const;
  // Row by row from the top; empty with pixels off.
  const std::vector<uint32_t>& BackBuffer() const { return _backBuffer; }
  const std::vector<float>& DepthBuffer() const { return _depthBuffer; }
  // The back buffer as an opaque RGB PNG, as it would be shown: false with pixels off or when
  // the file cannot be written.
  bool WriteBackBufferPng(const std::string& path) const;
  // Blends a colour into one back-buffer pixel by its alpha times coverage (0..1), as text is
  // drawn; nothing out of range, with pixels off or while the device is lost.
  void BlendPixel(int64_t x, int64_t y, D3DCOLOR colour, float coverage);

  // A creation call made by a D3DX function: decides the fail switch once for the whole call,
  // so the buffers it creates inside do not count again.
  class Creation {
   public:
    explicit Creation(SoftwareDevice* device);
    ~Creation();
    Creation(const Creation&) = delete;
    Creation& operator=(const Creation&) = delete;
    HRESULT Result() const { return _result; }

   private:
    SoftwareDevice* _device;
    HRESULT _result;
  };

  // ---- IUnknown ----
  ULONG AddRef() override;
  ULONG Release() override;

  // ---- IDirect3DDevice9 ----
  HRESULT TestCooperativeLevel() override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR colour, float z,
                DWORD stencil) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9** buffer, HANDLE* shared) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
  HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                               UINT numVertices, UINT startIndex, UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                          UINT stride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                 UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                 const void* vertices, UINT stride) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
  HRESULT GetIndices(IDirect3DIndexBuffer9** indices) override;
  HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;

  // Replaces the whole state (state blocks), taking references on what the new state binds.
  void ApplyState(const DeviceState& state);

 private:
  SoftwareDevice(UINT width, UINT height);
  ~SoftwareDevice();
  void SetDefaultState();
  HRESULT CheckCreation();
  bool Recording() const { return _coop == D3D_OK; }
  DrawCall NewDrawCall(DrawCall::Kind kind, D3DPRIMITIVETYPE type, UINT primitiveCount) const;
  void ClearPixels(const RECT* rects, DWORD count, DWORD flags, D3DCOLOR colour, float z);
  // Draws into the buffers when pixels are on.
  void DrawPixels(D3DPRIMITIVETYPE type, UINT primitiveCount, const VertexSource& source);

  ULONG _refs = 1;
  std::shared_ptr<DeviceCore> _core;
  DeviceState _state;
  std::vector<DrawCall> _draws;
  std::vector<TextCall> _textCalls;
  std::vector<FontCreation> _fontCreations;
  UINT _width, _height;
  HRESULT _coop = D3D_OK;
  bool _inScene = false;
  unsigned _resetCount = 0;
  unsigned _presentCount = 0;
  bool _failPending = false;
  unsigned _failSkip = 0;
  HRESULT _failResult = E_OUTOFMEMORY;
  int _creationDepth = 0;
  bool _pixels = false;
  unsigned _queryBusyAnswers = 0;
  unsigned _flushes = 0;
  std::vector<uint32_t> _backBuffer;
  std::vector<float> _depthBuffer;
};

// Test controls of a texture the software device made; for any other texture they do nothing
// and answer 0 or false.
// The flags of the texture's last LockRect call, failed ones included.
DWORD TextureLastLockFlags(IDirect3DTexture9* texture);
// Lays the rows of every level out `padding` bytes wider than their texels, as a driver may:
// the texels stay, LockRect reports the wider pitch. Refused while a level is locked.
bool PadTexturePitch(IDirect3DTexture9* texture, UINT padding);
// Makes every later LockRect of the texture fail with the result; D3D_OK lets them work again.
bool FailTextureLocks(IDirect3DTexture9* texture, HRESULT result);

// ---- Effects ----
// The effect text as parsed: the parameters with their starting values (zero where no
// initialiser gives one), and the techniques in file order with their passes and the pass
// states, kept as written (name and value text) but never applied.
enum class EffectParameterType { Float, Float2, Float3, Float4, Float4x4, Texture };
// The floats a parameter holds: 1 to 4, 16 for float4x4, 0 for a texture.
unsigned EffectParameterComponents(EffectParameterType type);
struct EffectParameter {
  std::string name;
  std::string semantic;  // empty when none is given
  EffectParameterType type = EffectParameterType::Float;
  std::array<float, 16> initial{};
};
struct EffectPass {
  std::string name;
  std::vector<std::pair<std::string, std::string>> states;
};
struct EffectTechnique {
  std::string name;
  std::vector<EffectPass> passes;
};
struct EffectText {
  std::vector<EffectParameter> parameters;
  std::vector<EffectTechnique> techniques;
};

// Effect texts are refused beyond this size.
constexpr size_t kMaxEffectTextSize = 1u << 20;

// Parses effect text of any bytes. On a syntax error or a text without a technique: false,
// with the line it was found on (1-based) and what was wrong.
bool ParseEffectText(const char* text, size_t size, EffectText& parsed, unsigned& errorLine, std::string& error);

// What an effect made by D3DXCreateEffectFromFileA was given, and the state of its calls.
struct EffectRecord {
  EffectText text;
  unsigned lostCalls = 0;
  unsigned resetCalls = 0;
  bool lost = false;    // OnLostDevice came after the last OnResetDevice
  bool begun = false;   // between Begin and End
  int openPass = -1;    // between BeginPass and EndPass
};
// The record of one of those effects; null for any other pointer.
const EffectRecord* RecordOf(ID3DXEffect* effect);

}  // namespace d3d9
