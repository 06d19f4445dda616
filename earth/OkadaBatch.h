#pragma once
// The homogeneous half-space sources (QZ_Earth_EHS::OkadaRectangle and
// OkadaPoint) for many receivers of one source at once: the form grid callers
// use. The constants of the medium and dip are formed once per call, and the
// receivers run in SIMD lanes of the widest instruction set the processor has
// (SSE2, AVX2 or AVX-512, chosen at run time).
//
// Receiver i lies at (x[i], y[i], z[i]) in the frame the scalar routines take
// (x along strike, y across, z up and negative inside the medium). out receives
// 12 doubles per receiver, out[12 i + k], in the scalar routines' order (ux, uy,
// uz, then the nine derivatives). status, when given, receives per receiver the
// scalar routine's return value (0; the count of edge terms, or 1 at a corner or
// at the point source, where the 12 outputs are zeros). The call returns how many
// receivers had a non-zero status.
//
// Every output lies within 1e-12 x (the largest of that receiver's 12 outputs in
// magnitude) of the scalar routine's. The calls keep no state: separate threads
// may evaluate separate blocks of receivers (OpenMP over blocks of a few hundred).

enum class QZ_OkadaLanes { Auto, Scalar, SSE2, AVX2, AVX512 };

struct QZ_OkadaRectangleSource {
  double alpha = 0;                           // (lambda + mu) / (lambda + 2 mu)
  double depth = 0, dip = 0;                  // dip in radians
  double al1 = 0, al2 = 0, aw1 = 0, aw2 = 0;  // extent along strike and down dip
  double disl1 = 0, disl2 = 0, disl3 = 0;     // strike slip, dip slip, opening
};

struct QZ_OkadaPointSource {
  double alpha = 0;
  double depth = 0, dip = 0;
  double pot1 = 0, pot2 = 0, pot3 = 0, pot4 = 0;  // potencies
};

int QZ_OkadaRectangleBatch(const QZ_OkadaRectangleSource& source, int count, const double* x,
                           const double* y, const double* z, double* out, int* status = nullptr,
                           QZ_OkadaLanes lanes = QZ_OkadaLanes::Auto);

int QZ_OkadaPointBatch(const QZ_OkadaPointSource& source, int count, const double* x,
                       const double* y, const double* z, double* out, int* status = nullptr,
                       QZ_OkadaLanes lanes = QZ_OkadaLanes::Auto);

// Whether this processor runs the given lanes (Auto and Scalar always), the
// widest it runs, and a name for reports.
bool QZ_OkadaLanesAvailable(QZ_OkadaLanes lanes);
QZ_OkadaLanes QZ_OkadaBestLanes();
const char* QZ_OkadaLanesName(QZ_OkadaLanes lanes);
