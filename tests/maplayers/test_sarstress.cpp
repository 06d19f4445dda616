// SAR line-of-sight and stress-direction layers: the SAR file and its export,
// its look-direction arrows, the stress stations' horizontal axis, the
// stereonet positions and the station text.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <string>

#include "core/MultiVar.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapSAR.h"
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
  // Two stations: the nearest one wherever the position is.
  const std::string text = g.ValueTextAt(140, 40, nullptr);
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

}  // namespace
