// FFTW plans behind the FFT families, made once per shape, direction, precision
// and data alignment, and shared by every thread (planning is serialised, the
// transforms themselves run concurrently). Complex data are interleaved pairs;
// `sign` is FFTW's: -1 for exp(-i...), +1 for exp(+i...). Nothing scales.
// Each returns false, having done nothing, when no plan could be made (memory
// exhausted, or a null work area passed on).
#pragma once

#include <cstddef>

namespace lv::fftw {

// In place, n complex values.
bool Complex(double* data, int n, int sign);
bool Complex(float* data, int n, int sign);
// In place, row-major multi-dimensional complex array.
bool ComplexN(double* data, const int* sizes, int ndim, int sign);

// n reals in, n/2 + 1 complex values out (exp(-i...)); `in` is left as it was.
bool RealToHalf(const double* in, double* out, int n);
bool RealToHalf(const float* in, float* out, int n);
// n/2 + 1 complex values in (destroyed), n reals out: sum over the Hermitian
// extension with exp(+i...).
bool HalfToReal(double* in, double* out, int n);
bool HalfToReal(float* in, float* out, int n);

// Row-major n1 x n2 reals to n1 x (n2/2 + 1) complex values, and back (the
// inverse destroys its input).
bool RealToHalf2D(const double* in, double* out, int n1, int n2);
// RealToHalf2D whose result is handed over a band of columns at a time, as
// each band's column transforms end, while it is in the cache: take(context,
// c0, c1, values, pitch) gets columns c0..c1-1, column c0 + t of row r at
// values + 2 (r pitch + t). The bands are taken on the transform's threads,
// each once; `out` is a work area whose contents are then undefined.
bool RealToHalf2DTaken(const double* in, double* out, int n1, int n2,
                       void (*take)(void* context, int c0, int c1, const double* values,
                                    std::size_t pitch),
                       void* context);
bool HalfToReal2D(double* in, double* out, int n1, int n2);
// The inverse in place: n1 x (n2/2 + 1) complex values in, n1 rows of n2
// reals out, row r starting at value 2 r (n2/2 + 1) (the rest of each row is
// left undefined).
bool HalfToReal2DInPlace(double* data, int n1, int n2);

// Reads the stored wisdom the planner reads before its first plan again (for
// a caller that made FFTW forget its wisdom); plans already made stay.
void ReadStoredWisdom();

// Per-thread work area of at least `count` values, aligned for SIMD; valid until
// the next call for the same type on the same thread.
double* Scratch(std::size_t count);
float* ScratchF(std::size_t count);
// A second area, for transforms that need input and output apart.
double* Scratch2(std::size_t count);

}  // namespace lv::fftw
