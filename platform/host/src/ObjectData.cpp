// The host's object-data channel: the mesh arrays, the Direct3D buffers built from them on the
// scene's device, and drawing them.
#include <cstring>
#include <exception>

#include "BuiltinChannels.h"
#include "Engine.h"

namespace {

const D3DXVECTOR3 kZero3(0, 0, 0);
const D3DXVECTOR2 kZero2(0, 0);
const D3DCOLOR kWhite = 0xFFFFFFFFu;
// Three floats each for position and normal, four bytes of colour and two floats per texture set:
// 12 + 12 + 4 + 8 + 8 = 44. Set 2 adds 8. CopyToBuffers must write exactly this layout, and Fvf
// must describe it.
constexpr UINT kRecordSize = 44;     // position, normal, colour, texture sets 0 and 1
constexpr UINT kRecordSizeSet2 = 52;  // and set 2

// Turns an element count (indices when there is an index buffer, vertices otherwise) into the
// primitive count Direct3D expects. Leftover elements are ignored: 8 elements make 2 listed
// triangles, but 6 in a strip or fan. Zero tells the caller to draw nothing.
UINT PrimitiveCount(int type, int elements) {
  if (elements <= 0) return 0;
  UINT n = static_cast<UINT>(elements);
  switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return n / 2;
    case D3DPT_LINESTRIP: return n - 1;
    case D3DPT_TRIANGLELIST: return n / 3;
    // The test for 3 comes before the subtraction because n is unsigned: 1 - 2 would wrap to a
    // huge count.
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n >= 3 ? n - 2 : 0;
    default: return 0;
  }
}

uint8_t* PutFloat(uint8_t* out, float value) {
  std::memcpy(out, &value, 4);
  return out + 4;
}

// Reads one entry of an optional array, or the fill value when the array is not in use. The index
// is not checked here, so callers compare it with the count first. The result is a reference, so
// it must not be kept across a resize.
template <class T>
const T& At(const std::vector<T>& values, bool used, int index, const T& fill) {
  return used ? values[static_cast<size_t>(index)] : fill;
}

}  // namespace

Daz_DX8_ObjectDataChannel::Daz_DX8_ObjectDataChannel() {
  SetChannelInterfaceType(BuiltinChannelType(HostTypes::ObjectData));
  D3DXMatrixIdentity(&_world);
  SetTimeStamp();
}

Daz_DX8_ObjectDataChannel::Daz_DX8_ObjectDataChannel(const Daz_DX8_ObjectDataChannel& other)
    : Daz_DX8_D3DDeviceUse(other) {
  CopyGeometry(other);
}

Daz_DX8_ObjectDataChannel& Daz_DX8_ObjectDataChannel::operator=(const Daz_DX8_ObjectDataChannel& other) {
  if (this == &other) return *this;
  Daz_DX8_D3DDeviceUse::operator=(other);
  // The old buffers were sized for the old geometry. They go before the counts change and are
  // rebuilt on demand.
  DropBuffers();
  CopyGeometry(other);
  return *this;
}

// Everything but the buffers, which belong to one channel each, and the call counts.
void Daz_DX8_ObjectDataChannel::CopyGeometry(const Daz_DX8_ObjectDataChannel& other) {
  _vertexCount = other._vertexCount;
  _indexCount = other._indexCount;
  _positions = other._positions;
  _normals = other._normals;
  _colours = other._colours;
  for (int s = 0; s < 3; ++s) _texCoords[s] = other._texCoords[s];
  _indices16 = other._indices16;
  _indices32 = other._indices32;
  _shortIndices = other._shortIndices;
  _polygonType = other._polygonType;
  _world = other._world;
  _buffersWanted = other._buffersWanted;
}

Daz_DX8_ObjectDataChannel::~Daz_DX8_ObjectDataChannel() { DropBuffers(); }

void Daz_DX8_ObjectDataChannel::CallChannel() { StreamVertexData(); }

bool Daz_DX8_ObjectDataChannel::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  bool loaded = Daz_DX8_D3DDeviceUse::LoadChannel(loader, group);
  SetTimeStamp();
  return loaded;
}

// Default-pool buffers must be released before a Direct3D 9 device can be reset. The arrays stay
// in memory, so EnsureBuffers can rebuild the buffers afterwards.
void Daz_DX8_ObjectDataChannel::InvalidateDeviceObjects() { DropBuffers(); }
void Daz_DX8_ObjectDataChannel::InvalidateDirectGraphics() { DropBuffers(); }

// ---- Geometry ----

void Daz_DX8_ObjectDataChannel::Release() {
  // Returns the mesh to empty but keeps the polygon type, index width, world matrix and the wish
  // for buffers. With both counts at zero, SetEntry refuses every write until a count is set
  // again.
  DropBuffers();
  _vertexCount = 0;
  _indexCount = 0;
  _positions = {};
  _normals = {};
  _colours = {};
  for (auto& set : _texCoords) set = {};
  _indices16 = {};
  _indices32 = {};
  SetTimeStamp();
}

// Resizes the vertex arrays in use to one common length, which the readers rely on when they check
// an index against _vertexCount alone. Existing entries are kept up to the new count, and added
// ones get the default value. Arrays not yet in use are allocated by SetEntry on their first
// write.
void Daz_DX8_ObjectDataChannel::SetVertexCount(int count) {
  if (count < 0) return;
  const size_t n = static_cast<size_t>(count);
  // Every allocation first, so a failed one leaves the arrays as they were.
  try {
    if (_positions.used) _positions.values.reserve(n);
    if (_normals.used) _normals.values.reserve(n);
    if (_colours.used) _colours.values.reserve(n);
    for (auto& set : _texCoords)
      if (set.used) set.values.reserve(n);
  } catch (const std::exception&) {
    return;
  }
  // The capacity was reserved above, so these resizes do not allocate and the arrays cannot end up
  // with different lengths halfway through.
  if (_positions.used) _positions.values.resize(n, kZero3);
  if (_normals.used) _normals.values.resize(n, kZero3);
  if (_colours.used) _colours.values.resize(n, kWhite);
  for (auto& set : _texCoords)
    if (set.used) set.values.resize(n, kZero2);
  _vertexCount = count;
  // The buffers still have the old size, and copying a larger array into them would overrun them.
  DropBuffers();
  SetTimeStamp();
}

// Same contract as SetVertexCount, for the index array in use. New entries are 0, so they refer to
// the first vertex until they are set.
void Daz_DX8_ObjectDataChannel::SetIndexCount(int count) {
  if (count < 0) return;
  const size_t n = static_cast<size_t>(count);
  try {
    if (_indices16.used) _indices16.values.resize(n, 0);
    if (_indices32.used) _indices32.values.resize(n, 0);
  } catch (const std::exception&) {
    return;
  }
  _indexCount = count;
  DropBuffers();
  SetTimeStamp();
}

// Common path of the per-entry setters. An array comes into use only through a write to index 0,
// which allocates all count entries with the fill value; after that, any index in range may be
// written. With a count of 4, writing index 2 first fails, while writing 0 and then 2 works and
// leaves 1 and 3 at the fill. The buffers are not touched: UpdateData carries the change over.
template <class T>
bool Daz_DX8_ObjectDataChannel::SetEntry(Column<T>& column, int count, int index, const T& value,
                                         const T& fill) {
  if (index < 0 || index >= count) return false;
  if (!column.used) {
    if (index != 0) return false;
    try {
      column.values.assign(static_cast<size_t>(count), fill);
    } catch (const std::exception&) {
      return false;
    }
    // Set only after the allocation succeeded, because the readers index the array whenever this
    // flag is on.
    column.used = true;
  }
  column.values[static_cast<size_t>(index)] = value;
  SetTimeStamp();
  return true;
}

bool Daz_DX8_ObjectDataChannel::SetIndex(DWORD vertex, int position) {
  // The current width picks the array. In 16-bit mode only the low 16 bits are kept, so vertex
  // 65537 is stored as 1.
  if (_shortIndices)
    return SetEntry(_indices16, _indexCount, position, static_cast<uint16_t>(vertex & 0xFFFFu), uint16_t(0));
  return SetEntry(_indices32, _indexCount, position, static_cast<uint32_t>(vertex), uint32_t(0));
}

bool Daz_DX8_ObjectDataChannel::SetVertexPosition(D3DXVECTOR3 position, int index) {
  return SetEntry(_positions, _vertexCount, index, position, kZero3);
}

bool Daz_DX8_ObjectDataChannel::SetVertexNormal(D3DXVECTOR3 normal, int index) {
  return SetEntry(_normals, _vertexCount, index, normal, kZero3);
}

bool Daz_DX8_ObjectDataChannel::SetVertexTUCoord(int set, D3DXVECTOR2 uv, int index) {
  if (set < 0 || set > 2) return false;
  return SetEntry(_texCoords[set], _vertexCount, index, uv, kZero2);
}

bool Daz_DX8_ObjectDataChannel::SetVertexColor(DWORD colour, int index) {
  return SetEntry(_colours, _vertexCount, index, static_cast<D3DCOLOR>(colour), kWhite);
}

void Daz_DX8_ObjectDataChannel::SetPolygonType(int type) {
  // Direct3D numbers the primitive types consecutively from point list to triangle fan, so a range
  // check is enough. The type matters only at draw time, and the buffers can stay.
  if (type < int(D3DPT_POINTLIST) || type > int(D3DPT_TRIANGLEFAN)) return;
  _polygonType = type;
  SetTimeStamp();
}

// Switches the index width and converts the indices already stored. Going to 32 bits keeps every
// value; going to 16 bits keeps the low half, so 0x12345 becomes 0x2345. Without stored indices
// only the flag changes, and it decides which array SetIndex will start.
void Daz_DX8_ObjectDataChannel::SetShortIndices(bool sixteenBit) {
  if (sixteenBit == _shortIndices) return;
  bool converted = false;
  try {
    if (sixteenBit && _indices32.used) {
      _indices16.values.assign(_indices32.values.size(), 0);
      for (size_t i = 0; i < _indices32.values.size(); ++i)
        _indices16.values[i] = static_cast<uint16_t>(_indices32.values[i] & 0xFFFFu);
      converted = true;
    } else if (!sixteenBit && _indices16.used) {
      _indices32.values.assign(_indices16.values.begin(), _indices16.values.end());
      converted = true;
    }
  } catch (const std::exception&) {
    // The source array and the width flag have not been touched yet, so the channel goes on with
    // its old indices.
    return;
  }
  // The two used flags swap only after the copy is complete. This leaves one index array in use,
  // as the readers and BuildBuffers test the 16-bit one first.
  if (converted) {
    if (sixteenBit) {
      _indices16.used = true;
      _indices32 = {};
    } else {
      _indices32.used = true;
      _indices16 = {};
    }
  }
  _shortIndices = sixteenBit;
  DropBuffers();  // the index buffer has the array's width
  if (converted) SetTimeStamp();
}

void Daz_DX8_ObjectDataChannel::SetWorldMatrix(D3DXMATRIX world) { _world = world; }

// What the host offers and nothing here uses.
void Daz_DX8_ObjectDataChannel::ReleaseVertexData() {}
void Daz_DX8_ObjectDataChannel::StreamTextureMatrices() {}
void Daz_DX8_ObjectDataChannel::MapTexture(int) {}
void Daz_DX8_ObjectDataChannel::MakeSphereTexture() {}
void Daz_DX8_ObjectDataChannel::MakeCylinderTexture() {}
void Daz_DX8_ObjectDataChannel::CubicTexture() {}
void Daz_DX8_ObjectDataChannel::PlanarTexture() {}
void Daz_DX8_ObjectDataChannel::MakeObjectSizeBoundrys() {}
void Daz_DX8_ObjectDataChannel::NormalizeTexture() {}
void Daz_DX8_ObjectDataChannel::RemapTexture() {}
void Daz_DX8_ObjectDataChannel::CalculateTextureCoords() {}
void Daz_DX8_ObjectDataChannel::SetTUVOffSet(VertTUVOffset) {}
void Daz_DX8_ObjectDataChannel::CalculateBoundingBox() {}  // the bounds are measured when read
void Daz_DX8_ObjectDataChannel::DoCustomPreRenderStates() {}
void Daz_DX8_ObjectDataChannel::RenderForShader() {}
void Daz_DX8_ObjectDataChannel::SetDisableObjectClipping(bool) {}
bool Daz_DX8_ObjectDataChannel::GetIfObjectIsVisible() { return false; }
bool Daz_DX8_ObjectDataChannel::SetDataToStream() { return false; }
int Daz_DX8_ObjectDataChannel::GetTextureMapping() { return 0; }
VertTUVOffset Daz_DX8_ObjectDataChannel::GetTUVOffSet() { return VertTUVOffset(); }

// ---- Reading ----

bool Daz_DX8_ObjectDataChannel::GetVertexPositionUse() { return _positions.used; }
bool Daz_DX8_ObjectDataChannel::GetVertexNormalUse() { return _normals.used; }
bool Daz_DX8_ObjectDataChannel::GetVertexTUUse(int set) { return set >= 0 && set <= 2 && _texCoords[set].used; }
bool Daz_DX8_ObjectDataChannel::GetVertexColorUse() { return _colours.used; }
int Daz_DX8_ObjectDataChannel::GetVertexCount() { return _vertexCount; }
int Daz_DX8_ObjectDataChannel::GetIndexCount() { return _indexCount; }
int Daz_DX8_ObjectDataChannel::GetPolygonType() { return _polygonType; }
D3DXMATRIX Daz_DX8_ObjectDataChannel::GetWorldMatrix() { return _world; }

DWORD Daz_DX8_ObjectDataChannel::GetIndexes(DWORD position) {
  // The unsigned comparison also turns away a negative position passed by a caller, since it
  // arrives as a very large DWORD.
  if (position >= static_cast<DWORD>(_indexCount)) return 0;
  if (_indices16.used) return _indices16.values[position];
  if (_indices32.used) return _indices32.values[position];
  return 0;
}

DWORD Daz_DX8_ObjectDataChannel::GetVertexColor(DWORD index) {
  // An index out of range gives 0, but a vertex in range without a colour array gives white, the
  // same colour CopyToBuffers writes for it.
  if (index >= static_cast<DWORD>(_vertexCount)) return 0;
  return At(_colours.values, _colours.used, static_cast<int>(index), kWhite);
}

D3DXVECTOR3 Daz_DX8_ObjectDataChannel::GetVertexPosition(DWORD index) {
  if (index >= static_cast<DWORD>(_vertexCount)) return kZero3;
  return At(_positions.values, _positions.used, static_cast<int>(index), kZero3);
}

D3DXVECTOR3 Daz_DX8_ObjectDataChannel::GetVertexNormals(DWORD index) {
  if (index >= static_cast<DWORD>(_vertexCount)) return kZero3;
  return At(_normals.values, _normals.used, static_cast<int>(index), kZero3);
}

D3DXVECTOR2 Daz_DX8_ObjectDataChannel::GetVertexTUV(int set, DWORD index) {
  if (set < 0 || set > 2 || index >= static_cast<DWORD>(_vertexCount)) return kZero2;
  return At(_texCoords[set].values, _texCoords[set].used, static_cast<int>(index), kZero2);
}

// Scans all positions on each call, so the result follows writes made through GetPositions, at a
// cost that grows with the vertex count. A mesh without positions gives the zero vector.
D3DXVECTOR3 Daz_DX8_ObjectDataChannel::GetBoundingBoxMin() {
  if (!_positions.used || _vertexCount == 0) return kZero3;
  // Starts from the first vertex rather than zero: for x values 5 and 8 the minimum must be 5, not
  // 0.
  D3DXVECTOR3 low = _positions.values[0];
  for (const D3DXVECTOR3& p : _positions.values) {
    if (p.x < low.x) low.x = p.x;
    if (p.y < low.y) low.y = p.y;
    if (p.z < low.z) low.z = p.z;
  }
  return low;
}

D3DXVECTOR3 Daz_DX8_ObjectDataChannel::GetBoundingBoxMax() {
  if (!_positions.used || _vertexCount == 0) return kZero3;
  D3DXVECTOR3 high = _positions.values[0];
  for (const D3DXVECTOR3& p : _positions.values) {
    if (p.x > high.x) high.x = p.x;
    if (p.y > high.y) high.y = p.y;
    if (p.z > high.z) high.z = p.z;
  }
  return high;
}

UINT Daz_DX8_ObjectDataChannel::Stride() const { return _texCoords[2].used ? kRecordSizeSet2 : kRecordSize; }

// Normal and diffuse colour are declared even when their arrays are unused, because CopyToBuffers
// fills in defaults. Only texture set 2 changes the format, and Stride tests the same flag to stay
// in step.
DWORD Daz_DX8_ObjectDataChannel::Fvf() const {
  return D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | (_texCoords[2].used ? D3DFVF_TEX3 : D3DFVF_TEX2);
}

DWORD Daz_DX8_ObjectDataChannel::GetFVFlags() { return Fvf(); }
int Daz_DX8_ObjectDataChannel::GetVertexSize() { return static_cast<int>(Stride()); }

// Hands out the live array, or null when it is unused or empty. The pointer is good until the
// array is resized or released. Writes through it change neither the time stamp nor the buffers,
// so UpdateData must follow for them to be drawn.
D3DXVECTOR3* Daz_DX8_ObjectDataChannel::GetPositions() {
  return _positions.used && _vertexCount > 0 ? _positions.values.data() : nullptr;
}
D3DXVECTOR3* Daz_DX8_ObjectDataChannel::GetNormals() {
  return _normals.used && _vertexCount > 0 ? _normals.values.data() : nullptr;
}
D3DCOLOR* Daz_DX8_ObjectDataChannel::GetColours() {
  return _colours.used && _vertexCount > 0 ? _colours.values.data() : nullptr;
}
D3DXVECTOR2* Daz_DX8_ObjectDataChannel::GetTexCoords(int set) {
  if (set < 0 || set > 2 || !_texCoords[set].used || _vertexCount == 0) return nullptr;
  return _texCoords[set].values.data();
}
uint16_t* Daz_DX8_ObjectDataChannel::GetIndices16() {
  return _indices16.used && _indexCount > 0 ? _indices16.values.data() : nullptr;
}
uint32_t* Daz_DX8_ObjectDataChannel::GetIndices32() {
  return _indices32.used && _indexCount > 0 ? _indices32.values.data() : nullptr;
}

// ---- Buffers and drawing ----

bool Daz_DX8_ObjectDataChannel::CreateVertexBuffer() {
  // Set before building, so that a failure, for instance on a lost device, is tried again by
  // EnsureBuffers the next time a buffer is needed.
  _buffersWanted = true;
  DropBuffers();
  return BuildBuffers();
}

// Creates both buffers or neither, then fills them. The members are overwritten without being
// released, so the caller must have dropped the old buffers first.
bool Daz_DX8_ObjectDataChannel::BuildBuffers() {
  IDirect3DDevice9* device = GetEngine() ? GetEngine()->GetD3DDevice() : nullptr;
  // Nothing is built on a lost device: its reset needs every default-pool object gone.
  if (!device || _vertexCount <= 0 || device->TestCooperativeLevel() != D3D_OK) return false;
  // Computed in 64 bits because Direct3D takes a 32-bit size: 100,000,000 vertices of 44 bytes are
  // 4,400,000,000 bytes, which would wrap to a much smaller buffer.
  const uint64_t vertexBytes = uint64_t(_vertexCount) * Stride();
  if (vertexBytes > 0xFFFFFFFFu) return false;
  IDirect3DVertexBuffer9* vertices = nullptr;
  if (FAILED(device->CreateVertexBuffer(static_cast<UINT>(vertexBytes), 0, Fvf(), D3DPOOL_DEFAULT, &vertices,
                                        nullptr)) ||
      !vertices)
    return false;
  IDirect3DIndexBuffer9* indices = nullptr;
  // Without indices the index buffer stays null, and StreamVertexData takes that as the sign to
  // draw the vertices in order.
  if ((_indices16.used || _indices32.used) && _indexCount > 0) {
    const uint64_t indexBytes = uint64_t(_indexCount) * (_indices16.used ? 2 : 4);
    if (indexBytes > 0xFFFFFFFFu ||
        FAILED(device->CreateIndexBuffer(static_cast<UINT>(indexBytes), 0,
                                         _indices16.used ? D3DFMT_INDEX16 : D3DFMT_INDEX32, D3DPOOL_DEFAULT,
                                         &indices, nullptr)) ||
        !indices) {
      // The vertex buffer is not yet held by a member, so DropBuffers could not release it later.
      vertices->Release();
      return false;
    }
  }
  _vertexBuffer = vertices;
  _indexBuffer = indices;
  CopyToBuffers();
  return true;
}

void Daz_DX8_ObjectDataChannel::EnsureBuffers() {
  // Does nothing until CreateVertexBuffer has been called once; from then on, dropped buffers come
  // back on their next use.
  if (!_vertexBuffer && _buffersWanted) BuildBuffers();
}

void Daz_DX8_ObjectDataChannel::DropBuffers() {
  if (_vertexBuffer) _vertexBuffer->Release();
  if (_indexBuffer) _indexBuffer->Release();
  _vertexBuffer = nullptr;
  _indexBuffer = nullptr;
}

// Interleaves the separate arrays into one record per vertex: position, normal, colour, then two
// or three texture sets. Unused arrays contribute their defaults. A missing buffer or a failed
// lock skips that buffer without reporting it.
void Daz_DX8_ObjectDataChannel::CopyToBuffers() {
  void* data = nullptr;
  if (_vertexBuffer && SUCCEEDED(_vertexBuffer->Lock(0, 0, &data, 0)) && data) {
    const bool set2 = _texCoords[2].used;
    auto* out = static_cast<uint8_t*>(data);
    for (int v = 0; v < _vertexCount; ++v) {
      const D3DXVECTOR3& p = At(_positions.values, _positions.used, v, kZero3);
      const D3DXVECTOR3& n = At(_normals.values, _normals.used, v, kZero3);
      D3DCOLOR colour = At(_colours.values, _colours.used, v, kWhite);
      // The innermost call runs first, so the order in memory is x, y, z.
      out = PutFloat(PutFloat(PutFloat(out, p.x), p.y), p.z);
      out = PutFloat(PutFloat(PutFloat(out, n.x), n.y), n.z);
      std::memcpy(out, &colour, 4);
      out += 4;
      for (int s = 0; s < (set2 ? 3 : 2); ++s) {
        const D3DXVECTOR2& uv = At(_texCoords[s].values, _texCoords[s].used, v, kZero2);
        out = PutFloat(PutFloat(out, uv.x), uv.y);
      }
    }
    _vertexBuffer->Unlock();
  }
  data = nullptr;
  if (_indexBuffer && SUCCEEDED(_indexBuffer->Lock(0, 0, &data, 0)) && data) {
    if (_indices16.used)
      std::memcpy(data, _indices16.values.data(), _indices16.values.size() * 2);
    else if (_indices32.used)
      std::memcpy(data, _indices32.values.data(), _indices32.values.size() * 4);
    _indexBuffer->Unlock();
  }
}

// Pushes edited arrays into the existing buffers. When there are none, nothing is built here,
// since a later build copies the current arrays anyway.
void Daz_DX8_ObjectDataChannel::UpdateData() {
  ++_updateCalls;
  CopyToBuffers();
}

IDirect3DVertexBuffer9* Daz_DX8_ObjectDataChannel::GetVertexBuffer() {
  EnsureBuffers();
  return _vertexBuffer;
}

IDirect3DIndexBuffer9* Daz_DX8_ObjectDataChannel::GetIndexBuffer() {
  EnsureBuffers();
  return _indexBuffer;
}

// Draws the mesh with its own world matrix, building the buffers first if they were asked for and
// are gone. The call is counted even when it ends early for lack of a device, a buffer or a whole
// primitive. The states it sets stay on the device afterwards.
void Daz_DX8_ObjectDataChannel::StreamVertexData() {
  ++_streamCalls;
  IDirect3DDevice9* device = GetEngine() ? GetEngine()->GetD3DDevice() : nullptr;
  if (!device) return;
  EnsureBuffers();
  if (!_vertexBuffer) return;
  const UINT primitives = PrimitiveCount(_polygonType, _indexBuffer ? _indexCount : _vertexCount);
  if (primitives == 0) return;
  const auto type = static_cast<D3DPRIMITIVETYPE>(_polygonType);
  device->SetTransform(D3DTS_WORLD, &_world);
  device->SetFVF(Fvf());
  device->SetStreamSource(0, _vertexBuffer, 0, Stride());
  // Without real normals the records hold zero vectors, which would light the mesh wrongly, so the
  // vertex colours are used unlit.
  device->SetRenderState(D3DRS_LIGHTING, _normals.used ? TRUE : FALSE);
  if (_indexBuffer) {
    device->SetIndices(_indexBuffer);
    // The vertex range covers the whole buffer, from 0 to _vertexCount, so the indices need no
    // scan for their lowest and highest value.
    device->DrawIndexedPrimitive(type, 0, 0, static_cast<UINT>(_vertexCount), 0, primitives);
  } else {
    device->DrawPrimitive(type, 0, primitives);
  }
}
