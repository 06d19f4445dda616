#pragma once
// Closed-form pore-pressure responses of a homogeneous isotropic reservoir,
// as formula callbacks for the table tabulations (SI units throughout:
// seconds, metres, pascals), and the open-well response to periodic loading.
#include <vector>

#include "core/Tabulate.h"

// Diffusivity k / ((Bfl + Bpv) mu phi) of permeability k, fluid and pore
// compressibilities, viscosity and porosity.
double ReservoirDiffusivity(double k, double mu, double bfl, double bpv, double phi);

// Pressure step Px held for T at the end z = 0 of an infinite channel:
// Px erfc(z / (2 sqrt(D t))), minus the same counted from T once t > T.
struct QZ_ChannelArgs : QZ_FormulaArgs {  // first t, second z
  double Px = 0, D = 1, T = 0;
};
double ChannelFlowPressure(QZ_FormulaArgs* a);

// Theis well injecting Q into a layer of thickness H from Ts to Te:
// Q mu / (4 pi K H) W(r^2 / (4 D (t - Ts))), minus the same from Te once t > Te.
struct QZ_InjectionArgs : QZ_FormulaArgs {  // first t, second r
  double mu = 1e-3, K = 1e-13, D = 1, Q = 0, H = 1, Ts = 0, Te = 0;
};
double InjectionPeriodPressure(QZ_FormulaArgs* a);

// Point source of strength q (m^3/s in pressure units of q / D) acting for T:
// q erfc(r / (2 sqrt(D t))) / (4 pi D r), minus the same from T once t > T;
// r at least 1 mm, 0 before 1e-5 s.
struct QZ_PointSourceArgs : QZ_FormulaArgs {  // first t, second r
  double q = 0, D = 1, T = 0;
};
double PointSourcePeriodPressure(QZ_FormulaArgs* a);

// Open well in a confined aquifer under a periodic head of period T
// (Hsieh, Bredehoeft and Farr 1987): amplitude ratio and phase shift (deg).
struct QZ_OpenWellArgs : QZ_FormulaArgs {  // first period T (s), second storage S
  double Rw = 0.08, Rc = 0.09, d = 150, K = 1e-15, ro = 1000, mu = 1e-3;
};
double OpenWellAmplitude(QZ_FormulaArgs* a);
double OpenWellPhaseShift(QZ_FormulaArgs* a);
void OpenWellResponse(const QZ_OpenWellArgs& a, double& amplitude, double& phaseDeg);

// Coulomb friction: critical ratio (S1 - P) / (S3 - P) = (sqrt(mu^2 + 1) + mu)^2.
double CriticalStressRatio(double mu);

class QZ_MultiVarObj;
// Triggering fronts of an injection lasting T days at diffusivity D (m^2/s):
// column "time" (day), front radii sqrt(4 pi D' t) for D' = D x 0.5, 1, 1.5,
// 2, then the back fronts after the injection stops, 0 while t < T, else
// sqrt(2 d D' t (t/T - 1) ln(t / (t - T))) with d = 3. Nine columns; the
// row count (0 for a bad range or a table narrower than nine columns).
int TriggeringFrontTable(const char* times, double T, double D, QZ_MultiVarObj& t);

// Pumping periods of a rate record: times t (days) and rates q (litres per
// minute), n rows. A period starts half a sample before the first rate above
// 1e-10 (at t[0] on row 0) and ends half a sample after its last such row; a
// period still running at the last row ends half a sample after it. Mean
// rates in m^3/s, times in days. Every period counts, however many.
struct QZ_PumpingPeriod {
  double Ts = 0, Te = 0, Q = 0;
};
std::vector<QZ_PumpingPeriod> PumpingPeriods(const double* t, const double* q, int n);
// Adds (or, with overwrite, first stores) the superposed injection response
// (Pa) of the periods at distance r into out[0..n): a fixed H, K, D, mu.
void PumpingResponse(const std::vector<QZ_PumpingPeriod>& periods, QZ_InjectionArgs args, double r,
                     const double* tDays, int n, double* out, bool overwrite);
