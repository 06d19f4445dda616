// GPS velocity layer: the velocity file, its export read back, the option
// rows, the profile selections, the fault-parallel fit of a screw-dislocation
// field and the Gaussian fit of the velocity covariance.
#include <gtest/gtest.h>

#include <Eigen/Cholesky>
#include <Eigen/Dense>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapGPS.h"
#include "maplayers/LayerHost.h"

namespace {

void GpsWriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A host that records the sections it is given.
struct SectionRecorder : QZ_LayerHost {
  struct Line {
    double lo1, la1, lo2, la2;
    float width;
    int append;
  };
  std::vector<Line> lines;
  int drawings = 0;
  int AddSection(QZ_GeoProj*, double lo1, double la1, double lo2, double la2, float width, float,
                 double, int append) override {
    if (!(append & 0xFF)) lines.clear();
    lines.push_back({lo1, la1, lo2, la2, width, append});
    return int(lines.size());
  }
  int ShowLayerDrawing(DrawCallback, void*) override { return ++drawings; }
  QZ_GeoProj* HostProjection() override { return nullptr; }
};

TEST(GpsLayer, ReadsTheVelocityFileAsThePartSays) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/GPS_test.txt";
  GpsWriteText(f,
               "Velocities in cm/yr ef=ABC nk=http://x.org/a\n"
               "135 34 1.2 -0.5 0.1 0.1 0\n"
               "# 136 35 1 1 0.1 0.1 0\n"
               "225.0 30 0.3 0.4 0.1 0.1 0\n"
               "137 36 broken\n"
               "136.5 34.5 0.2 0.2 0.01 0.01 0\n"
               "137.5 35.5 0.2 0.1 0.01 0.01 0\n"
               "138 33 0 0 0.01 0.01 0\n"
               "[END]\n"
               "139 36 1 1 0.1 0.1 0\n");
  QZ_GmapGPS g(f, "");
  ASSERT_EQ(g.ReadFile(0), 1);
  EXPECT_EQ(g.GetTitle(), "ABC");
  EXPECT_EQ(g.fourth, "http://x.org/a");
  ASSERT_EQ(g.GetPointList().size(), 5u);
  const QZ_TriMeshPoint& a = g.GetPointList()[0];
  EXPECT_FLOAT_EQ(a.values[2], 12);
  EXPECT_FLOAT_EQ(a.values[3], -5);
  EXPECT_FLOAT_EQ(a.values[0], 13);
  EXPECT_NEAR(a.values[1], std::sqrt(2.0), 1e-5);
  EXPECT_EQ(a.flag, 89);
  EXPECT_DOUBLE_EQ(g.GetPointList()[1].x, -135.0);
  // A station without speed: flag 0, below the default flag range.
  EXPECT_EQ(g.GetPointList()[4].flag, 0);
  EXPECT_EQ(g.varCount, 6);
  EXPECT_EQ(g.varNames[3], "V.y");
  EXPECT_EQ(g.varUnits[0], "mm/y");
  EXPECT_EQ(g.GetOptionRowCount(), 30);
  EXPECT_EQ(g.GetOptionRow(12)->value, 3);  // stations are points, not objects
  EXPECT_EQ(g.helpDoc, "Lunavex_GPS.pdf");
  EXPECT_EQ(g.header.lineMap, 1);

  // Its export reads back to the same stations, in mm/yr.
  const std::string out = dir.path().toStdString() + "/GPS_back.txt";
  ASSERT_EQ(g.WriteFile(out), 1);
  QZ_GmapGPS back(out, "");
  ASSERT_EQ(back.ReadFile(0), 1);
  EXPECT_EQ(back.GetTitle(), "ABC");
  EXPECT_EQ(back.fourth, "http://x.org/a");
  ASSERT_EQ(back.GetPointList().size(), g.GetPointList().size());
  for (std::size_t i = 0; i < g.GetPointList().size(); ++i)
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(back.GetPointList()[i].values[k], g.GetPointList()[i].values[k], 1e-3);

  // A file that cannot be opened leaves the layer as it was; one without a
  // station is refused with the reason.
  QZ_GmapGPS keep(out, "");
  ASSERT_EQ(keep.ReadFile(0), 1);
  keep.path = dir.path().toStdString() + "/GPS_missing.txt";
  EXPECT_EQ(keep.ReadFile(0), 0);
  EXPECT_EQ(keep.GetPointList().size(), 5u);
  const std::string empty = dir.path().toStdString() + "/GPS_empty.txt";
  GpsWriteText(empty, "header only\n# nothing\n");
  QZ_GmapGPS none(empty, "");
  EXPECT_EQ(none.ReadFile(0), 0);
  EXPECT_NE(none.LastError().find("no station"), std::string::npos);
  GpsWriteText(empty, "");
  EXPECT_EQ(none.ReadFile(0), 0);
}

TEST(GpsLayer, ProfileRowsAndSelections) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/GPS_strip.txt";
  // Default line A = (108, 28), A' = (110, 38): the midpoint (109, 33),
  // a station far off the trace, and stations slower than the cut-off.
  GpsWriteText(f,
               "strip ef=S\n109 33 1 2 0.1 0.1 0\n120 33 3 1 0.1 0.1 0\n"
               "109.1 33.5 0.001 0.001 0.1 0.1 0\n100 20 1 1 0.1 0.1 0\n"
               "115 25 1 1 0.1 0.1 0\n");
  QZ_GmapGPS g(f, "");
  ASSERT_EQ(g.ReadFile(0), 1);
  SectionRecorder host;
  g.host = &host;
  // Choosing a fault-parallel item turns row 29 into kilometres and back.
  g.GetOptionRow(26)->value = 3;
  EXPECT_EQ(g.OnOptionChanged(26), 1);
  EXPECT_EQ(g.GetOptionRow(29)->label, "W(km)");
  EXPECT_EQ(g.GetOptionRow(29)->type, 2);
  EXPECT_EQ(g.refreshRows[0], 29);
  g.GetOptionRow(26)->value = 1;
  g.OnOptionChanged(26);
  EXPECT_EQ(g.GetOptionRow(29)->label, "W(deg)");
  EXPECT_EQ(g.GetOptionRow(29)->type, 1);
  EXPECT_EQ(g.OnOptionChanged(5), 0);

  QZ_GeoProj proj(110, 30);
  proj.SetRegion(95, 125, 15, 45, 0, 0);
  QZ_MultiVarObj table;
  // The profile (1 degree strip) holds the midpoint station and the slow
  // one; the data list leaves the slow one out.
  EXPECT_EQ(g.MakeProfile(&proj, &table), 2);
  EXPECT_EQ(table.GetColumnCount(), 9);
  EXPECT_EQ(table.GetVariables()[5].name, "V_R");
  ASSERT_EQ(host.lines.size(), 1u);
  EXPECT_EQ(host.lines[0].width, 5000);
  EXPECT_EQ(g.MakeDataList(&proj, &table), 8);
  EXPECT_EQ(table.dataRowCount, 4);
  EXPECT_NEAR(table.GetColumns()[1][0], std::atan2(1.0, 2.0) * 180 / M_PI, 1e-9);  // azimuth
  // The fault-parallel table: within 150 km of the trace only the midpoint
  // station and the slow one (the station 11 degrees east is far off).
  EXPECT_EQ(g.MakeFaultParallelTable(&proj, &table), 2);
  EXPECT_EQ(table.GetColumnCount(), 3);  // no fit with so few stations
  EXPECT_FALSE(g.LastFit().fitted);
  ASSERT_EQ(host.lines.size(), 2u);  // along the trace, then across it
  EXPECT_EQ(host.lines[1].append, 1);
  EXPECT_FLOAT_EQ(host.lines[0].width, 150000);
  // Through the commands: item 4 puts the drawing on the host's graph pane.
  g.GetOptionRow(26)->value = 4;
  EXPECT_EQ(g.RunOption(&proj, 26, &table), 1);
  EXPECT_EQ(host.drawings, 1);
}

// Savage and Burford (1973): a strike-slip fault slipping s below a locking
// depth D gives the fault-parallel surface velocity v = s/pi atan(x/D).
TEST(GpsLayer, FaultParallelFitRecoversSlipRateAndLockingDepth) {
  QTemporaryDir dir;
  QZ_GeoProj proj(138, 36);
  proj.SetRegion(134, 142, 32, 40, 0, 0);
  // A fault trace running north through (138, 35) - (138, 37).
  double a[2], b[2];
  proj.ToMapXY(138, 35, a);
  proj.ToMapXY(138, 37, b);
  const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
  const double ux = (b[0] - a[0]) / L, uy = (b[1] - a[1]) / L, nx = uy, ny = -ux;
  const double s = 30, D = 15;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> across(-140, 140), along(0.05, 0.95);
  std::normal_distribution<double> noise(0, 1);
  std::string text = "Savage-Burford field, mm/yr ef=SB\n";
  for (int i = 0; i < 300; ++i) {
    const double X = across(rng), t = along(rng) * L;
    const double mx = a[0] + t * ux + X * 1000 * nx, my = a[1] + t * uy + X * 1000 * ny;
    double ll[2];
    proj.ToLoLa(mx, my, ll);
    const double vp = s / M_PI * std::atan(X / D) + noise(rng), vn = noise(rng);
    char line[160];
    std::snprintf(line, sizeof line, "%.7f %.7f %.4f %.4f 1 1 0\n", ll[0], ll[1], vp * ux + vn * nx,
                  vp * uy + vn * ny);
    text += line;
  }
  const std::string f = dir.path().toStdString() + "/GPS_sb.txt";
  GpsWriteText(f, text);
  QZ_GmapGPS g(f, "");
  ASSERT_EQ(g.ReadFile(0), 1);
  g.GetOptionRow(27)->value = 138, g.GetOptionRow(27)->value2 = 138;
  g.GetOptionRow(28)->value = 35, g.GetOptionRow(28)->value2 = 37;
  QZ_MultiVarObj table;
  EXPECT_EQ(g.MakeFaultParallelTable(&proj, &table), 300);
  ASSERT_TRUE(g.LastFit().fitted);
  const double* p = g.LastFit().p;
  EXPECT_NEAR(p[0], s, p[4]) << "slip rate " << p[0] << " +- " << p[4];
  EXPECT_NEAR(p[1], D, p[5]) << "locking depth " << p[1] << " +- " << p[5];
  EXPECT_LT(p[4], 3.0);
  EXPECT_LT(p[5], 5.0);
  EXPECT_NEAR(p[3], 0, p[7]);
  EXPECT_EQ(table.GetColumnCount(), 4);
  EXPECT_EQ(table.headerCount, 2);
  EXPECT_EQ(table.header[1].rfind("Vss(fit)=", 0), 0u);
  EXPECT_EQ(table.GetVariables()[3].name, "Vss(fit)");
  // The fitted column is the model at each distance.
  for (int i = 0; i < table.dataRowCount; i += 37) {
    const double X = table.GetColumns()[0][i];
    EXPECT_NEAR(table.GetColumns()[3][i], p[0] * std::atan((X + p[3]) / p[1]) / M_PI + p[2], 1e-9);
  }
}

// A field with covariance C0 exp(-r^2/d0^2) at scattered stations: the
// covariance command's Gaussian fit gives back the correlation length.
TEST(GpsLayer, CovarianceFitRecoversTheCorrelationLength) {
  QZ_GeoProj proj(138, 36);
  proj.SetRegion(130, 146, 28, 44, 0, 0);
  const int n = 1200;
  const double d0 = 60, c0 = 4;  // km, mm^2
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(-400, 400);
  std::normal_distribution<double> gauss(0, 1);
  double centre[2];
  proj.ToMapXY(138, 36, centre);
  std::vector<double> xs(n), ys(n);
  for (int i = 0; i < n; ++i) xs[std::size_t(i)] = pos(rng), ys[std::size_t(i)] = pos(rng);
  Eigen::MatrixXd C(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double r2 = std::pow(xs[std::size_t(i)] - xs[std::size_t(j)], 2) +
                        std::pow(ys[std::size_t(i)] - ys[std::size_t(j)], 2);
      C(i, j) = c0 * std::exp(-r2 / (d0 * d0)) + (i == j ? 1e-6 : 0);
    }
  const Eigen::MatrixXd Lc = C.llt().matrixL();
  Eigen::VectorXd zu(n), zv(n);
  for (int i = 0; i < n; ++i) zu(i) = gauss(rng), zv(i) = gauss(rng);
  const Eigen::VectorXd u = Lc * zu, v = Lc * zv;
  QTemporaryDir dir;
  std::string text = "seeded field mm/yr ef=COV\n";
  for (int i = 0; i < n; ++i) {
    double ll[2];
    proj.ToLoLa(centre[0] + xs[std::size_t(i)] * 1000, centre[1] + ys[std::size_t(i)] * 1000, ll);
    char line[160];
    std::snprintf(line, sizeof line, "%.7f %.7f %.5f %.5f 0.5 0.5 0\n", ll[0], ll[1], 10 + u(i),
                  -3 + v(i));
    text += line;
  }
  const std::string f = dir.path().toStdString() + "/GPS_cov.txt";
  GpsWriteText(f, text);
  QZ_GmapGPS g(f, "");
  ASSERT_EQ(g.ReadFile(0), 1);
  g.GetOptionRow(19)->value = 10;  // km classes
  g.GetOptionRow(20)->value = 1;
  QZ_MultiVarObj table;
  EXPECT_EQ(g.RunOption(&proj, 7, &table), 5);
  EXPECT_EQ(table.GetColumnCount(), 8);
  EXPECT_EQ(table.dataRowCount, 21);
  EXPECT_EQ(table.headerCount, 3);
  EXPECT_EQ(table.GetColumns()[1][0], n);  // class 0 holds every station
  EXPECT_DOUBLE_EQ(table.GetColumns()[0][3], 25.0);
  const double du = g.GetOptionRow(23)->value, dv = g.GetOptionRow(23)->value2;
  EXPECT_NEAR(du, d0, 0.25 * d0);
  EXPECT_NEAR(dv, d0, 0.25 * d0);
  EXPECT_NEAR(g.GetOptionRow(21)->value, c0, 0.5 * c0);
  // Without noise in the field, the nugget is small against the signal.
  EXPECT_LT(std::fabs(g.GetOptionRow(22)->value), 0.3 * c0);
  EXPECT_EQ(g.refreshRows[1], 22);
}

TEST(GpsLayer, CovarianceOfTwoStations) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/GPS_two.txt";
  GpsWriteText(f, "two ef=T\n138 36 1 2 0.1 0.1 0\n138.1 36 3 4 0.1 0.1 0\n");
  QZ_GmapGPS g(f, "");
  ASSERT_EQ(g.ReadFile(0), 1);
  QZ_GeoProj proj(138, 36);
  proj.SetRegion(137, 139, 35, 37, 0, 0);
  QZ_MultiVarObj table;
  ASSERT_EQ(g.EstimateCovariance(&proj, &table), 8);
  int filled = 0;
  for (int k = 1; k < 21; ++k) filled += table.GetColumns()[1][k] > 0;
  EXPECT_LE(filled, 1);
  EXPECT_EQ(table.GetColumns()[1][0], 2);
  for (int k = 0; k < 21; ++k)
    for (int c = 0; c < 8; ++c) EXPECT_TRUE(std::isfinite(table.GetColumns()[c][k]));
  EXPECT_TRUE(std::isfinite(g.GetOptionRow(21)->value));
  EXPECT_TRUE(std::isfinite(g.GetOptionRow(23)->value));
}

}  // namespace
