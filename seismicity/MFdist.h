#pragma once
// QZ_MFdist: the magnitude-frequency distribution of a set of magnitudes on a
// fixed grid of at most 100 bins, the Gutenberg-Richter law
// log10 N(>=m) = a - b m fitted by maximum likelihood (Aki-Utsu with the
// half-bin correction, Shi-Bolt uncertainty) and by least squares, and the
// magnitude of completeness by maximum curvature or by goodness of fit.
#include <string>
#include <vector>

#include "seismicity/WindowStats.h"

struct QZ_LineFitRecord {
  double a = 0, b = 0, sigmaA = 0, sigmaB = 0, r2 = 0, chi2 = 0, q = 0;
};

class QZ_MFdist {
public:
  static constexpr int kBins = 100;
  QZ_MFdist();
  virtual ~QZ_MFdist();

  // Bins the magnitudes and fits both laws above Mc. Returns 1 when the
  // least-squares fit was made (at least four bins from Mc to Mtr), else 0;
  // the maximum-likelihood values are set whenever an event lies above Mc.
  int Compute(const double* magnitudes, int count);

  // Magnitude of completeness: the centre of the fullest bin (maximum
  // curvature), and the lowest cut-off whose Gutenberg-Richter model explains
  // the observed counts to `level` percent (goodness of fit, 90 or 95; falls
  // back to maximum curvature when no cut-off reaches it). Bin width dM.
  static double McMaxCurvature(const double* m, int n, double dM);
  static double McGoodnessOfFit(const double* m, int n, double dM, double level = 90.0);

  // Maximum-likelihood b-value of magnitudes >= mc - dM/2 (dM = 0 for
  // unbinned data) and its Shi-Bolt standard error; the count used.
  struct BValue {
    double b = 0, a = 0, sigmaB = 0, meanM = 0;
    int n = 0;
  };
  static BValue MaxLikelihoodB(const double* m, int n, double mc, double dM);

  // Fits the nonextensive (fragment-asperity) model to the log cumulative
  // counts of the bins above m1 up to m2 (model 0: energy ~ r^3, 1: ~ r):
  // (y_i - y_s) = model(log10 alpha, q, m_i) from the first bin s above m1.
  // alpha and q carry the start values in and the fit out (unchanged when
  // the fit fails or fewer than 3 bins take part). Returns 1.
  int FitNonextensive(float& alpha, float& q, float m1, float m2, int model);
  // The last nonextensive fits of the plot (alpha, q of both models).
  float neAlpha[2] = {0.01f, 0.01f}, neQ[2] = {1.7f, 1.7f};

  std::string name;
  int n = 0;
  int fixedDecades = 0;
  int symbol = 0;
  float M0 = -3.0f, M1 = 7.0f, dM = 0.125f;
  std::vector<float> magnitudes, logCumulative, logCounts;
  float a = 1.0f, q = 1.5f, Mc = 1.0f, dMb = 0.25f, Mtr = 6.0f;
  int nFit = 0;
  QZ_LineFitRecord fit;  // slope negated: b of least squares
  double aML = 0, bML = 0, seML = 0;
  int nML = 0;  // events at or above Mc used by the likelihood
  // The b-value summary of the last range (QZ_PSdata::RangeBValue): slot
  // groups 0 the event rate, 1 the energy rate, 2 the least-squares fit
  // (slope negated), 3 the maximum likelihood (a-value, b, b / sqrt(n)).
  QZ_WindowStats summary;
  // Bins of the least-squares fit (first, last), -1 when none.
  int FitFirstBin() const;
  int FitLastBin() const;
};
