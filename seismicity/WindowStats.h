#pragma once
// The records of the moving-window statistics of a point series.
#include "core/ColumnFit.h"

// The statistics of one window of the scan: the magnitude-frequency
// parameters at computation time (a, q, Mc, dMb, Mtr), the window's event
// rows (inclusive) and the events used, and one line-fit record per
// statistic (the value in the slope slot, its error in the slope-error
// slot, a second number in the intercept slot). Bit k of `valid` says that
// statistic k has a value in this window: a statistic that was not
// computed, a window without events at or above Mc (no b-value) or a fit
// that failed has none, and tables and panels leave it out. `segment`
// counts the moving-window segment the window belongs to.
struct QZ_WindowStats {
  float params[5] = {};
  int first = 0, last = 0, count = 0;
  QZ_LineFit stats[24] = {};
  unsigned valid = 0;
  int segment = 0;
  bool Has(int k) const { return (valid >> k) & 1u; }
  void Put(int k, double value, double error = 0) {
    stats[k] = {};
    stats[k].b = value, stats[k].sigmaB = error;
    valid |= 1u << k;
  }
};

// One window of the RTL scan: its rows and the normalised RTL product.
struct QZ_RTLWindow {
  int first = 0, last = 0;
  float rtl = 0;
};
