// The result-table operations that stand on the FFT and the singular-spectrum
// decomposition; they live here because the core library links neither.
#include "seismicity/TableStats.h"

#include <algorithm>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "numerics/FFT.h"
#include "platform/StrFormat.h"
#include "seismicity/SSA.h"

int QZ_CrossCorrelateColumns(QZ_MultiVarObj& t, int i, int j) {
  // The new column goes into slot columnCount, so a full table is refused before anything is
  // written.
  if (i < 0 || j < 0 || i >= t.columnCount || j >= t.columnCount ||
      t.columnCount >= t.columnCapacity)
    return t.columnCount;
  // The length is that of column 0, whichever columns are correlated.
  int n = std::min(t.vars[0].count, t.rowCapacity);
  if (n < 2) return t.columnCount;
  int k = t.columnCount;
  // Correlate works on copies, so the two source columns keep their values.
  std::vector<double> a(t.columnTable[i], t.columnTable[i] + n),
      b(t.columnTable[j], t.columnTable[j] + n), r(n);
  QZ_FFT::Correlate(a.data(), b.data(), n, r.data());
  std::copy(r.begin(), r.end(), t.columnTable[k]);
  t.vars[k].count = n;
  t.vars[k].name = platform::StrFormat("CC[%d, %d]", i, j);
  t.vars[k].ComputeRange();
  t.columnCount = k + 1;
  return t.columnCount;
}

QZ_MultiVarObj* QZ_SsaComponentColumns(QZ_MultiVarObj& t, int xColumn, int series, int components) {
  if (series < 0 || series >= t.columnCount || xColumn < 0 || xColumn >= t.columnCount) return &t;
  int n = std::min(t.vars[series].count, t.rowCapacity);
  if (n < 6) return &t;
  // The window grows with the series: 6 rows give 1, 99 give 47, 100 give 33, 269 give 89, and
  // longer ones stay at 100.
  int L = n <= 99 ? n / 2 - 2 : n <= 269 ? n / 3 : 100;
  // The x values, the series and both column descriptions are copied first, because Decompose gets
  // the table itself to fill.
  std::vector<double> xs(t.columnTable[xColumn], t.columnTable[xColumn] + n);
  std::vector<float> ys(n);
  for (int r = 0; r < n; ++r) ys[r] = static_cast<float>(t.columnTable[series][r]);
  QZ_Var1D xv = t.vars[xColumn], sv = t.vars[series];
  QZ_SSA ssa;
  if (ssa.Decompose(ys.data(), n, L, &t, components) <= 0) return &t;
  // Only after a successful decomposition are column 0 given the old x values and column 1 the
  // series' name, unit and range.
  std::copy(xs.begin(), xs.end(), t.columnTable[0]);
  t.vars[0].Set(n, xv.vmin, xv.vmax, xv.name.c_str(), xv.unit.c_str(), 1);
  t.vars[0].plotStyle = 2;
  t.vars[1].Set(n, sv.vmin, sv.vmax, sv.name.c_str(), sv.unit.c_str(), 2);
  t.vars[1].plotStyle = 2;
  t.header[0] = platform::StrFormat("SSA component, N=%d, M=%d", n, L);
  t.headerCount = 1;
  return &t;
}
