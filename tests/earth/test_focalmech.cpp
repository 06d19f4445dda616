// First-motion mechanisms: the radiation amplitudes of a double couple
// against the closed forms of Aki & Richards (eqs 4.84-4.89) over the whole
// range of angles, the polarity search back to a known double couple within
// one grid step, the weights and thresholds of its observations, and the
// amplitude search on exact amplitudes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "earth/PointSource.h"

namespace {

constexpr double kFmRad = M_PI / 180;

// Aki & Richards' radiation patterns (4.84, 4.86, 4.87) of strike fs, dip
// d, rake l at take-off i and azimuth f (degrees).
void FmAkiRichards(double fs, double d, double l, double i, double f, double out[3]) {
  fs *= kFmRad, d *= kFmRad, l *= kFmRad, i *= kFmRad, f *= kFmRad;
  const double a = f - fs;
  out[0] = std::cos(l) * std::sin(d) * std::pow(std::sin(i), 2) * std::sin(2 * a) -
           std::cos(l) * std::cos(d) * std::sin(2 * i) * std::cos(a) +
           std::sin(l) * std::sin(2 * d) *
               (std::pow(std::cos(i), 2) - std::pow(std::sin(i), 2) * std::pow(std::sin(a), 2)) +
           std::sin(l) * std::cos(2 * d) * std::sin(2 * i) * std::sin(a);
  out[1] = std::sin(l) * std::cos(2 * d) * std::cos(2 * i) * std::sin(a) -
           std::cos(l) * std::cos(d) * std::cos(2 * i) * std::cos(a) +
           0.5 * std::cos(l) * std::sin(d) * std::sin(2 * i) * std::sin(2 * a) -
           0.5 * std::sin(l) * std::sin(2 * d) * std::sin(2 * i) * (1 + std::pow(std::sin(a), 2));
  out[2] = std::cos(l) * std::cos(d) * std::cos(i) * std::sin(a) +
           std::cos(l) * std::sin(d) * std::sin(i) * std::cos(2 * a) +
           std::sin(l) * std::cos(2 * d) * std::cos(i) * std::cos(a) -
           0.5 * std::sin(l) * std::sin(2 * d) * std::sin(i) * std::sin(2 * a);
}

// The normalised inner product of two double couples' tensors.
double FmTensorMatch(double s1, double d1, double r1, double s2, double d2, double r2) {
  double A[3][3], B[3][3];
  BuildMomentTensor(0, 0, s1, d1, r1, A);
  BuildMomentTensor(0, 0, s2, d2, r2, B);
  double ab = 0, aa = 0, bb = 0;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k)
      ab += A[j][k] * B[j][k], aa += A[j][k] * A[j][k], bb += B[j][k] * B[j][k];
  return ab / std::sqrt(aa * bb);
}

std::vector<QZ_FmObservation> FmPolarities(double s, double d, double r, int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> az(0, 360), cosi(-1, 1);
  double M[3][3];
  BuildMomentTensor(0, 0, s, d, r, M);
  std::vector<QZ_FmObservation> obs;
  for (int k = 0; k < n; ++k) {
    QZ_FmObservation o;
    o.azimuth = float(az(rng));
    o.takeoff = float(std::acos(cosi(rng)) / kFmRad);
    const double a = QZ_SourcePar::RadiationAmplitude(M, o.takeoff, o.azimuth, 1);
    o.value = a > 0 ? 1.0f : -1.0f;
    obs.push_back(o);
  }
  return obs;
}

}  // namespace

TEST(FocalMechanism, RadiationFollowsAkiRichardsOverTheWholeRange) {
  // One scale per wave type over strikes, dips, rakes, take-offs and azimuths.
  double scale[3] = {0, 0, 0};
  int checked = 0;
  for (double fs = 0; fs < 360; fs += 40)
    for (double d = 5; d <= 90; d += 17)
      for (double l = -180; l < 180; l += 45) {
        double M[3][3];
        BuildMomentTensor(0, 0, fs, d, l, M);
        for (double i = 0; i <= 180; i += 15)
          for (double f = 0; f < 360; f += 25) {
            double want[3];
            FmAkiRichards(fs, d, l, i, f, want);
            for (int t = 0; t < 3; ++t) {
              const double got = QZ_SourcePar::RadiationAmplitude(M, i, f, t + 1);
              if (std::fabs(want[t]) < 0.2) {
                EXPECT_NEAR(got, 0, 0.2 * 1.5 + 1e-9);
                continue;
              }
              const double c = got / want[t];
              if (scale[t] == 0) scale[t] = c;
              EXPECT_NEAR(c, scale[t], 1e-9 * std::fabs(scale[t]))
                  << t << " " << fs << " " << d << " " << l << " " << i << " " << f;
              ++checked;
            }
          }
      }
  EXPECT_GT(checked, 10000);
  for (double c : scale) EXPECT_NEAR(std::fabs(c), std::fabs(scale[0]), 1e-9);
  EXPECT_GT(scale[0], 0) << "compressions come out positive";
}

TEST(FocalMechanism, PolaritySearchFindsTheDoubleCouple) {
  struct Case {
    double s, d, r;
  };
  for (const Case c :
       {Case{30, 60, 80}, Case{135, 45, -90}, Case{250, 80, 175}, Case{10, 35, 20}}) {
    const auto obs = FmPolarities(c.s, c.d, c.r, 300, unsigned(c.s));
    QZ_FmResult found;
    double misfit = -1, d2[6];
    const int flag = QZ_SourcePar::FocalMechanismPolaritySearch(obs.data(), int(obs.size()), &found,
                                                                &misfit, d2, -1.0f);
    EXPECT_NE(flag, 1) << c.s;
    EXPECT_LT(misfit, 0.02) << c.s;
    // Either nodal plane, within one 5-degree step: the tensors agree.
    EXPECT_GT(FmTensorMatch(found.strike, found.dip, found.rake, c.s, c.d, c.r),
              std::cos(5 * kFmRad))
        << c.s << ": " << found.strike << "/" << found.dip << "/" << found.rake;
  }
}

TEST(FocalMechanism, WeightsAndThresholdsOfTheObservations) {
  auto obs = FmPolarities(30, 60, 80, 120, 5);
  // Observations of value 0 weigh nothing with a non-negative threshold.
  std::vector<QZ_FmObservation> withZeros = obs;
  for (int k = 0; k < 50; ++k) {
    QZ_FmObservation o = obs[std::size_t(k)];
    o.value = 0;
    withZeros.push_back(o);
  }
  QZ_FmResult a, b;
  double ma = 0, mb = 0;
  QZ_SourcePar::FocalMechanismPolaritySearch(obs.data(), int(obs.size()), &a, &ma, nullptr, 0.0f);
  QZ_SourcePar::FocalMechanismPolaritySearch(withZeros.data(), int(withZeros.size()), &b, &mb,
                                             nullptr, 0.0f);
  EXPECT_EQ(a.strike, b.strike);
  EXPECT_EQ(a.dip, b.dip);
  EXPECT_EQ(a.rake, b.rake);
  EXPECT_DOUBLE_EQ(ma, mb);
  // No observation reaches the threshold anywhere: no minimum, flag 1.
  EXPECT_EQ(QZ_SourcePar::FocalMechanismPolaritySearch(obs.data(), int(obs.size()), &a, &ma,
                                                       nullptr, 10.0f),
            1);
  EXPECT_EQ(QZ_SourcePar::FocalMechanismPolaritySearch(nullptr, 0, &a, &ma, nullptr, -1.0f), 1);
}

TEST(FocalMechanism, AmplitudeSearchOnExactAmplitudes) {
  // P amplitudes of a double couple of scale 1 (M0 = 10^1.5) at 24 stations.
  const double s = 40, d = 50, r = 90;
  double M[3][3];
  BuildMomentTensor(0, 0, s, d, r, M);
  std::vector<QZ_FmObservation> obs;
  for (int k = 0; k < 24; ++k) {
    QZ_FmObservation o;
    o.azimuth = float(k * 15);
    o.takeoff = float(30 + (k % 4) * 20);
    o.value =
        float(std::pow(10.0, 1.5) * QZ_SourcePar::RadiationAmplitude(M, o.takeoff, o.azimuth, 1));
    obs.push_back(o);
  }
  QZ_FmParameter p[3];
  const QZ_FmResult res = QZ_SourcePar::FocalMechanismGridSearch(obs.data(), int(obs.size()), p);
  EXPECT_NEAR(p[0].value, 1.0, 0.05);
  EXPECT_NEAR(p[1].value, 0.0, 0.05);
  EXPECT_NEAR(p[2].value, 0.0, 0.05);
  EXPECT_GT(FmTensorMatch(res.strike, res.dip, res.rake, s, d, r), std::cos(5 * kFmRad))
      << res.strike << "/" << res.dip << "/" << res.rake;
}
