// Stochastic declustering under a fitted temporal ETAS model: each event's
// probability of having been triggered, the matrix of pairwise shares, the
// declustering table and the magnitude-frequency counts of triggered and
// background events; the simulation defaults of the parameter record.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "platform/CLocale.h"
#include "seismicity/Etas.h"

// vsnprintf returns the length the whole text would need, so the min cuts the result to the 1023
// characters buf can hold. A formatting error gives an empty string.
std::string EtasText(const char* fmt, ...) {
  platform::CNumericScope c;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return n > 0 ? std::string(buf, std::size_t(std::min(n, int(sizeof buf) - 1))) : std::string();
}

// Rounds up to one leading digit: 3652 becomes 4000 and 950 becomes 1000. The 1e-9 keeps a
// quotient that rounding left just above a whole digit from going up a step. Zero, negative and
// NaN values give 1.
double EtasRoundUpOneDigit(double v) {
  if (!(v > 0)) return 1;
  const double e = std::pow(10.0, std::floor(std::log10(v)));
  return std::ceil(v / e - 1e-9) * e;
}

void QZ_ETASPar::SetSimulationDefaults(QZ_ETASPar& r) {
  constexpr double kPi = 3.141592653589793;
  // Clears every field first, so nothing of an earlier fit stays in the record.
  r = QZ_ETASPar{};
  r.p0 = 0.1, r.fs = 0;
  r.p1 = r.p2 = r.p3 = 0;
  r.K0 = 0.004, r.alfa = 2.3, r.c = 0.05, r.p = 1.0;
  r.Mc = 2.5f, r.b = 1.0;
  r.A1 = 0.04, r.B1 = 0, r.T1 = 1.0;
  r.A2 = 0, r.B2 = 0, r.T2 = 0.5;
  r.Msplit = 0;
  r.MrefSim = 2.5, r.MmaxSim = 6.6;
  r.Rmi = 0.001, r.Rmx = 500, r.Decay = 1.37;
  r.Mmax = 7.5;
  r.Tstart = 0, r.Tspan = 3652;
  r.Strike = kPi / 4, r.StrikeConj = 3 * kPi / 4;
}

// The limit on floats is shared by the tables held at once, so with two tables each may take half
// of it. At the cut-off of 3e9 the square is 9e18, still within a long long.
bool EtasPairTablesFit(long long n, int tables) {
  if (n < 0 || tables < 1) return false;
  // n^2 overflows long long only far beyond the limit.
  if (n > 3000000000LL) return false;
  return n * n <= kEtasPairTableMaxFloats / tables;
}

// The old cells are released before the new ones are requested, so both need not fit in memory
// together. Any failure leaves an empty table with n = 0.
bool EtasPairTable::Resize(int count, int tablesHeld) {
  cells.clear();
  cells.shrink_to_fit();
  rowPointers.clear();
  n = 0;
  if (count < 0 || !EtasPairTablesFit(count, tablesHeld)) return false;
  try {
    cells.assign(std::size_t(count) * std::size_t(count), 0.0f);
    rowPointers.resize(std::size_t(count));
  } catch (const std::bad_alloc&) {
    cells.clear();
    cells.shrink_to_fit();
    rowPointers.clear();
    return false;
  }
  // Set only after cells has its final size, because a reallocation would leave the row pointers
  // dangling. The product is formed in size_t, as i * count can exceed an int.
  for (int i = 0; i < count; ++i)
    rowPointers[std::size_t(i)] = cells.data() + std::size_t(i) * count;
  n = count;
  return true;
}

// P[j][i] receives the share of event i that the earlier event j accounts for, and omg[i] the sum
// of these shares. Only cells with j < i are written, so the caller has to clear the rest if it
// reads them. Times are expected in ascending order; an earlier entry with a later time
// contributes nothing.
int TriggerProbabilityMatrix(const double* times, const double* mags, int n, const QZ_ETASPar& rec,
                             float* omg, float** P) {
  if (!times || !mags || !omg || !P || n < 1) return 0;
  omg[0] = 0;
  std::vector<double> w(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) w[std::size_t(j)] = rec.K0 * std::exp(rec.alfa * mags[j]);
    // Each event's row of shares is its own: the events run in parallel.
#pragma omp parallel for schedule(dynamic, 32)
  for (int i = 1; i < n; ++i) {
    // Pass i writes only omg[i] and the cells P[j][i], so passes do not meet. Their work grows
    // with i, which the dynamic schedule evens out.
    double trig = 0;
    for (int j = 0; j < i; ++j) {
      const double dt = times[i] - times[j];
      const double g = dt < 0 ? 0.0 : w[std::size_t(j)] * std::pow(dt + rec.c, -rec.p);
      trig += g;
      P[j][i] = float(g);
    }
    const double bg = EtasBackgroundRate(i, times[i], rec);
    const double lam = bg + trig;
    // Without a positive, finite total rate there is nothing to divide by, so the event counts as
    // not triggered. The negated test also catches NaN.
    if (!(lam > 0) || !std::isfinite(lam)) {
      for (int j = 0; j < i; ++j) P[j][i] = 0;
      omg[i] = 0;
      continue;
    }
    float s = 0;
    // The cells held plain rates until now. A background of 0.2 and rates of 0.5 and 0.1 make lam
    // 0.8, the shares 0.625 and 0.125, and omg 0.75.
    for (int j = 0; j < i; ++j) {
      P[j][i] = float(P[j][i] / lam);
      s += P[j][i];
    }
    omg[i] = s;
  }
  return n;
}

namespace selfexcite_decluster {

// The record the declustering evaluates: a per-event background of one
// value per loaded event already holds the trend and periodic terms of the
// fit (FitML rebuilds it so), which are then not added a second time.
QZ_ETASPar DeclusterRecord(const QZ_ETASPar& rec, int count) {
  QZ_ETASPar r = rec;
  if (int(r.R0t.size()) == count) {
    r.p1 = r.p2 = r.p3 = 0;
    r.A1 = r.B1 = r.A2 = r.B2 = 0;
    r.T1 = 1.0;  // no tidal branch
  } else {
    // A background list of another length does not match the loaded events one to one, so it is
    // dropped.
    r.R0t.clear();
  }
  return r;
}

std::vector<double> MagnitudesAboveMc(const QZ_SelfExcite& e) {
  std::vector<double> m(std::size_t(e.Count()));
  for (int i = 0; i < e.Count(); ++i) m[std::size_t(i)] = e.MagnitudeAboveMc(i);
  return m;
}

}  // namespace selfexcite_decluster

int QZ_SelfExcite::TriggerProbabilities(float* omg) const {
  using namespace selfexcite_decluster;
  if (count_ < 1 || !omg) return 0;
  const QZ_ETASPar r = DeclusterRecord(rec, count_);
  // The leading :: selects the free function; without it the name would find this member.
  return ::TriggerProbabilities(t_.data(), m_.data(), count_, r, omg);
}

int QZ_SelfExcite::TriggerProbabilityMatrix(float* omg, float** P) const {
  using namespace selfexcite_decluster;
  if (count_ < 1 || !omg || !P) return 0;
  const QZ_ETASPar r = DeclusterRecord(rec, count_);
  return ::TriggerProbabilityMatrix(t_.data(), m_.data(), count_, r, omg, P);
}

int QZ_SelfExcite::StochasticDeclustering(QZ_MultiVarObj* table, double* out) {
  using namespace selfexcite_decluster;
  const int n = count_;
  if (n < 1) return 0;
  std::vector<float> omg(std::size_t(n), 0.0f);
  TriggerProbabilities(omg.data());
  // src_ maps a loaded event to its place in the caller's array; entries of events that were not
  // loaded are left alone. This comes before the table, so out is filled even if the table cannot
  // be allocated.
  if (out)
    for (int i = 0; i < n; ++i) out[src_[std::size_t(i)]] = omg[std::size_t(i)];
  if (!table || !table->Allocate(5, n)) return 1;
  double** c = table->GetColumns();
  float bare = 0, bg = 0;
  for (int i = 0; i < n; ++i) {
    c[0][i] = t_[std::size_t(i)];
    c[1][i] = omg[std::size_t(i)];
    c[2][i] = i;
    // The first event is in neither sum, so the two add up to i, the value of column 2.
    // Probabilities 0, 0.75 and 0.4 give 0, 0.75, 1.15 triggered and 0, 0.25, 0.85 background.
    if (i > 0) bare += omg[std::size_t(i)], bg += 1.0f - omg[std::size_t(i)];
    c[3][i] = bare;
    c[4][i] = bg;
  }
  QZ_Var1D* v = table->GetVariables();
  // A single event, or events all at one time, have no span, and the axis then falls back on
  // rec.Tspan.
  const double span = n > 1 ? t_[std::size_t(n - 1)] - t_[0] : rec.Tspan;
  v[0].Set(n, 0, EtasRoundUpOneDigit(span > 0 ? span : rec.Tspan), "time", timeUnitText.c_str(), 1);
  v[1].Set(n, 0, 1, "Omg", " ", 2);
  v[2].Set(n, 0, n, "N(Tot)", " ", 2);
  v[3].Set(n, 0, n, "N(Bare)", " ", 2);
  v[4].Set(n, 0, n, "N(B.G.)", " ", 2);
  table->columnCount = 5;
  table->dataRowCount = n;
  table->header[0] = "Omg: Probability being triggered";
  table->header[1] = DescribeParameters();
  table->header[2] = "START_TIME: " + FormatJulianDay(originDate_, 0);
  table->headerCount = 2;
  return 1;
}

int QZ_SelfExcite::MagnitudeFrequencyTable(const std::string& range, float Mc,
                                           QZ_MultiVarObj* table) {
  const int n = count_;
  if (n < 1 || !table) return 1;
  QZ_Range bins(range, 100);
  std::vector<float> omg(std::size_t(n), 0.0f);
  TriggerProbabilities(omg.data());
  std::vector<float> mags(static_cast<std::size_t>(n));
  // m_ is relative to rec.Mc, so that is added back; the Mc argument is separate and goes only to
  // the counting.
  for (int i = 0; i < n; ++i) mags[std::size_t(i)] = float(rec.Mc + m_[std::size_t(i)]);
  table->MagnitudeFrequencyColumns(mags.data(), omg.data(), n, &bins, Mc);
  if (table->columnCount > 0) table->dataRowCount = table->GetVariables()[0].count;
  // The parameter line is appended after the headers already there, and left out when no slot is
  // free.
  if (table->headerCount < QZ_MultiVarObj::kHeaderSlots)
    table->header[std::size_t(table->headerCount++)] = DescribeParameters();
  return 1;
}
