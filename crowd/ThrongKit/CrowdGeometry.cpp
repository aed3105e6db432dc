/*
 * Maps world positions onto grids of heights, derives downhill directions, tests segments against
 * terrain, and computes footprint lines and cubic curves. The two height fields share a grid base
 * that stores its world-to-grid scale, so a change of size or extent has to be followed by
 * UpdateMapping. Heights are filled in first; ComputeGradients then writes the directions
 * GetGradient reads, while Collide reads the heights directly. The capsule and curve code shares
 * no state with the grids.
 */
#include "CrowdGeometry.h"

#include <cmath>
#include "Defines/FloatToInt.h"

namespace Math {

namespace {

// Grid coordinates become cells by truncation toward zero; NaN and values beyond the int
// range give INT_MIN, which lies outside every grid.
inline int32_t Cell(float f) { return CoreFramework::FloatToInt(f); }

inline float Length2(const Vec2& v) { return Sqrt(v.x * v.x + v.y * v.y); }
inline float Length3(const Vec3& v) { return Sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline Vec3 Scaled(const Vec3& v, float s) { return Vec3(v.x * s, v.y * s, v.z * s); }
inline Vec3 Sum(const Vec3& p, const Vec3& q) { return Vec3(p.x + q.x, p.y + q.y, p.z + q.z); }
inline Vec3 Difference(const Vec3& p, const Vec3& q) { return Vec3(p.x - q.x, p.y - q.y, p.z - q.z); }
inline bool NonZero(const Vec3& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; }
// Unchanged when the length is not above 0.
inline Vec3 Normalised(const Vec3& v) {
  float length = Length3(v);
  if (!(length > 0.0f)) return v;
  return Vec3(v.x / length, v.y / length, v.z / length);
}

const float kS = Sqrt(0.5f);  // 0.70710677f, rounded once at load
struct Neighbour {
  int dx, dy;
  Vec2 direction;
};
// The y of each direction is the opposite of dy, so a gradient's y is positive toward smaller iy.
// kS must stay defined above this table, since objects in one file are initialised in order of
// definition.
const Neighbour kNeighbours[8] = {
    {0, -1, Vec2(0.0f, 1.0f)}, {1, -1, Vec2(kS, kS)},   {1, 0, Vec2(1.0f, 0.0f)},  {1, 1, Vec2(kS, -kS)},
    {0, 1, Vec2(0.0f, -1.0f)}, {-1, 1, Vec2(-kS, -kS)}, {-1, 0, Vec2(-1.0f, 0.0f)}, {-1, -1, Vec2(-kS, kS)},
};

}  // namespace

// ---- RectMap ------------------------------------------------------------------------------
RectMap::RectMap() { Set(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f); }

RectMap::RectMap(float srcMinX, float srcMinY, float srcMaxX, float srcMaxY, float dstMinX, float dstMinY,
                 float dstMaxX, float dstMaxY) {
  Set(srcMinX, srcMinY, srcMaxX, srcMaxY, dstMinX, dstMinY, dstMaxX, dstMaxY);
}

void RectMap::Set(float srcMinX, float srcMinY, float srcMaxX, float srcMaxY, float dstMinX, float dstMinY,
                  float dstMaxX, float dstMaxY) {
  srcMin = Vec2(srcMinX, srcMinY);
  srcMax = Vec2(srcMaxX, srcMaxY);
  dstMin = Vec2(dstMinX, dstMinY);
  dstMax = Vec2(dstMaxX, dstMaxY);
  // A source without width or height would divide by zero; with both scales 0, Map answers dstMin
  // instead. Normally 0 to 10 onto 0 to 5 gives scale 0.5, and x = 4 maps to 2.
  if (srcMaxX == srcMinX || srcMaxY == srcMinY)
    scale = Vec2(0.0f, 0.0f);
  else
    scale = Vec2((dstMaxX - dstMinX) / (srcMaxX - srcMinX), (dstMaxY - dstMinY) / (srcMaxY - srcMinY));
}

Vec2 RectMap::Map(float x, float y) const {
  return Vec2(dstMin.x + scale.x * (x - srcMin.x), dstMin.y + scale.y * (y - srcMin.y));
}

Vec2 RectMap::MapClamped(float x, float y) const {
  Vec2 p = Map(x, y);
  // Expects dstMin not above dstMax. A NaN fails both comparisons and passes through.
  if (p.x < dstMin.x)
    p.x = dstMin.x;
  else if (p.x > dstMax.x)
    p.x = dstMax.x;
  if (p.y < dstMin.y)
    p.y = dstMin.y;
  else if (p.y > dstMax.y)
    p.y = dstMax.y;
  return p;
}

// ---- GradientHeightField ------------------------------------------------------------------
GradientHeightField::GradientHeightField() : HeightGrid(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f)) {
  UpdateMapping();
}

GradientHeightField::GradientHeightField(int32_t x, int32_t y)
    : HeightGrid(Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 1.0f, 1.0f)) {
  Resize(x, y);
  UpdateMapping();
}

void GradientHeightField::SetSize(int32_t x, int32_t y) {
  Resize(x, y);
  UpdateMapping();
}

Vec2 GradientHeightField::GetGradient(int32_t ix, int32_t iy) const {
  const GradientCell* cell = CellAt(ix, iy);
  return cell ? cell->gradient : Vec2(0.0f, 0.0f);
}

void GradientHeightField::ComputeGradients() {
  for (int32_t y = 0; y < sizeY; ++y) {
    for (int32_t x = 0; x < sizeX; ++x) {
      // Summed in double and rounded once: in float, neighbours that cancel (a pit, a saddle)
      // leave a rounding residue that normalising would blow up into a unit direction.
      double gx = 0.0, gy = 0.0;
      float hc = GetHeight(x, y);
      for (const Neighbour& n : kNeighbours) {
        int32_t nx = x + n.dx, ny = y + n.dy;
        // GetHeight answers 0 outside the grid, which would look like a drop at the border, so
        // missing neighbours are left out.
        if (nx < 0 || nx >= sizeX || ny < 0 || ny >= sizeY) continue;
        // Positive when the neighbour is lower, so the sum points downhill: 0.8 beside 0.3 at dx =
        // 1 adds about 0.5 to gx.
        float d = -(GetHeight(nx, ny) - hc);
        gx += static_cast<double>(n.direction.x) * d;
        gy += static_cast<double>(n.direction.y) * d;
      }
      Vec2 g(static_cast<float>(gx), static_cast<float>(gy));
      float length = Length2(g);
      if (length > 0.0f) g = Vec2(g.x / length, g.y / length);
      cells[static_cast<size_t>(x)][static_cast<size_t>(y)].gradient = g;
    }
  }
}

// ---- CollideableHeightField ---------------------------------------------------------------
CollideableHeightField::CollideableHeightField() : HeightGrid(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f)) {
  UpdateMapping();
}

CollideableHeightField::CollideableHeightField(int32_t x, int32_t y, const Vec3& o, const Vec3& e)
    : HeightGrid(o, e) {
  Resize(x, y);
  UpdateMapping();
}

void CollideableHeightField::SetExtent(const Vec3& e) {
  extent = e;
  UpdateMapping();
}

void CollideableHeightField::SetHeight(int32_t ix, int32_t iy, float h) {
  cells[static_cast<size_t>(ix)][static_cast<size_t>(iy)].height = h;
}

void CollideableHeightField::WorldToGrid(float x, float z, float& u, float& v) const {
  Vec2 p = mapping.Map(x, z);
  u = p.x;
  v = p.y;
}

// Marches one cell at a time along the major axis, the one with the larger world movement,
// comparing cell heights with the segment's height h. A cell at or above h is a hit. Outside the
// grid the height reads 0, so a start at or below 0 there also hits.
bool CollideableHeightField::Collide(const Vec3& start, const Vec3& delta) const {
  if (!Vec3::IsValid(start) || !Vec3::IsValid(delta)) return false;
  float us, vs, ue, ve;
  WorldToGrid(start.x, start.z, us, vs);
  WorldToGrid(start.x + delta.x, start.z + delta.z, ue, ve);

  // With delta.x = 0 and some z movement the ratio is infinite, so z becomes the major axis
  // without a special case.
  const bool steep = std::fabs(delta.z / delta.x) > 1.0f;  // a NaN ratio is not steep
  const float As = steep ? vs : us, Bs = steep ? us : vs;
  const float Ae = steep ? ve : ue, Be = steep ? ue : ve;
  auto height = [&](int32_t major, int32_t minor) { return steep ? GetHeight(minor, major) : GetHeight(major, minor); };

  float a = As, b = Bs, h = start.y;
  int32_t ia = Cell(a), ib = Cell(b);
  if (height(ia, ib) >= h) return true;

  // From 2^24 on a float step of one cell no longer moves a: the march would never end.
  const float kLimit = 16777216.0f;
  // The negated comparison also rejects NaN. The start cell was tested before this, so a start
  // inside the terrain answers true whatever the end is.
  for (float coordinate : {As, Bs, Ae, Be})
    if (!(std::fabs(coordinate) < kLimit)) return false;
  float dA = Ae - As;
  // A segment that maps to one point (vertical, or on a field of zero extent) meets the terrain
  // when that cell reaches its lower end.
  if (dA == 0.0f) return height(Cell(As), Cell(Bs)) >= std::fmin(start.y, start.y + delta.y);

  float k = (Be - Bs) / dA;
  float hs = delta.y / dA;
  int32_t s, sf;
  if (dA > 0.0f) {
    s = 1;
    sf = 1;
  } else {
    // Walking backward, the next major boundary is the cell's lower edge, hence sf = 0; k and hs
    // change sign to become gains per step taken.
    s = -1;
    sf = 0;
    k = -k;
    hs = -hs;
  }
  const int32_t kp = k > 0.0f ? 1 : 0;
  const bool forward = dA > 0.0f, rising = k > 0.0f;
  const int32_t iae = Cell(Ae), ibe = Cell(Be);

  for (;;) {
    float b2 = b + k;
    int32_t ib2 = Cell(b2);
    // A change of minor cell during the step means the segment also crosses a cell beside the
    // diagonal, which the march alone would skip.
    if (ib2 != ib && ib != ibe) {
      // c > 0: the segment reaches the next major cell boundary before the next minor one.
      float c = static_cast<float>(s) * (static_cast<float>(ib + kp) - b) - k * (static_cast<float>(ia + sf) - a);
      int32_t ca, cb;
      // When forward and rising agree, c > 0 means the major boundary comes first; when they
      // differ, it means the minor one does. Example: a = 2.5, b = 3.8, k = 0.5 gives c = 0.2 -
      // 0.25, below 0, so cell (2, 4) is tested.
      if (forward && rising) {
        ca = c > 0.0f ? ia + 1 : ia;
        cb = c > 0.0f ? ib : ib + 1;
      } else if (forward) {
        ca = c > 0.0f ? ia : ia + 1;
        cb = c > 0.0f ? ib - 1 : ib;
      } else if (rising) {
        ca = c > 0.0f ? ia : ia - 1;
        cb = c > 0.0f ? ib + 1 : ib;
      } else {
        ca = c > 0.0f ? ia - 1 : ia;
        cb = c > 0.0f ? ib : ib - 1;
      }
      if (height(ca, cb) >= h) return true;
    }
    a = a + static_cast<float>(s);
    h = h + hs;
    b = b2;
    int32_t ia2 = Cell(a);
    // The iae + s case ends a segment that starts and ends in one major cell: from 2.2 to 2.7 the
    // first step lands in cell 3, already past the end.
    if (ia2 == iae || ia2 == iae + s) return height(iae, ibe) >= h;
    if (height(ia2, ib2) >= h) return true;
    ia = ia2;
    ib = ib2;
  }
}

// ---- Capsule2D and lines ------------------------------------------------------------------
void LineThroughPoints(const Vec2& p0, const Vec2& p1, float& slope, float& intercept) {
  float dx = p1.x - p0.x;
  // Keeps the slope finite: (2, 1) and (2, 5) give slope 10000 and intercept -19999. Two equal
  // points take this path too.
  slope = dx == 0.0f ? 10000.0f : (p1.y - p0.y) / dx;
  intercept = p0.y - p0.x * slope;
}

void LineThroughPoint(float slope, const Vec2& p, float& intercept) { intercept = p.y - slope * p.x; }

Capsule2D::Capsule2D(const Vec2& p0, const Vec2& p1, float r) {
  SetSegment(p0, p1);
  radius = r;
}

Capsule2D::Capsule2D(const Vec2& centre, const Vec2& dir, float length, float width) {
  // Centre (3, 0), dir (1, 0), length 4 and width 1 give a spine from x = 1 to 5 and radius 0.5.
  float half = length * 0.5f;
  Vec2 offset(dir.x * half, dir.y * half);
  SetSegment(Vec2(centre.x - offset.x, centre.y - offset.y), Vec2(centre.x + offset.x, centre.y + offset.y));
  radius = width * 0.5f;
}

void Capsule2D::SetSegment(const Vec2& p0, const Vec2& p1) {
  LineThroughPoints(p0, p1, slope, intercept);
  xMin = p0.x;
  xMax = p1.x;
  if (xMin > xMax) std::swap(xMin, xMax);
}

// ---- Cubic3DBezierSegment -----------------------------------------------------------------
Cubic3DBezierSegment::Cubic3DBezierSegment(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3)
    : a(Sum(Difference(Sum(Scaled(p0, -1.0f), Scaled(p1, 3.0f)), Scaled(p2, 3.0f)), p3)),
      b(Sum(Difference(Scaled(p0, 3.0f), Scaled(p1, 6.0f)), Scaled(p2, 3.0f))),
      c(Sum(Scaled(p0, -3.0f), Scaled(p1, 3.0f))),
      d(p0) {}

Vec3 Cubic3DBezierSegment::GetPoint(float t) const {
  Vec3 cubic = Scaled(Scaled(Scaled(a, t), t), t);
  Vec3 square = Scaled(Scaled(b, t), t);
  return Sum(Sum(Sum(cubic, square), Scaled(c, t)), d);
}

Vec3 Cubic3DBezierSegment::GetTangent(float t) const {
  Vec3 D = Sum(Sum(Scaled(Scaled(Scaled(a, 3.0f), t), t), Scaled(Scaled(b, 2.0f), t)), c);
  // The derivative is zero at t = 0 when the first two control points coincide. There b equals
  // 3(p2 - p0), which still gives the direction of departure; +z is the last resort.
  if (NonZero(D)) return Normalised(D);
  if (NonZero(b)) return Normalised(b);
  return Vec3(0.0f, 0.0f, 1.0f);
}

}  // namespace Math
