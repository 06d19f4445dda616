#pragma once
// What the CAP run's files share inside the earth library: the rounding and
// SAC-header tests both the run and its inversion use, the names of a run in
// its folder, and how one inversion runs once its input is read.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/Rounding.h"
#include "earth/CAP.h"
#include "waveform/SacHeader.h"

// Halves upward; NaN gives 0 and values past int saturate (a damaged header
// must not make the rounding undefined).
inline int CapRoundF(double x) { return RoundToInt(x); }

inline bool CapUndefined(float v) { return std::fabs(v - SAC_UNDEF_F) < 0.5f; }
inline float CapDefined(float v) { return CapUndefined(v) ? 0.0f : v; }

// A name of a run in its folder `base` (ending in '/', empty for the current
// folder): absolute names stand as they are.
inline std::string CapRunPath(const std::string& base, const std::string& name) {
  if (base.empty() || (!name.empty() && (name[0] == '/' || name[0] == '\\'))) return name;
  return base + name;
}

// How one inversion runs once its input is read: the kind of run (0 the
// windowed run, 1 the full-wave run of an input file, 2 the doublet, 3 the
// full-wave run on a loaded set), the folder its names resolve in, and where
// the observed T, R and Z records of a station come from.
struct QZ_CapRunSetup {
  int mode = 0;
  std::string base;
  bool computeMissingGreen = false;
  float sourceDepth = 0, stationDepth = 0;
  float direction = -999.0f, ruptureVelocity = -1.0f;
  int gridCount[3] = {0, 0, 0};  // above 0: the numbers of strike, dip, rake steps as given
  // Fills the samples (scaled to the inversion's units) and SAC headers of
  // T, R and Z of station `index`; false after Fail.
  std::function<bool(size_t index, const QZ_CapStation& station, std::vector<double>* obs,
                     QZ_SacHeader* hdr)>
      observed;
};
