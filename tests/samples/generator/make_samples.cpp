// Writes the files of samples/ with the program's own writers: one synthetic
// local earthquake recorded at four stations (a SAC set, SEG-2, WIN32, GSE2
// and, packed by Debian's libmseed, miniSEED), the elevation model the thrust
// project names, the Japanese catalogue sample cut from the published data
// set, the velocity model of the CAP runs on the waveform sample, and the
// inputs of the Green-function program (an FK run and a CAP inversion with
// its records). Usage: make_samples <samples folder>
// <catalogue CSV>.
#include <libmseed.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "earth/ReceiverFunct.h"
#include "maplayers/Dem.h"
#include "maplayers/EqCatalogue.h"
#include "platform/AtomicFile.h"
#include "waveform/Gse2.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveWinWriter.h"

namespace fs = std::filesystem;

namespace {

// The event: 2026-03-14 05:21:30 UTC, 36.10 N 140.10 E, 45 km, M 4.2.
constexpr double kLat = 36.10, kLon = 140.10, kDepth = 45.0, kMag = 4.2;
constexpr double kVp = 6.5, kVs = 3.75;  // mean velocities along the rays, km/s
constexpr double kDt = 0.01;             // 100 samples a second
constexpr int kSamples = 2500;           // 25 s from the origin time
const char* const kDate = "2026/03/14";
const char* const kTime = "05:21:30";

struct Station {
  const char* name;
  double lat, lon, elev;
};
const Station kStations[4] = {{"SMP1", 36.25, 140.25, 40},
                              {"SMP2", 35.90, 139.90, 25},
                              {"SMP3", 36.45, 139.70, 180},
                              {"SMP4", 35.70, 140.60, 15}};

double EpicentralKm(const Station& s, double* azimuth) {
  const double k = M_PI / 180, R = 6371.0;
  const double dn = (s.lat - kLat) * k * R;
  const double de = (s.lon - kLon) * k * R * std::cos(kLat * k);
  if (azimuth) *azimuth = std::fmod(std::atan2(de, dn) / k + 360, 360);
  return std::hypot(dn, de);
}

// A deterministic noise source (the same samples on every run and machine).
struct Lcg {
  uint32_t s;
  double Next() {
    s = s * 1664525u + 1013904223u;
    return ((s >> 8) / 16777216.0) - 0.5;
  }
};

// A wavelet of frequency f starting at t0: rise, then exponential decay.
double Wavelet(double t, double t0, double f, double decay) {
  if (t < t0) return 0;
  const double u = t - t0;
  return (1 - std::exp(-u * 20)) * std::exp(-u / decay) * std::sin(2 * M_PI * f * u);
}

void MakeEventSet(QZ_WaveData& set) {
  std::strcpy(set.GetSetHeader().acqDate, kDate);
  std::strcpy(set.GetSetHeader().acqTime, kTime);
  std::strcpy(set.GetSetHeader().note, "synthetic M4.2 event for the samples");
  const char* comps[3] = {"HHZ", "HHN", "HHE"};
  Lcg rng{20260314u};
  for (int s = 0; s < 4; ++s) {
    const Station& st = kStations[s];
    auto so = std::make_unique<CStationObj>("XX", st.name);
    so->selected = 1;
    so->latitude = float(st.lat);
    so->longitude = float(st.lon);
    so->elevation = float(st.elev);
    CStationObj* sp = set.AddStation(std::move(so));
    double az = 0;
    const double epi = EpicentralKm(st, &az);
    const double hypo = std::hypot(epi, kDepth);
    const double tp = hypo / kVp, ts = hypo / kVs;
    // Amplitudes in counts: 1/r spreading; S five times P; P mostly on Z.
    const double amp = 4.0e5 / hypo;
    const double azr = az * M_PI / 180;
    for (int c = 0; c < 3; ++c) {
      auto t = std::make_unique<QZ_WaveTrace>(kSamples);
      t->hdr.delta = kDt;
      t->hdr.winChannel = int16_t(0x1000 + 0x10 * s + c);
      t->hdr.ampFactor = 1e-6;  // counts written unscaled
      t->hdr.rx = st.lon, t->hdr.ry = st.lat, t->hdr.rz = st.elev;
      t->hdr.sx = kLon, t->hdr.sy = kLat, t->hdr.sz = -kDepth * 1000;  // m, up positive
      t->hdr.magnitude = kMag;
      t->hdr.pickP = int(std::lround(tp / kDt));
      t->hdr.pickS = int(std::lround(ts / kDt));
      std::strcpy(t->hdr.channel, comps[c]);
      std::snprintf(t->hdr.lineId, sizeof t->hdr.lineId, "%s.%s", st.name, comps[c]);
      const double pShare = c == 0 ? 1.0 : (c == 1 ? std::cos(azr) : std::sin(azr)) * 0.45;
      const double sShare = c == 0 ? 0.3 : (c == 1 ? std::sin(azr) : std::cos(azr));
      for (int i = 0; i < kSamples; ++i) {
        const double time = i * kDt;
        const double v = amp * (pShare * Wavelet(time, tp, 8.0, 1.2) +
                                5 * sShare * Wavelet(time, ts, 4.0, 2.5)) +
                         60 * rng.Next();
        t->samples[size_t(i)] = float(std::lround(v));
      }
      t->station = sp;
      t->UpdateStatistics(false);
      set.AddTrace(std::move(t));
    }
  }
  set.InitDisplay();
}

void CollectRecord(char* rec, int len, void* h) {
  static_cast<std::string*>(h)->append(rec, size_t(len));
}

bool WriteMiniSeed(const std::string& path, QZ_WaveData& set) {
  std::string out;
  // 2026-03-14 05:21:30 UTC in libmseed's high-precision time.
  const hptime_t start = ms_time2hptime(2026, 73, 5, 21, 30, 0);
  for (int i = 0; i < set.GetTraceCount(); ++i) {
    QZ_WaveTrace* t = set.GetTrace(i);
    std::vector<int32_t> v(size_t(t->GetSampleCount()));
    for (size_t k = 0; k < v.size(); ++k) v[k] = int32_t(t->samples[k]);
    MSRecord* msr = msr_init(nullptr);
    std::strcpy(msr->network, "XX");
    std::snprintf(msr->station, sizeof msr->station, "%s", t->station->station.c_str());
    std::strcpy(msr->location, "");
    std::snprintf(msr->channel, sizeof msr->channel, "%s", t->hdr.channel);
    msr->dataquality = 'D';
    msr->starttime = start;
    msr->samprate = 1.0 / kDt;
    msr->encoding = DE_STEIM2;
    msr->byteorder = 1;
    msr->reclen = 512;
    msr->numsamples = int64_t(v.size());
    msr->datasamples = v.data();
    msr->sampletype = 'i';
    int64_t packed = 0;
    const int records = msr_pack(msr, CollectRecord, &out, &packed, 1, 0);
    msr->datasamples = nullptr;
    msr_free(&msr);
    if (records <= 0) return false;
  }
  platform::AtomicFile f(path);
  return f.Write(out.data(), out.size()) && f.Commit();
}

// A smooth terrain over the thrust project's map area: a ridge running
// north-south near 140.4 E (about 1200 m) falling to a basin in the east.
bool WriteTerrain(const std::string& path) {
  QZ_LemHeader hd = QZ_ZeroLemHeader();
  hd.version = 3;
  hd.valueBytes = 4;
  hd.nx = 81;
  hd.ny = 65;
  hd.frameCount = 1;
  hd.bands = 1;
  hd.scale = 1.0f;
  hd.x0 = 140.0f, hd.x1 = 141.0f, hd.y0 = 37.5f, hd.y1 = 38.3f;
  QZ_Dem dem;
  if (!dem.Create(hd)) return false;
  float** g = dem.GetGrid();
  for (int r = 0; r < hd.ny; ++r)
    for (int c = 0; c < hd.nx; ++c) {
      const double lon = 140.0 + c / double(hd.nx - 1), lat = 37.5 + 0.8 * r / double(hd.ny - 1);
      const double ridge = 1200 * std::exp(-std::pow((lon - 140.4) / 0.12, 2));
      const double hills = 150 * std::sin(lat * 40) * std::cos(lon * 30);
      const double basin = lon > 140.6 ? 60 : 60 + (140.6 - lon) * 500;
      g[r][c] = float(std::max(0.0, ridge + hills + basin));
    }
  return dem.WriteLem(path, true) == 1;
}

// The catalogue sample: NE Japan (139-145 E, 34-42 N), 1990-2007, every event
// of the published data set there (M >= 4.5, depth < 100 km).
bool WriteCatalogue(const std::string& csv, const std::string& path) {
  std::ifstream in(csv);
  std::string line;
  if (!std::getline(in, line)) return false;
  std::vector<QZ_EqEvent> events;
  while (std::getline(in, line)) {
    int y, mo, d, h, mi, s;
    double lon, lat, dep, mag;
    if (std::sscanf(line.c_str(), "%d-%d-%d,%d:%d:%d,%lf,%lf,%lf,%lf", &y, &mo, &d, &h, &mi, &s,
                    &lon, &lat, &dep, &mag) != 10)
      continue;
    if (y < 1990 || lon < 139 || lon > 145 || lat < 34 || lat > 42) continue;
    QZ_EqEvent e;
    e.year = int16_t(y), e.month = uint8_t(mo), e.day = uint8_t(d);
    e.hour = uint8_t(h), e.minute = uint8_t(mi), e.second = float(s);
    e.longitude = lon, e.latitude = lat, e.depth = float(dep), e.magnitude = float(mag);
    events.push_back(e);
  }
  QZ_EqtWriteOptions o;
  o.zone = 0;
  o.source =
      "JMA catalogue of Japan (M >= 4.5, depth < 100 km, compiled by J. Zhuang; data set "
      "japan.quakes of the R package ETAS 0.7.2), cut to 139-145 E, 34-42 N, 1990-2007";
  std::string why;
  if (!QZ_EqCatalogue::WriteEqt(path, events, o, &why)) {
    std::fprintf(stderr, "catalogue: %s\n", why.c_str());
    return false;
  }
  std::printf("catalogue: %zu events\n", events.size());
  return true;
}

const char* const kFkHead =
    "<QZ_FK ver=1.10> Input file for Green function maker QZ_FK </QZ_FK>\n"
    "<Velocity model>\n num layers=3 \n"
    "  3.00 5.5000 3.1800 2.5000 400 200\n"
    " 17.00 6.1000 3.5200 2.7000 600 300\n"
    " 50.00 6.7000 3.8700 2.9000 800 400\n</Velocity model>\n"
    "<GreenFunction>\nnums=   512\ndelt=   0.10\nsigma=  2.00\ntaper=  0.30\n"
    "nump=   50\nsmooth= 1\nfftsave=0\nf1=     0.00\nf2=     0.00\npmin=   0.0\npmax=   1.0\n"
    "delk=   0.30\nkmax=   15\n</GreenFunction>\n";

bool WriteText(const std::string& path, const std::string& text) {
  platform::AtomicFile f(path);
  return f.Write(text.data(), text.size()) && f.Commit();
}

// The CAP sample: records of a known source (strike 30, dip 60, rake 40,
// Mw 4.3, 10 km) at three stations made with the FK engine, the Green
// functions the inversion reads, and its input.
bool WriteCap(const fs::path& root) {
  const char* event = "2026_03_14_05_21_30";
  const float dist[3] = {30, 45, 60};
  const float azim[3] = {20, 140, 260};
  fs::create_directories(root / "sac");
  if (!WriteText((root / "FK_inp_dt0100ms.txt").string(), kFkHead)) return false;
  QZ_FK fk;
  float d[3] = {dist[0], dist[1], dist[2]};
  if (fk.Run((root / "FK_inp_dt0100ms.txt").string(), 10, 0, d, 3, nullptr) != 1) return false;
  double M[3][3];
  BuildMomentTensor(0, 0, 30, 60, 40, M);
  const double m0 = std::pow(10.0, 1.5 * 4.3 + 16.1 - 20);
  int ns = 0;
  double* src = MakeTrapezoidSourceFunction(0.2, 0.6, 0.1, &ns, nullptr);
  for (int s = 0; s < 3; ++s) {
    double coef[12];
    MomentTensorAzimuthCoefs(azim[s], M, coef);
    const double c[6] = {coef[9], coef[6], coef[3], coef[0], coef[8], coef[5]};
    const char* letters[3] = {"85", "b741", "a630"};
    const char comp[3] = {'T', 'R', 'Z'};
    for (int k = 0; k < 3; ++k) {
      std::vector<double> sum;
      QZ_SacHeader h{};
      for (int j = 0; letters[k][j]; ++j) {
        const std::string p =
            (root / "GreenFun_dt0100ms" /
             (QZ_FK::GreenFileName(10, 0, dist[s], 1, 0) + letters[k][j] + ".sac"))
                .string();
        double* g = SacReadFileAsDouble(p.c_str(), &h);
        if (!g) return false;
        if (sum.empty()) sum.assign(size_t(h.npts), 0.0);
        const double cj = k == 0 ? c[4 + j] : c[j];
        for (int i = 0; i < h.npts; ++i) sum[size_t(i)] += 1e7 * m0 * cj * g[i];
        std::free(g);
      }
      ConvolveInPlace(src, ns, sum.data(), int(sum.size()));
      QZ_SacHeader o;
      SacNewHeader(&o, 0.1f, h.npts, h.b + 2.0f);
      o.o = 2.0f;
      o.a = h.t1 + 2.0f;
      o.dist = dist[s];
      o.az = azim[s];
      o.evla = o.evlo = 0;
      o.evdp = 10;
      const std::string name =
          std::string(event) + "ST" + std::to_string(s + 1) + "_" + comp[k] + ".sac";
      if (SacWriteFileFromDouble((root / "sac" / name).c_str(), &o, sum.data(), 1.0f) != 0)
        return false;
    }
  }
  delete[] src;
  std::string stations;
  for (int s = 0; s < 3; ++s)
    stations += std::string(event) + "ST" + std::to_string(s + 1) + ", " + std::to_string(dist[s]) +
                " 0 0 0 1 1 1 1 1 -1 0\n";
  const std::string input =
      "# Input file for qzCAP: a sample event, Mw 4.3 at 10 km, three stations\n"
      "grn=\"GreenFun_dt0100ms/\"\npath_sac=\"sac/\"\nID_VELMD=\"HS\"\n"
      "10\n0\n0\n10\n20\n1\n2\n0.1\n0.5\n"
      "0\n40 40 40 40 40\n0\n1.73\n30\n6.0\n3.5\n3.1\n1.0\n0.5\n2.0\n1.0\n1\n2\n"
      "TAP= 0.1 0.6 0.2\n0.05 0.4 0.05 0.3\n"
      "m0= 4.0 4.6 0.1\niso= 0 0 0\nclvd= 0 0 0\n"
      "strike= 0 350 10\ndip= 10 90 10\nrake= -90 90 10\n3 0\n" +
      stations;
  return WriteText((root / "CAP_inp_0100.txt").string(), input);
}

// The location sample: a phase file of a small cluster around the waveform
// event, the network's station list with coordinates and the true
// hypocentres. Arrivals of event 1 are the onsets of the waveform samples
// (straight rays at kVp and kVs, rounded to 0.01 s as picks are); those of
// the other events are first arrivals through the map's default 4-layer
// model plus picking noise (sd 0.02 s P, 0.04 s S). The phase file lists
// each event at its catalogue place: the true one moved by a few km (event 1
// at its true place), so that location and relocation have work to do.
struct Quake {
  int day, hour, minute;
  double second, lat, lon, depth, mag;
};

// The arrivals of one event at one station: true (the records' onsets) and
// picked (the phase file's times, picking noise added).
struct Arrival {
  double tp, ts, tpPick, tsPick, epi, azimuth;
};

// The event sets of the cluster (sets/evNN.sacs), what the relocation's
// cross-correlation step reads: per event its vertical (P) and east (S)
// records at every station, 22 s from the origin at 50 Hz, the phase file's
// picks in t1 and t2 (from the origin, which is the records' start). The
// onsets are the true arrivals, the same wavelets at every event, so that the
// correlation finds the picking noise again.
bool WriteEventSets(const fs::path& folder, const std::vector<Quake>& quakes,
                    const std::vector<Station>& stations,
                    const std::vector<std::vector<Arrival>>& arrivals) {
  fs::create_directories(folder);
  constexpr float kSetDt = 0.02f;
  constexpr int kSetSamples = 1100;
  Lcg rng{20260315u};
  bool ok = true;
  for (std::size_t e = 0; e < quakes.size(); ++e) {
    const Quake& q = quakes[e];
    QZ_WaveDataSAC_Ex set;
    set.AllocSacSet(int(2 * stations.size()));
    int r = 0;
    for (std::size_t s = 0; s < stations.size(); ++s) {
      const Station& st = stations[s];
      const Arrival& a = arrivals[e][s];
      const double hypo = std::hypot(a.epi, q.depth);
      const double amp = 2.0e3 * std::pow(10.0, q.mag - 3) / hypo;
      for (int c = 0; c < 2; ++c, ++r) {
        QZ_SacHeader& h = set.sacHeaders[size_t(r)];
        SacNewHeader(&h, kSetDt, kSetSamples, 0.0f);
        h.nzyear = 2026;
        h.nzjday = 31 + 28 + q.day;
        h.nzhour = q.hour, h.nzmin = q.minute;
        h.nzsec = int(q.second), h.nzmsec = int(std::lround((q.second - int(q.second)) * 1000));
        h.o = 0;
        h.evla = float(q.lat), h.evlo = float(q.lon), h.evdp = float(q.depth);
        h.stla = float(st.lat), h.stlo = float(st.lon), h.stel = float(st.elev);
        h.dist = float(a.epi), h.az = float(a.azimuth);
        h.t1 = float(a.tpPick), h.t2 = float(a.tsPick);
        SacSetText(h.kt1, 8, "P");
        SacSetText(h.kt2, 8, "S");
        h.cmpaz = c == 0 ? 0.0f : 90.0f, h.cmpinc = c == 0 ? 0.0f : 90.0f;
        SacSetText(h.kcmpnm, 8, c == 0 ? "HHZ" : "HHE");
        SacSetStationCodes(&h, "XX", st.name);
        float* x = static_cast<float*>(std::calloc(kSetSamples, sizeof(float)));
        if (!x) return false;
        for (int i = 0; i < kSetSamples; ++i) {
          const double t = i * double(kSetDt);
          const double v = c == 0 ? Wavelet(t, a.tp, 6.0, 0.8) + 0.3 * Wavelet(t, a.ts, 3.0, 1.5)
                                  : 0.2 * Wavelet(t, a.tp, 6.0, 0.8) + Wavelet(t, a.ts, 3.0, 1.5);
          x[i] = float(std::round(amp * v + 2 * rng.Next()));
        }
        set.sacData[size_t(r)] = x;
      }
    }
    set.recordCount = r;
    char name[32];
    std::snprintf(name, sizeof name, "ev%02d.sacs", int(e + 1));
    ok = set.WriteSacsFile((folder / name).string()) >= 0 && ok;
  }
  return ok;
}

bool WriteLocationSamples(const fs::path& root) {
  fs::create_directories(root);
  std::vector<Station> stations(kStations, kStations + 4);
  const Station more[6] = {{"SMP5", 36.60, 140.20, 60},  {"SMP6", 35.95, 140.45, 30},
                           {"SMP7", 36.30, 139.85, 120}, {"SMP8", 35.80, 140.15, 20},
                           {"SMP9", 36.05, 139.60, 250}, {"SMP10", 36.40, 140.55, 45}};
  stations.insert(stations.end(), more, more + 6);
  QZ_Earth_LayEHS model(320000.0, 320000.0);
  model.SetModelFourLayer();
  const int entries = std::min<int>(model.layerCount + 1, int(model.layers.size()));
  const size_t count = static_cast<size_t>(entries);
  std::vector<double> tops(count), slowP(count), slowS(count);
  for (int i = 0; i < entries; ++i) {
    const QZ_EarthLayer& L = model.layers[size_t(i)];
    tops[size_t(i)] = L.topDepth;
    slowP[size_t(i)] = 1.0 / L.vp[QZ_EarthLayer::kLayer];
    slowS[size_t(i)] = 1.0 / L.vs[QZ_EarthLayer::kLayer];
  }
  Lcg rng{36101401u};
  auto gauss = [&] {  // about normal, sd 1 (a sum of 12 uniforms)
    double g = 0;
    for (int k = 0; k < 12; ++k) g += rng.Next();
    return g;
  };
  std::vector<Quake> quakes{{14, 5, 21, 30.0, kLat, kLon, kDepth, kMag}};
  for (int e = 1; e < 12; ++e) {
    Quake q;
    // About one event every 9 hours after event 1, in time order.
    const double at = 5 * 3600 + 21 * 60 + 30 + e * 33180.0 +
                      std::round(300000 * (rng.Next() + 0.5)) / 100;
    q.day = 14 + int(at / 86400);
    q.hour = int(std::fmod(at, 86400) / 3600);
    q.minute = int(std::fmod(at, 3600) / 60);
    q.second = std::fmod(at, 60);
    q.lat = kLat + 0.05 * gauss();
    q.lon = kLon + 0.06 * gauss();
    q.depth = kDepth + 3.0 * gauss();
    q.mag = std::round((2.2 + 1.2 * (rng.Next() + 0.5)) * 10) / 10;
    quakes.push_back(q);
  }
  const double k = M_PI / 180, R = 6371.0;
  std::string phases, truth;
  std::vector<std::vector<Arrival>> arrivals(quakes.size());
  for (std::size_t e = 0; e < quakes.size(); ++e) {
    const Quake& q = quakes[e];
    char line[256];
    std::snprintf(line, sizeof line, "2026 03 %02d %02d %02d %05.2f %8.4f %9.4f %6.2f %3.1f\n",
                  q.day, q.hour, q.minute, q.second, q.lat, q.lon, q.depth, q.mag);
    truth += line;
    // The catalogue place: event 1 as recorded, the others moved.
    double lat = q.lat, lon = q.lon, depth = q.depth;
    if (e > 0) {
      lat += 0.01 * gauss();
      lon += 0.012 * gauss();
      depth = std::max(1.0, depth + 2.0 * gauss());
    }
    std::snprintf(line, sizeof line,
                  "# 2026 03 %02d %02d %02d %05.2f %8.4f %9.4f %6.2f %3.1f 0.50 1.00 0.10 %d\n",
                  q.day, q.hour, q.minute, q.second, lat, lon, depth, q.mag, int(e + 1));
    phases += line;
    for (const Station& st : stations) {
      const double dn = (st.lat - q.lat) * k * R;
      const double de = (st.lon - q.lon) * k * R * std::cos(q.lat * k);
      const double epi = std::hypot(dn, de);
      double tp = 0, ts = 0;
      if (e == 0) {
        const double hypo = std::hypot(epi, q.depth);
        tp = std::round(hypo / kVp / kDt) * kDt;
        ts = std::round(hypo / kVs / kDt) * kDt;
      } else {
        int err = 0, row = 0;
        double a = 0, p = 0, dz = 0;
        const double hr = -st.elev / 1000.0;
        tp = QZ_Vmodel::First_Arrival(epi, q.depth, hr, 1, tops.data(), slowP.data(),
                                      slowS.data(), entries, &err, &row, &a, &p, &dz, nullptr);
        if (err) return false;
        ts = QZ_Vmodel::First_Arrival(epi, q.depth, hr, 2, tops.data(), slowP.data(),
                                      slowS.data(), entries, &err, &row, &a, &p, &dz, nullptr);
        if (err) return false;
      }
      Arrival arr{tp, ts, tp, ts, epi, std::fmod(std::atan2(de, dn) / k + 360, 360)};
      if (e > 0) {
        tp += 0.02 * gauss();
        ts += 0.04 * gauss();
        arr.tpPick = tp, arr.tsPick = ts;
      }
      arrivals[e].push_back(arr);
      std::snprintf(line, sizeof line, "%-6s %7.3f 1.000 P\n%-6s %7.3f 0.500 S\n", st.name, tp,
                    st.name, ts);
      phases += line;
    }
  }
  std::string list;
  for (const Station& st : stations) {
    char line[96];
    std::snprintf(line, sizeof line, "%-6s %8.4f %9.4f %5.0f\n", st.name, st.lat, st.lon,
                  st.elev);
    list += line;
  }
  // The map of the cluster: its region in the Lambert azimuthal equal-area
  // projection about the cluster (location works in the map's kilometres),
  // the phase file (the station list beside it comes along).
  const std::string map =
      "GMAP_FILE\nLocation sample\nA synthetic cluster of 12 events under the Kanto plain, "
      "10 stations (samples/location)\n[BASE_MAP]\nNULL\n139.4 140.9 35.5 36.8 0 0 -1\n"
      "[PROJECTION]\nLambert\n140.1 36.1\n[EQPHASE_MAP]\ncluster.pha\nCluster phases\n";
  return WriteEventSets(root / "sets", quakes, stations, arrivals) &&
         WriteText((root / "cluster.gmp").string(), map) &&
         WriteText((root / "cluster.pha").string(), phases) &&
         WriteText((root / "station.dat").string(), list) &&
         WriteText((root / "true_hypocentres.txt").string(),
                   "# year month day hour minute second lat lon depth(km) mag: the events' true "
                   "places (cluster.pha lists them moved)\n" +
                       truth);
}

// A receiver-function project: three radial receiver functions of a known
// three-layer crust over the mantle (the synthetics of our own code, 10 Hz,
// -5 .. 30 s), the parameter ranges of four layers (the last one the mantle's
// material) and the search options.
bool WriteReceiverFunctions(const fs::path& root) {
  fs::create_directories(root / "data");
  std::vector<QZ_RFLayer> truth{{8, 3.0f, 1.78f, 1450, 600},
                                {12, 3.5f, 1.73f, 1450, 600},
                                {16, 3.8f, 1.75f, 1450, 600},
                                {0, 4.5f, 1.8f, 1450, 600}};
  const float incidence[3] = {15, 22, 30};
  std::string waves = "waves=3\n";
  for (int i = 0; i < 3; ++i) {
    QZ_ReceiverFunct rf;
    rf.SetLongestWindow(350);
    const double p = std::sin(incidence[i] * 0.017453292) / 8.043;
    const float angle = (float)(std::asin(p * 4.5 * 1.8) / 0.017453292);
    std::vector<float> y(350);
    std::vector<QZ_RFLayer> layers = truth;
    rf.SyntheticRF(4, layers.data(), 10, angle, 2.5f, 0.001f, 5, 350, y.data(), 0);
    QZ_SacHeader h;
    SacNewHeader(&h, 0.1f, 350, -5);
    h.user0 = 2.5f;
    h.user1 = 0.001f;
    std::memcpy(h.kstnm, "RFST    ", 8);
    const std::string name = "rf" + std::to_string(i + 1) + ".sac";
    if (SacWriteFile((root / "data" / name).string().c_str(), &h, y.data(), 1.0f) != 0)
      return false;
    char line[128];
    std::snprintf(line, sizeof line, "file=%s angle=%.0f weight=1 begin=-5 end=30\n",
                  name.c_str(), incidence[i]);
    waves += line;
  }
  const std::string text =
      "# Receiver-function inversion of a synthetic station: three layers over the mantle.\n"
      "# Ranges per layer: H min max cov, Vs min max cov, Vp/Vs min max cov, Qp, Qs.\n"
      "Synthetic station RFST\n"
      "RFI\n"
      "<model\n"
      "<range\n"
      "4 -1\n"
      "1 4 12 1  2.6 3.4 1  1.7 1.85 1  1450 600\n"
      "2 8 16 1  3.2 3.8 1  1.7 1.85 1  1450 600\n"
      "3 10 22 1 3.5 4.1 1  1.7 1.85 1  1450 600\n"
      "4 1 1 1   4.5 4.5 1  1.8 1.8 1  1450 600\n"
      "</range\n"
      "<true\n"
      "1 8 3.0 1.78\n"
      "2 12 3.5 1.73\n"
      "3 16 3.8 1.75\n"
      "4 1 4.5 1.8\n"
      "</model\n"
      "<receiver_function\n"
      "path=data\n" +
      waves +
      "</receiver_function\n"
      "<neighbour\n"
      "0\n50\n100\n100\n20\nn\n2\nn\nn\n";
  return WriteText((root / "crust.inv").string(), text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_samples <samples folder> <japan_quakes.csv>\n");
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path wave = out / "waveform";
  fs::create_directories(wave / "sac");
  QZ_WaveData set;
  MakeEventSet(set);
  int failures = 0;
  bool ok = true;
  auto step = [&](bool good, const char* what) {
    std::printf("%s: %s\n", what, good ? "written" : "FAILED");
    ok = ok && good;
  };
  step(
      ExportSacFiles((wave / "sac").string() + "/", &set, 0, 0, -1, &failures) > 0 && failures == 0,
      "SAC set");
  step(set.WriteSeg2File((wave / "event.sg2").string(), 0, 0, 4) == 1, "SEG-2");
  step(WriteGse21File((wave / "event.gse").string(), set, 0, kSamples) == 1, "GSE2");
  std::string win;
  step(WriteEvtEventFiles((wave / "event").string(), set, 0, kSamples, &win), "WIN32");
  step(WriteMiniSeed((wave / "event.mseed").string(), set), "miniSEED");
  {
    // The velocity model the CAP runs on the waveform sample ask for: the
    // map's default four layers, the model the location sample's times follow.
    QZ_Earth_LayEHS model(320000.0, 320000.0);
    model.SetModelFourLayer();
    step(model.WriteModelFile((wave / "crust4.vel").string()) == 1, "velocity model");
  }
  step(WriteTerrain((out / "coulomb" / "terrain.lem").string()), "terrain.lem");
  fs::create_directories(out / "catalogue");
  step(WriteCatalogue(argv[2], (out / "catalogue" / "japan_ne_1990_2007.eqt").string()),
       "catalogue");
  fs::create_directories(out / "halvect" / "fk");
  step(WriteText((out / "halvect" / "fk" / "FK_inp_dt0100ms.txt").string(),
                 std::string(kFkHead) + "<Distance>\n 20\n 40\n 60\n 80\n</Distance>\n"),
       "FK input");
  step(WriteCap(out / "halvect" / "cap"), "CAP input");
  step(WriteLocationSamples(out / "location"), "location");
  step(WriteReceiverFunctions(out / "rfi"), "receiver functions");
  return ok ? 0 : 1;
}
