#pragma once
// QZ_PointProc_Nonparam: a constant background rate and a triggering rate
// density tabulated on bins of distance, time delay and parent magnitude,
// estimated from a catalogue alone by alternating a histogram step (rates
// from the probabilities that each event was triggered by each earlier one)
// with a probability step (probabilities from the rates).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Range.h"
#include "seismicity/PointProcEvents.h"
#include "seismicity/Etas.h"

class QZ_MultiVarObj;
namespace platform {
class JobControl;
}

class QZ_PointProc_Nonparam {
public:
  QZ_PointProc_Nonparam() = default;
  virtual ~QZ_PointProc_Nonparam() { FreeArrays(); }

  // Events in time order (times in the unit of timeUnitSeconds; z null: two
  // dimensions). 1, 0 when the pair and probability tables (2 n^2 floats)
  // cannot be had (kEtasOutOfMemoryText) or the input is unusable.
  int SetEvents(double referenceJulianDay, double timeUnitSeconds, const double* t, const double* x,
                const double* y, const double* z, const double* m, int n);
  // Bins of distance, time and magnitude from three range texts. 1, 0 when
  // a range has fewer than two values or a table cannot be had.
  int SetBins(const std::string& distance, const std::string& time, const std::string& magnitude);
  // Why three range texts cannot be the bins (a range of fewer than two
  // values, or of more than kMaxDistanceBins, kMaxTimeBins or
  // kMaxMagnitudeBins values); empty when they can.
  static std::string CheckBins(const std::string& distance, const std::string& time,
                               const std::string& magnitude);
  static constexpr int kMaxDistanceBins = 100, kMaxTimeBins = 100, kMaxMagnitudeBins = 20;
  // count iterations; start 0 the democratic start, 1 the theoretical
  // kernel of SetTheoreticalKernel, 2 the previous run's probabilities. The
  // table gets "Iteration#", "Rt_0", "Convergence", "Cost J". 1; 0 when no
  // bins or events are set.
  // Watched by a window (control not null), the iterations count there, and a
  // Stop ends them after the current one (the table holds those done).
  int Iterate(int count, QZ_MultiVarObj* table, int start, double tolerance);
  platform::JobControl* control = nullptr;
  // The temporal ETAS record whose pairwise shares start option 1 takes
  // (magnitudes above its Mc; the events' time unit).
  void SetTheoreticalKernel(const QZ_ETASPar& rec) { kernel_ = rec, hasKernel_ = true; }
  // The starting probabilities of an option (Iterate applies them at its
  // first iteration).
  void StartProbabilities(int start);
  void FreeArrays();

  int RateDensityTable(QZ_MultiVarObj* table);
  int BackgroundRateTable(QZ_MultiVarObj* table);
  int DistanceRateTable(QZ_MultiVarObj* table);
  int MagnitudeDistributionTable(QZ_MultiVarObj* table);
  int TriggeringProbabilityTable(QZ_MultiVarObj* table);
  int MagnitudeFrequencyTable(QZ_MultiVarObj* table, float Mc);
  int PairDistanceTable(QZ_MultiVarObj* table);
  int MeanDistanceTable(QZ_MultiVarObj* table);

  // Read access for the driver and tests.
  int Count() const { return n_; }
  // 3 with depths of more than one value, else 2.
  int Dimension() const { return dim_; }
  float Phi(int j) const { return phi_[std::size_t(j)]; }
  float Omega(int j) const { return Om_[std::size_t(j)]; }
  float Prob(int i, int j) const {
    return w_.cells[std::size_t(i) * std::size_t(n_) + std::size_t(j)];
  }
  float Mu() const { return mu_; }
  float BackgroundPerTime() const { return BT_; }
  float Duration() const { return T_; }
  float Size() const { return S_; }
  int DistanceBins() const { return nr_; }
  int TimeBins() const { return nt_; }
  int MagnitudeBins() const { return nm_; }
  float Rate(int a, int b, int c) const { return lam_[Index(a, b, c)]; }
  float TimeBinWidth(int b) const { return width_[std::size_t(b)]; }
  float DistanceBinMeasure(int a) const { return measure_[std::size_t(a)]; }
  // The bins' edges: the first distance and time edge is 0, the range's
  // values follow, and the last bin ends at kFarSpaceTimeEdge (distance,
  // time) or kFarMagnitudeEdge (magnitude).
  double TimeEdge(int b) const { return Edge(rt_, b, true); }
  double DistanceEdge(int a) const { return Edge(rr_, a, true); }
  double MagnitudeEdge(int c) const { return Edge(rm_, c, false); }
  static constexpr double kFarSpaceTimeEdge = 10000, kFarMagnitudeEdge = 10;
  // Interpolated rate at a distance, delay and magnitude (0 beyond the
  // last range value of any axis).
  float InterpolateRate(float r, float t, float m) const;

  std::string timeUnitText = "day", spaceUnitText = "km", description;

private:
  using Event = QZ_PointProcEvent;
  std::size_t Index(int a, int b, int c) const {
    return (std::size_t(a) * std::size_t(nt_) + std::size_t(b)) * std::size_t(nm_) + std::size_t(c);
  }
  // Edge k of a range's bins: its values (the first replaced by 0 when
  // fromZero), then the far edge.
  static double Edge(const QZ_Range& r, int k, bool fromZero);
  // The bin whose upper edge is the first value above v; the last bin
  // when none is (the appended edge is not searched).
  static int LookupBin(const QZ_Range& r, int bins, double v);
  // The histogram bin of v (edges including the far one); -1 outside.
  static int HistogramBin(const QZ_Range& r, int bins, double v, bool fromZero);
  void CacheBins();
  // The trilinear interpolation in the cells below the upper indices idx
  // (each at least 1) at the values v (distance, delay, magnitude).
  float InterpolateAt(const int* idx, const float* v) const;
  // Steps 4 and 5 of an iteration: the probabilities from the rates, and
  // the cost J of the tabulated model; with nextHistogram also the next
  // iteration's histogram of the new probabilities (cells values).
  double ProbabilityStepAndCost(std::vector<double>* nextHistogram);
  // Column tiles [edges[k], edges[k + 1]) of about equal pair counts; their
  // count depends on the event count and the histogram's slots (magnitude
  // bins x (distance-time bins + 1)) alone, so that every sum over the pairs
  // takes one order on any number of threads.
  static std::vector<int> PairTiles(int n, std::size_t slots);
  // The histogram (cells values) from per-tile sums (tiles x slots), each
  // cell summed over the tiles in order.
  void MergeTiles(const std::vector<double>& partial, int tiles, std::vector<double>& S) const;
  // The histogram of the current probabilities by the pairs' cached bins.
  void HistogramOfProbabilities(std::vector<double>& S) const;
  // Each tile's histogram is held as this many copies, column j adding to
  // copy j mod kHistogramCopies, and summed as (0 + 1) + (2 + 3).
  static constexpr std::size_t kHistogramCopies = 4;

  std::vector<Event> ev_;
  double lo_[4] = {1e10, 1e10, 1e10, 100}, hi_[4] = {-1e10, -1e10, -1e10, -100};
  int n_ = 0, dim_ = 2;
  double unitSeconds_ = 86400, firstJulianDay_ = 0;
  float mu_ = 0, BS_ = 0, BT_ = 0;
  EtasPairTable D_, w_;
  std::vector<float> lam_, lamPrev_, phi_, Om_, Nc_;
  QZ_Range rr_, rt_, rm_;
  int nr_ = 0, nt_ = 0, nm_ = 0;
  std::vector<float> width_, measure_;
  float T_ = 0, S_ = 0;
  // Per pair (row i, column j > i): the looked-up (distance, time) bin of
  // the probability step, plus nr_ * nt_ when the pair lies outside every
  // histogram bin (the histogram's bin is the looked-up one wherever there
  // is one); per event its magnitude bin (histogram, -1 outside, and
  // lookup).
  // The bins are held by column tiles (PairTiles, made with the bins):
  // tile k's rows of its columns one after another from tileStart_[k].
  std::vector<std::uint16_t> pairBins_;
  std::vector<int> tileEdges_;
  std::vector<std::size_t> tileStart_;
  // Row i of tile k, indexed by the column j (tileEdges_[k] <= j <
  // tileEdges_[k + 1]); the tiles before hold at least as many values as
  // the tile's first column, so the origin lies inside the table.
  std::uint16_t* BinsRow(int k, int i) { return pairBins_.data() + RowOrigin(k, i); }
  const std::uint16_t* BinsRow(int k, int i) const { return pairBins_.data() + RowOrigin(k, i); }
  std::size_t RowOrigin(int k, int i) const {
    const int e0 = tileEdges_[std::size_t(k)], e1 = tileEdges_[std::size_t(k) + 1];
    return tileStart_[std::size_t(k)] + std::size_t(i) * std::size_t(e1 - e0) - std::size_t(e0);
  }
  // The cost's interpolated rate of event j is mu plus a sum over the rate
  // cells with weights that depend on the pairs and bins only: per event its
  // row of cell weights (n x cells, made at the first probability step after
  // SetBins when the bins allow the fast weights and the rows are no larger
  // than one pair table; empty otherwise, and each pair is interpolated).
  std::unique_ptr<double[]> costWeights_;
  bool costWeightsTried_ = false;
  void MakeCostWeights(const double* invR, const double* invT, const double* fracM,
                       const char* magIn);
  std::vector<int> magHist_, magLook_;
  bool started_ = false;
  QZ_ETASPar kernel_;
  bool hasKernel_ = false;
};
