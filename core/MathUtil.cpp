/*
 * Collects numeric helpers: rounding to one digit, number and angle text, time splitting, table
 * allocation, resampling, sorting, searching and random numbers. Most functions stand alone, while
 * the sorts are thin entries to shared templates and the medians sort the caller's array through
 * them. Two pieces of state here outlive a call: the quicksort stack limit and the table of the
 * subtractive generator, which must be seeded before it yields numbers and seeds itself on first
 * use.
 */
#include "core/MathUtil.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/CLocale.h"
#include "platform/Portable.h"

namespace QZ_Math {

// ---------------------------------------------------------------------------
namespace {

// Declared ahead because rounding up and rounding down call each other for negative input.
template <class T>
T MuCeilOne(T x);
template <class T>
T MuFloorOne(T x);

// The power of ten at or below x, for example 100 for 350. x must be positive for the logarithm.
template <class T>
T MuDecade(T x) {
  return static_cast<T>(std::pow(static_cast<T>(10), std::floor(std::log10(x))));
}

// Climbs in steps of the leading decade until x is reached: 350 goes 100, 200, 300, 400. A
// negative value is mirrored and rounded the other way, so -350 gives -300. Nine steps are enough,
// since they end at ten times the decade.
template <class T>
T MuCeilOne(T x) {
  // Values this small count as zero, which also keeps zero away from the logarithm.
  if (std::fabs(x) <= static_cast<T>(1e-25)) return 0;
  if (x < 0) return -MuFloorOne(-x);
  const T c = MuDecade(x);
  T v = c;
  for (int k = 1; k < 10 && v < x; ++k) v += c;
  return v;
}

template <class T>
T MuFloorOne(T x) {
  if (std::fabs(x) <= static_cast<T>(1e-25)) return 0;
  if (x < 0) return -MuCeilOne(-x);
  T c = MuDecade(x);
  if (c > x) c /= 10;  // log10 rounded up just below a power of ten
  // Starts one decade up and steps down until x is no longer exceeded: 350 goes from 1000 down to
  // 300.
  T v = 10 * c;
  for (int k = 10; k > 1 && v > x; --k) v -= c;
  return v;
}

}  // namespace

double CeilOneDigit(double x) { return MuCeilOne(x); }
float CeilOneDigitF(float x) { return MuCeilOne(x); }
double FloorOneDigit(double x) { return MuFloorOne(x); }
float FloorOneDigitF(float x) { return MuFloorOne(x); }

// ---------------------------------------------------------------------------
int FormatInt(int value, char* buffer) { return std::sprintf(buffer, "%d", value); }

// Picks a format by size and returns the text length. The buffer's size is not passed in, so the
// caller must supply enough room for the longest form.
int FormatShortNumber(double x, char* buffer) {
  // Lives until the function returns and so spans each sprintf below.
  platform::CNumericScope cLocale;
  const double r = std::floor(x + 0.5);
  // Tiny rounding errors are dropped here, so 2.99999999999 prints as 3.
  if (std::fabs(x - r) < 1e-10) {
    // whole numbers beyond the int range keep their digits instead of overflowing
    if (std::fabs(r) > 2147483647.0) return std::sprintf(buffer, "%.0f", r);
    return std::sprintf(buffer, "%d", static_cast<int>(r));
  }
  // A precision of zero counts as one significant digit with this format: 12345.6 becomes 1e+04.
  if (std::fabs(x) >= 10000 || std::fabs(x) < 0.01) return std::sprintf(buffer, "%.g", x);
  if (std::fabs(x) > 100) {
    // Only zeros are stripped, so the decimal point stays: 250.04 is printed as 250.0 and returned
    // as 250. with length 4.
    int n = std::sprintf(buffer, "%.1f", x);
    while (n > 1 && buffer[n - 1] == '0') buffer[--n] = '\0';
    return n;
  }
  return std::sprintf(buffer, "%f", x);
}

std::string NumberText(double x) {
  char buf[64];
  const double a = std::fabs(x);
  if (a > 100000 || a < 0.00001)
    platform::SPrintC(buf, sizeof buf, "%.4g", x);  // two-digit exponents
  else
    platform::SPrintC(buf, sizeof buf, "%f", x);
  const int len = static_cast<int>(std::strlen(buf));
  for (int i = 0; i < len && (buf[i] == '0' || buf[i] == ' '); ++i) buf[i] = ' ';
  // Zeros may go only after a decimal point and never from an exponent, or 1e+10 would turn into
  // 1e+1.
  if (len > 0 && std::strchr(buf + 1, '.') && !std::strchr(buf, 'e'))
    for (int i = len - 1; i >= 0 && (buf[i] == '0' || buf[i] == ' '); --i) buf[i] = ' ';
  std::string s(buf);
  std::size_t b = s.find_first_not_of(' ');
  // Zero is the case where each character was blanked.
  if (b == std::string::npos) return "0";
  std::size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Splits the absolute value into degrees, minutes and seconds and puts the sign into a compass
// letter. Styles 1 and 11 are longitudes, 2 and 12 latitudes, and other styles print no letter.
// 12.5 in style 11 gives E, then 12 in three places, then :30.
int FormatDegrees(double x, char* buffer, int style) {
  const double ax = std::fabs(x);
  int d = static_cast<int>(std::floor(ax));
  int m = static_cast<int>(std::floor((ax - d) * 60.0));
  float s = static_cast<float>(((ax - d) * 60.0 - m) * 60.0);
  // Seconds this close to 60 carry into the minutes and, if needed, the degrees: 10.9999999
  // becomes 11 degrees exactly.
  if (s > 59.99f) {
    s = 0;
    ++m;
    if (m == 60) {
      m = 0;
      ++d;
    }
  }
  platform::CNumericScope cLocale;
  const bool lon = (style == 11 || style == 1);
  const char c = lon ? (x < 0 ? 'W' : 'E') : (x < 0 ? 'S' : 'N');
  switch (style) {
    case 11:
      // The short styles leave out seconds below 1, and then the minutes too when they are 0.
      if (static_cast<int>(s) > 0) return std::sprintf(buffer, "%c%3d:%2d:%2.0f", c, d, m, s);
      if (m > 0) return std::sprintf(buffer, "%c%3d:%2d", c, d, m);
      return std::sprintf(buffer, "%c%3d", c, d);
    case 12:
      if (static_cast<int>(s) > 0) return std::sprintf(buffer, "%c%2d:%2d:%2.0f", c, d, m, s);
      if (m > 0) return std::sprintf(buffer, "%c%2d:%2d", c, d, m);
      return std::sprintf(buffer, "%c%2d", c, d);
    case 1: return std::sprintf(buffer, "%c%3d:%2d:%7.4f", c, d, m, s);
    case 2: return std::sprintf(buffer, "%c%2d:%2d:%7.4f", c, d, m, s);
    default: return std::sprintf(buffer, "%4d:%2d:%7.4f", x < 0 ? -d : d, m, s);
  }
}

// ---------------------------------------------------------------------------
namespace {
// 365.25 days of 86400 seconds, matching the day count used in YearsToYdms.
constexpr double kMuYear = 3.15576e7;
}

// Cuts toward zero at each step, so a negative input gives negative parts: 1.5 years is 1 year,
// 182 days, 900 minutes, and -1.5 is the same with minus signs. There is no hour field, so minutes
// count through the whole day. Null outputs are skipped.
void YearsToYdms(double years, int* y, int* d, int* m, float* s) {
  const int yy = static_cast<int>(years);
  const double days = (years - yy) * 365.25;
  const int dd = static_cast<int>(days + 1e-30);
  const double minutes = (days - dd) * 1440.0;
  const int mm = static_cast<int>(minutes + 1e-30);
  if (y) *y = yy;
  if (d) *d = dd;
  if (m) *m = mm;
  if (s) *s = static_cast<float>((minutes - mm) * 60.0);
}

double YdmsToSeconds(int y, int d, int m, double s) {
  return y * kMuYear + d * 86400.0 + m * 60.0 + s;
}
double YdmsToYears(int y, int d, int m, double s) { return YdmsToSeconds(y, d, m, s) / kMuYear; }

// Rounds the year down instead of toward zero, so the remaining parts do not go negative: -60
// seconds is year -1, day 365, minute 359, second 0. This differs from YearsToYdms for negative
// times.
void SecondsToYdms(double seconds, int* y, int* d, int* m, float* s) {
  const double yy = std::floor(seconds / kMuYear);
  double rest = seconds - yy * kMuYear;
  const double dd = std::floor(rest / 86400.0);
  rest -= dd * 86400.0;
  const double mm = std::floor(rest / 60.0);
  rest -= mm * 60.0;
  if (y) *y = static_cast<int>(yy);
  if (d) *d = static_cast<int>(dd);
  if (m) *m = static_cast<int>(mm);
  if (s) *s = static_cast<float>(rest);
}

// ---------------------------------------------------------------------------
void SwapBytes16(void* value) { platform::SwapBytes16(value); }
// Runs the same call as SwapBytes16; the two names are interchangeable, as are the 32-bit pair.
void ReverseBytes16(void* value) { platform::SwapBytes16(value); }
void SwapBytes32(void* value) { platform::SwapBytes32(value); }
void ReverseBytes32(void* value) { platform::SwapBytes32(value); }

// Reads each group of four bits as one decimal digit, lowest first: 0x1234 gives 1234. Groups
// above 9 are not rejected, so 0x000F gives 15.
std::int16_t BcdToInt16(std::int16_t bcd) {
  // Goes through the unsigned type so that a set top bit is not extended as a sign; 0x9999 gives
  // 9999.
  const unsigned v = static_cast<std::uint16_t>(bcd);
  int r = 0, scale = 1;
  for (int k = 0; k < 4; ++k, scale *= 10) r += static_cast<int>((v >> (4 * k)) & 0xF) * scale;
  return static_cast<std::int16_t>(r);
}

bool ReadInt16BigEndian(std::FILE* f, std::int16_t* value) { return platform::ReadI16BE(f, value); }
bool ReadInt32BigEndian(std::FILE* f, std::int32_t* value) { return platform::ReadI32BE(f, value); }

// ---------------------------------------------------------------------------
unsigned char** Alloc2DByte(int rows, int cols) { return Alloc2D<unsigned char>(rows, cols); }
std::int16_t** Alloc2DShort(int rows, int cols) { return Alloc2D<std::int16_t>(rows, cols); }
float** Alloc2DFloat(int rows, int cols) { return Alloc2D<float>(rows, cols); }
double** Alloc2DDouble(int rows, int cols) { return Alloc2D<double>(rows, cols); }
Record12** Alloc2DRecord12(int rows, int cols) { return Alloc2D<Record12>(rows, cols); }
Record16** Alloc2DRecord16(int rows, int cols) { return Alloc2D<Record16>(rows, cols); }
std::int16_t*** Alloc3DShort(int n1, int n2, int n3) { return Alloc3D<std::int16_t>(n1, n2, n3); }
std::int16_t*** Alloc3DShortChecked(int n1, int n2, int n3) {
  return Alloc3D<std::int16_t>(n1, n2, n3);
}
float*** Alloc3DFloat(int n1, int n2, int n3) { return Alloc3D<float>(n1, n2, n3); }
double*** Alloc3DDouble(int n1, int n2, int n3) { return Alloc3D<double>(n1, n2, n3); }
Record24*** Alloc3DRecord24(int n1, int n2, int n3) { return Alloc3D<Record24>(n1, n2, n3); }
char*** matrix3_char(int n1, int n2, int n3) { return Alloc3D<char>(n1, n2, n3); }

// One list of n1 pointers, each to its own three-dimensional table. The result is null if a size
// is not positive or an allocation fails; otherwise release it with Free4D using the same n1 and
// n2.
std::int16_t**** Alloc4DShort(int n1, int n2, int n3, int n4) {
  if (n1 <= 0 || n2 <= 0 || n3 <= 0 || n4 <= 0) return nullptr;
  auto** t = static_cast<std::int16_t****>(
      std::calloc(static_cast<std::size_t>(n1), sizeof(std::int16_t***)));
  if (!t) return nullptr;
  for (int i = 0; i < n1; ++i) {
    t[i] = Alloc3D<std::int16_t>(n2, n3, n4);
    if (!t[i]) {
      // Only the first i tables exist at this point, so i is passed as the count.
      Free4D(t, i, n2);
      return nullptr;
    }
  }
  return t;
}

void Free4D(std::int16_t**** t, int n1, int n2) {
  if (!t) return;
  for (int i = 0; i < n1; ++i) Free3D(t[i], n2);
  std::free(t);
}

// ---------------------------------------------------------------------------
void Copy2D(double** src, double** dst, int rows, int cols) {
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) dst[i][j] = src[i][j];
}

void Copy3D(double*** src, double*** dst, int n1, int n2, int n3) {
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n2; ++j)
      for (int k = 0; k < n3; ++k) dst[i][j][k] = src[i][j][k];
}

// Maps a to 0 and b to 1, so a and b must differ. Values outside the range are not clamped: with a
// = 10 and b = 20, 12.5 gives 0.25, or 0.75 inverted, and 25 gives 1.5.
void Normalize01(double* y, int* n, double a, double b, int invert) {
  if (!y || !n) return;
  const double s = 1.0 / (b - a);
  for (int i = 0; i < *n; ++i) y[i] = (y[i] - a) * s;
  if (invert > 0)
    for (int i = 0; i < *n; ++i) y[i] = 1.0 - y[i];
}

// Positions outside the source stay zero from calloc: with n = 5, start = -2 and count = 4 the
// result is 0, 0, src[0], src[1]. The caller owns the block and releases it with free.
double* CopyWindow(const double* src, int n, int start, int count) {
  if (count <= 0) return nullptr;
  auto* w = static_cast<double*>(std::calloc(static_cast<std::size_t>(count), sizeof(double)));
  if (!w) return nullptr;
  for (int k = 0; k < count; ++k) {
    // Widened so that start + k cannot overflow near the int limit.
    const long long i = static_cast<long long>(start) + k;
    if (src && i >= 0 && i < n) w[k] = src[i];
  }
  return w;
}

// Turns n cell centers into n + 1 edges in place, so p needs room for one more value. Centers 1,
// 2, 4 become 0.5, 1.5, 3, 5. Fewer than two centers define no width, and the array is left alone.
int CentersToEdges(float* p, int n) {
  if (!p || n < 2) return n;
  // Both outer edges are worked out before the loop overwrites the centers they depend on.
  const float first = p[0] - (p[1] - p[0]) / 2;
  const float last = p[n - 1] + (p[n - 1] - p[n - 2]) / 2;
  // Runs downwards so that p[i - 1] is still a center when it is read.
  for (int i = n - 1; i >= 1; --i) p[i] = (p[i - 1] + p[i]) / 2;
  p[0] = first;
  p[n] = last;
  return n + 1;
}

// Shrinking picks the sample at or before each position without averaging; growing interpolates
// linearly. dst needs room for m values.
void Resample(const float* src, float* dst, int n, int m) {
  if (!src || !dst || n <= 0 || m <= 0) return;
  if (n == m) {
    if (src != dst) std::memmove(dst, src, static_cast<std::size_t>(n) * sizeof(float));
    return;
  }
  std::vector<float> in(src, src + n);  // src and dst may be one array
  // The step is n / m, so growing reaches the last sample early and repeats it: 0, 10 stretched to
  // four values gives 0, 5, 10, 10.
  const float b = static_cast<float>(n) / static_cast<float>(m);
  if (m < n) {
    for (int i = 0; i < m; ++i) {
      int k = static_cast<int>(std::floor(b * static_cast<float>(i)));
      if (k > n - 1) k = n - 1;
      dst[i] = in[static_cast<std::size_t>(k)];
    }
    return;
  }
  // m is at least 2 here, so the first and last outputs are separate slots.
  dst[0] = in[0];
  for (int i = 1; i <= m - 2; ++i) {
    const float bi = b * static_cast<float>(i);
    int k = static_cast<int>(std::floor(bi));
    const float f = bi - static_cast<float>(k);
    if (k >= n - 1) {
      dst[i] = in[static_cast<std::size_t>(n - 1)];
      continue;
    }
    dst[i] = in[static_cast<std::size_t>(k)] * (1 - f) + in[static_cast<std::size_t>(k + 1)] * f;
  }
  dst[m - 1] = in[static_cast<std::size_t>(n - 1)];
}

// y must have room for the larger of n and m.
void ResampleInPlace(float* y, int n, int m) {
  if (n == m) return;
  Resample(y, y, n, m);
}

std::uint32_t CurveColor(int i) {
  static const std::uint32_t kColors[7] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                           0xFFFF00, 0x00FFFF, 0xFF00FF};
  // The second remainder brings negative numbers into 0 to 6, so -1 picks the last color.
  return kColors[((i % 7) + 7) % 7];
}

void RemoveMeanD(double* values, int n) {
  if (!values || n <= 0) return;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += values[i];
  const double mean = sum / n;
  for (int i = 0; i < n; ++i) values[i] -= mean;
}

// ---------------------------------------------------------------------------
// Heapsorts on 1-based positions, as the classic routines run.
namespace {

// Sorts positions instead of values, leaving a untouched: 30, 10, 20 gives 1, 2, 0. Positions
// count from 1 inside and from 0 in idx. Equal values may come out in any order.
template <class T>
void MuIndexHeap(int n, const T* a, int* idx) {
  if (n < 1 || !a || !idx) return;
  std::vector<int> ix(static_cast<std::size_t>(n) + 1);
  for (int j = 1; j <= n; ++j) ix[j] = j;
  auto A = [&](int k) { return a[ix[k] - 1]; };
  if (n > 1) {
    int l = (n >> 1) + 1, ir = n;
    for (;;) {
      int indxt;
      T q;
      // While l is above 1 the heap is being built from the last parent up; afterwards each round
      // moves the largest entry to the end and shrinks the heap.
      if (l > 1) {
        indxt = ix[--l];
        q = a[indxt - 1];
      } else {
        indxt = ix[ir];
        q = a[indxt - 1];
        ix[ir] = ix[1];
        if (--ir == 1) {
          ix[1] = indxt;
          break;
        }
      }
      int i = l, j = l << 1;
      while (j <= ir) {
        // Goes on with the larger child, so the entry moved up is not smaller than its sibling.
        if (j < ir && A(j) < A(j + 1)) ++j;
        if (q < A(j)) {
          ix[i] = ix[j];
          i = j;
          j += j;
        } else {
          j = ir + 1;
        }
      }
      ix[i] = indxt;
    }
  }
  for (int j = 1; j <= n; ++j) idx[j - 1] = ix[j] - 1;
}

}  // namespace

void Indexx(int n, const float* a, int* idx) { MuIndexHeap(n, a, idx); }
void IndexxInt(int n, const int* a, int* idx) { MuIndexHeap(n, a, idx); }

// The same heap walk as MuIndexHeap, but it moves the keys themselves, and each value of b travels
// with its key.
void HeapSortShortPair(int n, std::int16_t* a, std::uint16_t* b) {
  if (n < 2 || !a || !b) return;
  auto RA = [&](int k) -> std::int16_t& { return a[k - 1]; };
  auto RB = [&](int k) -> std::uint16_t& { return b[k - 1]; };
  int l = (n >> 1) + 1, ir = n;
  for (;;) {
    std::int16_t rra;
    std::uint16_t rrb;
    if (l > 1) {
      --l;
      rra = RA(l);
      rrb = RB(l);
    } else {
      rra = RA(ir);
      rrb = RB(ir);
      RA(ir) = RA(1);
      RB(ir) = RB(1);
      if (--ir == 1) {
        RA(1) = rra;
        RB(1) = rrb;
        return;
      }
    }
    int i = l, j = l << 1;
    while (j <= ir) {
      if (j < ir && RA(j) < RA(j + 1)) ++j;
      if (rra < RA(j)) {
        RA(i) = RA(j);
        RB(i) = RB(j);
        i = j;
        j += j;
      } else {
        j = ir + 1;
      }
    }
    RA(i) = rra;
    RB(i) = rrb;
  }
}

// ---------------------------------------------------------------------------
// Quicksort: insertion for ranges of at most 7, partition element chosen by
// x = (211 x + 1663) mod 7875, larger part pushed, smaller part next, with a
// pending-range stack of 50 numbers. Where the stack is full, the larger part
// is finished by heapsort instead of being pushed, so the sort always
// completes; below that point the order of work (and so the order of equal
// keys) is the classic one.
namespace {

// Counts numbers, not ranges: each pending range takes two, so 50 allows 25 ranges.
int g_muQuickSortStackLimit = 50;

// Stands in for the companion type when there is none; the code touching b is then left out at
// compile time.
struct MuNoIndex {};

// Sorts positions lo to hi, both included. ra already starts at lo while b does not, which is why
// swapAt adds lo for b only.
template <class T, class B>
void MuHeapSortRange(T* a, B* b, int lo, int hi) {
  constexpr bool kIndex = !std::is_same_v<B, MuNoIndex>;
  const int n = hi - lo + 1;
  if (n < 2) return;
  T* ra = a + lo;
  auto swapAt = [&](int i, int j) {
    std::swap(ra[i], ra[j]);
    if constexpr (kIndex) std::swap(b[lo + i], b[lo + j]);
  };
  // Sinks one entry until neither child is larger; end is the first position outside the heap.
  auto sift = [&](int root, int end) {
    for (;;) {
      int child = 2 * root + 1;
      if (child >= end) return;
      if (child + 1 < end && ra[child] < ra[child + 1]) ++child;
      if (!(ra[root] < ra[child])) return;
      swapAt(root, child);
      root = child;
    }
  };
  for (int i = n / 2 - 1; i >= 0; --i) sift(i, n);
  for (int end = n - 1; end > 0; --end) {
    swapAt(0, end);
    sift(0, end);
  }
}

// Sorts a ascending and carries b along. b is rearranged, not filled in, so a caller who wants
// sorted positions must first load it with 0 to n - 1.
template <class T, class B>
void MuQuickSort(int n, T* a, B* b) {
  constexpr bool kIndex = !std::is_same_v<B, MuNoIndex>;
  if (n < 2 || !a) return;
  if constexpr (kIndex) {
    if (!b) return;
  }
  std::vector<int> stack;
  stack.reserve(static_cast<std::size_t>(std::max(g_muQuickSortStackLimit, 2)));
  int l = 0, ir = n - 1;
  // Restarts at 0 in each call, so equal input is sorted the same way. The first draw is 1663,
  // which for 100 elements picks position 21.
  long long fx = 0;
  for (;;) {
    if (ir - l < 7) {
      for (int j = l + 1; j <= ir; ++j) {
        T va = a[j];
        B vb{};
        if constexpr (kIndex) vb = b[j];
        int i = j - 1;
        // The scan may run below l, but partitioning has left nothing larger there, so it stops at
        // the range's edge.
        for (; i >= 0 && a[i] > va; --i) {
          a[i + 1] = a[i];
          if constexpr (kIndex) b[i + 1] = b[i];
        }
        a[i + 1] = va;
        if constexpr (kIndex) b[i + 1] = vb;
      }
      if (stack.empty()) return;
      // Popped in the reverse of the order pushed: upper bound first, then lower.
      ir = stack.back();
      stack.pop_back();
      l = stack.back();
      stack.pop_back();
    } else {
      int i = l, j = ir;
      fx = (fx * 211 + 1663) % 7875;
      const int iq = l + static_cast<int>((static_cast<long long>(ir - l + 1) * fx) / 7875);
      T va = a[iq];
      // Taking the partition value out and moving a[l] into its place leaves a free slot at l for
      // the scans to fill.
      a[iq] = a[l];
      B vb{};
      if constexpr (kIndex) {
        vb = b[iq];
        b[iq] = b[l];
      }
      // The two scans take turns: the right one finds a value not above va for the free slot at i,
      // the left one a value not below va for the slot this leaves at j. Where they meet, va goes
      // into the last free slot. Stopping on equal keys keeps runs of duplicates from giving
      // lopsided splits.
      for (;;) {
        while (j >= 0 && va < a[j]) --j;
        if (j <= i) {
          a[i] = va;
          if constexpr (kIndex) b[i] = vb;
          break;
        }
        a[i] = a[j];
        if constexpr (kIndex) b[i] = b[j];
        ++i;
        while (i < n && va > a[i]) ++i;
        if (j <= i) {
          i = j;
          a[i] = va;
          if constexpr (kIndex) b[i] = vb;
          break;
        }
        a[j] = a[i];
        if constexpr (kIndex) b[j] = b[i];
        --j;
      }
      // the larger part waits on the stack, the smaller part is next
      int waitLo, waitHi;
      // Working on the smaller part first at least halves the active range each time, so the
      // number of pending ranges grows only with the logarithm of n.
      if (ir - i >= i - l) {
        waitLo = i + 1;
        waitHi = ir;
        ir = i - 1;
      } else {
        waitLo = l;
        waitHi = i - 1;
        l = i + 1;
      }
      if (static_cast<int>(stack.size()) + 2 > g_muQuickSortStackLimit) {
        MuHeapSortRange(a, b, waitLo, waitHi);
      } else {
        stack.push_back(waitLo);
        stack.push_back(waitHi);
      }
    }
  }
}

}  // namespace

void QuickSortFloatIndex(int n, float* a, int* b) { MuQuickSort(n, a, b); }
void QuickSortIntIndex(int n, int* a, int* b) { MuQuickSort(n, a, b); }
void QuickSortDoubleIndex(int n, double* a, int* b) { MuQuickSort(n, a, b); }
void QuickSortDouble(int n, double* a) { MuQuickSort<double, MuNoIndex>(n, a, nullptr); }
void QuickSortFloat(int n, float* a) { MuQuickSort<float, MuNoIndex>(n, a, nullptr); }
void SortInt(int n, int* a) { MuQuickSort<int, MuNoIndex>(n, a, nullptr); }

void SetQuickSortStackLimitForTests(int numbers) {
  // Zero or a negative number restores the default of 50. A limit of 1 sends each waiting part to
  // the heapsort.
  g_muQuickSortStackLimit = numbers > 0 ? numbers : 50;
}

// Binary search; a must be ascending. With duplicates it returns whichever match it meets first,
// so 5 in 5, 5, 5 gives position 1. An absent value gives -1.
int FindSortedInt(int n, const int* a, int value) {
  if (n <= 0 || !a || value < a[0] || value > a[n - 1]) return -1;
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    if (a[mid] == value) return mid;
    if (a[mid] < value)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// Sorts the caller's array as a side effect. An even count averages the middle pair, so 4, 1, 3, 2
// gives 2.5; null or empty input gives 0.
double Median(double* a, int n) {
  if (!a || n <= 0) return 0;
  QuickSortDouble(n, a);
  return (n % 2) ? a[n / 2] : (a[n / 2 - 1] + a[n / 2]) * 0.5;
}

float MedianFloat(float* a, int n) {
  if (!a || n <= 0) return 0;
  QuickSortFloat(n, a);
  return (n % 2) ? a[n / 2] : (a[n / 2 - 1] + a[n / 2]) * 0.5f;
}

// ---------------------------------------------------------------------------
namespace {
// Slots 1 to 55 are used and slot 0 is not, so the indices below wrap from 56 to 1.
struct MuSubtractiveState {
  long long ma[56] = {};
  int inext = 0, inextp = 0;
  bool started = false;
};
MuSubtractiveState g_muSubtractive;
}  // namespace

// Each number is the difference of two table slots modulo 1000000000, stored back in the table and
// scaled to between 0 and 1. The largest, 0.999999999, rounds to 1 as a float, so callers must
// allow for 1. A negative seed restarts the sequence and is then set to 1, so the next call
// continues it.
float SubtractiveRandom(int* seed) {
  constexpr long long kBig = 1000000000, kSeed = 161803398;
  MuSubtractiveState& s = g_muSubtractive;
  int dummy = 1;
  if (!seed) seed = &dummy;
  if (*seed < 0 || !s.started) {
    s.started = true;
    // Widened before the sign change, because the lowest int has no positive counterpart.
    const long long a = *seed < 0 ? -static_cast<long long>(*seed) : *seed;
    long long mj = (kSeed - a) % kBig;
    s.ma[55] = mj;
    long long mk = 1;
    for (int i = 1; i <= 54; ++i) {
      // 21 and 55 share no factor, so the steps 21, 42, 8 and so on visit slots 1 to 54 once each.
      const int ii = (21 * i) % 55;
      s.ma[ii] = mk;
      mk = mj - mk;
      if (mk < 0) mk += kBig;
      mj = s.ma[ii];
    }
    for (int k = 1; k <= 4; ++k)
      for (int i = 1; i <= 55; ++i) {
        s.ma[i] -= s.ma[1 + (i + 30) % 55];
        if (s.ma[i] < 0) s.ma[i] += kBig;
      }
    s.inext = 0;
    // Keeps the two indices 31 slots apart; the first draw uses slots 1 and 32.
    s.inextp = 31;
    *seed = 1;
  }
  if (++s.inext == 56) s.inext = 1;
  if (++s.inextp == 56) s.inextp = 1;
  long long mj = s.ma[s.inext] - s.ma[s.inextp];
  if (mj < 0) mj += kBig;
  s.ma[s.inext] = mj;
  return static_cast<float>(mj * 1.0e-9);
}

// Box-Muller method: two uniform draws give two independent normal values, a cosine and a sine. An
// odd n still uses both draws for the last pair and drops the sine.
void GaussianNoise(double* y, int n, double sigma, double mean) {
  if (!y || n <= 0) return;
  for (int i = 0; i < n; i += 2) {
    // A zero draw would make the logarithm infinite: draw again.
    int r1;
    do r1 = platform::Rand15Next();
    while (r1 == 0);
    const int r2 = platform::Rand15Next();
    const double u1 = r1 / 32767.0, u2 = r2 / 32767.0;
    const double rho = std::sqrt(-2.0 * std::log(u1));
    const double theta = 6.2832 * u2;
    y[i] = rho * std::cos(theta);
    if (i + 1 < n) y[i + 1] = rho * std::sin(theta);
  }
  // Scaling comes after all pairs are made, turning unit noise into the requested sigma and mean.
  for (int i = 0; i < n; ++i) y[i] = sigma * y[i] + mean;
}

// ---------------------------------------------------------------------------
float NonextensiveLogNR(float logA, float q, float m) {
  // logA is a base-10 logarithm, so 0 means a = 1. q must be neither 1 nor 2, which would divide
  // by zero; between them the bracket exceeds 1 and its logarithm is defined. q = 1.5 with logA =
  // 0 and m = 0 gives a bracket of 1.25 and a result near -0.097.
  const double a = std::pow(10.0, static_cast<double>(logA));
  const double dq = q;
  const double inner =
      1.0 - (1.0 - dq) * std::pow(2.0 - dq, -(1.0 - dq) / (2.0 - dq)) * a * std::pow(10.0, 2.0 * m);
  return static_cast<float>(((2.0 - dq) / (1.0 - dq)) * std::log10(inner));
}

float NonextensiveLogNR3(float logA, float q, float m) {
  // Here a enters with the power -2/3, so for q between 1 and 2 a larger logA raises the result,
  // while in NonextensiveLogNR it lowers it. q = 1.5, logA = 0, m = 0 gives a bracket of 2 and
  // about -0.301.
  const double a = std::pow(10.0, static_cast<double>(logA));
  const double dq = q;
  const double inner =
      1.0 - ((1.0 - dq) / (2.0 - dq)) * std::pow(10.0, 2.0 * m) * std::pow(a, -2.0 / 3.0);
  return static_cast<float>(((2.0 - dq) / (1.0 - dq)) * std::log10(inner));
}

}  // namespace QZ_Math
