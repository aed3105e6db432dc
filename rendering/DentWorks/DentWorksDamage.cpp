// Dents, alpha damage and hole cutting around the impact point.
#include <algorithm>
#include <cmath>

#include "Daz_DentWorks.h"
#include "Defines/FloatToInt.h"

using CoreFramework::FloatToInt;

namespace {

// Leaves out the square root; callers compare the result with a squared radius.
float DistanceSq(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = a - b;
  return D3DXVec3Length(&d);
}

// Exact comparison is enough for shared edges: (A + B) * 0.5 and (B + A) * 0.5 give the same
// floats, so neighbouring triangles get identical midpoints.
bool Equal(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

// Moves each listed vertex towards a target, less the farther it lies from the impact, and within
// what is left of its dent allowance. Returns the largest distance really moved, by which
// ApplyDamage shifts the collision position.
float Daz_DentWorks::ApplyDentDamage(D3DXVECTOR3 dent, float dentRadius, const std::vector<int>& list) {
  // A dent radius of 0 divides by itself.
  if (!pObjectData || !(dentRadius > 0.0f)) return 0.0f;
  D3DXVECTOR3* positions = pObjectData->GetPositions();
  D3DXVECTOR3* normals = pObjectData->GetNormals();
  D3DCOLOR* colours = pObjectData->GetColours();
  if (!positions || !normals || !colours) return 0.0f;
  const int count = pObjectData->GetVertexCount();
  // A negative or not-a-number allowance would run the cut move backwards.
  const float maxDent = fMaxDent > 0.0f ? fMaxDent : 0.0f;
  const float a = fDentAngle;
  const D3DXVECTOR3& p = vCollisionPosition;
  const D3DXVECTOR3 tip = p + dent;
  float largest = 0.0f;
  for (int v : list) {
    if (v < 0 || v >= count) continue;
    const D3DXVECTOR3 x = positions[v];
    // Angle 0 pushes the vertices parallel along dent, angle 1 draws them all towards the tip, and
    // values between mix the two.
    const D3DXVECTOR3 target = (1.0f - a) * (x + dent) + a * tip;
    const float dist = Distance(x, target);
    D3DXVECTOR3 candidate = x;
    // A vertex already at its target has no direction; it keeps its place, and the division by 0
    // is avoided.
    if (dist != 0.0f) {
      const D3DXVECTOR3 direction = (target - x) / dist;
      const float r = Distance(x, p) + 0.00001f;
      // With dent radius 2, r 0.5 and dist 0.4 the move is 0.75 * 0.4 = 0.3. The factor is
      // positive only while r is below the dent radius.
      const float length = (dentRadius - r) / dentRadius * dist;
      candidate = x + length * direction;
    }
    float moved = Distance(x, candidate);
    // Blue counts the used share of the allowance in 255ths; at 255 neither position nor normal
    // changes any more.
    const DWORD counter = colours[v] & 0xFFu;
    if (counter == 255u) {
      moved = 0.0f;
    } else {
      // With a maximum of 0.5 and a counter of 51, the allowance left is 204 * 0.5 / 255 = 0.4.
      const float allowance = static_cast<float>(255u - counter) * maxDent / 255.0f;
      D3DXVECTOR3 placed = x;
      if (allowance > moved) {
        placed = candidate;
        // A move of 0.1 out of 0.5 adds 51. As the move is below the allowance, the sum stays
        // within 255 and does not carry into green.
        colours[v] += static_cast<DWORD>(FloatToInt(moved / maxDent * 255.0f));
      } else {
        // Keeps the direction but cuts the length to the allowance. The test avoids dividing by 0
        // when the vertex does not move.
        if (moved > 0.0f) placed = x + (candidate - x) / moved * allowance;
        moved = Distance(placed, x);
        colours[v] |= 0xFFu;
      }
      positions[v] = placed;
      // Tilts the old normal slightly towards the impact point; the weight of 10 lets the old
      // direction dominate at short distances.
      D3DXVECTOR3 tilted = (p - placed) + 10.0f * normals[v];
      D3DXVec3Normalize(&normals[v], &tilted);
    }
    largest = std::max(largest, moved);
  }
  return largest;
}

void Daz_DentWorks::ApplyAlphaDamage(const std::vector<int>& list) {
  if (!pObjectData) return;
  D3DCOLOR* colours = pObjectData->GetColours();
  if (!colours) return;
  const int count = pObjectData->GetVertexCount();
  // A value of 128 gives the mask 0x80FFFFFF: red and the dent counter in blue stay, and alpha
  // keeps only the bits it shares with 128. Applying the same mask again changes nothing, and 255
  // has no effect.
  const uint32_t mask = (static_cast<uint32_t>(iAlphaDamageValue) << 24) + 0xFFFFFFu;
  for (int v : list)
    if (v >= 0 && v < count) colours[v] &= mask;
}

void Daz_DentWorks::NewVertexes::Reserve(size_t n) {
  positions.reserve(n);
  normals.reserve(n);
  set0.reserve(n);
  set1.reserve(n);
  set2.reserve(n);
  colours.reserve(n);
}

// The capacity remains, so the next pass can fill the vectors without allocating again.
void Daz_DentWorks::NewVertexes::Clear() {
  positions.clear();
  normals.clear();
  set0.clear();
  set1.clear();
  set2.clear();
  colours.clear();
}

// Adds everything but the position, which the caller must push as well; otherwise the vectors no
// longer match by entry. The numbers a and b must be valid vertices, and pObjectData must be set.
void Daz_DentWorks::AddVertexToArray(int a, int b, NewVertexes& added) {
  Daz_DX8_ObjectDataChannel& o = *pObjectData;
  added.normals.push_back((o.GetVertexNormals(a) + o.GetVertexNormals(b)) * 0.5f);
  added.set0.push_back((o.GetVertexTUV(0, a) + o.GetVertexTUV(0, b)) * 0.5f);
  added.set1.push_back((o.GetVertexTUV(1, a) + o.GetVertexTUV(1, b)) * 0.5f);
  if (o.GetVertexTUUse(2)) added.set2.push_back((o.GetVertexTUV(2, a) + o.GetVertexTUV(2, b)) * 0.5f);
  added.colours.push_back(static_cast<DWORD>(CalcAverageColor(o.GetVertexColor(a), o.GetVertexColor(b))));
}

void Daz_DentWorks::AddVertexToArray(int a, int b, int c, NewVertexes& added) {
  Daz_DX8_ObjectDataChannel& o = *pObjectData;
  const float third = 1.0f / 3.0f;
  added.normals.push_back((o.GetVertexNormals(a) + o.GetVertexNormals(b) + o.GetVertexNormals(c)) * third);
  added.set0.push_back((o.GetVertexTUV(0, a) + o.GetVertexTUV(0, b) + o.GetVertexTUV(0, c)) * third);
  added.set1.push_back((o.GetVertexTUV(1, a) + o.GetVertexTUV(1, b) + o.GetVertexTUV(1, c)) * third);
  if (o.GetVertexTUUse(2))
    added.set2.push_back((o.GetVertexTUV(2, a) + o.GetVertexTUV(2, b) + o.GetVertexTUV(2, c)) * third);
  added.colours.push_back(
      static_cast<DWORD>(CalcAverageColor(o.GetVertexColor(a), o.GetVertexColor(b), o.GetVertexColor(c))));
}

void Daz_DentWorks::AddIndexesToArray(int i0, int i1, int i2, D3DXVECTOR3 p0, D3DXVECTOR3 p1, D3DXVECTOR3 p2,
                                      bool force, float radius, std::vector<DWORD>& indexes) {
  // Unless forced, a triangle whose centroid lies within the radius is left out, and this opens
  // the hole. With radius 1 and a centroid 0.9 away, 0.81 <= 1 drops it.
  if (!force) {
    const D3DXVECTOR3 centroid = (p0 + p1 + p2) / 3.0f;
    if (DistanceSq(vCollisionPosition, centroid) <= radius * radius) return;
  }
  indexes.push_back(static_cast<DWORD>(i0));
  indexes.push_back(static_cast<DWORD>(i1));
  indexes.push_back(static_cast<DWORD>(i2));
}

// Each pass replaces the triangles around the impact with smaller ones, and the last pass also
// drops those inside the radius. New vertices and indexes are collected first and stored only once
// they are known to fit. With 0 passes nothing changes.
void Daz_DentWorks::ApplyHoleDamage(float radius, std::vector<int>& list) {
  if (!pObjectData) return;
  const float r2 = radius * radius;
  std::vector<int> candidates;
  candidates.reserve(iDefaultVertexInRange);
  std::set<int> touched;
  NewVertexes added;
  added.Reserve(iDefaultNewVertexes);
  std::vector<DWORD> newIndexes;
  newIndexes.reserve(iDefaultNewIndexes);
  const bool set2 = pObjectData->GetVertexTUUse(2);

  for (int pass = 0; pass < iNumberOfPasses; ++pass) {
    if (pass == 0) {
      for (int v : list) {
        // Only a vertex inside the radius with red below iMinRedValue gives way; a higher red
        // resists.
        const DWORD red = (pObjectData->GetVertexColor(v) >> 16) & 0xFFu;
        if (DistanceSq(pObjectData->GetVertexPosition(v), vCollisionPosition) < r2 &&
            static_cast<int>(red) < iMinRedValue)
          candidates.push_back(v);
      }
      if (candidates.empty()) return;
    } else {
      // The previous pass stored its k vertices at the end of the used range: with 1010 in use and
      // k = 10, entry 0 is vertex 1000. Older candidates stay in the list.
      const int k = static_cast<int>(added.Count());
      for (int j = 0; j < k; ++j)
        if (DistanceSq(added.positions[j], vCollisionPosition) < r2) candidates.push_back(iVertexesUsed - k + j);
    }

    touched.clear();
    if (pass == 0) {
      SearchTrianglesInRange(0, iIndexesUsed, candidates, touched);
    } else {
      const int previous = static_cast<int>(newIndexes.size());
      // The previous pass put its triangles last, so only that tail is searched. newIndexes must
      // therefore keep its old size until this point.
      SearchTrianglesInRange(iIndexesUsed - previous, previous, candidates, touched);
    }
    // A triangle whose corners are not vertices of the mesh stays as it is.
    for (auto it = touched.begin(); it != touched.end();) {
      if (!ValidVertex(IndexAt(*it)) || !ValidVertex(IndexAt(*it + 1)) || !ValidVertex(IndexAt(*it + 2)))
        it = touched.erase(it);
      else
        ++it;
    }
    if (touched.empty()) return;

    added.Clear();
    newIndexes.clear();
    // Passes before the last keep all the pieces, so that the next one can refine them.
    const bool force = pass != iNumberOfPasses - 1;

    for (int t : touched) {
      const int vA = static_cast<int>(IndexAt(t)), vB = static_cast<int>(IndexAt(t + 1)),
                vC = static_cast<int>(IndexAt(t + 2));
      const D3DXVECTOR3 A = pObjectData->GetVertexPosition(vA);
      const D3DXVECTOR3 B = pObjectData->GetVertexPosition(vB);
      const D3DXVECTOR3 C = pObjectData->GetVertexPosition(vC);
      // The size compared is the perimeter. A triangle skipped here or on the next line stays in
      // touched, so the rewrite below removes it without a replacement.
      if (Distance(A, B) + Distance(B, C) + Distance(A, C) < fMinTriangleSize) continue;
      if (AllInsideOrOutsideCollision(A, B, C, radius)) continue;

      const D3DXVECTOR3 G = (A + B + C) * (1.0f / 3.0f);
      const D3DXVECTOR3 mid[3] = {(A + B) * 0.5f, (A + C) * 0.5f, (B + C) * 0.5f};  // AB, AC, BC
      // The number the centroid will get, so it must be taken before the push: with 1000 vertices
      // in use and 4 already added, n is 1004.
      const int n = iVertexesUsed + static_cast<int>(added.Count());
      // An edge is split only if the triangle it forms with the centroid makes
      // AllInsideOrOutsideCollision return false.
      const bool wanted[3] = {!AllInsideOrOutsideCollision(A, B, G, radius),
                              !AllInsideOrOutsideCollision(A, C, G, radius),
                              !AllInsideOrOutsideCollision(B, C, G, radius)};
      added.positions.push_back(G);
      AddVertexToArray(vA, vB, vC, added);

      // Looks for midpoints that a neighbouring triangle added in this pass, so that both use the
      // same vertex along their common edge.
      bool found[3] = {false, false, false};
      int number[3] = {n + 1, n + 2, n + 3};
      for (size_t j = 0; j < added.Count(); ++j) {
        const D3DXVECTOR3& entry = added.positions[j];
        for (int e = 0; e < 3; ++e) {
          if (wanted[e] && Equal(entry, mid[e])) {
            found[e] = true;
            number[e] = iVertexesUsed + static_cast<int>(j);
            break;
          }
        }
      }
      // The numbers n + 1 to n + 3 assume three new midpoints; each edge that adds none moves the
      // later ones down. If n is 1004 and AB is found, AC becomes 1005 and BC 1006.
      int skipped = 0;
      for (int e = 0; e < 3; ++e) {
        if (!wanted[e] || found[e]) {
          ++skipped;
          continue;
        }
        number[e] -= skipped;
      }
      const int ends[3][2] = {{vA, vB}, {vA, vC}, {vB, vC}};
      // Must push in the order AB, AC, BC, which the numbers above rely on.
      for (int e = 0; e < 3; ++e) {
        if (!wanted[e] || found[e]) continue;
        added.positions.push_back(mid[e]);
        AddVertexToArray(ends[e][0], ends[e][1], added);
      }

      const int mAB = number[0], mAC = number[1], mBC = number[2];
      // Each edge gives one triangle with the centroid, or two if split, so one triangle becomes
      // three to six. The corner orders keep the winding of A, B, C.
      if (wanted[0]) {
        AddIndexesToArray(vA, mAB, n, A, mid[0], G, force, radius, newIndexes);
        AddIndexesToArray(vB, n, mAB, B, G, mid[0], force, radius, newIndexes);
      } else {
        AddIndexesToArray(vA, vB, n, A, B, G, force, radius, newIndexes);
      }
      if (wanted[2]) {
        AddIndexesToArray(vB, mBC, n, B, mid[2], G, force, radius, newIndexes);
        AddIndexesToArray(vC, n, mBC, C, G, mid[2], force, radius, newIndexes);
      } else {
        AddIndexesToArray(vB, vC, n, B, C, G, force, radius, newIndexes);
      }
      if (wanted[1]) {
        AddIndexesToArray(vC, mAC, n, C, mid[1], G, force, radius, newIndexes);
        AddIndexesToArray(vA, n, mAC, A, G, mid[1], force, radius, newIndexes);
      } else {
        AddIndexesToArray(vC, vA, n, C, A, G, force, radius, newIndexes);
      }
    }

    // New vertices whose triangles were all dropped go, and the numbers above them move down.
    const size_t k0 = added.Count();
    std::vector<char> used(k0, 0);
    for (DWORD index : newIndexes)
      if (index >= static_cast<DWORD>(iVertexesUsed) && index - iVertexesUsed < k0) used[index - iVertexesUsed] = 1;
    std::vector<DWORD> lowered(k0, 0);
    size_t kept = 0;
    for (size_t j = 0; j < k0; ++j) {
      // Counts the unused entries before j. If entries 0 and 2 of three are used, entry 2 moves to
      // place 1 and its number drops by 1.
      lowered[j] = static_cast<DWORD>(j - kept);
      if (!used[j]) continue;
      added.positions[kept] = added.positions[j];
      added.normals[kept] = added.normals[j];
      added.set0[kept] = added.set0[j];
      added.set1[kept] = added.set1[j];
      if (set2) added.set2[kept] = added.set2[j];
      added.colours[kept] = added.colours[j];
      ++kept;
    }
    added.positions.resize(kept);
    added.normals.resize(kept);
    added.set0.resize(kept);
    added.set1.resize(kept);
    if (set2) added.set2.resize(kept);
    added.colours.resize(kept);
    for (DWORD& index : newIndexes)
      if (index >= static_cast<DWORD>(iVertexesUsed) && index - iVertexesUsed < k0)
        index -= lowered[index - iVertexesUsed];

    const int k = static_cast<int>(kept);
    // With 3000 indexes in use, 4 triangles removed and 30 indexes added, the new end is 3000 - 12
    // + 30 = 3018.
    const long long indexEnd =
        static_cast<long long>(iIndexesUsed) - 3ll * static_cast<long long>(touched.size()) +
        static_cast<long long>(newIndexes.size());
    // All checks come before the first write, so a mesh without enough room keeps the state the
    // previous pass left.
    if (static_cast<long long>(iVertexesUsed) + k > pObjectData->GetVertexCount() ||
        indexEnd > pObjectData->GetIndexCount())
      return;
    uint32_t* wide = pObjectData->GetIndices32();
    uint16_t* narrow = pObjectData->GetIndices16();
    // A 16-bit index array cannot hold the numbers of vertices above 65535.
    if (!wide && (!narrow || (k > 0 && iVertexesUsed + k - 1 > 0xFFFF))) return;

    D3DXVECTOR3* positions = pObjectData->GetPositions();
    D3DXVECTOR3* normals = pObjectData->GetNormals();
    D3DXVECTOR2* t0 = pObjectData->GetTexCoords(0);
    D3DXVECTOR2* t1 = pObjectData->GetTexCoords(1);
    D3DXVECTOR2* t2 = set2 ? pObjectData->GetTexCoords(2) : nullptr;
    D3DCOLOR* colours = pObjectData->GetColours();
    for (int j = 0; j < k; ++j) {
      const int v = iVertexesUsed + j;
      if (positions) positions[v] = added.positions[j];
      if (normals) normals[v] = added.normals[j];
      if (t0) t0[v] = added.set0[j];
      if (t1) t1[v] = added.set1[j];
      if (t2) t2[v] = added.set2[j];
      if (colours) colours[v] = added.colours[j];
      // Lets UpdateGPUBuffer write the new vertices too.
      list.push_back(v);
    }

    auto put = [&](int position, DWORD value) {
      if (wide)
        wide[position] = value;
      else
        narrow[position] = static_cast<uint16_t>(value & 0xFFFFu);
    };
    // Closes the gaps left by the removed triangles. write never passes t, so no triangle is
    // overwritten before it is read.
    int write = 0;
    for (int t = 0; t + 2 < iIndexesUsed; t += 3) {
      if (touched.count(t)) continue;
      const DWORD a = IndexAt(t), b = IndexAt(t + 1), c = IndexAt(t + 2);
      put(write, a);
      put(write + 1, b);
      put(write + 2, c);
      write += 3;
    }
    for (DWORD index : newIndexes) put(write++, index);
    // If the mesh shrank, the old tail becomes triangles without area: with 3000 in use and a new
    // end of 2982, positions 2982 to 2999 are set to 0.
    for (int position = write; position < iIndexesUsed; ++position) put(position, 0);

    // The counts change last, because the numbering and the clearing above work from the old ones.
    iVertexesUsed += k;
    iIndexesUsed = static_cast<int>(indexEnd);
  }
}
