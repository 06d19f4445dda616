// Tide tables of the own model: the series' row rules, columns and header
// lines, the 21-column table against single evaluations, the steps of the
// tidal-potential model against the model before it was split, and its
// gravity and tilts against an independent ephemeris and Newton's law.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "tides/SolidTides.h"
#include "tides/TidalPotential.h"

namespace {

QZ_DateTime TablesAt(int y, int mo, int d, int h, int mi) {
  QZ_DateTime t;
  t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi;
  return t;
}

}  // namespace

// The own series doubles its step while the span would take 59 800 rows or
// more; the rows are whole steps below the span's end.
TEST(TideTables, OwnSeriesRowRules) {
  struct Case {
    int days, step, rows, finalStep;
  } cases[] = {
      {30, 1, 43200, 1}, {100, 1, 36000, 4}, {1000, 10, 36000, 40}, {1, 7, 205, 7},
      {41, 1, 59040, 1}, {42, 1, 30240, 2},  {1, 1441, 0, 1441},    {0, 10, 0, 10},
  };
  for (const Case& c : cases) {
    int step = c.step;
    EXPECT_EQ(QZ_SolidTides::SolidSeriesRows(c.days, step), c.rows) << c.days << " " << c.step;
    EXPECT_EQ(step, c.finalStep) << c.days << " " << c.step;
  }
  // 1 day at 7 minutes in a new table: 205 rows, the last at 1428 minutes;
  // the rate's ends repeat their neighbours.
  QZ_SolidTides tides;
  QZ_MultiVarObj table;
  tides.SolidTideSeries(35.7, 139.7, 30, TablesAt(2021, 6, 1, 9, 0), 9, 1, 7, &table);
  ASSERT_EQ(table.dataRowCount, 205);
  double** c = table.GetColumns();
  EXPECT_NEAR(c[0][204] * 1440, 1428, 1e-6);
  EXPECT_EQ(c[14][0], c[14][1]);
  EXPECT_EQ(c[14][204], c[14][203]);
  for (int i = 1; i < 204; ++i) EXPECT_DOUBLE_EQ(c[14][i], (c[3][i + 1] - c[3][i - 1]) * 30 / 7);
  // The rate in mm/hour is the slope of the vertical displacement: a
  // semidiurnal tide of some 100 mm moves by tens of mm an hour at most.
  double largest = 0;
  for (int i = 0; i < 205; ++i) largest = std::max(largest, std::fabs(c[14][i]));
  EXPECT_GT(largest, 5);
  EXPECT_LT(largest, 150);
}

// Names, units, ranges and plot flags of the 16 columns, the header lines,
// and rows equal to single evaluations at the same instants.
TEST(TideTables, OwnSeriesColumnsHeadersAndRows) {
  QZ_SolidTides tides;
  QZ_MultiVarObj table;
  const QZ_DateTime start = TablesAt(2021, 6, 1, 9, 0);  // 00:00 UT
  tides.SolidTideSeries(35.7, 139.7, 30, start, 9, 2, 60, &table);
  ASSERT_EQ(table.dataRowCount, 48);
  ASSERT_EQ(table.columnCount, 16);
  struct Col {
    const char* name;
    const char* unit;
    double range;
    int plot;
  } cols[16] = {
      {"Time", "day", 0, 1},      {"ew", "mm", 250, 2},     {"ns", "mm", 250, 2},
      {"ud", "mm", 250, 2},       {"Exx", "1e-9", 50, 0},   {"Eyy", "1e-9", 50, 0},
      {"Ezz", "1e-9", 50, 0},     {"Exy", "1e-9", 50, 0},   {"Exz", "1e-9", 100, 0},
      {"Eyz", "1e-9", 50, 0},     {"TLns", "nRad", 100, 0}, {"TLew", "nRad", 100, 0},
      {"Ea", "1e-9", 50, 0},      {"Ev", "1e-9", 50, 0},    {"d(ud)/dt", "mm/hour", 500, 0},
      {"Gv(up+)", "uGal", 200, 0}};
  QZ_Var1D* v = table.GetVariables();
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(v[k].name, cols[k].name) << k;
    EXPECT_EQ(v[k].unit, cols[k].unit) << k;
    EXPECT_EQ(v[k].plotXY, cols[k].plot) << k;
    if (k > 0) EXPECT_EQ(v[k].vmax, cols[k].range) << k;
  }
  EXPECT_EQ(v[0].vmax, 2);
  const std::string when = FormatDateTime(start, 9);
  EXPECT_EQ(table.header[0], "Solid tide at (lo=139.7000d, la=35.7000d, H=30m), from " + when);
  EXPECT_EQ(table.header[1], "Convention: ST, UP & extension positive, checked with Gotic2");
  EXPECT_EQ(table.headerCount, 2);
  EXPECT_EQ(table.header[2], when);
  double** c = table.GetColumns();
  for (int i = 0; i < 48; i += 7) {
    QZ_DateTime ut;
    JulianDayToDateTime(JulianDayOfDate(2021, 6, 1, 0, 0, 0, 0) + i / 24.0, ut, 0);
    QZ_TideRecord t;
    ASSERT_EQ(tides.SolidTideAt(35.7, 139.7, 30, ut, 0, t, 1), 1);
    EXPECT_NEAR(c[0][i], i / 24.0, 1e-12);
    EXPECT_DOUBLE_EQ(c[3][i], t.v[QZ_TideRecord::kUp] * 1000);
    EXPECT_DOUBLE_EQ(c[4][i], t.v[QZ_TideRecord::kEew] * 1e9);
    EXPECT_DOUBLE_EQ(c[5][i], t.v[QZ_TideRecord::kEns] * 1e9);
    EXPECT_DOUBLE_EQ(c[9][i], t.v[QZ_TideRecord::kEyz] * 1e9);
    EXPECT_DOUBLE_EQ(c[10][i], t.v[QZ_TideRecord::kTiltNS] * 1e9);
    EXPECT_DOUBLE_EQ(c[11][i], t.v[QZ_TideRecord::kTiltEW] * 1e9);
    EXPECT_DOUBLE_EQ(c[12][i], (t.v[QZ_TideRecord::kEew] + t.v[QZ_TideRecord::kEns]) * 1e9);
    EXPECT_DOUBLE_EQ(c[13][i], t.v[QZ_TideRecord::kVolumetric] * 1e9);
    EXPECT_DOUBLE_EQ(c[15][i], t.v[QZ_TideRecord::kGravity] * 1e8);
  }

  // The 21-column table: columns 1 to 12 in SI units from the own model,
  // 13 to 20 untouched; the record holds the last row.
  const int rows = 5;
  std::vector<std::vector<double>> work(21, std::vector<double>(rows, -7.0));
  std::vector<double*> w;
  for (auto& col : work) w.push_back(col.data());
  for (int i = 0; i < rows; ++i) w[0][i] = i * 3.0 / 24;
  QZ_TideRecord last;
  tides.SolidTideTable(35.7, 139.7, 30, start, 9, last, w.data(), rows);
  for (int i = 0; i < rows; ++i) {
    QZ_DateTime ut;
    JulianDayToDateTime(JulianDayOfDate(2021, 6, 1, 0, 0, 0, 0) + w[0][i], ut, 0);
    QZ_TideRecord t;
    tides.SolidTideAt(35.7, 139.7, 30, ut, 0, t, 1);
    static const int kField[13] = {-1, 1, 2, 3, 4, 7, 9, 5, 6, 8, -2, 10, 0};
    for (int k = 1; k <= 12; ++k) {
      const double want = k == 10 ? t.v[10] - t.v[9] : t.v[kField[k]];
      EXPECT_DOUBLE_EQ(w[k][i], want) << i << " " << k;
    }
    for (int k = 13; k <= 20; ++k) EXPECT_EQ(w[k][i], -7.0);
    if (i == rows - 1)
      for (int f = 0; f < 13; ++f) EXPECT_DOUBLE_EQ(last.v[f], t.v[f]) << f;
  }
}

// The split steps give the model's values bit for bit (values of the model
// before the split, at four sites and instants), and the record form sets
// only its five fields.
TEST(TidalPotential, StepsGiveTheModelsValuesBitForBit) {
  struct Case {
    double lat, lon, h;
    QZ_DateTime t;
    float zone;
    double g, tilt[2], strain[2];
  } cases[] = {
      {35.7,
       139.7,
       0,
       TablesAt(2020, 1, 1, 0, 7),
       9,
       0x1.081e041076a83p-21,
       {0x1.916cba4f83088p-27, 0x1.533a60cfb5e0fp-25},
       {0x1.b40730e42600ap-28, 0x1.3b2508b97e082p-27}},
      {-33.9,
       18.4,
       1200,
       TablesAt(1995, 7, 14, 13, 30),
       0,
       0x1.9c35b9f2c7a55p-23,
       {0x1.96d2e934571ap-25, -0x1.f6c07b4c28a6ep-26},
       {0x1.490aaaea49004p-27, -0x1.dfdc55c4d7b91p-29}},
      {64.1,
       -21.9,
       -3000,
       TablesAt(2031, 11, 30, 23, 59),
       -1,
       0x1.d106bbac799f8p-21,
       {-0x1.6e924290b146bp-25, 0x1.2aedff346fa1fp-25},
       {0x1.23912354cdef5p-26, 0x1.76cdfb29762bp-27}},
      {0.5,
       -78.5,
       2800,
       TablesAt(1970, 3, 21, 6, 0),
       5,
       -0x1.e1ef42434a46ep-23,
       {0x1.96ee8bbf76777p-27, 0x1.32907792c420cp-24},
       {-0x1.61b846fc320fcp-28, -0x1.0adfd62cadd88p-29}},
  };
  for (const Case& c : cases) {
    double g, tilt[2], strain[2];
    QZ_SolidTides::GravityTiltStrain(c.lat, c.lon, c.h, c.t, c.zone, g, tilt, strain);
    EXPECT_EQ(g, c.g) << c.lat;
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(tilt[k], c.tilt[k]) << c.lat << " " << k;
      EXPECT_EQ(strain[k], c.strain[k]) << c.lat << " " << k;
    }
    QZ_TideRecord rec;
    for (double& x : rec.v) x = 5;
    QZ_SolidTides::GravityTiltStrain(c.lat, c.lon, c.h, c.t, c.zone, rec);
    for (int f = 0; f < 17; ++f) {
      double want = 0;
      if (f == 0) want = c.g;
      if (f == 7) want = c.strain[0];
      if (f == 4) want = c.strain[1];
      if (f == 11) want = -c.tilt[0];
      if (f == 12) want = -c.tilt[1];
      EXPECT_EQ(rec.v[f], want) << f;
    }
  }
  // The station step alone: normal gravity of the model's ellipsoid at the
  // equator and the poles (GM/a^2 with its corrections), and no latitude
  // difference there.
  const QZ_TidalStation eq = TidalStationTerms(0, 0, 0);
  EXPECT_NEAR(eq.gravity, 9.78032, 2e-4);
  EXPECT_NEAR(eq.latitudeDifference, 0, 1e-15);
  EXPECT_NEAR(eq.rho, 1.0, 1e-12);
  const QZ_TidalStation pole = TidalStationTerms(89.999, 0, 0);
  EXPECT_NEAR(pole.gravity, 9.83218, 3e-4);
  EXPECT_NEAR(pole.rho, 1 - 0.00335281, 1e-7);
  const QZ_TidalStation high = TidalStationTerms(0, 0, 1000);
  EXPECT_NEAR(eq.gravity - high.gravity, 3.086e-3, 2e-5);  // free-air gradient
}

// Gravity and tilts of the model against the tide of an independent
// ephemeris (python3-ephem positions, Newton's law; make_tide_reference.py)
// times the Love-number factors: the degree-2 gravimetric factor 1.1554 and
// tilt factor 1 + k2 - h2, and the Moon's degree 3 with its own. The
// permanent part is taken out of both as their mean over the month.
TEST(TidalPotential, GravityAndTiltsFollowAnIndependentEphemeris) {
  std::ifstream in(std::string(LV_TEST_DATA) + "/tides/tide_reference.txt");
  ASSERT_TRUE(in) << "tide_reference.txt";
  const double h2 = 0.6114, k2 = 0.304, h3 = 0.2891, k3 = 0.09421;
  const double delta2 = 1 + h2 - 1.5 * k2, gamma2 = 1 + k2 - h2;
  const double delta3 = 1 + 2 * h3 / 3 - 4 * k3 / 3, gamma3 = 1 + k3 - h3;
  EXPECT_NEAR(delta2, 1.1554, 1e-12);
  const double sites[2][2] = {{35.7, 139.7}, {-33.9, 18.4}};
  struct Series {
    std::vector<double> ours, theirs;
  };
  Series s[2][3];  // site, quantity (gravity, north tilt, east tilt)
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream l(line);
    int site;
    double jd, a2[3], a3[3];
    l >> site >> jd >> a2[0] >> a2[1] >> a2[2] >> a3[0] >> a3[1] >> a3[2];
    ASSERT_TRUE(l && site >= 0 && site < 2) << line;
    QZ_DateTime ut;
    JulianDayToDateTime(jd, ut, 0);
    QZ_TideRecord rec;
    QZ_SolidTides::GravityTiltStrain(sites[site][0], sites[site][1], 0, ut, 0, rec);
    const double g = TidalStationTerms(sites[site][0], sites[site][1], 0).gravity;
    s[site][0].ours.push_back(rec.v[QZ_TideRecord::kGravity]);
    s[site][0].theirs.push_back(delta2 * a2[0] + delta3 * a3[0]);
    // The record holds minus the tilts: the tilt toward an azimuth is the
    // tidal pull along it over gravity.
    s[site][1].ours.push_back(-rec.v[QZ_TideRecord::kTiltNS]);
    s[site][1].theirs.push_back((gamma2 * a2[1] + gamma3 * a3[1]) / g);
    s[site][2].ours.push_back(-rec.v[QZ_TideRecord::kTiltEW]);
    s[site][2].theirs.push_back((gamma2 * a2[2] + gamma3 * a3[2]) / g);
  }
  for (int site = 0; site < 2; ++site)
    for (int q = 0; q < 3; ++q) {
      Series& x = s[site][q];
      ASSERT_EQ(x.ours.size(), 372u);
      double mo = 0, mt = 0, peak = 0, worst = 0;
      for (std::size_t i = 0; i < x.ours.size(); ++i) mo += x.ours[i], mt += x.theirs[i];
      mo /= double(x.ours.size()), mt /= double(x.ours.size());
      for (std::size_t i = 0; i < x.ours.size(); ++i) {
        peak = std::max(peak, std::fabs(x.theirs[i] - mt));
        worst = std::max(worst, std::fabs((x.ours[i] - mo) - (x.theirs[i] - mt)));
      }
      EXPECT_GT(peak, q == 0 ? 1e-6 : 5e-8) << site << " " << q;
      EXPECT_LT(worst, 0.02 * peak)
          << "site " << site << " quantity " << q << ": " << worst << " of " << peak;
    }
}
