// The result-table operations that stand on the FFT and the singular-spectrum
// decomposition; they live here because the core library links neither.
#include <algorithm>
#include <vector>

#include "core/MultiVar.h"
#include "numerics/FFT.h"
#include "platform/StrFormat.h"
#include "seismicity/SSA.h"

int QZ_MultiVarObj::CrossCorrelateColumns(int i, int j) {
  if (i < 0 || j < 0 || i >= columnCount || j >= columnCount || columnCount >= columnCapacity)
    return columnCount;
  int n = std::min(vars[0].count, rowCapacity);
  if (n < 2) return columnCount;
  int k = columnCount;
  std::vector<double> a(columnTable[i], columnTable[i] + n), b(columnTable[j], columnTable[j] + n),
      r(n);
  QZ_FFT::Correlate(a.data(), b.data(), n, r.data());
  std::copy(r.begin(), r.end(), columnTable[k]);
  vars[k].count = n;
  vars[k].name = platform::StrFormat("CC[%d, %d]", i, j);
  vars[k].ComputeRange();
  columnCount = k + 1;
  return columnCount;
}

QZ_MultiVarObj* QZ_MultiVarObj::SsaComponentColumns(int xColumn, int series, int components) {
  if (series < 0 || series >= columnCount || xColumn < 0 || xColumn >= columnCount) return this;
  int n = std::min(vars[series].count, rowCapacity);
  if (n < 6) return this;
  int L = n <= 99 ? n / 2 - 2 : n <= 269 ? n / 3 : 100;
  std::vector<double> xs(columnTable[xColumn], columnTable[xColumn] + n);
  std::vector<float> ys(n);
  for (int r = 0; r < n; ++r) ys[r] = static_cast<float>(columnTable[series][r]);
  QZ_Var1D xv = vars[xColumn], sv = vars[series];
  QZ_SSA ssa;
  if (ssa.Decompose(ys.data(), n, L, this, components) <= 0) return this;
  std::copy(xs.begin(), xs.end(), columnTable[0]);
  vars[0].Set(n, xv.vmin, xv.vmax, xv.name.c_str(), xv.unit.c_str(), 1);
  vars[0].plotStyle = 2;
  vars[1].Set(n, sv.vmin, sv.vmax, sv.name.c_str(), sv.unit.c_str(), 2);
  vars[1].plotStyle = 2;
  header[0] = platform::StrFormat("SSA component, N=%d, M=%d", n, L);
  headerCount = 1;
  return this;
}
