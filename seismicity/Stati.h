#pragma once
// QZ_Stati: the numerical toolbox of the seismicity statistics and its
// neighbours: special functions (log-Gamma, incomplete Gamma, Bessel J_n,
// binomial probabilities), straight-line, power-law and exponential fits,
// the nonlinear least-squares driver with its residual models, a sine fit
// with Schuster's test of a phase histogram, summary statistics, and the
// empirical distribution and spectrum tables of a result-table column.
//
// Every operation is static. The nonlinear fits share one pair of point
// buffers (sized to each fit) and run one at a time, on the user-interface
// thread. The fitting kit below the result tables (core/ColumnFit.h) holds the
// driver, the straight-line fit and the models the column fits use; QZ_Stati
// gives them under its own names.
#include <cstdint>

#include "core/ColumnFit.h"

class QZ_Var1D;
class QZ_MultiVarObj;

// Sine fit record: Schuster probability, amplitude, phase (radians), offset,
// then the half-widths of amplitude, phase and offset.
struct QZ_SineFit {
  double schuster = 0.0;
  double amplitude = 0.0;
  double phase = 0.0;
  double offset = 0.0;
  double amplitudeHW = 0.0;
  double phaseHW = 0.0;
  double offsetHW = 0.0;
};

// Summary statistics of one variable (95 % confidence limits).
struct QZ_StatSummary {
  double minimum = 0.0;
  double maximum = 0.0;
  double mean = 0.0;
  double range = 0.0;
  double variance = 0.0;
  double stdDev = 0.0;
  double coefVariation = 0.0;
  double skewness = 0.0;
  double kurtosis = 0.0;  // excess
  double meanLower = 0.0;
  double meanUpper = 0.0;
  double varianceLower = 0.0;
  double varianceUpper = 0.0;
  std::int32_t count = 0;
};

// One Omori-law record: K, c, p and their half-widths (0 for a fixed one).
struct QZ_OmoriPar {
  double K = 0.1, c = 0.01, p = 1.0;
  double dK = 0, dc = 0, dp = 0;
};

class QZ_Stati {
public:
  using ResidualModel = QZ_FitKit::ResidualModel;

  QZ_Stati() = default;
  virtual ~QZ_Stati() = default;

  // ---- special functions
  static double LogGamma(double x) { return QZ_FitKit::LogGamma(x); }
  static void GammaSeries(double* p, double a, double x, double* lnGamma) {
    QZ_FitKit::GammaSeries(p, a, x, lnGamma);
  }
  static void GammaContinuedFraction(double* q, double a, double x, double* lnGamma) {
    QZ_FitKit::GammaContinuedFraction(q, a, x, lnGamma);
  }
  static double GammaQ(double a, double x) { return QZ_FitKit::GammaQ(a, x); }
  static double BinomialProbability(int trials, int successes, float p);
  // J_n(x) by series, Miller's backward recurrence or Hankel's expansion,
  // with fallbacks; error gets the last failing method's code (0 on success).
  static double BesselJn(int order, double x, double tolerance, int* error);
  static double BesselJnSeries(double x, int n, double tolerance, int* error);
  static double BesselJnMiller(double x, int n, double tolerance, int* error);
  static double BesselJnAsymptotic(double x, int n, double tolerance, int* error);
  static double BesselJnRecurrence(int n, double x);

  // ---- straight lines and their transforms (outputs as FitStraightLine)
  static void FitStraightLineF(const float* x, const float* y, int n, const double* sigma,
                               double* a, double* b, double* sigmaA, double* sigmaB,
                               double* r2 = nullptr, double* chi2 = nullptr, double* q = nullptr) {
    QZ_FitKit::FitStraightLineF(x, y, n, sigma, a, b, sigmaA, sigmaB, r2, chi2, q);
  }
  // y - y0 = A (x - x0)^b fitted in log-log space; A = 10^intercept.
  static void FitPowerLawF(const float* x, const float* y, float x0, float y0, int n,
                           const double* sigma, double* A, double* b, double* sigmaB,
                           double* sigmaIntercept, double* r2 = nullptr, double* chi2 = nullptr,
                           double* q = nullptr);
  static void FitPowerLaw(const double* x, const double* y, double x0, double y0, int n,
                          const double* sigma, double* A, double* b, double* sigmaB,
                          double* sigmaIntercept, double* r2 = nullptr, double* chi2 = nullptr,
                          double* q = nullptr);
  // log10(y - y0) = log10 A + b (x - x0).
  static void FitExponential(const double* x, const double* y, double x0, double y0, int n,
                             const double* sigma, double* A, double* b, double* sigmaB,
                             double* sigmaIntercept, double* r2 = nullptr, double* chi2 = nullptr,
                             double* q = nullptr);

  // ---- nonlinear fits: params holds 2n values (start values in, fit and
  // half-widths out); each returns the residual variance.
  static double FitNonlinear(const double* x, const double* y, int m, ResidualModel model,
                             double* params, int n) {
    return QZ_FitKit::FitNonlinear(x, y, m, model, params, n);
  }
  static double FitGaussian(const double* x, const double* y, int m, double* params);
  static double FitAllanFactor(const double* x, const double* y, int m, double* params);
  static double FitGammaLaw(const double* x, const double* y, int m, double* params);
  static double FitBinomial(const double* x, const double* y, int m, double* params, int ignored);
  static double FitPoisson(const double* x, const double* y, int m, double* params, int ignored);
  static double FitNormal(const double* x, const double* y, int m, double* params, int cumulative);
  static double FitWeibull(const double* x, const double* y, int m, double* params, int cumulative);
  static int FitSine(const float* x, const float* y, int m, QZ_SineFit* fit);
  static int PhaseHistogramTest(const float* t, float period, int count, int nBins,
                                QZ_SineFit* fit);
  // The Schuster probability of the phases of PhaseHistogramTest alone (the
  // events in its nBins bins of one period; their counts added to `counts`
  // when given, their number in *used).
  static double PhaseSchuster(const float* t, float period, int count, int nBins,
                              float* counts = nullptr, int* used = nullptr);
  static QZ_StatSummary SimpleStatistics(const double* v, int n);

  // ---- residual models: residual[i] = y_i - f(x_i; p) from the shared buffers
  static void SineModel(int m, int n, const float* p, float* residual);
  static void SineDegModel(int m, int n, const float* p, float* residual) {
    QZ_FitKit::SineDegModel(m, n, p, residual);
  }
  static void BinomialModel(int m, int n, const float* p, float* residual);
  static void NormalPdfModel(int m, int n, const float* p, float* residual);
  static void NormalCdfModel(int m, int n, const float* p, float* residual);
  static void PoissonModel(int m, int n, const float* p, float* residual);
  static void WeibullPdfModel(int m, int n, const float* p, float* residual);
  static void WeibullCdfModel(int m, int n, const float* p, float* residual);
  static void GammaLawModel(int m, int n, const float* p, float* residual);
  static void AllanFactorModel(int m, int n, const float* p, float* residual);
  static void GaussianModel(int m, int n, const float* p, float* residual);
  static void PowerModel(int m, int n, const float* p, float* residual) {
    QZ_FitKit::PowerModel(m, n, p, residual);
  }
  // The driver recognises this model by address and copies the reference
  // abscissa (x[m]) behind the points; pass this very function.
  static constexpr ResidualModel PowerOffsetModel = &QZ_FitKit::PowerOffsetModel;
  static void CoreyModel(int m, int n, const float* p, float* residual) {
    QZ_FitKit::CoreyModel(m, n, p, residual);
  }
  static void ArctanProfileModel(int m, int n, const float* p, float* residual);

  // ---- tables of a column (empirical distribution and spectra)
  // first >= last: the whole series. lo > hi: the values' own range. A
  // non-null window switches the four distribution fits on. Returns 3.
  static int EmpiricalDistribution(QZ_Var1D* values, int first, int last, QZ_MultiVarObj* table,
                                   double lo, double hi, int nBins, void* window);
  // The same with a fit flag (0 no fits, any other value the four fits), as the data sheet calls
  // it.
  static int EmpiricalDistribution(QZ_Var1D* values, int first, int last, QZ_MultiVarObj* table,
                                   double lo, double hi, int nBins, int fitFlag) {
    static int on = 1;
    return EmpiricalDistribution(values, first, last, table, lo, hi, nBins,
                                 fitFlag ? static_cast<void*>(&on) : nullptr);
  }
  // FFT amplitude, power and phase spectra and the AR power spectrum. Returns 1.
  static int Spectrum(QZ_Var1D* time, QZ_Var1D* values, int first, int last, QZ_MultiVarObj* table);

  // ---- Omori-law fits of rates n(t) = K (t + c)^-p and of their integral
  static double OmoriRate(float t, float K, float c, float p);
  // Residual models of the Omori fits over the kit's shared buffers: K and p
  // free with c fixed (..C), K and c free with p fixed (..P), for the rate
  // and its integral; the fixed value is set first by SetOmoriFixed.
  static void OmoriRateModelC(int m, int n, const float* p, float* residual);
  static void OmoriCumulativeModelC(int m, int n, const float* p, float* residual);
  static void OmoriRateModelP(int m, int n, const float* p, float* residual);
  static void OmoriCumulativeModelP(int m, int n, const float* p, float* residual);
  static void SetOmoriFixed(float value);
  static double OmoriCumulative(float t, float K, float c, float p);
  // Fit K and p (c = par->c), K and c (p = par->p), or K and p for the best
  // of a sweep of c, to y - offset against t (the rate, or with cumulative
  // the integral form). The residual variance (-1 when the kit refused).
  static double FitOmoriFixedC(const float* t, const float* y, float offset, int n,
                               QZ_OmoriPar* par, int cumulative);
  static double FitOmoriFixedP(const float* t, const float* y, float offset, int n,
                               QZ_OmoriPar* par, int cumulative);
  static double FitOmoriSearchC(const float* t, const float* y, float offset, int n,
                                QZ_OmoriPar* par, int cumulative);
  // Stacked foreshock and aftershock counts per bin (fore and after are
  // overwritten with rates, then with running sums) fitted by the Omori law
  // (mode 0: c fixed at c0 with a log-log line as well, 1: p fixed at p0,
  // other: c searched) into a table of 2 nBins rows: "Time", "n", "N", "n~",
  // "N~" and in mode 0 "n~:Log)", with one or two header texts. Foreshocks
  // are fitted when more than 50 were counted. The table is enlarged when it
  // is smaller than that. Returns the number of columns (0 without bins).
  static int OmoriFit(const float* t, float* fore, float* after, int nBins, int nMain,
                      float binWidth, float background, float c0, float p0, int mode,
                      QZ_MultiVarObj* table);
  // The same on logarithmic axes for the aftershocks only (nBins rows of
  // log10 values, -1 where a value is not positive).
  static int OmoriFitLog(const float* t, float* fore, float* after, int nBins, int nMain,
                         float binWidth, float background, float c0, float p0, int mode,
                         QZ_MultiVarObj* table);
};

// GPS velocity-profile fit p0 atan((x + p3)/p1)/pi + p2 (params: 8 values).
double FitArctanVelocityProfile(const double* x, const double* y, int m, double* params);
// Covariance fit C(r) = C0 exp(-r^2/d0^2) (params: C0, d0, then their 95 %
// half-widths; 4 values).
double FitGaussCovariance(const double* x, const double* y, int m, double* params);
