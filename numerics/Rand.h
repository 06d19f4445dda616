#pragma once
// Probability distributions (density, distribution function, entropy, display
// bounds, correlation shape, spectral density, samples), the plain uniform
// functions used all over the system, and the random media built on them:
// power-law distributions with their von Karman correlation, fractional
// Brownian profiles and periodic fractal surfaces by midpoint displacement, a
// spectral-synthesis series and the spatially correlated random field set up
// by an attribute text.
//
// All randomness comes from the program-wide 15-bit generator
// (platform::Rand15Next, values 0..32767). Constructing a distribution
// restarts that generator at the program's random seed (SetRandomSeed, 1 by
// default), so a run with the same seed repeats exactly.
#include <string>

class QZ_MultiVarObj;

// The seed every construction restarts the generator with.
void SetRandomSeed(unsigned seed);
unsigned GetRandomSeed();
// Restarts the program-wide generator at the program's seed.
void SeedRandomGenerators();

// a + r (b - a) / 32768 with r the generator's next value: [a, b) in steps of (b - a)/32768.
double RandomUniform(double a, double b);
double Random01();
void RandomUniformFill(double a, double b, float* values, int n);
void RandomUniformFillDouble(double a, double b, double* values, int n);
// One von Mises angle (wrapped-Cauchy rejection); may be below 0, never 2 pi or more.
double VonMisesDeviate(double mu, double kappa);

class QZ_Rand {
public:
  QZ_Rand();
  virtual ~QZ_Rand() = default;
  virtual double Pdf(double x);
  virtual double Cdf(double x);
  virtual double Entropy();
  virtual double LowerBound();
  virtual double UpperBound();
  virtual double Correlation(double lag, double length);
  virtual double SpectralDensity(double k, double a, double L);
  virtual int Generate(double* values, int n);
  // columns: five arrays of `bins` doubles: x, simulated and model
  // probabilities per bin, their running sums. Nothing for bins < 2.
  virtual void TestHistogram(double** columns, double lower, double upper, int bins, int samples);

  // Column 0 t, then `series` generated columns; room for `extra` more.
  void FillTestTable(QZ_MultiVarObj* table, int n, int series, int extra);

  std::string text;
  double mean = 0.0;
  double variance = 0.0;
};

class QZ_Rand_Uni : public QZ_Rand {
public:
  QZ_Rand_Uni(double a, double b);
  double Pdf(double x) override;
  double Cdf(double x) override;
  double Entropy() override;
  double LowerBound() override;
  double UpperBound() override;
  double Correlation(double lag, double length) override;
  double SpectralDensity(double k, double a, double L) override;
  int Generate(double* values, int n) override;
  double a, b;
};

class QZ_Rand_Norm : public QZ_Rand {
public:
  QZ_Rand_Norm(double mean, double variance);
  double Pdf(double x) override;
  double Cdf(double x) override;
  double Entropy() override;
  double LowerBound() override;
  double UpperBound() override;
  double Correlation(double lag, double length) override;
  double SpectralDensity(double k, double a, double L) override;
  int Generate(double* values, int n) override;
  // Box-Muller pairs; an odd n uses the cosine value of the last pair only.
  void Fill(double* values, int n);
};

class QZ_Rand_Expon : public QZ_Rand {
public:
  explicit QZ_Rand_Expon(double lambda);
  double Pdf(double x) override;
  double Cdf(double x) override;
  double Entropy() override;
  double UpperBound() override;
  double Correlation(double lag, double length) override;
  double SpectralDensity(double k, double a, double L) override;
  int Generate(double* values, int n) override;
  double lambda;
};

class QZ_Rand_vonMises : public QZ_Rand {
public:
  QZ_Rand_vonMises(double mu, double kappa);
  int Generate(double* values, int n) override;
  double mu, kappa;
};

// Power law x^(H-2) between the short and the long cut, von Karman correlation.
class QZ_Rand_Fract : public QZ_Rand {
public:
  QZ_Rand_Fract(double s, double H, double L);
  double Pdf(double x) override;
  double LowerBound() override;
  double UpperBound() override;
  double Correlation(double lag, double length) override;
  double SpectralDensity(double k, double a, double L) override;
  int Generate(double* values, int n) override;
  virtual int GenerateF(float* values, int n);
  double H, s, l;
};

class QZ_Rand_Fract_BM : public QZ_Rand_Fract {
public:
  QZ_Rand_Fract_BM(double H, double hScale, double lDim);
  // Writes n + 1 values (n a power of two, at least 4).
  int Generate(double* values, int n) override;
  static int GenerateProfile(double* values, int n, double hScale, double H);
  static void ProfileTable(double hScale, double H, double length, int count,
                           QZ_MultiVarObj* table);
  // Diamond-square on an (n+1) x (n+1) float grid, row stride n + 1, periodic.
  static int GenerateFractalSurface(float* grid, int n, double amplitude, double H);
  double hScale, lDim;
};

class QZ_Rand_Fract_MR : public QZ_Rand_Fract {
public:
  QZ_Rand_Fract_MR(double H, double lDim, double mean, double variance);
  int Generate(double* values, int n) override;
  // Sum of n cosines with power-law amplitudes, scaled to the mean and variance.
  static int GenerateSpectral(double* values, int n, double H, double mean, double variance);
  double lDim;
};

// The record of the second constructor.
struct QZ_RandFieldParams {
  std::string kind;
  float min = -1, max = 1, shortCut = 0, scl = 0.01f, hurst = 0.4f;
};

class QZ_Rand_SpatialCorrelated {
public:
  explicit QZ_Rand_SpatialCorrelated(const std::string& attributes);
  explicit QZ_Rand_SpatialCorrelated(const QZ_RandFieldParams& record);
  virtual ~QZ_Rand_SpatialCorrelated();
  QZ_Rand_SpatialCorrelated(const QZ_Rand_SpatialCorrelated&) = delete;
  QZ_Rand_SpatialCorrelated& operator=(const QZ_Rand_SpatialCorrelated&) = delete;

  void InitFromParams(const QZ_RandFieldParams& record);
  // The spectrum distribution of an attribute text, or null.
  static QZ_Rand* CreateDistribution(const std::string& attributes);

  // n correlated values over a length x. False (nothing written) for n < 1.
  bool GenerateSeries(double x, double* out, int n);
  // rows[i][j], i < nrows, j < ncols. False for sizes below 1 or too large.
  bool GenerateField(double x, double** rows, int nrows, int ncols);
  void SeriesTable(QZ_MultiVarObj* table, float x, int n);
  void PowerSpectrumTable(QZ_MultiVarObj* table, float x, int n);
  void CorrelationTable(QZ_MultiVarObj* table, float x, int n);
  // Multiplies values[i] by a correlated factor where mask[i] > 0 (all when
  // mask is null): 1 + field, or 10^field when the text holds "log10".
  int ApplyToValues(double* values, int n, const double* mask);

  double shortCut = 0.0;
  double scl = 0.01;
  std::string text;
  QZ_Rand* spectrum = nullptr;
  QZ_Rand_Uni* amplitude = nullptr;

private:
  bool log10Mode_ = false;
};
