// A step curve: points (step, value) ascending by step, equal steps in insertion order,
// evaluated by a uniform Catmull-Rom spline through the neighbouring points.
#pragma once
#include <string>
#include <vector>

#include "Defines/UsefulDefines.h"
#include "d3dx9math.h"

template <class T, int K>
class Curve {
 public:
  struct Point {
    T step;
    T value;
  };

  unsigned PointCount() const { return static_cast<unsigned>(_points.size()); }

  Point GetPoint(unsigned index) const {
    CF_ASSERT(Head("GetPoint"), PointCount() > index);
    return index < PointCount() ? _points[index] : Point{T(0), T(0)};
  }
  void SetY(unsigned index, T value) {
    CF_ASSERT(Head("SetY"), PointCount() > index);
    if (index < PointCount()) _points[index].value = value;
  }
  void RemovePoint(unsigned index) {
    CF_ASSERT(Head("RemovePoint"), PointCount() > index);
    if (index < PointCount()) _points.erase(_points.begin() + index);
  }
  // After every point of the same or a smaller step; the index it took.
  unsigned AddPoint(const Point& point) {
    unsigned i = 0;
    while (i < PointCount() && !(_points[i].step > point.step)) ++i;
    _points.insert(_points.begin() + i, point);
    return i;
  }

  T Evaluate(T step) const {
    const int n = static_cast<int>(_points.size());
    if (n == 0) return T(0);
    int i = 0;
    while (i < n && !(_points[i].step >= step)) ++i;  // unordered counts as less
    auto at = [&](int k) { return _points[k < 0 ? 0 : (k > n - 1 ? n - 1 : k)]; };
    const Point p0 = at(i - 2), p1 = at(i - 1), p2 = at(i), p3 = at(i + 1);
    const T span = p2.step - p1.step;
    const T t = span > T(0) ? (step - p1.step) / span : T(0);
    D3DXVECTOR2 v0(p0.step, p0.value), v1(p1.step, p1.value), v2(p2.step, p2.value), v3(p3.step, p3.value), out;
    D3DXVec2CatmullRom(&out, &v0, &v1, &v2, &v3, t);
    return out.y;
  }

 private:
  static std::string Head(const char* method) {
    return std::string("Curve<float,") + std::to_string(K) + ">::" + method;
  }
  std::vector<Point> _points;
};
