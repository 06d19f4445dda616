// Cross-check with an independent eikonal solver: the same model, rasterised,
// through scikit-fmm's travel_time (Debian python3-scikit-fmm); skipped when
// python3 or the module is missing.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>

#include "tomo_test_util.h"
#include "tomography/TomoRay.h"

// Traces two checkerboard models, one with QZ_RayGrid and one with QZ_RayWFmig, and compares the
// arrival times with those of a Python solver run as a child process. Each test writes raster,
// source and receivers to a text file, starts the embedded script through RunArgs and reads one
// time per receiver back. The C++ writers and the script share that file layout, so a change on
// one side needs the same change on the other. Results are matched by position alone, so the
// receivers must keep their order from rcv to the output file.
extern char** environ;

namespace {

// Runs a program without a shell, so paths need no quoting, and returns its exit code, or -1 when
// it can't be started, can't be waited for or is ended by a signal. The strings are taken by value
// because argv holds writable pointers into them.
int RunArgs(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Exit code 77 reports a missing module. Speeds arrive with x running fastest, hence reshape(ny,
// nx). The front starts at time 0 on a circle of radius r0 round the source, so r0 / vs is added
// for the way out from the centre: 1 / 2.7 = 0.37 for r0 = 1 and a speed of 2.7. Sampling reads t
// at i + 1 and j + 1, so receivers must lie inside the last row and column.
const char* kScript = R"(import sys
try:
    import numpy as np
    import skfmm
except ImportError:
    sys.exit(77)
src, out = sys.argv[1], sys.argv[2]
with open(src) as f:
    nx, ny, h, x0, y0 = f.readline().split()
    nx, ny, h, x0, y0 = int(nx), int(ny), float(h), float(x0), float(y0)
    speed = np.array([float(v) for v in f.readline().split()]).reshape(ny, nx)
    sx, sy, r0 = [float(v) for v in f.readline().split()]
    recv = [tuple(float(v) for v in l.split()) for l in f if l.strip()]
X, Y = np.meshgrid(x0 + h * np.arange(nx), y0 + h * np.arange(ny))
phi = np.hypot(X - sx, Y - sy) - r0
t = skfmm.travel_time(phi, speed, dx=h, order=2)
vs = speed[int(round((sy - y0) / h)), int(round((sx - x0) / h))]
with open(out, 'w') as f:
    for rx, ry in recv:
        # bilinear sample of the grid time, plus the start circle's time
        fx, fy = (rx - x0) / h, (ry - y0) / h
        i, j = int(fx), int(fy)
        a, b = fx - i, fy - j
        v = (t[j, i] * (1 - a) * (1 - b) + t[j, i + 1] * a * (1 - b) +
             t[j + 1, i] * (1 - a) * b + t[j + 1, i + 1] * a * b)
        f.write('%.6f\n' % (v + r0 / vs))
)";

}  // namespace

TEST(TomoRayGrid, AgreesWithScikitFmmOnACheckerboard) {
  QZ_Mesh2DSeis mesh;
  tomo_test::MakeMesh(mesh, -25, -60, 25, 60, 17, 33, 3.0f);
  mesh.SetCheckerboard(1, 2, 5, 3.0, 0.3);
  std::vector<LObsPoint> src = {{-20, -30, -1}}, rcv;
  for (int k = 0; k < 8; ++k) rcv.push_back({20.0f, -50.0f + 14.0f * float(k), -1});
  LObsData obs;
  obs.SetStations(src, rcv);
  obs.LocateInMesh(mesh);
  QZ_RayGrid grid;
  grid.Init(&mesh, &obs, 10);
  grid.Trace(nullptr, 0, nullptr);

  // Samples lie on both edges of the model: 50 / 0.25 + 1 = 201 in x and 120 / 0.25 + 1 = 481 in
  // y.
  const double h = 0.25, x0 = -25, y0 = -60;
  const int nx = 201, ny = 481;
  const std::string model = tomo_test::TempPath("fmm_model.txt");
  {
    std::ofstream f(model);
    f << nx << " " << ny << " " << h << " " << x0 << " " << y0 << "\n";
    int last = 0;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const float x = float(x0 + h * i), y = float(y0 + h * j);
        // The cell of the previous sample is tried first to save a search. Where no cell is found,
        // last supplies the value, because the script's reshape needs exactly nx * ny numbers.
        const int c = mesh.TriangleContains(x, y, last) ? last : mesh.TriangleAtPoint(x, y);
        if (c >= 0) last = c;
        f << mesh.cellValues->V[std::size_t(c >= 0 ? c : last)] << " ";
      }
    f << "\n" << src[0].x << " " << src[0].y << " 1.0\n";
    for (const LObsPoint& r : rcv) f << r.x << " " << r.y << "\n";
  }
  const std::string script = tomo_test::WriteText("fmm.py", kScript);
  const std::string out = tomo_test::TempPath("fmm_out.txt");
  // Debian's interpreter holds Debian's module; another python3 may come first on PATH.
  int rc = RunArgs({"/usr/bin/python3", script, model, out});
  // Exit codes other than 77 go on to the assertion below, so a script that breaks fails the test
  // instead of skipping it.
  if (rc == 77 || rc < 0) rc = RunArgs({"python3", script, model, out});
  if (rc == 77 || rc < 0) GTEST_SKIP() << "python3 with scikit-fmm is not installed";
  ASSERT_EQ(rc, 0);
  std::ifstream in(out);
  double worst = 0;
  for (int k = 0; k < 8; ++k) {
    double t = 0;
    ASSERT_TRUE(in >> t);
    worst = std::max(worst, std::fabs(grid.TravelTimes()[0][k] - t) / t);
    // First-order graph paths and a second-order eikonal solution on the
    // rasterised model: within 1 %.
    EXPECT_NEAR(grid.TravelTimes()[0][k], t, 0.01 * t) << "receiver " << k;
  }
  std::printf("largest relative difference to scikit-fmm: %.4f\n", worst);
}

TEST(TomoRayWFmig, AgreesWithScikitFmmOnItsOwnRaster) {
  // A node checkerboard (linear in each cell); scikit-fmm gets the tracer's
  // own velocity raster, so both solve one model.
  QZ_Mesh2DSeis mesh;
  tomo_test::MakeMesh(mesh, -25, -60, 25, 60, 17, 33, 3.0f);
  mesh.SetCheckerboard(2, 2, 5, 3.0, 0.3);
  std::vector<LObsPoint> src = {{-20, -30, -1}}, rcv;
  for (int k = 0; k < 8; ++k) rcv.push_back({20.0f, -50.0f + 14.0f * float(k), -1});
  LObsData obs;
  obs.SetStations(src, rcv);
  obs.LocateInMesh(mesh);
  QZ_RayWFmig wf;
  ASSERT_TRUE(wf.Init(&mesh, &obs, 0));
  ASSERT_TRUE(wf.Trace(nullptr, 0, nullptr));
  const int nx = wf.RasterX(), ny = wf.RasterY();
  const double h = wf.CellSize();
  const std::string model = tomo_test::TempPath("fmm_wfm_model.txt");
  {
    std::ofstream f(model);
    // Raster samples sit at the cell centres.
    f << nx << " " << ny << " " << h << " " << -25 + h / 2 << " " << -60 + h / 2 << "\n";
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) f << wf.RasterVelocity(i, j) << " ";
    // The start circle is tied to the tracer's cell size, so it spans two cells in radius at
    // whatever resolution Init chose.
    f << "\n" << src[0].x << " " << src[0].y << " " << 2 * h << "\n";
    for (const LObsPoint& r : rcv) f << r.x << " " << r.y << "\n";
  }
  const std::string script = tomo_test::WriteText("fmm_wfm.py", kScript);
  const std::string out = tomo_test::TempPath("fmm_wfm_out.txt");
  int rc = RunArgs({"/usr/bin/python3", script, model, out});
  if (rc == 77 || rc < 0) rc = RunArgs({"python3", script, model, out});
  if (rc == 77 || rc < 0) GTEST_SKIP() << "python3 with scikit-fmm is not installed";
  ASSERT_EQ(rc, 0);
  std::ifstream in(out);
  double worst = 0;
  for (int k = 0; k < 8; ++k) {
    double t = 0;
    ASSERT_TRUE(in >> t);
    const double w = wf.TravelTimes()[0][k];
    worst = std::max(worst, std::fabs(w - t));
    // Both first arrivals on one raster: within one time step.
    EXPECT_NEAR(w, t, wf.Dt()) << "receiver " << k;
  }
  std::printf("largest difference to scikit-fmm: %.4f us (dt %.4f us)\n", worst, wf.Dt());
}
