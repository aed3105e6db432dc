/*
 * Checks the vector and matrix classes against small values worked out by hand, and their failures
 * against the exact error texts. The helpers build operands from literal lists and turn an
 * exception into a string, so errors can be compared like any other value. The tests share no
 * state with one another. Most comparisons are exact, which works because the operands are small
 * integers that doubles represent without rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "StrainAlgebra.h"

namespace {

// Fills through the checked operator[], so the vector must be created at its full size first.
DoubleVector Vec(std::initializer_list<double> values) {
  DoubleVector v(static_cast<int>(values.size()), 0.0);
  int i = 0;
  for (double x : values) v[i++] = x;
  return v;
}

// Values are read row by row: with three columns, value number 4 goes to row 1, column 1. Too many
// values run past the last row and make setEl throw.
Matrix Mat(int rows, int columns, std::initializer_list<double> values) {
  Matrix m(rows, columns);
  int k = 0;
  for (double x : values) {
    m.setEl(k / columns, k % columns, x);
    ++k;
  }
  return m;
}

// The placeholder text makes an operation that fails to throw show up as a readable mismatch.
// Exceptions not derived from std::exception pass through.
std::string Thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

TEST(StrainAlgebra, EveryErrorCarriesItsText) {
  DoubleVector v3(3, 0.0), v2(2, 0.0);
  // The shapes are chosen to clash: 3 x 2 and 2 x 3 cannot be added, and 3 x 2 times itself has
  // inner sizes 2 and 3.
  Matrix m32(3, 2), m23(2, 3), m22(2, 2);
  struct Case {
    const char* what;
    // The operations capture the operands above by reference and run in table order. Each must
    // throw before changing its operand, or later cases would start from different sizes or
    // values.
    std::function<void()> op;
    const char* text;
  } cases[] = {
      {"vector () past the end", [&] { (void)v3(3); }, "Error in Class:DoubleVector Function:operator(). Index out of bounds."},
      {"vector () negative", [&] { (void)v3(-1); }, "Error in Class:DoubleVector Function:operator(). Index out of bounds."},
      {"vector [] past the end", [&] { v3[3] = 1; }, "Error in Class:DoubleVector Function:operator[]. Index out of bounds."},
      {"vector [] negative", [&] { v3[-1] = 1; }, "Error in Class:DoubleVector Function:operator[]. Index out of bounds."},
      {"vecprod", [&] { (void)v3.vecprod(v2); }, "Error in Class:DoubleVector Function:vecprod. Incorrect vector sizes for this operation."},
      {"element product", [&] { (void)(v3 * v2); }, "Error in Class:DoubleVector Function:operator*. dimensions not the same"},
      {"element difference", [&] { (void)(v3 - v2); }, "Error in Class:DoubleVector Function:operator-. dimensions not the same"},
      {"element sum", [&] { (void)(v3 + v2); }, "Error in Class:DoubleVector Function:operator+. dimensions not the same"},
      {"two-operand product", [&] { (void)DoubleVector::product(v2, v3); }, "Error in Class:DoubleVector Function:operator*. dimensions not the same"},
      {"two-operand difference", [&] { (void)DoubleVector::difference(v2, v3); }, "Error in Class:DoubleVector Function:operator-. dimensions not the same"},
      {"two-operand sum", [&] { (void)DoubleVector::total(v2, v3); }, "Error in Class:DoubleVector Function:operator+. dimensions not the same"},
      {"product in place", [&] { v3 *= v2; }, "Error in Class:DoubleVector Function:operator*=. dimensions not the same"},
      {"matrix 0 rows", [] { Matrix m(0, 4); }, "Error in Class:Matrix Function:Constructor. Incorrect Matrix dimensions."},
      {"matrix 0 columns", [] { Matrix m(4, 0); }, "Error in Class:Matrix Function:Constructor. Incorrect Matrix dimensions."},
      {"diagonal of size 0", [] { Matrix m(0, 1.0); }, "Error in Class:Matrix Function:Constructor. Incorrect Matrix dimensions."},
      {"matrix ()", [&] { (void)m32(3, 0); }, "Error in Class:Matrix Function:operator(). Index out of bounds."},
      {"matrix () negative column", [&] { (void)m32(0, -1); }, "Error in Class:Matrix Function:operator(). Index out of bounds."},
      {"setEl(i,j)", [&] { m32.setEl(0, 2, 1.0); }, "Error in Class:Matrix Function:setEl(i,j). Index out of bounds."},
      {"setEl(i)", [&] { m32.setEl(3, v2); }, "Error in Class:Matrix Function:setEl(i). Index out of bounds."},
      {"setEl(i) with a row of another length", [&] { m32.setEl(0, v3); }, "Error in Class:Matrix Function:setEl(i). Index out of bounds."},
      {"getRow", [&] { (void)m32.getRow(3); }, "Error in Class:Matrix Function:getRow. Index out of bounds."},
      {"getCol", [&] { (void)m32.getCol(2); }, "Error in Class:Matrix Function:getCol. Index out of bounds."},
      {"matrix vecprod", [&] { (void)Matrix::vecprod(v2, v3); }, "Error in Class:Matrix Function:vecprod. Incorrect vector sizes for this operation."},
      {"assignment of another size", [&] { m32 = m23; }, "Error in Class:Matrix Function:operator=. Incorrect Matrix sizes for this operation."},
      {"default matrix is 1 x 1", [&] { Matrix m; m = m22; }, "Error in Class:Matrix Function:operator=. Incorrect Matrix sizes for this operation."},
      {"matrix sum", [&] { (void)(m32 + m23); }, "Error in Class:Matrix Function:operator+. Incorrect Matrix sizes for this operation."},
      {"matrix difference", [&] { (void)(m32 - m23); }, "Error in Class:Matrix Function:operator-. Incorrect Matrix sizes for this operation."},
      {"matrix product", [&] { (void)(m32 * m32); }, "Error in Class:Matrix Function:operator*Matrix. Incorrect Matrix sizes for this operation."},
      {"matrix times vector", [&] { (void)(m32 * v3); }, "Error in Class:Matrix Function:operator*vector. Incorrect Matrix/vector size for this operation."},
      {"block whose right part has too many rows", [&] { (void)Matrix::block(m22, Matrix(4, 1), Matrix(1, 2)); }, "Error in Class:Matrix Function:setEl(i,j). Index out of bounds."},
  };
  // The whole text is compared, so rewording a message in the library breaks its case here; the
  // label tells which one.
  for (const Case& c : cases) EXPECT_EQ(Thrown(c.op), c.text) << c.what;
}

TEST(StrainAlgebra, VectorArithmetic) {
  DoubleVector a = Vec({1, 2, 3}), b = Vec({4, -5, 6});
  // 1 * 4 + 2 * -5 + 3 * 6 = 12.
  EXPECT_EQ(a.vecprod(b), 4 - 10 + 18);
  DoubleVector p = a * b, s = a + b, d = a - b;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p(i), a(i) * b(i));
    EXPECT_EQ(s(i), a(i) + b(i));
    EXPECT_EQ(d(i), a(i) - b(i));
  }
  // Multiplying a copy in place also shows that copies are independent, as the lines below still
  // expect the old values of a.
  DoubleVector c = a;
  c *= b;
  EXPECT_EQ(c(2), 18);
  EXPECT_EQ((a * 2.0)(1), 4);
  EXPECT_EQ((a + 1.0)(2), 4);
  EXPECT_EQ((a - 1.0)(0), 0);
  // The norm goes by absolute value, as the -7 below shows.
  EXPECT_EQ(b.maxNorm(), 6);
  EXPECT_EQ(Vec({-7, 2}).maxNorm(), 7);
  EXPECT_EQ(DoubleVector().maxNorm(), 0);
  // NaN must surface wherever it stands. A plain running maximum can lose it, because comparisons
  // with NaN are false, so it is tried both before and after a large value.
  EXPECT_TRUE(std::isnan(Vec({1, NAN, 100}).maxNorm()));
  EXPECT_TRUE(std::isnan(Vec({100, NAN}).maxNorm()));
  EXPECT_EQ(b.sum(), 5);
  EXPECT_EQ(a.squaredNorm(), 14);
  // The differences are -3, 7 and -3.
  EXPECT_DOUBLE_EQ(a.distance(b), std::sqrt(9.0 + 49 + 9));
  // Vectors of unequal length are compared over the shorter one: 0, 0 and -3 give 3. Counting the
  // two left over elements would give the root of 11.
  EXPECT_DOUBLE_EQ(Vec({1, 1, 1, 1, 1}).distance(Vec({1, 1, 4})), 3.0);
  EXPECT_EQ(DoubleVector::square(-3), 9);

  // In place over the common length, in both directions.
  DoubleVector five(5, 1.0);
  // Unlike the + and - operators, which throw on different sizes, the in-place forms leave
  // elements beyond the common length alone.
  five += Vec({1, 2, 3});
  EXPECT_EQ(five(2), 4);
  EXPECT_EQ(five(3), 1);
  EXPECT_EQ(five(4), 1);
  DoubleVector three = Vec({1, 2, 3});
  three -= DoubleVector(5, 1.0);
  // A longer right-hand side must not grow the vector.
  EXPECT_EQ(three.size(), 3);
  EXPECT_EQ(three(2), 2);

  DoubleVector e(3, 0.0);
  // Vector setEl ignores an index out of range, where operator[] throws. The sum of 9 shows that
  // only the write to element 1 took effect.
  e.setEl(3, 9.0);
  e.setEl(-1, 9.0);
  e.setEl(1, 9.0);
  EXPECT_EQ(e.sum(), 9.0);
}

// Uses a non-square matrix so that mixing up rows and columns changes a shape or a value.
TEST(StrainAlgebra, MatrixProductsAgainstHandValues) {
  Matrix a = Mat(2, 3, {1, 2, 3, 4, 5, 6});
  Matrix b = Mat(3, 2, {7, 8, 9, 10, 11, 12});
  Matrix ab = a * b;
  ASSERT_EQ(ab.rows(), 2);
  ASSERT_EQ(ab.columns(), 2);
  // 1 * 7 + 2 * 9 + 3 * 11 = 58.
  EXPECT_EQ(ab(0, 0), 58);
  EXPECT_EQ(ab(0, 1), 64);
  EXPECT_EQ(ab(1, 0), 139);
  EXPECT_EQ(ab(1, 1), 154);
  DoubleVector av = a * Vec({1, 0, -1});
  // Both rows give -2: 1 - 3 and 4 - 6.
  EXPECT_EQ(av(0), -2);
  EXPECT_EQ(av(1), -2);
  Matrix t = a.transpose();
  EXPECT_EQ(t.rows(), 3);
  EXPECT_EQ(t(2, 1), 6);
  EXPECT_EQ((a + a)(1, 2), 12);
  // 4 - 2 * 4 = -4, which leaves a itself unchanged.
  EXPECT_EQ((a - a * 2.0)(1, 0), -4);
  EXPECT_EQ(a.getRow(1)(2), 6);
  EXPECT_EQ(a.getCol(1)(1), 5);
  // The floating-point second argument selects the diagonal constructor; an integer 2 would ask
  // for a 3 x 2 matrix.
  Matrix id(3, 2.0);
  EXPECT_EQ(id(1, 1), 2);
  EXPECT_EQ(id(1, 2), 0);
  Matrix f(2, 2);
  f.fill(3.5);
  EXPECT_EQ(f(1, 0), 3.5);
  f.setEl(0, Vec({1, 2}));
  EXPECT_EQ(f(0, 1), 2);
  Matrix copy = a;  // copying is unchecked, assignment of the same size too
  copy = a * 3.0;
  EXPECT_EQ(copy(1, 2), 18);
  // A default matrix is a single zero, not an empty one, which is why assigning a 2 x 2 to it
  // throws in the error table.
  Matrix one;
  EXPECT_EQ(one.rows(), 1);
  EXPECT_EQ(one.columns(), 1);
  EXPECT_EQ(one(0, 0), 0);
}

// The layout is a and b side by side, with c below a and zeros filling the rest.
TEST(StrainAlgebra, BlockHasAZeroCorner) {
  Matrix a = Mat(2, 2, {1, 2, 3, 4});
  Matrix b = Mat(2, 3, {5, 6, 7, 8, 9, 10});
  Matrix c = Mat(3, 2, {11, 12, 13, 14, 15, 16});
  // Rows are 2 + 3 and columns 2 + 3. The right part may be no taller than the result, which is
  // what the block case in the error table exceeds with 4 rows against 3.
  Matrix k = Matrix::block(a, b, c);
  ASSERT_EQ(k.rows(), 5);
  ASSERT_EQ(k.columns(), 5);
  double want[5][5] = {{1, 2, 5, 6, 7}, {3, 4, 8, 9, 10}, {11, 12, 0, 0, 0}, {13, 14, 0, 0, 0}, {15, 16, 0, 0, 0}};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(k(i, j), want[i][j]) << i << "," << j;
}

}  // namespace
