#include "seismicity/PointStats.h"

#include <algorithm>
#include <cmath>

#include "core/DateTime.h"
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
  std::vector<double> m;
  std::vector<float> season, moon, tide;
  const double* phase = s.hasTidalPhase ? s.GetColumn(s.tidalPhaseColumn) : nullptr;
  for (const auto& [i, d2] : near) {
    if (d2 > r * r) continue;
    m.push_back(c.m[i]);
    const double jd = c.t[i] * s.timeScale / 86400.0 + s.timeOrigin;
    int yr, mo, dd, hh, mi;
    float sec;
    JulianDayToDate(jd, yr, mo, dd, hh, mi, sec, 0);
    season.push_back(float(DayOfYear(yr, mo, dd)));
    moon.push_back(float(jd - PreviousNewMoon(jd)));
    if (phase) tide.push_back(float(phase[i] + 180));
  }
  out.radius = float(r);
  out.used = int(m.size());
  const double dM = s.dMSetting > 0 ? s.dMSetting : 0.0;
  const QZ_MFdist::BValue bv = QZ_MFdist::MaxLikelihoodB(m.data(), int(m.size()), mf->Mc, dM);
  out.b = bv.b;
  out.sigmaB = bv.sigmaB;
  out.a = bv.a;
  if (mags) *mags = m;
  QZ_Stati::PhaseHistogramTest(season.data(), 365.25f, int(season.size()), 30, &out.season);
  // The synodic month (29.53 days) is the period of the Moon age.
  QZ_Stati::PhaseHistogramTest(moon.data(), 29.530589f, int(moon.size()), 30, &out.moonAge);
  if (phase) QZ_Stati::PhaseHistogramTest(tide.data(), 360.0f, int(tide.size()), 30, &out.tide);
  return 1;
}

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
  const double na = bins[m];
  double nb = 0;
  for (int k = 0; k < m; ++k) nb += bins[k];
  nb = std::max(nb, 0.25);
  const double lambda = nb / m;
  betaPoisson = float((na - lambda) / std::sqrt(lambda));
  const QZ_StatSummary st = QZ_Stati::SimpleStatistics(bins.data(), m);
  betaNull = st.stdDev > 0 ? float((na - st.mean) / st.stdDev) : 0.0f;
  return 1;
}

int QZ_ZTestAtPoint(QZ_PSdata& s, float x, float y, float zc, float dz, float r, double mainJd,
                    float dT, float Tw, int minEvents, float& z, float& R0, float& SD) {
  z = 0;
  const Columns c = Get(s);
  const int N = s.GetRowCount();
  if (!c.ok() || N == 0 || !(dT > 0)) return 1;
  const double tm = SeriesTime(s, mainJd);
  const double tf = c.t[0], tl = c.t[N - 1];
  if (!(tm >= tf && tm <= tl)) return 1;
  const double nbd = std::ceil((tl - tf) / dT);
  if (!(nbd >= 1) || nbd > 1e7) return 1;
  const int nb = int(nbd);
  std::vector<double> bins(nb, 0.0);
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
