// Ocean-load series of the earth-tide layer through the ocean-tide program
// (our stand-in, found by the setting): the deck it is given, the series of
// "Gotic2..", its stresses by Hooke's law, the comparison with the own solid
// tide, and a missing or short-spoken program; the answer reader's cases.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombRequests.h"
#include "maplayers/GeoProj.h"
#include "earth/Earth.h"
#include "maplayers/mech/GmapTide.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "tides/OceanTideProgram.h"

namespace {

struct OceanTideHome {
  QTemporaryDir home;
  OceanTideHome() {
    platform::Profile::SetFolderForTests(home.path().toStdString());
    platform::Profile::SetString("Settings", "OceanTideProgram", LV_OCEANTIDE_STANDIN);
  }
  ~OceanTideHome() { platform::Profile::SetFolderForTests({}); }
};

void OceanSite(QZ_GmapTide& tide) {
  tide.GetOptionRow(1)->value = 139.5, tide.GetOptionRow(1)->value2 = 35.5;
  tide.GetOptionRow(2)->value = 100;
  tide.GetOptionRow(3)->value = JulianDayOfDate(2020, 3, 1, 9, 0, 0, 0);
  tide.GetOptionRow(4)->value = 9;  // the base time is 00:00 UT
  tide.GetOptionRow(5)->value = 1, tide.GetOptionRow(5)->value2 = 60;
}

double Largest(QZ_MultiVarObj& t, int col) {
  double m = 0;
  for (int i = 0; i < t.dataRowCount; ++i) m = std::max(m, std::fabs(t.GetColumns()[col][i]));
  return m;
}
}  // namespace

TEST(OceanTideProgram, DeckOfARequest) {
  QZ_OceanTideRequest r;
  r.longitude = 139.5, r.latitude = 35.25, r.height = 12;
  r.startJulianDay = JulianDayOfDate(2020, 3, 1, 0, 0, 0, 0);
  r.samples = 25, r.stepMinutes = 60, r.waveSet = 4, r.oceanMode = 3, r.mesh3 = true;
  EXPECT_EQ(QZ_OceanTideDeck(r, "out.txt"),
            "STAPOSD SITE, 139.500000, 35.250000, 12.0, 0.0\nWAVE ALL\nKIND OCEAN\nMESH3 ON\n"
            "MESH4 OFF\nPREDICT 1, 202003010000, 202003020000, 60\nOUTPUT out.txt\nEND\n");
}

TEST(OceanTideProgram, AnswersTheReaderTakesOrRefuses) {
  struct Case {
    const char* text;
    int samples;
    bool ok;
    const char* why;
  } cases[] = {
      {"# head\n202003010000 1 2 3 4 5 6 7 8 9 10\n\n202003010100 1 2 3 4 5 6 7 8 9 10\r\n", 2,
       true, ""},
      {"202003010000 1 2 3 4 5 6 7 8 9 10\n", 2, false, "gave 1 of the 2"},
      {"202003010000 1 2 3 4 5 6 7 8 9 10\n202003010100 1 2 3 4 5 6 7 8 9 10\n", 1, false,
       "more than the 1"},
      {"202003010000 1 2 3 4 5 6 7 8 9\n", 1, false, "not eleven numbers"},
      {"202003010000 1 2 3 4 5 6 7 8 9 10 11\n", 1, false, "not eleven numbers"},
      {"202003010000 1 2 3 x 5 6 7 8 9 10\n", 1, false, "not eleven numbers"},
      {"202003010000 1 2 3 nan 5 6 7 8 9 10\n", 1, false, "not eleven numbers"},
  };
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/a.txt";
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary) << c.text;
    std::vector<QZ_OceanTideSample> out;
    std::string why;
    EXPECT_EQ(QZ_ReadOceanTideAnswer(path, c.samples, out, why), c.ok) << c.text;
    if (c.ok) {
      ASSERT_EQ(out.size(), 2u);
      EXPECT_EQ(out[1].gravity, 1);
      EXPECT_EQ(out[1].u[2], 4);
      EXPECT_EQ(out[1].e[5], 10);
    } else {
      EXPECT_TRUE(out.empty());
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
  std::vector<QZ_OceanTideSample> out;
  std::string why;
  EXPECT_FALSE(QZ_ReadOceanTideAnswer(dir.path().toStdString() + "/none.txt", 1, out, why));
}

// "Gotic2..": the program's series in the solid series' columns; the
// ocean-tide mode and the wave set reach the program.
TEST(TideLayerOcean, SeriesOfTheProgramByModeAndWaveSet) {
  OceanTideHome home;
  QZ_GmapTide tide;
  OceanSite(tide);
  QZ_MultiVarObj ocean, solid, slow;
  tide.GetOptionRow(11)->value = 3;  // ocean load
  ASSERT_EQ(tide.RunOption(nullptr, 2, &ocean), -1);
  ASSERT_EQ(ocean.dataRowCount, 25);
  EXPECT_EQ(ocean.columnCount, 14);
  EXPECT_EQ(ocean.GetVariables()[3].name, "Uud");
  EXPECT_EQ(ocean.header[0].rfind("Ocean-tide program at Lo=139.5000, La=35.5000", 0), 0u);
  double** c = ocean.GetColumns();
  for (int i = 0; i < 25; ++i) {
    EXPECT_NEAR(c[10][i], -0.3 * c[3][i], 1e-3);  // the stand-in's gravity
    EXPECT_NEAR(c[4][i], 0.5 * c[3][i], 1e-3);
    EXPECT_NEAR(c[11][i], c[4][i] + c[5][i] + c[6][i], 1e-9);
    EXPECT_NEAR(c[13][i], c[11][i], 1e-9);
    EXPECT_NEAR(c[0][i], i / 24.0, 1e-9);
  }
  EXPECT_GT(Largest(ocean, 3), 5);
  tide.GetOptionRow(11)->value = 2;  // the program's solid tide: ten times the load
  ASSERT_EQ(tide.RunOption(nullptr, 2, &solid), -1);
  EXPECT_NEAR(Largest(solid, 3) / Largest(ocean, 3), 10, 0.01);
  tide.GetOptionRow(10)->value = 3;  // long-period waves only
  tide.OnOptionChanged(10);
  tide.GetOptionRow(11)->value = 3;
  ASSERT_EQ(tide.RunOption(nullptr, 2, &slow), -1);
  EXPECT_LT(Largest(slow, 3), Largest(ocean, 3) / 5);
  // Item 0 of "Gotic2.." selects nothing.
  tide.GetOptionRow(11)->value = 0;
  EXPECT_EQ(tide.RunOption(nullptr, 2, &slow), 0);
}

// Items 3 and 4 of "Run..": stresses of the program's strains by Hooke's
// law; the comparison holds the program's and the own solid tide's values.
TEST(TideLayerOcean, StressesAndComparisonWithTheSolidTide) {
  OceanTideHome home;
  QZ_GmapTide tide;
  QZ_Coulomb model;
  tide.coulomb = &model;
  OceanSite(tide);
  tide.GetOptionRow(11)->value = 1;
  tide.OnOptionChanged(11);
  QZ_EarthLayer layer;
  model.GetEarth()->GetLayerAtDepth(-100, layer);
  const double lam = layer.lambda, mu = layer.mu;
  QZ_MultiVarObj stress, compare, own, program;
  tide.GetOptionRow(6)->value = 3;
  ASSERT_EQ(tide.RunOption(nullptr, 1, &stress), -1);
  ASSERT_EQ(stress.columnCount, 23);
  double** c = stress.GetColumns();
  for (int i = 0; i < stress.dataRowCount; i += 4) {
    const double exx = c[4][i] * 1e-9, eyy = c[5][i] * 1e-9, ezz = c[6][i] * 1e-9;
    const double vol = exx + eyy + ezz;
    EXPECT_NEAR(c[14][i], 2 * mu * exx + lam * vol, 1e-6 * std::fabs(c[14][i]) + 1e-9);
    EXPECT_NEAR(c[16][i], 2 * mu * ezz + lam * vol, 1e-6 * std::fabs(c[16][i]) + 1e-9);
    EXPECT_NEAR(c[17][i], 2 * mu * c[7][i] * 1e-9, 1e-6 * std::fabs(c[17][i]) + 1e-9);
  }
  EXPECT_EQ(stress.GetVariables()[22].name, "s.CFS");
  EXPECT_EQ(stress.header[3], model.ReceiverFaultText(1));
  // The comparison without and with stresses.
  tide.GetOptionRow(6)->value = 1;
  ASSERT_EQ(tide.RunOption(nullptr, 1, &compare), -1);
  EXPECT_EQ(compare.columnCount, 19);
  tide.GetOptionRow(6)->value = 0;
  ASSERT_EQ(tide.RunOption(nullptr, 1, &own), -1);
  tide.GetOptionRow(6)->value = 3;
  ASSERT_EQ(tide.RunOption(nullptr, 1, &program), -1);
  for (int i = 0; i < compare.dataRowCount; i += 3) {
    EXPECT_DOUBLE_EQ(compare.GetColumns()[6][i], own.GetColumns()[3][i]);       // s.Uud
    EXPECT_DOUBLE_EQ(compare.GetColumns()[5][i], program.GetColumns()[3][i]);   // g.Uud
    EXPECT_DOUBLE_EQ(compare.GetColumns()[8][i], own.GetColumns()[4][i]);       // s.Eew
    EXPECT_DOUBLE_EQ(compare.GetColumns()[17][i], program.GetColumns()[9][i]);  // g.Eyz
  }
  EXPECT_EQ(compare.GetVariables()[18].name, "s.Eyz");
  tide.GetOptionRow(6)->value = 4;
  ASSERT_EQ(tide.RunOption(nullptr, 1, &compare), -1);
  ASSERT_EQ(compare.columnCount, 25);
  for (int i = 0; i < compare.dataRowCount; i += 5) {
    EXPECT_NEAR(compare.GetColumns()[7][i], program.GetColumns()[14][i], 1e-9);  // g.Sew
    EXPECT_NEAR(compare.GetColumns()[8][i],
                own.GetColumns()[4][i] * 1e-9 * 2 * mu + lam * own.GetColumns()[13][i] * 1e-9,
                1e-6 * std::fabs(compare.GetColumns()[8][i]) + 1e-9);             // s.Sew
    EXPECT_NEAR(compare.GetColumns()[23][i], program.GetColumns()[22][i], 1e-9);  // g.CFS
  }
  EXPECT_EQ(compare.GetVariables()[24].name, "s.CFS");
  EXPECT_EQ(compare.GetVariables()[15].name, "g.Sxz");
  EXPECT_EQ(compare.GetVariables()[15].vmax, 100);
}

// A program that cannot be started, fails or answers short is said; the
// table stays as it was.
TEST(TideLayerOcean, MissingOrShortProgramIsSaid) {
  OceanTideHome home;
  platform::MessageRecorder messages;
  QTemporaryDir dir;
  QZ_GmapTide tide;
  OceanSite(tide);
  tide.GetOptionRow(11)->value = 3;
  QZ_MultiVarObj table;
  ASSERT_EQ(tide.RunOption(nullptr, 2, &table), -1);
  const int rows = table.dataRowCount;
  const std::string shortOne = dir.path().toStdString() + "/short.sh";
  std::ofstream(shortOne)
      << "#!/bin/sh\necho '202003010000 1 2 3 4 5 6 7 8 9 10' > ocean_out.txt\n";
  std::filesystem::permissions(shortOne, std::filesystem::perms::owner_all);
  const std::string failing = dir.path().toStdString() + "/fail.sh";
  std::ofstream(failing) << "#!/bin/sh\necho 'no ocean model' >&2\nexit 3\n";
  std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
  struct Case {
    std::string program;
    const char* said;
  } cases[] = {
      {dir.path().toStdString() + "/no-such-program", "cannot start the ocean-tide program"},
      {failing, "no ocean model"},
      {shortOne, "gave 1 of the 25 samples"},
  };
  for (const Case& c : cases) {
    platform::Profile::SetString("Settings", "OceanTideProgram", c.program);
    messages.texts.clear();
    EXPECT_EQ(tide.RunOption(nullptr, 2, &table), 0) << c.program;
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find(c.said), std::string::npos) << messages.texts[0];
    EXPECT_EQ(table.dataRowCount, rows);
  }
}

// "S. CFS" 2: the point report adds the program's tide at the instant,
// the value its series gives at the same site and time.
TEST(TideLayerOcean, PointReportAddsTheProgramsTide) {
  OceanTideHome home;
  QZ_GmapTide tide;
  QZ_Coulomb c;
  c.geoProj = std::make_unique<QZ_GeoProj>(140.0, 36.0);
  std::vector<QZ_Gmap*> layers = {&tide};
  c.mapLayers = &layers;
  tide.GetOptionRow(11)->value = 3;
  tide.OnOptionChanged(11);
  tide.GetOptionRow(18)->value = 2;
  tide.OnOptionChanged(18);
  const double t = JulianDayOfDate(2020, 3, 1, 6, 0, 0, 0);
  QZ_Vector3D u;
  double strain[6], stress[6], result[4];
  c.PointReport(0, 0, -1000, nullptr, u, strain, stress, result, t, 1, "");
  // The series of the same place from 06:00 UT.
  tide.GetOptionRow(1)->value = 140.0, tide.GetOptionRow(1)->value2 = 36.0;
  tide.GetOptionRow(2)->value = -1000;
  tide.GetOptionRow(3)->value = t;
  tide.GetOptionRow(4)->value = 0;
  tide.GetOptionRow(5)->value = 1, tide.GetOptionRow(5)->value2 = 60;
  QZ_MultiVarObj series;
  ASSERT_EQ(tide.RunOption(nullptr, 2, &series), -1);
  EXPECT_NEAR(u.z, series.GetColumns()[3][0] / 1000, 1e-7);
  EXPECT_NEAR(strain[0], series.GetColumns()[4][0] * 1e-9, 1e-13);
  EXPECT_GT(std::fabs(u.z), 1e-4);
  // A program that cannot be started adds nothing.
  platform::Profile::SetString("Settings", "OceanTideProgram", "/no/such/program");
  QZ_Vector3D none;
  c.PointReport(0, 0, -1000, nullptr, none, strain, stress, result, t, 1, "");
  EXPECT_EQ(none.z, 0);
}

// The event requests of the tidal phases (evenly spaced samples, or any
// times) take the program's tide at each sample, as the point report does
// at one instant; a program that cannot start adds nothing.
TEST(TideLayerOcean, EventRequestsTakeTheProgramsTideAtEachSample) {
  OceanTideHome home;
  QZ_GmapTide tide;
  tide.GetOptionRow(11)->value = 1;
  tide.OnOptionChanged(11);
  tide.GetOptionRow(18)->value = 2;
  tide.OnOptionChanged(18);
  QZ_GeoProj proj(140.0, 36.0);
  const double t = JulianDayOfDate(2020, 3, 1, 6, 0, 0, 0);
  for (bool even : {true, false}) {
    constexpr int n = 7;
    std::vector<double> rows[10];
    double* table[10];
    for (int c = 0; c < 10; ++c) rows[c].assign(n, 0.0), table[c] = rows[c].data();
    for (int k = 0; k < n; ++k) rows[0][k] = even ? (k - 3) * 10.0 / 1440 : k * k * 7.0 / 1440;
    QZ_CoulombEvents r;
    r.x = 1000, r.y = -2000, r.z = -3000;
    r.table = table;
    r.count = n;
    r.projection = &proj;
    r.time = t;
    ASSERT_EQ(tide.ComputeForEvents(r), 1);
    for (int k : {0, 4, n - 1}) {
      QZ_TideRecord one;
      ASSERT_EQ(tide.OceanTideAt(&proj, r.x, r.y, r.z, t + rows[0][k], one), 1);
      EXPECT_NEAR(rows[3][k], one.v[QZ_TideRecord::kUp], 1e-9) << even << " " << k;
      EXPECT_NEAR(rows[4][k], one.v[QZ_TideRecord::kEew], 1e-15) << even << " " << k;
      EXPECT_NEAR(rows[9][k], one.v[QZ_TideRecord::kEyz], 1e-15) << even << " " << k;
    }
    EXPECT_GT(std::fabs(rows[3][0]), 1e-5);
  }
  platform::Profile::SetString("Settings", "OceanTideProgram", "/no/such/program");
  std::vector<double> rows[10];
  double* table[10];
  for (int c = 0; c < 10; ++c) rows[c].assign(3, 0.0), table[c] = rows[c].data();
  QZ_CoulombEvents r;
  r.table = table, r.count = 3, r.projection = &proj, r.time = t;
  rows[0] = {0, 0.01, 0.02};
  EXPECT_EQ(tide.ComputeForEvents(r), 1);
  for (int c = 1; c < 10; ++c)
    for (double v : rows[c]) EXPECT_EQ(v, 0);
}
