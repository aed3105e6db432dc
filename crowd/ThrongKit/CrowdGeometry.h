// The crowd's view of the ground and its small shapes: the rectangle map, the gradient and
// collideable height fields, the member footprint and the curve segment. Compiled into the
// crowd toolkit and exported from it; all arithmetic in float.
#pragma once
#include <cstdint>
#include <vector>
#include "MathCore.h"
#include "PluginExport.h"

namespace Math {

// A linear map of a source rectangle onto a target rectangle.
class PLUGIN_EXPORT RectMap {
 public:
  RectMap();
  RectMap(float srcMinX, float srcMinY, float srcMaxX, float srcMaxY, float dstMinX, float dstMinY, float dstMaxX,
          float dstMaxY);
  void Set(float srcMinX, float srcMinY, float srcMaxX, float srcMaxY, float dstMinX, float dstMinY, float dstMaxX,
           float dstMaxY);
  Vec2 Map(float x, float y) const;
  Vec2 MapClamped(float x, float y) const;

  Vec2 srcMin, srcMax, dstMin, dstMax, scale;
};
static_assert(sizeof(RectMap) == 40, "ten floats");

struct GradientCell {
  float height;
  Vec2 gradient;
};
static_assert(sizeof(GradientCell) == 12, "height, then the gradient");

struct CollideableCell {
  float height;
  float reserved;  // always 0
};
static_assert(sizeof(CollideableCell) == 8, "height, then a reserved float");

// What both height fields share: the grid of cells and the world-to-grid mapping, which maps
// (origin.x, origin.z)-(origin.x + extent.x, origin.z + extent.z) onto (0, 0)-(sizeX, sizeY).
template <class CellType>
class HeightGrid {
 public:
  // Replaces every column: every cell is reset.
  void Resize(int32_t x, int32_t y) {
    sizeX = x;
    sizeY = y;
    cells.assign(x > 0 ? static_cast<size_t>(x) : 0, std::vector<CellType>(y > 0 ? static_cast<size_t>(y) : 0, CellType{}));
  }
  void UpdateMapping() {
    mapping.Set(origin.x, origin.z, origin.x + extent.x, origin.z + extent.z, 0.0f, 0.0f, static_cast<float>(sizeX),
                static_cast<float>(sizeY));
  }
  int32_t GetSizeX() const { return sizeX; }
  int32_t GetSizeY() const { return sizeY; }
  // 0 outside the grid.
  float GetHeight(int32_t ix, int32_t iy) const {
    const CellType* cell = CellAt(ix, iy);
    return cell ? cell->height : 0.0f;
  }

  // Cell (x, y) is column x, entry y.
  std::vector<std::vector<CellType>> cells;
  int32_t sizeX = 0, sizeY = 0;
  Vec3 origin, extent;
  RectMap mapping;

 protected:
  HeightGrid(const Vec3& o, const Vec3& e) : origin(o), extent(e) {}
  const CellType* CellAt(int32_t ix, int32_t iy) const {
    if (ix < 0 || ix >= sizeX || iy < 0 || iy >= sizeY) return nullptr;
    return &cells[static_cast<size_t>(ix)][static_cast<size_t>(iy)];
  }
};

// Heights 0..1 and, per cell, the unit direction toward lower ground.
class PLUGIN_EXPORT GradientHeightField : public HeightGrid<GradientCell> {
 public:
  // Empty; origin and extent zero.
  GradientHeightField();
  // Origin (0, 0, 0), extent (1, 1, 1).
  GradientHeightField(int32_t sizeX, int32_t sizeY);

  void SetSize(int32_t sizeX, int32_t sizeY);
  Vec2 GetGradient(int32_t ix, int32_t iy) const;
  void ComputeGradients();
};

// Heights in world units, and a segment-versus-terrain test. Entry j of a column is texture
// row sizeY - 1 - j: entry 0 is the bottom row, at origin.z.
class PLUGIN_EXPORT CollideableHeightField : public HeightGrid<CollideableCell> {
 public:
  // Empty; origin and extent zero, so every point maps to cell (0, 0).
  CollideableHeightField();
  CollideableHeightField(int32_t sizeX, int32_t sizeY, const Vec3& origin, const Vec3& extent);

  void SetExtent(const Vec3& extent);
  // The indices must lie inside the grid.
  void SetHeight(int32_t ix, int32_t iy, float h);
  void WorldToGrid(float x, float z, float& u, float& v) const;
  // True when the segment from start to start + delta touches or passes below the terrain.
  bool Collide(const Vec3& start, const Vec3& delta) const;
};

// A crowd member's footprint: the spine y = slope * x + intercept for x in [xMin, xMax], and
// half the width.
class PLUGIN_EXPORT Capsule2D {
 public:
  // Sets slope and intercept only; the toolkit's capsule creator relies on exactly that.
  Capsule2D() : slope(0.0f), intercept(0.0f) {}
  Capsule2D(const Vec2& p0, const Vec2& p1, float radius);
  // dir is expected to be of unit length.
  Capsule2D(const Vec2& centre, const Vec2& dir, float length, float width);
  void SetSegment(const Vec2& p0, const Vec2& p1);

  float slope, intercept, xMin, xMax, radius;
};
static_assert(sizeof(Capsule2D) == 20, "five floats");

// The line through two points (slope 10000 for a vertical one), and through one point with a
// given slope.
PLUGIN_EXPORT void LineThroughPoints(const Vec2& p0, const Vec2& p1, float& slope, float& intercept);
PLUGIN_EXPORT void LineThroughPoint(float slope, const Vec2& p, float& intercept);

// a t^3 + b t^2 + c t + d.
class PLUGIN_EXPORT Cubic3DBezierSegment {
 public:
  Cubic3DBezierSegment() {}
  // The power form of the cubic Bezier curve with these control points.
  Cubic3DBezierSegment(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3);
  Vec3 GetPoint(float t) const;
  Vec3 GetTangent(float t) const;

  Vec3 a, b, c, d;
};
static_assert(sizeof(Cubic3DBezierSegment) == 48, "twelve floats");

}  // namespace Math
