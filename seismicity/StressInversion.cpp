// The stress-tensor inversion's solver over boxes with damping rows, the
// principal axes of a tensor and the plane geometry the inversion and its
// readers share; the runs on a mechanism data file are in
// StressInversionRuns.cpp, the readers of the files they write in
// StressInversionResults.cpp.
#include "seismicity/StressInversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "seismicity/SparseRowMatrix.h"
#include "seismicity/StressInversionFiles.h"
#include "seismicity/StressInversionLinAlg.h"

// Hook shared by all inversion objects. While it is null, the solver still writes its rows, with
// strike, dip, rake and fault type left at 0.
StressOptimalFaultFn QZ_StressInversion::optimalFault = nullptr;

namespace {
constexpr double kStrInvPi = 3.14159265358979323846;
// QR passes of the principal-axes iteration before the direct solver takes over.
constexpr int kStrInvQrPasses = 500;

// Slip direction of the hanging wall and upward normal (east, north, up) of
// dip direction t, dip d and rake l in radians.
void StrInvPlane(double t, double d, double l, double n[3], double s[3]) {
  // With dip direction 90, dip 30 and rake 90 degrees, n is (0.5, 0, 0.866) and s is (-0.866, 0,
  // 0.5): the block above the plane moves up-dip to the west. The two vectors are perpendicular
  // for any angles.
  n[0] = std::sin(d) * std::sin(t), n[1] = std::sin(d) * std::cos(t), n[2] = std::cos(d);
  s[0] = -std::cos(t) * std::cos(l) - std::cos(d) * std::sin(t) * std::sin(l);
  s[1] = std::sin(t) * std::cos(l) - std::cos(d) * std::cos(t) * std::sin(l);
  s[2] = std::sin(l) * std::sin(d);
}

// Kernel rows (east, north, up) of a plane normal for s_ee, s_en, s_eu, s_nn, s_nu.
void StrInvKernel(const double n[3], double g[3][5]) {
  // Each row is one component of the shear traction, T - n (n.T) with T = S n. The tensor has zero
  // trace, so s_uu is replaced by -(s_ee + s_nn) and five unknowns remain. For s_ee in the east
  // row this gives e - e (e^2 - u^2), the first entry.
  const double e = n[0], N = n[1], u = n[2];
  const double r[3][5] = {{e - e * e * e + e * u * u, N - 2 * e * e * N, u - 2 * e * e * u,
                           -e * N * N + e * u * u, -2 * e * N * u},
                          {-e * e * N + N * u * u, e - 2 * e * N * N, -2 * e * N * u,
                           N - N * N * N + N * u * u, u - 2 * N * N * u},
                          {-e * e * u - u + u * u * u, -2 * e * N * u, e - 2 * e * u * u,
                           -N * N * u - u + u * u * u, N - 2 * N * u * u}};
  std::memcpy(g, r, sizeof r);
}
}  // namespace

// Solves B x = b by elimination for a B that may be singular, as it is when an eigenvalue has been
// subtracted from its diagonal. With b zero the result is the unit eigenvector. B and b are
// overwritten, so callers pass working copies.
void SolveEigenvector3(double B[3][3], int n, double x[], double b[]) {
  n = std::clamp(n, 1, 3);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      // Skipping zeros also protects the division below: whenever a row is eliminated, the swap
      // has left a non-zero pivot.
      if (B[j][i] == 0) continue;
      if (std::fabs(B[j][i]) > std::fabs(B[i][i])) {
        for (int k = i; k < n; ++k) std::swap(B[i][k], B[j][k]);
        std::swap(b[i], b[j]);
      }
      const double f = B[j][i] / B[i][i];
      for (int k = i; k < n; ++k) B[j][k] -= f * B[i][k];
      b[j] -= f * b[i];
    }
  double norm = 0;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) norm += B[i][k] * B[i][k];
  // The eigenvalues come from an iteration with a finite tolerance, so a pivot that should vanish
  // is only small. Entries under this threshold count as zero. For diag(1, 1, 0) the squared norm
  // is 2 and the threshold is 0.001.
  const double eps = 0.001 * std::sqrt(norm) / std::sqrt(2.0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k)
      if (std::fabs(B[i][k]) < eps) B[i][k] = 0;
  for (int i = n - 1; i >= 0; --i) {
    if (B[i][i] == 0) {
      // A vanished pivot leaves its component free. Setting it to 1 gives the homogeneous system a
      // non-trivial solution, whose length is normalised at the end: diag(1, 1, 0) with b = 0
      // yields (0, 0, 1).
      x[i] = 1;
      continue;
    }
    double s = b[i];
    for (int k = i + 1; k < n; ++k) s -= B[i][k] * x[k];
    x[i] = s / B[i][i];
  }
  double len = 0;
  for (int i = 0; i < n; ++i) len += x[i] * x[i];
  len = std::sqrt(len);
  // With b = 0 and no vanished pivot x is entirely zero, and it is then returned as it is.
  if (len > 0)
    for (int i = 0; i < n; ++i) x[i] /= len;
}

// Shifted QR iteration on a copy of the symmetric tensor gives the values, then elimination on the
// untouched tensor gives the vectors. Column k of vectors belongs to values[k]. The order is not
// sorted, so a caller that needs one sorts values and columns together.
void StressTensorPrincipalAxes(const double tensor[3][3], double values[3], double vectors[3][3]) {
  double a[3][3];
  std::memcpy(a, tensor, sizeof a);
  bool converged = false;
  for (int pass = 0; pass < kStrInvQrPasses; ++pass) {
    // The comparison is relative to the diagonal and accepts equality, so a tensor of zeros passes
    // at once. A diagonal term near zero makes the test hard to meet, hence the bound on the
    // passes.
    if (std::fabs(a[2][1]) <= 0.001 * std::fabs(a[2][2]) &&
        std::fabs(a[1][0]) <= 0.001 * std::fabs(a[1][1])) {
      converged = true;
      break;
    }
    // The shift speeds up the convergence of the last row. It stops short of the full term: for
    // a[2][2] = 2 it is 1.998, which leaves 0.002 on the diagonal instead of an exact zero.
    const double sigma = 0.999 * a[2][2];
    for (int i = 0; i < 3; ++i) a[i][i] -= sigma;
    // Gram-Schmidt on the columns: a = Q R.
    double q[3][3], r[3][3] = {};
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) q[i][j] = a[i][j];
      r[j][j] = 1;
      for (int s = 0; s < j; ++s) {
        double qa = 0, qq = 0;
        for (int i = 0; i < 3; ++i) qa += q[i][s] * a[i][j], qq += q[i][s] * q[i][s];
        // A column that depends on the earlier ones can leave a zero vector in q. Its projection
        // is then taken as 0 to avoid 0/0.
        r[s][j] = qq > 0 ? qa / qq : 0;
        for (int i = 0; i < 3; ++i) q[i][j] -= r[s][j] * q[i][s];
      }
    }
    // The columns of Q become unit vectors and the rows of R take up the lengths, so the product Q
    // R is unchanged.
    for (int j = 0; j < 3; ++j) {
      double len = 0;
      for (int i = 0; i < 3; ++i) len += q[i][j] * q[i][j];
      len = std::sqrt(len);
      if (len > 0)
        for (int i = 0; i < 3; ++i) q[i][j] /= len;
      for (int k = 0; k < 3; ++k) r[j][k] *= len;
    }
    // R Q equals Q^T A Q, so it has the eigenvalues of A while its off-diagonal terms shrink.
    // Adding the shift back restores the values themselves.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += r[i][k] * q[k][j];
        a[i][j] = s;
      }
    for (int i = 0; i < 3; ++i) a[i][i] += sigma;
  }
  if (!converged) {
    // No convergence within the pass bound (a zero or repeated value): the
    // direct symmetric solver gives values and vectors.
    StressInversionSymmetricEigen(tensor, values, vectors);
    return;
  }
  for (int k = 0; k < 3; ++k) {
    values[k] = a[k][k];
    double B[3][3], x[3] = {}, b[3] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) B[i][j] = tensor[i][j] - (i == j ? values[k] : 0);
    SolveEigenvector3(B, 3, x, b);
    for (int i = 0; i < 3; ++i) vectors[i][k] = x[i];
  }
}

// Trend and plunge in degrees of an axis given as east, north, up. An axis has no sign, so one
// that points up is reversed to keep the plunge in 0..90: (0.5, 0, 0.866) gives plunge 60 and
// trend -90. The trend stays within -180..180.
void TrendPlunge(double e, double n, double u, double* trend, double* plunge) {
  double p = std::atan2(-u, std::sqrt(e * e + n * n)) / kStrInvDeg;
  if (p < 0) p = -p, e = -e, n = -n;
  *plunge = p;
  *trend = std::atan2(e, n) / kStrInvDeg;
}

// Brings a finite angle into 0 <= angle < 360, for example -30 to 330. Infinities and NaN are left
// as they are.
void WrapAngle360(float* angle) {
  if (!std::isfinite(*angle)) return;
  *angle -= 360.0f * std::floor(*angle / 360.0f);
  // A tiny negative angle such as -0.000001 rounds to exactly 360 in single precision after the
  // shift. This second test turns it into 0.
  if (*angle >= 360.0f) *angle -= 360.0f;
}

// Note the argument order: north comes before east. A downward normal is reversed first, which
// keeps the dip in 0..90. The first output is the strike, 90 degrees less than the dip direction:
// east 0.5, north 0, up 0.866 gives 0 and a dip of 30.
void DipFromNormal(double north, double east, double up, double* dipDirectionMinus90, double* dip) {
  if (up < 0) north = -north, east = -east, up = -up;
  double v = std::atan2(east, north) / kStrInvDeg - 90;
  if (v < 0) v += 360;
  if (v > 360) v -= 360;
  *dipDirectionMinus90 = v;
  *dip = std::atan2(std::sqrt(east * east + north * north), up) / kStrInvDeg;
}

// The slip vector of one plane is the normal of the other, so the roles of n and s are exchanged
// here. The plane 90/30/90 (dip direction, dip, rake) gives 270/60/90.
void AuxiliaryPlane(float dipDirection, float dip, float rake, float* auxDipDirection,
                    float* auxDip, float* auxRake) {
  // On an exactly vertical plane with rake 90 the slip has practically no horizontal part. The
  // slight tilt keeps enough of it to define the other plane's dip direction.
  if (dip == 90.0f) dip = 89.99999f;
  double n[3], s[3];
  StrInvPlane(dipDirection * kStrInvDeg, dip * kStrInvDeg, rake * kStrInvDeg, n, s);
  double v = 0, d = 0;
  DipFromNormal(s[1], s[0], s[2], &v, &d);
  float dd = float(v + 90);
  WrapAngle360(&dd);
  *auxDipDirection = dd;
  *auxDip = float(d);
  // The strike of the second plane is (-s[1], s[0]) / h, and its dot product with n is the cosine
  // of the rake. The clamp keeps rounding from pushing acos out of its domain. A horizontal second
  // plane (h = 0) takes cosine 1.
  const double h = std::sqrt(s[0] * s[0] + s[1] * s[1]);
  const double c = h > 0 ? std::clamp((s[0] * n[1] - s[1] * n[0]) / h, -1.0, 1.0) : 1.0;
  const double r = std::acos(c) / kStrInvDeg;
  *auxRake = float(s[2] >= 0 ? r : -r);
}

// The next value is the fractional part of (state + pi)^5, so it lies in 0 <= v < 1 and also
// becomes the new state. The sequence depends on the start value alone: state 0 gives about
// 0.0197, since pi^5 is about 306.0197.
double NextRandom(double* state) {
  const double v = std::pow(*state + kStrInvPi, 5);
  *state = v - std::floor(v);
  return *state;
}

// The seed is the last five digits of the clock's seconds as a fraction: a count ending in 12345
// gives 0.12345. Calls within one second return the same seed.
double RandomSeedFromClock() {
  const double t = double(std::time(nullptr)) / 100000.0;
  return t - std::floor(t);
}

// Root of the sum of squares over all nine elements, so each off-diagonal value of a symmetric
// tensor counts twice, as it does in TensorSimilarity.
void TensorNorm(const float t[3][3], float* norm) {
  double s = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += double(t[i][j]) * t[i][j];
  *norm = float(std::sqrt(s));
}

// Cosine of the angle between two tensors seen as nine-element vectors: 1 for the same shape and
// sign, -1 for opposite ones. The norms are those of TensorNorm and must not be zero.
void TensorSimilarity(const float a[3][3], const float b[3][3], float normA, float normB,
                      float* c) {
  double s = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += double(a[i][j]) * b[i][j];
  *c = float(s / (double(normA) * normB));
}

// The components are north, east, down, unlike the east, north, up order of the plane routines and
// TrendPlunge. Trend 90 with plunge 0 gives (0, 1, 0), and a positive plunge gives a positive
// third component.
void AxisUnitVector(float trend, float plunge, double v[3]) {
  const double t = trend * kStrInvDeg, p = plunge * kStrInvDeg;
  v[0] = std::cos(p) * std::cos(t), v[1] = std::cos(p) * std::sin(t), v[2] = std::sin(p);
}

// Exchanges neighbours until a pass makes no swap. Equal values are not swapped, which lets the
// loop end when there are duplicates. The cost grows with n squared, so it suits short arrays.
void SortFloatsAscending(float v[], int n) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < n; ++i)
      if (v[i] > v[i + 1]) std::swap(v[i], v[i + 1]), swapped = true;
  }
}

QZ_StressInversion::QZ_StressInversion() = default;

QZ_StressInversion::~QZ_StressInversion() { FreeCounts(); }

// Keeps the message and logs it. The constant 0 lets a caller fail with a single return statement.
int QZ_StressInversion::Fail(const std::string& why) {
  error_ = why;
  platform::Log(platform::LogLevel::Warning, "stress inversion: %s", why.c_str());
  return 0;
}

// The index order is time, depth, x, y, and CountAt takes its arguments in the same order. Any
// earlier table is released first, while its own sizes are still stored.
void QZ_StressInversion::AllocCounts(int nT, int nZ, int nX, int nY) {
  FreeCounts();
  boxCounts = QZ_Math::Alloc4DShort(nT, nZ, nX, nY);
  countT_ = nT, countZ_ = nZ, countX_ = nX, countY_ = nY;
}

void QZ_StressInversion::FreeCounts() {
  // Free4D needs the two outer sizes of the allocation, so they are reset only after this call.
  if (boxCounts) QZ_Math::Free4D(boxCounts, countT_, countZ_);
  boxCounts = nullptr;
  countT_ = countZ_ = countX_ = countY_ = 0;
}

// A missing table or an index outside it reads as a count of 0, so callers need no check of their
// own.
int QZ_StressInversion::CountAt(int it, int iz, int ix, int iy) const {
  if (!boxCounts || it < 0 || iz < 0 || ix < 0 || iy < 0 || it >= countT_ || iz >= countZ_ ||
      ix >= countX_ || iy >= countY_)
    return 0;
  return boxCounts[it][iz][ix][iy];
}

struct QZ_StressInversion::Impl {
  static int Solve(QZ_StressInversion& self, int dims, int nX, int nY, int nZ, int nT,
                   const int* ix, const int* iy, const int* iz, const int* it, const float* dip,
                   const float* dipDirection, const float* rake, int n, float dampf, float dampfT,
                   double* misfit, double* modelNorm, std::FILE* report, int verbose);
};

// Finds one trace-free tensor per box such that the shear traction on every fault plane matches
// the unit slip vector, which also fixes the tensor's scale. Grids add damping between neighbour
// boxes. It returns 1 on every path: with too many boxes or no usable event, misfit and modelNorm
// stay 0 and nothing is written.
int QZ_StressInversion::Impl::Solve(QZ_StressInversion& self, int dims, int nX, int nY, int nZ,
                                    int nT, const int* ix, const int* iy, const int* iz,
                                    const int* it, const float* dip, const float* dipDirection,
                                    const float* rake, int n, float dampf, float dampfT,
                                    double* misfit, double* modelNorm, std::FILE* report,
                                    int verbose) {
  if (misfit) *misfit = 0;
  if (modelNorm) *modelNorm = 0;
  if (dims == 1) nX = nY = nZ = nT = 1;
  if (dims == 2) nZ = nT = 1;
  nX = std::max(nX, 1), nY = std::max(nY, 1), nZ = std::max(nZ, 1), nT = std::max(nT, 1);
  // The product is formed in 64 bits and compared with the limit before it is narrowed to int.
  const long long cellsL = (long long)nX * nY * nZ * nT;
  if (cellsL > kMaxBoxes || n <= 0) return 1;
  const int cells = int(cellsL);
  auto idx = [&](const int* a, int i) { return a && dims > 1 ? a[i] : 0; };
  // Time runs fastest, then z, y and x. With nY = 3, nZ = 2, nT = 4 the box (1, 2, 1, 3) becomes
  // ((1*3 + 2)*2 + 1)*4 + 3 = 47.
  auto cellOf = [&](int x, int y, int z, int t) { return ((x * nY + y) * nZ + z) * nT + t; };
  // Events inside the grid with finite angles, in their order.
  std::vector<int> ev;
  for (int i = 0; i < n; ++i) {
    const int x = idx(ix, i), y = idx(iy, i), z = dims == 4 ? idx(iz, i) : 0,
              t = dims == 4 ? idx(it, i) : 0;
    if (x < 0 || y < 0 || z < 0 || t < 0 || x >= nX || y >= nY || z >= nZ || t >= nT) continue;
    if (!std::isfinite(dip[i]) || !std::isfinite(dipDirection[i]) || !std::isfinite(rake[i]))
      continue;
    ev.push_back(i);
  }
  const int ne = int(ev.size());
  if (ne == 0) return 1;
  // boxOf maps a grid cell to its box number, negative for none, and boxCell maps back. Boxes are
  // numbered in the order in which events first reach them.
  std::vector<int> boxOf(std::size_t(cells), -999), boxCell;
  std::vector<int> evCell(static_cast<std::size_t>(ne));
  for (int k = 0; k < ne; ++k) {
    const int i = ev[std::size_t(k)];
    const int c =
        cellOf(idx(ix, i), idx(iy, i), dims == 4 ? idx(iz, i) : 0, dims == 4 ? idx(it, i) : 0);
    evCell[std::size_t(k)] = c;
    if (boxOf[std::size_t(c)] < 0) {
      boxOf[std::size_t(c)] = int(boxCell.size());
      boxCell.push_back(c);
    }
  }
  // Box numbers below nData hold events and higher ones are the gap boxes added next. The report
  // relies on this split.
  const int nData = int(boxCell.size());
  // Gap boxes between two boxes of a grid line: along iy, ix, then iz, it.
  if (dims > 1) {
    const int size[4] = {nX, nY, nZ, nT};
    const int order[4] = {1, 0, 2, 3};
    // Later passes also see boxes added by earlier ones. With events in (0,0), (0,2) and (2,1),
    // the iy pass adds (0,1), and the ix pass then finds both ends of the line iy = 1 and adds
    // (1,1).
    for (int pass = 0; pass < (dims == 4 ? 4 : 2); ++pass) {
      const int a = order[pass];
      int o[3], k = 0;
      for (int b = 0; b < 4; ++b)
        if (b != a) o[k++] = b;
      int c[4];
      for (c[o[0]] = 0; c[o[0]] < size[o[0]]; ++c[o[0]])
        for (c[o[1]] = 0; c[o[1]] < size[o[1]]; ++c[o[1]])
          for (c[o[2]] = 0; c[o[2]] < size[o[2]]; ++c[o[2]]) {
            int lo = -1, hi = -1;
            for (c[a] = 0; c[a] < size[a]; ++c[a])
              if (boxOf[std::size_t(cellOf(c[0], c[1], c[2], c[3]))] >= 0) {
                if (lo < 0) lo = c[a];
                hi = c[a];
              }
            for (c[a] = lo + 1; lo >= 0 && c[a] < hi; ++c[a]) {
              const int cell = cellOf(c[0], c[1], c[2], c[3]);
              if (boxOf[std::size_t(cell)] < 0) {
                boxOf[std::size_t(cell)] = int(boxCell.size());
                boxCell.push_back(cell);
              }
            }
            c[a] = 0;
          }
    }
  }
  const int nb = int(boxCell.size()), m = 5 * nb;
  // Data kernel.
  const int rowsG = 3 * ne, storeG = std::max(rowsG, m);
  SparseRowBuilder gb(storeG);
  std::vector<double> d(std::size_t(storeG), 0.0), dn(std::size_t(3 * ne));
  for (int k = 0; k < ne; ++k) {
    const int i = ev[std::size_t(k)];
    double nv[3], sv[3], g[3][5];
    StrInvPlane(dipDirection[i] * kStrInvDeg, dip[i] * kStrInvDeg, rake[i] * kStrInvDeg, nv, sv);
    StrInvKernel(nv, g);
    const int b = boxOf[std::size_t(evCell[std::size_t(k)])];
    for (int r = 0; r < 3; ++r) {
      for (int v = 0; v < 5; ++v) gb.Add(3 * k + r, 5 * b + v, g[r][v]);
      d[std::size_t(3 * k + r)] = sv[r];
    }
  }
  const SparseRowMatrix G = gb.Finish();
  std::vector<double> x(std::size_t(m), 0.0);
  std::vector<double> roughness;
  int rowsDStore = 0;
  if (dims == 1) {
    SolveNormalEquations(G, m, rowsG, x.data(), d.data());
  } else {
    // Difference rows of neighbour boxes, in grid order.
    struct Pair {
      int a, b;
      double w;
    };
    std::vector<Pair> pairs;
    // The time weight builds on the space weight: dampf = 1.5 and dampfT = 2 give ws = 2.25 and wt
    // = 9.
    const double ws = double(dampf) * dampf, wt = ws * double(dampfT) * dampfT;
    for (int x0 = 0; x0 < nX; ++x0)
      for (int y0 = 0; y0 < nY; ++y0)
        for (int z0 = 0; z0 < nZ; ++z0)
          for (int t0 = 0; t0 < nT; ++t0) {
            const int b = boxOf[std::size_t(cellOf(x0, y0, z0, t0))];
            if (b < 0) continue;
            // Only the neighbour with the higher index is looked up, so each pair is entered once.
            // Cells without a box, or beyond the grid, add no row.
            auto join = [&](int x1, int y1, int z1, int t1, double w) {
              if (x1 >= nX || y1 >= nY || z1 >= nZ || t1 >= nT) return;
              const int nbx = boxOf[std::size_t(cellOf(x1, y1, z1, t1))];
              if (nbx >= 0) pairs.push_back({b, nbx, w});
            };
            join(x0 + 1, y0, z0, t0, ws);
            join(x0, y0 + 1, z0, t0, ws);
            if (dims == 4) {
              join(x0, y0, z0 + 1, t0, ws);
              join(x0, y0, z0, t0 + 1, wt);
            }
          }
    const int rowsD = 5 * int(pairs.size());
    rowsDStore = std::max(rowsD, m);
    // D carries the weights for the solution. D0 has the same rows with plain 1 and -1, so the
    // reported roughness measures the differences between boxes without the damping factors.
    SparseRowBuilder db(rowsDStore), d0(rowsDStore);
    for (std::size_t p = 0; p < pairs.size(); ++p)
      for (int v = 0; v < 5; ++v) {
        const int row = int(5 * p) + v;
        db.Add(row, 5 * pairs[p].a + v, pairs[p].w);
        db.Add(row, 5 * pairs[p].b + v, -pairs[p].w);
        d0.Add(row, 5 * pairs[p].a + v, 1);
        d0.Add(row, 5 * pairs[p].b + v, -1);
      }
    const SparseRowMatrix D = db.Finish(), D0 = d0.Finish();
    SolveDampedNormalEquations(G, D, m, rowsG, rowsD, x.data(), d.data());
    roughness.assign(std::size_t(rowsDStore), 0.0);
    std::vector<double> xs(std::size_t(rowsDStore), 0.0);
    // xs is long enough because rowsDStore is never below m.
    std::copy(x.begin(), x.end(), xs.begin());
    SparseMultiplyVector(D0.sa.data(), D0.ija.data(), xs.data(), roughness.data(), m, rowsDStore);
  }
  // Predicted tractions and the fit of every event.
  std::vector<double> xg(std::size_t(storeG), 0.0), p(std::size_t(storeG), 0.0);
  std::copy(x.begin(), x.end(), xg.begin());
  SparseMultiplyVector(G.sa.data(), G.ija.data(), xg.data(), p.data(), m, storeG);
  double res = 0;
  for (int r = 0; r < storeG; ++r)
    res += (p[std::size_t(r)] - d[std::size_t(r)]) * (p[std::size_t(r)] - d[std::size_t(r)]);
  // Grids divide by the stored row count: 10 events in 8 boxes have 30 data rows but are divided
  // by 40. The single inversion divides by its data rows.
  const int R = dims == 1 ? rowsG : storeG;
  if (misfit) *misfit = std::sqrt(res / R);
  if (modelNorm && rowsDStore > 0) {
    double s = 0;
    for (double v : roughness) s += v * v;
    *modelNorm = std::sqrt(s / rowsDStore);
  }
  // Without a report the map and fault files get no rows either, since they are written in the
  // loop below.
  if (!report) return 1;
  auto boxIndexText = [&](int cell, bool wide) {
    // Undoes cellOf: 47 in a 3 by 2 by 4 (y, z, t) layout gives t = 3, z = 11 % 2 = 1, y = 5 % 3 =
    // 2 and x = 47 / 24 = 1.
    const int t = cell % nT, z = (cell / nT) % nZ, y = (cell / (nT * nZ)) % nY,
              xx = cell / (nT * nZ * nY);
    if (dims == 1) return std::string("0 0 ");
    if (dims == 2)
      return wide ? platform::StrFormat("%3d %3d ", xx, y) : platform::StrFormat("%d %d ", xx, y);
    return wide ? platform::StrFormat("%3d %3d %3d %3d ", xx, y, z, t)
                : platform::StrFormat("%d %d %d %d ", xx, y, z, t);
  };
  // Data boxes in grid order.
  std::vector<int> gridOrder;
  // Gap boxes only carry the damping across holes, so they are left out of the output.
  for (int c = 0; c < cells; ++c)
    if (boxOf[std::size_t(c)] >= 0 && boxOf[std::size_t(c)] < nData) gridOrder.push_back(c);
  auto comp = [&](int b, int v) { return x[std::size_t(5 * b + v)]; };
  if (verbose > 0) {
    for (int c : gridOrder) {
      const int b = boxOf[std::size_t(c)];
      std::fprintf(report, "%s%9.6f %9.6f %9.6f %9.6f %9.6f %9.6f\n", boxIndexText(c, true).c_str(),
                   comp(b, 0), comp(b, 1), comp(b, 2), comp(b, 3), comp(b, 4),
                   -(comp(b, 0) + comp(b, 3)));
    }
    std::fputs("\n", report);
    std::fputs(dims == 1 ? "\ndip direction, dip, rake, fit angle, mag tau\n"
                         : "\ndip direction, dip, rake, fit angle, mag tau, X, Y\n",
               report);
    double sa = 0, sa2 = 0, st = 0, st2 = 0;
    for (int k = 0; k < ne; ++k) {
      const int i = ev[std::size_t(k)];
      const double* pk = &p[std::size_t(3 * k)];
      const double* dk = &d[std::size_t(3 * k)];
      const double tau = std::sqrt(pk[0] * pk[0] + pk[1] * pk[1] + pk[2] * pk[2]);
      const double dl = std::sqrt(dk[0] * dk[0] + dk[1] * dk[1] + dk[2] * dk[2]);
      // The fit angle lies between the predicted shear traction and the observed slip, from 0 to
      // 180 degrees. A vector of zero length has no direction and counts as angle 0.
      const double c =
          tau > 0 && dl > 0
              ? std::clamp((pk[0] * dk[0] + pk[1] * dk[1] + pk[2] * dk[2]) / (tau * dl), -1.0, 1.0)
              : 1.0;
      const double fit = std::acos(c) / kStrInvDeg;
      sa += fit, sa2 += fit * fit, st += tau, st2 += tau * tau;
      std::fprintf(report, "%7.1f  %7.1f  %7.1f  %7.1f %7.2f", dipDirection[i], dip[i], rake[i],
                   fit, tau);
      if (dims == 1)
        std::fputs("\n", report);
      else if (dims == 2)
        std::fprintf(report, " %4d %4d\n", idx(ix, i), idx(iy, i));
      else
        std::fprintf(report, " %4d %4d %3d %3d\n", idx(ix, i), idx(iy, i), idx(iz, i), idx(it, i));
    }
    const double ma = sa / ne, mt = st / ne;
    const double va = (sa2 - ne * ma * ma) / (ne - 1), vt = (st2 - ne * mt * mt) / (ne - 1);
    // Rounding can push the variance slightly below zero, which is then taken as 0. A non-finite
    // variance is passed on, as with a single event, where ne - 1 is 0.
    std::fprintf(report, "\nfit angle mean= %f standard deviation= %f\n", ma,
                 std::sqrt(std::max(va, 0.0) + (std::isfinite(va) ? 0 : va)));
    std::fprintf(report, "avg tau= %f , std. dev.= %f\n", mt,
                 std::sqrt(std::max(vt, 0.0) + (std::isfinite(vt) ? 0 : vt)));
    std::fputs("\n", report);
  }
  if (verbose > 0 || dims > 1) std::fputs(kStrInvSection, report);
  double jd = JulianDayOfDate(2100, 1, 1, 0, 0, 1.0f, 0.0f);
  for (int c : gridOrder) {
    const int b = boxOf[std::size_t(c)];
    const double t[3][3] = {{comp(b, 0), comp(b, 1), comp(b, 2)},
                            {comp(b, 1), comp(b, 3), comp(b, 4)},
                            {comp(b, 2), comp(b, 4), -(comp(b, 0) + comp(b, 3))}};
    double l[3], v[3][3];
    StressTensorPrincipalAxes(t, l, v);
    // Sorts the values in ascending order and moves the vector columns with them. Three passes
    // over two neighbour pairs are enough for three values.
    for (int pass = 0; pass < 3; ++pass)
      for (int k = 0; k + 1 < 3; ++k)
        if (l[k] > l[k + 1]) {
          std::swap(l[k], l[k + 1]);
          for (int r = 0; r < 3; ++r) std::swap(v[r][k], v[r][k + 1]);
        }
    const double span = l[2] - l[0];
    // Equal principal values: the components are written as they are.
    const double sc = span != 0 ? span : 1.0;
    const bool flat = span == 0;
    // Shape ratio of the sorted values, between 0 and 1: -1, 0.2, 0.8 gives -0.6 / -1.8 = 0.33.
    // The value 2 lies outside that range and marks three equal values.
    const double phi = flat ? 2.0 : double(float((l[1] - l[2]) / (l[0] - l[2])));
    std::string line = boxIndexText(c, false);
    line += platform::StrFormat("%g %g %g %g %g %g ", t[0][0] / sc, t[0][1] / sc, t[0][2] / sc,
                                t[1][1] / sc, t[1][2] / sc, t[2][2] / sc);
    line += flat ? std::string("2. ") : platform::StrFormat("%g ", phi);
    double tr[3], pl[3];
    for (int k = 0; k < 3; ++k) {
      TrendPlunge(v[0][k], v[1][k], v[2][k], &tr[k], &pl[k]);
      line += platform::StrFormat("%5.1f  %5.1f  ", tr[k], pl[k]);
    }
    line += "\n";
    std::fputs(line.c_str(), report);
    if (dims == 1) continue;
    double strike = 0, fdip = 0, frake = 0, ftype = 0;
    if (optimalFault) {
      // The hook takes trends and plunges in radians. The strike, dip and rake it returns are
      // converted to degrees when written, while ftype is written unchanged.
      const double trr[3] = {tr[0] * kStrInvDeg, tr[1] * kStrInvDeg, tr[2] * kStrInvDeg};
      const double plr[3] = {pl[0] * kStrInvDeg, pl[1] * kStrInvDeg, pl[2] * kStrInvDeg};
      const double mag[3] = {3, 2, 1};
      optimalFault(trr, plr, mag, 0.6, &strike, &fdip, &frake, &ftype);
    }
    const int tt = c % nT, z = (c / nT) % nZ, y = (c / (nT * nZ)) % nY, xx = c / (nT * nZ * nY);
    // Coordinates of the box centre: with west = 10, east = 14 and nX = 4, box 1 lies at 10 + 4 *
    // 1.5 / 4 = 11.5.
    const double lon = self.west + (self.east - self.west) * (xx + 0.5) / nX;
    const double lat = self.south + (self.north - self.south) * (y + 0.5) / nY;
    if (self.mapRowFile) {
      std::fprintf(
          self.mapRowFile,
          "%.4f\t%.4f\t%.2f\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\t%.2f\t%d", lon,
          lat, phi, tr[0], pl[0], tr[1], pl[1], tr[2], pl[2], strike / kStrInvDeg,
          fdip / kStrInvDeg, frake / kStrInvDeg, ftype, self.CountAt(tt, z, xx, y));
      if (dims == 4)
        std::fprintf(self.mapRowFile, "\tiZ=%d,iT=%d\n", z, tt);
      else
        std::fputs("\n", self.mapRowFile);
    }
    if (self.faultFile) {
      // Each row gets its own time, one hour after the previous one, counted from the fixed start
      // above. These times are only distinct labels and do not come from the events.
      jd += 1.0 / 24.0;
      QZ_DateTime dt;
      JulianDayToDateTime(jd, dt, 0.0f);
      std::fprintf(self.faultFile,
                   "%04d/%02d/%02d %02d:%02d:%02.0f %.4f %.4f 10.0 5.0 %.2f %.2f %.2f\n", dt.year,
                   dt.month, dt.day, dt.hour, dt.minute, double(dt.second), lat, lon,
                   strike / kStrInvDeg, fdip / kStrInvDeg, frake / kStrInvDeg);
    }
  }
  return 1;
}

// All events share one box, so no index arrays are passed and dampf has no effect on the result.
int QZ_StressInversion::SolveSingle(float dip[], float dipDirection[], float rake[], int n,
                                    float dampf, double* misfit, double* modelNorm,
                                    std::FILE* report, int verbose) {
  return Impl::Solve(*this, 1, 1, 1, 1, 1, nullptr, nullptr, nullptr, nullptr, dip, dipDirection,
                     rake, n, dampf, 0, misfit, modelNorm, report, verbose);
}

// nBox is ignored because the solver derives the boxes from the event indices. Depth and time have
// a single layer, so no time damping applies.
int QZ_StressInversion::SolveGrid2D(int nX, int nY, int nBox, int ix[], int iy[], float dip[],
                                    float dipDirection[], float rake[], int n, float dampf,
                                    double* misfit, double* modelNorm, std::FILE* report,
                                    int verbose) {
  (void)nBox;
  return Impl::Solve(*this, 2, nX, nY, 1, 1, ix, iy, nullptr, nullptr, dip, dipDirection, rake, n,
                     dampf, 0, misfit, modelNorm, report, verbose);
}

// Events need all four indices inside the grid, otherwise they are skipped. dampfT multiplies the
// damping between successive time layers only.
int QZ_StressInversion::SolveGrid4D(int nX, int nY, int nZ, int nT, int nBox, int ix[], int iy[],
                                    int iz[], int it[], float dip[], float dipDirection[],
                                    float rake[], int n, float dampf, float dampfT, double* misfit,
                                    double* modelNorm, std::FILE* report, int verbose) {
  (void)nBox;
  return Impl::Solve(*this, 4, nX, nY, nZ, nT, ix, iy, iz, it, dip, dipDirection, rake, n, dampf,
                     dampfT, misfit, modelNorm, report, verbose);
}
