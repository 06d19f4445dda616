// Autoregressive models fitted by least squares through Householder reduction,
// with the order chosen by Akaike's information criterion; AR spectra, the
// two-segment split search and the process-wide random generators.
//
// Series and coefficient arrays are 1-based like QZ_Ary_: y[1..n] is the series
// and element 0 is allocated but unused. Spectra and Fourier sums are 0-based.
#pragma once

#include <cstddef>
#include <vector>

class QZ_Ary_;

// Work matrix of the reduction: (rows + 1) x (cols + 1) doubles, 1-based, column-wise.
class QZ_TSanaMatrix {
public:
  QZ_TSanaMatrix(int rows, int cols)
      : rows_(rows), cols_(cols), v_(std::size_t(rows + 1) * (cols + 1), 0.0) {}
  double& operator()(int i, int j) { return v_[std::size_t(j) * (rows_ + 1) + i]; }
  double operator()(int i, int j) const { return v_[std::size_t(j) * (rows_ + 1) + i]; }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

private:
  int rows_, cols_;
  std::vector<double> v_;
};

// One generator of the uniform and normal deviates below with its own state:
// a computation that must repeat its series whatever ran before it, or that
// runs beside others, owns one (a negative seed restarts it, as for the
// process-wide pair).
class QZ_TSanaDeviates {
public:
  float Uniform(int* seed);
  float Gauss(int* seed);

private:
  int ix1_ = 0, ix2_ = 0, ix3_ = 0;
  double r_[98] = {};
  bool ready_ = false;
  bool gaussReady_ = false;
  float gaussCached_ = 0.0f;
};

class QZ_TSana {
public:
  // Fixed work sizes: 200 data rows, orders up to 50.
  static constexpr int kRowLimit = 200;
  static constexpr int kMaxOrder = 50;

  virtual ~QZ_TSana() = default;

  // Builds L rows of the data matrix (rows 1..L, or K+2..K+1+L when appending).
  virtual void SetX(const double* y, int N0, int L, int K, int MJ, int append, QZ_TSanaMatrix& X);

  // Summed AIC of the two segments for every candidate split written to out;
  // returns the 0-based index of the smallest, or -1 when the bounds are refused
  // (order above 50, or segments that would read outside y[1..n]).
  int FindSplitPoint(const double* y, int n, int K, int N0, int s1, int s2, int nE, double* out,
                     int step);
  void AicBeforeSplits(const double* y, int K, int N0, int s1, int s2, int step,
                       std::vector<double>& aic);
  void AicAfterSplits(const double* y, int K, int s1, int s2, int nE, int step,
                      std::vector<double>& aic);

  void Reduce(const double* y, std::vector<double>& D, int NMK, int N0, int K, int MJ,
              QZ_TSanaMatrix& X);
  static void Householder(QZ_TSanaMatrix& X, std::vector<double>& D, int MJ, int N, int K1);
  static void HouseholderAppend(QZ_TSanaMatrix& X, std::vector<double>& D, int MJ, int NN, int K1);

  // Variances and AIC of orders 0..K (indices 0..K), the order of smallest AIC
  // and the coefficients of order m in column m of A (rows 1..m).
  static void Regress(const QZ_TSanaMatrix& X, int K, int N, int MJ, QZ_TSanaMatrix& A,
                      std::vector<double>& sig2, std::vector<double>& aic, int* order);
  static void ComputeAic(const QZ_TSanaMatrix& X, int K, int N, std::vector<double>& sig2,
                         std::vector<double>& aic);
  static void SolveCoefficients(const QZ_TSanaMatrix& X, int K, QZ_TSanaMatrix& A);

  static void RemoveMean(double* y, int count, int n);

  // The same on the 1-based arrays; arrays shorter than the counts they are
  // given are refused (FindSplitPoint -1, Fit false, the others do nothing).
  int FindSplitPoint(const QZ_Ary_& y, int n, int K, int N0, int s1, int s2, int nE, double* out,
                     int step);
  static void RemoveMean(QZ_Ary_& y, int count, int n);
  static void Fourier(const QZ_Ary_& a, int M, int nf, QZ_Ary_& re, QZ_Ary_& im);

  // Running median of half width h over x[1..N] in place (ends mirrored);
  // the median of count values (the upper middle one of an even count).
  static void RunningMedian(double* x, int N, int h);
  static double MedianOf(const double* values, int count);

  // Process-wide generators; a negative seed reinitialises (and reads 1 afterwards).
  static float UniformDev(int* seed);
  static float GaussDev(int* seed);

  // re[i] = sum a[k] cos(k w), im[i] = sum a[k] sin(k w), w = i pi/(nf-1), i = 0..nf-1.
  static void Fourier(const double* a, int M, int nf, double* re, double* im);
};

class QZ_TSanaAR : public QZ_TSana {
public:
  ~QZ_TSanaAR() override = default;
  void SetX(const double* y, int N0, int L, int K, int MJ, int append, QZ_TSanaMatrix& X) override;

  // Fits orders 0..K to y[1..n]; writes the chosen order p, coefficients[1..p] and
  // the innovation variance. Returns false (order 0, variance NaN, a message on the
  // standard error stream) for an order outside 0..50 or fewer than one row to fit.
  bool Fit(const double* y, int n, double* coefficients, int* order, double* variance, int K);
  bool Fit(const QZ_Ary_& y, int n, QZ_Ary_& coefficients, int* order, double* variance, int K);

  // AR (and optional second, moving-average-like) spectrum at nf+1 frequencies from
  // 0 to Nyquist into out[0..nf]. b may be null (then l is ignored).
  void Spectrum(const double* a, int m, const double* b, int l, double variance, double* out,
                int nf, bool normalise, bool logarithmic);
  void Spectrum(const QZ_Ary_& a, int m, const QZ_Ary_* b, int l, double variance, double* out,
                int nf, bool normalise, bool logarithmic);

  // ---- AIC onset picking (ArPick.cpp); series x[1..N] ----
  // An AR model of x[1..L] by the Levinson recursion with the order
  // (1 .. min(10, 2 sqrt L)) of least AIC: coefficients a[1..order], the
  // residual variance; order 0 when x has no positive autocorrelation.
  void FitOrderByAic(const double* x, int L, double* a, int* order, double* variance);
  static void LevinsonStep(double* a, int s, double* power, const double* r);
  static void CopyCoefficients(const double* from, double* to, int n);
  // Mean squared one-step error of v[s .. end-1] (v 0-based) over end - s.
  static void ResidualVariance(const double* v, int end, const double* a, int order,
                               double* variance);
  // e2[i] = 0 for i <= order, the squared one-step error for i = order+1..N.
  static void PredictionErrors(const double* x, int N, const double* a, int order, double* e2);
  // Error level after over before pick p (w samples each side); 0 too close
  // to an end, at most 9999.
  static double PickSnr(const double* e2, int N, int p, int w = 10);
  // The split of least AIC of one model's errors: 0 success (pick = 0-based
  // index of the last sample before the split), 1 failure. e2 and crit hold
  // N + 1 values.
  int PickOneModel(const double* x, int N, int L, int* pick, double* ratio, double* e2,
                   double* crit);
  struct RefineResult {
    int onePick = 0, twoPick = 0;
    double oneRatio = 0, twoRatio = 0;
    int oneFailed = 1, twoFailed = 1;
  };
  // The one-model and the forward/backward two-model splits on a window.
  RefineResult PickRefine(const double* x, int N, int L);
  // Error level after over before pick c (20 samples each side), at most 1000.
  double SnrAtPick(const double* x, int N, int L, int c);

  double forward[200] = {};
  double backward[200] = {};
};
