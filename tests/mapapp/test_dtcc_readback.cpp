// dt.cc of event waveform sets as the published relocation tools read it:
// read back by a small parser of that layout of its own and by the
// relocation engine's reader, which must agree datum by datum.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mapapp/hypodd/HypoDD.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveXcorr.h"

namespace {

// The header picks t1 (P) and t2 (S) in seconds, and the offsets dP and dS by which the real
// wavelets miss them. A reader of the picks alone would get the times wrong.
struct ReadbackStation {
  const char* name;
  float t1, t2, dP, dS;
};

// Writes one event's set with three traces a station, starting `second` seconds after 12:00:00.
// The generator is shared by reference, so two sets made in turn carry different noise.
void ReadbackWriteSet(const std::string& path, int second, float evla,
                      const std::vector<ReadbackStation>& stations, std::mt19937& rng) {
  QZ_WaveDataSAC_Ex w;
  w.AllocSacSet(int(stations.size()) * 3);
  const float delta = 0.01f;
  const int npts = 2000;
  std::normal_distribution<float> noise(0, 0.02f);
  for (std::size_t s = 0; s < stations.size(); ++s)
    for (int c = 0; c < 3; ++c) {
      const int k = int(3 * s + c);
      QZ_SacHeader& h = w.sacHeaders[k];
      SacNewHeader(&h, delta, npts, 0.0f);
      h.nzyear = 2020;
      h.nzjday = 100;
      h.nzhour = 12;
      h.nzmin = second / 60;
      h.nzsec = second % 60;
      h.evla = evla;
      h.evlo = 100.0f;
      h.dist = 30;
      h.t1 = stations[s].t1;
      h.t2 = stations[s].t2;
      // The name field is blank padded without a terminator, so a name may have at most 8
      // characters.
      std::memset(h.kstnm, ' ', 8);
      std::memcpy(h.kstnm, stations[s].name, std::strlen(stations[s].name));
      std::memcpy(h.knetwk, "XX      ", 8);
      const char* cmp[3] = {"BHN     ", "BHE     ", "BHZ     "};
      std::memcpy(h.kcmpnm, cmp[c], 8);
      // The buffer is handed to `w` through sacData below and is not freed here.
      float* x = static_cast<float*>(std::malloc(sizeof(float) * npts));
      for (int i = 0; i < npts; ++i) {
        // The vertical carries the P wavelet, both horizontals the S. ST1 of the second set has P
        // at 5.2 + 0.05 = 5.25 s and S at 8.1 - 0.08 = 8.02 s.
        const double arrive =
            c == 2 ? stations[s].t1 + stations[s].dP : stations[s].t2 + stations[s].dS;
        // Exponent of a 5 Hz Ricker wavelet (25 is the frequency squared), which peaks exactly at
        // `arrive`.
        const double a = M_PI * M_PI * 25.0 * (i * delta - arrive) * (i * delta - arrive);
        x[i] = float((1 - 2 * a) * std::exp(-a)) * (c == 1 ? 0.7f : 1.0f) + noise(rng);
      }
      w.sacData[k] = x;
    }
  ASSERT_GE(w.WriteSacsFile(path), 0);
}

struct PublishedDatum {
  int id1 = 0, id2 = 0;
  std::string station;
  double dt = 0, weight = 0;
  char phase = 0;
};

// The published layout, strictly: "# id1 id2 otc" headers and lines of
// exactly station, time, weight and phase; the time less the correction.
// False on any other line (comment lines of "!" aside).
bool ReadbackParse(const std::string& path, std::vector<PublishedDatum>* out) {
  std::ifstream f(path);
  std::string line;
  int id1 = 0, id2 = 0;
  double otc = 0;
  bool inPair = false;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '!') continue;
    std::istringstream s(line);
    std::string first, rest;
    s >> first;
    if (first == "#") {
      // The extra read must fail: a fourth value on a header is a breach of the layout.
      if (!(s >> id1 >> id2 >> otc) || (s >> rest)) return false;
      inPair = true;
      continue;
    }
    PublishedDatum d;
    d.station = first;
    // A datum before the first header has no pair to belong to and is refused.
    if (!inPair || !(s >> d.dt >> d.weight >> d.phase) || (s >> rest)) return false;
    if ((d.phase != 'P' && d.phase != 'S') || d.weight < 0 || d.weight > 1) return false;
    d.id1 = id1;
    d.id2 = id2;
    d.dt -= otc;
    out->push_back(d);
  }
  // A file that is empty or did not open also ends here with nothing added, so callers check the
  // count.
  return true;
}

}  // namespace

TEST(DtCcReadback, PublishedLayoutReadByAnOwnParserAndByTheEngine) {
  QTemporaryDir tmp;
  const std::string dir = tmp.path().toStdString();
  std::mt19937 rng(23);
  const std::vector<ReadbackStation> a = {
      {"ST1", 5.0f, 8.0f, 0, 0}, {"ST2", 6.0f, 9.5f, 0, 0}, {"ST3", 4.0f, 7.0f, 0, 0}};
  const std::vector<ReadbackStation> b = {{"ST1", 5.2f, 8.1f, 0.05f, -0.08f},
                                          {"ST2", 6.1f, 9.4f, -0.03f, 0.12f},
                                          {"ST3", 4.3f, 7.2f, 0.0f, 0.04f}};
  ReadbackWriteSet(dir + "/a.sacs", 0, 30.0f, a, rng);
  ReadbackWriteSet(dir + "/b.sacs", 30, 30.01f, b, rng);
  // Times and ids pair with the sets: 12:00:00 is a.sacs and id 7, 12:00:30 is b.sacs and id 9.
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read.
  std::ofstream(dir + "/event.sel") << "20200409 12000000 30.0 100.0 5.0 1.0 0 0 0 7 0\n"
                                       "20200409 12003000 30.01 100.0 5.0 1.0 0 0 0 9 0\n";
  std::ofstream(dir + "/station.sel") << "XXST1 30.2 100.1 0\nXXST2 29.8 100.3 0\n"
                                         "XXST3 30.1 99.7 0\n";
  QZ_Cc2DtPar par;
  par.minNumLink = 0;
  QZ_WaveXcorr x;
  ASSERT_EQ(x.WriteDtCcPairs(dir, {"a.sacs", "b.sacs"}, dir + "/event.sel", dir + "/dt.cc", par),
            2);
  std::vector<PublishedDatum> parsed;
  ASSERT_TRUE(ReadbackParse(dir + "/dt.cc", &parsed));
  // Three stations times two phases; fatal because the loop below indexes six entries.
  ASSERT_EQ(parsed.size(), 6u);
  // The differential times of the shifts the wavelets were given.
  const double expect[6] = {-0.2 - 0.05, -0.1 + 0.08, -0.1 + 0.03, 0.1 - 0.12, -0.3, -0.2 - 0.04};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(parsed[k].id1, 7);
    EXPECT_EQ(parsed[k].id2, 9);
    EXPECT_EQ(parsed[k].phase, k % 2 == 0 ? 'P' : 'S');
    // One sample of 0.01 s and a little rounding; the smallest nonzero planted offset, 0.03 s, is
    // well outside it.
    EXPECT_NEAR(parsed[k].dt, expect[k], 0.0101) << parsed[k].station;
    EXPECT_GT(parsed[k].weight, 0.8) << parsed[k].station;
  }
  // The engine reads the same data.
  QZ_HypoDD engine;
  engine.eventFile = dir + "/event.sel";
  engine.stationFile = dir + "/station.sel";
  engine.ccFile = dir + "/dt.cc";
  engine.idat = 1;
  engine.ipha = 3;
  engine.dist = 500;
  ASSERT_EQ(engine.Load_data(), 1);
  // Equal counts show that these settings drop neither phase, and keep the indexing below in
  // range.
  ASSERT_EQ(engine.dt.size(), parsed.size());
  for (std::size_t k = 0; k < parsed.size(); ++k) {
    const QZ_HypoDD::Datum& d = engine.dt[k];
    EXPECT_EQ(d.station, parsed[k].station);
    // The parsed time already has the header's correction taken off, so the engine must have
    // applied it too.
    EXPECT_NEAR(d.obs, parsed[k].dt, 1e-5);
    EXPECT_NEAR(d.qual, parsed[k].weight, 1e-6);
    EXPECT_EQ(d.type, parsed[k].phase == 'P' ? 1 : 2);
  }
}
