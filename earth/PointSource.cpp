// Point source: moment tensor, radiation, azimuth coefficients, source time
// functions and synthetics from Green-function sets.
#include "earth/PointSource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/Interpolation.h"
#include "core/MultiVar.h"
#include "core/DataVar.h"
#include "numerics/IIR.h"
#include "platform/Log.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace {
// Degrees become radians through this factor at the entry of the functions here that use it, so
// their arguments must be in degrees.
constexpr double kPointSourceRad = 3.14159265358979323846 / 180.0;
// The most zeros a synthetic record is led by before its Green set's first
// sample (2^22, some 40 000 s at 0.01 s).
constexpr double kMaxLeadSamples = 4194304;
}  // namespace

// Each setter refreshes only its own angle's group of values, so a grid search can hold strike and
// dip and call just SetRake in its inner loop.
MomentTensorAngles::MomentTensorAngles(double strike, double dip, double rake) {
  SetStrike(strike);
  SetDip(dip);
  SetRake(rake);
}

void MomentTensorAngles::SetStrike(double strike) {
  const double ph = strike * kPointSourceRad;
  sp = std::sin(ph), cp = std::cos(ph), s2p = std::sin(2 * ph), c2p = std::cos(2 * ph);
}

void MomentTensorAngles::SetDip(double dip) {
  const double de = dip * kPointSourceRad;
  sd = std::sin(de), cd = std::cos(de), s2d = std::sin(2 * de), c2d = std::cos(2 * de);
}

void MomentTensorAngles::SetRake(double rake) {
  const double la = rake * kPointSourceRad;
  sl = std::sin(la), cl = std::cos(la);
}

void BuildMomentTensor(double iso, double clvd, double strike, double dip, double rake,
                       double M[3][3]) {
  BuildMomentTensor(iso, clvd, MomentTensorAngles(strike, dip, rake), M);
}

// Adds an isotropic, a double-couple and a CLVD part whose weights keep the sum of squares of all
// nine elements at 2 while |iso| and |clvd| are at most 1. For iso 0.6, clvd 0, strike 0, dip 90,
// rake 0 the diagonal is 0.49 each and M[0][1] is 0.8: 3 x 0.24 + 2 x 0.64 = 2. The factor
// 0.8164966 is sqrt(2/3).
void BuildMomentTensor(double iso, double clvd, const MomentTensorAngles& t, double M[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M[i][j] = i == j ? iso * 0.8164966 : 0.0;
  // At |iso| = 1 nothing is left for the deviatoric part. Beyond 1 the test also keeps the square
  // root below from a negative argument, and M is then purely diagonal.
  if (1 - iso * iso > 0) {
    const double w = std::sqrt(1 - iso * iso), wdc = w * std::sqrt(std::max(0.0, 1 - clvd * clvd));
    const double sd = t.sd, cd = t.cd, s2d = t.s2d, c2d = t.c2d;
    const double sl = t.sl, cl = t.cl;
    const double sp = t.sp, cp = t.cp, s2p = t.s2p, c2p = t.c2p;
    M[0][0] += -wdc * (sd * cl * s2p + sp * sp * s2d * sl);
    M[0][1] += wdc * (sd * cl * c2p + 0.5 * s2p * s2d * sl);
    M[0][2] += -wdc * (cp * cd * cl + sp * sl * c2d);
    M[1][1] += wdc * (sd * cl * s2p - cp * cp * s2d * sl);
    M[1][2] += wdc * (cp * sl * c2d - sp * cd * cl);
    M[2][2] += wdc * sl * s2d;
    // A CLVD share of 1e-4 or less is dropped, which saves the vector work; the double couple
    // keeps its weight as computed above.
    if (std::abs(clvd) > 1e-4) {
      // n is the fault normal, d the slip direction and b = n x d the null axis, all unit vectors.
      // The CLVD has 2 along b and -1 along n and d, so it adds no trace and is orthogonal to the
      // double couple, which is n d + d n.
      const double n[3] = {-sp * sd, cp * sd, -cd};
      const double d[3] = {cp * cl + sp * cd * sl, sp * cl - cp * cd * sl, -sd * sl};
      const double b[3] = {n[1] * d[2] - n[2] * d[1], n[2] * d[0] - n[0] * d[2],
                           n[0] * d[1] - n[1] * d[0]};
      const double f = clvd * w / std::sqrt(3.0);
      for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) M[i][j] += f * (2 * b[i] * b[j] - n[i] * n[j] - d[i] * d[j]);
    }
  }
  // Only the upper triangle has been summed so far. The mirroring has to come last, or the lower
  // half would miss the CLVD part.
  M[1][0] = M[0][1];
  M[2][0] = M[0][2];
  M[2][1] = M[1][2];
}

// Projects the tensor on the ray: the sum of M[j][k] r[j] e[k], with r the ray direction (take-off
// 0 is straight down, as z points down) and e the unit polarisation. For P, e is r itself; for SV
// it is the derivative of r by take-off; for SH it is horizontal, towards growing azimuth. With
// M[0][1] = M[1][0] = 1 alone, P at take-off 90 and azimuth 45 gives 2 x 0.5 = 1.
double QZ_SourcePar::RadiationAmplitude(const double M[3][3], double takeoff, double azimuth,
                                        int phase) {
  const double i = takeoff * kPointSourceRad, p = azimuth * kPointSourceRad;
  const double r[3] = {std::sin(i) * std::cos(p), std::sin(i) * std::sin(p), std::cos(i)};
  double e[3];
  switch (phase) {
    case 1: std::copy(r, r + 3, e); break;
    case 2:
      e[0] = std::cos(p) * std::cos(i);
      e[1] = std::sin(p) * std::cos(i);
      e[2] = -std::sin(i);
      break;
    case 3:
      e[0] = -std::sin(p);
      e[1] = std::cos(p);
      e[2] = 0;
      break;
    default: return 0;
  }
  double s = 0;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) s += M[j][k] * r[j] * e[k];
  return s;
}

void MomentTensorAzimuthCoefs(double az, const double M[3][3], double coef[12]) {
  // The inline overload takes the sine first and the cosine second. Both are plain doubles, so a
  // swap would compile and give coefficients for another azimuth.
  MomentTensorAzimuthCoefs(std::sin(az * kPointSourceRad), std::cos(az * kPointSourceRad), M, coef);
}

// The ramps take nr steps each and the whole function nr + nd samples, starting from 0. Rise 0.2,
// duration 1.0 and dt 0.1 give nr = 2, nd = 10, a = 0.05 and the samples 0, 0.05, nine times 0.1,
// 0.05, which sum to 1. The caller releases the array with delete[].
double* MakeTrapezoidSourceFunction(double rise, double duration, double dt, int* n,
                                    const char* sacPath) {
  // With dt not positive, or rise and duration under a step and a half, both counts are 1 and the
  // result is {0, 1}: a unit spike one sample late. The cap of 1e6 bounds the array and keeps
  // large quotients within int.
  int nr = 1, nd = 1;
  if (dt > 0) {
    nr = std::max(1, static_cast<int>(std::floor(std::min(rise / dt + 0.5, 1e6))));
    nd = std::max(1, static_cast<int>(std::floor(std::min(duration / dt + 0.5, 1e6))));
  }
  // The shorter time must be the ramp. With nr <= nd the mirrored index count - i never falls
  // below nr, so the falling side cannot overwrite a rising sample still needed for the next step.
  if (nd < nr) std::swap(nr, nd);
  const int count = nr + nd;
  const double a = 1.0 / (static_cast<double>(nr) * nd);
  double* s = new double[count]();
  for (int i = 1; i <= nr; ++i) {
    s[i] = s[i - 1] + a;
    s[count - i] = s[i];
  }
  for (int i = nr + 1; i <= nd - 1; ++i) s[i] = s[i - 1];
  if (n) *n = count;
  if (sacPath) {
    QZ_SacHeader h;
    SacNewHeader(&h, static_cast<float>(dt), count, 0.0f);
    SacSetText(h.kcmpnm, 8, "s.time");
    SacWriteFileFromDouble(sacPath, &h, s, 1.0f);
  }
  return s;
}

// The duration is 10^((Mw - 5)/2) s and the rise a quarter of it: 1 s and 0.25 s at Mw 5, 3.16 s
// and 0.79 s at Mw 6. A positive step rounds both up, so with step 0.5 the latter become 3.5 s and
// 1 s, and neither is rounded down to zero. rise may be null.
float SourceDurationFromMagnitude(float Mw, float* rise, float step) {
  float d = std::pow(10.0f, (Mw - 5.0f) * 0.5f);
  float r = d * 0.25f;
  if (step > 0) {
    d = step * std::ceil(d / step);
    r = step * std::ceil(r / step);
  }
  if (rise) *rise = r;
  return d;
}

double DirectivityFactor(double az, double strike, double dip, double r, double c, double v) {
  constexpr double rad = 3.14159265358979323846 / 180;
  const double a = (az - strike) * rad;
  return 1 - v *
                 (std::sin(a) * std::sin(r * rad) -
                  std::sin(dip * rad) * std::cos(a) * std::cos(r * rad)) /
                 c;
}

void ConvolveInPlace(const double* coef, int nc, double* data, int n) {
  if (!coef || !data || nc <= 0 || n <= 0) return;
  // The input is copied because each output sample needs earlier input samples that the loop has
  // already overwritten. The sum is not multiplied by dt, so coefficients that sum to 1 keep the
  // level of a steady signal.
  std::vector<double> x(data, data + n);
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int k = 0; k < nc && k <= i; ++k) s += coef[k] * x[i - k];
    data[i] = s;
  }
}

// Zeroing the header sets npts to 0, which Combine and MakeSeismograms read as "no source function
// set".
QZ_SourcePar::QZ_SourcePar() { std::memset(&sourceHeader, 0, sizeof sourceHeader); }

QZ_SourcePar::~QZ_SourcePar() { delete[] sourceFunction; }

bool QZ_SourcePar::SetBandPass(float f1, float f2, float dt) {
  // Each section takes three coefficients, so the arrays of 30 hold 10 sections. A band-pass is
  // allowed two sections per order here, which limits filterOrder to 5.
  constexpr int kHeld = int(sizeof filterNum / sizeof filterNum[0]) / 3;
  // The negated comparisons also refuse NaN. The upper corner must lie below the Nyquist
  // frequency, 50 Hz at dt = 0.01 s.
  if (!(dt > 0) || !(f1 > 0) || !(f2 > f1) || f2 >= 0.5 / dt || filterOrder < 1 ||
      2 * filterOrder > kHeld) {
    platform::Log(platform::LogLevel::Warning,
                  "Band-pass %g-%g Hz of order %d at %g s cannot be designed", f1, f2, filterOrder,
                  dt);
    return false;
  }
  // The design goes into local arrays and is copied only once its count is known to fit, so a
  // failed call leaves the previous filter usable.
  double num[3 * kIirMaxSections] = {}, den[3 * kIirMaxSections] = {};
  int count = 0;
  DesignIirFilter(filterOrder, "BP", "BU", 1.0, 1.0, f1, f2, dt, num, den, &count);
  if (count <= 0 || count > kHeld) return false;
  std::copy(num, num + 3 * count, filterNum);
  std::copy(den, den + 3 * count, filterDen);
  sectionCount = count;
  return true;
}

// Fills coef in groups of three (Z, R, T) for azimuthal orders 0, 1 and 2, the layout Combine
// indexes as 3 * j + c. The values equal the first nine of MomentTensorAzimuthCoefs for a unit
// double couple of strike 0 seen at azimuth a. For dip 90 and rake 0 at a = 45, coef[6] and
// coef[7] are -1 and the transverse coef[8] is 0.
void QZ_SourcePar::SetDoubleCouple(double a, double delta, double lambda) {
  a *= kPointSourceRad;
  delta *= kPointSourceRad;
  lambda *= kPointSourceRad;
  const double sl = std::sin(lambda), cl = std::cos(lambda), sd = std::sin(delta),
               cd = std::cos(delta), s2d = std::sin(2 * delta), c2d = std::cos(2 * delta);
  coef[0] = coef[1] = 0.5 * sl * s2d;
  coef[2] = 0;
  coef[3] = coef[4] = cd * cl * std::cos(a) - sl * c2d * std::sin(a);
  coef[5] = c2d * sl * std::cos(a) + cd * cl * std::sin(a);
  coef[6] = coef[7] = -sd * cl * std::sin(2 * a) - 0.5 * s2d * sl * std::cos(2 * a);
  coef[8] = sd * cl * std::cos(2 * a) - 0.5 * s2d * sl * std::sin(2 * a);
}

// The object owns the returned samples: they stay valid until the next call or the destructor. The
// header is renewed along with them, because its npts is the length Combine passes to the
// convolution.
double* QZ_SourcePar::SetTrapezoidSource(float rise, float dur, double dt) {
  int n = 0;
  double* s = MakeTrapezoidSourceFunction(rise, dur, dt, &n, nullptr);
  delete[] sourceFunction;
  sourceFunction = s;
  SacNewHeader(&sourceHeader, static_cast<float>(dt), n, 0.0f);
  return s;
}

int QZ_SourcePar::RunDoubleCouple(float azimuth, float Mw, float st, float dp, float rk,
                                  QZ_WaveDataSAC_Ex* out) {
  termCount = 3;
  // Only the difference of azimuth and strike enters the coefficients. The strike and dip stored
  // below are still needed, as Combine reads them for the rupture direction.
  SetDoubleCouple(azimuth - st, dp, rk);
  strike = st;
  dip = dp;
  rake = rk;
  // The moment comes out in units of 1e20 dyne cm, hence the -20: Mw 6 gives 10^5.1, about 1.26e5.
  moment = std::pow(10.0, 1.5 * Mw + 16.1 - 20);
  return MakeSeismograms(azimuth, out);
}

// Sums the Green records into three components, then applies source function, integration or
// differentiation, and filter. On success the caller owns the three arrays and must delete[] them;
// on a return of 0 none has been allocated.
int QZ_SourcePar::Combine(float az, double* comp[3], int& ns, double& dt, QZ_SacHeader& green) {
  QZ_WaveDataSAC_Ex set;
  const std::string path = greenFolder + greenBase + ".sacs";
  if (set.ReadSacsFile(path) <= 0 || set.recordCount <= 0) {
    platform::Log(platform::LogLevel::Error, "Synthetics: cannot read the Green set %s",
                  path.c_str());
    return 0;
  }
  ns = set.sacHeaders[0].npts;
  dt = set.sacHeaders[0].delta;
  if (ns <= 0 || !(dt > 0)) {
    platform::Log(platform::LogLevel::Error, "Synthetics: the Green set %s holds no samples",
                  path.c_str());
    return 0;
  }
  for (int c = 0; c < 3; ++c) comp[c] = new double[ns]();
  green = set.sacHeaders[0];
  for (int j = 0; j < termCount && j < 3; ++j) {
    for (int c = 0; c < 3; ++c) {
      const int r = 3 * j + c;
      if (r >= set.recordCount || !set.sacData[r]) continue;
      // With a single term the first three records are scaled by the moment alone and coef is not
      // used.
      const double amp = termCount == 1 ? moment : moment * coef[r];
      // The first record sets the length of the sum. Longer records are cut to it so that comp is
      // not overrun, and shorter ones leave the rest of their contribution at zero.
      const int n = std::min(ns, set.sacHeaders[r].npts);
      for (int i = 0; i < n; ++i) comp[c][i] += amp * set.sacData[r][i];
      // The header handed back is that of the last record used, so the begin time and the t1 and
      // t2 marks come from there and not from the first record.
      green = set.sacHeaders[r];
    }
  }
  // With a rupture direction the source time function is the trapezoid of
  // the rise time and duration seen from this azimuth (shortened ahead of
  // the rupture, lengthened behind it); it replaces the plain source
  // function, which would otherwise lengthen every pulse a second time.
  const bool directive = ruptureDirection > -0.5f;
  if (directive) {
    const double phi = (az - strike) * kPointSourceRad, r = ruptureDirection * kPointSourceRad,
                 de = dip * kPointSourceRad;
    // v is the rupture velocity's component towards the station, and 1 - v / c scales rise time
    // and duration. With the default speeds, phi = 0 and r = 0 give v = 2.4 and an S factor of 1 -
    // 2.4 / 3.0 = 0.2, so 1 s shrinks to 0.2 s; at phi = 180 it grows to 1.8 s. Z is convolved
    // with the function for vp, R and T with the one for vs.
    const double v = ruptureVelocity *
                     (std::cos(phi) * std::cos(r) - std::cos(de) * std::sin(phi) * std::sin(r));
    int np = 0, nsf = 0;
    double* pf = MakeTrapezoidSourceFunction((1 - v / vp) * riseTime, (1 - v / vp) * duration, dt,
                                             &np, nullptr);
    double* sf = MakeTrapezoidSourceFunction((1 - v / vs) * riseTime, (1 - v / vs) * duration, dt,
                                             &nsf, nullptr);
    ConvolveInPlace(pf, np, comp[0], ns);
    ConvolveInPlace(sf, nsf, comp[1], ns);
    ConvolveInPlace(sf, nsf, comp[2], ns);
    delete[] pf;
    delete[] sf;
  }
  for (int c = 0; c < 3; ++c) {
    if (!directive && sourceHeader.npts > 0 && sourceFunction)
      ConvolveInPlace(sourceFunction, sourceHeader.npts, comp[c], ns);
    if (outputKind == -1) QZ_Math::CumulativeSum(comp[c], ns, dt);
    if (outputKind == 1) QZ_Math::Differentiate(comp[c], ns, dt);
    // The switch alone does nothing: sectionCount stays 0 until SetBandPass has succeeded.
    if (filterOn && sectionCount > 0)
      ApplyIirFilter(comp[c], ns, 0, filterNum, filterDen, sectionCount);
  }
  return 3;
}

void QZ_SourcePar::FillHeader(QZ_SacHeader& h, const QZ_SacHeader& green, float az) const {
  h.t1 = green.t1;
  h.t2 = green.t2;
  SacSetText(h.kt1, 8, "tp");
  SacSetText(h.kt2, 8, "ts");
  h.az = az;
  // Maps outputKind -1, 0 and 1 to 6, 7 and 8, the SAC codes for displacement, velocity and
  // acceleration.
  h.idep = outputKind + 7;
  // The source depth is read from the digits after the first "hs" in the set's name, in
  // hundredths: "hs1050" gives 10.5. A name without "hs", or without digits after it, gives 0.
  const size_t at = greenBase.find("hs");
  h.evdp = at == std::string::npos ? 0.0f : 0.01f * std::atoi(greenBase.c_str() + at + 2);
  h.evel = 0;
  if (station) {
    h.dist = station->distance;
    h.stlo = station->longitude;
    h.stla = station->latitude;
    h.stel = station->elevation;
    h.stdp = 0;
    SacSetStationCodes(&h, station->network, station->station);
  } else {
    h.dist = green.dist;
  }
}

int QZ_SourcePar::MakeSeismogramsFromFile(float az) { return MakeSeismograms(az, nullptr); }

int QZ_SourcePar::MakeSeismogramsFromFile(float az, const QZ_WaveData* reference,
                                          QZ_WaveData* output) {
  // Without both sets there is nothing to write into, so the components go to SAC files instead.
  if (!reference || !output) return MakeSeismograms(az, nullptr);
  double* comp[3] = {nullptr, nullptr, nullptr};
  int ns = 0;
  double dt = 0;
  QZ_SacHeader green;
  if (!Combine(az, comp, ns, dt, green)) return 0;
  const int current = reference->GetCurrentTraceIndex();
  for (int c = 0; c < 3; ++c) {
    QZ_WaveTrace* t = output->GetTrace(current + (c == 0 ? 2 : c == 1 ? 0 : 1));
    const QZ_SacHeader* th = t ? t->GetSacHeader() : nullptr;
    if (!th) continue;
    // At most the header's sample count is written, even if the buffer is enlarged below to hold
    // ns samples.
    const int want = std::min(th->npts, ns);
    if (t->GetSampleCount() < ns && !t->Resize(ns)) {
      platform::Log(platform::LogLevel::Error, "Synthetics: no memory for %d samples", ns);
      continue;
    }
    const double amp = t->GetAmplitudeFactor();
    const double scale = 10.0 / (amp != 0 ? amp : 1.0);
    float* s = t->GetSamples();
    const int held = t->GetSampleCount();
    // Where the Green set starts in the trace: refused (the trace left as it
    // was) when the two begin times put no sample of the one inside the other.
    const double shift = std::trunc((green.b - th->b) / dt);
    // Tested as a double before the cast to int, and negated so that NaN is refused too. At shift
    // = -want the last sample would land on index -1, at shift = held the first would land one
    // past the end. A set beginning 2.5 s after the trace at dt = 0.5 s has shift 5.
    if (!(shift > -static_cast<double>(want) && shift < static_cast<double>(held))) {
      platform::Log(platform::LogLevel::Error,
                    "Synthetics: the Green set begins at %g s, the trace at %g s: no sample of "
                    "the set lies inside the trace",
                    double(green.b), double(th->b));
      continue;
    }
    const int offset = static_cast<int>(shift);
    for (int i = 0; i < want && s; ++i) {
      const int j = offset + i;
      if (j >= 0 && j < held) s[j] = static_cast<float>(scale * comp[c][i]);
    }
    t->UpdateStatistics(false);
  }
  for (double* c : comp) delete[] c;
  return 3;
}

// Both branches share Combine's result, and each return after it has to free comp. A null out
// selects the SAC files.
int QZ_SourcePar::MakeSeismograms(float az, QZ_WaveDataSAC_Ex* out) {
  static const char kComp[3] = {'Z', 'R', 'T'};
  float caz[3] = {0, az, az + 90};
  // The transverse azimuth is wrapped into the circle: az 300 gives 390, stored as 30.
  if (caz[2] > 360) caz[2] -= 360;
  const float cinc[3] = {0, 90, 90};
  double* comp[3] = {nullptr, nullptr, nullptr};
  int ns = 0;
  double dt = 0;
  QZ_SacHeader green;
  if (!Combine(az, comp, ns, dt, green)) return 0;
  if (out) {
    // The set's lists are rebuilt in local copies and moved back only after all three buffers
    // exist, so a refusal or lack of memory leaves out unchanged.
    const int first = out->recordCount;
    // The set grows by three records here, so callers need not size it.
    std::vector<QZ_SacHeader> hdrs(
        out->sacHeaders.begin(),
        out->sacHeaders.begin() + std::min<size_t>(first, out->sacHeaders.size()));
    std::vector<float*> data(out->sacData.begin(),
                             out->sacData.begin() + std::min<size_t>(first, out->sacData.size()));
    // The records start at time 0: a Green set that begins later is led by
    // zeros. Its begin time is checked before anything is allocated: one that
    // is not finite, or would lead the set's samples by more than
    // kMaxLeadSamples, is refused.
    const double lead = std::trunc(green.b / dt);
    if (!(std::fabs(lead) <= kMaxLeadSamples)) {
      platform::Log(platform::LogLevel::Error,
                    "Synthetics: the Green set %s%s.sacs begins at %g s, %g samples of %g s "
                    "before its %d samples; refused",
                    greenFolder.c_str(), greenBase.c_str(), double(green.b), lead, dt, ns);
      for (double* c : comp) delete[] c;
      return 0;
    }
    const int shift = static_cast<int>(lead);
    // A set that begins before time 0 has a negative shift and loses its earliest samples: b = -1
    // s at dt = 0.5 s gives shift -2 and ns - 2 samples. At least one sample is kept, so the
    // record is never empty.
    const int npts = std::max(1, ns + shift);
    std::vector<float*> made(3, nullptr);
    for (float*& m : made) {
      // calloc supplies the leading zeros, and the buffers pair with std::free, not delete[]. On
      // failure the entries not yet made are null, which free accepts.
      m = static_cast<float*>(std::calloc(static_cast<size_t>(npts), sizeof(float)));
      if (!m) {
        platform::Log(platform::LogLevel::Error, "Synthetics: no memory for %d samples", npts);
        for (float* f : made) std::free(f);
        for (double* c : comp) delete[] c;
        return 0;
      }
    }
    hdrs.resize(first + 3);
    data.resize(first + 3, nullptr);
    for (int c = 0; c < 3; ++c) {
      // Records are stored in the order R, T, Z, while comp is in the order Z, R, T.
      const int r = first + (c == 0 ? 2 : c == 1 ? 0 : 1);
      QZ_SacHeader& h = hdrs[r];
      SacNewHeader(&h, static_cast<float>(dt), npts, 0.0f);
      FillHeader(h, green, az);
      h.cmpinc = cinc[c];
      h.cmpaz = caz[c];
      char name[8] = {'B', 'H', kComp[c], 0};
      SacSetText(h.kcmpnm, 8, name);
      float* s = made[c];
      for (int i = 0; i < ns; ++i) {
        const int j = i + shift;
        if (j >= 0 && j < npts) s[j] = static_cast<float>(1e7 * comp[c][i]);
      }
      data[r] = s;
    }
    out->sacHeaders = std::move(hdrs);
    out->sacData = std::move(data);
    out->recordCount = first + 3;
  } else if (outBase.find_first_of("/\\") != std::string::npos ||
             outBase.find("..") != std::string::npos) {
    platform::Log(platform::LogLevel::Error,
                  "Synthetics: the name \"%s\" would leave the output folder", outBase.c_str());
    for (double* c : comp) delete[] c;
    return 0;
  } else {
    for (int c = 0; c < 3; ++c) {
      QZ_SacHeader h;
      // The files keep the Green set's begin time in their header, so unlike the records added to
      // out they need no leading zeros.
      SacNewHeader(&h, static_cast<float>(dt), ns, green.b);
      FillHeader(h, green, az);
      h.cmpinc = cinc[c];
      h.cmpaz = caz[c];
      char name[8] = {'B', 'H', kComp[c], 0};
      SacSetText(h.kcmpnm, 8, name);
      // The name tells whether a source function was set: base "x" gives "x_Z.sac" with one and
      // "x_i_Z.sac" without.
      const std::string path = outFolder + outBase + (sourceHeader.npts > 0 ? "_" : "_i_") +
                               std::string(1, kComp[c]) + ".sac";
      SacWriteFileFromDouble(path.c_str(), &h, comp[c], 1e7f);
    }
  }
  for (double* c : comp) delete[] c;
  return 3;
}

void QZ_SynthContext::SetDefaults() {
  // The list has exactly as many values as par, and the position of each is its meaning, so the
  // two must change together.
  const float d[13] = {0.1f, 5.0f, 1.0f, 0.4f, 0, 0, 7.8f, 1.73f, 30.0f, 0.05f, 0.15f, 0.02f, 0.1f};
  std::copy(d, d + 13, par);
}

int QZ_SynthContext::LoadSacSets(const std::string& greenFolder, const std::string& sacFolder,
                                 QZ_MultiVarObj* table) {
  namespace fs = std::filesystem;
  struct Row {
    double lo, la, h, m;
  };
  std::vector<Row> rows;
  std::vector<std::string> names;
  std::error_code ec;
  // The error code keeps a missing or unreadable folder from throwing: the loop then has no
  // entries and the count is 0.
  for (const fs::directory_entry& e : fs::directory_iterator(sacFolder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name[0] == '.' || e.is_directory(ec) || e.path().extension() != ".sacs")
      continue;
    names.push_back(e.path().string());
  }
  // Directory order is unspecified; sorting the paths gives the same row numbers on each run over
  // the same files.
  std::sort(names.begin(), names.end());
  for (const std::string& path : names) {
    // The limit matches the 1000 rows allocated for the table below. Sets that cannot be read do
    // not count towards it.
    if (rows.size() >= 1000) break;
    QZ_WaveDataSAC_Ex set;
    if (set.ReadSacsFile(path) <= 0 || set.recordCount <= 0) continue;
    const QZ_SacHeader& h = set.sacHeaders[0];
    // SAC marks an unset header word with a sentinel value, which would distort the table's
    // columns, so it becomes 0.
    auto val = [](float v) { return v == SAC_UNDEF_F ? 0.0 : static_cast<double>(v); };
    rows.push_back({val(h.stlo), val(h.stla), val(h.evdp), val(h.mag)});
  }
  const int n = static_cast<int>(rows.size());
  // A null table asks for the count alone. The count is also returned when the table cannot be
  // allocated, so it does not prove that rows were written.
  if (!table) return n;
  if (!table->Allocate(11, 1000)) return n;
  double* col[5];
  for (int c = 0; c < 5; ++c) col[c] = table->Column(c);
  for (int i = 0; i < n; ++i) {
    col[0][i] = i;
    col[1][i] = rows[i].lo;
    col[2][i] = rows[i].la;
    col[3][i] = rows[i].h;
    col[4][i] = rows[i].m;
  }
  table->columnCount = 5;
  table->dataRowCount = n;
  table->GetColumnVar(0)->Set(n, 0, n, "#", "", 1);
  table->GetColumnVar(1)->Set(n, 0, 360, "lo", "deg", 2);
  table->GetColumnVar(2)->Set(n, -90, 90, "la", "deg", 2);
  table->GetColumnVar(3)->Set(n, 0, 30, "H", "km", 2);
  table->GetColumnVar(4)->Set(n, 0, 8, "m", "", 2);
  char title[600];
  std::snprintf(title, sizeof title, "GreenFun: %s, SACx: %s", greenFolder.c_str(),
                sacFolder.c_str());
  table->header[0] = title;
  table->headerCount = 1;
  return n;
}
