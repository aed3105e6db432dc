// Dense vectors and matrices of the thrust allocation solvers. Every size or index error is
// thrown as a std::runtime_error whose text names the class and the operation; the channel
// turns it into a shut-down.
#pragma once
#include <vector>

// Throws the text as the solvers' exception type.
[[noreturn]] void StrainFail(const char* text);

class DoubleVector {
 public:
  DoubleVector() = default;
  DoubleVector(int n, double value);

  int size() const { return static_cast<int>(_data.size()); }

  double operator()(int i) const;
  double& operator[](int i);
  // Ignores an index out of range.
  void setEl(int i, double value);

  double vecprod(const DoubleVector& other) const;
  DoubleVector operator*(const DoubleVector& other) const;
  DoubleVector operator-(const DoubleVector& other) const;
  DoubleVector operator+(const DoubleVector& other) const;
  DoubleVector& operator*=(const DoubleVector& other);
  // Over the common length; no size check.
  DoubleVector& operator+=(const DoubleVector& other);
  DoubleVector& operator-=(const DoubleVector& other);

  DoubleVector operator*(double s) const;
  DoubleVector operator+(double s) const;
  DoubleVector operator-(double s) const;
  DoubleVector& operator*=(double s);
  DoubleVector& operator+=(double s);
  DoubleVector& operator-=(double s);

  // The two-operand forms of the element-wise operations.
  static DoubleVector product(const DoubleVector& a, const DoubleVector& b);
  static DoubleVector difference(const DoubleVector& a, const DoubleVector& b);
  static DoubleVector total(const DoubleVector& a, const DoubleVector& b);

  // Not-a-number as soon as one element is.
  double maxNorm() const;
  double sum() const;
  double squaredNorm() const;
  // Over the common length.
  double distance(const DoubleVector& other) const;
  static double square(double x) { return x * x; }

 private:
  std::vector<double> _data;
};

class Matrix {
 public:
  Matrix();  // 1 x 1 zero
  Matrix(int rows, int columns);
  Matrix(int n, double diagonal);
  Matrix(const Matrix&) = default;
  // Checked: the sizes must agree. Build matrices by construction instead.
  Matrix& operator=(const Matrix& other);

  int rows() const { return _rows; }
  int columns() const { return _columns; }

  double operator()(int i, int j) const;
  void setEl(int i, int j, double value);
  void setEl(int i, const DoubleVector& row);
  DoubleVector getRow(int i) const;
  DoubleVector getCol(int j) const;
  static double vecprod(const DoubleVector& a, const DoubleVector& b);

  Matrix operator+(const Matrix& other) const;
  Matrix operator-(const Matrix& other) const;
  Matrix operator*(const Matrix& other) const;
  DoubleVector operator*(const DoubleVector& v) const;
  Matrix operator*(double s) const;
  void fill(double value);
  Matrix transpose() const;
  // [a, b; c, 0]: a top left, b top right, c bottom left, the rest zero.
  static Matrix block(const Matrix& a, const Matrix& b, const Matrix& c);

 private:
  int _rows;
  int _columns;
  std::vector<DoubleVector> _data;
};
