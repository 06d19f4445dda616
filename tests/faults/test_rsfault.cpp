// The rate-and-state engine: the Cash-Karp step against GSL's, the step-size
// control, the edge-dislocation coefficients against Hooke's law, the F2D
// reader, state and history files, and the seismic cycle of one
// velocity-weakening patch against its closed forms.
#include <gsl/gsl_errno.h>
#include <gsl/gsl_odeiv2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/LemFile.h"
#include "tests/scratch_dir.h"
#include "faults/Fault2D.h"

namespace {

struct RsProbe : QZ_Fault2D_3X {
  double* Y() { return y.data(); }
  double* Dydt() { return dydt.data(); }
  double* Scale() { return yscal.data(); }
  double** Work() { return workRows_; }
};

// Returns an error estimate of fixed size relative to the scale: errFirst on
// the first trial, errLater afterwards.
struct RsControlProbe : RsProbe {
  double errFirst = 1, errLater = 1;
  int calls = 0;
  void CashKarpStep(double, double* yout, double* yerr, const double* yy, const double*, double**,
                    int N) override {
    const double e = calls++ ? errLater : errFirst;
    for (int k = 0; k < N; ++k) yout[k] = yy[k], yerr[k] = e * yscal[k];
  }
};

int RsGslRhs(double, const double y[], double f[], void* p) {
  static_cast<RsProbe*>(p)->Derivatives(y, f);
  return GSL_SUCCESS;
}

std::string RsTemp(const std::string& name) { return lvtest::ProgramScratch() + "/" + name; }

std::string RsSample(const char* name) {
  return std::string(LV_TEST_DATA) + "/../../samples/faulting/" + name;
}

}  // namespace

TEST(RsFaultStep, CashKarpEqualsGsl) {
  for (int law = 0; law < 3; ++law) {
    RsProbe f;
    f.MakeDemo();
    f.run.law = law;
    // A state off steady state, so every term of the laws contributes.
    const int N = f.StateSize();
    for (int i = 0; i < f.n; ++i) {
      f.Y()[3 * i] += 0.3 * std::sin(i * 0.1);
      f.Y()[3 * i + 1] = 0.2 * std::cos(i * 0.07);
      f.Y()[3 * i + 2] = 1 + 0.01 * std::sin(i * 0.3);
      f.tauRate[i] = 1e-3 * i, f.sigmaRate[i] = -2e-4 * i;
    }
    std::vector<double> y0(f.Y(), f.Y() + N), k1(N), yout(N), yerr(N);
    f.Derivatives(y0.data(), k1.data());
    const double h = 0.7;
    f.CashKarpStep(h, yout.data(), yerr.data(), y0.data(), k1.data(), f.Work(), N);

    gsl_odeiv2_system sys{RsGslRhs, nullptr, static_cast<size_t>(N), &f};
    gsl_odeiv2_step* s = gsl_odeiv2_step_alloc(gsl_odeiv2_step_rkck, N);
    std::vector<double> yg = y0, eg(N), dout(N);
    ASSERT_EQ(gsl_odeiv2_step_apply(s, 0, h, yg.data(), eg.data(), k1.data(), dout.data(), &sys),
              GSL_SUCCESS);
    gsl_odeiv2_step_free(s);
    double dy = 0, de = 0;
    for (int k = 0; k < N; ++k) {
      dy = std::max(dy, std::fabs(yg[k] - yout[k]) / (1 + std::fabs(yg[k])));
      de = std::max(de, std::fabs(eg[k] - yerr[k]));
    }
    EXPECT_LT(dy, 1e-13) << "law " << law;
    EXPECT_LT(de, 1e-13) << "law " << law;
  }
}

TEST(RsFaultStep, StepSizeControl) {
  struct Case {
    double errFirst, errLater, expectHdid, expectHnext;
  } cases[] = {
      {1.0, 1.0, 1.0, 0.9},                              // errmax 1 accepted
      {1.89e-4, 1.0, 1.0, 4.0},                          // exactly the threshold: 4 h
      {1.9e-4, 1.0, 1.0, 0.9 * std::pow(1.9e-4, -0.2)},  // above it: the power law
      {1e6, 0.5, 0.9 * std::pow(1e6, -0.25), -1},        // shrink below 0.1 h in one go
  };
  for (const Case& c : cases) {
    RsControlProbe f;
    f.MakeDemo();
    f.errFirst = c.errFirst, f.errLater = c.errLater;
    const int N = f.StateSize();
    for (int k = 0; k < N; ++k) f.Scale()[k] = 1;
    double hdid = 0, hnext = 0;
    ASSERT_EQ(f.QualityStep(f.Y(), f.Dydt(), f.Work(), N, 1.0, &hdid, &hnext, 1.0), 0);
    EXPECT_NEAR(hdid, c.expectHdid, 1e-14);
    if (c.expectHnext > 0) EXPECT_NEAR(hnext, c.expectHnext, 1e-12);
  }
  // A step that can never be accepted underflows and reports 1.
  RsControlProbe f;
  f.MakeDemo();
  f.errFirst = f.errLater = 1e300;
  for (int k = 0; k < f.StateSize(); ++k) f.Scale()[k] = 1;
  double hdid = 0, hnext = 0;
  EXPECT_EQ(f.QualityStep(f.Y(), f.Dydt(), f.Work(), f.StateSize(), 1.0, &hdid, &hnext, 1.0), 1);
  // Non-finite estimates are rejected too, not accepted.
  f.calls = 0;
  f.errFirst = f.errLater = NAN;
  EXPECT_EQ(f.QualityStep(f.Y(), f.Dydt(), f.Work(), f.StateSize(), 1.0, &hdid, &hnext, 1.0), 1);
}

TEST(RsFaultStep, NextStepNeverAboveHmax) {
  QZ_Fault2D_3X f;
  f.MakeDemo();
  f.SetRecordIntervalDays(1.0);
  for (int k = 0; k < 20; ++k) {
    double hdid = 0;
    ASSERT_EQ(f.Step(f.run.eps, &hdid), 0);
    EXPECT_LE(f.run.h, f.run.hmax * (1 + 1e-15));
    // The first step is the initial one; every later one is capped.
    if (k > 0) EXPECT_LE(hdid, f.run.hmax * (1 + 1e-15));
  }
  EXPECT_NEAR(f.GetRecordIntervalDays(), 1.0, 1e-12);
}

TEST(RsFaultLaws, VanishingBGivesPlainDamping) {
  QZ_Fault2D_3X f;
  f.MakeDemo();
  for (int law : {0, 2}) {
    f.run.law = law;
    for (int i = 0; i < f.n; ++i) f.b[i] = 0, f.bma[i] = -1;
    std::vector<double> y(f.StateSize()), d(f.StateSize(), 7.0);
    for (int i = 0; i < f.n; ++i) y[3 * i] = 0.1, y[3 * i + 1] = 0.05, y[3 * i + 2] = 1;
    f.CellRates(3, y.data(), d.data(), 0.2, 0.1, 1e-15);
    const double v = std::exp(0.1), A = f.a[3], D = 1 / (f.eta[3] * v + A);
    const double M = f.a[3] * 0.05 + f.a[3] * 0.1 + f.run.mu0 - f.alpha[3];
    EXPECT_NEAR(d[9], D * (0.2 - M * 0.1), 1e-12);
    EXPECT_EQ(d[10], 0.0);
    EXPECT_EQ(d[11], 0.1);
  }
  EXPECT_EQ(f.LawMenuText(2), "2:Slowness law");
  EXPECT_EQ(f.LawMenuText(3), "--: none");
  EXPECT_EQ(f.LawMenuText(-1), "--: none");
}

// Stresses of the unit edge dislocation against Hooke's law (plane strain)
// on central differences of its displacement field.
TEST(RsFaultTransfer, DislocationStressIsHookeOfItsDisplacement) {
  QZ_Fault2D_3X f;
  f.G = 30000, f.nu = 0.25f;
  const double G = f.G, nu = f.nu, lam = 2 * G * nu / (1 - 2 * nu), F = f.DislocationFactor();
  const double pts[][2] = {{3, 1}, {-2, 5}, {0.5, -4}, {7, -0.3}, {-3, -3}};
  for (double ang : {0.0, 0.4, 1.2}) {
    for (const auto& p : pts) {
      // Receiver in the dislocation's own frame: rotate back to x, z.
      const double c = std::cos(ang), s = std::sin(ang);
      auto disp = [&](double X, double Y, double u[2]) {
        double st[3];
        const double x2 = X * c - Y * s, z2 = X * s + Y * c;
        f.DislocationStress(0, 0, x2, z2, ang, nu, st, u);
      };
      const double X = p[0], Y = p[1], hh = 1e-5;
      double up[2], um[2], vp[2], vm[2], st[3], u0[2];
      disp(X + hh, Y, up), disp(X - hh, Y, um), disp(X, Y + hh, vp), disp(X, Y - hh, vm);
      f.DislocationStress(0, 0, X * c - Y * s, X * s + Y * c, ang, nu, st, u0);
      const double exx = (up[0] - um[0]) / (2 * hh), eyy = (vp[1] - vm[1]) / (2 * hh);
      const double exy = 0.5 * ((vp[0] - vm[0]) / (2 * hh) + (up[1] - um[1]) / (2 * hh));
      const double sxx = 2 * G * exx + lam * (exx + eyy), syy = 2 * G * eyy + lam * (exx + eyy);
      const double sxy = 2 * G * exy;
      const double scale = G / (X * X + Y * Y);
      EXPECT_NEAR(F * st[0], sxx, 1e-5 * scale) << X << "," << Y;
      EXPECT_NEAR(F * st[1], syy, 1e-5 * scale) << X << "," << Y;
      EXPECT_NEAR(F * st[2], sxy, 1e-5 * scale) << X << "," << Y;
    }
  }
}

TEST(RsFaultTransfer, SelfInteractionAndRakeSigns) {
  QZ_Fault2D_3X f;
  f.MakeDemo();
  ASSERT_EQ(f.nd, 0);
  ASSERT_EQ(f.ns, 0);
  ASSERT_EQ(static_cast<int>(f.Gs.size()), f.n);
  for (int i = 0; i < f.n; ++i) EXPECT_LT(f.Gs[i][i], 0) << i;
  // The self coefficient of a straight cell of length l, before
  // normalisation: -4 F / l (both dislocations at l/2 from the centre).
  QZ_Fault2D_3X g;
  g.MakeDemo();
  g.ComputeStressTransfer();
  EXPECT_NEAR(g.Gs[10][10], -4 * g.DislocationFactor() / 50, 1e-9);
  const double before = g.Gs[20][30];
  g.geom[20].rake = -90, g.geom[30].rake = 90;
  g.ComputeStressTransfer();
  EXPECT_NEAR(g.Gs[20][30], -before, 1e-12);
}

namespace {
// A minimal F2D text with one fault segment whose geometry rows, V0 line,
// friction heading and opening line are given.
std::string RsText(const std::string& open, const std::string& rows, const std::string& v0,
                   const std::string& muHead, const std::string& first = "F2D_V2000.1") {
  return first +
         "\n// c\nname\nsecond line\nProj=0\n Box= -1 1 -1 1\n// e\nElastic\n30000\n0.25\n3000\n"
         "// r\nRun\n" +
         v0 + "\n0.6\n1e-8\n1e-5\n0.01\n0.1\n500\n5\nSegments\n" + open +
         "\nSeg A\n0 0 2000\nSTRAIGHT\n" + rows +
         "</GRID>\n-\na:\n0.01\n</a>\n\nb:\n0.015\n</b>\n\n"
         "Dc:\n0.01\n</Dc>\n\nalpha:\n0.2\n</alpha>\n\nVpl:\n0.01\n</Vpl>\n\nV:\n0.01\n</V>\n" +
         muHead + "\n0.1\n</M>\nSigma\n40\n</S>\nEnd\n-\n";
}
void RsWrite(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
}  // namespace

TEST(RsFaultReader, Cases) {
  struct Case {
    const char* what;
    std::string open, rows, v0, muHead;
    int ok, n, nd;
    double V0, mu;
  } cases[] = {
      {"two rows of 15 cells", "<FAULT RAKE=90 Vpl=0.01>", "45 10 100\n0 5 200\n", "1e-9",
       "Friction", 1, 15, 0, 1e-9, 0.1 - 0.6},
      {"V0 in m/yr", "<FAULT>", "0 10 100\n", "3.15576e-2", "Friction", 1, 10, 0, 1e-9, 0.1 - 0.6},
      {"DIFF keeps mu - mu0", "<FAULT>", "0 10 100\n", "1e-9", "Friction DIFF", 1, 10, 0, 1e-9,
       0.1},
      {"semi-infinite split", "<FAULT SEMI-INFINITE Vpl=0.02>", "0 10 100\n", "1e-9", "Friction", 1,
       9, 1, 1e-9, 0.1 - 0.6},
  };
  for (const Case& c : cases) {
    const std::string p = RsTemp("case.f2d");
    RsWrite(p, RsText(c.open, c.rows, c.v0, c.muHead));
    QZ_Fault2D_3X f;
    ASSERT_EQ(f.ReadFile(p), c.ok) << c.what << ": " << f.LastReadError();
    EXPECT_EQ(f.n, c.n) << c.what;
    EXPECT_EQ(f.nd, c.nd) << c.what;
    EXPECT_NEAR(f.run.V0, c.V0, 1e-18) << c.what;
    EXPECT_NEAR(f.myu[0], c.mu, 1e-6) << c.what;
    EXPECT_EQ(f.name, "case");
  }
  // The geometry of the two-row case: 100 m along 45 degrees down, then 200 m
  // horizontally; node distances 0 .. 1000, 1200 .. 2000.
  {
    const std::string p = RsTemp("rows.f2d");
    RsWrite(p, RsText("<FAULT>", "45 10 100\n0 5 200\n", "1e-9", "F"));
    QZ_Fault2D_3X f;
    ASSERT_EQ(f.ReadFile(p), 1);
    const QZ_FaultSeg_2D& s = *f.segments[0];
    EXPECT_NEAR(s.nodes[2 * 10], 1000 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(s.nodes[2 * 10 + 1], -1000 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(s.distance[10], 1000, 1e-3);
    EXPECT_NEAR(s.distance[15], 2000, 1e-3);
    EXPECT_NEAR(s.nodes[2 * 15] - s.nodes[2 * 10], 1000, 1e-9);
    EXPECT_NEAR(f.geom[12].length, 200, 1e-9);
  }
  // An initial slip rate of 0 gives log10 V = -30, which Prepare lifts to
  // 0.01 m/yr.
  {
    std::string t = RsText("<FAULT>", "0 4 100\n", "1e-9", "F");
    t.replace(t.find("V:\n0.01"), 7, "V:\n0");
    const std::string p = RsTemp("zero.f2d");
    RsWrite(p, t);
    QZ_Fault2D_3X f;
    ASSERT_EQ(f.ReadFile(p), 1);
    EXPECT_NEAR(f.segments[0]->values[kSegLogV][0], -30, 1e-6);
    EXPECT_NEAR(f.logV[0], std::log10(3.168808781402895e-10), 1e-9);
  }
}

TEST(RsFaultReader, RefusedFilesKeepTheModel) {
  QZ_Fault2D_3X f;
  f.MakeDemo();
  const int n = f.n;
  const std::string good = RsText("<FAULT>", "0 10 100\n", "1e-9", "F");
  struct Bad {
    const char* what;
    std::string text;
  } bad[] = {
      {"other version", RsText("<FAULT>", "0 10 100\n", "1e-9", "F", "F2D_V1999.1")},
      {"header cut", good.substr(0, good.find("Run\n") + 8)},
      {"table not closed", good.substr(0, good.find("</b>"))},
      {"no fault cells", good.substr(0, good.find("<FAULT"))},
      {"too many rows", RsText(
                            "<FAULT>",
                            [] {
                              std::string r;
                              for (int k = 0; k < 501; ++k) r += "0 1 10\n";
                              return r;
                            }(),
                            "1e-9", "F")},
      {"absurd cell count", RsText("<FAULT>", "0 2000000000 1\n", "1e-9", "F")},
  };
  for (const Bad& b : bad) {
    const std::string p = RsTemp("bad.f2d");
    RsWrite(p, b.text);
    EXPECT_EQ(f.ReadFile(p), 0) << b.what;
    EXPECT_FALSE(f.LastReadError().empty()) << b.what;
    EXPECT_EQ(f.n, n) << b.what;
    EXPECT_EQ(f.name, "Demo") << b.what;
  }
  EXPECT_EQ(f.ReadFile(RsTemp("missing.f2d")), 0);
}

TEST(RsFaultReader, SamplesRead) {
  for (const char* s : {"plain.f2d", "dipping.f2d", "curved.f2d"}) {
    QZ_Fault2D_3X f;
    ASSERT_EQ(f.ReadFile(RsSample(s)), 1) << s << ": " << f.LastReadError();
    EXPECT_GT(f.n, 10) << s;
  }
  QZ_Fault2D_3X plain, demo;
  ASSERT_EQ(plain.ReadFile(RsSample("plain.f2d")), 1);
  demo.MakeDemo();
  ASSERT_EQ(plain.n, demo.n);
  for (int i = 0; i < plain.n; ++i) {
    EXPECT_NEAR(plain.b[i], demo.b[i], 2e-6) << i;
    EXPECT_NEAR(plain.Vpl[i], demo.Vpl[i], 1e-6 * demo.Vpl[i]);
  }
  QZ_Fault2D_3X dip;
  ASSERT_EQ(dip.ReadFile(RsSample("dipping.f2d")), 1);
  EXPECT_EQ(dip.nd, 1);
  EXPECT_NEAR(dip.run.V0, 1e-9, 1e-18);
  EXPECT_LT(dip.geom[dip.n].length, 0);  // the semi-infinite deep end
}

TEST(RsFaultFiles, StateAndHistoryAreByteExactAndChecked) {
  QZ_Fault2D_3X f;
  f.MakeDemo();
  for (int k = 0; k < 3; ++k) ASSERT_EQ(f.RunSteps(5, f.run.eps), 0);
  const std::string sim = RsTemp("s.sim"), sol = RsTemp("s.sim.sol");
  ASSERT_TRUE(f.SaveState(sim, f.t));
  EXPECT_EQ(std::filesystem::file_size(sim), 16u + 32u * f.n);
  ASSERT_TRUE(f.SaveHistory(sol, 1, 0));  // t1 > t2: every record
  EXPECT_EQ(std::filesystem::file_size(sol), 3u * (40 + 16u * f.nRec));
  QZ_Fault2D_3X g;
  g.MakeDemo();
  double tag = 0;
  ASSERT_TRUE(g.LoadState(sim, &tag));
  EXPECT_EQ(tag, f.t);
  EXPECT_EQ(g.run.h, f.run.h);
  for (int i = 0; i < f.n; ++i) {
    EXPECT_EQ(g.logV[i], f.logV[i]);
    EXPECT_EQ(g.myu[i], f.myu[i]);
    EXPECT_EQ(g.slip[i], f.slip[i]);
  }
  ASSERT_TRUE(g.LoadHistory(sol));
  EXPECT_EQ(g.history.size(), 3u);
  EXPECT_EQ(g.t, f.history.back().time);
  ASSERT_TRUE(g.SaveHistory(RsTemp("again.sol"), 1, 0));
  std::ifstream a(sol, std::ios::binary), b(RsTemp("again.sol"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
            std::string(std::istreambuf_iterator<char>(b), {}));
  // Files of another model size are refused with a message, nothing loaded.
  QZ_Fault2D_3X other;
  ASSERT_EQ(other.ReadFile(RsSample("curved.f2d")), 1);
  ASSERT_NE(other.n, f.n);
  const std::vector<double> before = other.logV;
  EXPECT_FALSE(other.LoadState(sim, &tag));
  EXPECT_NE(other.LastFileError().find("Not loaded"), std::string::npos);
  EXPECT_EQ(other.logV, before);
  EXPECT_FALSE(other.LoadHistory(sol));
  EXPECT_TRUE(other.history.empty());
  RsWrite(RsTemp("empty.sol"), "");
  EXPECT_FALSE(g.LoadHistory(RsTemp("empty.sol")));
  EXPECT_TRUE(g.history.empty());
}

TEST(RsFaultRun, ResumeCutsHistoryBack) {
  QZ_Fault2D_3X f;
  f.MakeDemo();
  for (int k = 0; k < 4; ++k) ASSERT_EQ(f.RunSteps(5, f.run.eps), 0);
  const double t2 = f.history[1].time;
  f.ResumeAt(t2);
  EXPECT_EQ(f.history.size(), 2u);
  EXPECT_EQ(f.t, t2);
  f.ResumeAt(-1);
  EXPECT_TRUE(f.history.empty());
  EXPECT_EQ(f.t, -1);
}

TEST(RsFaultRun, StressStepShortensToOnset) {
  QZ_Fault2D_3X f;
  f.MakeDemo();
  f.externalPerturbation = 1;
  f.mode = 0;
  f.ts = 0.25;
  double tPrev = 0;
  bool hitOnset = false;
  for (int k = 0; k < 40 && f.t < 1; ++k) {
    ASSERT_EQ(f.RunSteps(1, f.run.eps), 0);
    if (tPrev < f.ts && f.t >= f.ts) hitOnset = std::fabs(f.t - f.ts) < 1e-12;
    tPrev = f.t;
  }
  EXPECT_TRUE(hitOnset);
}

// The stress step and its removal sum to dTau and back to 0 whatever the
// step control does: a tolerance so tight that steps inside the rise windows
// are rejected and shrunk, and a step count that stops the run mid-window,
// still apply the rate over Tr in all (a shrunk step once started another
// whole rise time, up to twice the step).
TEST(RsFaultRun, StressStepSumsToDTauThroughRejectedSteps) {
  for (const double eps : {1e-4, 1e-9, 1e-12}) {
    SCOPED_TRACE(eps);
    QZ_Fault2D_3X f;
    f.MakeDemo();
    f.externalPerturbation = 1;
    f.mode = 1;
    f.ts = 0.25;
    f.t_w = 0.01;
    f.Tr = 2e-4;
    f.dTau = 0.3f;
    f.dSigma = -0.1f;
    ASSERT_EQ(f.appliedTau, 0);
    int inside = 0, guard = 0;
    bool afterOnset = false;
    while (f.t < f.ts + f.t_w + 2 * f.Tr && guard++ < 200000) {
      // The tight tolerance only inside the windows, where the rate acts.
      const bool inWindow =
          (f.t >= f.ts && f.t < f.ts + f.Tr) || (f.t >= f.ts + f.t_w && f.t < f.ts + f.t_w + f.Tr);
      ASSERT_EQ(f.RunSteps(1, inWindow ? eps : f.run.eps), 0) << f.t;
      if ((f.t > f.ts && f.t < f.ts + f.Tr) || (f.t > f.ts + f.t_w && f.t < f.ts + f.t_w + f.Tr))
        ++inside;  // a step that ended inside a window: shrunk by the control
      if (!afterOnset && f.t >= f.ts + f.Tr && f.t < f.ts + f.t_w) {
        afterOnset = true;
        EXPECT_NEAR(f.appliedTau, double(f.dTau), 1e-12);
        EXPECT_NEAR(f.appliedSigma, double(f.dSigma), 1e-12);
      }
    }
    EXPECT_TRUE(afterOnset);
    if (eps < 1e-10) {
      EXPECT_GT(inside, 0) << "no step was shrunk inside a window";
    }
    EXPECT_NEAR(f.appliedTau, 0, 1e-12);
    EXPECT_NEAR(f.appliedSigma, 0, 1e-12);
  }
}

// One velocity-weakening patch: the cycle settles and repeats, the long-term
// slip rate is the loading rate, and h* is the closed form.
TEST(RsFaultPhysics, CycleRepeatsAndSlipsAtLoadingRate) {
  QZ_Fault2D_3X f;
  f.MakeDemo();
  float aMin, bMax, DcMin, sMin, hStar;
  f.StabilityCheck(&aMin, &bMax, &DcMin, &sMin, &hStar);
  EXPECT_NEAR(hStar, (2 / M_PI) * 30000 * 0.005 / ((0.02 - 0.015) * 50), 1e-3);
  EXPECT_NEAR(sMin, 50, 1e-9);
  const double tEnd = 1500;
  int guard = 0;
  while (f.t < tEnd && guard++ < 200000) ASSERT_EQ(f.RunSteps(5, f.run.eps), 0);
  const int ev = f.CollectEvents(0, tEnd);
  ASSERT_GE(ev, 12) << "events";
  const auto& d = f.detected;
  // Intervals of the last events repeat within 1 %.
  const double T = d[ev - 1].time - d[ev - 2].time;
  for (int k = ev - 4; k < ev - 1; ++k) EXPECT_NEAR(d[k + 1].time - d[k].time, T, 0.01 * T) << k;
  EXPECT_GT(d.back().Mw, 0);
  // Over ten cycles each cell's slip deficit returns: its mean slip rate is
  // the loading rate within 2 %. Both ends of the window lie one year before
  // an event onset, the same phase of the cycle.
  const double t1 = d[ev - 11].time - 1, t2 = d[ev - 1].time - 1;
  const QZ_FaultHistoryRecord* r1 = nullptr;
  const QZ_FaultHistoryRecord* r2 = nullptr;
  for (const auto& r : f.history) {
    if (r.time <= t1) r1 = &r;
    if (r.time <= t2) r2 = &r;
  }
  RecordProperty("cycle", std::to_string(T));
  std::printf("events %d, cycle %.3f yr, window %.3f .. %.3f\n", ev, T, r1 ? r1->time : 0,
              r2 ? r2->time : 0);
  ASSERT_TRUE(r1 && r2);
  const double vpl = 0.008;  // m/yr
  for (int k = 0; k < f.nRec; ++k) {
    const double rate = vpl + (r2->values[2][k] - r1->values[2][k]) / (r2->time - r1->time);
    EXPECT_NEAR(rate, vpl, 0.02 * vpl) << "cell " << k;
  }
}

// "Save Green Functions": the two transfer matrices as LEM grids of
// (n + nd + ns) x n values, read back equal to the matrices.
TEST(RsFaultFiles, GreenFunctionsAreWrittenAsTwoLemGrids) {
  QZ_Fault2D_3X f;
  f.MakeDemo();
  const std::string stem = RsTemp("green");
  ASSERT_TRUE(f.ExportGreenFunctions(stem));
  for (int k = 0; k < 2; ++k) {
    QZ_LemHeader h;
    std::vector<double> v;
    double t = 0;
    std::string err;
    ASSERT_TRUE(QZ_LemRead((stem + (k == 0 ? "_Fn.lem" : "_Fs.lem")).c_str(), 0, h, v, &t, &err))
        << err;
    const int all = f.n + f.nd + f.ns;
    ASSERT_EQ(v.size(), static_cast<size_t>(all) * f.n);
    const std::vector<double*>& g = k == 0 ? f.Gn : f.Gs;
    double worst = 0, big = 0;
    // Stored line by line, one source row after another.
    for (int j = 0; j < all; ++j)
      for (int c = 0; c < f.n; ++c) {
        big = std::max(big, std::fabs(g[j][c]));
        worst = std::max(worst, std::fabs(v[static_cast<size_t>(j) * f.n + c] - g[j][c]));
      }
    EXPECT_LE(worst, 1e-9 * big + 1e-12) << k;
    if (k == 1) EXPECT_GT(big, 0);
  }
}

TEST(RsFaultRun, HistoryFileOfTenCellsIsWholeBlocks) {
  // 3 records of 10 recorded cells: 3 x (40 + 16 x 10) = 600 bytes; loaded
  // back equal; one byte less is refused and names the file.
  auto make = [] {
    auto f = std::make_unique<QZ_Fault2D_3X>();
    f->Allocate3X(10, 0, 0);
    f->rec.resize(10);
    for (int i = 0; i < 10; ++i) f->rec[i].cell = i;
    f->nRec = 10;
    return f;
  };
  auto f = make();
  for (int k = 0; k < 3; ++k) {
    QZ_FaultHistoryRecord r;
    r.time = 1.5 * k;
    r.maxLogV = -9.0f + k;
    r.maxCell = k;
    for (int q = 0; q < 4; ++q)
      for (int i = 0; i < 10; ++i) r.values[q].push_back(0.25f * q + 0.01f * i + k);
    f->history.push_back(r);
  }
  const std::string p = RsTemp("ten.dat");
  ASSERT_TRUE(f->SaveHistory(p, 0.0, -1.0));
  EXPECT_EQ(std::filesystem::file_size(p), 600u);
  auto g = make();
  ASSERT_TRUE(g->LoadHistory(p));
  ASSERT_EQ(g->history.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(g->history[k].time, f->history[k].time);
    EXPECT_EQ(g->history[k].maxLogV, f->history[k].maxLogV);
    for (int q = 0; q < 4; ++q) EXPECT_EQ(g->history[k].values[q], f->history[k].values[q]);
  }
  std::filesystem::resize_file(p, 599);
  auto h = make();
  EXPECT_FALSE(h->LoadHistory(p));
  EXPECT_NE(h->LastFileError().find("ten.dat"), std::string::npos);
  EXPECT_TRUE(h->history.empty());
}
