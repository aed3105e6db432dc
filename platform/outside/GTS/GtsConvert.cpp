// The service's conversions between the host's object data and surfaces.
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Daz_GTS.h"
#include "Defines/UsefulDefines.h"

namespace {

// A position by its bits: corners at bit-equal positions are one vertex.
using PositionKey = std::tuple<uint32_t, uint32_t, uint32_t>;
// Compares bits rather than floats, so nothing within a tolerance is merged, and the map gets a
// strict order even for NaN.
PositionKey KeyOf(const D3DXVECTOR3& p) {
  uint32_t bits[3];
  std::memcpy(bits, &p.x, 4);
  std::memcpy(bits + 1, &p.y, 4);
  std::memcpy(bits + 2, &p.z, 4);
  return {bits[0], bits[1], bits[2]};
}

// True when one triangle already uses the three edges between these corners. The order of the
// corners does not matter, so the same triangle wound the other way counts as present too.
bool IsFace(GtsVertex* a, GtsVertex* b, GtsVertex* c) {
  GtsSegment* ab = gts_vertices_are_connected(a, b);
  GtsSegment* bc = gts_vertices_are_connected(b, c);
  GtsSegment* ca = gts_vertices_are_connected(c, a);
  if (!ab || !bc || !ca || !GTS_IS_EDGE(ab) || !GTS_IS_EDGE(bc) || !GTS_IS_EDGE(ca)) return false;
  return gts_triangle_use_edges(GTS_EDGE(ab), GTS_EDGE(bc), GTS_EDGE(ca)) != nullptr;
}

// A zero-length vector, as from a face without area or from normals that cancel out, gives the
// zero vector instead of a division by zero.
D3DXVECTOR3 Normalised(double x, double y, double z) {
  const double length = std::sqrt(x * x + y * y + z * z);
  if (length > 0) return D3DXVECTOR3(static_cast<float>(x / length), static_cast<float>(y / length),
                                     static_cast<float>(z / length));
  return D3DXVECTOR3(0, 0, 0);
}

}  // namespace

// Transforms every position once, then welds corners by their transformed bits, so vertices that a
// mesh repeats for separate normals become one and neighbouring triangles share edges. A box
// stored as 24 vertices and 36 indices becomes 8 vertices and 12 faces.
GtsSurface* Daz_GTS::ConvertToFacets(Daz_DX8_ObjectDataChannel* objectData, D3DXMATRIX matrix) {
  if (!objectData || objectData->GetPolygonType() != D3DPT_TRIANGLELIST) return nullptr;
  const int vertexCount = std::max(0, objectData->GetVertexCount());
  std::vector<D3DXVECTOR3> positions(static_cast<size_t>(vertexCount));
  for (int i = 0; i < vertexCount; ++i) {
    const D3DXVECTOR3 p = objectData->GetVertexPosition(static_cast<DWORD>(i));
    D3DXVec3TransformCoord(&positions[static_cast<size_t>(i)], &p, &matrix);
  }
  const int indexCount = std::max(0, objectData->GetIndexCount());
  const bool indexed = indexCount > 0;
  // Without indices the vertices themselves are the corners, taken three at a time in order.
  const int corners = indexed ? indexCount : vertexCount;

  GtsSurface* surface = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(), gts_vertex_class());
  std::map<PositionKey, GtsVertex*> welded;
  auto vertexAt = [&](const D3DXVECTOR3& p) {
    // The map holds a null for a new key, and the reference lets the next line store the new
    // vertex in that same entry.
    GtsVertex*& v = welded[KeyOf(p)];
    if (!v) v = gts_vertex_new(surface->vertex_class, p.x, p.y, p.z);
    return v;
  };
  // Left-over corners are dropped: 8 corners give the triangles at 0 and 3, and 6 + 2 < 8 fails.
  for (int t = 0; t + 2 < corners; t += 3) {
    DWORD index[3];
    bool inRange = true;
    for (int k = 0; k < 3; ++k) {
      index[k] = indexed ? objectData->GetIndexes(static_cast<DWORD>(t + k)) : static_cast<DWORD>(t + k);
      inRange = inRange && index[k] < static_cast<DWORD>(vertexCount);
    }
    // Must come before the positions are read, since an index from the object data may lie past
    // the end; only that triangle is lost.
    if (!inRange) continue;
    const D3DXVECTOR3& a = positions[index[0]];
    const D3DXVECTOR3& b = positions[index[1]];
    const D3DXVECTOR3& c = positions[index[2]];
    // Tested before vertexAt, so a triangle with two corners in one place creates no vertices that
    // no face would use.
    if (KeyOf(a) == KeyOf(b) || KeyOf(b) == KeyOf(c) || KeyOf(a) == KeyOf(c)) continue;
    GtsVertex* va = vertexAt(a);
    GtsVertex* vb = vertexAt(b);
    GtsVertex* vc = vertexAt(c);
    // A repeated triangle would put a third face on its edges, and the surface would no longer be
    // manifold.
    if (IsFace(va, vb, vc)) continue;
    AddTriangle(surface, va, vb, vc);
  }
  return surface;
}

// Smooth output writes each surface vertex once and shares it through the indices; flat output
// writes three vertices a face, each with the face's normal. A box of 12 faces gives 8 vertices or
// 36, with 36 indices either way.
void Daz_GTS::ConvertFromFacets(GtsSurface* surface, Daz_DX8_ObjectDataChannel* objectData, bool smooth) {
  if (!surface || !objectData) return;
  objectData->Release();
  objectData->SetPolygonType(D3DPT_TRIANGLELIST);
  const std::vector<GtsFace*> faces = gtswalk::Faces(surface);
  const std::vector<GtsVertex*> vertices = smooth ? gtswalk::Vertices(surface) : std::vector<GtsVertex*>();
  const size_t vertexCount = smooth ? vertices.size() : faces.size() * 3;
  // 16-bit indices reach 0 to 65535, so 65536 vertices still fit. Flat output passes with 21845
  // faces (65535 vertices) and is refused with 21846 (65538).
  if (objectData->HasShortIndices() && vertexCount > 65536) {
    ShowDebugMessage(FormatString("GTS: %zu vertices do not fit 16-bit indices; the object data is left empty.",
                                  vertexCount),
                     1);
    objectData->SetTimeStamp();
    return;
  }
  if (vertexCount > static_cast<size_t>(INT32_MAX) / 2) return;
  objectData->SetVertexCount(static_cast<int>(vertexCount));
  objectData->SetIndexCount(static_cast<int>(faces.size() * 3));

  if (smooth) {
    // Each vertex's normal: the sum of its faces' unnormalised normals, normalised.
    std::unordered_map<GtsVertex*, int> number;
    std::vector<double> sums(vertices.size() * 3, 0.0);
    for (size_t i = 0; i < vertices.size(); ++i) {
      // A vertex's place in this list becomes its index in the object data, and the triangles
      // below look it up here.
      number[vertices[i]] = static_cast<int>(i);
      GtsPoint* p = GTS_POINT(vertices[i]);
      objectData->SetVertexPosition(
          D3DXVECTOR3(static_cast<float>(p->x), static_cast<float>(p->y), static_cast<float>(p->z)), static_cast<int>(i));
    }
    int position = 0;
    for (GtsFace* f : faces) {
      GtsVertex* corner[3];
      gts_triangle_vertices(GTS_TRIANGLE(f), &corner[0], &corner[1], &corner[2]);
      double n[3];
      // The library's normal is a cross product twice as long as the face's area, so larger faces
      // weigh more: an area of 2 adds a length of 4, an area of 0.5 a length of 1.
      gts_triangle_normal(GTS_TRIANGLE(f), &n[0], &n[1], &n[2]);
      for (GtsVertex* v : corner) {
        const int i = number[v];
        for (int k = 0; k < 3; ++k) sums[size_t(i) * 3 + size_t(k)] += n[k];
        objectData->SetIndex(static_cast<DWORD>(i), position++);
      }
    }
    for (size_t i = 0; i < vertices.size(); ++i)
      objectData->SetVertexNormal(Normalised(sums[i * 3], sums[i * 3 + 1], sums[i * 3 + 2]), static_cast<int>(i));
  } else {
    int i = 0;
    for (GtsFace* f : faces) {
      GtsVertex* corner[3];
      gts_triangle_vertices(GTS_TRIANGLE(f), &corner[0], &corner[1], &corner[2]);
      double n[3];
      gts_triangle_normal(GTS_TRIANGLE(f), &n[0], &n[1], &n[2]);
      const D3DXVECTOR3 normal = Normalised(n[0], n[1], n[2]);
      for (GtsVertex* v : corner) {
        GtsPoint* p = GTS_POINT(v);
        objectData->SetVertexPosition(
            D3DXVECTOR3(static_cast<float>(p->x), static_cast<float>(p->y), static_cast<float>(p->z)), i);
        objectData->SetVertexNormal(normal, i);
        // No vertex is shared, so each index equals its own position: the third face takes 6, 7
        // and 8.
        objectData->SetIndex(static_cast<DWORD>(i), i);
        ++i;
      }
    }
  }
  objectData->SetTimeStamp();
}
