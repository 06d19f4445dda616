// Temporal ETAS simulation: the conditional intensity, the random samplers,
// event times by thinning, catalogues simulated from a fitted model and the
// Monte-Carlo standard errors of its parameters.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "seismicity/Etas.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Redraws of a truncated sampler before it takes the bound; candidate
// draws of the thinning per event.
constexpr int kMaxRedraws = 10000;
constexpr long long kDrawsPerEvent = 100000;

std::string Text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Text(const char* fmt, ...) {
  platform::CNumericScope c;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return n > 0 ? std::string(buf, std::size_t(std::min(n, int(sizeof buf) - 1))) : std::string();
}

// A uniform number in (0, 1) of the subtractive generator: 0 is skipped, as
// the samplers take its logarithm.
float Uniform(int* seed) {
  float u = QZ_Math::SubtractiveRandom(seed);
  for (int k = 0; k < 100 && !(u > 0); ++k) u = QZ_Math::SubtractiveRandom(seed);
  return u > 0 ? u : 1e-7f;
}

// Up to one significant digit.
double RoundUp(double v) {
  if (!(v > 0)) return 1;
  const double e = std::pow(10.0, std::floor(std::log10(v)));
  return std::ceil(v / e - 1e-9) * e;
}

}  // namespace

double EtasIntensity(int i, double t, const double* times, const double* mags,
                     const QZ_ETASPar& r) {
  double v = (i >= 0 && std::size_t(i) < r.R0t.size()) ? r.R0t[std::size_t(i)] : r.p0;
  v += r.p1 * t + r.p2 * t * t + r.p3 * t * t * t;
  if (r.T1 >= 1e-4) {
    v += r.A1 * std::sin(kTwoPi * t / r.T1) + r.B1 * std::cos(kTwoPi * t / r.T1);
    if (r.T2 > 0) v += r.A2 * std::cos(kTwoPi * t / r.T2) + r.B2 * std::sin(kTwoPi * t / r.T2);
  } else {
    static const double kPeriods[4] = {0.5, 0.52, 1.0, 1.08};
    static const double kWeights[3][4] = {
        {0.6, 1.0, 0.4, 0.6}, {1.0, 0.6, 0.6, 0.4}, {0.65, 0.65, 0.65, 0.65}};
    const int k = int(std::floor(r.T1 + 0.5));
    if (k <= 0 && k >= -2) {
      double s = 0;
      for (int j = 0; j < 4; ++j) s += kWeights[-k][j] * std::cos(kTwoPi * t / kPeriods[j]);
      v += r.A1 * s;
    }
  }
  double trig = 0;
  for (int j = 0; j < i; ++j) {
    const double dt = t - times[j];
    if (dt < 0) continue;  // a later time triggers nothing yet
    trig += std::exp(r.alfa * mags[j]) * std::pow(dt + r.c, -r.p);
  }
  return v + r.K0 * trig;
}

int SampleGRMagnitudes(float* out, int n, float b, float Mc) {
  static int seed = -1;
  if (!out || n < 1 || !(b > 0)) return 0;
  const float top = Mc + std::log10(float(n)) / b;
  for (int k = 0; k < n; ++k) {
    float m = Mc - std::log10(Uniform(&seed)) / b;
    for (int d = 0; d < kMaxRedraws && m > top; ++d) m = Mc - std::log10(Uniform(&seed)) / b;
    out[k] = std::min(m, top);
  }
  return n;
}

float SampleGRMagnitude(float b, float Mc, float Mmax) {
  static int seed = -1;
  if (!(b > 0) || !(Mmax > Mc)) return Mc;
  float m = Mc - std::log10(Uniform(&seed)) / b;
  for (int d = 0; d < kMaxRedraws && m > Mmax; ++d) m = Mc - std::log10(Uniform(&seed)) / b;
  return std::min(m, Mmax);
}

int SampleOmoriDelays(float* out, int n, float p, float c, float t1, float t2) {
  static int seed = -1;
  if (!out || n < 1) return 0;
  for (int k = 0; k < n; ++k) {
    const float u = QZ_Math::SubtractiveRandom(&seed);
    if (std::fabs(p - 1) <= 1e-6f)
      out[k] = std::exp(u * std::log(t2 + c) + (1 - u) * std::log(t1 + c)) - c;
    else
      out[k] =
          std::pow(u * std::pow(t2 + c, 1 - p) + (1 - u) * std::pow(t1 + c, 1 - p), 1 / (1 - p)) -
          c;
  }
  return n;
}

int SamplePowerLaw(float* out, int n, float a, float b, float q) {
  static int seed = -1;
  if (!out || n < 1) return 0;
  for (int k = 0; k < n; ++k) {
    const float u = QZ_Math::SubtractiveRandom(&seed);
    if (std::fabs(q - 1) <= 1e-6f)  // the logarithmic limit of the same inversion
      out[k] = a * std::pow(b / a, u);
    else
      out[k] =
          std::pow(std::pow(a, 1 - q) + u * (std::pow(b, 1 - q) - std::pow(a, 1 - q)), 1 / (1 - q));
  }
  return n;
}

int SimulateEtasTimes(double* times, double* mags, int n, const QZ_ETASPar& rec, int start) {
  static int seed = -1;
  if (!times || !mags || n < 1 || start < 0 || start >= n) return 0;
  for (int k = 0; k < n; ++k) mags[k] -= rec.Mc;
  double t = 0, bound = 0;
  if (start >= 1) {
    t = times[start - 1];
    // The bound includes the jump of the last given event (the intensity
    // given events 0..start-2 alone is exceeded just after it).
    bound = EtasIntensity(start, t, times, mags, rec);
  } else {
    bound = std::size_t(start) < rec.R0t.size() ? rec.R0t[std::size_t(start)] : rec.p0;
  }
  const double jump = rec.K0 * std::pow(rec.c, -rec.p);
  int i = start;
  const long long limit = kDrawsPerEvent * (n - start);
  for (long long draw = 0; i < n && draw < limit; ++draw) {
    if (!(bound > 0) || !std::isfinite(bound)) {
      platform::Log(platform::LogLevel::Warning,
                    "ETAS simulation: the intensity vanished after %d of %d events", i - start,
                    n - start);
      break;
    }
    t += -std::log(Uniform(&seed)) / bound;
    const double lam = EtasIntensity(i, t, times, mags, rec);
    const float u2 = QZ_Math::SubtractiveRandom(&seed);
    if (u2 <= float(lam / bound)) {
      times[i] = t;
      bound = lam + jump * std::exp(rec.alfa * mags[i]);
      ++i;
    } else {
      bound = lam;
    }
  }
  for (int k = 0; k < n; ++k) mags[k] += rec.Mc;
  return i - start;
}

int SimulateEtasCatalogue(const QZ_ETASPar& rec, float b, float Mmax, double* times, double* mags,
                          int n) {
  if (!times || !mags || n < 1) return 0;
  for (int k = 0; k < n; ++k) mags[k] = SampleGRMagnitude(b, rec.Mc, Mmax);
  SimulateEtasTimes(times, mags, n, rec, 0);
  return n;
}

int QZ_SelfExcite::SimulateCatalogue(QZ_MultiVarObj* table) {
  const int n = count_;
  if (n < 2) return 0;
  std::vector<double> t(std::size_t(n), 0.0), m(std::size_t(n), 0.0);
  SimulateEtasCatalogue(rec, float(rec.b), float(rec.Mmax), t.data(), m.data(), n);
  t_ = t;
  m_ = m;
  rec.Tstart = t_[0];
  rec.Tspan = t_[std::size_t(n) - 1] - t_[0];
  winFirst_ = 0;
  winLast_ = n - 1;
  for (int i = 0; i < n; ++i) num_[std::size_t(i)] = i;
  if (table && table->Allocate(3, n)) {
    double** c = table->GetColumns();
    for (int i = 0; i < n; ++i)
      c[0][i] = i + 1, c[1][i] = t_[std::size_t(i)], c[2][i] = m_[std::size_t(i)];
    QZ_Var1D* v = table->GetVariables();
    v[0].Set(n, 0, RoundUp(n), "#", " ", 2);
    v[1].Set(n, 0, RoundUp(rec.Tspan), "time", "d", 1);
    v[2].Set(n, rec.Mc, rec.Mmax, "mag", " ", 2);
    table->columnCount = 3;
    table->dataRowCount = n;
    table->header[0] = Text("GR: b=%.2f, Mc=%.2f, Mmax=%.2f", rec.b, double(rec.Mc), rec.Mmax);
    table->header[1] = DescribeParameters();
    table->header[2] = FormatJulianDay(originDate_, 0);
    table->headerCount = 2;
  }
  for (double& v : m_) v -= rec.Mc;
  return 1;
}

int QZ_SelfExcite::SimulateStandardErrors(int numMC, int smoothing, QZ_MultiVarObj* table,
                                          const std::string& path) {
  const int n = count_;
  if (n < 2 || numMC < 1 || numMC > 100000) return 0;
  const bool forcing = rec.type >= 15 && rec.type <= 18;
  if (forcing && smoothing < 1)
    platform::Log(platform::LogLevel::Warning,
                  "Monte-Carlo standard errors of model %s: smoothing %d is below 1, the "
                  "simulated catalogues are not refitted",
                  QZ_ETASPar::TypeName(rec.type), smoothing);
  const QZ_ETASPar kept = rec;
  std::vector<double> r0 = rec.R0t;
  if (int(r0.size()) != n) r0.assign(std::size_t(n), rec.p0);
  if (table && !table->Allocate(8, numMC)) table = nullptr;
  std::string file;
  if (!path.empty()) {
    file = Text("PSDATA02 MC simulation of ETAS\n");
    file += Text("SAMPLES %d\n", numMC);
    file += "no\tAIC\tK\tAjfa\tc\tp\tf.s\tnrm.R\n";
    file += "1\t1\t1e5\t1\t1\t1\t1\t1\n";
  }
  std::vector<double> t(std::size_t(n), 0.0), m(std::size_t(n), 0.0);
  std::vector<double> rows[8];
  for (auto& r : rows) r.assign(std::size_t(numMC), 0.0);
  for (int run = 0; run < numMC; ++run) {
    rec = kept;
    rec.R0t = r0;
    SimulateEtasCatalogue(kept, float(kept.b), float(kept.Mmax), t.data(), m.data(), n);
    t_ = t;
    m_ = m;
    for (double& v : m_) v -= kept.Mc;
    rec.Tstart = t_[0];
    rec.Tspan = t_[std::size_t(n) - 1] - t_[0];
    winFirst_ = 0;
    winLast_ = n - 1;
    for (int i = 0; i < n; ++i) num_[std::size_t(i)] = i;
    if (forcing)
      RefitForcingRate(smoothing);
    else
      FitML(1, 1);
    double nrm = 0;
    for (int i = 0; i < n && std::size_t(i) < rec.R0t.size(); ++i)
      nrm += std::fabs(r0[std::size_t(i)] - rec.R0t[std::size_t(i)]) / (r0[std::size_t(i)] + 1e-30);
    nrm = std::sqrt(nrm / n);
    const double row[8] = {double(run + 1), rec.AIC, rec.K0, rec.alfa, rec.c, rec.p, rec.fs, nrm};
    for (int k = 0; k < 8; ++k) rows[k][std::size_t(run)] = row[k];
    if (!file.empty()) {
      file += Text("%d", run + 1);
      for (int k = 1; k < 8; ++k) file += Text("\t%f", row[k]);
      file += "\n";
    }
  }
  rec = kept;
  rec.R0t = r0;
  const double at[5] = {kept.fs, kept.K0, kept.alfa, kept.c, kept.p};
  const int col[5] = {6, 2, 3, 4, 5};
  double sigma[5] = {};
  for (int q = 0; q < 5; ++q) {
    double s = 0;
    for (double v : rows[col[q]]) s += (v - at[q]) * (v - at[q]);
    sigma[q] = std::sqrt(s / numMC);
  }
  double rMean = 0;
  for (double v : rows[7]) rMean += v;
  rMean /= numMC;
  const std::string h0 = DescribeParameters();
  const std::string h1 =
      Text("Standard error: numMC=%d, f.s.=%f, K0=%f, alfa%f, c=%f, p=%f, r~=%f\n", numMC, sigma[0],
           sigma[1], sigma[2], sigma[3], sigma[4], rMean);
  if (table) {
    static const char* const kNames[8] = {"#", "AIC", "K", "Alfa", "c)", "p)", "f.s", "r~"};
    double** c = table->GetColumns();
    QZ_Var1D* v = table->GetVariables();
    for (int k = 0; k < 8; ++k) {
      double lo = rows[k][0], hi = rows[k][0];
      for (int r = 0; r < numMC; ++r) {
        c[k][r] = rows[k][std::size_t(r)];
        lo = std::min(lo, c[k][r]), hi = std::max(hi, c[k][r]);
      }
      if (k == 0) lo = 0, hi = numMC;
      v[k].Set(numMC, lo, hi > lo ? hi : lo + 1, kNames[k], " ", k == 0 ? 1 : 2);
    }
    table->columnCount = 8;
    table->dataRowCount = numMC;
    table->header[0] = h0;
    table->header[1] = h1;
    table->headerCount = 2;
  }
  if (!file.empty()) {
    file += "\n" + h0 + "\n" + h1 + "\n";
    if (!platform::WriteFileAtomically(path, file))
      platform::Log(platform::LogLevel::Warning, "The standard errors could not be written to %s",
                    path.c_str());
  }
  return 1;
}
