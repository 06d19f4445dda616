// The velocity-depth table of the homogeneous half-space.
#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "earth/Earth.h"
#include "platform/StrFormat.h"

// Tabulates the first layer's velocities at ten depths, so each curve is constant. Returns 0 when
// the table is too small.
int QZ_Earth_EHS::PlotModel(QZ_MultiVarObj& table) {
  // The result is not tested here; the capacities checked next decide whether filling may start.
  table.Allocate(0, 0);
  // The caller passes a table of at least 4 columns of 10 rows.
  if (table.GetColumnCapacity() < 4 || table.GetRowCapacity() < 10) return 0;
  double** col = table.GetColumns();
  // A model without layers is still plotted, with zero velocities.
  const double vp = layers.empty() ? 0.0 : layers[0].vp[QZ_EarthLayer::kLayer];
  const double vs = layers.empty() ? 0.0 : layers[0].vs[QZ_EarthLayer::kLayer];
  for (int i = 0; i < 10; ++i) {
    col[0][i] = i * 10000.0;
    col[1][i] = vp;
    col[2][i] = vs;
    // A zero Vs, as for an empty model, gives ratio 0 instead of a division by zero.
    col[3][i] = vs != 0.0 ? vp / vs : 0.0;
  }
  table.columnCount = 4;
  QZ_Var1D* var = table.GetVariables();
  var[0].Set(10, QZ_Math::CeilOneDigit(col[0][9]), 0.0, "Dep", "km", 2);
  var[1].Set(10, 3.0, 8.0, "fVp", "km/s", 1);
  var[2].Set(10, 3.0, 8.0, "fVs", "km/s", 1);
  var[3].Set(10, 1.0, 3.0, "fVp/fVs", " ", 1);
  for (int i = 1; i < 4; ++i) var[i].plotStyle = 2;
  table.header[0] = platform::StrFormat("Model: %s", name.c_str());
  table.headerCount = 1;
  return 1;
}
