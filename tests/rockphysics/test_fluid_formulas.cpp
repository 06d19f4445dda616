// The shared rock and pore-fluid formulas: the edge cases as one table,
// Gassmann against its closed form and limits, Hashin-Shtrikman bounds of
// the handbook's quartz-calcite-water rock, Brooks-Corey and van Genuchten
// end points.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <functional>
#include <string>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/FluidFormulas.h"
#include "rockphysics/RockFluid.h"

TEST(RockFluidFormulas, EdgeCasesAsOneTable) {
  struct Case {
    const char* what;
    std::function<double()> got;
    double want;
  } cases[] = {
      {"LinearMix S=1", [] { return LinearMix(3, 5, 1); }, 3},
      {"LinearMix S=0", [] { return LinearMix(3, 5, 0); }, 5},
      {"HarmonicMix S=1", [] { return HarmonicMix(3, 5, 1); }, 3},
      {"HarmonicMix S=0", [] { return HarmonicMix(3, 5, 0); }, 5},
      {"HarmonicMix zero modulus with share", [] { return HarmonicMix(0, 5, 0.5); }, 0},
      {"HarmonicMix 0.5", [] { return HarmonicMix(2, 6, 0.5); }, 3},
      {"HarmonicMix3 zero modulus without share", [] { return HarmonicMix3(2, 6, 0, 0.5, 0); }, 3},
      {"HarmonicMix3 zero third with share", [] { return HarmonicMix3(2, 6, 0, 0.4, 0.1); }, 0},
      {"LinearMix3", [] { return LinearMix3(1, 2, 4, 0.5, 0.25); }, 0.5 + 0.5 + 1},
      {"BrieMix e=1 is linear", [] { return BrieMix(3, 5, 0.3, 1); }, LinearMix(3, 5, 0.3)},
      {"BrieMix S=0", [] { return BrieMix(3, 5, 0, 7); }, 5},
      {"FluidModulusMix rule 0", [] { return FluidModulusMix(2, 6, 1, 0.5, 0, 0, 3); }, 3},
      {"FluidModulusMix rule 1", [] { return FluidModulusMix(2, 6, 1, 0.5, 0, 1, 3); }, 4},
      {"FluidModulusMix rule 2", [] { return FluidModulusMix(2, 6, 1, 0.5, 0, 2, 1); }, 4},
      {"FluidModulusMix rule 7", [] { return FluidModulusMix(2, 6, 1, 0.5, 0, 7, 1); }, 0},
      {"Gassmann Kf=0 gives Kd", [] { return GassmannSaturatedK(10e9, 37e9, 0, 0.2); }, 10e9},
      {"Gassmann phi=1e-6 gives Km", [] { return GassmannSaturatedK(10e9, 37e9, 2.2e9, 1e-6); },
       37e9},
      {"Gassmann Kd=Km stays Km", [] { return GassmannSaturatedK(37e9 - 1, 37e9, 2.2e9, 0.2); },
       37e9},
      {"HS2 equal phases",
       [] {
         double b[4];
         HashinShtrikmanBounds2(30, 20, 30, 20, 0.4, b);
         return b[0] + b[1] + b[2] + b[3];
       },
       100},
      {"HS2 lower shear with a fluid",
       [] {
         double b[4];
         HashinShtrikmanBounds2(37, 44, 2.2, 0, 0.3, b);
         return std::fabs(b[2]) < 1e-20 ? 0.0 : b[2];
       },
       0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(c.got(), c.want, 1e-9 * std::max(1.0, std::fabs(c.want))) << c.what;
}

// Gassmann against the closed form Ksat = Kd + (1 - Kd/Km)^2 / (phi/Kf + (1 - phi)/Km - Kd/Km^2)
// over porosities and frames.
TEST(RockFluidFormulas, GassmannEqualsTheTextbookForm) {
  const double Km = 37e9, Kf = 2.25e9;
  for (double phi : {1e-5, 0.01, 0.1, 0.2, 0.35, 0.5})
    for (double kd : {0.05, 0.3, 0.6, 0.95}) {
      const double Kd = kd * Km;
      const double a = 1 - Kd / Km;
      const double want = Kd + a * a / (phi / Kf + (1 - phi) / Km - Kd / (Km * Km));
      EXPECT_NEAR(GassmannSaturatedK(Kd, Km, Kf, phi), want, 1e-9 * want) << phi << " " << kd;
      EXPECT_DOUBLE_EQ(GassmannModulus(Kd, Km, Kf, phi), GassmannSaturatedK(Kd, Km, Kf, phi));
    }
}

// Mavko, Mukerji and Dvorkin's example: quartz (36, 45), calcite (75, 31) and
// water (2.2, 0) GPa at 0.584 / 0.146 / 0.27.
TEST(RockFluidFormulas, HashinShtrikmanHandbookRock) {
  const double K[3] = {36, 75, 2.2}, G[3] = {45, 31, 0}, f[3] = {0.584, 0.146, 0.27};
  double b[4];
  HashinShtrikmanBoundsN(K, G, f, 3, b);
  EXPECT_NEAR(b[0], 7.10, 0.005);
  EXPECT_NEAR(b[1], 26.91, 0.005);
  EXPECT_NEAR(b[2], 0.0, 1e-12);
  EXPECT_NEAR(b[3], 24.62, 0.005);
  // in Pa the extremes are found too
  const double Kp[3] = {36e9, 75e9, 2.2e9}, Gp[3] = {45e9, 31e9, 0};
  HashinShtrikmanBoundsN(Kp, Gp, f, 3, b);
  EXPECT_NEAR(b[1], 26.91e9, 0.005e9);
  EXPECT_NEAR(b[3], 24.62e9, 0.005e9);
  // the two-phase form agrees with the n-phase form
  const double K2[2] = {36, 2.2}, G2[2] = {45, 1}, f2[2] = {0.7, 0.3};
  double n2[4], t2[4];
  HashinShtrikmanBoundsN(K2, G2, f2, 2, n2);
  HashinShtrikmanBounds2(36, 45, 2.2, 1, 0.3, t2);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(n2[i], t2[i], 1e-9);
}

// A phase of fraction 0 (a blank row of the sheet) takes no part: the
// handbook rock with a blank phase of extreme moduli anywhere in the list
// keeps the published bounds, and a blank phase beside two phases keeps the
// two-phase closed form.
TEST(RockFluidFormulas, HashinShtrikmanIgnoresBlankPhases) {
  struct Phase {
    double K, G, f;
  };
  const Phase rock[3] = {{36, 45, 0.584}, {75, 31, 0.146}, {2.2, 0, 0.27}};
  const Phase blanks[3] = {{0, 0, 0}, {200, 150, 0}, {1, 0.5, 0}};
  const double published[4] = {7.10, 26.91, 0.0, 24.62};
  for (const Phase& blank : blanks)
    for (int at = 0; at <= 3; ++at) {
      SCOPED_TRACE(std::to_string(blank.K) + " at " + std::to_string(at));
      std::vector<Phase> p(rock, rock + 3);
      p.insert(p.begin() + at, blank);
      double K[4], G[4], f[4], b[4];
      for (int i = 0; i < 4; ++i)
        K[i] = p[size_t(i)].K, G[i] = p[size_t(i)].G, f[i] = p[size_t(i)].f;
      HashinShtrikmanBoundsN(K, G, f, 4, b);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(b[k], published[k], 0.005) << k;
      const double K2[3] = {36, 2.2, blank.K}, G2[3] = {45, 1, blank.G}, f2[3] = {0.7, 0.3, 0};
      double n2[4], t2[4];
      HashinShtrikmanBoundsN(K2, G2, f2, 3, n2);
      HashinShtrikmanBounds2(36, 45, 2.2, 1, 0.3, t2);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(n2[k], t2[k], 1e-9) << k;
    }
  // No phase present: no bounds.
  const double K0[2] = {36, 2.2}, G0[2] = {45, 0}, f0[2] = {0, 0};
  double b0[4] = {1, 1, 1, 1};
  HashinShtrikmanBoundsN(K0, G0, f0, 2, b0);
  for (double v : b0) EXPECT_EQ(v, 0);
}

TEST(RockFluidFormulas, RelativePermeabilityEndPointsAndMixedFluid) {
  const double bc[3] = {1.0, 2.0, 1.0}, vg[3] = {2.811, 0.5, 1.89};
  const double Swr = 0.1, Smax = 0.9;
  double o[4];
  BrooksCorey(bc, Swr, Smax, Smax, o);
  EXPECT_DOUBLE_EQ(o[0], 1);
  EXPECT_DOUBLE_EQ(o[1], 0);
  EXPECT_DOUBLE_EQ(o[2], 1);  // Hc = 1 / beta at Se = 1
  BrooksCorey(bc, Swr, Smax, Swr, o);
  EXPECT_DOUBLE_EQ(o[0], 0);
  EXPECT_DOUBLE_EQ(o[1], 1);
  EXPECT_FALSE(std::isfinite(o[2]));
  VanGenuchtenMualem(vg, Swr, Smax, Smax, o);
  EXPECT_DOUBLE_EQ(o[0], 1);
  EXPECT_DOUBLE_EQ(o[1], 0);
  EXPECT_DOUBLE_EQ(o[2], 0);
  // MixFluids: arithmetic density and viscosity under every rule
  QZ_RockFluidSet s;
  SetDefaultCrustFluids(s);
  s.So = 0;
  for (int rule : {0, 1, 2}) {
    s.mixingLaw = rule;
    const QZ_FluidPhase f = MixFluids(s, 0.5);
    EXPECT_DOUBLE_EQ(f.density, (s.wetting.density + s.nonWetting.density) / 2);
    EXPECT_DOUBLE_EQ(f.viscosity, (s.wetting.viscosity + s.nonWetting.viscosity) / 2);
    if (rule == 1) {
      EXPECT_DOUBLE_EQ(f.K, (s.wetting.K + s.nonWetting.K) / 2);
    }
    if (rule == 0) {
      EXPECT_DOUBLE_EQ(f.K, HarmonicMix(s.wetting.K, s.nonWetting.K, 0.5));
    }
  }
  const QZ_FluidPhase f = MixFluids(s, 0.25);
  EXPECT_EQ(f.name, "Water(0.25) + sc CO2(0.75) + Oil(0.00)");
  QZ_FluidPhase g;
  EffectiveFluid(s, 0.25, g);
  EXPECT_EQ(g.name, f.name);
  EXPECT_DOUBLE_EQ(g.K, f.K);
  // the diffusion fronts: zero back front before the injection ends
  QZ_MultiVarObj t;
  ASSERT_TRUE(t.Allocate(9, 50));
  ASSERT_EQ(PlotDiffusionRadius("0, 20, 1", 10, 1, t), 1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(t.GetColumns()[5][i], 0);
  EXPECT_GT(t.GetColumns()[5][15], 0);
}
