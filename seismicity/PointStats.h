#pragma once
// Statistics of a point series near one map point: the b-value of the
// nearest events (with the seasonal, Moon-age and tidal periodicity tests),
// the Beta statistic of the rate change at a main-event time and the z-test
// of a window's mean rate against the whole catalogue.
#include <vector>

#include "seismicity/Stati.h"

class QZ_PSdata;

struct QZ_PointStats {
  double b = 0, sigmaB = 0, a = 0, mc = 0;
  float radius = 0;  // radius used (series units)
  int used = 0;      // events used
  QZ_SineFit season, moonAge, tide;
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
