// River systems: river files (plain degrees or offsets in a projection,
// the fault line, reversal to run from the upper end), project lists, the
// option rows, the D-axis from a river-fault crossing and the fractal
// length of a river (a straight line and a Koch curve).
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <array>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/MultiVar.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapRiverSys.h"
#include "maplayers/GmapStr.h"
#include "numerics/Imsl.h"
#include "platform/MessageRecorder.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Runs a program from its argument list; its exit code, or -1.
int RiverRunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct RiverDir {
  QTemporaryDir dir;
  std::string Path(const std::string& n) const { return dir.path().toStdString() + "/" + n; }
  std::string Write(const std::string& n, const std::string& text) const {
    std::ofstream(Path(n), std::ios::binary) << text;
    return Path(n);
  }
};

std::string RiverText(const std::vector<std::array<double, 3>>& pts, const std::string& head = "") {
  std::string t = "# river\n" + head + "X_COORD Y_COORD Z\n";
  char buf[128];
  for (const auto& p : pts) {
    std::snprintf(buf, sizeof buf, "%.8f %.8f %.3f\n", p[0], p[1], p[2]);
    t += buf;
  }
  return t;
}

// A Koch curve of the given depth from (x0, y0) to (x1, y1).
void Koch(double x0, double y0, double x1, double y1, int depth,
          std::vector<std::array<double, 3>>& out) {
  if (depth == 0) {
    out.push_back({x1, y1, 0});
    return;
  }
  const double dx = (x1 - x0) / 3, dy = (y1 - y0) / 3;
  const double ax = x0 + dx, ay = y0 + dy, bx = x0 + 2 * dx, by = y0 + 2 * dy;
  const double c = std::cos(M_PI / 3), s = std::sin(M_PI / 3);
  const double px = ax + dx * c - dy * s, py = ay + dx * s + dy * c;
  Koch(x0, y0, ax, ay, depth - 1, out);
  Koch(ax, ay, px, py, depth - 1, out);
  Koch(px, py, bx, by, depth - 1, out);
  Koch(bx, by, x1, y1, depth - 1, out);
}

}  // namespace

// Reversal to run downhill, the D-axis of a file without a fault line, the
// box rounded outward to 1/32 degree, one river kept for a file read twice.
TEST(GmapRiverSys, RiverFilesAxesAndBox) {
  RiverDir d;
  const std::string up = d.Write(
      "creek.txt", RiverText({{139.51, 35.1, 10}, {139.515, 35.2, 20}, {139.52, 35.3, 30}}));
  QZ_GmapRiverSys layer(up);
  ASSERT_EQ(layer.ReadFile(), 1) << layer.LastError();
  const QZ_River& r = *layer.Rivers().at("creek.txt");
  ASSERT_EQ(r.points.size(), 3u);
  EXPECT_EQ(r.points[0].z, 30);  // reversed: the upper end first
  EXPECT_EQ(r.axisOrigin.x, 139.515);
  EXPECT_EQ(r.axisEnd.x, 139.51);
  EXPECT_EQ(r.W, 0);
  EXPECT_FLOAT_EQ(layer.header.west, 139.5f);
  EXPECT_FLOAT_EQ(layer.header.east, 139.53125f);
  EXPECT_EQ(layer.AddRiverFile(up), 1);
  EXPECT_EQ(layer.GetObjectCount(), 1);
  EXPECT_EQ(layer.GetObjectAt(0)->GetText(), "creek.txt");
  EXPECT_EQ(layer.GetOptionRowCount(), 25);
  EXPECT_EQ(layer.header.rows[10].kind, "00: creek.txt\n");
  EXPECT_EQ(layer.header.rows[12].value, 139.515);
  // Flat ends keep their order.
  QZ_GmapRiverSys flat(d.Write("flat.txt", RiverText({{139, 35, 5}, {139.1, 35, 5}})));
  ASSERT_EQ(flat.ReadFile(), 1);
  EXPECT_EQ(flat.Rivers().at("flat.txt")->points[0].x, 139);
  // Refused files.
  QZ_GmapRiverSys none(d.Write("none.txt", "no header\n1 2 3\n"));
  EXPECT_EQ(none.ReadFile(), 0);
  EXPECT_NE(none.LastError().find("X_COORD"), std::string::npos);
  QZ_GmapRiverSys empty(d.Write("empty.txt", RiverText({})));
  EXPECT_EQ(empty.ReadFile(), 0);
}

// A coordinate line puts offsets in its projection; fault lines default
// their axis keys to the centre read so far.
TEST(GmapRiverSys, CoordinateAndFaultLines) {
  RiverDir d;
  const std::string path = d.Write(
      "utm.txt", RiverText({{0, 0, 100}, {-500, 300, 50}},
                           "<fault width=200 shift=10 placement_h=3 placement_v=4 p0_lo=140.001>\n"
                           "<coord proj=utm zone=54 pC_lo=140.0 pC_la=35.0>\n"
                           "<fault width=100 p0_la=35.002>\n"));
  QZ_GmapRiverSys layer(path);
  ASSERT_EQ(layer.ReadFile(), 1) << layer.LastError();
  const QZ_River& r = *layer.Rivers().at("utm.txt");
  EXPECT_NEAR(r.points[0].x, 140.0, 1e-5);
  EXPECT_NEAR(r.points[0].y, 35.0, 1e-5);
  EXPECT_EQ(r.points[0].z, 100);
  EXPECT_LT(r.points[1].x, 140.0);
  EXPECT_EQ(r.W, 100);
  EXPECT_EQ(r.d0, 0);
  EXPECT_FLOAT_EQ(float(r.axisOrigin.x), 140.0f);
  EXPECT_FLOAT_EQ(float(r.axisOrigin.y), 35.002f);

  QZ_GmapRiverSys early(d.Write(
      "early.txt", RiverText({{1, 1, 1}, {2, 2, 0}}, "<fault width=5>\n<coord pC_lo=140>\n")));
  ASSERT_EQ(early.ReadFile(), 1);
  EXPECT_EQ(early.Rivers().at("early.txt")->axisOrigin.x, 0);
}

// A project lists its rivers by type="RIVER" lines; it is known by its
// extension, not by an "xml" in a folder name; its result is the number
// of rivers read.
TEST(GmapRiverSys, ProjectFiles) {
  RiverDir d;
  d.Write("a.txt", RiverText({{139, 35, 10}, {139.1, 35.1, 0}}));
  d.Write("b.txt", RiverText({{139.2, 35, 10}, {139.3, 35.1, 0}}));
  const std::string project = d.Write(
      "rivers.xml",
      "<project>\n<map file=\"a.txt\" type=\"RIVER\"/>\n<map file=\"b.txt\" type=\"RIVER\"/>\n"
      "<map file=\"missing.txt\" type=\"RIVER\"/>\n<map file=\"c.txt\" type=\"WELL\"/>\n");
  QZ_GmapRiverSys layer(project);
  EXPECT_EQ(layer.ReadFile(), 2) << layer.LastError();
  EXPECT_EQ(layer.header.rows[10].kind, "00: a.txt\n01: b.txt\n");
  EXPECT_EQ(layer.header.rows[10].value, 1);
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(d.Path("xml_data"))));
  const std::string inFolder = d.Write("xml_data/c.txt", RiverText({{139, 35, 1}, {139, 35.1, 0}}));
  QZ_GmapRiverSys plain(inFolder);
  EXPECT_EQ(plain.ReadFile(), 1);
}

// Option hooks: the smoothing choice relabels row 17 and resets it; the
// stream choice copies the river's axis into the rows.
TEST(GmapRiverSys, OptionHooks) {
  RiverDir d;
  QZ_GmapRiverSys layer(
      d.Write("a.txt", RiverText({{139, 35, 10}, {139.1, 35.1, 5}, {139.2, 35.2, 0}})));
  ASSERT_EQ(layer.ReadFile(), 1);
  layer.header.rows[21].value = 1;
  layer.header.rows[17].value = 9;
  EXPECT_EQ(layer.OnOptionChanged(21), kQZ_RebuildSheet);
  EXPECT_EQ(layer.header.rows[17].label, "nW, nNum");
  EXPECT_EQ(layer.header.rows[17].value, 5);
  layer.header.rows[22].value = 2;
  EXPECT_EQ(layer.OnOptionChanged(22), kQZ_RebuildSheet);
  EXPECT_EQ(layer.header.rows[22].hint, "Show BIC as a function of W, fault zone width");
  EXPECT_EQ(layer.header.rows[17].label, "nW, nNum");
  layer.header.rows[12].value = 0;
  EXPECT_EQ(layer.OnOptionChanged(10), kQZ_RebuildSheet);
  EXPECT_EQ(layer.header.rows[12].value, 139.1);
  EXPECT_EQ(layer.OnOptionChanged(11), 0);  // no fault
}

// The D-axis from the crossing with a fault trace: origin at the crossing,
// end normal to the fault towards the river's lower end.
TEST(GmapRiverSys, DAxisFromTheFault) {
  RiverDir d;
  QZ_GmapRiverSys layer(d.Write("a.txt", RiverText({{139.5, 35.8, 100}, {139.5, 35.2, 0}})));
  ASSERT_EQ(layer.ReadFile(), 1);
  QZ_GmapStr fault(d.Write("f.str", "t\ndeg\n1,139.0,35.5,0\n1,140.0,35.6,0\n0,0,0,0\n"), "f");
  ASSERT_EQ(fault.ReadFile(), 1);
  layer.AddFault("f.str", &fault);
  layer.InitOptions();
  EXPECT_EQ(layer.RunOption(nullptr, 5, nullptr), kQZ_RebuildSheet | kQZ_RedrawView);
  const QZ_River& r = *layer.Rivers().at("a.txt");
  EXPECT_NEAR(r.axisOrigin.x, 139.5, 1e-9);
  EXPECT_NEAR(r.axisOrigin.y, 35.55, 1e-9);
  // Normal to (1, 0.1), pointing south: along (0.1, -1)/|.|.
  const double len = 0.25, nx = 0.1 / std::hypot(0.1, 1), ny = -1 / std::hypot(0.1, 1);
  EXPECT_NEAR(r.axisEnd.x, 139.5 + len * nx, 1e-6);
  EXPECT_NEAR(r.axisEnd.y, 35.55 + len * ny, 1e-6);
  EXPECT_EQ(layer.header.rows[12].value2, r.axisOrigin.y);
}

// Fractal length: a straight river gives dimension 1 and about L/r steps;
// a Koch curve gives log 4 / log 3.
TEST(GmapRiverSys, FractalLength) {
  RiverDir d;
  QZ_GeoProj proj(139.5, 35.5);  // 100 000 units per degree
  proj.SetRegion(139, 140, 35, 36, 0, 0);
  std::vector<std::array<double, 3>> line;
  for (int i = 0; i <= 1000; ++i) line.push_back({139.5 + i * 1e-5, 35.5, 1000.0 - i});
  QZ_GmapRiverSys straight(d.Write("line.txt", RiverText(line)));
  ASSERT_EQ(straight.ReadFile(), 1);
  QZ_MultiVarObj t;
  ASSERT_EQ(straight.RunOption(&proj, 20, &t), 1);
  ASSERT_GT(t.dataRowCount, 10);
  double** c = t.GetColumns();
  EXPECT_NEAR(c[1][10], 1000 / c[0][10], 1000 / c[0][10] * 0.15 + 1);
  EXPECT_LE(c[0][t.dataRowCount - 1], 1000 * 1.2);
  EXPECT_NE(t.header[0].find("Fractal dimension = 1.0"), std::string::npos) << t.header[0];

  std::vector<std::array<double, 3>> koch{{139.2, 35.5, 0}};
  Koch(139.2, 35.5, 139.8, 35.5, 7, koch);
  for (std::size_t i = 0; i < koch.size(); ++i) koch[i][2] = double(koch.size() - i);
  QZ_GmapRiverSys curve(d.Write("koch.txt", RiverText(koch)));
  ASSERT_EQ(curve.ReadFile(), 1);
  QZ_MultiVarObj k;
  ASSERT_EQ(curve.FractalLength(&proj, &k), 1);
  // The fit over the rulers between the curve's finest segment and a
  // tenth of its span, where the curve is self-similar.
  std::vector<double> lr, lc;
  for (int i = 0; i < k.dataRowCount; ++i) {
    const double r = k.GetColumns()[0][i];
    if (r > 60000 * std::pow(3.0, -7) * 2 && r < 6000) {
      lr.push_back(std::log(r));
      lc.push_back(std::log(k.GetColumns()[1][i]));
    }
  }
  ASSERT_GT(lr.size(), 5u);
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < lr.size(); ++i) mx += lr[i], my += lc[i];
  mx /= double(lr.size()), my /= double(lr.size());
  double sxy = 0, sxx = 0;
  for (std::size_t i = 0; i < lr.size(); ++i)
    sxy += (lr[i] - mx) * (lc[i] - my), sxx += (lr[i] - mx) * (lr[i] - mx);
  EXPECT_NEAR(-sxy / sxx, std::log(4.0) / std::log(3.0), 0.02);
  EXPECT_EQ(curve.RunOption(&proj, 99, &k), 0);
}

// Least-squares splines: a cubic is reproduced exactly by cubic splines;
// the error sum reported is the sum of the squared residuals; fits with
// fewer points than coefficients are refused.
TEST(RiverSpline, LeastSquaresFits) {
  std::vector<double> x, y, noisy;
  for (int i = 0; i < 60; ++i) {
    const double t = i * 0.1;
    x.push_back(t);
    y.push_back(1 - 2 * t + 0.5 * t * t * t);
    noisy.push_back(std::sin(t) + 0.1 * std::cos(37.0 * t));
  }
  for (bool knots : {false, true}) {
    double sse = -1;
    Imsl_d_spline* s = imsl_d_spline_least_squares(60, x.data(), y.data(), 8, 4, knots, &sse);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(sse, 0, 1e-12);
    EXPECT_NEAR(imsl_d_spline_value(2.55, s), 1 - 2 * 2.55 + 0.5 * std::pow(2.55, 3), 1e-9);
    imsl_d_spline_free(s);
    s = imsl_d_spline_least_squares(60, x.data(), noisy.data(), 7, 4, knots, &sse);
    ASSERT_NE(s, nullptr);
    double sum = 0;
    for (int i = 0; i < 60; ++i)
      sum += std::pow(noisy[std::size_t(i)] - imsl_d_spline_value(x[std::size_t(i)], s), 2);
    EXPECT_NEAR(sse, sum, 1e-9 * (1 + sum));
    EXPECT_GT(sse, 0.1);
    imsl_d_spline_free(s);
  }
  EXPECT_EQ(imsl_d_spline_least_squares(5, x.data(), y.data(), 8, 4, false, nullptr), nullptr);
  EXPECT_EQ(imsl_d_spline_least_squares(60, x.data(), y.data(), 3, 4, false, nullptr), nullptr);
}

// The fits against SciPy's make_lsq_spline on the same knots: a profile
// R(D) unevenly sampled, with a step across a zone, for several spline sizes
// and orders, uniform knots and knots at quantiles of D; the same error sums
// and the same spline values.
TEST(RiverSpline, SameFitsAsSciPy) {
  const int n = 300;
  std::vector<double> x, y;
  for (int i = 0; i < n; ++i) {
    const double D = -5000 + 10000 * std::pow(double(i) / (n - 1), 1.3);
    x.push_back(D);
    y.push_back(30 * std::cos(2 * M_PI * D / 20000) + 120 * std::clamp((D + 100) / 200, 0.0, 1.0) +
                3 * std::sin(1.7 * i) * std::cos(0.31 * i));
  }
  const struct {
    int coefficients, order;
    bool knots;
  } cases[] = {{5, 4, false}, {12, 4, false}, {10, 3, false}, {7, 2, false},
               {10, 4, true}, {20, 4, true},  {9, 3, true}};
  RiverDir d;
  const std::string in = d.Path("profile.txt"), out = d.Path("scipy.txt"),
                    script = d.Path("lsq.py");
  {
    std::ofstream f(in);
    f.precision(17);
    for (int i = 0; i < n; ++i) f << x[std::size_t(i)] << " " << y[std::size_t(i)] << "\n";
  }
  // Uniform breakpoints over [D first, D last], or the interior ones at
  // the quantiles (i (n - 1) / (breaks - 1) by linear interpolation).
  std::ofstream(script) << R"(import sys
try:
    import numpy as np
    from scipy.interpolate import make_lsq_spline
except ImportError:
    sys.exit(77)
d = np.loadtxt(sys.argv[1])
x, y = d[:, 0], d[:, 1]
n = len(x)
lines = []
for arg in sys.argv[3:]:
    c, k, q = (int(v) for v in arg.split(","))
    nb = c - k + 2
    if q:
        pos = np.arange(1, nb - 1) * (n - 1) / (nb - 1)
        inner = np.interp(pos, np.arange(n), x)
    else:
        inner = np.linspace(x[0], x[-1], nb)[1:-1]
    t = np.concatenate([[x[0]] * k, inner, [x[-1]] * k])
    s = make_lsq_spline(x, y, t, k=k - 1)
    r = y - s(x)
    lines.append("%.17g " % np.dot(r, r) + " ".join("%.17g" % v for v in s(x[::37])))
open(sys.argv[2], "w").write("\n".join(lines) + "\n")
)";
  std::vector<std::string> args = {"/usr/bin/python3", script, in, out};
  for (const auto& c : cases)
    args.push_back(std::to_string(c.coefficients) + "," + std::to_string(c.order) + "," +
                   (c.knots ? "1" : "0"));
  int rc = RiverRunProgram(args);
  if (rc == 77 || rc < 0) {
    args[0] = "python3";
    rc = RiverRunProgram(args);
  }
  if (rc == 77 || rc < 0) GTEST_SKIP() << "python3 with SciPy is not installed";
  ASSERT_EQ(rc, 0);
  std::ifstream f(out);
  for (const auto& c : cases) {
    double sse = -1;
    Imsl_d_spline* s =
        imsl_d_spline_least_squares(n, x.data(), y.data(), c.coefficients, c.order, c.knots, &sse);
    ASSERT_NE(s, nullptr) << c.coefficients << " " << c.order;
    double theirs = -1;
    f >> theirs;
    EXPECT_NEAR(sse, theirs, 1e-9 * theirs) << c.coefficients << " " << c.order << " " << c.knots;
    for (int i = 0; i < n; i += 37) {
      double v = 0;
      f >> v;
      EXPECT_NEAR(imsl_d_spline_value(x[std::size_t(i)], s), v, 1e-8 * (1 + std::fabs(v)))
          << c.coefficients << " " << c.order << " " << c.knots << " at " << i;
    }
    imsl_d_spline_free(s);
  }
  EXPECT_TRUE(f);
}

// The error sums of the shared-basis window fits equal those of fitting each
// window alone, for several spline sizes and orders; uneven spacing, windows
// past the end and too few points are refused.
TEST(RiverSpline, WindowFitsShareOneBasis) {
  std::vector<double> x, y;
  for (int i = 0; i < 400; ++i) {
    x.push_back(-37.5 + i * 0.25);
    y.push_back(std::sin(0.05 * i) * 40 + 0.3 * std::cos(1.7 * i) + (i > 210 ? 12 : 0));
  }
  const struct {
    int length, first, count, coefficients, order;
  } cases[] = {{120, 0, 281, 5, 4}, {57, 13, 300, 8, 3}, {200, 150, 51, 12, 4}, {9, 3, 50, 5, 1}};
  for (const auto& c : cases) {
    std::vector<double> sse(std::size_t(c.count), -1);
    ASSERT_TRUE(SplineWindowSse(400, x.data(), y.data(), c.length, c.first, c.count, c.coefficients,
                                c.order, sse.data()))
        << c.length;
    for (int j = 0; j < c.count; j += 7) {
      double one = -1;
      Imsl_d_spline* s =
          imsl_d_spline_least_squares(c.length, x.data() + c.first + j, y.data() + c.first + j,
                                      c.coefficients, c.order, false, &one);
      ASSERT_NE(s, nullptr);
      imsl_d_spline_free(s);
      EXPECT_NEAR(sse[std::size_t(j)], one, 1e-9 * (1 + one)) << c.length << " window " << j;
    }
  }
  std::vector<double> out(10);
  EXPECT_FALSE(SplineWindowSse(400, x.data(), y.data(), 120, 300, 10, 5, 4, out.data()));
  EXPECT_FALSE(SplineWindowSse(400, x.data(), y.data(), 4, 0, 10, 5, 4, out.data()));
  std::vector<double> uneven = x;
  uneven[200] += 0.01;
  EXPECT_FALSE(SplineWindowSse(400, uneven.data(), y.data(), 120, 0, 10, 5, 4, out.data()));
}

namespace {
// A channel along the D-axis (north to south through 139.5 E, 35.5 N, the
// axis 5000 units long), its
// course R(D) = 30 cos(2 pi (D - c0) / 20000) plus an offset that ramps to
// 120 units east across a zone of width 200 centred at c0.
std::string OffsetRiver(const RiverDir& d, const std::string& name, int points, double c0) {
  std::vector<std::array<double, 3>> pts;
  const double step = 10000.0 / (points - 1);
  for (int i = 0; i < points; ++i) {
    const double D = -5000 + i * step;
    const double ramp = std::clamp((D - (c0 - 100)) / 200, 0.0, 1.0);
    const double R = 30 * std::cos(2 * M_PI * (D - c0) / 20000) + 120 * ramp;
    pts.push_back({139.5 + R / 100000, 35.5 - D / 100000, 1000 - D / 10});
  }
  char head[256];
  std::snprintf(head, sizeof head,
                "<fault width=200 shift=%g p0_lo=139.5 p0_la=35.5 pd_lo=139.5 pd_la=35.45>\n", c0);
  return d.Write(name, RiverText(pts, head));
}
}  // namespace

// The displacement of a channel offset by 120 across a 200-wide zone, and
// the zone centre from the BIC scan of its position.
TEST(GmapRiverSys, OffsetAcrossTheFaultZone) {
  RiverDir d;
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(139, 140, 35, 36, 0, 0);
  QZ_GmapRiverSys layer(OffsetRiver(d, "offset.txt", 501, 150));
  ASSERT_EQ(layer.ReadFile(), 1);
  QZ_MultiVarObj t;
  ASSERT_EQ(layer.RunOption(&proj, 11, &t), 1);
  const QZ_River& r = *layer.Rivers().at("offset.txt");
  EXPECT_NEAR(r.H, -120, 5);
  // The elevation falls 1 per 10: rows at D = 20 and 240 beside the zone.
  EXPECT_NEAR(r.V, 22, 0.5);
  EXPECT_FLOAT_EQ(float(layer.header.rows[16].value), r.H);
  EXPECT_EQ(t.columnCount, 11);
  EXPECT_EQ(t.headerCount, 5);
  EXPECT_NE(t.header[3].find("Fault displacement: RL="), std::string::npos) << t.header[3];

  // BIC over the zone position: smallest near the true centre (with a
  // zone wide enough to hold the transition after the resampling spline).
  layer.header.rows[15].value = 400;
  layer.header.rows[17].value = 10;
  layer.header.rows[22].value = 1;
  QZ_MultiVarObj scan;
  ASSERT_EQ(layer.RunOption(&proj, 12, &scan), 1);
  int best = 0;
  for (int i = 1; i < scan.dataRowCount; ++i)
    if (scan.GetColumns()[2][i] < scan.GetColumns()[2][best]) best = i;
  EXPECT_NEAR(scan.GetColumns()[0][best], 150, 30);

  // BIC over the number of pieces, and over the width.
  layer.header.rows[17].value = 5;
  layer.header.rows[22].value = 0;
  QZ_MultiVarObj pieces;
  ASSERT_EQ(layer.RunOption(&proj, 12, &pieces), 1);
  EXPECT_EQ(pieces.GetColumns()[0][0], 5);
  EXPECT_EQ(pieces.columnCount, 5);
  layer.header.rows[22].value = 2;
  QZ_MultiVarObj widths;
  ASSERT_EQ(layer.RunOption(&proj, 12, &widths), 1);
  EXPECT_GT(widths.dataRowCount, 10);
}

// The width-and-centre scan over a coarser channel: the table of BIC by
// centre (rows) and width (columns) has its smallest value near the true
// centre; too short a river is refused with "Insufficient data!".
TEST(GmapRiverSys, WidthAndCentreScan) {
  RiverDir d;
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(139, 140, 35, 36, 0, 0);
  QZ_GmapRiverSys layer(OffsetRiver(d, "coarse.txt", 201, 0));
  ASSERT_EQ(layer.ReadFile(), 1);
  layer.header.rows[22].value = 3;
  QZ_MultiVarObj t;
  ASSERT_EQ(layer.RunOption(&proj, 12, &t), 1);
  ASSERT_GT(t.columnCount, 2);
  int bestRow = 0, bestCol = 1;
  for (int c = 1; c < t.columnCount; ++c)
    for (int r = 0; r < t.dataRowCount; ++r)
      if (t.GetColumns()[c][r] < t.GetColumns()[bestCol][bestRow]) bestRow = r, bestCol = c;
  EXPECT_NEAR(t.GetColumns()[0][bestRow], 0, 150);
  EXPECT_EQ(t.positionValues.size(), std::size_t(t.columnCount - 1));

  platform::MessageRecorder rec;
  QZ_GmapRiverSys tiny(OffsetRiver(d, "tiny.txt", 12, 0));
  ASSERT_EQ(tiny.ReadFile(), 1);
  tiny.header.rows[22].value = 3;
  QZ_MultiVarObj u;
  EXPECT_EQ(tiny.RunOption(&proj, 12, &u), 0);
  EXPECT_TRUE(rec.Saw("Insufficient data!"));
}

// The elevation profile and the moving-window smoothing fill their tables.
TEST(GmapRiverSys, ElevationProfileAndSmoothing) {
  RiverDir d;
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(139, 140, 35, 36, 0, 0);
  QZ_GmapRiverSys layer(OffsetRiver(d, "p.txt", 401, 0));
  ASSERT_EQ(layer.ReadFile(), 1);
  layer.header.rows[24].value = 1;
  QZ_MultiVarObj t;
  ASSERT_EQ(layer.RunOption(&proj, 20, &t), 1);
  EXPECT_EQ(t.columnCount, 6);
  EXPECT_NEAR(t.GetColumns()[2][100], std::atan(0.1) * 57.29577951308232, 1.0);  // 1 in 10
  layer.header.rows[21].value = 1;
  layer.OnOptionChanged(21);
  QZ_MultiVarObj s;
  ASSERT_EQ(layer.RunOption(&proj, 11, &s), 1);
  EXPECT_EQ(s.columnCount, 10);
}
