/*
 * Supplies the checked arithmetic the solvers are built on. A Matrix is a list of DoubleVector
 * rows of equal length, and its products come down to dot products of rows. Binary operators
 * return new objects, while compound ones change their left side. Bad sizes and indices usually
 * end in StrainFail, but DoubleVector's setEl ignores a bad index and its += and -= use the common
 * length, so callers that need equal sizes there must check first.
 */
#include "StrainAlgebra.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

void StrainFail(const char* text) { throw std::runtime_error(text); }

// The parts join as adjacent string literals, so both arguments must be literals themselves.
#define VECTOR_TEXT(function, reason) "Error in Class:DoubleVector Function:" function ". " reason
#define MATRIX_TEXT(function, reason) "Error in Class:Matrix Function:" function ". " reason

// A count of zero or less gives an empty vector; a negative count cast straight to size_t would
// ask for a huge allocation.
DoubleVector::DoubleVector(int n, double value) : _data(n > 0 ? static_cast<size_t>(n) : 0, value) {}

double DoubleVector::operator()(int i) const {
  if (i < 0 || i >= size()) StrainFail(VECTOR_TEXT("operator()", "Index out of bounds."));
  return _data[static_cast<size_t>(i)];
}

// The reference stays usable until the vector is replaced or destroyed; const vectors are read
// through operator(), which returns a copy.
double& DoubleVector::operator[](int i) {
  if (i < 0 || i >= size()) StrainFail(VECTOR_TEXT("operator[]", "Index out of bounds."));
  return _data[static_cast<size_t>(i)];
}

// Unlike operator[], a bad index changes nothing and reports nothing.
void DoubleVector::setEl(int i, double value) {
  if (i >= 0 && i < size()) _data[static_cast<size_t>(i)] = value;
}

// The dot product: (1, 2, 3) and (4, 5, 6) give 4 + 10 + 18 = 32. Two empty vectors give 0.
double DoubleVector::vecprod(const DoubleVector& other) const {
  if (size() != other.size())
    StrainFail(VECTOR_TEXT("vecprod", "Incorrect vector sizes for this operation."));
  double s = 0.0;
  for (size_t i = 0; i < _data.size(); ++i) s += _data[i] * other._data[i];
  return s;
}

namespace {
// Checks the sizes once for the three two-operand forms; the caller passes the text, so the error
// names the operator that was used.
template <class Op>
DoubleVector Elementwise(const DoubleVector& a, const DoubleVector& b, const char* text, Op op) {
  if (a.size() != b.size()) StrainFail(text);
  DoubleVector out(a.size(), 0.0);
  for (int i = 0; i < a.size(); ++i) out[i] = op(a(i), b(i));
  return out;
}
}  // namespace

// Multiplies element by element and is no dot product: (1, 2) and (3, 4) give (3, 8), where
// vecprod gives 11.
DoubleVector DoubleVector::product(const DoubleVector& a, const DoubleVector& b) {
  return Elementwise(a, b, "Error in Class:DoubleVector Function:operator*. dimensions not the same",
                     [](double x, double y) { return x * y; });
}
DoubleVector DoubleVector::difference(const DoubleVector& a, const DoubleVector& b) {
  return Elementwise(a, b, "Error in Class:DoubleVector Function:operator-. dimensions not the same",
                     [](double x, double y) { return x - y; });
}
DoubleVector DoubleVector::total(const DoubleVector& a, const DoubleVector& b) {
  return Elementwise(a, b, "Error in Class:DoubleVector Function:operator+. dimensions not the same",
                     [](double x, double y) { return x + y; });
}

DoubleVector DoubleVector::operator*(const DoubleVector& other) const { return product(*this, other); }
DoubleVector DoubleVector::operator-(const DoubleVector& other) const { return difference(*this, other); }
DoubleVector DoubleVector::operator+(const DoubleVector& other) const { return total(*this, other); }

// Throws on different sizes, whereas += and -= below do not.
DoubleVector& DoubleVector::operator*=(const DoubleVector& other) {
  if (size() != other.size())
    StrainFail("Error in Class:DoubleVector Function:operator*=. dimensions not the same");
  for (size_t i = 0; i < _data.size(); ++i) _data[i] *= other._data[i];
  return *this;
}

// Elements past the shorter length stay as they are: (1, 2, 3) += (10, 20) gives (11, 22, 3).
DoubleVector& DoubleVector::operator+=(const DoubleVector& other) {
  size_t n = std::min(_data.size(), other._data.size());
  for (size_t i = 0; i < n; ++i) _data[i] += other._data[i];
  return *this;
}

DoubleVector& DoubleVector::operator-=(const DoubleVector& other) {
  size_t n = std::min(_data.size(), other._data.size());
  for (size_t i = 0; i < n; ++i) _data[i] -= other._data[i];
  return *this;
}

// The compound operator works on a temporary copy, and its result is copied out before that
// temporary ends, so this vector is unchanged.
DoubleVector DoubleVector::operator*(double s) const { return DoubleVector(*this) *= s; }
DoubleVector DoubleVector::operator+(double s) const { return DoubleVector(*this) += s; }
DoubleVector DoubleVector::operator-(double s) const { return DoubleVector(*this) -= s; }

DoubleVector& DoubleVector::operator*=(double s) {
  for (double& x : _data) x *= s;
  return *this;
}
DoubleVector& DoubleVector::operator+=(double s) {
  for (double& x : _data) x += s;
  return *this;
}
DoubleVector& DoubleVector::operator-=(double s) {
  for (double& x : _data) x -= s;
  return *this;
}

double DoubleVector::maxNorm() const {
  double m = 0.0;
  for (double x : _data) {
    // std::max(m, x) keeps m when x is not-a-number, so without this test a broken element would
    // vanish from the norm.
    if (std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
    m = std::max(m, std::fabs(x));
  }
  return m;
}

double DoubleVector::sum() const {
  double s = 0.0;
  for (double x : _data) s += x;
  return s;
}

// No root is taken: (3, 4) gives 25.
double DoubleVector::squaredNorm() const {
  double s = 0.0;
  for (double x : _data) s += x * x;
  return s;
}

// Euclidean distance: (1, 2) and (4, 6) give the root of 9 + 16, which is 5.
double DoubleVector::distance(const DoubleVector& other) const {
  size_t n = std::min(_data.size(), other._data.size());
  double s = 0.0;
  for (size_t i = 0; i < n; ++i) s += square(_data[i] - other._data[i]);
  return std::sqrt(s);
}

// The smallest size the checked constructor accepts. As assignment needs equal sizes, such a
// matrix can later take on only another 1 x 1 matrix.
Matrix::Matrix() : Matrix(1, 1) {}

Matrix::Matrix(int rows, int columns) : _rows(rows), _columns(columns) {
  // Tested before the rows are made, because a negative count would turn into a huge size_t.
  if (rows < 1 || columns < 1) StrainFail(MATRIX_TEXT("Constructor", "Incorrect Matrix dimensions."));
  _data.assign(static_cast<size_t>(rows), DoubleVector(columns, 0.0));
}

// The type of the second argument picks the constructor: Matrix(3, 2) is a 3 x 2 zero matrix,
// Matrix(3, 2.0) a 3 x 3 matrix with 2 on its diagonal.
Matrix::Matrix(int n, double diagonal) : Matrix(n, n) {
  for (int i = 0; i < n; ++i) _data[static_cast<size_t>(i)][i] = diagonal;
}

Matrix& Matrix::operator=(const Matrix& other) {
  if (_rows != other._rows || _columns != other._columns)
    StrainFail(MATRIX_TEXT("operator=", "Incorrect Matrix sizes for this operation."));
  _data = other._data;
  return *this;
}

double Matrix::operator()(int i, int j) const {
  if (i < 0 || i >= _rows || j < 0 || j >= _columns)
    StrainFail(MATRIX_TEXT("operator()", "Index out of bounds."));
  return _data[static_cast<size_t>(i)](j);
}

// Throws on a bad index, unlike the method of the same name in DoubleVector.
void Matrix::setEl(int i, int j, double value) {
  if (i < 0 || i >= _rows || j < 0 || j >= _columns)
    StrainFail(MATRIX_TEXT("setEl(i,j)", "Index out of bounds."));
  _data[static_cast<size_t>(i)][j] = value;
}

void Matrix::setEl(int i, const DoubleVector& row) {
  // A row of another length would break every later product, so it counts as out of bounds.
  if (i < 0 || i >= _rows || row.size() != _columns)
    StrainFail(MATRIX_TEXT("setEl(i)", "Index out of bounds."));
  _data[static_cast<size_t>(i)] = row;
}

DoubleVector Matrix::getRow(int i) const {
  if (i < 0 || i >= _rows) StrainFail(MATRIX_TEXT("getRow", "Index out of bounds."));
  return _data[static_cast<size_t>(i)];
}

// Rows are what is stored, so a column is gathered element by element into a new vector.
DoubleVector Matrix::getCol(int j) const {
  if (j < 0 || j >= _columns) StrainFail(MATRIX_TEXT("getCol", "Index out of bounds."));
  DoubleVector col(_rows, 0.0);
  for (int i = 0; i < _rows; ++i) col[i] = _data[static_cast<size_t>(i)](j);
  return col;
}

// Tests the sizes ahead of DoubleVector's own test, so that the error text names Matrix.
double Matrix::vecprod(const DoubleVector& a, const DoubleVector& b) {
  if (a.size() != b.size()) StrainFail(MATRIX_TEXT("vecprod", "Incorrect vector sizes for this operation."));
  return a.vecprod(b);
}

Matrix Matrix::operator+(const Matrix& other) const {
  // Needed here because the row-wise += below would pass over a difference in length.
  if (_rows != other._rows || _columns != other._columns)
    StrainFail(MATRIX_TEXT("operator+", "Incorrect Matrix sizes for this operation."));
  Matrix out(*this);
  for (int i = 0; i < _rows; ++i) out._data[static_cast<size_t>(i)] += other._data[static_cast<size_t>(i)];
  return out;
}

Matrix Matrix::operator-(const Matrix& other) const {
  if (_rows != other._rows || _columns != other._columns)
    StrainFail(MATRIX_TEXT("operator-", "Incorrect Matrix sizes for this operation."));
  Matrix out(*this);
  for (int i = 0; i < _rows; ++i) out._data[static_cast<size_t>(i)] -= other._data[static_cast<size_t>(i)];
  return out;
}

// A 2 x 3 matrix times a 3 x 4 matrix gives 2 x 4; the inner sizes must agree.
Matrix Matrix::operator*(const Matrix& other) const {
  if (_columns != other._rows)
    StrainFail(MATRIX_TEXT("operator*Matrix", "Incorrect Matrix sizes for this operation."));
  // The right operand's columns once, as rows of its transpose.
  Matrix t = other.transpose();
  Matrix out(_rows, other._columns);
  for (int i = 0; i < _rows; ++i)
    for (int j = 0; j < other._columns; ++j)
      out._data[static_cast<size_t>(i)][j] = vecprod(_data[static_cast<size_t>(i)], t._data[static_cast<size_t>(j)]);
  return out;
}

DoubleVector Matrix::operator*(const DoubleVector& v) const {
  if (_columns != v.size())
    StrainFail(MATRIX_TEXT("operator*vector", "Incorrect Matrix/vector size for this operation."));
  DoubleVector out(_rows, 0.0);
  for (int i = 0; i < _rows; ++i) out[i] = vecprod(_data[static_cast<size_t>(i)], v);
  return out;
}

Matrix Matrix::operator*(double s) const {
  Matrix out(*this);
  for (DoubleVector& row : out._data) row *= s;
  return out;
}

// Rows are replaced by new ones of the same length, so the shape stays.
void Matrix::fill(double value) {
  for (DoubleVector& row : _data) row = DoubleVector(_columns, value);
}

Matrix Matrix::transpose() const {
  Matrix out(_columns, _rows);
  for (int i = 0; i < _rows; ++i)
    for (int j = 0; j < _columns; ++j) out._data[static_cast<size_t>(j)][i] = _data[static_cast<size_t>(i)](j);
  return out;
}

// b must be as tall as a, and c as wide as a. In solveGeneral with four thrusters the parts are 8
// x 8, 8 x 3 and 3 x 8, which gives 11 x 11 with a 3 x 3 corner of zeros that no loop touches.
Matrix Matrix::block(const Matrix& a, const Matrix& b, const Matrix& c) {
  Matrix out(a._rows + c._rows, a._columns + b._columns);
  for (int i = 0; i < a._rows; ++i)
    for (int j = 0; j < a._columns; ++j) out.setEl(i, j, a(i, j));
  for (int i = 0; i < b._rows; ++i)
    for (int j = 0; j < b._columns; ++j) out.setEl(i, a._columns + j, b(i, j));
  for (int i = 0; i < c._rows; ++i)
    for (int j = 0; j < c._columns; ++j) out.setEl(a._rows + i, j, c(i, j));
  return out;
}
