// The software device: keeps every state it is given, holds buffers and textures in memory,
// validates draw calls against what is bound and logs them.
#include <algorithm>
#include <cstring>
#include "Defines/TexelBytes.h"
#include "d3d9software.h"
#include "d3dx9mesh.h"
#include "raster.h"

namespace d3d9 {

// Shared by the device and its resources, so a resource can outlive its device safely.
struct DeviceCore {
  // Cleared by the device's destructor. From then on GetDevice on a surviving resource fails, and
  // so do Capture and Apply on a surviving state block.
  SoftwareDevice* device = nullptr;
  // Number of live resources created in D3DPOOL_DEFAULT. The Resource constructor and destructor
  // keep it in step, and Reset refuses to go ahead while it is above zero.
  int defaultPool = 0;
};

namespace {

DWORD FloatBits(float f) {
  DWORD bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// Common base of buffers and textures: reference counting, the way back to the device, and the
// default-pool count. A new object starts with one reference, which belongs to whoever asked for
// it, and deletes itself when the last one is released.
template <class Interface>
class Resource : public Interface {
 public:
  Resource(std::shared_ptr<DeviceCore> core, D3DPOOL pool) : _core(std::move(core)), _pool(pool) {
    if (_pool == D3DPOOL_DEFAULT) ++_core->defaultPool;
  }
  // Must stay virtual, because Release deletes through this base while the object is really a
  // buffer or texture.
  virtual ~Resource() {
    if (_pool == D3DPOOL_DEFAULT) --_core->defaultPool;
  }
  ULONG AddRef() override { return ++_refs; }
  ULONG Release() override {
    // The count is kept in a local because the member is gone once the object has deleted itself.
    ULONG left = --_refs;
    if (left == 0) delete this;
    return left;
  }
  // The pointer handed out carries its own reference, which the caller has to release. Once the
  // device is destroyed the caller gets null and an error.
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = _core->device;
    if (!_core->device) return D3DERR_INVALIDCALL;
    _core->device->AddRef();
    return D3D_OK;
  }

 protected:
  // Shared ownership keeps the core alive for the destructor's default-pool decrement, even when
  // the device went first.
  std::shared_ptr<DeviceCore> _core;
  D3DPOOL _pool;

 private:
  ULONG _refs = 1;
};

// Locks of a byte range within the buffer's size; size 0 means up to the end.
template <class Interface>
class Buffer : public Resource<Interface> {
 public:
  Buffer(std::shared_ptr<DeviceCore> core, UINT length, DWORD usage, D3DPOOL pool)
      : Resource<Interface>(std::move(core), pool), _bytes(length, 0), _usage(usage) {}

  // The flags are ignored: each lock points straight into the one copy of the bytes, which keeps
  // its size and address for the life of the buffer. With 100 bytes, offset 40 and size 0 give the
  // last 60; offset 100 is accepted as an empty range.
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    UINT length = static_cast<UINT>(_bytes.size());
    // This test has to come before the subtractions below, which would wrap round for an offset
    // past the end. Comparing size with what remains also avoids an overflow in offset + size.
    if (offset > length) return D3DERR_INVALIDCALL;
    if (size == 0) size = length - offset;
    if (size > length - offset) return D3DERR_INVALIDCALL;
    // Locks are counted, so several may be open on one buffer, and each needs its own Unlock.
    ++_locks;
    *data = _bytes.data() + offset;
    return D3D_OK;
  }
  HRESULT Unlock() override {
    if (_locks == 0) return D3DERR_INVALIDCALL;
    --_locks;
    return D3D_OK;
  }
  const std::vector<uint8_t>& Bytes() const { return _bytes; }

 protected:
  std::vector<uint8_t> _bytes;
  DWORD _usage;
  unsigned _locks = 0;
};

// Adds the vertex format to the shared buffer. The draw calls find this class by dynamic_cast, so
// a vertex buffer of another implementation counts as not bound.
class VertexBuffer final : public Buffer<IDirect3DVertexBuffer9> {
 public:
  VertexBuffer(std::shared_ptr<DeviceCore> core, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
      : Buffer(std::move(core), length, usage, pool), _fvf(fvf) {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, _usage, _pool, static_cast<UINT>(_bytes.size()), _fvf};
    return D3D_OK;
  }

 private:
  DWORD _fvf;
};

// Stores indices as raw bytes and reads them back at the width of its format, 2 or 4 bytes, so the
// draw calls can check each index against the vertices.
class IndexBuffer final : public Buffer<IDirect3DIndexBuffer9> {
 public:
  IndexBuffer(std::shared_ptr<DeviceCore> core, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : Buffer(std::move(core), length, usage, pool), _format(format) {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {_format, D3DRTYPE_INDEXBUFFER, _usage, _pool, static_cast<UINT>(_bytes.size())};
    return D3D_OK;
  }
  UINT IndexSize() const { return _format == D3DFMT_INDEX32 ? 4 : 2; }
  // The position is not checked here. DrawIndexedPrimitive first makes sure the whole index range
  // lies within the bytes. The copy through memcpy avoids any alignment demand on the byte
  // storage.
  uint32_t Index(size_t i) const {
    if (_format == D3DFMT_INDEX32) {
      uint32_t v;
      std::memcpy(&v, _bytes.data() + i * 4, 4);
      return v;
    }
    uint16_t v;
    std::memcpy(&v, _bytes.data() + i * 2, 2);
    return v;
  }

 private:
  D3DFORMAT _format;
};

// A chain of mip levels, each with its own byte array, pitch and lock count. Besides the Direct3D
// interface it has hooks to inspect lock flags, force lock failures and widen the pitch, reached
// through the free functions further down.
class Texture final : public Resource<IDirect3DTexture9> {
 public:
  Texture(std::shared_ptr<DeviceCore> core, UINT width, UINT height, UINT levels, DWORD usage,
          D3DFORMAT format, D3DPOOL pool)
      : Resource(std::move(core), pool), _format(format), _usage(usage) {
    for (UINT l = 0; l < levels; ++l) {
      Level level;
      // Each level halves the one before, and a side that would reach zero stays at 1: an 8 by 2
      // texture has levels 8x2, 4x1, 2x1 and 1x1.
      level.width = std::max(1u, width >> l);
      level.height = std::max(1u, height >> l);
      level.pitch = level.width * CoreFramework::FormatTexelBytes(format);
      level.bytes.assign(size_t(level.pitch) * level.height, 0);
      _levels.push_back(std::move(level));
    }
  }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return static_cast<DWORD>(_levels.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (!desc || level >= _levels.size()) return D3DERR_INVALIDCALL;
    *desc = {_format, D3DRTYPE_SURFACE, _usage, _pool, D3DMULTISAMPLE_NONE, 0, _levels[level].width,
             _levels[level].height};
    return D3D_OK;
  }
  // Hands out a pointer into the level's own bytes, so writes take effect at once and UnlockRect
  // only lowers the count. Without a rectangle the pointer is the level's first texel.
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    // Recorded before any check, so the flags of a refused lock can be read back too.
    _lastLockFlags = flags;
    // A forced failure stays in force for every later lock until FailLocks is given a success code
    // such as D3D_OK.
    if (FAILED(_lockFailure)) return _lockFailure;
    if (!locked || level >= _levels.size()) return D3DERR_INVALIDCALL;
    Level& l = _levels[level];
    UINT bpp = CoreFramework::FormatTexelBytes(_format);
    LONG left = 0, top = 0;
    if (rect) {
      // Right and bottom are exclusive, so they may equal the level's size, while an empty or
      // reversed rectangle is refused. The signs are tested first, since a negative value cast to
      // UINT would look huge.
      if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
          UINT(rect->right) > l.width || UINT(rect->bottom) > l.height)
        return D3DERR_INVALIDCALL;
      left = rect->left;
      top = rect->top;
    }
    locked->Pitch = static_cast<INT>(l.pitch);
    // Rows are stepped by pitch, not by width, because PadPitch may have widened them. With 4-byte
    // texels and a pitch of 64, left 3 and top 2 give byte 2 * 64 + 3 * 4 = 140.
    locked->pBits = l.bytes.data() + size_t(top) * l.pitch + size_t(left) * bpp;
    ++l.locks;
    return D3D_OK;
  }
  // Level 0 for the rasteriser, when it is in a format the rasteriser reads.
  bool Level0(TexelView& view) const {
    if ((_format != D3DFMT_A8R8G8B8 && _format != D3DFMT_X8R8G8B8) || _levels.empty()) return false;
    view = {_levels[0].bytes.data(), _levels[0].width, _levels[0].height, _format == D3DFMT_A8R8G8B8,
            _levels[0].pitch};
    return true;
  }
  HRESULT UnlockRect(UINT level) override {
    if (level >= _levels.size() || _levels[level].locks == 0) return D3DERR_INVALIDCALL;
    --_levels[level].locks;
    return D3D_OK;
  }

  DWORD LastLockFlags() const { return _lastLockFlags; }
  void FailLocks(HRESULT result) { _lockFailure = result; }
  // Lays every level's rows out again, wider by the padding; the texels stay. Refused while a
  // level is locked.
  bool PadPitch(UINT padding) {
    // All levels are checked before any is changed, so a refusal leaves the texture as it was. A
    // locked level cannot move, because its caller still holds a pointer into the old bytes.
    for (const Level& l : _levels)
      if (l.locks) return false;
    UINT bpp = CoreFramework::FormatTexelBytes(_format);
    for (Level& l : _levels) {
      // The new pitch is built from the width, not from the current pitch, so repeated calls do
      // not add up: 16 texels of 4 bytes with padding 8 give 72 however often this runs, and
      // padding 0 restores 64.
      UINT pitch = l.width * bpp + padding;
      std::vector<uint8_t> bytes(size_t(pitch) * l.height, 0);
      for (UINT y = 0; y < l.height; ++y)
        std::memcpy(bytes.data() + size_t(y) * pitch, l.bytes.data() + size_t(y) * l.pitch, size_t(l.width) * bpp);
      l.bytes.swap(bytes);
      l.pitch = pitch;
    }
    return true;
  }

 private:
  struct Level {
    UINT width, height, pitch;
    std::vector<uint8_t> bytes;
    // Open locks on this level alone; levels are locked and unlocked independently.
    unsigned locks = 0;
  };
  D3DFORMAT _format;
  DWORD _usage;
  std::vector<Level> _levels;
  DWORD _lastLockFlags = 0;
  HRESULT _lockFailure = D3D_OK;
};

// A snapshot of the complete device state that owns references to the textures and buffers in it.
// While it holds a default-pool resource, that resource stays alive and Reset is refused.
class StateBlock final : public IDirect3DStateBlock9 {
 public:
  StateBlock(std::shared_ptr<DeviceCore> core, const DeviceState& state) : _core(std::move(core)), _state(state) {
    // The copied state has only raw pointers, so the block takes its own references here and gives
    // them back in the destructor.
    _state.AddRefAll();
  }
  ~StateBlock() { _state.ReleaseAll(); }
  ULONG AddRef() override { return ++_refs; }
  ULONG Release() override {
    ULONG left = --_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = _core->device;
    if (!_core->device) return D3DERR_INVALIDCALL;
    _core->device->AddRef();
    return D3D_OK;
  }
  HRESULT Capture() override {
    if (!_core->device) return D3DERR_INVALIDCALL;
    DeviceState fresh = _core->device->State();
    // The new references are taken before the old ones are dropped, because both states often name
    // the same resource, and releasing first could destroy it.
    fresh.AddRefAll();
    _state.ReleaseAll();
    _state = fresh;
    return D3D_OK;
  }
  HRESULT Apply() override {
    if (!_core->device) return D3DERR_INVALIDCALL;
    // The device takes its own references to what it copies, so the block keeps its snapshot and
    // can be applied again.
    _core->device->ApplyState(_state);
    return D3D_OK;
  }

 private:
  std::shared_ptr<DeviceCore> _core;
  DeviceState _state;
  ULONG _refs = 1;
};

// Replaces a bound resource and moves the reference with it; null unbinds. AddRef comes first so
// that binding the same object again cannot destroy it when the slot holds its last reference.
template <class T>
void Rebind(T*& slot, T* value) {
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

}  // namespace

// ---- DeviceState --------------------------------------------------------------------------
void DeviceState::AddRefAll() const {
  for (auto* t : textures)
    if (t) t->AddRef();
  for (const Stream& s : streams)
    if (s.buffer) s.buffer->AddRef();
  if (indices) indices->AddRef();
}

// The pointers are not cleared. The caller must overwrite the state straight afterwards or never
// use it again, or the same references would be released twice.
void DeviceState::ReleaseAll() const {
  for (auto* t : textures)
    if (t) t->Release();
  for (const Stream& s : streams)
    if (s.buffer) s.buffer->Release();
  if (indices) indices->Release();
}

// Only transforms that were set are stored; one that was never set reads as identity.
D3DXMATRIX DeviceState::Transform(uint32_t state) const {
  auto it = transforms.find(state);
  if (it != transforms.end()) return it->second;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  return identity;
}

// Lists use separate vertices for each primitive, strips and fans share them: 4 triangles take 12
// vertices as a list but 6 as a strip or fan. Zero primitives give zero vertices, not the one or
// two leading ones.
UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT n) {
  switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return 2 * n;
    case D3DPT_LINESTRIP: return n ? n + 1 : 0;
    case D3DPT_TRIANGLELIST: return 3 * n;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n ? n + 2 : 0;
  }
  return 0;
}

// ---- SoftwareDevice -----------------------------------------------------------------------
SoftwareDevice* SoftwareDevice::Create(UINT width, UINT height) { return new SoftwareDevice(width, height); }

// Gives null when the pointer is null or the device is of another implementation.
SoftwareDevice* SoftwareDevice::From(IDirect3DDevice9* device) { return dynamic_cast<SoftwareDevice*>(device); }

// The result 0 can mean a lock without flags, a texture never locked, or one that is not this
// device's own.
DWORD TextureLastLockFlags(IDirect3DTexture9* texture) {
  auto* t = dynamic_cast<Texture*>(texture);
  return t ? t->LastLockFlags() : 0;
}

bool PadTexturePitch(IDirect3DTexture9* texture, UINT padding) {
  auto* t = dynamic_cast<Texture*>(texture);
  return t && t->PadPitch(padding);
}

bool FailTextureLocks(IDirect3DTexture9* texture, HRESULT result) {
  auto* t = dynamic_cast<Texture*>(texture);
  if (t) t->FailLocks(result);
  return t != nullptr;
}

SoftwareDevice::SoftwareDevice(UINT width, UINT height)
    : _core(std::make_shared<DeviceCore>()), _width(width), _height(height) {
  // The core needs its device pointer before any resource exists, since resources reach the device
  // only through it.
  _core->device = this;
  SetDefaultState();
}

SoftwareDevice::~SoftwareDevice() {
  // The bindings are released while the device pointer is still set; resources held elsewhere live
  // on and see null from the next line.
  _state.ReleaseAll();
  _core->device = nullptr;
}

ULONG SoftwareDevice::AddRef() { return ++_refs; }

ULONG SoftwareDevice::Release() {
  ULONG left = --_refs;
  if (left == 0) delete this;
  return left;
}

// Releases every binding and starts from a fresh DeviceState, so a state not listed here keeps the
// value that gives it. The constructor calls this once, and Reset calls it twice.
void SoftwareDevice::SetDefaultState() {
  _state.ReleaseAll();
  _state = DeviceState();
  auto& rs = _state.renderStates;
  rs[D3DRS_ZENABLE] = TRUE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_FOGEND] = FloatBits(1.0f);
  rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = 1;
  rs[D3DRS_STENCILZFAIL] = 1;
  rs[D3DRS_STENCILPASS] = 1;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
  rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_LOCALVIEWER] = TRUE;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
  rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
  rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
  rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
  rs[D3DRS_COLORWRITEENABLE] = 0x0000000Fu;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  // Only stage 0 starts active, combining its texture with the current colour. The later stages
  // are disabled, and each stage starts with the texture coordinate set of its own number.
  for (unsigned s = 0; s < kStageCount; ++s) {
    auto& st = _state.stageStates[s];
    st[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    st[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    st[D3DTSS_TEXCOORDINDEX] = s;
    st[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    st[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    st[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
  for (auto& sm : _state.samplerStates) {
    sm[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    sm[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    sm[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    sm[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    sm[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    sm[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    sm[D3DSAMP_MAXANISOTROPY] = 1;
  }
  // The viewport covers the whole back buffer, so the width and height must be up to date before
  // this runs.
  _state.viewport = {0, 0, _width, _height, 0.0f, 1.0f};
}

// Arms a single failure after a number of successes: with skip 2, the next two creations succeed,
// the third returns the result given, and later ones succeed again. A new call replaces one still
// pending.
void SoftwareDevice::FailCreation(HRESULT result, unsigned skip) {
  _failPending = true;
  _failSkip = skip;
  _failResult = result;
}

HRESULT SoftwareDevice::CheckCreation() {
  // Inside a Creation scope nothing is counted or failed, so an operation that creates several
  // resources counts as one creation.
  if (_creationDepth > 0 || !_failPending) return D3D_OK;
  if (_failSkip > 0) {
    --_failSkip;
    return D3D_OK;
  }
  _failPending = false;
  return _failResult;
}

// Opens a scope that stands for one creation. The check has to come before the depth is raised, or
// the scope would suppress its own failure. A null device gives a scope that does nothing and
// reports success.
SoftwareDevice::Creation::Creation(SoftwareDevice* device) : _device(device), _result(D3D_OK) {
  if (!_device) return;
  _result = _device->CheckCreation();
  ++_device->_creationDepth;
}

SoftwareDevice::Creation::~Creation() {
  if (_device) --_device->_creationDepth;
}

void SoftwareDevice::LoseDevice() { _coop = D3DERR_DEVICELOST; }

// A lost device does not return straight to working order: it goes from lost to not reset, and
// only a successful Reset brings it back to D3D_OK. Calling this in any other state changes
// nothing.
void SoftwareDevice::RegainDevice() {
  if (_coop == D3DERR_DEVICELOST) _coop = D3DERR_DEVICENOTRESET;
}

int SoftwareDevice::DefaultPoolResources() const { return _core->defaultPool; }

HRESULT SoftwareDevice::TestCooperativeLevel() { return _coop; }

HRESULT SoftwareDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
  if (_coop == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
  // Every default-pool resource the application holds must be released before the device can
  // be reset; the device's own bindings (streams, indices, textures) are dropped first, as a
  // reset puts every state back to its default anyway.
  SetDefaultState();
  // What is still counted here is held outside the device, by the application or by a state block.
  // On this failure the states are already back at their defaults, but the size and the
  // cooperative level are unchanged.
  if (_core->defaultPool > 0) return D3DERR_INVALIDCALL;
  if (parameters) {
    // A zero width or height keeps the current one.
    if (parameters->BackBufferWidth) _width = parameters->BackBufferWidth;
    if (parameters->BackBufferHeight) _height = parameters->BackBufferHeight;
  }
  // Run a second time because the default viewport depends on the size that may just have changed.
  SetDefaultState();
  if (_pixels) EnablePixels(true);  // the new size, cleared
  _inScene = false;
  _coop = D3D_OK;
  ++_resetCount;
  return D3D_OK;
}

HRESULT SoftwareDevice::Present(const RECT*, const RECT*, HWND, const void*) {
  // Both the lost and the not-reset state are reported as lost here; TestCooperativeLevel tells
  // them apart.
  if (_coop != D3D_OK) return D3DERR_DEVICELOST;
  if (_inScene) return D3DERR_INVALIDCALL;
  ++_presentCount;
  return D3D_OK;
}

HRESULT SoftwareDevice::BeginScene() {
  if (_inScene) return D3DERR_INVALIDCALL;
  _inScene = true;
  return D3D_OK;
}

HRESULT SoftwareDevice::EndScene() {
  if (!_inScene) return D3DERR_INVALIDCALL;
  _inScene = false;
  return D3D_OK;
}

HRESULT SoftwareDevice::Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR colour, float z, DWORD) {
  // A count without rectangles and rectangles without a count are both refused; zero and null
  // together are valid.
  if ((count > 0) != (rects != nullptr)) return D3DERR_INVALIDCALL;
  if (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;
  // Written as a negated range test so that a NaN depth is refused as well. The depth is checked
  // only when the depth buffer is being cleared.
  if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
  // The rectangles are Direct3D's: four LONGs, left, top, right, bottom, as RECT.
  if (Recording()) ClearPixels(static_cast<const RECT*>(rects), count, flags, colour, z);
  return D3D_OK;
}

HRESULT SoftwareDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  // A format with a texel size of zero is refused here, which lets Texture compute its pitches
  // without checking.
  if (width == 0 || height == 0 || CoreFramework::FormatTexelBytes(format) == 0 || pool == D3DPOOL_SCRATCH)
    return D3DERR_INVALIDCALL;
  // The full chain goes down to 1x1 along the longer side: 256 by 64 gives 9 levels. Zero levels,
  // or more than the chain holds, means the full chain, which also keeps the shifts in Texture
  // small.
  UINT full = 1;
  for (UINT size = std::max(width, height); size > 1; size >>= 1) ++full;
  if (levels == 0 || levels > full) levels = full;
  // Asked only after the arguments have passed, so an invalid call does not use up a skip or the
  // pending failure. The other Create methods keep the same order.
  if (HRESULT hr = CheckCreation(); FAILED(hr)) return hr;
  *texture = new Texture(_core, width, height, levels, usage, format, pool);
  return D3D_OK;
}

HRESULT SoftwareDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                           IDirect3DVertexBuffer9** buffer, HANDLE*) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (length == 0 || pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  // A buffer with a declared vertex format must hold at least one vertex of it; a format of 0
  // skips the check.
  if (fvf != 0 && length < D3DXGetFVFVertexSize(fvf)) return D3DERR_INVALIDCALL;
  if (HRESULT hr = CheckCreation(); FAILED(hr)) return hr;
  *buffer = new VertexBuffer(_core, length, usage, fvf, pool);
  return D3D_OK;
}

HRESULT SoftwareDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                          IDirect3DIndexBuffer9** buffer, HANDLE*) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (length == 0 || pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  if (HRESULT hr = CheckCreation(); FAILED(hr)) return hr;
  *buffer = new IndexBuffer(_core, length, usage, format, pool);
  return D3D_OK;
}

HRESULT SoftwareDevice::CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) {
  if (!block) return D3DERR_INVALIDCALL;
  *block = nullptr;
  // Only the complete block is offered: the system captures nothing narrower.
  if (type != D3DSBT_ALL) return D3DERR_INVALIDCALL;
  if (HRESULT hr = CheckCreation(); FAILED(hr)) return hr;
  *block = new StateBlock(_core, _state);
  return D3D_OK;
}

void SoftwareDevice::ApplyState(const DeviceState& state) {
  // References to the incoming state are taken before the current ones are released, so a resource
  // present in both survives the change.
  DeviceState next = state;
  next.AddRefAll();
  _state.ReleaseAll();
  _state = next;
}

namespace {
// World matrices use the numbers 256 to 511, with D3DTS_WORLD at 256. Anything outside these
// groups is refused by all three transform methods, so it never enters the map.
bool ValidTransform(uint32_t state) {
  return state == D3DTS_VIEW || state == D3DTS_PROJECTION || (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) ||
         (state >= 256 && state < 512);
}
}  // namespace

HRESULT SoftwareDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (!matrix || !ValidTransform(state)) return D3DERR_INVALIDCALL;
  _state.transforms[state] = D3DXMATRIX(*matrix);
  return D3D_OK;
}

HRESULT SoftwareDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (!matrix || !ValidTransform(state)) return D3DERR_INVALIDCALL;
  *matrix = _state.Transform(state);
  return D3D_OK;
}

HRESULT SoftwareDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (!matrix || !ValidTransform(state)) return D3DERR_INVALIDCALL;
  D3DXMATRIX m(*matrix);
  // The given matrix goes on the left, so with Direct3D's row vectors it acts before the current
  // one. C++17 evaluates the right side of an assignment first, so a transform not yet set is read
  // as identity before the map gains an entry for it.
  _state.transforms[state] = m * _state.Transform(state);
  return D3D_OK;
}

HRESULT SoftwareDevice::SetViewport(const D3DVIEWPORT9* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  // The sums are made in 64 bits so that a huge X or Y cannot wrap round and appear to fit.
  if (viewport->Width == 0 || viewport->Height == 0 || uint64_t(viewport->X) + viewport->Width > _width ||
      uint64_t(viewport->Y) + viewport->Height > _height)
    return D3DERR_INVALIDCALL;
  _state.viewport = *viewport;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetViewport(D3DVIEWPORT9* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = _state.viewport;
  return D3D_OK;
}

HRESULT SoftwareDevice::SetMaterial(const D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  _state.material = *material;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetMaterial(D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  *material = _state.material;
  return D3D_OK;
}

HRESULT SoftwareDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  // Only the index is checked, to protect the array; values are stored as given. The stage and
  // sampler setters work the same way.
  if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
  _state.renderStates[state] = value;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (!value || state >= kRenderStateCount) return D3DERR_INVALIDCALL;
  *value = _state.renderStates[state];
  return D3D_OK;
}

HRESULT SoftwareDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (!texture || stage >= kSamplerCount) return D3DERR_INVALIDCALL;
  *texture = _state.textures[stage];
  // The caller gets its own reference and must release it; an empty stage gives null with success.
  // GetStreamSource and GetIndices follow the same rule.
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT SoftwareDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage >= kSamplerCount) return D3DERR_INVALIDCALL;
  Rebind(_state.textures[stage], texture);
  return D3D_OK;
}

HRESULT SoftwareDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (!value || stage >= kStageCount || type >= kStageStateCount) return D3DERR_INVALIDCALL;
  *value = _state.stageStates[stage][type];
  return D3D_OK;
}

HRESULT SoftwareDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= kStageCount || type >= kStageStateCount) return D3DERR_INVALIDCALL;
  _state.stageStates[stage][type] = value;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (!value || sampler >= kSamplerCount || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
  *value = _state.samplerStates[sampler][type];
  return D3D_OK;
}

HRESULT SoftwareDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (sampler >= kSamplerCount || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
  _state.samplerStates[sampler][type] = value;
  return D3D_OK;
}

HRESULT SoftwareDevice::SetFVF(DWORD fvf) {
  _state.fvf = fvf;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetFVF(DWORD* fvf) {
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = _state.fvf;
  return D3D_OK;
}

HRESULT SoftwareDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  if (stream >= kStreamCount) return D3DERR_INVALIDCALL;
  DeviceState::Stream& s = _state.streams[stream];
  Rebind(s.buffer, buffer);
  // Offset and stride are not checked against the buffer here; the draw calls do that, when the
  // vertex range is known.
  s.offset = offset;
  s.stride = stride;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) {
  if (!buffer || !offset || !stride || stream >= kStreamCount) return D3DERR_INVALIDCALL;
  const DeviceState::Stream& s = _state.streams[stream];
  *buffer = s.buffer;
  if (s.buffer) s.buffer->AddRef();
  *offset = s.offset;
  *stride = s.stride;
  return D3D_OK;
}

HRESULT SoftwareDevice::SetIndices(IDirect3DIndexBuffer9* indices) {
  Rebind(_state.indices, indices);
  return D3D_OK;
}

HRESULT SoftwareDevice::GetIndices(IDirect3DIndexBuffer9** indices) {
  if (!indices) return D3DERR_INVALIDCALL;
  *indices = _state.indices;
  if (*indices) (*indices)->AddRef();
  return D3D_OK;
}

// ---- Draws --------------------------------------------------------------------------------
DrawCall SoftwareDevice::NewDrawCall(DrawCall::Kind kind, D3DPRIMITIVETYPE type, UINT primitiveCount) const {
  DrawCall call;
  call.kind = kind;
  call.type = type;
  call.primitiveCount = primitiveCount;
  call.fvf = _state.fvf;
  call.stream = _state.streams[0].buffer;
  call.stride = _state.streams[0].stride;
  call.indices = _state.indices;
  call.texture0 = _state.textures[0];
  call.world = _state.Transform(D3DTS_WORLD);
  call.material = _state.material;
  call.renderStates = _state.renderStates;
  call.stage0 = _state.stageStates[0];
  return call;
}

namespace {
bool ValidType(D3DPRIMITIVETYPE type) { return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN; }

// A bound stream's bytes from its offset on.
VertexSource StreamSource(const DeviceState::Stream& s) {
  VertexSource source;
  auto* vb = dynamic_cast<VertexBuffer*>(s.buffer);
  if (!vb || s.offset > vb->Bytes().size()) return source;
  source.vertices = vb->Bytes().data() + s.offset;
  source.vertexBytes = vb->Bytes().size() - s.offset;
  source.stride = s.stride;
  return source;
}

// Stream 0 must hold vertices [first, first + count).
bool StreamHolds(const DeviceState::Stream& s, uint64_t first, uint64_t count) {
  auto* vb = dynamic_cast<VertexBuffer*>(s.buffer);
  if (!vb || s.stride == 0) return false;
  // Worked out in 64 bits from the start of the buffer: offset 16, stride 20, first 2 and count 3
  // need 16 + 5 * 20 = 116 bytes. Even with a count of zero, the offset and first vertex must lie
  // within the buffer.
  return s.offset + (first + count) * s.stride <= vb->Bytes().size();
}
}  // namespace

HRESULT SoftwareDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  if (!ValidType(type)) return D3DERR_INVALIDCALL;
  if (!StreamHolds(_state.streams[0], startVertex, VertexCountOf(type, primitiveCount))) return D3DERR_INVALIDCALL;
  // Validation comes before this point in each draw method, so a bad draw fails the same way
  // whether or not calls are recorded.
  if (!Recording()) return D3D_OK;
  DrawCall call = NewDrawCall(DrawCall::Primitive, type, primitiveCount);
  call.startVertex = startVertex;
  _draws.push_back(std::move(call));
  VertexSource source = StreamSource(_state.streams[0]);
  source.first = startVertex;
  DrawPixels(type, primitiveCount, source);
  return D3D_OK;
}

HRESULT SoftwareDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                             UINT numVertices, UINT startIndex, UINT primitiveCount) {
  if (!ValidType(type)) return D3DERR_INVALIDCALL;
  auto* ib = dynamic_cast<IndexBuffer*>(_state.indices);
  if (!ib) return D3DERR_INVALIDCALL;
  uint64_t indexCount = VertexCountOf(type, primitiveCount);
  // Checks the bytes needed up to the last index before any is read: 6 indices from position 6
  // need 24 bytes at 16 bits and 48 at 32 bits.
  if ((uint64_t(startIndex) + indexCount) * ib->IndexSize() > ib->Bytes().size()) return D3DERR_INVALIDCALL;
  // Every index used must fall inside the declared range and inside stream 0.
  for (uint64_t i = startIndex; i < startIndex + indexCount; ++i) {
    uint32_t index = ib->Index(i);
    if (index < minVertexIndex || index >= uint64_t(minVertexIndex) + numVertices) return D3DERR_INVALIDCALL;
    // The declared range applies to the raw index and the base is added afterwards, signed because
    // it may be negative. With minimum 4 and 3 vertices, index 5 passes, and base 10 makes it
    // vertex 15, which stream 0 must hold.
    int64_t vertex = int64_t(baseVertexIndex) + index;
    if (vertex < 0 || !StreamHolds(_state.streams[0], uint64_t(vertex), 1)) return D3DERR_INVALIDCALL;
  }
  // With no indices the loop above never looks at the stream, so a missing vertex buffer has to be
  // caught here.
  if (indexCount == 0 && !_state.streams[0].buffer) return D3DERR_INVALIDCALL;
  if (!Recording()) return D3D_OK;
  DrawCall call = NewDrawCall(DrawCall::IndexedPrimitive, type, primitiveCount);
  call.baseVertexIndex = baseVertexIndex;
  call.minVertexIndex = minVertexIndex;
  call.numVertices = numVertices;
  call.startIndex = startIndex;
  _draws.push_back(std::move(call));
  VertexSource source = StreamSource(_state.streams[0]);
  // The base vertex goes in as the first vertex, while the start index is already worked into the
  // index pointer on the next line.
  source.first = baseVertexIndex;
  source.indices = ib->Bytes().data() + size_t(startIndex) * ib->IndexSize();
  source.indexSize = ib->IndexSize();
  DrawPixels(type, primitiveCount, source);
  return D3D_OK;
}

HRESULT SoftwareDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                        UINT stride) {
  if (!ValidType(type) || !vertices || stride == 0) return D3DERR_INVALIDCALL;
  // A user-pointer draw leaves stream 0 unbound.
  SetStreamSource(0, nullptr, 0, 0);
  if (!Recording()) return D3D_OK;
  // Made after stream 0 is unbound, so the entry names no vertex buffer and its stride has to be
  // filled in from the argument.
  DrawCall call = NewDrawCall(DrawCall::PrimitiveUP, type, primitiveCount);
  call.stride = stride;
  const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
  call.vertexBytes.assign(bytes, bytes + size_t(VertexCountOf(type, primitiveCount)) * stride);
  VertexSource source;
  // The source points at the caller's memory, not at the logged copy, because the log entry is
  // moved away before the pixels are drawn. The byte count must be read before that move.
  source.vertices = bytes;
  source.vertexBytes = call.vertexBytes.size();
  source.stride = stride;
  _draws.push_back(std::move(call));
  DrawPixels(type, primitiveCount, source);
  return D3D_OK;
}

HRESULT SoftwareDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                               UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                               const void* vertices, UINT stride) {
  if (!ValidType(type) || !indices || !vertices || stride == 0) return D3DERR_INVALIDCALL;
  if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  size_t indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
  size_t indexCount = VertexCountOf(type, primitiveCount);
  const uint8_t* ibytes = static_cast<const uint8_t*>(indices);
  // The indices are checked before anything is unbound, so a refused draw leaves the bindings as
  // they were.
  for (size_t i = 0; i < indexCount; ++i) {
    // Starts at zero because a 16-bit index fills only the low two bytes on a little-endian
    // machine.
    uint32_t index = 0;
    std::memcpy(&index, ibytes + i * indexSize, indexSize);
    if (index < minVertexIndex || index >= uint64_t(minVertexIndex) + numVertices) return D3DERR_INVALIDCALL;
  }
  // A user-pointer draw leaves stream 0 and the indices unbound.
  SetStreamSource(0, nullptr, 0, 0);
  SetIndices(nullptr);
  if (!Recording()) return D3D_OK;
  DrawCall call = NewDrawCall(DrawCall::IndexedPrimitiveUP, type, primitiveCount);
  call.stride = stride;
  call.minVertexIndex = minVertexIndex;
  call.numVertices = numVertices;
  const uint8_t* vbytes = static_cast<const uint8_t*>(vertices);
  // Indices count from the start of the caller's vertices, so the copy begins at vertex 0, not at
  // the minimum: minimum 4 with 3 vertices and stride 20 copies 140 bytes.
  call.vertexBytes.assign(vbytes, vbytes + (size_t(minVertexIndex) + numVertices) * stride);
  call.indexBytes.assign(ibytes, ibytes + indexCount * indexSize);
  VertexSource source;
  source.vertices = vbytes;
  source.vertexBytes = call.vertexBytes.size();
  source.stride = stride;
  source.indices = ibytes;
  source.indexSize = UINT(indexSize);
  _draws.push_back(std::move(call));
  DrawPixels(type, primitiveCount, source);
  return D3D_OK;
}

void SoftwareDevice::DrawPixels(D3DPRIMITIVETYPE type, UINT primitiveCount, const VertexSource& source) {
  // Without pixel output, or with an empty source, the draw stays in the log only and still counts
  // as a success.
  if (!_pixels || !source.vertices) return;
  TexelView texels;
  auto* texture = dynamic_cast<Texture*>(_state.textures[0]);
  // A texture whose format the rasteriser cannot read is passed as null, the same as having none
  // bound.
  bool textured = texture && texture->Level0(texels);
  // The target borrows the device's colour and depth buffers for this call. Both have to match the
  // current width and height, which is why Reset enables the pixels again after a change of size.
  PixelTarget target = {_backBuffer.data(), _depthBuffer.data(), _width, _height};
  Rasterise(_state, textured ? &texels : nullptr, target, type, primitiveCount, source);
}

}  // namespace d3d9
