#pragma once
// Generalised correlation integrals C_q(r) of a set of events over a
// logarithmic grid of distances, and the correlation (fractal) dimension as
// the slope of log C against log r (Grassberger and Procaccia 1983):
// QZ_Fract_1D between event times, QZ_Fract_3D between hypocentres (or
// epicentres). QZ_Fract_1D also carries the inter-event time statistics
// (the Allan factor and the inter-event time density, FractInterEvent.cpp).
#include <cstddef>
#include <string>
#include <vector>

#include "core/ColumnFit.h"

namespace platform {
class DC;
class JobControl;
}  // namespace platform
class QZ_MultiVarObj;
class QZ_SelfExcite;

class QZ_Fract {
public:
  QZ_Fract() = default;
  virtual ~QZ_Fract() = default;
  QZ_Fract(const QZ_Fract&) = delete;
  QZ_Fract& operator=(const QZ_Fract&) = delete;

  // The grid and the cleared table; 1 (0 for a grid that cannot be made:
  // rMin <= 0, rMax <= rMin, nBins < 2 or qMin < 2).
  virtual int Compute();
  // Stores the settings (1); the subclasses then compute.
  virtual int SetParams(float rMin, float rMax, int nBins, int qMin, int qMax);
  // Text files for a reader outside the program (atomic); 1 written.
  virtual int WriteOptionFile(const std::string& path) const;
  virtual int WritePSData01(const std::string& path) const;
  // The log-log plot of the orders qMin, qMin + 2, ... with the fits of the
  // three ranges, (x, y) the upper-left corner in logical units (y upward).
  virtual void PlotAndFit(platform::DC& dc, int x, int y, int width, int height);
  // The straight line of log C_q against log r over the bins with
  // rLo < r <= rHi inside the valid range; 1 with the fit, 0 (cleared fit)
  // for fewer than four bins or q outside qMin..qMax.
  virtual int FitDimension(float rLo, float rHi, int q, QZ_LineFit* fit) const;

  // Takes the grid (rMin, rMax, nBins, qMin, qMax), the unit and the
  // result of a computation made on another object (the worker thread's
  // copy); the settings of the plot and the fits stay as they are here.
  void TakeResult(QZ_Fract& from);

  // Bin range of usable values of the lowest order.
  void UpdateValidRange();
  double LogC(int q, int k) const { return logC[std::size_t(q) * std::size_t(nBins) + k]; }
  bool HasResult() const { return computed_; }

  std::string name, unit = "r_unit", yLabel, xLabel;
  int nEvents = 0, firstValid = 0, lastValid = 0;
  int nBins = 50, qMin = 2, qMax = 16;
  float rMin = 0.001f, rMax = 1000.0f;
  int yMin = -4, yMax = 2;
  std::vector<double> logC;  // (qMax + 2) rows of nBins
  float fitRange[3][2] = {{0.1f, 100.0f}, {1, 1}, {1, 1}};
  int fitMode = 1;
  std::vector<int> counts;
  std::vector<double> logR, r, r2;
  // The worker thread's progress and Stop while a computation runs there
  // (null otherwise); a stopped Compute throws platform::JobStopped.
  platform::JobControl* control = nullptr;
  // The most per-event counts (rows x bins) the pair loops hold at a time
  // (32 MiB of them); tests set fewer to make many blocks of rows.
  static inline std::size_t blockCounts = std::size_t(1) << 23;

protected:
  // Adds the per-event counts n_i(k) (later events within r_k) of rows of
  // events, row after row (rows `stride` apart), in a group of 8 bins to the
  // order sums of those bins: sums has qMax + 2 rows of 8.
  void AddCounts(const int* counts, std::size_t stride, int rows, double* sums) const;
  // The order sums of rows 0 .. nEvents - 2 into total: fill(i, n, scratch)
  // puts row i's running counts into n (Fract.cpp).
  struct RowScratch;
  template <class Fill>
  void SumRows(const Fill& fill, std::vector<double>& total);
  template <class Dist2, class Wide>
  void PairRow(int i, int* n, RowScratch& s, const Dist2& dist2, bool wide,
               const Wide& wideBins) const;
  // C_q(k) = (S_q(k) / N)^(1/(q-1)) into logC (-20 where not positive).
  void FinishSums(const double* sums);
  // The grid bin of a squared distance: the first k with d2 <= r2_k, nBins
  // when beyond the grid.
  int BinOf(float d2) const;
  // The same in two passes over a block: guesses from the floats' bits
  // (on vectors), then each put right against the grid.
  void GuessBins(const float* d2, int* out, int n) const;
  int FixBin(float d2, int k) const;
  std::vector<float> r2f_, r2pad_;
  bool exactGuess_ = false;
  float logStep_ = 0, log10RMin_ = 0, binScale_ = 0, binOffset_ = 0;
  bool computed_ = false;
};

class QZ_Fract_1D : public QZ_Fract {
public:
  int SetData(const double* t, int n);
  // The result and the times of the other's computation.
  void TakeResult(QZ_Fract_1D& from);
  int Compute() override;
  int SetParams(float rMin, float rMax, int nBins, int qMin, int qMax) override;
  virtual int ComputeC();

  // ---- inter-event time statistics (FractInterEvent.cpp)
  // The Allan factor of the held times at the counting times the range text
  // gives (the midpoints of its values), fitted by AF = 1 + (tau/t0)^H.
  // 1 done; 0 (the table as it was) for fewer than two events or range
  // values, negative or unordered times, or too many counting windows.
  int AllanFactor(const double* t, const double* mag, int n, QZ_MultiVarObj* table,
                  const char* rangeText);
  // AllanFactor in two steps: the counts and the fit of the held times
  // (no table; the Stop flag looked at between counting times), 1 done and
  // 0 as AllanFactor; then the values into the table (0, the table as it
  // was, when it cannot hold them).
  struct AllanValues {
    std::vector<double> tau, af;
    double p[4] = {0, 0, 0, 0};  // t0, H and their errors
    double first = 0, last = 0;  // the range's first and last values
    bool fitted = false;
  };
  int AllanFactorValues(const char* rangeText, AllanValues& out) const;
  int AllanFactorTable(const AllanValues& values, QZ_MultiVarObj* table);
  // The density of inter-event times on the range's bin edges against a
  // Gamma law from the moments, a least-squares Gamma law and the mean of
  // 100 ETAS catalogues simulated from the model's parameters; 1 done, 0
  // (table as it was) as AllanFactor.
  int InterEventTimePdf(const double* t, const double* mag, int n, QZ_MultiVarObj* table,
                        const char* rangeText, const QZ_SelfExcite* etas);
  struct Moments {
    int S = 0;
    double mean = 0, variance = 0, C = 0, gamma = 0, beta = 0;
  };
  // Counts of the intervals of t into the bins of the edges (an interval
  // at or below the first edge or above the last is left out).
  static void CountIntervals(const double* t, int n, const std::vector<double>& edges,
                             std::vector<double>& counts);
  static Moments InterEventHistogram(const double* t, int n, const std::vector<double>& edges,
                                     double* centre, double* u, double* p);
  // Outcome of the last least-squares fits (true: converged).
  bool lastFitOk = false;

  std::vector<double> times;
};

class QZ_Fract_3D : public QZ_Fract {
public:
  // z may be null (0).
  int SetData(const double* x, const double* y, const double* z, int n);
  int Compute() override;
  int SetParams(float rMin, float rMax, int nBins, int qMin, int qMax) override;

  std::vector<double> points;  // x, y, z triples
  int horizontalOnly = 0;
};
