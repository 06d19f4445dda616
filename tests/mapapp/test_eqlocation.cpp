// The hypocentre locator: synthetic events in a homogeneous half-space and in
// a four-layer crust with a low-velocity zone, arrivals from the layered
// first-arrival times; the true hypocentre is found from exact times, and with
// noisy times the error stays within the covariance the picks allow. Fixed
// quantities, the depth floor, failure statuses and the three-station
// epicentre against its closed form.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Eigen/Dense>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "earth/LayeredEarth.h"
#include "mapapp/EqLocation.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "core/LinearAlgebra.h"
#include "waveform/WaveData.h"

extern char** environ;

namespace {

struct EqLocStation {
  float x, y, z;
};

// Twelve stations on two rings (25 and 45 km) and one near the centre, two
// of them raised. The outer ring stays inside the crossover distance of the
// direct and head waves for the noisy events: across a branch change the
// derivatives jump and the steps need not settle.
std::vector<EqLocStation> EqLocNetwork() {
  std::vector<EqLocStation> s;
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3;
    s.push_back({float(25 * std::cos(a)), float(25 * std::sin(a)), 0});
    s.push_back({float(45 * std::cos(a + 0.4)), float(45 * std::sin(a + 0.4)), k == 2 ? -1.2f : 0});
  }
  s.push_back({3, -2, -0.5f});
  return s;
}

std::unique_ptr<QZ_Earth_LayEHS> EqLocHalfSpace(double vp, double vs) {
  auto m = std::make_unique<QZ_Earth_LayEHS>(3e10, 3e10);
  m->layers.assign(4, QZ_EarthLayer{});
  m->layerCount = 0;
  m->layers[0].topDepth = 0;
  m->layers[0].vp[QZ_EarthLayer::kLayer] = vp;
  m->layers[0].vs[QZ_EarthLayer::kLayer] = vs;
  return m;
}

std::unique_ptr<QZ_Earth_LayEHS> EqLocFourLayer() {
  auto m = std::make_unique<QZ_Earth_LayEHS>(3e10, 3e10);
  m->SetModelFourLayer();
  return m;
}

// P and S arrivals of the event (x, y, z, t0) at every station, plus noise.
void EqLocFill(QZ_EqLocation& loc, const std::vector<EqLocStation>& net, double ex, double ey,
               double ez, double t0, double sigma, std::mt19937* rng) {
  loc.DeleteAll();
  std::normal_distribution<double> g(0.0, 1.0);
  for (const EqLocStation& s : net)
    for (int ph = 1; ph <= 2; ++ph) {
      const double r = std::hypot(ex - s.x, ey - s.y);
      int err = 0;
      const double t = loc.TravelTime(r, ez, s.z, ph, nullptr, nullptr, nullptr, &err);
      ASSERT_EQ(err, 0);
      QZ_LocObservation o;
      o.phase = ph == 1 ? 'P' : 'S';
      o.time = float(t0 + t + (rng ? sigma * g(*rng) : 0.0));
      o.x = s.x, o.y = s.y, o.z = s.z;
      loc.AddObservation(o);
    }
}

QZ_LocStart EqLocStartAt(float x, float y, float z, float t) {
  QZ_LocStart s;
  s.x = x, s.y = y, s.depth = z, s.time = t;
  return s;
}

}  // namespace

// Exact arrivals: the hypocentre comes back within metres and milliseconds
// from a start 15-20 km away, in both models and for shallow and deep events.
TEST(EqLocation, ExactTimesRecoverTheHypocentre) {
  const auto net = EqLocNetwork();
  auto half = EqLocHalfSpace(6.0, 3.46);
  auto layered = EqLocFourLayer();
  struct Case {
    QZ_Earth_LayEHS* model;
    double x, y, z;
  } cases[] = {{half.get(), 4, -7, 9},
               {half.get(), -12, 10, 3},
               {layered.get(), 5, 8, 8.5},
               {layered.get(), -9, -4, 16},
               {layered.get(), 2, 1, 27}};
  for (const Case& c : cases) {
    QZ_EqLocation loc;
    loc.SetEarthModel(c.model);
    EqLocFill(loc, net, c.x, c.y, c.z, 2.5, 0, nullptr);
    const float step = loc.LocateEvent(EqLocStartAt(float(c.x + 12), float(c.y - 9), 12, 0));
    SCOPED_TRACE(testing::Message() << "event " << c.x << ", " << c.y << ", " << c.z);
    ASSERT_EQ(loc.LastStatus(), QZ_EqLocation::Status::kConverged);
    EXPECT_LT(step, 0.001f);
    EXPECT_NEAR(loc.x, c.x, 0.01);
    EXPECT_NEAR(loc.y, c.y, 0.01);
    EXPECT_NEAR(loc.depth, c.z, 0.02);
    EXPECT_NEAR(loc.time, 2.5, 0.003);
  }
}

// Picks with 50 ms Gaussian noise: over 40 events the squared error in units
// of the linearised covariance sigma^2 (G^T G)^-1 averages near 3 (a chi-square
// of three degrees of freedom) and no event lies beyond 5 sigma.
TEST(EqLocation, NoisyTimesStayWithinTheExpectedError) {
  const auto net = EqLocNetwork();
  auto layered = EqLocFourLayer();
  std::mt19937 rng(1954);
  const double sigma = 0.05, ex = 6, ey = -3, ez = 10;
  QZ_EqLocation loc;
  loc.SetEarthModel(layered.get());
  // Design matrix at the truth: derivatives in x, y, z and 1 for the time.
  loc.x = float(ex), loc.y = float(ey), loc.depth = float(ez);
  EqLocFill(loc, net, ex, ey, ez, 0, 0, nullptr);
  Eigen::MatrixXd G(loc.observations.size(), 4);
  for (size_t j = 0; j < loc.observations.size(); ++j) {
    float T, gx, gy, gz;
    ASSERT_EQ(loc.PickTravelTime(*loc.observations[j], &T, &gx, &gy, &gz), 0);
    G.row(Eigen::Index(j)) << gx, gy, gz, 1;
  }
  const Eigen::Matrix4d cov = (G.transpose() * G).inverse() * sigma * sigma;
  const Eigen::Matrix3d covXYZ = cov.topLeftCorner<3, 3>();
  const Eigen::Matrix3d inv = covXYZ.inverse();
  double chi2Sum = 0;
  const int events = 40;
  for (int e = 0; e < events; ++e) {
    EqLocFill(loc, net, ex, ey, ez, 0, sigma, &rng);
    const float st = loc.LocateEvent(EqLocStartAt(0, 0, 5, 0));
    ASSERT_EQ(loc.LastStatus(), QZ_EqLocation::Status::kConverged)
        << st << " at " << loc.x << " " << loc.y << " " << loc.depth << " event " << e;
    const Eigen::Vector3d d(loc.x - ex, loc.y - ey, loc.depth - ez);
    const double chi2 = d.dot(inv * d);
    EXPECT_LT(chi2, 25.0) << "event " << e << " off by " << d.transpose();
    chi2Sum += chi2;
  }
  EXPECT_GT(chi2Sum / events, 1.5);
  EXPECT_LT(chi2Sum / events, 5.0);
}

// Fixed quantities stay at their start; with all four fixed the loop runs the
// full 150 steps without moving and does not count as a location. A start on
// the surface keeps the depth at 0.1 km.
TEST(EqLocation, FixFlagsAndDepthFloor) {
  const auto net = EqLocNetwork();
  auto half = EqLocHalfSpace(6.0, 3.46);
  QZ_EqLocation loc;
  loc.SetEarthModel(half.get());
  EqLocFill(loc, net, 4, -7, 9, 1.0, 0, nullptr);

  QZ_LocStart s = EqLocStartAt(10, 0, 9, 0);
  s.fixDepth = 1;
  loc.LocateEvent(s);
  ASSERT_EQ(loc.LastStatus(), QZ_EqLocation::Status::kConverged);
  EXPECT_EQ(loc.depth, 9.0f);
  EXPECT_NEAR(loc.x, 4, 0.01);

  s = EqLocStartAt(10, -1, 6, 0.5);
  s.fixX = s.fixY = s.fixDepth = s.fixTime = 1;
  const float step = loc.LocateEvent(s);
  EXPECT_EQ(loc.LastStatus(), QZ_EqLocation::Status::kNotConverged);
  EXPECT_EQ(loc.LastIterations(), QZ_EqLocation::kMaxIterations);
  EXPECT_GT(step, 1.0f);
  EXPECT_EQ(loc.x, 10.0f);
  EXPECT_EQ(loc.y, -1.0f);
  EXPECT_EQ(loc.depth, 6.0f);
  EXPECT_EQ(loc.time, 0.5f);

  // An event at 0.1 km from a surface start: the depth never goes above 0.1.
  EqLocFill(loc, net, 2, 2, 0.1, 0, 0, nullptr);
  s = EqLocStartAt(0, 0, 0, 0);
  s.fixDepth = 0;
  loc.LocateEvent(s);
  EXPECT_GE(loc.depth, 0.1f);
  EXPECT_NEAR(loc.x, 2, 0.05);
}

// Failures are told apart and never reported as a location: no model, too few
// picks for the solve, and a layer without S speed where no S ray exists.
TEST(EqLocation, FailuresHaveTheirOwnStatus) {
  const auto net = EqLocNetwork();
  QZ_EqLocation loc;
  QZ_LocObservation o;
  loc.AddObservation(o);
  EXPECT_EQ(loc.LocateEvent(EqLocStartAt(1, 1, 5, 0)), 0.0f);
  EXPECT_EQ(loc.LastStatus(), QZ_EqLocation::Status::kNoModel);

  auto half = EqLocHalfSpace(6.0, 3.46);
  loc.SetEarthModel(half.get());
  loc.DeleteAll();
  o.x = 10;
  loc.AddObservation(o);
  o.x = -10;
  loc.AddObservation(o);
  EXPECT_EQ(loc.LocateEvent(EqLocStartAt(1, 1, 5, 0)), 0.0f);
  EXPECT_EQ(loc.LastStatus(), QZ_EqLocation::Status::kSolveFailed);

  EqLocFill(loc, net, 4, -7, 9, 0, 0, nullptr);
  auto noS = EqLocHalfSpace(6.0, 0.0);
  loc.SetEarthModel(noS.get());
  EXPECT_EQ(loc.LocateEvent(EqLocStartAt(0, 0, 5, 0)), 0.0f);
  EXPECT_EQ(loc.LastStatus(), QZ_EqLocation::Status::kTravelTimeFailed);
}

// Three S-P spheres meet at the source: epicentre and depth back for sources
// in every quadrant; fewer than three, collinear stations or times that cannot
// meet leave the position as it was.
TEST(EqLocation, ThreeStationEpicentre) {
  const double v = 8.6;
  const EqLocStation st[3] = {{0, 0, 0}, {30, 5, 0}, {-4, 25, 0}};
  const double src[][3] = {{10, 10, 7}, {-15, 8, 12}, {20, -18, 3}, {-6, -9, 20}};
  for (const auto& p : src) {
    QZ_EqLocation loc;
    for (const EqLocStation& s : st) {
      QZ_SpObservation o;
      o.sp = float(std::sqrt(std::pow(p[0] - s.x, 2) + std::pow(p[1] - s.y, 2) + p[2] * p[2]) / v);
      o.x = s.x, o.y = s.y;
      loc.AddSpObservation(o);
    }
    ASSERT_EQ(loc.LocateByThreeStations(float(v)), 1);
    EXPECT_NEAR(loc.x, p[0], 1e-3);
    EXPECT_NEAR(loc.y, p[1], 1e-3);
    EXPECT_NEAR(loc.depth, p[2], 5e-2);
  }
  QZ_EqLocation loc;
  loc.x = 7, loc.y = 8, loc.depth = 9;
  QZ_SpObservation o;
  o.sp = 1;
  loc.AddSpObservation(o);
  o.x = 10;
  loc.AddSpObservation(o);
  EXPECT_EQ(loc.LocateByThreeStations(float(v)), 0);
  o.x = 20;
  loc.AddSpObservation(o);  // on a line
  EXPECT_EQ(loc.LocateByThreeStations(float(v)), 0);
  loc.spObservations[2]->y = 30;
  for (auto& s : loc.spObservations) s->sp = 0.1f;  // spheres of 0.86 km do not meet
  EXPECT_EQ(loc.LocateByThreeStations(float(v)), 0);
  EXPECT_EQ(loc.x, 7.0f);
  EXPECT_EQ(loc.y, 8.0f);
  EXPECT_EQ(loc.depth, 9.0f);
}

// The event layer's batch location: events of a synthetic network in the
// linked four-layer model, catalogued 5-10 km off, come back to their
// true hypocentres with their origin times kept; an event with three P picks
// at known stations (its fourth names a station the network lacks) stays
// where it is.
TEST(EqLocation, EventLayerLocatesEverySelectedEvent) {
  QZ_GmapSeisNet net("", "Seis Net");
  QZ_GmapSeisEvt evt("", "Seismic Events");
  auto model = EqLocFourLayer();
  evt.SetSeisNetLayer(&net);
  QZ_GeoProj proj(104.0, 30.0);
  proj.SetCentre(104.0, 30.0);
  proj.SetRegion(103.0, 105.0, 29.0, 31.0, 0, 0);
  EXPECT_EQ(evt.LocateAllEvents(&proj, nullptr), 0);
  EXPECT_FALSE(evt.LastError().empty()) << "no earth model";
  evt.earthModel = model.get();

  const auto ring = EqLocNetwork();
  std::vector<EqLocStation> placed;  // projected km of each station
  for (size_t k = 0; k < ring.size(); ++k) {
    double ll[2];
    proj.ToLoLa(ring[k].x * 1000.0, ring[k].y * 1000.0, ll);
    auto s = std::make_unique<CStationObj>("SC", "ST" + std::to_string(k));
    s->longitude = float(ll[0]), s->latitude = float(ll[1]), s->elevation = -ring[k].z * 1000;
    double xy[2];
    proj.ToMapXYF(s->longitude, s->latitude, xy);
    placed.push_back({float(xy[0] / 1000), float(xy[1] / 1000), -s->elevation / 1000});
    net.stations.push_back(std::move(s));
  }
  QZ_EqLocation tt;
  tt.SetEarthModel(model.get());
  const double truth[][3] = {{5, -3, 9}, {-8, 6, 14}, {2, 10, 0.05}, {0, 0, 10}};
  for (int e = 0; e < 4; ++e) {
    QZ_EqEvent q;
    q.year = 2020, q.month = 5, q.day = 1, q.hour = 3, q.minute = e, q.second = 12.5f;
    q.magnitude = 2;
    double ll[2];
    proj.ToLoLa((truth[e][0] + 6) * 1000.0, (truth[e][1] - 8) * 1000.0, ll);
    q.longitude = ll[0], q.latitude = ll[1];
    q.depth = e == 2 ? 0.05f : 5.0f;  // below 0.1 km: started at 3 km
    QZ_SeisEvtData d;
    d.id = 100 + e;
    for (size_t k = 0; k < placed.size(); ++k) {
      if (e == 3 && k >= 3) break;
      const double r = std::hypot(truth[e][0] - placed[k].x, truth[e][1] - placed[k].y);
      for (int ph = 1; ph <= (e == 3 ? 1 : 2); ++ph) {
        QZ_PhasePick p;
        std::snprintf(p.station, sizeof p.station, "sc%s", ("ST" + std::to_string(k)).c_str());
        p.phase[0] = ph == 1 ? 'P' : 'S';
        p.time = float(tt.TravelTime(r, std::max(truth[e][2], 0.1), placed[k].z, ph, nullptr,
                                     nullptr, nullptr));
        d.picks.push_back(p);
      }
    }
    if (e == 3) {
      QZ_PhasePick p;
      std::snprintf(p.station, sizeof p.station, "XXNONE");
      p.phase[0] = 'P';
      p.time = 3;
      d.picks.push_back(p);
    }
    evt.InsertEventByTime(q, std::move(d));
  }
  const QZ_EqEvent kept = evt.quakes[3];
  ASSERT_EQ(evt.LocateAllEvents(&proj, nullptr), 3) << evt.LastError();
  for (int e = 0; e < 3; ++e) {
    double xy[2];
    proj.ToMapXYF(float(evt.quakes[e].longitude), float(evt.quakes[e].latitude), xy);
    SCOPED_TRACE(e);
    EXPECT_NEAR(xy[0] / 1000, truth[e][0], 0.02);
    EXPECT_NEAR(xy[1] / 1000, truth[e][1], 0.02);
    EXPECT_NEAR(evt.quakes[e].depth, std::max(truth[e][2], 0.1), 0.03);
    EXPECT_EQ(evt.quakes[e].second, 12.5f) << "the origin time stays";
  }
  EXPECT_EQ(evt.quakes[3].longitude, kept.longitude) << "three observations only";
  EXPECT_EQ(evt.quakes[3].depth, kept.depth);
}

namespace {

// numpy.linalg.lstsq of the systems in the input file (per system: rows,
// cols, the rows of A, then b) into the output file; exit 77 without numpy.
const char* kEqLocLstsqScript = R"(import sys
try:
    import numpy as np
except ImportError:
    sys.exit(77)
v = open(sys.argv[1]).read().split()
i = 0
out = open(sys.argv[2], 'w')
while i < len(v):
    n, m = int(v[i]), int(v[i + 1]); i += 2
    A = np.array(v[i:i + n * m], dtype=float).reshape(n, m); i += n * m
    b = np.array(v[i:i + n], dtype=float); i += n
    x = np.linalg.lstsq(A, b, rcond=None)[0]
    out.write(' '.join('%.17g' % t for t in x) + '\n')
)";

int EqLocRunArgs(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

// The locator's single-precision Householder least squares against
// numpy.linalg.lstsq (double precision, SVD) on random over-determined
// systems: the locator's 30 x 3 shape, square, tall and wider ones, and
// columns scaled over four orders of magnitude (condition up to ~1e4).
TEST(EqLocation, HouseholderAgreesWithNumpyLstsq) {
  struct Case {
    int n, m;
    double scale;  // the last column's scale against the others
  };
  const Case cases[] = {{30, 3, 1},  {3, 3, 1},    {4, 4, 0.1},  {60, 4, 1e-2},
                        {200, 6, 1}, {30, 3, 1e2}, {12, 5, 1e-3}};
  std::mt19937 rng(19203);
  std::normal_distribution<double> g(0.0, 1.0);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("eqloc_lstsq_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::vector<float>> As, bs;
  {
    std::ofstream f(dir / "sys.txt");
    f.precision(9);
    for (const Case& c : cases) {
      std::vector<float> A(std::size_t(c.n) * std::size_t(c.m)), b(std::size_t(c.n));
      for (int r = 0; r < c.n; ++r) {
        for (int k = 0; k < c.m; ++k) {
          const float v = float(g(rng) * (k == c.m - 1 ? c.scale : 1.0));
          A[std::size_t(k) * std::size_t(c.n) + std::size_t(r)] = v;
        }
        b[std::size_t(r)] = float(g(rng));
      }
      f << c.n << " " << c.m << "\n";
      for (int r = 0; r < c.n; ++r) {
        for (int k = 0; k < c.m; ++k)
          f << A[std::size_t(k) * std::size_t(c.n) + std::size_t(r)] << " ";
        f << "\n";
      }
      for (float v : b) f << v << " ";
      f << "\n";
      As.push_back(A);
      bs.push_back(b);
    }
    std::ofstream(dir / "lstsq.py") << kEqLocLstsqScript;
  }
  int rc = EqLocRunArgs({"/usr/bin/python3", dir / "lstsq.py", dir / "sys.txt", dir / "out.txt"});
  if (rc == 77 || rc < 0)
    rc = EqLocRunArgs({"python3", dir / "lstsq.py", dir / "sys.txt", dir / "out.txt"});
  if (rc == 77 || rc < 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "python3 with NumPy is not installed";
  }
  ASSERT_EQ(rc, 0);
  std::ifstream in(dir / "out.txt");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::vector<double> want(std::size_t(c.m));
    for (double& v : want) in >> v;
    ASSERT_TRUE(in) << "numpy's answer for system " << i;
    std::vector<float> A = As[i], b = bs[i], x(std::size_t(c.m)), w(std::size_t(c.n));
    ASSERT_EQ(
        QZ_Math::HouseholderLeastSquares(A.data(), x.data(), b.data(), c.n, c.m, 1e-7f, w.data()),
        1)
        << c.n << " x " << c.m;
    // Single precision: the error grows with the column scale's condition.
    const double cond = std::max(c.scale, 1.0 / c.scale);
    for (int k = 0; k < c.m; ++k)
      EXPECT_NEAR(x[std::size_t(k)], want[std::size_t(k)],
                  2e-5 * cond * (1 + std::fabs(want[std::size_t(k)])))
          << c.n << " x " << c.m << " unknown " << k;
  }
  std::filesystem::remove_all(dir);
}
