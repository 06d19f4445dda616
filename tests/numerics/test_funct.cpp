// Formula callbacks against published values and closed forms: Theis' well
// function (the tabulated W(u) of groundwater hydraulics), Kelvin functions
// (mpmath 1.3.0 at 30 digits; at x = 1, 2, 5 they agree with Abramowitz and
// Stegun table 9.12 to its 10 places), erfc, the incomplete Gamma function,
// and the limits and identities the solutions must keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "numerics/Funct.h"
#include "numerics/Imsl.h"

namespace {
constexpr double kFunctPi = 3.141592653589793;
}

TEST(FormulaSpecialFunctions, PublishedValues) {
  // Well function W(u) = E1(u), reached through the radial-flow solution with
  // mu Q / (4 pi k h) = 1 and u = r^2 / (4 c t) with c = t = 1.
  const double well[][2] = {{1e-4, 8.633224705}, {0.01, 4.037929577}, {1.0, 0.219383934}};
  for (const auto& w : well) {
    double p[7] = {1.0, 2 * std::sqrt(w[0]), 1 / 0.07957747, 1, 1, 1, 1};
    EXPECT_NEAR(QZ_Funct::RadialFlow_Layer(p), w[1], 1e-9) << "u=" << w[0];
    EXPECT_NEAR(QZ_Special::WellFunction(w[0]), w[1], 1e-9);
  }

  const double kelvin[][3] = {
      {0.01, 4.7211213356285412505, -0.78525513573219152879},
      {0.1, 2.4204739810381713659, -0.77685064653666106806},
      {0.5, 0.85590587211863421369, -0.67158169509436760323},
      {1, 0.28670620872831604595, -0.49499463651871990035},
      {2, -0.041664513991509532259, -0.20240006776470428829},
      {2.5, -0.0696879725890453441, -0.11069609915567485136},
      {2.6, -0.070825699990260405878, -0.09644289143933293947},
      {3, -0.067029233303798697752, -0.051121884045986781402},
      {5, -0.01151172719949066247, 0.011187586509869639657},
      {8, 0.0014858340685189625373, 0.00036958395612595959259},
      {10, 0.00012946633021480612215, -0.00030752456908814419902},
      {24.9, 3.7126661522232089267e-9, 4.254911629629124395e-9},
      {25.1, 3.6968899256863192047e-9, 3.1898277109219266749e-9},
      {40, -9.4748116490994324983e-14, 4.0110813994007416707e-14},
      {100, -9.8984179967307740149e-33, -2.2365355260414457233e-32},
  };
  for (const auto& k : kelvin) {
    // Relative to the modulus of ker + i kei, which both parts share.
    const double scale = std::hypot(k[1], k[2]);
    EXPECT_NEAR(QZ_Special::KelvinKer0(k[0]), k[1], 2e-14 * scale) << "x=" << k[0];
    EXPECT_NEAR(QZ_Special::KelvinKei0(k[0]), k[2], 2e-14 * scale) << "x=" << k[0];
  }
  EXPECT_EQ(QZ_Special::KelvinKer0(0), HUGE_VAL);
  EXPECT_DOUBLE_EQ(QZ_Special::KelvinKei0(0), -kFunctPi / 4);
  EXPECT_TRUE(std::isnan(QZ_Special::KelvinKer0(-1)));

  EXPECT_NEAR(QZ_Funct::HalfSpaceDiffusion(0.25, 1, 2, 1), 2 * 0.157299207050285131, 1e-15);
  EXPECT_NEAR(QZ_Special::GammaIncomplete(2.5, 1.7), 0.48046359872081638, 1e-15);
  double jn[2] = {1.0, 1.0};
  EXPECT_NEAR(QZ_Funct::BesselJn(jn), 0.44005058574493352, 1e-15);
  double jn0[2] = {2.404825557695773, 0.0};
  EXPECT_NEAR(QZ_Funct::BesselJn(jn0), 0.0, 1e-15);

  // The library names the formulas were written against.
  EXPECT_FLOAT_EQ(imsl_c_bessel_Kx(0.5f, 1.0f), float(std::sqrt(kFunctPi / 2) * std::exp(-1.0)));
  EXPECT_TRUE(std::isnan(imsl_c_bessel_Kx(0.5f, -1.0f)));
  // Orders beyond 1000 are refused at once instead of running for hours.
  EXPECT_TRUE(std::isnan(imsl_c_bessel_Kx(2e8f, 130.0f)));
  EXPECT_TRUE(std::isfinite(imsl_c_bessel_Kx(1000.0f, 2000.0f)));
  const double cubic[4] = {-6, 11, -6, 1};  // (x - 1)(x - 2)(x - 3)
  std::complex<double> roots[3];
  ASSERT_EQ(imsl_d_zeros_poly(3, cubic, roots), 3);
  std::vector<double> re;
  for (auto r : roots) {
    EXPECT_NEAR(r.imag(), 0.0, 1e-12);
    re.push_back(r.real());
  }
  std::sort(re.begin(), re.end());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(re[i], i + 1.0, 1e-12);
  const double line[3] = {2, 4, 0};  // vanishing leading term: one root
  EXPECT_EQ(imsl_d_zeros_poly(2, line, roots), 1);
  EXPECT_DOUBLE_EQ(roots[0].real(), -0.5);
  EXPECT_DOUBLE_EQ(imsl_d_kelvin_kei0(1.0), QZ_Special::KelvinKei0(1.0));
  EXPECT_NEAR(imsl_d_gamma_incomplete(1.0, 2.0), 1 - std::exp(-2.0), 1e-15);
}

TEST(FormulaCallbacks, StopVariantsPulseAndLayerSeries) {
  // t_stop = 0: the point-source and radial-flow stops cancel for every t;
  // the half-space and layer stops treat 0 as no stop.
  for (double t : {0.5, 3.0, 40.0}) {
    double ps[5] = {t, 2, 1, 0.3, 0};
    EXPECT_EQ(QZ_Funct::PointSourceDiffusionStop(ps), 0.0);
    double rf[8] = {t, 5, 1, 1e-3, 0.2, 1, 10, 0};
    EXPECT_EQ(QZ_Funct::RadialFlow_Layer_T(rf), 0.0);
    double hs[5] = {t, 1, 2, 0.5, 0};
    EXPECT_EQ(QZ_Funct::HalfSpaceDiffusionStop(hs), QZ_Funct::HalfSpaceDiffusion(t, 1, 2, 0.5));
    double ls[7] = {t, 1, 10, 1, 1e-12, 1, 0};
    EXPECT_EQ(QZ_Funct::LayerDiffusionStop(ls),
              QZ_Funct::LayerDiffusionSeries(t, 1, 10, 1, 1e-12, 1));
  }
  // The pulse is 0 up to t_start and the shifted solution until t_stop.
  double pulse[9] = {2, 5, 1, 1e-3, 0.2, 1, 10, 2, 6};
  EXPECT_EQ(QZ_Funct::RadialFlow_Layer_Pulse(pulse), 0.0);
  pulse[0] = 4.5;
  double base[7] = {2.5, 5, 1, 1e-3, 0.2, 1, 10};
  EXPECT_EQ(QZ_Funct::RadialFlow_Layer_Pulse(pulse), QZ_Funct::RadialFlow_Layer(base));
  pulse[0] = 9;
  base[0] = 7;
  const double on = QZ_Funct::RadialFlow_Layer(base);
  base[0] = 3;
  EXPECT_NEAR(QZ_Funct::RadialFlow_Layer_Pulse(pulse), on - QZ_Funct::RadialFlow_Layer(base),
              1e-15);

  // A layer loaded at once (E -> 0) behaves like the half-space at early
  // times and reaches the boundary pressure late.
  EXPECT_NEAR(QZ_Funct::LayerDiffusionSeries(0.25, 1, 10, 1, 1e-12, 1), std::erfc(1.0), 1e-7);
  EXPECT_NEAR(QZ_Funct::LayerDiffusionSeries(2000, 3, 10, 2, 1e-12, 1), 2.0, 1e-7);
}

TEST(FormulaCallbacks, EntropiesProbabilitiesGasesAndModels) {
  const double x[3] = {0.5, 0.5, 0};
  const double q1 = 1 + 1e-11, q2 = 2;
  EXPECT_DOUBLE_EQ(QZ_Funct::ShannonEntropy(x, 3, &q2), std::log(2.0));
  EXPECT_DOUBLE_EQ(QZ_Funct::RenyiEntropy(x, 3, &q1), std::log(2.0));
  EXPECT_DOUBLE_EQ(QZ_Funct::RenyiEntropy(x, 3, &q2), std::log(2.0));
  EXPECT_DOUBLE_EQ(QZ_Funct::TsallisEntropy(x, 3, &q2), 0.5);
  EXPECT_DOUBLE_EQ(QZ_Funct::EscortTsallisEntropy(x, 3, &q2), 1 - 1 / (2.0 * 2.0 * 0.5));

  EXPECT_NEAR(QZ_Funct::PoissonPmf(0, 2.5), std::exp(-2.5), 1e-16);
  EXPECT_NEAR(QZ_Funct::PoissonPmf(3, 2.5), std::pow(2.5, 3) * std::exp(-2.5) / 6, 1e-15);
  EXPECT_NEAR(QZ_Funct::BinomialPmf(0, 12, 0.3), std::pow(0.7, 12), 1e-15);
  EXPECT_NEAR(QZ_Funct::BinomialPmf(4, 10, 0.5), 210.0 / 1024, 1e-14);
  EXPECT_NEAR(QZ_Funct::WeibullPdf(1.3, 2, 1), std::exp(-0.65) / 2, 1e-15);
  EXPECT_EQ(QZ_Funct::WeibullPdf(-1, 2, 1), 0.0);
  EXPECT_NEAR(QZ_Funct::NormalPdf(1, 1, 4), 1 / std::sqrt(8 * kFunctPi), 1e-15);

  // Near the ideal gas at atmospheric pressure: rho = P / (R T).
  double d;
  QZ_Funct::Co2StateEquation(1e5, 20, &d);
  EXPECT_NEAR(d, 1e5 / (188.86363636363637 * 293), 0.01);
  double pc[2] = {1e5, 20};
  EXPECT_DOUBLE_EQ(QZ_Funct::Co2Density(pc), d);
  EXPECT_NEAR(QZ_Funct::Ch4Density(pc), 1e5 / (519.375 * 293), 0.005);
  // The ideal-gas sound speed sqrt(R T) at low density.
  double low[2] = {100, 20};
  EXPECT_NEAR(QZ_Funct::Co2SoundSpeed(low), std::sqrt(188.86363636363637 * 293), 0.01);

  // Long periods: the well follows the aquifer.
  double wt[8] = {1e9, 1e-4, 0.1, 0.1, 10, 1e-12, 1000, 1e-3};
  EXPECT_NEAR(QZ_Funct::WellTideAmplitude(wt), 1.0, 1e-5);
  EXPECT_NEAR(QZ_Funct::WellTidePhase(wt), 0.0, 1e-3);
  wt[0] = 3600;
  EXPECT_LT(QZ_Funct::WellTideAmplitude(wt), 1.0);

  // LogPeriodicExp2 is the x-derivative of LogPeriodicExp.
  for (double xv : {0.3, 1.7, 4.0}) {
    double p[6] = {xv, 0.2, -0.4, 0.8, 0.6, 5.0};
    double pp[6] = {xv + 1e-6, 0.2, -0.4, 0.8, 0.6, 5.0},
           pm[6] = {xv - 1e-6, 0.2, -0.4, 0.8, 0.6, 5.0};
    const double num = (QZ_Funct::LogPeriodicExp(pp) - QZ_Funct::LogPeriodicExp(pm)) / 2e-6;
    EXPECT_NEAR(QZ_Funct::LogPeriodicExp2(p), num, 1e-6 * std::max(1.0, std::fabs(num)));
  }
  double lp[6] = {1.0, 0.2, 0.3, 0.0, 0.5, 7};
  EXPECT_DOUBLE_EQ(QZ_Funct::LogPeriodic(lp), 1.5);
  double pl[4] = {4, 1, 2, 0.5};
  EXPECT_DOUBLE_EQ(QZ_Funct::PowerLaw(pl), 5);
  double cl[4] = {0, 10, 2, 1};
  EXPECT_DOUBLE_EQ(QZ_Funct::PermeabilityCubicLaw(cl), std::pow(1 / 0.8, 3));
  EXPECT_DOUBLE_EQ(QZ_Funct::Friction(0), 1.0);
  EXPECT_DOUBLE_EQ(QZ_Funct::PeakFactor(1), 1.0);
  EXPECT_NEAR(QZ_Funct::StrainRatio(1), 1 / std::log(2.0), 1e-15);
}
