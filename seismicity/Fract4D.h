#pragma once
// QZ_Fract_4D: space-time correlation of a catalogue. For every "main" event
// it counts the later events by distance r and delay t on a regular grid of
// nR x nT bins, subtracts the time-independent expectation and derives the
// excess density G(r,t), the excess events per delay and their mean distance
// R(t). The events are the caller's arrays (not copied); the pair table
// keeps, for every pair i < j, the delay |t_j - t_i| at [i][j] and the
// distance at [j][i] in single precision, so that every change of a filter or
// of the grid recounts in O(n^2) without distances.
//
// The counting and the pair table run as OpenMP loops over the rows of the
// table (per-thread histograms, summed at the end).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DataVar.h"

namespace platform {
class DC;
}
class QZ_MultiVarObj;
class QZ_SelfExcite;

class QZ_Fract_4D {
public:
  // Bins per axis the tables hold.
  static constexpr int kMaxBins = 50;
  // Most events a pair table is made for (n^2 floats: 1 GiB at the limit).
  static constexpr int kMaxEvents = 16384;

  QZ_Fract_4D(int n = 0, const double* t = nullptr, const double* mag = nullptr,
              const double* x = nullptr, const double* y = nullptr, const double* z = nullptr);
  virtual ~QZ_Fract_4D();
  QZ_Fract_4D(const QZ_Fract_4D&) = delete;
  QZ_Fract_4D& operator=(const QZ_Fract_4D&) = delete;

  // Stores the arrays (x required; y, or y and z, may be null: one to three
  // coordinates; mag may be null: every event passes the filters), the
  // extents, makes the 50 x 50 tables on first use and rebuilds the pair
  // table. 1 done; 0 (no pair table then) without events or x, with more
  // than kMaxEvents events or without memory for the table.
  int SetData(int n, const double* t, const double* mag, const double* x, const double* y,
              const double* z);
  // Counts the grid and fills the tables and the result variables; 1, or 0
  // (nothing changed) without a pair table.
  int Compute();
  // One grid (which: 0 N(r,t), 1 C(r,t), else G(r,t)) as an image with its
  // palette bar, axes and the three series along the axes; (x, y) the
  // upper-left corner in logical units (y upward), the plot's lower edge at
  // y - 3000 (maplayers/Fract4DDraw.cpp).
  void Draw(platform::DC& dc, int x, int y, int width, int height, int paletteType, int which);

  // ---- aftershock distances (Fract4DDistance.cpp), on the pair table: a
  // pair (i, j) has i passing the main filter and j > i the other. Range
  // texts give at most 500 values; fewer than two, or no pair table, give 0
  // with the table unchanged, else 1.
  // The distances of the followers of each main event up to the first one
  // later than maxDelay, binned on the distance edges ("Distance", "n_O"),
  // the same for nRandom sets of uniform times ("n_R"), their difference and
  // the fit p(r) = a r^-b exp(-r/c) to n_O ("n_F"); four header lines.
  int DistanceDistribution(QZ_MultiVarObj* table, float maxDelay, const char* distanceRangeText,
                           int nRandom);
  // Per delay value: the width-weighted mean bin centre of the distances of
  // all pairs at most that delay apart ("Delay", "<r>_Tot").
  int MeanDistanceByDelay(QZ_MultiVarObj* table, const char* delayRangeText,
                          const char* distanceRangeText);
  // The same with "<r>_Bare" and "<r>_BG": each pair weighted by the
  // model's probability that the later event was triggered by the earlier
  // one, and by one less that (0 without memory for the n x n table).
  int MeanDistanceByDelayDeclustered(QZ_MultiVarObj* table, const char* delayRangeText,
                                     const char* distanceRangeText, const QZ_SelfExcite& model);

  // ---- files of the map program (maplayers/Fract4DFiles.cpp).
  // The pair table as a LEM grid of n x n 16-bit cells over 0..90 degrees:
  // row i, column j > i the delay in thousandths of tMax, column j < i the
  // distance in thousandths of rMax, each capped at 5000, 0 on the diagonal.
  // 1 written; 0 without a pair table, with more events than a LEM grid
  // has columns, when the file cannot be written (the old file stays), or
  // after the message "Can not allocate enough memory!!".
  int SaveSpaceTimeDistributionLem(const std::string& path);
  // The rate table as PSDATA01 text: R(t), N_sum(t) and N(r,t) per delay
  // bin. 1 written, 0 without an N(r,t) grid or when the file cannot be
  // written.
  int SaveRateSeriesPs0(const std::string& path);

  // The N(r,t) grid exists once data have been given to the analysis.
  bool HasNGrid() const { return !N.Empty(); }
  bool HasPairTable() const { return D != nullptr; }
  // Pair table element (row i, column j); 0 outside the table.
  float Pair(int i, int j) const {
    return (i < 0 || j < 0 || i >= n || j >= n || !D)
               ? 0.0f
               : D[std::size_t(i) * std::size_t(n) + std::size_t(j)];
  }
  // Tables [delay bin][distance bin] and the series (null before the first
  // SetData).
  double** GetN() { return N.Rows(); }
  double** GetC() { return C.Rows(); }
  double** GetG() { return G.Rows(); }
  const double* GetNrMeanValues() const { return NrMean.empty() ? nullptr : NrMean.data(); }
  const double* GetNtSumValues() const { return NtSum.empty() ? nullptr : NtSum.data(); }
  const double* GetRValues() const { return R.empty() ? nullptr : R.data(); }
  // The result variables "N(r,t)", "C(r,t)", "G(r,t)", "Nr_mean(r)",
  // "Nt_sum(t)" and "R(t)".
  QZ_Var2D* GetNGrid() { return &nGrid; }
  QZ_Var2D* GetCGrid() { return &cGrid; }
  QZ_Var2D* GetGGrid() { return &gGrid; }
  QZ_Var1D* GetNrMean() { return &nrMeanVar; }
  QZ_Var1D* GetNtSum() { return &ntSumVar; }
  QZ_Var1D* GetR() { return &rVar; }
  // Whether an event passes the main (the other) magnitude filter.
  bool PassesMain(int i) const { return Passes(i, mainSign, mainMag); }
  bool PassesOther(int i) const { return Passes(i, otherSign, otherMag); }

  std::string timeUnit, distanceUnit;
  int n = 0;
  const double *t = nullptr, *x = nullptr, *y = nullptr, *z = nullptr, *mag = nullptr;
  double tMin = 1e10, tMaxData = -1e10, xMin = 1e10, xMax = -1e10, yMin = 1e10, yMax = -1e10,
         zMin = 1e10, zMax = -1e10;
  int dims = 0;
  int mainCount = 0, otherCount = 0;
  float rMax = 25.0f, tMax = 50.0f;
  int nR = 20, nT = 20;
  int mainSign = 0, otherSign = 0;
  float mainMag = 0.0f, otherMag = 0.0f;
  // The grid that Draw paints (0 N, 1 C, 2 G).
  int plotChoice = 0;

private:
  bool Passes(int i, int sign, float threshold) const;
  int MeanDistances(QZ_MultiVarObj* table, const char* delayRangeText,
                    const char* distanceRangeText, const QZ_SelfExcite* model);
  QZ_OwnedTable2D N, C, G;
  std::vector<double> NrMean, NtSum, R;
  QZ_Var2D nGrid, cGrid, gGrid;
  QZ_Var1D nrMeanVar, ntSumVar, rVar;
  // n * n floats, row after row; each row is written (first touched) by
  // the thread that computes it.
  std::unique_ptr<float[]> D;
  std::size_t dSize = 0;
};
