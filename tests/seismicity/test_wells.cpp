#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "seismicity/PSdata.h"
#include "seismicity/Well.h"

namespace {

struct WellFiles {
  std::string dir;
  WellFiles() {
    dir = (std::filesystem::temp_directory_path() / ("lv_wells_" + std::to_string(getpid())))
              .string();
    std::filesystem::create_directories(dir);
  }
  ~WellFiles() { std::filesystem::remove_all(dir); }
  // Writes name.inj and, unless pres is null, name_Pres.txt; the .inj path.
  std::string Write(const std::string& name, const std::string& inj, const char* pres) {
    const std::string p = dir + "/" + name + ".inj";
    std::ofstream(p) << inj;
    if (pres) std::ofstream(dir + "/" + name + "_Pres.txt") << pres;
    return p;
  }
};

const char* kWellHead =
    "well=W1 lo=139.5 la=35.5 h=100 inj_dep1=2000,2100\n"
    "START_TIME:2011/03/01 00:00:00 zone=9\n";
const char* kPres = "num_data=2\n2011031508 1.5 2.0 3.0\n2011031509 99999 2.0 3.0\n";

QZ_WellProjection WellFlatProjection() {
  QZ_WellProjection p;
  p.toMap = [](double lon, double lat, double out[2]) { out[0] = lon * 1000, out[1] = lat * 1000; };
  p.toLonLat = [](double x, double y, double out[2]) { out[0] = 140 + x, out[1] = 36 + y; };
  return p;
}

double Jd(int y, int m, int d, int h, int mi) { return JulianDayOfDate(y, m, d, h, mi, 0, 9); }

}  // namespace

TEST(Well, RecordKindsGiveTheVolumesTheFileStates) {
  WellFiles files;
  struct Case {
    const char* what;
    std::string records;
    double from, to, volume;
  };
  const Case cases[] = {
      // 100 m3 over two hours, slashes and colons as separators.
      {"dated volume", "num_data=1\n2011/03/15 10:00 12:00 100 1.5 2 3\n", Jd(2011, 3, 15, 0, 0),
       Jd(2011, 3, 16, 0, 0), 100},
      // The end before the start moves to the next day: 22:00 .. 02:00.
      {"over midnight", "num_data=1\n2011/03/15 22:00 02:00 40 0 0 0\n", Jd(2011, 3, 15, 0, 0),
       Jd(2011, 3, 16, 0, 0), 20},
      {"monthly", "num_data=1 monthly-rate\n2011 3 744\n", Jd(2011, 1, 1, 0, 0),
       Jd(2011, 6, 1, 0, 0), 744},
      {"monthly, half", "num_data=1 monthly-rate\n111 3 744\n", Jd(2011, 3, 1, 0, 0),
       Jd(2011, 3, 16, 12, 0), 372},
      // A daily rate is m3 per hour over the day.
      {"daily rate", "num_data=2 daily-rate\n2011 3 15 10\n2011 3 16 20\n", Jd(2011, 3, 1, 0, 0),
       Jd(2011, 4, 1, 0, 0), 24 * 30},
      // The month line is not a record; 06.00 .. 18.00 at 5 m3/h.
      {"daily report", "num_data=1 daily-report\n201103\n15 0 0 6.00 18.00 1 2 3 5\n",
       Jd(2011, 3, 1, 0, 0), Jd(2011, 4, 1, 0, 0), 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = files.Write("w", std::string(kWellHead) + c.records, kPres);
    QZ_Well w;
    ASSERT_TRUE(w.ReadFile(p, WellFlatProjection(), 0)) << w.LastError();
    ASSERT_EQ(w.injection.size(), 1u + (c.records.find("daily-rate") != std::string::npos));
    double v = -1;
    EXPECT_EQ(w.InjectedVolume(c.from, c.to, v), 1);
    EXPECT_NEAR(v, c.volume, 1e-3 * c.volume);
    EXPECT_EQ(w.selected, 1);
  }
  // Position, interval and the pressure companion.
  const std::string p = files.Write("w", std::string(kWellHead) + cases[0].records, kPres);
  QZ_Well w;
  ASSERT_TRUE(w.ReadFile(p, WellFlatProjection(), 0));
  EXPECT_EQ(w.name, "W1");
  EXPECT_DOUBLE_EQ(w.points[0][0], 139500);
  EXPECT_DOUBLE_EQ(w.points[1][2], 100 - 2000);
  EXPECT_DOUBLE_EQ(w.points[2][2], 100 - 2100);
  EXPECT_NEAR(w.referenceTime, Jd(2011, 3, 1, 0, 0), 1e-9);
  ASSERT_EQ(w.pressure.size(), 2u);
  EXPECT_NEAR(w.pressure[0].t, Jd(2011, 3, 15, 8, 0) - w.referenceTime, 1e-4);
  EXPECT_FLOAT_EQ(w.pressure[0].pwh, 1.5f);
  EXPECT_FLOAT_EQ(w.pressure[0].poil, 2.0f);
  EXPECT_FLOAT_EQ(w.pressure[0].ppump, 3.0f);
  EXPECT_FLOAT_EQ(w.pressure[1].pwh, -0.1f);
  // Outside the records: 0 and no volume.
  double v = 5;
  EXPECT_EQ(w.InjectedVolume(Jd(2012, 1, 1, 0, 0), Jd(2012, 2, 1, 0, 0), v), 0);
  EXPECT_EQ(v, 0);
  // The injection table's last cumulative volume and L/m rate.
  QZ_MultiVarObj t;
  ASSERT_EQ(w.InjectionTable(&t), 1);
  ASSERT_EQ(t.columnCount, 6);
  EXPECT_NEAR(t.GetColumns()[5][t.dataRowCount - 1], 100, 1e-3);
  EXPECT_NEAR(t.GetColumns()[1][0], 50.0 * 1000 / 60, 1e-2);
  EXPECT_EQ(t.header[0].rfind("Well:W1, (139500, 35500, 100), injection:", 0), 0u);
  ASSERT_EQ(w.PressureTable(&t), 1);
  EXPECT_EQ(t.dataRowCount, 2);
}

TEST(Well, DamagedFilesAreRefusedWithTheirReason) {
  WellFiles files;
  struct Case {
    const char* what;
    std::string inj;
    const char* pres;
    const char* reason;
  };
  const std::string head = kWellHead;
  const Case cases[] = {
      {"negative count", head + "num_data=-5\n2011/03/15 10:00 12:00 100\n", kPres, "num_data"},
      {"huge count", head + "num_data=2000000000\n", kPres, "num_data"},
      {"month 13", head + "num_data=1\n2011/13/15 10:00 12:00 100\n", kPres, "data line"},
      {"no records", head + "num_data=3\n", kPres, "no injection records"},
      {"no pressure file", head + "num_data=1\n2011/03/15 10:00 12:00 100\n", nullptr,
       "pressure file"},
      {"bad pressure line", head + "num_data=1\n2011/03/15 10:00 12:00 100\n", "num_data=1\nabc\n",
       "YYYYMMDDHH"},
      {"not a number", head + "num_data=1\n2011/03/15 10:00 12:00 1e40\n", kPres, "finite"},
      {"report without month", head + "num_data=1 daily-report\n15 0 0 6.00 18.00 1 2 3 5\n", kPres,
       "YYYYMM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(files.dir + "/bad_Pres.txt");
    const std::string p = files.Write("bad", c.inj, c.pres);
    QZ_PSdata s;
    std::string why;
    EXPECT_EQ(s.AddWellFromFile(p, WellFlatProjection(), 0, &why), 0);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_TRUE(s.GetWellList().empty());
  }
}

TEST(Well, VirtualWellRestsEverySeventhDay) {
  QZ_Well w;
  QZ_DateTime a, b;
  a.year = 2011, a.month = 1, a.day = 1;
  b = a;
  b.month = 2, b.day = 20;  // 50 days
  ASSERT_TRUE(w.MakeVirtualWell(WellFlatProjection(), a, b));
  EXPECT_EQ(w.name, "Virtual Well");
  ASSERT_EQ(w.injection.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(w.injection[i].rate, i % 7 ? 500.0f : 0.0f) << i;
  EXPECT_DOUBLE_EQ(w.longitude, 140);
  EXPECT_DOUBLE_EQ(w.points[2][2], -2600);
}

TEST(Well, RateTablesWithAndWithoutWells) {
  // One event a day for 20 days from 1 March 2011 (zone 9).
  std::vector<QZ_PsEvent> ev(20);
  for (int i = 0; i < 20; ++i) ev[i].time = float(i) + 0.5f, ev[i].magnitude = 2;
  QZ_PSdata s;
  const double origin = Jd(2011, 3, 1, 0, 0);
  ASSERT_EQ(s.LoadEvents(ev, origin, 9, "t", "km", "day"), 20);
  QZ_MultiVarObj t;
  s.IntervalRates(&t, 1);
  EXPECT_EQ(t.columnCount, 4);
  ASSERT_GE(t.dataRowCount, 19);
  EXPECT_EQ(t.GetColumns()[1][3], 1);
  EXPECT_EQ(t.GetColumns()[3][t.dataRowCount - 1], 20);
  EXPECT_EQ(t.vars[1].unit, std::string("1/day"));

  // Two wells: 24 m3 each day (1 m3/h) from day 0; the second switched off.
  WellFiles files;
  std::string recs = "num_data=40 daily-rate\n";
  for (int d = 1; d <= 31; ++d) recs += "2011 3 " + std::to_string(d) + " 1\n";
  const std::string p = files.Write("r", std::string(kWellHead) + recs, kPres);
  ASSERT_EQ(s.AddWellFromFile(p, WellFlatProjection()), 1);
  ASSERT_EQ(s.AddWellFromFile(p, WellFlatProjection()), 2);
  EXPECT_EQ(s.CountActiveWells(), 2);
  s.wells[1]->selected = 0;
  EXPECT_EQ(s.CountActiveWells(), 1);
  double out[4];
  EXPECT_EQ(s.WellRates(origin, origin + 2, out), 2);
  EXPECT_NEAR(out[0], 24, 1e-3);
  EXPECT_NEAR(out[1], 48, 1e-3);
  s.IntervalRates(&t, 2);
  ASSERT_EQ(t.columnCount, 6);
  EXPECT_EQ(t.vars[1].unit, std::string("1/2day"));
  EXPECT_NEAR(t.GetColumns()[4][0], 48, 1e-3);  // e x rate per day
  EXPECT_NEAR(t.GetColumns()[5][3], 4 * 48, 1e-2);
  s.MonthlyRates(&t);
  ASSERT_EQ(t.columnCount, 7);
  ASSERT_GE(t.dataRowCount, 1);
  EXPECT_EQ(t.GetColumns()[0][0], 2011);
  EXPECT_EQ(t.GetColumns()[1][0], 3);
  EXPECT_EQ(t.GetColumns()[3][0], 20);
  EXPECT_NEAR(t.GetColumns()[6][0], 24 * 31, 1e-2);
}

TEST(Well, PressureModelsAgainstClosedForms) {
  // 3-D point source against q erfc(r / (2 sqrt(D t))) / (4 pi D r), and the
  // stop at T as the difference of two such.
  const double q = 2, D = 0.5, T = 1e4;
  for (double r : {10.0, 100.0, 1000.0})
    for (double t : {10.0, 1e3, 5e3, 2e4, 1e6}) {
      double p[5] = {t, r, q, D, T};
      auto f = [&](double tt) {
        return tt <= 0 ? 0 : q * std::erfc(r / (2 * std::sqrt(D * tt))) / (4 * M_PI * D * r);
      };
      const double want = f(t) - (t > T ? f(t - T) : 0);
      EXPECT_NEAR(QZ_Well::Pressure3D(p), want, 1e-9 * std::fabs(f(t)) + 1e-15) << r << " " << t;
    }
  // 2-D Theis: with Q Mu / (4 pi K H) = 1 the pressure is E1(u); SciPy
  // exp1(0.1) = 1.8229239584193906, exp1(1) = 0.21938393439552029.
  const double Mu = 1e-3, K = 1e-14, H = 10, Q = 4 * M_PI * K * H / Mu, D2 = 1;
  const double r = 100;
  const struct {
    double u, e1;
  } theis[] = {{0.1, 1.8229239584193906}, {1.0, 0.21938393439552029}, {5.0, 0.0011482955912753257}};
  for (const auto& c : theis) {
    const double t = r * r / (4 * D2 * c.u);
    double p[8] = {t, r, Mu, K, D2, Q, H, 1e12};
    EXPECT_NEAR(QZ_Well::Pressure2D(p), c.e1, 1e-6 * c.e1) << c.u;
  }
  // Injection stopped at T: E1(u(t)) - E1(u(t - T)).
  const double t = r * r / (4 * D2 * 0.1), Ts = t - r * r / (4 * D2 * 1.0);
  double p[8] = {t, r, Mu, K, D2, Q, H, Ts};
  EXPECT_NEAR(QZ_Well::Pressure2D(p), 1.8229239584193906 - 0.21938393439552029, 1e-6);
  // 1-D: zero before the start, bounded by the boundary pressure, rising in time.
  double a[7] = {0, 5, 20, 1, 10, 0.5, 0};
  EXPECT_EQ(QZ_Well::Pressure1D(a), 0);
  double last = 0;
  for (double tt : {10.0, 100.0, 1000.0, 10000.0}) {
    a[0] = tt;
    const double v = QZ_Well::Pressure1D(a);
    EXPECT_GE(v, last - 1e-9);
    EXPECT_LE(v, 1 + 1e-6);
    last = v;
  }
}

// The fronts of the injection distance plot against their closed forms over
// diffusivities of 0.01 to 10 m^2/s and a minute to a year: the triggering
// front r = sqrt(4 pi D t) (Shapiro et al. 1997; D = 1 m^2/s after one day:
// sqrt(4 pi 86400) = 1041.986 m), and the back front after an injection of
// t0: 0 until t0, sqrt(12 D t0 ln 2) at t = 2 t0, and sqrt(6 D t) (1 -
// t0 / (4 t)) to first order in t0 / t long after it.
TEST(Well, TriggeringAndBackFrontsAgainstClosedForms) {
  EXPECT_NEAR(QZ_PSdata::TriggeringFront(1.0, 86400), 1041.986, 1e-3);
  EXPECT_EQ(QZ_PSdata::TriggeringFront(1.0, 0), 0.0);
  EXPECT_EQ(QZ_PSdata::TriggeringFront(1.0, -5), 0.0);
  for (double D : {0.01, 0.1, 0.4, 1.0, 10.0})
    for (double t : {60.0, 3600.0, 86400.0, 30 * 86400.0, 365.25 * 86400}) {
      const double r = QZ_PSdata::TriggeringFront(D, t);
      EXPECT_NEAR(r, std::sqrt(4 * M_PI * D * t), 1e-12 * r) << D << " " << t;
      // Inverted: the time the front needs to reach r.
      EXPECT_NEAR(r * r / (4 * M_PI * D), t, 1e-9 * t);
      const double t0 = t / 3;
      EXPECT_EQ(QZ_PSdata::BackFront(D, t0, t0), 0.0);
      EXPECT_EQ(QZ_PSdata::BackFront(D, 0.5 * t0, t0), 0.0);
      EXPECT_NEAR(QZ_PSdata::BackFront(D, 2 * t0, t0), std::sqrt(12 * D * t0 * std::log(2.0)),
                  1e-9 * r);
      const double late = 1000 * t0, rb = QZ_PSdata::BackFront(D, late, t0);
      EXPECT_NEAR(rb, std::sqrt(6 * D * late) * (1 - t0 / (4 * late)), 1e-6 * rb) << D << " " << t;
      EXPECT_LT(rb, QZ_PSdata::TriggeringFront(D, late));
    }
}
