// Derived columns of a point series: logarithms, normalisations, distances
// from a point, trend-free residuals, auto- and cross-correlations, moments
// and their running sum, linear combinations and the rotation of a pair.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/ColumnFit.h"
#include "core/MathUtil.h"
#include "numerics/FFT.h"
#include "platform/StrFormat.h"
#include "seismicity/PSdata.h"

namespace {
constexpr double kPsDerivedPi = 3.14159265358979323846;
}  // namespace

// Resets the slot in each per-column array even when the array is already longer than the count,
// so nothing left there shows in the new column. The count rises last, and a full table returns -1
// with nothing changed. The table may be reallocated here, so callers take references and pointers
// into it after this call.
int QZ_PSdata::AppendColumn() {
  if (columnCount >= kMaxColumns) return -1;
  const int c = columnCount;
  auto grow = [c](auto& v, auto value) {
    if (int(v.size()) <= c) v.resize(std::size_t(c) + 1, value);
    v[std::size_t(c)] = value;
  };
  if (int(columns.size()) <= c) columns.resize(std::size_t(c) + 1);
  // The new column holds one zero per row, so a caller may fill it by row index at once.
  columns[std::size_t(c)].assign(std::size_t(rowCount), 0.0);
  grow(names, std::string());
  grow(descriptions, std::string());
  grow(axisMin, 0.0);
  grow(axisMax, 1.0);
  grow(selectionMin, 0.0);
  grow(selectionMax, 1.0);
  grow(columnMean, 0.0);
  grow(selectFlags, 0);
  grow(filterFlags, 0);
  grow(columnStyle, 0);
  ++columnCount;
  return c;
}

// Gives the column that a derivation writes to: a new one, or the source itself. The source index
// is checked before anything is appended, so a bad index adds no column. When the source is the
// target, callers must read a row before writing it and must save the old name and limits first.
int QZ_PSdata::DerivedTarget(int col, bool append) {
  if (col < 0 || col >= columnCount) return -1;
  return append ? AppendColumn() : col;
}

// Values of zero or below, and NaN, fail the test x > 0 and become -10 instead of an infinite or
// undefined logarithm: 1000 gives 3, 0 gives -10.
int QZ_PSdata::MakeLog(int col, bool append) {
  const int t = DerivedTarget(col, append);
  if (t < 0) return 0;
  const std::string name = names[std::size_t(col)];
  for (int r = 0; r < rowCount; ++r) {
    const double x = columns[std::size_t(col)][std::size_t(r)];
    columns[std::size_t(t)][std::size_t(r)] = x > 0 ? std::log10(x) : -10.0;
  }
  names[std::size_t(t)] = ":Log(" + name + ")";
  RecomputeColumnStats(t);
  return 1;
}

// Maps the selection limits of the source, not its data extremes, onto 0 and 1. With limits 2 and
// 6 the value 3 becomes 0.25, or 0.75 when inverted. Rows outside the selection are not clamped
// and land outside 0 to 1. The refusals come before the target is made, so they leave no empty
// column behind.
int QZ_PSdata::Normalise(int col, bool invert, bool append) {
  if (col < 0 || col >= columnCount || !(axisMax[std::size_t(col)] > 0)) return 0;
  // Copied by value because the limits of the target, which may be this same column, are
  // overwritten below.
  const double lo = selectionMin[std::size_t(col)], hi = selectionMax[std::size_t(col)];
  if (!(hi != lo)) return 0;
  const int t = DerivedTarget(col, append);
  if (t < 0) return 0;
  const std::string name = names[std::size_t(col)];
  for (int r = 0; r < rowCount; ++r) {
    const double v = (columns[std::size_t(col)][std::size_t(r)] - lo) / (hi - lo);
    columns[std::size_t(t)][std::size_t(r)] = invert ? 1 - v : v;
  }
  names[std::size_t(t)] = platform::StrFormat("Norm(%s):%f-%f", name.c_str(), lo, hi);
  axisMin[std::size_t(t)] = selectionMin[std::size_t(t)] = 0;
  axisMax[std::size_t(t)] = selectionMax[std::size_t(t)] = 1;
  return 1;
}

// The point comes in scaled units and is divided by the space scale to match the columns: with a
// scale of 1000, x = 5000 becomes 5. The distances therefore stay in the columns' own unit. A
// coordinate without a column adds nothing to the distance.
int QZ_PSdata::MakeDistance(float x, float y, float z, int col, bool append) {
  const int t = DerivedTarget(col, append);
  if (t < 0) return 0;
  const double* X = GetColumn(xColumn);
  const double* Y = GetColumn(yColumn);
  const double* Z = GetColumn(zColumn);
  const double s = spaceScale > 0 ? spaceScale : 1.0;
  const double px = x / s, py = y / s, pz = z / s;
  for (int r = 0; r < rowCount; ++r) {
    // All three coordinates of the row are read before the result is stored, so the target may
    // itself be a coordinate column.
    const double dx = X ? X[r] - px : 0, dy = Y ? Y[r] - py : 0, dz = Z ? Z[r] - pz : 0;
    columns[std::size_t(t)][std::size_t(r)] = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  names[std::size_t(t)] = "Dist";
  descriptions[std::size_t(t)] = platform::StrFormat("Distance to (%f, %f, %f)", px, py, pz);
  RecomputeColumnStats(t);
  axisMin[std::size_t(t)] = selectionMin[std::size_t(t)] =
      QZ_Math::FloorOneDigit(axisMin[std::size_t(t)]);
  axisMax[std::size_t(t)] = selectionMax[std::size_t(t)] =
      QZ_Math::CeilOneDigit(axisMax[std::size_t(t)]);
  return 1;
}

// Fits value = a + b h over all rows, selected or not, and keeps the residual. With a = 1, b = 2
// and h = 3, the value 8 leaves 1. The check for h and for two rows comes before the target is
// chosen, so a refusal adds no column.
int QZ_PSdata::TrendCut(int col, bool append) {
  const double* h = GetColumn(hColumn);
  if (!h || rowCount < 2) return 0;
  const int t = DerivedTarget(col, append);
  if (t < 0) return 0;
  h = GetColumn(hColumn);  // the column table may have grown
  const std::string name = names[std::size_t(col)];
  QZ_LineFit fit;
  // The fit is finished before any residual is written, which is what lets the source be
  // overwritten in place.
  FitStraightLineRecord(h, columns[std::size_t(col)].data(), rowCount, nullptr, fit);
  for (int r = 0; r < rowCount; ++r)
    columns[std::size_t(t)][std::size_t(r)] =
        columns[std::size_t(col)][std::size_t(r)] - (fit.a + fit.b * h[r]);
  names[std::size_t(t)] = "TrendCut(" + name + ")";
  RecomputeColumnStats(t);
  return 1;
}

// Row s of the result is the correlation at a lag of s rows, not of s time units. The values 1, 2,
// 3 have deviations -1, 0, 1 and give 1, 0, -0.5. The direct sum costs about n * n / 2 products.
int QZ_PSdata::AutoCorrelation(int col, bool append) {
  const int t = DerivedTarget(col, append);
  if (t < 0 || rowCount < 1) return 0;
  const std::string name = names[std::size_t(col)];
  const std::size_t n = std::size_t(rowCount);
  // Taken only after the target exists, since appending can move the table and leave an older
  // reference dangling.
  std::vector<double>& src = columns[std::size_t(col)];
  const double m = std::accumulate(src.begin(), src.begin() + long(n), 0.0) / double(n);
  std::vector<double> d(n), ac(n);
  for (std::size_t r = 0; r < n; ++r) d[r] = src[r] - m;
#pragma omp parallel for schedule(dynamic, 64)
  // Each lag writes its own element of ac, so the threads share no output. Long lags have fewer
  // products, hence the dynamic schedule.
  for (long s = 0; s < long(n); ++s) {
    double sum = 0;
    for (std::size_t r = 0; r + std::size_t(s) < n; ++r) sum += d[r] * d[r + std::size_t(s)];
    // Divided by n at each lag, not by the number of pairs, so long lags with few pairs are
    // damped.
    ac[std::size_t(s)] = sum / double(n);
  }
  std::vector<double>& dst = columns[std::size_t(t)];
  // Lag 0 becomes 1; a constant series has no variance and gives zeros instead of a division by
  // zero.
  for (std::size_t s = 0; s < n; ++s) dst[s] = ac[0] != 0 ? ac[s] / ac[0] : 0.0;
  names[std::size_t(t)] = ":AC(" + name + ")";
  axisMin[std::size_t(t)] = selectionMin[std::size_t(t)] = 0;
  axisMax[std::size_t(t)] = selectionMax[std::size_t(t)] = 1;
  return 1;
}

// Always appends its result and leaves the values of both sources alone. Their statistics are
// recomputed first because the scaling below relies on the mean and the axis limits.
int QZ_PSdata::CrossCorrelation(int a, int b) {
  if (a < 0 || a >= columnCount || b < 0 || b >= columnCount || rowCount < 2) return 0;
  RecomputeColumnStats(a);
  RecomputeColumnStats(b);
  const int t = AppendColumn();
  if (t < 0) return 0;
  const std::size_t n = std::size_t(rowCount);
  std::vector<double> u(n), v(n), out(2 * n + 2, 0.0);
  // Removes the mean and scales the axis span to 2: with mean 1 and span 4, the value 3 becomes 1.
  // A constant column has no span and becomes zeros.
  auto scaled = [&](int c, std::vector<double>& w) {
    const double span = axisMax[std::size_t(c)] - axisMin[std::size_t(c)];
    const double f = span != 0 ? 2.0 / span : 0.0;
    for (std::size_t r = 0; r < n; ++r)
      w[r] = (columns[std::size_t(c)][r] - columnMean[std::size_t(c)]) * f;
  };
  scaled(a, u);
  scaled(b, v);
  QZ_FFT::Correlate(u.data(), v.data(), int(n), out.data());
  // The buffer for the correlation is longer than a column; the first n values are kept, one per
  // row.
  std::copy(out.begin(), out.begin() + long(n), columns[std::size_t(t)].begin());
  names[std::size_t(t)] = platform::StrFormat(":CrossCor(%s,%s)", names[std::size_t(a)].c_str(),
                                              names[std::size_t(b)].c_str());
  axisMin[std::size_t(t)] = selectionMin[std::size_t(t)] = -1;
  axisMax[std::size_t(t)] = selectionMax[std::size_t(t)] = 1;
  return 1;
}

// Computes 10^(c + q m) for each row: c = 9.1, q = 1.5 and m = 4 give 10^15.1, about 1.26e15.
int QZ_PSdata::MagnitudeToMoment(int col, float c, float q, bool append) {
  const int t = DerivedTarget(col, append);
  if (t < 0) return 0;
  const std::string name = names[std::size_t(col)];
  for (int r = 0; r < rowCount; ++r)
    columns[std::size_t(t)][std::size_t(r)] =
        std::pow(10.0, c + q * columns[std::size_t(col)][std::size_t(r)]);
  // The limits pass through the same formula as the values, and must do so before the target's
  // limits are set, as the target may be the source.
  const double lo = std::pow(10.0, c + q * axisMin[std::size_t(col)]);
  const double hi = std::pow(10.0, c + q * axisMax[std::size_t(col)]);
  names[std::size_t(t)] = "Mo";
  descriptions[std::size_t(t)] =
      platform::StrFormat(":(pow[10,%3.1f*%s+%3.1f]", double(q), name.c_str(), double(c));
  axisMin[std::size_t(t)] = selectionMin[std::size_t(t)] = lo;
  axisMax[std::size_t(t)] = selectionMax[std::size_t(t)] = hi;
  columnStyle[std::size_t(t)] = 2;
  return 1;
}

// Rows outside the selection repeat the sum so far, so the curve stays flat across them. With c =
// 0 and q = 1 the values 1 and 2 give 10 and 110, or 10 and 10 if the second row is not selected.
int QZ_PSdata::CumulativeMoment(int col, float c, float q, bool append) {
  const int t = DerivedTarget(col, append);
  if (t < 0 || rowCount < 1) return 0;
  const std::string name = names[std::size_t(col)];
  std::vector<double>& src = columns[std::size_t(col)];
  std::vector<double> sum(static_cast<std::size_t>(rowCount));
  double run = 0;
  for (int r = 0; r < rowCount; ++r) {
    const double term = std::pow(10.0, c + q * src[std::size_t(r)]);
    // The first row enters the sum whether selected or not, so the curve starts from that row's
    // moment and not from zero.
    if (r == 0 || IsRowSelected(r)) run += term;
    sum[std::size_t(r)] = run;
  }
  columns[std::size_t(t)] = sum;
  names[std::size_t(t)] = "Sum[Mo]";
  descriptions[std::size_t(t)] =
      platform::StrFormat("Sum(pow(10,%3.1f*%s + %3.1f)", double(q), name.c_str(), double(c));
  // No term is negative, so the first and last sums are also the smallest and largest.
  axisMin[std::size_t(t)] = selectionMin[std::size_t(t)] = sum.front();
  axisMax[std::size_t(t)] = selectionMax[std::size_t(t)] = sum.back();
  columnStyle[std::size_t(t)] = 1;
  return 1;
}

// Stores fa * a + fb * b, so factors 2 and -1 turn 5 and 3 into 7. In place it is column a that is
// overwritten; b is only read unless both are the same column.
int QZ_PSdata::LinearCombination(int a, int b, float fa, float fb, bool append) {
  if (b < 0 || b >= columnCount) return 0;
  const int t = DerivedTarget(a, append);
  if (t < 0) return 0;
  // Built before the target is renamed, since in place the target's name is one of its parts.
  const std::string name =
      platform::StrFormat("(%3.1f*%s + %3.1f*%s)", double(fa), names[std::size_t(a)].c_str(),
                          double(fb), names[std::size_t(b)].c_str());
  for (int r = 0; r < rowCount; ++r)
    columns[std::size_t(t)][std::size_t(r)] =
        fa * columns[std::size_t(a)][std::size_t(r)] + fb * columns[std::size_t(b)][std::size_t(r)];
  names[std::size_t(t)] = name;
  RecomputeColumnStats(t);
  return 1;
}

// Overwrites both columns with their coordinates on axes turned by the angle in degrees. At 90
// degrees the deviation (1, 0) becomes (0, -1). One column given twice is refused, as its second
// result would replace the first.
int QZ_PSdata::Rotate(int h, int v, float angle) {
  if (h < 0 || h >= columnCount || v < 0 || v >= columnCount || h == v || rowCount < 1) return 0;
  const double th = angle * kPsDerivedPi / 180.0, cs = std::cos(th), sn = std::sin(th);
  std::vector<double>& H = columns[std::size_t(h)];
  std::vector<double>& V = columns[std::size_t(v)];
  const double n = rowCount;
  const double mh = std::accumulate(H.begin(), H.begin() + rowCount, 0.0) / n;
  const double mv = std::accumulate(V.begin(), V.begin() + rowCount, 0.0) / n;
  for (int r = 0; r < rowCount; ++r) {
    // Both deviations are taken before either column is written. The means are not added back, so
    // the rotated pair is centred on zero.
    const double dh = H[std::size_t(r)] - mh, dv = V[std::size_t(r)] - mv;
    // u = (cos, sin), v = u turned by +90 degrees = (-sin, cos).
    H[std::size_t(r)] = dh * cs + dv * sn;
    V[std::size_t(r)] = -dh * sn + dv * cs;
  }
  const std::string tag = platform::StrFormat("Rot:%3.0f", double(angle));
  names[std::size_t(h)] += tag;
  names[std::size_t(v)] += tag;
  return 1;
}
