/*
 * Provides two channel classes. The texture channel holds one counted reference to a Direct3D
 * texture and releases it through SetTexture. The collision channel reads triangles from its mesh
 * child into a cached list in mesh space, which every query first brings up to date through
 * Refresh. Sphere tests bring the centre into mesh space with the inverse placement, while ray
 * queries move each triangle into world space.
 */
#include "DeviceChannels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "Engine.h"
#include "d3dx9math.h"
#include "d3dx9tex.h"

namespace HostTypes {
const GUID Texture = {0xBC052C38, 0x2D5D, 0x4F0C, {0xA0, 0xCA, 0x65, 0x4D, 0x0A, 0xFC, 0x58, 0x4A}};
const GUID CollisionObject = {0x8C3D0983, 0xCC73, 0x4830, {0xAB, 0x5A, 0x9D, 0x40, 0xD9, 0xFD, 0x6E, 0x1D}};
}  // namespace HostTypes

// ---- Texture ------------------------------------------------------------------------------

Daz_DX8_Texture::Daz_DX8_Texture() { SetChannelInterfaceType(BuiltinChannelType(HostTypes::Texture)); }

Daz_DX8_Texture::Daz_DX8_Texture(const Daz_DX8_Texture& other) : Daz_DX8_D3DDeviceUse(other), _texture(other._texture) {
  // The copy shares the same Direct3D texture, so it needs its own reference to balance the
  // Release in its destructor.
  if (_texture) _texture->AddRef();
}

Daz_DX8_Texture& Daz_DX8_Texture::operator=(const Daz_DX8_Texture& other) {
  if (this != &other) {
    Daz_DX8_D3DDeviceUse::operator=(other);
    SetTexture(other._texture);
  }
  return *this;
}

Daz_DX8_Texture::~Daz_DX8_Texture() { SetTexture(nullptr); }

IDirect3DTexture9* Daz_DX8_Texture::GetTexture() { return _texture; }

void Daz_DX8_Texture::SetTexture(IDirect3DTexture9* texture) {
  // AddRef comes before Release so that setting the texture already held is harmless: a count of 1
  // goes to 2 and back to 1, where the opposite order would destroy it at 0.
  if (texture) texture->AddRef();
  if (_texture) _texture->Release();
  _texture = texture;
}

bool Daz_DX8_Texture::SetTextureOnStage(DWORD stage) {
  IDirect3DDevice9* device = GetEngine() ? GetEngine()->GetD3DDevice() : nullptr;
  // A null _texture is passed on as it is, which unbinds the stage and still counts as success.
  return device && SUCCEEDED(device->SetTexture(stage, _texture));
}

bool Daz_DX8_Texture::LoadTextureFromFile(const char* path) {
  IDirect3DDevice9* device = GetEngine() ? GetEngine()->GetD3DDevice() : nullptr;
  if (!device || !path) return false;
  std::string file(path);
  std::replace(file.begin(), file.end(), '\\', '/');
  IDirect3DTexture9* loaded = nullptr;
  // On failure the channel keeps the texture and time stamp it had before.
  if (FAILED(D3DXCreateTextureFromFileA(device, file.c_str(), &loaded)) || !loaded) return false;
  SetTexture(loaded);
  loaded->Release();  // SetTexture holds its own reference
  SetTimeStamp();
  return true;
}

D3DSURFACE_DESC Daz_DX8_Texture::GetSurfaceDescription() {
  D3DSURFACE_DESC desc{};
  // Without a texture, or if the query fails, callers get an all-zero description, so a width of 0
  // means that nothing is known.
  if (_texture && FAILED(_texture->GetLevelDesc(0, &desc))) desc = D3DSURFACE_DESC{};
  return desc;
}

// EngineInterface::ReleaseDevice calls this hook on registered device users. GetTexture then
// returns null until another texture is set or loaded.
void Daz_DX8_Texture::InvalidateDirectGraphics() { SetTexture(nullptr); }

// ---- Collision object ---------------------------------------------------------------------

namespace {

D3DXVECTOR3 Sub(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return D3DXVECTOR3(a.x - b.x, a.y - b.y, a.z - b.z); }
float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
D3DXVECTOR3 Along(const D3DXVECTOR3& p, const D3DXVECTOR3& d, float t) {
  return D3DXVECTOR3(p.x + d.x * t, p.y + d.y * t, p.z + d.z * t);
}

// The point of triangle abc nearest to p (regions of the triangle's Voronoi diagram).
D3DXVECTOR3 NearestOnTriangle(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
  const D3DXVECTOR3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
  const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  // d1 and d2 measure how far p lies from a along ab and ac. If neither is positive, p is behind
  // corner a; the tests for b and c work alike.
  if (d1 <= 0 && d2 <= 0) return a;
  const D3DXVECTOR3 bp = Sub(p, b);
  const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  // vc, vb and va are the unscaled weights of c, b and a; one that is not positive puts p on the
  // outer side of the opposite edge. With a=(0,0,0), b=(2,0,0), c=(0,2,0) and p=(1,-1,0), d1=2,
  // d2=-2, d3=-2 and d4=-2, so vc=-8 and the answer lies 2/4 along ab, at (1,0,0).
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return Along(a, ab, d1 / (d1 - d3));
  const D3DXVECTOR3 cp = Sub(p, c);
  const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return Along(a, ac, d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return Along(b, Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denom = va + vb + vc;
  if (!(denom != 0)) return a;  // degenerate: a point or a line, all three nearly equal
  // p projects inside the triangle. Dividing by the sum scales the weights to total 1, and a gets
  // the remaining 1 - v - w.
  const float v = vb / denom, w = vc / denom;
  return D3DXVECTOR3(a.x + ab.x * v + ac.x * w, a.y + ab.y * v + ac.y * w, a.z + ab.z * v + ac.z * w);
}

}  // namespace

// Declares the two child slots. Their indices, MeshLink and PlacementLink, are the ones Refresh
// and Placement later pass to GetChild.
Daz_DX8_CollisionObject::Daz_DX8_CollisionObject() {
  SetChannelInterfaceType(BuiltinChannelType(HostTypes::CollisionObject));
  ChildCreation mesh;
  mesh.acceptedType.typeGuid = mesh.acceptedType.baseGuid = HostTypes::ObjectData;
  std::snprintf(mesh.acceptedType.name, sizeof(mesh.acceptedType.name), "3D ObjectData");
  std::snprintf(mesh.linkName, sizeof(mesh.linkName), "Mesh");
  mesh.createIndex = MeshLink;
  ChildCreation placement;
  placement.acceptedType.typeGuid = placement.acceptedType.baseGuid = HostTypes::Matrix;
  std::snprintf(placement.acceptedType.name, sizeof(placement.acceptedType.name), "Matrix");
  std::snprintf(placement.linkName, sizeof(placement.linkName), "Placement");
  placement.createIndex = PlacementLink;
  SetChildCreationCount(2);
  SetChildCreateType(mesh, MeshLink);
  SetChildCreateType(placement, PlacementLink);
}

// Rebuilds the triangles and bounding box only when the mesh child is another object or carries a
// new time stamp. The placement plays no part in this, since cached positions stay in mesh space.
bool Daz_DX8_CollisionObject::Refresh() {
  auto* mesh = dynamic_cast<Daz_DX8_ObjectDataChannel*>(GetChild(MeshLink));
  if (!mesh) {
    _triangles.clear();
    // Forgetting the mesh forces a rebuild when one is linked again, even the same one with an
    // unchanged stamp.
    _builtFrom = nullptr;
    return false;
  }
  const DWORD stamp = mesh->GetTimeStamp();
  // An empty result is cached too, so a mesh without usable triangles is not scanned again on each
  // query.
  if (mesh == _builtFrom && stamp == _builtStamp) return !_triangles.empty();
  _builtFrom = mesh;
  _builtStamp = stamp;
  _triangles.clear();

  const int vertexCount = mesh->GetVertexCount();
  const int indexCount = mesh->GetIndexCount();
  // Without indices, the vertices themselves are taken in order as the corners.
  const int count = indexCount > 0 ? indexCount : vertexCount;
  auto vertex = [&](int i, D3DXVECTOR3& out) {
    const DWORD v = indexCount > 0 ? mesh->GetIndexes(static_cast<DWORD>(i)) : static_cast<DWORD>(i);
    if (v >= static_cast<DWORD>(std::max(vertexCount, 0))) return false;  // an index past the vertices
    out = mesh->GetVertexPosition(v);
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
  };
  auto add = [&](int i0, int i1, int i2) {
    Triangle t;
    // One bad corner drops the whole triangle, so the queries only see finite positions.
    if (vertex(i0, t.a) && vertex(i1, t.b) && vertex(i2, t.c)) _triangles.push_back(t);
  };
  switch (mesh->GetPolygonType()) {
    case D3DPT_TRIANGLELIST:
      // Leftover corners are ignored: a count of 7 gives triangles at 0 and 3 and skips the last
      // corner.
      for (int i = 0; i + 2 < count; i += 3) add(i, i + 1, i + 2);
      break;
    case D3DPT_TRIANGLESTRIP:  // every second triangle is wound the other way
      // Swapping the first two corners keeps the facing consistent, which one-sided ray queries
      // rely on. Four corners give (0,1,2) and (2,1,3).
      for (int i = 0; i + 2 < count; ++i) (i % 2 == 0) ? add(i, i + 1, i + 2) : add(i + 1, i, i + 2);
      break;
    case D3DPT_TRIANGLEFAN:
      // Corner 0 is shared by all: five corners give (0,1,2), (0,2,3) and (0,3,4).
      for (int i = 1; i + 1 < count; ++i) add(0, i, i + 1);
      break;
    default:  // points and lines hold no surface
      break;
  }
  if (_triangles.empty()) {
    _min = _max = D3DXVECTOR3(0, 0, 0);
    return false;
  }
  // Starting from a real corner rather than zero keeps the origin out of the box when the mesh
  // lies away from it.
  _min = _max = _triangles[0].a;
  for (const Triangle& t : _triangles)
    for (const D3DXVECTOR3* p : {&t.a, &t.b, &t.c}) {
      _min = D3DXVECTOR3(std::min(_min.x, p->x), std::min(_min.y, p->y), std::min(_min.z, p->z));
      _max = D3DXVECTOR3(std::max(_max.x, p->x), std::max(_max.y, p->y), std::max(_max.z, p->z));
    }
  return true;
}

D3DXMATRIX Daz_DX8_CollisionObject::Placement() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  // Identity stays in force when no matrix is linked.
  if (auto* matrix = dynamic_cast<Daz_MatrixChannel*>(GetChild(PlacementLink))) m = matrix->GetMatrix();
  return m;
}

bool Daz_DX8_CollisionObject::IsInitialised() { return Refresh(); }

// Both box corners are in mesh space; the placement is not applied.
D3DXVECTOR3 Daz_DX8_CollisionObject::GetBoundingBoxMin() {
  Refresh();
  return _min;
}

D3DXVECTOR3 Daz_DX8_CollisionObject::GetBoundingBoxMax() {
  Refresh();
  return _max;
}

bool Daz_DX8_CollisionObject::SphereTest(D3DXVECTOR3 centre, float radius) {
  // Written as a negated comparison so that a NaN radius is refused along with negative ones.
  if (!Refresh() || !(radius >= 0)) return false;
  D3DXMATRIX world = Placement(), inverse;
  if (!D3DXMatrixInverse(&inverse, nullptr, &world)) return false;  // a flat placement has no inside
  D3DXVECTOR3 local;
  D3DXVec3TransformCoord(&local, &centre, &inverse);
  const float reach = radius * radius;
  for (const Triangle& t : _triangles) {
    const D3DXVECTOR3 d = Sub(local, NearestOnTriangle(local, t.a, t.b, t.c));
    // Squared lengths are compared to avoid a square root, and touching counts as a hit.
    if (Dot(d, d) <= reach) return true;
  }
  return false;
}

// Treats the ray as the segment from start to start + direction and returns the distance to the
// nearest hit, or -1 for none. The output pointers may be null and are left untouched on a miss.
float Daz_DX8_CollisionObject::RayQuery(D3DXVECTOR3 start, D3DXVECTOR3 direction, D3DXVECTOR3* hitPoint,
                                        D3DXVECTOR3* hitNormal, bool eitherFace) {
  if (!Refresh()) return -1.0f;
  const D3DXMATRIX world = Placement();
  float best = std::numeric_limits<float>::infinity();
  D3DXVECTOR3 bestNormal(0, 0, 0);
  for (const Triangle& t : _triangles) {
    D3DXVECTOR3 a, b, c;
    D3DXVec3TransformCoord(&a, &t.a, &world);
    D3DXVec3TransformCoord(&b, &t.b, &world);
    D3DXVec3TransformCoord(&c, &t.c, &world);
    const D3DXVECTOR3 e1 = Sub(b, a), e2 = Sub(c, a);
    const D3DXVECTOR3 normal = Cross(e1, e2);
    // A triangle faces the ray when its normal points against the direction. Otherwise it is
    // skipped unless eitherFace is set.
    if (!eitherFace && !(Dot(normal, direction) < 0)) continue;
    // Moeller-Trumbore, with the ray parameter in [0, 1] over the direction's length.
    const D3DXVECTOR3 p = Cross(direction, e2);
    const float det = Dot(e1, p);
    // A zero determinant means that the ray runs parallel to the triangle or the triangle has no
    // area; dividing by it would be meaningless.
    if (det == 0 || !std::isfinite(det)) continue;
    const float inv = 1.0f / det;
    const D3DXVECTOR3 s = Sub(start, a);
    const float u = Dot(s, p) * inv;
    if (u < 0 || u > 1) continue;
    const D3DXVECTOR3 q = Cross(s, e1);
    const float v = Dot(direction, q) * inv;
    if (v < 0 || u + v > 1) continue;
    const float along = Dot(e2, q) * inv;
    // Hits beyond the segment's end are rejected, and at equal distance the triangle found first
    // wins.
    if (along < 0 || along > 1 || along >= best) continue;
    best = along;
    bestNormal = normal;
  }
  if (!std::isfinite(best)) return -1.0f;
  if (hitPoint) *hitPoint = Along(start, direction, best);
  if (hitNormal) D3DXVec3Normalize(hitNormal, &bestNormal);
  // best is a fraction of the direction, so it is scaled to a length: with direction (0,0,10) and
  // best 0.25 the result is 2.5.
  return best * std::sqrt(Dot(direction, direction));
}
