#pragma once
// Formula callbacks that the tabulations of QZ_MultiVarObj evaluate.
//
// A formula reads its arguments from a record that begins with the first and
// the second argument; callers derive their own record with the fixed
// parameters of their formula and cast inside the formula:
//   struct MyArgs : QZ_FormulaArgs { double k; };
//   double F(QZ_FormulaArgs* a) { return static_cast<MyArgs*>(a)->k * a->first; }
#include "core/MultiVar.h"

struct QZ_FormulaArgs {
  double first = 0.0;
  double second = 0.0;
};

// "name,unit" texts. One-argument forms use `first` (the argument) and
// `result`; two-argument forms use all three.
struct QZ_FormulaLabels {
  const char* first = "x";
  const char* second = "y";
  const char* result = "f";
};
