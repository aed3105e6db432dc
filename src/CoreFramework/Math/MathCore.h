// Small vector and matrix types over D3DX, scalar helpers, colour packing, integer functions
// and rate-limited axis updates. Header-only: every library that includes it compiles its own
// copy, statics included.
#pragma once
#include <cmath>
#include <cstdint>
#include "d3dx9math.h"
#include "Defines/FloatToInt.h"

namespace Math {

inline constexpr float TwoPi = 6.28318530717958647692f;
inline constexpr float HalfPi = 1.57079632679489661923f;
inline constexpr float InvPi = 0.318309886183790671538f;
// Kept in double: comparisons and the Euler extraction combine them before rounding to float.
inline constexpr double Tolerance = 1e-6;
inline constexpr double Pi = 3.14159265358979323846;

// ---- Scalars ------------------------------------------------------------------------------
inline float Sqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
inline float Sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
inline float Cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
inline float Asin(float x) { return static_cast<float>(std::asin(static_cast<double>(x))); }
inline float Atan(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }
inline float Abs(float x) { return std::fabs(x); }

inline bool IsEqual(float a, float b) {
  return std::fabs(static_cast<double>(a) - static_cast<double>(b)) < Tolerance;
}

// 1/x, or 999999.875 when x is zero or not a number.
inline float SafeReciprocal(float x) {
  if (x > 0.0f || x < 0.0f) return 1.0f / x;
  return 999999.875f;
}

inline bool UpdateMax(float& value, float candidate) {
  if (value < candidate) {
    value = candidate;
    return true;
  }
  return false;
}

// floor(sqrt(n)), digit by digit over the sixteen two-bit groups.
inline uint32_t IntSqrt(uint32_t n) {
  uint32_t remainder = 0, root = 0;
  for (int group = 15; group >= 0; --group) {
    remainder = (remainder << 2) | ((n >> (2 * group)) & 3u);
    root <<= 1;
    if (root + 1 <= remainder) {
      remainder -= root + 1;
      root += 2;
    }
  }
  return root >> 1;
}

namespace detail {
struct Log2Table {
  int8_t value[256];
  constexpr Log2Table() : value() {
    value[0] = -1;
    for (int i = 1; i < 256; ++i) {
      int log = 0;
      while ((i >> (log + 1)) != 0) ++log;
      value[i] = static_cast<int8_t>(log);
    }
  }
};
inline constexpr Log2Table kLog2Table{};

// One colour channel: times 255, truncated toward zero, low 8 bits; no clamping. Values beyond
// the integer range give the processor's "integer indefinite", whose low byte is 0.
inline uint32_t PackChannel(float c) { return CoreFramework::FloatToByte(c * 255.0f); }
}  // namespace detail

// floor(log2(n)); -1 for 0.
inline int IntLog2(uint32_t n) {
  if (n >> 24) return detail::kLog2Table.value[n >> 24] + 24;
  if (n >> 16) return detail::kLog2Table.value[n >> 16] + 16;
  if (n >> 8) return detail::kLog2Table.value[n >> 8] + 8;
  return detail::kLog2Table.value[n];
}

// A float colour as 32-bit ARGB: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
inline uint32_t ColourToARGB(float r, float g, float b, float a) {
  uint32_t pa = detail::PackChannel(a);
  uint32_t pr = detail::PackChannel(r);
  uint32_t pg = detail::PackChannel(g);
  uint32_t pb = detail::PackChannel(b);
  return (pa << 24) | (pr << 16) | (pg << 8) | pb;
}

// ---- Axis updates -------------------------------------------------------------------------
inline void DecayToZero(float& value, float rate, float dt) {
  if (value > 0.0f) {
    value -= rate * dt;
    if (value < 0.0f) value = 0.0f;
  } else if (value < 0.0f) {
    value += rate * dt;
    if (value > 0.0f) value = 0.0f;
  }
}

inline void RampAxis(float& value, float rate, bool up, bool down, float dt) {
  if (up) {
    value += rate * dt;
  } else if (down) {
    value -= rate * dt;
  } else {
    DecayToZero(value, rate, dt);
    return;
  }
  if (value > 1.0f) value = 1.0f;
  if (value < -1.0f) value = -1.0f;
}

// Accelerates toward maximum * input (or -minimum * input for negative input, minimum being
// the negative end of the range) and decays once there or when the input is 0.
inline void FollowAxis(float& value, float minimum, float maximum, float input, float acceleration,
                       float deceleration, float dt) {
  if (input == 0.0f) {
    DecayToZero(value, deceleration, dt);
  } else if (input > 0.0f) {
    if (value < maximum * input)
      value += acceleration * dt;
    else
      DecayToZero(value, deceleration, dt);
  } else if (input < 0.0f) {
    if (value > -minimum * input)
      value -= acceleration * dt;
    else
      DecayToZero(value, deceleration, dt);
  }
}

inline void StopAtLimits(float& velocity, float position, float minimum, float maximum) {
  if (position == maximum && velocity > 0.0f) velocity = 0.0f;
  if (position == minimum && velocity < 0.0f) velocity = 0.0f;
}

namespace detail {
// Lowers each component above its maximum, then raises each below its minimum.
inline bool ClampComponents(float* v, const float* min, const float* max, int count) {
  bool changed = false;
  for (int i = 0; i < count; ++i)
    if (v[i] > max[i]) {
      v[i] = max[i];
      changed = true;
    }
  for (int i = 0; i < count; ++i)
    if (v[i] < min[i]) {
      v[i] = min[i];
      changed = true;
    }
  return changed;
}
}  // namespace detail

// ---- Vec2 ---------------------------------------------------------------------------------
struct Vec2 : public D3DXVECTOR2 {
  Vec2() : D3DXVECTOR2(0.0f, 0.0f) {}
  Vec2(float x_, float y_) : D3DXVECTOR2(x_, y_) {}
  explicit Vec2(float v) : D3DXVECTOR2(v, v) {}
  Vec2(const D3DXVECTOR2& v) : D3DXVECTOR2(v) {}

  static Vec2& Zero() {
    static Vec2 zero;
    zero = Vec2(0.0f, 0.0f);
    return zero;
  }
  float Length() const { return D3DXVec2Length(this); }
  float LengthSq() const { return D3DXVec2LengthSq(this); }
  static float Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
  float Sum() const { return x + y; }
  Vec2& Normalize() {
    D3DXVec2Normalize(this, this);
    return *this;
  }
  Vec2 Normalized() const {
    Vec2 r;
    D3DXVec2Normalize(&r, this);
    return r;
  }
  bool Clamp(float min, float max) {
    float mins[2] = {min, min}, maxs[2] = {max, max};
    return detail::ClampComponents(&x, mins, maxs, 2);
  }
  bool ClampToBox(const Vec2& min, const Vec2& max) { return detail::ClampComponents(&x, &min.x, &max.x, 2); }
  // d times d . v; d is expected to be of unit length.
  static Vec2 ProjectOnto(const Vec2& v, const Vec2& d) {
    float s = Dot(d, v);
    return Vec2(d.x * s, d.y * s);
  }
};

// ---- Vec3 ---------------------------------------------------------------------------------
struct Vec3 : public D3DXVECTOR3 {
  Vec3() : D3DXVECTOR3(0.0f, 0.0f, 0.0f) {}
  Vec3(float x_, float y_, float z_) : D3DXVECTOR3(x_, y_, z_) {}
  explicit Vec3(float v) : D3DXVECTOR3(v, v, v) {}
  Vec3(const D3DVECTOR& v) : D3DXVECTOR3(v) {}

  // Three double values kept in a static record, valid until the next call.
  static const Vec3& FromDoubles(double x_, double y_, double z_) {
    static Vec3 record;
    record = Vec3(static_cast<float>(x_), static_cast<float>(y_), static_cast<float>(z_));
    return record;
  }
  static Vec3& Zero() {
    static Vec3 zero;
    zero = Vec3(0.0f, 0.0f, 0.0f);
    return zero;
  }
  float Length() const { return D3DXVec3Length(this); }
  float LengthSq() const { return D3DXVec3LengthSq(this); }
  static float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  float Sum() const { return x + y + z; }
  static Vec3 Cross(const Vec3& a, const Vec3& b) {
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  }
  Vec3 operator+(const Vec3& b) const { return Vec3(x + b.x, y + b.y, z + b.z); }
  Vec3 operator-(const Vec3& b) const { return Vec3(x - b.x, y - b.y, z - b.z); }
  Vec3 operator-() const { return Vec3(-x, -y, -z); }
  Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
  Vec3 operator-=(const Vec3& b) {
    x -= b.x;
    y -= b.y;
    z -= b.z;
    return *this;
  }
  Vec3 operator/=(float s) {
    float r = 1.0f / s;
    x *= r;
    y *= r;
    z *= r;
    return *this;
  }
  // Equal within the tolerance in every component, x first.
  static bool IsEqual(const Vec3& a, const Vec3& b) {
    return Math::IsEqual(a.x, b.x) && Math::IsEqual(a.y, b.y) && Math::IsEqual(a.z, b.z);
  }
  static bool NotEqual(const Vec3& a, const Vec3& b) { return !IsEqual(a, b); }
  // Each component a number within +-1e38 (the float 9.99999968e37, bounds included).
  static bool IsValid(const Vec3& v) {
    const float limit = 1e38f;
    return v.x >= -limit && v.x <= limit && v.y >= -limit && v.y <= limit && v.z >= -limit && v.z <= limit;
  }
  Vec3& Normalize() {
    D3DXVec3Normalize(this, this);
    return *this;
  }
  Vec3 Normalized() const {
    Vec3 r;
    D3DXVec3Normalize(&r, this);
    return r;
  }
  static Vec3 TransformCoord(const Vec3& v, const D3DXMATRIX& m) {
    Vec3 r;
    D3DXVec3TransformCoord(&r, &v, &m);
    return r;
  }
  static Vec3 TransformNormal(const Vec3& v, const D3DXMATRIX& m) {
    Vec3 r;
    D3DXVec3TransformNormal(&r, &v, &m);
    return r;
  }
  bool ClampToBox(const Vec3& min, const Vec3& max) { return detail::ClampComponents(&x, &min.x, &max.x, 3); }
};
static_assert(sizeof(Vec3) == sizeof(D3DXVECTOR3), "Vec3 is laid out as D3DXVECTOR3");

// ---- Vec4 ---------------------------------------------------------------------------------
struct Vec4 : public D3DXVECTOR4 {
  Vec4() : D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f) {}
  Vec4(float x_, float y_, float z_, float w_) : D3DXVECTOR4(x_, y_, z_, w_) {}
  explicit Vec4(float v) : D3DXVECTOR4(v, v, v, v) {}
  Vec4(const D3DXVECTOR4& v) : D3DXVECTOR4(v) {}

  // (1, 1, 1, 1), the default colour of debug instances.
  static const Vec4& White() {
    static const Vec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    return white;
  }
  float Length() const { return D3DXVec4Length(this); }
  float LengthSq() const { return D3DXVec4LengthSq(this); }
  static float Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  float Sum() const { return x + y + z + w; }
  static Vec4 Cross(const Vec4& a, const Vec4& b, const Vec4& c) {
    Vec4 r;
    D3DXVec4Cross(&r, &a, &b, &c);
    return r;
  }
  Vec4& Normalize() {
    D3DXVec4Normalize(this, this);
    return *this;
  }
  Vec4 Normalized() const {
    Vec4 r;
    D3DXVec4Normalize(&r, this);
    return r;
  }
  Vec4 operator*(float s) const { return Vec4(x * s, y * s, z * s, w * s); }
  bool ClampToBox(const Vec4& min, const Vec4& max) { return detail::ClampComponents(&x, &min.x, &max.x, 4); }
  // As a colour (r, g, b, a) = (x, y, z, w).
  uint32_t ToARGB() const { return ColourToARGB(x, y, z, w); }
};
static_assert(sizeof(Vec4) == sizeof(D3DXVECTOR4), "Vec4 is laid out as D3DXVECTOR4");

// ---- Matrix -------------------------------------------------------------------------------
struct Matrix : public D3DXMATRIX {
  Matrix() { D3DXMatrixIdentity(this); }
  Matrix(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24, float f31,
         float f32, float f33, float f34, float f41, float f42, float f43, float f44)
      : D3DXMATRIX(f11, f12, f13, f14, f21, f22, f23, f24, f31, f32, f33, f34, f41, f42, f43, f44) {}
  Matrix(const D3DMATRIX& m) : D3DXMATRIX(m) {}

  // Sixteen floats written into a static matrix, valid until the next call.
  static const Matrix& FromFloats(float f11, float f12, float f13, float f14, float f21, float f22, float f23,
                                  float f24, float f31, float f32, float f33, float f34, float f41, float f42,
                                  float f43, float f44) {
    static Matrix record;
    record = Matrix(f11, f12, f13, f14, f21, f22, f23, f24, f31, f32, f33, f34, f41, f42, f43, f44);
    return record;
  }
  static const Matrix& Identity() {
    static const Matrix identity;
    return identity;
  }

  Vec4 Row(int i) const { return Vec4(m[i][0], m[i][1], m[i][2], m[i][3]); }
  Vec3 YAxis() const { return Vec3(m[1][0], m[1][1], m[1][2]); }
  Vec3 ZAxis() const { return Vec3(m[2][0], m[2][1], m[2][2]); }
  Vec3 Position() const { return Vec3(m[3][0], m[3][1], m[3][2]); }
  void SetPosition(const Vec3& p) {
    m[3][0] = p.x;
    m[3][1] = p.y;
    m[3][2] = p.z;
  }
  static float DistanceSq(const Matrix& a, const Matrix& b) { return (a.Position() - b.Position()).LengthSq(); }

  void PreMultiply(const D3DXMATRIX& a) { D3DXMatrixMultiply(this, &a, this); }
  Matrix& operator*=(const D3DXMATRIX& a) {
    D3DXMatrixMultiply(this, this, &a);
    return *this;
  }
  Matrix operator*(const D3DXMATRIX& b) const {
    Matrix r;
    D3DXMatrixMultiply(&r, this, &b);
    return r;
  }

  // Rotations in the object's frame: M = R x M.
  void RotateYawPitchRoll(const Vec3& v) {
    D3DXMATRIX r;
    D3DXMatrixRotationYawPitchRoll(&r, v.x, v.y, v.z);
    PreMultiply(r);
  }
  // Euler angles (pitch about X, yaw about Y, roll about Z).
  void RotateEuler(const Vec3& v) { RotateYawPitchRoll(Vec3(v.y, v.x, v.z)); }
  void RotateAxis(const Vec3& axis, float angle) {
    D3DXMATRIX r;
    D3DXMatrixRotationAxis(&r, &axis, angle);
    PreMultiply(r);
  }
  void RotateX(float angle) {
    D3DXMATRIX r;
    D3DXMatrixRotationX(&r, angle);
    PreMultiply(r);
  }
  void RotateY(float angle) {
    D3DXMATRIX r;
    D3DXMatrixRotationY(&r, angle);
    PreMultiply(r);
  }
  void RotateZ(float angle) {
    D3DXMATRIX r;
    D3DXMatrixRotationZ(&r, angle);
    PreMultiply(r);
  }

  // A singular matrix stays as it is.
  void Invert() { D3DXMatrixInverse(this, nullptr, this); }
  // The identity for a singular matrix.
  Matrix Inverse(float* determinant = nullptr) const {
    Matrix r;
    D3DXMatrixInverse(&r, determinant, this);
    return r;
  }
  void Transpose() { D3DXMatrixTranspose(this, this); }
  Matrix Transposed() const {
    Matrix r;
    D3DXMatrixTranspose(&r, this);
    return r;
  }

  // Turns the Z axis toward the target, keeping the position and the fourth column.
  void PointAt(const Vec3& target, const Vec3& up) {
    Vec3 position = Position();
    if (Vec3::IsEqual(position, target)) return;
    Vec3 u = up.Normalized();
    Vec3 f = (target - position).Normalized();
    if (Vec3::IsEqual(f, u) || Vec3::IsEqual(f, -u)) {
      // Looking along up: the X axis cannot be derived from it and stays.
      SetRow3(2, f);
      SetRow3(1, Vec3::Cross(f, Vec3(m[0][0], m[0][1], m[0][2])));
      return;
    }
    Vec3 xAxis = Vec3::Cross(up, f).Normalized();
    SetRow3(2, f);
    SetRow3(0, xAxis);
    SetRow3(1, Vec3::Cross(f, xAxis));
  }
  static Matrix PointedAt(const Vec3& target, const Vec3& up) {
    Matrix r;
    r.PointAt(target, up);
    return r;
  }
  static Matrix PerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
    Matrix r;
    D3DXMatrixPerspectiveFovLH(&r, fovY, aspect, zn, zf);
    return r;
  }
  static Matrix PerspectiveFovRH(float fovY, float aspect, float zn, float zf) {
    Matrix r;
    D3DXMatrixPerspectiveFovRH(&r, fovY, aspect, zn, zf);
    return r;
  }
  // Eye at the origin.
  static Matrix LookAtRH(const Vec3& target, const Vec3& up) {
    Matrix r;
    Vec3 eye;
    D3DXMatrixLookAtRH(&r, &eye, &target, &up);
    return r;
  }

  // Gives the axes the lengths s.x, s.y, s.z; the position stays.
  void SetScale(const Vec3& s) {
    for (int i = 0; i < 3; ++i) SetRow3(i, Vec3(m[i][0], m[i][1], m[i][2]).Normalized());
    D3DXMATRIX scaling;
    D3DXMatrixScaling(&scaling, s.x, s.y, s.z);
    PreMultiply(scaling);
  }
  Vec3 GetScale() const {
    return Vec3(Vec3(m[0][0], m[0][1], m[0][2]).Length(), Vec3(m[1][0], m[1][1], m[1][2]).Length(),
                Vec3(m[2][0], m[2][1], m[2][2]).Length());
  }

  // Position, axis lengths and Euler angles (pitch, yaw, roll) such that RotateEuler of the
  // angles rebuilds the rotation. Yaw and roll come out modulo 2 pi.
  void Decompose(Vec3& position, Vec3& scale, Vec3& angles) const {
    position = Position();
    scale = GetScale();
    float a01 = m[0][1] / scale.x;
    float a11 = m[1][1] / scale.y;
    float a20 = m[2][0] / scale.z;
    float a21 = m[2][1] / scale.z;
    float a22 = m[2][2] / scale.z;
    angles.y = AngleFrom(a20, a22);
    // Rounding can carry a unit-length component just past 1.
    float sinPitch = a21 > 1.0f ? 1.0f : (a21 < -1.0f ? -1.0f : a21);
    angles.x = -Asin(sinPitch);
    // Row 0 carries sin(roll) cos(pitch) in column 1, so the roll's sign comes from a01.
    angles.z = AngleFrom(a01, a11);
  }

 private:
  void SetRow3(int i, const Vec3& v) {
    m[i][0] = v.x;
    m[i][1] = v.y;
    m[i][2] = v.z;
  }
  // The angle whose tangent is s / c, in the branch the extraction has always used.
  static float AngleFrom(float s, float c) {
    if (std::fabs(static_cast<double>(c)) < Tolerance) return s > 0.0f ? HalfPi : -HalfPi;
    double k = c > 0.0f ? 2.0 : 1.0;
    float angle = static_cast<float>(static_cast<double>(Atan(s / c)) - k * Pi);
    if (angle > TwoPi) angle -= TwoPi;
    return angle;
  }
};
static_assert(sizeof(Matrix) == sizeof(D3DXMATRIX), "Matrix is laid out as D3DXMATRIX");

}  // namespace Math
