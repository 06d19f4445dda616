#pragma once
// The symbol size of a value interpolated in a point-set header's size
// classes (QZ_GmapPs::SizeOfValue), inline for the loops over many points.
#include <cmath>

#include "maplayers/Gmap.h"

inline float QZ_SizeOfValueInClasses(const QZ_GmapHeader& h, float v) {
  if (!std::isfinite(v)) return h.sizeSize[0];
  float lower = std::floor(v);
  lower = lower < 0.0f ? 0.0f : 9.0f < lower ? 9.0f : lower;  // huge values take the last class
  const int i = int(lower);
  const float width = h.sizeUpper[i] - h.sizeLower[i];
  if (width == 0) return h.sizeSize[i];
  return h.sizeSize[i] + (v - float(i)) * (h.sizeSize[i + 1] - h.sizeSize[i]) / width;
}
