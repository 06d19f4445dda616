// Butterworth filter design: orders, failures, and the response against the
// analytic Butterworth law |H|^-2 - 1 = (W / Wc)^2n in the prewarped
// frequency W (tan(pi f) for low- and high-pass, its band transforms for
// the band filters), which makes the product of (|H|^-2 - 1) at the pass and
// the stop edge equal (pa sa)^2 for every order.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "waveform/FilterDesign.h"

namespace {

// |H|^2 evaluated directly from the sections at normalized frequency f.
double Power(const QZ_FilterDesign& fd, double f) {
  std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f), h = fd.gain;
  for (int j = 0; j < fd.sections; ++j) {
    const double* c = &fd.coefficients[4 * (size_t)j];
    h *= (1.0 + c[0] * z1 + c[1] * z1 * z1) / (1.0 + c[2] * z1 + c[3] * z1 * z1);
  }
  return std::norm(h);
}

double Excess(double p) { return 1.0 / p - 1.0; }

}  // namespace

TEST(FilterDesign, LowPassOfTheWaveformCommand) {
  QZ_FilterDesign fd;
  double dt = 0.01;
  EXPECT_EQ(fd.Design(0, 0.1 * dt, 0.2 * dt, 42 * dt, 45 * dt, 0.5f, 5.0f), 3);
  EXPECT_EQ(fd.order, 5);
  EXPECT_EQ(fd.coefficients[4 * 2 + 1], 0.0);  // odd order: a first-order section
  EXPECT_EQ(fd.coefficients[4 * 2 + 3], 0.0);
  EXPECT_NEAR(Power(fd, 1e-4), 1.0, 1e-6);
  // The rounded pi of the design (3.1415926) shifts the edges slightly.
  EXPECT_NEAR(Excess(Power(fd, 0.42)) * Excess(Power(fd, 0.45)) / (0.5 * 0.5 * 5.0 * 5.0), 1.0,
              2e-5);
  // The stored response agrees with the sections (squared magnitude).
  ASSERT_EQ(fd.ampResponse.size(), 1024u);
  for (int k : {0, 100, 839, 1023}) {
    EXPECT_NEAR(fd.ampResponse[(size_t)k], Power(fd, (k + 1) * 0.5 / 1024), 1e-6);
  }
  // At dt 0.02 the stop edge 0.9 lies above the Nyquist frequency.
  dt = 0.02;
  EXPECT_EQ(fd.Design(0, 0.1 * dt, 0.2 * dt, 42 * dt, 45 * dt, 0.5f, 5.0f), 0);
}

// A failed design leaves no filter behind: the trace is not run through
// the previous design's sections.
TEST(FilterDesign, ApplyRefusesAfterAFailedDesign) {
  QZ_FilterDesign fd;
  std::vector<float> x(64, 1.0f), y(64, 0.0f);
  EXPECT_EQ(fd.Apply(x.data(), y.data(), 64), 0);
  ASSERT_GT(fd.Design(0, 0, 0, 0.2f, 0.3f, 0.5f, 5.0f), 0);
  EXPECT_EQ(fd.Apply(x.data(), y.data(), 64), 1);
  EXPECT_EQ(fd.Design(0, 0, 0, 0.42f, 0.9f, 0.5f, 5.0f), 0);
  std::fill(y.begin(), y.end(), 7.0f);
  EXPECT_EQ(fd.Apply(x.data(), y.data(), 64), 0);
  EXPECT_EQ(y[10], 7.0f);
  EXPECT_EQ(fd.Design(9, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 5.0f), 0);
  EXPECT_EQ(fd.Apply(x.data(), y.data(), 64), 0);
}

TEST(FilterDesign, ButterworthLawForEveryKind) {
  struct Case {
    int type;
    float f1, f2, f3, f4, ap, as;
    double pass, stop;  // a pass-band edge and the stop edge
    double inBand;      // a frequency of full transmission
  } cases[] = {
      {0, 0, 0, 0.1f, 0.2f, 0.5f, 5.0f, 0.1, 0.2, 0.001},
      {1, 0.05f, 0.15f, 0, 0, 0.3f, 10.0f, 0.15, 0.05, 0.45},
      {2, 0, 0.1f, 0.2f, 0.3f, 0.5f, 5.0f, 0.2, 0.3,
       std::atan(std::sqrt(std::tan(0.1 * M_PI) * std::tan(0.2 * M_PI))) / M_PI},
      {2, 0, 0.1f, 0.2f, 0.05f, 0.5f, 5.0f, 0.1, 0.05,
       std::atan(std::sqrt(std::tan(0.1 * M_PI) * std::tan(0.2 * M_PI))) / M_PI},
  };
  for (const Case& c : cases) {
    QZ_FilterDesign fd;
    ASSERT_GT(fd.Design(c.type, c.f1, c.f2, c.f3, c.f4, c.ap, c.as), 0) << c.type;
    double prod = (double)c.ap * c.ap * c.as * c.as;
    // The design rounds the edges through pi = 3.1415926, hence the tolerance.
    EXPECT_NEAR(Excess(Power(fd, c.pass)) * Excess(Power(fd, c.stop)) / prod, 1.0, 1e-5) << c.type;
    EXPECT_NEAR(Power(fd, c.inBand), 1.0, 1e-5) << c.type;
    EXPECT_GT(Power(fd, c.pass), Power(fd, c.stop)) << c.type;
  }
}

// The band-stop: unit gain far from the band, a zero at its centre, and the
// same law with the roles of pass and stop edges exchanged.
TEST(FilterDesign, BandStop) {
  QZ_FilterDesign fd;
  ASSERT_GT(fd.Design(3, 0, 0.1f, 0.2f, 0.3f, 0.5f, 5.0f), 0);
  EXPECT_EQ(fd.sections % 2 == 0 || fd.order % 2 == 1, true);
  EXPECT_NEAR(Power(fd, 0.0005), 1.0, 1e-5);
  EXPECT_NEAR(Power(fd, 0.4999), 1.0, 1e-3);
  double centre = std::atan(std::sqrt(std::tan(0.1 * M_PI) * std::tan(0.2 * M_PI))) / M_PI;
  EXPECT_LT(Power(fd, centre), 1e-12);
  double a = Power(fd, 0.1), b = Power(fd, 0.3);
  EXPECT_NEAR((1 / a - 1) * (1 / b - 1), 0.5 * 0.5 * 5.0 * 5.0, 1e-3 * 6.25) << a << " " << b;
  // Its stored response has the notch too.
  double lowest = 1;
  for (double v : fd.ampResponse) lowest = std::min(lowest, v);
  EXPECT_LT(lowest, 1e-3);
}

TEST(FilterDesign, EdgeOrderSignsAndDefaults) {
  QZ_FilterDesign a, b, c;
  ASSERT_GT(a.Design(0, 0, 0, 0.1f, 0.2f, 0.5f, 5.0f), 0);
  ASSERT_GT(b.Design(0, 0, 0, -0.2f, 0.1f, 5.0f, -0.5f), 0);
  ASSERT_GT(c.Design(0, 0, 0, 0.1f, 0.2f, 0.0f, 0.0f), 0);  // 0 and 0 act as 0.5 and 5
  for (int i = 0; i < 4 * a.sections; ++i) {
    EXPECT_DOUBLE_EQ(a.coefficients[(size_t)i], b.coefficients[(size_t)i]);
    EXPECT_DOUBLE_EQ(a.coefficients[(size_t)i], c.coefficients[(size_t)i]);
  }
  EXPECT_DOUBLE_EQ(a.gain, b.gain);
  // A computed order of 1 becomes 2.
  QZ_FilterDesign d;
  EXPECT_EQ(d.Design(0, 0, 0, 0.05f, 0.45f, 0.5f, 5.0f), 1);
  EXPECT_EQ(d.order, 2);
  // A stop edge inside the band, and edges that are equal, fail.
  EXPECT_EQ(d.Design(2, 0, 0.1f, 0.3f, 0.2f, 0.5f, 5.0f), 0);
  EXPECT_EQ(d.Design(0, 0, 0, 0.2f, 0.2f, 0.5f, 5.0f), 0);
  // An order that needs more than 64 sections is refused.
  EXPECT_EQ(d.Design(0, 0, 0, 0.2f, 0.2001f, 0.01f, 100.0f), 0);
  EXPECT_GT(d.Design(0, 0, 0, 0.2f, 0.21f, 0.5f, 5.0f), 0);
  EXPECT_LE(d.sections, 64);
}

// Filtering a sine in the pass band and one in the stop band: the steady
// amplitudes follow the response; in place equals out of place.
TEST(FilterDesign, ApplyFollowsTheResponse) {
  QZ_FilterDesign fd;
  ASSERT_GT(fd.Design(0, 0, 0, 0.05f, 0.1f, 0.5f, 5.0f), 0);
  const int n = 4000;
  for (double f : {0.02, 0.15}) {
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; ++i) x[(size_t)i] = (float)std::sin(2 * M_PI * f * i);
    std::vector<float> keep = x;
    ASSERT_EQ(fd.Apply(x.data(), y.data(), n), 1);
    EXPECT_EQ(x, keep);
    double peak = 0;
    for (int i = n / 2; i < n; ++i) peak = std::max(peak, (double)std::fabs(y[(size_t)i]));
    EXPECT_NEAR(peak * peak, Power(fd, f), 2e-3) << f;
    ASSERT_EQ(fd.Apply(x.data(), x.data(), n), 1);
    EXPECT_EQ(x, y);
  }
}
