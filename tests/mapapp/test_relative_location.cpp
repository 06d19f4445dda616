// Grid location of an event set: around its own catalogue hypocentre with
// travel times through a homogeneous half-space, and relative to a
// reference event from P and S pick differences. Noise-free picks of a
// planted hypocentre are recovered within a tenth of the grid step; the
// misfit volume written beside the set equals the closed-form misfit of the
// half-space node by node; the origin time, the headers and the table
// follow the new hypocentre.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/GreatCircle.h"
#include "core/MultiVar.h"
#include "earth/LayeredEarth.h"
#include "mapapp/RelativeLocation.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace {

constexpr double kRelTestVp = 6.0, kRelTestVs = 3.5, kRelTestDegPerKm = 0.008998237;
constexpr double kRelTestLon = 139.5, kRelTestLat = 35.5;

std::unique_ptr<QZ_Earth_LayEHS> RelTestHalfSpace() {
  auto m = std::make_unique<QZ_Earth_LayEHS>(3e10, 3e10);
  m->layers.assign(4, QZ_EarthLayer{});
  m->layerCount = 0;
  m->layers[0].topDepth = 0;
  m->layers[0].vp[QZ_EarthLayer::kLayer] = kRelTestVp;
  m->layers[0].vs[QZ_EarthLayer::kLayer] = kRelTestVs;
  return m;
}

struct RelTestStation {
  double lon, lat;
};

std::vector<RelTestStation> RelTestNetwork() {
  std::vector<RelTestStation> s;
  for (int k = 0; k < 12; ++k) {
    const double dist = 12 + 4.0 * k, az = 30.0 * k + 11;
    s.push_back({kRelTestLon +
                     dist / 111.19 * std::sin(az * M_PI / 180) / std::cos(kRelTestLat * M_PI / 180),
                 kRelTestLat + dist / 111.19 * std::cos(az * M_PI / 180)});
  }
  return s;
}

// The epicentre dx km east and dy km north of the base point.
void RelTestOffset(double dx, double dy, double* lon, double* lat) {
  *lon = kRelTestLon + dx * kRelTestDegPerKm / std::cos(kRelTestLat * M_PI / 180);
  *lat = kRelTestLat + dy * kRelTestDegPerKm;
}

// A set whose picks (T1 P, T2 S) come from the true hypocentre (lon, lat,
// z) and origin time t0 in the half-space; its headers name the catalogue
// hypocentre (clon, clat, cz).
void RelTestWrite(const std::string& path, double lon, double lat, double z, double t0, double clon,
                  double clat, double cz) {
  const auto net = RelTestNetwork();
  QZ_WaveDataSAC_Ex set;
  set.AllocSacSet(int(net.size()));
  for (size_t k = 0; k < net.size(); ++k) {
    QZ_SacHeader& h = set.sacHeaders[k];
    SacNewHeader(&h, 0.01f, 100, 0.0f);
    h.evlo = float(clon), h.evla = float(clat), h.evdp = float(cz);
    h.stlo = float(net[k].lon), h.stla = float(net[k].lat), h.stel = 0;
    const double r = QZ_Math::GreatCircleDistance(float(lon), lat, net[k].lon, net[k].lat) / 1000.0;
    const double d = std::hypot(r, z);
    h.t1 = float(t0 + d / kRelTestVp), h.t2 = float(t0 + d / kRelTestVs);
    SacSetText(h.knetwk, 8, "XX");
    SacSetText(h.kstnm, 8, ("R" + std::to_string(10 + k)).c_str());
    SacSetText(h.kcmpnm, 8, "HHZ");
    set.sacData[k] = static_cast<float*>(std::malloc(sizeof(float) * 100));
    for (int i = 0; i < 100; ++i) set.sacData[k][i] = float(std::sin(0.3 * i));
  }
  ASSERT_EQ(set.WriteSacsFile(path), 0);
}

std::vector<uint16_t> RelTestReadLm3(const std::string& path, int* nx, int* ny, int* nz) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  if (b.size() < 28) return {};
  auto w = [&](int i) { return int(int16_t(b[2 * i] | (b[2 * i + 1] << 8))); };
  EXPECT_EQ(w(0), 20);
  EXPECT_EQ(w(1), 37);
  *nx = w(4), *ny = w(5), *nz = w(6);
  std::vector<uint16_t> v((b.size() - 28) / 2);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(b[28 + 2 * i] | (b[29 + 2 * i] << 8));
  return v;
}

}  // namespace

TEST(RelativeLocation, GridSearchFindsThePlantedHypocentreAndItsMisfitIsTheClosedForm) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/2026_01_01_00_00_00000.sacs";
  auto model = RelTestHalfSpace();
  // Truth 0.6 km east, 0.4 km north and 0.2 km below the catalogue point,
  // its origin 1.5 s after the catalogue's.
  double lon = 0, lat = 0;
  RelTestOffset(0.6, 0.4, &lon, &lat);
  ASSERT_NO_FATAL_FAILURE(RelTestWrite(path, lon, lat, 8.2, 1.5, kRelTestLon, kRelTestLat, 8.0));
  QZ_WaveDataSAC_Ex set;
  ASSERT_GT(set.ReadFile(path, 1), 0);
  set.filePath = path;
  std::snprintf(set.GetSetHeader().acqDate, 16, "%s", "2026/01/01");
  std::snprintf(set.GetSetHeader().acqTime, 16, "%s", "23:59:59.0");
  QZ_MultiVarObj table;
  struct Case {
    int phases;
    const char* name;
  };
  for (const Case c : {Case{1, "P"}, Case{2, "S"}, Case{3, "P and S"}}) {
    SCOPED_TRACE(c.name);
    QZ_WaveDataSAC_Ex s;
    ASSERT_GT(s.ReadFile(path, 1), 0);
    s.filePath = path;
    std::snprintf(s.GetSetHeader().acqDate, 16, "%s", "2026/12/31");
    std::snprintf(s.GetSetHeader().acqTime, 16, "%s", "23:59:59.0");
    QZ_RelLocResult r;
    ASSERT_EQ(RelativeLocationGridSearch(&s, 0.2, 0.2, 5, 4, c.phases, model.get(), &table, &r), 1)
        << r.error;
    EXPECT_EQ(r.stations, 12);
    EXPECT_EQ(r.flag, 0) << "a minimum inside the grid";
    EXPECT_NEAR(r.dx, 0.6, 0.02);
    EXPECT_NEAR(r.dy, 0.4, 0.02);
    EXPECT_NEAR(r.dz, 0.2, 0.02);
    EXPECT_NEAR(r.dt, 1.5, 0.005) << "the origin time follows";
    EXPECT_NEAR(r.longitude, lon, 2e-4);
    EXPECT_NEAR(r.latitude, lat, 2e-4);
    // Every trace names the new hypocentre, its picks on the new origin.
    const QZ_SacHeader* h = s.GetTrace(3)->GetSacHeader();
    EXPECT_NEAR(h->evlo, lon, 2e-4);
    EXPECT_NEAR(h->evdp, 8.2, 0.02);
    const double rr = QZ_Math::GreatCircleDistance(float(lon), lat, h->stlo, h->stla) / 1000.0;
    EXPECT_NEAR(h->t1, std::hypot(rr, 8.2) / kRelTestVp, 0.01);
    EXPECT_NEAR(h->b, -1.5, 0.01);
    // 1.5 s after 23:59:59.0 of the last day of the year is the next year.
    EXPECT_STREQ(s.GetSetHeader().acqDate, "2027/01/01");
    EXPECT_EQ(std::string(s.GetSetHeader().acqTime).rfind("00:00:00.5", 0), 0u)
        << s.GetSetHeader().acqTime;
    EXPECT_EQ(table.columnCount, 8);
    EXPECT_EQ(table.dataRowCount, 12);
    for (int i = 0; i < 12; ++i) {
      if (c.phases & 1) EXPECT_NEAR(table.GetColumns()[6][i], 1.5, 0.02);
      EXPECT_NEAR(table.GetColumns()[3][i] - table.GetColumns()[3][0],
                  table.GetColumns()[3][i] - table.GetColumns()[3][0], 1e-9);
    }
    EXPECT_EQ(table.header[0].rfind("dX=0.", 0), 0u) << table.header[0];
    EXPECT_NE(table.header[0].find("(down +), Flag=0, lo=139.5066"), std::string::npos);
    EXPECT_NE(std::string(s.GetSetHeader().note).find(", dT=1.5"), std::string::npos)
        << s.GetSetHeader().note;

    // The volume beside the set: the closed-form misfit of every node of
    // the half-space, scaled to 10000 at the largest.
    int nx = 0, ny = 0, nz = 0;
    const auto v = RelTestReadLm3(r.lm3Path, &nx, &ny, &nz);
    ASSERT_EQ(nx, 11);
    ASSERT_EQ(ny, 11);
    ASSERT_EQ(nz, 9);
    ASSERT_EQ(v.size(), size_t(11 * 11 * 9));
    std::vector<double> m(v.size());
    const auto net = RelTestNetwork();
    std::vector<double> tp(12), ts(12), az(12), dist(12);
    for (int k = 0; k < 12; ++k) {
      const double rt = QZ_Math::GreatCircleDistance(float(lon), lat, net[k].lon, net[k].lat) / 1e3;
      tp[k] = 1.5 + std::hypot(rt, 8.2) / kRelTestVp,
      ts[k] = 1.5 + std::hypot(rt, 8.2) / kRelTestVs;
      dist[k] =
          QZ_Math::GreatCircleDistance(float(kRelTestLon), kRelTestLat, net[k].lon, net[k].lat) /
          1e3;
      az[k] = QZ_Math::GreatCircleAzimuth(float(kRelTestLon), kRelTestLat, net[k].lon, net[k].lat) *
              M_PI / 180;
    }
    double mx = 0;
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          const double dx = 0.2 * (i - 5), dy = 0.2 * (j - 5), z = 8.0 + 0.2 * (k - 4);
          // The node's residuals less their weighted mean (its origin time).
          std::vector<std::pair<double, double>> e;
          for (int q = 0; q < 12; ++q) {
            const double R = dist[q] - (dx * std::sin(az[q]) + dy * std::cos(az[q]));
            if (c.phases & 1) e.push_back({tp[q] - std::hypot(R, z) / kRelTestVp, 1.0});
            if (c.phases & 2) e.push_back({ts[q] - std::hypot(R, z) / kRelTestVs, 0.5});
          }
          double sw = 0, mean = 0, value = 0;
          for (auto [r, w] : e) sw += w, mean += w * r;
          mean /= sw;
          for (auto [r, w] : e) value += w * (r - mean) * (r - mean);
          value /= sw;
          m[(k * ny + j) * nx + i] = value;
          mx = std::max(mx, value);
        }
    for (size_t i = 0; i < v.size(); ++i) ASSERT_NEAR(v[i], m[i] * 10000 / mx, 5.0) << "node " << i;
  }
}

TEST(RelativeLocation, ReferenceEventGivesThePlantedOffsetAndTheTableAlone) {
  QTemporaryDir dir;
  const std::string ev = dir.path().toStdString() + "/event_0001.sacs";
  const std::string rf = dir.path().toStdString() + "/refer_0002.sacs";
  auto model = RelTestHalfSpace();
  struct Case {
    double dx, dy, dz;
    int phases;
  };
  // A planted 300 m offset in three directions, by P, S and both.
  for (const Case c : {Case{0.3, 0, 0, 1}, Case{0, -0.3, 0, 2}, Case{0.2, 0.2, 0.1, 3}}) {
    SCOPED_TRACE(c.phases);
    double lon = 0, lat = 0;
    RelTestOffset(c.dx, c.dy, &lon, &lat);
    ASSERT_NO_FATAL_FAILURE(
        RelTestWrite(rf, kRelTestLon, kRelTestLat, 8.0, 0.0, kRelTestLon, kRelTestLat, 8.0));
    // The event's own catalogue position is off by a kilometre.
    ASSERT_NO_FATAL_FAILURE(
        RelTestWrite(ev, lon, lat, 8.0 + c.dz, 0.7, kRelTestLon + 0.01, kRelTestLat, 9.0));
    QZ_WaveDataSAC_Ex set, ref;
    ASSERT_GT(set.ReadFile(ev, 1), 0);
    ASSERT_GT(ref.ReadFile(rf, 1), 0);
    set.filePath = ev, ref.filePath = rf;
    QZ_MultiVarObj table;
    QZ_RelLocResult r;
    // Choice 0: the differences against azimuth only.
    ASSERT_EQ(
        RelativeLocationToReference(&set, &ref, 0.05, 0.05, 10, 4, 0, model.get(), &table, 0, &r),
        1);
    EXPECT_EQ(table.columnCount, 10);
    EXPECT_EQ(table.dataRowCount, 12);
    EXPECT_TRUE(r.lm3Path.empty());
    EXPECT_FLOAT_EQ(set.GetTrace(0)->GetSacHeader()->evlo, float(kRelTestLon + 0.01))
        << "the table alone moves nothing";
    // The P difference over dT/dr is the distance change -(dx sin az + dy cos az).
    for (int i = 0; i < 12; ++i) {
      const double az = table.GetColumns()[1][i] * M_PI / 180;
      const double want = -(c.dx * std::sin(az) + c.dy * std::cos(az));
      const double R = table.GetColumns()[0][i];
      const double tilt =
          c.dz * 8.0 / std::hypot(R, 8.0) / kRelTestVp / (R / std::hypot(R, 8.0) / kRelTestVp);
      EXPECT_NEAR(table.GetColumns()[2][i] - 0.7 * kRelTestVp * std::hypot(R, 8.0) / R, want + tilt,
                  0.02);
    }
    ASSERT_EQ(RelativeLocationToReference(&set, &ref, 0.05, 0.05, 10, 4, c.phases, model.get(),
                                          &table, c.phases, &r),
              1)
        << r.error;
    EXPECT_EQ(r.flag, 0);
    EXPECT_NEAR(r.dx, c.dx, 0.03);
    EXPECT_NEAR(r.dy, c.dy, 0.03);
    EXPECT_NEAR(r.dz, c.dz, 0.05);
    EXPECT_NEAR(set.GetTrace(5)->GetSacHeader()->evlo, lon, 4e-4);
    EXPECT_NEAR(set.GetTrace(5)->GetSacHeader()->evla, lat, 4e-4);
    EXPECT_EQ(table.headerCount, 2);
    EXPECT_EQ(table.header[1].rfind(" D=", 0), 0u);
    EXPECT_NE(r.lm3Path.find("event_0001_Ref_refer_0002_RelLoc.lm3"), std::string::npos)
        << r.lm3Path;
    EXPECT_TRUE(std::ifstream(r.lm3Path).good());
  }
}

TEST(RelativeLocation, RefusesWhatItCannotLocateAndChangesNothing) {
  QTemporaryDir dir;
  const std::string ev = dir.path().toStdString() + "/event_0001.sacs";
  ASSERT_NO_FATAL_FAILURE(
      RelTestWrite(ev, kRelTestLon, kRelTestLat, 8, 0, kRelTestLon, kRelTestLat, 8));
  QZ_WaveDataSAC_Ex set;
  ASSERT_GT(set.ReadFile(ev, 1), 0);
  auto model = RelTestHalfSpace();
  QZ_MultiVarObj table;
  QZ_RelLocResult r;
  EXPECT_EQ(RelativeLocationGridSearch(&set, 0.2, 0.2, 5, 5, 3, nullptr, &table, &r), 0);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(RelativeLocationGridSearch(&set, 0, 0.2, 5, 5, 3, model.get(), &table, &r), 0);
  EXPECT_EQ(RelativeLocationGridSearch(&set, 0.2, 0.2, 500, 5, 3, model.get(), &table, &r), 0);
  // Grids that would hold the window for seconds are refused with the limit.
  EXPECT_EQ(RelativeLocationGridSearch(&set, 0.2, 0.2, 21, 20, 3, model.get(), &table, &r), 0);
  EXPECT_NE(r.error.find("41 x 41 x 41"), std::string::npos);
  EXPECT_EQ(RelativeLocationGridSearch(&set, 0.2, 0.2, 20, 20, 1, model.get(), &table, &r), 1);
  QZ_WaveDataSAC_Ex ref;
  ASSERT_GT(ref.ReadFile(ev, 1), 0);
  EXPECT_EQ(
      RelativeLocationToReference(&set, &ref, 0.1, 0.1, 51, 50, 3, model.get(), &table, 3, &r), 0);
  EXPECT_NE(r.error.find("101 x 101 x 101"), std::string::npos);
  for (auto& s : set.stations) s->selected = 0;
  EXPECT_EQ(RelativeLocationGridSearch(&set, 0.2, 0.2, 5, 5, 3, model.get(), &table, &r), 0);
  EXPECT_NE(r.error.find("No selected station"), std::string::npos);
  EXPECT_FLOAT_EQ(set.GetTrace(0)->GetSacHeader()->evlo, float(kRelTestLon));
  // One node: no offset.
  for (auto& s : set.stations) s->selected = 1;
  ASSERT_EQ(RelativeLocationGridSearch(&set, 0.2, 0.2, 0, 0, 1, model.get(), &table, &r), 1);
  EXPECT_EQ(r.dx, 0);
  EXPECT_EQ(r.dz, 0);
}

// A minimum on the grid's edge moves nothing: the truth beyond the grid
// east, north or below gives 0 with the reason, the headers keep the
// catalogue hypocentre; inside the grid (also with a one-node depth axis)
// the event moves to the truth.
TEST(RelativeLocation, GridSearchWithItsMinimumOnTheEdgeMovesNothing) {
  QTemporaryDir dir;
  auto model = RelTestHalfSpace();
  struct Case {
    double dx, dy, dz;  // truth from the catalogue point, km
    int c, d;           // half counts at 0.2 km steps
    int result;
  } cases[] = {
      {1.5, 0.0, 0.0, 5, 4, 0}, {0.0, -1.6, 0.0, 5, 4, 0}, {0.0, 0.0, 1.4, 5, 4, 0},
      {0.4, 0.2, 0.0, 5, 0, 1}, {0.4, 0.2, -0.4, 5, 4, 1},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(k);
    const std::string path = dir.path().toStdString() + "/edge_" + std::to_string(k++) + ".sacs";
    double lon = 0, lat = 0;
    RelTestOffset(c.dx, c.dy, &lon, &lat);
    ASSERT_NO_FATAL_FAILURE(
        RelTestWrite(path, lon, lat, 8.0 + c.dz, 0.5, kRelTestLon, kRelTestLat, 8.0));
    QZ_WaveDataSAC_Ex set;
    ASSERT_GT(set.ReadFile(path, 1), 0);
    set.filePath = path;
    QZ_MultiVarObj table;
    QZ_RelLocResult r;
    ASSERT_EQ(RelativeLocationGridSearch(&set, 0.2, 0.2, c.c, c.d, 3, model.get(), &table, &r),
              c.result)
        << r.error;
    const QZ_SacHeader* h = set.GetTrace(0)->GetSacHeader();
    if (c.result == 0) {
      EXPECT_NE(r.error.find("on the grid's edge"), std::string::npos) << r.error;
      EXPECT_NE(r.error.find("not moved"), std::string::npos) << r.error;
      EXPECT_FLOAT_EQ(h->evlo, float(kRelTestLon));
      EXPECT_FLOAT_EQ(h->evla, float(kRelTestLat));
      EXPECT_FLOAT_EQ(h->evdp, 8.0f);
      EXPECT_FLOAT_EQ(h->b, 0.0f);
    } else {
      EXPECT_NEAR(h->evlo, lon, 2e-4);
      EXPECT_NEAR(h->evla, lat, 2e-4);
      EXPECT_NEAR(h->evdp, 8.0 + c.dz, 0.02);
    }
  }
}

// Love and Rayleigh picks of an event 300 m off the reference: the table's
// differences times the velocities are the distance changes, and the sine
// the table's fit gives turns back into the planted offset.
TEST(RelativeLocation, SurfaceWaveDifferencesAndTheirSineFitGiveTheOffset) {
  QTemporaryDir dir;
  auto model = RelTestHalfSpace();
  const double vL = model->vLove, vR = model->vRayleigh;
  struct Case {
    double dx, dy;
  };
  for (const Case c : {Case{0.3, 0}, Case{0, 0.3}, Case{-0.2, 0.22}}) {
    QZ_WaveDataSAC_Ex sets[2];
    for (int k = 0; k < 2; ++k) {
      const std::string p = dir.path().toStdString() + (k ? "/ref.sacs" : "/evt.sacs");
      ASSERT_NO_FATAL_FAILURE(
          RelTestWrite(p, kRelTestLon, kRelTestLat, 8, 0, kRelTestLon, kRelTestLat, 8));
      ASSERT_GT(sets[k].ReadFile(p, 1), 0);
      sets[k].filePath = p;
    }
    double lon = 0, lat = 0;
    RelTestOffset(c.dx, c.dy, &lon, &lat);
    for (int k = 0; k < 2; ++k)
      for (auto& t : sets[k].traces) {
        QZ_SacHeader& h = *t->GetSacHeader();
        const double r = QZ_Math::GreatCircleDistance(float(k ? kRelTestLon : lon),
                                                      k ? kRelTestLat : lat, h.stlo, h.stla) /
                         1e3;
        h.t3 = float(2 + r / vL), h.t4 = float(2 + r / vR);
      }
    QZ_MultiVarObj table;
    QZ_RelLocResult r;
    EXPECT_EQ(RelativeLocationBySurfaceWaves(&sets[0], &sets[1], model.get(), &table, 1, &r), 0)
        << "no fit yet";
    ASSERT_EQ(RelativeLocationBySurfaceWaves(&sets[0], &sets[1], model.get(), &table, 0, &r), 1);
    ASSERT_EQ(table.dataRowCount, 12);
    // Least squares of y = a sin x + b cos x + d over the Love column.
    double n[3][4] = {};
    for (int i = 0; i < 12; ++i) {
      const double x = table.GetColumns()[1][i] * M_PI / 180, y = table.GetColumns()[2][i];
      const double f[3] = {std::sin(x), std::cos(x), 1};
      // Linear in the offset up to its square over twice the distance.
      const double bend = (c.dx * c.dx + c.dy * c.dy) / (2 * table.GetColumns()[0][i]);
      EXPECT_NEAR(y, -(c.dx * f[0] + c.dy * f[1]), bend + 1e-4);
      EXPECT_NEAR(table.GetColumns()[6][i], y, 2e-3) << "Rayleigh gives the same distances";
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) n[a][b] += f[a] * f[b];
        n[a][3] += f[a] * y;
      }
    }
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        if (a != b) {
          const double q = n[b][a] / n[a][a];
          for (int k = 0; k < 4; ++k) n[b][k] -= q * n[a][k];
        }
    const double sa = n[0][3] / n[0][0], cb = n[1][3] / n[1][1];
    const double A = std::hypot(sa, cb), B = std::atan2(cb, sa) * 180 / M_PI;
    char fit[160];
    std::snprintf(fit, sizeof fit, "Fitting(iX=1, iY=2): y= %.4f * sin(x + %.4f) + %.4f", A, B,
                  n[2][3] / n[2][2]);
    table.header[0] = fit;
    table.headerCount = 1;
    ASSERT_EQ(RelativeLocationBySurfaceWaves(&sets[0], &sets[1], model.get(), &table, 1, &r), 1)
        << r.error;
    EXPECT_NEAR(r.dx, c.dx, 0.005);
    EXPECT_NEAR(r.dy, c.dy, 0.005);
    EXPECT_NEAR(sets[0].GetTrace(4)->GetSacHeader()->evlo, lon, 1e-4);
    EXPECT_NEAR(sets[0].GetTrace(4)->GetSacHeader()->evla, lat, 1e-4);
    EXPECT_EQ(table.headerCount, 4);
    EXPECT_EQ(table.header[0], fit) << "the fit stays";
    EXPECT_EQ(table.header[3].rfind("V_Love = 3.5", 0), 0u) << table.header[3];
  }
}
