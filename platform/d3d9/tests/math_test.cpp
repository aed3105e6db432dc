// D3DX math against hand-worked values and an independent double-precision computation.
#include <gtest/gtest.h>
#include <cmath>
#include "d3dx9math.h"

namespace {

// Checks the D3DX math functions in float against results worked by hand or built here in double
// from M4, Mul and the Rot functions. Matrices act on row vectors, so a product applies its left
// factor first and a translation sits in the last row. Apply sends a point through a matrix, and
// ExpectVec and ExpectNear compare with a tolerance. Plain equality is kept for results expected
// to come out exact.
const double kPi = 3.14159265358979323846;

// Indexed as row, then column, the same as D3DXMATRIX::m, so ExpectNear can compare the two
// element by element.
struct M4 {
  double m[4][4];
};

// The result must start at zero because the loop adds into it. With row vectors, a is applied
// before b.
M4 Mul(const M4& a, const M4& b) {
  M4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

M4 Identity4() {
  M4 r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
  return r;
}

// Rotations for row vectors (p' = p R), left-handed, written out from the definition.
M4 RotX(double a) {
  M4 r = Identity4();
  r.m[1][1] = std::cos(a); r.m[1][2] = std::sin(a);
  r.m[2][1] = -std::sin(a); r.m[2][2] = std::cos(a);
  return r;
}
// The signs sit the other way round from RotX and RotZ: the minus is above the diagonal. A quarter
// turn therefore takes z to x and x to -z.
M4 RotY(double a) {
  M4 r = Identity4();
  r.m[0][0] = std::cos(a); r.m[0][2] = -std::sin(a);
  r.m[2][0] = std::sin(a); r.m[2][2] = std::cos(a);
  return r;
}
M4 RotZ(double a) {
  M4 r = Identity4();
  r.m[0][0] = std::cos(a); r.m[0][1] = std::sin(a);
  r.m[1][0] = -std::sin(a); r.m[1][1] = std::cos(a);
  return r;
}

void ExpectNear(const D3DXMATRIX& got, const M4& want, double tol, const char* what) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(got.m[i][j], want.m[i][j], tol) << what << " [" << i << "][" << j << "]";
}

// TransformCoord divides by the resulting w, so this also serves for the projection matrices
// below.
D3DXVECTOR3 Apply(const D3DXMATRIX& m, D3DXVECTOR3 v) {
  D3DXVECTOR3 r;
  D3DXVec3TransformCoord(&r, &v, &m);
  return r;
}

// A tolerance is needed even for quarter turns: pi/2 rounded to float has a cosine of about -4e-8,
// not 0.
void ExpectVec(const D3DXVECTOR3& got, float x, float y, float z, float tol = 1e-6f) {
  EXPECT_NEAR(got.x, x, tol);
  EXPECT_NEAR(got.y, y, tol);
  EXPECT_NEAR(got.z, z, tol);
}

}  // namespace

TEST(D3DXRotation, SingleAxesTurnTheBasisTheLeftHandedWay) {
  const float quarter = float(kPi / 2);
  D3DXMATRIX m;
  // The functions return their output pointer, which lets the matrix be built and used in one
  // expression.
  ExpectVec(Apply(*D3DXMatrixRotationX(&m, quarter), D3DXVECTOR3(0, 1, 0)), 0, 0, 1);
  ExpectVec(Apply(*D3DXMatrixRotationY(&m, quarter), D3DXVECTOR3(1, 0, 0)), 0, 0, -1);
  ExpectVec(Apply(*D3DXMatrixRotationZ(&m, quarter), D3DXVECTOR3(1, 0, 0)), 0, 1, 0);
}

TEST(D3DXRotation, YawPitchRollAppliesRollThenPitchThenYaw) {
  const float quarter = float(kPi / 2);
  D3DXMATRIX m;
  // Roll takes x to y, pitch takes y to z, yaw 0 leaves it: x ends on z. In any other order x
  // would not reach z.
  ExpectVec(Apply(*D3DXMatrixRotationYawPitchRoll(&m, 0, quarter, quarter), D3DXVECTOR3(1, 0, 0)), 0, 0, 1);
  // Pitch takes y to z, then yaw takes z to x.
  ExpectVec(Apply(*D3DXMatrixRotationYawPitchRoll(&m, quarter, quarter, 0), D3DXVECTOR3(0, 1, 0)), 1, 0, 0);

  // The steps 0.75, 0.5 and 1 are exact in binary, so the loops reach their upper ends: 9 yaws, 7
  // pitches and 7 rolls, 441 combinations.
  for (double yaw = -3.0; yaw <= 3.0; yaw += 0.75)
    for (double pitch = -1.5; pitch <= 1.5; pitch += 0.5)
      for (double roll = -3.0; roll <= 3.0; roll += 1.0) {
        D3DXMatrixRotationYawPitchRoll(&m, float(yaw), float(pitch), float(roll));
        // Roll stands on the left because it is applied first. The casts give both sides the same
        // angle.
        ExpectNear(m, Mul(Mul(RotZ(float(roll)), RotX(float(pitch))), RotY(float(yaw))), 2e-6, "ypr");
      }
}

TEST(D3DXRotation, AxisRotationMatchesRodriguesAboutTheNormalisedAxis) {
  D3DXMATRIX m, x;
  // The length of 3 shows that the axis is normalised: without that the result would not match the
  // plain X rotation.
  D3DXVECTOR3 xAxis(3, 0, 0);
  D3DXMatrixRotationAxis(&m, &xAxis, 0.7f);
  D3DXMatrixRotationX(&x, 0.7f);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], x.m[i][j], 1e-7);

  D3DXVECTOR3 axis(1, 2, -2);  // length 3
  double ux = 1 / 3.0, uy = 2 / 3.0, uz = -2 / 3.0, a = 1.1, c = std::cos(a), s = std::sin(a);
  D3DXMatrixRotationAxis(&m, &axis, float(a));
  // The axis stays; a perpendicular v goes to v cos a + (u x v) sin a, as RotationX takes
  // y to (0, cos a, sin a).
  D3DXVECTOR3 along = Apply(m, D3DXVECTOR3(1, 2, -2));
  // Points on the axis do not move, whatever the angle.
  ExpectVec(along, 1, 2, -2, 2e-6f);
  D3DXVECTOR3 v(2, -1, 0);  // perpendicular to the axis
  // The cross product of the unit axis with v, which comes to (-2/3, -4/3, -5/3). Its length is
  // the square root of 5, the same as that of v, as it must be for a unit axis perpendicular to v.
  double cx = uy * 0 - uz * -1, cy = uz * 2 - ux * 0, cz = ux * -1 - uy * 2;
  D3DXVECTOR3 got = Apply(m, v);
  EXPECT_NEAR(got.x, 2 * c + cx * s, 2e-6);
  EXPECT_NEAR(got.y, -1 * c + cy * s, 2e-6);
  EXPECT_NEAR(got.z, 0 * c + cz * s, 2e-6);
}

TEST(D3DXMatrix, InverseMatchesGaussJordanAndReportsTheDeterminant) {
  D3DXMATRIX a(2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, -2, 7, 1);
  M4 expected;
  // The left half holds the matrix and the right half the identity. The row steps that turn the
  // left into the identity turn the right into the inverse.
  double w[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 8; ++j) w[i][j] = j < 4 ? a.m[i][j] : (j - 4 == i ? 1.0 : 0.0);
  double det = 1;
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    // Picks the largest entry in the column as pivot to limit rounding. In column 0 the entries
    // are 2, 1, 0 and 5, so the last row is swapped up, and each swap flips the determinant's
    // sign.
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(w[r][col]) > std::fabs(w[pivot][col])) pivot = r;
    if (pivot != col) {
      for (int j = 0; j < 8; ++j) std::swap(w[col][j], w[pivot][j]);
      det = -det;
    }
    // The determinant is the product of the pivots, so it has to be taken before the row is
    // divided by its pivot.
    det *= w[col][col];
    double p = w[col][col];
    for (int j = 0; j < 8; ++j) w[col][j] /= p;
    // Clears the column above the pivot as well as below, so no back substitution is needed.
    for (int r = 0; r < 4; ++r)
      if (r != col) {
        double f = w[r][col];
        for (int j = 0; j < 8; ++j) w[r][j] -= f * w[col][j];
      }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) expected.m[i][j] = w[i][j + 4];

  D3DXMATRIX inv;
  float d = 0;
  ASSERT_EQ(D3DXMatrixInverse(&inv, &d, &a), &inv);
  EXPECT_NEAR(d, det, 1e-4);
  EXPECT_NEAR(d, 2 * (3 * 4 - 0 * 1) - 0 + 1 * (1 * 1 - 3 * 0), 1e-4);  // 25 by cofactors of row 0
  ExpectNear(inv, expected, 1e-6, "inverse");
  EXPECT_NEAR(D3DXMatrixDeterminant(&a), 25.0, 1e-4);

  // In place works too.
  D3DXMATRIX b = a;
  // The input is also the output here, and the determinant pointer may be null.
  D3DXMatrixInverse(&b, nullptr, &b);
  ExpectNear(b, expected, 1e-6, "in place");
}

TEST(D3DXMatrix, SingularInverseReturnsNullAndLeavesTheOutputAlone) {
  // The second row is twice the first, so the determinant is 0.
  D3DXMATRIX singular(1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  D3DXMATRIX out(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
  const D3DXMATRIX before = out;
  float det = 5;
  EXPECT_EQ(D3DXMatrixInverse(&out, &det, &singular), nullptr);
  EXPECT_TRUE(out == before);
  // The determinant is still written when there is no inverse: it goes from 5 to 0, while the
  // matrix keeps its nines.
  EXPECT_EQ(det, 0.0f);
}

TEST(D3DXMatrix, MultiplyTransposeTranslationScaling) {
  D3DXMATRIX t, s, r;
  D3DXMatrixTranslation(&t, 1, 2, 3);
  D3DXMatrixScaling(&s, 2, 3, 4);
  // Scale first, then translate: row vectors apply left to right.
  ExpectVec(Apply(*D3DXMatrixMultiply(&r, &s, &t), D3DXVECTOR3(1, 1, 1)), 3, 5, 7);
  // In the other order the translation is scaled too: (1+1)*2 = 4, (1+2)*3 = 9 and (1+3)*4 = 16.
  ExpectVec(Apply(*D3DXMatrixMultiply(&r, &t, &s), D3DXVECTOR3(1, 1, 1)), 4, 9, 16);
  D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), at;
  D3DXMatrixTranspose(&at, &a);
  // Element _12 comes from _21, which is 5, and _41 from _14, which is 4.
  EXPECT_EQ(at._12, 5);
  EXPECT_EQ(at._41, 4);
  // Transposing onto itself must give the same result, so an element may not be overwritten before
  // its partner has been read.
  D3DXMatrixTranspose(&a, &a);
  EXPECT_TRUE(a == at);
  EXPECT_TRUE(D3DXMatrixIsIdentity(D3DXMatrixIdentity(&r)));
}

TEST(D3DXMatrix, LookAtPutsTheEyeAtTheOriginAndTheTargetOnTheViewAxis) {
  D3DXVECTOR3 eye(3, 4, -5), at(1, 1, 2), up(0, 1, 0);
  // The distance from eye to target, whose difference is (-2, -3, 7): the root of 62. The target
  // must land at this depth, positive for the left-handed view and negative for the right-handed
  // one.
  double dist = std::sqrt(4.0 + 9.0 + 49.0);
  D3DXMATRIX lh, rh;
  D3DXMatrixLookAtLH(&lh, &eye, &at, &up);
  D3DXMatrixLookAtRH(&rh, &eye, &at, &up);
  ExpectVec(Apply(lh, eye), 0, 0, 0, 1e-5f);
  ExpectVec(Apply(lh, at), 0, 0, float(dist), 1e-5f);
  ExpectVec(Apply(rh, eye), 0, 0, 0, 1e-5f);
  ExpectVec(Apply(rh, at), 0, 0, -float(dist), 1e-5f);
  // A point above the eye is up in view space for both.
  EXPECT_GT(Apply(lh, D3DXVECTOR3(3, 5, -5)).y, 0.0f);
  EXPECT_GT(Apply(rh, D3DXVECTOR3(3, 5, -5)).y, 0.0f);
  // Left-handed: +x of the view is to the right of the direction of view, seen with y up.
  D3DXVECTOR3 e0(0, 0, 0), fwd(0, 0, 1);
  // Looking along +z from the origin with y up is already the left-handed view space, so the
  // matrix is the identity. The right-handed one turns x round.
  D3DXMatrixLookAtLH(&lh, &e0, &fwd, &up);
  EXPECT_TRUE(D3DXMatrixIsIdentity(&lh));
  D3DXMatrixLookAtRH(&rh, &e0, &fwd, &up);
  ExpectVec(Apply(rh, D3DXVECTOR3(1, 0, 0)), -1, 0, 0);
}

TEST(D3DXMatrix, PerspectiveMapsNearToZeroAndFarToOne) {
  const float fov = float(kPi / 2), aspect = 2, zn = 1, zf = 11;
  D3DXMATRIX lh, rh;
  D3DXMatrixPerspectiveFovLH(&lh, fov, aspect, zn, zf);
  D3DXMatrixPerspectiveFovRH(&rh, fov, aspect, zn, zf);
  ExpectVec(Apply(lh, D3DXVECTOR3(0, 0, 1)), 0, 0, 0);
  // Depth is not linear between the planes. With zn 1 and zf 11 the scale is 11/10, so z = 11
  // gives (12.1 - 1.1) / 11 = 1.
  ExpectVec(Apply(lh, D3DXVECTOR3(0, 0, 11)), 0, 0, 1, 1e-6f);
  // The corner of the near plane: y = zn tan(fov/2) = 1, x = aspect * that = 2.
  ExpectVec(Apply(lh, D3DXVECTOR3(2, 1, 1)), 1, 1, 0, 1e-6f);
  ExpectVec(Apply(rh, D3DXVECTOR3(0, 0, -1)), 0, 0, 0);
  ExpectVec(Apply(rh, D3DXVECTOR3(0, 0, -11)), 0, 0, 1, 1e-6f);
  ExpectVec(Apply(rh, D3DXVECTOR3(2, 1, -1)), 1, 1, 0, 1e-6f);
  // This element copies the view z into w, negated for the right-handed form, where visible points
  // have negative z. With _44 at 0, w is the distance along the view.
  EXPECT_EQ(lh._34, 1.0f);
  EXPECT_EQ(rh._34, -1.0f);
  EXPECT_EQ(lh._44, 0.0f);
}

TEST(D3DXVector, TransformsDivideByWOnlyForCoordinates) {
  // The last row moves by (4, 6, 8) and sets w to 2. The point (2, 2, 2) becomes (6, 8, 10, 2),
  // which the division turns into (3, 4, 5); a normal skips that row and stays as it is.
  D3DXMATRIX m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 6, 8, 2);
  D3DXVECTOR3 v(2, 2, 2), r;
  D3DXVec3TransformCoord(&r, &v, &m);
  ExpectVec(r, 3, 4, 5);
  D3DXVec3TransformNormal(&r, &v, &m);
  ExpectVec(r, 2, 2, 2);
  D3DXVECTOR4 h;
  D3DXVec3Transform(&h, &v, &m);
  EXPECT_EQ(h, D3DXVECTOR4(6, 8, 10, 2));
  D3DXVECTOR4 p(1, 1, 1, 0.5f);
  // The given w scales the last row: 1 + 4 * 0.5 = 3, and the resulting w is 2 * 0.5 = 1.
  D3DXVec4Transform(&h, &p, &m);
  EXPECT_EQ(h, D3DXVECTOR4(3, 4, 5, 1));
}

TEST(D3DXVector, NormalisingZeroGivesZeroAndOthersUnitLength) {
  // The outputs start at 7, so a zero result must have been written and is not left over.
  D3DXVECTOR2 v2(0, 0), o2(7, 7);
  EXPECT_EQ(*D3DXVec2Normalize(&o2, &v2), D3DXVECTOR2(0, 0));
  D3DXVECTOR3 v3(0, 0, 0), o3(7, 7, 7);
  EXPECT_EQ(*D3DXVec3Normalize(&o3, &v3), D3DXVECTOR3(0, 0, 0));
  D3DXVECTOR4 v4(0, 0, 0, 0), o4(7, 7, 7, 7);
  EXPECT_EQ(*D3DXVec4Normalize(&o4, &v4), D3DXVECTOR4(0, 0, 0, 0));

  v2 = D3DXVECTOR2(3, 4);
  EXPECT_EQ(*D3DXVec2Normalize(&o2, &v2), D3DXVECTOR2(0.6f, 0.8f));
  v3 = D3DXVECTOR3(2, 3, 6);
  // Input and output are the same vector, so the length must be taken before a component is
  // replaced. Here it is 7, from 4 + 9 + 36.
  D3DXVec3Normalize(&v3, &v3);
  ExpectVec(v3, 2 / 7.0f, 3 / 7.0f, 6 / 7.0f);
  v4 = D3DXVECTOR4(1, 1, 1, 1);
  EXPECT_EQ(*D3DXVec4Normalize(&o4, &v4), D3DXVECTOR4(0.5f, 0.5f, 0.5f, 0.5f));
  // o3 still holds the zero vector, because the later normalisation wrote to v3. In the same way
  // v2 is still (3, 4) and v4 still all ones in the next two lines.
  EXPECT_EQ(D3DXVec3Length(&o3), 0.0f);
  EXPECT_EQ(D3DXVec2Length(&v2), 5.0f);
  EXPECT_EQ(D3DXVec4LengthSq(&v4), 4.0f);
}

TEST(D3DXVector, CrossProducts) {
  D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), r;
  EXPECT_EQ(*D3DXVec3Cross(&r, &x, &y), D3DXVECTOR3(0, 0, 1));
  EXPECT_EQ(*D3DXVec3Cross(&r, &y, &x), D3DXVECTOR3(0, 0, -1));

  D3DXVECTOR4 e0(1, 0, 0, 0), e1(0, 1, 0, 0), e2(0, 0, 1, 0), e3(0, 0, 0, 1), c;
  // The cofactors of det(e; a; b; c) along the first row.
  EXPECT_EQ(*D3DXVec4Cross(&c, &e0, &e1, &e2), D3DXVECTOR4(0, 0, 0, -1));
  EXPECT_EQ(*D3DXVec4Cross(&c, &e1, &e2, &e3), D3DXVECTOR4(1, 0, 0, 0));
  D3DXVECTOR4 a(1, 2, 3, 4), b(-2, 1, 0, 5), d(3, -1, 2, 1);
  D3DXVec4Cross(&c, &a, &b, &d);
  // The dot with one of the inputs is a determinant with two equal rows, so it must be 0 for all
  // three.
  EXPECT_NEAR(D3DXVec4Dot(&c, &a), 0, 1e-4);
  EXPECT_NEAR(D3DXVec4Dot(&c, &b), 0, 1e-4);
  EXPECT_NEAR(D3DXVec4Dot(&c, &d), 0, 1e-4);
  // Its length is the 3-volume spanned; here the dot with e0 gives the minor of columns yzw.
  double minor = 2 * (0 * 1 - 5 * 2) - 3 * (1 * 1 - 5 * -1) + 4 * (1 * 2 - 0 * -1);
  // The minor is -20 - 18 + 8 = -30, so this fixes the sign and the size, which the dots above
  // leave open.
  EXPECT_NEAR(c.x, minor, 1e-4);
}

TEST(D3DXVector, LerpAndCatmullRom) {
  D3DXVECTOR2 a(0, 0), b(4, 8), r;
  EXPECT_EQ(*D3DXVec2Lerp(&r, &a, &b, 0.25f), D3DXVECTOR2(1, 2));
  D3DXVECTOR3 a3(1, 1, 1), b3(3, 5, -1), r3;
  EXPECT_EQ(*D3DXVec3Lerp(&r3, &a3, &b3, 0.5f), D3DXVECTOR3(2, 3, 0));

  // The points lie on y = x squared at even steps, and the curve follows the parabola between p1
  // and p2: halfway it gives 1.5 and 2.25.
  D3DXVECTOR2 p0(0, 0), p1(1, 1), p2(2, 4), p3(3, 9);
  // The curve passes through the two middle points, at 0 and 1. The outer ones shape it without
  // being touched.
  EXPECT_EQ(*D3DXVec2CatmullRom(&r, &p0, &p1, &p2, &p3, 0), p1);
  EXPECT_EQ(*D3DXVec2CatmullRom(&r, &p0, &p1, &p2, &p3, 1), p2);
  // y = 0.5 (2 + (4 - 0) 0.5 + (0 - 5 + 16 - 9) 0.25 + (3 - 0 - 12 + 9) 0.125) = 2.25.
  D3DXVec2CatmullRom(&r, &p0, &p1, &p2, &p3, 0.5f);
  EXPECT_FLOAT_EQ(r.x, 1.5f);
  EXPECT_FLOAT_EQ(r.y, 2.25f);
}

TEST(D3DXPlane, FromPointsNormaliseAndDot) {
  // Three points of the plane z = 1. The normal is (b - a) x (c - a) = (0, 0, 1), so swapping b
  // and c would turn it round, and the last coefficient is -1.
  D3DXVECTOR3 a(0, 0, 1), b(1, 0, 1), c(0, 1, 1);
  D3DXPLANE p;
  D3DXPlaneFromPoints(&p, &a, &b, &c);
  EXPECT_EQ(p, D3DXPLANE(0, 0, 1, -1));
  D3DXVECTOR3 q(3, 4, 6);
  // The coordinate form adds the last coefficient, 6 - 1 = 5, while the normal form in the next
  // line leaves it out.
  EXPECT_EQ(D3DXPlaneDotCoord(&p, &q), 5.0f);
  EXPECT_EQ(D3DXPlaneDotNormal(&p, &q), 6.0f);

  // The normal has length 5, and the last coefficient is divided along with it: 10 / 5 = 2. This
  // keeps the plane in the same place.
  D3DXPLANE unnormal(0, 3, 4, 10), n;
  EXPECT_EQ(*D3DXPlaneNormalize(&n, &unnormal), D3DXPLANE(0, 0.6f, 0.8f, 2));
  D3DXPLANE zero(0, 0, 0, 5);
  // With a zero normal the last coefficient is cleared too, so the 5 does not survive.
  EXPECT_EQ(*D3DXPlaneNormalize(&n, &zero), D3DXPLANE(0, 0, 0, 0));
}
