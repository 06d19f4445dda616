#pragma once
// QZ_PointProc_CPB: critical-point analysis of the cumulative energy of a
// sequence: power-law (AMR), log-periodic (RGS) and log-periodic
// exponential (NGS) fits of the normalised energy against the normalised
// time to failure, and the self-similar extrapolation of the relative
// energy rate to a failure time tc, once or in a Monte-Carlo loop.
#include <string>

class QZ_MultiVarObj;

// Residual callbacks of the fits (QZ_Stati::FitNonlinear).
void CpbPowerLawResiduals(int m, int n, const float* p, float* residual);
void CpbLogPeriodicResiduals(int m, int n, const float* p, float* residual);
void CpbLogPeriodicExpResiduals(int m, int n, const float* p, float* residual);
void CpbRelativeRateResiduals(int m, int n, const float* p, float* residual);

class QZ_PointProc_CPB {
public:
  QZ_PointProc_CPB() = default;
  virtual ~QZ_PointProc_CPB() { FreeArrays(); }

  // The curve E(t)/E(tc) against (tc - t)/tc on the values of the range
  // text, and its three fits. The arrays are normalised in place. The
  // number of columns (0 for unusable input).
  int NormalizedEnergyCurves(double* t, double* E, int n, double t0, double tc, double E0,
                             double Ec, const std::string& range, QZ_MultiVarObj* table);
  // AMR, RGS and NGS fits of column 1 against column 0; eight columns.
  int FitCriticalPoint(QZ_MultiVarObj* table);
  // The relative-rate fit of the events before Tk, tc its sixth parameter.
  int SelfSimilarExtrapolationNGS(const double* t, const double* E, int n, double Tk,
                                  QZ_MultiVarObj* table);
  // nMC fits with uniform noise of amplitude Err (Err < 0: 5 % of the median
  // relative rate) and their extrapolations; the parameters of each run in
  // the table's child table.
  int SelfSimilarExtrapolationRGS(const double* t, const double* E, int n, double Tk,
                                  QZ_MultiVarObj* table, int nMC, float Err);
  // The parameter rows of such runs only (Err as given).
  int EnergyRateMonteCarlo(const double* t, const double* E, int n, double Tk,
                           QZ_MultiVarObj* table, int nMC, float Err);
  void FreeArrays() {}

  std::string timeUnitText, title, description;
};
