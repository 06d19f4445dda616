// The synthetic receiver function of a layered crust against closed forms:
// the free-surface ratio of a half-space, the arrival times of the converted
// phase and the crustal multiples of one layer (Zhu and Kanamori 2000), and
// the elastic limit of the attenuating layers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "earth/ReceiverFunct.h"

namespace {

constexpr double kSynDeg = 0.017453292;

struct SynCase {
  float rate = 20, gauss = 2.5f, water = 0.0001f, shift = 5;
  int samples = 1024;
};

std::vector<float> Synthetic(std::vector<QZ_RFLayer> layers, float incidence, const SynCase& c) {
  QZ_ReceiverFunct rf;
  rf.SetLongestWindow(c.samples);
  const QZ_RFLayer& hs = layers.back();
  const double p = std::sin(incidence * kSynDeg) / 8.043;
  const float angle = (float)(std::asin(p * hs.vs * hs.vpvs) / kSynDeg);
  std::vector<float> out((size_t)c.samples);
  rf.SyntheticRF((int)layers.size(), layers.data(), c.rate, angle, c.gauss, c.water, c.shift,
                 c.samples, out.data(), 0);
  return out;
}

// Index of the largest |value| within +-half samples of centre.
int PeakNear(const std::vector<float>& y, double centre, int half) {
  int best = -1;
  for (int i = std::max(0, (int)centre - half);
       i <= std::min((int)y.size() - 1, (int)centre + half); ++i)
    if (best < 0 || std::fabs(y[i]) > std::fabs(y[best])) best = i;
  return best;
}

}  // namespace

TEST(RfSynthetic, HalfSpaceGivesOneGaussianWithTheFreeSurfaceRatio) {
  // Rows: incidence, Vs, Vp/Vs, Q (1e9 is the elastic limit).
  struct Row {
    float incidence, vs, k, q;
  };
  const Row rows[] = {{10, 3.6f, 1.73f, 1e9f},
                      {25, 3.6f, 1.73f, 1e9f},
                      {40, 4.0f, 1.80f, 1e9f},
                      {25, 3.2f, 1.90f, 0.0f}};
  const SynCase c;
  for (const Row& r : rows) {
    const QZ_RFLayer layer{10.0f, r.vs, r.k, r.q, r.q};
    QZ_RFLayer hs = layer;
    hs.thickness = 0;
    const std::vector<float> y = Synthetic({layer, hs}, r.incidence, c);
    const double p = std::sin(r.incidence * kSynDeg) / 8.043;
    const double ibar = 2.0 * std::asin(r.vs * p);
    const int at = (int)std::lround(c.shift * c.rate);
    const int peak = PeakNear(y, at, 40);
    EXPECT_EQ(peak, at) << r.incidence;
    EXPECT_NEAR(y[peak], std::tan(ibar), 2e-3 * std::tan(ibar)) << r.incidence;
    // Nothing else: the layer boundary is invisible.
    float rest = 0;
    for (int i = 0; i < (int)y.size(); ++i)
      if (std::abs(i - at) > 40) rest = std::max(rest, std::fabs(y[i]));
    EXPECT_LT(rest, 1e-3 * y[peak]) << r.incidence;
  }
}

TEST(RfSynthetic, OneLayerCrustPutsPsAndMultiplesAtTheirTimes) {
  // Rows: H, crust Vs and Vp/Vs, mantle Vs and Vp/Vs, incidence.
  struct Row {
    float h, vs, k, vsm, km, incidence;
  };
  const Row rows[] = {{35, 3.5f, 1.75f, 4.5f, 1.8f, 20},
                      {35, 3.6f, 1.73f, 4.6f, 1.78f, 30},
                      {25, 3.3f, 1.85f, 4.4f, 1.8f, 15}};
  SynCase c;
  c.shift = 5;
  for (const Row& r : rows) {
    const std::vector<float> y =
        Synthetic({{r.h, r.vs, r.k, 1e9f, 1e9f}, {0, r.vsm, r.km, 1e9f, 1e9f}}, r.incidence, c);
    const double p = std::sin(r.incidence * kSynDeg) / 8.043;
    const double vp = r.vs * r.k;
    const double ea = std::sqrt(1 / (vp * vp) - p * p), eb = std::sqrt(1 / (r.vs * r.vs) - p * p);
    const double times[3] = {r.h * (eb - ea), r.h * (eb + ea), 2 * r.h * eb};
    const int signs[3] = {1, 1, -1};
    for (int k = 0; k < 3; ++k) {
      const double at = (c.shift + times[k]) * c.rate;
      const int peak = PeakNear(y, at, 10);
      EXPECT_LE(std::fabs(peak - at), 1.0) << "phase " << k << " H=" << r.h;
      EXPECT_EQ(y[peak] > 0 ? 1 : -1, signs[k]) << "phase " << k << " H=" << r.h;
    }
    // The direct P pulse: positive, near the surface ratio of the crust.
    const double ibar = 2.0 * std::asin(r.vs * p);
    EXPECT_NEAR(y[(size_t)(c.shift * c.rate)], std::tan(ibar), 0.5 * std::tan(ibar));
  }
}

TEST(RfSynthetic, LargeQIsTheElasticResult) {
  const SynCase c;
  const std::vector<float> a =
      Synthetic({{35, 3.5f, 1.75f, 1e9f, 1e9f}, {0, 4.5f, 1.8f, 1e9f, 1e9f}}, 20, c);
  const std::vector<float> b = Synthetic({{35, 3.5f, 1.75f, 0, 0}, {0, 4.5f, 1.8f, 0, 0}}, 20, c);
  const std::vector<float> q =
      Synthetic({{35, 3.5f, 1.75f, 100, 50}, {0, 4.5f, 1.8f, 100, 50}}, 20, c);
  double maxDiff = 0, maxQ = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    maxDiff = std::max(maxDiff, (double)std::fabs(a[i] - b[i]));
    maxQ = std::max(maxQ, (double)std::fabs(q[i] - b[i]));
  }
  EXPECT_LT(maxDiff, 1e-5);
  EXPECT_GT(maxQ, 1e-3);  // a low Q does change the pulses
}
