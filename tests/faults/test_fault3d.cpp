// The 3-D faults: the rectangular-dislocation kernel against the integrated
// point dislocation and its two-dimensional limits, the FFT forms against the dense
// product with the periodic kernel, the *.f3d reader and the demonstration
// model, and a short run in every transfer form.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/DataVar.h"
#include "tests/scratch_dir.h"
#include "core/Solver.h"
#include "faults/cycle/Fault3D.h"
#include "faults/cycle/Fault3DModel.h"
#include "maplayers/Model.h"

namespace {
std::string F3Sample(const char* name) {
  return std::string(LV_TEST_DATA) + "/../../samples/faulting/" + name;
}
}  // namespace

// The rectangle kernel is the integral of the point-dislocation traction
//   G/(4 pi (1 - nu)) [(1 - 2 nu)/r^3 + 3 nu x^2/r^5]
// over the source cell, for receivers off the cell; on its own cell it is
// the stress drop.  Long cells give the plane-strain edge (slip across the
// long side) and antiplane screw limits.
TEST(Fault3DKernel, IntegratesThePointDislocationAndHasTheTwoDimensionalLimits) {
  const double G = 30000, nu = 0.25, A = 1 / (2 * (1 - nu));
  const double a = 200, b = 150;
  const double offsets[][2] = {{400, 0}, {0, 300}, {800, 300}, {-1200, -600}, {400, 900}};
  for (const auto& o : offsets) {
    const int n = 400;
    double sum = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double x = o[0] - (-a + (i + 0.5) * 2 * a / n);
        const double y = o[1] - (-b + (j + 0.5) * 2 * b / n);
        const double r = std::hypot(x, y);
        sum += G / (4 * M_PI * (1 - nu)) *
               ((1 - 2 * nu) / (r * r * r) + 3 * nu * x * x / (r * r * r * r * r));
      }
    sum *= (2 * a / n) * (2 * b / n);
    const double k = QZ_Fault3D_3X::RectDislocationStress(a, b, o[0], o[1], A, G);
    EXPECT_NEAR(k, sum, 1e-4 * std::fabs(sum)) << o[0] << "," << o[1];
  }
  EXPECT_LT(QZ_Fault3D_3X::RectDislocationStress(a, b, 0, 0, A, G), 0);
  // Edge limit: -G/(2 pi (1 - nu)) [1/(a - c) + 1/(a + c)].
  for (double c : {0.0, 350.0, 900.0}) {
    const double edge = -G / (2 * M_PI * (1 - nu)) * (1 / (a - c) + 1 / (a + c));
    EXPECT_NEAR(QZ_Fault3D_3X::RectDislocationStress(a, 1e9, c, 0, A, G), edge,
                1e-6 * std::fabs(edge));
    const double screw = -G / (2 * M_PI) * (1 / (b - c) + 1 / (b + c));
    EXPECT_NEAR(QZ_Fault3D_3X::RectDislocationStress(1e9, b, 0, c, A, G), screw,
                1e-6 * std::fabs(screw));
  }
}

// The FFT forms give the circular convolution with the wrapped kernel.
TEST(Fault3DTransfer, FftFormsEqualDensePeriodicProduct) {
  for (int form = 0; form < 2; ++form) {
    QZ_Model2D grid;
    grid.SetGrid(-1600, 1600, 17, -800, 800, 9, "m", "m", "g");
    grid.width = 3200, grid.height = 1600;
    std::unique_ptr<QZ_Fault3D_3X_FFT> f;
    if (form == 0)
      f = std::make_unique<QZ_Fault3D_3X_FFT>();
    else
      f = std::make_unique<QZ_Fault3D_3X_FFTss>();
    ASSERT_TRUE(f->SetGrid(&grid)) << f->LastError();
    const int nx = f->nx, ny = f->ny, n = f->n;
    f->KernelSpectrum(nx, ny, 200, 200, 30000, 0.25f, f->shearSpectrum, f->normalSpectrum, false);
    std::vector<double> u(n), tau(n), sig(n);
    for (int c = 0; c < n; ++c) u[c] = std::sin(0.37 * c) + 0.1 * c / n;
    f->TransferRates(u.data(), tau.data(), sig.data());
    const double A = 1 / (2 * (1 - 0.25));
    double scale = 0;
    for (int r = 0; r < n; ++r) {
      const int i = r / ny, j = r % ny;
      double sum = 0;
      for (int s = 0; s < n; ++s) {
        const int l = s / ny, m = s % ny;
        int di = ((i - l) % nx + nx) % nx, dj = ((j - m) % ny + ny) % ny;
        const double x = di < nx / 2 ? 200.0 * di : 200.0 * (di - nx);
        const double y = dj < ny / 2 ? 200.0 * dj : 200.0 * (dj - ny);
        sum += QZ_Fault3D_3X::RectDislocationStress(100, 100, x, y, A, 30000) * u[s];
      }
      scale = std::max(scale, std::fabs(sum));
      EXPECT_NEAR(tau[r], sum, 1e-10 * 1e3) << "form " << form << " cell " << r;
      EXPECT_NEAR(sig[r], 0.0, 1e-10);
    }
    EXPECT_GT(scale, 1);
  }
}

TEST(Fault3DModel, DemoAndSampleReadAndRunInEveryForm) {
  const lvtest::ScratchDir scratch;
  QZ_Running run;
  QZ_Fault3D demo(nullptr, &run);
  ASSERT_EQ(demo.MakeDemo(), 1);
  EXPECT_EQ(demo.model->nx, 64);
  EXPECT_EQ(demo.model->n, 64 * 64);
  EXPECT_EQ(demo.variableCount, 13);
  EXPECT_EQ(demo.GetVariableLabel(3), "03:log(Vel)");
  EXPECT_EQ(demo.GetVariable(-1), demo.GetVariable(0));
  EXPECT_EQ(demo.GetVariable(13), nullptr);
  EXPECT_EQ(demo.model->transferMode, 0);
  // The disc of b = 0.015 near the centre, smoothed.
  EXPECT_NEAR(demo.model->rowB[32][32], 0.015, 1e-12);
  EXPECT_NEAR(demo.model->rowB[2][2], 0.009, 1e-12);

  QZ_Fault3D f(nullptr, &run);
  ASSERT_EQ(f.ReadFile(F3Sample("strike_slip.f3d")), 1) << f.LastError();
  EXPECT_EQ(f.title, "Strike-slip fault, velocity-weakening disc");
  EXPECT_NE(dynamic_cast<QZ_Fault3D_3X_FFTss*>(f.model.get()), nullptr);
  EXPECT_EQ(f.model->nx, 32);
  EXPECT_EQ(f.model->nRec, 32);
  EXPECT_NEAR(f.model->alpha[0], 0.2, 1e-12);
  EXPECT_NEAR(f.model->sigma0[0], 100, 1e-9);
  EXPECT_NEAR(f.model->rowB[16][16], 0.015, 1e-12);
  EXPECT_EQ(f.model->name, "strike_slip");
  for (int k = 0; k < 5; ++k) ASSERT_EQ(f.Step(), 0);
  EXPECT_GT(f.model->t, 0);

  // The three forms of one model: the matrix form takes the same steps as
  // the periodic ones on a grid this small only approximately, but all run.
  for (const char* t : {"dip-slip", "other"}) {
    std::ifstream in(F3Sample("strike_slip.f3d"));
    std::string text((std::istreambuf_iterator<char>(in)), {});
    text.replace(text.find("Strike-slip"), 11, t);
    const std::string p = scratch / "form.f3d";
    std::ofstream(p) << text;
    QZ_Fault3D g(nullptr, &run);
    ASSERT_EQ(g.ReadFile(p), 1) << g.LastError();
    EXPECT_EQ(g.model->transferMode, std::string(t) == "dip-slip" ? 1 : 0);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(g.Step(), 0);
  }
  // A refused header keeps the model.
  const std::string bad = scratch / "bad.f3d";
  std::ofstream(bad) << "TRELIM_V1999\n";
  QZ_Fault3D_3X* before = f.model.get();
  EXPECT_EQ(f.ReadFile(bad), 0);
  EXPECT_EQ(f.model.get(), before);
}

// The colour maps show the model's grids as they stand: one real value per
// cell, so a variable's magnitude at a cell is that cell's value, up to the
// last cell of the grid.
TEST(Fault3DModel, ColourMapsReadTheGridsAsRealValues) {
  QZ_Running run;
  QZ_Fault3D f(nullptr, &run);
  ASSERT_EQ(f.ReadFile(F3Sample("strike_slip.f3d")), 1) << f.LastError();
  ASSERT_EQ(f.Step(), 0);
  for (int i = 0; i < f.variableCount; ++i) {
    const QZ_Var2D* v = f.GetVariable(i);
    ASSERT_NE(v, nullptr);
    if (!v->grid) continue;
    SCOPED_TRACE(v->name);
    EXPECT_LE(v->components, 0);
    ASSERT_EQ(v->nx, f.model->nx);
    ASSERT_EQ(v->ny, f.model->ny);
    for (int a : {0, v->nx - 1})
      for (int b : {0, v->ny / 2, v->ny - 1}) EXPECT_EQ(v->NodeMagnitude(a, b), v->grid[a][b]);
  }
}
