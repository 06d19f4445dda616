#include "seismicity/PointStats.h"

#include <algorithm>
#include <cmath>

#include "core/ColumnFit.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"

namespace {
struct Columns {
  const double *t, *x, *y, *z, *m;
  bool ok() const { return t && x && y && z && m; }
};

Columns Get(const QZ_PSdata& s) {
  return {s.GetColumn(s.timeColumn), s.GetColumn(s.xColumn), s.GetColumn(s.yColumn),
          s.GetColumn(s.zColumn), s.GetColumn(s.magnitudeColumn)};
}

bool InSlab(const Columns& c, int i, float mc, float zc, float dz) {
  return c.m[i] >= mc && c.z[i] <= 9 && std::fabs(c.z[i] - zc) <= dz;
}

double SeriesTime(const QZ_PSdata& s, double jd) {
  return (jd - s.timeOrigin) / (s.timeScale / 86400.0);
}
}  // namespace

namespace {
// What the periodicity tests read of row i: day of year, Moon age and the
// tidal phase + 180.
void PointPhases(const QZ_PSdata& s, const Columns& c, const double* phase, int i, float& season,
                 float& moon, float& tide) {
  const double jd = c.t[i] * s.timeScale / 86400.0 + s.timeOrigin;
  int yr, mo, dd, hh, mi;
  float sec;
  JulianDayToDate(jd, yr, mo, dd, hh, mi, sec, 0);
  season = float(DayOfYear(yr, mo, dd));
  moon = float(jd - PreviousNewMoon(jd));
  tide = phase ? float(phase[i] + 180) : 0.0f;
}

// 10^(2 m) of the fit's magnitudes, worked out once a fit: the model's
// factors of each point then cost one power a call, not two a point.
thread_local float tPointNtfX[80];
thread_local double tPointNtfPow[80];
thread_local int tPointNtfCount = 0;

// Residuals of the nonextensive model over the fit buffers: y - model(x),
// the same arithmetic as QZ_Math::NonextensiveLogNR3 term by term.
void PointNonextensiveResidual(int m, int, const float* p, float* r) {
  const auto& x = QZ_FitKit::BufferX();
  const auto& y = QZ_FitKit::BufferY();
  const double dq = p[1];
  const double pa = std::pow(std::pow(10.0, static_cast<double>(p[0])), -2.0 / 3.0);
  const double c = (1.0 - dq) / (2.0 - dq), e = (2.0 - dq) / (1.0 - dq);
  for (int i = 0; i < m; ++i) {
    const double p10 = i < tPointNtfCount && tPointNtfX[i] == x[i]
                           ? tPointNtfPow[i]
                           : std::pow(10.0, 2.0 * static_cast<double>(x[i]));
    r[i] = y[i] - static_cast<float>(e * std::log10(1.0 - c * p10 * pa));
  }
}

// The nonextensive q of magnitudes at or above Mc, as the moving windows
// estimate it: cumulative counts in 80 bins of 0.25 from Mc - 1 (bin k
// counts M >= Mc - 1 + 0.25 k), the table up to the first empty bin, the
// model fitted to log10 N_k - log10 N_0 from (log10 0.01, 1.78).
void PointNonextensiveQ(const std::vector<double>& m, double mc, QZ_PointStats& out) {
  constexpr int kBins = 80;
  const double mlow = mc - 1;
  int bins[kBins] = {};
  for (double v : m)
    if (v >= mc) ++bins[std::min(kBins - 1, int(std::floor(4 * (v - mlow))))];
  for (int k = kBins - 2; k >= 0; --k) bins[k] += bins[k + 1];
  double xm[kBins], dy[kBins];
  int nt = 0;
  while (nt < kBins && bins[nt] >= 1) {
    xm[nt] = mlow + 0.25 * nt;
    dy[nt] = std::log10(double(bins[nt])) - std::log10(double(bins[0]));
    ++nt;
  }
  out.qFitted = false;
  out.q = 1.78, out.A = 0.01;
  if (nt < 3) return;
  for (int k = 0; k < nt; ++k) {
    tPointNtfX[k] = static_cast<float>(xm[k]);
    tPointNtfPow[k] = std::pow(10.0, 2.0 * static_cast<double>(tPointNtfX[k]));
  }
  tPointNtfCount = nt;
  double p[4] = {std::log10(0.01), 1.78, 0, 0};
  const double var = QZ_FitKit::FitNonlinear(xm, dy, nt, PointNonextensiveResidual, p, 2);
  tPointNtfCount = 0;
  if (var >= 0 && std::isfinite(p[0]) && std::isfinite(p[1]) && std::fabs(p[0]) < 30) {
    out.qFitted = true;
    out.q = p[1], out.A = std::pow(10.0, p[0]);
  }
}

// The statistics of the selected rows (row order) within radius r.
int PointStatsOf(QZ_PSdata& s, const Columns& c, const std::vector<int>& sel, double r,
                 QZ_PointStats& out, std::vector<double>* mags, const QZ_ScanEvents* pre) {
  QZ_MFdist* mf = s.GetMFdist();
  std::vector<double> m;
  std::vector<float> season, moon, tide;
  m.reserve(sel.size()), season.reserve(sel.size()), moon.reserve(sel.size());
  const double* phase = s.hasTidalPhase ? s.GetColumn(s.tidalPhaseColumn) : nullptr;
  for (int i : sel) {
    m.push_back(c.m[i]);
    float sa, mo, ti;
    if (pre) {
      sa = pre->season[size_t(i)], mo = pre->moon[size_t(i)];
      ti = pre->tide.empty() ? 0.0f : pre->tide[size_t(i)];
    } else {
      PointPhases(s, c, phase, i, sa, mo, ti);
    }
    season.push_back(sa), moon.push_back(mo);
    if (phase) tide.push_back(ti);
  }
  out.radius = float(r);
  out.used = int(m.size());
  const double dM = s.dMSetting > 0 ? s.dMSetting : 0.0;
  const QZ_MFdist::BValue bv = QZ_MFdist::MaxLikelihoodB(m.data(), int(m.size()), mf->Mc, dM);
  out.b = bv.b;
  out.sigmaB = bv.sigmaB;
  out.a = bv.a;
  PointNonextensiveQ(m, mf->Mc, out);
  if (mags) *mags = m;
  // The synodic month (29.53 days) is the period of the Moon age.
  if (pre && !pre->sineFits) {
    // The maps keep the Schuster probabilities only: no sine fits.
    out.season.schuster = QZ_Stati::PhaseSchuster(season.data(), 365.25f, int(season.size()), 30);
    out.moonAge.schuster = QZ_Stati::PhaseSchuster(moon.data(), 29.530589f, int(moon.size()), 30);
    if (phase)
      out.tide.schuster = QZ_Stati::PhaseSchuster(tide.data(), 360.0f, int(tide.size()), 30);
    return 1;
  }
  QZ_Stati::PhaseHistogramTest(season.data(), 365.25f, int(season.size()), 30, &out.season);
  QZ_Stati::PhaseHistogramTest(moon.data(), 29.530589f, int(moon.size()), 30, &out.moonAge);
  if (phase) QZ_Stati::PhaseHistogramTest(tide.data(), 360.0f, int(tide.size()), 30, &out.tide);
  return 1;
}
}  // namespace

int QZ_LocalStatistics(QZ_PSdata& s, float x, float y, float zc, float dz, float rmax, int n,
                       QZ_PointStats& out, std::vector<double>* mags) {
  const Columns c = Get(s);
  const int N = s.GetRowCount();
  QZ_MFdist* mf = s.GetMFdist();
  out.mc = mf->Mc;
  out.b = out.sigmaB = out.a = 0;
  if (!c.ok() || N == 0 || !(rmax > 0)) {
    out.radius = rmax;
    out.used = 0;
    return 0;
  }
  const double w = 0.01 * rmax;
  const double reach2 = (101 * w) * (101 * w);
  // One pass over the catalogue: the qualifying events within the reach of
  // the 101 bins, with their squared distances.
  std::vector<int> bins(101, 0);
  std::vector<std::pair<int, double>> near;
  for (int i = 0; i < N; ++i) {
    const double dx = c.x[i] - x, dy = c.y[i] - y;
    const double d2 = dx * dx + dy * dy;
    if (d2 >= reach2 || !InSlab(c, i, mf->Mc, zc, dz)) continue;
    const double b = std::sqrt(d2) / w;
    if (b < 101) {
      ++bins[int(b)];
      near.emplace_back(i, d2);
    }
  }
  for (int h = 1; h <= 100; ++h) bins[h] += bins[h - 1];
  int h = 0;
  while (h <= 100 && bins[h] <= n) ++h;
  if (h > 100) {
    out.radius = float(100 * w);
    out.used = bins[100];
    return 0;
  }
  const double r = (h + 1) * w;
  std::vector<int> sel;
  for (const auto& [i, d2] : near)
    if (d2 <= r * r) sel.push_back(i);
  return PointStatsOf(s, c, sel, r, out, mags, nullptr);
}

QZ_ScanEvents::QZ_ScanEvents(const QZ_PSdata& s, float mc, float zc, float dz, bool withPhases,
                             double mainJd, float dT) {
  const Columns c = Get(s);
  const int N = s.GetRowCount();
  if (!c.ok() || N == 0) return;
  std::vector<int> ids;
  for (int i = 0; i < N; ++i) {
    if (InSlab(c, i, mc, zc, dz)) ids.push_back(i);
    if (i > 0 && !(c.t[i] >= c.t[i - 1])) timeOrdered = false;
  }
  index_.Build(c.x, c.y, ids);
  if (withPhases) {
    const double* phase = s.hasTidalPhase ? s.GetColumn(s.tidalPhaseColumn) : nullptr;
    season.assign(size_t(N), 0.0f), moon.assign(size_t(N), 0.0f);
    if (phase) tide.assign(size_t(N), 0.0f);
    std::vector<float> unusedTide(phase ? 0 : size_t(N));
    float* t = phase ? tide.data() : unusedTide.data();
#pragma omp parallel for schedule(static)
    for (int k = 0; k < int(ids.size()); ++k) {
      const int i = ids[size_t(k)];
      PointPhases(s, c, phase, i, season[size_t(i)], moon[size_t(i)], t[size_t(i)]);
    }
  }
  if (dT > 0) {
    const double tm = SeriesTime(s, mainJd);
    const double mm = std::floor((tm - c.t[0]) / dT);
    if (mm >= 1 && mm <= 1e7) {
      betaBins = int(mm);
      betaT0 = tm - betaBins * double(dT);
      betaBin.assign(size_t(N), -1);
      for (int i : ids) {
        const double b = std::floor((c.t[i] - betaT0) / dT);
        betaBin[size_t(i)] = b < 0 ? -1 : (b > betaBins ? betaBins + 1 : int(b));
      }
    }
  }
}

int QZ_LocalStatistics(QZ_PSdata& s, const QZ_ScanEvents& ev, float x, float y, float rmax, int n,
                       QZ_PointStats& out, std::vector<double>* mags) {
  const Columns c = Get(s);
  QZ_MFdist* mf = s.GetMFdist();
  out.mc = mf->Mc;
  out.b = out.sigmaB = out.a = 0;
  if (!c.ok() || s.GetRowCount() == 0 || !(rmax > 0)) {
    out.radius = rmax;
    out.used = 0;
    return 0;
  }
  const double w = 0.01 * rmax;
  const double reach2 = (101 * w) * (101 * w);
  // The bin of the (n+1)-th nearest event decides the radius: the bins grow
  // with the distance, so the first cumulative count above n is that bin's.
  std::vector<double> d2s;
  // More than the slab holds can never be found: the search stops there.
  ev.Index().Nearest(x, y, std::max(std::min(n, ev.Count()) + 1, 1), reach2, d2s);
  int valid = 0;
  while (valid < int(d2s.size()) && std::sqrt(d2s[size_t(valid)]) / w < 101) ++valid;
  int h = 0;
  if (n >= 0) {
    if (valid < n + 1) {
      // Every event within the 101 bins is among those found.
      out.radius = float(100 * w);
      out.used = valid;
      return 0;
    }
    h = int(std::sqrt(d2s[size_t(n)]) / w);
  }
  const double r = (h + 1) * w;
  std::vector<int> sel;
  ev.Index().ForWithin(x, y, r * r, [&](int i, double d2) {
    if (d2 < reach2 && std::sqrt(d2) / w < 101) sel.push_back(i);
  });
  std::sort(sel.begin(), sel.end());
  return PointStatsOf(s, c, sel, r, out, mags, &ev);
}

namespace {
// The Beta statistics of the bin counts (bins[m] after the main event).
void PointBetaOfBins(const std::vector<double>& bins, int m, float& betaPoisson, float& betaNull) {
  const double na = bins[size_t(m)];
  double nb = 0;
  for (int k = 0; k < m; ++k) nb += bins[size_t(k)];
  nb = std::max(nb, 0.25);
  const double lambda = nb / m;
  betaPoisson = float((na - lambda) / std::sqrt(lambda));
  const QZ_StatSummary st = QZ_Stati::SimpleStatistics(bins.data(), m);
  betaNull = st.stdDev > 0 ? float((na - st.mean) / st.stdDev) : 0.0f;
}

// The z-test of the window of Tw from the main event against all nb bins.
int PointZTestOfBins(const std::vector<double>& bins, int nb, double tm, double tf, float dT,
                     float Tw, int n, int minEvents, float& z, float& R0, float& SD) {
  const int iw = std::min(int(std::floor((tm - tf) / dT)), nb - 1);
  int nw = int(std::floor(Tw / dT));
  nw = std::min(nw, nb - iw);  // cut at the last bin
  const QZ_StatSummary all = QZ_Stati::SimpleStatistics(bins.data(), nb);
  R0 = float(all.mean);
  SD = float(all.stdDev);
  if (nw < 1 || n < minEvents) return 1;
  const QZ_StatSummary win = QZ_Stati::SimpleStatistics(bins.data() + iw, nw);
  const double den = std::sqrt(win.variance / nw + all.variance / nb);
  z = den > 0 ? float((win.mean - all.mean) / den) : 0.0f;
  return 1;
}

// The bins of the z-test: nb of dT from the series' first event (tf) over
// its span, the main event at tm inside it; false (no test) when the series
// is empty, the main event lies outside it or the bins would be absurd.
struct PointZTestSpan {
  double tm = 0, tf = 0;
  int nb = 0;
};
bool PointZTestSpanOf(QZ_PSdata& s, const Columns& c, double mainJd, float dT,
                      PointZTestSpan& span) {
  const int N = s.GetRowCount();
  if (!c.ok() || N == 0 || !(dT > 0)) return false;
  span.tm = SeriesTime(s, mainJd);
  span.tf = c.t[0];
  const double tl = c.t[N - 1];
  if (!(span.tm >= span.tf && span.tm <= tl)) return false;
  const double nbd = std::ceil((tl - span.tf) / dT);
  if (!(nbd >= 1) || nbd > 1e7) return false;
  span.nb = int(nbd);
  return true;
}
}  // namespace

int QZ_BetaAtPoint(QZ_PSdata& s, float x, float y, float zc, float dz, float r, double mainJd,
                   float dT, float& betaPoisson, float& betaNull) {
  betaPoisson = betaNull = 0;
  const Columns c = Get(s);
  const int N = s.GetRowCount();
  if (!c.ok() || N == 0 || !(dT > 0)) return 0;
  const double tm = SeriesTime(s, mainJd);
  const double mm = std::floor((tm - c.t[0]) / dT);
  // No whole bin before the main event (or an absurd number of bins): no
  // rate to compare with.
  if (!(mm >= 1) || mm > 1e7) return 0;
  const int m = int(mm);
  const double t0 = tm - m * double(dT);
  std::vector<double> bins(m + 1, 0.0);
  const float mc = s.GetMFdist()->Mc;
  for (int i = 0; i < N; ++i) {
    if (!InSlab(c, i, mc, zc, dz)) continue;
    const double dx = c.x[i] - x, dy = c.y[i] - y;
    if (dx * dx + dy * dy > double(r) * r) continue;
    const double b = std::floor((c.t[i] - t0) / dT);
    if (b < 0) continue;
    if (b > m) break;
    bins[int(b)] += 1;
  }
  PointBetaOfBins(bins, m, betaPoisson, betaNull);
  return 1;
}

int QZ_ZTestAtPoint(QZ_PSdata& s, float x, float y, float zc, float dz, float r, double mainJd,
                    float dT, float Tw, int minEvents, float& z, float& R0, float& SD) {
  z = 0;
  const Columns c = Get(s);
  PointZTestSpan span;
  if (!PointZTestSpanOf(s, c, mainJd, dT, span)) return 1;
  const int N = s.GetRowCount(), nb = span.nb;
  const double tm = span.tm, tf = span.tf;
  std::vector<double> bins(size_t(nb), 0.0);
  int n = 0;
  const float mc = s.GetMFdist()->Mc;
  for (int i = 0; i < N; ++i) {
    if (!InSlab(c, i, mc, zc, dz)) continue;
    const double dx = c.x[i] - x, dy = c.y[i] - y;
    if (dx * dx + dy * dy > double(r) * r) continue;
    ++n;
    const int b = int(std::floor((c.t[i] - tf) / dT));
    if (b >= 0 && b < nb) bins[b] += 1;
  }
  return PointZTestOfBins(bins, nb, tm, tf, dT, Tw, n, minEvents, z, R0, SD);
}

int QZ_BetaAtPoint(QZ_PSdata& /*s*/, const QZ_ScanEvents& ev, float x, float y, float r,
                   float& betaPoisson, float& betaNull) {
  betaPoisson = betaNull = 0;
  const int m = ev.betaBins;
  if (m < 1 || ev.betaBin.empty()) return 0;
  std::vector<double> bins(size_t(m) + 1, 0.0);
  const double r2 = double(r) * r;
  if (ev.timeOrdered) {
    // Bins never decrease along the rows: the first late event ends the
    // count, which leaves out exactly the late events.
    ev.Index().ForWithin(x, y, r2, [&](int i, double) {
      const int b = ev.betaBin[size_t(i)];
      if (b >= 0 && b <= m) bins[size_t(b)] += 1;
    });
  } else {
    std::vector<int> ids;
    ev.Index().ForWithin(x, y, r2, [&](int i, double) { ids.push_back(i); });
    std::sort(ids.begin(), ids.end());
    for (int i : ids) {
      const int b = ev.betaBin[size_t(i)];
      if (b < 0) continue;
      if (b > m) break;
      bins[size_t(b)] += 1;
    }
  }
  PointBetaOfBins(bins, m, betaPoisson, betaNull);
  return 1;
}

int QZ_ZTestAtPoint(QZ_PSdata& s, const QZ_ScanEvents& ev, float x, float y, float r, double mainJd,
                    float dT, float Tw, int minEvents, float& z, float& R0, float& SD) {
  z = 0;
  const Columns c = Get(s);
  PointZTestSpan span;
  if (!PointZTestSpanOf(s, c, mainJd, dT, span)) return 1;
  const int nb = span.nb;
  const double tm = span.tm, tf = span.tf;
  std::vector<double> bins(size_t(nb), 0.0);
  int n = 0;
  ev.Index().ForWithin(x, y, double(r) * r, [&](int i, double) {
    ++n;
    const int b = int(std::floor((c.t[i] - tf) / dT));
    if (b >= 0 && b < nb) bins[size_t(b)] += 1;
  });
  return PointZTestOfBins(bins, nb, tm, tf, dT, Tw, n, minEvents, z, R0, SD);
}
