// Main-event stacking of a point series: simulated Omori-Utsu sequences
// (p = 1.1, c = 0.05 d) around 50 main events, counts against a brute-force
// count and the fitted p against the simulation; aftershock productivity
// against N = C 10^(alpha M); counts along an axis; and the edge cases of
// the stacking walk.
#include <gsl/gsl_fit.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "seismicity/PSdata.h"
#include "seismicity/Stati.h"

namespace {
struct StackEv {
  double t, x, y;
  float m;
};

std::vector<QZ_PsEvent> StackToEvents(std::vector<StackEv> ev) {
  std::stable_sort(ev.begin(), ev.end(),
                   [](const StackEv& a, const StackEv& b) { return a.t < b.t; });
  std::vector<QZ_PsEvent> out(ev.size());
  for (size_t i = 0; i < ev.size(); ++i) {
    out[i].time = float(ev[i].t);
    out[i].x = ev[i].x;
    out[i].y = ev[i].y;
    out[i].magnitude = ev[i].m;
  }
  return out;
}

// K (t + c)^-p fitted to (t, y) with c fixed by GSL's nonlinear least
// squares (trust region, Levenberg-Marquardt steps); out: K, p.
struct GslOmoriData {
  const std::vector<float>* t;
  const std::vector<float>* y;
  double c;
};
int GslOmoriF(const gsl_vector* x, void* data, gsl_vector* f) {
  auto* d = static_cast<GslOmoriData*>(data);
  const double K = gsl_vector_get(x, 0), p = gsl_vector_get(x, 1);
  for (size_t i = 0; i < d->t->size(); ++i)
    gsl_vector_set(f, i, K * std::pow((*d->t)[i] + d->c, -p) - (*d->y)[i]);
  return GSL_SUCCESS;
}
bool GslOmoriFit(const std::vector<float>& t, const std::vector<float>& y, double c, double K0,
                 double p0, double out[2]) {
  GslOmoriData d{&t, &y, c};
  gsl_multifit_nlinear_fdf fdf;
  fdf.f = GslOmoriF;
  fdf.df = nullptr;
  fdf.fvv = nullptr;
  fdf.n = t.size();
  fdf.p = 2;
  fdf.params = &d;
  gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
  gsl_multifit_nlinear_workspace* w =
      gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, t.size(), 2);
  double x0[2] = {K0, p0};
  gsl_vector_view xv = gsl_vector_view_array(x0, 2);
  gsl_multifit_nlinear_init(&xv.vector, &fdf, w);
  int info = 0;
  const int status =
      gsl_multifit_nlinear_driver(500, 1e-12, 1e-12, 1e-12, nullptr, nullptr, &info, w);
  out[0] = gsl_vector_get(w->x, 0);
  out[1] = gsl_vector_get(w->x, 1);
  gsl_multifit_nlinear_free(w);
  return status == GSL_SUCCESS;
}

double StackAfter(const std::string& h, const std::string& key) {
  const size_t at = h.find(key);
  return at == std::string::npos ? std::nan("") : std::atof(h.c_str() + at + key.size());
}

// Omori-Utsu lags on 0..tmax by the inverse of the truncated distribution.
double StackOmoriLag(double u, double c, double p, double tmax) {
  const double q = 1 - p, a = std::pow(c, q), b = std::pow(tmax + c, q);
  return std::pow(a + u * (b - a), 1 / q) - c;
}
}  // namespace

TEST(Stacking, SimulatedOmoriSequencesCountedAndFitted) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  const double kC = 0.05, kP = 1.1;
  std::vector<StackEv> ev;
  for (int k = 0; k < 50; ++k) {
    const double t0 = 30.0 * k + 1, x0 = 10.0 * (k % 5), y0 = 7.0 * (k % 3);
    ev.push_back({t0, x0, y0, 7.2f});
    for (int j = 0; j < 300; ++j)
      ev.push_back({t0 + StackOmoriLag(u(rng), kC, kP, 2.5), x0 + u(rng), y0 + u(rng), 3.0f});
    // A distant event inside the window is left out by the distance range.
    ev.push_back({t0 + 0.5, x0 + 500, y0, 3.0f});
  }
  QZ_PSdata s;
  ASSERT_EQ(s.LoadEvents(StackToEvents(ev), 2451545.0, 0, "omori", "km", "day"), int(ev.size()));
  QZ_PSdataOptions& o = s.options;
  o.mainMcMin = 7.0f, o.mainMcMax = 9.0f;
  o.stackTimeMax = 2.0f, o.stackGrids = 200;
  o.omoriModel = 2, o.omoriN0 = 0, o.omoriC = 0.05f, o.omoriP = 1.0f;
  s.options.distanceMin = 0, s.options.distanceMax = 100;
  QZ_MultiVarObj table;
  ASSERT_EQ(s.StackForeAftershocks(&table, false, nullptr), 50);
  ASSERT_EQ(table.dataRowCount, 400);
  EXPECT_EQ(table.GetVariables()[0].GetName(), "Time");
  EXPECT_EQ(table.GetVariables()[1].GetName(), "n");
  // Brute force: every event of each main event's sequence by lag bin.
  const double dt = 0.01;
  std::vector<double> count(200, 0);
  const double* t = s.GetColumn(s.timeColumn);
  const double* m = s.GetColumn(s.magnitudeColumn);
  const double* x = s.GetColumn(s.xColumn);
  const double* y = s.GetColumn(s.yColumn);
  for (int i = 0; i < s.GetRowCount(); ++i) {
    if (m[i] < 7) continue;
    for (int j = i + 1; j < s.GetRowCount(); ++j) {
      const double lag = t[j] - t[i], d = std::hypot(x[j] - x[i], y[j] - y[i]);
      if (lag >= 2.0) break;
      if (d <= 100) count[size_t(lag / dt)] += 1;
    }
  }
  double** c = table.GetColumns();
  for (int r = 0; r < 200; ++r) ASSERT_NEAR(c[1][200 + r] * 50 * dt, count[size_t(r)], 1e-3) << r;
  // The fit with c searched: its coarse grid of c leaves p within 0.06.
  const std::string h = table.header[0];
  const size_t at = h.find("A.Shocks");
  ASSERT_NE(at, std::string::npos) << h;
  const std::string a = h.substr(at);
  const double pa = StackAfter(a, "p="), pw = StackAfter(a.substr(a.find("p=")), "(");
  std::printf("stacked fit: %s\n", a.c_str());
  EXPECT_NEAR(pa, kP, std::max(pw, 0.06)) << a;
  // c fixed at the simulation's (mode 0): the log-log line's p within its
  // half-width of the simulation's.
  o.omoriModel = 0;
  QZ_MultiVarObj fixedC;
  ASSERT_EQ(s.StackForeAftershocks(&fixedC, false, nullptr), 50);
  const std::string lc = fixedC.header[0].substr(fixedC.header[0].find("A.Shocks"));
  const double pl = StackAfter(lc, "[p="), pwl = StackAfter(lc.substr(lc.find("[p=")), "(");
  std::printf("c fixed: %s\n", lc.c_str());
  EXPECT_NEAR(pl, kP, pwl) << lc;
  o.omoriModel = 2;
  // The kit's nonlinear fit of the stacked rates (c fixed) against GSL's
  // trust-region least squares on the same bins.
  std::vector<float> tb(200), rb(200);
  for (int r = 0; r < 200; ++r)
    tb[size_t(r)] = float(c[0][200 + r]), rb[size_t(r)] = float(c[1][200 + r]);
  QZ_OmoriPar par;
  par.c = kC;
  QZ_Stati::FitOmoriFixedC(tb.data(), rb.data(), 0, 200, &par, 0);
  double gp[2] = {0, 0};
  ASSERT_TRUE(GslOmoriFit(tb, rb, kC, par.K * 0.9, 1.0, gp));
  EXPECT_NEAR(par.K, gp[0], 1e-3 * gp[0]);
  EXPECT_NEAR(par.p, gp[1], 1e-3);
  // The two header lines of the stacking.
  const int hc = table.headerCount;
  ASSERT_GE(hc, 3);
  EXPECT_EQ(table.header[size_t(hc - 2)].rfind("Main event:omori, Mm=[7.0, 9.0], Nm=50.", 0), 0u);
  double total = 0;
  for (double n : count) total += n;
  EXPECT_EQ(table.header[size_t(hc - 1)], "F/A events normalized by Nm: Nf=0, Na=" +
                                              std::to_string(int(total) / 50) + ", PS: omori");
}

// The walk's edges, case by case.
TEST(Stacking, EdgeCases) {
  // Only the last row is a main event: Nm = 1, no aftershocks.
  {
    std::vector<StackEv> ev;
    for (int i = 0; i < 20; ++i) ev.push_back({0.1 * i, 0, 0, 3.0f});
    ev.push_back({5.0, 0, 0, 7.5f});
    QZ_PSdata s;
    s.LoadEvents(StackToEvents(ev), 2451545.0, 0, "last", "km", "day");
    s.options.stackTimeMax = 10, s.options.stackGrids = 10, s.options.omoriModel = 1;
    s.options.distanceMax = 10;
    QZ_MultiVarObj table;
    EXPECT_EQ(s.StackForeAftershocks(&table, false, nullptr), 1);
    EXPECT_NE(table.header[size_t(table.headerCount - 1)].find("Nf=20, Na=0"), std::string::npos);
  }
  // No main event in the magnitude window: 0 and the table as it was.
  {
    std::vector<StackEv> ev;
    for (int i = 0; i < 20; ++i) ev.push_back({0.1 * i, 0, 0, 3.0f});
    QZ_PSdata s;
    s.LoadEvents(StackToEvents(ev), 2451545.0, 0, "none", "km", "day");
    QZ_MultiVarObj table;
    table.header[0] = "kept";
    EXPECT_EQ(s.StackForeAftershocks(&table, false, nullptr), 0);
    EXPECT_EQ(table.header[0], "kept");
  }
  // Aftershocks in the bin one past the last are counted, not in Na; the
  // main event given by time takes the first row at or after it.
  {
    std::vector<StackEv> ev{{1.0, 0, 0, 6.0f}};
    for (int i = 0; i < 10; ++i) ev.push_back({1.0 + 0.05 + 0.1 * i, 0, 0, 3.0f});  // 0..1 d
    ev.push_back({1.0 + 1.05, 0, 0, 3.0f});  // lag in T .. T + dt
    ev.push_back({1.0 + 3.0, 0, 0, 3.0f});   // past: ends the walk
    QZ_PSdata s;
    s.LoadEvents(StackToEvents(ev), 2451545.0, 0, "t0", "km", "day");
    s.options.mainEventMode = 1;
    s.options.mainEventT0 = 2451545.0 + 1.0;
    s.options.stackTimeMax = 1, s.options.stackGrids = 10, s.options.omoriModel = 1;
    s.options.distanceMax = 10;
    QZ_MultiVarObj table;
    ASSERT_EQ(s.StackForeAftershocks(&table, false, nullptr), 1);
    EXPECT_NE(table.header[size_t(table.headerCount - 1)].find("Na=10,"), std::string::npos)
        << table.header[size_t(table.headerCount - 1)];
    EXPECT_EQ(table.header[size_t(table.headerCount - 2)].rfind("Main event: at 2000/01/02", 0), 0u)
        << table.header[size_t(table.headerCount - 2)];
  }
}

// N = C 10^(alpha M): main events of magnitudes 5.75 .. 7.25, each
// followed within T by round(C 10^(alpha M)) events at the lower axis limit
// (those fill the first bin); the main events' bins lie on the line, and
// the header's line is the least-squares line of the table (GSL).
TEST(Stacking, ProductivityRecoversAlpha) {
  const double alpha = 0.8, logC = -3.0;
  std::vector<StackEv> ev;
  double t0 = 0;
  const double mags[] = {5.75, 6.25, 6.75, 7.25};
  for (int rep = 0; rep < 3; ++rep)
    for (double M : mags) {
      ev.push_back({t0, 0, 0, float(M)});
      const int n = int(std::lround(std::pow(10.0, logC + alpha * M)));
      for (int j = 0; j < n; ++j) ev.push_back({t0 + 0.5 + 2.0 * j / n, 0, 0, 5.0f});
      t0 += 100;
    }
  QZ_PSdata s;
  s.LoadEvents(StackToEvents(ev), 2451545.0, 0, "prod", "km", "day");
  s.axisMin[s.magnitudeColumn] = 5.0;
  s.axisMax[s.magnitudeColumn] = 7.5;
  QZ_MultiVarObj table;
  s.AftershockProductivity(&table, 5.0f, 5);
  ASSERT_EQ(table.dataRowCount, 5);
  double** c = table.GetColumns();
  for (int k = 1; k < 5; ++k) {
    EXPECT_NEAR(c[0][k], mags[k - 1], 1e-9);
    EXPECT_NEAR(c[1][k], std::log10(std::lround(std::pow(10.0, logC + alpha * mags[k - 1]))), 1e-9);
  }
  double c0, c1, cov00, cov01, cov11, ss;
  gsl_fit_linear(c[0] + 1, 1, c[1] + 1, 1, 4, &c0, &c1, &cov00, &cov01, &cov11, &ss);
  EXPECT_NEAR(c1, alpha, 0.01);
  EXPECT_NEAR(c0, logC, 0.05);
  gsl_fit_linear(c[0], 1, c[1], 1, 5, &c0, &c1, &cov00, &cov01, &cov11, &ss);
  EXPECT_NEAR(StackAfter(table.header[1], "a="), c1, 1e-5) << table.header[1];
  EXPECT_NEAR(StackAfter(table.header[1], "C="), c0, 1e-5) << table.header[1];
  // A bin without main events shows 0.00001.
  s.AftershockProductivity(&table, 5.0f, 10);
  EXPECT_EQ(table.GetColumns()[1][1], 0.00001);
}

TEST(Stacking, CountsAlongAxis) {
  std::vector<StackEv> ev;
  for (int i = 0; i < 100; ++i) ev.push_back({double(i), double(i % 10), 0, 3.0f});
  QZ_PSdata s;
  s.LoadEvents(StackToEvents(ev), 2451545.0, 0, "axis", "km", "day");
  s.axisMin[s.xColumn] = 0, s.axisMax[s.xColumn] = 10;
  QZ_MultiVarObj table;
  s.CountEventsAlongAxis(s.xColumn, 5, &table);
  ASSERT_EQ(table.dataRowCount, 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(table.GetColumns()[0][k], 2.0 * k + 1, 1e-6);
    EXPECT_EQ(table.GetColumns()[1][k], 20);
  }
  EXPECT_EQ(table.header[0], "Event number along axis:1");
}

// Productivity counts against the plain walk of later rows on a random
// catalogue with a filtered column (rows outside the filter take no part).
TEST(Stacking, ProductivityCountsMatchTheWalk) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<StackEv> ev;
  for (int i = 0; i < 3000; ++i)
    ev.push_back({300 * u(rng), 100 * u(rng), 0, float(2 + 4 * u(rng))});
  QZ_PSdata s;
  s.LoadEvents(StackToEvents(ev), 2451545.0, 0, "walk", "km", "day");
  s.filterFlags[s.xColumn] = 1;
  s.selectionMin[s.xColumn] = 20, s.selectionMax[s.xColumn] = 80;
  s.axisMin[s.magnitudeColumn] = 3.0, s.axisMax[s.magnitudeColumn] = 6.0;
  QZ_MultiVarObj table;
  const float T = 2.5f;
  const int n = 6;
  s.AftershockProductivity(&table, T, n);
  const double* t = s.GetColumn(s.timeColumn);
  const double* m = s.GetColumn(s.magnitudeColumn);
  std::vector<double> N(n, 0), mains(n, 0);
  for (int i = 0; i < s.GetRowCount(); ++i) {
    if (!s.IsRowSelected(i) || m[i] < 3.0) continue;
    const int k = int((m[i] - 3.0) / 0.5);
    if (k < 0 || k >= n) continue;
    mains[size_t(k)] += 1;
    for (int j = i + 1; j < s.GetRowCount(); ++j) {
      if (!s.IsRowSelected(j) || m[j] < 3.0) continue;
      if (t[j] - t[i] > T) break;
      N[size_t(k)] += 1;
    }
  }
  for (int k = 0; k < n; ++k) {
    const double want = mains[size_t(k)] > 0 && N[size_t(k)] > 0
                            ? std::log10(N[size_t(k)] / mains[size_t(k)])
                            : 0.00001;
    EXPECT_NEAR(table.GetColumns()[1][k], want, 1e-12) << k;
  }
}
