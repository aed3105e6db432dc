/*
 * Links vertices, edges and triangles of a planar mesh to each other and answers the geometric
 * questions put to them. An edge is built from two vertices and a triangle from three edges, from
 * which its constructor derives the corners, the bounds and the centre. Building a triangle does
 * not tell its edges about it: the caller attaches it with SetTriangle, and after that
 * SetNeighbours can find the triangle across an edge. The links are plain pointers and nothing
 * here deletes a record, so the caller must unlink a record before freeing it.
 */
#include "Triangulation.h"

#include <algorithm>
#include <cmath>

#include "d3dx9math.h"

using PelmMathLib::Vec2;

namespace {
// The single-precision constants, compared in double.
const double kEps = static_cast<double>(1e-6f);

Vec2 Sub(const Vec2& a, const Vec2& b) { return Vec2(a.x - b.x, a.y - b.y); }

template <class T>
void RemoveFirst(std::vector<T*>& list, const T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}
}  // namespace

namespace CTGeometry {

// Positive when b points counter-clockwise of a, negative when clockwise and 0 when parallel: (1,
// 0) with (0, 1) gives 1.
float CrossProduct(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }

// The tolerance is absolute. Near 20000 neighbouring floats are about 0.002 apart, so there only
// identical values pass. A NaN equals nothing.
bool FloatEqual(float a, float b) {
  return static_cast<double>(a) - kEps <= b && static_cast<double>(b) <= static_cast<double>(a) + kEps;
}

bool VecEqual(const Vec2& a, const Vec2& b) { return FloatEqual(a.x, b.x) && FloatEqual(a.y, b.y); }

// The product is 0 when either point lies on the line through a and b, and that counts as the same
// side. PointInTriangle relies on it to include the border.
bool SameSide0(const Vec2& p1, const Vec2& p2, const Vec2& a, const Vec2& b) {
  const Vec2 ab = Sub(b, a);
  const float product = CrossProduct(ab, Sub(p1, a)) * CrossProduct(ab, Sub(p2, a));
  return product >= 0.0f;
}

bool SameSide(const Vec2& p1, const Vec2& p2, const Vec2& a, const Vec2& b) {
  const Vec2 ab = Sub(b, a);
  const float product = CrossProduct(ab, Sub(p1, a)) * CrossProduct(ab, Sub(p2, a));
  return product > 0.0f;
}

// In double: in single precision every angle below about 3.5e-4 rad comes out 0, and the
// flips of a large frame that compare such angles would never happen. The cosine is held
// to -1..1, since rounding can put it just outside and acos would give no number.
double Angle(const Vec2& a, const Vec2& b, const Vec2& c) {
  // Coincident points give an angle of 0 at a, so a collapsed triangle gets the worst possible
  // smallest angle.
  if (VecEqual(a, c) || VecEqual(a, b)) return 0.0;
  const double bx = static_cast<double>(b.x) - a.x, by = static_cast<double>(b.y) - a.y;
  const double cx = static_cast<double>(c.x) - a.x, cy = static_cast<double>(c.y) - a.y;
  const double lengths = std::sqrt(bx * bx + by * by) * std::sqrt(cx * cx + cy * cy);
  if (lengths == 0.0) return 0.0;
  const double cosine = std::max(-1.0, std::min(1.0, (bx * cx + by * cy) / lengths));
  return std::acos(cosine);
}

// Angle measures at its first argument, so the three calls put a different corner first. Corners
// of 90, 45 and 45 degrees give pi / 4.
double SmallestAngleInTriangle(const Vec2& a, const Vec2& b, const Vec2& c) {
  return std::min(Angle(a, b, c), std::min(Angle(b, a, c), Angle(c, b, a)));
}

float Length(const Vec2& v) {
  D3DXVECTOR2 d(v.x, v.y);
  return D3DXVec2Length(&d);
}

// Heron's formula. For nearly collinear points rounding can push the half perimeter below a side,
// which would put a negative number under the root; such a triangle has area 0.
float TriangleArea(const Vec2& a, const Vec2& b, const Vec2& c) {
  const float l1 = Length(Sub(b, c)), l2 = Length(Sub(a, c)), l3 = Length(Sub(b, a));
  const float s = (l1 + l2 + l3) * 0.5f;
  if (s < l1 || s < l2 || s < l3) return 0.0f;
  return std::sqrt(s * (s - l1) * (s - l2) * (s - l3));
}

Vec2 Normalize(const Vec2& v) {
  D3DXVECTOR2 in(v.x, v.y), out;
  D3DXVec2Normalize(&out, &in);
  return Vec2(out.x, out.y);
}

}  // namespace CTGeometry

// Ends are matched by index and not by pointer, so vertices sharing an index would collect each
// other's edges.
void CTVertex::CollectEdges(const std::vector<CTEdge*>& edges) {
  _edges.clear();
  for (CTEdge* e : edges)
    if (e->GetA()->GetIndex() == _index || e->GetB()->GetIndex() == _index) _edges.push_back(e);
}

void CTVertex::RemoveEdge(CTEdge* edge) { RemoveFirst(_edges, edge); }

CTEdge::CTEdge(CTVertex* a, CTVertex* b) : _a(a), _b(b) {
  // Ends with equal x keep the order they were given in, so A and B of a vertical edge depend on
  // the caller.
  if (b->GetPos().x < a->GetPos().x) std::swap(_a, _b);
  _length = CTGeometry::Length(Sub(_a->GetPos(), _b->GetPos()));
}

CTVertex* CTEdge::GetOtherVertex(const CTVertex* v) const {
  if (v == _a) return _b;
  if (v == _b) return _a;
  return nullptr;
}

// An edge borders at most two triangles; a third is refused with false. Nothing checks for
// repeats, so one triangle can fill both places.
bool CTEdge::SetTriangle(CTTriangle* t) {
  if (_triangles.size() >= 2) return false;
  _triangles.push_back(t);
  return true;
}

void CTEdge::RemoveTriangle(CTTriangle* t) { _triangles.erase(std::remove(_triangles.begin(), _triangles.end(), t), _triangles.end()); }

// Gives null while the edge has one triangle, as on the frame's border.
CTTriangle* CTEdge::GetOtherTriangle(const CTTriangle* t) const {
  if (_triangles.size() != 2) return nullptr;
  if (_triangles[0] == t) return _triangles[1];
  if (_triangles[1] == t) return _triangles[0];
  return nullptr;
}

// Compares the directions from A to B and from A to p, not distances. A point beyond B passes too,
// which is why p must already lie in a triangle of the edge; p at A itself gives a zero direction
// and fails.
bool CTEdge::PointOnEdge(const Vec2& p) const {
  const Vec2 u = CTGeometry::Normalize(Sub(_a->GetPos(), _b->GetPos()));
  const Vec2 w = CTGeometry::Normalize(Sub(_a->GetPos(), p));
  return std::fabs(static_cast<double>(u.x) - w.x) < kEps && std::fabs(static_cast<double>(u.y) - w.y) < kEps;
}

CTTriangle::CTTriangle(CTEdge* e1, CTEdge* e2, CTEdge* e3) : _edges{e1, e2, e3} {
  SortVerts();
  // Edges that do not join up give two corners, and the bounds and centre are then not computed.
  // GetOtherTriangleVertex and PointInTriangle check the same count.
  if (_verts.size() == 3) {
    _min = GetMin(GetMin(_verts[0]->GetPos(), _verts[1]->GetPos()), _verts[2]->GetPos());
    _max = GetMax(GetMax(_verts[0]->GetPos(), _verts[1]->GetPos()), _verts[2]->GetPos());
    _center = CalcCenter(_verts[0]->GetPos(), _verts[1]->GetPos(), _verts[2]->GetPos());
  }
}

void CTTriangle::SortVerts() {
  _verts.clear();
  CTEdge* e1 = _edges[0];
  CTEdge* e2 = _edges[1];
  _verts.push_back(e1->GetA());
  _verts.push_back(e1->GetB());
  // The third corner is the end of the second edge that the first edge lacks. The third edge is
  // not consulted.
  CTVertex* x = e2->GetOtherVertex(e1->GetA());
  if (!x) x = e2->GetOtherVertex(e1->GetB());
  if (x) _verts.push_back(x);
}

// Needs this triangle and those around it attached to their edges first. It fills this list alone;
// the neighbours' lists are left as they are.
void CTTriangle::SetNeighbours() {
  for (CTEdge* e : _edges)
    if (CTTriangle* other = e->GetOtherTriangle(this)) AddNeighbour(other);
}

void CTTriangle::AddNeighbour(CTTriangle* t) {
  if (!ListContainsTriangle(t, _neighbours)) _neighbours.push_back(t);
}

void CTTriangle::RemoveNeighbour(CTTriangle* t) { RemoveFirst(_neighbours, t); }

bool CTTriangle::ListContainsTriangle(const CTTriangle* t, const std::vector<CTTriangle*>& list) {
  return ListContainsTriangle2(t, list) >= 0;
}

int CTTriangle::ListContainsTriangle2(const CTTriangle* t, const std::vector<CTTriangle*>& list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == t) return static_cast<int>(i);
  return -1;
}

CTVertex* CTTriangle::GetOtherTriangleVertex(const CTVertex* a, const CTVertex* b) const {
  if (_verts.size() != 3) return nullptr;
  for (CTVertex* v : _verts)
    if (v != a && v != b) return v;
  return nullptr;
}

bool CTTriangle::PointInTriangle(const Vec2& p) const {
  if (_verts.size() != 3) return false;
  // Besides being quick, the box bounds a flat triangle, where the side products are 0 for points
  // anywhere along its line.
  if (!(_min.x <= p.x && p.x <= _max.x && _min.y <= p.y && p.y <= _max.y)) return false;
  const Vec2& v0 = _verts[0]->GetPos();
  const Vec2& v1 = _verts[1]->GetPos();
  const Vec2& v2 = _verts[2]->GetPos();
  return CTGeometry::SameSide0(p, v0, v1, v2) && CTGeometry::SameSide0(p, v1, v2, v0) &&
         CTGeometry::SameSide0(p, v2, v0, v1);
}

Vec2 CTTriangle::GetMin(const Vec2& a, const Vec2& b) { return Vec2(std::min(a.x, b.x), std::min(a.y, b.y)); }
Vec2 CTTriangle::GetMax(const Vec2& a, const Vec2& b) { return Vec2(std::max(a.x, b.x), std::max(a.y, b.y)); }
Vec2 CTTriangle::CalcCenter(const Vec2& a, const Vec2& b, const Vec2& c) {
  return Vec2((a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f);
}
