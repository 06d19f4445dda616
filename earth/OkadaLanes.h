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

// A pair of kernels of one instruction set.
struct Kernels {
  RectangleKernel rectangle;
  PointKernel point;
};

// Whether `wide` gives what `reference` gives on a fixed patch (a few hundred
// receivers around a dipping rectangle of all three slips and around a point
// source): the same statuses, and every output within 1e-12 x the receiver's
// largest output of the reference's. When not, says so in one log line that
// names `name`.
bool KernelsAgree(const Kernels& wide, const Kernels& reference, const char* name);

// The dispatcher's choice on a processor with (or without) AVX-512 and with
// (or without) AVX2 and FMA: AVX-512 only once its kernels `avx512` agree with
// the AVX2 ones there (few machines of ours have run them), else AVX2, else
// SSE2. As an int of QZ_OkadaLanes, which this header does not include.
int PickLanes(bool hasAvx512, bool hasAvx2Fma, const Kernels& avx512);

}  // namespace lv::okada
