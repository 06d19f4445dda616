// Green-function tables of the layered half-space: the binary table files of
// the outside elastic and visco-elastic Green-function programs, the table
// plots, and rectangular sources summed from the tabulated point sources.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "earth/LayeredEarth.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

// ---- binary records -------------------------------------------------------------------

namespace {

// Little-endian reader of a plain stream or of records framed by 4-byte
// length markers; a short read makes it fail and stay failed.
class GreenTableStream {
public:
  explicit GreenTableStream(platform::File* f);
  void SetMarkers(bool on) { markers_ = on; }
  bool Markers() const { return markers_; }
  bool Ok() const { return ok_; }
  bool Bytes(void* out, size_t n);
  bool Skip(size_t n);
  int32_t Int();
  double Double();
  void Begin();
  void End();
  void Doubles(double* out, int n);
  void Ints(int32_t* out, int n);

private:
  platform::File* file_;
  bool markers_ = false;
  bool ok_ = true;
};

GreenTableStream::GreenTableStream(platform::File* f) : file_(f) {}

bool GreenTableStream::Bytes(void* out, size_t n) {
  // After the first short read no more reading is done, so callers can read a whole batch and test
  // Ok() once.
  if (!ok_) return false;
  if (file_->Read(out, n) != n) ok_ = false;
  return ok_;
}

bool GreenTableStream::Skip(size_t n) {
  // Skipped bytes are read, not jumped over, so a file that ends inside the gap sets the failure
  // too.
  unsigned char buf[64];
  while (ok_ && n > 0) {
    const size_t k = std::min(n, sizeof buf);
    Bytes(buf, k);
    n -= k;
  }
  return ok_;
}

int32_t GreenTableStream::Int() {
  unsigned char b[4] = {0, 0, 0, 0};
  Bytes(b, 4);
  // Bytes 01 02 00 00 give 513. The casts come before the shifts because a byte of 128 or more
  // shifted by 24 would not fit a signed int.
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 |
                              static_cast<uint32_t>(b[3]) << 24);
}

double GreenTableStream::Double() {
  unsigned char b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  Bytes(b, 8);
  // The highest byte goes in first, so the result does not depend on the host's byte order. The
  // bits are then copied as they are, which takes the host's double to have the same 8-byte
  // layout.
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = u << 8 | b[i];
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

void GreenTableStream::Begin() {
  // The marker's value is passed over and not compared with the record's length.
  if (markers_) Skip(4);
}

void GreenTableStream::End() {
  if (markers_) Skip(4);
}

void GreenTableStream::Doubles(double* out, int n) {
  Begin();
  // A failure ends the loop early, so the rest of out keeps what the caller had in it.
  for (int i = 0; i < n && ok_; ++i) out[i] = Double();
  End();
}

void GreenTableStream::Ints(int32_t* out, int n) {
  Begin();
  for (int i = 0; i < n && ok_; ++i) out[i] = Int();
  End();
}

// Sizes in bytes, saturating instead of wrapping.
uint64_t Mul(uint64_t a, uint64_t b) {
  // Dividing the maximum tests for overflow without causing it; a is tested first to avoid
  // dividing by zero.
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a)
    return std::numeric_limits<uint64_t>::max();
  return a * b;
}
uint64_t Add(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

void ReportBadFile(const std::string& path, const char* why) {
  platform::MessageBox::Show(
      platform::StrFormat("The Green-function file %s cannot be used: %s.", path.c_str(), why),
      platform::MB_OK | platform::MB_ICONWARNING);
}

// Limits of what a table file may announce.
constexpr int kMaxLayers = 100000;
// Three counts of 10^6 with 27 components of 8 bytes would come to 2.16 * 10^20 bytes, more than
// 64 bits hold, so the size sums need Mul and Add.
constexpr int kMaxCount = 1000000;

bool CountOk(int n, int lo) { return n >= lo && n <= kMaxCount; }

}  // namespace

// ---- shared table set-up ---------------------------------------------------------------------

void QZ_Earth_LayEHS::MakeDistances(double r1, double r2, double q, bool linearSteps) {
  // With r1 below r2 the two are the ends of the range; otherwise r2 is a ratio. distanceCount
  // must be set before the call.
  distances.assign(static_cast<size_t>(distanceCount), 0.0);
  if (distanceCount < 1) return;
  distances[0] = r1;
  if (r1 < r2) {
    if (linearSteps && distanceCount > 1) {
      // steps grow linearly from d0 with the sampling ratio q
      const double d0 = 2.0 * (r2 - r1) / ((distanceCount - 1) * (1.0 + q));
      // With q of 1 each factor is 1 and d0 is (r2 - r1) / (distanceCount - 1), an even spacing; a
      // larger q widens the steps with distance.
      for (int i = 1; i < distanceCount; ++i)
        distances[i] = distances[i - 1] + (1.0 + (q - 1.0) * (i - 1) / (distanceCount - 1)) * d0;
    } else {
      for (int i = 1; i < distanceCount; ++i)
        distances[i] = r1 + i * (r2 - r1) / (distanceCount - 1);
    }
  } else {
    // From r1 = 10 and r2 = 2 come 10, 20, 40; a ratio below 1 makes the distances fall.
    for (int i = 1; i < distanceCount; ++i) distances[i] = distances[i - 1] * std::fabs(r2);
  }
}

// Needs the counts first, since they fix the size. The cast makes the product size_t, where int
// could overflow.
void QZ_Earth_LayEHS::AllocateTables() {
  const size_t n = static_cast<size_t>(obsDepthCount) * sourceDepthCount * RunLength();
  for (auto& t : greenTables) t.assign(n, 0.0);
  obsDepthMedia.assign(static_cast<size_t>(obsDepthCount), QZ_EarthLayer{});
}

// ---- the elastic table file ------------------------------------------------------------------

int QZ_Earth_LayEHS::ReadModel(const std::string& path) {
  QZ_TextReader reader;
  platform::File* f = reader.Open(path, platform::File::modeRead | platform::File::typeBinary);
  if (!f) return 0;
  const uint64_t length = f->GetLength();
  GreenTableStream in(f);

  int32_t first = in.Int();
  // The header is 4 ints and 6 doubles, 64 bytes. A framed file therefore opens with a marker of
  // 64 and a plain one with its layer count; a first value of 64 or more is taken as a marker.
  in.SetMarkers(first >= 64);
  const int32_t n = in.Markers() ? in.Int() : first;
  const int32_t nr = in.Int();
  const double r1 = in.Double(), r2 = in.Double();
  const int32_t ns = in.Int();
  const double zs1 = in.Double(), zs2 = in.Double();
  const int32_t no = in.Int();
  const double zo1 = in.Double(), zo2 = in.Double();
  in.End();
  if (!in.Ok()) {
    ReportBadFile(path, "its header is incomplete");
    return 0;
  }
  if (n < 0 || n > kMaxLayers || !CountOk(nr, 1) || !CountOk(ns, 1) || !CountOk(no, 1)) {
    ReportBadFile(path, "its header announces impossible counts");
    return 0;
  }
  // Everything the header announces must be in the file before anything is
  // allocated for it.
  const uint64_t mk = in.Markers() ? 8 : 0;
  // A plain file with n = 2, nr = 10, ns = 3 and no = 2 needs 64 + 2 * 32 + 2 * (32 + 3 * 27 * 80)
  // = 13152 bytes.
  uint64_t need = 64 + mk;
  need = Add(need, Mul(static_cast<uint64_t>(n), 32 + mk));
  const uint64_t perSource = Mul(27, Add(Mul(static_cast<uint64_t>(nr), 8), mk));
  need = Add(need, Mul(static_cast<uint64_t>(no),
                       Add(32 + mk, Mul(static_cast<uint64_t>(ns), perSource))));
  if (need > length) {
    ReportBadFile(path, "it is shorter than its header announces");
    return 0;
  }

  // The loaded model is untouched up to here, so a file turned down by the checks above leaves the
  // old tables in place.
  ClearLayers();
  distanceCount = nr;
  sourceDepthCount = ns;
  sourceDepthMin = zs1, sourceDepthMax = zs2;
  // Four depths from 0 to 30000 are 10000 apart; a single depth gets step 0, which SumPatches
  // tests for before dividing by it.
  sourceDepthStep = ns > 1 ? (zs2 - zs1) / (ns - 1) : 0.0;
  obsDepthCount = no;
  obsDepthMin = zo1, obsDepthMax = zo2;
  obsDepthStep = no > 1 ? (zo2 - zo1) / (no - 1) : 0.0;
  // These tables hold no time course, only one sample, and GreenTableVsTime gives no plot for
  // them.
  timeCount = 1;
  timeSpan = 1.0;
  MakeDistances(r1, r2, 1.0, false);
  AllocateTables();

  layerCount = n;
  layers.assign(static_cast<size_t>(n) + 4, QZ_EarthLayer{});
  for (int i = 0; i < n; ++i) {
    double v[4];
    in.Doubles(v, 4);
    QZ_EarthLayer& l = layers[i];
    l.thickness = v[0];
    l.vp[2] = v[1], l.vs[2] = v[2], l.density[2] = v[3];
    // The moduli follow from the speeds: vp 6000, vs 3000 and density 3000 give mu 2.7e10, lambda
    // 5.4e10 and alpha 0.75.
    l.mu = v[2] * v[2] * v[3];
    l.lambda = v[1] * v[1] * v[3] - 2.0 * l.mu;
    l.alpha = (l.lambda + l.mu) / (l.lambda + 2.0 * l.mu);
  }
  for (int o = 0; o < no && in.Ok(); ++o) {
    double v[4];
    in.Doubles(v, 4);
    QZ_EarthLayer& m = obsDepthMedia[o];
    m.topDepth = v[0];
    m.lambda = v[1], m.mu = v[2], m.density[2] = v[3];
    m.vp[2] = std::sqrt((m.lambda + 2.0 * m.mu) / m.density[2]);
    m.vs[2] = std::sqrt(m.mu / m.density[2]);
    m.alpha = (m.lambda + m.mu) / (m.lambda + 2.0 * m.mu);
    // First component and count of each group. The file goes group by group, with all source
    // depths inside a group, so the loops must keep this order.
    const int groups[3][2] = {{0, 10}, {10, 10}, {20, 7}};
    for (const auto& g : groups)
      for (int s = 0; s < ns; ++s)
        for (int k = g[0]; k < g[0] + g[1]; ++k) in.Doubles(Run(k, o, s), nr);
  }
  if (!in.Ok()) {  // cannot happen after the length check unless the file shrank meanwhile
    ClearLayers();
    ReportBadFile(path, "it ended early");
    return 0;
  }
  greenFilePath = path;
  return 1;
}

// ---- the visco-elastic table file ---------------------------------------------------------

int QZ_Earth_LayViscoEHS::ReadModel(const std::string& path) {
  QZ_TextReader reader;
  platform::File* f = reader.Open(path, platform::File::modeRead | platform::File::typeBinary);
  if (!f) return 0;
  const uint64_t length = f->GetLength();
  GreenTableStream in(f);

  const int32_t first = in.Int();
  // The header is 5 ints and 8 doubles, 84 bytes, so the marker of a framed file passes this test,
  // and a smaller first value is taken as the layer count.
  in.SetMarkers(first >= 76);
  const int32_t n = in.Markers() ? in.Int() : first;
  const int32_t nr = in.Int();
  const double r1 = in.Double(), r2 = in.Double(), q = in.Double();
  const int32_t ns = in.Int();
  const double zs1 = in.Double(), zs2 = in.Double();
  const int32_t no = in.Int();
  const double zo1 = in.Double(), zo2 = in.Double();
  const int32_t nt = in.Int();
  const double span = in.Double();
  in.End();
  if (!in.Ok()) {
    ReportBadFile(path, "its header is incomplete");
    return 0;
  }
  // An nt of at least 1 also keeps nt - 1 in the size sum from turning into a huge unsigned
  // number.
  if (n < 0 || n > kMaxLayers || !CountOk(nr, 1) || !CountOk(ns, 1) || !CountOk(no, 1) ||
      !CountOk(nt, 1)) {
    ReportBadFile(path, "its header announces impossible counts");
    return 0;
  }
  // The span divides every time lookup; a positive normal number or nothing.
  if (!(span >= std::numeric_limits<double>::min()) || !std::isfinite(span)) {
    ReportBadFile(path, "its time span is not a positive number");
    return 0;
  }
  const uint64_t mk = in.Markers() ? 8 : 0;
  uint64_t need = 84 + mk;
  need = Add(need, Mul(static_cast<uint64_t>(n), 56 + mk));
  // per component: doubles of sample 0, the exponents, then nt - 1 mantissa records
  const uint64_t perComponent =
      Add(Add(Mul(static_cast<uint64_t>(nr), 8) + mk, Mul(static_cast<uint64_t>(nr), 4) + mk),
          Mul(static_cast<uint64_t>(nt - 1), Mul(static_cast<uint64_t>(nr), 4) + mk));
  // With nr = 10 and nt = 3 in a plain file a component takes 80 + 40 + 2 * 40 = 200 bytes and a
  // source depth 60 + 34 * 200 = 6860.
  const uint64_t perSource = Add(4 + 56 + mk, Mul(34, perComponent));
  need = Add(need, Mul(static_cast<uint64_t>(no),
                       Add(56 + mk, Mul(static_cast<uint64_t>(ns), perSource))));
  if (need > length) {
    ReportBadFile(path, "it is shorter than its header announces");
    return 0;
  }

  // Carries the earlier greenFilePath across ClearLayers; path itself is not stored by this
  // reader.
  const std::string keepPath = greenFilePath;
  ClearLayers();
  greenFilePath = keepPath;
  distanceCount = nr;
  sourceDepthCount = ns;
  sourceDepthMin = zs1, sourceDepthMax = zs2;
  sourceDepthStep = ns >= 2 ? (zs2 - zs1) / (ns - 1) : 0.0;
  obsDepthCount = no;
  obsDepthMin = zo1, obsDepthMax = zo2;
  obsDepthStep = no >= 2 ? (zo2 - zo1) / (no - 1) : 0.0;
  timeCount = nt;
  timeSpan = span;
  MakeDistances(r1, r2, q, true);
  AllocateTables();

  layerCount = n;
  layers.assign(static_cast<size_t>(n) + 4, QZ_EarthLayer{});
  for (int i = 0; i < n; ++i) {
    double v[7] = {};  // a short read leaves the rest zero, not garbage
    in.Doubles(v, 7);
    QZ_EarthLayer& l = layers[i];
    l.thickness = v[0];
    l.lambda = v[1], l.mu = v[2], l.density[2] = v[3];
    l.Eta_m = v[4], l.Eta_k = v[5], l.Alfa = v[6];
    l.vp[2] = std::sqrt((l.lambda + 2.0 * l.mu) / l.density[2]);
    l.vs[2] = std::sqrt(l.mu / l.density[2]);
    l.alpha = (l.lambda + l.mu) / (l.lambda + 2.0 * l.mu);
  }
  // Components 27 to 33 come first in the file, then 0 to 26; each goes straight to its own run.
  static const int kOrder[34] = {27, 28, 29, 30, 31, 32, 33, 0,  1,  2,  3,  4,
                                 5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
  std::vector<int32_t> expo(static_cast<size_t>(nr)), mant(static_cast<size_t>(nr));
  for (int o = 0; o < no && in.Ok(); ++o) {
    double v[7] = {};  // a short read leaves the rest zero, not garbage
    in.Doubles(v, 7);
    QZ_EarthLayer& m = obsDepthMedia[o];
    m.topDepth = v[0];
    m.lambda = v[1], m.mu = v[2], m.density[2] = v[3];
    m.Eta_k = v[4], m.Eta_m = v[5], m.Alfa = v[6];
    m.vp[2] = std::sqrt((m.lambda + 2.0 * m.mu) / m.density[2]);
    m.vs[2] = std::sqrt(m.mu / m.density[2]);
    m.alpha = (m.lambda + m.mu) / (m.lambda + 2.0 * m.mu);
    for (int s = 0; s < ns && in.Ok(); ++s) {
      in.Begin();  // source record: one int and 7 doubles, not used
      in.Skip(60);
      in.End();
      for (int k : kOrder) {
        double* run = Run(k, o, s);
        in.Doubles(run, nr);
        in.Ints(expo.data(), nr);
        for (int t = 1; t < nt; ++t) {
          in.Ints(mant.data(), nr);
          for (int i = 0; i < nr; ++i)
            run[static_cast<size_t>(t) * nr + i] = mant[i] * std::pow(10.0, expo[i]);
        }
      }
    }
    // The strain places hold stresses: remove the mean part of each normal
    // triple and divide by 2 mu.
    const double lam = m.lambda, mu2 = 2.0 * m.mu;
    // Hooke's law turned round: with lambda = mu = 3e10 the factor is 0.2, and stresses 6e6, 0, 0
    // give strains 8e-5, -2e-5, -2e-5.
    const double meanFactor = lam / (3.0 * lam + 2.0 * m.mu);
    // Each entry is the first of three consecutive components; 3 stands for 3, 4 and 5. Components
    // in neither list, such as 0 to 2, stay as read.
    static const int kNormal[4] = {3, 13, 22, 29};
    static const int kShear[10] = {6, 7, 8, 16, 17, 18, 25, 26, 32, 33};
    const size_t len = RunLength();
    // Runs once for each observation depth, after all its source depths are read, because the
    // moduli belong to that depth.
    for (int s = 0; s < ns; ++s) {
      for (int a : kNormal) {
        double* ra = Run(a, o, s);
        double* rb = Run(a + 1, o, s);
        double* rc = Run(a + 2, o, s);
        for (size_t i = 0; i < len; ++i) {
          // The mean part needs all three stresses, so it is taken before the first is
          // overwritten.
          const double p = (ra[i] + rb[i] + rc[i]) * meanFactor;
          ra[i] = (ra[i] - p) / mu2;
          rb[i] = (rb[i] - p) / mu2;
          rc[i] = (rc[i] - p) / mu2;
        }
      }
      for (int k : kShear) {
        double* r = Run(k, o, s);
        for (size_t i = 0; i < len; ++i) r[i] /= mu2;
      }
    }
  }
  if (!in.Ok()) {
    ClearLayers();
    ReportBadFile(path, "it ended early");
    return 0;
  }
  return 1;
}

// ---- table plots
// ---------------------------------------------------------------------------------

namespace {

// The 35 columns are the axis and 34 components. A table already larger in one direction keeps
// that size, and the last test catches an allocation that fell short.
bool EnsureTable(QZ_MultiVarObj& table, int rows) {
  if (table.GetColumnCapacity() >= 35 && table.GetRowCapacity() >= rows) return true;
  table.Allocate(std::max(35, table.GetColumnCapacity()), std::max(rows, table.GetRowCapacity()));
  return table.GetColumnCapacity() >= 35 && table.GetRowCapacity() >= rows;
}

}  // namespace

// Common part of the four plots: value(k, j) gives component k at row j.
template <typename Value>
static int FillGreenPlot(QZ_Earth_LayEHS& m, QZ_MultiVarObj& table, int rows, const double* axis,
                         double lo, double hi, const char* axisName, const char* axisUnit,
                         const std::string& title, Value value) {
  if (rows < 1 || !EnsureTable(table, rows)) return 0;
  double** col = table.GetColumns();
  for (int j = 0; j < rows; ++j) {
    col[0][j] = axis[j];
    for (int k = 0; k < QZ_Earth_LayEHS::kComponentCount; ++k) col[k + 1][j] = value(k, j);
  }
  table.columnCount = 35;
  QZ_Var1D* v = table.GetVariables();
  v[0].Set(rows, lo, hi, axisName, axisUnit, 1);
  for (int k = 0; k < QZ_Earth_LayEHS::kComponentCount; ++k)
    v[k + 1].Set(rows, -1e-10, 1e-10, m.componentName[k].c_str(), m.componentUnit[k].c_str(),
                 k < 3 ? 2 : 0);
  table.header[0] = title;
  table.headerCount = 1;
  return 0;
}

int QZ_Earth_LayEHS::GreenTableVsDistance(double zs, double zobs, double t, QZ_MultiVarObj& table) {
  if (!HasTables()) return 0;
  const int o = obsDepthCount < 2 ? 0 : ObsDepthIndex(zobs), s = SourceDepthIndex(zs),
            it = TimeIndex(t);
  const size_t base = static_cast<size_t>(it) * distanceCount;
  return FillGreenPlot(
      *this, table, distanceCount, distances.data(), 0.0, distances.back(), "R", "m",
      platform::StrFormat("Green functions for layered half-space, ZS=%.0f, Zobs=%.0f, t=%.f", zs,
                          zobs, t),
      [&](int k, int j) { return Run(k, o, s)[base + j]; });
}

int QZ_Earth_LayEHS::GreenTableVsObservationDepth(double zs, double r, double t,
                                                  QZ_MultiVarObj& table) {
  if (!HasTables()) return 0;
  const int s = SourceDepthIndex(zs), i = DistanceIndex(r), it = TimeIndex(t);
  std::vector<double> axis(static_cast<size_t>(obsDepthCount));
  for (int j = 0; j < obsDepthCount; ++j) axis[j] = obsDepthMin + j * obsDepthStep;
  // The element for this distance and time is the same in each run; only the run changes with row
  // j.
  const size_t e = static_cast<size_t>(i) + static_cast<size_t>(it) * distanceCount;
  return FillGreenPlot(
      *this, table, obsDepthCount, axis.data(), obsDepthMin, obsDepthMax, "Z", "m",
      platform::StrFormat("Green functions for layered half-space, ZS=%.0f, Robs=%.0f, t=%.f", zs,
                          r, t),
      [&](int k, int j) { return Run(k, j, s)[e]; });
}

int QZ_Earth_LayEHS::GreenTableVsSourceDepth(double zobs, double r, double t,
                                             QZ_MultiVarObj& table) {
  if (!HasTables()) return 0;
  const int o = ObsDepthIndex(zobs), i = DistanceIndex(r), it = TimeIndex(t);
  std::vector<double> axis(static_cast<size_t>(sourceDepthCount));
  for (int j = 0; j < sourceDepthCount; ++j) axis[j] = sourceDepthMin + j * sourceDepthStep;
  const size_t e = static_cast<size_t>(i) + static_cast<size_t>(it) * distanceCount;
  return FillGreenPlot(
      *this, table, sourceDepthCount, axis.data(), sourceDepthMin, sourceDepthMax, "ZS", "m",
      platform::StrFormat("Green functions for layered half-space, Zobs=%.0f, Robs=%.0f, t=%.f",
                          zobs, r, t),
      [&](int k, int j) { return Run(k, o, j)[e]; });
}

int QZ_Earth_LayEHS::GreenTableVsTime(double zs, double zobs, double r, QZ_MultiVarObj& table) {
  // A single sample makes no curve, so the table is then left unchanged.
  if (!HasTables() || timeCount <= 1) return 0;
  const int o = ObsDepthIndex(zobs), s = SourceDepthIndex(zs), i = DistanceIndex(r);
  const double year = 365.25 * 86400.0;
  std::vector<double> axis(static_cast<size_t>(timeCount));
  for (int j = 0; j < timeCount; ++j) axis[j] = j * timeSpan / timeCount / 365.25 / 86400.0;
  return FillGreenPlot(
      *this, table, timeCount, axis.data(), 0.0, timeSpan / year, "T", "yr",
      platform::StrFormat("Green functions for layered half-space, ZS=%.0f, Zobs=%.0f, Robs=%.0f",
                          zs, zobs, r),
      [&](int k, int j) {
        return Run(k, o, s)[static_cast<size_t>(i) + static_cast<size_t>(j) * distanceCount];
      });
}

// ---- sources from the tables
// -----------------------------------------------------------------------

int QZ_Earth_LayEHS::PointDislocation(double, double, double, double, double, double, double,
                                      double, double, double, double, double* out) {
  std::memset(out, 0, 12 * sizeof(double));
  // Relaxed order is enough for a plain tally that guards no other data.
  unsupportedSourceCount.fetch_add(1, std::memory_order_relaxed);
  return kUnsupportedSource;
}

int QZ_Earth_LayEHS::SumPatches(double x, double y, double z, double depth, double dip, double al1,
                                double al2, double aw1, double aw2, double disl1, double disl2,
                                double disl3, int it, float ft, bool limitPatches, bool firstStep,
                                double* out) {
  // Cuts the rectangle into patches, treats each as a point source at its centre and adds its
  // share to out, which the caller must have cleared or filled first. dip is in radians; tables
  // and at least 2 distances are needed. Returns the number of patches left out, or 1 when the
  // spacing is unusable.
  const double c = std::cos(dip), s = std::sin(dip), c2 = std::cos(2.0 * dip),
               s2 = std::sin(2.0 * dip);
  const int nd = distanceCount;
  // z counts upward, the table depths downward.
  const int o = ObsDepthIndex(-z);

  // patch sizes follow the table spacing near the observation point
  double dr;
  if (firstStep) {
    dr = distances[1] - distances[0];
  } else {
    // Takes the spacing of the table interval that holds the horizontal distance: with 0, 100, 300
    // and r0 = 150, j is 2 and dr is 200.
    const double r0 = std::sqrt(x * x + y * y);
    int j = 1;
    while (j < nd - 1 && !(distances[j] > r0)) ++j;
    dr = distances[j] - distances[j - 1];
  }
  if (!(dr > 0.0)) return 1;  // distances that do not increase: nothing usable
  double dw = dr;
  // Keeps a patch within one depth step vertically: a step of 1000 at a dip of 30 degrees allows
  // 2000 along the width. The dip test avoids dividing by a zero sine for a flat source.
  if (dip > 0.0 && sourceDepthStep > 0.0) dw = std::min(dr, sourceDepthStep / s);
  const double L = al1 + al2, W = aw1 + aw2;
  // At most 15 x 15 patches for the elastic tables, 200 x 200 for the visco-
  // elastic ones: a tiny distance step in a file must not make 10^12 patches.
  const double maxPatches = limitPatches ? 15.0 : 200.0;
  // Clamped while still a double, so a huge ratio is cut before the cast to int. L = 10000 with dr
  // = 3000 gives 3 patches of 3333.
  const int nL = static_cast<int>(std::clamp(std::trunc(L / dr), 1.0, maxPatches));
  const int nW = static_cast<int>(std::clamp(std::trunc(W / dw), 1.0, maxPatches));
  double dL = L / nL, dW = W / nW;
  // A source without length or width counts as 1 in that direction, so its area does not vanish.
  if (!(dL > 0.0)) dL = 1.0;
  if (!(dW > 0.0)) dW = 1.0;
  const double A = dW * dL;
  // P1 and P2 go with twice the azimuth, P3 and P4 with the azimuth itself, P5 with no angle. A
  // vertical source with disl1 alone leaves just P1 = -disl1 * A.
  const double P1 = -s * disl1 * A;
  const double P2 = (-0.5 * s2 * disl2 - 0.75 * s * s * disl3) * A;
  const double P3 = (-c2 * disl2 + 1.5 * s * c * disl3) * A;
  const double P4 = -c * disl1 * A;
  const double P5 = (s2 * disl2 + (1.5 * s * s - 1.0) * disl3) * A;

  // time samples and their weights
  int samples[2] = {it, it + 1};
  // An ft of 0.25 gives weights 0.75 and 0.25. The elastic caller passes 0, so only sample it
  // counts there.
  float weights[2] = {1.0f - ft, ft};
  const bool ascending = nd < 2 || distances[nd - 1] > distances[0];

  int skipped = 0;
  for (int k = 0; k < nW; ++k) {
    const double w = (k + 0.5) * dW;
    // w runs down the dip from the upper edge, so on a dipping source the first row of patches is
    // the shallowest.
    const double eta = aw2 - w;
    const double zs = depth - eta * s;
    // A row above or too far below the tabulated depths is left out whole, so all nL patches count
    // as skipped. With several depths, up to one step below the last is allowed and uses that
    // depth alone, as s1 and s2i are then equal.
    if (zs < sourceDepthMin || zs > sourceDepthMax + sourceDepthStep) {
      skipped += nL;
      continue;
    }
    const double yp = y - eta * c;
    int s1 = 0, s2i = 0;
    double ts = 0.0;
    if (sourceDepthCount > 1 && sourceDepthStep > 0.0) {
      const double f = (zs - sourceDepthMin) / sourceDepthStep;
      s1 = std::min(static_cast<int>(std::floor(f)), sourceDepthCount - 1);
      ts = f - s1;
      s2i = std::min(s1 + 1, sourceDepthCount - 1);
    }
    for (int l = 0; l < nL; ++l) {
      const double xi = -al1 + (l + 0.5) * dL;
      const double xp = x - xi;
      const double r = std::sqrt(xp * xp + yp * yp);
      // theta is measured from the y axis toward x; straight above or below the patch it has no
      // direction and is set to 0.
      const double theta = r > 0.0 ? std::atan2(xp, yp) : 0.0;
      int i;
      if (ascending) {
        // i is the number of distances not above r: for 0, 100, 300, 700 and r = 150 it is 2, so
        // i1 = 1, i2 = 2 and tr = 50 / 200 = 0.25.
        i = static_cast<int>(std::upper_bound(distances.begin(), distances.end(), r) -
                             distances.begin());
      } else {
        i = 0;
        while (i < nd && !(distances[i] > r)) ++i;
      }
      if (i >= nd - 1) {
        ++skipped;
        continue;
      }
      int i1 = 0, i2 = 1;
      double tr = 0.0;
      // Below the first distance i is 0 and tr stays 0, so the first tabulated value is used
      // without extrapolation.
      if (i > 0) {
        i1 = i - 1, i2 = i;
        tr = (r - distances[i1]) / (distances[i2] - distances[i1]);
      }
      const double ct = std::cos(theta), st = std::sin(theta), c2t = std::cos(2.0 * theta),
                   s2t = std::sin(2.0 * theta);
      const double Css = P1 * s2t + P2 * c2t, Sss = P1 * c2t - P2 * s2t;
      const double Cds = P3 * ct + P4 * st, Sds = P3 * st - P4 * ct;
      const double w11 = (1 - tr) * (1 - ts), w21 = tr * (1 - ts), w12 = (1 - tr) * ts,
                   w22 = tr * ts;
      for (int n = 0; n < 2; ++n) {
        const float wt = weights[n];
        // The second test also keeps sample it + 1 from being read past the last one.
        if (wt < 0.001f || samples[n] >= timeCount) continue;
        const size_t e1 = static_cast<size_t>(samples[n]) * nd + i1;
        const size_t e2 = static_cast<size_t>(samples[n]) * nd + i2;
        // Weighs one component over two distances and two source depths, with weights that sum to
        // 1; across observation depths there is no interpolation.
        auto G = [&](int comp) {
          const double* a = Run(comp, o, s1);
          const double* b = Run(comp, o, s2i);
          return w11 * a[e1] + w21 * a[e2] + w12 * b[e1] + w22 * b[e2];
        };
        const double uz = G(0) * Css + G(10) * Cds + G(20) * P5;
        const double ur = G(1) * Css + G(11) * Cds + G(21) * P5;
        const double ut = G(2) * Sss + G(12) * Sds;
        const double ezz = G(3) * Css + G(13) * Cds + G(22) * P5;
        const double err = G(4) * Css + G(14) * Cds + G(23) * P5;
        const double ett = G(5) * Css + G(15) * Cds + G(24) * P5;
        const double ezr = G(6) * Css + G(16) * Cds + G(25) * P5;
        const double ert = G(7) * Sss + G(17) * Sds;
        const double etz = G(8) * Sss + G(18) * Sds;
        // Turns the tensor from radial and tangential to x and y axes. At theta = 90 degrees the
        // radial direction is x, so xx is err and xy is -ert.
        const double xy = 0.5 * s2t * (err - ett) + c2t * ert;
        const double xz = -(st * ezr + ct * etz);
        const double yz = -(ct * ezr - st * etz);
        out[0] += wt * (st * ur + ct * ut);
        out[1] += wt * (ct * ur - st * ut);
        // The vertical direction changes sign here, as it does in xz and yz, since the tables
        // count it the other way from out.
        out[2] -= wt * uz;
        // out[3] to out[11] are a 3 by 3 tensor in row order, so each off-diagonal part is added
        // in two places.
        out[3] += wt * (st * st * err + ct * ct * ett + s2t * ert);
        out[7] += wt * (ct * ct * err + st * st * ett - s2t * ert);
        out[11] += wt * ezz;
        out[4] += wt * xy, out[6] += wt * xy;
        out[5] += wt * xz, out[9] += wt * xz;
        out[8] += wt * yz, out[10] += wt * yz;
      }
    }
  }
  return skipped;
}

// alpha and time are unused: the tables already hold the effect of the medium, and there is one
// static sample.
int QZ_Earth_LayEHS::Dislocation(double /*alpha*/, double x, double y, double z, double /*time*/,
                                 double depth, double dip, double al1, double al2, double aw1,
                                 double aw2, double disl1, double disl2, double disl3,
                                 double* out) {
  std::memset(out, 0, 12 * sizeof(double));
  // Without tables (or with a single distance) nothing can be summed: the
  // whole source is left out, and the caller hears of it.
  const int skipped = HasTables() && distanceCount >= 2
                          ? SumPatches(x, y, z, depth, dip, al1, al2, aw1, aw2, disl1, disl2, disl3,
                                       0, 0.0f, true, false, out)
                          : 1;
  if (skipped > 0) skippedPatchCount.fetch_add(skipped, std::memory_order_relaxed);
  return skipped;
}

// ---- the visco-elastic model's sources --------------------------------------------------------

QZ_Earth_LayViscoEHS::QZ_Earth_LayViscoEHS(double lambda_, double mu_)
    : QZ_Earth_LayEHS(lambda_, mu_) {}

QZ_Earth_LayViscoEHS::~QZ_Earth_LayViscoEHS() = default;

std::string QZ_Earth_LayViscoEHS::Describe(int /*option*/) {
  return platform::StrFormat("LVEHS: Layers=%d [Lamda=%.2GGPa, G=%.2fGPa)\n", layerCount,
                             lambda * 1e-9, mu * 1e-9);
}

int QZ_Earth_LayViscoEHS::PointDislocation(double, double, double, double, double, double, double,
                                           double, double, double, double, double* out) {
  std::memset(out, 0, 12 * sizeof(double));
  unsupportedSourceCount.fetch_add(1, std::memory_order_relaxed);
  return kUnsupportedSource;
}

int QZ_Earth_LayViscoEHS::Dislocation(double /*alpha*/, double x, double y, double z, double time,
                                      double depth, double dip, double al1, double al2, double aw1,
                                      double aw2, double disl1, double disl2, double disl3,
                                      double* out) {
  std::memset(out, 0, 12 * sizeof(double));
  if (!HasTables() || distanceCount < 2) {
    skippedPatchCount.fetch_add(1, std::memory_order_relaxed);
    return 1;
  }
  // The time position in double, kept to the tables before it becomes an
  // index (a tiny span or a huge time gives the last sample).
  const double fd = (timeCount - 1) * time / timeSpan;
  // With 11 samples over a span of 10, time 2.5 gives fd = 2.5, so it = 2 and ft = 0.5. A time
  // before 0 returns 0 with out all zero.
  if (!(fd >= 0.0)) return 0;  // before the source (or an undefined time): nothing yet
  const float f = static_cast<float>(std::min(fd, static_cast<double>(timeCount - 1)));
  int it = static_cast<int>(std::floor(f));
  it = std::min(it, timeCount - 1);
  // On the last sample ft is 0, so later times hold that sample's values.
  float ft = it == timeCount - 1 ? 0.0f : std::clamp(f - static_cast<float>(it), 0.0f, 1.0f);
  // the elastic response of the homogeneous half-space with the medium at the
  // first tabulated observation depth
  OkadaRectangle(obsDepthMedia[0].alpha, x, y, z, depth, dip, al1, al2, aw1, aw2, disl1, disl2,
                 disl3, out);
  // SumPatches adds to out, so it must come after OkadaRectangle has put the elastic part there.
  // The two flags allow up to 200 patches each way and size them by the first distance interval.
  const int skipped = SumPatches(x, y, z, depth, dip, al1, al2, aw1, aw2, disl1, disl2, disl3, it,
                                 ft, false, true, out);
  if (skipped > 0) skippedPatchCount.fetch_add(skipped, std::memory_order_relaxed);
  return skipped;
}
