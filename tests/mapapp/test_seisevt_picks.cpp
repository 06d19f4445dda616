// Automatic AIC picks, the local magnitude of a set, the station travel-time
// table and the library batches of the event layer, checked against closed
// forms: onsets placed in synthetic noise, Hutton & Boore's -log A0 with the
// Wood-Anderson gain 2080, and the straight-ray times of a half-space.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <atomic>
#include <thread>
#include <string>
#include <vector>

#include "core/GreatCircle.h"
#include "core/MultiVar.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "maplayers/EqCatalogue.h"
#include "platform/JobControl.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace {

constexpr double kPickVp = 6.0, kPickVs = 3.5;

std::unique_ptr<QZ_Earth_LayEHS> PickHalfSpace() {
  auto m = std::make_unique<QZ_Earth_LayEHS>(3e10, 3e10);
  m->layers.assign(4, QZ_EarthLayer{});
  m->layerCount = 0;
  m->layers[0].vp[QZ_EarthLayer::kLayer] = kPickVp;
  m->layers[0].vs[QZ_EarthLayer::kLayer] = kPickVs;
  return m;
}

// Unit noise with a burst of amplitude snr from sample onset on (a cosine
// at 7 Hz decaying over a second) in samples[from..].
void PickAddOnset(std::vector<float>& x, int onset, double snr, double delta, std::mt19937& rng) {
  std::normal_distribution<double> g(0.0, 1.0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = g(rng);
    if (int(i) >= onset) {
      const double t = (int(i) - onset) * delta;
      v += snr * std::cos(2 * M_PI * 7 * t) * std::exp(-t);
    }
    x[i] += float(v);
  }
}

std::unique_ptr<QZ_WaveTrace> PickTrace(const std::vector<float>& x, double delta,
                                        const char* channel) {
  auto t = std::make_unique<QZ_WaveTrace>(int(x.size()));
  std::copy(x.begin(), x.end(), t->samples.begin());
  t->hdr.delta = delta;
  std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", channel);
  QZ_SacHeader h;
  SacNewHeader(&h, float(delta), int(x.size()), 0.0f);
  SacSetText(h.kcmpnm, 8, channel);
  t->SetSacHeader(h);
  t->UpdateStatistics(false);
  return t;
}

}  // namespace

// The onset of the AIC split within two samples of the true one over peak
// signal-to-noise ratios from 5 to 100 (six at 3 and 4) for onsets in the
// middle of the window, as the station picker places it; the same on a rerun.
TEST(SeisEvtPicks, AicOnsetWithinTwoSamplesOverSnrs) {
  const double delta = 0.01;
  for (double snr : {3.0, 4.0, 5.0, 6.0, 8.0, 20.0, 100.0})
    for (int onset : {930, 1000, 1037, 1063, 1110, 1170}) {
      std::mt19937 rng(unsigned(onset * 31 + snr));
      std::vector<float> x(2400, 0.0f);
      PickAddOnset(x, onset, snr, delta, rng);
      auto t = PickTrace(x, delta, "HHZ");
      const int start = 700, count = 700, margin = 20;
      std::vector<double> curve(count, 0.0);
      const int k = t->PickByAic(start, count, 5, curve.data(), margin);
      ASSERT_GE(k, 0) << snr;
      // Two samples from a peak signal-to-noise ratio of 5 on; a few below.
      const int tolerance = snr < 5 ? 6 : 2;
      EXPECT_LE(std::abs(start + k + margin - onset), tolerance)
          << "snr " << snr << " onset " << onset;
      std::vector<double> again(count, 0.0);
      EXPECT_EQ(t->PickByAic(start, count, 5, again.data(), margin), k) << "a rerun picks alike";
    }
  // Refused windows: past the end, a margin not above the order, a flat window.
  std::vector<float> flat(500, 0.0f);
  auto t = PickTrace(flat, delta, "HHZ");
  std::vector<double> curve(500, 0.0);
  EXPECT_EQ(t->PickByAic(100, 450, 5, curve.data(), 20), -1);
  EXPECT_EQ(t->PickByAic(0, 400, 5, curve.data(), 5), -1);
  EXPECT_EQ(t->PickByAic(0, 400, 5, curve.data(), 20), -1);
}

// MeasureArrival: half peak-to-peak, the ratio of mean absolute levels and
// the polarity of a step.
TEST(SeisEvtPicks, MeasureArrivalOfAStep) {
  std::vector<float> x(200, 0.5f);
  for (int i = 0; i < 100; i += 2) x[size_t(i)] = -0.5f;  // level 0.5 before
  for (int i = 100; i < 120; ++i) x[size_t(i)] = (i % 2 ? 3.0f : 1.0f);
  auto t = PickTrace(x, 0.01, "HHZ");
  float lo = 0, hi = 0, half = 0, ratio = 0;
  int offset = 0, polarity = 0;
  ASSERT_EQ(t->MeasureArrival(100, 120, &lo, &hi, &half, &offset, &ratio, &polarity), 1);
  EXPECT_FLOAT_EQ(lo, 1.0f);
  EXPECT_FLOAT_EQ(hi, 3.0f);
  EXPECT_FLOAT_EQ(half, 1.0f);
  EXPECT_EQ(offset, 1);
  EXPECT_NEAR(ratio, 2.0 / 0.5, 1e-6);
  EXPECT_EQ(polarity, 1);
  EXPECT_EQ(t->MeasureArrival(150, 150, &lo, &hi, &half, &offset, &ratio, &polarity), 0);
}

// Station magnitudes against Hutton & Boore (1987): -log A0 = 1.11 log(R/100)
// + 0.00189 (R - 100) + 3.0, i.e. 1.720 at 10 km, 3.000 at 100 km and 4.235
// at 400 km, with the Wood-Anderson gain 2080 (Uhrhammer & Collins 1990).
TEST(SeisEvtPicks, LocalMagnitudeAgainstHuttonBoore) {
  struct Case {
    double r, minusLogA0;
  } cases[] = {{10, 1.7199}, {100, 3.0}, {400, 4.2353}};
  for (const Case& c : cases) {
    // A Wood-Anderson amplitude of 1 mm (ground 1/2080 mm) gives ML = -log A0.
    EXPECT_NEAR(QZ_GmapSeisEvt::StationLocalMagnitude(1 / 2080.0, 1 / 2080.0, c.r), c.minusLogA0,
                1e-3)
        << c.r;
    EXPECT_NEAR(QZ_GmapSeisEvt::StationLocalMagnitude(0.1, 0.1, c.r),
                std::log10(208.0) + c.minusLogA0, 1e-3);
  }
  // The combination rules.
  struct Mix {
    std::vector<float> m;
    float ml;
  } mixes[] = {{{2.3f, 4.6f}, 2.3f},
               {{2.3f, 2.9f}, 2.6f},
               {{1.8f}, -9.0f},
               {{1.2f}, 1.2f},
               {{1.0f, 1.2f, 1.4f, 3.0f, 3.1f}, 1.4f},
               {{}, -9.0f}};
  for (const Mix& x : mixes) EXPECT_NEAR(QZ_GmapSeisEvt::CombineStationMagnitudes(x.m), x.ml, 1e-5);

  // A whole set: two stations at R (hypocentral) with 1-Hz sines of known
  // ground amplitude on E and N after the S pick, noise far below.
  for (const Case& c : cases) {
    QZ_WaveData set;
    const double delta = 0.01, a = 0.05;  // mm
    for (int s = 0; s < 2; ++s) {
      auto st = std::make_unique<CStationObj>("XX", "S" + std::to_string(s));
      st->elevation = 0;
      st->distance = float(std::sqrt(c.r * c.r - 25.0));  // 5 km deep
      st->selected = 1;
      CStationObj* sp = set.AddStation(std::move(st));
      for (const char* ch : {"HHE", "HHN", "HHZ"}) {
        std::vector<float> x(6000, 0.0f);
        for (int i = 2000; i < 6000; ++i)
          x[size_t(i)] = float(a * std::sin(2 * M_PI * (i - 2000) * delta));
        for (int i = 0; i < 6000; ++i) x[size_t(i)] += float(1e-4 * std::sin(i * 0.37));
        auto t = PickTrace(x, delta, ch);
        std::snprintf(t->hdr.unit, sizeof t->hdr.unit, "mm");
        t->GetSacHeader()->t1 = 10.0f;
        t->GetSacHeader()->t2 = 20.0f;
        t->GetSacHeader()->evdp = 5.0f;
        t->station = sp;
        set.AddTrace(std::move(t));
      }
    }
    float ml = 0;
    ASSERT_EQ(QZ_GmapSeisEvt::EstimateLocalMagnitudeOf(set, 0.1f, 5.0f, 2.0f, &ml), 2);
    EXPECT_NEAR(ml, std::log10(a * 2080) + c.minusLogA0, 0.03) << c.r;
    // The samples are given back unchanged.
    EXPECT_NEAR(set.GetTrace(0)->samples[2025],
                a * std::sin(2 * M_PI * 0.25) + 1e-4 * std::sin(2025 * 0.37), 1e-6);
  }
}

// A small event (true ML -0.61 at 10 km) over sampling rates: the band
// doubles only below the Nyquist frequency, so every rate keeps the value;
// a station whose distance or event depth is undefined (-12345) or not
// finite takes no part. The reference is Hutton & Boore's -log A0 at R.
TEST(SeisEvtPicks, LocalMagnitudeOfSmallEventsAndUndefinedHeaders) {
  const double r = 10, a = 2.3e-6;  // hypocentral km, ground mm
  const double trueMl = std::log10(a * 2080) + 1.7199;
  ASSERT_NEAR(trueMl, -0.6, 0.02);
  struct Case {
    double rate;              // Hz
    float distance1, depth1;  // the second station's words
    float depthAll;           // every station's event depth (-1: 5 km)
    int used;
    double ml;  // -9: none
  } cases[] = {
      {100, 0, 0, -1, 2, trueMl},         {50, 0, 0, -1, 2, trueMl},
      {40, 0, 0, -1, 2, trueMl},          {20, 0, 0, -1, 2, trueMl},
      {100, -12345.0f, 0, -1, 1, trueMl}, {100, NAN, 0, -1, 1, trueMl},
      {50, 0, -12345.0f, -1, 1, trueMl},  {100, 0, 0, -12345.0f, 0, -9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.distance1) + ", " +
                 std::to_string(c.depth1) + ", " + std::to_string(c.depthAll));
    QZ_WaveData set;
    const double delta = 1 / c.rate;
    const int n = int(60 * c.rate), s0 = int(20 * c.rate);
    for (int s = 0; s < 2; ++s) {
      auto st = std::make_unique<CStationObj>("XX", "S" + std::to_string(s));
      st->elevation = 0;
      st->distance = float(std::sqrt(r * r - 25.0));  // 5 km deep
      if (s == 1 && c.distance1 != 0) st->distance = c.distance1;
      st->selected = 1;
      CStationObj* sp = set.AddStation(std::move(st));
      for (const char* ch : {"HHE", "HHN", "HHZ"}) {
        // A 2-Hz cosine of ground amplitude a from S on (inside every band
        // from 0.1-5 to 0.8-40 Hz), noise far below.
        std::vector<float> x(size_t(n), 0.0f);
        for (int i = s0; i < n; ++i)
          x[size_t(i)] = float(a * std::cos(2 * M_PI * 2 * (i - s0) * delta));
        for (int i = 0; i < n; ++i) x[size_t(i)] += float(1e-9 * std::sin(i * 0.37));
        auto t = PickTrace(x, delta, ch);
        std::snprintf(t->hdr.unit, sizeof t->hdr.unit, "mm");
        QZ_SacHeader* h = t->GetSacHeader();
        h->t1 = 10.0f, h->t2 = 20.0f;
        h->evdp = c.depthAll == -1 ? 5.0f : c.depthAll;
        if (s == 1 && c.depth1 != 0) h->evdp = c.depth1;
        t->station = sp;
        set.AddTrace(std::move(t));
      }
    }
    float ml = 0;
    EXPECT_EQ(QZ_GmapSeisEvt::EstimateLocalMagnitudeOf(set, 0.1f, 5.0f, 2.0f, &ml), c.used);
    EXPECT_NEAR(ml, c.ml, 0.06);
  }
}

// P and S of a three-component station in a half-space: the synthetic times
// of the straight rays, refined by the AIC split to the true onsets; the
// dist, az and derivative words of the headers.
TEST(SeisEvtPicks, PickSetStationsFindsPAndSInAHalfSpace) {
  auto model = PickHalfSpace();
  const double delta = 0.01, evla = 35.0, evlo = 139.0, depth = 10.0;
  QZ_WaveData set;
  struct Sta {
    double lat, lon;
  } stations[] = {{35.10, 139.05}, {35.25, 139.20}, {34.90, 138.85}};
  std::vector<int> pTrue, sTrue;
  for (int k = 0; k < 3; ++k) {
    auto st = std::make_unique<CStationObj>("XX", "P" + std::to_string(k));
    st->latitude = float(stations[k].lat), st->longitude = float(stations[k].lon);
    st->selected = 1;
    CStationObj* sp = set.AddStation(std::move(st));
    const double r =
        QZ_Math::GreatCircleDistance(float(evlo), evla, sp->longitude, sp->latitude) / 1000.0;
    const double hyp = std::hypot(r, depth);
    // The onsets a little off the model's times, as real ones are.
    const int p = int(std::lround((hyp / kPickVp + 0.13) / delta));
    const int s = int(std::lround((hyp / kPickVs - 0.21) / delta));
    pTrue.push_back(p), sTrue.push_back(s);
    std::mt19937 rng(77u + unsigned(k));
    for (const char* ch : {"HHE", "HHN", "HHZ"}) {
      std::vector<float> x(6000, 0.0f);
      const bool vertical = ch[2] == 'Z';
      PickAddOnset(x, p, vertical ? 30.0 : 8.0, delta, rng);
      std::normal_distribution<double> g(0.0, 1.0);
      for (int i = s; i < 6000; ++i) {
        const double t = (i - s) * delta;
        x[size_t(i)] +=
            float((vertical ? 10.0 : 60.0) * std::cos(2 * M_PI * 4 * t) * std::exp(-0.5 * t));
      }
      auto t = PickTrace(x, delta, ch);
      QZ_SacHeader& h = *t->GetSacHeader();
      h.evla = float(evla), h.evlo = float(evlo), h.evdp = float(depth);
      h.stla = sp->latitude, h.stlo = sp->longitude;
      t->station = sp;
      set.AddTrace(std::move(t));
    }
  }
  // A station of two traces is left alone.
  {
    auto st = std::make_unique<CStationObj>("XX", "TWO");
    CStationObj* sp = set.AddStation(std::move(st));
    for (const char* ch : {"HHE", "HHN"}) {
      auto t = PickTrace(std::vector<float>(3000, 1.0f), delta, ch);
      t->station = sp;
      set.AddTrace(std::move(t));
    }
  }
  EXPECT_EQ(QZ_GmapSeisEvt::PickSetStations(set, 0, model.get(), 0.1f, 5.0f, 2.0f, nullptr), 3);
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c) {
      QZ_WaveTrace& t = *set.GetTrace(3 * k + c);
      const QZ_SacHeader& h = *t.GetSacHeader();
      EXPECT_LE(std::abs(t.hdr.pickP - pTrue[size_t(k)]), 3) << k << " P";
      EXPECT_LE(std::abs(t.hdr.pickS - sTrue[size_t(k)]), 5) << k << " S";
      EXPECT_EQ(SacGetText(h.kt1, 8), "tp_aic");
      EXPECT_EQ(SacGetText(h.kt2, 8), "ts_aic");
      const double r = QZ_Math::GreatCircleDistance(float(evlo), evla, h.stlo, h.stla) / 1000.0;
      EXPECT_NEAR(h.dist, r, 1e-3);
      // dT/dR of the straight ray: R / (hyp V).
      EXPECT_NEAR(h.t6, r / (std::hypot(r, depth) * kPickVp), 2e-3);
      EXPECT_GT(h.user3, 3.0f);
    }
    const CStationObj& st = *set.stations[size_t(k)];
    EXPECT_NEAR(st.pTime, pTrue[size_t(k)] * delta, 0.031);
    EXPECT_GT(st.pWeight, 3.0f);
  }
  EXPECT_EQ(set.GetTrace(9)->hdr.pickP, 0) << "two traces: not picked";
  // An operator's P stays; only S is picked.
  {
    QZ_SacHeader& h = *set.GetTrace(2)->GetSacHeader();
    h.t1 = 1.234f;
    SacSetText(h.kt1, 8, "tp_opr");
    const int index[3] = {0, 1, 2};
    QZ_GmapSeisEvt::PickStationTraces(set, index, 3, model.get());
    EXPECT_FLOAT_EQ(set.GetTrace(2)->GetSacHeader()->t1, 1.234f);
    EXPECT_EQ(SacGetText(set.GetTrace(0)->GetSacHeader()->kt2, 8), "ts_aic");
  }
}

// A model late against the true P by up to most of the S-P time: the P
// window reaches one S-P time back, so the pick stays on the onset (within
// three samples) instead of the window's first samples.
TEST(SeisEvtPicks, PickFindsAnOnsetWellBeforeTheModelTime) {
  auto model = PickHalfSpace();
  const double delta = 0.01, evla = 35.0, evlo = 139.0, depth = 10.0;
  for (double early : {0.0, 0.3, 0.6, 0.8}) {
    SCOPED_TRACE(early);
    QZ_WaveData set;
    auto st = std::make_unique<CStationObj>("XX", "LATE");
    st->latitude = 35.15f, st->longitude = 139.1f;
    st->selected = 1;
    CStationObj* sp = set.AddStation(std::move(st));
    const double r =
        QZ_Math::GreatCircleDistance(float(evlo), evla, sp->longitude, sp->latitude) / 1000.0;
    const double hyp = std::hypot(r, depth), tp = hyp / kPickVp, ts = hyp / kPickVs;
    const int p = int(std::lround((tp - early * (ts - tp)) / delta));
    const int s = int(std::lround(ts / delta));
    std::mt19937 rng(91u);
    for (const char* ch : {"HHE", "HHN", "HHZ"}) {
      std::vector<float> x(6000, 0.0f);
      PickAddOnset(x, p, ch[2] == 'Z' ? 30.0 : 8.0, delta, rng);
      for (int i = s; i < 6000; ++i)
        x[size_t(i)] += float(60.0 * std::cos(2 * M_PI * 4 * (i - s) * delta) *
                              std::exp(-0.5 * (i - s) * delta));
      auto t = PickTrace(x, delta, ch);
      QZ_SacHeader& h = *t->GetSacHeader();
      h.evla = float(evla), h.evlo = float(evlo), h.evdp = float(depth);
      h.stla = sp->latitude, h.stlo = sp->longitude;
      t->station = sp;
      set.AddTrace(std::move(t));
    }
    const int index[3] = {0, 1, 2};
    ASSERT_TRUE(QZ_GmapSeisEvt::PickStationTraces(set, index, 3, model.get()));
    EXPECT_LE(std::abs(set.GetTrace(2)->hdr.pickP - p), 3)
        << "pick " << set.GetTrace(2)->hdr.pickP << ", onset " << p;
  }
}

// The station table against direct first-arrival calls and the straight
// rays of a half-space, with receivers above the surface level.
TEST(SeisEvtPicks, StationTravelTimeTableMatchesFirstArrivals) {
  QZ_GmapEarth earth;
  QZ_Earth_LayEHS& m = *earth.GetEarthModel();
  m.layers.assign(4, QZ_EarthLayer{});
  m.layerCount = 0;
  m.layers[0].vp[QZ_EarthLayer::kLayer] = kPickVp;
  m.layers[0].vs[QZ_EarthLayer::kLayer] = kPickVs;
  QZ_WaveData set;
  const float dists[] = {5, 12, 30, 55, 80};
  const float elevations[] = {0, 1000, 250, 0, 40};
  for (int i = 0; i < 5; ++i) {
    auto st = std::make_unique<CStationObj>("XX", "T" + std::to_string(i));
    st->distance = dists[i];
    st->elevation = elevations[i];
    st->pTime = dists[i] / 6.1f;
    st->sTime = dists[i] / 3.6f;
    set.AddStation(std::move(st));
  }
  QZ_MultiVarObj table;
  const float hs = 8.0f;
  ASSERT_EQ(earth.StationTravelTimeTable(&set, &table, hs), 1);
  ASSERT_EQ(table.columnCount, 9);
  ASSERT_EQ(table.dataRowCount, 5);
  double** c = table.GetColumns();
  double tops[2] = {0, 0}, sp[2] = {1 / kPickVp, 1 / kPickVp}, ss[2] = {1 / kPickVs, 1 / kPickVs};
  for (int i = 0; i < 5; ++i) {
    const double hr = -elevations[i] / 1000.0;
    const double straight = std::hypot(double(dists[i]), hs - hr);
    int err = 0, row = 0;
    double a = 0, p = 0, z = 0;
    const double tp = QZ_Vmodel::First_Arrival(dists[i], hs, hr, 1, tops, sp, ss, 1, &err, &row, &a,
                                               &p, &z, nullptr);
    EXPECT_NEAR(c[2][i], tp, 1e-6);
    EXPECT_NEAR(c[2][i], straight / kPickVp, 2e-3) << i;
    EXPECT_NEAR(c[4][i], straight / kPickVs, 3e-3) << i;
    EXPECT_FLOAT_EQ(float(c[1][i]), set.stations[size_t(i)]->pTime);
    // The take-off angle of the straight ray, from the downward vertical:
    // the ray goes up to the station.
    EXPECT_NEAR(c[7][i], 180 - std::atan2(double(dists[i]), hs - hr) * 180 / M_PI, 0.2) << i;
  }
  // Apparent velocities by central differences; the ends copy their neighbours.
  EXPECT_NEAR(c[5][2], (dists[3] - dists[1]) / (dists[3] / 6.1 - dists[1] / 6.1), 1e-3);
  EXPECT_DOUBLE_EQ(c[5][0], c[5][1]);
  EXPECT_DOUBLE_EQ(c[6][4], c[6][3]);
  EXPECT_EQ(table.headerCount, 5);
  EXPECT_NE(table.header[0].find("Hs=8.00"), std::string::npos);
}

// The library batches: a folder of sets picked and written back, the gain
// noted in kinst, the collected events with their picks, and the template
// files never written over the library.
TEST(SeisEvtPicks, LibraryBatchesOverAFolder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("seisevt_lib_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "lib");
  fs::create_directories(dir / "out");
  auto model = PickHalfSpace();
  const double delta = 0.01;
  for (int e = 0; e < 2; ++e) {
    QZ_WaveDataSAC_Ex sacs;
    sacs.AllocSacSet(3);
    for (int c = 0; c < 3; ++c) {
      std::mt19937 rng(5u + unsigned(e * 3 + c));
      std::vector<float> x(4000, 0.0f);
      PickAddOnset(x, 300, 40.0, delta, rng);
      for (int i = 520; i < 4000; ++i)
        x[size_t(i)] += float(80.0 * std::cos(2 * M_PI * 4 * (i - 520) * delta) *
                              std::exp(-0.5 * (i - 520) * delta));
      QZ_SacHeader& h = sacs.sacHeaders[size_t(c)];
      SacNewHeader(&h, float(delta), 4000, 0.0f);
      SacSetText(h.knetwk, 8, "XX");
      SacSetText(h.kstnm, 8, "LIB1");
      SacSetText(h.kcmpnm, 8, c == 0 ? "HHE" : c == 1 ? "HHN" : "HHZ");
      h.evla = 35.0f, h.evlo = 139.0f, h.evdp = 10.0f;
      h.stla = 35.1f, h.stlo = 139.1f;
      h.nzyear = 2026, h.nzjday = 40 + e, h.nzhour = 3, h.nzmin = 4, h.nzsec = 5, h.nzmsec = 0;
      sacs.sacData[size_t(c)] = static_cast<float*>(std::malloc(sizeof(float) * 4000));
      std::copy(x.begin(), x.end(), sacs.sacData[size_t(c)]);
    }
    ASSERT_EQ(sacs.WriteSacsFile((dir / "lib" / ("ev" + std::to_string(e) + ".sacs")).string()), 0);
  }
  std::string why;
  EXPECT_EQ(QZ_GmapSeisEvt::PickLibraryFolder((dir / "lib").string(), 0, model.get(), 0.1f, 5.0f,
                                              2.0f, &why, nullptr),
            2);
  EXPECT_TRUE(why.empty()) << why;
  QZ_WaveDataSAC_Ex back;
  ASSERT_EQ(back.ReadSacsFile((dir / "lib" / "ev0.sacs").string()), 3);
  EXPECT_EQ(SacGetText(back.sacHeaders[2].kt1, 8), "tp_aic");
  EXPECT_NEAR(back.sacHeaders[2].t1, 3.0, 0.03);
  EXPECT_GT(back.sacHeaders[2].user3, 2.0f);
  // Gain: every sample times the factor, kinst noted.
  const float before = back.sacData[0][1000];
  EXPECT_EQ(QZ_GmapSeisEvt::GainLibraryFolder((dir / "lib").string(), 2.08f, &why, nullptr), 2);
  QZ_WaveDataSAC_Ex gained;
  ASSERT_EQ(gained.ReadSacsFile((dir / "lib" / "ev0.sacs").string()), 3);
  EXPECT_NEAR(gained.sacData[0][1000], before * 2.08f, 1e-4 * std::fabs(before) + 1e-6);
  EXPECT_EQ(SacGetText(gained.sacHeaders[0].kinst, 8), "gc=2.08");
  // Template files: never into the library folder itself.
  QZ_EventWaveSettings s;
  s.minSN = 1.5f, s.maxDistance = 100, s.samplingRate = 50, s.secondsBefore = 1,
  s.secondsAfter = 20;
  EXPECT_EQ(QZ_GmapSeisEvt::SaveEventTraceFolder((dir / "lib").string(), (dir / "lib").string(), s,
                                                 &why, nullptr),
            0);
  EXPECT_NE(why.find("library folder"), std::string::npos);
  why.clear();
  EXPECT_EQ(QZ_GmapSeisEvt::SaveEventTraceFolder((dir / "lib").string(), (dir / "out").string(), s,
                                                 &why, nullptr),
            2)
      << why;
  QZ_WaveDataSAC_Ex cut;
  ASSERT_EQ(cut.ReadSacsFile((dir / "out" / "ev0.sacs").string()), 3);
  EXPECT_NEAR(cut.sacHeaders[0].delta, 0.02, 1e-6) << "100 Hz to 50 Hz: factor 2";
  EXPECT_EQ(cut.sacHeaders[0].npts, 1000);
  // Collected events: one per set, P and S picks over the ratio.
  QZ_GmapSeisEvt layer("", "events");
  layer.timeZone = 0;
  EXPECT_EQ(layer.CollectLibraryEvents((dir / "lib").string(), 1.5f, true), 2);
  ASSERT_EQ(layer.quakes.size(), 2u);
  EXPECT_EQ(layer.quakes[0].day, 9);  // day 40 of 2026 is 9 February
  EXPECT_EQ(layer.quakes[0].month, 2);
  ASSERT_EQ(layer.seis[0].picks.size(), 2u);
  EXPECT_STREQ(layer.seis[0].picks[0].station, "XXLIB1");
  EXPECT_STREQ(layer.seis[0].picks[0].phase, "P");
  EXPECT_NEAR(layer.seis[0].picks[0].time, 3.0, 0.03);
  fs::remove_all(dir);
}

// The library batch runs its sets side by side; the rewritten files are the
// same bytes as those of a run on one thread.
TEST(SeisEvtPicks, LibraryPicksOnSeveralThreadsEqualOneThread) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("seisevt_par_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "one");
  auto model = PickHalfSpace();
  const double delta = 0.01;
  const int sets = 8;
  for (int e = 0; e < sets; ++e) {
    QZ_WaveDataSAC_Ex sacs;
    sacs.AllocSacSet(3);
    for (int c = 0; c < 3; ++c) {
      std::mt19937 rng(17u + unsigned(e * 3 + c));
      std::vector<float> x(4000, 0.0f);
      PickAddOnset(x, 300, 40.0, delta, rng);
      for (int i = 520; i < 4000; ++i)
        x[size_t(i)] += float(80.0 * std::cos(2 * M_PI * 4 * (i - 520) * delta) *
                              std::exp(-0.5 * (i - 520) * delta));
      QZ_SacHeader& h = sacs.sacHeaders[size_t(c)];
      SacNewHeader(&h, float(delta), 4000, 0.0f);
      SacSetText(h.knetwk, 8, "XX");
      SacSetText(h.kstnm, 8, "PAR1");
      SacSetText(h.kcmpnm, 8, c == 0 ? "HHE" : c == 1 ? "HHN" : "HHZ");
      h.evla = 35.0f, h.evlo = 139.0f, h.evdp = 10.0f;
      h.stla = 35.1f, h.stlo = 139.1f;
      h.nzyear = 2026, h.nzjday = 50 + e, h.nzhour = 1, h.nzmin = 2, h.nzsec = 3, h.nzmsec = 0;
      sacs.sacData[size_t(c)] = static_cast<float*>(std::malloc(sizeof(float) * 4000));
      std::copy(x.begin(), x.end(), sacs.sacData[size_t(c)]);
    }
    ASSERT_EQ(sacs.WriteSacsFile((dir / "one" / ("ev" + std::to_string(e) + ".sacs")).string()), 0);
  }
  fs::copy(dir / "one", dir / "four");
  std::string why;
  omp_set_num_threads(1);
  EXPECT_EQ(QZ_GmapSeisEvt::PickLibraryFolder((dir / "one").string(), 1, model.get(), 0.1f, 5.0f,
                                              2.0f, &why, nullptr),
            sets);
  omp_set_num_threads(4);
  EXPECT_EQ(QZ_GmapSeisEvt::PickLibraryFolder((dir / "four").string(), 1, model.get(), 0.1f, 5.0f,
                                              2.0f, &why, nullptr),
            sets);
  EXPECT_TRUE(why.empty()) << why;
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (int e = 0; e < sets; ++e) {
    const std::string name = "ev" + std::to_string(e) + ".sacs";
    const std::string a = bytes(dir / "one" / name), b = bytes(dir / "four" / name);
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << name;
    QZ_WaveDataSAC_Ex back;
    ASSERT_EQ(back.ReadSacsFile((dir / "four" / name).string()), 3);
    EXPECT_NEAR(back.sacHeaders[2].t1, 3.0, 0.03) << name;
    EXPECT_EQ(SacGetText(back.sacHeaders[2].kuser0, 8), "mag");
  }
  fs::remove_all(dir);
}

// A loaded set whose record holds a catalogue event takes the event's
// hypocentre, picks and theoretical arrivals from the earth-model layer;
// with mode 1 it is cut to start at the origin.
TEST(SeisEvtPicks, LoadedSetMatchingAnEventTakesItsArrivals) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("seisevt_link_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "2026_04_10_12_30_15000.sacs").string();
  {
    QZ_WaveDataSAC_Ex sacs;
    sacs.AllocSacSet(3);
    for (int c = 0; c < 3; ++c) {
      QZ_SacHeader& h = sacs.sacHeaders[size_t(c)];
      SacNewHeader(&h, 0.01f, 6000, 0.0f);
      SacSetText(h.knetwk, 8, "XX");
      SacSetText(h.kstnm, 8, "LNK1");
      SacSetText(h.kcmpnm, 8, c == 0 ? "HHE" : c == 1 ? "HHN" : "HHZ");
      h.stla = 35.6f, h.stlo = 139.7f;
      h.nzyear = 2026, h.nzjday = 100, h.nzhour = 12, h.nzmin = 30, h.nzsec = 15, h.nzmsec = 0;
      sacs.sacData[size_t(c)] = static_cast<float*>(std::malloc(sizeof(float) * 6000));
      for (int i = 0; i < 6000; ++i) sacs.sacData[size_t(c)][i] = float(i);
    }
    ASSERT_EQ(sacs.WriteSacsFile(path), 0);
  }
  QZ_GmapEarth earth;
  QZ_GmapSeisEvt layer("", "Seismic Events");
  layer.SetEarthLayer(&earth);
  layer.templ.zoneHours = 9;
  QZ_EqEvent e;  // 21:30:45 JST: 30 s into the record
  e.year = 2026, e.month = 4, e.day = 10, e.hour = 21, e.minute = 30, e.second = 45;
  e.latitude = 35.5, e.longitude = 139.5, e.depth = 10, e.magnitude = 2.8f;
  QZ_SeisEvtData d;
  QZ_PhasePick p;
  std::snprintf(p.station, sizeof p.station, "XXLNK1");
  std::snprintf(p.phase, sizeof p.phase, "P");
  p.time = 4.25f, p.polarity = -1;
  d.picks.push_back(p);
  layer.InsertEventByTime(e, std::move(d));
  for (int mode : {0, 1}) {
    ASSERT_EQ(layer.LinkWaveformsToEvent(path, 1023, mode, 0), 3) << layer.LastError();
    EXPECT_EQ(layer.currentEvent, 0);
    const QZ_WaveTrace& z = *layer.GetWaveData()->GetTrace(2);
    const QZ_SacHeader& h = *z.GetSacHeader();
    EXPECT_FLOAT_EQ(h.evdp, 10.0f) << mode;
    EXPECT_FLOAT_EQ(h.t1, 4.25f) << mode;
    EXPECT_EQ(SacGetText(h.kt1, 8), "tp_ob");
    EXPECT_EQ(h.user1, -1.0f);
    EXPECT_NEAR(h.b, mode ? 0.0 : -30.0, 1e-4) << mode;
    EXPECT_EQ(z.GetSampleCount(), mode ? 3000 : 6000) << mode;
    QZ_FK fk;
    fk.SetModel(*earth.GetEarthModel());
    fk.SetSourceReceiver(10, 0);
    EXPECT_NEAR(h.t5, fk.TravelTime(10, 0, h.dist, 1, nullptr, nullptr, nullptr), 1e-4);
    EXPECT_FLOAT_EQ(earth.eventMagnitude, 2.8f);
  }
  fs::remove_all(dir);
}

namespace {

// A library set of one three-component station: the reference time of
// day 40 of 2026 at 03:04:05.000, b = 0, an onset at 11 s and, when given,
// an operator P pick on every trace.
void WriteAttachSet(const std::string& path, unsigned seed, float operatorP) {
  QZ_WaveDataSAC_Ex sacs;
  sacs.AllocSacSet(3);
  const double delta = 0.01;
  for (int c = 0; c < 3; ++c) {
    std::mt19937 rng(seed + unsigned(c));
    std::vector<float> x(4000, 0.0f);
    PickAddOnset(x, 1100, 40.0, delta, rng);
    QZ_SacHeader& h = sacs.sacHeaders[size_t(c)];
    SacNewHeader(&h, float(delta), 4000, 0.0f);
    SacSetText(h.knetwk, 8, "XX");
    SacSetText(h.kstnm, 8, "ATT1");
    SacSetText(h.kcmpnm, 8, c == 0 ? "HHE" : c == 1 ? "HHN" : "HHZ");
    h.stla = 35.1f, h.stlo = 139.1f;
    h.nzyear = 2026, h.nzjday = 40, h.nzhour = 3, h.nzmin = 4, h.nzsec = 5, h.nzmsec = 0;
    if (operatorP > 0) {
      h.t1 = operatorP;
      SacSetText(h.kt1, 8, "tp_opr");
    }
    sacs.sacData[size_t(c)] = static_cast<float*>(std::malloc(sizeof(float) * 4000));
    std::copy(x.begin(), x.end(), sacs.sacData[size_t(c)]);
  }
  ASSERT_EQ(sacs.WriteSacsFile(path), 0);
}

std::string AttachBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Seconds of a SAC header's reference time after 2026-01-01 00:00:00.
double AttachReferenceSeconds(const QZ_SacHeader& h) {
  EXPECT_EQ(h.nzyear, 2026);
  return (h.nzjday - 1) * 86400.0 + h.nzhour * 3600.0 + h.nzmin * 60.0 + h.nzsec +
         h.nzmsec / 1000.0;
}

}  // namespace

// The catalogue's origin 8 s after the reference: the reference moves to the
// origin and b, t1 with it, every sample and the operator's P pick keep their
// absolute time, and a second run in place writes the same bytes.
TEST(SeisEvtPicks, AttachInPlaceKeepsAbsoluteTimesAndASecondRunChangesNothing) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("seisevt_att_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "lib");
  const std::string set = (dir / "lib" / "ev0.sacs").string();
  WriteAttachSet(set, 31u, 11.0f);
  QZ_EqEvent e;
  e.year = 2026, e.month = 2, e.day = 9, e.hour = 3, e.minute = 4, e.second = 13.0f;
  e.latitude = 35.0, e.longitude = 139.0, e.depth = 10, e.magnitude = 2.5f;
  const std::string catalogue = (dir / "cat.eqt").string();
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(catalogue, {e}, QZ_EqtWriteOptions()));
  QZ_WaveDataSAC_Ex before;
  ASSERT_EQ(before.ReadSacsFile(set), 3);
  auto model = PickHalfSpace();
  std::string why;
  QZ_LibraryTally tally;
  ASSERT_EQ(QZ_GmapSeisEvt::AttachCatalogueFolder(catalogue, (dir / "lib").string(), "",
                                                  model.get(), &why, nullptr, &tally),
            1)
      << why;
  EXPECT_EQ(tally.written, 1);
  EXPECT_EQ(tally.last, set);
  QZ_WaveDataSAC_Ex once;
  ASSERT_EQ(once.ReadSacsFile(set), 3);
  for (int c = 0; c < 3; ++c) {
    const QZ_SacHeader &h0 = before.sacHeaders[size_t(c)], &h1 = once.sacHeaders[size_t(c)];
    const double ref0 = AttachReferenceSeconds(h0), ref1 = AttachReferenceSeconds(h1);
    EXPECT_NEAR(ref1 - ref0, 8.0, 1e-9) << "the reference is the origin";
    EXPECT_NEAR(h1.o, 0.0, 1e-6);
    EXPECT_NEAR(ref1 + h1.b, ref0 + h0.b, 1e-5) << "the first sample keeps its time";
    EXPECT_FLOAT_EQ(h1.t1, 3.0f) << "the operator pick, now from the origin";
    EXPECT_EQ(SacGetText(h1.kt1, 8), "tp_opr");
    EXPECT_EQ(std::lround((h1.t1 - h1.b) / h1.delta), 1100) << "on the same sample";
    EXPECT_FLOAT_EQ(h1.evdp, 10.0f);
    EXPECT_EQ(once.sacData[size_t(c)][2000], before.sacData[size_t(c)][2000]);
  }
  const std::string first = AttachBytes(set);
  for (int run = 2; run <= 3; ++run) {
    ASSERT_EQ(QZ_GmapSeisEvt::AttachCatalogueFolder(catalogue, (dir / "lib").string(), "",
                                                    model.get(), &why, nullptr, nullptr),
              1);
    EXPECT_TRUE(AttachBytes(set) == first) << "run " << run << " changed the set";
  }

  // The shipped sample set (its P picks 7.67 s after the reference) with a
  // catalogue origin 8 s after the reference: b = -8 s after one run as
  // after three, the samples where they were.
  {
    const std::string samples = std::string(LV_SAMPLES) + "/waveform/sac/";
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(samples))
      if (f.path().extension() == ".sac") names.push_back(f.path().string());
    std::sort(names.begin(), names.end());
    QZ_WaveDataSAC plain;
    ASSERT_EQ(plain.LoadSacFiles(names), 12);
    QZ_WaveDataSAC_Ex joined;
    joined.AllocSacSet(12);
    for (int i = 0; i < 12; ++i) {
      const QZ_WaveTrace* t = plain.GetTrace(i);
      joined.sacHeaders[size_t(i)] = *t->GetSacHeader();
      joined.sacData[size_t(i)] =
          static_cast<float*>(std::malloc(sizeof(float) * size_t(t->GetSampleCount())));
      std::copy(t->samples.begin(), t->samples.begin() + t->GetSampleCount(),
                joined.sacData[size_t(i)]);
    }
    fs::create_directories(dir / "sample");
    const std::string path = (dir / "sample" / "event.sacs").string();
    ASSERT_EQ(joined.WriteSacsFile(path), 0);
    QZ_EqEvent s8;
    s8.year = 2026, s8.month = 3, s8.day = 14, s8.hour = 5, s8.minute = 21, s8.second = 38.0f;
    s8.latitude = 36.1, s8.longitude = 140.1, s8.depth = 45, s8.magnitude = 4.2f;
    const std::string cat8 = (dir / "cat8.eqt").string();
    ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(cat8, {s8}, QZ_EqtWriteOptions()));
    QZ_WaveDataSAC_Ex runs[3];
    for (int run = 0; run < 3; ++run) {
      ASSERT_EQ(QZ_GmapSeisEvt::AttachCatalogueFolder(cat8, (dir / "sample").string(), "",
                                                      model.get(), &why, nullptr, nullptr),
                1);
      ASSERT_EQ(runs[run].ReadSacsFile(path), 12);
    }
    for (int i = 0; i < 12; ++i) {
      const QZ_SacHeader& h0 = joined.sacHeaders[size_t(i)];
      for (int run = 0; run < 3; ++run) {
        const QZ_SacHeader& h = runs[run].sacHeaders[size_t(i)];
        EXPECT_NEAR(h.b, h0.b - 8.0f, 1e-5) << "run " << run + 1;
        EXPECT_NEAR(AttachReferenceSeconds(h) + h.b, AttachReferenceSeconds(h0) + h0.b, 1e-4);
        EXPECT_EQ(runs[run].sacData[size_t(i)][1200], joined.sacData[size_t(i)][1200]);
      }
      // The runs after the first change nothing, field by field.
      const float* a = reinterpret_cast<const float*>(&runs[0].sacHeaders[size_t(i)]);
      const float* b = reinterpret_cast<const float*>(&runs[2].sacHeaders[size_t(i)]);
      for (int w = 0; w < 70; ++w) EXPECT_EQ(a[w], b[w]) << "trace " << i << " float word " << w;
      EXPECT_EQ(std::memcmp(&runs[0].sacHeaders[size_t(i)], &runs[2].sacHeaders[size_t(i)],
                            sizeof(QZ_SacHeader)),
                0)
          << "trace " << i;
    }
  }
  fs::remove_all(dir);
}

// A gain batch stopped part way reports the sets it wrote (those the folder
// shows changed) and names the last; a rerun leaves those alone and corrects
// the rest once.
TEST(SeisEvtPicks, StoppedGainBatchCountsTheSetsItWroteAndARerunLeavesThem) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("seisevt_stop_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "lib");
  const int sets = 12;
  for (int k = 0; k < sets; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "ev%02d.sacs", k);
    WriteAttachSet((dir / "lib" / name).string(), 100u + unsigned(k), 0);
  }
  auto corrected = [&](std::vector<std::string>* names) {
    int n = 0;
    for (int k = 0; k < sets; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "ev%02d.sacs", k);
      QZ_WaveDataSAC_Ex s;
      EXPECT_EQ(s.ReadSacsFile((dir / "lib" / name).string()), 3);
      if (SacGetText(s.sacHeaders[0].kinst, 8) == "gc=2.08") {
        ++n;
        if (names) names->push_back((dir / "lib" / name).string());
      }
    }
    return n;
  };
  QZ_WaveDataSAC_Ex original;
  ASSERT_EQ(original.ReadSacsFile((dir / "lib" / "ev00.sacs").string()), 3);
  platform::JobControl job;
  QZ_LibraryTally tally;
  std::string why;
  // Stop is asked for once the batch is at its third set.
  std::atomic<bool> over{false};
  std::thread stopper([&] {
    while (!over && job.Done() < 2) std::this_thread::yield();
    job.RequestStop();
  });
  const int n =
      QZ_GmapSeisEvt::GainLibraryFolder((dir / "lib").string(), 2.08f, &why, &job, &tally);
  over = true;
  stopper.join();
  std::vector<std::string> changed;
  EXPECT_EQ(n, corrected(&changed));
  EXPECT_EQ(tally.written, n);
  ASSERT_GE(n, 1);
  EXPECT_EQ(tally.last, changed.back());
  // The rerun: the sets written before are left alone, the others corrected.
  QZ_LibraryTally again;
  EXPECT_EQ(QZ_GmapSeisEvt::GainLibraryFolder((dir / "lib").string(), 2.08f, &why, nullptr, &again),
            sets - n);
  EXPECT_EQ(again.unchanged, n);
  EXPECT_EQ(corrected(nullptr), sets);
  QZ_WaveDataSAC_Ex once;
  ASSERT_EQ(once.ReadSacsFile((dir / "lib" / "ev00.sacs").string()), 3);
  for (int i : {500, 1200, 3000})
    EXPECT_NEAR(once.sacData[0][i], original.sacData[0][i] * 2.08f,
                1e-5 * std::fabs(original.sacData[0][i]) + 1e-6)
        << "corrected once";
  EXPECT_TRUE(why.empty()) << why;
  fs::remove_all(dir);
}

// A set is saved to the file it names whatever the case of ".sacs"; any
// other name is a prefix that takes the set's time stamp. The folder listing
// shows what each save wrote and the writer tells the path.
TEST(SeisEvtPicks, SacsSavesLandInTheFileTheyName) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("seisevt_save_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "in");
  WriteAttachSet((dir / "in" / "a.sacs").string(), 7u, 0);
  QZ_WaveDataSAC_Ex set;
  ASSERT_EQ(set.ReadFile((dir / "in" / "a.sacs").string(), 1), 1);
  struct Case {
    const char* given;     // the name handed to the writer, under dir/
    const char* expected;  // the file written, under dir/
  } cases[] = {
      {"out1/EVENT.SACS", "out1/EVENT.SACS"},
      {"out2/event.Sacs", "out2/event.Sacs"},
      {"out3/b.sacs", "out3/b.sacs"},
      {"out4/", "out4/2026_02_09_03_04_05000.sacs"},
      {"out5/x.sacs.bak", "out5/x.sacs.bak2026_02_09_03_04_05000.sacs"},
  };
  for (const Case& c : cases) {
    const fs::path given = dir / c.given;
    fs::create_directories(given.parent_path());
    std::string written;
    ASSERT_EQ(QZ_WaveData::ExportSacs(given.string(), &set, 0, 0, -1, 1, 0, nullptr, -1, &written),
              0)
        << c.given;
    EXPECT_EQ(written, (dir / c.expected).string());
    std::vector<std::string> listing;
    for (const auto& f : fs::directory_iterator(given.parent_path()))
      listing.push_back(f.path().filename().string());
    ASSERT_EQ(listing.size(), 1u) << c.given;
    EXPECT_EQ(listing[0], fs::path(c.expected).filename().string()) << c.given;
    // The same save again replaces the file, adds none.
    ASSERT_EQ(QZ_WaveData::ExportSacs(given.string(), &set, 0, 0, -1, 1, 0), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(given.parent_path()), fs::directory_iterator()),
              1);
    QZ_WaveDataSAC_Ex back;
    EXPECT_EQ(back.ReadSacsFile((dir / c.expected).string()), 3) << c.expected;
  }
  fs::remove_all(dir);
}
