// Joint hypocentre determination: a synthetic network with planted station
// corrections and events whose catalogue places are off, arrivals from the
// layered first-arrival times; the corrections come back up to the constant
// the origin times absorb and the events return to their true places. The
// rank rules of the correction inverse against an eigen-decomposition of the
// same matrix, the degree-length formula against the ellipsoid over the
// latitudes, and inputs whose counts the file does not bear out.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "earth/LayeredEarth.h"
#include "mapapp/EqLocation.h"

namespace {

std::string EqJhdRead(const std::string& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct EqJhdStation {
  std::string name;
  double lat, lon, pc, sc;
};
struct EqJhdEvent {
  double lat, lon, depth, t0;
};

// Lengths of a degree of longitude and latitude on the WGS84 ellipsoid
// (closed form of its radii of curvature).
void EqJhdDegreeKm(double lat, double* kx, double* ky) {
  const double a = 6378.137, e2 = 0.00669437999014;
  const double f = lat * M_PI / 180, w = 1 - e2 * std::sin(f) * std::sin(f);
  *kx = M_PI / 180 * a * std::cos(f) / std::sqrt(w);
  *ky = M_PI / 180 * a * (1 - e2) / std::pow(w, 1.5);
}

// Sixteen stations on two rings around a centre (35N 135E unless given),
// planted corrections of up to 0.2 s, and 40 events inside the inner ring.
// With `belowSea` every other station stands 0.4 to 1.6 km below sea level
// (a receiver inside the model). Distances come from the ellipsoid's own
// lengths at the mean latitude, not from the code under test.
struct EqJhdSynthetic {
  std::vector<EqJhdStation> stations;
  std::vector<double> elevations;
  std::vector<EqJhdEvent> events;
  EqJhdSynthetic(double lat0 = 35, double lon0 = 135, bool belowSea = false) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    double kx, ky;
    EqJhdDegreeKm(lat0, &kx, &ky);
    for (int k = 0; k < 16; ++k) {
      const double r = k % 2 ? 40 : 22, a = k * 2 * M_PI / 16;
      char name[16];
      std::snprintf(name, sizeof name, "XX%c%02d", k == 5 ? 'A' : 'S', k);
      stations.push_back({name, lat0 + r * std::sin(a) / ky, lon0 + r * std::cos(a) / kx,
                          0.2 * u(rng), 0.3 * u(rng)});
      elevations.push_back(belowSea && k % 2 ? -0.4 - 0.4 * (k % 4) - 0.2 * (k % 3) : 0.0);
    }
    for (int e = 0; e < 40; ++e)
      events.push_back(
          {lat0 + 12 * u(rng) / ky, lon0 + 12 * u(rng) / kx, 9 + 5 * u(rng), 0.5 * u(rng)});
  }
  // The two inputs; catalogue places off by up to 3 km and 2 km in depth.
  void Write(const std::string& dir, QZ_EqLocation& loc) const {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    std::ofstream st(dir + "/station.txt");
    st << "' STATIONS for JHD. ELEVETION in km.'\n" << stations.size() << "\n";
    for (std::size_t k = 0; k < stations.size(); ++k) {
      const EqJhdStation& s = stations[k];
      char line[128];
      std::snprintf(line, sizeof line, "'%s' %.6f %.6f %.3f  0 0\n", s.name.c_str(), s.lat, s.lon,
                    elevations[k]);
      st << line;
    }
    std::ofstream ph(dir + "/phase.txt");
    ph << "' Phase data for JHD'\n" << events.size() << "          !number of earthquakes\n";
    for (std::size_t e = 0; e < events.size(); ++e) {
      const EqJhdEvent& v = events[e];
      ph << " " << e + 1 << " " << stations.size() << "\n";
      for (std::size_t k = 0; k < stations.size(); ++k) {
        const EqJhdStation& s = stations[k];
        double kx, ky;
        EqJhdDegreeKm(0.5 * (v.lat + s.lat), &kx, &ky);
        const double d = std::hypot(kx * (s.lon - v.lon), ky * (s.lat - v.lat));
        double t[2];
        for (int p = 1; p <= 2; ++p) {
          int err = 0;
          t[p - 1] = loc.TravelTime(d, v.depth, -elevations[k], p, nullptr, nullptr, nullptr, &err);
          EXPECT_EQ(err, 0);
        }
        char line[128];
        std::snprintf(line, sizeof line, "'%s' %.4f %d  %.4f %d\n", s.name.c_str(),
                      v.t0 + t[0] + s.pc, 0, v.t0 + t[1] + s.sc, 1);
        ph << line;
      }
      char line[128];
      EqJhdDegreeKm(v.lat, &dx_, &dy_);
      std::snprintf(line, sizeof line, "0.0 %.4f %.4f %.4f  0\n", v.lon + 3 * u(rng) / dx_,
                    v.lat + 3 * u(rng) / dy_, v.depth + 2 * u(rng));
      ph << line;
    }
  }
  mutable double dx_ = 0, dy_ = 0;
};

std::unique_ptr<QZ_Earth_LayEHS> EqJhdModel() {
  auto m = std::make_unique<QZ_Earth_LayEHS>(3e10, 3e10);
  m->SetModelFourLayer();
  return m;
}

// The last block of stacor.13: name -> P and S corrections.
std::map<std::string, std::pair<double, double>> EqJhdLastCorrections(const std::string& text) {
  std::map<std::string, std::pair<double, double>> out;
  std::istringstream in(text.substr(text.rfind("Stat. corr.")));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    char name[32];
    double lat, lon, el, p, s;
    if (std::sscanf(line.c_str(), "%31s %lf %lf %lf %lf %lf", name, &lat, &lon, &el, &p, &s) == 6)
      out[name] = {p, s};
  }
  return out;
}

}  // namespace

TEST(EqJhd, KmPerDegreeFollowsTheEllipsoidOverTheLatitudes) {
  // Lengths of a degree on the WGS84 ellipsoid (closed form).
  const double a = 6378.137, e2 = 0.00669438;
  for (double lat = 0; lat <= 60; lat += 5) {
    const double f = lat * M_PI / 180, w = 1 - e2 * std::sin(f) * std::sin(f);
    const double lonDeg = M_PI / 180 * a * std::cos(f) / std::sqrt(w);
    const double latDeg = M_PI / 180 * a * (1 - e2) / std::pow(w, 1.5);
    double kx, ky, dist = -1;
    KmPerDegree(lat, 0, lat, 0, &kx, &ky, &dist, 0);
    EXPECT_NEAR(kx, lonDeg, 0.01 * lonDeg) << lat;
    EXPECT_NEAR(ky, latDeg, 0.003 * latDeg) << lat;
    EXPECT_EQ(dist, -1) << "mode 0 leaves the distance alone";
    double dx, dy;
    KmPerDegree(lat - 0.1, 10, lat + 0.1, 10.3, &dx, &dy, &dist, 1);
    EXPECT_NEAR(dx, 0.3 * kx, 1e-9);
    EXPECT_NEAR(dy, 0.2 * ky, 1e-9);
    EXPECT_NEAR(dist, std::hypot(dx, dy), 1e-12);
  }
}

// Against geodesics on the WGS84 ellipsoid from 89 S to 89 N (a table made
// once with GeographicLib, its source in its header): the lengths of a degree
// along the parallel and the meridian, the same at a latitude and its mirror,
// and offsets across the equator.
TEST(EqJhd, KmPerDegreeMatchesGeodesicsFromPoleToPole) {
  std::ifstream in(std::string(LV_TEST_DATA) + "/geodesy/degree_lengths_wgs84.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    double lat, lonKm, latKm;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &lat, &lonKm, &latKm), 3) << line;
    double kx, ky;
    KmPerDegree(lat, 20, lat, 20, &kx, &ky, nullptr, 0);
    EXPECT_NEAR(kx, lonKm, 1e-6 * lonKm) << lat;
    EXPECT_NEAR(ky, latKm, 1e-6 * latKm) << lat;
    double mx, my;
    KmPerDegree(-lat, 20, -lat, 20, &mx, &my, nullptr, 0);
    EXPECT_EQ(mx, kx) << lat;
    EXPECT_EQ(my, ky) << lat;
    // Mode 1 between two points with this mean latitude.
    double dx, dy, dist;
    KmPerDegree(lat - 0.2, -179.9, lat + 0.2, -179.4, &dx, &dy, &dist, 1);
    EXPECT_NEAR(dx, 0.5 * lonKm, 5e-7 * lonKm) << lat;
    EXPECT_NEAR(dy, 0.4 * latKm, 5e-7 * latKm) << lat;
    ++rows;
  }
  EXPECT_EQ(rows, 179);
  // At the poles the parallel has no length and never a negative one.
  double kx, ky;
  for (double lat : {-90.0, 90.0}) {
    KmPerDegree(lat, 0, lat, 0, &kx, &ky, nullptr, 0);
    EXPECT_GE(kx, 0);
    EXPECT_LT(kx, 1e-9);
    EXPECT_NEAR(ky, 111.694, 0.001);
  }
}

TEST(EqJhd, GaussJordanAndTheRankRulesOfTheCorrectionInverse) {
  double a[3 * 4] = {4, 1, 2, 7, 1, 3, 0, 4, 2, 0, 5, 7};
  double x[3];
  ASSERT_EQ(GaussJordanSolve(a, x, 3), 1);
  EXPECT_NEAR(x[0], 1, 1e-12);
  EXPECT_NEAR(x[1], 1, 1e-12);
  EXPECT_NEAR(x[2], 1, 1e-12);

  // A symmetric 6 x 6 matrix of rank 5 with eigenvalues 100 .. 0.01 and 0.
  std::mt19937 rng(3);
  std::normal_distribution<double> g;
  Eigen::MatrixXd Q = Eigen::MatrixXd::NullaryExpr(6, 6, [&] { return g(rng); });
  Q = Eigen::HouseholderQR<Eigen::MatrixXd>(Q).householderQ();
  const Eigen::VectorXd lam = (Eigen::VectorXd(6) << 100, 10, 1, 0.1, 0.01, 0).finished();
  const Eigen::MatrixXd A = Q * lam.asDiagonal() * Q.transpose();
  struct Case {
    int condition, rank;
  };
  for (const Case c : {Case{0, 5}, Case{2000, 4}, Case{500, 3}, Case{5, 1}, Case{-1, 4}}) {
    Eigen::Matrix<double, 6, 6, Eigen::RowMajor> work = A, inv;
    QZ_EqLocation loc;
    EXPECT_EQ(loc.GeneralizedInverse(work.data(), 6, inv.data(), c.condition), c.rank)
        << c.condition;
    Eigen::MatrixXd want = Eigen::MatrixXd::Zero(6, 6);
    for (int i = 0; i < c.rank; ++i) want += Q.col(i) * Q.col(i).transpose() / lam(i);
    EXPECT_LT((Eigen::MatrixXd(inv) - want).norm(), 1e-8 * want.norm()) << c.condition;
  }
}

// The event decomposition of the joint run: singular values largest first,
// orthonormal vectors that rebuild the matrix, against Eigen's Jacobi SVD of
// the same matrix; a rank-deficient event's s4 is 0, which
// the joint run's ratio rule then rejects.
TEST(EqJhd, SortedSvdOfTheEventRows) {
  std::mt19937 rng(140);
  std::normal_distribution<double> g;
  for (const int rows : {4, 9, 30}) {
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> A(rows, 4),
        U(rows, rows), V(4, 4);
    A = Eigen::MatrixXd::NullaryExpr(rows, 4, [&] { return g(rng); });
    if (rows == 9) A.col(3) = 2 * A.col(0) - A.col(1);  // rank 3
    double s[4];
    EXPECT_EQ(QZ_EqLocation::SortedSvd(A.data(), rows, 4, s, U.data(), V.data()), 4);
    const Eigen::VectorXd want = Eigen::JacobiSVD<Eigen::MatrixXd>(A).singularValues();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s[i], want(i), 1e-10 * want(0)) << rows << " " << i;
    for (int i = 1; i < 4; ++i) EXPECT_GE(s[i - 1], s[i]);
    EXPECT_LT((U.transpose() * U - Eigen::MatrixXd::Identity(rows, rows)).norm(), 1e-10);
    EXPECT_LT((V.transpose() * V - Eigen::MatrixXd::Identity(4, 4)).norm(), 1e-10);
    Eigen::MatrixXd S = Eigen::MatrixXd::Zero(rows, 4);
    for (int i = 0; i < 4; ++i) S(i, i) = s[i];
    EXPECT_LT((U * S * V.transpose() - A).norm(), 1e-10 * A.norm()) << rows;
    if (rows == 9) EXPECT_LT(s[3], 1e-10) << "the dependent column leaves s4 at 0";
  }
  // Fewer rows than columns: the values past the rows are 0.
  const double wide[2 * 4] = {1, 0, 0, 0, 0, 2, 0, 0};
  double s[4] = {9, 9, 9, 9};
  EXPECT_EQ(QZ_EqLocation::SortedSvd(wide, 2, 4, s), 4);
  EXPECT_DOUBLE_EQ(s[0], 2);
  EXPECT_DOUBLE_EQ(s[1], 1);
  EXPECT_EQ(s[2], 0);
  EXPECT_EQ(s[3], 0);
}

// The network north and south of the equator, at high latitude, and with
// stations below sea level: the corrections and the true places come back
// wherever it stands.
TEST(EqJhd, RecoversPlantedCorrectionsAndTrueHypocentres) {
  struct Case {
    double lat, lon;
    bool belowSea;
  };
  for (const Case c : {Case{35, 135, false}, Case{-35, 150, false}, Case{-20, -70, true},
                       Case{-45, 170, true}, Case{62, -150, true}, Case{-78, 165, false}}) {
    SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon << (c.belowSea ? " below sea" : ""));
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    auto model = EqJhdModel();
    QZ_EqLocation loc;
    loc.SetEarthModel(model.get());
    const EqJhdSynthetic syn(c.lat, c.lon, c.belowSea);
    syn.Write(d, loc);
    // A stale result of an earlier run goes first.
    std::ofstream(d + "/reloc.18") << "stale\n";
    loc.bElevCorr = 1;
    ASSERT_EQ(loc.RunJhd(d), 1) << loc.JhdError();
    EXPECT_EQ(loc.jhdColumns, 32);
    EXPECT_EQ(loc.jhdAccepted, 40);
    EXPECT_NEAR(loc.LAMBDA, 0.2 / 1024, 1e-12) << "halved after every iteration";
    const std::string reloc = EqJhdRead(d + "/reloc.18");
    EXPECT_EQ(reloc.find("stale"), std::string::npos);
    EXPECT_EQ(reloc.rfind("'station.txt' 'phase.txt'\n", 0), 0u);
    const std::string stacor = EqJhdRead(d + "/stacor.13");
    int blocks = 0;
    for (std::size_t at = stacor.find("Stat. corr. for ITER"); at != std::string::npos;
         at = stacor.find("Stat. corr. for ITER", at + 1))
      ++blocks;
    EXPECT_EQ(blocks, 10);
    EXPECT_NE(EqJhdRead(d + "/jhd_out.txt").find("SVMAX:"), std::string::npos);

    // Corrections up to one constant common to all P and S terms.
    const auto cor = EqJhdLastCorrections(stacor);
    ASSERT_EQ(cor.size(), syn.stations.size());
    double shift = 0;
    for (const EqJhdStation& s : syn.stations) {
      shift += cor.at(s.name).first - s.pc;
      shift += cor.at(s.name).second - s.sc;
    }
    shift /= 2.0 * syn.stations.size();
    for (const EqJhdStation& s : syn.stations) {
      EXPECT_NEAR(cor.at(s.name).first - shift, s.pc, 0.02) << s.name;
      EXPECT_NEAR(cor.at(s.name).second - shift, s.sc, 0.03) << s.name;
    }
    // The first iteration keeps the catalogue places; the last one finds the
    // true ones (origin times carry the constant).
    std::istringstream in(reloc);
    std::string line;
    std::getline(in, line);
    int last = 0, first = 0;
    while (std::getline(in, line)) {
      int id, n, k;
      double t, lon, lat, z, sd;
      ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %lf %lf %lf %lf %lf %d", &id, &n, &t, &lon, &lat,
                            &z, &sd, &k),
                8)
          << line;
      const EqJhdEvent& e = syn.events[std::size_t(id - 1)];
      if (k == 0) {
        EXPECT_EQ(t, 0.0);
        ++first;
      }
      if (k != 9) continue;
      ++last;
      double kx, ky;
      EqJhdDegreeKm(0.5 * (e.lat + lat), &kx, &ky);
      EXPECT_LT(std::hypot(kx * (lon - e.lon), ky * (lat - e.lat)), 0.3) << id;
      EXPECT_NEAR(z, e.depth, 0.5) << id;
      EXPECT_NEAR(t - shift, e.t0, 0.05) << id;
      EXPECT_LT(sd, 0.05) << id;
    }
    EXPECT_EQ(first, 40);
    EXPECT_EQ(last, 40);
  }
}

TEST(EqJhd, NamesMatchExactlyAndCountsAreChecked) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  auto model = EqJhdModel();
  QZ_EqLocation loc;
  loc.SetEarthModel(model.get());
  EqJhdSynthetic syn;
  // A station whose name holds another's is a station of its own.
  syn.stations[1].name = syn.stations[0].name + "B";
  syn.Write(d, loc);
  ASSERT_EQ(loc.RunJhd(d), 1) << loc.JhdError();
  EXPECT_EQ(loc.jhdColumns, 32);
  const auto cor = EqJhdLastCorrections(EqJhdRead(d + "/stacor.13"));
  EXPECT_EQ(cor.size(), 16u);
  EXPECT_EQ(EqJhdRead(d + "/jhd_out.txt").find("repeated"), std::string::npos);

  // Counts the file does not bear out: the run fails and leaves no output.
  struct Case {
    const char* file;
    std::string text, says;
  };
  const std::string phase = EqJhdRead(d + "/phase.txt");
  const std::string station = EqJhdRead(d + "/station.txt");
  const Case cases[] = {
      {"station.txt", "' S'\n3\n'AA' 1 2 0 0 0\n", "the count says 3 stations, the file holds 1"},
      {"station.txt", "' S'\n1\n'AA' 1 2 0 0 0\n'BB' 1 2 0 0 0\n", "the count says 1"},
      {"station.txt", "' S'\n1\n'ABCDEFGHIJKL' 1 2 0 0 0\n", "at most 11 characters"},
      {"phase.txt", "' P'\n900000\n 1 2\n", "more than the file can hold"},
      {"phase.txt", "' P'\n1\n 1 5000\n'XXS00' 1 0 2 0\n", "more than the file holds"},
  };
  for (const Case& c : cases) {
    std::ofstream(d + "/station.txt") << station;
    std::ofstream(d + "/phase.txt") << phase;
    std::ofstream(d + "/" + c.file) << c.text;
    EXPECT_EQ(loc.RunJhd(d), 0) << c.text;
    EXPECT_NE(loc.JhdError().find(c.says), std::string::npos) << loc.JhdError();
    for (const char* out : {"/stacor.13", "/reloc.18", "/jhd_out.txt"})
      EXPECT_FALSE(std::filesystem::exists(d + out)) << out;
  }
  std::filesystem::remove(d + "/phase.txt");
  EXPECT_EQ(loc.RunJhd(d), 0);
  EXPECT_NE(loc.JhdError().find("cannot open"), std::string::npos);
}
