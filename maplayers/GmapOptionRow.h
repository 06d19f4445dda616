#pragma once
// One row of a layer's options sheet made in one call (the layers' tables of
// rows).
#include <cstdint>
#include <string>

#include "maplayers/Gmap.h"

// A row with its label, its kind (how the sheet shows it), its hint, its two
// values and its type; no text beside a button.
inline QZ_OptionRow QZ_MakeOptionRow(const char* label, const char* kind, const std::string& hint,
                                     double v, double v2, int flags) {
  QZ_OptionRow r;
  r.label = label;
  r.kind = kind;
  r.hint = hint;
  r.value = v;
  r.value2 = v2;
  r.type = std::int16_t(flags);
  return r;
}
