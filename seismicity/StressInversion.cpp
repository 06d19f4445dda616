// The damped stress-tensor inversion: data files of the mechanism layer,
// the least-squares solution over all boxes at once, the bootstrap and the
// files read back from it.
#include "seismicity/StressInversion.h"

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <tuple>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"

namespace {
constexpr double kStrInvDeg = 0.017453292519943295;
// Longest line the readers take.
constexpr std::size_t kStrInvMaxLine = 4096;

// Blank- or comma-separated numbers of a line (C locale); false at the first
// token that is not a number.
bool StrInvNumbers(const std::string& line, std::vector<double>& out, std::size_t most) {
  out.clear();
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end && out.size() < most) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r')) ++p;
    if (p >= end) break;
    double v = 0;
    const char* q = *p == '+' ? p + 1 : p;
    auto [next, ec] = std::from_chars(q, end, v);
    if (ec != std::errc() || !std::isfinite(v)) return false;
    out.push_back(v);
    p = next;
  }
  return true;
}

bool StrInvIndex(double v, int count, int& index) {
  if (!(v >= 0 && v < count) || v != std::floor(v)) return false;
  index = int(v);
  return true;
}

// The keys of a header line after its first field (the file name).
bool StrInvParseGrid(const std::string& line, QZ_StressGrid& g, std::string& why) {
  const std::size_t comma = line.find(',');
  if (comma == std::string::npos || line.find("nX=") == std::string::npos) {
    why = "no box header (nX=) in the first line";
    return false;
  }
  g.name = line.substr(0, comma);
  const std::string keys = line.substr(comma);
  g.nX = GetKeyInt(keys, "nX=", 0);
  g.nY = GetKeyInt(keys, "nY=", 0);
  g.fourIndex = keys.find("nZ=") != std::string::npos || keys.find("nT=") != std::string::npos;
  g.nZ = GetKeyInt(keys, "nZ=", 1);
  g.nT = GetKeyInt(keys, "nT=", 1);
  g.west = GetKeyDouble(keys, "w=", 0);
  g.east = GetKeyDouble(keys, "e=", 0);
  g.south = GetKeyDouble(keys, "s=", 0);
  g.north = GetKeyDouble(keys, "n=", 0);
  g.zu = GetKeyDouble(keys, "zu=", 0);
  g.zd = GetKeyDouble(keys, "zd=", 0);
  if (g.nX < 1 || g.nY < 1 || g.nZ < 1 || g.nT < 1 ||
      double(g.nX) * g.nY * g.nZ * g.nT > QZ_StressInversion::kMaxBoxes) {
    why = platform::StrFormat("box numbers %d x %d x %d x %d outside 1..%d boxes", g.nX, g.nY, g.nZ,
                              g.nT, QZ_StressInversion::kMaxBoxes);
    return false;
  }
  if (!std::isfinite(g.west) || !std::isfinite(g.east) || !std::isfinite(g.south) ||
      !std::isfinite(g.north)) {
    why = "region bounds are not numbers";
    return false;
  }
  return true;
}

std::string StrInvGridKeys(const QZ_StressGrid& g) {
  return platform::StrFormat(
      "%s, nX=%d, nY=%d, nZ=%d, nT=%d, w=%.3f, e=%.3f, s=%.3f, n=%.3f, zu=%.0f, zd=%.0f",
      g.name.c_str(), g.nX, g.nY, g.nZ, g.nT, g.west, g.east, g.south, g.north, g.zu, g.zd);
}

bool StrInvGetLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (line.size() > kStrInvMaxLine) line.resize(kStrInvMaxLine);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Unit normal and hanging-wall slip (x east, y north, z up) of a plane given
// by dip direction, dip and rake in degrees.
void StrInvPlane(double dipDir, double dip, double rake, double n[3], double d[3]) {
  const double f = (dipDir - 90) * kStrInvDeg, de = dip * kStrInvDeg, l = rake * kStrInvDeg;
  // North, east, down first.
  const double nN = -std::sin(de) * std::sin(f), nE = std::sin(de) * std::cos(f),
               nD = -std::cos(de);
  const double dN = std::cos(l) * std::cos(f) + std::cos(de) * std::sin(l) * std::sin(f);
  const double dE = std::cos(l) * std::sin(f) - std::cos(de) * std::sin(l) * std::cos(f);
  const double dD = -std::sin(l) * std::sin(de);
  n[0] = nE, n[1] = nN, n[2] = -nD;
  d[0] = dE, d[1] = dN, d[2] = -dD;
}

void StrInvTensor(const QZ_StressBox& b, double t[3][3]) {
  t[0][0] = b.s11, t[0][1] = t[1][0] = b.s12, t[0][2] = t[2][0] = b.s13;
  t[1][1] = b.s22, t[1][2] = t[2][1] = b.s23, t[2][2] = b.s33;
}

double StrInvNorm(const QZ_StressBox& b) {
  return std::sqrt(b.s11 * b.s11 + b.s22 * b.s22 + b.s33 * b.s33 +
                   2 * (b.s12 * b.s12 + b.s13 * b.s13 + b.s23 * b.s23));
}

void StrInvNormalise(QZ_StressBox& b) {
  const double s = StrInvNorm(b);
  if (s <= 0) return;
  b.s11 /= s, b.s12 /= s, b.s13 /= s, b.s22 /= s, b.s23 /= s, b.s33 /= s;
}

double StrInvDot(const QZ_StressBox& a, const QZ_StressBox& b) {
  return a.s11 * b.s11 + a.s22 * b.s22 + a.s33 * b.s33 +
         2 * (a.s12 * b.s12 + a.s13 * b.s13 + a.s23 * b.s23);
}

// Trend (clockwise from north) and plunge (downwards) of an axis, degrees.
void StrInvTrendPlunge(const double v[3], double& trend, double& plunge) {
  double x = v[0], y = v[1], z = v[2];
  if (z > 0) x = -x, y = -y, z = -z;
  trend = std::atan2(x, y) / kStrInvDeg;
  if (trend < 0) trend += 360;
  plunge = std::asin(std::min(1.0, -z)) / kStrInvDeg;
}

struct StrInvAxes {
  double trend[3], plunge[3], R;
  double vec[3][3];
};

StrInvAxes StrInvPrincipal(const QZ_StressBox& b) {
  double t[3][3], l[3];
  StrInvAxes a{};
  StrInvTensor(b, t);
  StressTensorPrincipalAxes(t, l, a.vec);
  for (int k = 0; k < 3; ++k) StrInvTrendPlunge(a.vec[k], a.trend[k], a.plunge[k]);
  a.R = l[0] - l[2] != 0 ? (l[1] - l[2]) / (l[0] - l[2]) : 0;
  return a;
}

double StrInvAxisAngle(const double a[3], const double b[3]) {
  const double c = std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
  return std::acos(std::min(1.0, c)) / kStrInvDeg;
}

std::string StrInvStem(const std::string& path) {
  return path.size() > 4 ? path.substr(0, path.size() - 4) : std::string();
}

using StrInvKey = std::tuple<int, int, int, int>;
}  // namespace

void StressTensorPrincipalAxes(const double tensor[3][3], double values[3], double vectors[3][3]) {
  Eigen::Matrix3d m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = 0.5 * (tensor[i][j] + tensor[j][i]);
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es(m);
  for (int k = 0; k < 3; ++k) {
    values[k] = es.eigenvalues()(k);
    for (int i = 0; i < 3; ++i) vectors[k][i] = es.eigenvectors()(i, k);
  }
}

QZ_StressInversion::QZ_StressInversion() = default;
QZ_StressInversion::~QZ_StressInversion() = default;

bool QZ_StressInversion::Fail(const std::string& why) {
  error_ = why;
  platform::Log(platform::LogLevel::Warning, "stress inversion: %s", why.c_str());
  return false;
}

bool QZ_StressInversion::ReadData(const std::string& path, QZ_StressGrid& grid,
                                  std::vector<QZ_StressDatum>& data) {
  data.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot open " + path);
  std::string line, why;
  if (!StrInvGetLine(in, line)) return Fail("empty data file " + path);
  if (!StrInvParseGrid(line, grid, why)) return Fail(why + " in " + path);
  const std::size_t fields = grid.fourIndex ? 7 : 5;
  std::vector<double> v;
  int lineNo = 1, refused = 0;
  while (StrInvGetLine(in, line)) {
    ++lineNo;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (!StrInvNumbers(line, v, fields) || v.size() < fields) {
      ++refused;
      continue;
    }
    QZ_StressDatum d;
    const bool inside =
        StrInvIndex(v[0], grid.nX, d.ix) && StrInvIndex(v[1], grid.nY, d.iy) &&
        (!grid.fourIndex || (StrInvIndex(v[2], grid.nZ, d.iz) && StrInvIndex(v[3], grid.nT, d.it)));
    if (!inside) {
      ++refused;
      continue;
    }
    if (int(data.size()) >= kMaxData) return Fail("more than 200000 mechanisms in " + path);
    const double* a = v.data() + fields - 3;
    StrInvPlane(a[0], a[1], a[2], d.normal, d.slip);
    data.push_back(d);
  }
  if (refused)
    platform::Log(platform::LogLevel::Warning,
                  "stress inversion: %d of %d data lines of %s skipped (not numbers or outside "
                  "the boxes)",
                  refused, lineNo - 1, path.c_str());
  if (data.empty()) return Fail("no mechanism inside the boxes in " + path);
  error_.clear();
  return true;
}

std::vector<QZ_StressBox> QZ_StressInversion::Solve(const QZ_StressGrid& grid,
                                                    const std::vector<QZ_StressDatum>& data,
                                                    double es, double et, double& misfit,
                                                    double& modelVariance) {
  // The boxes holding data, in index order.
  std::map<StrInvKey, int> index;
  for (const QZ_StressDatum& d : data) index.emplace(StrInvKey{d.it, d.iz, d.iy, d.ix}, 0);
  std::vector<QZ_StressBox> boxes;
  for (auto& [key, k] : index) {
    k = int(boxes.size());
    QZ_StressBox b;
    std::tie(b.it, b.iz, b.iy, b.ix) = key;
    b.longitude = grid.west + (b.ix + 0.5) * (grid.east - grid.west) / grid.nX;
    b.latitude = grid.south + (b.iy + 0.5) * (grid.north - grid.south) / grid.nY;
    boxes.push_back(b);
  }
  const int nb = int(boxes.size()), nu = 5 * nb;
  // Basis tensors of the five unknowns (s33 = -s11 - s22).
  static const double basis[5][3][3] = {{{1, 0, 0}, {0, 0, 0}, {0, 0, -1}},
                                        {{0, 1, 0}, {1, 0, 0}, {0, 0, 0}},
                                        {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}},
                                        {{0, 0, 0}, {0, 1, 0}, {0, 0, -1}},
                                        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
  std::vector<Eigen::Triplet<double>> trip;
  std::vector<double> rhs;
  std::vector<std::array<double, 15>> coef(data.size());
  int row = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const QZ_StressDatum& d = data[i];
    const int k = index[StrInvKey{d.it, d.iz, d.iy, d.ix}];
    for (int u = 0; u < 5; ++u) {
      double bn[3] = {};
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) bn[a] += basis[u][a][b] * d.normal[b];
      const double nbn = bn[0] * d.normal[0] + bn[1] * d.normal[1] + bn[2] * d.normal[2];
      for (int a = 0; a < 3; ++a) coef[i][3 * u + a] = bn[a] - nbn * d.normal[a];
    }
    for (int a = 0; a < 3; ++a) {
      for (int u = 0; u < 5; ++u) trip.emplace_back(row, 5 * k + u, coef[i][3 * u + a]);
      rhs.push_back(d.slip[a]);
      ++row;
    }
  }
  // Neighbour boxes that both hold data: one step in x, y or depth (space
  // weight) or in time (time weight).
  struct Pair {
    int a, b;
    bool time;
  };
  std::vector<Pair> pairs;
  for (const auto& [key, k] : index) {
    const auto [t, z, y, x] = key;
    const StrInvKey next[4] = {
        {t, z, y, x + 1}, {t, z, y + 1, x}, {t, z + 1, y, x}, {t + 1, z, y, x}};
    for (int s = 0; s < 4; ++s) {
      auto it = index.find(next[s]);
      if (it != index.end()) pairs.push_back({k, it->second, s == 3});
    }
  }
  for (const Pair& p : pairs) {
    const double w = p.time ? et : es;
    if (w == 0) continue;
    for (int u = 0; u < 5; ++u) {
      trip.emplace_back(row, 5 * p.a + u, w);
      trip.emplace_back(row, 5 * p.b + u, -w);
      rhs.push_back(0);
      ++row;
    }
  }
  Eigen::SparseMatrix<double> G(row, nu);
  G.setFromTriplets(trip.begin(), trip.end());
  Eigen::VectorXd r = Eigen::Map<Eigen::VectorXd>(rhs.data(), row);
  Eigen::SparseMatrix<double> N = G.transpose() * G;
  // A box with fewer than three independent planes is held by a faint
  // pull towards zero rather than left singular.
  for (int u = 0; u < nu; ++u) N.coeffRef(u, u) += 1e-9;
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(N);
  Eigen::VectorXd m = solver.solve(G.transpose() * r);
  if (solver.info() != Eigen::Success) m.setZero(nu);
  // The traction sizes differ from plane to plane while the linear system
  // asks one size of all: a few passes give every slip the size of its
  // predicted traction (scaled to a mean of one in its box) and solve
  // again, so that data slipping exactly along a tensor's traction give
  // that tensor back. The normal matrix stays as it is.
  const int ndata = int(data.size());
  std::vector<double> size(ndata, 1.0);
  for (int pass = 0; pass < 4 && solver.info() == Eigen::Success; ++pass) {
    std::vector<double> sum(nb, 0.0);
    std::vector<int> count(nb, 0);
    for (int i = 0; i < ndata; ++i) {
      const QZ_StressDatum& d = data[i];
      const int k = index[StrInvKey{d.it, d.iz, d.iy, d.ix}];
      double t2 = 0;
      for (int a = 0; a < 3; ++a) {
        double t = 0;
        for (int u = 0; u < 5; ++u) t += coef[i][3 * u + a] * m(5 * k + u);
        t2 += t * t;
      }
      size[i] = std::sqrt(t2);
      sum[k] += size[i], ++count[k];
    }
    for (int i = 0; i < ndata; ++i) {
      const QZ_StressDatum& d = data[i];
      const int k = index[StrInvKey{d.it, d.iz, d.iy, d.ix}];
      const double mean = sum[k] / count[k];
      const double s = mean > 0 ? std::clamp(size[i] / mean, 0.05, 5.0) : 1.0;
      for (int a = 0; a < 3; ++a) r(3 * i + a) = s * d.slip[a];
    }
    m = solver.solve(G.transpose() * r);
  }
  if (solver.info() != Eigen::Success) m.setZero(nu);
  for (int k = 0; k < nb; ++k) {
    QZ_StressBox& b = boxes[k];
    b.s11 = m(5 * k), b.s12 = m(5 * k + 1), b.s13 = m(5 * k + 2);
    b.s22 = m(5 * k + 3), b.s23 = m(5 * k + 4), b.s33 = -b.s11 - b.s22;
  }
  double sum = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const QZ_StressDatum& d = data[i];
    const int k = index[StrInvKey{d.it, d.iz, d.iy, d.ix}];
    ++boxes[k].events;
    for (int a = 0; a < 3; ++a) {
      double t = -r(3 * i + a);
      for (int u = 0; u < 5; ++u) t += coef[i][3 * u + a] * m(5 * k + u);
      sum += t * t;
    }
  }
  misfit = sum / double(data.size());
  double rough = 0;
  for (const Pair& p : pairs)
    for (int u = 0; u < 5; ++u) rough += std::pow(m(5 * p.a + u) - m(5 * p.b + u), 2);
  modelVariance = pairs.empty() ? 0 : rough / double(pairs.size());
  return boxes;
}

int QZ_StressInversion::Run(const std::string& path, double es, double& misfit,
                            double& modelVariance, double et) {
  misfit = modelVariance = 0;
  QZ_StressGrid grid;
  std::vector<QZ_StressDatum> data;
  if (!ReadData(path, grid, data)) return 0;
  std::vector<QZ_StressBox> boxes = Solve(grid, data, es, et, misfit, modelVariance);
  const std::string stem = StrInvStem(path);
  platform::AtomicFile f(stem + "_inversion.txt", "w");
  platform::AtomicFile mesh(stem + "_inversion_tri_mesh.txt", "w");
  if (!f.IsOpen() || !mesh.IsOpen()) return Fail("cannot write the results next to " + path), 0;
  bool ok =
      f.Printf("%s, cwt_s=%.4f, cwt_t=%.4f, misfit=%.6f, mvar=%.6f, boxes=%d\n",
               StrInvGridKeys(grid).c_str(), es, et, misfit, modelVariance, int(boxes.size()));
  ok = ok && f.Printf("ix iy iz it n s11 s12 s13 s22 s23 s33 az1 pl1 az2 pl2 az3 pl3 R lon lat\n");
  ok = ok && mesh.Printf(
                 "GEO_OBJ_FILE\nStress inversion %s\nTAGS=7\n00 P. Pos\n01 N. S1az,deg\n"
                 "02 N. S1pl,deg\n03 N. S3az,deg\n04 N. S3pl,deg\n05 N. R,\n06 N. n,\n"
                 "[DATA-SHORT]\nh\n",
                 grid.name.c_str());
  for (QZ_StressBox& b : boxes) {
    StrInvNormalise(b);
    const StrInvAxes a = StrInvPrincipal(b);
    ok = ok && f.Printf(
                   "%d %d %d %d %d %.6f %.6f %.6f %.6f %.6f %.6f %.1f %.1f %.1f %.1f %.1f %.1f "
                   "%.4f %.4f %.4f\n",
                   b.ix, b.iy, b.iz, b.it, b.events, b.s11, b.s12, b.s13, b.s22, b.s23, b.s33,
                   a.trend[0], a.plunge[0], a.trend[1], a.plunge[1], a.trend[2], a.plunge[2], a.R,
                   b.longitude, b.latitude);
    if (b.iz == 0 && b.it == 0)
      ok = ok && mesh.Printf("%.4f %.4f %.1f %.1f %.1f %.1f %.4f %d\n", b.longitude, b.latitude,
                             a.trend[0], a.plunge[0], a.trend[2], a.plunge[2], a.R, b.events);
  }
  if (!ok || !f.Commit() || !mesh.Commit()) {
    f.Abandon(), mesh.Abandon();
    return Fail("cannot write the results next to " + path), 0;
  }
  return 1;
}

int QZ_StressInversion::RunBootstrap(const std::string& path, int resamplings, double planeFraction,
                                     double es, double et) {
  QZ_StressGrid grid;
  std::vector<QZ_StressDatum> data;
  if (!ReadData(path, grid, data)) return 0;
  resamplings = std::clamp(resamplings, 0, 100000);
  // Members of every box, for drawing again inside the box.
  std::map<StrInvKey, std::vector<int>> members;
  for (int i = 0; i < int(data.size()); ++i)
    members[StrInvKey{data[i].ix, data[i].iy, data[i].iz, data[i].it}].push_back(i);
  platform::AtomicFile f(StrInvStem(path) + "_bootstrape.txt", "w");
  if (!f.IsOpen()) return Fail("cannot write the bootstrap next to " + path), 0;
  double misfit = 0, variance = 0;
  std::vector<QZ_StressBox> boxes = Solve(grid, data, es, et, misfit, variance);
  bool ok =
      f.Printf("%s, cwt_s=%.4f, cwt_t=%.4f, frac=%.3f, boot=%d, boxes=%d\n",
               StrInvGridKeys(grid).c_str(), es, et, planeFraction, resamplings, int(boxes.size()));
  ok = ok && f.Printf("k ix iy iz it n s11 s12 s13 s22 s23 s33\n");
  auto write = [&](int k, std::vector<QZ_StressBox>& list) {
    for (QZ_StressBox& b : list) {
      StrInvNormalise(b);
      ok = ok && f.Printf("%d %d %d %d %d %d %.6f %.6f %.6f %.6f %.6f %.6f\n", k, b.ix, b.iy, b.iz,
                          b.it, b.events, b.s11, b.s12, b.s13, b.s22, b.s23, b.s33);
    }
  };
  write(0, boxes);
  std::mt19937 rng(20061u);
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  std::vector<QZ_StressDatum> drawn(data.size());
  for (int k = 1; k <= resamplings && ok; ++k) {
    std::size_t at = 0;
    for (const auto& [key, list] : members) {
      std::uniform_int_distribution<std::size_t> pick(0, list.size() - 1);
      for (std::size_t j = 0; j < list.size(); ++j) {
        QZ_StressDatum d = data[list[pick(rng)]];
        // The auxiliary plane: normal and slip exchanged.
        if (coin(rng) < planeFraction)
          for (int a = 0; a < 3; ++a) std::swap(d.normal[a], d.slip[a]);
        drawn[at++] = d;
      }
    }
    std::vector<QZ_StressBox> again = Solve(grid, drawn, es, et, misfit, variance);
    write(k, again);
  }
  if (!ok || !f.Commit()) {
    f.Abandon();
    return Fail("cannot write the bootstrap next to " + path), 0;
  }
  return 1;
}

bool QZ_StressInversion::ReadBootstrap(const std::string& path, QZ_StressGrid& grid,
                                       std::vector<Sample>& samples) {
  samples.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot open " + path);
  std::string line, why;
  if (!StrInvGetLine(in, line)) return Fail("empty bootstrap file " + path);
  if (!StrInvParseGrid(line, grid, why)) return Fail(why + " in " + path);
  // Lines beyond (resamplings + 1) x boxes are not taken.
  const double boot = std::max(0, GetKeyInt(line.substr(line.find(',')), "boot=", 0));
  const double most = std::min<double>(double(kMaxData) * 10, (boot + 1) * kMaxBoxes);
  std::vector<double> v;
  while (StrInvGetLine(in, line)) {
    if (!StrInvNumbers(line, v, 12) || v.size() < 12) continue;
    Sample s;
    if (!(v[0] >= 0 && v[0] <= boot) || !StrInvIndex(v[1], grid.nX, s.box.ix) ||
        !StrInvIndex(v[2], grid.nY, s.box.iy) || !StrInvIndex(v[3], grid.nZ, s.box.iz) ||
        !StrInvIndex(v[4], grid.nT, s.box.it) || !(v[5] >= 0 && v[5] <= kMaxData))
      continue;
    if (double(samples.size()) >= most) return Fail("more lines than resamplings in " + path);
    s.k = int(v[0]);
    s.box.events = int(v[5]);
    s.box.s11 = v[6], s.box.s12 = v[7], s.box.s13 = v[8];
    s.box.s22 = v[9], s.box.s23 = v[10], s.box.s33 = v[11];
    s.box.longitude = grid.west + (s.box.ix + 0.5) * (grid.east - grid.west) / grid.nX;
    s.box.latitude = grid.south + (s.box.iy + 0.5) * (grid.north - grid.south) / grid.nY;
    samples.push_back(s);
  }
  if (samples.empty()) return Fail("no box in " + path);
  error_.clear();
  return true;
}

namespace {
// The data's own solution of a box and the resamplings closest to it (the
// `confidence` percent by the tensors' dot product), closest first.
struct StrInvBoxSet {
  QZ_StressBox own;
  bool hasOwn = false;
  std::vector<QZ_StressBox> kept;
};

std::map<StrInvKey, StrInvBoxSet> StrInvGroup(
    const std::vector<QZ_StressInversion::Sample>& samples, float confidence) {
  std::map<StrInvKey, StrInvBoxSet> sets;
  std::map<StrInvKey, std::vector<QZ_StressBox>> rest;
  for (const auto& s : samples) {
    const StrInvKey key{s.box.ix, s.box.iy, s.box.iz, s.box.it};
    if (s.k == 0) {
      sets[key].own = s.box, sets[key].hasOwn = true;
    } else {
      rest[key].push_back(s.box);
    }
  }
  const double share = std::clamp(double(confidence), 0.0, 100.0) / 100.0;
  for (auto& [key, set] : sets) {
    std::vector<QZ_StressBox>& list = rest[key];
    std::stable_sort(list.begin(), list.end(), [&](const QZ_StressBox& a, const QZ_StressBox& b) {
      return StrInvDot(a, set.own) > StrInvDot(b, set.own);
    });
    const std::size_t n = std::size_t(std::ceil(share * double(list.size()) - 1e-9));
    list.resize(std::min(n, list.size()));
    set.kept = std::move(list);
  }
  return sets;
}
}  // namespace

int QZ_StressInversion::WriteUncertainty(const std::string& path, float confidence, int minEvents) {
  QZ_StressGrid grid;
  std::vector<Sample> samples;
  if (!ReadBootstrap(path, grid, samples)) return 0;
  const auto sets = StrInvGroup(samples, confidence);
  platform::AtomicFile f(StrInvStem(path) + "_uncert_STRINV.txt", "w");
  if (!f.IsOpen()) return Fail("cannot write the uncertainty next to " + path), 0;
  bool ok = f.Printf(
      "GEO_OBJ_FILE\nStress uncertainty %s (%.0f %%)\nTAGS=10\n00 P. Pos\n01 N. S1az,deg\n"
      "02 N. S1pl,deg\n03 N. S3az,deg\n04 N. S3pl,deg\n05 N. R,\n06 N. dS1,deg\n07 N. dS3,deg\n"
      "08 N. dR,\n09 N. n,\n[DATA-SHORT]\nh\n",
      grid.name.c_str(), confidence);
  int written = 0;
  for (const auto& [key, set] : sets) {
    if (!set.hasOwn || set.own.events < minEvents) continue;
    const StrInvAxes own = StrInvPrincipal(set.own);
    double d1 = 0, d3 = 0, rmin = own.R, rmax = own.R;
    for (const QZ_StressBox& b : set.kept) {
      const StrInvAxes a = StrInvPrincipal(b);
      d1 = std::max(d1, StrInvAxisAngle(own.vec[0], a.vec[0]));
      d3 = std::max(d3, StrInvAxisAngle(own.vec[2], a.vec[2]));
      rmin = std::min(rmin, a.R), rmax = std::max(rmax, a.R);
    }
    ok = ok && f.Printf("%.4f %.4f %.1f %.1f %.1f %.1f %.4f %.1f %.1f %.4f %d\n", set.own.longitude,
                        set.own.latitude, own.trend[0], own.plunge[0], own.trend[2], own.plunge[2],
                        own.R, d1, d3, rmax - rmin, set.own.events);
    ++written;
  }
  if (!ok || !f.Commit()) {
    f.Abandon();
    return Fail("cannot write the uncertainty next to " + path), 0;
  }
  return written;
}

int QZ_StressInversion::ReadResults(const std::string& path, float confidence, int minEvents,
                                    int ix, int iy, int iz, int it, QZ_MultiVarObj* table) {
  if (!table) return 0;
  QZ_StressGrid grid;
  std::vector<Sample> samples;
  const bool read = ReadBootstrap(path, grid, samples);
  const auto sets = read ? StrInvGroup(samples, confidence) : std::map<StrInvKey, StrInvBoxSet>();
  auto found = sets.find(StrInvKey{ix, iy, iz, it});
  const StrInvBoxSet* set = found == sets.end() ? nullptr : &found->second;
  const int rows =
      set && set->hasOwn && set->own.events >= minEvents ? 1 + int(set->kept.size()) : 0;
  if (!table->Allocate(10, rows + 4)) return 0;
  table->columnCount = 9;
  table->dataRowCount = 0;
  table->headerCount = 2;
  table->header[0] = "Bootstrap: " + path;
  if (!read) {
    table->header[1] = error_;
    return 0;
  }
  if (!rows) {
    table->header[1] = platform::StrFormat("Box (%d, %d) holds %d events, fewer than %d", ix, iy,
                                           set && set->hasOwn ? set->own.events : 0, minEvents);
    return 0;
  }
  double** c = table->GetColumns();
  auto put = [&](int r, const QZ_StressBox& b) {
    const StrInvAxes a = StrInvPrincipal(b);
    c[0][r] = r;
    for (int k = 0; k < 3; ++k) c[1 + 2 * k][r] = a.trend[k], c[2 + 2 * k][r] = a.plunge[k];
    c[7][r] = a.R;
    c[8][r] = StrInvDot(b, set->own);
  };
  put(0, set->own);
  for (int r = 1; r < rows; ++r) put(r, set->kept[r - 1]);
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(rows, 0, rows, "#", "", 1);
  v[1].Set(rows, 0, 360, "S1az", "deg", 0);
  v[2].Set(rows, 0, 90, "S1pl", "deg", 0);
  v[3].Set(rows, 0, 360, "S2az", "deg", 0);
  v[4].Set(rows, 0, 90, "S2pl", "deg", 0);
  v[5].Set(rows, 0, 360, "S3az", "deg", 0);
  v[6].Set(rows, 0, 90, "S3pl", "deg", 0);
  v[7].Set(rows, 0, 1, "R", "", 2);
  v[8].Set(rows, -1, 1, "dot", "", 0);
  table->dataRowCount = rows;
  table->header[1] =
      platform::StrFormat("Box (%d, %d): %d events, %d of the resamplings within %.0f %%", ix, iy,
                          set->own.events, rows - 1, confidence);
  return rows;
}

bool QZ_StressInversion::ReadBoxTable(const std::string& path, std::vector<QZ_StressBox>& boxes) {
  boxes.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot open " + path);
  std::string line, why;
  QZ_StressGrid grid;
  if (!StrInvGetLine(in, line)) return Fail("empty result file " + path);
  if (!StrInvParseGrid(line, grid, why)) return Fail(why + " in " + path);
  const int total = grid.nX * grid.nY * grid.nZ * grid.nT;
  std::vector<double> v;
  while (StrInvGetLine(in, line)) {
    if (!StrInvNumbers(line, v, 11) || v.size() < 11) continue;
    QZ_StressBox b;
    if (!StrInvIndex(v[0], grid.nX, b.ix) || !StrInvIndex(v[1], grid.nY, b.iy) ||
        !StrInvIndex(v[2], grid.nZ, b.iz) || !StrInvIndex(v[3], grid.nT, b.it))
      continue;
    if (int(boxes.size()) >= total) return Fail("more boxes than the header gives in " + path);
    b.events = int(std::clamp(v[4], 0.0, double(kMaxData)));
    b.s11 = v[5], b.s12 = v[6], b.s13 = v[7], b.s22 = v[8], b.s23 = v[9], b.s33 = v[10];
    b.longitude = grid.west + (b.ix + 0.5) * (grid.east - grid.west) / grid.nX;
    b.latitude = grid.south + (b.iy + 0.5) * (grid.north - grid.south) / grid.nY;
    boxes.push_back(b);
  }
  error_.clear();
  return true;
}
