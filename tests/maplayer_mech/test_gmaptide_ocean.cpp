// Ocean-load tides through the ocean-tide library (our stand-in, found by
// the setting): its control cards, cache names and tide table, the series
// of "Gotic2..", its stresses by Hooke's law, the comparison with the own
// solid tide, a missing library, the point report and the event requests.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombRequests.h"
#include "earth/Earth.h"
#include "maplayers/GeoProj.h"
#include "maplayers/mech/GmapTide.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "tides/SolidTides.h"

namespace {

// A settings folder of its own and a library folder holding a copy of the
// stand-in, named by the setting; the current folder is restored after.
struct OceanTideHome {
  QTemporaryDir home, lib;
  std::filesystem::path was = std::filesystem::current_path();
  std::string folder;
  OceanTideHome() {
    platform::Profile::SetFolderForTests(home.path().toStdString());
    folder = lib.path().toStdString() + "/";
    std::filesystem::copy_file(LV_GOTIC2_STANDIN, folder + "libgotic2.so");
    platform::Profile::SetString("Settings", "OceanTideProgram", folder);
  }
  ~OceanTideHome() {
    std::filesystem::current_path(was);
    platform::Profile::SetFolderForTests({});
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(folder + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  int Count(const std::string& what) const {
    std::istringstream in(Read("gotic2_standin.log"));
    std::string l;
    int n = 0;
    while (std::getline(in, l)) n += l.rfind(what, 0) == 0;
    return n;
  }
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

QZ_DateTime OceanAt(int y, int mo, int d, int h, int mi) {
  QZ_DateTime t;
  t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi;
  return t;
}
}  // namespace

// Site names, cache names and the control cards of a prediction; the base
// run once per site, kind and wave group; the default table's record and
// phase; a caller table of 24 rows leaves the record as it was.
TEST(OceanTideLibrary, CardsCacheNamesAndTheTideTable) {
  OceanTideHome home;
  QZ_SolidTides tides;
  std::string site;
  EXPECT_EQ(tides.OceanCacheName(35.6, 139.7, 0, 2, 1, &site), "g_140E36N_t2w1.txt");
  EXPECT_EQ(site, "140E36N");
  tides.preciseSite = 1;
  EXPECT_EQ(tides.OceanCacheName(35.6, 139.7, -3000, 2, 1), "g_13970E3560N_d0013_t2w1.txt");
  EXPECT_EQ(tides.OceanCacheName(35.6, -0.3, 0, 1, 4, &site), "g_00030W3560N_d0010_t1w4.txt");
  EXPECT_EQ(site, "000E36N");
  EXPECT_EQ(tides.OceanCacheName(-35.6, -139.7, 0, 3, 11, &site), "g_13970W3560S_d0010_t3w11.txt");
  tides.preciseSite = 0;

  QZ_TideRecord rec;
  for (double& v : rec.v) v = 7;
  ASSERT_TRUE(tides.PredictOceanTide(35.6, 139.7, 0, OceanAt(2020, 3, 1, 9, 0), 9, rec, 1, 2));
  EXPECT_EQ(tides.libraryName, home.folder + "gotic2.dll");
  EXPECT_EQ(home.Read("0_in.txt"),
            "*********************[ Mandatory Cards ]**********************\n"
            "STAPOSD 140E36N,  140.000000,  36.000000,    0.0, 0.0\n"
            "WAVE    M2,S2,K1,O1,N2,P1,K2,Q1\n"
            "KIND    RD,HD,GV,TL,ST,DV\n"
            "**********************[ Option Cards ]************************\n"
            "MESH3 OFF\nMESH4 OFF\nPOINTL ON\nEND\n");
  // The last prediction card: 180 rows of 10 minutes from 15 hours before
  // the instant (00:00 UT).
  const std::string one = home.Read("1.txt");
  EXPECT_NE(one.find("KIND    DV\n"), std::string::npos) << one;
  EXPECT_NE(one.find("PREDICT 2, 202002290900, 202003011500, 10.0\n"), std::string::npos) << one;
  EXPECT_NE(one.find("PREXFL  g_140E36N_t2w1.txt\nPREFMT  1, 1\nVERBOUS OFF\n"
                     "#PREOUT  pred_out.txt\nEND\n"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(home.folder + "g_140E36N_t2w1.txt"));
  EXPECT_EQ(home.Count("base"), 1);
  EXPECT_EQ(home.Count("predict"), 6);
  EXPECT_GE(rec.v[QZ_TideRecord::kPhase], -180);
  EXPECT_LE(rec.v[QZ_TideRecord::kPhase], 180);
  EXPECT_GT(std::fabs(rec.v[QZ_TideRecord::kUp]), 1e-3);
  EXPECT_EQ(rec.v[11], 7);  // tilts and the rate are not touched
  EXPECT_EQ(rec.v[16], 7);
  // The same site, kind and wave group again: no base run; a caller table
  // of 181 rows gives the record from its row 90, one of 24 rows none.
  std::vector<std::vector<double>> cols(21, std::vector<double>(181, 0.0));
  std::vector<double*> table;
  for (auto& c : cols) table.push_back(c.data());
  for (int i = 0; i < 181; ++i) cols[0][std::size_t(i)] = (i - 90) * 10.0 / 1440;
  QZ_TideRecord mine = rec;
  ASSERT_TRUE(tides.PredictOceanTide(35.6, 139.7, 0, OceanAt(2020, 3, 1, 9, 0), 9, mine, 1, 2,
                                     table.data(), 181, 0));
  EXPECT_EQ(home.Count("base"), 1);
  EXPECT_NEAR(mine.v[QZ_TideRecord::kUp], rec.v[QZ_TideRecord::kUp], 1e-12);
  EXPECT_EQ(mine.v[QZ_TideRecord::kUp], cols[3][90]);
  EXPECT_EQ(mine.v[QZ_TideRecord::kGravity], cols[12][90]);
  EXPECT_EQ(mine.v[QZ_TideRecord::kEzz], cols[6][90]);
  for (int i = 0; i < 181; i += 20) {
    EXPECT_DOUBLE_EQ(cols[6][std::size_t(i)], cols[11][std::size_t(i)] - cols[10][std::size_t(i)]);
    EXPECT_DOUBLE_EQ(cols[8][std::size_t(i)],
                     (std::tan(cols[14][std::size_t(i)]) - std::tan(cols[16][std::size_t(i)])) / 2);
  }
  // The phase of the default table: 0 at a crest, -180 at a trough, rising negative.
  const double* u = cols[3].data();
  const double ph = rec.v[QZ_TideRecord::kPhase];
  if (u[90] > u[89] && u[90] > u[91]) {
    EXPECT_EQ(ph, 0);
  } else if (u[90] < u[89] && u[90] < u[91]) {
    EXPECT_EQ(ph, -180);
  } else if (u[90] > u[89]) {
    EXPECT_LT(ph, 0);
  } else {
    EXPECT_GT(ph, 0);
  }
  QZ_TideRecord kept;
  for (double& v : kept.v) v = 3;
  ASSERT_TRUE(tides.PredictOceanTide(35.6, 139.7, 0, OceanAt(2020, 3, 1, 9, 0), 9, kept, 1, 2,
                                     table.data(), 24, 10));
  for (double v : kept.v) EXPECT_EQ(v, 3);
  // The precise flag with its height class, meshes on for kind 1.
  tides.preciseSite = 1;
  ASSERT_TRUE(tides.PredictOceanTide(35.6, 139.7, -3000, OceanAt(2020, 3, 1, 9, 0), 9, rec, 4, 1));
  EXPECT_NE(home.Read("0_in.txt")
                .find("STAPOSD 140E36N,  139.700000,  35.600000, -3000.0, 0.0\n"
                      "WAVE    ALL\n"),
            std::string::npos)
      << home.Read("0_in.txt");
  EXPECT_TRUE(std::filesystem::exists(home.folder + "g_13970E3560N_d0013_t1w4.txt"));
  EXPECT_EQ(home.Count("base"), 2);
  // Another mesh flag makes the station file again; the same flags reuse it.
  tides.thirdMesh = 0;
  ASSERT_TRUE(tides.PredictOceanTide(35.6, 139.7, -3000, OceanAt(2020, 3, 1, 9, 0), 9, rec, 4, 1));
  EXPECT_EQ(home.Count("base"), 3);
  EXPECT_NE(home.Read("0_in.txt").find("MESH3 OFF\n"), std::string::npos);
  ASSERT_TRUE(tides.PredictOceanTide(35.6, 139.7, -3000, OceanAt(2020, 3, 2, 9, 0), 9, rec, 4, 1));
  EXPECT_EQ(home.Count("base"), 3);
  // The library's folder is entered for the calls only: later relative
  // paths of the program resolve where they did before.
  EXPECT_EQ(std::filesystem::current_path(), home.was);
}

// No library in the folder of the setting, or no folder chosen: false with
// the library's message, the record as it was.
TEST(OceanTideLibrary, MissingLibraryOrFolderIsSaid) {
  OceanTideHome home;
  platform::MessageRecorder messages;
  QTemporaryDir empty;
  platform::Profile::SetString("Settings", "OceanTideProgram", empty.path().toStdString());
  QZ_SolidTides tides;
  QZ_TideRecord rec;
  EXPECT_FALSE(tides.PredictOceanTide(35, 139, 0, OceanAt(2020, 3, 1, 9, 0), 9, rec, 1, 2));
  ASSERT_EQ(messages.texts.size(), 2u);
  EXPECT_EQ(messages.texts[0],
            "Error during loadding " + empty.path().toStdString() + "/gotic2.dll !");
  EXPECT_NE(messages.texts[1].find("gotic2_2012.dll"), std::string::npos);
  EXPECT_EQ(rec.v[QZ_TideRecord::kUp], 0);
  // Without a setting the folder is asked; an empty answer writes nothing.
  platform::Profile::SetString("Settings", "OceanTideProgram", "");
  messages.texts.clear();
  EXPECT_FALSE(tides.PredictOceanTide(35, 139, 0, OceanAt(2020, 3, 1, 9, 0), 9, rec, 1, 2));
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_FALSE(tides.TideLibraryLoaded());
  // A library file named by the setting.
  platform::Profile::SetString("Settings", "OceanTideProgram", home.folder + "libgotic2.so");
  EXPECT_TRUE(tides.PredictOceanTide(35, 139, 0, OceanAt(2020, 3, 1, 9, 0), 9, rec, 1, 2));
  EXPECT_EQ(tides.oceanFolder, home.folder);
}

// Row caps of the library's series (540 000) and of the comparison
// (59 800); a site or span that cannot be predicted writes no card.
TEST(OceanTideLibrary, SeriesCapsAndRefusedSites) {
  OceanTideHome home;
  QZ_SolidTides tides;
  QZ_MultiVarObj table;
  ASSERT_TRUE(
      tides.OceanTideSeries(35.6, 139.7, 0, OceanAt(2020, 3, 1, 9, 0), 9, 400, 1, &table, 8, 3));
  EXPECT_EQ(table.dataRowCount, 540000);
  EXPECT_NEAR(table.GetColumns()[0][539999] * 1440, 539999, 1e-6);
  EXPECT_EQ(table.header[2], "Tidal waves: M2");
  ASSERT_TRUE(
      tides.CompareSolidOcean(35.6, 139.7, 0, OceanAt(2020, 3, 1, 9, 0), 9, 42, 1, &table, 8, 3));
  EXPECT_EQ(table.dataRowCount, 59800);
  const int predictions = home.Count("predict");
  struct Bad {
    double lat;
    int days, step;
  } bad[] = {{90.5, 1, 10}, {-91, 1, 10}, {NAN, 1, 10}, {35, 0, 10}, {35, 1, 0}};
  for (const Bad& b : bad) {
    std::filesystem::remove(home.folder + "1.txt");
    EXPECT_FALSE(tides.OceanTideSeries(b.lat, 139.7, 0, OceanAt(2020, 3, 1, 9, 0), 9, b.days,
                                       b.step, &table, 1, 2))
        << b.lat << " " << b.days << " " << b.step;
    EXPECT_FALSE(std::filesystem::exists(home.folder + "1.txt"));
  }
  QZ_TideRecord rec;
  EXPECT_FALSE(tides.PredictOceanTide(95, 139, 0, OceanAt(2020, 3, 1, 9, 0), 9, rec, 1, 2));
  EXPECT_EQ(home.Count("predict"), predictions);
  EXPECT_EQ(std::filesystem::current_path(), home.was);
}

// "Gotic2..": the library's series in the solid series' columns; the
// ocean-tide mode and the wave set reach the library.
TEST(TideLayerOcean, SeriesOfTheProgramByModeAndWaveSet) {
  OceanTideHome home;
  QZ_GmapTide tide;
  OceanSite(tide);
  QZ_MultiVarObj ocean, solid, slow;
  tide.GetOptionRow(11)->value = 3;  // ocean load
  ASSERT_EQ(tide.RunOption(nullptr, 2, &ocean), -1);
  // One day at 60 minutes: 24 rows of the library's 20 columns in display
  // units, with the header lines of the prediction.
  ASSERT_EQ(ocean.dataRowCount, 24);
  EXPECT_EQ(ocean.columnCount, 20);
  const char* names[20] = {"Time", "EW",   "NS",   "UD",    "Eew",    "Ens", "Ezz",
                           "Exy",  "Exz",  "Eyz",  "Earea", "Ecubic", "GV",  "TLns",
                           "TLew", "DVns", "DVew", "Az",    "Eaz",    "TLaz"};
  for (int k = 0; k < 20; ++k) EXPECT_EQ(ocean.GetVariables()[k].name, names[k]) << k;
  EXPECT_EQ(ocean.GetVariables()[12].unit, "uG");
  EXPECT_EQ(ocean.GetVariables()[13].unit, "nRad");
  EXPECT_EQ(ocean.GetVariables()[15].vmax, 200);
  EXPECT_EQ(ocean.GetVariables()[3].plotXY, 2);
  EXPECT_EQ(ocean.GetVariables()[4].plotXY, 0);
  EXPECT_EQ(ocean.headerCount, 4);
  EXPECT_EQ(
      ocean.header[0].rfind("Predicted tide at (lo=139.5000d, la=35.5000d, H=100m), from ", 0), 0u)
      << ocean.header[0];
  EXPECT_EQ(ocean.header[1], "Convention: Tilt: U-n, U-e, ST: extension positive");
  EXPECT_EQ(ocean.header[2], "Tidal waves: M2,S2,K1,O1,N2,P1,K2,Q1");
  EXPECT_EQ(ocean.header[3], "ocean load");
  double** c = ocean.GetColumns();
  for (int i = 0; i < 24; ++i) {
    EXPECT_NEAR(c[12][i], -0.3 * c[3][i], 1e-3);  // the stand-in's gravity
    EXPECT_NEAR(c[4][i], 0.5 * c[3][i], 1e-3);
    EXPECT_NEAR(c[10][i], 0.9 * c[3][i], 1e-3);  // areal strain
    EXPECT_NEAR(c[13][i], 0.2 * c[3][i], 1e-3);  // north-south tilt, nRad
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
  EXPECT_EQ(compare.columnCount, 23);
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
  // The own north-vertical shear is "S.Eyz"; the areal and volumetric pairs
  // close the table.
  EXPECT_EQ(compare.GetVariables()[18].name, "S.Eyz");
  EXPECT_EQ(compare.GetVariables()[19].name, "g.Earea");
  EXPECT_EQ(compare.GetVariables()[22].name, "s.Ev");
  EXPECT_EQ(compare.GetVariables()[15].plotXY, 2);
  EXPECT_EQ(compare.headerCount, 4);
  EXPECT_NE(compare.header[0].find(": SolidTides(s.) vs Gotic2(g.)"), std::string::npos);
  for (int i = 0; i < compare.dataRowCount; i += 5) {
    EXPECT_NEAR(compare.GetColumns()[19][i], 0.9 * compare.GetColumns()[5][i], 1e-3);
    EXPECT_NEAR(compare.GetColumns()[22][i], own.GetColumns()[13][i], 1e-9);  // s.Ev = Ev
  }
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
  // Without a library (a layer that has loaded none) nothing is added.
  platform::Profile::SetString("Settings", "OceanTideProgram", "/no/such/folder");
  QZ_GmapTide other;
  other.GetOptionRow(11)->value = 3;
  other.OnOptionChanged(11);
  other.GetOptionRow(18)->value = 2;
  other.OnOptionChanged(18);
  layers = {&other};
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
  platform::Profile::SetString("Settings", "OceanTideProgram", "/no/such/folder");
  QZ_GmapTide none;
  none.GetOptionRow(18)->value = 2;
  none.OnOptionChanged(18);
  std::vector<double> rows[10];
  double* table[10];
  for (int c = 0; c < 10; ++c) rows[c].assign(3, 0.0), table[c] = rows[c].data();
  QZ_CoulombEvents r;
  r.table = table, r.count = 3, r.projection = &proj, r.time = t;
  rows[0] = {0, 0.01, 0.02};
  EXPECT_EQ(none.ComputeForEvents(r), 1);
  for (int c = 1; c < 10; ++c)
    for (double v : rows[c]) EXPECT_EQ(v, 0);
}
