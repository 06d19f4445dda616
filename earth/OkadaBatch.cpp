/*
 * Evaluates one rectangle or point source at many receivers, either through the scalar routines or
 * through SIMD kernels picked at run time. A batch call first resolves the requested lanes, then
 * loops over the scalar routine or forms the medium's constants once and hands the whole array to
 * one kernel. The first query for the widest lanes inspects the processor and, where AVX-512 is
 * reported alongside AVX2 and FMA, runs its kernels against the AVX2 ones before accepting them.
 * That answer is kept for the life of the process and is the one state the calls share.
 */
#include "earth/OkadaBatch.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "earth/Earth.h"
#include "earth/OkadaLanes.h"
#include "platform/Log.h"

namespace {

// The work struct is local, so concurrent calls share nothing. The returned values are matched to
// Medium's fields by position, so their order must follow its declaration.
lv::okada::Medium mediumOf(double alpha, double dip) {
  QZ_OkadaWork w;
  QZ_Earth_EHS::SetMediumConstants(w, alpha, dip);
  return {w.alp1, w.alp2, w.alp3, w.alp4, w.alp5, w.sd, w.cd, w.sdsd, w.cdcd, w.sdcd, w.s2d, w.c2d};
}

QZ_OkadaLanes detectLanes() {
  // Fills the processor data that the queries below read, so it has to come first if this runs
  // before the runtime's own constructors.
  __builtin_cpu_init();
  // The AVX2 build of the maths library uses fused multiply-adds.
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return static_cast<QZ_OkadaLanes>(
      lv::okada::PickLanes(__builtin_cpu_supports("avx512f"), avx2,
                           {lv::okada::RectangleAvx512, lv::okada::PointAvx512}));
}

// The receivers of the check: a 16 x 16 grid over the surface and down to
// twice the source's depth around it, off its edges.
void checkReceivers(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z) {
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) {
      x.push_back(-12.0 + 1.6 * i + 0.13);
      y.push_back(-12.0 + 1.6 * j + 0.07);
      // Each row of 16 visits all 16 depths from 0 to -13.5, and the factor 3 shifts the sequence
      // between rows: i = 2, j = 5 gives 17 % 16 = 1, so z = -0.9.
      z.push_back(-0.9 * ((i + 3 * j) % 16));
    }
}

// The first receiver whose status or outputs differ beyond the tolerance, or -1.
int firstDifference(const std::vector<double>& a, const std::vector<int>& sa,
                    const std::vector<double>& b, const std::vector<int>& sb) {
  const int n = static_cast<int>(sa.size());
  for (int i = 0; i < n; ++i) {
    double scale = 0;
    // The scale comes from b alone, so the reference goes second. If its 12 outputs are all zero,
    // the tolerance is zero too and a must match exactly.
    for (int k = 0; k < 12; ++k) scale = std::max(scale, std::fabs(b[12L * i + k]));
    bool same = sa[i] == sb[i];
    // A NaN on either side makes the comparison false and so counts as a difference, even when
    // both sides have one.
    for (int k = 0; k < 12; ++k)
      same = same && std::fabs(a[12L * i + k] - b[12L * i + k]) <= 1e-12 * scale;
    if (!same) return i;
  }
  return -1;
}

// Auto, or lanes the processor lacks, become the widest it has.
QZ_OkadaLanes resolve(QZ_OkadaLanes lanes) {
  if (lanes == QZ_OkadaLanes::Scalar) return lanes;
  // Auto needs its own test because QZ_OkadaLanesAvailable reports true for it.
  if (lanes == QZ_OkadaLanes::Auto || !QZ_OkadaLanesAvailable(lanes)) return QZ_OkadaBestLanes();
  return lanes;
}

}  // namespace

namespace lv::okada {

// Runs both kernel sets directly rather than through the batch functions, which would re-enter the
// static initialisation in QZ_OkadaBestLanes that leads here.
bool KernelsAgree(const Kernels& wide, const Kernels& reference, const char* name) {
  std::vector<double> x, y, z;
  checkReceivers(x, y, z);
  const int n = static_cast<int>(x.size());
  std::vector<double> a(12L * n), b(12L * n);
  std::vector<int> sa(n), sb(n);
  QZ_OkadaRectangleSource r;
  r.alpha = 2.0 / 3.0, r.depth = 6.0, r.dip = 1.1, r.al1 = 3.0, r.al2 = 5.0, r.aw1 = 2.0,
  r.aw2 = 4.0, r.disl1 = 0.7, r.disl2 = -0.4, r.disl3 = 0.2;
  const Medium mr = mediumOf(r.alpha, r.dip);
  const Rectangle rs{r.depth, r.al1, r.al2, r.aw1, r.aw2, r.disl1, r.disl2, r.disl3};
  wide.rectangle(mr, rs, n, x.data(), y.data(), z.data(), a.data(), sa.data());
  reference.rectangle(mr, rs, n, x.data(), y.data(), z.data(), b.data(), sb.data());
  int bad = firstDifference(a, sa, b, sb);
  const char* what = "rectangle";
  // The point check reuses the same buffers, and runs only after the rectangles agree so that bad
  // and what still describe the first failure.
  if (bad < 0) {
    const Medium mp = mediumOf(0.6, 0.5);
    const Point ps{6.0, 1.0, -0.5, 0.25, 0.125};
    wide.point(mp, ps, n, x.data(), y.data(), z.data(), a.data(), sa.data());
    reference.point(mp, ps, n, x.data(), y.data(), z.data(), b.data(), sb.data());
    bad = firstDifference(a, sa, b, sb);
    what = "point source";
  }
  if (bad < 0) return true;
  platform::Log(platform::LogLevel::Warning,
                "Okada: the %s kernels differ from the AVX2 ones (%s, receiver %d); AVX2 is used",
                name, what, bad);
  return false;
}

int PickLanes(bool hasAvx512, bool hasAvx2Fma, const Kernels& avx512) {
  // Without AVX2 and FMA, AVX-512 is not considered either, since the reference kernels of the
  // comparison could not run.
  if (!hasAvx2Fma) return static_cast<int>(QZ_OkadaLanes::SSE2);
  // The flag is tested first so that AVX-512 instructions are never executed on a processor
  // without them.
  if (hasAvx512 && KernelsAgree(avx512, {RectangleAvx2, PointAvx2}, "AVX-512"))
    return static_cast<int>(QZ_OkadaLanes::AVX512);
  return static_cast<int>(QZ_OkadaLanes::AVX2);
}

}  // namespace lv::okada

QZ_OkadaLanes QZ_OkadaBestLanes() {
  // Detection and the kernel comparison run once, on the first call; C++ makes other threads wait
  // for that initialisation to finish.
  static const QZ_OkadaLanes best = detectLanes();
  return best;
}

bool QZ_OkadaLanesAvailable(QZ_OkadaLanes lanes) {
  const QZ_OkadaLanes best = QZ_OkadaBestLanes();
  switch (lanes) {
    // Compares with the accepted lanes, not the raw processor flag, so AVX-512 that failed the
    // comparison counts as unavailable and a request for it ends up on AVX2.
    case QZ_OkadaLanes::AVX512: return best == QZ_OkadaLanes::AVX512;
    case QZ_OkadaLanes::AVX2: return best == QZ_OkadaLanes::AVX512 || best == QZ_OkadaLanes::AVX2;
    default: return true;
  }
}

const char* QZ_OkadaLanesName(QZ_OkadaLanes lanes) {
  switch (lanes) {
    case QZ_OkadaLanes::Auto: return "auto";
    case QZ_OkadaLanes::Scalar: return "scalar";
    case QZ_OkadaLanes::SSE2: return "SSE2";
    case QZ_OkadaLanes::AVX2: return "AVX2";
    case QZ_OkadaLanes::AVX512: return "AVX-512";
  }
  // Reached only by a value outside the enumerators, such as one cast from an int.
  return "?";
}

int QZ_OkadaRectangleBatch(const QZ_OkadaRectangleSource& s, int count, const double* x,
                           const double* y, const double* z, double* out, int* status,
                           QZ_OkadaLanes lanes) {
  if (count <= 0) return 0;
  const QZ_OkadaLanes use = resolve(lanes);
  if (use == QZ_OkadaLanes::Scalar) {
    int flagged = 0;
    for (int i = 0; i < count; ++i) {
      const int code =
          QZ_Earth_EHS::OkadaRectangle(s.alpha, x[i], y[i], z[i], s.depth, s.dip, s.al1, s.al2,
                                       s.aw1, s.aw2, s.disl1, s.disl2, s.disl3, out + 12L * i);
      if (status) status[i] = code;
      // Counts receivers, not the sum of their codes: codes 0, 2, 1 give 2.
      flagged += code != 0;
    }
    return flagged;
  }
  const lv::okada::Medium m = mediumOf(s.alpha, s.dip);
  const lv::okada::Rectangle r{s.depth, s.al1, s.al2, s.aw1, s.aw2, s.disl1, s.disl2, s.disl3};
  // Past the scalar branch, resolve leaves only SSE2, AVX2 or AVX512, so the starting value stands
  // for SSE2.
  lv::okada::RectangleKernel kernel = lv::okada::RectangleSse2;
  if (use == QZ_OkadaLanes::AVX512) kernel = lv::okada::RectangleAvx512;
  if (use == QZ_OkadaLanes::AVX2) kernel = lv::okada::RectangleAvx2;
  return kernel(m, r, count, x, y, z, out, status);
}

int QZ_OkadaPointBatch(const QZ_OkadaPointSource& s, int count, const double* x, const double* y,
                       const double* z, double* out, int* status, QZ_OkadaLanes lanes) {
  // An empty or negative count returns before lanes are resolved, leaving out and status
  // untouched.
  if (count <= 0) return 0;
  const QZ_OkadaLanes use = resolve(lanes);
  if (use == QZ_OkadaLanes::Scalar) {
    int flagged = 0;
    for (int i = 0; i < count; ++i) {
      const int code = QZ_Earth_EHS::OkadaPoint(s.alpha, x[i], y[i], z[i], s.depth, s.dip, s.pot1,
                                                s.pot2, s.pot3, s.pot4, out + 12L * i);
      if (status) status[i] = code;
      flagged += code != 0;
    }
    return flagged;
  }
  // Alpha and dip are the same for every receiver, so one set of constants serves the whole batch.
  const lv::okada::Medium m = mediumOf(s.alpha, s.dip);
  const lv::okada::Point p{s.depth, s.pot1, s.pot2, s.pot3, s.pot4};
  lv::okada::PointKernel kernel = lv::okada::PointSse2;
  if (use == QZ_OkadaLanes::AVX512) kernel = lv::okada::PointAvx512;
  if (use == QZ_OkadaLanes::AVX2) kernel = lv::okada::PointAvx2;
  return kernel(m, p, count, x, y, z, out, status);
}
