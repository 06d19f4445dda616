// The hodogram's polarisation (Samson 1973): motion along one line has
// degree 1 and gives its direction back, isotropic motion degree about 0;
// the direction is the eigenvector of the largest eigenvalue.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "mapapp/Hodogram.h"
#include "numerics/Wavelet.h"
#include "waveform/WaveData.h"

namespace {

struct HodoDir {
  double azimuth, incidence;  // degrees; azimuth from east towards north
};

void HodoVector(const HodoDir& d, double v[3]) {
  const double a = d.azimuth * M_PI / 180, i = d.incidence * M_PI / 180;
  v[0] = std::cos(a) * std::sin(i);
  v[1] = std::sin(a) * std::sin(i);
  v[2] = std::cos(i);
}

std::unique_ptr<QZ_WaveTrace> HodoTrace(const std::vector<double>& s, double k) {
  auto t = std::make_unique<QZ_WaveTrace>(int(s.size()));
  t->hdr.sampleCount = int(s.size());
  t->SetDelta(0.01);
  for (std::size_t i = 0; i < s.size(); ++i) t->samples[i] = float(k * s[i]);
  return t;
}

}  // namespace

TEST(Hodogram, LinearMotionGivesDegreeOneAndItsDirection) {
  // Directions off every axis: the largest eigenvalue's vector, not the
  // first components of the three vectors, carries them.
  const HodoDir dirs[] = {{30, 40}, {-120, 75}, {150, 10}, {0, 90}, {90, 60}, {-45, 30}};
  for (const HodoDir& d : dirs) {
    double v[3];
    HodoVector(d, v);
    for (double amp : {1.0, -3.0, 1e-6}) {
      double m[9];
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) m[a * 3 + b] = amp * amp * v[a] * v[b];
      double p = 0, az = 0, inc = 0;
      QZ_Hodogram::Polarisation(m, &p, &az, &inc);
      EXPECT_NEAR(p, 1.0, 1e-9) << d.azimuth << " " << d.incidence;
      EXPECT_NEAR(inc, d.incidence, 1e-6) << d.azimuth << " " << d.incidence;
      if (d.incidence > 0) EXPECT_NEAR(az, d.azimuth, 1e-6) << d.azimuth << " " << d.incidence;
    }
  }
  // The vertical; a direction below the horizon folds up (a line has no
  // sign, so down and up give the same matrix).
  struct Fold {
    double v[3];
    double az, inc;
  } folds[] = {{{0, 0, 1}, 0, 0}, {{0.6, 0, -0.8}, 180, std::acos(0.8) * 180 / M_PI}};
  for (const Fold& f : folds) {
    double m[9];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) m[a * 3 + b] = f.v[a] * f.v[b];
    double p = 0, az = 0, inc = 0;
    QZ_Hodogram::Polarisation(m, &p, &az, &inc);
    EXPECT_NEAR(inc, f.inc, 1e-6);
    EXPECT_NEAR(std::fabs(az), f.az, 1e-6);
  }
}

TEST(Hodogram, IsotropicMotionGivesDegreeAboutZero) {
  // The coherency matrix of three independent noise series.
  std::mt19937 rng(7);
  std::normal_distribution<double> g(0, 1);
  double m[9] = {};
  const int n = 20000;
  for (int k = 0; k < n; ++k) {
    const double x[3] = {g(rng), g(rng), g(rng)};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) m[a * 3 + b] += x[a] * x[b] / n;
  }
  double p = 1, az = 0, inc = 0;
  QZ_Hodogram::Polarisation(m, &p, &az, &inc);
  EXPECT_LT(p, 0.01);
  // Two equal eigenvalues and a third 0: (motion in a plane) degree 1/4.
  const double plane[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
  QZ_Hodogram::Polarisation(plane, &p, &az, &inc);
  EXPECT_NEAR(p, 0.25, 1e-12);
  // No motion: degree 0, no direction.
  const double zero[9] = {};
  QZ_Hodogram::Polarisation(zero, &p, &az, &inc);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(az, 0);
  EXPECT_EQ(inc, 0);
}

TEST(Hodogram, RotatedLinearSignalThroughTheWaveletTransform) {
  const int n = 512;
  std::vector<double> s(n);
  for (int i = 0; i < n; ++i)
    s[size_t(i)] = std::sin(2 * M_PI * 3 * i * 0.01) * std::exp(-std::pow((i - 256) / 80.0, 2));
  const HodoDir d{-60, 35};
  double v[3];
  HodoVector(d, v);
  auto e = HodoTrace(s, v[0]), no = HodoTrace(s, v[1]), z = HodoTrace(s, v[2]);
  QZ_WaveletSettings ws;
  std::unique_ptr<QZ_Wavelet> w(CreateWaveletByName(ws));
  ASSERT_NE(w, nullptr);
  QZ_Hodogram h;
  ASSERT_EQ(ComputeHodogram(h, e.get(), no.get(), z.get(), 0, n, *w), 1);
  EXPECT_EQ(h.sampleCount, n);
  EXPECT_EQ(h.rowCount, (ws.maxLevel + 1) * ws.subLevels + 1);
  int checked = 0;
  for (int i = 200; i < 312; ++i)
    for (int r = w->FirstIndex(); r < w->EndIndex(); ++r) {
      if (std::abs(w->At(i, r)) < 1e-3f) continue;
      ++checked;
      EXPECT_NEAR(h.polarisation[size_t(i)][size_t(r)], 1.0, 1e-6);
      // The transform runs in single precision.
      EXPECT_NEAR(h.incidence[size_t(i)][size_t(r)], d.incidence, 0.02);
      EXPECT_NEAR(h.azimuth[size_t(i)][size_t(r)], d.azimuth, 0.02);
    }
  EXPECT_GT(checked, 100);
  // A window past the end of a trace computes nothing.
  EXPECT_EQ(ComputeHodogram(h, e.get(), no.get(), z.get(), 100, n, *w), 0);
  EXPECT_EQ(ComputeHodogram(h, e.get(), nullptr, z.get(), 0, n, *w), 0);
}
