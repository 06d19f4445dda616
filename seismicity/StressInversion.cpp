// The stress-tensor inversion: the solver over boxes with damping rows, the
// runs on a mechanism data file with their bootstrap, and the readers of the
// files they write.
#include "seismicity/StressInversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "seismicity/SparseRowMatrix.h"
#include "seismicity/StressInversionLinAlg.h"

StressOptimalFaultFn QZ_StressInversion::optimalFault = nullptr;

namespace {
constexpr double kStrInvDeg = 0.017453292519943295;
constexpr double kStrInvPi = 3.14159265358979323846;
// Largest file the readers take in.
constexpr std::size_t kStrInvMaxFile = std::size_t(512) << 20;
// QR passes of the principal-axes iteration before the direct solver takes over.
constexpr int kStrInvQrPasses = 500;

// The whole file, false when it cannot be read or is larger than the readers take.
bool StrInvSlurp(const char* path, std::string& text) {
  std::ifstream in(path ? path : "", std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || std::size_t(size) > kStrInvMaxFile) return false;
  in.seekg(0);
  text.resize(static_cast<std::size_t>(size));
  in.read(text.data(), size);
  return bool(in) || in.gcount() == size;
}

std::vector<std::string> StrInvLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    std::string l = text.substr(p, e - p);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(std::move(l));
    p = e + 1;
  }
  return lines;
}

// Leading numbers of a line: the first `ints` must be whole numbers, the
// rest any finite number; the count of fields read (stops at the first that
// does not fit).
int StrInvFields(const char* s, int ints, int most, int* iv, double* fv) {
  int k = 0;
  while (k < most) {
    while (*s == ' ' || *s == '\t' || *s == ',') ++s;
    if (!*s) break;
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end == s || !std::isfinite(v)) break;
    if (k < ints) {
      if (v != std::floor(v) || std::fabs(v) > 1e9) break;
      iv[k] = int(v);
    } else {
      fv[k - ints] = v;
    }
    s = end;
    ++k;
  }
  return k;
}

std::string StrInvBase(const std::string& path) {
  const std::string name = GetFileNamePart(path, false);
  return name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
}

// Slip direction of the hanging wall and upward normal (east, north, up) of
// dip direction t, dip d and rake l in radians.
void StrInvPlane(double t, double d, double l, double n[3], double s[3]) {
  n[0] = std::sin(d) * std::sin(t), n[1] = std::sin(d) * std::cos(t), n[2] = std::cos(d);
  s[0] = -std::cos(t) * std::cos(l) - std::cos(d) * std::sin(t) * std::sin(l);
  s[1] = std::sin(t) * std::cos(l) - std::cos(d) * std::cos(t) * std::sin(l);
  s[2] = std::sin(l) * std::sin(d);
}

// Kernel rows (east, north, up) of a plane normal for s_ee, s_en, s_eu, s_nn, s_nu.
void StrInvKernel(const double n[3], double g[3][5]) {
  const double e = n[0], N = n[1], u = n[2];
  const double r[3][5] = {{e - e * e * e + e * u * u, N - 2 * e * e * N, u - 2 * e * e * u,
                           -e * N * N + e * u * u, -2 * e * N * u},
                          {-e * e * N + N * u * u, e - 2 * e * N * N, -2 * e * N * u,
                           N - N * N * N + N * u * u, u - 2 * N * N * u},
                          {-e * e * u - u + u * u * u, -2 * e * N * u, e - 2 * e * u * u,
                           -N * N * u - u + u * u * u, N - 2 * N * u * u}};
  std::memcpy(g, r, sizeof r);
}

const char* const kStrInvSymbols =
    "[SYMBOL]\nSIZE=5\n 1 0 1 300\n 2 1 2 250\n 3 2 3 200\n 4 3 4 150\n 5 5 9 100\n"
    "COLOR=4\n 1   0   9 10  0   0   0     0     0  255\n 2  10  19 10  0   0   0    64    64  "
    "255\n"
    " 3  20  29 10  0   0   0   128   128  255\n 4  30  39 10  0   0   0   192   192  255\n"
    "POLYLINE=  4\n    0 -100\n -125  100\n  125  100\n   0  -100\n[FORM]\nNull\n[DATA-SHORT]\n";

const char* const kStrInvSection =
    "Normalized stress tensor, (s2-s3)/(s1-s3), str1, pl1, str2, pl2, str3, pl3\n";
}  // namespace

void SolveEigenvector3(double B[3][3], int n, double x[], double b[]) {
  n = std::clamp(n, 1, 3);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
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
  const double eps = 0.001 * std::sqrt(norm) / std::sqrt(2.0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k)
      if (std::fabs(B[i][k]) < eps) B[i][k] = 0;
  for (int i = n - 1; i >= 0; --i) {
    if (B[i][i] == 0) {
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
  if (len > 0)
    for (int i = 0; i < n; ++i) x[i] /= len;
}

void StressTensorPrincipalAxes(const double tensor[3][3], double values[3], double vectors[3][3]) {
  double a[3][3];
  std::memcpy(a, tensor, sizeof a);
  bool converged = false;
  for (int pass = 0; pass < kStrInvQrPasses; ++pass) {
    if (std::fabs(a[2][1]) <= 0.001 * std::fabs(a[2][2]) &&
        std::fabs(a[1][0]) <= 0.001 * std::fabs(a[1][1])) {
      converged = true;
      break;
    }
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
        r[s][j] = qq > 0 ? qa / qq : 0;
        for (int i = 0; i < 3; ++i) q[i][j] -= r[s][j] * q[i][s];
      }
    }
    for (int j = 0; j < 3; ++j) {
      double len = 0;
      for (int i = 0; i < 3; ++i) len += q[i][j] * q[i][j];
      len = std::sqrt(len);
      if (len > 0)
        for (int i = 0; i < 3; ++i) q[i][j] /= len;
      for (int k = 0; k < 3; ++k) r[j][k] *= len;
    }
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

void TrendPlunge(double e, double n, double u, double* trend, double* plunge) {
  double p = std::atan2(-u, std::sqrt(e * e + n * n)) / kStrInvDeg;
  if (p < 0) p = -p, e = -e, n = -n;
  *plunge = p;
  *trend = std::atan2(e, n) / kStrInvDeg;
}

void WrapAngle360(float* angle) {
  if (!std::isfinite(*angle)) return;
  *angle -= 360.0f * std::floor(*angle / 360.0f);
  if (*angle >= 360.0f) *angle -= 360.0f;
}

void DipFromNormal(double north, double east, double up, double* dipDirectionMinus90, double* dip) {
  if (up < 0) north = -north, east = -east, up = -up;
  double v = std::atan2(east, north) / kStrInvDeg - 90;
  if (v < 0) v += 360;
  if (v > 360) v -= 360;
  *dipDirectionMinus90 = v;
  *dip = std::atan2(std::sqrt(east * east + north * north), up) / kStrInvDeg;
}

void AuxiliaryPlane(float dipDirection, float dip, float rake, float* auxDipDirection,
                    float* auxDip, float* auxRake) {
  if (dip == 90.0f) dip = 89.99999f;
  double n[3], s[3];
  StrInvPlane(dipDirection * kStrInvDeg, dip * kStrInvDeg, rake * kStrInvDeg, n, s);
  double v = 0, d = 0;
  DipFromNormal(s[1], s[0], s[2], &v, &d);
  float dd = float(v + 90);
  WrapAngle360(&dd);
  *auxDipDirection = dd;
  *auxDip = float(d);
  const double h = std::sqrt(s[0] * s[0] + s[1] * s[1]);
  const double c = h > 0 ? std::clamp((s[0] * n[1] - s[1] * n[0]) / h, -1.0, 1.0) : 1.0;
  const double r = std::acos(c) / kStrInvDeg;
  *auxRake = float(s[2] >= 0 ? r : -r);
}

double NextRandom(double* state) {
  const double v = std::pow(*state + kStrInvPi, 5);
  *state = v - std::floor(v);
  return *state;
}

double RandomSeedFromClock() {
  const double t = double(std::time(nullptr)) / 100000.0;
  return t - std::floor(t);
}

void TensorNorm(const float t[3][3], float* norm) {
  double s = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += double(t[i][j]) * t[i][j];
  *norm = float(std::sqrt(s));
}

void TensorSimilarity(const float a[3][3], const float b[3][3], float normA, float normB,
                      float* c) {
  double s = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += double(a[i][j]) * b[i][j];
  *c = float(s / (double(normA) * normB));
}

void AxisUnitVector(float trend, float plunge, double v[3]) {
  const double t = trend * kStrInvDeg, p = plunge * kStrInvDeg;
  v[0] = std::cos(p) * std::cos(t), v[1] = std::cos(p) * std::sin(t), v[2] = std::sin(p);
}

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

int QZ_StressInversion::Fail(const std::string& why) {
  error_ = why;
  platform::Log(platform::LogLevel::Warning, "stress inversion: %s", why.c_str());
  return 0;
}

void QZ_StressInversion::AllocCounts(int nT, int nZ, int nX, int nY) {
  FreeCounts();
  boxCounts = QZ_Math::Alloc4DShort(nT, nZ, nX, nY);
  countT_ = nT, countZ_ = nZ, countX_ = nX, countY_ = nY;
}

void QZ_StressInversion::FreeCounts() {
  if (boxCounts) QZ_Math::Free4D(boxCounts, countT_, countZ_);
  boxCounts = nullptr;
  countT_ = countZ_ = countX_ = countY_ = 0;
}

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
  const long long cellsL = (long long)nX * nY * nZ * nT;
  if (cellsL > kMaxBoxes || n <= 0) return 1;
  const int cells = int(cellsL);
  auto idx = [&](const int* a, int i) { return a && dims > 1 ? a[i] : 0; };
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
  const int nData = int(boxCell.size());
  // Gap boxes between two boxes of a grid line: along iy, ix, then iz, it.
  if (dims > 1) {
    const int size[4] = {nX, nY, nZ, nT};
    const int order[4] = {1, 0, 2, 3};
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
    const double ws = double(dampf) * dampf, wt = ws * double(dampfT) * dampfT;
    for (int x0 = 0; x0 < nX; ++x0)
      for (int y0 = 0; y0 < nY; ++y0)
        for (int z0 = 0; z0 < nZ; ++z0)
          for (int t0 = 0; t0 < nT; ++t0) {
            const int b = boxOf[std::size_t(cellOf(x0, y0, z0, t0))];
            if (b < 0) continue;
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
  const int R = dims == 1 ? rowsG : storeG;
  if (misfit) *misfit = std::sqrt(res / R);
  if (modelNorm && rowsDStore > 0) {
    double s = 0;
    for (double v : roughness) s += v * v;
    *modelNorm = std::sqrt(s / rowsDStore);
  }
  if (!report) return 1;
  auto boxIndexText = [&](int cell, bool wide) {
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
      const double trr[3] = {tr[0] * kStrInvDeg, tr[1] * kStrInvDeg, tr[2] * kStrInvDeg};
      const double plr[3] = {pl[0] * kStrInvDeg, pl[1] * kStrInvDeg, pl[2] * kStrInvDeg};
      const double mag[3] = {3, 2, 1};
      optimalFault(trr, plr, mag, 0.6, &strike, &fdip, &frake, &ftype);
    }
    const int tt = c % nT, z = (c / nT) % nZ, y = (c / (nT * nZ)) % nY, xx = c / (nT * nZ * nY);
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

int QZ_StressInversion::SolveSingle(float dip[], float dipDirection[], float rake[], int n,
                                    float dampf, double* misfit, double* modelNorm,
                                    std::FILE* report, int verbose) {
  return Impl::Solve(*this, 1, 1, 1, 1, 1, nullptr, nullptr, nullptr, nullptr, dip, dipDirection,
                     rake, n, dampf, 0, misfit, modelNorm, report, verbose);
}

int QZ_StressInversion::SolveGrid2D(int nX, int nY, int nBox, int ix[], int iy[], float dip[],
                                    float dipDirection[], float rake[], int n, float dampf,
                                    double* misfit, double* modelNorm, std::FILE* report,
                                    int verbose) {
  (void)nBox;
  return Impl::Solve(*this, 2, nX, nY, 1, 1, ix, iy, nullptr, nullptr, dip, dipDirection, rake, n,
                     dampf, 0, misfit, modelNorm, report, verbose);
}

int QZ_StressInversion::SolveGrid4D(int nX, int nY, int nZ, int nT, int nBox, int ix[], int iy[],
                                    int iz[], int it[], float dip[], float dipDirection[],
                                    float rake[], int n, float dampf, float dampfT, double* misfit,
                                    double* modelNorm, std::FILE* report, int verbose) {
  (void)nBox;
  return Impl::Solve(*this, 4, nX, nY, nZ, nT, ix, iy, iz, it, dip, dipDirection, rake, n, dampf,
                     dampfT, misfit, modelNorm, report, verbose);
}

namespace {
// A mechanism data file: its first line, the grid it names and its events.
struct StrInvData {
  std::string first;
  int nX = 1, nY = 1, nZ = 1, nT = 1, most = 10000;
  bool four = false, cut = false;  // cut: events after the first `most` left out
  std::vector<int> ix, iy, iz, it;
  std::vector<float> dd, dip, rake;
};

// One more event in its box (the counts stop at the largest short).
void StrInvCountEvent(std::int16_t**** counts, const StrInvData& s, int i) {
  std::int16_t& c = counts[s.it[std::size_t(i)]][s.iz[std::size_t(i)]][s.ix[std::size_t(i)]]
                          [s.iy[std::size_t(i)]];
  if (c < 32767) ++c;
}

// The lines of the boxes holding events ("x y c", or "x y z t c" for
// four-index boxes) in x, y, z, t order, and their number.
std::string StrInvBoxCountLines(std::int16_t**** counts, const StrInvData& s, bool four,
                                int* nBox) {
  std::string lines;
  for (int x = 0; x < s.nX; ++x)
    for (int y = 0; y < s.nY; ++y)
      for (int z = 0; z < s.nZ; ++z)
        for (int t = 0; t < s.nT; ++t) {
          const int c = counts[t][z][x][y];
          if (c <= 0) continue;
          ++*nBox;
          lines += four ? platform::StrFormat("%d %d %d %d %d\n", x, y, z, t, c)
                        : platform::StrFormat("%d %d %d\n", x, y, c);
        }
  return lines;
}

bool StrInvReadData(const char* path, StrInvData& s, std::string& why) {
  std::string text;
  if (!StrInvSlurp(path, text)) {
    why = std::string("cannot read ") + (path ? path : "");
    return false;
  }
  const std::size_t eol = text.find('\n');
  s.first =
      text.substr(0, std::min<std::size_t>(eol == std::string::npos ? text.size() : eol + 1, 255));
  if (s.first.empty() || s.first.back() != '\n') s.first += '\n';
  s.nX = GetKeyInt(s.first, "nX=", 1), s.nY = GetKeyInt(s.first, "nY=", 1);
  s.nZ = GetKeyInt(s.first, "nZ=", 1), s.nT = GetKeyInt(s.first, "nT=", 1);
  s.most = GetKeyInt(s.first, "numEQs=", 10000);
  if (s.nX < 1 || s.nY < 1 || s.nZ < 1 || s.nT < 1 ||
      double(s.nX) * s.nY * s.nZ * s.nT > QZ_StressInversion::kMaxBoxes) {
    why = platform::StrFormat("box numbers %d x %d x %d x %d outside 1..%d boxes", s.nX, s.nY, s.nZ,
                              s.nT, QZ_StressInversion::kMaxBoxes);
    return false;
  }
  s.four = s.nZ * s.nT > 1;
  const int fields = s.four ? 7 : 5;
  // Room for no more events than the file holds numbers for.
  const std::string body = eol == std::string::npos ? std::string() : text.substr(eol + 1);
  std::size_t tokens = 0;
  for (std::size_t i = 0; i < body.size(); ++i)
    if (!std::isspace((unsigned char)body[i]) &&
        (i == 0 || std::isspace((unsigned char)body[i - 1])))
      ++tokens;
  const std::size_t room = std::min<std::size_t>(std::size_t(std::max(s.most, 0)), tokens / fields);
  s.ix.reserve(room), s.iy.reserve(room), s.dd.reserve(room), s.dip.reserve(room),
      s.rake.reserve(room);
  std::istringstream in(body);
  int read = 0;
  while (read < s.most) {
    std::string tok[7];
    int got = 0;
    while (got < fields && (in >> tok[got])) ++got;
    if (got < fields) break;
    int iv[4] = {};
    double fv[3] = {};
    bool ok = true;
    for (int k = 0; k < fields && ok; ++k) {
      int iiv[1];
      double ffv[1];
      if (k < fields - 3)
        ok = StrInvFields(tok[k].c_str(), 1, 1, iiv, ffv) == 1, iv[k] = iiv[0];
      else
        ok = StrInvFields(tok[k].c_str(), 0, 1, iiv, ffv) == 1, fv[k - fields + 3] = ffv[0];
    }
    if (!ok) break;
    ++read;
    const int x = iv[0], y = iv[1], z = s.four ? iv[2] : 0, t = s.four ? iv[3] : 0;
    if (x < 0 || y < 0 || z < 0 || t < 0 || x >= s.nX || y >= s.nY || z >= s.nZ || t >= s.nT)
      continue;
    s.ix.push_back(x), s.iy.push_back(y), s.iz.push_back(z), s.it.push_back(t);
    s.dd.push_back(float(fv[0])), s.dip.push_back(float(fv[1])), s.rake.push_back(float(fv[2]));
  }
  if (read >= s.most) {
    std::string more;
    if (in >> more) {
      s.cut = true;
      platform::Log(platform::LogLevel::Warning,
                    "stress inversion: only the first %d events of %s are read (numEQs=)", s.most,
                    path);
    }
  }
  return true;
}

std::string StrInvCutNotice(const char* path, int most) {
  return platform::StrFormat(
      "Only the first %d events of %s were used: its first line limits them (numEQs=%d). Raise "
      "numEQs= to use more.",
      most, path ? path : "", most);
}

// The grid of the events met: the largest index plus 1 along each axis.
void StrInvShrink(StrInvData& s, bool four) {
  if (s.ix.empty()) return;
  s.nX = *std::max_element(s.ix.begin(), s.ix.end()) + 1;
  s.nY = *std::max_element(s.iy.begin(), s.iy.end()) + 1;
  if (four) {
    s.nZ = *std::max_element(s.iz.begin(), s.iz.end()) + 1;
    s.nT = *std::max_element(s.it.begin(), s.it.end()) + 1;
  }
}

std::string StrInvMapHeader(const std::string& base, float w, float s, float e, float n) {
  std::string h = "[GEO_OBJ_FILE_VER1.0 TRI_MESH]\n";
  h += "Stress inversion: " + base + "\n";
  h += platform::StrFormat("RANGE= %f %f %f %f\n", w, s, e, n);
  return h;
}

std::string StrInvFaultHeader(const std::string& base, bool uncert) {
  std::string h = "!Favorable faults under estimated stress regime from " + base + "\n";
  h += "!ref=\"Write a reference here\"\n!lnk=\"Write a link here\"\n";
  h += uncert ? "!time zone: 0.0, Fai(S2-S3)/(S1-S3)\n" : "!time zone: 0.0, Fai=(S2-S3)/(S1-S3)\n";
  h += "!Date            La(deg)\tLo(deg)\tDepth(km)\tMw\tstrike1\tdip1\tslip1\n";
  return h;
}
}  // namespace

int QZ_StressInversion::Run(const char* dataPath, double dampf, double* misfit, double* modelNorm,
                            double dampfT) {
  error_.clear();
  notice_.clear();
  if (misfit) *misfit = 0;
  if (modelNorm) *modelNorm = 0;
  StrInvData s;
  std::string why;
  if (!StrInvReadData(dataPath, s, why)) return Fail(why);
  if (s.cut) notice_ = StrInvCutNotice(dataPath, s.most);
  const std::string path = dataPath, base = StrInvBase(path), folder = GetFolderPart(path);
  west = GetKeyFloat(s.first, "w=", 100), east = GetKeyFloat(s.first, "e=", 160);
  south = GetKeyFloat(s.first, "s=", 0), north = GetKeyFloat(s.first, "n=", 90);
  const bool grid = s.nX * s.nY > 1;
  platform::AtomicFile inv(folder + base + "_inversion.txt", "w");
  platform::AtomicFile map, fault;
  if (!inv.IsOpen()) return Fail("cannot write " + folder + base + "_inversion.txt");
  if (grid) {
    map.Open(folder + base + "_inversion_tri_mesh.txt", "w");
    fault.Open(folder + base + "_inversion_optfault_CSV.cmt", "w");
    if (!map.IsOpen() || !fault.IsOpen()) return Fail("cannot write the map files of " + base);
    std::string h = StrInvMapHeader(base, west, south, east, north);
    h += "TAGS=14\n00 P. Coord\n01 Ns Fai(S2-S3)/(S1-S3)\n02 N. S1_Az\n03 N. S1_Tr\n04 N. S2_Az\n"
         "05 N. S2_Tr\n06 N. S3_Az\n07 N. S3_Tr\n08 N. Sopt_Az\n09 N. Dopt\n10 N. Ropt\n"
         "11 N. Ftype\n12 N. Nevt\n13 S. Quality\n";
    h += kStrInvSymbols;
    h += "Lo\tLa\tFai\tS1_Az(deg)\tS1_Pl\tS2_Az(deg)\tS2_Pl\tS3_Az(deg)\tS3_Pl\tSopt\tDopt\tRopt\t"
         "Ftype\tnEvt\tnote\n";
    map.Write(h);
    fault.Write(StrInvFaultHeader(base, false));
  }
  inv.Write(s.first);
  if (s.four) StrInvShrink(s, true);
  const bool four = s.nZ * s.nT > 1;
  AllocCounts(s.nT, s.nZ, s.nX + 4, s.nY + 4);
  const int n = int(s.ix.size());
  for (int i = 0; i < n; ++i) {
    StrInvCountEvent(boxCounts, s, i);
  }
  int nBox = 0;
  const std::string counts = StrInvBoxCountLines(boxCounts, s, four, &nBox);
  if (four)
    inv.Printf("nX=%d, nY=%d, nZ=%d, nT=%d, dampf=%.2f, dampf_t=%.2f, numEQs=%d, nBox=%d\n", s.nX,
               s.nY, s.nZ, s.nT, dampf, dampfT, n, nBox);
  else
    inv.Printf("nX=%d, nY=%d, dampf=%.2f, numEQs=%d, nBox=%d\n", s.nX, s.nY, dampf, n, nBox);
  inv.Write("Number of earthquakes in each box\n");
  inv.Write(counts);
  inv.Write("Best results: iX iY (iZ iT) See Sen Seu Snn Snu Suu \n");
  mapRowFile = map.Get(), faultFile = fault.Get();
  if (n > 0) {
    if (s.nX * s.nY * s.nZ * s.nT == 1)
      SolveSingle(s.dip.data(), s.dd.data(), s.rake.data(), n, float(dampf), misfit, modelNorm,
                  inv.Get(), 1);
    else if (!four)
      SolveGrid2D(s.nX, s.nY, nBox, s.ix.data(), s.iy.data(), s.dip.data(), s.dd.data(),
                  s.rake.data(), n, float(dampf), misfit, modelNorm, inv.Get(), 1);
    else
      SolveGrid4D(s.nX, s.nY, s.nZ, s.nT, nBox, s.ix.data(), s.iy.data(), s.iz.data(), s.it.data(),
                  s.dip.data(), s.dd.data(), s.rake.data(), n, float(dampf), float(dampfT), misfit,
                  modelNorm, inv.Get(), 1);
  }
  mapRowFile = faultFile = nullptr;
  FreeCounts();
  if (!inv.Commit() || (grid && (!map.Commit() || !fault.Commit())))
    return Fail("cannot write the inversion files of " + base);
  return 1;
}

static double BootstrapSeedState(unsigned seed) {
  // The generator's state is a fraction; seeds spread over (0, 1) by the
  // golden ratio (seed 0 would be a fixed point of no use).
  const double v = (double(seed) + 1) * 0.6180339887498949;
  return v - std::floor(v);
}

int QZ_StressInversion::RunBootstrap(const char* dataPath, int nBoot, double frac_plane,
                                     double dampf, double dampfT) {
  error_.clear();
  notice_.clear();
  StrInvData s;
  std::string why;
  if (!StrInvReadData(dataPath, s, why)) return Fail(why);
  // The resampling is reproducible: its seed is the data file's "seed="
  // (1 without one) and is written with the results.
  const int seedKey = GetKeyInt(s.first, "seed=", 1);
  lastSeed_ = unsigned(seedKey < 0 ? -seedKey : seedKey);
  double state = BootstrapSeedState(lastSeed_);
  if (s.cut) notice_ = StrInvCutNotice(dataPath, s.most);
  const std::string path = dataPath, base = StrInvBase(path), folder = GetFolderPart(path);
  west = GetKeyFloat(s.first, "w=", 100), east = GetKeyFloat(s.first, "e=", 160);
  south = GetKeyFloat(s.first, "s=", 0), north = GetKeyFloat(s.first, "n=", 90);
  platform::AtomicFile out(folder + base + "_bootstrape.txt", "w");
  if (!out.IsOpen()) return Fail("cannot write " + folder + base + "_bootstrape.txt");
  out.Write(s.first);
  const bool fourHeader = s.four;
  StrInvShrink(s, fourHeader);
  const bool four = s.nZ * s.nT > 1;
  const int n = int(s.ix.size());
  std::vector<float> ad(static_cast<std::size_t>(n)), ap(static_cast<std::size_t>(n)),
      ar(static_cast<std::size_t>(n));
  AllocCounts(s.nT, s.nZ, s.nX, s.nY);
  for (int i = 0; i < n; ++i) {
    AuxiliaryPlane(s.dd[std::size_t(i)], s.dip[std::size_t(i)], s.rake[std::size_t(i)],
                   &ad[std::size_t(i)], &ap[std::size_t(i)], &ar[std::size_t(i)]);
    StrInvCountEvent(boxCounts, s, i);
  }
  int nBox = 0;
  const std::string counts = StrInvBoxCountLines(boxCounts, s, four, &nBox);
  if (four)
    out.Printf(
        "nX=%d, nY=%d, nZ=%d, nT=%d, dampf=%.2f, dampf_t=%.2f, nBoot=%d, frac_plane=%.2f, "
        "numEQs=%d, seed=%u\n",
        s.nX, s.nY, s.nZ, s.nT, dampf, dampfT, nBoot, frac_plane, n, lastSeed_);
  else
    out.Printf("nX=%d, nY=%d, dampf=%.2f, nBoot=%d, frac_plane=%.2f, numEQs=%d, seed=%u\n", s.nX,
               s.nY, dampf, nBoot, frac_plane, n, lastSeed_);
  out.Write("Number of earthquakes in each box\n");
  out.Write(counts);
  out.Write("Best results\n");
  mapRowFile = faultFile = nullptr;
  auto solve = [&](int* x, int* y, int* z, int* t, float* dp, float* dd, float* rk) {
    double mf = 0, mn = 0;
    if (s.nX * s.nY * s.nZ * s.nT == 1)
      SolveSingle(dp, dd, rk, n, float(dampf), &mf, &mn, out.Get(), 0);
    else if (!four)
      SolveGrid2D(s.nX, s.nY, nBox, x, y, dp, dd, rk, n, float(dampf), &mf, &mn, out.Get(), 0);
    else
      SolveGrid4D(s.nX, s.nY, s.nZ, s.nT, nBox, x, y, z, t, dp, dd, rk, n, float(dampf),
                  float(dampfT), &mf, &mn, out.Get(), 0);
  };
  if (n > 0) {
    solve(s.ix.data(), s.iy.data(), s.iz.data(), s.it.data(), s.dip.data(), s.dd.data(),
          s.rake.data());
    std::vector<int> rx(static_cast<std::size_t>(n)), ry(static_cast<std::size_t>(n)),
        rz(static_cast<std::size_t>(n)), rt(static_cast<std::size_t>(n));
    std::vector<float> rd(static_cast<std::size_t>(n)), rp(static_cast<std::size_t>(n)),
        rr(static_cast<std::size_t>(n));
    for (int k = 1; k <= nBoot; ++k) {
      for (int j = 0; j < n; ++j) {
        int i = int(n * NextRandom(&state));
        if (i >= n) i = n - 1;
        const bool aux = NextRandom(&state) < frac_plane;
        float dd = aux ? ad[std::size_t(i)] : s.dd[std::size_t(i)];
        float dp = aux ? ap[std::size_t(i)] : s.dip[std::size_t(i)];
        float rk = aux ? ar[std::size_t(i)] : s.rake[std::size_t(i)];
        if (dp < 0) dp = -dp, dd += 180, rk = -rk;
        if (dp > 90) dp = 180 - dp, dd += 180, rk = -rk;
        if (dd > 360)
          dd -= 360;
        else if (dd < 0)
          dd += 360;
        if (rk > 360)
          rk -= 360;
        else if (rk < 0)
          rk += 360;
        rd[std::size_t(j)] = dd, rp[std::size_t(j)] = dp, rr[std::size_t(j)] = rk;
        rx[std::size_t(j)] = s.ix[std::size_t(i)], ry[std::size_t(j)] = s.iy[std::size_t(i)];
        rz[std::size_t(j)] = s.iz[std::size_t(i)], rt[std::size_t(j)] = s.it[std::size_t(i)];
      }
      out.Printf("bootstrape#:%d\n", k);
      solve(rx.data(), ry.data(), rz.data(), rt.data(), rp.data(), rd.data(), rr.data());
    }
  }
  FreeCounts();
  if (!out.Commit()) return Fail("cannot write " + folder + base + "_bootstrape.txt");
  return 1;
}

namespace {
// The head of a bootstrap file and its result lines.
struct StrInvBoot {
  std::vector<std::string> lines;
  std::string first, params;
  int nX = 0, nY = 0, nZ = 1, nT = 1, nBoot = 0;
  bool four = false;
  std::vector<int> counts;  // [it][iz][ix][iy]
  std::size_t results = 0;  // line after the "results" line
  int Cell(int x, int y, int z, int t) const { return ((t * nZ + z) * nX + x) * nY + y; }
};

bool StrInvReadBoot(const char* path, StrInvBoot& b, int defaultN, std::string& why) {
  std::string text;
  if (!StrInvSlurp(path, text)) {
    why = std::string("cannot read ") + (path ? path : "");
    return false;
  }
  b.lines = StrInvLines(text);
  if (b.lines.size() < 2) {
    why = "no parameter line";
    return false;
  }
  b.first = b.lines[0], b.params = b.lines[1];
  b.nX = GetKeyInt(b.params, "nX=", defaultN), b.nY = GetKeyInt(b.params, "nY=", defaultN);
  b.nZ = GetKeyInt(b.params, "nZ=", 1), b.nT = GetKeyInt(b.params, "nT=", 1);
  b.nBoot = GetKeyInt(b.params, "oot=", 0);
  if (b.nX < 0 || b.nY < 0 || b.nZ < 1 || b.nT < 1 ||
      double(b.nX) * b.nY * b.nZ * b.nT > QZ_StressInversion::kMaxBoxes) {
    why = "box numbers of the parameter line outside the grids a run writes";
    return false;
  }
  b.four = b.nZ * b.nT > 1;
  b.counts.assign(std::size_t(b.nX) * b.nY * b.nZ * b.nT, 0);
  std::size_t i = 3;
  for (; i < b.lines.size(); ++i) {
    if (b.lines[i].find("results") != std::string::npos) break;
    int iv[5];
    double fv[1];
    const int want = b.four ? 5 : 3;
    if (StrInvFields(b.lines[i].c_str(), want, want, iv, fv) < want) continue;
    const int x = iv[0], y = iv[1], z = b.four ? iv[2] : 0, t = b.four ? iv[3] : 0;
    if (x < 0 || y < 0 || z < 0 || t < 0 || x >= b.nX || y >= b.nY || z >= b.nZ || t >= b.nT)
      continue;
    b.counts[std::size_t(b.Cell(x, y, z, t))] = iv[want - 1];
  }
  b.results = std::min(i + 1, b.lines.size());
  return true;
}

// A result line of one box: indices, six components, ratio, three axes.
struct StrInvResult {
  int x = 0, y = 0, z = 0, t = 0;
  float c[6] = {}, phi = 0, tr[3] = {}, pl[3] = {};
};

// Parses a result line; `full` asks for every field, else the tensor only.
bool StrInvParseResult(const std::string& line, bool four, bool full, StrInvResult& r) {
  int iv[4];
  double fv[13];
  const int ni = four ? 4 : 2, nf = full ? 13 : 6;
  if (StrInvFields(line.c_str(), ni, ni + nf, iv, fv) < ni + nf) return false;
  r.x = iv[0], r.y = iv[1], r.z = four ? iv[2] : 0, r.t = four ? iv[3] : 0;
  for (int k = 0; k < 6; ++k) r.c[k] = float(fv[k]);
  if (full) {
    r.phi = float(fv[6]);
    for (int k = 0; k < 3; ++k) r.tr[k] = float(fv[7 + 2 * k]), r.pl[k] = float(fv[8 + 2 * k]);
  }
  return true;
}

void StrInvTensorOf(const StrInvResult& r, float t[3][3]) {
  t[0][0] = r.c[0], t[0][1] = t[1][0] = r.c[1], t[0][2] = t[2][0] = r.c[2];
  t[1][1] = r.c[3], t[1][2] = t[2][1] = r.c[4], t[2][2] = r.c[5];
}
}  // namespace

int QZ_StressInversion::WriteUncertainty(const char* bootstrapPath, float confidence,
                                         int minEvents) {
  error_.clear();
  StrInvBoot b;
  std::string why;
  if (!StrInvReadBoot(bootstrapPath, b, 0, why)) return Fail(why);
  west = GetKeyFloat(b.first, "w=", 100), east = GetKeyFloat(b.first, "e=", 160);
  south = GetKeyFloat(b.first, "s=", 0), north = GetKeyFloat(b.first, "n=", 90);
  zUp = GetKeyFloat(b.first, "u=", 0), zDown = GetKeyFloat(b.first, "d=", -20);
  const std::string path = bootstrapPath, base = StrInvBase(path), folder = GetFolderPart(path);
  platform::AtomicFile out(folder + base + "_uncert_STRINV.txt", "w");
  platform::AtomicFile fault(folder + base + "_inversion_optfault_CSV.cmt", "w");
  if (!out.IsOpen() || !fault.IsOpen())
    return Fail("cannot write the uncertainty files of " + base);
  std::string h = StrInvMapHeader(base, west, south, east, north);
  h += "TAGS=29\n00 P. Coord\n01 N. Depth(km)\n02 Ns Fai(S2-S3)/(S1-S3)\n03 N  Fai_mi\n"
       "04 N  Fai_mx\n05 N. S1_Az\n06 N. S1_Az_mi\n07 N. S1_Az_mx\n08 N. S1_Pl\n09 N. S1_Pl_mi\n"
       "10 N. S1_Pl_mx\n11 N. S2_Az\n12 N. S2_Az_mi\n13 N. S2_Az_mx\n14 N. S2_Pl\n15 N. S2_Pl_mi\n"
       "16 N. S2_Pl_mx\n17 N. S3_Az\n18 N. S3_Az_mi\n19 N. S3_Az_mx\n20 N. S3_Pl\n21 N. S3_Pl_mi\n"
       "22 N. S3_Pl_mx\n23 N. Sopt_Az\n24 N. Dopt\n25 N. Ropt\n26 Nc fType\n27 N. Nevt\n"
       "28 S. Notes\n";
  h += kStrInvSymbols;
  h += "Lo\tLaDep,km\tFai\tFai_mi\tFai_mx\tS1_Az(deg)\tS1_Az_mi\tS1_Az_mx\tS1_Pl\tS1_Pl_mi\t"
       "S1_Pl_mx\tS2_Az(deg)\tS2_Az_mi\tS2_Az_mx\tS2_Pl\tS2_Pl_mi\tS2_Pl_mx\tS3_Az(deg)\tS3_Az_mi\t"
       "S3_Az_mx\tS3_Pl\tS3_Pl_mi\tS3_Pl_mx\tFtype\tnEvt\tnote\n";
  out.Write(h);
  fault.Write(StrInvFaultHeader(base, true));
  faultFile = fault.Get();
  // Result lines grouped by box, in file order.
  std::unordered_map<int, std::vector<std::size_t>> byBox;
  for (std::size_t i = b.results; i < b.lines.size(); ++i) {
    StrInvResult r;
    if (!StrInvParseResult(b.lines[i], b.four, false, r)) continue;
    if (r.x < 0 || r.y < 0 || r.z < 0 || r.t < 0 || r.x >= b.nX || r.y >= b.nY || r.z >= b.nZ ||
        r.t >= b.nT)
      continue;
    byBox[b.Cell(r.x, r.y, r.z, r.t)].push_back(i);
  }
  double jd = JulianDayOfDate(2100, 1, 1, 0, 0, 1.0f, 0.0f);
  int written = 0;
  for (int t = 0; t < b.nT; ++t)
    for (int z = 0; z < b.nZ; ++z)
      for (int x = 0; x < b.nX; ++x)
        for (int y = 0; y < b.nY; ++y) {
          const int cell = b.Cell(x, y, z, t);
          const int count = b.counts[std::size_t(cell)];
          if (count < minEvents || count <= 0) continue;
          auto found = byBox.find(cell);
          if (found == byBox.end()) continue;
          const std::vector<std::size_t>& ln = found->second;
          StrInvResult best;
          std::size_t k0 = 0;
          for (; k0 < ln.size(); ++k0)
            if (StrInvParseResult(b.lines[ln[k0]], b.four, true, best)) break;
          if (k0 == ln.size()) continue;
          std::size_t start = ln[k0] + 1;
          while (start < b.lines.size() && b.lines[start].find("bootstrape") == std::string::npos)
            ++start;
          float tb[3][3], nb = 0;
          StrInvTensorOf(best, tb);
          TensorNorm(tb, &nb);
          double ref[3][3];
          for (int a = 0; a < 3; ++a) AxisUnitVector(best.tr[a], best.pl[a], ref[a]);
          std::vector<float> sim;
          std::vector<std::size_t> later;
          for (std::size_t li : ln)
            if (li > start && later.size() < 5000) later.push_back(li);
          for (std::size_t li : later) {
            StrInvResult r;
            if (!StrInvParseResult(b.lines[li], b.four, false, r)) continue;
            float tk[3][3], nk = 0, c = 0;
            StrInvTensorOf(r, tk);
            TensorNorm(tk, &nk);
            TensorSimilarity(tb, tk, nb, nk, &c);
            sim.push_back(c);
          }
          const int K = int(sim.size());
          SortFloatsAscending(sim.data(), K);
          float threshold = -1e30f;
          if (K > 0) {
            int at = int(std::floor(K * (100.0 - confidence) / 100.0));
            at = std::clamp(at, 0, K - 1);
            threshold = sim[std::size_t(at)];
          }
          double dmin[3][2], dmax[3][2];
          for (auto& v : dmin) v[0] = v[1] = 1e10;
          for (auto& v : dmax) v[0] = v[1] = -1e10;
          double phiMin = 1e10, phiMax = -1e10;
          int passed = 0;
          for (std::size_t li : later) {
            StrInvResult r;
            if (passed >= 5000 || !StrInvParseResult(b.lines[li], b.four, true, r)) continue;
            float tk[3][3], nk = 0, c = 0;
            StrInvTensorOf(r, tk);
            TensorNorm(tk, &nk);
            TensorSimilarity(tb, tk, nb, nk, &c);
            if (!(c >= threshold)) continue;
            ++passed;
            for (int a = 0; a < 3; ++a) {
              double v[3];
              AxisUnitVector(r.tr[a], r.pl[a], v);
              double tr = r.tr[a], pl = r.pl[a];
              if (v[0] * ref[a][0] + v[1] * ref[a][1] + v[2] * ref[a][2] < 0) tr -= 180, pl = -pl;
              while (tr - best.tr[a] > 180) tr -= 360;
              while (tr - best.tr[a] < -180) tr += 360;
              const double dt = tr - best.tr[a], dp = pl - best.pl[a];
              dmin[a][0] = std::min(dmin[a][0], dt), dmax[a][0] = std::max(dmax[a][0], dt);
              dmin[a][1] = std::min(dmin[a][1], dp), dmax[a][1] = std::max(dmax[a][1], dp);
            }
            phiMin = std::min(phiMin, double(r.phi)), phiMax = std::max(phiMax, double(r.phi));
          }
          const double lon = west + (east - west) * (x + 0.5) / std::max(b.nX, 1);
          const double lat = south + (north - south) * (y + 0.5) / std::max(b.nY, 1);
          const double dep = b.nZ > 1 ? zDown + (zUp - zDown) * (z + 0.5) / b.nZ : 0;
          double strike = 0, fdip = 0, frake = 0, ftype = 0;
          if (optimalFault) {
            const double trr[3] = {best.tr[0] * kStrInvDeg, best.tr[1] * kStrInvDeg,
                                   best.tr[2] * kStrInvDeg};
            const double plr[3] = {best.pl[0] * kStrInvDeg, best.pl[1] * kStrInvDeg,
                                   best.pl[2] * kStrInvDeg};
            const double mag[3] = {3, 2, 1};
            optimalFault(trr, plr, mag, 0.6, &strike, &fdip, &frake, &ftype);
          }
          auto lim = [&](int a, int w, const float* v) {
            return platform::StrFormat(w == 0 ? "%7.2f %7.2f %7.2f " : "%6.2f %6.2f %6.2f ",
                                       double(v[a]), v[a] + dmin[a][w], v[a] + dmax[a][w]);
          };
          std::string row = platform::StrFormat("%.4f %.4f %.2f %4.2f %4.2f %4.2f ", lon, lat, dep,
                                                double(best.phi), phiMin, phiMax);
          row += lim(0, 0, best.tr) + lim(0, 1, best.pl) + lim(1, 0, best.tr);
          row += lim(1, 1, best.pl) + lim(2, 0, best.tr) + lim(2, 1, best.pl);
          row += platform::StrFormat("%.0f %.0f %.0f %.2f %d ", strike / kStrInvDeg,
                                     fdip / kStrInvDeg, frake / kStrInvDeg, ftype, count);
          row += b.nT > 1 ? platform::StrFormat("iT=%d\n", t) : std::string("\n");
          out.Write(row);
          jd += 1.0 / 24.0;
          QZ_DateTime dt;
          JulianDayToDateTime(jd, dt, 0.0f);
          fault.Printf("%04d/%02d/%02d %02d:%02d:%04.2f %.4f %.4f %.2f 5.0 %.0f %.0f %.0f %.2f\n",
                       dt.year, dt.month, dt.day, dt.hour, dt.minute, double(dt.second), lat, lon,
                       dep, strike / kStrInvDeg, fdip / kStrInvDeg, frake / kStrInvDeg, ftype);
          ++written;
        }
  out.Write(
      "! where \"1 1\", etc, are the indices that show which grid element this result is for.\n"
      "! phi is the shape of the stress ellipsoid = (S2-S3)/(S1-S3) where S1, S2, and S3 are the "
      "principal stress magnitudes from most to least compressive.\n"
      "! tr1, pl1 are the trend and plunge of the most compressive stress axis\n"
      "! tr2, pl2 are the trend and plunge of the intermediate stress axis\n"
      "! tr3, pl3 are the trend and plunge of the most extensional stress axis\n"
      "! each parameter is followed by three values: the best result, and the limits of the 95% "
      "confidence range\n");
  faultFile = nullptr;
  if (!out.Commit() || !fault.Commit())
    return Fail("cannot write the uncertainty files of " + base);
  (void)written;
  return 1;
}

int QZ_StressInversion::ReadResults(const char* bootstrapPath, float confidence, int minEvents,
                                    int iX, int iY, int iZ, int iT, QZ_MultiVarObj* table) {
  (void)confidence;
  error_.clear();
  StrInvBoot b;
  std::string why;
  if (!table) return 0;
  if (!StrInvReadBoot(bootstrapPath, b, 1, why)) {
    table->header[1] = why;
    return Fail(why);
  }
  table->header[0] = b.params;
  if (iX < 0 || iY < 0 || iZ < 0 || iT < 0 || iX >= b.nX || iY >= b.nY || iZ >= b.nZ ||
      iT >= b.nT) {
    table->header[1] =
        platform::StrFormat("box %d %d %d %d outside the grid of the file", iX, iY, iZ, iT);
    return Fail(table->header[1]);
  }
  const int count = b.counts[std::size_t(b.Cell(iX, iY, iZ, iT))];
  if (count < minEvents) {
    table->header[1] =
        platform::StrFormat("box %d %d holds %d events, fewer than %d", iX, iY, count, minEvents);
    return Fail(table->header[1]);
  }
  // Rows: never more than the file has lines.
  const int rows =
      int(std::min<std::size_t>(std::size_t(std::max(b.nBoot, 0)) + 8, b.lines.size() + 8));
  if (!table->Allocate(8, rows)) return Fail("no memory for the result table");
  table->columnCount = 8;
  double** c = table->GetColumns();
  double sum[13] = {};
  int M = 0;
  for (std::size_t i = b.results; i < b.lines.size() && M < rows; ++i) {
    if (b.lines[i].find("bootstrape") != std::string::npos) continue;
    StrInvResult r;
    if (!StrInvParseResult(b.lines[i], b.four, true, r)) continue;
    if (r.x != iX || r.y != iY || r.z != iZ || r.t != iT) continue;
    for (float& v : r.tr)
      while (v < 0) v += 360;
    c[0][M] = M, c[1][M] = r.phi;
    for (int a = 0; a < 3; ++a) c[2 + 2 * a][M] = r.tr[a], c[3 + 2 * a][M] = r.pl[a];
    for (int k = 0; k < 6; ++k) sum[k] += r.c[k];
    sum[6] += r.phi;
    for (int a = 0; a < 3; ++a) sum[7 + 2 * a] += r.tr[a], sum[8 + 2 * a] += r.pl[a];
    ++M;
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(M, 0, M, "bs#", "", 1);
  v[1].Set(M, 0, 1, "(S2-S3)/(S1-S3)", "", 2);
  const char* names[6] = {"S1(Az)", "S1d", "S2(Az)", "S2d", "S3(Az)", "S3d"};
  for (int k = 0; k < 6; ++k) v[2 + k].Set(M, 0, k % 2 ? 90 : 360, names[k], "deg", 0);
  for (int k = 1; k < 8; ++k) v[k].plotStyle = 1;
  table->dataRowCount = M;
  table->header[0] = "File: " + StrInvBase(bootstrapPath);
  table->header[1] = platform::StrFormat("Box (%d, %d): %d events", iX, iY, count);
  table->headerCount = 2;
  if (M > 0) {
    for (double& s : sum) s /= M;
    const std::string p = bootstrapPath;
    const std::string mean = p.substr(0, p.size() > 4 ? p.size() - 4 : 0) + "_mean.txt";
    std::string text = kStrInvSection;
    text +=
        platform::StrFormat("%d %d %g %g %g %g %g %g %6.4f %5.1f %5.1f %5.1f %5.1f %5.1f %5.1f\n",
                            iX, iY, sum[0], sum[1], sum[2], sum[3], sum[4], sum[5], sum[6], sum[7],
                            sum[8], sum[9], sum[10], sum[11], sum[12]);
    if (!platform::WriteFileAtomically(mean, text)) Fail("cannot write " + mean);
  }
  return 1;
}

StressBoxRecord* QZ_StressInversion::ReadBoxTable(const char* inversionPath, int* count) {
  if (count) *count = 0;
  error_.clear();
  std::string text;
  if (!StrInvSlurp(inversionPath, text)) {
    Fail(std::string("cannot read ") + (inversionPath ? inversionPath : ""));
    return nullptr;
  }
  const std::vector<std::string> lines = StrInvLines(text);
  if (lines.size() < 2) {
    Fail("no parameter line");
    return nullptr;
  }
  const std::string& l1 = lines[0];
  const int nX = std::max(GetKeyInt(l1, "nX=", 1), 1), nY = std::max(GetKeyInt(l1, "nY=", 1), 1);
  const int nZ = std::max(GetKeyInt(l1, "nZ=", 1), 1), nT = std::max(GetKeyInt(l1, "nT=", 1), 1);
  const double w = GetKeyDouble(l1, "w=", 150), e = GetKeyDouble(l1, "e=", 151);
  const double s = GetKeyDouble(l1, "s=", 20), n = GetKeyDouble(l1, "n=", 21);
  const double zd = GetKeyDouble(l1, "zd=", 0), zu = GetKeyDouble(l1, "zu=", 0);
  const double dx = (e - w) / nX, dy = (n - s) / nY, dz = (zu - zd) / nZ;
  const bool four = nZ * nT > 1;
  std::size_t i = 2;
  while (i < lines.size() && lines[i].find("Normalized") == std::string::npos) ++i;
  ++i;
  // Room for no more records than lines follow.
  const long long asked = GetKeyInt(lines[1], "nBox=", 1);
  const std::size_t room = std::size_t(
      std::clamp<long long>(asked, 0, (long long)(lines.size() > i ? lines.size() - i : 0)));
  auto* out = new StressBoxRecord[std::max<std::size_t>(room, 1)];
  int k = 0;
  for (; i < lines.size() && std::size_t(k) < room; ++i) {
    int iv[4];
    double fv[6];
    const int ni = four ? 4 : 2;
    if (StrInvFields(lines[i].c_str(), ni, ni + 6, iv, fv) < ni + 6) break;
    StressBoxRecord& r = out[k++];
    r.see = fv[0], r.sen = fv[1], r.seu = fv[2], r.snn = fv[3], r.snu = fv[4], r.suu = fv[5];
    r.x = w + (iv[0] + 0.5) * dx, r.y = s + (iv[1] + 0.5) * dy;
    r.z = zd + ((four ? iv[2] : 0) + 0.5) * dz;
  }
  if (count) *count = k;
  return out;
}
