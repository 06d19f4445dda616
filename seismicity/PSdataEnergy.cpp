// The correlation integral of the delay embedding of event times, the
// cumulative energy of a series at given times, and the lookup of the
// trigger-probability column.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ColumnFit.h"
#include "core/DataVar.h"
#include "core/Interpolation.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "platform/StrFormat.h"
#include "seismicity/PSdata.h"

int QZ_PSdata::EmbeddingCorrelation(QZ_MultiVarObj* table, int m, float dr, int nk, int i0,
                                    int i1) {
  const double* t = GetColumn(timeColumn);
  if (!table || rowCount == 0 || !t || m < 1 || nk < 1 || !(dr > 0)) return 0;
  i0 = std::clamp(i0, 0, rowCount - 1);
  i1 = std::clamp(i1, i0, rowCount - 1);
  const int n = i1 - i0 + 1, N = n - m + 1;
  if (N < 1) return 0;
  const double* x = t + i0;
  auto dist = [&](int j, int k) {
    double s2 = 0;
    for (int l = 0; l < m; ++l) s2 += (x[j + l] - x[k + l]) * (x[j + l] - x[k + l]);
    return std::sqrt(s2);
  };
  // Two passes over the pairs (each unordered pair stands for two ordered
  // ones): the distance sum, then the count per radius step.
  double D = 0;
#pragma omp parallel for reduction(+ : D) schedule(dynamic, 16)
  for (int j = 0; j < N; ++j)
    for (int k = j + 1; k < N; ++k) D += 2 * dist(j, k);
  const double N2 = double(N) * N, step = dr * D / N2;
  std::vector<double> bins(static_cast<std::size_t>(nk), 0.0);
  if (step > 0) {
#pragma omp parallel
    {
      std::vector<double> mine(static_cast<std::size_t>(nk), 0.0);
#pragma omp for schedule(dynamic, 16)
      for (int j = 0; j < N; ++j)
        for (int k = j + 1; k < N; ++k) {
          // The first radius step s with distance <= step (s + 1).
          const double q = std::ceil(dist(j, k) / step) - 1;
          if (q < nk) mine[std::size_t(std::max(0.0, q))] += 2;
        }
#pragma omp critical
      for (int s = 0; s < nk; ++s) bins[std::size_t(s)] += mine[std::size_t(s)];
    }
  }
  if (!table->Allocate(3, nk + 2) || table->rowCapacity < nk) return 0;
  table->columnCount = 3;
  table->dataRowCount = nk;
  double** c = table->GetColumns();
  double within = N;  // the pairs j = k
  for (int s = 0; s < nk; ++s) {
    const double r = step * (s + 1);
    within += bins[std::size_t(s)];
    c[0][s] = dr * (s + 1);
    c[1][s] = r > 0 ? std::log10(r) : -10.0;
    c[2][s] = std::log10(within / N2);
  }
  table->vars[0].Set(nk, 0, dr * nk, "k", " ", 0);
  for (int k = 1; k <= 2; ++k) {
    const auto [lo, hi] = std::minmax_element(c[k], c[k] + nk);
    table->vars[k].Set(nk, QZ_Math::FloorOneDigit(*lo), QZ_Math::CeilOneDigit(*hi),
                       k == 1 ? "r(k)" : "w(k)", " ", k);
  }
  QZ_LineFit fit;
  FitStraightLineRecord(c[1], c[2], nk, nullptr, fit);
  table->header[0] = platform::StrFormat("%s, M> = %4.1f, n=%d", title.c_str(),
                                         axisMin[std::size_t(magnitudeColumn)], n);
  table->header[1] = platform::StrFormat("m(%d)-dim correlation, a=%f(%f), b=%f(%f), Chi2=%f", m,
                                         fit.a, fit.sigmaA, fit.b, fit.sigmaB, fit.chi2);
  table->headerCount = 2;
  return 1;
}

int QZ_PSdata::CumulativeEnergyCurve(const double* tau, double* out, int count, float a,
                                     float b) const {
  const double* t = GetColumn(timeColumn);
  const double* m = GetColumn(magnitudeColumn);
  if (!tau || !out || count < 1 || !t || !m) return count;
  const double lo = selectionMin[std::size_t(timeColumn)];
  const double hi = selectionMax[std::size_t(timeColumn)];
  double S = 0;
  int i = 0;
  for (int r = 0; r < rowCount && i < count; ++r) {
    const double f = t[r] - lo;
    if (f < 0) continue;
    if (f > hi - lo) break;
    S += std::pow(10.0, a + b * m[r]);
    while (i < count && tau[i] < f) out[i++] = S;
  }
  for (int k = 1; k < count; ++k) out[k] = std::max(out[k], out[k - 1]);
  QZ_Math::Smooth1D(out, count, 2);
  return count;
}

double* QZ_PSdata::FindTriggerProbability() {
  for (int c = 0; c < columnCount; ++c)
    if (names[std::size_t(c)].find("Prob_trg") != std::string::npos) return GetColumn(c);
  return nullptr;
}

int QZ_PSdata::StoreTriggerProbabilities(int first, int last, float* eventProbability, int count) {
  const double* p = FindTriggerProbability();
  if (!p || !eventProbability || count < 1 || rowCount < 1) return 0;
  first = std::max(first, 0);
  last = std::min(last, rowCount - 1);
  // Rows map to their events through eventIndex (rows are in time order, the
  // list in its own order: each row is looked up, not walked in step).
  int reached = 0;
  for (int r = first; r <= last; ++r) {
    const int e = eventIndex[std::size_t(r)];
    if (e < 0 || e >= count) continue;
    eventProbability[e] = float(p[r]);
    reached = std::max(reached, e + 1);
  }
  triggerMark = 1;
  return last >= rowCount - 1 ? count : reached;
}
