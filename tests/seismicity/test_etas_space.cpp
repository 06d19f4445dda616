#include <gtest/gtest.h>
#include <omp.h>

#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/DateTime.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "seismicity/EtasSpace.h"
#include "seismicity/EtasSpaceLanes.h"
#include "tests/upper_state.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void Spit(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  std::string l;
  while (std::getline(s, l)) out.push_back(l);
  return out;
}

bool Exists(const std::string& p) { return std::ifstream(p).good(); }

// A control file in the layout the program writes, with its values as text.
std::string Control(const std::string& cat, const std::string& extra = "", int np = 5,
                    const std::string& grid = "3 2 0 1 0 1", int iter = 11,
                    const std::string& opt = "Optimization= 1 [..]",
                    const std::string& params = "0.5 0.2 0.02 1.5 1.1 0.001 1.5 1.0",
                    const std::string& damping = "1 1 1 1 1 1 1 1") {
  std::string s = "! input\nfile=\"" + cat + "\"\n2000/01/01 00:00:00(UTC)\n";
  s += "2000/01/01 00:00:00\n2000/12/31 00:00:00\n! mc\n2.0\n1000\n" + extra;
  s += "4\n0 0\n1 0\n1 1\n0 1\n" + grid + "\n" + params + "\n" + damping + "\n";
  s += std::to_string(np) + " 0.05\n" + std::to_string(iter) + "\n" + opt + "\n";
  return s;
}

TEST(EtasSpaceControl, WrittenFileReadsBackAndBadCountsAreRefused) {
  QTemporaryDir dir;
  const std::string p = dir.path().toStdString() + "/ETAS_in.txt";
  EtasSpaceControl c;
  c.catalogueStart = {2001, 2, 3, 0, 0, 0};
  c.modelStart = c.catalogueStart;
  c.modelEnd = {2002, 2, 3, 12, 0, 0};
  c.mc = 2.5;
  c.capacity = 77;
  c.W = 130;
  c.E = 131;
  c.S = 33;
  c.N = 34;
  ASSERT_TRUE(WriteEtasSpaceControl(p, c));
  const std::string text = Slurp(p);
  EXPECT_NE(text.find("130.0000 33.0000\n131.0000 33.0000\n131.0000 34.0000\n130.0000 34.0000"),
            std::string::npos);
  EXPECT_NE(text.find("0.50000 0.20000 0.02000 1.50000 1.10000 0.00100 1.50000 1.00000"),
            std::string::npos);
  EtasSpaceControl r;
  std::string err;
  ASSERT_TRUE(ReadEtasSpaceControl(p, r, &err)) << err;
  EXPECT_EQ(r.catalogue, "Etas.eqt");
  EXPECT_EQ(r.capacity, 77);
  EXPECT_DOUBLE_EQ(r.mc, 2.5);
  EXPECT_EQ(r.polyLon.size(), 4u);
  EXPECT_EQ(r.NX, 401);
  EXPECT_EQ(r.np, 5);
  EXPECT_DOUBLE_EQ(r.hmin, 0.05);
  EXPECT_EQ(r.iterations, 11);
  EXPECT_EQ(r.option, 1);
  EXPECT_EQ(r.modelEnd.hour, 12);

  struct Case {
    const char* what;
    std::string text;
    bool ok;
    int option;
  } cases[] = {
      {"plain", Control("c.eqt"), true, 1},
      {"no options line", Control("c.eqt", "", 5, "3 2 0 1 0 1", 11, ""), true, 1},
      {"option 3", Control("c.eqt", "", 5, "3 2 0 1 0 1", 11, "Optimization= 3"), true, 3},
      {"n_p 0", Control("c.eqt", "", 0), false, 0},
      {"n_p 51", Control("c.eqt", "", 51), false, 0},
      {"grid of one column", Control("c.eqt", "", 5, "1 2 0 1 0 1"), false, 0},
      {"grid beyond the limit", Control("c.eqt", "", 5, "100000 100000 0 1 0 1"), false, 0},
      {"bandwidth 0",
       "file=\"c.eqt\"\n2000/1/1 0:0:0\n2000/1/1 0:0:0\n2000/2/1 0:0:0\n2\n10\n3\n0 0\n1 "
       "0\n0 1\n3 3 0 1 0 1\n1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1\n5 0\n3\n",
       false, 0},
      {"polygon of 2",
       "file=\"c.eqt\"\n2000/1/1 0:0:0\n2000/1/1 0:0:0\n2000/2/1 0:0:0\n2\n10\n2\n0 0\n1 1\n",
       false, 0},
      {"file ends in the polygon",
       "file=\"c.eqt\"\n2000/1/1 0:0:0\n2000/1/1 0:0:0\n2000/2/1 0:0:0\n2\n10\n"
       "9999\n0 0\n1 1\n",
       false, 0},
      {"vertex count beyond limit",
       "file=\"c.eqt\"\n2000/1/1 0:0:0\n2000/1/1 0:0:0\n2000/2/1 0:0:0\n2\n10\n"
       "2000000000\n",
       false, 0},
      {"empty window",
       "file=\"c.eqt\"\n2000/1/1 0:0:0\n2000/2/1 0:0:0\n2000/2/1 0:0:0\n2\n10\n3\n0 0\n1 0\n"
       "0 1\n3 3 0 1 0 1\n1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1\n5 0.1\n3\n",
       false, 0},
      {"no catalogue name", "file=\n", false, 0},
      {"empty file", "", false, 0},
  };
  platform::LogRecorder quiet;
  for (const Case& k : cases) {
    Spit(p, k.text);
    EtasSpaceControl c2;
    std::string e2;
    EXPECT_EQ(ReadEtasSpaceControl(p, c2, &e2), k.ok) << k.what;
    if (k.ok) {
      EXPECT_EQ(c2.option, k.option) << k.what;
    } else {
      EXPECT_FALSE(e2.empty()) << k.what;
    }
  }
}

TEST(EtasSpaceCatalogue, FormatsThresholdsOrderAndDuplicates) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString() + "/";
  const double J1 = JulianDayOfDate(2000, 1, 1, 0, 0, 0, 0);
  const std::string eqtBody =
      "2000 01 02 00 00 00.0 0.5 0.5 10.0 2.9999995\n"  // just below mc by < 1e-6
      "2000 01 03 00 00 00.0 0.5 0.5 10.0 3.5 Omg=0.1\n"
      "2000 01 03 00 00 00.0 0.6 0.6 10.0 3.5\n"   // repeats the time
      "2000 01 02 12 00 00.0 0.7 0.7 10.0 4.0\n"   // out of order
      "2000 01 04 00 00 00.0 0.5 0.5 10.0 2.0\n";  // below mc
  Spit(d + "a.eqt", "!time zone:9.00\nyyyy mm dd\n" + eqtBody);
  Spit(d + "b.EQT", eqtBody);
  Spit(d + "a.txt", "!time zone:9.00\n" + eqtBody);
  Spit(d + "p.txt",
       "1 0.5 0.5 2.9999995 1.0 10.0 2000 1 2 0 0 0\n"
       "2 0.5 0.6 3.0 2.0 10.0 2000 1 3\n"
       "3 0.5 0.6 3.0 -1.0 10.0 2000 1 3\n"
       "4 0.5 0.6 3.0 400.0 10.0 2000 1 3\n"
       "5 0.5 0.6 3.0 5.0 10.0 2000 1 6 7 30\n"         // 11 numbers: no clock
       "6 0.5 0.6 3.0 6.0 10.0 2000 1 7 8\n"            // 10 numbers: no clock
       "7 0.5 0.6 3.0 7.0 10.0 2000 1 8 9 15 20.5\n");  // the full clock
  platform::LogRecorder rec;
  EtasCatalogueRead r;
  ASSERT_TRUE(ReadEtasSpaceCatalogue(d + "a.eqt", J1, 3.0, 1000, 100, r, nullptr));
  EXPECT_FLOAT_EQ(r.zone, 9.0f);
  ASSERT_EQ(r.events.size(), 3u);
  EXPECT_NEAR(r.events[0].t, 1.0, 1e-9);
  EXPECT_NEAR(r.events[1].t, 1.5, 1e-9);  // sorted into place, not lost
  EXPECT_EQ(r.events[1].mag, 4.0f);
  EXPECT_NEAR(r.events[2].t, 2.0, 1e-9);
  EXPECT_EQ(r.outOfOrder, 1);
  EXPECT_EQ(r.duplicates, 1);
  EXPECT_TRUE(rec.Contains("repeating the time"));
  // Without a header the first event is taken as the header; .EQT is EQT.
  ASSERT_TRUE(ReadEtasSpaceCatalogue(d + "b.EQT", J1, 3.0, 1000, 100, r, nullptr));
  EXPECT_EQ(r.events.size(), 2u);
  // A .txt path is a column list even with EQT content: no row parses.
  ASSERT_TRUE(ReadEtasSpaceCatalogue(d + "a.txt", J1, 3.0, 1000, 100, r, nullptr));
  EXPECT_TRUE(r.events.empty());
  // Column list: mc inclusive, depth sign, time window, capacity.
  ASSERT_TRUE(ReadEtasSpaceCatalogue(d + "p.txt", J1, 3.0, 100, 100, r, nullptr));
  ASSERT_EQ(r.events.size(), 4u);
  EXPECT_FLOAT_EQ(r.events[0].depth, -10.0f);
  EXPECT_EQ(r.events[0].hour, 0);
  // Rows of fewer than 12 numbers keep the date and no hour, minute or second.
  struct Clock {
    int day, hour, minute;
    float second;
  } const clocks[] = {{3, 0, 0, 0}, {6, 0, 0, 0}, {7, 0, 0, 0}, {8, 9, 15, 20.5f}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.events[i].day, clocks[i].day) << i;
    EXPECT_EQ(r.events[i].hour, clocks[i].hour) << i;
    EXPECT_EQ(r.events[i].minute, clocks[i].minute) << i;
    EXPECT_FLOAT_EQ(r.events[i].second, clocks[i].second) << i;
  }
  ASSERT_TRUE(ReadEtasSpaceCatalogue(d + "a.eqt", J1, 3.0, 1000, 2, r, nullptr));
  EXPECT_EQ(r.events.size(), 2u);
  EXPECT_FALSE(ReadEtasSpaceCatalogue(d + "none.eqt", J1, 3.0, 1000, 2, r, nullptr));
}

// The engine on a unit square, events set directly.
void Square(QZ_ETASx& e, const std::vector<double>& t, const std::vector<double>& x,
            const std::vector<double>& y, const std::vector<double>& m, double Ts, double Te) {
  e.SetModel(t, x, y, m, {0, 1, 1, 0}, {0, 0, 1, 1}, Ts, Te);
}

TEST(EtasSpaceModel, PolygonIntegralsAgreeWithClosedForms) {
  QZ_ETASx e;
  Square(e, {1}, {0.5}, {0.5}, {0}, 0, 2);
  // The Gaussian over the square around its centre: erf products.
  struct G {
    double h;
  };
  for (double h : {0.05, 0.2, 0.6}) {
    G g{h};
    auto F = [](double R, const void* d) {
      const double hh = static_cast<const G*>(d)->h;
      return (1 - std::exp(-R * R / (2 * hh * hh))) / (2 * M_PI);
    };
    for (auto [px, py] : {std::pair{0.5, 0.5}, {0.2, 0.9}, {1.0, 0.5}, {1.5, 0.5}}) {
      const double s2 = std::sqrt(2.0) * h;
      const double ix = 0.5 * (std::erf((1 - px) / s2) + std::erf(px / s2));
      const double iy = 0.5 * (std::erf((1 - py) / s2) + std::erf(py / s2));
      EXPECT_NEAR(e.PolygonIntegral(F, &g, px, py), ix * iy, 2e-7) << h << " " << px;
    }
  }
  // A very narrow ETAS kernel: 1 inside a square of side 2 around it, 0 far away.
  e.SetModel({1}, {0}, {0}, {0}, {-1, 1, 1, -1}, {-1, -1, 1, 1}, 0, 2);
  struct K {
    double D, q;
  } k{1e-8, 1.5};
  auto Fk = [](double R, const void* d) {
    const K* kk = static_cast<const K*>(d);
    return (1 - std::pow(1 + R * R / kk->D, 1 - kk->q)) / (2 * M_PI);
  };
  EXPECT_NEAR(e.PolygonIntegral(Fk, &k, 0, 0), 1.0, 1e-3);
  EXPECT_NEAR(e.PolygonIntegral(Fk, &k, 30, 30), 0.0, 1e-6);
  const double onEdge = e.PolygonIntegral(Fk, &k, 1.0, 0.3);
  EXPECT_TRUE(std::isfinite(onEdge));
  EXPECT_NEAR(onEdge, 0.5, 1e-3);
}

// A fine quadrature of a radial function over a closed counterclockwise
// polygon, by a scheme of its own: each edge adds the integral over the angle
// it subtends at E, written through u = asinh(s / h) (s along the edge from
// the foot of the perpendicular from E, h the distance of E from the edge's
// line): sign x int F(h cosh u) / cosh u du, Simpson with `pieces` pieces an
// edge. An edge whose line passes through E adds nothing.
template <class Fn>
double FineQuadrature(const std::vector<double>& px, const std::vector<double>& py, double ex,
                      double ey, Fn F, int pieces = 20000) {
  double sum = 0;
  for (size_t k = 0; k + 1 < px.size(); ++k) {
    const double ax = px[k] - ex, ay = py[k] - ey, bx = px[k + 1] - ex, by = py[k + 1] - ey;
    const double L = std::hypot(bx - ax, by - ay), ux = (bx - ax) / L, uy = (by - ay) / L;
    const double cross = ax * by - ay * bx;
    if (cross == 0) continue;
    const double h = std::fabs(cross) / L;
    const double sa = ax * ux + ay * uy, sb = bx * ux + by * uy;  // along the edge from the foot
    const double u0 = std::asinh(sa / h), u1 = std::asinh(sb / h), du = (u1 - u0) / pieces;
    double acc = 0;
    for (int i = 0; i <= pieces; ++i) {
      const double u = u0 + i * du, w = (i == 0 || i == pieces) ? 1 : (i % 2 ? 4 : 2);
      acc += w * F(h * std::cosh(u)) / std::cosh(u);
    }
    sum += (cross > 0 ? 1 : -1) * acc * du / 3;
  }
  return sum;
}

// Both polygon integrals of the engine, the background's (Gaussian kernel,
// through the smoothing pass) and the triggered events' (the ETAS spatial
// kernel, through the objective), for events on an edge, a little inside or
// outside it, on the line of an edge beyond its end and at a vertex, with the
// plain and the vector loops, against the fine quadrature; the Gaussian over
// the unit square also against its erf products. Tiny angles count as what
// they are: none is taken as a larger one.
TEST(EtasSpaceModel, PolygonIntegralsNearEdgesAgreeWithAFineQuadrature) {
  struct Poly {
    const char* name;
    std::vector<double> x, y;
  } polys[] = {{"square", {0, 1, 1, 0, 0}, {0, 0, 1, 1, 0}},
               {"pentagon", {0, 1, 1.1, 0.5, -0.1, 0}, {0, 0, 0.7, 1.0, 0.6, 0}}};
  // Unit normal of the pentagon's tilted edge (1, 0) -> (1.1, 0.7), outwards.
  const double tl = std::hypot(0.1, 0.7), nx = 0.7 / tl, ny = -0.1 / tl;
  const double ox = 1.04, oy = 0.28;  // on that edge
  // An event closer to an edge than the length of a piece (1e-3 here) but
  // not on it sees the piece next to it under nearly pi, where Simpson's rule
  // in the angle is rough: those cases have the wider tolerance (the fault
  // this test guards against was 5e-4 to 2e-3 off in them).
  struct Ev {
    const char* name;
    double x, y, tol;
  } events[] = {
      {"on the bottom edge", 0.5, 0, 2e-6},
      {"1e-9 inside the bottom edge", 0.5, 1e-9, 2e-6},
      {"1e-6 inside the bottom edge", 0.37, 1e-6, 1e-4},
      {"1e-7 below the bottom edge", 0.62, -1e-7, 1e-4},
      {"on the bottom edge's line beyond it", 1.6, 0, 2e-6},
      {"1e-6 off the bottom edge's line", 1.6, 1e-6, 2e-6},
      {"1e-5 off the bottom edge's line", -0.7, -1e-5, 2e-6},
      {"a vertex", 1, 0, 2e-6},
      {"on the tilted edge", ox, oy, 2e-6},
      {"1e-8 inside the tilted edge", ox - 1e-8 * nx, oy - 1e-8 * ny, 2e-6},
      {"1e-6 outside the tilted edge", ox + 1e-6 * nx, oy + 1e-6 * ny, 1e-4},
      {"on the tilted edge's line beyond it", 1.15, 1.05, 2e-6},
      {"inside, away from the edges", 0.45, 0.55, 2e-6},
  };
  const double bandwidths[] = {0.05, 0.3};
  const double kernels[][2] = {{1e-3, 1.5}, {0.02, 1.8}};  // D, q
  const double c = 0.01, p = 1.3, Te = 50;
  const double Wt = 1 - std::pow(1 + Te / c, 1 - p);  // time weight of an event at 0
  for (const Poly& poly : polys)
    for (const Ev& ev : events)
      for (bool lanes : {false, true}) {
        if (lanes && !EtasSpaceLanesAvailable()) continue;
        SCOPED_TRACE(std::string(poly.name) + ", " + ev.name + (lanes ? ", vector" : ", plain"));
        QZ_ETASx e;
        e.useLanes = lanes;
        e.SetModel({0}, {ev.x}, {ev.y}, {0}, poly.x, poly.y, 0, Te);
        for (double hb : bandwidths) {
          e.h = {hb};
          e.phi = {1.0};
          e.EstimateBackgroundRates();
          const double ref = FineQuadrature(poly.x, poly.y, ev.x, ev.y, [hb](double R) {
            return -std::expm1(-R * R / (2 * hb * hb)) / (2 * M_PI);
          });
          EXPECT_NEAR(e.Ib, ref, ev.tol) << hb;
          if (poly.x.size() == 5) {
            const double s2 = std::sqrt(2.0) * hb;
            const double ix = 0.5 * (std::erf((1 - ev.x) / s2) + std::erf(ev.x / s2));
            const double iy = 0.5 * (std::erf((1 - ev.y) / s2) + std::erf(ev.y / s2));
            EXPECT_NEAR(ref, ix * iy, 1e-10) << hb;
          }
        }
        // The triggered integral alone: no target (no log terms), mu = 0, A = 1.
        e.target = {0};
        for (const auto& k : kernels) {
          const double D = k[0], q = k[1];
          const double th[8] = {0, 1, c, 1.0, p, D, q, 0.5};
          double xv[8];
          for (int i = 0; i < 8; ++i) xv[i] = std::sqrt(th[i]);
          const double S = e.Fun15(xv, nullptr) / Wt;
          const double ref = FineQuadrature(poly.x, poly.y, ev.x, ev.y, [D, q](double R) {
            return -std::expm1((1 - q) * std::log1p(R * R / D)) / (2 * M_PI);
          });
          EXPECT_NEAR(S, ref, ev.tol) << D;
        }
      }
}

// Real positions: twelve events of the Japanese catalogue (M >= 4.5) near the
// lines of edges of a study polygon around Japan, with their bandwidths in the
// whole catalogue. Each event's background and triggered integrals against
// the fine quadrature (these events were the ones most off when small angles
// were taken as 1.4e-5 rad: about 2e-3 each, 0.28 on the background integral
// of the whole catalogue).
TEST(EtasSpaceModel, PolygonIntegralsOfRealEventsNearEdgesAgreeWithAFineQuadrature) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString() + "/";
  Spit(d + "ETAS_in.txt",
       "! in\nfile=\"" + std::string(LV_TEST_DATA) +
           "/etas/japan_edge_events.eqt\"\n1926/01/08 00:00:00\n1953/05/26 00:00:00\n"
           "1990/01/08 00:00:00\n4.5\n1000\n9\n134.0 31.9\n137.9 33.0\n143.1 33.2\n"
           "144.9 35.2\n147.8 41.3\n137.8 44.2\n137.4 40.2\n135.1 38.0\n130.6 35.4\n"
           "3 3 130 148 31 45\n0.5 0.2 0.02 1.5 1.1 0.001 1.5 1.0\n1 1 1 1 1 1 1 1\n5 0.05\n"
           "11\nOptimization= 0\n");
  QZ_ETASx in;
  int np = 0;
  double hmin = 0;
  ASSERT_EQ(in.ReadInput(d + "ETAS_in.txt", np, hmin), 1) << in.LastError();
  ASSERT_EQ(in.t.size(), 12u);
  const double bandwidth[12] = {0.0932, 0.1214, 0.3000, 0.3396, 0.2180, 0.2802,
                                0.1121, 0.0994, 0.0699, 0.0552, 0.0696, 0.8608};
  const double c = 0.01, p = 1.3, dd = 0.001, q = 1.5, g = 1.0, Te = 1000;
  const double Wt = 1 - std::pow(1 + Te / c, 1 - p);
  for (size_t i = 0; i < 12; ++i)
    for (bool lanes : {false, true}) {
      if (lanes && !EtasSpaceLanesAvailable()) continue;
      SCOPED_TRACE(std::to_string(i) + (lanes ? " vector" : " plain"));
      QZ_ETASx e;
      e.useLanes = lanes;
      e.SetModel({0}, {in.x[i]}, {in.y[i]}, {in.m[i]}, in.polyX, in.polyY, 0, Te);
      const double hb = bandwidth[i];
      e.h = {hb};
      e.phi = {1.0};
      e.EstimateBackgroundRates();
      EXPECT_NEAR(e.Ib,
                  FineQuadrature(
                      in.polyX, in.polyY, in.x[i], in.y[i],
                      [hb](double R) { return -std::expm1(-R * R / (2 * hb * hb)) / (2 * M_PI); }),
                  1e-6);
      e.target = {0};
      const double th[8] = {0, 1, c, 1.0, p, dd, q, g};
      double xv[8];
      for (int k = 0; k < 8; ++k) xv[k] = std::sqrt(th[k]);
      const double D = dd * std::exp(g * in.m[i]);
      const double S = e.Fun15(xv, nullptr) / (std::exp(in.m[i]) * Wt);
      EXPECT_NEAR(S,
                  FineQuadrature(in.polyX, in.polyY, in.x[i], in.y[i],
                                 [D, q](double R) {
                                   return -std::expm1((1 - q) * std::log1p(R * R / D)) / (2 * M_PI);
                                 }),
                  1e-6);
    }
}

// The tiny catalogue of the likelihood tests: one event before the window,
// one outside the polygon, three targets.
struct Tiny {
  std::vector<double> t{0.2, 1.0, 2.0, 3.0, 5.0}, x{0.5, 0.3, 0.35, 1.2, 0.7},
      y{0.5, 0.4, 0.45, 0.5, 0.2}, m{0.3, 0.5, 0.2, 0.8, 1.0};
  double Ts = 0.5, Te = 10;
  double th[8] = {0.8, 0.3, 0.05, 1.1, 1.3, 0.004, 1.7, 0.6};
};

// Independent evaluation: pair sums written out, the spatial integrals by a
// midpoint rule on the square and the time integrals by a midpoint rule in
// log(c + s).
double BruteForce(const Tiny& k, const std::vector<double>& u, double Ib, int kernel) {
  const double mu = k.th[0], A = k.th[1], c = k.th[2], al = k.th[3], p = k.th[4], d = k.th[5],
               q = k.th[6], g = k.th[7];
  auto gt = [&](double s) {
    return kernel == 15 ? (p - 1) / c * std::pow(1 + s / c, -p) : std::pow(c + s, -p);
  };
  auto fs = [&](double r2, double mj) {
    const double D = d * std::exp(g * mj);
    return (q - 1) / (M_PI * D) * std::pow(1 + r2 / D, -q);
  };
  double logs = 0;
  for (size_t i = 0; i < k.t.size(); ++i) {
    const bool tgt = k.t[i] >= k.Ts && k.t[i] <= k.Te && k.x[i] <= 1 && k.x[i] >= 0;
    if (!tgt) continue;
    double lam = mu * u[i];
    for (size_t j = 0; j < i; ++j) {
      const double dx = k.x[i] - k.x[j], dy = k.y[i] - k.y[j];
      lam += A * std::exp(al * k.m[j]) * gt(k.t[i] - k.t[j]) * fs(dx * dx + dy * dy, k.m[j]);
    }
    logs += std::log(lam);
  }
  double integ = 0;
  const int M = 1500;
  static std::vector<double> spatial;  // the same for both kernels
  if (spatial.empty())
    for (size_t j = 0; j < k.t.size(); ++j) {
      double S = 0;
      for (int a = 0; a < M; ++a)
        for (int b = 0; b < M; ++b) {
          const double px = (a + 0.5) / M - k.x[j], py = (b + 0.5) / M - k.y[j];
          S += fs(px * px + py * py, k.m[j]);
        }
      spatial.push_back(S / (double(M) * M));
    }
  for (size_t j = 0; j < k.t.size(); ++j) {
    const double S = spatial[j];
    const double lo = std::max(0.0, k.Ts - k.t[j]), hi = k.Te - k.t[j];
    const double v0 = std::log(c + lo), v1 = std::log(c + hi);
    double Wt = 0;
    const int L = 200000;
    for (int s = 0; s < L; ++s) {
      const double v = v0 + (s + 0.5) * (v1 - v0) / L;
      Wt += gt(std::exp(v) - c) * std::exp(v);
    }
    Wt *= (v1 - v0) / L;
    integ += A * std::exp(al * k.m[j]) * Wt * S;
  }
  return mu * Ib + integ - logs;
}

TEST(EtasSpaceModel, LikelihoodOfTinyCatalogueMatchesDirectEvaluation) {
  Tiny k;
  QZ_ETASx e;
  Square(e, k.t, k.x, k.y, k.m, k.Ts, k.Te);
  EXPECT_EQ(e.nc, 3);
  EXPECT_EQ(e.iend2, 5);
  e.u = {0.3, 0.5, 0.4, 0.2, 0.6};
  e.Ib = 7.5;
  std::copy(k.th, k.th + 8, e.theta);
  double xv[8];
  for (int i = 0; i < 8; ++i) xv[i] = std::sqrt(k.th[i]);
  for (int kernel : {15, 16}) {
    const double ours = kernel == 15 ? e.Fun15(xv, nullptr) : e.Fun16(xv, nullptr);
    const double ref = BruteForce(k, e.u, e.Ib, kernel);
    EXPECT_NEAR(ours, ref, 2e-5 * std::fabs(ref)) << kernel;
  }
  // Intensity of the first target: background plus the event before the window.
  const double dx = 0.3 - 0.5, dy = 0.4 - 0.5, D = 0.004 * std::exp(0.6 * 0.3);
  const double lam = 0.8 * 0.5 + 0.3 * std::exp(1.1 * 0.3) * 0.3 / 0.05 *
                                     std::pow(1 + 0.8 / 0.05, -1.3) * 0.7 / (M_PI * D) *
                                     std::pow(1 + (dx * dx + dy * dy) / D, -1.7);
  EXPECT_NEAR(e.Intensity(1, xv, nullptr), lam, 1e-12 * lam);
}

TEST(EtasSpaceModel, GradientsMatchDifferencesAndDampingHolds) {
  Tiny k;
  QZ_ETASx e;
  Square(e, k.t, k.x, k.y, k.m, k.Ts, k.Te);
  e.piecesPerEdge = 200;
  e.u = {0.3, 0.5, 0.4, 0.2, 0.6};
  e.Ib = 7.5;
  double xv[8];
  for (int i = 0; i < 8; ++i) xv[i] = std::sqrt(k.th[i]);
  for (int kernel : {15, 16}) {
    auto F = [&](const double* z, double* g) {
      return kernel == 15 ? e.Fun15(z, g) : e.Fun16(z, g);
    };
    double g[8];
    F(xv, g);
    for (int i = 0; i < 8; ++i) {
      double a[8], b[8];
      std::copy(xv, xv + 8, a);
      std::copy(xv, xv + 8, b);
      const double hstep = 1e-6 * std::max(1.0, xv[i]);
      a[i] += hstep;
      b[i] -= hstep;
      const double fd = (F(a, nullptr) - F(b, nullptr)) / (2 * hstep);
      EXPECT_NEAR(g[i], fd, 1e-5 * std::max(1.0, std::fabs(fd))) << kernel << " param " << i;
    }
    double dl[8];
    e.Intensity(2, xv, dl);
    for (int i = 0; i < 8; ++i) {
      double a[8], b[8];
      std::copy(xv, xv + 8, a);
      std::copy(xv, xv + 8, b);
      a[i] += 1e-6;
      b[i] -= 1e-6;
      const double fd = (e.Intensity(2, a, nullptr) - e.Intensity(2, b, nullptr)) / 2e-6;
      EXPECT_NEAR(dl[i], fd, 1e-5 * std::max(1.0, std::fabs(fd))) << "intensity " << i;
    }
  }
  // Damping 0 everywhere: Davidon leaves the parameters where they are.
  std::copy(k.th, k.th + 8, e.theta);
  std::fill(e.damping, e.damping + 8, 0.0);
  e.option = 1;
  EXPECT_EQ(e.FitParameters(1), 0);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(e.theta[i], k.th[i], 1e-12) << i;
  // A target with no trigger and no background contributes -100.
  QZ_ETASx z;
  Square(z, {1.0}, {0.5}, {0.5}, {0.0}, 0, 2);
  z.u = {0.0};
  z.Ib = 0;
  double x0[8] = {0, 0, 0.1, 1, 1.1, 0.03, 1.2, 0.7};
  EXPECT_NEAR(z.Fun15(x0, nullptr), 100.0, 1e-9);
}

// Loops of an instruction set that has run on few machines of ours are
// checked against the AVX2 ones before the dispatcher takes them: one loop off
// by more than the tolerance in one output is refused with one log line, one
// within rounding is taken. The AVX2 loops stand in for agreeing wide ones.
double gOffBy = 1.0;
double OffGaussSum(const double* x, const double* y, const double* coef, const double* inv2h2,
                   int n, double xi, double yi) {
  return gOffBy * EtasLanesAvx2Table().gaussSum(x, y, coef, inv2h2, n, xi, yi);
}
void OffPairSums(const EtasPairData& d, int i, double c, double p, double q, bool kernel2,
                 bool grad, double* s) {
  EtasLanesAvx2Table().pairSums(d, i, c, p, q, kernel2, grad, s);
  if (kernel2) s[5] *= gOffBy;
}
void OffChunk(const double* t, const double* m, const double* a, int i0, int i1, int n,
              const double* S, const double* w0, const double* w1, const double* wp, int K,
              bool grad, double* state, double* out) {
  EtasLanesAvx2Table().expSumChunk(t, m, a, i0, i1, n, S, w0, w1, wp, K, grad, state, out);
  out[4 * (i1 - 1) + 2] *= gOffBy;
}

TEST(EtasSpaceModel, WideLoopsAreCheckedBeforeTheDispatcherTakesThem) {
  if (!EtasSpaceLanesAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  const EtasLanesTable avx2 = EtasLanesAvx2Table();
  EtasLanesTable gauss = avx2, pairs = avx2, chunk = avx2;
  gauss.gaussSum = OffGaussSum;
  pairs.pairSums = OffPairSums;
  chunk.expSumChunk = OffChunk;
  struct Case {
    const char* what;
    const EtasLanesTable& wide;
    double offBy;
    int want;
  };
  const Case cases[] = {
      {"agreeing", avx2, 1.0, 2},
      {"background sum off by 1e-9", gauss, 1 + 1e-9, 1},
      {"background sum off by 1e-15", gauss, 1 + 1e-15, 2},
      {"a pair sum off by 1e-9", pairs, 1 + 1e-9, 1},
      {"a chunk's sum off by 1e-9", chunk, 1 + 1e-9, 1},
  };
  for (const Case& c : cases) {
    gOffBy = c.offBy;
    platform::LogRecorder log;
    EXPECT_EQ(EtasPickLanesLevel(true, true, c.wide), c.want) << c.what;
    EXPECT_EQ(log.Entries().size(), c.want == 1 ? 1u : 0u) << c.what;
    if (c.want == 1) {
      EXPECT_TRUE(log.Contains("AVX-512")) << c.what;
    }
    log.Clear();
    EXPECT_EQ(EtasPickLanesLevel(false, true, c.wide), 1) << c.what;
    EXPECT_EQ(EtasPickLanesLevel(true, false, c.wide), 0) << c.what;
    EXPECT_TRUE(log.Entries().empty()) << c.what;
  }
  gOffBy = 1.0;
  // Where the processor has AVX-512, its loops pass and are taken.
  if (__builtin_cpu_supports("avx512f")) {
    EXPECT_EQ(EtasLanesWidth(), 8);
  }
}

// The elementary functions of the vector loops against the C library over
// the ranges the loops use: e^x (three forms) on [-708, 0], ln(1 + x) on [1e-15, 1e8]
// (absolute error where the value is below 1), arccos on [-1, 1] with points
// crowded at both ends, and values that leave a partial vector.
TEST(EtasSpaceModel, VectorElementaryFunctionsMatchTheCLibrary) {
  if (!EtasSpaceLanesAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937_64 g(3);
  std::uniform_real_distribution<double> U(0, 1);
  const int n = 30001;
  std::vector<double> in(n), out(n);
  for (int which = 0; which < 5; ++which) {
    for (int i = 0; i < n; ++i) {
      const double u = U(g);
      in[i] = which == 0 || which >= 3 ? -708 * u * u
              : which == 1             ? std::pow(10.0, -15 + 23 * u)
              : i % 3 == 0             ? 1 - std::pow(10.0, -10 * u)
              : i % 3 == 1             ? -1 + std::pow(10.0, -10 * u)
                                       : 2 * u - 1;
    }
    in[0] = which == 2 ? 0.9999999999 : 0.0;
    in[1] = which == 2 ? -0.9999999999 : in[1];
    EtasLanesElementary(which, in.data(), out.data(), n);
    double worst = 0;
    for (int i = 0; i < n; ++i) {
      const double ref = which == 0 || which >= 3 ? std::exp(in[i])
                         : which == 1             ? std::log1p(in[i])
                                                  : std::acos(in[i]);
      const double scale = which == 1 ? std::max(1.0, std::fabs(ref)) : std::fabs(ref);
      worst = std::max(worst, std::fabs(out[i] - ref) / scale);
    }
    EXPECT_LT(worst, 5e-16) << which;
  }
}

// The pair loops' exponential and logarithm against the long-double C library
// over their whole ranges and at the ends of the reduced ranges: e^x on
// [-708, 0] relative, with x = -(k + 1/2) ln2 and its neighbours (r at
// +-ln2/2); ln(1 + x) on [1e-15, 1e8], absolute where the value is below 1
// and relative above, with 1 + x at 1, 1.5, 2 - ulp and next to them for
// every power of two (f at both ends of [1, 2), s at -0.2, 0 and 1/7).
TEST(EtasSpaceModel, PairLoopFunctionsMatchTheCLibraryToAboutOneUlp) {
  if (!EtasSpaceLanesAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  struct Case {
    int which;
    double bound;
  };
  for (const Case c : {Case{4, 6e-16}, Case{5, 1.5e-15}}) {
    std::mt19937_64 g(5);
    std::uniform_real_distribution<double> U(0, 1);
    std::vector<double> in, out;
    if (c.which == 4) {
      for (int k = 0; k < 1021; ++k) {
        const double x = -(k + 0.5) * 0.6931471805599453;
        in.insert(in.end(), {x, std::nextafter(x, 0.0), std::nextafter(x, -1.0)});
      }
      in.insert(in.end(), {0.0, -708.0, -1e-300, -1e-17});
      while (in.size() < 60001) in.push_back(-708 * std::pow(U(g), 3));
    } else {
      for (int k = 0; k < 27; ++k) {
        const double u = std::ldexp(1.0, k);
        for (double f : {1.0, std::nextafter(1.0, 2.0), 1.5, std::nextafter(1.5, 2.0),
                         std::nextafter(2.0, 0.0), 2 - 0x1p-40})
          if (f * u - 1 > 0) in.push_back(f * u - 1);
      }
      in.insert(in.end(), {1e-15, 1e8, 0.5, std::nextafter(1.0, 0.0)});
      while (in.size() < 60001) in.push_back(std::pow(10.0, -15 + 23 * U(g)));
    }
    out.assign(in.size(), 0.0);
    EtasLanesElementary(c.which, in.data(), out.data(), int(in.size()));
    long double worst = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      const long double x = in[i];
      const long double ref = c.which == 4 ? std::exp(x) : std::log1p(x);
      const long double scale = c.which == 4 ? ref : std::max(1.0L, std::fabs(ref));
      worst = std::max(worst, std::fabs(out[i] - ref) / scale);
    }
    EXPECT_LT(double(worst), c.bound) << c.which;
    EXPECT_GT(double(worst), 0.0) << c.which;
  }
}

// The vector loops against the plain ones on one catalogue: a pentagon with
// events outside it and one on an edge, event counts and piece counts that
// leave partial vectors, both kernels, values, gradients and the smoothing
// pass. Tolerance: 1e-11 relative (sums in another order, 1-ulp library
// transcendentals).
TEST(EtasSpaceModel, ObjectiveDoesNotDependOnTheThreadCount) {
  // Rows are shared out to free threads but added in row order: the same bits
  // on one and on four threads (700 events: above the parallel threshold).
  if (!EtasSpaceLanesAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  const double th[8] = {1.0, 0.25, 0.01, 1.2, 1.3, 0.0005, 1.8, 0.6};
  EtasSpaceSimulated s = SimulateEtasSpace(th, 1.2, 700, -0.2, 1.2, -0.2, 1.2, 6);
  ASSERT_GT(s.t.size(), 700u);
  QZ_ETASx e;
  e.SetModel(s.t, s.x, s.y, s.m, {0, 1, 1, 0}, {0, 0, 1, 1}, 20, int(s.t.size()) - 5);
  e.piecesPerEdge = 37;
  std::copy(th, th + 8, e.theta);
  for (int k = 0; k < 8; ++k) e.xs[k] = std::sqrt(th[k]);
  e.ComputeBandwidths(5, 0.02);
  e.EstimateBackgroundRates();
  e.UpdateBackgroundProbabilities();
  const double off[8] = {0.9, 0.3, 0.02, 1.0, 1.15, 0.001, 1.5, 0.8};
  double xv[8];
  for (int k = 0; k < 8; ++k) xv[k] = std::sqrt(off[k]);
  const int threads = omp_get_max_threads();
  for (int kernel : {15, 16}) {
    double g1[8], g4[8];
    omp_set_num_threads(1);
    const double f1 = kernel == 15 ? e.Fun15(xv, g1) : e.Fun16(xv, g1);
    omp_set_num_threads(4);
    const double f4 = kernel == 15 ? e.Fun15(xv, g4) : e.Fun16(xv, g4);
    EXPECT_EQ(f1, f4) << kernel;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(g1[k], g4[k]) << kernel << " " << k;
  }
  // So is the background integral of the smoothing pass.
  omp_set_num_threads(1);
  e.EstimateBackgroundRates();
  const double ib1 = e.Ib;
  omp_set_num_threads(4);
  e.EstimateBackgroundRates();
  EXPECT_EQ(e.Ib, ib1);
  omp_set_num_threads(threads);
}

TEST(EtasSpaceModel, VectorLoopsAgreeWithPlainLoops) {
  if (!EtasSpaceLanesAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  const double th[8] = {1.0, 0.25, 0.01, 1.2, 1.3, 0.0005, 1.8, 0.6};
  EtasSpaceSimulated s = SimulateEtasSpace(th, 1.2, 300, -0.2, 1.2, -0.2, 1.2, 5);
  ASSERT_GT(s.t.size(), 300u);
  s.t.resize(301), s.x.resize(301), s.y.resize(301), s.m.resize(301);
  s.x[150] = 0.5, s.y[150] = 0.0;  // on the bottom edge
  const std::vector<double> px{0, 1, 1.1, 0.5, -0.1}, py{0, 0, 0.7, 1.0, 0.6};
  auto make = [&](QZ_ETASx& e, bool lanes) {
    e.useLanes = lanes;
    e.SetModel(s.t, s.x, s.y, s.m, px, py, 20, 290);
    e.piecesPerEdge = 37;
    std::copy(th, th + 8, e.theta);
    for (int k = 0; k < 8; ++k) e.xs[k] = std::sqrt(th[k]);
    e.ComputeBandwidths(5, 0.02);
    for (int pass = 0; pass < 2; ++pass) {
      e.EstimateBackgroundRates();
      e.UpdateBackgroundProbabilities();
    }
  };
  QZ_ETASx a, b;
  make(a, true);
  make(b, false);
  ASSERT_GT(a.ista2 + a.iend2, 0);
  EXPECT_NEAR(a.Ib, b.Ib, 1e-11 * b.Ib);
  double worst = 0;
  for (size_t i = 0; i < a.u.size(); ++i) {
    worst = std::max(worst, std::fabs(a.u[i] - b.u[i]) / b.u[i]);
    worst = std::max(worst, std::fabs(a.phi[i] - b.phi[i]) / b.phi[i]);
  }
  EXPECT_LT(worst, 1e-11);
  const double off[8] = {0.9, 0.3, 0.02, 1.0, 1.15, 0.001, 1.5, 0.8};
  double xv[8];
  for (int k = 0; k < 8; ++k) xv[k] = std::sqrt(off[k]);
  for (int kernel : {15, 16}) {
    double ga[8], gb[8];
    const double fa = kernel == 15 ? a.Fun15(xv, ga) : a.Fun16(xv, ga);
    const double fb = kernel == 15 ? b.Fun15(xv, gb) : b.Fun16(xv, gb);
    EXPECT_NEAR(fa, fb, 1e-11 * std::fabs(fb)) << kernel;
    for (int k = 0; k < 8; ++k)
      EXPECT_NEAR(ga[k], gb[k], 1e-10 * std::max(1.0, std::fabs(gb[k]))) << kernel << " " << k;
    EXPECT_NEAR(kernel == 15 ? a.Fun15(xv, nullptr) : a.Fun16(xv, nullptr), fa,
                1e-13 * std::fabs(fa));
  }
  // A polygon integral through the vector quadrature: the Gaussian over the
  // unit square (erf products), centre, corner and outside.
  QZ_ETASx q;
  Square(q, {1}, {0.5}, {0.5}, {0}, 0, 2);
  for (auto [ex, ey] : {std::pair{0.5, 0.5}, {0.0, 0.0}, {1.4, 0.5}}) {
    q.SetModel({1}, {ex}, {ey}, {0}, {0, 1, 1, 0}, {0, 0, 1, 1}, 0, 2);
    q.h = {0.2};
    q.phi = {1.0};
    q.EstimateBackgroundRates();
    const double s2 = std::sqrt(2.0) * 0.2;
    const double ix = 0.5 * (std::erf((1 - ex) / s2) + std::erf(ex / s2));
    const double iy = 0.5 * (std::erf((1 - ey) / s2) + std::erf(ey / s2));
    EXPECT_NEAR(q.Ib, ix * iy, 2e-7) << ex << " " << ey;
  }
}

// Simulated catalogue on the unit square, fitted from the engine's start
// values by alternating smoothing passes and Davidon fits.
// The Davidon fit's value-only line searches started from the previous
// step's length (and the fit's memo of repeated points) reach the minimum the
// carried step factor reaches, in fewer evaluations; the searches that use the
// gradient at every point they try (strong Wolfe conditions) reach it in fewer
// still.
TEST(EtasSpaceFit, StepLengthStartKeepsTheFittedParameters) {
  const double truth[8] = {1.0, 0.25, 0.01, 1.2, 1.3, 0.0005, 1.8, 0.6};
  EtasSpaceSimulated s = SimulateEtasSpace(truth, 1.0, 150, 0, 1, 0, 1, 4);
  const double start[8] = {0.5, 0.2, 0.02, 1.5, 1.1, 0.001, 1.5, 1.0};
  struct Case {
    bool keep, gradient;
  };
  const Case cases[3] = {{false, false}, {true, false}, {true, true}};
  double th[3][8];
  int calls[3], computed[3];
  double value[3];
  for (int k = 0; k < 3; ++k) {
    QZ_ETASx e;
    Square(e, s.t, s.x, s.y, s.m, 0, 150);
    e.piecesPerEdge = 20;
    std::copy(start, start + 8, e.theta);
    for (int j = 0; j < 8; ++j) e.xs[j] = std::sqrt(start[j]);
    e.option = 1;
    e.keepStepLength = cases[k].keep;
    e.gradientLineSearch = cases[k].gradient;
    e.ComputeBandwidths(5, 0.2);
    e.EstimateBackgroundRates();
    e.UpdateBackgroundProbabilities();
    const int c0 = QZ_ETASx::Fun15Calls(), e0 = e.evaluationsComputed;
    ASSERT_EQ(e.FitParameters(1), 0);
    calls[k] = QZ_ETASx::Fun15Calls() - c0;
    computed[k] = e.evaluationsComputed - e0;
    EXPECT_TRUE(e.lastFitConverged) << k;
    EXPECT_LE(computed[k], calls[k]) << k;
    std::copy(e.theta, e.theta + 8, th[k]);
    value[k] = e.lastObjective;
    // The last value logged is that of the parameters kept.
    EXPECT_EQ(e.Fun15(e.xs, nullptr), e.lastObjective);
  }
  EXPECT_LT(calls[1], calls[0]);
  EXPECT_LT(computed[2], computed[1]) << computed[1] << " " << computed[2];
  for (int c = 1; c < 3; ++c) {
    EXPECT_NEAR(value[c], value[0], 1e-9 * std::fabs(value[0])) << c;
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(th[c][k], th[0][k], 1e-5 * th[0][k]) << c << " " << k;
  }
}

// A fit depends on its input only: the same catalogue and start give the
// same evaluations and the same parameters, bit for bit, whichever fit ran
// before in the process and on one thread or four (rows are shared out to
// threads, their terms added in row order). The plain loops' objective is
// thread-independent as well.
TEST(EtasSpaceFit, SameInputGivesTheSameFitInAnyOrderAndOnAnyThreadCount) {
  const double truth[8] = {1.0, 0.25, 0.01, 1.2, 1.3, 0.0005, 1.8, 0.6};
  EtasSpaceSimulated s = SimulateEtasSpace(truth, 2.5, 300, 0, 1, 0, 1, 9);
  ASSERT_GT(s.t.size(), 700u);  // above the parallel threshold
  EtasSpaceSimulated other = SimulateEtasSpace(truth, 1.0, 150, 0, 1, 0, 1, 4);
  const double start[8] = {0.5, 0.2, 0.02, 1.5, 1.1, 0.001, 1.5, 1.0};
  struct Result {
    int calls = 0;
    double theta[8] = {}, value = 0;
  };
  auto fit = [&](const EtasSpaceSimulated& c, double Te, int option, int threads, bool lanes) {
    omp_set_num_threads(threads);
    QZ_ETASx e;
    e.useLanes = lanes;
    Square(e, c.t, c.x, c.y, c.m, 0, Te);
    e.piecesPerEdge = 20;
    std::copy(start, start + 8, e.theta);
    for (int k = 0; k < 8; ++k) e.xs[k] = std::sqrt(start[k]);
    e.option = option;
    e.ComputeBandwidths(5, 0.2);
    e.EstimateBackgroundRates();
    e.UpdateBackgroundProbabilities();
    const int c0 = QZ_ETASx::Fun15Calls();
    const int failed = e.FitParameters(1);
    if (option == 1) {
      EXPECT_EQ(failed, 0);
    }
    Result r;
    r.calls = QZ_ETASx::Fun15Calls() - c0;
    std::copy(e.theta, e.theta + 8, r.theta);
    r.value = e.lastObjective;
    return r;
  };
  auto same = [](const Result& a, const Result& b, const char* what) {
    EXPECT_EQ(a.calls, b.calls) << what;
    EXPECT_EQ(std::memcmp(&a.value, &b.value, sizeof a.value), 0) << what;
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(std::memcmp(&a.theta[k], &b.theta[k], sizeof(double)), 0) << what << " " << k;
  };
  const int threads = omp_get_max_threads();
  const bool lanes = EtasSpaceLanesAvailable();
  const Result first = fit(s, 300, 1, 4, lanes);
  EXPECT_GT(first.calls, 20);
  fit(other, 150, 3, 2, lanes);  // a different fit (Powell, other events) in between
  same(first, fit(s, 300, 1, 4, lanes), "after another fit");
  same(first, fit(s, 300, 1, 1, lanes), "one thread");
  // The plain loops: value, gradient and background integral on 1 and 4
  // threads.
  QZ_ETASx p;
  p.useLanes = false;
  Square(p, s.t, s.x, s.y, s.m, 0, 300);
  p.piecesPerEdge = 20;
  std::copy(truth, truth + 8, p.theta);
  for (int k = 0; k < 8; ++k) p.xs[k] = std::sqrt(truth[k]);
  p.ComputeBandwidths(5, 0.2);
  double ib[2], f[2], g[2][8];
  for (int k = 0; k < 2; ++k) {
    omp_set_num_threads(k == 0 ? 1 : 4);
    p.EstimateBackgroundRates();
    ib[k] = p.Ib;
    f[k] = p.Fun15(p.xs, g[k]);
  }
  EXPECT_EQ(ib[0], ib[1]);
  EXPECT_EQ(f[0], f[1]);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(g[0][k], g[1][k]) << k;
  omp_set_num_threads(threads);
}

TEST(EtasSpaceFit, RecoversParametersOfSimulatedCatalogue) {
  const double truth[8] = {1.0, 0.25, 0.01, 1.2, 1.3, 0.0005, 1.8, 0.6};
  EtasSpaceSimulated s = SimulateEtasSpace(truth, 1.0, 300, 0, 1, 0, 1, 9);
  ASSERT_GT(s.t.size(), 350u);
  ASSERT_LT(s.t.size(), 800u);
  QZ_ETASx e;
  Square(e, s.t, s.x, s.y, s.m, 0, 300);
  e.piecesPerEdge = 20;
  const double start[8] = {0.5, 0.2, 0.02, 1.5, 1.1, 0.001, 1.5, 1.0};
  std::copy(start, start + 8, e.theta);
  for (int k = 0; k < 8; ++k) e.xs[k] = std::sqrt(start[k]);
  e.option = 1;
  e.ComputeBandwidths(5, 0.2);
  for (int it = 0; it < 2; ++it) {
    for (int p = 0; p < 3; ++p) {
      e.EstimateBackgroundRates();
      e.UpdateBackgroundProbabilities();
    }
    ASSERT_EQ(e.FitParameters(it + 1), 0);
    EXPECT_TRUE(e.lastFitConverged) << it;
    EXPECT_LT(e.lastGradientNorm, 1e-3) << it;
  }
  // On this catalogue the value-only line search gives up early in the
  // second fit (gradient norm ~2000) and the fit restarts once from there;
  // the gradient searches reach the minimum in one run a fit.
  size_t runs = 0;
  for (size_t k = e.log.find("opt.Davidn return"); k != std::string::npos;
       k = e.log.find("opt.Davidn return", k + 1))
    ++runs;
  EXPECT_EQ(runs, 2u);
  EXPECT_EQ(e.unconvergedFits, 0);
  // Bounds from 10 simulations of this size (seeds 1..10, 520 to 710 events,
  // two fits each; this is seed 9): about three standard deviations of the estimates around
  // the truth. mu is not compared: it scales the smoothed rate, whose leak
  // across the square's edges it makes up for.
  EXPECT_NEAR(e.theta[1], truth[1], 0.12) << "A";
  EXPECT_NEAR(e.theta[3], truth[3], 0.5) << "alfa";
  EXPECT_NEAR(e.theta[4], truth[4], 0.25) << "p";
  EXPECT_NEAR(e.theta[6], truth[6], 0.8) << "q";
  EXPECT_NEAR(e.theta[7], truth[7], 0.55) << "gamma";
  EXPECT_NEAR(std::log(e.theta[2]), std::log(truth[2]), 1.0) << "c";
  EXPECT_NEAR(std::log(e.theta[5]), std::log(truth[5]), 1.1) << "d";
  // At the fitted mu the background probabilities of the targets add up to
  // the expected number of background events, mu * Ib.
  double sum = 0;
  for (int i = 0; i < e.iend; ++i) {
    const double lam = e.Intensity(i, e.xs, nullptr);
    if (e.target[i]) sum += e.theta[0] * e.u[i] / lam;
  }
  EXPECT_NEAR(sum, e.theta[0] * e.Ib, 1e-3 * sum);
  // Against the simulation's own labels the probabilities are informative.
  double bgMean = 0, trMean = 0;
  int nb = 0, nt = 0;
  e.UpdateBackgroundProbabilities();
  for (int i = 0; i < e.iend; ++i) {
    if (!e.target[i]) continue;
    (s.parent[i] < 0 ? bgMean : trMean) += e.phi[i];
    (s.parent[i] < 0 ? nb : nt) += 1;
  }
  EXPECT_GT(bgMean / nb, trMean / nt + 0.3);
}

// Start values from the temporal ETAS fit of the same events: the fit reaches
// the optimum it reaches from the control file's defaults (within the fit's
// tolerance), and the five seeded values lie nearer to it than the defaults
// (log distances).
TEST(EtasSpaceFit, TemporalStartValuesReachTheSameOptimum) {
  const double truth[8] = {1.0, 0.25, 0.01, 1.2, 1.3, 0.0005, 1.8, 0.6};
  EtasSpaceSimulated s = SimulateEtasSpace(truth, 2.5, 300, 0, 1, 0, 1, 9);
  ASSERT_GT(s.t.size(), 700u);
  const EtasSpaceControl defaults;
  double th[2][8], start[2][8], value[2];
  for (int seeded = 0; seeded < 2; ++seeded) {
    QZ_ETASx e;
    Square(e, s.t, s.x, s.y, s.m, 0, 300);
    e.piecesPerEdge = 20;
    std::copy(defaults.theta, defaults.theta + 8, e.theta);
    for (int k = 0; k < 8; ++k) e.xs[k] = std::sqrt(defaults.theta[k]);
    EXPECT_TRUE(e.StartValuesAreDefaults());
    e.option = 1;
    e.ComputeBandwidths(5, 0.2);
    e.EstimateBackgroundRates();
    e.UpdateBackgroundProbabilities();
    if (seeded) {
      ASSERT_TRUE(e.SeedFromTemporalFit()) << e.log;
      EXPECT_GT(e.temporalEvaluations, 0);
      EXPECT_NE(e.log.find("Temporal start values from"), std::string::npos);
      EXPECT_FALSE(e.StartValuesAreDefaults());
      for (int k = 5; k < 8; ++k) EXPECT_EQ(e.theta[k], defaults.theta[k]) << k;
    }
    std::copy(e.theta, e.theta + 8, start[seeded]);
    ASSERT_EQ(e.FitParameters(1), 0);
    EXPECT_TRUE(e.lastFitConverged) << seeded;
    std::copy(e.theta, e.theta + 8, th[seeded]);
    value[seeded] = e.lastObjective;
  }
  EXPECT_NEAR(value[1], value[0], 1e-9 * std::fabs(value[0]));
  double far[2] = {0, 0};
  for (int k = 0; k < 8; ++k) {
    EXPECT_NEAR(th[1][k], th[0][k], 1e-3 * th[0][k]) << k;
    for (int q = 0; q < 2 && k < 5; ++q) far[q] += std::pow(std::log(start[q][k] / th[0][k]), 2);
  }
  // Summed over the five (one default may happen to lie nearer).
  EXPECT_LT(far[1], 0.25 * far[0]) << far[0] << " " << far[1];
}

// A run from a control file in a temporary folder.
struct RunFolder {
  QTemporaryDir dir;
  std::string d = dir.path().toStdString() + "/";
  void Catalogue(const std::string& name, int n = 40, unsigned seed = 3) {
    const double th[8] = {1.0, 0.25, 0.01, 1.2, 1.3, 0.0005, 1.8, 0.6};
    EtasSpaceSimulated s = SimulateEtasSpace(th, n / 300.0, 300, 0, 1, 0, 1, seed);
    const double J1 = JulianDayOfDate(2000, 1, 1, 0, 0, 0, 0);
    std::string text = "!time zone:9.00\nyyyy mm dd hh mm ss lat lon dep mag\n";
    for (size_t i = 0; i < s.t.size(); ++i) {
      int Y, M, D, h, mi;
      float sec;
      JulianDayToDate(J1 + s.t[i], Y, M, D, h, mi, sec, 0);
      char line[200];
      std::snprintf(line, sizeof line, "%d %d %d %d %d %.3f %.5f %.5f 10.0 %.2f\n", Y, M, D, h, mi,
                    double(sec), s.y[i], s.x[i], 2.0 + s.m[i]);
      text += line;
    }
    Spit(d + name, text);
  }
};

TEST(EtasSpaceRun, WritesItsFilesIterationByIteration) {
  RunFolder f;
  f.Catalogue("cat.v2.eqt");
  Spit(f.d + "ETAS_in.txt", Control("cat.v2.eqt", "", 5, "3 2 0 1 0 1", 3, "Optimization= 1"));
  {
    QZ_ETASx e;
    e.piecesPerEdge = 50;
    ASSERT_EQ(e.Run(f.d + "ETAS_in.txt"), 1);
    EXPECT_EQ(e.LastEnd(), EtasRunEnd::IterationLimit);
  }
  for (const char* name :
       {"Log.txt", "Rate0_2.xyz", "Rate0_4.xyz", "cat_00_2.eqt", "cat_00_4.eqt", "cat_01.eqt",
        "cat_02.eqt", "Rate_01.xyz", "Rate_02.xyz", "Pmat_02.dat", "Parameters.txt"})
    EXPECT_TRUE(Exists(f.d + name)) << name;
  EXPECT_FALSE(Exists(f.d + "Pmat_01.dat"));
  // Log: opening lines, one iteration ended, the closing line.
  const auto log = Lines(Slurp(f.d + "Log.txt"));
  ASSERT_GT(log.size(), 10u);
  EXPECT_EQ(log[0], "! Log file running Space-Time ETAS");
  EXPECT_EQ(log[1].rfind("Start at ", 0), 0u);
  EXPECT_EQ(log[2].rfind(" Centriod: 0.500000, 0.500000", 0), 0u);
  EXPECT_EQ(log[3].rfind("Data summary: nn=", 0), 0u);
  EXPECT_NE(Slurp(f.d + "Log.txt").find("   Polygen boundary: 4\n"), std::string::npos);
  EXPECT_NE(Slurp(f.d + "Log.txt").find("Ended iteration 1, dS="), std::string::npos);
  EXPECT_NE(Slurp(f.d + "Log.txt").find("iCall="), std::string::npos);
  // The last iteration ended at the limit: the closing line says so.
  EXPECT_EQ(log.back().rfind("Ended at the iteration limit after 2 iterations, not converged. ", 0),
            0u)
      << log.back();
  // Rate grid: the header and NX * NY value lines.
  const auto rate = Lines(Slurp(f.d + "Rate_02.xyz"));
  ASSERT_EQ(rate.size(), 3u + 6u);
  EXPECT_EQ(rate[0], "! ETAS: seismic rate");
  EXPECT_EQ(rate[1], "! mc=2.00");
  EXPECT_EQ(rate[2],
            "<meta>W=0.0000, E=1.0000, S=0.0000, N=1.0000, HD=-100, HU=0, NX=  3, NY=  2, NZ=1, "
            "V1=\"Rt\", V2=\"Rb/mu\", V3=\"log(Rt)\", V4=\"log(Rb/mu)\", ORDER=\"YXZ-, "
            "UNI_GRID\" </meta>");
  double v[4];
  ASSERT_EQ(std::sscanf(rate[3].c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]), 4);
  EXPECT_LE(v[0], v[1]);
  EXPECT_NEAR(v[2], std::log(v[0]), 1e-4);
  // Declustered catalogue.
  const auto cat = Lines(Slurp(f.d + "cat_02.eqt"));
  ASSERT_GT(cat.size(), 9u);
  EXPECT_EQ(cat[0], "!time zone:9.00");
  EXPECT_EQ(cat[3], "!S-T ETAS results");
  EXPECT_EQ(cat[4].rfind("!Iter=2 mu=", 0), 0u);
  EXPECT_EQ(cat[5], "!Omg: Probability being a triggered event of S-T ETAS");
  EXPECT_EQ(cat[6], "yyyy\tmm\tdd\thh\tMM\tss.ss\t+nn.nnnn\t+eee.eeee\tddd.dd\tm.mm\tOmg");
  EXPECT_EQ(cat[7], "");
  int Y, M, D, h, mi;
  double sec, lat, lon, dep, mag, omg;
  EXPECT_EQ(std::sscanf(cat[8].c_str(), "%d %d %d %d %d %lf %lf %lf %lf %lf Omg=%lf", &Y, &M, &D,
                        &h, &mi, &sec, &lat, &lon, &dep, &mag, &omg),
            11);
  EXPECT_EQ(Y, 2000);
  EXPECT_GE(omg, 0.0);
  EXPECT_LE(omg, 1.0);
  // Parameter table: header and one row per fit.
  const auto par = Lines(Slurp(f.d + "Parameters.txt"));
  ASSERT_EQ(par.size(), 3u);
  EXPECT_EQ(par[0], "Iter mu A(events/day) c(day) alfa(1/M) p d(deg^2 q gamma(1/M) AIC");
  EXPECT_EQ(par[1].rfind("1 ", 0), 0u);
  EXPECT_EQ(par[2].rfind("2 ", 0), 0u);
  // Triggering matrix: two counts then (i, j, rho) records with j < i.
  const std::string pm = Slurp(f.d + "Pmat_02.dat");
  ASSERT_GE(pm.size(), 8u);
  ASSERT_EQ((pm.size() - 8) % 16, 0u);
  int32_t head[2];
  std::memcpy(head, pm.data(), 8);
  EXPECT_EQ(head[0], 0);
  EXPECT_GT(head[1], 10);
  std::vector<double> rowSum(size_t(head[1]), 0.0);
  int lastI = -1;
  for (size_t o = 8; o < pm.size(); o += 16) {
    int32_t ij[2];
    double rho;
    std::memcpy(ij, pm.data() + o, 8);
    std::memcpy(&rho, pm.data() + o + 8, 8);
    ASSERT_LT(ij[1], ij[0]);
    ASSERT_GE(ij[0], lastI);
    lastI = ij[0];
    ASSERT_GT(rho, 1e-20);
    rowSum[size_t(ij[0])] += rho;
  }
  for (double r : rowSum) EXPECT_LE(r, 1.0 + 1e-9);

  // A second run with no iterations: only iteration 0 outputs, its last line
  // says 1, the parameter table keeps its one header.
  RunFolder g;
  g.Catalogue("Etas.eqt");
  Spit(g.d + "ETAS_in.txt", Control("Etas.eqt", "", 5, "3 2 0 1 0 1", 1, "Optimization= 0"));
  QZ_ETASx e2;
  ASSERT_EQ(e2.Run(g.d + "ETAS_in.txt"), 1);
  EXPECT_TRUE(Exists(g.d + "Etas_00_4.eqt"));
  EXPECT_FALSE(Exists(g.d + "Etas_01.eqt"));
  EXPECT_EQ(Lines(Slurp(g.d + "Log.txt"))
                .back()
                .rfind("Ended at the iteration limit after 0 iterations, not converged.", 0),
            0u);
}

TEST(EtasSpaceRun, OnlyAFitConvergesAndFailuresAreReported) {
  RunFolder f;
  f.Catalogue("Etas.eqt");
  // Values exact in single precision under option 0: nothing is fitted, so
  // dS = 0 says nothing and every iteration runs, each with its files.
  Spit(f.d + "ETAS_in.txt", Control("Etas.eqt", "", 5, "3 2 0 1 0 1", 4, "Optimization= 0",
                                    "0.5 0.5 0.5 1.5 1.5 0.5 1.5 1.0"));
  for (int round = 0; round < 2; ++round) {
    QZ_ETASx e;
    e.piecesPerEdge = 50;
    ASSERT_EQ(e.Run(f.d + "ETAS_in.txt"), 1);
    EXPECT_EQ(e.LastEnd(), EtasRunEnd::IterationLimit);
  }
  for (const char* name :
       {"Rate_01.xyz", "Rate_02.xyz", "Rate_03.xyz", "Etas_03.eqt", "Pmat_03.dat"})
    EXPECT_TRUE(Exists(f.d + name)) << name;
  EXPECT_FALSE(Exists(f.d + "Pmat_01.dat"));
  {
    const std::string log = Slurp(f.d + "Log.txt");
    EXPECT_NE(log.find("Ended iteration 2, dS=0.000000"), std::string::npos);
    EXPECT_NE(log.find("\nIteration limit at iteration 3, dS="), std::string::npos);
    EXPECT_EQ(Lines(log).back().rfind(
                  "Ended at the iteration limit after 3 iterations, not converged. ", 0),
              0u);
  }
  const auto par = Lines(Slurp(f.d + "Parameters.txt"));
  ASSERT_EQ(par.size(), 7u);  // one header for two runs of three rows
  // The AIC is that of the parameters, not a placeholder.
  double vals[10];
  ASSERT_EQ(
      std::sscanf(par[1].c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &vals[0], &vals[1],
                  &vals[2], &vals[3], &vals[4], &vals[5], &vals[6], &vals[7], &vals[8], &vals[9]),
      10);
  EXPECT_NE(vals[9], 16.0);
  EXPECT_DOUBLE_EQ(vals[2], 0.5);

  // A fit that cannot move (every damping 0: no gradient) leaves the exact
  // values as they were: dS = 0 ends the run after that iteration with its
  // triggering matrix, and the log names the ending.
  RunFolder g;
  g.Catalogue("Etas.eqt");
  Spit(g.d + "ETAS_in.txt", Control("Etas.eqt", "", 5, "3 2 0 1 0 1", 11, "Optimization= 1",
                                    "0.5 0.5 0.5 1.5 1.5 0.5 1.5 1.0", "0 0 0 0 0 0 0 0"));
  {
    QZ_ETASx e;
    e.piecesPerEdge = 50;
    ASSERT_EQ(e.Run(g.d + "ETAS_in.txt"), 1);
    EXPECT_EQ(e.LastEnd(), EtasRunEnd::Converged);
    EXPECT_STREQ(EtasRunEndText(e.LastEnd()), "Converged");
  }
  EXPECT_TRUE(Exists(g.d + "Pmat_01.dat"));
  EXPECT_FALSE(Exists(g.d + "Rate_02.xyz"));
  EXPECT_NE(Slurp(g.d + "Log.txt").find("\nConverged at iteration 1, dS="), std::string::npos);

  // A Powell fit that meets values beyond 1e9 fails: the run says so.
  Spit(f.d + "ETAS_in.txt", Control("Etas.eqt", "", 5, "3 2 0 1 0 1", 5, "Optimization= 3",
                                    "1e12 0.5 0.5 1.5 1.5 0.5 1.5 1.0"));
  QZ_ETASx e;
  e.piecesPerEdge = 5;  // a sweep of line searches on huge values: keep it cheap
  ASSERT_EQ(e.Run(f.d + "ETAS_in.txt"), 1);
  EXPECT_EQ(e.LastEnd(), EtasRunEnd::FitFailed);
  const std::string log = Slurp(f.d + "Log.txt");
  EXPECT_NE(log.find("Divered at 1 iterations"), std::string::npos);
  EXPECT_NE(log.find("Ended with a failed fit at iteration 1."), std::string::npos);

  // Input that cannot be read: 0, with the log's opening lines.
  platform::LogRecorder quiet;
  Spit(f.d + "bad.txt", Control("missing.eqt"));
  QZ_ETASx b;
  EXPECT_EQ(b.Run(f.d + "bad.txt"), 0);
  EXPECT_EQ(b.LastEnd(), EtasRunEnd::InputFailed);
  EXPECT_EQ(Lines(Slurp(f.d + "Log.txt"))[0], "! Log file running Space-Time ETAS");
  QZ_ETASx c;
  EXPECT_EQ(c.Run("/nonexistent-folder/ETAS_in.txt"), 0);
  // A catalogue with no event above the threshold is refused, not run.
  Spit(f.d + "empty.eqt", "!time zone:0\n2000 01 02 00 00 00.0 0.5 0.5 10.0 1.0\n");
  Spit(f.d + "none.txt", Control("empty.eqt"));
  QZ_ETASx z;
  EXPECT_EQ(z.Run(f.d + "none.txt"), 0);
  EXPECT_NE(z.LastError().find("has no event"), std::string::npos);
  EXPECT_NE(Slurp(f.d + "Log.txt").find("has no event"), std::string::npos);
}

// Option 0 keeps the parameters, and the run goes through all its
// iterations, each with its passes and files, whether or not the start values
// are exact in single precision; the table repeats the start values.
TEST(EtasSpaceRun, OptionZeroRunsEveryIteration) {
  RunFolder f;
  f.Catalogue("Etas.eqt");
  Spit(f.d + "ETAS_in.txt", Control("Etas.eqt", "", 5, "3 2 0 1 0 1", 4, "Optimization= 0"));
  QZ_ETASx e;
  e.piecesPerEdge = 50;
  ASSERT_EQ(e.Run(f.d + "ETAS_in.txt"), 1);
  EXPECT_EQ(e.LastEnd(), EtasRunEnd::IterationLimit);
  for (const char* name : {"Rate_01.xyz", "Rate_02.xyz", "Rate_03.xyz", "Etas_01.eqt",
                           "Etas_02.eqt", "Etas_03.eqt", "Pmat_03.dat"})
    EXPECT_TRUE(Exists(f.d + name)) << name;
  EXPECT_FALSE(Exists(f.d + "Pmat_01.dat"));
  EXPECT_FALSE(Exists(f.d + "Rate_04.xyz"));
  const std::string log = Slurp(f.d + "Log.txt");
  EXPECT_NE(log.find("Ended iteration 2, dS="), std::string::npos);
  EXPECT_EQ(Lines(log).back().rfind(
                "Ended at the iteration limit after 3 iterations, not converged. ", 0),
            0u);
  const auto par = Lines(Slurp(f.d + "Parameters.txt"));
  ASSERT_EQ(par.size(), 4u);
  const double start[8] = {0.5, 0.2, 0.02, 1.5, 1.1, 0.001, 1.5, 1.0};
  for (int row = 1; row <= 3; ++row) {
    std::istringstream in(par[size_t(row)]);
    int iter = 0;
    in >> iter;
    EXPECT_EQ(iter, row);
    for (int k = 0; k < 8; ++k) {
      double v = 0;
      in >> v;
      EXPECT_NEAR(v, start[k], 1e-8) << row << " " << k;
    }
  }
}

// A run seeds its first fit from the temporal fit only when the control file
// holds the default start values and the engine is left at
// TemporalWhenDefault; typed start values are fitted from as they stand.
TEST(EtasSpaceRun, TemporalStartValuesOnlyReplaceTheDefaults) {
  struct Case {
    const char* params;
    QZ_ETASx::StartValues start;
    bool seeded;
  };
  const Case cases[] = {
      {"0.5 0.2 0.02 1.5 1.1 0.001 1.5 1.0", QZ_ETASx::StartValues::TemporalWhenDefault, true},
      {"0.5 0.3 0.02 1.5 1.1 0.001 1.5 1.0", QZ_ETASx::StartValues::TemporalWhenDefault, false},
      {"0.5 0.2 0.02 1.5 1.1 0.001 1.5 1.0", QZ_ETASx::StartValues::AsGiven, false},
  };
  for (const Case& c : cases) {
    RunFolder f;
    f.Catalogue("Etas.eqt", 400);
    Spit(f.d + "ETAS_in.txt",
         Control("Etas.eqt", "", 5, "3 2 0 1 0 1", 2, "Optimization= 1 [..]", c.params));
    QZ_ETASx e;
    e.piecesPerEdge = 50;
    e.startValues = c.start;
    ASSERT_EQ(e.Run(f.d + "ETAS_in.txt"), 1);
    const std::string log = Slurp(f.d + "Log.txt");
    EXPECT_EQ(log.find("Temporal start values from") != std::string::npos, c.seeded)
        << c.params << "\n"
        << log;
    EXPECT_NE(e.LastEnd(), EtasRunEnd::FitFailed) << c.params;
  }
}

// A watched run reports its iteration and fit in the progress text, and a
// Stop ends it within a second, inside a fit or before the first pass; the
// files of the finished iterations stay and the log names the ending.
TEST(EtasSpaceRun, StopEndsTheRunAndTheLogSaysSo) {
  RunFolder f;
  f.Catalogue("Etas.eqt");
  Spit(f.d + "ETAS_in.txt", Control("Etas.eqt", "", 5, "3 2 0 1 0 1", 200, "Optimization= 1"));
  {
    platform::JobControl control;
    control.RequestStop();
    QZ_ETASx e;
    e.control = &control;
    ASSERT_EQ(e.Run(f.d + "ETAS_in.txt"), 1);
    EXPECT_EQ(e.LastEnd(), EtasRunEnd::Stopped);
    EXPECT_STREQ(EtasRunEndText(e.LastEnd()), "Stopped by the user");
    EXPECT_FALSE(Exists(f.d + "Rate0_2.xyz"));
    EXPECT_EQ(Lines(Slurp(f.d + "Log.txt")).back().rfind("Stopped by the user in iteration 1.", 0),
              0u);
  }
  platform::JobControl control;
  QZ_ETASx e;
  e.control = &control;
  int started = -1;
  std::thread run([&] { started = e.Run(f.d + "ETAS_in.txt"); });
  // Wait for the second iteration's fit, then stop.
  const auto t0 = std::chrono::steady_clock::now();
  while (control.Text().find("iteration 2 of 199, fit") == std::string::npos &&
         std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(control.Done(), 1);  // one iteration finished
  EXPECT_EQ(control.Total(), 199);
  const auto asked = std::chrono::steady_clock::now();
  control.RequestStop();
  run.join();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
  EXPECT_LT(ms, 1000.0);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(e.LastEnd(), EtasRunEnd::Stopped);
  EXPECT_TRUE(Exists(f.d + "Rate_01.xyz"));
  EXPECT_FALSE(Exists(f.d + "Rate_02.xyz"));
  EXPECT_EQ(Lines(Slurp(f.d + "Log.txt")).back().rfind("Stopped by the user in iteration 2.", 0),
            0u);
}

TEST(EtasSpaceInput, TargetsWindowAndProjection) {
  RunFolder f;
  // Events: on the polygon edge, at the model start, at the model end, outside.
  Spit(f.d + "c.txt",
       "1 1.0 0.5 3.0 10.0 5 2000 1 11\n"
       "2 0.5 0.5 3.0 20.0 5 2000 1 21\n"
       "3 0.5 0.5 3.0 30.0 5 2000 1 31\n"
       "4 1.5 0.5 3.0 35.0 5 2000 2 5\n"
       "5 0.5 0.5 3.0 40.0 5 2000 2 10\n");
  std::string ctl =
      "file=\"c.txt\"\n2000/01/01 00:00:00\n2000/01/21 00:00:00\n2000/02/05 "
      "00:00:00\n2.0\n100\n4\n0 0\n1 0\n1 1\n0 1\n3 2 0 1 0 1\n"
      "0.5 0.2 0.02 1.5 1.0 0.001 1.5 1.0\n1 1 1 1 1 1 1 1\n5 0.05\n3\n";
  Spit(f.d + "in.txt", ctl);
  QZ_ETASx e;
  int np = 0;
  double hmin = 0;
  ASSERT_EQ(e.ReadInput(f.d + "in.txt", np, hmin), 1);
  EXPECT_EQ(np, 5);
  ASSERT_EQ(e.t.size(), 4u);  // the one after the model end stops the reading
  EXPECT_EQ(e.target, (std::vector<int32_t>{0, 1, 1, 0}));
  EXPECT_EQ(e.nc, 2);
  EXPECT_EQ(e.iend2, 4);
  EXPECT_DOUBLE_EQ(e.Tstart, 20.0);
  EXPECT_DOUBLE_EQ(e.Tend, 35.0);
  EXPECT_DOUBLE_EQ(e.theta[4], 1.01);  // p near 1 moved off it
  EXPECT_NEAR(e.lon0, 0.5, 1e-12);
  const double cs = std::cos(0.5 * M_PI / 180);
  EXPECT_NEAR(e.x[3], 0.5 + 1.0 * cs, 1e-6);
  EXPECT_NEAR(e.polyX[1], 0.5 + 0.5 * cs, 1e-12);
  EXPECT_DOUBLE_EQ(e.m[0], 1.0);
  // Edge and window end are inside: the on-edge event at x = 1 projects inside
  // the projected polygon as well.
  Spit(f.d + "c.txt",
       "1 1.0 0.5 3.0 21.0 5 2000 1 22\n"
       "2 0.5 0.5 3.0 35.0 5 2000 2 5\n");
  ASSERT_EQ(e.ReadInput(f.d + "in.txt", np, hmin), 1);
  EXPECT_EQ(e.target, (std::vector<int32_t>{1, 1}));
  // A clockwise polygon is taken counterclockwise.
  ctl.replace(ctl.find("0 0\n1 0\n1 1\n0 1"), 15, "0 0\n0 1\n1 1\n1 0");
  Spit(f.d + "in.txt", ctl);
  ASSERT_EQ(e.ReadInput(f.d + "in.txt", np, hmin), 1);
  struct G {
    double h;
  } g{0.05};
  auto F = [](double R, const void* d) {
    const double hh = static_cast<const G*>(d)->h;
    return (1 - std::exp(-R * R / (2 * hh * hh))) / (2 * M_PI);
  };
  EXPECT_NEAR(e.PolygonIntegral(F, &g, 0.5, 0.5), 1.0, 1e-6);
}

}  // namespace

// Every vector loop returns with the upper halves of the vector registers
// clean, in both gradient modes and on lengths that leave partial vectors:
// dirty ones slow every later SSE instruction of the thread.
TEST(EtasSpaceModel, VectorLoopsLeaveTheUpperVectorStateClean) {
  if (!EtasSpaceLanesAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  if (!lv_test::UpperStateReadable()) GTEST_SKIP() << "no XINUSE on this processor";
  const int n = 37, K = 16;
  std::vector<double> t(n), x(n), y(n), m(n), coef(n), invD(n), S(K), w(K), z(2 * K), e(K);
  std::vector<double> state(2 * K), out(4 * n);
  for (int j = 0; j < n; ++j) {
    t[j] = 0.5 * j, x[j] = std::sin(j), y[j] = std::cos(1.3 * j), m[j] = 0.1 * (j % 7);
    coef[j] = 0.01 * (1 + j % 3), invD[j] = 1.0 / (0.5 + 0.1 * j);
  }
  for (int k = 0; k < K; ++k) S[k] = 0.1 * (k + 1), w[k] = 1.0 / (k + 1);
  const double px[] = {-5, 5, 5, -5}, py[] = {-5, -5, 5, 5};
  EtasPairData d{t.data(), x.data(), y.data(), m.data(), coef.data(), invD.data()};
  auto clean = [](const char* what, auto&& call) {
    lv_test::ClearUpperState();
    call();
    EXPECT_FALSE(lv_test::UpperStateDirty()) << what;
  };
  for (bool grad : {false, true}) {
    for (bool kernel2 : {false, true}) {
      double s7[7];
      clean("pair sums", [&] { EtasPairSumsLanes(d, n - 1, 0.01, 1.1, 1.5, kernel2, grad, s7); });
    }
    double s4[4];
    clean("temporal sums", [&] {
      EtasTemporalSumsLanes(t.data(), m.data(), coef.data(), n - 1, 0.01, 1.1, grad, s4);
    });
    // A chunk's end reads the next chunk's first time: the chunk ends before n.
    clean("chunk end", [&] {
      EtasExpSumChunkEnd(t.data(), m.data(), coef.data(), 3, n - 1, S.data(), K, grad, z.data(),
                         e.data());
    });
    clean("chunk", [&] {
      EtasExpSumChunk(t.data(), m.data(), coef.data(), 3, n, n, S.data(), w.data(), w.data(),
                      w.data(), K, grad, state.data(), out.data());
    });
  }
  EtasQuadScratch* scratch = EtasQuadScratchNew();
  double q4[4];
  for (int kind : {0, 1})
    clean("polygon", [&] {
      EtasPolygonLanes(px, py, 4, 9, 0.3, -0.2, kind, 1.0, 0.7, 1.5, 0.4, 0.5, kind ? 4 : 1, q4,
                       scratch);
    });
  EtasQuadScratchFree(scratch);
  clean("background sum",
        [&] { EtasGaussSumLanes(x.data(), y.data(), coef.data(), invD.data(), n, 0.1, 0.2); });
  std::vector<double> in(n), res(n);
  for (int which : {0, 1, 2}) {
    for (int j = 0; j < n; ++j)
      in[j] = which == 0 ? -0.3 * j : which == 1 ? 0.2 * j : -1 + 0.05 * j;
    clean("elementary", [&] { EtasLanesElementary(which, in.data(), res.data(), n); });
  }
}
