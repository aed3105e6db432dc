/*
 * Keeps the currents apart from each other and inside a rectangular frame, and spans a
 * triangulation over them to blend their values at a position. Register and Current::SetPos first
 * settle positions through UpdateCurrentPos, then vertices enter through AddVertex, which splits
 * the triangle that was hit and lets LegalizeEdge and FlipEdge improve the edges around it.
 * GetAverage reads the result. The list of currents and the triangulation are separate state:
 * taking a current off the list leaves its vertex standing until the triangulation is cleared.
 */
#include "CurrentsManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <utility>

#include "crt.h"

using PelmMathLib::Vec2;
using namespace CTGeometry;

namespace {
const double kEps = static_cast<double>(1e-6f);
const double kEps2 = static_cast<double>(2e-6f);

template <class T>
void RemoveFirst(std::vector<T*>& list, const T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}
}  // namespace

// Accessors.

Current* CurrentsManager::AtCurrent(unsigned index) const {
  CF_ASSERT("CurrentsManager::AtCurrent", index<GetCurrentsCount());
  return index < GetCurrentsCount() ? _currents[index] : nullptr;
}
CTVertex* CurrentsManager::AtVertex(unsigned index) const {
  CF_ASSERT("CurrentsManager::AtVertex", index<GetVerticesCount());
  return index < GetVerticesCount() ? _vertices[index] : nullptr;
}
CTEdge* CurrentsManager::AtEdge(unsigned index) const {
  CF_ASSERT("CurrentsManager::AtEdge", index<GetEdgesCount());
  return index < GetEdgesCount() ? _edges[index] : nullptr;
}
CTTriangle* CurrentsManager::AtTriangle(unsigned index) const {
  CF_ASSERT("CurrentsManager::AtTriangle", index<GetTrianglesCount());
  return index < GetTrianglesCount() ? _triangles[index] : nullptr;
}

// Registry.

void CurrentsManager::ReleaseInst() {
  if (!_currents.empty()) ClearAllCurrents();
  if (!_vertices.empty()) ClearTriangulation();
}

void CurrentsManager::Register(Current* c) {
  CF_ASSERT("CurrentsManager::Register", c);
  if (!c) return;
  // Listed before the spacing runs, so that a neighbour pushed aside also sees the new current.
  _currents.push_back(c);
  Vec2 position = c->GetPos();
  UpdateCurrentPos(c, position);
  // Read again from the current, since the frame or the spacing may have moved it.
  AddVertex(static_cast<int>(_currents.size()) - 1, c->GetPos());
}

void CurrentsManager::Unregister(Current* c) {
  CF_ASSERT("CurrentsManager::Unregister", c);
  if (!c) return;
  _currents.erase(std::remove(_currents.begin(), _currents.end(), c), _currents.end());
}

void CurrentsManager::ClearAllCurrents() {
  while (!_currents.empty()) {
    Current* c = _currents.front();
    _currents.erase(std::remove(_currents.begin(), _currents.end(), c), _currents.end());
    delete c;
  }
}

// Environment and spacing.

int CurrentsManager::UpdateCorners(const Vec2& a, const Vec2& b) {
  const Vec2 hi(std::max(a.x, b.x), std::max(a.y, b.y));
  const Vec2 lo(std::min(a.x, b.x), std::min(a.y, b.y));
  // Checked before anything is changed, so a refused pair returns 3 and leaves frame and currents
  // as they were.
  const float narrowest = static_cast<float>(_params.minDistance + kEps2);
  for (int axis = 0; axis < 2; ++axis) {
    const float h = axis ? hi.y : hi.x, l = axis ? lo.y : lo.x;
    if (h < l + kEps || (h - l) < narrowest) return 3;
  }
  // Corner1 holds the greater coordinates and corner2 the lesser, each moved out by 10: (0, 50)
  // and (100, 0) become (110, 60) and (-10, -10). The clamping in UpdateCurrentPos relies on this
  // order.
  _corner1 = Vec2(static_cast<float>(hi.x + 10.0), static_cast<float>(hi.y + 10.0));
  _corner2 = Vec2(static_cast<float>(lo.x - 10.0), static_cast<float>(lo.y - 10.0));
  ClearAllCurrents();
  ClearTriangulation();
  SetupCorners();
  return 0;
}

// First in, first out: a moved current may push its own neighbours in turn. A frame that
// cannot hold the currents at the minimal distance would never settle, so the work ends
// after 64 entries per current.
void CurrentsManager::UpdateCurrentPos(Current* current, Vec2& position) {
  CF_ASSERT("CurrentsManager::UpdateCurrentPos", current);
  if (!current) return;
  const size_t n = _currents.size();
  const float m = _params.minDistance;
  const float m2 = m * m;
  std::deque<std::pair<Current*, Vec2>> work;
  work.emplace_back(current, position);
  const size_t bound = 64 * (n + 1);
  size_t processed = 0;
  while (!work.empty()) {
    if (processed == bound) {
      CF_ASSERT_MSG("CurrentsManager::UpdateCurrentPos", "SpacingNotReached");
      return;
    }
    Current* k = work.front().first;
    Vec2 q = work.front().second;
    // Keeps the minimal distance to the border as well: with a corner at x = 110 and m = 5, a wish
    // for 200 ends at 105. In a frame narrower than 2m the lower limit, applied last, wins.
    q.x = std::min(q.x, _corner1.x - m);
    q.y = std::min(q.y, _corner1.y - m);
    q.x = std::max(q.x, _corner2.x + m);
    q.y = std::max(q.y, _corner2.y + m);
    k->SetPosDirect(q);
    for (size_t i = 0; i < n; ++i) {
      Current* o = _currents[i];
      if (o == k) continue;
      Vec2 d(o->GetPos().x - k->GetPos().x, o->GetPos().y - k->GetPos().y);
      if (d.x * d.x + d.y * d.y >= m2) continue;
      // Two currents on the same spot give no direction to push along, so a random one is taken.
      if (Length(d) < kEps)
        d = Vec2(static_cast<float>(crt::rand() / 32767.0), static_cast<float>(crt::rand() / 32767.0));
      d = Normalize(d);
      const Vec2& kp = k->GetPos();
      // The target is 1.1 times m away, a little more than needed, so rounding does not leave the
      // pair too close. With m = 10, k at (0, 0) and o at (3, 4), d is (0.6, 0.8) and o is sent to
      // (6.6, 8.8).
      work.emplace_back(o, Vec2(static_cast<float>(kp.x + d.x * m * 1.1), static_cast<float>(kp.y + d.y * m * 1.1)));
    }
    work.pop_front();
    ++processed;
  }
}

// The frame.

void CurrentsManager::SetupCorners() {
  if (!_vertices.empty()) ClearTriangulation();
  // Equal corners stand for a frame not set yet and get the default square of 40000 by 40000.
  if (VecEqual(_corner1, _corner2)) {
    _corner1 = Vec2(20000.0f, 20000.0f);
    _corner2 = Vec2(-20000.0f, -20000.0f);
  }
  const int base = _params.cornerIndexBase;
  auto* v0 = new CTVertex(base + 0, Vec2(_corner1.x, _corner1.y));
  auto* v1 = new CTVertex(base + 1, Vec2(_corner2.x, _corner1.y));
  auto* v2 = new CTVertex(base + 2, Vec2(_corner1.x, _corner2.y));
  auto* v3 = new CTVertex(base + 3, Vec2(_corner2.x, _corner2.y));
  _vertices.insert(_vertices.end(), {v0, v1, v2, v3});
  auto* e0 = new CTEdge(v1, v0);
  auto* e1 = new CTEdge(v1, v3);
  auto* e2 = new CTEdge(v3, v0);
  auto* e3 = new CTEdge(v3, v2);
  auto* e4 = new CTEdge(v0, v2);
  _edges.insert(_edges.end(), {e0, e1, e2, e3, e4});
  auto* t0 = new CTTriangle(e0, e1, e2);
  auto* t1 = new CTTriangle(e2, e3, e4);
  _triangles.insert(_triangles.end(), {t0, t1});
  for (CTVertex* v : {v1, v0, v3, v2}) v->CollectEdges(_edges);
  for (CTEdge* e : {e0, e1, e2}) e->SetTriangle(t0);
  for (CTEdge* e : {e2, e3, e4}) e->SetTriangle(t1);
  t0->AddNeighbour(t1);
  t1->AddNeighbour(t0);
}

// Insertion.

// A position where a vertex already stands is kept as a vertex without edges: inserting it
// would build triangles of no area around the standing vertex.
void CurrentsManager::AddVertex(int index, Vec2 position) {
  // After ClearTriangulation the frame is missing, and this brings it back before the first
  // current is placed.
  if (_vertices.size() < 4) SetupCorners();
  // Asked before the new vertex joins the list, or it would find itself and no point would ever be
  // inserted.
  const bool taken = GetVertex(position) != nullptr;
  auto* v = new CTVertex(index, position);
  _vertices.push_back(v);
  if (!taken) TriangulationAddPoint(v);
}

void CurrentsManager::TriangulationAddPoint(CTVertex* v) {
  CTTriangle* t = GetTriangle(v->GetPos());
  if (!t) return;
  // A point on an edge would give a triangle of no area in the split by three, so it splits the
  // triangles beside that edge instead.
  for (int i = 0; i < 3; ++i)
    if (t->GetEdges()[i]->PointOnEdge(v->GetPos())) {
      TriangulationPointOnEdge(v, t->GetEdges()[i]);
      return;
    }
  // Everything of t is taken before t goes.
  CTVertex* V[3] = {t->GetVerts()[0], t->GetVerts()[1], t->GetVerts()[2]};
  std::pair<CTVertex*, CTVertex*> old[3];
  for (int i = 0; i < 3; ++i) old[i] = {t->GetEdges()[i]->GetA(), t->GetEdges()[i]->GetB()};
  AddEdge(v, V[0]);
  AddEdge(v, V[1]);
  AddEdge(v, V[2]);
  RemoveTriangle(t);
  for (const auto& ends : old) {
    // Looked up as they stand now: an earlier legalisation may have flipped an edge away.
    int a = 0, b = 1;
    // Matches the edge to the two vertices of V it joins: an edge between V[1] and V[2] needs the
    // spokes v-V[1] and v-V[2], so a is 1 and b is 2.
    if ((ends.first == V[1] && ends.second == V[2]) || (ends.first == V[2] && ends.second == V[1]))
      a = 1, b = 2;
    else if (!((ends.first == V[0] && ends.second == V[1]) || (ends.first == V[1] && ends.second == V[0])))
      a = 2, b = 0;
    CTEdge* e = FindEdge(ends.first, ends.second);
    CTEdge* na = FindEdge(v, V[a]);
    CTEdge* nb = FindEdge(v, V[b]);
    if (!e || !na || !nb) continue;
    AddTriangle(e, na, nb);
    LegalizeEdge(v, ends.first, ends.second);
  }
}

void CurrentsManager::TriangulationPointOnEdge(CTVertex* v, CTEdge* e) {
  CTVertex* A = e->GetA();
  CTVertex* B = e->GetB();
  const std::vector<CTTriangle*> triangles = e->GetTriangles();
  if (triangles.empty()) return;
  CTVertex* C = triangles[0]->GetOtherTriangleVertex(A, B);
  // A border edge has one triangle, so D stays null and two triangles are built instead of four.
  CTVertex* D = triangles.size() > 1 ? triangles[1]->GetOtherTriangleVertex(A, B) : nullptr;
  for (CTTriangle* t : triangles) RemoveTriangle(t);
  RemoveEdge(e);
  CTEdge* eC = AddEdge(C, v);
  CTEdge* eB = AddEdge(B, v);
  CTEdge* eD = D ? AddEdge(D, v) : nullptr;
  CTEdge* eA = AddEdge(A, v);
  CTEdge* eCB = GetEdge(C, B);
  CTEdge* eBD = D ? GetEdge(B, D) : nullptr;
  CTEdge* eAD = D ? GetEdge(A, D) : nullptr;
  CTEdge* eAC = GetEdge(A, C);
  AddTriangle(eCB, eC, eB);
  if (D) {
    AddTriangle(eB, eD, eBD);
    AddTriangle(eA, eD, eAD);
  }
  AddTriangle(eC, eA, eAC);
  // Comes after all new triangles are in place, because a flip is judged from both triangles
  // beside an edge.
  LegalizeEdge(v, C, B);
  if (D) {
    LegalizeEdge(v, B, D);
    LegalizeEdge(v, A, D);
  }
  LegalizeEdge(v, A, C);
}

// Max-min angle: flips when the smallest angle of the two triangles grows. The edge is
// taken as it stands when its turn comes; once a cascade has removed it, or p is no longer
// beside it, there is nothing to legalise.
void CurrentsManager::LegalizeEdge(CTVertex* p, CTVertex* a, CTVertex* b) {
  CTEdge* e = FindEdge(a, b);
  if (!e) return;
  const std::vector<CTTriangle*> triangles = e->GetTriangles();
  if (triangles.size() < 2) return;
  CTVertex* A = e->GetA();
  CTVertex* B = e->GetB();
  CTVertex* q0 = triangles[0]->GetOtherTriangleVertex(A, B);
  CTVertex* q1 = triangles[1]->GetOtherTriangleVertex(A, B);
  CTVertex* q = nullptr;
  if (q0 == p)
    q = q1;
  else if (q1 == p)
    q = q0;
  if (!q) return;
  const Vec2 &pp = p->GetPos(), &pa = A->GetPos(), &pq = q->GetPos(), &pb = B->GetPos();
  // q has to lie within the angle that A and B span at p. Otherwise the four points form no convex
  // shape and the edge p-q would not cross A-B.
  if (!(SameSide(pq, pb, pa, pp) && SameSide(pq, pa, pb, pp))) return;
  const double s1 = SmallestAngleInTriangle(pp, pa, pb), s2 = SmallestAngleInTriangle(pq, pa, pb);
  const double s3 = SmallestAngleInTriangle(pp, pa, pq), s4 = SmallestAngleInTriangle(pp, pb, pq);
  // If the smallest angle is 20 degrees now and 35 after a flip, the edge flips. Equal values do
  // not, which keeps four points on a circle from flipping back and forth.
  if (std::min(s1, s2) < std::min(s3, s4)) FlipEdge(e, p, q);
}

void CurrentsManager::FlipEdge(CTEdge* e, CTVertex* p, CTVertex* q) {
  CTVertex* A = e->GetA();
  CTVertex* B = e->GetB();
  const std::vector<CTTriangle*> triangles = e->GetTriangles();
  for (CTTriangle* t : triangles) RemoveTriangle(t);
  RemoveEdge(e);
  CTEdge* ePQ = AddEdge(p, q);
  CTEdge* eAP = GetEdge(A, p);
  CTEdge* eAQ = GetEdge(A, q);
  CTEdge* eBP = GetEdge(B, p);
  CTEdge* eBQ = GetEdge(B, q);
  AddTriangle(ePQ, eAP, eAQ);
  AddTriangle(ePQ, eBP, eBQ);
  // The flip changed the triangles beside the four outer edges, so each is tested again. Ends are
  // passed rather than edge pointers because one call may remove an edge the next would name.
  LegalizeEdge(p, B, q);
  LegalizeEdge(p, A, q);
  LegalizeEdge(q, B, p);
  LegalizeEdge(q, A, p);
}

// Edges and triangles.

CTEdge* CurrentsManager::AddEdge(CTVertex* a, CTVertex* b) {
  auto* e = new CTEdge(a, b);
  _edges.push_back(e);
  a->GetEdges().push_back(e);
  b->GetEdges().push_back(e);
  return e;
}

CTEdge* CurrentsManager::FindEdge(const CTVertex* a, const CTVertex* b) const {
  for (CTEdge* e : _edges)
    if (e->Equals(a, b)) return e;
  return nullptr;
}

CTEdge* CurrentsManager::GetEdge(CTVertex* a, CTVertex* b) {
  CTEdge* e = FindEdge(a, b);
  return e ? e : AddEdge(a, b);
}

CTTriangle* CurrentsManager::AddTriangle(CTEdge* e1, CTEdge* e2, CTEdge* e3) {
  auto* t = new CTTriangle(e1, e2, e3);
  _triangles.push_back(t);
  e1->SetTriangle(t);
  e2->SetTriangle(t);
  e3->SetTriangle(t);
  t->SetNeighbours();
  for (CTTriangle* n : t->GetNeighbours()) n->AddNeighbour(t);
  return t;
}

void CurrentsManager::RemoveTriangle(CTTriangle* t) {
  CF_ASSERT("CurrentsManager::RemoveTriangle", t);
  if (!t) return;
  // Edges and neighbours forget the triangle before it is deleted, or they would keep a dangling
  // pointer. The edges themselves stay, and so TriangulationPointOnEdge and FlipEdge can find the
  // outer ones again.
  for (CTEdge* e : t->GetEdges()) e->RemoveTriangle(t);
  for (CTTriangle* n : t->GetNeighbours()) n->RemoveNeighbour(t);
  RemoveFirst(_triangles, t);
  delete t;
}

void CurrentsManager::RemoveEdge(CTEdge* e) {
  CF_ASSERT("CurrentsManager::RemoveEdge", e);
  if (!e) return;
  while (!e->GetTriangles().empty()) RemoveTriangle(e->GetTriangles().front());
  e->GetA()->RemoveEdge(e);
  e->GetB()->RemoveEdge(e);
  RemoveFirst(_edges, e);
  delete e;
}

void CurrentsManager::ClearTriangulation() {
  for (CTTriangle* t : _triangles) delete t;
  _triangles.clear();
  for (CTEdge* e : _edges) delete e;
  _edges.clear();
  for (CTVertex* v : _vertices) delete v;
  _vertices.clear();
}

void CurrentsManager::TriangulateFromCurrents() {
  ClearTriangulation();
  SetupCorners();
  for (size_t i = 0; i < _currents.size(); ++i) AddVertex(static_cast<int>(i), _currents[i]->GetPos());
}

CTTriangle* CurrentsManager::GetTriangle(const Vec2& position) const {
  for (CTTriangle* t : _triangles)
    if (t->PointInTriangle(position)) return t;
  return nullptr;
}

CTVertex* CurrentsManager::GetVertex(const Vec2& position) const {
  for (CTVertex* v : _vertices)
    if (VecEqual(v->GetPos(), position)) return v;
  return nullptr;
}

bool CurrentsManager::IsCorner(const Vec2& p) const {
  return VecEqual(p, Vec2(_corner1.x, _corner1.y)) || VecEqual(p, Vec2(_corner2.x, _corner1.y)) ||
         VecEqual(p, Vec2(_corner1.x, _corner2.y)) || VecEqual(p, Vec2(_corner2.x, _corner2.y));
}

// Queries.

Current* CurrentsManager::GetClosestCurrent(const Vec2& position, float* distance) const {
  if (_currents.empty()) return nullptr;
  float best = FLT_MAX;
  Current* minC = nullptr;
  for (Current* c : _currents) {
    const float dx = c->GetPos().x - position.x, dy = c->GetPos().y - position.y;
    const float d2 = dx * dx + dy * dy;
    // Squares are compared and the root is taken once at the end: an offset of (3, 4) counts as 25
    // and is reported as 5. On a tie the earlier current stays.
    if (d2 < best) {
      best = d2;
      minC = c;
    }
  }
  CF_ASSERT("CurrentsManager::GetClosestCurrent", minC);
  if (distance) *distance = std::sqrt(best);
  return minC;
}

// A barycentric blend over the triangle holding the position; the frame corners carry no
// current, so the average fades toward the border.
Vec2 CurrentsManager::GetAverage(const Vec2& position, float step) const {
  CTTriangle* t = GetTriangle(position);
  if (!t) return Vec2(0.0f, 0.0f);
  Vec2 P[3], W[3];
  for (int i = 0; i < 3; ++i) {
    const Vec2& vp = t->GetVerts()[i]->GetPos();
    // The current of a vertex is looked up as the one closest to it. Corners are left out, or they
    // would take the values of a nearby current.
    Current* c = IsCorner(vp) ? nullptr : GetClosestCurrent(vp, nullptr);
    P[i] = c ? c->GetPos() : vp;
    W[i] = c ? c->GetValue(step) : Vec2(0.0f, 0.0f);
  }
  const float area = TriangleArea(P[0], P[1], P[2]);
  if (area < _params.minDistance) return Vec2(0.0f, 0.0f);
  // Each weight is the area opposite its vertex divided by the whole. At the centre all are 1/3,
  // so the vectors (3, 0), (0, 3) and (0, 0) blend to (1, 1).
  const float w0 = TriangleArea(position, P[1], P[2]) / area;
  const float w1 = TriangleArea(position, P[0], P[2]) / area;
  const float w2 = TriangleArea(position, P[0], P[1]) / area;
  return Vec2(w0 * W[0].x + w1 * W[1].x + w2 * W[2].x, w0 * W[0].y + w1 * W[1].y + w2 * W[2].y);
}
