// Survey files: stations and observation sections, their count cases, and
// the derived quantities.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cmath>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/DC.h"
#include "tomo_test_util.h"

namespace {

// Builds survey files as text and checks what LObsData accepts from them, writes back and derives.
// Stations and Section produce the two parts of a file; a negative written count in Stations means
// as many rows as the header says, so a test can make header and rows disagree. ReadStations has
// to come before ReadObservations, because the station counts fix the size of the tables that a
// section must match. The later tests skip the files, fill the tables directly and check the
// anisotropy fit and the plots.
std::string Stations(int ns, int nr, int writtenS = -1, int writtenR = -1) {
  std::string t = "SOURCES " + std::to_string(ns) + "\n";
  for (int i = 0; i < (writtenS < 0 ? ns : writtenS); ++i)
    t += std::to_string(i + 1) + " -24.9 " + std::to_string(-50 + 10 * i) + "\n";
  t += "RECEIVERS " + std::to_string(nr) + "\n";
  for (int i = 0; i < (writtenR < 0 ? nr : writtenR); ++i)
    t += std::to_string(i + 1) + " 24.9 " + std::to_string(-50 + 8 * i) + "\n";
  return t;
}

// Writes for each source the times base + s + 0.1 r and then a row of 1.0 per receiver. With base
// 20, source 1 and receiver 7 get 21.7. A line ends after every tenth time, so 11 receivers need
// two lines and a reader can't take one line as one source.
std::string Section(const char* head, int ns, int nr, double base) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "<%s  %d %d >\n", head, ns, nr);
  std::string t = buf;
  for (int s = 0; s < ns; ++s) {
    t += "_Source: " + std::to_string(s) + "\n";
    for (int r = 0; r < nr; ++r)
      t += std::to_string(base + s + 0.1 * r) + (r % 10 == 9 ? "\n" : " ");
    t += "\n";
    for (int r = 0; r < nr; ++r) t += "1.0 ";
    t += "\n";
  }
  return t;
}

}  // namespace

TEST(TomoObs, StationAndSectionCountCases) {
  struct Case {
    const char* what;
    std::string text;
    bool stations;      // ReadStations
    int ns, nr;         // counts after it
    bool observations;  // ReadObservations
  };
  // The header and the rows disagree in one way per case. In the case with the count beyond the
  // lines, 5 receivers are announced and 3 written. The short section is cut after 60 characters,
  // which falls inside the third time of the first source.
  const Case cases[] = {
      {"sound 8 x 8", Stations(8, 8) + Section("TRAVEL_TIME_OBS:", 8, 8, 20), true, 8, 8, true},
      {"8 x 8 section into 8 x 6 stations", Stations(8, 6) + Section("TRAVEL_TIME_OBS:", 8, 8, 20),
       true, 8, 6, false},
      {"count beyond the lines", Stations(8, 5, 8, 3), false, 0, 0, false},
      {"negative count", "SOURCES -4\n1 0 0\n", false, 0, 0, false},
      {"huge count", "SOURCES 99999999\n1 0 0\n", false, 0, 0, false},
      {"section shorter than its pairs",
       Stations(3, 4) + Section("TRAVEL_TIME_OBS:", 3, 4, 20).substr(0, 60), true, 3, 4, false},
      {"11 receivers on two lines", Stations(2, 11) + Section("TRAVEL_TIME_OBS:", 2, 11, 20), true,
       2, 11, true},
  };
  for (const Case& c : cases) {
    LObsData o;
    const std::string p = tomo_test::WriteText("obs.txt", c.text);
    EXPECT_EQ(o.ReadStations(p), c.stations) << c.what;
    // A refused station file leaves both counts at 0, even where the sources alone were sound.
    EXPECT_EQ(o.nSources, c.ns) << c.what;
    EXPECT_EQ(o.nReceivers, c.nr) << c.what;
    if (!c.stations) {
      EXPECT_FALSE(o.LastError().empty()) << c.what;
      continue;
    }
    EXPECT_EQ(o.ReadObservations(p), c.observations) << c.what;
    if (!c.observations) {
      // The tables were sized by ReadStations and hold zeros, so a single non-zero time would mean
      // that a refused section was partly stored.
      for (double t : o.Tobs.v) EXPECT_EQ(t, 0.0) << c.what;  // nothing changed
    } else {
      // The last receiver of the second source is checked. With 11 receivers this is 21 + 1.0 =
      // 22.0, the value behind the line break, so a reader that stops at the line end is caught.
      EXPECT_NEAR(o.Tobs[1][c.nr - 1], 21 + 0.1 * (c.nr - 1), 1e-6) << c.what;
    }
  }
}

TEST(TomoObs, WriterRoundTripsTheTimesAsReadWithTenToALine) {
  LObsData o;
  const std::string p =
      tomo_test::WriteText("rt.txt", Stations(2, 11) + Section("TRAVEL_TIME_OBS:", 2, 11, 20) +
                                         Section("AMPLITUDE-LOG:", 2, 11, -1));
  ASSERT_TRUE(o.ReadStations(p));
  ASSERT_TRUE(o.ReadObservations(p));
  o.AddNoise(0, 0.5, 1);  // the writer writes the times as read
  const std::string out = tomo_test::TempPath("rt_out.txt");
  {
    std::FILE* f = std::fopen(out.c_str(), "w");
    o.WriteStations(f);
    o.WriteObservations(f);
    std::fclose(f);
  }
  const std::string text = tomo_test::ReadText(out);
  // "_Source:  0", ten values and a line break, the eleventh and a line break.
  const std::size_t at = text.find("_Source:  0\n");
  ASSERT_NE(at, std::string::npos);
  // The source line is 12 characters long with its line break, so at + 12 is the start of the
  // values; l1 and l2 end the first and the second line of times.
  const std::size_t l1 = text.find('\n', at + 12), l2 = text.find('\n', l1 + 1);
  int count1 = 0, count2 = 0;
  // A space follows or precedes each value, so counting spaces counts the values on a line.
  for (std::size_t i = at + 12; i < l1; ++i) count1 += text[i] == ' ';
  for (std::size_t i = l1 + 1; i < l2; ++i) count2 += text[i] == ' ';
  EXPECT_EQ(count1, 10);
  EXPECT_EQ(count2, 1);
  LObsData r;
  ASSERT_TRUE(r.ReadStations(out));
  ASSERT_TRUE(r.ReadObservations(out));
  // Times must come back exactly and without the noise added above; the logarithms may differ in
  // the last digits written.
  EXPECT_EQ(r.Tread.v, o.Tread.v);
  for (std::size_t k = 0; k < r.lnA.v.size(); ++k) EXPECT_NEAR(r.lnA.v[k], o.lnA.v[k], 1e-6);
}

TEST(TomoObs, AmplitudesWithoutLogInTheHeaderAreLogged) {
  const std::string text = Stations(2, 2) + Section("AMPLITUDE:", 2, 2, 1);
  LObsData o;
  const std::string p = tomo_test::WriteText("amp.txt", text);
  ASSERT_TRUE(o.ReadStations(p));
  ASSERT_TRUE(o.ReadObservations(p));
  // The file holds 1 + 1 + 0.1 = 2.1 for this pair, so the stored value is ln 2.1, about 0.742.
  EXPECT_NEAR(o.lnA[1][1], std::log(2.1), 1e-9);
  const std::string p2 =
      tomo_test::WriteText("amplog.txt", Stations(2, 2) + Section("AMPLITUDE-LOG:", 2, 2, 1));
  LObsData q;
  q.ReadStations(p2);
  ASSERT_TRUE(q.ReadObservations(p2));
  EXPECT_NEAR(q.lnA[1][1], 2.1, 1e-9);
}

TEST(TomoObs, ApparentVelocityAndAnisotropyFit) {
  // Stations round a circle: every direction; V = Vmin (1 + eps cos^2(a - a0)).
  std::vector<LObsPoint> s, r;
  // Sources stand every 30 degrees. Receivers are turned by a further 0.4 rad, about 22.9 degrees,
  // so none falls on a source and no distance is 0.
  for (int i = 0; i < 12; ++i) {
    const double a = 2 * M_PI * i / 12;
    s.push_back({float(30 * std::cos(a)), float(30 * std::sin(a)), -1});
    r.push_back({float(-30 * std::cos(a + 0.4)), float(-30 * std::sin(a + 0.4)), -1});
  }
  LObsData o;
  o.SetStations(s, r);
  const double vmin = 3.0, eps = 0.1, a0 = 30 * M_PI / 180;
  double meanV = 0;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) {
      const double dx = s[std::size_t(i)].x - r[std::size_t(j)].x,
                   dy = s[std::size_t(i)].y - r[std::size_t(j)].y;
      // The speed runs from 3.0 across the axis to 3.3 along it, and the axis lies at 30 degrees.
      const double c = std::cos(std::atan2(dy, dx) - a0);
      const double v = vmin * (1 + eps * c * c);
      // The times as read and the working times are both set, as are both weights, so the results
      // don't depend on which copy a method uses.
      o.Tread[i][j] = o.Tobs[i][j] = std::hypot(dx, dy) / v;
      o.Wt[i][j] = o.Wread[i][j] = 1;
      meanV += v / 144;
    }
  EXPECT_NEAR(o.MeanApparentVelocity(), meanV, 1e-4);
  QZ_MultiVarObj table;
  table.Allocate(7, 1000);
  EXPECT_EQ(o.FitAnisotropy(table), 144);
  EXPECT_NE(table.header[1].find("Vmin=3.0000, eps=0.1000"), std::string::npos) << table.header[1];
  // A velocity that follows cos^2 repeats every 180 degrees, so directions from -90 to 90 cover
  // the full circle.
  for (int k = 0; k < table.GetVariables()[3].count; ++k) {
    EXPECT_LE(table.Column(3)[k], 90.0);
    EXPECT_GE(table.Column(3)[k], -90.0);
  }
}

TEST(TomoObs, PlotsWithOneReceiverAndLowVelocityBoundDrawWithoutFault) {
  // Qt keeps references to argc and argv for the life of the application object, so they are
  // static. A process can hold only one such object, hence the test for an existing instance.
  static int argc = 1;
  static char name[] = "test_tomography";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  LObsData o;
  o.SetStations({{-20, 0, -1}, {-20, 10, -1}}, {{20, 0, -1}});
  for (double& t : o.Tobs.v) t = 13;
  for (double& w : o.Wt.v) w = 1;
  // The calculated times are a copy of the observed ones, so the residuals vanish and the variance
  // checked at the end is exactly 0.
  TomoGrid calc = o.Tobs;
  auto dc = platform::DC::CreateBitmap(400, 400);
  o.DrawTravelTimes(*dc, 2000, -1500, 10000, 6000, 10, 20, &calc);
  o.DrawVelocityRose(*dc, 2000, -1500, 10000, 6000, 0, &calc);
  o.DrawAmplitudes(*dc, 2000, -1500, 10000, 6000, -1, 0);
  EXPECT_DOUBLE_EQ(o.variance, 0.0);
}
