// The mechanism of a waveform set from its first motions: stations around a
// known double couple with the P polarities and amplitudes of Aki &
// Richards' closed form (eq 4.84) at the take-off angles of the layer's
// model; the search gives the double couple back, writes
// the rays into the Z traces and fills the observation table; the
// catalogue line goes to the end of the file, header lines once, and a
// file that cannot be read whole is left alone; the page draws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/GreatCircle.h"
#include "core/MultiVar.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "platform/DC.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMechTestRad = M_PI / 180;
constexpr float kEvLon = 139.5f, kEvLat = 35.5f, kEvDepth = 10.0f;

double MechTestAkiRichardsP(double fs, double d, double l, double i, double f) {
  fs *= kMechTestRad, d *= kMechTestRad, l *= kMechTestRad, i *= kMechTestRad, f *= kMechTestRad;
  const double a = f - fs;
  return std::cos(l) * std::sin(d) * std::pow(std::sin(i), 2) * std::sin(2 * a) -
         std::cos(l) * std::cos(d) * std::sin(2 * i) * std::cos(a) +
         std::sin(l) * std::sin(2 * d) *
             (std::pow(std::cos(i), 2) - std::pow(std::sin(i), 2) * std::pow(std::sin(a), 2)) +
         std::sin(l) * std::cos(2 * d) * std::sin(2 * i) * std::sin(a);
}

// A set of 4 x 10 stations (Z and T traces) at 5 to 120 km
// around the event; the Z traces carry the P polarity (user5) and
// amplitude (user1) of strike/dip/rake, the T traces the SH polarity.
// takeoffs gets the P take-off angle of each station in `model`.
void MechTestSet(QZ_WaveData& set, const QZ_Earth_LayEHS& model, double strike, double dip,
                 double rake, std::vector<double>& takeoffs) {
  std::snprintf(set.setHeader.acqDate, sizeof set.setHeader.acqDate, "2026/03/14");
  std::snprintf(set.setHeader.acqTime, sizeof set.setHeader.acqTime, "05:06:07");
  set.setHeader.acqMicroseconds = 250000;
  QZ_FK fk;
  fk.SetModel(model);
  fk.SetSourceReceiver(kEvDepth, 0);
  int n = 0;
  for (int ring = 0; ring < 4; ++ring)
    for (int k = 0; k < 10; ++k, ++n) {
      const double dist = 5 + 38.0 * ring;             // km
      const double az = 36.0 * k + 11.0 * ring + 3.0;  // degrees
      const double lat = kEvLat + dist / 111.19 * std::cos(az * kMechTestRad);
      const double lon =
          kEvLon + dist / 111.19 * std::sin(az * kMechTestRad) / std::cos(kEvLat * kMechTestRad);
      auto st = std::make_unique<CStationObj>("XX", "S" + std::to_string(n));
      st->selected = 1;
      CStationObj* s = set.AddStation(std::move(st));
      for (char c : {'Z', 'T'}) {
        auto t = std::make_unique<QZ_WaveTrace>(100);
        std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "BH%c", c);
        QZ_SacHeader h;
        SacNewHeader(&h, 0.01f, 100, -1.5f);
        h.nzyear = 2026, h.nzjday = 73, h.nzhour = 5, h.nzmin = 6, h.nzsec = 7, h.nzmsec = 250;
        h.evlo = kEvLon, h.evla = kEvLat, h.evdp = kEvDepth;
        h.stlo = float(lon), h.stla = float(lat);
        h.user0 = 3.4f;
        t->SetSacHeader(h);
        t->station = s;
        set.AddTrace(std::move(t));
      }
    }
  takeoffs.clear();
  for (const auto& st : set.GetStationList()) {
    QZ_SacHeader* z = nullptr;
    for (int i = 0; i < set.GetTraceCount(); ++i)
      if (set.GetTrace(i)->station == st.get() && set.GetTrace(i)->hdr.channel[2] == 'Z')
        z = set.GetTrace(i)->GetSacHeader();
    const double dist = QZ_Math::GreatCircleDistance(z->evlo, z->evla, z->stlo, z->stla) * 0.001;
    const double az = QZ_Math::GreatCircleAzimuth(z->evlo, z->evla, z->stlo, z->stla);
    float p[5] = {};
    fk.Do_TravTime(kEvDepth, 0, float(dist), 1, p);
    takeoffs.push_back(p[4]);
    const double a = MechTestAkiRichardsP(strike, dip, rake, p[4], az);
    z->user1 = float(a);
    z->user5 = a > 0 ? 1.0f : -1.0f;
  }
}

// The page draws text: the fonts need a GUI application.
void MechTestGuiApp() {
  static int argc = 1;
  static char name[] = "test_earth_gmap";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

double MechTestTensorMatch(double s1, double d1, double r1, double s2, double d2, double r2) {
  double A[3][3], B[3][3];
  BuildMomentTensor(0, 0, s1, d1, r1, A);
  BuildMomentTensor(0, 0, s2, d2, r2, B);
  double ab = 0, aa = 0, bb = 0;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k)
      ab += A[j][k] * B[j][k], aa += A[j][k] * A[j][k], bb += B[j][k] * B[j][k];
  return ab / std::sqrt(aa * bb);
}

}  // namespace

TEST(GmapEarthMechanism, PolaritiesOfAKnownDoubleCoupleGiveItBack) {
  struct Case {
    double strike, dip, rake;
  };
  // A thrust, a strike slip and an oblique normal fault, on the grid.
  for (const Case c : {Case{30, 60, 90}, Case{155, 80, 10}, Case{250, 45, -120}}) {
    SCOPED_TRACE(testing::Message() << c.strike << "/" << c.dip << "/" << c.rake);
    QZ_GmapEarth layer;
    QZ_WaveData set;
    std::vector<double> takeoffs;
    MechTestSet(set, *layer.GetEarthModel(), c.strike, c.dip, c.rake, takeoffs);
    QZ_FmResult r;
    QZ_MultiVarObj table;
    const int flag = layer.SearchFocalMechanism(&r, &set, kEvDepth, 1, &table, 0.0f);
    ASSERT_NE(flag, 1);
    // The same double couple (through either plane): polarities of a local
    // network leave the mechanism a few degrees of freedom, so the tensors
    // are compared.
    EXPECT_GT(MechTestTensorMatch(c.strike, c.dip, c.rake, r.strike, r.dip, r.rake), 0.95)
        << r.strike << "/" << r.dip << "/" << r.rake;
    EXPECT_LT(r.misfit, 0.05);
    // Forty observations, their rays kept in the Z traces.
    EXPECT_EQ(layer.GetCapInversion()->source->stationCount, 40);
    ASSERT_EQ(table.dataRowCount, 40);
    ASSERT_EQ(table.columnCount, 7);
    int z = 0;
    for (int i = 0; i < set.GetTraceCount(); ++i) {
      QZ_WaveTrace* t = set.GetTrace(i);
      if (t->hdr.channel[2] != 'Z') continue;
      const QZ_SacHeader* h = t->GetSacHeader();
      EXPECT_NEAR(h->cmpinc, takeoffs[size_t(z)], 1e-4);
      EXPECT_NEAR(h->cmpaz, table.Column(2)[z], 1e-4);
      EXPECT_NEAR(table.Column(3)[z], takeoffs[size_t(z)], 1e-4);
      EXPECT_FLOAT_EQ(float(table.Column(5)[z]), h->user1);
      ++z;
    }
    EXPECT_EQ(table.GetVariables()[1].name, "~R");
    EXPECT_EQ(table.headerCount, 4);
    EXPECT_EQ(
        table.header[0].rfind("2026_03_14_05_06_07250_M3.4, la=35.5000, lo=139.5000, H=10.00", 0),
        0u)
        << table.header[0];
    EXPECT_EQ(table.header[2].find("/40, flag="), table.header[2].find('/')) << table.header[2];
    EXPECT_EQ(table.header[3].rfind("Best: FM1 ", 0), 0u) << table.header[3];
  }
}

TEST(GmapEarthMechanism, StationsLeftOutAndNothingToSearch) {
  QZ_GmapEarth layer;
  QZ_WaveData set;
  std::vector<double> takeoffs;
  MechTestSet(set, *layer.GetEarthModel(), 30, 60, 90, takeoffs);
  // Unselected stations, user5 of -2 and below (SAC's undefined -12345) and
  // stations without a position take no part; an amplitude left undefined
  // counts by its polarity.
  auto zOf = [&](int station) {
    for (int i = 0; i < set.GetTraceCount(); ++i)
      if (set.GetTrace(i)->station == set.GetStationList()[size_t(station)].get() &&
          set.GetTrace(i)->hdr.channel[2] == 'Z')
        return set.GetTrace(i)->GetSacHeader();
    return static_cast<QZ_SacHeader*>(nullptr);
  };
  set.GetStationList()[0]->selected = 0;
  zOf(1)->user5 = -2;
  zOf(2)->user5 = -12345;
  zOf(3)->stla = -12345;
  zOf(4)->user1 = -12345;
  QZ_FmResult r;
  QZ_MultiVarObj table;
  EXPECT_NE(layer.SearchFocalMechanism(&r, &set, kEvDepth, 1, &table, 0.0f), 1);
  EXPECT_EQ(table.dataRowCount, 36);
  EXPECT_EQ(layer.GetCapInversion()->source->stationCount, 36);
  EXPECT_EQ(float(table.Column(5)[0]), zOf(4)->user5);
  // No observation at all: no mechanism, the result untouched.
  for (auto& st : set.GetStationList()) st->selected = 0;
  QZ_FmResult kept;
  kept.strike = 123;
  EXPECT_EQ(layer.SearchFocalMechanism(&kept, &set, kEvDepth, 1, &table, 0.0f), 1);
  EXPECT_EQ(kept.strike, 123);
  EXPECT_EQ(table.dataRowCount, 0);
  EXPECT_EQ(table.header[2], "UP0/0, flag=1");
  EXPECT_EQ(layer.SearchFocalMechanism(&kept, nullptr, kEvDepth, 1, &table, 0.0f), 1);
}

TEST(GmapEarthMechanism, AmplitudeSearchOnTheSameObservations) {
  QZ_GmapEarth layer;
  QZ_WaveData set;
  std::vector<double> takeoffs;
  MechTestSet(set, *layer.GetEarthModel(), 30, 60, 90, takeoffs);
  // Amplitudes of a magnitude-like scale of 1 (M0 = 10^1.5).
  for (int i = 0; i < set.GetTraceCount(); ++i)
    set.GetTrace(i)->GetSacHeader()->user1 *= float(std::pow(10.0, 1.5));
  QZ_FmResult r;
  EXPECT_EQ(layer.SearchFocalMechanism(&r, &set, kEvDepth, 0, nullptr, 0.0f), 0);
  EXPECT_GT(MechTestTensorMatch(30, 60, 90, r.strike, r.dip, r.rake), 0.98)
      << r.strike << "/" << r.dip << "/" << r.rake;
}

TEST(GmapEarthMechanism, CatalogueLinesAppendAndAnUnreadableFileStays) {
  const fs::path dir = fs::temp_directory_path() / ("lv_mech_cat_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  QZ_GmapEarth layer;
  const std::string path = (dir / "events_CSV.cmt").string();
  // No waveform set: nothing written.
  EXPECT_EQ(layer.AppendMechanismCatalogue(path), 0);
  EXPECT_FALSE(fs::exists(path));
  QZ_WaveData set;
  std::vector<double> takeoffs;
  MechTestSet(set, *layer.GetEarthModel(), 30, 60, 90, takeoffs);
  QZ_FmResult r;
  ASSERT_NE(layer.SearchFocalMechanism(&r, &set, kEvDepth, 1, nullptr, 0.0f), 1);
  QZ_SourcePar& src = *layer.GetCapInversion()->source;
  src.strike = 30, src.dip = 60, src.rake = 90;
  ASSERT_EQ(layer.AppendMechanismCatalogue(path), 1);
  src.strike = 31.5f;
  ASSERT_EQ(layer.AppendMechanismCatalogue(path), 1);
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "!ref=\" \"");
  EXPECT_EQ(lines[1].rfind("!lnk=\"", 0), 0u);
  EXPECT_EQ(lines[2], "!time zone: 0.0 ");
  EXPECT_EQ(lines[3], "!Date\tLo(deg)\tLa(deg)\tDepth(km)\tMw\tstrike1\tdip1\tslip1\tNs");
  // Day 73 of 2026 is 14 March; 05:06:07.250 plus b = -1.5 s.
  EXPECT_EQ(lines[4], "2026/03/14 05:06:05.75 139.5000 35.5000 10.00 3.40 30.0 60.0 90.0 40");
  // Read back: the numbers of the second line.
  std::istringstream f(lines[5]);
  std::string date, time;
  double lo, la, h, mw, s, d, k;
  int ns;
  f >> date >> time >> lo >> la >> h >> mw >> s >> d >> k >> ns;
  ASSERT_FALSE(f.fail());
  EXPECT_EQ(date, "2026/03/14");
  EXPECT_DOUBLE_EQ(s, 31.5);
  EXPECT_EQ(ns, 40);
  // A path that cannot be read whole (a folder) is neither replaced nor
  // reported as written.
  const fs::path folder = dir / "folder_CSV.cmt";
  fs::create_directories(folder / "inside");
  EXPECT_EQ(layer.AppendMechanismCatalogue(folder.string()), 0);
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  fs::remove_all(dir);
}

TEST(GmapEarthMechanism, PageDrawsTheSpheresAndChangesNothing) {
  MechTestGuiApp();
  QZ_GmapEarth layer;
  QZ_WaveData set;
  std::vector<double> takeoffs;
  MechTestSet(set, *layer.GetEarthModel(), 30, 60, 90, takeoffs);
  QZ_FmResult r;
  ASSERT_NE(layer.SearchFocalMechanism(&r, &set, kEvDepth, 1, nullptr, 0.0f), 1);
  QZ_SourcePar& src = *layer.GetCapInversion()->source;
  src.strike = r.strike, src.dip = r.dip, src.rake = r.rake;
  src.longitude = 1, src.latitude = 2, src.sourceDepth = 3;
  // 50 logical units a pixel, y upwards; the spheres' centres at y -2000.
  auto dc = platform::DC::CreateBitmap(440, 140);
  dc->SetMapMode(platform::MM_ANISOTROPIC);
  dc->SetWindowExt(22000, 7000);
  dc->SetViewportExt(440, -140);
  QZ_GmapEarth::DrawMechanismPage(&layer, *dc, 0, 0, 22000, 7000);
  EXPECT_EQ(layer.lastPageStations, 40);
  const QImage im = dc->Image()->copy();
  // Colour inside each sphere (the radiation), white between them.
  for (int cx : {60, 210, 360}) {
    const QColor c = im.pixelColor(cx + 15, 40 + 15);
    EXPECT_FALSE(c.red() == 255 && c.green() == 255 && c.blue() == 255) << cx;
  }
  EXPECT_EQ(im.pixelColor(135, 86), QColor(255, 255, 255));
  EXPECT_EQ(src.longitude, 1);
  EXPECT_EQ(src.sourceDepth, 3);
  EXPECT_EQ(src.strike, r.strike);
  // Taking the page's source: the event's position and the first plane.
  EXPECT_EQ(layer.TakeMechanismSource(&set), 1);
  EXPECT_FLOAT_EQ(float(src.longitude), kEvLon);
  EXPECT_FLOAT_EQ(float(src.sourceDepth), kEvDepth);
  EXPECT_FLOAT_EQ(float(layer.header.rows[17].value), kEvDepth);
}

// An upgoing ray (take-off 120, azimuth 30) is drawn on the lower
// hemisphere at take-off 60 and azimuth 210: the only change a station
// makes on the P sphere lies there.
TEST(GmapEarthMechanism, PageMirrorsAnUpgoingRay) {
  MechTestGuiApp();
  QZ_GmapEarth layer;
  QZ_WaveData set;
  std::vector<double> takeoffs;
  MechTestSet(set, *layer.GetEarthModel(), 30, 60, 90, takeoffs);
  for (auto& st : set.GetStationList()) st->selected = 0;
  CStationObj* one = set.GetStationList()[5].get();
  for (int i = 0; i < set.GetTraceCount(); ++i) {
    QZ_WaveTrace* t = set.GetTrace(i);
    if (t->station != one || t->hdr.channel[2] != 'Z') continue;
    t->GetSacHeader()->cmpinc = 120;
    t->GetSacHeader()->cmpaz = 30;
    t->GetSacHeader()->user5 = 1;
  }
  layer.GetCapInversion()->source->waveSet = &set;
  // 10 logical units a pixel, y upwards.
  auto draw = [&] {
    auto dc = platform::DC::CreateBitmap(600, 500);
    dc->SetMapMode(platform::MM_ANISOTROPIC);
    dc->SetWindowExt(6000, 5000);
    dc->SetViewportExt(600, -500);
    QZ_GmapEarth::DrawMechanismPage(&layer, *dc, 0, 0, 6000, 5000);
    return dc->Image()->copy();
  };
  const QImage without = draw();
  one->selected = 1;
  const QImage with = draw();
  EXPECT_EQ(layer.lastPageStations, 1);
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 520; ++x)
      if (with.pixel(x, y) != without.pixel(x, y)) sx += x, sy += y, ++n;
  ASSERT_GT(n, 10);
  // Centre (3000, -2000), r = 2000 tan(30) along azimuth 210.
  const double r = 2000 * std::tan(30 * kMechTestRad);
  const double px = (3000 + r * std::sin(210 * kMechTestRad)) / 10;
  const double py = (2000 - r * std::cos(210 * kMechTestRad)) / 10;
  EXPECT_NEAR(sx / n, px, 3);
  EXPECT_NEAR(sy / n, py, 3);
}
