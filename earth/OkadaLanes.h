// Entry points of the SIMD Okada kernels, one per instruction set. Internal to
// earth/: callers use OkadaBatch.h, which picks the widest set the processor
// has. This header includes nothing, so that the translation units built for a
// wider instruction set pull in no shared inline code.
#pragma once

namespace lv::okada {

// Medium and dip constants, as SetMediumConstants forms them.
struct Medium {
  double alp1, alp2, alp3, alp4, alp5;
  double sd, cd, sdsd, cdcd, sdcd, s2d, c2d;
};

struct Rectangle {
  double depth, al1, al2, aw1, aw2, disl1, disl2, disl3;
};

struct Point {
  double depth, pot1, pot2, pot3, pot4;
};

// out: 12 doubles per receiver; status: what the scalar routine returns for it.
// Both are written for every receiver. Return the count of non-zero statuses.
using RectangleKernel = int (*)(const Medium&, const Rectangle&, int count, const double* x,
                                const double* y, const double* z, double* out, int* status);
using PointKernel = int (*)(const Medium&, const Point&, int count, const double* x,
                            const double* y, const double* z, double* out, int* status);

int RectangleSse2(const Medium&, const Rectangle&, int, const double*, const double*, const double*,
                  double*, int*);
int PointSse2(const Medium&, const Point&, int, const double*, const double*, const double*,
              double*, int*);
int RectangleAvx2(const Medium&, const Rectangle&, int, const double*, const double*, const double*,
                  double*, int*);
int PointAvx2(const Medium&, const Point&, int, const double*, const double*, const double*,
              double*, int*);
int RectangleAvx512(const Medium&, const Rectangle&, int, const double*, const double*,
                    const double*, double*, int*);
int PointAvx512(const Medium&, const Point&, int, const double*, const double*, const double*,
                double*, int*);

}  // namespace lv::okada
