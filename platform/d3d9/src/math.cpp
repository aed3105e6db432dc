// D3DX math in single precision.
#include <cmath>
#include "d3dx9math.h"

// Vector, matrix and plane helpers that treat vectors as rows: a vector multiplies a matrix from
// the left, translation sits in the fourth row, and a product a * b applies a first. Functions
// that produce a vector, matrix or plane write it through out and return that pointer, so calls
// can be nested. Results that mix several components are built in locals and stored at the end,
// which lets out point at an input. The view, rotation and plane builders rest on the shared
// cross, dot, normalise and multiply functions, so a change in those reaches them too.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other) {
  // Passing this as both output and left factor works because D3DXMatrixMultiply builds the
  // product in a local before storing it.
  D3DXMatrixMultiply(this, this, &other);
  return *this;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const {
  D3DXMATRIX r;
  D3DXMatrixMultiply(&r, this, &other);
  return r;
}

// ---- Two components -----------------------------------------------------------------------
float D3DXVec2LengthSq(const D3DXVECTOR2* v) { return v->x * v->x + v->y * v->y; }
float D3DXVec2Length(const D3DXVECTOR2* v) { return std::sqrt(D3DXVec2LengthSq(v)); }
float D3DXVec2Dot(const D3DXVECTOR2* a, const D3DXVECTOR2* b) { return a->x * b->x + a->y * b->y; }

D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v) {
  float length = D3DXVec2Length(v);
  // The test is for exactly zero and guards the divisions below. Components so small that their
  // squares underflow, such as 1e-30, also give length 0 and so a zero vector. Otherwise (3, 4)
  // has length 5 and becomes (0.6, 0.8).
  if (length == 0.0f) {
    out->x = out->y = 0.0f;
  } else {
    out->x = v->x / length;
    out->y = v->y / length;
  }
  return out;
}

// The weight s is not clamped: 0 gives a, and values outside 0 to 1 extrapolate along the line.
// With a = 2, b = 10 and s = 0.25 a component becomes 4.
D3DXVECTOR2* D3DXVec2Lerp(D3DXVECTOR2* out, const D3DXVECTOR2* a, const D3DXVECTOR2* b, float s) {
  out->x = a->x + s * (b->x - a->x);
  out->y = a->y + s * (b->y - a->y);
  return out;
}

namespace {
// 0.5 (2 p1 + (p2 - p0) s + (2 p0 - 5 p1 + 4 p2 - p3) s^2 + (3 p1 - p0 - 3 p2 + p3) s^3)
float CatmullRom(float p0, float p1, float p2, float p3, float s) {
  float s2 = s * s;
  float s3 = s2 * s;
  // The curve passes through p1 at s = 0 and p2 at s = 1, while p0 and p3 only shape the tangents.
  // For values 0, 0, 1, 0 at s = 0.5 the sum is 0 + 0.5 + 4 * 0.25 - 3 * 0.125 = 1.125, halved to
  // 0.5625.
  return 0.5f * (2.0f * p1 + (p2 - p0) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s2 +
                 (3.0f * p1 - p0 - 3.0f * p2 + p3) * s3);
}
}  // namespace

D3DXVECTOR2* D3DXVec2CatmullRom(D3DXVECTOR2* out, const D3DXVECTOR2* v0, const D3DXVECTOR2* v1,
                                const D3DXVECTOR2* v2, const D3DXVECTOR2* v3, float s) {
  // Both components are computed before either is stored, so out may be one of the four control
  // points.
  float x = CatmullRom(v0->x, v1->x, v2->x, v3->x, s);
  float y = CatmullRom(v0->y, v1->y, v2->y, v3->y, s);
  out->x = x;
  out->y = y;
  return out;
}

// ---- Three components ---------------------------------------------------------------------
float D3DXVec3LengthSq(const D3DXVECTOR3* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }
float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3LengthSq(v)); }
float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z;
}

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  // Each component reads the other two of both inputs, so writing straight to out would spoil
  // later terms when out is a or b. The order of factors sets the sign: (1, 0, 0) cross (0, 1, 0)
  // is (0, 0, 1), and swapping them negates it.
  float x = a->y * b->z - a->z * b->y;
  float y = a->z * b->x - a->x * b->z;
  float z = a->x * b->y - a->y * b->x;
  out->x = x;
  out->y = y;
  out->z = z;
  return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  float length = D3DXVec3Length(v);
  if (length == 0.0f) {
    out->x = out->y = out->z = 0.0f;
  } else {
    out->x = v->x / length;
    out->y = v->y / length;
    out->z = v->z / length;
  }
  return out;
}

D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s) {
  out->x = a->x + s * (b->x - a->x);
  out->y = a->y + s * (b->y - a->y);
  out->z = a->z + s * (b->z - a->z);
  return out;
}

D3DXVECTOR3* D3DXVec3CatmullRom(D3DXVECTOR3* out, const D3DXVECTOR3* v0, const D3DXVECTOR3* v1,
                                const D3DXVECTOR3* v2, const D3DXVECTOR3* v3, float s) {
  float x = CatmullRom(v0->x, v1->x, v2->x, v3->x, s);
  float y = CatmullRom(v0->y, v1->y, v2->y, v3->y, s);
  float z = CatmullRom(v0->z, v1->z, v2->z, v3->z, s);
  out->x = x;
  out->y = y;
  out->z = z;
  return out;
}

// Treats v as a point with w = 1, which is why the fourth row is added unscaled. The resulting w
// is returned undivided; D3DXVec3TransformCoord is the variant that divides by it.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  float x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41;
  float y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42;
  float z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43;
  float w = v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44;
  out->x = x;
  out->y = y;
  out->z = z;
  out->w = w;
  return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  D3DXVECTOR4 r;
  D3DXVec3Transform(&r, v, m);
  // Projects back to w = 1, so the matrix must not send v to w = 0. For an affine matrix w is 1
  // and the division changes nothing; for D3DXMatrixPerspectiveFovLH w is the view-space z.
  out->x = r.x / r.w;
  out->y = r.y / r.w;
  out->z = r.z / r.w;
  return out;
}

// Leaves out the fourth row, so translation does not affect directions. The result is not
// normalised again, and a matrix with non-uniform scale needs its inverse transpose passed here to
// keep surface normals perpendicular.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  float x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31;
  float y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32;
  float z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33;
  out->x = x;
  out->y = y;
  out->z = z;
  return out;
}

// ---- Four components ----------------------------------------------------------------------
float D3DXVec4LengthSq(const D3DXVECTOR4* v) {
  return v->x * v->x + v->y * v->y + v->z * v->z + v->w * v->w;
}
float D3DXVec4Length(const D3DXVECTOR4* v) { return std::sqrt(D3DXVec4LengthSq(v)); }
float D3DXVec4Dot(const D3DXVECTOR4* a, const D3DXVECTOR4* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

D3DXVECTOR4* D3DXVec4Cross(D3DXVECTOR4* out, const D3DXVECTOR4* a, const D3DXVECTOR4* b,
                           const D3DXVECTOR4* c) {
  // 2x2 minors of the last two rows, named by their columns.
  float xy = b->x * c->y - b->y * c->x;
  float xz = b->x * c->z - b->z * c->x;
  float xw = b->x * c->w - b->w * c->x;
  float yz = b->y * c->z - b->z * c->y;
  float yw = b->y * c->w - b->w * c->y;
  float zw = b->z * c->w - b->w * c->z;
  // Expands along a with alternating signs, giving a vector perpendicular to a, b and c. For the
  // unit x, y and z vectors only yz is nonzero, at 1, so the result is (0, 0, 0, -1).
  float x = a->y * zw - a->z * yw + a->w * yz;
  float y = -(a->x * zw - a->z * xw + a->w * xz);
  float z = a->x * yw - a->y * xw + a->w * xy;
  float w = -(a->x * yz - a->y * xz + a->z * xy);
  out->x = x;
  out->y = y;
  out->z = z;
  out->w = w;
  return out;
}

D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v) {
  float length = D3DXVec4Length(v);
  if (length == 0.0f) {
    out->x = out->y = out->z = out->w = 0.0f;
  } else {
    out->x = v->x / length;
    out->y = v->y / length;
    out->z = v->z / length;
    out->w = v->w / length;
  }
  return out;
}

D3DXVECTOR4* D3DXVec4Lerp(D3DXVECTOR4* out, const D3DXVECTOR4* a, const D3DXVECTOR4* b, float s) {
  out->x = a->x + s * (b->x - a->x);
  out->y = a->y + s * (b->y - a->y);
  out->z = a->z + s * (b->z - a->z);
  out->w = a->w + s * (b->w - a->w);
  return out;
}

// Here v->w scales the translation row: 1 moves v as a point, 0 treats it as a direction. No
// division by the resulting w follows.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
  float x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + v->w * m->_41;
  float y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + v->w * m->_42;
  float z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + v->w * m->_43;
  float w = v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + v->w * m->_44;
  out->x = x;
  out->y = y;
  out->z = z;
  out->w = w;
  return out;
}

// ---- Matrices -----------------------------------------------------------------------------
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  std::memset(out->m, 0, sizeof(out->m));
  out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
  return out;
}

// Compares exactly, without a tolerance, so a matrix multiplied by its computed inverse may fail
// through rounding alone. Negative zero still counts as zero.
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m->m[r][c] != (r == c ? 1.0f : 0.0f)) return FALSE;
  return TRUE;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  // Element [i][j] is row i of a times column j of b. Collecting it in r keeps both factors intact
  // until the end, which operator*= and D3DXMatrixRotationYawPitchRoll depend on when they pass
  // out as a factor.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                  a->m[i][3] * b->m[3][j];
  *out = r;
  return out;
}

namespace {
// Cofactor matrix pieces shared by the determinant and the inverse.
struct Cofactors {
  // Already transposed, so the inverse is c[i][j] / det with no swapping of indices.
  float c[4][4];
  float det;
};

// Splits the 4x4 determinant into 2x2 minors of the upper and lower row pairs, then reuses these
// twelve values for the determinant and all sixteen adjugate elements.
Cofactors ComputeCofactors(const D3DXMATRIX& a) {
  const float(&m)[4][4] = a.m;
  // 2x2 minors of rows 2 and 3, and of rows 0 and 1.
  float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  // Numbered so that c(5 - n) covers the two columns that s(n) leaves out: s0 uses columns 0 and
  // 1, c5 uses 2 and 3. The sums below depend on this pairing.
  float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];

  Cofactors r;
  // Each upper minor multiplies its complementary lower one. For a diagonal of 2, 3, 4, 5 only s0
  // = 6 and c5 = 20 remain, so det = 120; c[0][0] is 3 * 20 = 60, and 60 / 120 gives the expected
  // 0.5.
  r.det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // Adjugate (transposed cofactors), element [i][j] of the inverse before division.
  r.c[0][0] = m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3;
  r.c[0][1] = -m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3;
  r.c[0][2] = m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3;
  r.c[0][3] = -m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3;
  r.c[1][0] = -m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1;
  r.c[1][1] = m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1;
  r.c[1][2] = -m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1;
  r.c[1][3] = m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1;
  r.c[2][0] = m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0;
  r.c[2][1] = -m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0;
  r.c[2][2] = m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0;
  r.c[2][3] = -m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0;
  r.c[3][0] = -m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0;
  r.c[3][1] = m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0;
  r.c[3][2] = -m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0;
  r.c[3][3] = m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0;
  return r;
}
}  // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m) { return ComputeCofactors(*m).det; }

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
  Cofactors k = ComputeCofactors(*m);
  // Stored before the singularity test, so the caller gets the determinant even when no inverse is
  // returned.
  if (determinant) *determinant = k.det;
  // Null means no inverse, and out is left untouched. Only an exact zero, an infinity or a NaN is
  // refused; a nearly singular matrix is still inverted, with correspondingly large elements.
  if (k.det == 0.0f || !std::isfinite(k.det)) return nullptr;
  float inv = 1.0f / k.det;
  // k no longer refers to the source matrix, so out may be m.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = k.c[i][j] * inv;
  return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
  // The local keeps an in-place transpose from reading elements it has already overwritten.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  D3DXMatrixIdentity(out);
  // The fourth row is what D3DXVec3Transform adds to a point, so the offset belongs here and not
  // in the fourth column.
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
  return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  D3DXMatrixIdentity(out);
  out->_11 = sx;
  out->_22 = sy;
  out->_33 = sz;
  return out;
}

// The angle is in radians. With row vectors a positive quarter turn takes +y to +z.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
  float s = std::sin(angle), c = std::cos(angle);
  D3DXMatrixIdentity(out);
  out->_22 = c;
  out->_23 = s;
  out->_32 = -s;
  out->_33 = c;
  return out;
}

// A positive quarter turn takes +z to +x, so the sine signs sit opposite to those in the X and Z
// rotations.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
  float s = std::sin(angle), c = std::cos(angle);
  D3DXMatrixIdentity(out);
  out->_11 = c;
  out->_13 = -s;
  out->_31 = s;
  out->_33 = c;
  return out;
}

// A positive quarter turn takes +x to +y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
  float s = std::sin(angle), c = std::cos(angle);
  D3DXMatrixIdentity(out);
  out->_11 = c;
  out->_12 = s;
  out->_21 = -s;
  out->_22 = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
  D3DXVECTOR3 v;
  // The formula below holds only for a unit axis, so any nonzero length is accepted and scaled
  // here. A zero axis stays zero and would leave cos(angle) on the diagonal instead of a rotation,
  // so callers must pass a direction.
  D3DXVec3Normalize(&v, axis);
  float s = std::sin(angle), c = std::cos(angle);
  float t = 1.0f - c;
  D3DXMatrixIdentity(out);
  out->_11 = t * v.x * v.x + c;
  out->_12 = t * v.x * v.y + s * v.z;
  out->_13 = t * v.x * v.z - s * v.y;
  out->_21 = t * v.x * v.y - s * v.z;
  out->_22 = t * v.y * v.y + c;
  out->_23 = t * v.y * v.z + s * v.x;
  out->_31 = t * v.x * v.z + s * v.y;
  out->_32 = t * v.y * v.z - s * v.x;
  out->_33 = t * v.z * v.z + c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
  D3DXMATRIX z, x, y;
  D3DXMatrixRotationZ(&z, roll);
  D3DXMatrixRotationX(&x, pitch);
  D3DXMatrixRotationY(&y, yaw);
  // Roll is applied first, then pitch, then yaw. Matrix products do not commute, so reordering
  // these two multiplications changes the orientation.
  D3DXMatrixMultiply(out, &z, &x);
  D3DXMatrixMultiply(out, out, &y);
  return out;
}

namespace {
// Builds the view matrix for both handed variants, which differ only in the direction of zaxis.
// That vector must arrive normalised.
D3DXMATRIX* LookAt(D3DXMATRIX* out, const D3DXVECTOR3& zaxis, const D3DXVECTOR3* eye,
                   const D3DXVECTOR3* up) {
  D3DXVECTOR3 xaxis, yaxis;
  // up needs neither unit length nor a right angle to zaxis, but it must not be parallel to it:
  // the cross product would be zero, and xaxis and yaxis with it.
  D3DXVec3Cross(&xaxis, up, &zaxis);
  D3DXVec3Normalize(&xaxis, &xaxis);
  // Needs no normalising, since zaxis and xaxis are perpendicular unit vectors.
  D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
  D3DXMatrixIdentity(out);
  // The axes go into columns, the transpose of the camera's own rotation, which is its inverse.
  out->_11 = xaxis.x; out->_12 = yaxis.x; out->_13 = zaxis.x;
  out->_21 = xaxis.y; out->_22 = yaxis.y; out->_23 = zaxis.y;
  out->_31 = xaxis.z; out->_32 = yaxis.z; out->_33 = zaxis.z;
  // Moves the eye to the origin, measured along the camera axes. For a left-handed view from (0,
  // 0, -5) to the origin, zaxis is (0, 0, 1) and _43 is 5, so the target lies 5 units ahead.
  out->_41 = -D3DXVec3Dot(&xaxis, eye);
  out->_42 = -D3DXVec3Dot(&yaxis, eye);
  out->_43 = -D3DXVec3Dot(&zaxis, eye);
  return out;
}
}  // namespace

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  // Points from the eye to the target, so visible points have positive view z. eye and at must
  // differ, or the axis is zero.
  D3DXVECTOR3 zaxis = *at - *eye;
  D3DXVec3Normalize(&zaxis, &zaxis);
  return LookAt(out, zaxis, eye, up);
}

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  // Points from the target back to the eye, so the camera looks along negative view z.
  D3DXVECTOR3 zaxis = *eye - *at;
  D3DXVec3Normalize(&zaxis, &zaxis);
  return LookAt(out, zaxis, eye, up);
}

// Maps view z from zn..zf to depth 0..1 after the division by w. With zn = 1 and zf = 5, _33 =
// 1.25 and _43 = -1.25: z = 1 gives 0, and z = 5 gives 5 / 5 = 1. zn and zf must differ, and
// aspect must not be zero.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn, float zf) {
  float yScale = 1.0f / std::tan(fovY / 2.0f);
  std::memset(out->m, 0, sizeof(out->m));
  // aspect is width over height. A 90 degree fovY gives yScale 1, and aspect 2 then halves x.
  out->_11 = yScale / aspect;
  out->_22 = yScale;
  out->_33 = zf / (zf - zn);
  out->_34 = 1.0f;
  out->_43 = -zn * zf / (zf - zn);
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovY, float aspect, float zn, float zf) {
  float yScale = 1.0f / std::tan(fovY / 2.0f);
  std::memset(out->m, 0, sizeof(out->m));
  out->_11 = yScale / aspect;
  out->_22 = yScale;
  out->_33 = zf / (zn - zf);
  // Visible points have negative z here, so w = -z keeps the divisor positive. The depth terms use
  // zn - zf for the same reason and still give 0 at -zn and 1 at -zf.
  out->_34 = -1.0f;
  out->_43 = zn * zf / (zn - zf);
  return out;
}

// ---- Planes -------------------------------------------------------------------------------
D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p) {
  // d takes no part in the length but is divided by it as well, so the plane keeps the same
  // points: (0, 0, 2, -6) becomes (0, 0, 1, -3).
  float length = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
  if (length == 0.0f) {
    out->a = out->b = out->c = out->d = 0.0f;
  } else {
    out->a = p->a / length;
    out->b = p->b / length;
    out->c = p->c / length;
    out->d = p->d / length;
  }
  return out;
}

D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                               const D3DXVECTOR3* v3) {
  D3DXVECTOR3 e1 = *v2 - *v1, e2 = *v3 - *v1, normal;
  // The order of the points decides which side the normal faces; swapping v2 and v3 flips it.
  // Collinear points give a zero normal and so a plane of zeros.
  D3DXVec3Cross(&normal, &e1, &e2);
  D3DXVec3Normalize(&normal, &normal);
  out->a = normal.x;
  out->b = normal.y;
  out->c = normal.z;
  // Chosen so that v1 gives 0 in D3DXPlaneDotCoord. The points (0, 2, 0), (0, 2, 1), (1, 2, 0)
  // give normal (0, 1, 0) and d = -2.
  out->d = -D3DXVec3Dot(v1, &normal);
  return out;
}

// A signed distance when the plane is normalised, positive on the side the normal faces; otherwise
// scaled by the normal's length.
float D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v) {
  return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}
float D3DXPlaneDotNormal(const D3DXPLANE* p, const D3DXVECTOR3* v) {
  return p->a * v->x + p->b * v->y + p->c * v->z;
}
// w = 1 matches D3DXPlaneDotCoord, and w = 0 matches D3DXPlaneDotNormal.
float D3DXPlaneDot(const D3DXPLANE* p, const D3DXVECTOR4* v) {
  return p->a * v->x + p->b * v->y + p->c * v->z + p->d * v->w;
}
