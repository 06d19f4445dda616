// Moving-window statistics of a point series: the window records of the
// scan (event and energy rates, b-values, recurrence times, nonextensive q,
// tidal statistics) and the table the statistics dialog shows of them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/ColumnFit.h"
#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "seismicity/Etas.h"
#include "seismicity/Fract.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/SLCluster.h"
#include "seismicity/SelfExciteExt.h"
#include "seismicity/Stati.h"
#include "platform/JobControl.h"

namespace {

struct PsWindowsItemDefault {
  const char* name;
  float min, max;
  bool on;
};
constexpr PsWindowsItemDefault kPsWindowsItems[24] = {
    {"n", 0, 10, true},      {"V_AQ", -1, 5, true}, {"B_ML", 0.5f, 1.5f, true},
    {"B_LS", 0.5f, 1.5f, 0}, {"TR_ML", 0, 1000, 0}, {"TR_LS", 0, 1000, 0},
    {"NTF_Q", 1, 2, true},   {"SE_S", 0, 2, 0},     {"SE_RND", 0, 100, true},
    {"ES_P0", 0, 1, 0},      {"ES_K0", 0, 1, 0},    {"ES_Alf", 0, 3, 0},
    {"ES_C", 0, 1, 0},       {"ES_P", 0, 2, 0},     {"SCL", 0, 50, 0},
    {"D1_2", 0, 3, 0},       {"D1_15", 0, 3, 0},    {"D1_2_15", 0, 1, 0},
    {"D3_2", 0, 3, 0},       {"D3_15", 0, 3, 0},    {"D3_2_15", 0, 1, 0},
    {"RTL", 0, 1, 0},        {"p_tid", -3, 1, 0},   {"LURR", 0.5f, 2, 0}};

constexpr int kPsWindowsBins = 80;

// Residuals of the nonextensive model over the fit buffers: y - model(x).
void PsWindowsNonextensiveResidual(int m, int, const float* p, float* r) {
  const auto& x = QZ_FitKit::BufferX();
  const auto& y = QZ_FitKit::BufferY();
  for (int i = 0; i < m; ++i) r[i] = y[i] - QZ_Math::NonextensiveLogNR3(p[0], p[1], x[i]);
}

}  // namespace

void QZ_PSdata::ResetStatItems() {
  for (int k = 0; k < 24; ++k) {
    QZ_StatItem& s = statItems[k];
    std::memset(s.name, 0, sizeof s.name);
    std::strncpy(s.name, kPsWindowsItems[k].name, sizeof s.name - 1);
    s.min = kPsWindowsItems[k].min;
    s.max = kPsWindowsItems[k].max;
    s.on = kPsWindowsItems[k].on ? 1 : 0;
  }
}

int QZ_PSdata::ComputeWindows(int first, int last, int size, int step, int flags, int clear) {
  if (clear) windowList.clear();
  if (rowCount <= 0 || size < 1 || step < 1) return 0;
  first = std::max(first, 0);
  last = std::min(last, rowCount - 1);
  if (last - first + 1 < size) return 0;
  int count = 0;
  const long long expected = (last - first + 1 - size + step - 1) / step + 1;
  for (int s = first;;) {
    if (control) {
      control->ThrowIfStopped();
      control->SetProgress(count, expected);
    }
    int e = s + size - 1;
    if (e >= last + step) break;
    if (e > last) e = last, s = last - size + 1;
    windowList.emplace_back();
    QZ_WindowStats& w = windowList.back();
    WindowBasicStats(s, e, w);
    if (flags & 16) WindowEtasStats(s, e, w);
    if ((flags & 8) && e - s > 9 && GetColumn(xColumn) && GetColumn(yColumn)) {
      // Single-link clustering of events s .. e - 1 with the clustering's
      // own distance range and bin count.
      if (!cluster_) cluster_ = std::make_unique<QZ_SLCluster>();
      const double* z = GetColumn(zColumn);
      cluster_->SetPoints(e - s, GetColumn(xColumn) + s, GetColumn(yColumn) + s,
                          z ? z + s : nullptr, cluster_->dmax, cluster_->bins);
      const double cl = cluster_->CorrelationLength(0.5f);
      if (std::isfinite(cl)) {
        w.Put(14, cl);
        statItems[14].max = std::max(statItems[14].max, float(cl));
      }
    }
    // Correlation dimensions of orders 2 and 15 over the object's first
    // fitting band: of the times (flag 2) and of the hypocentres (flag 4).
    for (int group = 0; group < 2; ++group) {
      if (!(flags & (group ? 4 : 2)) || e - s < 4) continue;
      QZ_Fract* f = nullptr;
      if (group == 0) {
        QZ_Fract_1D* f1 = GetFract1D();
        f1->unit = timeUnit;
        f1->SetData(GetColumn(timeColumn) + s, e - s);
        f = f1;
      } else {
        const double *x = GetColumn(xColumn), *y = GetColumn(yColumn), *z = GetColumn(zColumn);
        if (!x || !y) continue;
        QZ_Fract_3D* f3 = GetFract3D();
        f3->unit = spaceUnit;
        f3->SetData(x + s, y + s, z ? z + s : nullptr, e - s);
        f = f3;
      }
      if (!f->Compute()) continue;
      QZ_LineFit d2, d15;
      const int k = group ? 18 : 15;
      const bool has2 = f->FitDimension(f->fitRange[0][0], f->fitRange[0][1], 2, &d2) != 0;
      const bool has15 = f->FitDimension(f->fitRange[0][0], f->fitRange[0][1], 15, &d15) != 0;
      if (has2) w.Put(k, d2.b, d2.sigmaB);
      if (has15) w.Put(k + 1, d15.b, d15.sigmaB);
      if (has2 && has15) w.Put(k + 2, d2.b - d15.b, std::max(d2.sigmaB, d15.sigmaB));
    }
    if (flags & (64 | 128)) {
      double logP = 0, ratio = -1;
      if (TidalPhaseStats(s, e + 1, &logP, &ratio)) w.Put(22, logP), w.Put(23, ratio);
    }
    ++count;
    if (e == last) break;
    s += step;
  }
  if (control) control->SetProgress(count, expected);
  return count;
}

int QZ_PSdata::WindowBasicStats(int s, int e, QZ_WindowStats& w) {
  const QZ_MFdist& mf = *mfDist;
  // The magnitude step is the one the statistics show and edit (" TS " dM).
  const float a = mf.a, q = mf.q, mc = mf.Mc, dmb = MagnitudeStep(), mtr = mf.Mtr;
  w.params[0] = a, w.params[1] = q, w.params[2] = mc, w.params[3] = dmb, w.params[4] = mtr;
  w.first = std::max(s, 0);
  w.last = std::min(e, rowCount - 1);
  const double* m = GetColumn(magnitudeColumn);
  const double* t = GetColumn(timeColumn);
  if (!m || !t || w.last < w.first) return 1;
  const double mlow = double(mc) - 1;
  int bins[kPsWindowsBins] = {};
  double energy = 0, sum = 0;
  int n = 0;
  for (int i = w.first; i <= w.last; ++i) {
    if (!(m[i] >= mc)) continue;
    energy += a * std::pow(10.0, double(q) * m[i]);
    // Cumulative bin k counts the event while k <= 4 (M - Mlow): its top
    // bin here, the sums over the bins above below.
    ++bins[std::min(kPsWindowsBins - 1, int(std::floor(4 * (m[i] - mlow))))];
    sum += m[i] - mc + dmb / 2.0;
    ++n;
  }
  for (int k = kPsWindowsBins - 2; k >= 0; --k) bins[k] += bins[k + 1];
  w.count = n;
  const double D = t[w.last] - t[w.first];
  // Maximum likelihood (Aki 1965, Utsu's half-bin correction) with Aki's
  // standard error b / sqrt(n); a window without events at or above Mc has
  // no b-value (and no recurrence time).
  if (n > 0 && sum > 0) {
    const double b = n / (std::log(10.0) * sum);
    w.Put(2, b, b / std::sqrt(double(n)));
    w.stats[2].a = std::log10(double(n)) + b * mc;
    if (D > 0) w.Put(4, D / std::pow(10.0, w.stats[2].a - b * mtr));
  }
  // Cumulative counts in 0.25 bins from Mc - 1.
  double xm[kPsWindowsBins], yl[kPsWindowsBins];
  int nt = 0;
  while (nt < kPsWindowsBins && bins[nt] >= 1) {
    xm[nt] = mlow + 0.25 * nt;
    yl[nt] = std::log10(double(bins[nt]));
    ++nt;
  }
  int k0 = 0;
  for (int k = 0; k < nt; ++k)
    if (xm[k] <= mc) k0 = k;
  if (nt - k0 >= 2) {
    QZ_LineFit& ls = w.stats[3];
    FitStraightLineRecord(xm + k0, yl + k0, nt - k0, nullptr, ls);
    ls.b = -ls.b;
    w.valid |= 1u << 3;
    if (D > 0) w.Put(5, D / std::pow(10.0, ls.a - ls.b * mtr));
  }
  // Rates per time unit; a window of one instant has none.
  if (D > 0) w.Put(0, n / D), w.Put(1, energy / D);
  // Nonextensive model of the counts relative to the first bin.
  double p[4] = {std::log10(0.01), 1.78, 0, 0};
  bool fitted = false;
  if (nt >= 3) {
    double dy[kPsWindowsBins];
    for (int k = 0; k < nt; ++k) dy[k] = yl[k] - yl[0];
    const double var = QZ_FitKit::FitNonlinear(xm, dy, nt, PsWindowsNonextensiveResidual, p, 2);
    fitted = var >= 0 && std::isfinite(p[0]) && std::isfinite(p[1]) && std::fabs(p[0]) < 30;
  }
  // A failed fit has no q (the start values are not a result).
  if (fitted) {
    w.Put(6, p[1]);
    w.stats[6].a = std::pow(10.0, p[0]);
  }
  return 1;
}

void QZ_PSdata::WindowEtasStats(int s, int e, QZ_WindowStats& w) {
  const double* t = GetColumn(timeColumn);
  const double* m = GetColumn(magnitudeColumn);
  if (!t || !m || e - s < 1) return;
  const double* ph = GetColumn(tidalPhaseColumn >= 0 ? tidalPhaseColumn : 0);
  EtasEventSeries ev;
  ev.times.assign(t + s, t + e + 1);
  ev.magnitudes.assign(m + s, m + e + 1);
  ev.phases.assign(ph + s, ph + e + 1);
  // A model of the series' settings of its own: the window the statistics
  // sheet loaded into the series' model (and the rows its probabilities
  // belong to) stays as it is.
  QZ_SelfExcite model;
  model.rec = etas_->rec;
  model.optimiser = etas_->optimiser;
  model.LoadEvents(timeOrigin, timeScale, ev, 0, 0, 0);
  model.FitML(1, 1);
  const double par[5] = {model.rec.p0, model.rec.K0, model.rec.alfa, model.rec.c, model.rec.p};
  const EtasFitStatus st = model.LastFitStatus();
  if (st == EtasFitStatus::Diverged || st == EtasFitStatus::Rejected) return;
  for (int k = 0; k < 5; ++k)
    if (std::isfinite(par[k])) w.Put(9 + k, par[k]);
  // The random (background) share of the fitted model, per cent.
  if (std::isfinite(model.rec.fs)) w.Put(8, model.rec.fs);
}

int QZ_PSdata::TidalPhaseStats(int first, int end, double* logP, double* ratio, double* binomialP) {
  *logP = 0, *ratio = -1;
  if (binomialP) *binomialP = 0;
  const int c = FindColumn("TidePhs");
  if (c < 0) return 0;
  if (first >= end) SelectedTimeRange(first, end);
  first = std::max(first, 0);
  end = std::min(end, rowCount);
  if (end - first < 10) return 0;
  const double* ph = GetColumn(c);
  double sc = 0, ss = 0;
  int N = 0, plus = 0, minus = 0, half = 0;
  for (int i = first; i < end; ++i) {
    const double f = ph[i];
    if (!IsRowSelected(i) || !(f >= -180 && f <= 180)) continue;
    sc += std::cos(f * M_PI / 180), ss += std::sin(f * M_PI / 180);
    ++N;
    (f > 0 ? plus : minus) += 1;
    if (f > -90 && f < 90) ++half;
  }
  if (N > 0) *logP = -(sc * sc + ss * ss) / N / std::log(10.0);
  *ratio = minus / (plus + 0.1);
  if (binomialP) *binomialP = QZ_Stati::BinomialProbability(N, half, 0.5f);
  return 1;
}

int QZ_PSdata::WindowStatsTable(QZ_MultiVarObj* table) {
  const double* h = GetColumn(hColumn);
  const int nw = int(windowList.size());
  if (!table || !h || nw < 1) return 0;
  // The statistics that are on and have a value in some window; those
  // without any (not computed) are named in the header, not tabulated.
  std::vector<int> shown;
  std::string absent;
  for (int k = 0; k < 24; ++k) {
    if (!statItems[k].on) continue;
    bool any = false;
    for (const QZ_WindowStats& w : windowList) any = any || w.Has(k);
    if (any)
      shown.push_back(k);
    else
      absent += (absent.empty() ? "" : ", ") + std::string(statItems[k].name);
  }
  // Rows: the windows where every shown statistic has a value.
  std::vector<int> rows;
  for (int i = 0; i < nw; ++i) {
    bool all = true;
    for (int k : shown) all = all && windowList[i].Has(k);
    if (all) rows.push_back(i);
  }
  const int nr = int(rows.size());
  if (nr < 1 || !table->Allocate(1 + int(shown.size()), nr) || table->GetRowCapacity() < nr)
    return 0;
  double** c = table->GetColumns();
  QZ_Var1D* v = table->GetVariables();
  for (int r = 0; r < nr; ++r) {
    const QZ_WindowStats& w = windowList[rows[r]];
    c[0][r] = h[(w.first + w.last) / 2];
  }
  v[0].Set(nr, axisMin[hColumn], axisMax[hColumn], ColumnMenuText(hColumn, false).c_str(), " ", 1);
  int col = 1;
  for (int k : shown) {
    for (int r = 0; r < nr; ++r) {
      const double x = windowList[rows[r]].stats[k].b;
      c[col][r] = k == 1 ? std::log10(std::max(x, 1e-300)) : x;
    }
    v[col].Set(nr, statItems[k].min, statItems[k].max, statItems[k].name, " ", 2);
    ++col;
  }
  table->columnCount = col;
  table->dataRowCount = nr;
  table->header[0] = "Moving-window statistics";
  table->headerCount = 1;
  if (nr < nw) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "%d of %d windows left out: a statistic has no value there (no events at or "
                  "above Mc, or a failed fit)",
                  nw - nr, nw);
    table->header[table->headerCount++] = buf;
  }
  if (!absent.empty()) table->header[table->headerCount++] = "Not computed: " + absent;
  return col;
}
