// Source spectra of a whole event library, the Wave tab's cut and the
// resampling, Rayleigh-wave strain profiles of a half-space and GSE2.1
// station files read back.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/RayleighWave.h"
#include "mapapp/WaveDataGse.h"
#include "platform/JobControl.h"
#include "waveform/Gse2.h"
#include "waveform/SacHeader.h"
#include "waveform/SpectrumSettings.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveSpectrumPlot.h"

namespace fs = std::filesystem;

// The CM6 station file of Cm6BytesAreTheStoredOnesAndReadBack as written
// before its writer was made a one-buffer coder: size and FNV-1a hash.
constexpr size_t kGseStoredSize = 419591;
constexpr uint64_t kGseStoredHash = 17565001122994341900ull;

namespace {

fs::path SpecLibFolder(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("lv_speclib_" + name + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

std::unique_ptr<QZ_WaveTrace> SpecLibTrace(int n, double dt, const char* unit) {
  auto t = std::make_unique<QZ_WaveTrace>(n);
  t->hdr.sampleCount = n;
  t->hdr.delta = dt;
  std::snprintf(t->hdr.unit, sizeof t->hdr.unit, "%s", unit);
  if (int(t->samples.size()) < n) t->samples.resize(size_t(n));
  return t;
}

// One event: three vertical broadband stations at 20, 30 and 40 km, each
// with a displacement pulse t exp(-t / tau) after its P and S picks, the
// pulse of a Brune (1970) source of corner fc (amplitude spectrum level
// tau^2 / (1 + (f / fc)^2)); scale multiplies every sample.
void SpecLibEvent(QZ_WaveData& set, double fc, double scale, int seed, int day) {
  const double dt = 0.01;
  const int n = 3000;
  std::mt19937 gen{unsigned(seed)};
  std::normal_distribution<double> e(0.0, 1e-6 * scale);
  std::snprintf(set.setHeader.acqDate, sizeof set.setHeader.acqDate, "2024/03/%02d", day);
  std::snprintf(set.setHeader.acqTime, sizeof set.setHeader.acqTime, "12:00:00");
  for (int k = 0; k < 3; ++k) {
    auto* st = set.AddStation(std::make_unique<CStationObj>("XX", "ST" + std::to_string(k)));
    st->selected = 1;
    st->distance = 20.0f + 10 * k;
    auto t = SpecLibTrace(n, dt, "nm");
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "BHZ");
    QZ_SacHeader h{};
    SacNewHeader(&h, float(dt), n, 0.0f);
    h.t1 = 5.0f;
    h.t2 = 10.0f;
    h.evdp = 10.0f;
    h.user0 = 3.0f;
    h.dist = st->distance;
    h.idep = 6;  // displacement
    h.evla = 35, h.evlo = 139;
    t->SetSacHeader(h);
    const double tau = 1 / (2 * M_PI * fc);
    for (int i = 0; i < n; ++i) {
      const double ts = i * dt - 11.5, tp = i * dt - 5.2;
      double v = e(gen);
      if (ts > 0) v += scale * ts * std::exp(-ts / tau);
      if (tp > 0) v += 0.3 * scale * tp * std::exp(-tp / tau);
      t->samples[size_t(i)] = float(v);
    }
    t->UpdateStatistics(false);
    t->station = st;
    set.AddTrace(std::move(t));
  }
}

QZ_SpectrumSettings SpecLibSettings() {
  QZ_SpectrumSettings s;
  QZ_SpectrumSettings::Reset(s, 100, 3.0f);
  s.qp0 = 1e9f;  // no attenuation
  s.sWindowStart = 0;
  s.sWindowEnd = 10;
  s.fitModel = 3;
  s.componentBits = 2;
  s.statistic = 1;
  s.minimumTraces = 3;
  return s;
}

}  // namespace

// Five events of known corners, amplitudes a factor 10^1.5 apart between
// the first two (one magnitude unit by Hanks & Kanamori 1979), an
// unreadable set and a set whose traces fail the tests: the full run gives
// one row per fitted event with its own corner, the same values as a fit
// of that set alone, the stress drop 7/16 M0 / r^3 of its own Mw and
// radius, and names the two sets it passed over.
TEST(SourceSpectraLibrary, FullRunGivesEachEventItsFitAndNamesTheSkippedSets) {
  const fs::path dir = SpecLibFolder("full");
  struct Event {
    double fc, scale;
  } events[5] = {{3.0, 1.0}, {3.0, std::pow(10.0, 1.5)}, {2.0, 1.0}, {5.0, 1.0}, {4.0, 3.0}};
  const QZ_SpectrumSettings base = SpecLibSettings();
  std::vector<QZ_SpectrumSettings> alone;
  for (int i = 0; i < 5; ++i) {
    QZ_WaveData set;
    SpecLibEvent(set, events[i].fc, events[i].scale, 10 + i, 1 + i);
    const std::string path = (dir / ("ev" + std::to_string(i) + ".sacs")).string();
    ASSERT_EQ(QZ_WaveData::ExportSacs(path, &set, 0, 0, -1, 1, 0), 0) << path;
    // The same set read back and fitted alone.
    QZ_WaveDataSAC_Ex back;
    ASSERT_GT(back.ReadFile(path, 1), 0);
    for (auto& st : back.stations) st->selected = 1;
    back.SortStations(2);
    QZ_SpectrumSettings s = base;
    s.traceIndex = -1;
    QZ_MultiVarObj fitTable;
    ASSERT_EQ(back.SpectraQAndSiteTerms(s, &fitTable, 0), 3);
    alone.push_back(s);
  }
  std::ofstream(dir / "broken.sacs") << "not a SAC set";
  {
    QZ_WaveData quiet;  // two traces only: below the minimum of three
    SpecLibEvent(quiet, 3.0, 1.0, 99, 9);
    quiet.stations[2]->selected = 0;
    ASSERT_EQ(QZ_WaveData::ExportSacs((dir / "ev9_two.sacs").string(), &quiet, 0, 0, -1, 1, 0), 0);
  }
  QZ_SourceSpectraRun run;
  run.folder = dir.string() + "/";
  run.settings = base;
  run.mode = -1;
  run.ps0Path = (dir / "out" / "run.ps0").string();
  fs::create_directories(dir / "out");
  const auto before = fs::file_size(dir / "ev0.sacs");
  QZ_MultiVarObj table;
  platform::JobControl job;
  const int got = QZ_GmapSeisEvt::SourceSpectraAndMagnitudes(run, &table, &job);
  ASSERT_EQ(got, 5) << run.error;
  EXPECT_TRUE(run.error.empty()) << run.error;
  EXPECT_EQ(run.sets, 7);
  ASSERT_EQ(run.skipped.size(), 2u);
  EXPECT_NE(run.skipped[0].find("broken.sacs: not a readable SAC set"), std::string::npos);
  EXPECT_NE(run.skipped[1].find("ev9_two.sacs: 2 trace(s) passed"), std::string::npos);
  EXPECT_EQ(table.columnCount, 35);
  EXPECT_EQ(table.dataRowCount, 5);
  EXPECT_EQ(table.vars[7].name, "Mw");
  EXPECT_EQ(table.vars[34].name, "nS");
  EXPECT_EQ(table.header[0].rfind("Path: ", 0), 0u);
  double** c = table.GetColumns();
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(c[10][i], events[i].fc, 0.15 * events[i].fc) << "fc of event " << i;
    EXPECT_NEAR(c[13][i], 2.0, 0.3) << "n of event " << i;
    EXPECT_FLOAT_EQ(float(c[7][i]), alone[size_t(i)].mw[0]) << i;
    EXPECT_FLOAT_EQ(float(c[10][i]), alone[size_t(i)].fc[0]) << i;
    EXPECT_EQ(c[34][i], 3) << i;
    EXPECT_NEAR(c[1][i], i + 0.5, 1e-6) << "days after the first event's midnight";
    // 7/16 M0 / r^3 with r the radius (half the diameter rD), in MPa.
    const double m0 = std::pow(10.0, 1.5 * c[7][i] + 9.05);
    const double r = 0.5 * c[22][i] * 1000;
    EXPECT_NEAR(c[25][i], 7.0 / 16.0 * m0 / (r * r * r) / 1e6, 0.02 * c[25][i]) << i;
  }
  EXPECT_NEAR(c[7][1] - c[7][0], 1.0, 0.02) << "10^1.5 in amplitude is one magnitude unit";
  // Vertical traces only: no local magnitude, and the run says why.
  ASSERT_EQ(run.mlNotes.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c[6][i], -9) << i;
  EXPECT_NE(run.mlNotes[0].find("ev0.sacs: ML -9: no station has both an E and an N trace"),
            std::string::npos)
      << run.mlNotes[0];
  // The PSDATA table, its list of sets and each set's fit table.
  EXPECT_TRUE(fs::exists(dir / "out" / "run.ps0"));
  EXPECT_TRUE(fs::exists(dir / "out" / "run_SACs_name.ps0"));
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(fs::exists(dir / "out" / ("ev" + std::to_string(i) + ".sacs.ps0"))) << i;
  EXPECT_EQ(fs::file_size(dir / "ev0.sacs"), before) << "the library sets are only read";
  // The sets are fitted side by side: one thread gives every value to the
  // last bit, and so does a run over the sets in another company (the
  // fitted sets alone, without the two that give no row).
  {
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    QZ_SourceSpectraRun one = run;
    one.mode = 0;
    one.ps0Path.clear();
    QZ_MultiVarObj serial;
    const int serialRows = QZ_GmapSeisEvt::SourceSpectraAndMagnitudes(one, &serial, nullptr);
    omp_set_num_threads(threads);
    ASSERT_EQ(serialRows, 5);
    for (int i = 0; i < 5; ++i)
      for (int k = 0; k < 35; ++k)
        ASSERT_EQ(serial.GetColumns()[k][i], c[k][i]) << "row " << i << " column " << k;
    fs::remove(dir / "broken.sacs");
    fs::remove(dir / "ev9_two.sacs");
    fs::remove(dir / "ev2.sacs");
    QZ_SourceSpectraRun some = one;
    QZ_MultiVarObj fewer;
    ASSERT_EQ(QZ_GmapSeisEvt::SourceSpectraAndMagnitudes(some, &fewer, nullptr), 4);
    const int kept[4] = {0, 1, 3, 4};
    for (int i = 0; i < 4; ++i)
      for (int k = 2; k < 35; ++k)
        ASSERT_EQ(fewer.GetColumns()[k][i], c[k][kept[i]]) << "row " << i << " column " << k;
  }
  // The test run's row limit, and a Stop before the first set.
  QZ_SourceSpectraRun two = run;
  two.rowLimit = 2;
  two.mode = 0;
  two.ps0Path.clear();
  EXPECT_EQ(QZ_GmapSeisEvt::SourceSpectraAndMagnitudes(two, &table, nullptr), 2);
  EXPECT_EQ(two.skipped.size(), 0u) << "the two rows come before any set is passed over";
  EXPECT_EQ(table.dataRowCount, 2);
  job.RequestStop();
  EXPECT_EQ(QZ_GmapSeisEvt::SourceSpectraAndMagnitudes(two, &table, &job), 0);
  EXPECT_TRUE(two.stopped);
  fs::remove_all(dir);
}

// The event results do not depend on the table asked for: none, the fit
// table or the spectra table give the same Mw, fc, n, stress drop, S/N, SE
// and AIC with their bounds, for the median and for the mean (with its 95%
// limits, t(0.975, 2) = 4.303 times the standard error over three traces).
TEST(SourceSpectraLibrary, EventResultsAreTheSameWithOrWithoutATable) {
  QZ_WaveData set;
  SpecLibEvent(set, 3.0, 1.0, 21, 1);
  for (int statistic : {0, 1}) {
    QZ_SpectrumSettings base = SpecLibSettings();
    base.statistic = statistic;
    base.traceIndex = -1;
    struct Way {
      bool table;
      int mode;
    } ways[] = {{false, 0}, {true, 0}, {true, 1}};
    std::vector<QZ_SpectrumSettings> got;
    for (const Way& w : ways) {
      QZ_SpectrumSettings s = base;
      QZ_MultiVarObj table;
      ASSERT_EQ(set.SpectraQAndSiteTerms(s, w.table ? &table : nullptr, w.mode), 3);
      got.push_back(s);
      if (w.table && w.mode == 0) {
        // The table's statistics rows hold the same results.
        double** c = table.GetColumns();
        EXPECT_FLOAT_EQ(float(c[2][statistic == 0 ? 3 : 4]), s.mw[0]) << statistic;
        if (statistic == 0) {
          const double half = 4.302653 * c[2][5] / std::sqrt(3.0);
          EXPECT_NEAR(s.mw[2] - s.mw[0], half, 1e-5);
        } else {
          EXPECT_FLOAT_EQ(s.mw[1], float(std::min({c[2][0], c[2][1], c[2][2]})));
        }
      }
    }
    for (size_t k = 1; k < got.size(); ++k)
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(got[k].mw[j], got[0].mw[j]) << statistic << " way " << k << " " << j;
        EXPECT_EQ(got[k].fc[j], got[0].fc[j]) << statistic << " way " << k;
        EXPECT_EQ(got[k].nFit[j], got[0].nFit[j]) << statistic << " way " << k;
        EXPECT_EQ(got[k].stressDrop[j], got[0].stressDrop[j]) << statistic << " way " << k;
        EXPECT_EQ(got[k].ruptureDimension[j], got[0].ruptureDimension[j]) << statistic;
        EXPECT_EQ(got[k].sn[j], got[0].sn[j]) << statistic << " way " << k;
        EXPECT_EQ(got[k].se[j], got[0].se[j]) << statistic << " way " << k;
        EXPECT_EQ(got[k].aic[j], got[0].aic[j]) << statistic << " way " << k;
      }
  }
}

// The ML column holds each set's local magnitude: a set whose stations
// also carry E and N traces with 1 Hz waves of amplitude a after S gets
// the magnitude the layer computes for it, the median of its station
// magnitudes by Hutton & Boore (1987) with the Wood-Anderson gain 2080 (the
// middle station at 30 km epicentral, 10 km deep); a set of vertical
// traces alone keeps -9 with its reason, and so does the first set again
// with its event depth undefined (-12345).
TEST(SourceSpectraLibrary, MlColumnHoldsEachSetsLocalMagnitude) {
  const fs::path dir = SpecLibFolder("ml");
  const double a = 0.002;
  for (int e = 0; e < 3; ++e) {
    QZ_WaveData set;
    SpecLibEvent(set, 3.0, 1.0, 40 + e, 1 + e);
    if (e != 1) {
      for (int k = 0; k < 3; ++k)
        for (const char* ch : {"BHE", "BHN"}) {
          auto t = SpecLibTrace(3000, 0.01, "nm");
          std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", ch);
          QZ_SacHeader h = *set.GetTrace(k)->GetSacHeader();
          t->SetSacHeader(h);
          for (int i = 0; i < 3000; ++i)
            t->samples[size_t(i)] =
                float((i >= 1000 ? a * std::sin(2 * M_PI * (i - 1000) * 0.01) : 0.0) +
                      1e-7 * std::sin(i * 0.37));
          t->UpdateStatistics(false);
          t->station = set.stations[size_t(k)].get();
          set.AddTrace(std::move(t));
        }
    }
    if (e == 2)
      for (auto& t : set.traces) t->GetSacHeader()->evdp = -12345.0f;
    ASSERT_EQ(QZ_WaveData::ExportSacs((dir / ("ev" + std::to_string(e) + ".sacs")).string(), &set,
                                      0, 0, -1, 1, 0),
              0);
  }
  QZ_SourceSpectraRun run;
  run.folder = dir.string() + "/";
  run.settings = SpecLibSettings();
  run.mlSnLimit = 2.0f;
  QZ_MultiVarObj table;
  ASSERT_EQ(QZ_GmapSeisEvt::SourceSpectraAndMagnitudes(run, &table, nullptr), 3) << run.error;
  double** c = table.GetColumns();
  // The layer's own magnitude of the set as read back.
  QZ_WaveDataSAC_Ex back;
  ASSERT_GT(back.ReadFile((dir / "ev0.sacs").string(), 1), 0);
  for (auto& st : back.stations) st->selected = 1;
  float ml = 0;
  ASSERT_EQ(QZ_GmapSeisEvt::EstimateLocalMagnitudeOf(back, run.settings.bandPassLow,
                                                     run.settings.bandPassHigh, 2.0f, &ml),
            3);
  EXPECT_FLOAT_EQ(float(c[6][0]), ml);
  const double r = std::sqrt(30.0 * 30.0 + 10.0 * 10.0);
  const double hb = std::log10(a * 2080) + 1.11 * std::log10(r / 100) + 0.00189 * (r - 100) + 3;
  EXPECT_NEAR(c[6][0], hb, 0.03) << "Hutton & Boore at " << r << " km";
  EXPECT_EQ(c[6][1], -9);
  EXPECT_EQ(c[6][2], -9);
  ASSERT_EQ(run.mlNotes.size(), 2u);
  EXPECT_EQ(run.mlNotes[0].rfind("ev1.sacs: ML -9", 0), 0u) << run.mlNotes[0];
  EXPECT_EQ(run.mlNotes[1].rfind("ev2.sacs: ML -9: no station has a defined distance", 0), 0u)
      << run.mlNotes[1];
  fs::remove_all(dir);
}

// A set of velocity records: every pass of the local magnitude measures the
// integrated (displacement) amplitude, v / (2 pi) of a 1 Hz wave of
// velocity amplitude v, and the traces come back as they were: samples,
// unit text, amplitude factor and SAC quantity (the band moves four times
// here, from a lower corner of 0.5 Hz down to 0.0625 Hz).
TEST(SourceSpectraLibrary, LocalMagnitudeOfVelocityRecordsIntegratesEveryPass) {
  QZ_WaveData set;
  const double delta = 0.01, v = 0.05;  // mm/s
  const double r = 40;                  // km, hypocentral
  for (int k = 0; k < 2; ++k) {
    auto* st = set.AddStation(std::make_unique<CStationObj>("XX", "V" + std::to_string(k)));
    st->selected = 1;
    st->distance = float(std::sqrt(r * r - 25.0));
    for (const char* ch : {"HHE", "HHN", "HHZ"}) {
      auto t = SpecLibTrace(6000, delta, "mm/s");
      std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", ch);
      QZ_SacHeader h{};
      SacNewHeader(&h, float(delta), 6000, 0.0f);
      h.t1 = 10.0f, h.t2 = 20.0f, h.evdp = 5.0f, h.idep = 7;  // velocity
      t->SetSacHeader(h);
      for (int i = 0; i < 6000; ++i)
        t->samples[size_t(i)] =
            float((i >= 2000 ? v * std::cos(2 * M_PI * (i - 2000) * delta) : 0.0) +
                  1e-6 * std::sin(i * 0.37));
      t->UpdateStatistics(false);
      t->station = st;
      set.AddTrace(std::move(t));
    }
  }
  const std::vector<float> before(set.GetTrace(0)->samples.begin(),
                                  set.GetTrace(0)->samples.begin() + 6000);
  float ml = 0;
  ASSERT_EQ(QZ_GmapSeisEvt::EstimateLocalMagnitudeOf(set, 0.5f, 5.0f, 2.0f, &ml), 2);
  const double a = v / (2 * M_PI);
  EXPECT_NEAR(ml, std::log10(a * 2080) + 1.11 * std::log10(r / 100) + 0.00189 * (r - 100) + 3,
              0.05);
  for (int k = 0; k < set.GetTraceCount(); ++k) {
    const QZ_WaveTrace& t = *set.GetTrace(k);
    EXPECT_STREQ(t.hdr.unit, "mm/s") << k;
    EXPECT_EQ(t.hdr.ampFactor, 1.0) << k;
    EXPECT_EQ(t.GetSacHeader()->idep, 7) << k;
  }
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(set.GetTrace(0)->samples[size_t(i)], before[size_t(i)]);
}

// A velocity trace is integrated once, an acceleration twice.
TEST(SourceSpectraLibrary, UnitTextsNameTheirTimeDerivatives) {
  struct Case {
    const char* unit;
    int k;
  } cases[] = {{"nm", 0},    {"m", 0},    {"m/s", 1},   {"um/s", 1},   {"nm/s", 1},
               {"m/s/s", 2}, {"m/s2", 2}, {"m/s^2", 2}, {"m/s**2", 2}, {"gal", 0}};
  for (const Case& c : cases) EXPECT_EQ(QZ_UnitTimeDerivatives(c.unit), c.k) << c.unit;
}

// The Rayleigh wave of a half-space: c = 0.9194 beta for a Poisson solid
// (and the root of the Rayleigh equation for other ratios); the strain
// profiles are those of the analytic displacement eigenfunctions
// (differentiated numerically here), decay with depth, keep the shear
// strain 0 at the free surface and have the dilatation of the P potential
// alone, -k (c/alpha)^2 exp(-k ra d) / D.
TEST(RayleighWave, HalfSpaceVelocityAndDepthProfileFollowTheAnalyticFields) {
  const double beta = 5000;
  EXPECT_NEAR(QZ_RayleighWave::HalfSpaceVelocity(std::sqrt(3.0) * beta, beta) / beta,
              std::sqrt(2 - 2 / std::sqrt(3.0)), 1e-9);
  EXPECT_NEAR(QZ_RayleighWave::HalfSpaceVelocity(std::sqrt(3.0) * beta, beta) / beta, 0.9194, 5e-5);
  EXPECT_EQ(QZ_RayleighWave::HalfSpaceVelocity(4000, 5000), 0) << "beta above alpha";
  for (double ratio : {1.5, std::sqrt(3.0), 2.0, 3.0}) {
    QZ_RayleighWave w;
    w.beta = beta;
    w.alpha = ratio * beta;
    w.c = QZ_RayleighWave::HalfSpaceVelocity(w.alpha, w.beta);
    ASSERT_GT(w.c, 0.8 * beta) << ratio;
    const double x = w.c / beta;
    EXPECT_NEAR(std::pow(2 - x * x, 2),
                4 * std::sqrt(1 - x * x / (ratio * ratio)) * std::sqrt(1 - x * x), 1e-9);
    w.T = 20;
    QZ_MultiVarObj table;
    ASSERT_TRUE(w.DepthProfile(&table, 50.0f));
    ASSERT_EQ(table.columnCount, 5);
    ASSERT_EQ(table.dataRowCount, 100);
    double** c = table.GetColumns();
    EXPECT_NEAR(c[0][99], -49.5, 1e-9);
    const double k = 2 * M_PI / (w.T * w.c);
    const double ra = std::sqrt(1 - w.c * w.c / (w.alpha * w.alpha));
    const double rb = std::sqrt(1 - x * x);
    const double g = 1 - x * x / 2;
    // Displacement eigenfunctions at depth d (Aki & Richards 7.2): the
    // horizontal U and the vertical W, scaled as the table is.
    const double D = ra - g / rb;
    auto U = [&](double d) { return (std::exp(-k * ra * d) - g * std::exp(-k * rb * d)) / D; };
    auto W = [&](double d) {
      return (ra * std::exp(-k * ra * d) - g / rb * std::exp(-k * rb * d)) / D;
    };
    const double scale = std::fabs(c[1][0]) + std::fabs(c[2][0]);
    for (int i = 0; i < 100; ++i) {
      const double d = -c[0][i] * 1000, h = 1.0;
      const double err = -k * U(d);
      const double ezz = -(W(d + h) - W(d - h)) / (2 * h) * (-1);  // d/dz with z up
      const double uz = (U(d + h) - U(d - h)) / (2 * h);
      const double erz = 0.5 * (-uz + k * W(d)) * (-1);
      EXPECT_NEAR(c[1][i], err, 1e-6 * scale) << ratio << " row " << i;
      EXPECT_NEAR(c[2][i], -ezz, 1e-6 * scale) << ratio << " row " << i;
      EXPECT_NEAR(c[3][i], c[1][i] + c[2][i], 1e-12 * scale);
      EXPECT_NEAR(c[3][i], -k * (w.c * w.c / (w.alpha * w.alpha)) * std::exp(-k * ra * d) / D,
                  1e-9 * scale)
          << "the dilatation is the P part alone";
      EXPECT_NEAR(std::fabs(c[4][i]), std::fabs(erz), 1e-6 * scale) << ratio << " row " << i;
    }
    EXPECT_NEAR(c[4][0], 0, 1e-9 * scale) << "no shear strain at the free surface";
    EXPECT_LT(std::fabs(c[3][99]), std::fabs(c[3][0])) << "the fields decay with depth";
  }
  QZ_RayleighWave bad;
  QZ_MultiVarObj t;
  bad.c = 6000;  // above beta
  EXPECT_FALSE(bad.DepthProfile(&t, 50));
  QZ_RayleighWave flat;
  ASSERT_TRUE(flat.DepthProfile(&t, 0));
  EXPECT_EQ(t.GetColumns()[0][99], 0) << "maxDepthKm 0: every row at the surface";
}

// The cut keeps the source trace's samples exactly: (0, 10) leaves the
// first 1000 samples and B, (2, 12) drops the first 200 and moves B, the
// start time and the picks by 2 s; a window longer than the trace keeps
// it all; a trace without a SAC header is left alone.
TEST(WaveCut, CutWindowIsSampleExactAgainstTheSourceTrace) {
  struct Case {
    double a, b;
    int first, count;
  } cases[] = {{0, 10, 0, 1000}, {2, 12, 200, 1000}, {2.005, 3, 200, 99}, {5, 100, 500, 1500}};
  for (const Case& k : cases) {
    QZ_WaveData set;
    auto* st = set.AddStation(std::make_unique<CStationObj>("XX", "A"));
    auto t = SpecLibTrace(2000, 0.01, "nm");
    for (int i = 0; i < 2000; ++i) t->samples[size_t(i)] = float(std::sin(0.01 * i) + i);
    QZ_SacHeader h{};
    SacNewHeader(&h, 0.01f, 2000, 1.5f);
    t->SetSacHeader(h);
    t->hdr.startTime = 1.5;
    t->hdr.pickP = 600;
    t->station = st;
    set.AddTrace(std::move(t));
    auto bare = SpecLibTrace(2000, 0.01, "nm");
    set.AddTrace(std::move(bare));
    ASSERT_EQ(set.CutWindow(k.a, k.b), 2);
    const QZ_WaveTrace& c = *set.GetTrace(0);
    ASSERT_EQ(c.GetSampleCount(), k.count) << k.a;
    for (int i = 0; i < k.count; ++i)
      ASSERT_EQ(c.samples[size_t(i)], float(std::sin(0.01 * (i + k.first)) + i + k.first)) << i;
    EXPECT_NEAR(c.GetSacHeader()->b, 1.5 + 0.01 * k.first, 1e-5);
    EXPECT_NEAR(c.GetStartTime(), 1.5 + 0.01 * k.first, 1e-6);
    EXPECT_EQ(c.GetSacHeader()->npts, k.count);
    EXPECT_NEAR(c.GetSacHeader()->e, c.GetSacHeader()->b + (k.count - 1) * 0.01, 1e-4);
    EXPECT_EQ(c.hdr.pickP, std::max(0, 600 - k.first));
    EXPECT_EQ(set.GetTrace(1)->GetSampleCount(), 2000) << "no SAC header: not cut";
  }
  QZ_WaveData empty;
  EXPECT_EQ(empty.CutWindow(3, 2), 0) << "an empty window is refused";
}

// A 100 Hz trace of a 2 Hz sine resampled to 0.05 s (the Green-function
// interval of "Resampling for CAP") keeps the sine within 1e-3.
TEST(WaveCut, ResamplingTo50MsKeepsABandLimitedSine) {
  QZ_WaveData set;
  auto t = SpecLibTrace(6000, 0.01, "nm");
  for (int i = 0; i < 6000; ++i) t->samples[size_t(i)] = float(std::sin(2 * M_PI * 2.0 * i * 0.01));
  set.AddTrace(std::move(t));
  set.Resample(0.05f);
  const QZ_WaveTrace& r = *set.GetTrace(0);
  ASSERT_NEAR(r.GetDelta(), 0.05, 1e-9);
  ASSERT_GE(r.GetSampleCount(), 1190);
  for (int i = 100; i < r.GetSampleCount() - 100; ++i)
    ASSERT_NEAR(r.samples[size_t(i)], std::sin(2 * M_PI * 2.0 * i * 0.05), 1e-3) << i;
}

// One station's three traces written as a GSE2.1 station file (INT and
// CM6) and read back by the GSE2.1 reader: equal samples, the file named
// after the start minute, and each CHK2 the GSE2.1 checksum (the sum of
// the samples, folded modulo 10^8, taken absolute), computed here anew.
TEST(Gse2StationFile, ThreeComponentsReadBackEqualWithTheirChecksums) {
  const fs::path dir = SpecLibFolder("gse");
  for (const char* format : {"INT", "CM6"}) {
    QZ_WaveData set;
    std::snprintf(set.setHeader.acqDate, sizeof set.setHeader.acqDate, "2019/01/01");
    std::snprintf(set.setHeader.acqTime, sizeof set.setHeader.acqTime, "12:30:00");
    auto* st = set.AddStation(std::make_unique<CStationObj>("XX", "STA"));
    std::mt19937 gen(5);
    // A random walk: the reader mends a last sample that jumps by more
    // than 100000, so the steps stay below that.
    std::uniform_int_distribution<int> u(-40000, 40000);
    std::vector<QZ_WaveTrace*> mine;
    const char* comps[3] = {"HHE", "HHN", "HHZ"};
    for (int k = 0; k < 3; ++k) {
      auto t = SpecLibTrace(1025, 0.01, "nm");
      int v = 0;
      for (int i = 0; i < 1025; ++i) t->samples[size_t(i)] = float(v += u(gen));
      std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", comps[k]);
      t->hdr.calib = 1.0, t->hdr.calper = 1.0;
      t->hdr.rx = 139.5, t->hdr.ry = 35.25, t->hdr.rz = 120;
      t->station = st;
      mine.push_back(set.AddTrace(std::move(t)));
    }
    std::string written;
    ASSERT_EQ(WriteGse21StationFile((dir / "sta.gse").string(), set.setHeader, mine.data(), 3,
                                    format, &written),
              1);
    EXPECT_EQ(fs::path(written).filename().string(), "201901011230_sta.gse");
    std::ifstream in(written);
    std::string line;
    std::vector<long long> sums;
    while (std::getline(in, line))
      if (line.rfind("CHK2", 0) == 0) sums.push_back(std::atoll(line.c_str() + 5));
    ASSERT_EQ(sums.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      long long sum = 0;
      for (int i = 0; i < 1025; ++i) {
        sum += (long long)mine[size_t(k)]->samples[size_t(i)];
        sum %= 100000000LL;
      }
      EXPECT_EQ(sums[size_t(k)], std::llabs(sum)) << format << " " << k;
    }
    QZ_WaveDataGSE back;
    ASSERT_EQ(back.ReadFile(written, 1), 1);
    ASSERT_EQ(back.GetTraceCount(), 3) << format;
    for (int k = 0; k < 3; ++k) {
      const QZ_WaveTrace& b = *back.GetTrace(k);
      ASSERT_EQ(b.GetSampleCount(), 1025);
      EXPECT_EQ(std::string(b.hdr.channel, 3), comps[k]);
      for (int i = 0; i < 1025; ++i)
        ASSERT_EQ(b.samples[size_t(i)], mine[size_t(k)]->samples[size_t(i)]) << format << k << i;
    }
    ASSERT_FALSE(back.stations.empty());
    EXPECT_NEAR(back.stations[0]->latitude, 35.25, 1e-4);
    EXPECT_NEAR(back.stations[0]->elevation, 120, 1e-3) << "metres written as km, read back";
  }
  fs::remove_all(dir);
}

// A CM6 station file of three traces whose second differences take every
// length of the six-bit code (one to six characters, signs both ways, a
// fractional sample truncated toward zero): the bytes are those the writer
// has always written (their FNV-1a hash stored here), and the reader gives
// the samples back. A trace whose second difference reaches 2^29 is refused
// with the old file kept.
TEST(Gse2StationFile, Cm6BytesAreTheStoredOnesAndReadBack) {
  const fs::path dir = SpecLibFolder("gsebytes");
  QZ_WaveData set;
  std::snprintf(set.setHeader.acqDate, sizeof set.setHeader.acqDate, "2021/06/30");
  std::snprintf(set.setHeader.acqTime, sizeof set.setHeader.acqTime, "23:59:00");
  auto* st = set.AddStation(std::make_unique<CStationObj>("XX", "BYTE"));
  const double scales[6] = {3, 100, 5000, 3e5, 2e7, 1.3e8};
  const int n = 40007;
  uint32_t r = 11;
  std::vector<QZ_WaveTrace*> mine;
  for (int k = 0; k < 3; ++k) {
    auto t = SpecLibTrace(n, 0.01, "nm");
    for (int i = 0; i < n; ++i) {
      r = r * 1664525u + 1013904223u;
      const double u = (r >> 8) / 16777216.0 - 0.5;  // -0.5 .. 0.5
      t->samples[size_t(i)] = float(std::trunc(u * scales[(i / 997 + k) % 6]));
    }
    t->samples[5] = 2.7f, t->samples[6] = -2.7f;
    // The reader mends a last sample that jumps by more than 100000.
    t->samples[size_t(n - 1)] = t->samples[size_t(n - 2)] + 1;
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "HH%c", "ENZ"[k]);
    t->hdr.calib = 0.5, t->hdr.calper = 1.0, t->hdr.cmpaz = 90.0f * k;
    t->hdr.rx = 12.25, t->hdr.ry = -33.5, t->hdr.rz = 850;
    t->station = st;
    mine.push_back(set.AddTrace(std::move(t)));
  }
  std::string written;
  ASSERT_EQ(WriteGse21StationFile((dir / "b.gse").string(), set.setHeader, mine.data(), 3, "CM6",
                                  &written),
            1);
  std::ifstream in(written, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  EXPECT_EQ(bytes.size(), kGseStoredSize);
  EXPECT_EQ(hash, kGseStoredHash) << "the CM6 station file's bytes changed";
  QZ_WaveDataGSE back;
  ASSERT_EQ(back.ReadFile(written, 1), 1);
  ASSERT_EQ(back.GetTraceCount(), 3);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(back.GetTrace(k)->samples[size_t(i)],
                std::trunc(mine[size_t(k)]->samples[size_t(i)]))
          << k << " " << i;
  // 2^29 in a second difference: refused, the file written before is kept.
  mine[1]->samples[100] = 2.7e8f, mine[1]->samples[101] = -2.7e8f;
  EXPECT_EQ(WriteGse21StationFile((dir / "b.gse").string(), set.setHeader, mine.data(), 3, "CM6"),
            0);
  EXPECT_EQ(fs::file_size(written), bytes.size()) << "the old file stays";
  fs::remove_all(dir);
}
