// A damage channel loaded through the stand-in host, every link filled, on a mesh built in code.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BufferBytes.h"
#include "BuiltinChannels.h"
#include "D3DDeviceProvider.h"
#include "Daz_DentWorks.h"
#include "Scene.h"

namespace dentworkstest {

// The values are the link numbers given to SetChild, from 0 to 28, so the order is fixed and a new
// name in the middle would shift those after it.
enum Link {
  kPosition = 0, kNormal, kObject, kMass1, kMass2, kSpeed, kDents, kAlpha, kHoles, kPasses, kImpactFactor,
  kRadiusFactor, kDentRadiusFactor, kDentFactor, kDentAngle, kMaxDent, kVertexMultiplier, kIndexMultiplier,
  kAlphaValue, kMinTriangle, kHoleThreshold, kMinRed, kVertexesUsed, kIndexesUsed, kImpactSum, kHoleSum,
  kRadiusOut, kPositionOut, kOriginal
};

// The defaults give 81 vertices one unit apart and 384 indices. Vertex 40 is the middle one at (0,
// 1, 0), and the tests rely on these numbers.
struct MeshOptions {
  int nx = 8, nz = 8;     // quads
  float size = 8.0f;      // side, centred on the origin
  float y = 1.0f;         // height of the plane
  bool shortIndices = false;
  bool set2 = false;
  DWORD colour = 0xFFFFFFFFu;
};

// A flat grid in a plane y = const: (nx + 1)(nz + 1) vertices, two triangles a quad.
inline void FillGrid(Daz_DX8_ObjectDataChannel& mesh, const MeshOptions& o) {
  mesh.Release();
  mesh.SetShortIndices(o.shortIndices);
  const int vertexes = (o.nx + 1) * (o.nz + 1);
  mesh.SetVertexCount(vertexes);
  mesh.SetIndexCount(o.nx * o.nz * 6);
  for (int j = 0; j <= o.nz; ++j)
    for (int i = 0; i <= o.nx; ++i) {
      // Row by row along x: with the defaults i = 4 and j = 4 give 4 * 9 + 4 = 40.
      const int v = j * (o.nx + 1) + i;
      const float x = -o.size / 2 + o.size * i / o.nx, z = -o.size / 2 + o.size * j / o.nz;
      mesh.SetVertexPosition(D3DXVECTOR3(x, o.y, z), v);
      mesh.SetVertexNormal(D3DXVECTOR3(0, 1, 0), v);
      mesh.SetVertexTUCoord(0, D3DXVECTOR2(float(i) / o.nx, float(j) / o.nz), v);
      // Set 2 holds whole numbers with i and j swapped, so it can't be mistaken for set 0.
      if (o.set2) mesh.SetVertexTUCoord(2, D3DXVECTOR2(float(j), float(i)), v);
      mesh.SetVertexColor(o.colour, v);
    }
  int p = 0;
  for (int j = 0; j < o.nz; ++j)
    for (int i = 0; i < o.nx; ++i) {
      // The first quad has a = 0, b = 1, c = 9, d = 10 and becomes (0, 9, 10) and (0, 10, 1), both
      // sharing the diagonal a to d.
      const DWORD a = j * (o.nx + 1) + i, b = a + 1, c = a + o.nx + 1, d = c + 1;
      for (DWORD index : {a, c, d, a, d, b}) mesh.SetIndex(index, p++);
    }
}

// Builds the channel with its 29 links and inputs that give round results. A test changes single
// links, calls Prepare, then Call for the impact.
class DamageScene {
 public:
  // Without a device the mesh gets no buffers, which lets a test run the damage on the arrays
  // alone.
  explicit DamageScene(bool device = true) {
    std::string error;
    // The plug-in must be loaded before the channel of its type can be created.
    loaded = plugins.Load(DefaultPluginFolder() + "/DentWorks.so", error);
    EXPECT_TRUE(loaded) << error;
    if (device) provider = AddD3DDeviceProvider(scene);
    damage = static_cast<Daz_DentWorks*>(scene.CreateChannel(Daz_DentWorks::TypeGuid()));
    mesh = static_cast<Daz_DX8_ObjectDataChannel*>(scene.CreateChannel(HostTypes::ObjectData));
    original = static_cast<Daz_DX8_ObjectDataChannel*>(scene.CreateChannel(HostTypes::ObjectData));
    for (int i = 0; i < 29; ++i) {
      R3o_Channel* child = nullptr;
      if (i == kObject)
        child = mesh;
      else if (i == kOriginal)
        child = original;
      else if (i == kPosition || i == kNormal || i == kPositionOut)
        child = scene.CreateChannel(HostTypes::ValueVector);
      else
        child = scene.CreateChannel(HostTypes::Value);
      links.push_back(child);
      EXPECT_TRUE(damage->SetChild(child, i));
    }
    // An impact value of exactly 1: reduced mass 1, momentum 25e6, root 5000.
    Set(kMass1, 2);
    Set(kMass2, 2);
    Set(kSpeed, 25e6f);
    Set(kImpactFactor, 1);
    Set(kRadiusFactor, 1);
    Set(kDentRadiusFactor, 1);
    Set(kDentFactor, 0.5f);
    Set(kDentAngle, 0);
    Set(kMaxDent, 100);
    Set(kVertexMultiplier, 2);
    Set(kIndexMultiplier, 2);
    Set(kAlphaValue, 255);
    Set(kMinTriangle, 0);
    // Far above the fixture's impact radius of 1, so no hole is made unless a test lowers it.
    Set(kHoleThreshold, 1000);
    Set(kMinRed, 256);
    Set(kPasses, 1);
    Set(kDents, 1);
    SetVector(kPosition, D3DXVECTOR3(0.3f, 1, 0.2f));
    SetVector(kNormal, D3DXVECTOR3(0, 1, 0));
  }

  // The cast is unchecked, so the link must be one of the float links; the same holds for the
  // vector pair below and the vector links.
  void Set(int link, float value) { static_cast<Daz_FloatChannel*>(links[link])->SetFloat(value); }
  float Get(int link) { return static_cast<Daz_FloatChannel*>(links[link])->GetFloat(); }
  void SetVector(int link, D3DXVECTOR3 v) { static_cast<Daz_VectorChannel*>(links[link])->SetVector(v); }
  D3DXVECTOR3 GetVector(int link) { return static_cast<Daz_VectorChannel*>(links[link])->GetVector(); }
  void Call() { scene.Frame({damage}); }

  // The mesh and its copy on link 28, buffers built, then prepared.
  void Prepare(const MeshOptions& options = {}) {
    FillGrid(*mesh, options);
    FillGrid(*original, options);
    mesh->CreateVertexBuffer();
    // A used count of 0 makes the next call grow and prepare the buffers instead of striking, so
    // the first impact comes with the call after Prepare.
    Set(kVertexesUsed, 0);
    Call();
  }

  // Declared before the scene, which keeps a pointer to it: members are destroyed in reverse, so
  // the registry outlives the scene.
  PluginRegistry plugins;
  R3oScene scene{&plugins};
  bool loaded = false;
  Daz_DX8_D3DDeviceProvider* provider = nullptr;
  Daz_DentWorks* damage = nullptr;
  Daz_DX8_ObjectDataChannel* mesh = nullptr;
  Daz_DX8_ObjectDataChannel* original = nullptr;
  std::vector<R3o_Channel*> links;
};

// The mesh's arrays, for comparing before and after.
struct Snapshot {
  std::vector<D3DXVECTOR3> positions, normals;
  std::vector<D3DXVECTOR2> set0, set1, set2;
  std::vector<DWORD> colours, indexes;
  explicit Snapshot(Daz_DX8_ObjectDataChannel& m) {
    for (int v = 0; v < m.GetVertexCount(); ++v) {
      positions.push_back(m.GetVertexPosition(v));
      normals.push_back(m.GetVertexNormals(v));
      set0.push_back(m.GetVertexTUV(0, v));
      set1.push_back(m.GetVertexTUV(1, v));
      set2.push_back(m.GetVertexTUV(2, v));
      colours.push_back(m.GetVertexColor(v));
    }
    for (int i = 0; i < m.GetIndexCount(); ++i) indexes.push_back(m.GetIndexes(i));
  }
  // Compares bits, so a not-a-number equals itself and -0 differs from 0. "Unchanged" then means
  // exactly unchanged.
  static bool Same(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
  bool operator==(const Snapshot& o) const {
    auto same = [](const auto& a, const auto& b) {
      // The size comes first, so memcmp does not run past the shorter array; empty vectors may
      // have no data pointer and are settled before it.
      return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
    };
    return same(positions, o.positions) && same(normals, o.normals) && same(set0, o.set0) && same(set1, o.set1) &&
           same(set2, o.set2) && same(colours, o.colours) && same(indexes, o.indexes);
  }
  // Looks at positions and normals only, not at texture coordinates.
  bool Finite() const {
    for (const auto& p : positions)
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    for (const auto& n : normals)
      if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) return false;
    return true;
  }
};

using channelstest::Contents;
using channelstest::FloatAt;
using channelstest::WordAt;

}  // namespace dentworkstest
