// The impact value and the change into the mesh's space, and the searches around the impact.
#include <algorithm>
#include <cmath>

#include "Daz_DentWorks.h"
#include "Defines/FloatToInt.h"

using CoreFramework::FloatToInt;

namespace {

constexpr float kPi = 3.14159265358979f;

// Kept squared: the searches compare it with radius * radius and need no root for each vertex.
float DistanceSq(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Brings a count into 0..capacity, with a negative capacity acting as 0: with room for 162, a
// value of 500 gives 162 and -4 gives 0.
int ClampCount(int value, int capacity) { return std::max(0, std::min(value, std::max(0, capacity))); }

}  // namespace

// Returns the impact value, or 0 for no impact. Only a positive result also leaves fresh counts in
// iVertexesUsed and iIndexesUsed; the impact point and normal are already overwritten when a later
// check returns 0. The searches and AddVertex read these members, so they must run after it.
float Daz_DentWorks::Initialize() {
  float m1 = LinkFloat(3);
  float m2 = LinkFloat(4);
  const float speed = LinkFloat(5);
  if ((m1 == 0.0f && m2 == 0.0f) || speed == 0.0f) return 0.0f;
  const D3DXVECTOR3 world = LinkVector(0);
  const D3DXVECTOR3 worldNormal = LinkVector(1);
  const D3DXMATRIX m = pObjectData ? pObjectData->GetWorldMatrix() : D3DXMATRIX();
  // Both masses being 0 has returned above, so at most one is replaced here and the reduced mass
  // below does not divide by 0.
  if (m1 == 0.0f)
    m1 = static_cast<float>(iMassShore);
  else if (m2 == 0.0f)
    m2 = static_cast<float>(iMassShore);
  // Reduced mass of the pair: 2 and 2 give 1, while 10 against the 3000000 of iMassShore gives
  // almost 10, so the lighter body decides.
  const float reduced = 1.0f / (1.0f / m1 + 1.0f / m2);
  const float momentum = speed * reduced;

  // Takes the translation off, then multiplies by the transposed 3x3 part. That undoes the world
  // matrix only while the 3x3 part is a pure rotation; with scale in it the point would land
  // elsewhere.
  const D3DXVECTOR3 d(world.x - m._41, world.y - m._42, world.z - m._43);
  vCollisionPosition = D3DXVECTOR3(m._11 * d.x + m._12 * d.y + m._13 * d.z, m._21 * d.x + m._22 * d.y + m._23 * d.z,
                                   m._31 * d.x + m._32 * d.y + m._33 * d.z);
  const D3DXVECTOR3& n = worldNormal;
  // A direction has no place, so the translation is left out. The length is kept as given.
  vCollisionNormal = D3DXVECTOR3(m._11 * n.x + m._12 * n.y + m._13 * n.z, m._21 * n.x + m._22 * n.y + m._23 * n.z,
                                 m._31 * n.x + m._32 * n.y + m._33 * n.z);
  // Turns the normal to the side of the mesh's origin. At (0, 1, 0) a normal of (0, 2, 0) is 180
  // degrees from the way to the origin and becomes (0, -2, 0).
  if (CalcAngle(vCollisionNormal, -vCollisionPosition) > kPi / 2.0f) vCollisionNormal = -vCollisionNormal;

  // A momentum of 25e6 has the root 5000; over the divider of 5000 and with a factor of 1 that is
  // an impact of 1.
  float impact = static_cast<float>(std::sqrt(momentum)) / static_cast<float>(iDefaultImpactDivider) * fImpactFactor;
  // Lifts weak impacts: 0.25 becomes 0.5, while values from 1 up stay as they are.
  if (impact < 1.0f) impact = std::sqrt(impact);
  // A negative momentum or factor has no root: no impact rather than a not-a-number mesh.
  if (!std::isfinite(impact) || !(impact > 0.0f)) return 0.0f;

  const int vertexCapacity = pObjectData ? pObjectData->GetVertexCount() : 0;
  const int indexCapacity = pObjectData ? pObjectData->GetIndexCount() : 0;
  // The counts come from links, so they are held to the mesh's arrays before any loop relies on
  // them.
  iVertexesUsed = ClampCount(FloatToInt(LinkFloat(22)), vertexCapacity);
  // Rounded down to whole triangles: 386 becomes 384.
  iIndexesUsed = ClampCount(FloatToInt(LinkFloat(23)), indexCapacity) / 3 * 3;
  return impact;
}

// Appends to the list without clearing it. The comparison is strict, so a vertex exactly at the
// radius is left out, and a not-a-number radius finds none.
void Daz_DentWorks::SearchVertexesInRange(float radius, std::vector<int>& list) {
  if (!pObjectData || pObjectData->GetVertexCount() == 0) return;
  const D3DXVECTOR3* positions = pObjectData->GetPositions();
  if (!positions) return;
  const int used = std::min(iVertexesUsed, pObjectData->GetVertexCount());
  const float limit = radius * radius;
  for (int i = 0; i < used; ++i)
    if (DistanceSq(positions[i], vCollisionPosition) < limit) list.push_back(i);
}

// Splits the triangle under the impact point into three around a new vertex. Every refusal comes
// before the first write, so false means that mesh and counts are unchanged.
bool Daz_DentWorks::AddVertex() {
  if (!pObjectData) return false;
  // The comparison is strict: with 384 indices in use the array must hold at least 391, though six
  // are written.
  if (!(pObjectData->GetIndexCount() > iIndexesUsed + 6 && pObjectData->GetVertexCount() != iVertexesUsed))
    return false;
  const int n = iVertexesUsed;
  if (n >= pObjectData->GetVertexCount()) return false;
  // A 16-bit index array cannot hold the new vertex's number.
  if (!pObjectData->GetIndices32() && n > 0xFFFF) return false;

  const D3DXVECTOR3& p = vCollisionPosition;
  // Larger than any real deviation, which is at most 2 pi. If no triangle qualifies it stays 10
  // and the limit below refuses, so the starting value of chosen is not used.
  float best = 10.0f;
  int chosen = 0;
  for (int t = 0; t < iIndexesUsed / 3; ++t) {
    const DWORD a = IndexAt(3 * t), b = IndexAt(3 * t + 1), c = IndexAt(3 * t + 2);
    if (!ValidVertex(a) || !ValidVertex(b) || !ValidVertex(c)) continue;
    const D3DXVECTOR3 da = pObjectData->GetVertexPosition(a) - p;
    const D3DXVECTOR3 db = pObjectData->GetVertexPosition(b) - p;
    const D3DXVECTOR3 dc = pObjectData->GetVertexPosition(c) - p;
    // From a point inside a triangle the corners are seen through angles that add up to 2 pi;
    // outside it or off its plane the sum is smaller.
    const float sum = CalcAngle(da, db) + CalcAngle(db, dc) + CalcAngle(dc, da);
    const float deviation = std::fabs(sum - 2.0f * kPi);
    // A not-a-number deviation compares false and drops the triangle. On a tie the earlier
    // triangle stays.
    if (deviation < best) {
      best = deviation;
      chosen = t;
    }
  }
  if (best > 0.25f) return false;

  // Copied before the index array changes: the third slot is overwritten below, and its old corner
  // is still needed for both appended triangles.
  const DWORD corner[3] = {IndexAt(3 * chosen), IndexAt(3 * chosen + 1), IndexAt(3 * chosen + 2)};
  float weight[3];
  int coincident = -1;
  for (int i = 0; i < 3; ++i) {
    const D3DXVECTOR3 d = p - pObjectData->GetVertexPosition(corner[i]);
    const float distance = D3DXVec3Length(&d);
    if (distance == 0.0f && coincident < 0) coincident = i;
    weight[i] = 1.0f / distance;
  }
  float k[3];
  const float total = weight[0] + weight[1] + weight[2];
  // Nearer corners weigh more and the weights add up to 1: distances 1, 1 and 2 give 0.4, 0.4 and
  // 0.2.
  for (int i = 0; i < 3; ++i) k[i] = coincident < 0 ? weight[i] / total : (i == coincident ? 1.0f : 0.0f);

  D3DXVECTOR3 normal(0, 0, 0);
  D3DXVECTOR2 mean0(0, 0), weighted1(0, 0), mean2(0, 0);
  for (int i = 0; i < 3; ++i) {
    normal += pObjectData->GetVertexNormals(corner[i]);
    mean0 += pObjectData->GetVertexTUV(0, corner[i]);
    weighted1 += k[i] * pObjectData->GetVertexTUV(1, corner[i]);
    mean2 += pObjectData->GetVertexTUV(2, corner[i]);
  }
  if (D3DXVECTOR3* positions = pObjectData->GetPositions()) positions[n] = p;
  if (D3DXVECTOR3* normals = pObjectData->GetNormals()) normals[n] = normal / 3.0f;
  if (D3DXVECTOR2* set0 = pObjectData->GetTexCoords(0)) set0[n] = mean0 / 3.0f;
  if (D3DXVECTOR2* set1 = pObjectData->GetTexCoords(1)) set1[n] = weighted1;
  if (pObjectData->GetVertexTUUse(2))
    if (D3DXVECTOR2* set2 = pObjectData->GetTexCoords(2)) set2[n] = mean2 / 3.0f;
  if (D3DCOLOR* colours = pObjectData->GetColours())
    colours[n] = static_cast<D3DCOLOR>(CalcAverageColor(pObjectData->GetVertexColor(corner[0]),
                                                        pObjectData->GetVertexColor(corner[1]),
                                                        pObjectData->GetVertexColor(corner[2])));

  const int t3 = 3 * chosen;
  const DWORD nv = static_cast<DWORD>(n);
  // Triangle (a, b, c) becomes (a, b, n) in place, with (c, a, n) and (b, c, n) appended. The
  // three keep the winding of the old one, so they face the same way.
  pObjectData->SetIndex(corner[0], t3);
  pObjectData->SetIndex(corner[1], t3 + 1);
  pObjectData->SetIndex(nv, t3 + 2);
  const DWORD appended[6] = {corner[2], corner[0], nv, corner[1], corner[2], nv};
  for (int i = 0; i < 6; ++i) pObjectData->SetIndex(appended[i], iIndexesUsed + i);
  iVertexesUsed += 1;
  iIndexesUsed += 6;
  return true;
}

// Lists for each vertex the positions in the index array that name it. It is a snapshot of the
// indices in use, so later index writes must be entered too or the table rebuilt.
void Daz_DentWorks::CreateIndexLookupTable() {
  vIndexLookup.clear();
  if (!pObjectData) return;
  vIndexLookup.resize(static_cast<size_t>(std::max(0, pObjectData->GetVertexCount())));
  const uint32_t* wide = pObjectData->GetIndices32();
  const uint16_t* narrow = pObjectData->GetIndices16();
  const int used = std::min(iIndexesUsed, pObjectData->GetIndexCount());
  for (int p = 0; p < used; ++p) {
    const DWORD v = wide ? wide[p] : (narrow ? narrow[p] : 0u);
    // An index that names no vertex gets no entry.
    if (v < vIndexLookup.size()) vIndexLookup[v].push_back(p);
  }
}

// Enters the position only if the mesh accepted the index, so a refused write leaves the table as
// it was.
void Daz_DentWorks::AddIndexToBufferAndLookup(int vertex, int position) {
  if (!pObjectData || !pObjectData->SetIndex(static_cast<DWORD>(vertex), position)) return;
  if (vertex >= 0 && static_cast<size_t>(vertex) < vIndexLookup.size()) vIndexLookup[vertex].push_back(position);
}

// Adds the position of each triangle's first index, not its number: a hit at position 10 gives 9.
// With start 0 and 75 or more vertices it goes through a freshly built table, which covers all
// indices in use whatever count says; otherwise it compares index by index.
void Daz_DentWorks::SearchTrianglesInRange(int start, int count, std::vector<int> vertices, std::set<int>& triangles) {
  if (!pObjectData) return;
  if (start == 0 && vertices.size() >= 75) {
    CreateIndexLookupTable();
    for (int v : vertices) {
      if (v < 0 || static_cast<size_t>(v) >= vIndexLookup.size()) continue;
      for (int p : vIndexLookup[v]) triangles.insert(p / 3 * 3);
    }
    return;
  }
  for (int k = 0; k < count; ++k) {
    const DWORD index = IndexAt(start + k);
    for (int v : vertices) {
      if (v >= 0 && static_cast<DWORD>(v) == index) {
        triangles.insert((start + k) / 3 * 3);
        // One hit is enough, so k jumps to the triangle's last index. This counts from start,
        // which must therefore be a multiple of 3.
        k = k / 3 * 3 + 2;
        break;
      }
    }
  }
}

// True if the three corners lie on one side of the sphere. A corner exactly on it counts as
// neither, so the answer is then false. Only corners are tested, not edges or the face.
bool Daz_DentWorks::AllInsideOrOutsideCollision(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3 c, float radius) {
  const float r2 = radius * radius;
  const float da = DistanceSq(vCollisionPosition, a);
  const float db = DistanceSq(vCollisionPosition, b);
  const float dc = DistanceSq(vCollisionPosition, c);
  if (da < r2 && db < r2 && dc < r2) return true;
  return da > r2 && db > r2 && dc > r2;
}

// Lengths do not matter, but a zero vector divides by 0 and gives not-a-number, which callers must
// let fail their comparisons.
float Daz_DentWorks::CalcAngle(D3DXVECTOR3 a, D3DXVECTOR3 b) {
  const D3DXVECTOR3 ua = a / D3DXVec3Length(&a);
  const D3DXVECTOR3 ub = b / D3DXVec3Length(&b);
  return std::acos(D3DXVec3Dot(&ua, &ub));
}

// Averages byte by byte so that no sum carries into the next channel; halves round down, 0xFF and
// 0x00 giving 0x7F.
unsigned long Daz_DentWorks::CalcAverageColor(unsigned long a, unsigned long b) {
  unsigned long result = 0;
  for (int shift = 0; shift < 32; shift += 8)
    result |= ((((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu)) / 2) << shift;
  return result;
}

unsigned long Daz_DentWorks::CalcAverageColor(unsigned long a, unsigned long b, unsigned long c) {
  unsigned long result = 0;
  for (int shift = 0; shift < 32; shift += 8)
    result |= ((((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu) + ((c >> shift) & 0xFFu)) / 3) << shift;
  return result;
}
