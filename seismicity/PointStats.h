#pragma once
// Statistics of a point series near one map point: the b-value of the
// nearest events (with the seasonal, Moon-age and tidal periodicity tests),
// the Beta statistic of the rate change at a main-event time and the z-test
// of a window's mean rate against the whole catalogue.
#include <vector>

#include "seismicity/ScanIndex.h"
#include "seismicity/Stati.h"

class QZ_PSdata;

struct QZ_PointStats {
  double b = 0, sigmaB = 0, a = 0, mc = 0;
  float radius = 0;  // radius used (series units)
  int used = 0;      // events used
  QZ_SineFit season, moonAge, tide;
  // The nonextensive model of the cumulative counts in 0.25 bins from
  // Mc - 1 (the window estimator's): amplitude A and q, when its fit
  // converged.
  double q = 0, A = 0;
  bool qFitted = false;
};

// An event takes part when M >= Mc (the series' M-F Mc), Z <= 9 and
// |Z - zc| <= dz. The nearest events are gathered in 101 distance bins of
// rmax / 100 until more than n lie closer; 1 then, else 0 (radius = rmax,
// used = the qualifying events within 1.01 rmax). Magnitudes of the events
// used go to *mags when given.
int QZ_LocalStatistics(QZ_PSdata& s, float x, float y, float zc, float dz, float rmax, int n,
                       QZ_PointStats& out, std::vector<double>* mags = nullptr);

// Beta statistic of the bin [tm, tm + dT) after the main event (Julian day
// mainJd) against the m bins before it: (n_a - lambda) / sqrt(lambda) with
// the Poisson expectation, and (n_a - mean) / sd of the bin counts. Returns
// 0 (both 0) when no whole bin precedes the main event.
int QZ_BetaAtPoint(QZ_PSdata& s, float x, float y, float zc, float dz, float r, double mainJd,
                   float dT, float& betaPoisson, float& betaNull);

// z-test: mean rate of the window of span Tw from the main event against
// the mean rate of all bins of width dT; z = 0 with fewer than minEvents
// events or a main event outside the catalogue. R0 and SD: mean and
// standard deviation of all bins.
int QZ_ZTestAtPoint(QZ_PSdata& s, float x, float y, float zc, float dz, float r, double mainJd,
                    float dT, float Tw, int minEvents, float& z, float& R0, float& SD);

// The events of one depth slab that take part in the tests above (M >= Mc,
// Z <= 9, |Z - zc| <= dz), indexed by epicentre, with what each test reads
// of an event worked out once: its day of year, Moon age and tidal phase +
// 180, and its bin of the Beta statistic. The scans of a map or a profile
// build one per slab and ask it at every node; the results equal those of
// the plain passes above, event for event.
class QZ_ScanEvents {
public:
  // withPhases: the day of year, Moon age and tidal phase (the b-value
  // scans); mainJd, dT: the Beta bins (dT <= 0: none).
  QZ_ScanEvents(const QZ_PSdata& s, float mc, float zc, float dz, bool withPhases,
                double mainJd = 0, float dT = 0);
  const QZ_ScanIndex& Index() const { return index_; }
  int Count() const { return index_.Size(); }
  // Rows whose times never decrease (the Beta statistic's stop at the first
  // late event is then the same as leaving out every late event).
  bool timeOrdered = true;
  // false: the periodicity tests give their Schuster probabilities only
  // (the maps keep no more of them), without the sine fits.
  bool sineFits = true;
  std::vector<float> season, moon, tide;  // by row; tide empty without tidal phases
  int betaBins = 0;                       // m of the Beta statistic (0: no whole bin)
  double betaT0 = 0;                      // start of its bin 0
  std::vector<int> betaBin;               // by row: bin index, -1 before bin 0

private:
  QZ_ScanIndex index_;
};

// The same statistics through the slab's index (zc, dz and Mc are the
// slab's).
int QZ_LocalStatistics(QZ_PSdata& s, const QZ_ScanEvents& ev, float x, float y, float rmax, int n,
                       QZ_PointStats& out, std::vector<double>* mags = nullptr);
int QZ_BetaAtPoint(QZ_PSdata& s, const QZ_ScanEvents& ev, float x, float y, float r,
                   float& betaPoisson, float& betaNull);
int QZ_ZTestAtPoint(QZ_PSdata& s, const QZ_ScanEvents& ev, float x, float y, float r, double mainJd,
                    float dT, float Tw, int minEvents, float& z, float& R0, float& SD);
