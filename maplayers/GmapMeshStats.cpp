// Statistics and series of the mesh layer into result tables: statistics
// and maxima of the window the map shows, a node list, and values at a point,
// along a line and along a line through time.
#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Geometry.h"
#include "maplayers/GmapMesh.h"
#include "platform/CLocale.h"
#include "platform/StrFormat.h"

namespace {

std::string DateOf(double jd) {
  QZ_DateTime dt;
  JulianDayToDateTime(jd, dt, 0);
  return FormatDateTime(dt, 0);
}

// Days to seconds when the last entry is below 5 days.
void TimeAxis(double* t, int n, const char** unit) {
  *unit = "day";
  // The last entry alone decides, so the times should ascend. The array is rewritten in place: 0,
  // 1, 2.5 days become 0, 86400, 216000. Callers must therefore read axis limits after this call,
  // while labels made before it still hold days.
  if (n > 0 && t[n - 1] < 5) {
    for (int i = 0; i < n; ++i) t[i] *= 86400.0;
    *unit = "s";
  }
}

}  // namespace

// Gives the cells in view as half-open ranges, one past the last cell, for loops with <. Inclusive
// cells 3 to 5 become 3 and 6. On false the outputs may be unset, so callers must leave at once.
bool QZ_GmapMesh::Window(const QZ_GeoProj* p, int* i0, int* i1, int* j0, int* j1) const {
  // The table methods that call this rely on it for the null projection, the missing grid and the
  // range of currentVar.
  if (!p || !HasGrid() || currentVar < 0 || currentVar >= varCount) return false;
  const float* r = p->GetRegionF();
  if (r[QZ_GeoProj::kEast] < header.west || r[QZ_GeoProj::kWest] > header.east ||
      r[QZ_GeoProj::kNorth] < header.south || r[QZ_GeoProj::kSouth] > header.north)
    return false;
  int range[6];
  CellRangeOfBox(p, range);
  *i0 = range[0], *i1 = range[1] + 1, *j0 = range[2], *j1 = range[3] + 1;
  return *i0 < *i1 && *j0 < *j1;
}

// Lists the accepted cells of all layers, one per row, with a running number and then every
// variable. It counts first and fills second through the same test, so the allocated size and the
// written rows agree.
int QZ_GmapMesh::WindowNodeTable(QZ_GeoProj* p, QZ_MultiVarObj* t) {
  int i0, i1, j0, j1;
  if (!t || !Window(p, &i0, &i1, &j0, &j1)) return 0;
  float lo, hi;
  ReliabilityRange(&lo, &hi);
  // The zone filter applies when the name of variable 0 contains "ID". The cell's zone must then
  // lie within that variable's minimum and maximum, both included.
  const bool zone =
      varCount > 0 && varNames[0].find("ID") != std::string::npos && GetVariableCount() > 0;
  auto pass = [&](int i, int j, int k) {
    const int c = CellIndex(i, j, k);
    const float R = reliability[std::size_t(c)];
    if (R < lo || R > hi) return false;
    if (zone && (Var(0)[c] < GetVariableMin(0) || Var(0)[c] > GetVariableMax(0))) return false;
    return CellPassesPolygon(xEdges[std::size_t(i)], yEdges[std::size_t(j)]);
  };
  int n = 0;
  for (int k = 0; k < nz; ++k)
    for (int j = j0; j < j1; ++j)
      for (int i = i0; i < i1; ++i) n += pass(i, j, k);
  // At least one row is requested even when no cell passes; dataRowCount below still reports 0 in
  // that case.
  if (!t->Allocate(varCount + 1, std::max(n, 1))) return 0;
  t->columnCount = varCount + 1;
  double** col = t->GetColumns();
  int r = 0;
  for (int k = 0; k < nz; ++k)
    for (int j = j0; j < j1; ++j)
      for (int i = i0; i < i1; ++i) {
        if (!pass(i, j, k)) continue;
        // Numbering starts at 0 and follows the table, so rejected cells leave no gaps.
        col[0][r] = r;
        for (int v = 0; v < varCount; ++v) col[v + 1][r] = Var(v)[CellIndex(i, j, k)];
        ++r;
      }
  QZ_Var1D* d = t->GetVariables();
  d[0].Set(n, 0, n, "#", "", 1);
  for (int v = 0; v < varCount; ++v)
    d[v + 1].Set(n, varMin[v], varMax[v], varNames[v].c_str(), varUnits[v].c_str(), v < 2 ? 2 : 0);
  t->dataRowCount = n;
  t->header[0] = path;
  t->header[1] = "At " + DateOf(currentTime);
  t->headerCount = 2;
  return 1;
}

// Makes one row per layer with z, mean, minimum, maximum and variance of the shown variable. An
// optional polygon narrows the window further.
int QZ_GmapMesh::WindowStatistics(QZ_GeoProj* p, QZ_MultiVarObj* t,
                                  const std::vector<QZ_XY>* poly) {
  int i0, i1, j0, j1;
  if (!t || !Window(p, &i0, &i1, &j0, &j1)) return 0;
  float lo, hi;
  ReliabilityRange(&lo, &hi);
  if (!t->Allocate(5, nz)) return 0;
  t->columnCount = 5;
  double** col = t->GetColumns();
  // Rows are to ascend in z. When the z edges descend, the layers are written in reverse: with nz
  // = 4, layer 0 goes to row 3.
  const bool up = nz < 2 || zEdges[1] > zEdges[0];
  // Fewer than three points enclose no area, so such a polygon is ignored and the whole window
  // counts.
  const bool usePoly = poly && poly->size() >= 3;
  for (int k = 0; k < nz; ++k) {
    const int row = up ? k : nz - 1 - k;
    // The low corner and the opposite high corner must both be accepted by the polygon. This is
    // stricter than the one-corner test in WindowNodeTable, so cells crossing the outline can drop
    // out here.
    auto use = [&](int i, int j) {
      const float R = reliability[std::size_t(CellIndex(i, j, k))];
      if (R < lo || R > hi) return false;
      if (!usePoly) return true;
      return QZ_Geometry::InsidePolygon(*poly, xEdges[std::size_t(i)], yEdges[std::size_t(j)]) >=
                 0 &&
             QZ_Geometry::InsidePolygon(*poly, xEdges[std::size_t(i) + 1],
                                        yEdges[std::size_t(j) + 1]) >= 0;
    };
    int m = 0;
    float sum = 0;
    for (int j = j0; j < j1; ++j)
      for (int i = i0; i < i1; ++i)
        if (use(i, j)) sum += ShownValue(CellIndex(i, j, k)), ++m;
    const float mean = sum / float(m);
    double vmin = 1e30, vmax = -1e30, var = 0;
    // A second pass is needed because the deviations refer to the finished mean.
    for (int j = j0; j < j1; ++j)
      for (int i = i0; i < i1; ++i)
        if (use(i, j)) {
          const double v = ShownValue(CellIndex(i, j, k));
          vmin = std::min(vmin, v);
          vmax = std::max(vmax, v);
          var += (v - mean) * (v - mean);
        }
    col[0][row] = zEdges[std::size_t(k)];
    col[1][row] = mean;
    col[2][row] = vmin;
    col[3][row] = vmax;
    // Divides by the count, not by the count less one: for 1, 2, 3 the variance is 2/3.
    col[4][row] = var / m;
  }
  QZ_Var1D* d = t->GetVariables();
  const int v = currentVar;
  d[0].Set(nz, zEdges[0], zEdges[std::size_t(nz) - 1], "Z", "m", 2);
  // The limits come from the variable's stored range, not from the window, so the axis does not
  // change with the view.
  d[1].Set(nz, varMin[v], varMax[v], varNames[v].c_str(), varUnits[v].c_str(), 1);
  d[2].Set(nz, varMin[v], varMax[v], "minr", "", 1);
  d[3].Set(nz, varMin[v], varMax[v], "max", "", 1);
  d[4].Set(nz, varMin[v], varMax[v], "Var", "", 1);
  t->dataRowCount = nz;
  const float* r = p->GetRegionF();
  t->header[0] =
      platform::StrFormat("Mean, min, max, and Variance of %s (%s) within W%f E%f S%f N%f",
                          varNames[v].c_str(), varUnits[v].c_str(), r[QZ_GeoProj::kWest],
                          r[QZ_GeoProj::kEast], r[QZ_GeoProj::kSouth], r[QZ_GeoProj::kNorth]);
  t->header[1] = "At " + DateOf(currentTime);
  t->headerCount = 2;
  return 1;
}

// Makes one row per layer and one column per snapshot, each holding the maximum within the window.
// The snapshots are loaded one after another and the earlier one is not loaded again, so the layer
// state changes and the date in the header is that of the last one.
int QZ_GmapMesh::WindowMaximumSeries(QZ_GeoProj* p, QZ_MultiVarObj* t) {
  int i0, i1, j0, j1;
  if (!t || !Window(p, &i0, &i1, &j0, &j1)) return 0;
  float lo, hi;
  ReliabilityRange(&lo, &hi);
  // A mesh without a series is treated as one snapshot, which keeps a value column in the table.
  const int snaps = std::max(snapshotCount, 1);
  if (!t->Allocate(snaps + 1, nz)) return 0;
  t->columnCount = snaps + 1;
  double** col = t->GetColumns();
  const bool up = nz < 2 || zEdges[1] > zEdges[0];
  // Written in ascending z like the maxima in fill, so the first and last rows can serve as the
  // axis limits.
  for (int k = 0; k < nz; ++k) col[0][up ? k : nz - 1 - k] = zEdges[std::size_t(k)];
  QZ_Var1D* d = t->GetVariables();
  d[0].Set(nz, QZ_Math::FloorOneDigit(col[0][0]), QZ_Math::CeilOneDigit(col[0][nz - 1]), "Z", "m",
           2);
  t->positionValues.assign(std::size_t(snaps), 0.0);
  // Reads whatever snapshot is loaded at the moment, so LoadSnapshot must come first. Column 0
  // holds z, which is why snapshot s goes to column s + 1.
  auto fill = [&](int s) {
    for (int k = 0; k < nz; ++k) {
      // This start value stays in the table where no cell of the layer passes the reliability
      // filter.
      double m = -1e30;
      for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i) {
          const int c = CellIndex(i, j, k);
          const float R = reliability[std::size_t(c)];
          if (R >= lo && R <= hi) m = std::max(m, double(ShownValue(c)));
        }
      col[s + 1][up ? k : nz - 1 - k] = m;
    }
  };
  const int v = currentVar;
  if (snapshotCount >= 2) {
    for (int s = 0; s < snapshotCount; ++s) {
      LoadSnapshot(s);
      // Must follow LoadSnapshot, since the time is taken from the layer state. The label uses
      // whole days: 12.4 becomes "(12d)" after the name.
      const double days = currentTime - startTime;
      t->positionValues[std::size_t(s)] = days;
      fill(s);
      d[s + 1].Set(nz, varMin[v], varMax[v],
                   platform::StrFormat("%s(%.0fd)", varNames[v].c_str(), days).c_str(),
                   varUnits[v].c_str(), 1);
    }
  } else {
    // Uses the state already in memory. The single position stays 0, so TimeAxis reports it in
    // seconds.
    fill(0);
    d[1].Set(nz, varMin[v], varMax[v], varNames[v].c_str(), varUnits[v].c_str(), 1);
  }
  const char* unit;
  // Runs after the loop because it looks at the last time. The column names were made before and
  // keep their days.
  TimeAxis(t->positionValues.data(), snaps, &unit);
  // Points into the vector held by the table, so it is set after assign; resizing positionValues
  // later would leave it dangling.
  t->positionVar.values = t->positionValues.data();
  t->positionVar.Set(snaps, 0, t->positionValues.back(), "t", unit, 0);
  t->dataRowCount = nz;
  const float* r = p->GetRegionF();
  t->header[0] = platform::StrFormat(
      "Mmaximum of %s (%s) within W%f E%f S%f N%f", varNames[v].c_str(), varUnits[v].c_str(),
      r[QZ_GeoProj::kWest], r[QZ_GeoProj::kEast], r[QZ_GeoProj::kSouth], r[QZ_GeoProj::kNorth]);
  t->header[1] = "At " + DateOf(currentTime);
  t->headerCount = 2;
  return 1;
}

// Reduces the window to one maximum per snapshot, over all layers. It needs a real series and
// returns 0 for fewer than two snapshots. As in WindowMaximumSeries, the last snapshot stays
// loaded.
int QZ_GmapMesh::WindowMaximum(QZ_GeoProj* p, QZ_MultiVarObj* t) {
  int i0, i1, j0, j1;
  if (!t || snapshotCount < 2 || !Window(p, &i0, &i1, &j0, &j1)) return 0;
  float lo, hi;
  ReliabilityRange(&lo, &hi);
  if (!t->Allocate(2, snapshotCount)) return 0;
  t->columnCount = 2;
  double** col = t->GetColumns();
  double overall = -1e30;
  for (int s = 0; s < snapshotCount; ++s) {
    LoadSnapshot(s);
    // Times stay in days here whatever their length, to match the fixed unit "d" below.
    col[0][s] = currentTime - startTime;
    double m = -1e30;
    for (int k = 0; k < nz; ++k)
      for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i) {
          const int c = CellIndex(i, j, k);
          const float R = reliability[std::size_t(c)];
          if (R >= lo && R <= hi) m = std::max(m, double(ShownValue(c)));
        }
    col[1][s] = m;
    // Gathers the peak over all snapshots, which is rounded to set the upper axis limit; the lower
    // one is fixed at 0.
    overall = std::max(overall, m);
  }
  const int v = currentVar;
  QZ_Var1D* d = t->GetVariables();
  d[0].Set(snapshotCount, 0, col[0][snapshotCount - 1], "t", "d", 1);
  d[1].Set(snapshotCount, 0, QZ_Math::CeilOneDigitF(float(overall)), varNames[v].c_str(),
           varUnits[v].c_str(), 2);
  t->dataRowCount = snapshotCount;
  const float* r = p->GetRegionF();
  t->header[0] = platform::StrFormat(
      "Mmaximum of %s (%s) within W%f E%f S%f N%f", varNames[v].c_str(), varUnits[v].c_str(),
      r[QZ_GeoProj::kWest], r[QZ_GeoProj::kEast], r[QZ_GeoProj::kSouth], r[QZ_GeoProj::kNorth]);
  t->header[1] = "At " + DateOf(currentTime);
  t->headerCount = 2;
  return 1;
}

namespace {

// A straight line from p1 to p2 with direction u and length L, in the units of the option rows. A
// sample at distance a is p1 + a * u.
struct Line3 {
  double p1[3], p2[3], u[3], L;
};

// Rows 19, 20 and 21 hold the three coordinates: value belongs to the first point and value2 to
// the second. The header must have these rows filled. For (0,0,0) and (3,4,0), L is 5 and u is
// (0.6, 0.8, 0).
Line3 PointsOf(const QZ_GmapHeader& h) {
  Line3 l;
  for (int a = 0; a < 3; ++a) {
    l.p1[a] = h.rows[19 + a].value;
    // A second value below -1e49 counts as not given and takes the first point's coordinate. If
    // all three are missing, the line shrinks to a point.
    l.p2[a] = h.rows[19 + a].value2 < -1e49 ? l.p1[a] : h.rows[19 + a].value2;
    l.u[a] = l.p2[a] - l.p1[a];
  }
  l.L = std::sqrt(l.u[0] * l.u[0] + l.u[1] * l.u[1] + l.u[2] * l.u[2]);
  // For a single point L is 0; skipping the division leaves u at zero, so every sample falls on p1
  // instead of becoming NaN.
  if (l.L > 0)
    for (double& c : l.u) c /= l.L;
  return l;
}

}  // namespace

// Samples all variables at the first point of the line, one row per snapshot. The second point
// plays no part, and neither does the projection.
int QZ_GmapMesh::PointTimeSeries(QZ_GeoProj*, QZ_MultiVarObj* t) {
  if (!t || !HasGrid() || currentVar < 0 || currentVar >= varCount) return 0;
  const int snaps = std::max(snapshotCount, 1);
  if (!t->Allocate(varCount + 1, snaps)) return 0;
  t->columnCount = varCount + 1;
  double** col = t->GetColumns();
  const int sub = int(header.rows[6].value);
  const Line3 l = PointsOf(header);
  // The loop switches currentVar for each lookup, so the user's choice is kept here and put back
  // afterwards. The early returns lie above this line; a new one inside the loop would have to
  // restore it too.
  const int keep = currentVar;
  for (int s = 0; s < snaps; ++s) {
    if (snapshotCount >= 2) LoadSnapshot(s);
    col[0][s] = currentTime - startTime;
    for (int v = 0; v < varCount; ++v) {
      currentVar = v;
      float rel;
      col[v + 1][s] = LookupValue(float(l.p1[0]), float(l.p1[1]), float(l.p1[2]), &rel, sub, v);
    }
  }
  currentVar = keep;
  const char* unit;
  // Comes before the axis is set, so that both the limit and the unit match the converted times.
  TimeAxis(col[0], snaps, &unit);
  QZ_Var1D* d = t->GetVariables();
  d[0].Set(snaps, 0, QZ_Math::CeilOneDigit(col[0][snaps - 1]), "t", unit, 1);
  for (int v = 0; v < varCount; ++v)
    d[v + 1].Set(snaps, varMin[v], varMax[v], varNames[v].c_str(), varUnits[v].c_str(),
                 v < 3 ? 2 : 0);
  t->dataRowCount = snaps;
  const double cx = (header.west + header.east) / 2, cy = (header.south + header.north) / 2;
  const double K = coordinateScale;
  t->header[0].clear();
  // With a scale above 1 the position is shown in metres from the centre of the mesh. For K = 10,
  // a centre of 100 and a coordinate of 100.002, it is 0.002 * 100000 / 10 = 20 m. Otherwise
  // longitude and latitude are printed.
  t->header[1] = K > 1
                     ? platform::StrFormat("At (%.4fm, %.4fm, %.0fm)", (l.p1[0] - cx) * 100000 / K,
                                           (l.p1[1] - cy) * 100000 / K, l.p1[2] / K)
                     : platform::StrFormat("At (%.4fE, %.4fN, %.0fm)", l.p1[0], l.p1[1], l.p1[2]);
  t->header[2] = "START_TIME: " + DateOf(startTime);
  t->headerCount = 2;
  return 1;
}

// Samples all variables along the line for the snapshot now loaded, at 201 points: 200 equal steps
// with both ends included.
int QZ_GmapMesh::LineProfile(QZ_GeoProj* p, QZ_MultiVarObj* t) {
  if (!t || !p || !HasGrid() || currentVar < 0 || currentVar >= varCount) return 0;
  if (!t->Allocate(varCount + 1, 201)) return 0;
  t->columnCount = varCount + 1;
  double** col = t->GetColumns();
  const int sub = int(header.rows[6].value);
  const Line3 l = PointsOf(header);
  double ref[2], at[2];
  // The start in map coordinates, from which the distance of each sample is measured.
  p->ToMapXYF(float(l.p1[0]), float(l.p1[1]), ref);
  const int keep = currentVar;
  const double K = coordinateScale;
  for (int k = 0; k <= 200; ++k) {
    // The step is in line units: with L = 5, point 100 lies at a = 2.5, the middle.
    const double a = k * l.L / 200;
    const double P[3] = {l.p1[0] + a * l.u[0], l.p1[1] + a * l.u[1], l.p1[2] + a * l.u[2]};
    p->ToMapXYF(float(P[0]), float(P[1]), at);
    // The distance comes from map coordinates and z, not from a, because L mixes the units of the
    // three rows. Dividing by K undoes the coordinate scale, as in the header text.
    col[0][k] =
        std::sqrt((at[0] - ref[0]) * (at[0] - ref[0]) + (at[1] - ref[1]) * (at[1] - ref[1]) +
                  (P[2] - l.p1[2]) * (P[2] - l.p1[2])) /
        K;
    for (int v = 0; v < varCount; ++v) {
      currentVar = v;
      float rel;
      col[v + 1][k] = LookupValue(float(P[0]), float(P[1]), float(P[2]), &rel, sub, v);
    }
  }
  currentVar = keep;
  QZ_Var1D* d = t->GetVariables();
  d[0].Set(201, 0, QZ_Math::CeilOneDigit(col[0][200]), "R", "m", 1);
  for (int v = 0; v < varCount; ++v)
    d[v + 1].Set(201, varMin[v], varMax[v], varNames[v].c_str(), varUnits[v].c_str(),
                 v < 3 ? 2 : 0);
  t->dataRowCount = 201;
  const double days = currentTime - startTime;
  const double cx = (header.west + header.east) / 2, cy = (header.south + header.north) / 2;
  t->header[0].clear();
  if (K > 1)
    t->header[1] =
        platform::StrFormat("T=%.2fday, R: (%.0fm, %.0fm, %.0fm)->(%.0fm, %.0fm, %.0fm)", days,
                            (l.p1[0] - cx) * 100000 / K, (l.p1[1] - cy) * 100000 / K, l.p1[2] / K,
                            (l.p2[0] - cx) * 100000 / K, (l.p2[1] - cy) * 100000 / K, l.p2[2] / K);
  else
    t->header[1] = platform::StrFormat("T=%.2fday, R: (%.4fE, %.4fN, %.0fm)->(%.0f, %.0f, %.0f)",
                                       days, l.p1[0], l.p1[1], l.p1[2], l.p2[0], l.p2[1], l.p2[2]);
  t->header[2] = "START_TIME: " + DateOf(startTime);
  t->headerCount = 2;
  return 1;
}

namespace {

// The header text shared by the two time tables. Both points need three coordinates; a scale above
// 1 turns them into metres from the mesh centre.
std::string LineHeader(const QZ_GmapHeader& h, double K, const double* p1, const double* p2) {
  const double cx = (h.west + h.east) / 2, cy = (h.south + h.north) / 2;
  if (K > 1)
    return platform::StrFormat("R: (%.0fm, %.0fm, %.0fm)->(%.0fm, %.0fm, %.0fm)",
                               (p1[0] - cx) * 100000 / K, (p1[1] - cy) * 100000 / K, p1[2] / K,
                               (p2[0] - cx) * 100000 / K, (p2[1] - cy) * 100000 / K, p2[2] / K);
  return platform::StrFormat("R: (%.4fE, %.4fN, %.0fm)->(%.0f, %.0f, %.0f)", p1[0], p1[1], p1[2],
                             p2[0], p2[1], p2[2]);
}

}  // namespace

// Follows the current variable with one row per snapshot and 51 points along the line as columns,
// after the time in column 0.
int QZ_GmapMesh::TimeDistanceTable(QZ_GeoProj* p, QZ_MultiVarObj* t) {
  if (!t || !p || !HasGrid() || currentVar < 0 || currentVar >= varCount) return 0;
  const int snaps = std::max(snapshotCount, 1);
  if (!t->Allocate(52, snaps)) return 0;
  t->columnCount = 52;
  double** col = t->GetColumns();
  const Line3 l = PointsOf(header);
  double ref[2], at[2];
  p->ToMapXYF(float(l.p1[0]), float(l.p1[1]), ref);
  t->positionValues.assign(51, 0.0);
  // Snapshots form the outer loop, so each is loaded once for all 51 points.
  for (int s = 0; s < snaps; ++s) {
    if (snapshotCount >= 2) LoadSnapshot(s);
    col[0][s] = currentTime - startTime;
    for (int k = 0; k <= 50; ++k) {
      const double a = k * l.L / 50;
      // Filled by the lookup but not used: the samples are not filtered by reliability.
      float rel;
      col[k + 1][s] = LookupValue(float(l.p1[0] + a * l.u[0]), float(l.p1[1] + a * l.u[1]),
                                  float(l.p1[2] + a * l.u[2]), &rel, 2, currentVar);
    }
  }
  const char* unit;
  TimeAxis(col[0], snaps, &unit);
  QZ_Var1D* d = t->GetVariables();
  d[0].Set(snaps, 0, QZ_Math::CeilOneDigit(col[0][snaps - 1]), "t", unit, 1);
  const int v = currentVar;
  // Labels switch to thousands when the spacing reaches 1000. With L = 100000 the spacing is 2000,
  // and the second column reads "r=2.00". They show the distance in line units, while
  // positionValues holds the one measured on the map.
  const bool km = l.L / 50 >= 1000;
  // Positions do not depend on time, so they are worked out once, outside the snapshot loop.
  for (int k = 0; k <= 50; ++k) {
    const double a = k * l.L / 50;
    const double P[3] = {l.p1[0] + a * l.u[0], l.p1[1] + a * l.u[1], l.p1[2] + a * l.u[2]};
    p->ToMapXYF(float(P[0]), float(P[1]), at);
    t->positionValues[std::size_t(k)] =
        std::sqrt((at[0] - ref[0]) * (at[0] - ref[0]) + (at[1] - ref[1]) * (at[1] - ref[1]) +
                  (P[2] - l.p1[2]) * (P[2] - l.p1[2]));
    d[k + 1].Set(snaps, varMin[v], varMax[v],
                 platform::StrFormat("%s(r=%.2f)", varNames[v].c_str(), km ? a * 0.001 : a).c_str(),
                 varUnits[v].c_str(), 2);
  }
  t->positionVar.values = t->positionValues.data();
  t->positionVar.Set(51, 0, t->positionValues[50], "r", "m", 0);
  t->dataRowCount = snaps;
  t->header[0].clear();
  t->header[1] = LineHeader(header, coordinateScale, l.p1, l.p2);
  t->header[2] = "START_TIME: " + DateOf(startTime);
  t->headerCount = 2;
  return 1;
}

// The same sampling as TimeDistanceTable turned round: 201 points are the rows and the snapshots
// are the columns, with the times kept in positionValues.
int QZ_GmapMesh::DistanceTimeTable(QZ_GeoProj* p, QZ_MultiVarObj* t) {
  if (!t || !p || !HasGrid() || currentVar < 0 || currentVar >= varCount) return 0;
  const int snaps = std::max(snapshotCount, 1);
  if (!t->Allocate(snaps + 1, 201)) return 0;
  t->columnCount = snaps + 1;
  double** col = t->GetColumns();
  const Line3 l = PointsOf(header);
  double ref[2], at[2];
  p->ToMapXYF(float(l.p1[0]), float(l.p1[1]), ref);
  t->positionValues.assign(std::size_t(snaps), 0.0);
  QZ_Var1D* d = t->GetVariables();
  const int v = currentVar;
  for (int s = 0; s < snaps; ++s) {
    if (snapshotCount >= 2) LoadSnapshot(s);
    const double days = currentTime - startTime;
    t->positionValues[std::size_t(s)] = days;
    for (int k = 0; k <= 200; ++k) {
      const double a = k * l.L / 200;
      float rel;
      col[s + 1][k] = LookupValue(float(l.p1[0] + a * l.u[0]), float(l.p1[1] + a * l.u[1]),
                                  float(l.p1[2] + a * l.u[2]), &rel, 2, v);
    }
    // Named before TimeAxis runs, so the label is in days even when the position axis ends up in
    // seconds.
    d[s + 1].Set(201, varMin[v], varMax[v],
                 platform::StrFormat("%s(t=%.2f)", varNames[v].c_str(), days).c_str(),
                 varUnits[v].c_str(), 2);
  }
  for (int k = 0; k <= 200; ++k) {
    const double a = k * l.L / 200;
    const double P[3] = {l.p1[0] + a * l.u[0], l.p1[1] + a * l.u[1], l.p1[2] + a * l.u[2]};
    p->ToMapXYF(float(P[0]), float(P[1]), at);
    col[0][k] =
        std::sqrt((at[0] - ref[0]) * (at[0] - ref[0]) + (at[1] - ref[1]) * (at[1] - ref[1]) +
                  (P[2] - l.p1[2]) * (P[2] - l.p1[2]));
  }
  d[0].Set(201, 0, QZ_Math::CeilOneDigit(col[0][200]), "R", "m", 1);
  const char* unit;
  // Must precede the Set call below, which takes the last time and the unit from it.
  TimeAxis(t->positionValues.data(), snaps, &unit);
  t->positionVar.values = t->positionValues.data();
  t->positionVar.Set(snaps, 0, t->positionValues.back(), "t", unit, 0);
  t->dataRowCount = 201;
  t->header[0].clear();
  t->header[1] = LineHeader(header, coordinateScale, l.p1, l.p2);
  t->header[2] = "START_TIME: " + DateOf(startTime);
  t->headerCount = 2;
  return 1;
}
