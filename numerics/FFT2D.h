// Two-dimensional real FFT of an n1 x n2 matrix held as n1 row pointers, in place,
// with caller-owned tables (ip: ip[0] twiddle length, ip[1] cosine length, then a
// work area; w: twiddle table followed by cosine table), built on demand.
// Forward (sign +1): X = sum a exp(+2 pi i (j1 k1/n1 + j2 k2/n2)), packed as
//   a[k1][2k2], a[k1][2k2+1] = R, I[k1][k2]           0 <= k1 < n1, 0 < k2 < n2/2
//   a[k1][0], a[k1][1]       = R, I[k1][0]            0 < k1 < n1/2
//   a[n1-k1][1], a[n1-k1][0] = R[k1][n2/2], -I[k1][n2/2]   0 < k1 < n1/2
//   a[0][0] = R[0][0], a[0][1] = R[0][n2/2], a[n1/2][0] = R[n1/2][0], a[n1/2][1] = R[n1/2][n2/2].
// The inverse (sign -1) returns the matrix times n1 n2 / 2.
#pragma once

class QZ_FFT2D {
public:
  virtual ~QZ_FFT2D() = default;

  void RealFFT2D(int n1, int n2, int sign, double** a, int* ip, double* w);
  void MakeTwiddleTable(int nw, int* ip, double* w);
  void MakeCosineTable(int nc, int* ip, double* c);
  void BitReverse(int n, int* ip, double* a);
  void BitReverseRows(int n1, int n2, int* ip, double** a);
  void BitReverseColumns(int n1, int n2, int* ip, double** a);
  void RowTransformPos(int n1, int n2, double** a, double* w);
  void RowTransformNeg(int n1, int n2, double** a, double* w);
  void ColumnTransformPos(int n1, int n2, double** a, double* w);
  void ColumnTransformNeg(int n1, int n2, double** a, double* w);
  void RealSplitPos(int n1, int n2, double** a, int nc, double* c);
  void RealSplitNeg(int n1, int n2, double** a, int nc, double* c);
};
