// The records of the Delaunay triangulation of the current positions, and its geometry.
// Positions are (x, y) = world (x, z). The manager owns every record; records only refer to
// each other.
#pragma once
#include <vector>

#include "Defines/UsefulDefines.h"

class CTEdge;
class CTTriangle;

class CTVertex {
 public:
  CTVertex(int index, const PelmMathLib::Vec2& position) : _position(position), _index(index) {}

  const PelmMathLib::Vec2& GetPos() const { return _position; }
  int GetIndex() const { return _index; }
  std::vector<CTEdge*>& GetEdges() { return _edges; }

  // The incident edges anew: every edge of the list one of whose ends has this index.
  void CollectEdges(const std::vector<CTEdge*>& edges);
  void RemoveEdge(CTEdge* edge);

 private:
  PelmMathLib::Vec2 _position;
  int _index;
  std::vector<CTEdge*> _edges;
};

class CTEdge {
 public:
  CTEdge() = default;
  // A never has the larger x.
  CTEdge(CTVertex* a, CTVertex* b);

  CTVertex* GetA() const { return _a; }
  CTVertex* GetB() const { return _b; }
  float GetLength() const { return _length; }
  std::vector<CTTriangle*>& GetTriangles() { return _triangles; }
  const std::vector<CTTriangle*>& GetTriangles() const { return _triangles; }

  bool Equals(const CTVertex* a, const CTVertex* b) const { return (_a == a && _b == b) || (_a == b && _b == a); }
  CTVertex* GetOtherVertex(const CTVertex* v) const;
  bool SetTriangle(CTTriangle* t);
  void RemoveTriangle(CTTriangle* t);
  CTTriangle* GetOtherTriangle(const CTTriangle* t) const;
  // Strict: for points in a triangle of the edge, true on the segment.
  bool PointOnEdge(const PelmMathLib::Vec2& p) const;

 private:
  CTVertex* _a = nullptr;
  CTVertex* _b = nullptr;
  float _length = 0.0f;
  std::vector<CTTriangle*> _triangles;
};

class CTTriangle {
 public:
  CTTriangle(CTEdge* e1, CTEdge* e2, CTEdge* e3);

  std::vector<CTEdge*>& GetEdges() { return _edges; }
  std::vector<CTVertex*>& GetVerts() { return _verts; }
  std::vector<CTTriangle*>& GetNeighbours() { return _neighbours; }
  const PelmMathLib::Vec2& GetCenter() const { return _center; }
  const PelmMathLib::Vec2& GetMinPos() const { return _min; }
  const PelmMathLib::Vec2& GetMaxPos() const { return _max; }

  void SortVerts();
  void SetNeighbours();
  void AddNeighbour(CTTriangle* t);
  void RemoveNeighbour(CTTriangle* t);
  static bool ListContainsTriangle(const CTTriangle* t, const std::vector<CTTriangle*>& list);
  static int ListContainsTriangle2(const CTTriangle* t, const std::vector<CTTriangle*>& list);
  CTVertex* GetOtherTriangleVertex(const CTVertex* a, const CTVertex* b) const;
  // Points on the border count as inside.
  bool PointInTriangle(const PelmMathLib::Vec2& p) const;

  static PelmMathLib::Vec2 GetMin(const PelmMathLib::Vec2& a, const PelmMathLib::Vec2& b);
  static PelmMathLib::Vec2 GetMax(const PelmMathLib::Vec2& a, const PelmMathLib::Vec2& b);
  static PelmMathLib::Vec2 CalcCenter(const PelmMathLib::Vec2& a, const PelmMathLib::Vec2& b,
                                      const PelmMathLib::Vec2& c);

 private:
  std::vector<CTEdge*> _edges;
  std::vector<CTVertex*> _verts;
  std::vector<CTTriangle*> _neighbours;
  PelmMathLib::Vec2 _center, _min, _max;
};

// The plane geometry the triangulation and the interpolation use.
namespace CTGeometry {
float CrossProduct(const PelmMathLib::Vec2& a, const PelmMathLib::Vec2& b);
bool FloatEqual(float a, float b);
bool VecEqual(const PelmMathLib::Vec2& a, const PelmMathLib::Vec2& b);
bool SameSide0(const PelmMathLib::Vec2& p1, const PelmMathLib::Vec2& p2, const PelmMathLib::Vec2& a,
               const PelmMathLib::Vec2& b);
bool SameSide(const PelmMathLib::Vec2& p1, const PelmMathLib::Vec2& p2, const PelmMathLib::Vec2& a,
              const PelmMathLib::Vec2& b);
double Angle(const PelmMathLib::Vec2& a, const PelmMathLib::Vec2& b, const PelmMathLib::Vec2& c);
double SmallestAngleInTriangle(const PelmMathLib::Vec2& a, const PelmMathLib::Vec2& b, const PelmMathLib::Vec2& c);
float TriangleArea(const PelmMathLib::Vec2& a, const PelmMathLib::Vec2& b, const PelmMathLib::Vec2& c);
// D3DXVec2Normalize: zero gives zero.
PelmMathLib::Vec2 Normalize(const PelmMathLib::Vec2& v);
float Length(const PelmMathLib::Vec2& v);
}  // namespace CTGeometry
