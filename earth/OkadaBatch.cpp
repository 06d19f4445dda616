#include "earth/OkadaBatch.h"

#include "earth/Earth.h"
#include "earth/OkadaLanes.h"

namespace {

lv::okada::Medium mediumOf(double alpha, double dip) {
  QZ_OkadaWork w;
  QZ_Earth_EHS::SetMediumConstants(w, alpha, dip);
  return {w.alp1, w.alp2, w.alp3, w.alp4, w.alp5, w.sd, w.cd, w.sdsd, w.cdcd, w.sdcd, w.s2d, w.c2d};
}

QZ_OkadaLanes detectLanes() {
  __builtin_cpu_init();
  // The AVX2 build of the maths library uses fused multiply-adds.
  if (__builtin_cpu_supports("avx512f")) return QZ_OkadaLanes::AVX512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return QZ_OkadaLanes::AVX2;
  return QZ_OkadaLanes::SSE2;
}

// Auto, or lanes the processor lacks, become the widest it has.
QZ_OkadaLanes resolve(QZ_OkadaLanes lanes) {
  if (lanes == QZ_OkadaLanes::Scalar) return lanes;
  if (lanes == QZ_OkadaLanes::Auto || !QZ_OkadaLanesAvailable(lanes)) return QZ_OkadaBestLanes();
  return lanes;
}

}  // namespace

QZ_OkadaLanes QZ_OkadaBestLanes() {
  static const QZ_OkadaLanes best = detectLanes();
  return best;
}

bool QZ_OkadaLanesAvailable(QZ_OkadaLanes lanes) {
  const QZ_OkadaLanes best = QZ_OkadaBestLanes();
  switch (lanes) {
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
      flagged += code != 0;
    }
    return flagged;
  }
  const lv::okada::Medium m = mediumOf(s.alpha, s.dip);
  const lv::okada::Rectangle r{s.depth, s.al1, s.al2, s.aw1, s.aw2, s.disl1, s.disl2, s.disl3};
  lv::okada::RectangleKernel kernel = lv::okada::RectangleSse2;
  if (use == QZ_OkadaLanes::AVX512) kernel = lv::okada::RectangleAvx512;
  if (use == QZ_OkadaLanes::AVX2) kernel = lv::okada::RectangleAvx2;
  return kernel(m, r, count, x, y, z, out, status);
}

int QZ_OkadaPointBatch(const QZ_OkadaPointSource& s, int count, const double* x, const double* y,
                       const double* z, double* out, int* status, QZ_OkadaLanes lanes) {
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
  const lv::okada::Medium m = mediumOf(s.alpha, s.dip);
  const lv::okada::Point p{s.depth, s.pot1, s.pot2, s.pot3, s.pot4};
  lv::okada::PointKernel kernel = lv::okada::PointSse2;
  if (use == QZ_OkadaLanes::AVX512) kernel = lv::okada::PointAvx512;
  if (use == QZ_OkadaLanes::AVX2) kernel = lv::okada::PointAvx2;
  return kernel(m, p, count, x, y, z, out, status);
}
