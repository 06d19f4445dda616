/*
 * Evaluates closed-form pressure and well responses, plus tables and pumping histories built from
 * them. A source that stops is handled by superposition: its response counted from the start,
 * minus the same response counted from the end. The callbacks downcast the argument record to
 * their own struct, so the caller must pass the matching type with time or period in first.
 * PumpingPeriods condenses a rate record into constant-rate periods in days, which PumpingResponse
 * converts to seconds and sums through InjectionPeriodPressure.
 */
#include "rockphysics/ReservoirFormulas.h"

#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "numerics/Funct.h"
#include "platform/StrFormat.h"

namespace {
constexpr double kReservoirPi = 3.14159265358979323846;
double Step(double Px, double z, double D, double t) {
  // The negated test also returns 0 for a NaN time, before the square root and division are
  // reached.
  if (!(t > 0)) return 0;
  return Px * QZ_Special::Erfc(std::fabs(z) / (2 * std::sqrt(D * t)));
}
double Theis(double r, double D, double t) {
  if (!(t > 0)) return 0;
  return QZ_Special::WellFunction(r * r / (4 * D * t));
}
double Point(double q, double D, double r, double t) {
  if (!(t >= 1e-5)) return 0;
  return q * QZ_Special::Erfc(r / (2 * std::sqrt(D * t))) / (4 * kReservoirPi * D * r);
}
}  // namespace

double ReservoirDiffusivity(double k, double mu, double bfl, double bpv, double phi) {
  return k / ((bfl + bpv) * mu * phi);
}

double ChannelFlowPressure(QZ_FormulaArgs* a) {
  auto* p = static_cast<QZ_ChannelArgs*>(a);
  const double t = a->first, z = a->second;
  double v = Step(p->Px, z, p->D, t);
  // With T = 10 and t = 15 this subtracts a step of age 5. A T of zero or less means the step is
  // not ended.
  if (p->T > 0 && t > p->T) v -= Step(p->Px, z, p->D, t - p->T);
  return v;
}

double InjectionPeriodPressure(QZ_FormulaArgs* a) {
  auto* p = static_cast<QZ_InjectionArgs*>(a);
  // The 1 mm floor keeps r = 0 from giving a zero argument, where the well function diverges.
  const double t = a->first, r = std::max(a->second, 1e-3);
  const double c = p->Q * p->mu / (4 * kReservoirPi * p->K * p->H);
  double w = Theis(r, p->D, t - p->Ts);
  // A Te not later than Ts is taken as an injection that goes on without end.
  if (p->Te > p->Ts && t > p->Te) w -= Theis(r, p->D, t - p->Te);
  return c * w;
}

double PointSourcePeriodPressure(QZ_FormulaArgs* a) {
  auto* p = static_cast<QZ_PointSourceArgs*>(a);
  const double t = a->first, r = std::max(a->second, 1e-3);
  double v = Point(p->q, p->D, r, t);
  if (p->T > 0 && t > p->T) v -= Point(p->q, p->D, r, t - p->T);
  return v;
}

void OpenWellResponse(const QZ_OpenWellArgs& a, double& amplitude, double& phaseDeg) {
  const double T = a.first, S = a.second;
  // Transmissivity from permeability: the default well with K = 1e-15 and d = 150 gives about
  // 1.47e-6 m^2/s.
  const double Tr = a.K * a.ro * 9.81 * a.d / a.mu;
  const double w = 2 * kReservoirPi / T;
  const double alpha = std::sqrt(w * S / Tr) * a.Rw;
  const double c = w * a.Rc * a.Rc / (2 * Tr);
  const double E = 1 - c * QZ_Special::KelvinKei0(alpha);
  const double F = c * QZ_Special::KelvinKer0(alpha);
  amplitude = 1 / std::sqrt(E * E + F * F);
  phaseDeg = -std::atan(F / E) * 180 / kReservoirPi;
}

double OpenWellAmplitude(QZ_FormulaArgs* a) {
  double amp, ph;
  OpenWellResponse(*static_cast<QZ_OpenWellArgs*>(a), amp, ph);
  return amp;
}

double OpenWellPhaseShift(QZ_FormulaArgs* a) {
  double amp, ph;
  OpenWellResponse(*static_cast<QZ_OpenWellArgs*>(a), amp, ph);
  return ph;
}

double CriticalStressRatio(double mu) {
  // For mu = 0.6 the sum is about 1.766 and the ratio about 3.12.
  const double s = std::sqrt(mu * mu + 1) + mu;
  return s * s;
}

int TriggeringFrontTable(const char* times, double T, double D, QZ_MultiVarObj& t) {
  t.Allocate(0, 0);
  double a, b, s;
  if (!times || t.GetColumnCapacity() < 9 || t.GetRowCapacity() < 1 ||
      ParseRangeText(times, a, b, s) < 2)
    return 0;
  QZ_Range range(times, t.GetRowCapacity());
  const int n = std::min(range.count, t.GetRowCapacity());
  if (n < 1) return 0;
  double** c = t.GetColumns();
  const double day = 86400;
  double top = 0;
  for (int i = 0; i < n; ++i) {
    const double td = range.GetValue(i);  // days
    c[0][i] = td;
    for (int k = 0; k < 4; ++k) {
      const double Dk = D * 0.5 * (k + 1), ts = td * day;
      c[1 + k][i] = ts > 0 ? std::sqrt(4 * kReservoirPi * Dk * ts) : 0;
      double back = 0;
      // The strict td > T keeps the logarithm's denominator positive. T and td are both in days,
      // so their ratios need no conversion.
      if (T > 0 && td > T)
        back = std::sqrt(2 * 3 * Dk * ts * (td / T - 1) * std::log(td / (td - T)));
      c[5 + k][i] = back;
      // Tracking the triggering fronts is enough for a common axis: (x - 1) ln(x / (x - 1)) stays
      // below 1 for x > 1, so a back front is below sqrt(6 Dk ts), itself below sqrt(4 pi Dk ts).
      top = std::max(top, c[1 + k][i]);
    }
  }
  // One significant digit above the largest front.
  double hi = 0;
  if (top > 0) {
    // For top = 347, p is 100 and hi becomes 400.
    const double p = std::pow(10.0, std::floor(std::log10(top)));
    hi = std::ceil(top / p) * p;
  }
  QZ_Var1D* v = t.GetVariables();
  v[0].Set(n, c[0][0], c[0][n - 1], "time", "day", 1);
  for (int k = 0; k < 4; ++k) {
    const double Dk = D * 0.5 * (k + 1);
    v[1 + k].Set(n, 0, hi, platform::StrFormat("r(D=%.2f)", Dk).c_str(), "m", 2);
    v[5 + k].Set(n, 0, hi, platform::StrFormat("b.r(D=%.2f)", Dk).c_str(), "m", 2);
  }
  t.columnCount = 9;
  t.dataRowCount = n;
  return n;
}

std::vector<QZ_PumpingPeriod> PumpingPeriods(const double* t, const double* q, int n) {
  std::vector<QZ_PumpingPeriod> out;
  if (!t || !q || n < 1) return out;
  int i = 0;
  while (i < n) {
    int s = i;
    while (s < n && !(q[s] > 1e-10)) ++s;
    if (s >= n) break;
    int e = s + 1;
    while (e < n && !(q[e] < 1e-10)) ++e;
    QZ_PumpingPeriod p;
    // Times 0, 1, 2, 3 with rates 0, 6, 6, 0 give s = 1 and e = 3, hence Ts = 0.5, Te = 2.5 and Q
    // = 1e-4 m^3/s.
    p.Ts = s == 0 ? t[0] : t[s] - (t[s] - t[s - 1]) / 2;
    if (e < n)
      p.Te = t[e - 1] + (t[e] - t[e - 1]) / 2;
    else
      p.Te = n >= 2 ? t[n - 1] + (t[n - 1] - t[n - 2]) / 2 : t[n - 1] + 1;
    double sum = 0;
    for (int k = s; k < e; ++k) sum += q[k];
    p.Q = sum / (e - s) * 0.001 / 60;
    // Drops periods with no positive length, as repeated or descending times can produce, and
    // those with non-finite ends.
    if (std::isfinite(p.Ts) && std::isfinite(p.Te) && p.Te - p.Ts >= 1e-16) out.push_back(p);
    i = e;
  }
  return out;
}

void PumpingResponse(const std::vector<QZ_PumpingPeriod>& periods, QZ_InjectionArgs a, double r,
                     const double* tDays, int n, double* out, bool overwrite) {
  if (!tDays || !out || n < 1) return;
  if (overwrite)
    for (int i = 0; i < n; ++i) out[i] = 0;
  for (const QZ_PumpingPeriod& p : periods) {
    // The argument record was passed by value, so these writes do not reach the caller.
    a.Q = p.Q;
    a.Ts = p.Ts * 86400;
    a.Te = p.Te * 86400;
    for (int i = 0; i < n; ++i) {
      a.first = tDays[i] * 86400;
      a.second = r;
      out[i] += InjectionPeriodPressure(&a);
    }
  }
}
