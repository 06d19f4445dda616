// A synthetic cluster of 200 events: exact differential times from a layered
// model, starting positions scattered by 1 km; the relocation brings back
// the true relative positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

#include "mapapp/hypodd/HypoDD.h"
#include "tests/hypodd/hypodd_test_util.h"

using namespace ddtest;

TEST(HypoDDSynthetic, TwoHundredEventsReturnToTheirRelativePositions) {
  TempDir dir;
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> u(-1, 1);
  const int nev = 200, nst = 30;
  const double lat0 = 35.0, lon0 = 120.0;
  QZ_HypoDD truth;
  truth.model.top = {0, 4, 12, 25};
  truth.model.vp = {4.8f, 5.9f, 6.4f, 7.9f};
  truth.ratio = 1.73f;
  FILE* f = std::fopen((dir / "station.sel").c_str(), "w");
  for (int s = 0; s < nst; ++s) {
    // Azimuths go once round the circle while the distance cycles through 8, 20.5, 33, 45.5 and 58
    // km.
    const double az = 2 * M_PI * s / nst, r = 8 + 50.0 * (s % 5) / 4;
    QZ_HypoDD::Station st;
    st.name = "S" + std::to_string(s);
    st.lat = lat0 + r * std::cos(az) / 111.2;
    st.lon = lon0 + r * std::sin(az) / (111.2 * std::cos(lat0 * M_PI / 180));
    st.elev = 0;
    truth.sta.push_back(st);
    std::fprintf(f, "%s %.6f %.6f 0\n", st.name.c_str(), st.lat, st.lon);
  }
  std::fclose(f);
  std::vector<double> la(nev), lo(nev);
  std::vector<float> de(nev);
  for (int i = 0; i < nev; ++i) {
    // A dipping fault patch 4 km long, 2 km wide.
    const double along = 2 * u(rng), down = u(rng);
    la[i] = lat0 + (along * 0.8) / 111.2;
    lo[i] = lon0 + (along * 0.6 + down * 0.3) / (111.2 * std::cos(lat0 * M_PI / 180));
    // Depths span 7.1 to 8.9 km, and 6.1 to 9.9 km once scattered, so events stay inside the 4 to
    // 12 km layer.
    de[i] = float(8 + down * 0.9);
  }
  truth.TravelTimesAndPartials(nev, la.data(), lo.data(), de.data());
  // Starting positions scattered by up to 1 km in each coordinate.
  f = std::fopen((dir / "event.sel").c_str(), "w");
  for (int i = 0; i < nev; ++i)
    std::fprintf(f, "20200101 %08d %.6f %.6f %.4f 1.0 0 0 0 %d 0\n", 1000000 + i * 100,
                 la[i] + u(rng) / 111.2, lo[i] + u(rng) / (111.2 * std::cos(lat0 * M_PI / 180)),
                 de[i] + u(rng), i + 1);
  std::fclose(f);
  // Each event with its 12 nearest neighbours, P and S at every station.
  f = std::fopen((dir / "dt.ct").c_str(), "w");
  for (int i = 0; i < nev; ++i) {
    std::vector<std::pair<double, int>> d;
    for (int j = 0; j < nev; ++j)
      if (j != i)
        d.push_back(
            {std::hypot((la[i] - la[j]) * 111.2, (lo[i] - lo[j]) * 91.0, de[i] - de[j]), j});
    std::sort(d.begin(), d.end());
    // 200 events x 12 neighbours x 30 stations x 2 phases gives 144000 times, below the
    // numdat=200000 set in hypodd.inp.
    for (int k = 0; k < 12; ++k) {
      const int j = d[k].second;
      std::fprintf(f, "# %d %d\n", i + 1, j + 1);
      for (int s = 0; s < nst; ++s) {
        // Times are stored station by station: station 2, event 5 is at 2 * 200 + 5 = 405.
        std::fprintf(f, "%s %.5f %.5f 1.0 P\n", truth.sta[s].name.c_str(),
                     truth.ttP[std::size_t(s) * nev + i], truth.ttP[std::size_t(s) * nev + j]);
        std::fprintf(f, "%s %.5f %.5f 1.0 S\n", truth.sta[s].name.c_str(),
                     truth.ttS[std::size_t(s) * nev + i], truth.ttS[std::size_t(s) * nev + j]);
      }
    }
  }
  std::fclose(f);
  // The layer tops, velocities and ratio repeat truth.model and truth.ratio; change both together,
  // or the times no longer fit the model.
  WriteAll(dir / "hypodd.inp",
           "hypoDD_2 numevt=210, numsta=40, numdat=200000, numcluster=20, ouopt=1\n"
           "dt.cc\ndt.ct\nevent.sel\nstation.sel\nsyn\n"
           "2 3 200\n0 8 -999 -999 -999\n2 2 0 2\n"
           "6 0.01 0.01 -9 -9 1.0 0.5 -9 -9 20\n"
           "6 0.01 0.01 -9 -9 1.0 0.5 -9 -9 5\n"
           "0\n4 1.73\n0 4 12 25\n4.8 5.9 6.4 7.9\n0\n");
  QZ_HypoDD engine;
  ASSERT_EQ(engine.RunDoubleDifferenceRelocation(dir / "hypodd.inp"), 1)
      << ReadAll(dir / "HypoDD_Lunavex.log");
  const auto out = ReadReloc(dir / "syn_All.reloc");
  // An event absent from the output would keep a zero offset in d and distort the mean, so the
  // count is checked first.
  ASSERT_EQ(out.size(), std::size_t(nev)) << ReadAll(dir / "HypoDD_Lunavex.log");
  // Relative positions: compare after removing the mean offset.
  double mean[3] = {0, 0, 0};
  std::vector<std::array<double, 3>> d(nev);
  const double kx = 111194.9 * std::cos(lat0 * M_PI / 180), ky = 111194.9;
  for (const RelocLine& r : out) {
    // Ids were written as i + 1.
    const int i = r.id - 1;
    d[i] = {(r.lon - lo[i]) * kx, (r.lat - la[i]) * ky, (r.depth - de[i]) * 1000};
    for (int k = 0; k < 3; ++k) mean[k] += d[i][k] / nev;
  }
  double worst = 0;
  for (int i = 0; i < nev; ++i)
    for (int k = 0; k < 3; ++k) worst = std::max(worst, std::fabs(d[i][k] - mean[k]));
  std::printf("largest relative error %.2f m; common shift %.1f %.1f %.1f m\n", worst, mean[0],
              mean[1], mean[2]);
  // The limit is in metres and applies to each coordinate separately, not to the 3-D distance.
  EXPECT_LT(worst, 5.0);
}
