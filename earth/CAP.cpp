// Cut-and-paste moment-tensor inversion: the input file, the preparation of
// the windows of every station, the grid search and the result files.
#include "earth/CAP.h"

#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>

#include "core/GreatCircle.h"
#include "core/Lm3Header.h"
#include "core/DateTime.h"
#include "core/Interpolation.h"
#include "core/LinearAlgebra.h"
#include "core/MathUtil.h"
#include "core/TextReader.h"
#include "core/Transform3D.h"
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
const char* const kCompNames[5] = {"SH", "SVr", "SVz", "Pnlr", "Pnlz"};
constexpr int kFirstSlot[5] = {0, 2, 6, 2, 6};
constexpr int kGreenCount[5] = {2, 4, 4, 4, 4};
constexpr int kLineSize = 2048;

int RoundF(double x) { return static_cast<int>(std::floor(x + 0.5)); }

// Record of a component letter in a ".sacs" Green set: '0'..'8' their digit,
// 'a', 'b', 'c' records 9, 10, 11 (the order the FK engine and "Compile.."
// write).
int SetRecordOfLetter(char c) {
  if (c >= '0' && c <= '8') return c - '0';
  if (c >= 'a' && c <= 'c') return 9 + (c - 'a');
  return -1;
}

bool Undefined(float v) { return std::fabs(v - SAC_UNDEF_F) < 0.5f; }
float Defined(float v) { return Undefined(v) ? 0.0f : v; }

bool DataLine(platform::File* f, char* buf) { return ReadDataLine(buf, f, kLineSize); }

int ScanFloats(const char* s, float* v, int n) {
  int got = 0;
  const char* p = s;
  while (got < n) {
    char* end = nullptr;
    const float x = platform::StrToFloat(p, &end);
    if (end == p) break;
    if (!std::isfinite(x)) break;
    v[got++] = x;
    p = end;
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
  }
  return got;
}

bool OneFloat(platform::File* f, char* buf, float& v) {
  return DataLine(f, buf) && ScanFloats(buf, &v, 1) == 1;
}
bool OneInt(platform::File* f, char* buf, int& v) {
  float x = 0;
  if (!OneFloat(f, buf, x) || std::fabs(x) > 1e8f) return false;
  v = static_cast<int>(x);
  return true;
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

}  // namespace

std::string CapFileToken(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ||
          c == '+'))
      c = '_';
  if (!s.empty() && s[0] == '.') s[0] = '_';
  if (s.size() > 64) s.resize(64);
  return s;
}

std::string CapStationTail(const std::string& name) {
  return name.size() > 19 ? name.substr(19) : std::string();
}

// ---------------------------------------------------------------------------
// The input file.

int ReadCapInput(platform::File* f, QZ_CapInput& in, std::string* error) {
  platform::CNumericScope c;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return -1;
  };
  if (!f) return fail("no input");
  std::string line;
  bool found = false;
  while (f->ReadString(line)) {
    if (line.find("grn=") != std::string::npos) {
      found = true;
      break;
    }
    const size_t eq = line.find("EQ:");
    if (eq != std::string::npos) {
      float v[3];
      if (ScanFloats(line.c_str() + eq + 3, v, 3) == 3) {
        in.eventLat = v[0];
        in.eventLon = v[1];
        in.eventDepth = v[2];
        in.hasEvent = true;
      }
    }
  }
  if (!found) return 0;
  std::vector<char> storage(kLineSize);
  char* buf = storage.data();
  std::snprintf(buf, kLineSize, "%s", line.c_str());
  // Green-function sets with their regions, up to the "_sac" line.
  for (;;) {
    if (in.sets.size() >= 5) return fail("more than 5 Green-function sets");
    QZ_CapInput::GreenSet set;
    set.folder = GetKeyQuoted(buf, "=", "");
    if (set.folder.size() > 255) return fail("Green-function folder longer than 255 characters");
    if (const char* h = std::strstr(set.folder.c_str(), "SurfaceH")) {
      h += 8;
      while (*h == '=' || *h == '_' || *h == ' ') ++h;
      float v = 0;
      if (ScanFloats(h, &v, 1) == 1) set.surfaceHeight = v * 0.001f;
    }
    bool sacLine = false;
    for (;;) {
      if (!DataLine(f, buf)) return fail("the input ends before the \"_sac\" line");
      float v[2];
      if (ScanFloats(buf, v, 2) == 2) {
        if (set.region.size() >= 100000) return fail("too many polygon points");
        set.region.push_back({v[0], v[1]});
        continue;
      }
      sacLine = std::strstr(buf, "_sac") != nullptr;
      break;
    }
    in.sets.push_back(std::move(set));
    if (sacLine) break;
    if (!std::strstr(buf, "grn")) return fail(std::string("unexpected line: ") + buf);
  }
  in.sacFolder = GetKeyQuoted(buf, "=", "");
  if (in.sacFolder.size() > 255) return fail("SAC folder longer than 255 characters");
  if (!DataLine(f, buf)) return fail("no model identifier");
  in.modelId = GetKeyQuoted(buf, "=", "");
  if (in.modelId.size() > 63) in.modelId.resize(63);
  if (!OneFloat(f, buf, in.sourceDepth) || !OneFloat(f, buf, in.stationDepth))
    return fail("no source or station depth");
  if (!OneInt(f, buf, in.directivity)) return fail("no directivity flag");
  if (in.directivity == 1) {
    float v[5];
    if (!DataLine(f, buf) || ScanFloats(buf, v, 5) != 5) return fail("unreadable directivity line");
    in.hasDirectivityLine = true;
    in.dirVp = v[0];
    in.dirVs = v[1];
    in.dirRise = v[2];
    in.dirDuration = v[3];
    in.dirDirection = v[4];
  }
  float* six[6] = {&in.pnlWindow,    &in.surfaceWindow, &in.pnlShift,
                   &in.surfaceShift, &in.fmThreshold,   &in.tie};
  for (float* p : six)
    if (!OneFloat(f, buf, *p)) return fail("unreadable window, shift or threshold line");
  if (!OneInt(f, buf, in.repeat)) return fail("no repeat count");
  // Without repeats the next raw line, the weights the writer comments out
  // with "! ", is discarded.
  if (in.repeat >= 1 ? !DataLine(f, buf) : !f->ReadString(line)) return fail("no cut-off line");
  if (in.repeat >= 1) {
    float v[5];
    const int n = ScanFloats(buf, v, 5);
    for (int i = 0; i < n; ++i) in.cutoff[4 - i] = v[i];
  }
  if (!OneInt(f, buf, in.bootstrap)) return fail("no bootstrap count");
  if (in.bootstrap > 100000) return fail("bootstrap count above 100000");
  float* nine[9] = {&in.vpVs,      &in.mu,           &in.vP,        &in.vLove,       &in.vRayleigh,
                    &in.powerBody, &in.powerSurface, &in.weightPnl, &in.dofPerSample};
  for (float* p : nine)
    if (!OneFloat(f, buf, *p)) return fail("unreadable velocity, power or weight line");
  if (!OneInt(f, buf, in.velocityCode) || !OneInt(f, buf, in.otherMinima))
    return fail("no velocity code or other-minima factor");
  if (!DataLine(f, buf)) return fail("no source time function line");
  if (const char* t = std::strstr(buf, "TAP=")) {
    float v[3];
    if (ScanFloats(t + 4, v, 3) != 3) return fail("unreadable TAP= line");
    in.dt = v[0];
    in.srcDuration = v[1];
    in.srcRise = v[2];
    if (!(in.dt > 1e-5f) || in.dt > 100) return fail("sampling interval out of range");
    if (!(in.srcDuration > 0.001f)) {
      int m = 0;
      if (!OneInt(f, buf, m) || m < 1 || m > 100000) return fail("unreadable source sample count");
      double sum = 0;
      for (int i = 0; i < m; ++i) {
        float v2[2];
        if (!DataLine(f, buf) || ScanFloats(buf, v2, 2) != 2)
          return fail("unreadable source sample");
        in.sourceSamples.push_back(v2[1]);
        sum += v2[1];
      }
      if (!(std::fabs(sum) > 0)) return fail("source samples sum to zero");
      for (double& s : in.sourceSamples) s /= sum;
    }
  } else {
    in.sourceFromSac = true;
    std::string word;
    const char* p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    while (*p && *p != ' ' && *p != '\t') word.push_back(*p++);
    if (word.rfind("SAC=", 0) == 0) word = word.substr(4);
    in.sourceSacPath = word;
  }
  if (!DataLine(f, buf) || ScanFloats(buf, in.corners, 4) < 2)
    return fail("unreadable corner frequencies");
  const char* keys[6] = {"m0=", "iso=", "clvd=", "strike=", "dip=", "rake="};
  for (int k = 0; k < 6; ++k) {
    if (!DataLine(f, buf)) return fail(std::string("no ") + keys[k] + " line");
    const char* eq = std::strchr(buf, '=');
    if (!eq || ScanFloats(eq + 1, in.range[k], 3) != 3)
      return fail(std::string("unreadable ") + keys[k] + " line");
    if (k >= 3) {
      const float lo = in.range[k][0], hi = in.range[k][1], st = in.range[k][2];
      if (!(st > 0) || hi < lo || (hi - lo) / st > 3600)
        return fail(std::string("unusable grid on the ") + keys[k] + " line");
    } else if (in.range[k][1] < in.range[k][0]) {
      return fail(std::string("minimum above maximum on the ") + keys[k] + " line");
    }
  }
  long long cells = 1;
  for (int k = 3; k < 6; ++k)
    cells *= RoundF((in.range[k][1] - in.range[k][0]) / in.range[k][2]) + 1;
  if (cells > 20000000) return fail("strike/dip/rake grid larger than 20 million points");
  if (!DataLine(f, buf)) return fail("no station count");
  if (std::strstr(buf, "ption") && !DataLine(f, buf)) return fail("no station count");
  float counts[2] = {0, 0};
  if (ScanFloats(buf, counts, 2) < 1 || counts[0] < 0 || counts[1] < 0 || counts[0] > 1e6f ||
      counts[1] > 1e6f)
    return fail("unreadable station counts");
  in.waveformStations = static_cast<int>(counts[0]);
  in.firstMotionStations = static_cast<int>(counts[1]);
  in.listedStations = in.waveformStations + in.firstMotionStations;
  const int n = std::min(in.listedStations, kCapMaxStations);
  for (int i = 0; i < n; ++i) {
    if (!DataLine(f, buf)) return fail("the input ends inside the station list");
    QZ_CapInput::StationLine s;
    const char* comma = std::strchr(buf, ',');
    if (!comma) return fail(std::string("station line without ',': ") + buf);
    s.name.assign(static_cast<const char*>(buf), comma);
    while (!s.name.empty() && (s.name[0] == ' ' || s.name[0] == '\t')) s.name.erase(0, 1);
    while (!s.name.empty() && (s.name.back() == ' ' || s.name.back() == '\t')) s.name.pop_back();
    if (s.name.size() > 99) s.name.resize(99);
    float v[11];
    const int got = ScanFloats(comma + 1, v, 11);
    if (got < 9) return fail("unreadable station line: " + s.name);
    s.unused = v[0];
    for (int k = 0; k < 3; ++k) s.polarity[k] = static_cast<int>(std::clamp(v[1 + k], -9.f, 9.f));
    for (int k = 0; k < 5; ++k)
      s.flags[k] = static_cast<int>(std::clamp(v[4 + k], -1000.f, 1000.f));
    if (got > 9) s.tp = v[9];
    if (got > 10) s.surfaceShift = v[10];
    in.stations.push_back(std::move(s));
  }
  return 1;
}

// ---------------------------------------------------------------------------

QZ_CAP::QZ_CAP() : source(std::make_unique<QZ_SourcePar>()) { SetDefaults(5.0f, -1); }

QZ_CAP::~QZ_CAP() { CloseLogs(); }

void QZ_CAP::CloseLogs() {
  if (log_) {
    log_->Commit();
    log_.reset();
  }
  if (boot_) {
    boot_->Commit();
    boot_.reset();
  }
  logFile = nullptr;
  bootFile = nullptr;
}

void QZ_CAP::SetDefaults(float mw, float distance) {
  QZ_CapParams& p = params;
  p = QZ_CapParams{};
  p.mw = mw;
  const double m = mw;
  if (m > 3.9) {
    p.pnlWindow = 35, p.surfaceWindow = 70, p.pnlShift = 4, p.surfaceShift = 8, p.dt = 0.16f;
    p.pnlCorners[0] = 0.05f, p.pnlCorners[1] = 0.15f, p.surfaceCorners[0] = 0.02f,
    p.surfaceCorners[1] = 0.1f;
  } else if (m > 2.9) {
    p.pnlWindow = 15, p.surfaceWindow = 30, p.pnlShift = 2, p.surfaceShift = 4, p.dt = 0.08f;
    p.pnlCorners[0] = 0.1f, p.pnlCorners[1] = 0.5f, p.surfaceCorners[0] = 0.1f,
    p.surfaceCorners[1] = 0.5f;
  } else {
    p.pnlWindow = 10, p.surfaceWindow = 20, p.pnlShift = 1, p.surfaceShift = 2, p.dt = 0.04f;
    p.pnlCorners[0] = 0.5f, p.pnlCorners[1] = 2.0f, p.surfaceCorners[0] = 0.5f,
    p.surfaceCorners[1] = 2.0f;
  }
  if (distance > 100)
    p.pnlWindow = 35, p.surfaceWindow = 70, p.pnlShift = 4, p.surfaceShift = 8;
  else if (distance > 20)
    p.pnlWindow = 15, p.surfaceWindow = 30, p.pnlShift = 2, p.surfaceShift = 4;
  else if (distance > 1)
    p.pnlWindow = 10, p.surfaceWindow = 20, p.pnlShift = 1, p.surfaceShift = 2;
  p.mwGrid[0] = mw - 0.5f, p.mwGrid[1] = mw + 0.5f, p.mwGrid[2] = 0.01f;
  p.duration = static_cast<float>(std::pow(10.0, (mw - 5.0) / 2));
  p.riseTime = p.duration / 4;
  if (p.dt > 0) {
    p.duration = static_cast<float>(std::ceil(p.duration / p.dt) * p.dt);
    p.riseTime = static_cast<float>(std::ceil(p.riseTime / p.dt) * p.dt);
  }
}

void QZ_CAP::Logf(const char* fmt, ...) {
  if (!logFile) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(logFile, fmt, ap);
  va_end(ap);
}

void QZ_CAP::Fail(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = platform::StrFormatV(fmt, ap);
  va_end(ap);
  if (logFile) std::fputs(s.c_str(), logFile);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  lastError = s;
}

int QZ_CAP::CheckFirstMotions(const double M[3][3], const QZ_CapPolarity* pol, int count,
                              double threshold) const {
  for (int i = 0; i < count; ++i) {
    const int code = pol[i].code;
    if (code == 0) continue;
    const double a =
        QZ_SourcePar::RadiationAmplitude(M, pol[i].takeoff, pol[i].azimuth, std::abs(code));
    if (std::fabs(a) >= threshold && a * (code > 0 ? 1 : -1) < 0) return -1;
  }
  return 0;
}

int QZ_CAP::DisableWeakComponents(int ns, QZ_CapStation* st, const QZ_CapSolution& sol,
                                  const float* cutoff, int nc) const {
  int count = 0;
  for (int i = 0; i < ns; ++i)
    for (int k = 0; k < nc; ++k)
      if (sol.correlationPercent[i][k] < cutoff[k]) {
        st[i].components[k].on = 0;
        ++count;
      }
  return count;
}

// ---------------------------------------------------------------------------
// The search.

namespace {

struct PointResult {
  double error[5], scale[5];
  int percent[5], shift[5];
};

// Degrees to radians, as the moment-tensor coefficients take them.
constexpr double kCapRad = 3.14159265358979323846 / 180.0;

// Lags of a window searched in the fast form of StationMisfit.
constexpr int kCapLagBuffer = 512;

// Misfit of one mechanism at one station (coefficients already scaled by M0).
// Built twice, for AVX2 (four lags a vector; no fused multiply-adds, so the
// same values) and for any processor, the loader picking one.
__attribute__((target_clones("avx2", "default"))) double StationMisfit(const QZ_CapStation& s,
                                                                       const double a[6],
                                                                       const int* maxShift,
                                                                       float tie, int nc,
                                                                       PointResult& r) {
  const QZ_CapComponent* c = s.components;
  const double onSH = c[0].on > 0, onR = c[1].on > 0, onZ = c[2].on > 0;
  const double onPr = nc > 3 && c[3].on > 0, onPz = nc > 4 && c[4].on > 0;
  auto sum = [&](int k, int l) {
    const QZ_CapComponent& q = c[k];
    if (k == 0) return a[4] * q.correlation[0][l] + a[5] * q.correlation[1][l];
    return a[0] * q.correlation[0][l] + a[1] * q.correlation[1][l] + a[2] * q.correlation[2][l] +
           a[3] * q.correlation[3][l];
  };
  int lagSH = 0, lagSV = 0, lagP = 0;
  double bestSH = -DBL_MAX, bestSV = -DBL_MAX, bestP = -DBL_MAX;
  double C[5] = {};
  const int surfLags = maxShift[0] + 1, pnlLags = nc > 3 ? maxShift[3] + 1 : 0;
  if (surfLags <= kCapLagBuffer && pnlLags <= kCapLagBuffer) {
    // Every lag's sums first, the lags in vector lanes (each sum formed term
    // by term as below, so the values are the same), then the best lags.
    double csh[kCapLagBuffer], cr[kCapLagBuffer], cz[kCapLagBuffer];
    double e1[kCapLagBuffer], e2[kCapLagBuffer];
    {
      const double *h0 = c[0].correlation[0].data(), *h1 = c[0].correlation[1].data();
      const double *r0 = c[1].correlation[0].data(), *r1 = c[1].correlation[1].data(),
                   *r2 = c[1].correlation[2].data(), *r3 = c[1].correlation[3].data();
      const double *z0 = c[2].correlation[0].data(), *z1 = c[2].correlation[1].data(),
                   *z2 = c[2].correlation[2].data(), *z3 = c[2].correlation[3].data();
#pragma omp simd
      for (int l = 0; l < surfLags; ++l) {
        csh[l] = a[4] * h0[l] + a[5] * h1[l];
        cr[l] = a[0] * r0[l] + a[1] * r1[l] + a[2] * r2[l] + a[3] * r3[l];
        cz[l] = a[0] * z0[l] + a[1] * z1[l] + a[2] * z2[l] + a[3] * z3[l];
        const double sv = onR * cr[l] + onZ * cz[l];
        e1[l] = (1 - tie) * onSH * csh[l] + tie * sv;
        e2[l] = tie * onSH * csh[l] + (1 - tie) * sv;
      }
    }
    int at1 = -1, at2 = -1;
    for (int l = 0; l < surfLags; ++l) {
      if (e1[l] > bestSH) bestSH = e1[l], at1 = l;
      if (e2[l] > bestSV) bestSV = e2[l], at2 = l;
    }
    if (at1 >= 0) lagSH = at1, C[0] = csh[at1];
    if (at2 >= 0) lagSV = at2, C[1] = cr[at2], C[2] = cz[at2];
    if (nc > 3) {
      double cpr[kCapLagBuffer], cpz[kCapLagBuffer], e[kCapLagBuffer];
      const double *p0 = c[3].correlation[0].data(), *p1 = c[3].correlation[1].data(),
                   *p2 = c[3].correlation[2].data(), *p3 = c[3].correlation[3].data();
      const QZ_CapComponent& last = c[nc > 4 ? 4 : 3];
      const double *q0 = last.correlation[0].data(), *q1 = last.correlation[1].data(),
                   *q2 = last.correlation[2].data(), *q3 = last.correlation[3].data();
      // Two loops, so that neither holds a choice per lag (both in vectors).
      if (nc > 4) {
#pragma omp simd
        for (int l = 0; l < pnlLags; ++l) {
          cpr[l] = a[0] * p0[l] + a[1] * p1[l] + a[2] * p2[l] + a[3] * p3[l];
          cpz[l] = a[0] * q0[l] + a[1] * q1[l] + a[2] * q2[l] + a[3] * q3[l];
          e[l] = onPr * cpr[l] + onPz * cpz[l];
        }
      } else {
#pragma omp simd
        for (int l = 0; l < pnlLags; ++l) {
          cpr[l] = a[0] * p0[l] + a[1] * p1[l] + a[2] * p2[l] + a[3] * p3[l];
          cpz[l] = 0.0;
          e[l] = onPr * cpr[l] + onPz * 0.0;
        }
      }
      int at = -1;
      for (int l = 0; l < pnlLags; ++l)
        if (e[l] > bestP) bestP = e[l], at = l;
      if (at >= 0) lagP = at, C[3] = cpr[at], C[4] = cpz[at];
    }
  } else {
    for (int l = 0; l <= maxShift[0]; ++l) {
      const double csh = sum(0, l), cr = sum(1, l), cz = sum(2, l);
      const double sv = onR * cr + onZ * cz;
      const double e1 = (1 - tie) * onSH * csh + tie * sv;
      const double e2 = tie * onSH * csh + (1 - tie) * sv;
      if (e1 > bestSH) bestSH = e1, lagSH = l, C[0] = csh;
      if (e2 > bestSV) bestSV = e2, lagSV = l, C[1] = cr, C[2] = cz;
    }
    if (nc > 3)
      for (int l = 0; l <= maxShift[3]; ++l) {
        const double cpr = sum(3, l), cpz = nc > 4 ? sum(4, l) : 0.0;
        const double e = onPr * cpr + onPz * cpz;
        if (e > bestP) bestP = e, lagP = l, C[3] = cpr, C[4] = cpz;
      }
  }
  const int lags[5] = {lagSH, lagSV, lagSV, lagP, lagP};
  double misfit = 0;
  for (int k = 0; k < nc; ++k) {
    const QZ_CapComponent& q = c[k];
    const double* g = q.greenProducts;
    double S;
    if (k == 0) {
      S = a[4] * a[4] * g[0] + a[5] * a[5] * g[1] + a[5] * a[4] * g[2];
    } else {
      S = a[0] * a[0] * g[0] + a[1] * a[1] * g[1] + a[1] * a[0] * g[2] + a[2] * a[2] * g[3] +
          a[2] * a[1] * g[4] + a[2] * a[0] * g[5] + a[3] * a[3] * g[6] + a[3] * a[2] * g[7] +
          a[3] * a[1] * g[8] + a[3] * a[0] * g[9];
    }
    double scale = 1.0;
    if (s.teleseismic && q.on > 0) scale = C[k] > 0 && S > 0 ? C[k] / S : 0.0;
    const double err = scale * scale * S + q.dataEnergy - 2 * scale * C[k];
    const double den = std::sqrt(q.dataEnergy * S);
    r.error[k] = err;
    r.scale[k] = scale;
    r.percent[k] = den > 0 ? static_cast<int>(100 * C[k] / den) : 0;
    r.shift[k] = lags[k];
    misfit += q.on * err;
  }
  return misfit;
}

// Misfit of a doublet at one station: both events shift together; the second
// event's windows are its own (cut delaySamples earlier).
double StationMisfitDoublet(const QZ_CapStation& s, const double a1[6], const double a2[6],
                            const int* maxShift, float tie, int nc, PointResult& r) {
  const QZ_CapComponent* c = s.components;
  auto coefs = [](int k, const double* a, double* out) {
    if (k == 0) {
      out[0] = a[4], out[1] = a[5], out[2] = out[3] = 0;
    } else {
      for (int j = 0; j < 4; ++j) out[j] = a[j];
    }
  };
  auto sum = [&](int k, int l) {
    double x[4], y[4];
    coefs(k, a1, x);
    coefs(k, a2, y);
    const QZ_CapComponent& q = c[k];
    double v = 0;
    for (int j = 0; j < 4; ++j) v += x[j] * q.correlation[j][l] + y[j] * q.correlation2[j][l];
    return v;
  };
  const double onSH = c[0].on > 0, onR = c[1].on > 0, onZ = c[2].on > 0;
  const double onPr = nc > 3 && c[3].on > 0, onPz = nc > 4 && c[4].on > 0;
  int lagSH = 0, lagSV = 0, lagP = 0;
  double bestSH = -DBL_MAX, bestSV = -DBL_MAX, bestP = -DBL_MAX, C[5] = {};
  for (int l = 0; l <= maxShift[0]; ++l) {
    const double csh = sum(0, l), cr = sum(1, l), cz = sum(2, l);
    const double sv = onR * cr + onZ * cz;
    const double e1 = (1 - tie) * onSH * csh + tie * sv, e2 = tie * onSH * csh + (1 - tie) * sv;
    if (e1 > bestSH) bestSH = e1, lagSH = l, C[0] = csh;
    if (e2 > bestSV) bestSV = e2, lagSV = l, C[1] = cr, C[2] = cz;
  }
  if (nc > 3)
    for (int l = 0; l <= maxShift[3]; ++l) {
      const double cpr = sum(3, l), cpz = sum(4, l), e = onPr * cpr + onPz * cpz;
      if (e > bestP) bestP = e, lagP = l, C[3] = cpr, C[4] = cpz;
    }
  const int lags[5] = {lagSH, lagSV, lagSV, lagP, lagP};
  double misfit = 0;
  for (int k = 0; k < nc; ++k) {
    const QZ_CapComponent& q = c[k];
    double x[4], y[4];
    coefs(k, a1, x);
    coefs(k, a2, y);
    // Energies from the stored products (off-diagonal ones doubled).
    auto energy = [&](const double* v, const double* g) {
      return v[0] * v[0] * g[0] + v[1] * v[1] * g[1] + v[1] * v[0] * g[2] + v[2] * v[2] * g[3] +
             v[2] * v[1] * g[4] + v[2] * v[0] * g[5] + v[3] * v[3] * g[6] + v[3] * v[2] * g[7] +
             v[3] * v[1] * g[8] + v[3] * v[0] * g[9];
    };
    double S = energy(x, q.greenProducts) + energy(y, q.greenProducts2);
    for (int j = 0; j < 4; ++j)
      for (int l = 0; l < 4; ++l) S += 2 * x[j] * y[l] * q.crossProducts[4 * j + l];
    const double err = S + q.dataEnergy - 2 * C[k];
    const double den = std::sqrt(q.dataEnergy * S);
    r.error[k] = err;
    r.scale[k] = 1.0;
    r.percent[k] = den > 0 ? static_cast<int>(100 * C[k] / den) : 0;
    r.shift[k] = lags[k];
    misfit += q.on * err;
  }
  return misfit;
}

}  // namespace

void QZ_CAP::InnerDoublet(QZ_CapSolution& out, int ns, QZ_CapStation* st, int npol,
                          const QZ_CapPolarity* pol, float threshold, const int* maxShift,
                          float tie, const QZ_CapRange* ranges, QZ_CapGrid& grid, int nc) {
  const double mw = ranges[0].value, iso = ranges[1].value, clvd = ranges[2].value;
  const double m0 = std::pow(10.0, 1.5 * mw + 16.1 - 20);
  const double m1 = firstShare * m0, m2 = secondShare * m0;
  const int n0 = grid.count[0], n1 = grid.count[1], n2 = grid.count[2];
  const long long total = static_cast<long long>(n0) * n1 * n2;
  auto angles = [&](long long p, double& s, double& d, double& r) {
    s = grid.origin[0] + static_cast<double>(p % n0) * grid.step[0];
    d = grid.origin[1] + static_cast<double>((p / n0) % n1) * grid.step[1];
    r = grid.origin[2] + static_cast<double>(p / (static_cast<long long>(n0) * n1)) * grid.step[2];
  };
  // Azimuth coefficients of every orientation at every station, once.
  std::vector<double> coef(static_cast<size_t>(total) * ns * 6);
  for (long long p = 0; p < total; ++p) {
    double s, d, r, M[3][3], c12[12];
    angles(p, s, d, r);
    BuildMomentTensor(iso, clvd, s, d, r, M);
    for (int k = 0; k < ns; ++k) {
      MomentTensorAzimuthCoefs(st[k].azimuth, M, c12);
      double* c = &coef[(static_cast<size_t>(p) * ns + k) * 6];
      c[0] = c12[9], c[1] = c12[6], c[2] = c12[3], c[3] = c12[0], c[4] = c12[8], c[5] = c12[5];
    }
  }
  const int nt = threads > 0 ? threads : omp_get_max_threads();
  std::vector<double> bestMisfit(nt, DBL_MAX);
  std::vector<long long> best1(nt, -1), best2(nt, -1);
  std::vector<std::vector<PointResult>> bestRes(nt, std::vector<PointResult>(ns));
  WatchSearch(total);
  platform::JobControl* const watch = job;
#pragma omp parallel num_threads(nt)
  {
    const int t = omp_get_thread_num();
    std::vector<PointResult> cur(ns);
#pragma omp for schedule(dynamic, 1)
    for (long long p1 = 0; p1 < total; ++p1) {
      if (watch) {
        if (watch->StopRequested()) continue;
        watch->SetProgress(p1, total);
      }
      double s, d, r, M[3][3];
      angles(p1, s, d, r);
      BuildMomentTensor(iso, clvd, s, d, r, M);
      if (CheckFirstMotions(M, pol, npol, threshold) < 0) continue;
      for (long long p2 = 0; p2 < total; ++p2) {
        double misfit = 0;
        for (int k = 0; k < ns; ++k) {
          const double* c1 = &coef[(static_cast<size_t>(p1) * ns + k) * 6];
          const double* c2 = &coef[(static_cast<size_t>(p2) * ns + k) * 6];
          double a1[6], a2[6];
          for (int j = 0; j < 6; ++j) a1[j] = m1 * c1[j], a2[j] = m2 * c2[j];
          misfit += StationMisfitDoublet(st[k], a1, a2, maxShift, tie, nc, cur[k]);
        }
        if (misfit < bestMisfit[t]) {
          bestMisfit[t] = misfit;
          best1[t] = p1;
          best2[t] = p2;
          bestRes[t] = cur;
        }
      }
    }
  }
  EndIfStopped();
  int w = 0;
  for (int t = 1; t < nt; ++t) {
    if (best1[t] < 0) continue;
    const bool better = best1[w] < 0 || bestMisfit[t] < bestMisfit[w] ||
                        (bestMisfit[t] == bestMisfit[w] &&
                         (best1[t] < best1[w] || (best1[t] == best1[w] && best2[t] < best2[w])));
    if (better) w = t;
  }
  out.misfit = DBL_MAX;
  out.minimaCount = 0;
  out.boundaryFlag = 0;
  for (double& c : out.curvature) c = 1.0;
  if (best1[w] < 0) {
    out.boundaryFlag = 1;
    return;
  }
  double s, d, r;
  angles(best1[w], s, d, r);
  out.strike = static_cast<float>(s), out.dip = static_cast<float>(d),
  out.rake = static_cast<float>(r);
  angles(best2[w], s, d, r);
  out.strike2 = static_cast<float>(s), out.dip2 = static_cast<float>(d),
  out.rake2 = static_cast<float>(r);
  out.misfit = bestMisfit[w];
  for (int k = 0; k < ns; ++k)
    for (int c = 0; c < nc; ++c) {
      out.error[k][c] = bestRes[w][k].error[c];
      out.scale[k][c] = bestRes[w][k].scale[c];
      out.correlationPercent[k][c] = bestRes[w][k].percent[c];
      out.shift[k][c] = bestRes[w][k].shift[c];
    }
}

void QZ_CAP::WatchSearch(long long total) {
  if (!job) return;
  ++searches_;
  job->SetText(platform::StrFormat("grid search %d", searches_));
  job->SetProgress(0, total);
}

void QZ_CAP::EndIfStopped() {
  if (!job || !job->StopRequested()) return;
  Logf("Stopped by the user\n");
  throw platform::JobStopped{};
}

void QZ_CAP::InnerSearch(QZ_CapSolution& out, int ns, QZ_CapStation* st, int npol,
                         const QZ_CapPolarity* pol, float threshold, const int* maxShift, float tie,
                         const QZ_CapRange* ranges, QZ_CapGrid& grid, int nc) {
  const double mw = ranges[0].value, iso = ranges[1].value, clvd = ranges[2].value;
  const double m0 = std::pow(10.0, 1.5 * mw + 16.1 - 20);
  const int n0 = grid.count[0], n1 = grid.count[1], n2 = grid.count[2];
  const long long total = static_cast<long long>(n0) * n1 * n2;
  const int nt = threads > 0 ? threads : omp_get_max_threads();
  std::vector<double> bestMisfit(nt, DBL_MAX);
  std::vector<long long> bestIndex(nt, -1);
  std::vector<std::vector<PointResult>> bestRes(nt, std::vector<PointResult>(ns));
  std::vector<double> sinAz(static_cast<size_t>(std::max(ns, 0))), cosAz(sinAz.size());
  for (int s = 0; s < ns; ++s) {
    sinAz[static_cast<size_t>(s)] = std::sin(double(st[s].azimuth) * kCapRad);
    cosAz[static_cast<size_t>(s)] = std::cos(double(st[s].azimuth) * kCapRad);
  }
  WatchSearch(total);
  platform::JobControl* const watch = job;
#pragma omp parallel num_threads(nt)
  {
    const int t = omp_get_thread_num();
    std::vector<PointResult> cur(ns);
    // Runs of points go to whichever thread is free (a thread the system
    // holds back delays no one); the best point is the same on any schedule,
    // the lowest index winning a tie.
#pragma omp for schedule(dynamic, 64)
    for (long long p = 0; p < total; ++p) {
      if (watch) {
        if (watch->StopRequested()) continue;
        if ((p & 63) == 0) watch->SetProgress(p, total);
      }
      const int i = static_cast<int>(p % n0), j = static_cast<int>((p / n0) % n1),
                k = static_cast<int>(p / (static_cast<long long>(n0) * n1));
      const double strike = grid.origin[0] + i * grid.step[0];
      const double dip = grid.origin[1] + j * grid.step[1];
      const double rake = grid.origin[2] + k * grid.step[2];
      double M[3][3];
      BuildMomentTensor(iso, clvd, strike, dip, rake, M);
      double misfit = DBL_MAX;
      if (CheckFirstMotions(M, pol, npol, threshold) >= 0) {
        misfit = 0;
        for (int s = 0; s < ns; ++s) {
          double coef[12];
          MomentTensorAzimuthCoefs(sinAz[static_cast<size_t>(s)], cosAz[static_cast<size_t>(s)], M,
                                   coef);
          const double a[6] = {m0 * coef[9], m0 * coef[6], m0 * coef[3],
                               m0 * coef[0], m0 * coef[8], m0 * coef[5]};
          misfit += StationMisfit(st[s], a, maxShift, tie, nc, cur[s]);
        }
      }
      if (grid.misfit) grid.misfit[p] = misfit;
      if (misfit < bestMisfit[t]) {
        bestMisfit[t] = misfit;
        bestIndex[t] = p;
        bestRes[t] = cur;
      }
    }
  }
  EndIfStopped();
  int w = 0;
  for (int t = 1; t < nt; ++t)
    if (bestIndex[t] >= 0 && (bestIndex[w] < 0 || bestMisfit[t] < bestMisfit[w] ||
                              (bestMisfit[t] == bestMisfit[w] && bestIndex[t] < bestIndex[w])))
      w = t;
  out.misfit = DBL_MAX;
  out.minimaCount = 0;
  out.boundaryFlag = 0;
  if (bestIndex[w] >= 0 && bestMisfit[w] < DBL_MAX) {
    const long long p = bestIndex[w];
    out.strike = grid.origin[0] + static_cast<float>(p % n0) * grid.step[0];
    out.dip = grid.origin[1] + static_cast<float>((p / n0) % n1) * grid.step[1];
    out.rake =
        grid.origin[2] + static_cast<float>(p / (static_cast<long long>(n0) * n1)) * grid.step[2];
    out.misfit = bestMisfit[w];
    out.minima[0] = static_cast<int>(p);
    out.minimaCount = 1;
    for (int s = 0; s < ns; ++s)
      for (int c = 0; c < nc; ++c) {
        out.error[s][c] = bestRes[w][s].error[c];
        out.scale[s][c] = bestRes[w][s].scale[c];
        out.correlationPercent[s][c] = bestRes[w][s].percent[c];
        out.shift[s][c] = bestRes[w][s].shift[c];
      }
  } else {
    out.boundaryFlag = 1;
  }
  for (double& c : out.curvature) c = 1.0;
}

void QZ_CAP::GridSearch(QZ_CapSolution& out, int level, int ns, QZ_CapStation* st, int npol,
                        const QZ_CapPolarity* pol, float threshold, const int* maxShift, float tie,
                        QZ_CapRange* ranges, QZ_CapGrid grid, int interpolate, int nc) {
  if (level <= 0 && doubletMode_) {
    InnerDoublet(out, ns, st, npol, pol, threshold, maxShift, tie, ranges, grid, nc);
    Logf("%.2f %.2f %.2f %.2e %.1f/%.1f/%.1f\n", ranges[0].value, ranges[1].value, ranges[2].value,
         out.misfit, out.strike, out.dip, out.rake);
    Logf("%.2f %.2f %.2f %.2e %.1f/%.1f/%.1f\n", ranges[0].value, ranges[1].value, ranges[2].value,
         out.misfit, out.strike2, out.dip2, out.rake2);
    return;
  }
  if (level <= 0) {
    InnerSearch(out, ns, st, npol, pol, threshold, maxShift, tie, ranges, grid, nc);
    Logf("Mw=%5.2f  iso=%5.2f clvd=%5.2f misfit = %9.3e\n", ranges[0].value, ranges[1].value,
         ranges[2].value, out.misfit);
    if (interpolate == 1 && bootstrapCount < 1 && grid.misfit && out.misfit < DBL_MAX) {
      QZ_GridRefinement ref{};
      int missing = 0, count = 0, best[QZ_GRID_MAX_MINIMA] = {};
      const QZ_GridDims dims{grid.count[0], grid.count[1], grid.count[2]};
      const size_t len = static_cast<size_t>(dims.nx) * dims.ny * dims.nz;
      const double m = FindGridMinima3D(grid.misfit, dims, &ref, missing, count, best, len);
      if (m >= 0) {
        out.misfit = m;
        Logf(" interpolation  misfit = %9.3e\n", m);
        out.strike = static_cast<float>(grid.origin[0] + grid.step[0] * ref.x);
        out.dip = static_cast<float>(grid.origin[1] + grid.step[1] * ref.y);
        out.rake = static_cast<float>(grid.origin[2] + grid.step[2] * ref.z);
        const double s0 = grid.step[0], s1 = grid.step[1], s2 = grid.step[2];
        out.curvature[0] = ref.Axx / (s0 * s0);
        out.curvature[1] = ref.Ayy / (s1 * s1);
        out.curvature[2] = ref.Azz / (s2 * s2);
        out.curvature[3] = ref.Bxy / (s0 * s1);
        out.curvature[4] = ref.Bxz / (s0 * s2);
        out.curvature[5] = ref.Byz / (s1 * s2);
        out.minimaCount = std::min(count, 10);
        for (int i = 0; i < out.minimaCount; ++i) out.minima[i] = best[i];
      }
      // A flat or edge-bound grid keeps its best grid point, marked.
      out.boundaryFlag = missing;
      if (m < 0 && !out.boundaryFlag) out.boundaryFlag = 1;
    }
    return;
  }
  QZ_CapRange& r = ranges[level - 1];
  r.variance = 0;
  double h = r.step;
  auto search = [&](double v, int interp, QZ_CapSolution& s) {
    r.value = static_cast<float>(v);
    GridSearch(s, level - 1, ns, st, npol, pol, threshold, maxShift, tie, ranges, grid, interp, nc);
  };
  auto inside = [&](double v) { return v >= r.min - 1e-6 && v <= r.max + 1e-6; };
  if (bootstrapCount >= 1) {
    double lo = r.min, hi = r.max;
    if (h < 0.001) lo = hi = r.value, h = 1;
    double bestV = r.value, bestM = DBL_MAX;
    auto tmp = std::make_unique<QZ_CapSolution>();
    for (double v = lo; v <= hi + 1e-9; v += h) {
      search(v, 0, *tmp);
      if (tmp->misfit < bestM) {
        bestM = tmp->misfit;
        bestV = v;
        out = *tmp;
      }
    }
    if (bestM == DBL_MAX) out = *tmp;
    r.value = static_cast<float>(bestV);
    r.variance = 0;
    return;
  }
  const double v0 = r.value;
  if (h <= 0.001) {
    search(v0, 1, out);
    return;
  }
  auto cur = std::make_unique<QZ_CapSolution>();
  auto next = std::make_unique<QZ_CapSolution>();
  auto prev = std::make_unique<QZ_CapSolution>();
  search(v0, 0, *cur);
  if (!inside(v0 + h)) h = -h;
  if (!inside(v0 + h)) {  // a range of one point
    search(v0, 1, out);
    return;
  }
  double v = v0 + h;
  search(v, 0, *next);
  bool havePrev = false, edge = false;
  if (cur->misfit < next->misfit) {
    if (!inside(v0 - h)) {  // the start is the lower end's minimum
      *prev = *next;
      search(v0, 1, out);
      r.variance = static_cast<float>(h * h / std::max(1e-300, prev->misfit - cur->misfit));
      return;
    }
    h = -h;
    v = v0;
    std::swap(cur, next);
    *prev = *cur;
    havePrev = true;
  }
  while (cur->misfit > next->misfit) {
    std::swap(prev, cur);
    std::swap(cur, next);
    havePrev = true;
    v += h;
    if (!inside(v)) {
      edge = true;
      next->misfit = prev->misfit;
      break;
    }
    search(v, 0, *next);
  }
  double value = v - h;
  if (!havePrev) {
    value = v0;  // equal first misfits: keep the first value
  } else if (edge) {
    const double d = prev->misfit - cur->misfit;
    r.variance = d > 0 ? static_cast<float>(h * h / d) : 0.0f;
  } else {
    const double den = next->misfit + prev->misfit - 2 * cur->misfit;
    if (den > 0) {
      r.variance = static_cast<float>(2 * h * h / den);
      value = v - (h + 0.5 * h * (next->misfit - prev->misfit) / den);
    }
  }
  const float var = r.variance;
  search(value, 1, out);
  r.variance = var;
}

// ---------------------------------------------------------------------------
// The run.

namespace {

// A name of a run in its folder `base` (ending in '/', empty for the current
// folder): absolute names stand as they are.
std::string CapRunPath(const std::string& base, const std::string& name) {
  if (base.empty() || (!name.empty() && (name[0] == '/' || name[0] == '\\'))) return name;
  return base + name;
}

struct LoadedGreen {
  std::vector<double> samples[10];
  QZ_SacHeader header[10];
};

bool FileExists(const std::string& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Milliseconds of a sampling interval as folder names carry them (0.08 s
// gives 80 although 0.08f * 1000 is a little below 80).
int CapMilliseconds(double dt) { return static_cast<int>(std::floor(dt * 1000 + 1e-3)); }

}  // namespace

// How one inversion runs once its input is read: the kind of run (0 the
// windowed run, 1 the full-wave run of an input file, 2 the doublet, 3 the
// full-wave run on a loaded set), the folder its names resolve in, and where
// the observed T, R and Z records of a station come from.
struct QZ_CapRunSetup {
  int mode = 0;
  std::string base;
  bool computeMissingGreen = false;
  float sourceDepth = 0, stationDepth = 0;
  float direction = -999.0f, ruptureVelocity = -1.0f;
  int gridCount[3] = {0, 0, 0};  // above 0: the numbers of strike, dip, rake steps as given
  // Fills the samples (scaled to the inversion's units) and SAC headers of
  // T, R and Z of station `index`; false after Fail.
  std::function<bool(size_t index, const QZ_CapStation& station, std::vector<double>* obs,
                     QZ_SacHeader* hdr)>
      observed;
};

int QZ_CAP::Run(const std::string& path, bool computeMissingGreen, float sourceDepth,
                float direction, float ruptureVelocity, QZ_CapSolution* result) {
  return RunMode(path, computeMissingGreen, sourceDepth, direction, ruptureVelocity, result, 0);
}

int QZ_CAP::RunFullWave(const std::string& path, bool computeMissingGreen, float sourceDepth) {
  return RunMode(path, computeMissingGreen, sourceDepth, -999.0f, -1.0f, nullptr, 1);
}

void QZ_CAP::InitDoublet() {
  SetDefaults(5.0f, -1);
  CloseLogs();
}

void QZ_CAP::DestroyDoublet() { CloseLogs(); }

int QZ_CAP::RunDoublet(const std::string& path, bool computeMissingGreen, float sourceDepth,
                       float delaySeconds, float share, QZ_CapSolution* result) {
  delay = delaySeconds;
  firstShare = share;
  secondShare = 1 - share;
  doubletMode_ = true;
  const int r = RunMode(path, computeMissingGreen, sourceDepth, -999.0f, -1.0f, result, 2);
  doubletMode_ = false;
  return r;
}

std::string QZ_CAP::WaveSetModelName(const std::string& greenBase) {
  std::string folder = greenBase.substr(0, greenBase.find("GreenFun_"));
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  const size_t slash = folder.find_last_of("/\\");
  std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (name.size() > 7) name = name.substr(name.size() - 7);
  return name;
}

int QZ_CAP::RunOnWaveSet(QZ_WaveData* set, float depth) {
  platform::CNumericScope cLocale;
  lastError.clear();
  resultPath.clear();
  lastRun = QZ_CapRunSummary{};
  searches_ = 0;
  CloseLogs();
  for (auto& r : regions) r.clear();
  regionCount = 1;
  if (!set || set->traces.empty()) {
    lastError = "No waveform set is loaded: load an event set first.";
    return -1;
  }
  const QZ_SacHeader* first = set->traces[0]->GetSacHeader();
  if (!first) {
    lastError =
        "The first trace of the loaded set has no SAC header: the event position is unknown.";
    return -1;
  }
  const QZ_CapParams p = params;
  if (!(p.dt > 0) || !std::isfinite(p.dt) || !(depth > -10) || !std::isfinite(depth)) {
    lastError = platform::StrFormat("Unusable sampling interval %g s or source depth %g km.",
                                    double(p.dt), double(depth));
    return -1;
  }
  std::string work = workingFolder;
  if (!work.empty() && work.back() != '/' && work.back() != '\\') work += '/';
  // Relative Green folders are taken in the working folder.
  std::string& green = greenFolders[0];
  green = CapRunPath(work, green);
  modelId = WaveSetModelName(green);

  QZ_CapInput in;
  in.hasEvent = true;
  in.eventLon = first->evlo, in.eventLat = first->evla, in.eventDepth = first->evdp;
  in.sets.resize(1);
  in.sets[0].folder = green;
  in.sourceDepth = depth;
  in.stationDepth = 0;
  in.directivity = p.directivity;
  in.pnlWindow = p.pnlWindow, in.surfaceWindow = p.surfaceWindow;
  in.pnlShift = p.pnlShift, in.surfaceShift = p.surfaceShift;
  in.fmThreshold = p.fmThreshold, in.tie = p.tie, in.repeat = p.repeat;
  for (int k = 0; k < 5; ++k) in.cutoff[k] = p.cutoff[k];
  in.cutoff[4] = p.cutoff[0];  // the full-wave run takes T's threshold from there
  in.bootstrap = p.bootstrap;
  in.vpVs = p.vpVs, in.mu = p.mu, in.vP = p.vP, in.vLove = p.vLove, in.vRayleigh = p.vRayleigh;
  in.powerBody = p.powerBody, in.powerSurface = p.powerSurface, in.weightPnl = p.weightPnl;
  in.dofPerSample = p.dofPerSample;
  in.velocityCode = 1;
  in.dt = p.dt, in.srcDuration = p.duration, in.srcRise = p.riseTime;
  in.corners[0] = p.pnlCorners[0], in.corners[1] = p.pnlCorners[1];
  in.corners[2] = p.surfaceCorners[0], in.corners[3] = p.surfaceCorners[1];
  const float* g3[3] = {p.mwGrid, p.isoGrid, p.clvdGrid};
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j) in.range[k][j] = g3[k][j];
  QZ_CapRunSetup setup;
  for (int k = 0; k < 3; ++k) {
    if (p.sdrCount[k] < 1 || p.sdrCount[k] > 3600 || !(p.sdrStep[k] > 0)) {
      lastError = "The strike, dip and rake grids need a positive step and 1 to 3600 steps.";
      return -1;
    }
    in.range[3 + k][0] = p.sdrStart[k];
    in.range[3 + k][1] = p.sdrStart[k] + p.sdrStep[k] * (p.sdrCount[k] - 1);
    in.range[3 + k][2] = p.sdrStep[k];
    setup.gridCount[k] = p.sdrCount[k];
  }
  // The selected stations in list order; their traces by component letter.
  std::vector<CStationObj*> chosen;
  for (auto& st : set->stations)
    if (st && st->selected) {
      chosen.push_back(st.get());
      QZ_CapInput::StationLine line;
      line.name = st->station;
      line.polarity[0] = st->polarity;
      std::fill(line.flags, line.flags + 5, 1);
      in.stations.push_back(line);
    }
  in.listedStations = static_cast<int>(set->stations.size());
  in.waveformStations = static_cast<int>(in.stations.size());

  log_ = std::make_unique<platform::AtomicFile>();
  const int d10 = static_cast<int>(std::floor(depth * 10 + 1e-4));
  logFile = log_->Open(
      work + platform::StrFormat("CAP_log_%s%04d.txt", CapFileToken(modelId).c_str(), d10), "w");
  if (!logFile) {
    log_.reset();
    lastError = "cannot create the log in the working folder " + work;
    return -1;
  }
  Logf("CAP inversion Started: %s\n", NowText(false).c_str());
  setup.mode = 3;
  setup.base = work;
  setup.computeMissingGreen = true;
  setup.sourceDepth = depth;
  setup.stationDepth = 0;
  const double dt = p.dt;
  setup.observed = [&](size_t index, const QZ_CapStation& s, std::vector<double>* obs,
                       QZ_SacHeader* hdr) {
    const char comps[3] = {'T', 'R', 'Z'};
    CStationObj* st = index < chosen.size() ? chosen[index] : nullptr;
    for (int c = 0; c < 3; ++c) {
      const QZ_WaveTrace* trace = nullptr;
      for (auto& t : set->traces)
        if (t && t->station == st && std::strlen(t->hdr.channel) > 2 &&
            t->hdr.channel[2] == comps[c]) {
          trace = t.get();
          break;
        }
      if (!trace || !trace->GetSacHeader()) {
        Fail("failed to create data for %s_%c (no such trace with a SAC header)\n", s.name.c_str(),
             comps[c]);
        return false;
      }
      QZ_SacHeader& h = hdr[c];
      h = *trace->GetSacHeader();
      h.delta = static_cast<float>(trace->GetDelta());
      h.npts = trace->GetSampleCount();
      if (!(std::fabs(h.delta - dt) <= 1e-4 * dt)) {
        Fail("Unmatched sampling rate in %s_%s\n", s.name.c_str(), trace->hdr.channel);
        return false;
      }
      const int n = std::max(0, h.npts);
      const float* v = trace->GetSamples();
      try {
        obs[c].assign(n, 0.0);
      } catch (const std::bad_alloc&) {
        Fail("failed to create data for %s_%s\n", s.name.c_str(), trace->hdr.channel);
        return false;
      }
      // The units of the SAC files the set writes (samples times its
      // amplitude factor in micro-units), scaled as the file run scales them.
      const double scale = trace->GetAmplitudeFactor() * 1e6 * 1e-7;
      for (int i = 0; i < n && v; ++i) obs[c][i] = v[i] * scale;
      const float o = Defined(h.o);
      if (o != 0) Logf("Event time in %s = %f\n", s.name.c_str(), o);
    }
    return true;
  };
  return Invert(in, setup, nullptr);
}

int QZ_CAP::RunMode(const std::string& path, bool computeMissingGreen, float sourceDepthArg,
                    float direction, float ruptureVelocityArg, QZ_CapSolution* result, int mode) {
  const bool fullWave = mode == 1, doublet = mode == 2;
  platform::CNumericScope cLocale;
  lastError.clear();
  resultPath.clear();
  searches_ = 0;
  CloseLogs();
  for (auto& r : regions) r.clear();
  regionCount = 0;
  // Names of the run are taken in the input file's folder; the process's
  // current folder is left alone.
  std::string base;
  {
    const fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty()) {
      const fs::path a = fs::absolute(folder, ec);
      base = (ec ? folder : a).string() + "/";
    }
  }
  auto at = [&base](const std::string& name) { return CapRunPath(base, name); };
  // Paths in messages as the input file names them.
  auto shown = [&base](const std::string& p) {
    return !base.empty() && p.compare(0, base.size(), base) == 0 ? p.substr(base.size()) : p;
  };
  QZ_TextReader reader;
  platform::File* file = reader.Open(path);
  if (!file) {
    lastError = "cannot open " + path;
    return -1;
  }
  QZ_CapInput in;
  std::string why;
  const int read = ReadCapInput(file, in, &why);
  reader.Close();
  if (read == 0) return 0;

  modelId = in.modelId;
  const std::string id = CapFileToken(modelId);
  sacFolder = at(in.sacFolder);
  if (in.sets.empty()) {
    lastError = "the CAP input names no Green-function set (grn=)";
    return -1;
  }
  // The full-wave run uses the first Green-function set alone.
  regionCount = fullWave || doublet ? 1 : static_cast<int>(in.sets.size());
  for (int k = 0; k < regionCount; ++k) {
    greenFolders[k] = at(in.sets[k].folder);
    regions[k] = in.sets[k].region;
  }
  float sourceDepth = in.sourceDepth;
  if (sourceDepthArg > -9) sourceDepth = sourceDepthArg;
  const float stationDepth = in.stationDepth;

  log_ = std::make_unique<platform::AtomicFile>();
  logFile = log_->Open(
      at(platform::StrFormat("CAP_log_%s%04d.txt", id.c_str(), RoundF(sourceDepth * 10))), "w");
  if (!logFile) {
    log_.reset();
    lastError = "cannot create the log";
    return -1;
  }
  Logf("CAP inversion Started: %s\n", NowText(false).c_str());
  auto fatal = [&]() {
    CloseLogs();
    return -1;
  };
  if (read < 0) {
    Fail("unreadable input: %s\n", why.c_str());
    return fatal();
  }
  QZ_CapRunSetup setup;
  setup.mode = mode;
  setup.base = base;
  setup.computeMissingGreen = computeMissingGreen;
  setup.sourceDepth = sourceDepth;
  setup.stationDepth = stationDepth;
  setup.direction = direction;
  setup.ruptureVelocity = ruptureVelocityArg;
  std::string sacBase = sacFolder;
  if (!sacBase.empty() && sacBase.back() != '/') sacBase += '/';
  // The records of a station are the SAC files <name>_T.sac, _R.sac and
  // _Z.sac of the input's SAC folder.
  setup.observed = [&](size_t, const QZ_CapStation& s, std::vector<double>* obs,
                       QZ_SacHeader* hdr) {
    const char comps[3] = {'T', 'R', 'Z'};
    const double dt = in.dt;
    for (int c = 0; c < 3; ++c) {
      std::string p = sacBase + s.name + "_T.sac";
      p[p.rfind('T')] = comps[c];
      QZ_SacHeader& h = hdr[c];
      double* d = SacReadFileAsDouble(p.c_str(), &h);
      if (!d) {
        Fail("failed to load %s\n", shown(p).c_str());
        return false;
      }
      if (!(std::fabs(h.delta - dt) <= 1e-4 * dt)) {
        std::free(d);
        Fail("Unmatched sampling rate in %s\n", shown(p).c_str());
        return false;
      }
      obs[c].assign(d, d + std::max(0, h.npts));
      std::free(d);
      for (double& x : obs[c]) x *= 1e-7;
      const float o = Defined(h.o);
      if (o != 0 && c == 0) Logf("Event time in %s = %f\n", s.name.c_str(), o);
    }
    return true;
  };
  return Invert(in, setup, result);
}

int QZ_CAP::Invert(QZ_CapInput& in, const QZ_CapRunSetup& setup, QZ_CapSolution* result) {
  const int mode = setup.mode;
  const bool waveSet = mode == 3;
  const bool fullWave = mode == 1 || waveSet, doublet = mode == 2;
  const bool computeMissingGreen = setup.computeMissingGreen;
  const float sourceDepth = setup.sourceDepth, stationDepth = setup.stationDepth;
  const float direction = setup.direction, ruptureVelocityArg = setup.ruptureVelocity;
  const std::string& base = setup.base;
  auto at = [&base](const std::string& name) { return CapRunPath(base, name); };
  auto shown = [&base](const std::string& p) {
    return !base.empty() && p.compare(0, base.size(), base) == 0 ? p.substr(base.size()) : p;
  };
  const std::string id = CapFileToken(modelId);
  // Depth codes of the names: whole tenths and hundredths of a kilometre,
  // truncated on a loaded set, rounded for an input file.
  const int d100 =
      waveSet ? static_cast<int>(std::floor(sourceDepth * 100 + 1e-3)) : RoundF(sourceDepth * 100);
  const int d10 =
      waveSet ? static_cast<int>(std::floor(sourceDepth * 10 + 1e-4)) : RoundF(sourceDepth * 10);
  auto fatal = [&]() {
    CloseLogs();
    return -1;
  };
  int warnings = 0;
  auto warn = [&](const std::string& text) {
    Logf("%s", text.c_str());
    std::string s = text;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    lastError = s;
    ++warnings;
  };

  // Directivity: the file's line when it has one, else the wave speeds of the
  // file and the source time function's duration and rise.
  int directivity = in.directivity == 1 ? 1 : 0;
  if (direction > -10) directivity = 1;
  if (doublet) directivity = 0;
  double dirVp = in.dirVp, dirVs = in.dirVs, dirRise = in.dirRise, dirDuration = in.dirDuration;
  double dirAngle = in.dirDirection;
  if (!in.hasDirectivityLine) {
    dirVp = in.vP > 0 ? in.vP : 6.0;
    dirVs = dirVp / 1.73;
    dirRise = in.srcRise;
    dirDuration = in.srcDuration;
  }
  if (direction > -10) dirAngle = direction;
  dirAngle *= kRad;
  const double ruptureVelocity = ruptureVelocityArg > 0 ? ruptureVelocityArg : 0.8 * dirVs;
  const bool noPnl = RoundF(direction) == -99;

  bootstrapCount = doublet ? 0 : in.bootstrap;
  params.pnlWindow = in.pnlWindow;
  params.surfaceWindow = in.surfaceWindow;
  params.pnlShift = in.pnlShift;
  params.surfaceShift = in.surfaceShift;
  params.fmThreshold = in.fmThreshold;
  params.tie = in.tie;
  params.repeat = in.repeat;
  for (int k = 0; k < 5; ++k) params.cutoff[k] = in.cutoff[k];
  if (fullWave) {
    // One threshold is read, the first number of the line, for T; R and Z keep 10.
    params.cutoff[0] = in.cutoff[4];
    params.cutoff[1] = params.cutoff[2] = 10;
  }

  // Source time function.
  double dt = in.dt;
  std::vector<double> src;
  double sourceOffset = 0;
  if (in.sourceFromSac) {
    QZ_SacHeader h{};
    double* s =
        in.sourceSacPath.empty() ? nullptr : SacReadFileAsDouble(at(in.sourceSacPath).c_str(), &h);
    if (!s || h.npts <= 0 || !(h.delta > 0)) {
      std::free(s);
      Fail("fail to read in source time: %s\n", in.sourceSacPath.c_str());
      return fatal();
    }
    dt = h.delta;
    src.assign(s, s + h.npts);
    std::free(s);
    sourceOffset = Defined(h.b);
  } else if (in.srcDuration > 0.001f) {
    int n = 0;
    double* s = MakeTrapezoidSourceFunction(in.srcRise, in.srcDuration, dt, &n, nullptr);
    src.assign(s, s + n);
    delete[] s;
  } else {
    src = in.sourceSamples;
  }
  params.dt = static_cast<float>(dt);
  // Truncated, with room for the rounding of dt (2 s at 0.1 s are 20 samples).
  delaySamples = doublet && dt > 0 ? static_cast<int>(delay / dt * (1 + 1e-6)) : 0;

  // Filters.
  double pnlNum[3 * kIirMaxSections], pnlDen[3 * kIirMaxSections];
  double surNum[3 * kIirMaxSections], surDen[3 * kIirMaxSections];
  int pnlSections = 0, surSections = 0;
  if (in.corners[0] > 0 && in.corners[1] > in.corners[0] && in.corners[1] < 0.5 / dt)
    DesignIirFilter(4, "BP", "BU", 0, 0, in.corners[0], in.corners[1], dt, pnlNum, pnlDen,
                    &pnlSections);
  if (!fullWave && in.corners[2] > 0 && in.corners[3] > in.corners[2] && in.corners[3] < 0.5 / dt)
    DesignIirFilter(4, "BP", "BU", 0, 0, in.corners[2], in.corners[3], dt, surNum, surDen,
                    &surSections);

  const int nPnlMax = RoundF(in.pnlWindow / dt), nSurfMax = RoundF(in.surfaceWindow / dt);
  // Full wave: one window of the two lengths together.
  const int nFull = static_cast<int>(std::floor((in.pnlWindow + in.surfaceWindow) / dt));
  if (nPnlMax < 0 || nSurfMax < 0 || nPnlMax > 1000000 || nSurfMax > 1000000 || nFull < 0 ||
      nFull > 1000000) {
    Fail("window lengths out of range\n");
    return fatal();
  }
  int maxShift[5];
  maxShift[0] = maxShift[1] = maxShift[2] = 2 * std::clamp(RoundF(in.surfaceShift / dt), 0, 100000);
  maxShift[3] = maxShift[4] = 2 * std::clamp(RoundF(in.pnlShift / dt), 0, 100000);
  if (fullWave)
    for (int& m : maxShift)
      m = 2 * std::clamp(static_cast<int>(std::floor(in.pnlShift / dt)), 0, 100000);
  const double weight[5] = {1, 1, 1, fullWave ? 1.0 : in.weightPnl, fullWave ? 1.0 : in.weightPnl};
  const int nc = fullWave ? 3 : 5;

  QZ_CapRange ranges[3];
  int freeParams = 3;
  for (int k = 0; k < 3; ++k) {
    ranges[k].min = in.range[k][0];
    ranges[k].max = in.range[k][1];
    ranges[k].step = in.range[k][2];
    ranges[k].value = (ranges[k].min + ranges[k].max) / 2;
    ranges[k].variance = 0;
    if (!waveSet)
      Logf("%f %f %f %f\n", ranges[k].value, ranges[k].min, ranges[k].max, ranges[k].step);
    if (ranges[k].min < ranges[k].max && ranges[k].step > 0.0001f) ++freeParams;
  }
  QZ_CapGrid grid;
  for (int k = 0; k < 3; ++k) {
    grid.origin[k] = in.range[3 + k][0];
    grid.step[k] = in.range[3 + k][2];
    const double span = (in.range[3 + k][1] - in.range[3 + k][0]) / in.range[3 + k][2];
    grid.count[k] = (fullWave ? static_cast<int>(std::floor(span + 1e-6)) : RoundF(span)) + 1;
    if (setup.gridCount[k] > 0) grid.count[k] = setup.gridCount[k];
  }
  std::vector<double> misfitGrid;
  try {
    misfitGrid.assign(static_cast<size_t>(grid.count[0]) * grid.count[1] * grid.count[2], 0.0);
  } catch (const std::bad_alloc&) {
    Fail("fail to allocate memory for storing misfit errors\n");
    return fatal();
  }
  grid.misfit = misfitGrid.data();
  // The directivity's reference fault: the middle of the grid, on a loaded
  // set its start.
  const double strike0 =
      (grid.origin[0] + (waveSet ? 0.0 : (grid.count[0] - 1) * grid.step[0] / 2)) * kRad;
  const double dip0 =
      (grid.origin[1] + (waveSet ? 0.0 : (grid.count[1] - 1) * grid.step[1] / 2)) * kRad;

  if (in.listedStations >= 101)
    Logf("number of station, %d, exceeds max., some stations are discarded\n", in.listedStations);

  // Green folders and their FK input files.
  const int dtMs = waveSet ? CapMilliseconds(dt) : RoundF(dt * 1000);
  std::string fkInput[5];
  for (int k = 0; k < regionCount; ++k) {
    std::string& g = greenFolders[k];
    if (g.find("GreenFun_dt") == std::string::npos) {
      if (!g.empty() && g.back() != '/') g += '/';
      g += platform::StrFormat("GreenFun_dt%04dms/", dtMs);
    }
    const size_t cut = g.find("GreenFun_");
    fkInput[k] = g.substr(0, cut) + platform::StrFormat("FK_inp_dt%04dms.txt", dtMs);
  }
  std::vector<QZ_CapStation> stations;
  std::vector<QZ_CapPolarity> polarities;
  stations.reserve(kCapMaxStations);
  float eventLon = in.eventLon, eventLat = in.eventLat, eventDepth = in.eventDepth;
  long long totalSamples = 0;
  double totalEnergy = 0;
  double largestDistance = 0, largestSH = 0;

  for (size_t si = 0; si < in.stations.size(); ++si) {
    const QZ_CapInput::StationLine& line = in.stations[si];
    QZ_CapStation s;
    s.name = line.name;
    int on[5] = {line.flags[4], line.flags[3], line.flags[2], line.flags[1], line.flags[0]};
    if (doublet && static_cast<int>(si) >= in.waveformStations) break;
    if (fullWave) {
      // T, R, Z follow Sh, Sr, Sz; Pz and Pr only load the station.
      if (static_cast<int>(si) >= in.waveformStations) break;
      bool any = false;
      for (int k = 0; k < 5; ++k) any = any || line.flags[k] > 0;
      const bool pPol = line.polarity[0] != 0 && in.fmThreshold <= 1;
      if (!any && !pPol) continue;
      on[3] = on[4] = 0;
    }
    if (static_cast<int>(si) >= in.waveformStations) std::fill(on, on + 5, 0);
    if (noPnl) on[3] = on[4] = 0;
    double power[5] = {in.powerSurface, in.powerSurface, in.powerSurface, in.powerBody,
                       in.powerBody};
    std::vector<double> pulseP, pulseS;
    if (!fullWave && on[3] < 0) {
      s.teleseismic = 1;
      const int tS = on[1], tP = on[2];
      on[1] = on[2] = on[3] = 0;
      power[0] = power[1] = power[2] = in.powerBody;
      auto pulse = [&](int tstar, std::vector<double>& out) {
        if (tstar <= 0) return;
        out.assign(2048, 0.0);
        int len = 0;
        MakeAttenuationPulse(dt, tstar, 2048, &len, out.data());
        out.resize(std::clamp(len, 0, 2048));
      };
      pulse(tS, pulseS);
      pulse(tP, pulseP);
    }
    int npolS = 0;
    for (int k = 0; k < 3 && line.polarity[k] != 0; ++k) ++npolS;
    if (in.fmThreshold > 1 || in.fmThreshold < 0) npolS = 0;
    if (fullWave) npolS = line.polarity[0] != 0 && in.fmThreshold <= 1 ? 1 : 0;
    if (doublet) {
      // Only a threshold above 1 leaves the first motions out.
      npolS = 0;
      for (int k = 0; k < 3 && line.polarity[k] != 0; ++k) ++npolS;
      if (in.fmThreshold > 1) npolS = 0;
    }
    for (int k = 0; k < 3; ++k)
      s.polarity[k] = static_cast<int16_t>(k < npolS ? line.polarity[k] : 0);
    bool anyOn = false;
    for (int k = 0; k < 5; ++k) anyOn = anyOn || on[k] > 0;
    if (!anyOn && npolS == 0 && !fullWave) continue;
    if (static_cast<int>(stations.size()) >= kCapMaxStations) break;
    s.tp = line.tp;

    // Observed records T, R, Z.
    std::vector<double> obs[3];
    QZ_SacHeader hdr[3];
    if (!setup.observed || !setup.observed(si, s, obs, hdr)) return fatal();
    for (int c = 0; c < 3; ++c) {
      const QZ_SacHeader& h = hdr[c];
      if (eventDepth < -10) {
        eventLon = h.evlo;
        eventLat = h.evla;
        eventDepth = h.evdp;
      }
    }
    const float oT = Defined(hdr[0].o), oZ = Defined(hdr[2].o);
    double dataStart[3];
    for (int c = 0; c < 3; ++c) dataStart[c] = Defined(hdr[c].b) - Defined(hdr[c].o);
    if (std::fabs(eventLon - hdr[0].evlo) > 1e-4 || std::fabs(eventLat - hdr[0].evla) > 1e-4) {
      s.azimuth = QZ_Math::GreatCircleAzimuth(eventLon, eventLat, hdr[0].stlo, hdr[0].stla);
      s.distance =
          QZ_Math::GreatCircleDistance(eventLon, eventLat, hdr[0].stlo, hdr[0].stla) / 1000.0f;
    } else {
      s.azimuth = hdr[0].az;
      s.distance = hdr[0].dist;
    }
    // The P time relative to the origin is a - o.
    float tp = s.tp;
    if (tp < 0 && !Undefined(hdr[2].a)) tp = hdr[2].a - oZ;
    const float pPick = Undefined(hdr[2].t1) ? -1.0f : hdr[2].t1 - oZ;
    const float sPick = Undefined(hdr[2].t2) ? -1.0f : hdr[2].t2 - oZ;
    const std::string kt3 = SacGetText(hdr[0].kt3, 8), kt4 = SacGetText(hdr[0].kt4, 8);
    const float lovePick =
        !Undefined(hdr[0].t3) && kt3.find("love") != std::string::npos ? hdr[0].t3 - oT : -1.0f;
    const float raylPick =
        !Undefined(hdr[0].t4) && kt4.find("rayl") != std::string::npos ? hdr[0].t4 - oT : -1.0f;
    float extra = line.surfaceShift;
    if (s.teleseismic && extra > 0) extra -= oT;

    // Directivity source functions.
    std::vector<double> srcPnl, srcSurf;
    if (directivity) {
      const double psi = s.azimuth * kRad - strike0;
      const double K = ruptureVelocity * (std::cos(dirAngle) * std::cos(psi) -
                                          std::cos(dip0) * std::sin(dirAngle) * std::sin(psi));
      const double fp = 1 - K / dirVp, fs = 1 - K / dirVs;
      if (!(fp > 0) || !(fs > 0) || !(dirDuration > 0)) {
        Fail("failed to make src for pnl or sw\n");
        return fatal();
      }
      int n1 = 0, n2 = 0;
      double* a = MakeTrapezoidSourceFunction(fp * dirRise, fp * dirDuration, dt, &n1, nullptr);
      double* b = MakeTrapezoidSourceFunction(fs * dirRise, fs * dirDuration, dt, &n2, nullptr);
      srcPnl.assign(a, a + n1);
      srcSurf.assign(b, b + n2);
      delete[] a;
      delete[] b;
      Logf("station %s %5.1f tauS %.2f Ris %.2f\n", s.name.c_str(), s.azimuth, fs * dirDuration,
           fs * dirRise);
    }

    // Green-function set of the station.
    int set = 0;
    if (regionCount > 1) {
      const double mx = (hdr[0].stlo + eventLon) / 2, my = (hdr[0].stla + eventLat) / 2;
      for (int k = 0; k < regionCount; ++k)
        if (regions[k].size() >= 3 && InsidePolygon(regions[k], mx, my)) {
          set = k;
          break;
        }
    }
    const float hs = sourceDepth + (fullWave || doublet ? 0.0f : in.sets[set].surfaceHeight),
                hr = stationDepth;
    const std::string& gf = greenFolders[set];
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
    LoadedGreen G;
    std::string greenPath = tries[chosen];
    const bool isSet = chosen < 2 && FileExists(greenPath);
    if (isSet) {
      Logf("Load Green functions \"%s\" for Hs=%.2f, Hr=%.2f, X=%.2f, dt%.2f\n",
           shown(greenPath).c_str(), hs, hr, s.distance, dt);
      QZ_WaveDataSAC_Ex gs;
      if (gs.ReadSacsFile(greenPath) <= 0) {
        Fail("failed to load %s\n", shown(greenPath).c_str());
        return fatal();
      }
      for (int k = 0; k < 10; ++k) {
        const int rec = SetRecordOfLetter(kSlotLetters[k]);
        if (rec >= gs.recordCount || !gs.sacData[rec]) {
          Fail("Can not find %s\n", shown(greenPath).c_str());
          return fatal();
        }
        G.header[k] = gs.sacHeaders[rec];
        G.samples[k].assign(gs.sacData[rec], gs.sacData[rec] + std::max(0, G.header[k].npts));
      }
    } else {
      if (FileExists(greenPath) || !computeMissingGreen) {
        Logf("Load Green functions \"%s\" for Hs=%.2f, Hr=%.2f, X=%.2f, dt%.2f\n",
             shown(greenPath).c_str(), hs, hr, s.distance, dt);
      } else {
        float x = static_cast<float>(RoundF(s.distance));
        Logf("Calculate Green function for Hs=%.2f, Hr=%.2f, X=%.2f, dt%.2f\n", hs, hr, x, dt);
        std::fflush(logFile);
        QZ_FK fk;
        fk.job = job;
        if (job) job->SetText(platform::StrFormat("Green functions for X=%.2f km", x));
        // At the depth the names are looked up at (with the set's surface
        // height): the files it writes are the ones read next.
        if (fk.Run(fkInput[set], hs, hr, &x, 1, logFile) == 0) {
          EndIfStopped();
          Fail("Green function computation failed for X=%.2f\n", x);
          return fatal();
        }
      }
      const size_t mark = greenPath.rfind('0');
      for (int k = 0; k < 10; ++k) {
        std::string p = greenPath;
        p[mark] = kSlotLetters[k];
        QZ_SacHeader h{};
        double* d = SacReadFileAsDouble(p.c_str(), &h);
        if (!d) {
          if (kSlotLetters[k] >= '0' && kSlotLetters[k] <= '9') {
            Fail("Can not find %s\n", shown(p).c_str());
            return fatal();
          }
          warn("Warning: non-DC components are ignored\n");
          G.header[k] = G.header[0];
          G.samples[k].assign(std::max(0, G.header[0].npts), 0.0);
          continue;
        }
        G.header[k] = h;
        G.samples[k].assign(d, d + std::max(0, h.npts));
        std::free(d);
      }
    }
    for (int k = 0; k < 10; ++k) {
      if (!(std::fabs(G.header[k].delta - dt) <= 1e-4 * dt)) {
        Fail("Unmatched sampling rate in %s\n", shown(greenPath).c_str());
        return fatal();
      }
      std::vector<double>& g = G.samples[k];
      if (!src.empty())
        ConvolveInPlace(src.data(), static_cast<int>(src.size()), g.data(),
                        static_cast<int>(g.size()));
      if (s.teleseismic) {
        const std::vector<double>& pulse = k >= 6 ? pulseP : pulseS;
        if (!pulse.empty())
          ConvolveInPlace(pulse.data(), static_cast<int>(pulse.size()), g.data(),
                          static_cast<int>(g.size()));
      }
      QZ_SacHeader& h = G.header[k];
      if (h.xminimum < -1000) {
        h.xminimum = h.user1;
        h.xmaximum = h.user2;
      }
    }
    QZ_SacHeader& gT = G.header[1];
    QZ_SacHeader& gZ = G.header[9];
    if (!s.teleseismic) {
      gT.t2 = gZ.t2;
      gT.xmaximum = gZ.xmaximum;
    }
    s.pTakeoff = gZ.xminimum;
    s.sTakeoff = gZ.xmaximum;
    if (npolS > 0) {
      if (s.pTakeoff < 0 || gT.xmaximum < 0) {
        warn(platform::StrFormat("No P/S take-off angle in Greens' function %s\n",
                                 shown(greenPath).c_str()));
      } else {
        for (int k = 0; k < npolS; ++k) {
          QZ_CapPolarity p;
          p.azimuth = s.azimuth;
          p.takeoff = std::abs(s.polarity[k]) == 1 ? s.pTakeoff : gT.xmaximum;
          p.code = s.polarity[k];
          polarities.push_back(p);
        }
      }
    }
    s.stationShift = static_cast<float>(sourceOffset + (tp > 0 ? tp - gZ.t1 : 0.0));
    if (s.teleseismic && extra > tp) extra -= gT.t2 + s.stationShift;

    // Windows.
    double t1, t2;
    if (pPick < 0 || sPick < 0) {
      t1 = !s.teleseismic && in.vP > 0 ? std::sqrt(s.distance * s.distance + 25.0) / in.vP : gZ.t1;
      t1 = t1 - 0.2 * nPnlMax * dt + s.stationShift;
      t2 = gT.t2 + 0.2 * nPnlMax * dt + s.stationShift;
    } else {
      t1 = std::max<double>(Defined(gT.o), pPick - 5.0);
      t2 = sPick;
    }
    if (gZ.t2 - gZ.t1 < 10) t2 += 10;
    double tL, tR;
    if (lovePick < 0 || raylPick < 0) {
      if (!s.teleseismic && in.vLove > 0 && in.vRayleigh > 0) {
        const double r = std::sqrt(s.distance * s.distance + 25.0);
        tL = r / in.vLove - 0.3 * nSurfMax * dt;
        tR = r / in.vRayleigh + 0.7 * nSurfMax * dt;
      } else {
        tL = gT.t2 - 0.3 * nSurfMax * dt;
        tR = tL + nSurfMax * dt;
      }
      tL += s.stationShift + extra;
      tR += s.stationShift + extra;
    } else {
      tL = lovePick;
      tR = raylPick;
    }
    const int nPnl = std::clamp(RoundF((t2 - t1) / dt), 0, nPnlMax);
    const int nSurf = std::clamp(RoundF((tR - tL) / dt), 0, nSurfMax);
    double starts[5] = {tL, tR - nSurf * dt, tR - nSurf * dt, t1, t1};
    int lengths[5] = {nSurf, nSurf, nSurf, nPnl, nPnl};
    s.extraShift[0] = s.extraShift[1] = s.extraShift[2] = extra;
    if (fullWave) {
      // One window for T, R and Z: from before P to the P time plus five S-P times.
      const double gt1 = gZ.t1, gt2 = gZ.t2;
      double w0;
      if (gt1 >= 0)
        w0 = std::max<double>(gt1 - 5.0, Defined(gZ.o));
      else
        w0 = in.vP > 0 ? std::sqrt(s.distance * s.distance + 25.0) / in.vP : gt1;
      w0 = w0 - 0.2 * nFull * dt + s.stationShift;
      const int n =
          std::clamp(static_cast<int>(std::floor((gt1 + 5 * (gt2 - gt1) - w0) / dt)), 0, nFull);
      for (int k = 0; k < 5; ++k) starts[k] = w0, lengths[k] = n, s.extraShift[k] = 0;
      power[0] = power[1] = power[2] = in.powerBody;
    }
    for (int k = 0; k < 5; ++k) {
      QZ_CapComponent& q = s.components[k];
      q.on = on[k];
      int dataComp = k == 0 ? 0 : (k == 1 || k == 3) ? 1 : 2;
      int first = kFirstSlot[k];
      if (s.teleseismic && k == 2) dataComp = 1, first = 2;
      if (s.teleseismic && k == 3) dataComp = 2, first = 6;
      const int ng = kGreenCount[k];
      // On a loaded set the window is not raised to the shift limit.
      q.npts = waveSet ? lengths[k] : std::max(maxShift[k], lengths[k]);
      q.start = starts[k];
      if (q.on > 0) totalSamples += q.npts;
      const double amp = std::pow(s.distance / 100.0, power[k]) * weight[k];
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
          const std::vector<double>& ds = pnl ? srcPnl : srcSurf;
          ConvolveInPlace(ds.data(), static_cast<int>(ds.size()), w.data(), n);
        }
        if (sections > 0 && (isGreen || anyOn)) ApplyIirFilter(w.data(), n, 0, num, den, sections);
        if (in.velocityCode == 2) QZ_Math::CumulativeSum(w.data(), n, dt);
        if (fullWave && isGreen) QZ_Math::CosineTaper(w.data(), n, 2, 0.5f);
        for (double& x : w) x *= amp;
      };
      const int first0 = RoundF((q.start - dataStart[dataComp]) / dt);
      double* dw = QZ_Math::CopyWindow(obs[dataComp].data(), static_cast<int>(obs[dataComp].size()),
                                       first0, q.npts);
      if (!dw && q.npts > 0) {
        Fail("fail to window the data\n");
        return fatal();
      }
      q.data.assign(dw, dw + q.npts);
      std::free(dw);
      treat(q.data, false);
      float e = 0;
      for (double x : q.data) e += static_cast<float>(x * x);
      q.dataEnergy = e;
      totalEnergy += q.on * q.dataEnergy;
      for (int j = 0; j < ng; ++j) {
        const std::vector<double>& gs = G.samples[first + j];
        const double gb = Defined(G.header[first + j].b);
        const int g0 = RoundF((q.start - s.stationShift - s.extraShift[k] - gb) / dt);
        double* gw = QZ_Math::CopyWindow(gs.data(), static_cast<int>(gs.size()), g0, q.npts);
        if (!gw && q.npts > 0) {
          Fail("fail to window the Greens functions\n");
          return fatal();
        }
        q.green[j].assign(gw, gw + q.npts);
        std::free(gw);
        treat(q.green[j], true);
        Correlate(q.data, q.green[j], maxShift[k], q.correlation[j]);
        if (doublet) {
          // The second event's window: the same Green function delaySamples later.
          double* g2 = QZ_Math::CopyWindow(gs.data(), static_cast<int>(gs.size()),
                                           g0 - delaySamples, q.npts);
          if (!g2 && q.npts > 0) {
            Fail("fail to window the Greens functions\n");
            return fatal();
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
    }
    largestDistance = std::max<double>(largestDistance, s.distance);
    largestSH = std::max(largestSH, s.components[0].npts * dt);
    stations.push_back(std::move(s));
  }
  if (stations.empty()) {
    Fail("No station available for inversion\n");
    return fatal();
  }
  const int ns = static_cast<int>(stations.size());
  const int npol = static_cast<int>(polarities.size());
  const QZ_CapPolarity* pol = polarities.empty() ? nullptr : polarities.data();
  auto sol = std::make_unique<QZ_CapSolution>();

  auto statistics = [&](double sigma2, double err[3]) {
    double c[6];
    std::copy(sol->curvature, sol->curvature + 6, c);
    QZ_Math::PrincipalValues3(c);
    for (int i = 0; i < 3; ++i) err[i] = c[i] > 0 ? std::sqrt(2 * sigma2 / c[i]) : 0.0;
    std::copy(c, c + 6, sol->curvature);
  };

  if (bootstrapCount >= 1) {
    boot_ = std::make_unique<platform::AtomicFile>();
    bootFile =
        boot_->Open(at(platform::StrFormat("CAP_Boot_out_%s%04d.ps0", id.c_str(), d100)), "w");
    if (!bootFile) {
      Fail("fail to create the bootstrap table\n");
      return fatal();
    }
    std::fprintf(bootFile, "PSDATA02\n!Event: %.19s, Model: %s, Depth:%.2f\nSAMPLES %d\n",
                 stations[0].name.c_str(), modelId.c_str(), sourceDepth, bootstrapCount);
    std::fprintf(bootFile,
                 "#  Strike Dip Rake Mw rms rof Err_1 Err_2 Err_3 ISO ISO_e CLVD CLVD_e VarReduct\n"
                 "1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0\n"
                 "PLOT_TYPE: 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
                 "PLOT_XY:   1 2 2 2 0 0 0 0 0 0 0 0 0 0 0 0\n");
    static int seed = -1;
    for (int b = 0; b < bootstrapCount; ++b) {
      long long samples = 0;
      double energy = 0;
      for (auto& s : stations)
        for (int k = 0; k < nc; ++k) {
          QZ_CapComponent& q = s.components[k];
          q.on = QZ_Math::SubtractiveRandom(&seed) < 0.5f ? 0 : 1;
          samples += q.on * q.npts;
          energy += q.on * q.dataEnergy;
        }
      GridSearch(*sol, 3, ns, stations.data(), npol, pol, in.fmThreshold, maxShift, in.tie, ranges,
                 grid, 0, nc);
      const int N = std::max(1, static_cast<int>(samples * in.dofPerSample));
      const double sigma2 = sol->misfit / N;
      double err[3];
      statistics(sigma2, err);
      if (sol->dip > 90) sol->dip = 90;
      const double vr = energy > 0 ? (1 - sol->misfit / energy) * 100 : 0.0;
      std::fprintf(bootFile,
                   "%d %.1f %.1f %.1f %4.2f %.6e %d %.4f %.4f %.4f %.2f %.2f %.2f %.2f %.2f\n", b,
                   sol->strike, sol->dip, sol->rake, ranges[0].value, sol->misfit, N, err[0],
                   err[1], err[2], ranges[1].value, std::sqrt(ranges[1].variance * sigma2),
                   ranges[2].value, std::sqrt(ranges[2].variance * sigma2), vr);
    }
    if (!boot_->Commit()) {
      boot_.reset();
      bootFile = nullptr;
      Fail("fail to write the bootstrap table\n");
      return fatal();
    }
    boot_.reset();
    bootFile = nullptr;
    CloseLogs();
    return warnings;
  }

  int repeat = in.repeat;
  int N = 1;
  double sigma2 = 0;
  auto searchOnce = [&]() {
    GridSearch(*sol, 3, ns, stations.data(), npol, pol, in.fmThreshold, maxShift, in.tie, ranges,
               grid, 0, nc);
    long long samples = 0;
    for (auto& s : stations)
      for (auto& q : s.components)
        if (q.on > 0) samples += q.npts;
    totalSamples = samples;
    N = std::max(1, static_cast<int>(totalSamples * in.dofPerSample));
    sigma2 = sol->misfit / N;
  };
  searchOnce();
  while (repeat > 0) {
    if (DisableWeakComponents(ns, stations.data(), *sol, params.cutoff, nc) == 0) break;
    --repeat;
    searchOnce();
  }
  totalEnergy = 0;
  for (auto& s : stations)
    for (auto& q : s.components) totalEnergy += q.on * q.dataEnergy;
  const bool noMinimum = !(sol->misfit < DBL_MAX) || sol->misfit < 0;
  if (sol->boundaryFlag) {
    warn(platform::StrFormat("Warning: flag=%d => the minimum %5.1f/%4.1f/%5.1f is at boundary\n",
                             sol->boundaryFlag, sol->strike, sol->dip, sol->rake));
    if (noMinimum) {
      CloseLogs();
      return warnings;
    }
  }
  // Misfit volume.
  const double best = sol->misfit;
  const int nx = grid.count[0], ny = grid.count[1], nz = grid.count[2];
  std::vector<int16_t> volume(misfitGrid.size());
  // The doublet keeps no misfit volume.
  for (int k = 0; k < (doublet ? 0 : nz); ++k) {
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        const size_t p = i + static_cast<size_t>(nx) * (j + static_cast<size_t>(ny) * k);
        double v = best > 0 ? (misfitGrid[p] - best) * 1000 / best : 0.0;
        if (!(v <= 30000)) v = 30000;
        if (v < -32768) v = -32768;
        volume[p] = static_cast<int16_t>(v);
        Logf("%05d ", volume[p]);
      }
      Logf("\n");
    }
    Logf("\n");
  }
  if (!doublet) {
    platform::AtomicFile lm3;
    // The full-wave run writes its misfit volume into the caller's working folder.
    const std::string name =
        (fullWave && !workingFolder.empty() ? workingFolder : base) +
        platform::StrFormat("CAP_out_%s%04d.lm3", id.c_str(),
                            waveSet    ? d100
                            : fullWave ? static_cast<int>(std::floor(sourceDepth * 100))
                                       : RoundF(sourceDepth * 100));
    QZ_Mat3DHeader h;
    h.tag1 = kLm3Tag1;
    h.tag2 = kLm3Tag2;
    h.version = 3;
    h.nx = static_cast<int16_t>(nx);
    h.ny = static_cast<int16_t>(ny);
    h.nz = static_cast<int16_t>(nz);
    h.dx = h.dy = h.dz = 1000;
    unsigned char head[kLm3HeaderBytes];
    EncodeLm3Header(h, head);
    bool ok = lm3.Open(name, "wb") && lm3.Write(head, sizeof head) &&
              lm3.Write(volume.data(), volume.size() * sizeof(int16_t)) && lm3.Commit();
    if (!ok) {
      Fail("fail to write %s\n", shown(name).c_str());
      return fatal();
    }
  }
  double err[3];
  statistics(sigma2, err);
  if (sol->dip > 90) {
    warn(platform::StrFormat("Warning: dip corrected by %f\n", sol->dip - 90));
    sol->dip = 90;
  }
  sol->varianceReduction = totalEnergy > 0 ? (1 - sol->misfit / totalEnergy) * 100 : 0.0;
  const double aic = totalSamples * std::log10(std::max(sol->misfit, 1e-300)) + 2.0 * freeParams;
  const double mw = ranges[0].value, iso = ranges[1].value, clvd = ranges[2].value;
  if (waveSet) {
    lastRun.valid = true;
    lastRun.depth = sourceDepth;
    lastRun.strike = sol->strike, lastRun.dip = sol->dip, lastRun.rake = sol->rake;
    lastRun.mw = static_cast<float>(mw), lastRun.iso = static_cast<float>(iso);
    lastRun.clvd = static_cast<float>(clvd);
    lastRun.misfit = sol->misfit;
    lastRun.varianceReduction = sol->varianceReduction;
    lastRun.stations = ns;
  }
  if (result) {
    *result = *sol;
    CloseLogs();
    return warnings;
  }

  // Text result.
  const double M0 = std::pow(10.0, 1.5 * mw + 16.1 - 20);
  double M[3][3], M2[3][3];
  BuildMomentTensor(iso, clvd, sol->strike, sol->dip, sol->rake, M);
  BuildMomentTensor(iso, clvd, sol->strike2, sol->dip2, sol->rake2, M2);
  if (doublet) {
    // No curvature is estimated over strike, dip and rake: the error
    // ellipsoid is written as zeros.
    platform::AtomicFile out;
    const std::string name =
        at(platform::StrFormat("CAP_out_%s%04d.txt", id.c_str(), RoundF(sourceDepth * 100)));
    if (!out.Open(name, "w")) {
      Fail("fail to create %s\n", shown(name).c_str());
      return fatal();
    }
    std::FILE* f = out.Get();
    std::fprintf(f, "Event: %.18s, lo=%.4f, la=%.4f, dep=%.2f, Model: %s, Depth:%.2f\n",
                 stations[0].name.c_str(), eventLon, eventLat, eventDepth, modelId.c_str(),
                 sourceDepth);
    const double isoE = std::sqrt(ranges[1].variance * sigma2),
                 clvdE = std::sqrt(ranges[2].variance * sigma2);
    const float sdr[2][3] = {{sol->strike, sol->dip, sol->rake},
                             {sol->strike2, sol->dip2, sol->rake2}};
    for (int e = 0; e < 2; ++e)
      std::fprintf(f,
                   "Event-%d: FM %3d %2d %3d, Mw %4.2f, rms %.6e %d, ERR ellipsoid %.0f %.0f %.0f, "
                   "ISO %3.2f %3.2f, CLVD %3.2f %3.2f\n",
                   e + 1, RoundF(sdr[e][0]), RoundF(sdr[e][1]), RoundF(sdr[e][2]), mw, sol->misfit,
                   N, 0.0, 0.0, 0.0, iso, isoE, clvd, clvdE);
    std::fprintf(f, " Var. reduc.=%.2f, AIC=%.0f\n", sol->varianceReduction, aic);
    const double(*T[2])[3] = {M, M2};
    const double share[2] = {firstShare, secondShare};
    for (int e = 0; e < 2; ++e)
      std::fprintf(f,
                   " Event-%d: MomentTensor = %8.3e(dyne*cm) %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f\n",
                   e + 1, share[e] * M0 * 1e20, T[e][0][0], T[e][0][1], T[e][0][2], T[e][1][1],
                   T[e][1][2], T[e][2][2]);
    if (in.vpVs > 0) {
      const double c = std::pow(1.5 * in.vpVs * in.vpVs - 2, 2);
      const double isoP = iso / std::sqrt(c + (1 - c) * iso * iso);
      std::fprintf(f, " PotencyTensor: ISO= %5.2f, ", isoP);
      if (in.mu > 0)
        std::fprintf(f, " P0= %8.3e m^3. ",
                     M0 * 1e13 / in.mu / std::sqrt(1 - (1 - c) * isoP * isoP));
    }
    std::fprintf(f, "Rmx=%d, Tmx=%d\n",
                 5 * static_cast<int>(std::ceil(0.2 * largestDistance - 1e-6)),
                 5 * static_cast<int>(std::ceil(0.2 * largestSH - 1e-6)));
    for (int si = 0; si < ns; ++si) {
      QZ_CapStation& s = stations[si];
      std::fprintf(f, "%s%s", CapStationTail(s.name).c_str(), s.name.size() == 24 ? "  " : " ");
      std::fprintf(f, "%5.1f/%03.0f/%03.0f/%03.0f/%-5.2f", s.distance, s.azimuth, s.pTakeoff,
                   s.sTakeoff, s.stationShift);
      for (int k = nc - 1; k >= 0; --k) {
        sol->shift[si][k] -= maxShift[k] / 2;
        std::fprintf(f, " %1d %8.2e %2d %5.2f", s.components[k].on, sol->error[si][k],
                     std::max(0, sol->correlationPercent[si][k]),
                     sol->shift[si][k] * dt + s.extraShift[k]);
      }
      std::fprintf(f, " %-2d %-2d %-2d\n", s.polarity[0], s.polarity[1], s.polarity[2]);
    }
    if (!out.Commit()) {
      Fail("fail to write %s\n", shown(name).c_str());
      return fatal();
    }
    resultPath = fs::absolute(name).string();
  } else {
    platform::AtomicFile out;
    const std::string name = at(platform::StrFormat("CAP_out_%s%04d.txt", id.c_str(), d100));
    if (!out.Open(name, "w")) {
      Fail("fail to create %s\n", shown(name).c_str());
      return fatal();
    }
    std::FILE* f = out.Get();
    std::fprintf(f, "Event: %.19s, lo=%.4f, la=%.4f, dep=%.2f, Model: %s, Depth:%.2f\n",
                 stations[0].name.c_str(), eventLon, eventLat, eventDepth, modelId.c_str(),
                 sourceDepth);
    std::fprintf(
        f,
        fullWave ? "FM %3d %2d %3d, Mw %4.2f, rms %.6e %d, ERR ellipsoid %.0f %.0f %.0f, ISO %3.2f "
                   "%3.2f, CLVD %3.2f %3.2f\n"
                 : "FM %3d %2d %3d, Mw %4.2f, rms %.6e %d, ERR ellipsoid %.4f %.4f %.4f, ISO %3.2f "
                   "%3.2f, CLVD %3.2f %3.2f\n",
        RoundF(sol->strike), RoundF(sol->dip), RoundF(sol->rake), mw, sol->misfit, N, err[0],
        err[1], err[2], iso, std::sqrt(ranges[1].variance * sigma2), clvd,
        std::sqrt(ranges[2].variance * sigma2));
    std::fprintf(f, " Var. reduc.=%.2f, AIC=%.0f\n", sol->varianceReduction, aic);
    std::fprintf(f,
                 fullWave && !waveSet
                     ? " MomentTensor= %8.3e(dyne*cm) %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f\n"
                     : " MomentTensor = %8.3e(dyne*cm) %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f\n",
                 M0 * 1e20, M[0][0], M[0][1], M[0][2], M[1][1], M[1][2], M[2][2]);
    if (in.vpVs > 0) {
      const double c = std::pow(1.5 * in.vpVs * in.vpVs - 2, 2);
      const double isoP = iso / std::sqrt(c + (1 - c) * iso * iso);
      const double p0 = M0 * 1e13 / in.mu / std::sqrt(1 - (1 - c) * isoP * isoP);
      if (fullWave) {
        std::fprintf(f, " PotencyTensor: ISO= %5.2f", isoP);
        if (in.mu > 0)
          std::fprintf(f, ", P0= %8.3e m^3. ", p0);
        else
          std::fprintf(f, ". ");
      } else {
        std::fprintf(f, " PotencyTensor: ISO= %5.2f, ", isoP);
        if (in.mu > 0) std::fprintf(f, " P0= %8.3e m^3. ", p0);
      }
    }
    std::fprintf(f, "Rmx=%d, Tmx=%d\n",
                 5 * static_cast<int>(std::ceil(0.2 * largestDistance - 1e-6)),
                 5 * static_cast<int>(std::ceil(0.2 * largestSH - 1e-6)));
    for (int m = 1; m < sol->minimaCount; ++m) {
      const int p = sol->minima[m];
      if (p < 0 || static_cast<size_t>(p) >= misfitGrid.size()) continue;
      const double mm = misfitGrid[p];
      if (!(mm - best < in.otherMinima * sigma2)) continue;
      const int i = p % nx, j = (p / nx) % ny, k = p / (nx * ny);
      std::fprintf(f, " %3d %2d %3d %4.2f %9.3e %3.1f\n", RoundF(grid.origin[0] + i * grid.step[0]),
                   RoundF(grid.origin[1] + j * grid.step[1]),
                   RoundF(grid.origin[2] + k * grid.step[2]), mw, mm,
                   sigma2 > 0 ? (mm - best) / sigma2 : 0.0);
    }
    for (int si = 0; si < ns; ++si) {
      QZ_CapStation& s = stations[si];
      // A loaded set's stations go by their codes.
      if (waveSet)
        std::fprintf(f, "%s  ", s.name.c_str());
      else
        std::fprintf(f, "%s%s", CapStationTail(s.name).c_str(), s.name.size() == 24 ? "  " : " ");
      std::fprintf(
          f, fullWave ? "%5.1f/%03.0f/%03.0f/%03.0f/%-5.2f" : "%.2f/%03.0f/%03.0f/%03.0f/%-5.2f",
          s.distance, s.azimuth, s.pTakeoff, s.sTakeoff, s.stationShift);
      for (int k = nc - 1; k >= 0; --k) {
        sol->shift[si][k] -= maxShift[k] / 2;
        std::fprintf(f, " %1d %8.2e %2d %5.2f", s.components[k].on, sol->error[si][k],
                     std::max(0, sol->correlationPercent[si][k]),
                     sol->shift[si][k] * dt + s.extraShift[k]);
      }
      if (fullWave)
        std::fprintf(f, " %-2d %-2d %-2d\n", s.polarity[0], 0, 0);
      else
        std::fprintf(f, " %-2d %-2d %-2d, tp=%.2f\n", s.polarity[0], s.polarity[1], s.polarity[2],
                     s.tp);
    }
    if (!out.Commit()) {
      Fail("fail to write %s\n", shown(name).c_str());
      return fatal();
    }
    resultPath = fs::absolute(name).string();
  }

  // Waveforms.
  const std::string folder = at(platform::StrFormat("%s%03d", id.c_str(), d10));
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (int si = 0; si < ns; ++si) {
    QZ_CapStation& s = stations[si];
    double coef[12];
    MomentTensorAzimuthCoefs(s.azimuth, M, coef);
    const double c[6] = {coef[9], coef[6], coef[3], coef[0], coef[8], coef[5]};
    MomentTensorAzimuthCoefs(s.azimuth, M2, coef);
    const double c2[6] = {coef[9], coef[6], coef[3], coef[0], coef[8], coef[5]};
    const std::string tail = CapFileToken(waveSet ? s.name : CapStationTail(s.name));
    QZ_WaveDataSAC_Ex set;
    set.AllocSacSet(2 * nc);
    static const char* const kFullNames[3] = {"T", "R", "Z"};
    for (int k = 0; k < nc; ++k) {
      const char* compName = fullWave ? kFullNames[k] : kCompNames[k];
      const QZ_CapComponent& q = s.components[k];
      QZ_SacHeader h;
      SacNewHeader(&h, static_cast<float>(dt), q.npts, static_cast<float>(q.start));
      h.dist = s.distance;
      h.az = s.azimuth;
      h.xminimum = s.pTakeoff;
      h.xmaximum = s.sTakeoff;
      h.b = h.a = static_cast<float>(q.start - s.stationShift);
      h.e = h.b + dt * (q.npts - 1);
      h.idep = in.velocityCode == 2 ? 6 : 7;
      std::vector<double> obsW(q.npts), synW(q.npts, 0.0);
      for (int i = 0; i < q.npts; ++i) obsW[i] = q.data[i] * 1e7 / M0;
      const int ng = kGreenCount[k];
      for (int j = 0; j < ng; ++j) {
        const double cj = k == 0 ? c[4 + j] : c[j];
        if (!doublet) {
          for (int i = 0; i < q.npts; ++i) synW[i] += cj * q.green[j][i];
          continue;
        }
        // The doublet's synthetic is the sum of both events.
        const double dj = k == 0 ? c2[4 + j] : c2[j];
        for (int i = 0; i < q.npts; ++i)
          synW[i] += firstShare * cj * q.green[j][i] + secondShare * dj * q.green2[j][i];
      }
      for (double& x : synW) x *= sol->scale[si][k] * 1e7;
      QZ_SacHeader hs = h;
      const double shiftT = sol->shift[si][k] * dt + s.extraShift[k];
      hs.b = h.b - static_cast<float>(shiftT);
      hs.a = h.a - static_cast<float>(shiftT);
      hs.e = hs.b + dt * (q.npts - 1);
      SacSetText(h.kcmpnm, 8, compName);
      SacSetText(hs.kcmpnm, 8, compName);
      SacSetText(h.kstnm, 8, tail.c_str());
      SacSetText(hs.kstnm, 8, tail.c_str());
      const std::vector<double>* w[2] = {&obsW, &synW};
      const QZ_SacHeader* hh[2] = {&h, &hs};
      for (int r = 0; r < 2; ++r) {
        const int rec = 2 * k + r;
        set.sacHeaders[rec] = *hh[r];
        float* d = static_cast<float*>(std::malloc(std::max(1, q.npts) * sizeof(float)));
        if (!d) {
          Fail("fail to allocate memory for output\n");
          return fatal();
        }
        for (int i = 0; i < q.npts; ++i) d[i] = static_cast<float>((*w[r])[i]);
        std::free(set.sacData[rec]);
        set.sacData[rec] = d;
        if (writeSac == 1 || waveSet) {
          const std::string p =
              folder + "/" + tail + "_" + compName + (r ? "_syn.sac" : "_obs.sac");
          SacWriteFileFromDouble(p.c_str(), hh[r], w[r]->data(), 1.0f);
        }
      }
    }
    set.recordCount = 2 * nc;
    if (waveSet) continue;  // the windows of a loaded set go as SAC files only
    const std::string p = folder + "/" + tail + ".sacs";
    if (set.WriteSacsFile(p) != 0) {
      Fail("fail to write %s\n", shown(p).c_str());
      return fatal();
    }
  }
  CloseLogs();
  return warnings;
}
