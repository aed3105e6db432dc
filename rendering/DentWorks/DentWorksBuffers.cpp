// Buffer preparation, write-back into the Direct3D buffers, and the reset from the undamaged copy.
#include <algorithm>
#include <cstring>

#include "Daz_DentWorks.h"
#include "Defines/FloatToInt.h"
#include "Shared.Zurad.h"

using CoreFramework::FloatToInt;

namespace {

const char* const kMultiplierMessage = "DamageChannel->vertexfactor or indexfactor is 0!, increasing buffers aborted";

// A grown count: the multiplier must keep every saved entry and give a count an int holds.
bool GrownCount(int count, float multiplier, int& grown) {
  grown = FloatToInt(static_cast<float>(count) * multiplier);
  // Also refuses a count that float rounding lowers: 16777217 times 1 comes out as 16777216, one
  // entry short.
  return grown >= count;
}

// Whatever holds a mesh's components: the arrays copied out before the object is rebuilt.
struct SavedMesh {
  // Entry v of each vertex vector belongs to vertex v; set2 stays empty unless hasSet2 is true.
  std::vector<D3DXVECTOR3> positions, normals;
  std::vector<D3DXVECTOR2> set0, set1, set2;
  std::vector<DWORD> colours, indexes;
  bool hasSet2 = false;

  // Appends to the vectors, so one SavedMesh serves one Read.
  void Read(Daz_DX8_ObjectDataChannel& from, int vertexes, int indexCount, bool withSet2) {
    hasSet2 = withSet2;
    for (int v = 0; v < vertexes; ++v) {
      positions.push_back(from.GetVertexPosition(v));
      normals.push_back(from.GetVertexNormals(v));
      set0.push_back(from.GetVertexTUV(0, v));
      set1.push_back(from.GetVertexTUV(1, v));
      colours.push_back(from.GetVertexColor(v));
      if (withSet2) set2.push_back(from.GetVertexTUV(2, v));
    }
    for (int i = 0; i < indexCount; ++i) indexes.push_back(from.GetIndexes(i));
  }

  // Into the arrays the object holds, vertex by vertex up to what both have.
  void WriteVertexes(Daz_DX8_ObjectDataChannel& to) {
    // With 1000 saved vertices and room for 1500, the first 1000 are written and the rest is left
    // to the caller.
    const size_t n = std::min(positions.size(), static_cast<size_t>(std::max(0, to.GetVertexCount())));
    D3DXVECTOR3* p = to.GetPositions();
    D3DXVECTOR3* nrm = to.GetNormals();
    D3DXVECTOR2* t0 = to.GetTexCoords(0);
    D3DXVECTOR2* t1 = to.GetTexCoords(1);
    D3DCOLOR* c = to.GetColours();
    for (size_t v = 0; v < n; ++v) {
      if (p) p[v] = positions[v];
      if (nrm) nrm[v] = normals[v];
      if (t0) t0[v] = set0[v];
      if (t1) t1[v] = set1[v];
      if (c) c[v] = colours[v];
    }
    // Set 2 is created only if it was saved, because its use decides the record size in
    // UpdateGPUBuffer.
    if (!hasSet2) return;
    // The write to vertex 0 comes first so that there is an array to fetch on the next line; the
    // loop then overwrites the zero.
    to.SetVertexTUCoord(2, D3DXVECTOR2(0, 0), 0);
    if (D3DXVECTOR2* t2 = to.GetTexCoords(2))
      for (size_t v = 0; v < n; ++v) t2[v] = set2[v];
  }
};

// One write to vertex 0 per component brings the arrays back after a Release. Both callers set the
// vertex count first, and set 2 is left to WriteVertexes.
void RecreateComponents(Daz_DX8_ObjectDataChannel& object, DWORD colour) {
  object.SetVertexPosition(D3DXVECTOR3(0, 0, 0), 0);
  object.SetVertexNormal(D3DXVECTOR3(0, 0, 0), 0);
  object.SetVertexTUCoord(0, D3DXVECTOR2(0, 0), 0);
  object.SetVertexTUCoord(1, D3DXVECTOR2(0, 0), 0);
  object.SetVertexColor(colour, 0);
}

void PutFloats(uint8_t* at, const float* values, size_t count) { std::memcpy(at, values, 4 * count); }

}  // namespace

// Makes room for the vertices and triangles that later impacts add. The object's counts become the
// capacity, while links 22 and 23 keep the used part: 1000 vertices with multiplier 1.5 give a
// count of 1500 and 1000 on link 22. The negated comparisons refuse a not-a-number multiplier too.
void Daz_DentWorks::IncreaseVertexBufferSize() {
  Daz_DX8_ObjectDataChannel* object = LinkObject(2);
  const int vc = object ? object->GetVertexCount() : 0;
  const int ic = object ? object->GetIndexCount() : 0;
  int nv = 0, ni = 0;
  // A multiplier below 1 would drop saved data, and one past the int range gives no count:
  // refused as a zero one is.
  bool refused = !(fVertexMultiplier >= 1.0f) || !(fIndexMultiplier >= 1.0f);
  if (!refused && object) refused = !GrownCount(vc, fVertexMultiplier, nv) || !GrownCount(ic, fIndexMultiplier, ni);
  if (refused) {
    ShowDebugMessage(kMultiplierMessage, 3);
    return;
  }
  // CallChannel does not check link 23, so it is checked here before anything changes.
  if (!GetChild(2) || !GetChild(23) || !object) return;
  pObjectData = object;

  // Pure white becomes black with full alpha. A blue of 255 would mean that the dent allowance is
  // used up, and ApplyDentDamage would not move the vertex.
  if (!object->GetVertexColorUse()) object->SetVertexColor(0xFFFFFFFFu, 0);
  if (D3DCOLOR* colours = object->GetColours())
    for (int v = 0; v < vc; ++v)
      if (colours[v] == 0xFFFFFFFFu) colours[v] = 0xFF000000u;
  // The vertex record in UpdateGPUBuffer has a fixed place for set 1, so the mesh must have one.
  if (!object->GetVertexTUUse(1)) object->SetVertexTUCoord(1, D3DXVECTOR2(0, 0), 0);

  SetLinkFloat(22, static_cast<float>(vc));
  SetLinkFloat(23, static_cast<float>(ic));

  SavedMesh saved;
  // The copy must be complete before Release, and the new count must be set before the components
  // are recreated and filled.
  saved.Read(*object, vc, ic, object->GetVertexTUUse(2));
  object->Release();
  object->SetVertexCount(nv);
  RecreateComponents(*object, 0xFFFFFFFFu);
  saved.WriteVertexes(*object);
  if (D3DXVECTOR3* positions = object->GetPositions())
    for (int v = vc; v < nv; ++v) positions[v] = D3DXVECTOR3(0, 0, 0);
  object->SetIndexCount(ni);
  for (int i = 0; i < ic; ++i) object->SetIndex(saved.indexes[i], i);
  // Spare triangles get three equal corners, so they have no area and draw nothing.
  for (int i = ic; i < ni; ++i) object->SetIndex(1, i);
}

// Writes only the listed vertices but the whole index array, since cutting a hole moves triangles
// to other positions.
void Daz_DentWorks::UpdateGPUBuffer(const std::vector<int>& list) {
  if (!pObjectData) return;
  const int vc = pObjectData->GetVertexCount();
  const int ic = pObjectData->GetIndexCount();
  const bool set2 = pObjectData->GetVertexTUUse(2);
  // Position 12, normal 12, colour 4 and two texture sets of 8 bytes make 44; a third set makes
  // 52. The offsets below follow this order.
  const size_t stride = set2 ? 52 : 44;

  IDirect3DVertexBuffer9* vertexBuffer = pObjectData->GetVertexBuffer();
  D3DVERTEXBUFFER_DESC vertexDesc{};
  void* data = nullptr;
  if (vertexBuffer && SUCCEEDED(vertexBuffer->GetDesc(&vertexDesc)) &&
      SUCCEEDED(vertexBuffer->Lock(0, 0, &data, 0)) && data) {
    uint8_t* bytes = static_cast<uint8_t*>(data);
    for (int v : list) {
      if (v < 0 || v >= vc) continue;
      const size_t offset = static_cast<size_t>(v) * stride;
      // Vertex 10 with stride 44 starts at byte 440 and needs a buffer of at least 484 bytes.
      if (offset + stride > vertexDesc.Size) continue;  // a buffer that does not follow the count
      uint8_t* record = bytes + offset;
      const D3DXVECTOR3 position = pObjectData->GetVertexPosition(v);
      const D3DXVECTOR3 normal = pObjectData->GetVertexNormals(v);
      const uint32_t colour = pObjectData->GetVertexColor(v);
      const D3DXVECTOR2 t0 = pObjectData->GetVertexTUV(0, v);
      const D3DXVECTOR2 t1 = pObjectData->GetVertexTUV(1, v);
      PutFloats(record, &position.x, 3);
      PutFloats(record + 12, &normal.x, 3);
      std::memcpy(record + 24, &colour, 4);
      PutFloats(record + 28, &t0.x, 2);
      PutFloats(record + 36, &t1.x, 2);
      if (set2) {
        const D3DXVECTOR2 t2 = pObjectData->GetVertexTUV(2, v);
        PutFloats(record + 44, &t2.x, 2);
      }
    }
    vertexBuffer->Unlock();
  }

  const uint16_t* narrow = pObjectData->GetIndices16();
  const uint32_t* wide = pObjectData->GetIndices32();
  IDirect3DIndexBuffer9* indexBuffer = pObjectData->GetIndexBuffer();
  if (!indexBuffer || (!narrow && !wide) || ic <= 0) return;
  D3DINDEXBUFFER_DESC indexDesc{};
  if (FAILED(indexBuffer->GetDesc(&indexDesc))) return;
  const size_t width = wide ? 4 : 2;
  // The smaller size wins: 3000 16-bit indexes need 6000 bytes, but a buffer of 4000 gets only the
  // first 4000.
  const size_t bytes = std::min(static_cast<size_t>(ic) * width, static_cast<size_t>(indexDesc.Size));
  // In Direct3D 9 a lock size of 0 means the whole buffer, so an empty copy must not reach Lock.
  if (bytes == 0) return;
  // The pointer may still hold the vertex buffer's address, which would defeat the null test after
  // the next Lock.
  data = nullptr;
  if (FAILED(indexBuffer->Lock(0, static_cast<UINT>(bytes), &data, 0)) || !data) return;
  std::memcpy(data, wide ? static_cast<const void*>(wide) : static_cast<const void*>(narrow), bytes);
  indexBuffer->Unlock();
}

void Daz_DentWorks::ClearDamage() {
  for (int link : {24, 25, 28, 2, 22})
    if (!GetChild(link)) return;
  Daz_DX8_ObjectDataChannel* object = LinkObject(2);
  Daz_DX8_ObjectDataChannel* original = LinkObject(28);
  if (!object || !original) return;

  // Asked before Release, while the object still has its components.
  const bool hadSet2 = object->GetVertexTUUse(2);
  object->Release();
  const int vc = original->GetVertexCount();
  const int ic = original->GetIndexCount();
  object->SetVertexCount(vc);
  object->SetIndexCount(ic);
  RecreateComponents(*object, 0);
  // Gives the original itself a colour component, so that Read has colours to copy.
  if (!original->GetVertexColorUse()) original->SetVertexColor(0, 0);

  SavedMesh copy;
  copy.Read(*original, vc, ic, hadSet2 && original->GetVertexTUUse(2));
  copy.WriteVertexes(*object);
  object->SetIndex(0, 0);
  for (int i = 0; i < ic; ++i) object->SetIndex(copy.indexes[i], i);
  object->CreateVertexBuffer();

  // A 0 on link 22 makes the next CallChannel enlarge the restored mesh again, which also rewrites
  // link 23.
  SetLinkFloat(22, 0.0f);
  SetLinkFloat(24, 0.0f);
  SetLinkFloat(25, 0.0f);
}
