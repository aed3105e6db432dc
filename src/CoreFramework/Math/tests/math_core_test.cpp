// The math core: scalar and integer functions, colour packing, clamps, axis updates, the
// frame operations and the Euler decomposition round trip.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "MathCore.h"

using Math::Matrix;
using Math::Vec2;
using Math::Vec3;
using Math::Vec4;

namespace {
// The division is done in double and rounded to float once, so 180 * kDeg lands within float
// precision of pi.
const float kDeg = float(3.14159265358979323846 / 180.0);

// Tolerance is absolute and applies to each element. EXPECT rather than ASSERT lets one run show
// the whole pattern of wrong elements, and `what` names the loop case that produced it.
void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tol, const std::string& what) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << what << " [" << i << "][" << j << "]";
}
}  // namespace

TEST(MathScalars, IntegerFunctionsTable) {
  struct {
    // The pairs sit on both sides of perfect squares: 4294836225 is 65535 squared, so one less
    // must already drop to 65534, and the largest 32-bit value still gives 65535.
    uint32_t n, root;
  } roots[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {15, 3}, {16, 4}, {99, 9}, {100, 10},
               {4294836224u, 65534}, {4294836225u, 65535}, {4294967295u, 65535}};
  for (auto c : roots) EXPECT_EQ(Math::IntSqrt(c.n), c.root) << c.n;
  // The counter is 64 bits wide because a 32-bit one would wrap before reaching 2^32 and the loop
  // would never end. Double holds each 32-bit integer exactly, so the floored root is a sound
  // reference.
  for (uint64_t n = 0; n < (1ull << 32); n += 65521)  // a prime stride crosses every range
    ASSERT_EQ(Math::IntSqrt(uint32_t(n)), uint32_t(std::floor(std::sqrt(double(n))))) << n;

  struct {
    uint32_t n;
    // Zero has no logarithm and gives -1. The value 2147483647 must give 30: converted to float it
    // would round up to 2^31, so a result read from a float exponent would be 31.
    int log;
  } logs[] = {{0, -1}, {1, 0}, {2, 1}, {3, 1}, {255, 7}, {256, 8}, {65535, 15}, {65536, 16},
              {0x00FFFFFFu, 23}, {0x01000000u, 24}, {2147483647u, 30}, {2147483648u, 31}, {4294967295u, 31}};
  for (auto c : logs) EXPECT_EQ(Math::IntLog2(c.n), c.log) << c.n;
}

TEST(MathScalars, ReciprocalAndEqualityTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    // Zero of either sign and NaN share one large positive, finite result, while an ordinary
    // negative keeps its sign. The other inputs are powers of two, whose reciprocals are exact, so
    // exact comparison works.
    float x, r;
  } recips[] = {{0.0f, 999999.875f}, {-0.0f, 999999.875f}, {nan, 999999.875f}, {-0.5f, -2.0f}, {4.0f, 0.25f}};
  for (auto c : recips) EXPECT_EQ(Math::SafeReciprocal(c.x), c.r) << c.x;

  struct {
    float a, b;
    // The cases bracket an absolute tolerance of about 1e-6: a difference of 9.9e-7 passes and
    // 1.1e-6 fails, whichever side is larger. NaN is not equal even to itself.
    bool equal;
  } equals[] = {{1.0f, 1.0f + 5e-7f, true}, {1.0f, 1.0f + 2e-6f, false}, {0.0f, 9.9e-7f, true},
                {0.0f, -1.1e-6f, false}, {nan, nan, false}, {-3.0f, -3.0f, true}};
  for (auto c : equals) EXPECT_EQ(Math::IsEqual(c.a, c.b), c.equal) << c.a << " " << c.b;

  // The vector forms compare per component, so a single one outside the tolerance decides the
  // result.
  EXPECT_TRUE(Vec3::IsEqual(Vec3(1, 2, 3), Vec3(1, 2 + 5e-7f, 3)));
  EXPECT_FALSE(Vec3::IsEqual(Vec3(1, 2, 3), Vec3(1, 2, 3 + 2e-6f)));
  EXPECT_TRUE(Vec3::NotEqual(Vec3(1, 2, 3), Vec3(1 + 2e-6f, 2, 3)));

  float value = 1;
  EXPECT_TRUE(Math::UpdateMax(value, 2));
  // The return value reports a real increase; an equal candidate leaves the value alone and gives
  // false.
  EXPECT_FALSE(Math::UpdateMax(value, 2));
  EXPECT_EQ(value, 2);
}

TEST(MathColour, PacksTruncatedLowBytesWithoutClamping) {
  EXPECT_EQ(Vec4(1, 1, 1, 1).ToARGB(), 0xFFFFFFFFu);
  EXPECT_EQ(Vec4(0, 0, 0, 0).ToARGB(), 0x00000000u);
  // a = 1.5 -> 382 -> 0x7E; r = 1 -> 0xFF; g = 0.5 -> 127 (truncated) -> 0x7F; b = -0.5 -> -127 -> 0x81.
  EXPECT_EQ(Vec4(1.0f, 0.5f, -0.5f, 1.5f).ToARGB(), 0x7EFF7F81u);
  // Alpha is the last argument but the top byte of the result. Red is 1.5 * 255 = 382.5, cut to
  // 382 = 0x17E, of which the low byte 0x7E is kept.
  EXPECT_EQ(Math::ColourToARGB(1.5f, 0, 0, 1), 0xFF7E0000u);
  EXPECT_EQ(Vec4::White().ToARGB(), 0xFFFFFFFFu);
  // Far out of range gives the integer-indefinite value's low byte.
  EXPECT_EQ(Math::ColourToARGB(1e20f, 0, 0, 0), 0u);
}

TEST(MathVectors, ClampsLowerToMaxThenRaiseToMin) {
  Vec2 v(1.5f, -0.5f);
  // The result tells whether a component was changed, so the value already inside the range below
  // gives false.
  EXPECT_TRUE(v.Clamp(0, 1));
  EXPECT_EQ(v, Vec2(1, 0));
  v = Vec2(0.5f, 0.5f);
  EXPECT_FALSE(v.Clamp(0, 1));
  v = Vec2(0.5f, 0.5f);
  // 0.5 is not above the maximum 1, so the first step keeps it; the second raises it to the
  // minimum 2.
  EXPECT_TRUE(v.Clamp(2, 1));  // min above max: min wins
  EXPECT_EQ(v, Vec2(2, 2));

  Vec3 v3(5, -5, 0.5f);
  EXPECT_TRUE(v3.ClampToBox(Vec3(0, -1, 0), Vec3(1, 1, 1)));
  EXPECT_TRUE(Vec3::IsEqual(v3, Vec3(1, -1, 0.5f)));
  Vec4 v4(0, 0, 0, 9);
  EXPECT_TRUE(v4.ClampToBox(Vec4(-1), Vec4(1)));
  EXPECT_EQ(v4, Vec4(0, 0, 0, 1));
  // The previous call already moved w from 9 to 1, so a repeated clamp finds nothing to change.
  EXPECT_FALSE(v4.ClampToBox(Vec4(-1), Vec4(1)));
}

TEST(MathVectors, OperationsOverD3DX) {
  EXPECT_EQ(Vec3(2, 3, 6).Length(), 7.0f);
  EXPECT_EQ(Vec3::Cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), Vec3(0, 0, 1));
  EXPECT_EQ(Vec3(1, 2, 3).Sum(), 6.0f);
  // A zero vector normalizes to zero instead of dividing by its length and giving NaN.
  EXPECT_EQ(Vec3().Normalized(), Vec3(0, 0, 0));
  EXPECT_EQ(Vec2(3, 4).Normalized(), Vec2(0.6f, 0.8f));
  EXPECT_EQ(Vec4(2, 0, 0, 0).Normalized(), Vec4(1, 0, 0, 0));
  EXPECT_EQ(Vec2::ProjectOnto(Vec2(3, 7), Vec2(0, 1)), Vec2(0, 7));

  Vec3 a(5, 7, 11);
  Vec3 copy = (a /= 3.0f);
  // Multiplying by a rounded 1/3 can differ in the last bit from dividing by 3, so the expected
  // values must be built the same way.
  const float r = 1.0f / 3.0f;
  EXPECT_EQ(a, Vec3(5 * r, 7 * r, 11 * r));  // one reciprocal, then products
  EXPECT_EQ(copy, a);
  Vec3 b(1, 1, 1);
  EXPECT_EQ(b -= Vec3(1, 2, 3), Vec3(0, -1, -2));
  EXPECT_EQ(-b, Vec3(0, 1, 2));

  // The last row makes w = 2 for a point, so TransformCoord gives (2 + 4) / 2 = 3, (2 + 6) / 2 = 4
  // and (2 + 8) / 2 = 5. TransformNormal ignores that row and returns the input.
  Matrix m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 6, 8, 2);
  EXPECT_EQ(Vec3::TransformCoord(Vec3(2, 2, 2), m), Vec3(3, 4, 5));
  EXPECT_EQ(Vec3::TransformNormal(Vec3(2, 2, 2), m), Vec3(2, 2, 2));
  EXPECT_EQ(Vec4::Cross(Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, 1, 0)), Vec4(0, 0, 0, -1));

  // The static records are reset or rewritten at each call.
  Vec3::Zero().x = 5;
  EXPECT_EQ(Vec3::Zero(), Vec3(0, 0, 0));
  Vec2::Zero().y = 5;
  EXPECT_EQ(Vec2::Zero(), Vec2(0, 0));
  // Bound by reference on purpose: the next FromDoubles call changes what `rec` reads. Code that
  // needs the value beyond another call must copy it.
  const Vec3& rec = Vec3::FromDoubles(0.1, 0.2, 0.3);
  EXPECT_EQ(rec, Vec3(0.1f, 0.2f, 0.3f));
  Vec3::FromDoubles(1, 2, 3);
  EXPECT_EQ(rec, Vec3(1, 2, 3));
  EXPECT_EQ(Matrix::FromFloats(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)._43, 15.0f);
}

TEST(MathAxes, UpdatesTable) {
  float v = 0.95f;
  // 0.95 + 1 * 0.1 would be 1.05, so the ramp stops at 1; the downward case mirrors it at -1.
  Math::RampAxis(v, 1, true, false, 0.1f);
  EXPECT_EQ(v, 1.0f);
  v = -0.95f;
  Math::RampAxis(v, 1, false, true, 0.1f);
  EXPECT_EQ(v, -1.0f);
  v = 0.5f;
  Math::RampAxis(v, 1, true, true, 0.1f);  // up wins
  EXPECT_FLOAT_EQ(v, 0.6f);
  v = 0.05f;
  Math::RampAxis(v, 1, false, false, 0.1f);  // neither: decays, stopping at 0
  EXPECT_EQ(v, 0.0f);

  // A step of rate * dt that would cross zero ends exactly on zero from either side. The last two
  // rows use a step of 2 * 0.25 = 0.5, which is exact in binary.
  struct {
    float value, rate, dt, result;
  } decays[] = {{0.05f, 1, 0.1f, 0}, {-0.05f, 1, 0.1f, 0}, {0, 1, 0.1f, 0}, {1, 2, 0.25f, 0.5f}, {-1, 2, 0.25f, -0.5f}};
  for (auto c : decays) {
    float x = c.value;
    Math::DecayToZero(x, c.rate, c.dt);
    EXPECT_EQ(x, c.result) << c.value;
  }

  v = 4.9f;
  // The target is maximum * input = 10 * 0.5 = 5. Below it the value gains acceleration * dt =
  // 0.2, so 4.9 becomes 5.1.
  Math::FollowAxis(v, -10, 10, 0.5f, 2, 1, 0.1f);
  EXPECT_NEAR(v, 5.1f, 1e-6f);  // no clamp at the target
  Math::FollowAxis(v, -10, 10, 0.5f, 2, 1, 0.1f);
  EXPECT_NEAR(v, 5.0f, 1e-6f);  // above the target: decays with the deceleration
  v = -4.9f;
  Math::FollowAxis(v, -10, 10, -0.5f, 2, 1, 0.1f);  // target -minimum * input = -5
  EXPECT_NEAR(v, -5.1f, 1e-6f);
  v = 3;
  // Zero input makes the target 0, and the value falls by deceleration * dt = 0.5.
  Math::FollowAxis(v, -10, 10, 0, 2, 1, 0.5f);
  EXPECT_EQ(v, 2.5f);
  v = 3;
  // A NaN input leaves the value as it was instead of spreading into it.
  Math::FollowAxis(v, -10, 10, std::numeric_limits<float>::quiet_NaN(), 2, 1, 0.5f);
  EXPECT_EQ(v, 3.0f);

  float vel = 1;
  // Only velocity pointing out of the range is cancelled: at the upper limit +1 becomes 0 while -1
  // is kept, so the axis can move away again.
  Math::StopAtLimits(vel, 5, -5, 5);
  EXPECT_EQ(vel, 0.0f);
  vel = -1;
  Math::StopAtLimits(vel, 5, -5, 5);
  EXPECT_EQ(vel, -1.0f);
  Math::StopAtLimits(vel, -5, -5, 5);
  EXPECT_EQ(vel, 0.0f);
  vel = -1;
  Math::StopAtLimits(vel, -4.999f, -5, 5);
  EXPECT_EQ(vel, -1.0f);
}

TEST(MathMatrix, FrameOperations) {
  EXPECT_TRUE(D3DXMatrixIsIdentity(&Matrix::Identity()));
  Matrix fresh;
  EXPECT_TRUE(D3DXMatrixIsIdentity(&fresh));

  // Rotations pre-multiply: a translated frame turns about its own origin and stays put.
  Matrix m;
  m.SetPosition(Vec3(1, 2, 3));
  m.RotateY(0.5f);
  EXPECT_EQ(m.Position(), Vec3(1, 2, 3));
  D3DXMATRIX ry;
  D3DXMatrixRotationY(&ry, 0.5f);
  EXPECT_EQ(m.ZAxis(), Vec3(ry._31, ry._32, ry._33));
  Matrix post;
  post.SetPosition(Vec3(1, 2, 3));
  // Multiplying on the right turns the translation row as well, so the position moves, unlike with
  // RotateY above.
  post *= Matrix(ry);
  EXPECT_FALSE(Vec3::IsEqual(post.Position(), Vec3(1, 2, 3)));

  Matrix e1, e2;
  // The two calls order their angles differently: RotateEuler takes pitch, yaw, roll and
  // RotateYawPitchRoll takes yaw, pitch, roll. Both describe yaw 0.2, pitch 0.1, roll 0.3.
  e1.RotateEuler(Vec3(0.1f, 0.2f, 0.3f));
  e2.RotateYawPitchRoll(Vec3(0.2f, 0.1f, 0.3f));
  EXPECT_TRUE(e1 == e2);

  // The identity for a singular matrix; Invert leaves it alone.
  Matrix singular(1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  // Row 1 of the matrix is twice row 0, so the determinant is 0. Starting from 7 proves that
  // Inverse writes it even when there is no inverse.
  float det = 7;
  Matrix inverse = singular.Inverse(&det);
  EXPECT_TRUE(D3DXMatrixIsIdentity(&inverse));
  EXPECT_EQ(det, 0.0f);
  Matrix kept = singular;
  kept.Invert();
  EXPECT_TRUE(kept == singular);
  Matrix t;
  t.SetPosition(Vec3(1, 2, 3));
  ExpectMatrixNear(t * t.Inverse(), Matrix::Identity(), 1e-6f, "inverse");

  Matrix a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_EQ(a.Transposed()._14, 13.0f);
  Matrix at = a;
  at.Transpose();
  EXPECT_TRUE(at == a.Transposed());
  EXPECT_EQ(a.Row(1), Vec4(5, 6, 7, 8));
  EXPECT_EQ(a.YAxis(), Vec3(5, 6, 7));
  a.SetPosition(Vec3(0, 0, 0));
  EXPECT_EQ(a.Row(3), Vec4(0, 0, 0, 16));  // w unchanged
  Matrix b;
  b.SetPosition(Vec3(3, 4, 0));
  // Relies on the position of `a` having been zeroed above: 3 * 3 + 4 * 4 = 25.
  EXPECT_EQ(Matrix::DistanceSq(a, b), 25.0f);

  // SetScale keeps directions and position, changes only the axis lengths.
  Matrix s;
  s.RotateAxis(Vec3(1, 1, 0), 0.7f);
  s.SetPosition(Vec3(5, 6, 7));
  Vec3 zBefore = s.ZAxis();
  s.SetScale(Vec3(2, 3, 4));
  Vec3 scale = s.GetScale();
  EXPECT_NEAR(scale.x, 2, 1e-5f);
  EXPECT_NEAR(scale.y, 3, 1e-5f);
  EXPECT_NEAR(scale.z, 4, 1e-5f);
  // The z axis now has length 4, so a quarter of it must be the old unit direction.
  EXPECT_TRUE(Vec3::IsEqual(s.ZAxis() * 0.25f, zBefore) || (s.ZAxis() * 0.25f - zBefore).Length() < 1e-6f);
  EXPECT_EQ(s.Position(), Vec3(5, 6, 7));

  Matrix lh = Matrix::PerspectiveFovLH(1.0f, 1.5f, 1, 100);
  D3DXMATRIX want;
  D3DXMatrixPerspectiveFovLH(&want, 1.0f, 1.5f, 1, 100);
  EXPECT_TRUE(lh == want);
  Matrix look = Matrix::LookAtRH(Vec3(0, 0, 5), Vec3(0, 1, 0));
  // The eye is at the origin, and a right-handed view looks down negative z, so a point five units
  // ahead lands at -5.
  EXPECT_NEAR(Vec3::TransformCoord(Vec3(0, 0, 5), look).z, -5.0f, 1e-6f);
}

TEST(MathMatrix, PointAt) {
  // Target at the position: nothing changes.
  Matrix m;
  m.RotateX(0.3f);
  m.SetPosition(Vec3(1, 1, 1));
  Matrix before = m;
  // The 5e-7 offset is too short to give a direction and counts as no offset.
  m.PointAt(Vec3(1, 1, 1 + 5e-7f), Vec3(0, 1, 0));
  EXPECT_TRUE(m == before);

  // The general case: up (0, 1, 0) and a target straight ahead give the identity axes.
  Matrix p = Matrix::PointedAt(Vec3(0, 0, 10), Vec3(0, 1, 0));
  EXPECT_TRUE(D3DXMatrixIsIdentity(&p));
  // An up vector of length 2 still yields unit axes. Row 0 is up cross direction: (0, 1, 0) x (1,
  // 0, 0) = (0, 0, -1).
  Matrix q = Matrix::PointedAt(Vec3(10, 0, 0), Vec3(0, 2, 0));
  EXPECT_TRUE(Vec3::IsEqual(q.ZAxis(), Vec3(1, 0, 0)));
  EXPECT_TRUE(Vec3::IsEqual(Vec3(q.Row(0).x, q.Row(0).y, q.Row(0).z), Vec3(0, 0, -1)));
  EXPECT_TRUE(Vec3::IsEqual(q.YAxis(), Vec3(0, 1, 0)));

  // Straight along up: row 0 stays, row 2 is the direction, row 1 is recomputed from both.
  Matrix r;
  r.RotateZ(0.4f);
  r.SetPosition(Vec3(0, 0, 0));
  Vec4 row0 = r.Row(0);
  r.PointAt(Vec3(0, 5, 0), Vec3(0, 1, 0));
  EXPECT_EQ(r.Row(0), row0);
  EXPECT_EQ(r.ZAxis(), Vec3(0, 1, 0));
  // Row 0 is about (0.921, 0.389, 0) after the turn, so this plain cross product is about (0, 0,
  // -0.921).
  EXPECT_EQ(r.YAxis(), Vec3::Cross(Vec3(0, 1, 0), Vec3(row0.x, row0.y, row0.z)));
  r.PointAt(Vec3(0, -5, 0), Vec3(0, 1, 0));
  EXPECT_EQ(r.ZAxis(), Vec3(0, -1, 0));
  EXPECT_EQ(r.Row(0), row0);
}

// Decompose then rebuild (scale, rotation from the angles, position) must give back the
// matrix, over yaw, pitch and roll including quarter turns of roll and yaw.
TEST(MathMatrix, DecomposeRoundTripRebuildsTheMatrix) {
  const float yaws[] = {-180, -135, -90, -45, -10, 0, 30, 90, 135, 180};
  // Pitch stays short of 90 degrees, where yaw and roll turn about the same axis and the angles
  // are no longer unique.
  const float pitches[] = {-80, -45, -10, 0, 20, 60, 85};
  const float rolls[] = {-180, -135, -90, -60, 0, 15, 90, 120, 180};
  for (float yaw : yaws)
    for (float pitch : pitches)
      for (float roll : rolls) {
        Matrix m;
        m.RotateYawPitchRoll(Vec3(yaw * kDeg, pitch * kDeg, roll * kDeg));
        m.SetScale(Vec3(1.5f, 0.5f, 2.0f));
        m.SetPosition(Vec3(3, -4, 5));

        Vec3 position, scale, angles;
        m.Decompose(position, scale, angles);
        Matrix rebuilt;
        // Rotation must come before scale: RotateEuler pre-multiplies, so applied to an already
        // scaled matrix it would mix the unequal axis lengths.
        rebuilt.RotateEuler(angles);
        rebuilt.SetScale(scale);
        rebuilt.SetPosition(position);
        // Matrices are compared, not angles, because different angles such as -180 and 180
        // describe the same rotation.
        ExpectMatrixNear(rebuilt, m, 2e-5f,
                         "yaw " + std::to_string(yaw) + " pitch " + std::to_string(pitch) + " roll " +
                             std::to_string(roll));
      }
}

TEST(MathMatrix, DecomposeOfAQuarterRollKeepsItsSign) {
  for (float roll : {90.0f, -90.0f}) {
    Matrix m;
    m.RotateZ(roll * kDeg);
    Vec3 position, scale, angles;
    m.Decompose(position, scale, angles);
    // The comparison is exact, so a quarter roll must give the HalfPi constant itself, with the
    // sign of the input.
    EXPECT_EQ(angles.z, roll > 0 ? Math::HalfPi : -Math::HalfPi);
    Matrix rebuilt;
    rebuilt.RotateEuler(angles);
    ExpectMatrixNear(rebuilt, m, 1e-6f, "roll " + std::to_string(roll));
  }
}

TEST(FloatToIntTest, TruncatesTowardZeroAndGivesIndefiniteOutOfRange) {
  using CoreFramework::FloatToInt;
  // Floats just below 2^31 are 128 apart, so this is 2147483520, the largest float that fits an
  // int32_t.
  const float belowTwo31 = std::nextafter(2147483648.0f, 0.0f);
  struct Case { float in; int32_t out; };
  const Case cases[] = {
      {-0.5f, 0}, {0.99f, 0}, {-1.99f, -1}, {belowTwo31, 2147483520},
      {-2147483648.0f, INT32_MIN}, {2147483648.0f, INT32_MIN},
      {-std::numeric_limits<float>::infinity(), INT32_MIN},
      {std::numeric_limits<float>::infinity(), INT32_MIN},
      {std::numeric_limits<float>::quiet_NaN(), INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToInt(c.in), c.out) << c.in;
}

TEST(FloatToIntTest, NarrowFormsKeepTheLowBitsOfTheInt) {
  // 257.9 truncates to 257 = 0x101, whose low byte is 1; 65537 = 0x10001 loses its high word the
  // same way.
  EXPECT_EQ(CoreFramework::FloatToByte(257.9f), 1u);
  EXPECT_EQ(CoreFramework::FloatToByte(-1.0f), 0xFFu);
  EXPECT_EQ(CoreFramework::FloatToWord(65537.0f), 1u);
  EXPECT_EQ(CoreFramework::FloatToWord(std::numeric_limits<float>::quiet_NaN()), 0u);
  // The unsigned form goes through 64 bits: 3e9 survives, -1 wraps to all ones.
  EXPECT_EQ(CoreFramework::FloatToDword(3e9f), 3000000000u);
  EXPECT_EQ(CoreFramework::FloatToDword(-1.0f), 0xFFFFFFFFu);
  // Beyond 64 bits the conversion gives only the top bit set, so the low 32 bits are 0.
  EXPECT_EQ(CoreFramework::FloatToDword(1e30f), 0u);
  EXPECT_EQ(CoreFramework::FloatToDword(std::numeric_limits<float>::quiet_NaN()), 0u);
}
