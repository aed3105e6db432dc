// D3DX meshes held in the software device's buffers, and the sphere and cylinder shapes.
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>
#include "d3d9software.h"
#include "d3dx9.h"
#include "fvf.h"

// Generates sphere and cylinder meshes and wraps them in reference-counted objects that draw
// through the device. Each shape function checks its arguments, fills a vertex list and a 16-bit
// index list, and passes both to BuildMesh, which copies them into managed buffers and hands those
// to a Mesh. The index code relies on vertex order: a ring is a run of consecutive vertices, one
// per slice, so adding or moving vertices means changing the index arithmetic too. Face adjacency
// is worked out from the indices only when the caller asks for it.
UINT D3DXGetFVFVertexSize(DWORD fvf) { return d3d9::FvfLayout(fvf).size; }

namespace {

// Zero-filled bytes behind a COM-style count that starts at 1 for the creator. The count is a
// plain integer, so references must not be changed from several threads at once.
class MemoryBuffer final : public ID3DXBuffer {
 public:
  explicit MemoryBuffer(DWORD size) : _bytes(size, 0) {}
  ULONG AddRef() override { return ++_refs; }
  ULONG Release() override {
    // Kept in a local because _refs no longer exists after delete this.
    ULONG left = --_refs;
    if (left == 0) delete this;
    return left;
  }
  // data() on an empty vector may be null or not, so a zero-size buffer is given a definite null.
  void* GetBufferPointer() override { return _bytes.empty() ? nullptr : _bytes.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(_bytes.size()); }

 private:
  // Private, so the object can be neither placed on the stack nor deleted from outside; Release is
  // the way to destroy it.
  virtual ~MemoryBuffer() = default;
  std::vector<uint8_t> _bytes;
  ULONG _refs = 1;
};

// A mesh holds a reference on its device, as its buffers are drawn through it.
class Mesh final : public ID3DXMesh {
 public:
  // Takes over the caller's references to vb and ib without adding any, but adds its own to the
  // device. Every face starts with attribute 0, so DrawSubset(0) draws the whole mesh until the
  // attributes are edited.
  Mesh(IDirect3DDevice9* device, IDirect3DVertexBuffer9* vb, IDirect3DIndexBuffer9* ib, DWORD faces,
       DWORD vertices, DWORD fvf)
      : _device(device), _vb(vb), _ib(ib), _faces(faces), _vertices(vertices), _fvf(fvf),
        _attributes(faces, 0) {
    _device->AddRef();
  }
  ULONG AddRef() override { return ++_refs; }
  ULONG Release() override {
    ULONG left = --_refs;
    if (left == 0) delete this;
    return left;
  }
  // Scans the attribute list for runs. Attributes 0, 0, 1, 0 with subset 0 give two draws: two
  // faces from index 0, then one face from index 9. The fewer the runs, the fewer the draw calls.
  HRESULT DrawSubset(DWORD attribute) override {
    bool bound = false;
    DWORD f = 0;
    while (f < _faces) {
      if (_attributes[f] != attribute) {
        ++f;
        continue;
      }
      // One draw per run of consecutive faces with this attribute.
      DWORD first = f;
      while (f < _faces && _attributes[f] == attribute) ++f;
      // Binding waits for the first matching face, so a subset without faces leaves the device's
      // stream, index and FVF settings unchanged.
      if (!bound) {
        _device->SetFVF(_fvf);
        _device->SetStreamSource(0, _vb, 0, D3DXGetFVFVertexSize(_fvf));
        _device->SetIndices(_ib);
        bound = true;
      }
      HRESULT hr = _device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, _vertices, first * 3, f - first);
      if (FAILED(hr)) return hr;
    }
    return D3D_OK;
  }
  DWORD GetNumFaces() override { return _faces; }
  DWORD GetNumVertices() override { return _vertices; }
  DWORD GetFVF() override { return _fvf; }
  DWORD GetNumBytesPerVertex() override { return D3DXGetFVFVertexSize(_fvf); }
  DWORD GetOptions() override { return D3DXMESH_MANAGED; }
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and must release it; the two buffer getters work the
    // same way.
    _device->AddRef();
    *device = _device;
    return D3D_OK;
  }
  HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) override {
    if (!buffer) return D3DERR_INVALIDCALL;
    _vb->AddRef();
    *buffer = _vb;
    return D3D_OK;
  }
  HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) override {
    if (!buffer) return D3DERR_INVALIDCALL;
    _ib->AddRef();
    *buffer = _ib;
    return D3D_OK;
  }
  HRESULT LockVertexBuffer(DWORD flags, void** data) override { return _vb->Lock(0, 0, data, flags); }
  HRESULT UnlockVertexBuffer() override { return _vb->Unlock(); }
  HRESULT LockIndexBuffer(DWORD flags, void** data) override { return _ib->Lock(0, 0, data, flags); }
  HRESULT UnlockIndexBuffer() override { return _ib->Unlock(); }
  // Hands out the live array, so edits take effect at once, without waiting for the unlock. The
  // vector is never resized, which keeps the pointer valid for the mesh's lifetime. The counter
  // only pairs locks with unlocks.
  HRESULT LockAttributeBuffer(DWORD, DWORD** data) override {
    if (!data) return D3DERR_INVALIDCALL;
    *data = _attributes.data();
    ++_attributeLocks;
    return D3D_OK;
  }
  HRESULT UnlockAttributeBuffer() override {
    if (_attributeLocks == 0) return D3DERR_INVALIDCALL;
    --_attributeLocks;
    return D3D_OK;
  }

 private:
  virtual ~Mesh() {
    // The buffers go before the device, so the mesh's device reference still stands while they are
    // released.
    _ib->Release();
    _vb->Release();
    _device->Release();
  }
  IDirect3DDevice9* _device;
  IDirect3DVertexBuffer9* _vb;
  IDirect3DIndexBuffer9* _ib;
  DWORD _faces, _vertices, _fvf;
  std::vector<DWORD> _attributes;
  unsigned _attributeLocks = 0;
  ULONG _refs = 1;
};

// Copied byte for byte into the vertex buffer, so the order and size of the fields must match
// D3DFVF_XYZ | D3DFVF_NORMAL in BuildMesh.
struct PositionNormal {
  D3DXVECTOR3 position;
  D3DXVECTOR3 normal;
};

// Three neighbouring faces per face, matched by shared edges; 0xFFFFFFFF where none.
std::vector<DWORD> Adjacency(const std::vector<uint16_t>& indices) {
  size_t faces = indices.size() / 3;
  std::vector<DWORD> result(faces * 3, 0xFFFFFFFFu);
  std::map<std::pair<uint16_t, uint16_t>, DWORD> edgeFace;  // directed edge -> face
  // emplace keeps the first face when a directed edge occurs twice; later ones are ignored.
  for (size_t f = 0; f < faces; ++f)
    for (int e = 0; e < 3; ++e)
      edgeFace.emplace(std::make_pair(indices[f * 3 + e], indices[f * 3 + (e + 1) % 3]), DWORD(f));
  for (size_t f = 0; f < faces; ++f)
    for (int e = 0; e < 3; ++e) {
      // Neighbours with the same winding run along their shared edge in opposite directions, hence
      // the reversed lookup. Faces 0, 1, 2 and 2, 1, 3 share edge 1-2: entry 1 of the first names
      // face 1, and entry 0 of the second names face 0.
      auto it = edgeFace.find(std::make_pair(indices[f * 3 + (e + 1) % 3], indices[f * 3 + e]));
      if (it != edgeFace.end() && it->second != f) result[f * 3 + e] = it->second;
    }
  return result;
}

// On success the caller owns one reference to the mesh and, if requested, one to the adjacency
// buffer. A failed buffer creation returns before either output is written, so the shape functions
// set them to null beforehand.
HRESULT BuildMesh(IDirect3DDevice9* device, const std::vector<PositionNormal>& vertices,
                  const std::vector<uint16_t>& indices, ID3DXMesh** mesh, ID3DXBuffer** adjacency) {
  const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  HRESULT hr = device->CreateVertexBuffer(UINT(vertices.size() * sizeof(PositionNormal)), 0, fvf,
                                          D3DPOOL_MANAGED, &vb, nullptr);
  if (FAILED(hr)) return hr;
  hr = device->CreateIndexBuffer(UINT(indices.size() * sizeof(uint16_t)), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                 &ib, nullptr);
  if (FAILED(hr)) {
    // No Mesh exists yet to own the vertex buffer, so it must be released here.
    vb->Release();
    return hr;
  }
  void* data = nullptr;
  vb->Lock(0, 0, &data, 0);
  std::memcpy(data, vertices.data(), vertices.size() * sizeof(PositionNormal));
  vb->Unlock();
  ib->Lock(0, 0, &data, 0);
  std::memcpy(data, indices.data(), indices.size() * sizeof(uint16_t));
  ib->Unlock();
  if (adjacency) {
    std::vector<DWORD> adj = Adjacency(indices);
    ID3DXBuffer* buffer = new MemoryBuffer(DWORD(adj.size() * sizeof(DWORD)));
    std::memcpy(buffer->GetBufferPointer(), adj.data(), adj.size() * sizeof(DWORD));
    *adjacency = buffer;
  }
  *mesh = new Mesh(device, vb, ib, DWORD(indices.size() / 3), DWORD(vertices.size()), fvf);
  return D3D_OK;
}

// The casts drop high bits without notice, so callers must first limit the vertex count, as both
// shape functions do.
void AddTriangle(std::vector<uint16_t>& indices, size_t a, size_t b, size_t c) {
  indices.push_back(uint16_t(a));
  indices.push_back(uint16_t(b));
  indices.push_back(uint16_t(c));
}

// Faces are wound clockwise seen from outside, the front-face order of the default culling.
void AddBand(std::vector<uint16_t>& indices, size_t upper, size_t lower, UINT slices) {
  for (UINT j = 0; j < slices; ++j) {
    // Joins the last slice to the first: with 4 slices, j = 3 gives k = 0. No duplicate seam
    // vertex is needed.
    UINT k = (j + 1) % slices;
    // Two triangles cover each quad between the rings. Swapping upper and lower would turn the
    // faces inward.
    AddTriangle(indices, upper + j, lower + j, upper + k);
    AddTriangle(indices, upper + k, lower + j, lower + k);
  }
}

const double kPi = 3.14159265358979323846;

}  // namespace

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = new MemoryBuffer(size);
  return D3D_OK;
}

HRESULT D3DXCreateSphere(IDirect3DDevice9* device, float radius, UINT slices, UINT stacks, ID3DXMesh** mesh,
                         ID3DXBuffer** adjacency) {
  // Cleared ahead of the checks, so a rejected call leaves null outputs instead of stale pointers.
  if (mesh) *mesh = nullptr;
  if (adjacency) *adjacency = nullptr;
  // Written as !(radius >= 0) so that NaN is rejected along with negative values.
  if (!device || !mesh || !(radius >= 0.0f) || slices < 2 || stacks < 2) return D3DERR_INVALIDCALL;
  // Counts both poles and stacks - 1 rings, in 64 bits so that large arguments cannot wrap. 256
  // slices and 256 stacks need 65282 vertices and pass; 257 stacks need 65538 and are refused.
  if (uint64_t(slices) * (stacks - 1) + 2 > 0xFFFF) return D3DERR_INVALIDCALL;
  d3d9::SoftwareDevice::Creation creation(d3d9::SoftwareDevice::From(device));
  if (FAILED(creation.Result())) return creation.Result();

  std::vector<PositionNormal> vertices;
  // Vertex 0 is the +z pole, the rings follow from top to bottom, and the -z pole comes last.
  vertices.push_back({D3DXVECTOR3(0, 0, radius), D3DXVECTOR3(0, 0, 1)});
  for (UINT i = 1; i < stacks; ++i) {
    float theta = float(kPi * i / stacks);
    float ringZ = std::cos(theta), ringR = std::sin(theta);
    for (UINT j = 0; j < slices; ++j) {
      float phi = float(2.0 * kPi * j / slices);
      // Already unit length, so it serves as the normal and, scaled by the radius, as the
      // position. Normals therefore stay valid at radius 0.
      D3DXVECTOR3 n(ringR * std::cos(phi), ringR * std::sin(phi), ringZ);
      vertices.push_back({n * radius, n});
    }
  }
  vertices.push_back({D3DXVECTOR3(0, 0, -radius), D3DXVECTOR3(0, 0, -1)});

  std::vector<uint16_t> indices;
  const size_t bottom = vertices.size() - 1;
  for (UINT j = 0; j < slices; ++j) AddTriangle(indices, 0, 1 + j, 1 + (j + 1) % slices);
  // Written as i + 2 < stacks because stacks is unsigned. Two stacks have a single ring and no
  // band, only the two fans.
  for (UINT i = 0; i + 2 < stacks; ++i) AddBand(indices, 1 + size_t(i) * slices, 1 + size_t(i + 1) * slices, slices);
  // First vertex of the lowest ring. With 4 slices and 3 stacks the rings start at 1 and 5, and
  // the bottom pole is 9.
  const size_t last = 1 + size_t(stacks - 2) * slices;
  // The ring order is reversed from the top fan, because this one is seen from below.
  for (UINT j = 0; j < slices; ++j) AddTriangle(indices, bottom, last + (j + 1) % slices, last + j);
  return BuildMesh(device, vertices, indices, mesh, adjacency);
}

HRESULT D3DXCreateCylinder(IDirect3DDevice9* device, float radius1, float radius2, float length, UINT slices,
                           UINT stacks, ID3DXMesh** mesh, ID3DXBuffer** adjacency) {
  if (mesh) *mesh = nullptr;
  if (adjacency) *adjacency = nullptr;
  if (!device || !mesh || !(radius1 >= 0.0f) || !(radius2 >= 0.0f) || !(length >= 0.0f) || slices < 2 ||
      stacks < 1)
    return D3DERR_INVALIDCALL;
  // The sides take stacks + 1 rings, and each cap takes a centre and a ring, which adds up to
  // slices * (stacks + 3) + 2.
  if (uint64_t(slices) * (stacks + 3) + 2 > 0xFFFF) return D3DERR_INVALIDCALL;
  d3d9::SoftwareDevice::Creation creation(d3d9::SoftwareDevice::From(device));
  if (FAILED(creation.Result())) return creation.Result();

  const float half = length / 2.0f;
  // The side normal leans toward the narrow end of a cone.
  const float slope = length > 0.0f ? (radius1 - radius2) / length : 0.0f;
  std::vector<PositionNormal> vertices;
  std::vector<uint16_t> indices;
  std::vector<float> cosPhi(slices), sinPhi(slices);
  for (UINT j = 0; j < slices; ++j) {
    // Computed once per slice and reused by the side rings and both caps.
    cosPhi[j] = float(std::cos(2.0 * kPi * j / slices));
    sinPhi[j] = float(std::sin(2.0 * kPi * j / slices));
  }

  // Side rings from z = -half up to z = +half.
  for (UINT k = 0; k <= stacks; ++k) {
    float t = float(k) / float(stacks);
    float z = -half + length * t;
    float r = radius1 + (radius2 - radius1) * t;
    for (UINT j = 0; j < slices; ++j) {
      // radius1 is the radius at -z. With radii 2 and 1 and length 2 the slope is 0.5, tilting the
      // normal toward +z, the narrow end. The z part makes the vector longer than 1, hence the
      // normalising.
      D3DXVECTOR3 n(cosPhi[j], sinPhi[j], slope);
      D3DXVec3Normalize(&n, &n);
      vertices.push_back({D3DXVECTOR3(r * cosPhi[j], r * sinPhi[j], z), n});
    }
  }
  // z rises with k, so ring k + 1 is the upper one, the reverse of the sphere's rings.
  for (UINT k = 0; k < stacks; ++k) AddBand(indices, size_t(k + 1) * slices, size_t(k) * slices, slices);

  // Caps, each with its own centre and ring so their normals face along the axis.
  size_t centre = vertices.size();
  // Adjacency compares vertex indices, not positions, so these separate rim vertices mean cap and
  // side faces are not reported as neighbours.
  vertices.push_back({D3DXVECTOR3(0, 0, -half), D3DXVECTOR3(0, 0, -1)});
  for (UINT j = 0; j < slices; ++j)
    vertices.push_back({D3DXVECTOR3(radius1 * cosPhi[j], radius1 * sinPhi[j], -half), D3DXVECTOR3(0, 0, -1)});
  for (UINT j = 0; j < slices; ++j) AddTriangle(indices, centre, centre + 1 + (j + 1) % slices, centre + 1 + j);

  centre = vertices.size();
  vertices.push_back({D3DXVECTOR3(0, 0, half), D3DXVECTOR3(0, 0, 1)});
  for (UINT j = 0; j < slices; ++j)
    vertices.push_back({D3DXVECTOR3(radius2 * cosPhi[j], radius2 * sinPhi[j], half), D3DXVECTOR3(0, 0, 1)});
  // Wound opposite to the lower cap, because this one faces +z.
  for (UINT j = 0; j < slices; ++j) AddTriangle(indices, centre, centre + 1 + j, centre + 1 + (j + 1) % slices);
  return BuildMesh(device, vertices, indices, mesh, adjacency);
}
