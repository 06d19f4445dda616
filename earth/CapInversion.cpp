// Cut-and-paste moment-tensor inversion: one inversion once its input is read
// (the source time function, the filters and windows of every station, the
// Green's functions, the search nested in the walk over Mw, iso and clvd);
// its result files are written by CapResultFiles.cpp.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>

#include "core/DateTime.h"
#include "core/GreatCircle.h"
#include "core/Interpolation.h"
#include "core/LinearAlgebra.h"
#include "core/MathUtil.h"
#include "core/Transform3D.h"
#include "earth/CAP.h"
#include "earth/CapInversionSteps.h"
#include "earth/CapRunSetup.h"
#include "earth/FK.h"
#include "earth/PointSource.h"
#include "numerics/FFTZ.h"
#include "numerics/FftwPlans.h"
#include "numerics/IIR.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace fs = std::filesystem;

namespace {

constexpr double kRad = 3.14159265358979323846 / 180.0;
constexpr const char* kSlotLetters = "85b741a630";
constexpr int kFirstSlot[5] = {0, 2, 6, 2, 6};

// Record of a component letter in a ".sacs" Green set: '0'..'8' their digit,
// 'a', 'b', 'c' records 9, 10, 11 (the order the FK engine and "Compile.."
// write).
int SetRecordOfLetter(char c) {
  if (c >= '0' && c <= '8') return c - '0';
  if (c >= 'a' && c <= 'c') return 9 + (c - 'a');
  return -1;
}

// Ray-crossing test; points on the boundary count as inside closely enough
// for the choice of a Green-function set.
bool InsidePolygon(const std::vector<QZ_CapXY>& poly, double x, double y) {
  const size_t n = poly.size();
  if (n < 3) return true;
  bool in = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const QZ_CapXY &a = poly[i], &b = poly[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// C(lag) = sum_i d[i - lag] g[i] for lag -half .. +half, through zero-padded FFTs.
void Correlate(const std::vector<double>& d, const std::vector<double>& g, int maxShift,
               std::vector<double>& out) {
  const int n = static_cast<int>(d.size());
  const int half = maxShift / 2;
  out.assign(static_cast<size_t>(maxShift) + 1, 0.0);
  if (n == 0) return;
  int N = 1;
  while (N < 2 * n + maxShift + 2) N <<= 1;
  std::vector<double> a(N, 0.0), b(N, 0.0), fa(N + 2), fb(N + 2), r(N);
  std::copy(d.begin(), d.end(), a.begin());
  std::copy(g.begin(), g.end(), b.begin());
  if (!lv::fftw::RealToHalf(a.data(), fa.data(), N) ||
      !lv::fftw::RealToHalf(b.data(), fb.data(), N)) {
    // Direct sums when no plan can be made.
    for (int l = 0; l <= maxShift; ++l) {
      const int lag = l - half;
      double s = 0;
      for (int i = 0; i < n; ++i)
        if (i - lag >= 0 && i - lag < n) s += d[i - lag] * g[i];
      out[l] = s;
    }
    return;
  }
  // conj(A) B gives r[m] = sum_i a[i] b[i + m]; C(lag) = r[lag].
  for (int k = 0; k <= N / 2; ++k) {
    const double ar = fa[2 * k], ai = fa[2 * k + 1], br = fb[2 * k], bi = fb[2 * k + 1];
    fa[2 * k] = ar * br + ai * bi;
    fa[2 * k + 1] = ar * bi - ai * br;
  }
  lv::fftw::HalfToReal(fa.data(), r.data(), N);
  for (int l = 0; l <= maxShift; ++l) {
    const int lag = l - half;
    out[l] = r[(lag + N) % N] / N;
  }
}

bool FileExists(const std::string& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Milliseconds of a sampling interval as folder names carry them (0.08 s
// gives 80 although 0.08f * 1000 is a little below 80).
int CapMilliseconds(double dt) { return FloorToInt(dt * 1000 + 1e-3); }

}  // namespace

// One station on its way into the inversion: its line of the input file,
// the components it uses, its records and their picks, its Green's
// functions and its windows.
struct QZ_CapStationDraft {
  // The ten Green's functions of the station's distance, in slot order.
  struct LoadedGreen {
    std::vector<double> samples[10];
    QZ_SacHeader header[10];
  };
  size_t index = 0;  // of the station line
  QZ_CapStation station;
  int on[5] = {};
  double power[5] = {};
  std::vector<double> pulseP, pulseS;
  int npolS = 0;
  bool anyOn = false;
  std::vector<double> obs[3];
  QZ_SacHeader hdr[3];
  double dataStart[3] = {};
  float tp = 0, pPick = 0, sPick = 0, lovePick = 0, raylPick = 0, extra = 0;
  std::vector<double> srcPnl, srcSurf;
  LoadedGreen G;
  std::string greenPath;
  double starts[5] = {};
  int lengths[5] = {};
};

QZ_CapInversion::QZ_CapInversion(QZ_CAP& cap, QZ_CapInput& in, const QZ_CapRunSetup& setup)
    : cap(cap),
      in(in),
      setup(setup),
      mode(setup.mode),
      waveSet(mode == 3),
      fullWave(mode == 1 || waveSet),
      doublet(mode == 2),
      computeMissingGreen(setup.computeMissingGreen),
      sourceDepth(setup.sourceDepth),
      stationDepth(setup.stationDepth),
      direction(setup.direction),
      ruptureVelocityArg(setup.ruptureVelocity),
      base(setup.base),
      id(CapFileToken(cap.modelId)),
      d100(waveSet ? FloorToInt(sourceDepth * 100 + 1e-3) : CapRoundF(sourceDepth * 100)),
      d10(waveSet ? FloorToInt(sourceDepth * 10 + 1e-4) : CapRoundF(sourceDepth * 10)) {}

int QZ_CapInversion::Fatal() {
  cap.CloseLogs();
  return -1;
}

void QZ_CapInversion::Warn(const std::string& text) {
  cap.Logf("%s", text.c_str());
  std::string s = text;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  cap.lastError = s;
  ++warnings;
}

// Directivity: the file's line when it has one, else the wave speeds of the
// file and the source time function's duration and rise.
void QZ_CapInversion::TakeDirectivity() {
  directivity = in.directivity == 1 ? 1 : 0;
  if (direction > -10) directivity = 1;
  if (doublet) directivity = 0;
  dirVp = in.dirVp, dirVs = in.dirVs, dirRise = in.dirRise, dirDuration = in.dirDuration;
  dirAngle = in.dirDirection;
  if (!in.hasDirectivityLine) {
    dirVp = in.vP > 0 ? in.vP : 6.0;
    dirVs = dirVp / 1.73;
    dirRise = in.srcRise;
    dirDuration = in.srcDuration;
  }
  if (direction > -10) dirAngle = direction;
  dirAngle *= kRad;
  ruptureVelocity = ruptureVelocityArg > 0 ? ruptureVelocityArg : 0.8 * dirVs;
  noPnl = CapRoundF(direction) == -99;
}

// The input file's windows, shifts, thresholds and repeats as the run's
// parameters.
void QZ_CapInversion::TakeParameters() {
  cap.bootstrapCount = doublet ? 0 : in.bootstrap;
  cap.params.pnlWindow = in.pnlWindow;
  cap.params.surfaceWindow = in.surfaceWindow;
  cap.params.pnlShift = in.pnlShift;
  cap.params.surfaceShift = in.surfaceShift;
  cap.params.fmThreshold = in.fmThreshold;
  cap.params.tie = in.tie;
  cap.params.repeat = in.repeat;
  for (int k = 0; k < 5; ++k) cap.params.cutoff[k] = in.cutoff[k];
  if (fullWave) {
    // One threshold is read, the first number of the line, for T; R and Z keep 10.
    cap.params.cutoff[0] = in.cutoff[4];
    cap.params.cutoff[1] = cap.params.cutoff[2] = 10;
  }
}

// The source time function (a SAC file, the trapezoid of duration and rise,
// or the listed samples) and the sampling interval it sets.
bool QZ_CapInversion::MakeSourceTimeFunction() {
  dt = in.dt;
  if (in.sourceFromSac) {
    QZ_SacHeader h{};
    double* s =
        in.sourceSacPath.empty() ? nullptr : SacReadFileAsDouble(At(in.sourceSacPath).c_str(), &h);
    if (!s || h.npts <= 0 || !(h.delta > 0)) {
      std::free(s);
      cap.Fail("fail to read in source time: %s\n", in.sourceSacPath.c_str());
      return false;
    }
    dt = h.delta;
    src.assign(s, s + h.npts);
    std::free(s);
    sourceOffset = CapDefined(h.b);
  } else if (in.srcDuration > 0.001f) {
    int n = 0;
    double* s = MakeTrapezoidSourceFunction(in.srcRise, in.srcDuration, dt, &n, nullptr);
    src.assign(s, s + n);
    delete[] s;
  } else {
    src = in.sourceSamples;
  }
  cap.params.dt = static_cast<float>(dt);
  // Truncated, with room for the rounding of dt (2 s at 0.1 s are 20 samples).
  cap.delaySamples = doublet && dt > 0 ? TruncToInt(cap.delay / dt * (1 + 1e-6)) : 0;
  return true;
}

// The filters, the longest windows, the shift limits and the weights of
// the components.
bool QZ_CapInversion::DesignFiltersAndWindows() {
  // The band-passes of the Pnl and surface-wave windows.
  if (in.corners[0] > 0 && in.corners[1] > in.corners[0] && in.corners[1] < 0.5 / dt)
    DesignIirFilter(4, "BP", "BU", 0, 0, in.corners[0], in.corners[1], dt, pnlNum, pnlDen,
                    &pnlSections);
  if (!fullWave && in.corners[2] > 0 && in.corners[3] > in.corners[2] && in.corners[3] < 0.5 / dt)
    DesignIirFilter(4, "BP", "BU", 0, 0, in.corners[2], in.corners[3], dt, surNum, surDen,
                    &surSections);

  nPnlMax = CapRoundF(in.pnlWindow / dt), nSurfMax = CapRoundF(in.surfaceWindow / dt);
  // Full wave: one window of the two lengths together.
  nFull = FloorToInt((in.pnlWindow + in.surfaceWindow) / dt);
  if (nPnlMax < 0 || nSurfMax < 0 || nPnlMax > 1000000 || nSurfMax > 1000000 || nFull < 0 ||
      nFull > 1000000) {
    cap.Fail("window lengths out of range\n");
    return false;
  }
  maxShift[0] = maxShift[1] = maxShift[2] =
      2 * std::clamp(CapRoundF(in.surfaceShift / dt), 0, 100000);
  maxShift[3] = maxShift[4] = 2 * std::clamp(CapRoundF(in.pnlShift / dt), 0, 100000);
  if (fullWave)
    for (int& m : maxShift) m = 2 * std::clamp(FloorToInt(in.pnlShift / dt), 0, 100000);
  const double weights[5] = {1, 1, 1, fullWave ? 1.0 : in.weightPnl, fullWave ? 1.0 : in.weightPnl};
  std::copy(weights, weights + 5, weight);
  nc = fullWave ? 3 : 5;

  return true;
}

// The walk over Mw, iso and clvd and the grid of strike, dip and rake with
// its misfit volume.
bool QZ_CapInversion::LayOutSearch() {
  freeParams = 3;
  for (int k = 0; k < 3; ++k) {
    ranges[k].min = in.range[k][0];
    ranges[k].max = in.range[k][1];
    ranges[k].step = in.range[k][2];
    ranges[k].value = (ranges[k].min + ranges[k].max) / 2;
    ranges[k].variance = 0;
    if (!waveSet)
      cap.Logf("%f %f %f %f\n", ranges[k].value, ranges[k].min, ranges[k].max, ranges[k].step);
    if (ranges[k].min < ranges[k].max && ranges[k].step > 0.0001f) ++freeParams;
  }
  for (int k = 0; k < 3; ++k) {
    grid.origin[k] = in.range[3 + k][0];
    grid.step[k] = in.range[3 + k][2];
    const double span = (in.range[3 + k][1] - in.range[3 + k][0]) / in.range[3 + k][2];
    grid.count[k] = (fullWave ? FloorToInt(span + 1e-6) : CapRoundF(span)) + 1;
    if (setup.gridCount[k] > 0) grid.count[k] = setup.gridCount[k];
  }
  try {
    misfitGrid.assign(static_cast<size_t>(grid.count[0]) * grid.count[1] * grid.count[2], 0.0);
  } catch (const std::bad_alloc&) {
    cap.Fail("fail to allocate memory for storing misfit errors\n");
    return false;
  }
  grid.misfit = misfitGrid.data();
  // The directivity's reference fault: the middle of the grid, on a loaded
  // set its start.
  strike0 = (grid.origin[0] + (waveSet ? 0.0 : (grid.count[0] - 1) * grid.step[0] / 2)) * kRad;
  dip0 = (grid.origin[1] + (waveSet ? 0.0 : (grid.count[1] - 1) * grid.step[1] / 2)) * kRad;
  return true;
}

// The Green-function folders of the sampling interval and their FK input
// files.
void QZ_CapInversion::NameGreenFolders() {
  const int dtMs = waveSet ? CapMilliseconds(dt) : CapRoundF(dt * 1000);
  for (int k = 0; k < cap.regionCount; ++k) {
    std::string& g = cap.greenFolders[k];
    if (g.find("GreenFun_dt") == std::string::npos) {
      if (!g.empty() && g.back() != '/') g += '/';
      g += platform::StrFormat("GreenFun_dt%04dms/", dtMs);
    }
    const size_t cut = g.find("GreenFun_");
    fkInput[k] = g.substr(0, cut) + platform::StrFormat("FK_inp_dt%04dms.txt", dtMs);
  }
}

// Every station of the input file that takes part: its components, records,
// Green's functions and windows; false after a failure (none taking part is
// one).
bool QZ_CapInversion::PrepareStations() {
  if (in.listedStations >= 101)
    cap.Logf("number of station, %d, exceeds max., some stations are discarded\n",
             in.listedStations);
  stations.reserve(kCapMaxStations);
  eventLon = in.eventLon, eventLat = in.eventLat, eventDepth = in.eventDepth;
  totalSamples = 0;
  totalEnergy = 0;
  largestDistance = 0, largestSH = 0;

  for (size_t si = 0; si < in.stations.size(); ++si) {
    // One draft at a time: its Green's functions and records are large.
    auto st = std::make_unique<QZ_CapStationDraft>();
    st->index = si;
    const StationChoice choice = ChooseComponents(*st);
    if (choice == kLastStation) break;
    if (choice == kSkipStation) continue;
    if (!ReadObservedRecords(*st) || !MakeDirectivitySources(*st) || !ReadGreenFunctions(*st) ||
        !ConvolveGreenFunctions(*st))
      return false;
    TakeOffAngles(*st);
    PlaceWindows(*st);
    if (!WindowsMeetRecords(*st)) {
      Warn(platform::StrFormat("Station %s left out: its window lies outside its record\n",
                               st->station.name.c_str()));
      continue;
    }
    for (int k = 0; k < 5; ++k)
      if (!CutComponent(*st, k)) return false;
    QZ_CapStation& s = st->station;
    largestDistance = std::max<double>(largestDistance, s.distance);
    largestSH = std::max(largestSH, s.components[0].npts * dt);
    stations.push_back(std::move(s));
  }
  if (stations.empty()) {
    cap.Fail("No station available for inversion\n");
    return false;
  }
  return true;
}

// The components a station line switches on, its teleseismic pulses and
// first motions; whether the station takes part.
QZ_CapInversion::StationChoice QZ_CapInversion::ChooseComponents(QZ_CapStationDraft& st) {
  const size_t si = st.index;
  const QZ_CapInput::StationLine& line = in.stations[si];
  QZ_CapStation& s = st.station;
  s.name = line.name;
  const int flagsOn[5] = {line.flags[4], line.flags[3], line.flags[2], line.flags[1],
                          line.flags[0]};
  std::copy(flagsOn, flagsOn + 5, st.on);
  if (doublet && static_cast<int>(si) >= in.waveformStations) return kLastStation;
  if (fullWave) {
    // T, R, Z follow Sh, Sr, Sz; Pz and Pr only load the station.
    if (static_cast<int>(si) >= in.waveformStations) return kLastStation;
    bool any = false;
    for (int k = 0; k < 5; ++k) any = any || line.flags[k] > 0;
    const bool pPol = line.polarity[0] != 0 && in.fmThreshold <= 1;
    if (!any && !pPol) return kSkipStation;
    st.on[3] = st.on[4] = 0;
  }
  if (static_cast<int>(si) >= in.waveformStations) std::fill(st.on, st.on + 5, 0);
  if (noPnl) st.on[3] = st.on[4] = 0;
  const double powers[5] = {in.powerSurface, in.powerSurface, in.powerSurface, in.powerBody,
                            in.powerBody};
  std::copy(powers, powers + 5, st.power);
  if (!fullWave && st.on[3] < 0) {
    s.teleseismic = 1;
    const int tS = st.on[1], tP = st.on[2];
    st.on[1] = st.on[2] = st.on[3] = 0;
    st.power[0] = st.power[1] = st.power[2] = in.powerBody;
    auto pulse = [&](int tstar, std::vector<double>& out) {
      if (tstar <= 0) return;
      out.assign(2048, 0.0);
      int len = 0;
      MakeAttenuationPulse(dt, tstar, 2048, &len, out.data());
      out.resize(std::clamp(len, 0, 2048));
    };
    pulse(tS, st.pulseS);
    pulse(tP, st.pulseP);
  }
  st.npolS = 0;
  for (int k = 0; k < 3 && line.polarity[k] != 0; ++k) ++st.npolS;
  if (in.fmThreshold > 1 || in.fmThreshold < 0) st.npolS = 0;
  if (fullWave) st.npolS = line.polarity[0] != 0 && in.fmThreshold <= 1 ? 1 : 0;
  if (doublet) {
    // Only a threshold above 1 leaves the first motions out.
    st.npolS = 0;
    for (int k = 0; k < 3 && line.polarity[k] != 0; ++k) ++st.npolS;
    if (in.fmThreshold > 1) st.npolS = 0;
  }
  for (int k = 0; k < 3; ++k)
    s.polarity[k] = static_cast<int16_t>(k < st.npolS ? line.polarity[k] : 0);
  st.anyOn = false;
  for (int k = 0; k < 5; ++k) st.anyOn = st.anyOn || st.on[k] > 0;
  if (!st.anyOn && st.npolS == 0 && !fullWave) return kSkipStation;
  if (static_cast<int>(stations.size()) >= kCapMaxStations) return kLastStation;
  s.tp = line.tp;
  return kTakeStation;
}

// The observed T, R and Z records of a station, the event they name, the
// station's azimuth and distance and the picks of its headers.
bool QZ_CapInversion::ReadObservedRecords(QZ_CapStationDraft& st) {
  QZ_CapStation& s = st.station;
  const QZ_CapInput::StationLine& line = in.stations[st.index];
  if (!setup.observed || !setup.observed(st.index, s, st.obs, st.hdr)) return false;
  for (int c = 0; c < 3; ++c) {
    const QZ_SacHeader& h = st.hdr[c];
    if (eventDepth < -10) {
      eventLon = h.evlo;
      eventLat = h.evla;
      eventDepth = h.evdp;
    }
  }
  const float oT = CapDefined(st.hdr[0].o), oZ = CapDefined(st.hdr[2].o);
  for (int c = 0; c < 3; ++c) st.dataStart[c] = CapDefined(st.hdr[c].b) - CapDefined(st.hdr[c].o);
  if (std::fabs(eventLon - st.hdr[0].evlo) > 1e-4 || std::fabs(eventLat - st.hdr[0].evla) > 1e-4) {
    s.azimuth = QZ_Math::GreatCircleAzimuth(eventLon, eventLat, st.hdr[0].stlo, st.hdr[0].stla);
    s.distance =
        QZ_Math::GreatCircleDistance(eventLon, eventLat, st.hdr[0].stlo, st.hdr[0].stla) / 1000.0f;
  } else {
    s.azimuth = st.hdr[0].az;
    s.distance = st.hdr[0].dist;
  }
  // The P time relative to the origin is a - o.
  st.tp = s.tp;
  if (st.tp < 0 && !CapUndefined(st.hdr[2].a)) st.tp = st.hdr[2].a - oZ;
  st.pPick = CapUndefined(st.hdr[2].t1) ? -1.0f : st.hdr[2].t1 - oZ;
  st.sPick = CapUndefined(st.hdr[2].t2) ? -1.0f : st.hdr[2].t2 - oZ;
  const std::string kt3 = SacGetText(st.hdr[0].kt3, 8), kt4 = SacGetText(st.hdr[0].kt4, 8);
  st.lovePick = !CapUndefined(st.hdr[0].t3) && kt3.find("love") != std::string::npos
                    ? st.hdr[0].t3 - oT
                    : -1.0f;
  st.raylPick = !CapUndefined(st.hdr[0].t4) && kt4.find("rayl") != std::string::npos
                    ? st.hdr[0].t4 - oT
                    : -1.0f;
  st.extra = line.surfaceShift;
  if (s.teleseismic && st.extra > 0) st.extra -= oT;
  return true;
}

// The source time functions of the Pnl and surface-wave windows the rupture
// direction gives a station.
bool QZ_CapInversion::MakeDirectivitySources(QZ_CapStationDraft& st) {
  const QZ_CapStation& s = st.station;
  if (directivity) {
    const double psi = s.azimuth * kRad - strike0;
    const double K = ruptureVelocity * (std::cos(dirAngle) * std::cos(psi) -
                                        std::cos(dip0) * std::sin(dirAngle) * std::sin(psi));
    const double fp = 1 - K / dirVp, fs = 1 - K / dirVs;
    if (!(fp > 0) || !(fs > 0) || !(dirDuration > 0)) {
      cap.Fail("failed to make src for pnl or sw\n");
      return false;
    }
    int n1 = 0, n2 = 0;
    double* a = MakeTrapezoidSourceFunction(fp * dirRise, fp * dirDuration, dt, &n1, nullptr);
    double* b = MakeTrapezoidSourceFunction(fs * dirRise, fs * dirDuration, dt, &n2, nullptr);
    st.srcPnl.assign(a, a + n1);
    st.srcSurf.assign(b, b + n2);
    delete[] a;
    delete[] b;
    cap.Logf("station %s %5.1f tauS %.2f Ris %.2f\n", s.name.c_str(), s.azimuth, fs * dirDuration,
             fs * dirRise);
  }
  return true;
}

// The Green's functions of a station: its set by region, the first file
// name found (a ".sacs" set or single SAC files), computed by the FK engine
// when missing and asked for.
bool QZ_CapInversion::ReadGreenFunctions(QZ_CapStationDraft& st) {
  const QZ_CapStation& s = st.station;
  // The station's Green-function set.
  int set = 0;
  if (cap.regionCount > 1) {
    const double mx = (st.hdr[0].stlo + eventLon) / 2, my = (st.hdr[0].stla + eventLat) / 2;
    for (int k = 0; k < cap.regionCount; ++k)
      if (cap.regions[k].size() >= 3 && InsidePolygon(cap.regions[k], mx, my)) {
        set = k;
        break;
      }
  }
  const float hs = sourceDepth + (fullWave || doublet ? 0.0f : in.sets[set].surfaceHeight),
              hr = stationDepth;
  const std::string& gf = cap.greenFolders[set];
  const std::string tries[4] = {gf + QZ_FK::GreenFileName(hs, hr, s.distance, 1, 1) + ".sacs",
                                gf + QZ_FK::GreenFileName(hs, hr, s.distance, 0, 1) + ".sacs",
                                gf + QZ_FK::GreenFileName(hs, hr, s.distance, 1, 0) + "0.sac",
                                gf + QZ_FK::GreenFileName(hs, hr, s.distance, 0, 0) + "0.sac"};
  int chosen = 3;
  for (int t = 0; t < 4; ++t)
    if (FileExists(tries[t])) {
      chosen = t;
      break;
    }
  st.greenPath = tries[chosen];
  const bool isSet = chosen < 2 && FileExists(st.greenPath);
  if (isSet) {
    cap.Logf("Load Green functions \"%s\" for Hs=%.2f, Hr=%.2f, X=%.2f, dt%.2f\n",
             Shown(st.greenPath).c_str(), hs, hr, s.distance, dt);
    QZ_WaveDataSAC_Ex gs;
    if (gs.ReadSacsFile(st.greenPath) <= 0) {
      cap.Fail("failed to load %s\n", Shown(st.greenPath).c_str());
      return false;
    }
    for (int k = 0; k < 10; ++k) {
      const int rec = SetRecordOfLetter(kSlotLetters[k]);
      if (rec >= gs.recordCount || !gs.sacData[rec]) {
        cap.Fail("Can not find %s\n", Shown(st.greenPath).c_str());
        return false;
      }
      st.G.header[k] = gs.sacHeaders[rec];
      st.G.samples[k].assign(gs.sacData[rec], gs.sacData[rec] + std::max(0, st.G.header[k].npts));
    }
  } else {
    // Every double-couple component of the set is there: a computation
    // stopped half way leaves only some of them, and they are made again.
    auto wholeSet = [&] {
      const size_t at = st.greenPath.rfind('0');
      for (const char* c = kSlotLetters; *c; ++c) {
        if (*c < '0' || *c > '9') continue;
        std::string p = st.greenPath;
        p[at] = *c;
        if (!FileExists(p)) return false;
      }
      return true;
    };
    if ((FileExists(st.greenPath) && wholeSet()) || !computeMissingGreen) {
      cap.Logf("Load Green functions \"%s\" for Hs=%.2f, Hr=%.2f, X=%.2f, dt%.2f\n",
               Shown(st.greenPath).c_str(), hs, hr, s.distance, dt);
    } else {
      float x = static_cast<float>(CapRoundF(s.distance));
      cap.Logf("Calculate Green function for Hs=%.2f, Hr=%.2f, X=%.2f, dt%.2f\n", hs, hr, x, dt);
      std::fflush(cap.logFile);
      QZ_FK fk;
      fk.job = cap.job;
      if (cap.job) cap.job->SetText(platform::StrFormat("Green functions for X=%.2f km", x));
      // At the depth the names are looked up at (with the set's surface
      // height): the files it writes are the ones read next.
      if (fk.Run(fkInput[set], hs, hr, &x, 1, cap.logFile) == 0) {
        cap.EndIfStopped();
        // The engine's reason (an FK input missing beside the model, for
        // one) tells the user what to give.
        cap.Fail("Green function computation failed for X=%.2f: %s\n", x,
                 fk.lastError.empty() ? "the FK engine gave no reason" : fk.lastError.c_str());
        return false;
      }
    }
    const size_t mark = st.greenPath.rfind('0');
    for (int k = 0; k < 10; ++k) {
      std::string p = st.greenPath;
      p[mark] = kSlotLetters[k];
      QZ_SacHeader h{};
      double* d = SacReadFileAsDouble(p.c_str(), &h);
      if (!d) {
        if (kSlotLetters[k] >= '0' && kSlotLetters[k] <= '9') {
          cap.Fail("Can not find %s\n", Shown(p).c_str());
          return false;
        }
        Warn("Warning: non-DC components are ignored\n");
        st.G.header[k] = st.G.header[0];
        st.G.samples[k].assign(std::max(0, st.G.header[0].npts), 0.0);
        continue;
      }
      st.G.header[k] = h;
      st.G.samples[k].assign(d, d + std::max(0, h.npts));
      std::free(d);
    }
  }
  return true;
}

// The Green's functions convolved with the source time function (and a
// teleseismic station's pulses), their take-off angles where the FK engine
// put them.
bool QZ_CapInversion::ConvolveGreenFunctions(QZ_CapStationDraft& st) {
  const QZ_CapStation& s = st.station;
  for (int k = 0; k < 10; ++k) {
    if (!(std::fabs(st.G.header[k].delta - dt) <= 1e-4 * dt)) {
      cap.Fail("Unmatched sampling rate in %s\n", Shown(st.greenPath).c_str());
      return false;
    }
    std::vector<double>& g = st.G.samples[k];
    if (!src.empty())
      ConvolveInPlace(src.data(), static_cast<int>(src.size()), g.data(),
                      static_cast<int>(g.size()));
    if (s.teleseismic) {
      const std::vector<double>& pulse = k >= 6 ? st.pulseP : st.pulseS;
      if (!pulse.empty())
        ConvolveInPlace(pulse.data(), static_cast<int>(pulse.size()), g.data(),
                        static_cast<int>(g.size()));
    }
    QZ_SacHeader& h = st.G.header[k];
    if (h.xminimum < -1000) {
      h.xminimum = h.user1;
      h.xmaximum = h.user2;
    }
  }
  return true;
}

// The station's take-off angles and first motions, and its shift from the
// P time.
void QZ_CapInversion::TakeOffAngles(QZ_CapStationDraft& st) {
  QZ_CapStation& s = st.station;
  QZ_SacHeader& gT = st.G.header[1];
  QZ_SacHeader& gZ = st.G.header[9];
  if (!s.teleseismic) {
    gT.t2 = gZ.t2;
    gT.xmaximum = gZ.xmaximum;
  }
  s.pTakeoff = gZ.xminimum;
  s.sTakeoff = gZ.xmaximum;
  if (st.npolS > 0) {
    if (s.pTakeoff < 0 || gT.xmaximum < 0) {
      Warn(platform::StrFormat("No P/S take-off angle in Greens' function %s\n",
                               Shown(st.greenPath).c_str()));
    } else {
      for (int k = 0; k < st.npolS; ++k) {
        QZ_CapPolarity p;
        p.azimuth = s.azimuth;
        p.takeoff = std::abs(s.polarity[k]) == 1 ? s.pTakeoff : gT.xmaximum;
        p.code = s.polarity[k];
        polarities.push_back(p);
      }
    }
  }
  s.stationShift = static_cast<float>(sourceOffset + (st.tp > 0 ? st.tp - gZ.t1 : 0.0));
  if (s.teleseismic && st.extra > st.tp) st.extra -= gT.t2 + s.stationShift;
}

// Where the Pnl and surface-wave windows of a station start and how long
// they are (one window of T, R and Z on a full-wave run).
void QZ_CapInversion::PlaceWindows(QZ_CapStationDraft& st) {
  QZ_CapStation& s = st.station;
  const QZ_SacHeader& gT = st.G.header[1];
  const QZ_SacHeader& gZ = st.G.header[9];
  double t1, t2;
  if (st.pPick < 0 || st.sPick < 0) {
    t1 = !s.teleseismic && in.vP > 0 ? std::sqrt(s.distance * s.distance + 25.0) / in.vP : gZ.t1;
    t1 = t1 - 0.2 * nPnlMax * dt + s.stationShift;
    t2 = gT.t2 + 0.2 * nPnlMax * dt + s.stationShift;
  } else {
    t1 = std::max<double>(CapDefined(gT.o), st.pPick - 5.0);
    t2 = st.sPick;
  }
  if (gZ.t2 - gZ.t1 < 10) t2 += 10;
  double tL, tR;
  if (st.lovePick < 0 || st.raylPick < 0) {
    if (!s.teleseismic && in.vLove > 0 && in.vRayleigh > 0) {
      const double r = std::sqrt(s.distance * s.distance + 25.0);
      tL = r / in.vLove - 0.3 * nSurfMax * dt;
      tR = r / in.vRayleigh + 0.7 * nSurfMax * dt;
    } else {
      tL = gT.t2 - 0.3 * nSurfMax * dt;
      tR = tL + nSurfMax * dt;
    }
    tL += s.stationShift + st.extra;
    tR += s.stationShift + st.extra;
  } else {
    tL = st.lovePick;
    tR = st.raylPick;
  }
  const int nPnl = std::clamp(CapRoundF((t2 - t1) / dt), 0, nPnlMax);
  const int nSurf = std::clamp(CapRoundF((tR - tL) / dt), 0, nSurfMax);
  const double starts[5] = {tL, tR - nSurf * dt, tR - nSurf * dt, t1, t1};
  const int lengths[5] = {nSurf, nSurf, nSurf, nPnl, nPnl};
  std::copy(starts, starts + 5, st.starts);
  std::copy(lengths, lengths + 5, st.lengths);
  s.extraShift[0] = s.extraShift[1] = s.extraShift[2] = st.extra;
  if (fullWave) {
    // One window for T, R and Z: from before P to the P time plus five S-P times.
    const double gt1 = gZ.t1, gt2 = gZ.t2;
    double w0;
    if (gt1 >= 0)
      w0 = std::max<double>(gt1 - 5.0, CapDefined(gZ.o));
    else
      w0 = in.vP > 0 ? std::sqrt(s.distance * s.distance + 25.0) / in.vP : gt1;
    w0 = w0 - 0.2 * nFull * dt + s.stationShift;
    const int n = std::clamp(FloorToInt((gt1 + 5 * (gt2 - gt1) - w0) / dt), 0, nFull);
    for (int k = 0; k < 5; ++k) st.starts[k] = w0, st.lengths[k] = n, s.extraShift[k] = 0;
    st.power[0] = st.power[1] = st.power[2] = in.powerBody;
  }
}

namespace {
// The observed component (T, R, Z) a window of component k is cut from.
int CapDataComponent(int k, bool teleseismic) {
  if (teleseismic && k == 2) return 1;
  if (teleseismic && k == 3) return 2;
  return k == 0 ? 0 : (k == 1 || k == 3) ? 1 : 2;
}
}  // namespace

bool QZ_CapInversion::WindowsMeetRecords(const QZ_CapStationDraft& st) const {
  for (int k = 0; k < 5; ++k) {
    if (st.on[k] <= 0) continue;
    const int npts = waveSet ? st.lengths[k] : std::max(maxShift[k], st.lengths[k]);
    if (npts <= 0) continue;
    const int c = CapDataComponent(k, st.station.teleseismic);
    const double first = (st.starts[k] - st.dataStart[c]) / dt;
    const double held = static_cast<double>(st.obs[c].size());
    // Not finite, or every sample of the window before or after the record.
    if (!(first < held && first + npts > 0)) return false;
  }
  return true;
}

// One component of a station: the observed window and the Green windows
// cut, tapered, filtered and weighted, their correlations over the shifts
// and the products the search needs.
bool QZ_CapInversion::CutComponent(QZ_CapStationDraft& st, int k) {
  QZ_CapStation& s = st.station;
  QZ_CapComponent& q = s.components[k];
  q.on = st.on[k];
  const int dataComp = CapDataComponent(k, s.teleseismic);
  int first = kFirstSlot[k];
  if (s.teleseismic && k == 2) first = 2;
  if (s.teleseismic && k == 3) first = 6;
  const int ng = kGreenCount[k];
  // On a loaded set the window is not raised to the shift limit.
  q.npts = waveSet ? st.lengths[k] : std::max(maxShift[k], st.lengths[k]);
  q.start = st.starts[k];
  if (q.on > 0) totalSamples += q.npts;
  const double amp = std::pow(s.distance / 100.0, st.power[k]) * weight[k];
  const bool pnl = k >= 3 || fullWave;
  const double* num = pnl ? pnlNum : surNum;
  const double* den = pnl ? pnlDen : surDen;
  const int sections = pnl ? pnlSections : surSections;
  auto treat = [&](std::vector<double>& w, bool isGreen) {
    const int n = static_cast<int>(w.size());
    // Full wave: the Green windows are tapered after filtering.
    if (!(fullWave && isGreen)) {
      if (pnl)
        QZ_Math::CosineTaper(w.data(), n, 2, 0.5f);
      else
        QZ_Math::CosineTaper(w.data(), n, 3, 0.3f);
    }
    if (isGreen && directivity) {
      const std::vector<double>& ds = pnl ? st.srcPnl : st.srcSurf;
      ConvolveInPlace(ds.data(), static_cast<int>(ds.size()), w.data(), n);
    }
    if (sections > 0 && (isGreen || st.anyOn)) ApplyIirFilter(w.data(), n, 0, num, den, sections);
    if (in.velocityCode == 2) QZ_Math::CumulativeSum(w.data(), n, dt);
    if (fullWave && isGreen) QZ_Math::CosineTaper(w.data(), n, 2, 0.5f);
    for (double& x : w) x *= amp;
  };
  const int first0 = CapRoundF((q.start - st.dataStart[dataComp]) / dt);
  double* dw = QZ_Math::CopyWindow(st.obs[dataComp].data(),
                                   static_cast<int>(st.obs[dataComp].size()), first0, q.npts);
  if (!dw && q.npts > 0) {
    cap.Fail("fail to window the data\n");
    return false;
  }
  q.data.assign(dw, dw + q.npts);
  std::free(dw);
  treat(q.data, false);
  float e = 0;
  for (double x : q.data) e += static_cast<float>(x * x);
  q.dataEnergy = e;
  totalEnergy += q.on * q.dataEnergy;
  for (int j = 0; j < ng; ++j) {
    const std::vector<double>& gs = st.G.samples[first + j];
    const double gb = CapDefined(st.G.header[first + j].b);
    const int g0 = CapRoundF((q.start - s.stationShift - s.extraShift[k] - gb) / dt);
    double* gw = QZ_Math::CopyWindow(gs.data(), static_cast<int>(gs.size()), g0, q.npts);
    if (!gw && q.npts > 0) {
      cap.Fail("fail to window the Greens functions\n");
      return false;
    }
    q.green[j].assign(gw, gw + q.npts);
    std::free(gw);
    treat(q.green[j], true);
    Correlate(q.data, q.green[j], maxShift[k], q.correlation[j]);
    if (doublet) {
      // The second event's window: the same Green function delaySamples later.
      double* g2 = QZ_Math::CopyWindow(gs.data(), static_cast<int>(gs.size()),
                                       g0 - cap.delaySamples, q.npts);
      if (!g2 && q.npts > 0) {
        cap.Fail("fail to window the Greens functions\n");
        return false;
      }
      q.green2[j].assign(g2, g2 + q.npts);
      std::free(g2);
      treat(q.green2[j], true);
      Correlate(q.data, q.green2[j], maxShift[k], q.correlation2[j]);
    }
  }
  for (int j = ng; j < 4; ++j) q.correlation2[j].assign(maxShift[k] + 1, 0.0);
  for (int j = ng; j < 4; ++j) q.correlation[j].assign(maxShift[k] + 1, 0.0);
  int idx = 0;
  for (int j = 0; j < 4; ++j)
    for (int l = j; l >= 0; --l, ++idx) {
      if (j >= ng) {
        q.greenProducts[idx] = 0;
        continue;
      }
      float sum = 0;
      for (int i = 0; i < q.npts; ++i) sum += static_cast<float>(q.green[j][i] * q.green[l][i]);
      q.greenProducts[idx] = (l == j ? 1.0 : 2.0) * sum;
    }
  if (doublet) {
    int i2 = 0;
    for (int j = 0; j < 4; ++j)
      for (int l = j; l >= 0; --l, ++i2) {
        double sum = 0;
        if (j < ng)
          for (int i = 0; i < q.npts; ++i) sum += q.green2[j][i] * q.green2[l][i];
        q.greenProducts2[i2] = (l == j ? 1.0 : 2.0) * sum;
      }
    for (int j = 0; j < 4; ++j)
      for (int l = 0; l < 4; ++l) {
        double sum = 0;
        if (j < ng && l < ng)
          for (int i = 0; i < q.npts; ++i) sum += q.green[j][i] * q.green2[l][i];
        q.crossProducts[4 * j + l] = sum;
      }
  }
  return true;
}

// The stations and first motions as the search takes them.
void QZ_CapInversion::StartSearch() {
  ns = static_cast<int>(stations.size());
  npol = static_cast<int>(polarities.size());
  pol = polarities.empty() ? nullptr : polarities.data();
  sol = std::make_unique<QZ_CapSolution>();
}

// The principal curvatures of the misfit at its minimum and the error
// ellipsoid's axes they give.
void QZ_CapInversion::ErrorEllipsoid(double sigma2, double err[3]) {
  double c[6];
  std::copy(sol->curvature, sol->curvature + 6, c);
  QZ_Math::PrincipalValues3(c);
  for (int i = 0; i < 3; ++i) err[i] = c[i] > 0 ? std::sqrt(2 * sigma2 / c[i]) : 0.0;
  std::copy(c, c + 6, sol->curvature);
}

// The bootstrap: searches over random halves of the components, one line
// of the table a search; the warnings, -1 after a failure.
int QZ_CapInversion::RunBootstrap() {
  cap.boot_ = std::make_unique<platform::AtomicFile>();
  cap.bootFile =
      cap.boot_->Open(At(platform::StrFormat("CAP_Boot_out_%s%04d.ps0", id.c_str(), d100)), "w");
  if (!cap.bootFile) {
    cap.Fail("fail to create the bootstrap table\n");
    return Fatal();
  }
  std::fprintf(cap.bootFile, "PSDATA02\n!Event: %.19s, Model: %s, Depth:%.2f\nSAMPLES %d\n",
               stations[0].name.c_str(), cap.modelId.c_str(), sourceDepth, cap.bootstrapCount);
  std::fprintf(cap.bootFile,
               "#  Strike Dip Rake Mw rms rof Err_1 Err_2 Err_3 ISO ISO_e CLVD CLVD_e VarReduct\n"
               "1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0\n"
               "PLOT_TYPE: 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
               "PLOT_XY:   1 2 2 2 0 0 0 0 0 0 0 0 0 0 0 0\n");
  static int seed = -1;
  for (int b = 0; b < cap.bootstrapCount; ++b) {
    long long samples = 0;
    double energy = 0;
    for (auto& s : stations)
      for (int k = 0; k < nc; ++k) {
        QZ_CapComponent& q = s.components[k];
        q.on = QZ_Math::SubtractiveRandom(&seed) < 0.5f ? 0 : 1;
        samples += q.on * q.npts;
        energy += q.on * q.dataEnergy;
      }
    cap.GridSearch(*sol, 3, ns, stations.data(), npol, pol, in.fmThreshold, maxShift, in.tie,
                   ranges, grid, 0, nc);
    const int N = std::max(1, TruncToInt(samples * in.dofPerSample));
    const double sigma2 = sol->misfit / N;
    double err[3];
    ErrorEllipsoid(sigma2, err);
    if (sol->dip > 90) sol->dip = 90;
    const double vr = energy > 0 ? (1 - sol->misfit / energy) * 100 : 0.0;
    std::fprintf(cap.bootFile,
                 "%d %.1f %.1f %.1f %4.2f %.6e %d %.4f %.4f %.4f %.2f %.2f %.2f %.2f %.2f\n", b,
                 sol->strike, sol->dip, sol->rake, ranges[0].value, sol->misfit, N, err[0], err[1],
                 err[2], ranges[1].value, std::sqrt(ranges[1].variance * sigma2), ranges[2].value,
                 std::sqrt(ranges[2].variance * sigma2), vr);
  }
  if (!cap.boot_->Commit()) {
    cap.boot_.reset();
    cap.bootFile = nullptr;
    cap.Fail("fail to write the bootstrap table\n");
    return Fatal();
  }
  cap.boot_.reset();
  cap.bootFile = nullptr;
  cap.CloseLogs();
  return warnings;
}

// One grid search and the degrees of freedom of its misfit.
void QZ_CapInversion::SearchOnce() {
  cap.GridSearch(*sol, 3, ns, stations.data(), npol, pol, in.fmThreshold, maxShift, in.tie, ranges,
                 grid, 0, nc);
  long long samples = 0;
  for (auto& s : stations)
    for (auto& q : s.components)
      if (q.on > 0) samples += q.npts;
  totalSamples = samples;
  N = std::max(1, TruncToInt(totalSamples * in.dofPerSample));
  sigma2 = sol->misfit / N;
}

// The search, repeated without the components it fits worst while the
// input file's repeats last.
void QZ_CapInversion::SearchWithRepeats() {
  int repeat = in.repeat;
  SearchOnce();
  while (repeat > 0) {
    if (cap.DisableWeakComponents(ns, stations.data(), *sol, cap.params.cutoff, nc) == 0) break;
    --repeat;
    SearchOnce();
  }
}

// The data energy of the components left on and the warning of a minimum
// at the grid's boundary; false when the search found no minimum at all.
bool QZ_CapInversion::FoundMinimum() {
  totalEnergy = 0;
  for (auto& s : stations)
    for (auto& q : s.components) totalEnergy += q.on * q.dataEnergy;
  const bool noMinimum = !(sol->misfit < DBL_MAX) || sol->misfit < 0;
  if (sol->boundaryFlag) {
    Warn(platform::StrFormat("Warning: flag=%d => the minimum %5.1f/%4.1f/%5.1f is at boundary\n",
                             sol->boundaryFlag, sol->strike, sol->dip, sol->rake));
    if (noMinimum) return false;
  }
  return true;
}

// The error ellipsoid, the variance reduction and AIC of the solution; a
// run on a loaded set keeps them as its last run.
void QZ_CapInversion::Summarise() {
  ErrorEllipsoid(sigma2, err);
  if (sol->dip > 90) {
    Warn(platform::StrFormat("Warning: dip corrected by %f\n", sol->dip - 90));
    sol->dip = 90;
  }
  sol->varianceReduction = totalEnergy > 0 ? (1 - sol->misfit / totalEnergy) * 100 : 0.0;
  aic = totalSamples * std::log10(std::max(sol->misfit, 1e-300)) + 2.0 * freeParams;
  mw = ranges[0].value, iso = ranges[1].value, clvd = ranges[2].value;
  if (waveSet) {
    cap.lastRun.valid = true;
    cap.lastRun.depth = sourceDepth;
    cap.lastRun.strike = sol->strike, cap.lastRun.dip = sol->dip, cap.lastRun.rake = sol->rake;
    cap.lastRun.mw = static_cast<float>(mw), cap.lastRun.iso = static_cast<float>(iso);
    cap.lastRun.clvd = static_cast<float>(clvd);
    cap.lastRun.misfit = sol->misfit;
    cap.lastRun.varianceReduction = sol->varianceReduction;
    cap.lastRun.stations = ns;
  }
}

int QZ_CAP::Invert(QZ_CapInput& in, const QZ_CapRunSetup& setup, QZ_CapSolution* result) {
  QZ_CapInversion run(*this, in, setup);
  run.TakeDirectivity();
  run.TakeParameters();
  if (!run.MakeSourceTimeFunction() || !run.DesignFiltersAndWindows() || !run.LayOutSearch())
    return run.Fatal();
  run.NameGreenFolders();
  if (!run.PrepareStations()) return run.Fatal();
  run.StartSearch();
  if (bootstrapCount >= 1) return run.RunBootstrap();
  run.SearchWithRepeats();
  if (!run.FoundMinimum()) {
    CloseLogs();
    return run.warnings;
  }
  if (!run.WriteMisfitVolume()) return run.Fatal();
  run.Summarise();
  if (result) {
    *result = *run.sol;
    CloseLogs();
    return run.warnings;
  }
  run.BuildMomentTensors();
  if (!(run.doublet ? run.WriteDoubletResult() : run.WriteResult()) || !run.WriteWindows())
    return run.Fatal();
  CloseLogs();
  return run.warnings;
}
