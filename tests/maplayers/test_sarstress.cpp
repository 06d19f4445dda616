// SAR line-of-sight and stress-direction layers: the SAR file and its export,
// its look-direction arrows, the stress stations' horizontal axis, the
// stereonet positions and the station text.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <random>
#include <string>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapSAR.h"
#include "maplayers/GmapTriMesh.h"
#include "platform/DC.h"

namespace {

void SarWriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(SarLayer, ReadsNamesPointsAndWritesAFileItReadsBack) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/SAR_asc.txt";
  SarWriteText(f,
               "ALOS ascending link=http://x.org/s\nscene=Track42 extra\n"
               "135.0 35.0 0.012 0.6 -0.1 0.79 7 8\n"
               "# comment\n135.1 35.0 -0.004 0.6 -0.1 0.79\nbroken line\n"
               "135.0 35.1 0.001 0.6 -0.1 0.79\n135.1 35.1 0.002 0.6 -0.1 0.79\n"
               "135.05 35.05 0.003 0.6 -0.1 0.79\n");
  QZ_GmapSAR s(f, "");
  ASSERT_EQ(s.ReadFile(0), 1);
  EXPECT_EQ(s.GetTitle(), "Track42");
  EXPECT_EQ(s.fourth, "http://x.org/s");
  ASSERT_EQ(s.GetPointList().size(), 5u);
  EXPECT_FLOAT_EQ(s.GetPointList()[0].values[0], 12.0f);  // mm
  EXPECT_EQ(s.GetPointList()[0].flag, 100);
  EXPECT_EQ(s.varNames[3], "Az");
  EXPECT_EQ(s.varUnits[0], "mm");
  EXPECT_EQ(s.GetOptionRowCount(), 27);
  EXPECT_EQ(s.GetOptionRow(26)->value2, 722);
  const std::string out = dir.path().toStdString() + "/SAR_back.txt";
  ASSERT_EQ(s.WriteFile(out), 1);
  QZ_GmapSAR back(out, "");
  ASSERT_EQ(back.ReadFile(0), 1);
  EXPECT_EQ(back.GetTitle(), "Track42");
  ASSERT_EQ(back.GetPointList().size(), 5u);
  for (std::size_t i = 0; i < 5; ++i)
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(back.GetPointList()[i].values[k], s.GetPointList()[i].values[k], 1e-4);
  // A second line without "=" names the layer "SAR"; a file of one line is
  // refused.
  SarWriteText(f, "head\nno key here\n135 35 0.001 0.6 -0.1 0.79\n");
  ASSERT_EQ(s.ReadFile(0), 1);
  EXPECT_EQ(s.GetTitle(), "SAR");
  SarWriteText(f, "only one line\n");
  EXPECT_EQ(s.ReadFile(0), 0);
  EXPECT_TRUE(s.GetPointList().empty());
  // The nearest point.
  ASSERT_EQ(back.NearestPoint(135.09, 35.01) != nullptr, true);
  EXPECT_NEAR(back.info.GetPosition().x, 135.1, 1e-5);
}

TEST(SarLayer, LookArrowsFollowScaleAndCutOff) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/SAR_one.txt";
  SarWriteText(f, "h\nn=A\n135.0 35.0 0.01 0.6 -0.1 0.79\n");
  QZ_GmapSAR s(f, "");
  ASSERT_EQ(s.ReadFile(0), 1);
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  s.GetOptionRow(10)->value = 0;  // no mesh lines
  s.GetOptionRow(9)->value = 0;   // no cells
  auto draw = [&](double cut, int mode, QImage& image) {
    s.GetOptionRow(17)->value = cut;
    s.GetOptionRow(12)->value = mode;
    image = QImage(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    platform::DC dc(&image);
    double m[2];
    proj.ToMapXYOffset(135, 35, m);
    const int n = s.Draw(dc, int(100 - 0.001 * m[0]), int(200 - 0.001 * m[1]), &proj, 0.001f);
    dc.Close();
    return n;
  };
  // An arrow 60 units east and 10 north of the point at (100, 200).
  QImage image;
  EXPECT_EQ(draw(0.01, 1, image), 1);
  int onLine = 0;  // halfway, 5 units up (device y down)
  for (int y = 193; y <= 197; ++y) onLine += image.pixel(130, y) != qRgb(255, 255, 255);
  EXPECT_GT(onLine, 0);
  int rightmost = 0;
  for (int y = 180; y < 220; ++y)
    for (int x = 100; x < 200; ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) rightmost = std::max(rightmost, x);
  EXPECT_NEAR(rightmost, 160, 3);
  EXPECT_EQ(draw(1.0, 1, image), 0);  // below the cut-off
  for (int mode : {0, 2}) {
    draw(0.01, mode, image);
    int marked = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x) marked += image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_EQ(marked, 0) << "mode " << mode;
  }
}

// A stress-inversion result map with the uncertainty layout.
std::string StressMap(const std::vector<std::vector<double>>& stations) {
  static const char* const kTags[27] = {"Depth(km)", "Fai(S2-S3)/(S1-S3)",
                                        "Fai_mi",    "Fai_mx",
                                        "S1_Az",     "S1_Az_mi",
                                        "S1_Az_mx",  "S1_Pl",
                                        "S1_Pl_mi",  "S1_Pl_mx",
                                        "S2_Az",     "S2_Az_mi",
                                        "S2_Az_mx",  "S2_Pl",
                                        "S2_Pl_mi",  "S2_Pl_mx",
                                        "S3_Az",     "S3_Az_mi",
                                        "S3_Az_mx",  "S3_Pl",
                                        "S3_Pl_mi",  "S3_Pl_mx",
                                        "Sopt_Az",   "Dopt",
                                        "Ropt",      "fType",
                                        "Nevt"};
  std::string t = "[GEO_OBJ_FILE_VER1.0 TRI_MESH]\nStress result\nTAGS=28\n00 P. Pos\n";
  for (int k = 0; k < 27; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "%02d N. %s\n", k + 1, kTags[k]);
    t += line;
  }
  t += "[DATA-SHORT]\nh\n";
  for (const auto& s : stations) {
    for (double v : s) t += std::to_string(v) + " ";
    t += "\n";
  }
  return t;
}

std::vector<double> Station(double lo, double la, double fai, double a1, double p1, double a2,
                            double p2, double a3, double p3) {
  std::vector<double> v(29, 0.0);
  v[0] = lo, v[1] = la, v[2] = 10, v[3] = fai;
  v[6] = a1, v[7] = a1 - 5, v[8] = a1 + 5, v[9] = p1;
  v[12] = a2, v[13] = a2 - 5, v[14] = a2 + 5, v[15] = p2;
  v[18] = a3, v[19] = a3 - 5, v[20] = a3 + 5, v[21] = p3;
  return v;
}

TEST(StressLayer, HorizontalAxisStereonetAndStationText) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/STRESS_result.txt";
  SarWriteText(f, StressMap({Station(135, 35, 0.4, 30, 60, 120, 20, 210, 10),
                             Station(136, 35, 0.6, 40, 10, 130, 10, 220, 80)}));
  QZ_GmapStress g(f, "");
  ASSERT_EQ(g.ReadFile(0), 1);
  ASSERT_GE(g.varCount, 20);
  EXPECT_EQ(g.varNames[1], "Fai(S2-S3)/(S1-S3)");
  EXPECT_EQ(g.currentVar, 1);
  EXPECT_EQ(g.GetOptionRowCount(), 20);
  EXPECT_EQ(g.helpDoc, "Lunavex_Stress.pdf");
  ASSERT_EQ(g.GetPointList().size(), 2u);
  float az, lo, hi;
  // S1 plunging 60 is the steepest: the S2 azimuth is the horizontal axis.
  EXPECT_EQ(QZ_GmapStress::HorizontalAxis(g.GetPointList()[0].values, &az, &lo, &hi), 2);
  EXPECT_FLOAT_EQ(az, 120);
  EXPECT_FLOAT_EQ(lo, 115);
  // S1 10, S2 10 (the tie goes to S2), S3 80 steeper still: S1 is drawn.
  EXPECT_EQ(QZ_GmapStress::HorizontalAxis(g.GetPointList()[1].values, &az, &lo, &hi), 1);
  EXPECT_FLOAT_EQ(az, 40);
  // Stereonet: plunge p at 4000 tan((90 - p)/2) from the centre, at the
  // angle 90 - trend + 180 degrees.
  struct Case {
    double az, pl;
  } cases[] = {{0, 90}, {0, 0}, {90, 0}, {45, 30}, {200, 60}, {300, 5}};
  for (const Case& c : cases) {
    double x, y;
    QZ_GmapStress::StereonetPoint(c.az, c.pl, 0, 0, &x, &y);
    const double r = 4000 * std::tan((90 - c.pl) * M_PI / 360);
    EXPECT_NEAR(std::hypot(x, y), r, 1e-9);
    if (r > 1) {
      EXPECT_NEAR(x, -r * std::sin(c.az * M_PI / 180), 1e-9) << c.az;
      EXPECT_NEAR(y, -r * std::cos(c.az * M_PI / 180), 1e-9) << c.az;
    }
  }
  // Two stations: the nearest one wherever the position is, as the info
  // object's label.
  QZ_GeoObj* found = g.InfoAt(140.0, 40.0);
  ASSERT_NE(found, nullptr);
  EXPECT_NEAR(found->GetPosition().x, 136, 1e-5);
  const std::string text = g.ValueTextAt(140, 40, nullptr);
  EXPECT_EQ(text, found->GetText());
  EXPECT_EQ(text.rfind("Lo=136.0", 0), 0u) << text;
  EXPECT_NE(text.find("(S2-S3)/(S1-S3)=0.60"), std::string::npos) << text;
  EXPECT_NE(text.find("S3(220, 80)"), std::string::npos) << text;
  // The text map is written back as read.
  const std::string out = dir.path().toStdString() + "/STRESS_back.txt";
  ASSERT_EQ(g.WriteFile(out), 1);
  QZ_GmapStress back(out, "");
  ASSERT_EQ(back.ReadFile(0), 1);
  ASSERT_EQ(back.GetPointList().size(), 2u);
  for (int k = 0; k < 27; ++k)
    EXPECT_NEAR(back.GetPointList()[1].values[k], g.GetPointList()[1].values[k], 1e-3) << k;
}

// Row 24 of the SAR layer: a planar line-of-sight field has one gradient in
// every triangle, given in mm/km along the map's east and north.
TEST(SarLayer, StrainTriGivesThePlaneGradientOfTheLineOfSight) {
  QTemporaryDir dir;
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  const double gx = 0.8, gy = -0.3;  // mm/km
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> lo(134.6, 135.4), la(34.6, 35.4);
  std::string text = "Planar field\nscene=Plane\n";
  for (int i = 0; i < 80; ++i) {
    const double x = lo(rng), y = la(rng);
    double m[2];
    proj.ToMapXY(x, y, m);
    const double los = 5 + gx * m[0] * 0.001 + gy * m[1] * 0.001;  // mm
    char line[160];
    std::snprintf(line, sizeof line, "%.8f %.8f %.9f 0.6 -0.1 0.79\n", x, y, los * 0.001);
    text += line;
  }
  const std::string f = dir.path().toStdString() + "/SAR_plane.txt";
  SarWriteText(f, text);
  QZ_GmapSAR s(f, "");
  ASSERT_EQ(s.ReadFile(0), 1);
  std::string why;
  std::unique_ptr<QZ_Gmap> made = s.StrainOfChosenMethod(&proj, &why);
  ASSERT_NE(made, nullptr) << why;
  auto* mesh = dynamic_cast<QZ_GmapTriMesh*>(made.get());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetTitle(), "Strain");
  EXPECT_EQ(mesh->varNames[3], "|grad|");
  EXPECT_EQ(mesh->varUnits[1], "mm/km");
  ASSERT_GT(mesh->GetPointList().size(), 50u);
  for (const QZ_TriMeshPoint& q : mesh->GetPointList()) {
    EXPECT_NEAR(q.values[1], gx, 2e-3);
    EXPECT_NEAR(q.values[2], gy, 2e-3);
    EXPECT_NEAR(q.values[3], std::hypot(gx, gy), 2e-3);
    EXPECT_NEAR(q.values[4], 90 - std::atan2(gy, gx) * 180 / M_PI, 0.2);
  }
  // Without a projection, or with no triangle in the map, no layer.
  EXPECT_EQ(s.StrainOfChosenMethod(nullptr, &why), nullptr);
  EXPECT_FALSE(why.empty());
  QZ_GeoProj far(10, 10);
  far.SetRegion(9, 11, 9, 11, 0, 0);
  EXPECT_EQ(s.StrainOfChosenMethod(&far, &why), nullptr);
  EXPECT_NE(why.find("No triangle"), std::string::npos);
}

// Row 26 along a section: the profile of the points in its strip, and the
// fault-parallel displacement of a locked vertical strike-slip fault (Savage
// and Burford 1973: s/pi atan(x/D), 30 mm below 15 km) seen through the line
// of sight, whose arctangent fit gives back s and D within their errors.
TEST(SarLayer, SectionProfileAndVerticalStrikeSlipFit) {
  QTemporaryDir dir;
  QZ_GeoProj proj(138, 36);
  proj.SetRegion(134, 142, 32, 40, 0, 0);
  // The trace runs east along 36 N; the points move east on its far side.
  double a[2], b[2];
  proj.ToMapXY(137, 36, a);
  proj.ToMapXY(139, 36, b);
  const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
  const double ux = (b[0] - a[0]) / L, uy = (b[1] - a[1]) / L, nx = uy, ny = -ux;
  const double sl = 30, D = 15, ae = 0.62, an = -0.11, az = 0.78;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> across(-100, 100), along(0.05, 0.95);
  std::normal_distribution<double> noise(0, 1);
  std::string text = "Locked fault\nscene=Locked\n";
  for (int i = 0; i < 400; ++i) {
    const double X = across(rng), t = along(rng) * L;
    double ll[2];
    proj.ToLoLa(a[0] + t * ux + X * 1000 * nx, a[1] + t * uy + X * 1000 * ny, ll);
    const double vp = sl / M_PI * std::atan(X / D);
    const double los = vp * (ae * ux + an * uy) + noise(rng) * 0.5;  // mm
    char line[160];
    std::snprintf(line, sizeof line, "%.7f %.7f %.8f %.3f %.3f %.3f\n", ll[0], ll[1], los * 0.001,
                  ae, an, az);
    text += line;
  }
  const std::string f = dir.path().toStdString() + "/SAR_locked.txt";
  SarWriteText(f, text);
  QZ_GmapSAR s(f, "");
  ASSERT_EQ(s.ReadFile(0), 1);
  QZ_MultiVarObj table;
  // The profile: every point within 120 km of the line, along and across.
  ASSERT_EQ(s.MakeSectionProfile(&proj, 0, 137, 36, 139, 36, 120, &table), 400);
  EXPECT_EQ(table.GetColumnCount(), 6);
  EXPECT_EQ(table.GetVariables()[2].name, "LOS");
  for (int i = 0; i < table.dataRowCount; ++i) {
    EXPECT_GE(table.GetColumns()[0][i], 0);
    EXPECT_LE(table.GetColumns()[0][i], L * 0.001 + 1e-6);
    EXPECT_LE(std::fabs(table.GetColumns()[1][i]), 100.01);
  }
  // A narrower strip keeps fewer.
  EXPECT_LT(s.MakeSectionProfile(&proj, 0, 137, 36, 139, 36, 50, &table), 400);
  // The fit.
  ASSERT_EQ(s.MakeSectionProfile(&proj, 1, 137, 36, 139, 36, 120, &table), 400);
  ASSERT_TRUE(s.LastFit().fitted);
  const double* p = s.LastFit().p;
  EXPECT_NEAR(p[0], sl, std::max(p[4], 1.0)) << p[0] << " +- " << p[4];
  EXPECT_NEAR(p[1], D, std::max(p[5], 1.0)) << p[1] << " +- " << p[5];
  EXPECT_LT(p[4], 3.0);
  EXPECT_EQ(table.GetColumnCount(), 3);
  EXPECT_EQ(table.header[1].rfind("Vss(fit)=", 0), 0u);
  // A vertical look vector cannot see the fault-parallel motion: nothing
  // to fit; a section without length or projection gives no profile.
  const std::string g = dir.path().toStdString() + "/SAR_blind.txt";
  SarWriteText(g,
               "h\nscene=Blind\n138 36 0.01 0 0 1\n138.1 36 0.01 0 0 1\n138 36.1 0.01 0 0 1\n"
               "138.1 36.1 0.01 0 0 1\n138.05 36.05 0.01 0 0 1\n");
  QZ_GmapSAR blind(g, "");
  ASSERT_EQ(blind.ReadFile(0), 1);
  EXPECT_EQ(blind.MakeSectionProfile(&proj, 1, 137, 36.05, 139, 36.05, 50, &table), 0);
  EXPECT_FALSE(blind.LastFit().fitted);
  EXPECT_EQ(blind.MakeSectionProfile(&proj, 1, 138, 36, 138, 36, 50, &table), -1);  // no line
  EXPECT_EQ(blind.MakeSectionProfile(nullptr, 1, 137, 36, 139, 36, 50, &table), -1);
}

}  // namespace
