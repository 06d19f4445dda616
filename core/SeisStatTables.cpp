/*
 * Fills a result table with one of three earthquake statistics: cumulative counts by magnitude,
 * mean pair distance by delay, or pair fractions by distance. Each method checks its bins,
 * allocates, adds up total, bare and background columns, then sets the labels and headers. The
 * counts in the first and last are added straight into the columns, which must therefore be zero
 * after Allocate. The return value is 1 on every path, also when unusable bins leave the table
 * unfilled.
 */
#include "core/SeisStatTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ColumnFit.h"
#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/Range.h"
#include "platform/StrFormat.h"

namespace {

double BinLower(const QZ_Range& r, int k) { return r.GetValue(k); }

// The last bin has no next edge and takes the width of the one before it: edges 2, 3, 4 give it 4
// to 5. A single bin has zero width.
double BinUpper(const QZ_Range& r, int k) {
  if (k + 1 < r.count) return r.GetValue(k + 1);
  if (r.count >= 2) return r.GetValue(k) + (r.GetValue(k) - r.GetValue(k - 1));
  return r.GetValue(k);
}

}  // namespace

int QZ_MultiVarObj::MagnitudeFrequencyColumns(float* magnitudes, float* w, int n, QZ_Range* bins,
                                              float mc) {
  if (!bins || bins->count < 1) return 1;
  int m = bins->count;
  // Five columns are allocated but four are shown; column 4 is scratch space for the logarithms of
  // the fit.
  if (!Allocate(5, m) || rowCapacity < m) return 1;
  columnCount = 4;
  for (int k = 0; k < m; ++k) columnTable[0][k] = 0.5 * (BinLower(*bins, k) + BinUpper(*bins, k));
  for (int i = 0; i < n; ++i) {
    float mag = magnitudes[i];
    if (mag < mc) continue;
    float wi = w ? w[i] : 1.0f;
    // An event counts in every bin whose lower edge it reaches, so edges must ascend. With edges
    // 2, 3, 4, magnitude 3.5 and weight 0.25, rows 0 and 1 each gain 1, 0.25 and 0.75.
    for (int k = 0; k < m && mag >= BinLower(*bins, k); ++k) {
      columnTable[1][k] += 1.0;
      columnTable[2][k] += wi;
      columnTable[3][k] += 1.0 - wi;
    }
  }
  int j = 1;
  while (j < m && !(BinLower(*bins, j) > mc)) ++j;
  // k0 is the last bin starting at or below mc, or 0 if there is none: edges 2, 2.5, 3 with mc 2.7
  // give 1.
  int k0 = j - 1;
  // The fit runs over lower edges, not the centres in column 0, because each count covers
  // everything from its lower edge upward.
  std::vector<double> lowers(m);
  for (int k = 0; k < m; ++k) lowers[k] = BinLower(*bins, k);
  const char* names[3] = {"N(total)", "N(bare)", "N(BG)"};
  const char* labels[3] = {"Total siesmicity: b=%.2f (%.2f), a=%.2f",
                           "Bare  siesmicity: b=%.2f (%.2f), a=%.2f",
                           "BackG siesmicity: b=%.2f (%.2f), a=%.2f"};
  for (int c = 1; c <= 3; ++c) {
    int rows = 0;
    for (int k = k0; k < m && columnTable[c][k] >= 1.0; ++k, ++rows)
      columnTable[4][k] = std::log10(columnTable[c][k]);
    // Fewer than two bins give no line: b and a stay 0.
    QZ_LineFit f;
    f.a = f.b = f.sigmaB = 0.0;
    if (rows >= 2) FitStraightLineRecord(lowers.data() + k0, columnTable[4] + k0, rows, nullptr, f);
    // The sign is turned to report b as a positive fall; testing for zero first avoids printing
    // "-0.00".
    header[c - 1] = platform::StrFormat(labels[c - 1], f.b == 0.0 ? 0.0 : -f.b, f.sigmaB, f.a);
    vars[c].Set(m, 1.0, 10000.0, names[c - 1], "", 2);
    vars[c].logMode = 1;
    vars[c].plotStyle = 1;
  }
  vars[0].Set(m, bins->start, bins->end, "Magnitude", "", 1);
  headerCount = 3;
  return 1;
}

// For j < k, pairs[j][k] is compared with the delay and pairs[k][j] with the distances, so one
// square matrix carries both. Rows are cumulative: each takes all pairs up to its delay.
int QZ_MultiVarObj::MeanDistanceColumns(float** pairs, float** weights, int n, QZ_Range* delays,
                                        QZ_Range* distances) {
  if (!delays || !distances || delays->count < 2 || distances->count < 2) return 1;
  int m = delays->count - 1;
  if (!Allocate(4, m) || rowCapacity < m) return 1;
  columnCount = 4;
  int nb = distances->count - 1;
  std::vector<double> A(nb), B(nb), C(nb);
  for (int i = 0; i < m; ++i) {
    double delay = delays->GetValue(i);
    columnTable[0][i] = delay;
    std::fill(A.begin(), A.end(), 0.0);
    std::fill(B.begin(), B.end(), 0.0);
    std::fill(C.begin(), C.end(), 0.0);
    for (int j = 0; j < n; ++j)
      for (int k = j + 1; k < n; ++k) {
        if (pairs[j][k] > delay) continue;
        double d = pairs[k][j];
        // A pair goes to the first bin whose upper edge it does not exceed. Distances below the
        // first edge land in bin 1, and those beyond the last edge are left out.
        for (int l = 1; l <= nb; ++l)
          if (d <= distances->GetValue(l)) {
            double wt = weights ? weights[j][k] : 1.0;
            A[l - 1] += 1.0;
            B[l - 1] += wt;
            C[l - 1] += 1.0 - wt;
            break;
          }
      }
    // Bin centres are averaged with count times bin width as weight. Edges 0, 1, 3 with one pair
    // in each bin give (0.5 + 4) / 3 = 1.5.
    double s[3][2] = {};
    for (int l = 0; l < nb; ++l) {
      double dr = distances->GetValue(l + 1) - distances->GetValue(l);
      double rc = 0.5 * (distances->GetValue(l + 1) + distances->GetValue(l));
      s[0][0] += dr * A[l] * rc;
      s[0][1] += dr * A[l];
      s[1][0] += dr * B[l] * rc;
      s[1][1] += dr * B[l];
      s[2][0] += dr * C[l] * rc;
      s[2][1] += dr * C[l];
    }
    // An empty population has no mean distance: 0.
    for (int c = 0; c < 3; ++c) columnTable[c + 1][i] = s[c][1] != 0.0 ? s[c][0] / s[c][1] : 0.0;
  }
  vars[0].Set(m, delays->start, delays->end, "Delay", delays->unit.c_str(), 1);
  vars[0].logMode = 1;
  double last = columnTable[1][m - 1];
  // The logarithm needs a positive mean; without one the display range falls back to R = 1.
  double R = last > 0 ? std::pow(10.0, QZ_Math::CeilOneDigit(std::log10(last))) : 1.0;
  const char* names[3] = {"<r>_Tot", "<r>_Bare", "<r>_BG"};
  for (int c = 1; c <= 3; ++c) {
    vars[c].Set(m, 0.01 * R, R, names[c - 1], distances->unit.c_str(), 2);
    vars[c].logMode = 1;
    vars[c].plotStyle = 3;
  }
  header[0] =
      "Mean mainshock-aftershock distance of total, bare, and background aftershock sequences.";
  headerCount = 1;
  return 1;
}

int QZ_MultiVarObj::PairDistanceColumns(float** pairs, float* flags, int n, QZ_Range* distances) {
  if (!distances || distances->count < 1) return 1;
  int m = distances->count;
  if (!Allocate(4, m) || rowCapacity < m) return 1;
  columnCount = 4;
  for (int k = 0; k < m; ++k)
    columnTable[0][k] = 0.5 * (BinLower(*distances, k) + BinUpper(*distances, k));
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      double d = pairs[j][i];
      // Pairs of one bare and one background event enter only the total, while two flags of
      // exactly 0.5 count in both groups.
      bool bare = flags[i] >= 0.5f && flags[j] >= 0.5f;
      bool bg = flags[i] <= 0.5f && flags[j] <= 0.5f;
      // There is no break: a pair counts at every edge at or beyond its distance, which makes the
      // columns cumulative.
      for (int k = 0; k < m; ++k) {
        if (!(d <= distances->GetValue(k))) continue;
        columnTable[1][k] += 1.0;
        if (bare) columnTable[2][k] += 1.0;
        if (bg) columnTable[3][k] += 1.0;
      }
    }
  // One over the number of pairs: n = 4 has six, so f is 1/6. Converting to float before
  // multiplying avoids integer overflow for large n, and n below 2 avoids a division by zero.
  float f = n > 1 ? 2.0f / (static_cast<float>(n) * static_cast<float>(n - 1)) : 0.0f;
  for (int c = 1; c <= 3; ++c)
    for (int k = 0; k < m; ++k) columnTable[c][k] *= f;
  vars[0].Set(m, distances->start, distances->end, "Distance", distances->unit.c_str(), 1);
  vars[0].logMode = 1;
  const char* names[3] = {"N(tot)", "N(bare)", "N(BG)"};
  for (int c = 1; c <= 3; ++c) {
    vars[c].Set(m, 1e-05, 10.0, names[c - 1], "", 2);
    vars[c].logMode = 1;
    vars[c].plotStyle = 1;
  }
  header[0] = "Number of pairs vs distance";
  headerCount = 1;
  return 1;
}
