#pragma once
// Numerical utilities shared by the whole system: one-digit rounding for axis
// ends, compact number and angle texts, time-unit conversions, byte order,
// row-pointer tables, sorting and indexing, a portable uniform generator and
// Gaussian noise, curve colours, resampling, and the cumulative magnitude
// distributions of the nonextensive model.
//
// QZ_Math is a namespace: linear algebra and interpolation add their own
// functions to it in their own headers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace QZ_Math {

// ---------------------------------------------------------------------------
// A number from outside (a file, a command) as an index or a count: truncated
// toward zero like a cast, but NaN gives `fallback` and values beyond the
// type's range give its nearest end, where a plain cast is undefined.
inline int SaturatedInt(double v, int fallback = 0) {
  if (v != v) return fallback;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}
inline std::int64_t SaturatedInt64(double v, std::int64_t fallback = 0) {
  if (v != v) return fallback;
  if (v >= 9.2233720368547748e18) return INT64_MAX;
  if (v <= -9.2233720368547748e18) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

// ---------------------------------------------------------------------------
// One significant digit, for axis ends. The multiples are formed by repeated
// addition (subtraction) in the argument's precision.
double CeilOneDigit(double x);
float CeilOneDigitF(float x);
double FloorOneDigit(double x);
float FloorOneDigitF(float x);

// ---------------------------------------------------------------------------
// Texts. The buffers hold at least 64 characters; the count written is returned.
int FormatInt(int value, char* buffer);
int FormatShortNumber(double x, char* buffer);
std::string NumberText(double x);
// Styles: 11 longitude short, 12 latitude short, 1 longitude, 2 latitude,
// anything else signed degrees "%4d:%2d:%7.4f".
int FormatDegrees(double degrees, char* buffer, int style);

// ---------------------------------------------------------------------------
// Time units: a year is 3.15576e7 s (365.25 days).
void YearsToYdms(double years, int* y, int* d, int* m, float* s);
double YdmsToSeconds(int y, int d, int m, double s);
double YdmsToYears(int y, int d, int m, double s);
void SecondsToYdms(double seconds, int* y, int* d, int* m, float* s);

// ---------------------------------------------------------------------------
// Bytes of big-endian data.
void SwapBytes16(void* value);  // 2 bytes in place
void ReverseBytes16(void* value);
void SwapBytes32(void* value);  // 4 bytes in place
void ReverseBytes32(void* value);
std::int16_t BcdToInt16(std::int16_t bcd);  // four BCD digits, lowest nibble the units
// False (output unchanged) when the bytes are not all there.
bool ReadInt16BigEndian(std::FILE* f, std::int16_t* value);
bool ReadInt32BigEndian(std::FILE* f, std::int32_t* value);

// ---------------------------------------------------------------------------
// Row-pointer tables over one zeroed contiguous block: t[i] (2-D) or t[i][j]
// (3-D) points into the block in row order, t[0] / t[0][0] at its start.
// Null when a dimension is not positive or memory cannot be had (nothing is
// left allocated). Elements must be plain data.
struct Record12 {
  float v[3];
};
struct Record16 {
  double re, im;
};
struct Record24 {
  double v[3];
};

template <class T>
T** Alloc2D(int rows, int cols) {
  if (rows <= 0 || cols <= 0) return nullptr;
  const std::size_t r = static_cast<std::size_t>(rows), c = static_cast<std::size_t>(cols);
  if (c > SIZE_MAX / sizeof(T) / r) return nullptr;
  T** t = static_cast<T**>(std::calloc(r, sizeof(T*)));
  if (!t) return nullptr;
  T* block = static_cast<T*>(std::calloc(r * c, sizeof(T)));
  if (!block) {
    std::free(t);
    return nullptr;
  }
  for (std::size_t i = 0; i < r; ++i) t[i] = block + i * c;
  return t;
}

template <class T>
T*** Alloc3D(int n1, int n2, int n3) {
  if (n1 <= 0 || n2 <= 0 || n3 <= 0) return nullptr;
  const std::size_t a = static_cast<std::size_t>(n1), b = static_cast<std::size_t>(n2),
                    c = static_cast<std::size_t>(n3);
  if (b > SIZE_MAX / a || c > SIZE_MAX / sizeof(T) / (a * b)) return nullptr;
  T*** t = static_cast<T***>(std::calloc(a, sizeof(T**)));
  if (!t) return nullptr;
  T* block = static_cast<T*>(std::calloc(a * b * c, sizeof(T)));
  if (!block) {
    std::free(t);
    return nullptr;
  }
  for (std::size_t i = 0; i < a; ++i) {
    t[i] = static_cast<T**>(std::calloc(b, sizeof(T*)));
    if (!t[i]) {
      for (std::size_t k = 0; k < i; ++k) std::free(t[k]);
      std::free(t);
      std::free(block);
      return nullptr;
    }
    for (std::size_t j = 0; j < b; ++j) t[i][j] = block + (i * b + j) * c;
  }
  return t;
}

template <class T>
void Free2D(T** t) {
  if (!t) return;
  std::free(t[0]);
  std::free(t);
}

template <class T>
void Free3D(T*** t, int n1) {
  if (!t) return;
  if (n1 > 0 && t[0]) std::free(t[0][0]);
  for (int i = 0; i < n1; ++i) std::free(t[i]);
  std::free(t);
}

unsigned char** Alloc2DByte(int rows, int cols);
std::int16_t** Alloc2DShort(int rows, int cols);
float** Alloc2DFloat(int rows, int cols);
double** Alloc2DDouble(int rows, int cols);
Record12** Alloc2DRecord12(int rows, int cols);
Record16** Alloc2DRecord16(int rows, int cols);
std::int16_t*** Alloc3DShort(int n1, int n2, int n3);
std::int16_t*** Alloc3DShortChecked(int n1, int n2, int n3);
float*** Alloc3DFloat(int n1, int n2, int n3);
double*** Alloc3DDouble(int n1, int n2, int n3);
Record24*** Alloc3DRecord24(int n1, int n2, int n3);
// n1 tables of n2 character blocks of n3 bytes; freed with Free3D(t, n1).
char*** matrix3_char(int n1, int n2, int n3);
// n1 pointers, each to a 3-D table n2 x n3 x n4; freed with Free4D(t, n1, n2).
std::int16_t**** Alloc4DShort(int n1, int n2, int n3, int n4);
void Free4D(std::int16_t**** t, int n1, int n2);

// ---------------------------------------------------------------------------
// Copies and small array functions.
void Copy2D(double** src, double** dst, int rows, int cols);
void Copy3D(double*** src, double*** dst, int n1, int n2, int n3);
void Normalize01(double* y, int* n, double a, double b, int invert);
// A new zeroed array (std::malloc family; the caller frees it with std::free)
// holding src[start .. start + count - 1] where those lie inside 0 .. n - 1.
double* CopyWindow(const double* src, int n, int start, int count);
// n centres to n + 1 edges in place (p holds n + 1 values); returns n + 1
// (n itself, nothing changed, when n < 2).
int CentersToEdges(float* p, int n);
// n samples to m; y holds the larger of n and m.
void ResampleInPlace(float* y, int n, int m);
void Resample(const float* src, float* dst, int n, int m);
// Black, blue, green, red, cyan, yellow, magenta, as 0x00BBGGRR.
std::uint32_t CurveColor(int i);
void RemoveMeanD(double* values, int n);

// ---------------------------------------------------------------------------
// Sorting and indexing; arrays are 0-based.
void Indexx(int n, const float* a, int* idx);
void IndexxInt(int n, const int* a, int* idx);
void HeapSortShortPair(int n, std::int16_t* a, std::uint16_t* b);
// Quicksorts, ascending, b moved along with a. They always finish the sort.
void QuickSortFloatIndex(int n, float* a, int* b);
void QuickSortIntIndex(int n, int* a, int* b);
void QuickSortDoubleIndex(int n, double* a, int* b);
void QuickSortDouble(int n, double* a);
void QuickSortFloat(int n, float* a);
void SortInt(int n, int* a);
// Tests shrink the pending-range stack of the quicksorts (0 restores 50)
// to reach the path that finishes a range by heapsort.
void SetQuickSortStackLimitForTests(int numbers);
// Position of value in ascending a, or -1.
int FindSortedInt(int n, const int* a, int value);
// Sorts a in place; the middle value, or the mean of the two middle values.
double Median(double* a, int n);
float MedianFloat(float* a, int n);

// ---------------------------------------------------------------------------
// Random numbers.
// Uniform in [0, 1): one stream for the program; a negative *seed (or the
// first call) starts it again, after which *seed reads 1.
float SubtractiveRandom(int* seed);
// Normal deviates * sigma + mean from the program's 15-bit generator
// (platform::Rand15Seed starts it).
void GaussianNoise(double* y, int n, double sigma, double mean);

// ---------------------------------------------------------------------------
// log10 of the fraction of events above magnitude m, nonextensive model
// (a = 10^logA, q the entropic index): fragment energy ~ size, and ~ size^3.
float NonextensiveLogNR(float logA, float q, float m);
float NonextensiveLogNR3(float logA, float q, float m);

}  // namespace QZ_Math
