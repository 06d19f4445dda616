// Point tables of the Coulomb engine: every output variable at arbitrary
// points, and the straight and polyline profiles built on it.
#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombRequests.h"
#include "maplayers/Gmap.h"
#include "earth/Earth.h"
#include "faults/FaultPatch.h"
#include "platform/StrFormat.h"
#include "porepressure/SurfaceLoad.h"

namespace {
namespace R = QZ_ResultColumn;

struct ColumnText {
  const char* name;
  const char* unit;
};
constexpr ColumnText kColumns[R::Count] = {
    {"X", "m"},       {"Y", "m"},          {"Z", "m"},       {"Ux", "mm"},      {"Uy", "mm"},
    {"Uz", "mm"},     {"|U_h|", "mm"},     {"|U|", "mm"},    {"Exx", "1e-6"},   {"Eyy", "1e-6"},
    {"Ezz", "1e-6"},  {"Exy", "1e-6"},     {"Exz", "1e-6"},  {"Eyz", "1e-6"},   {"Evol", "1e-6"},
    {"Txx", "Pa"},    {"Tyy", "Pa"},       {"Tzz", "Pa"},    {"Txy", "Pa"},     {"Txz", "Pa"},
    {"Tyz", "Pa"},    {"Shear", "Pa"},     {"Normal", "Pa"}, {"dCFS", "Pa"},    {"S.Tend", ""},
    {"Pp", "Pa"},     {"C", "m^2/s"},      {"LOS(1)", "mm"}, {"LOS(2)", "mm"},  {"LOS(3)", "mm"},
    {"LOS(4)", "mm"}, {"R_strike", "Rad"}, {"R_dip", "Rad"}, {"R_rake", "Rad"}, {"S1(Az)", "Rad"}};
}  // namespace

const char* QZ_ResultColumnName(int column) {
  return column >= 0 && column < R::Count ? kColumns[column].name : "";
}

int QZ_Coulomb::ComputeTable(int n, QZ_MultiVarObj& t, const QZ_FaultRecord* rcv, double time) {
  if (n <= 0 || t.columnCapacity < R::Count || t.rowCapacity < n) return -1;
  double** c = t.GetColumns();
  caption = SourcesText();
  for (const auto& f : faults)
    if (f->IsSource()) f->FieldAtPoints(c, n, earth.get(), time);
  if (mapLayers)
    for (QZ_Gmap* g : *mapLayers) {
      if (!g || g->SourceSelection < 1) continue;
      QZ_CoulombPoint request;
      request.table = c;
      request.count = n;
      request.earth = earth.get();
      request.projection = geoProj.get();
      request.time = time;
      g->ComputeAtPoint(request);
    }
  for (const auto& l : surfaceLoads) {
    if (!l->active) continue;
    l->PrepareAt(time);
    l->FieldAtPoints(c, n, earth.get());
  }
  EvaluateTable(rcv, c, n);
  if (porePressureType >= 1) {
    for (int r = 0; r < n; ++r) {
      float diffusivity = 0;
      const double pp = LoadPorePressure(c[R::X][r], c[R::Y][r], c[R::Z][r], time, 1, &diffusivity);
      c[R::Pp][r] = pp;
      c[R::Diffusivity][r] = diffusivity;
      // Without a receiver there is no plane and no friction to apply.
      if (!rcv) continue;
      c[R::Cfs][r] += pp * rcv->friction;
      c[R::SlipTendency][r] =
          NodeSlipTendency(c[R::Z][r], pp, rcv->friction, c[R::Strike][r], c[R::Dip][r]);
    }
  }
  const double surface = earth->surfaceElevation;
  for (int r = 0; r < n; ++r) {
    c[R::Z][r] += surface;
    for (int k = R::Ux; k <= R::U; ++k) c[k][r] *= 1000;
    for (int k = R::Exx; k <= R::Evol; ++k) c[k][r] *= 1e6;
  }
  const QZ_CoulombRanges& g = ranges;
  for (int k = 0; k < R::Count; ++k) {
    double lo = 0, hi = 0;
    int xy = 0;
    if (k >= R::Ux && k <= R::U) lo = g.displacementMin * 1000, hi = g.displacementMax * 1000;
    if (k >= R::Exx && k <= R::Evol) lo = g.strainMin * 1e6, hi = g.strainMax * 1e6;
    if ((k >= R::Txx && k <= R::Cfs) || k == R::Pp) lo = g.stressMin, hi = g.stressMax;
    if (k >= R::Shear && k <= R::Cfs) xy = 2;
    if (k == R::SlipTendency) lo = 0, hi = 1;
    if (k == R::Diffusivity) lo = g.porePressureMin, hi = g.porePressureMax;
    if (k >= R::Los1 && k <= R::Los4) lo = g.displacementMin * 1000, hi = g.displacementMax * 1000;
    if (k >= R::Strike) lo = 0, hi = 7;
    t.vars[k].Set(n, lo, hi, kColumns[k].name, kColumns[k].unit, xy);
  }
  t.columnCount = std::max(t.columnCount, static_cast<int>(R::Count));
  t.dataRowCount = n;
  t.header[0] = porePressureType >= 1 ? platform::StrFormat("%0d-D pressure-diffusing, C=%.2fm^2/s",
                                                            porePressureType, hydraulicDiffusivity)
                                      : std::string();
  if (time > 1.0) t.header[0] += " date: " + FormatJulianDay(time, 0);
  t.header[1] = ReceiverFaultText(1);
  t.header[2] = BackgroundStressText();
  t.header[3] = SourcesText();
  t.headerCount = 4;
  return 0;
}

namespace {
// A table of at least 36 columns and n rows, keeping a larger allocation.
bool SizeProfile(QZ_MultiVarObj& t, int n) {
  if (t.columnCapacity >= R::Count + 1 && t.rowCapacity >= n) return true;
  return t.Allocate(std::max(t.columnCapacity, R::Count + 1), std::max(t.rowCapacity, n)) != 0;
}
void ClearRow(double** c, int r) {
  for (int k = R::Ux; k <= R::S1Azimuth; ++k) c[k][r] = 0;
}
}  // namespace

int QZ_Coulomb::LineProfile(float x1, float y1, float z1, float x2, float y2, float z2, int n,
                            QZ_MultiVarObj& t, const QZ_FaultRecord* rcv, double time) {
  n = std::max(n, 1);
  if (!SizeProfile(t, n)) return -1;
  const float d[3] = {x2 - x1, y2 - y1, z2 - z1};
  const float L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const float u[3] = {L > 0 ? d[0] / L : 0, L > 0 ? d[1] / L : 0, L > 0 ? d[2] / L : 0};
  const float step = n > 1 ? L / (n - 1) : 0;
  double** c = t.GetColumns();
  float s = 0;
  for (int r = 0; r < n; ++r) {
    c[R::X][r] = x1 + u[0] * s;
    c[R::Y][r] = y1 + u[1] * s;
    c[R::Z][r] = z1 + u[2] * s;
    c[R::Count][r] = s;
    ClearRow(c, r);
    s += step;
  }
  const int result = ComputeTable(n, t, rcv, time);
  t.vars[R::Count].Set(n, 0, L, "Distance", "m", 1);
  t.columnCount = R::Count + 1;
  return result;
}

int QZ_Coulomb::PolylineProfile(const std::vector<std::array<float, 3>>& line, int n,
                                QZ_MultiVarObj& t, const QZ_FaultRecord* rcv, double time) {
  n = std::max(n, 1);
  if (line.empty() || !SizeProfile(t, n)) return -1;
  double total = 0;
  for (std::size_t k = 1; k < line.size(); ++k) {
    const float dx = line[k][0] - line[k - 1][0], dy = line[k][1] - line[k - 1][1],
                dz = line[k][2] - line[k - 1][2];
    total += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  const float step = n > 1 ? static_cast<float>(total / (n - 1)) : 0.0f;
  double** c = t.GetColumns();
  int j = 0;
  float D = 0;
  if (step > 0) {
    for (std::size_t k = 1; k < line.size() && j < n; ++k) {
      const auto& A = line[k - 1];
      const auto& B = line[k];
      const float d[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
      const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (len <= 0) continue;
      const float limit = len - step;
      for (float f = 0; f < limit && j < n; f += step, ++j) {
        c[R::X][j] = A[0] + d[0] / len * f;
        c[R::Y][j] = A[1] + d[1] / len * f;
        c[R::Z][j] = A[2] + d[2] / len * f;
        c[R::Count][j] = D;
        ClearRow(c, j);
        D += step;
      }
    }
  }
  // The rest repeats the last sampled point (the first point when no
  // segment is longer than the step) with the final running distance.
  for (; j < n; ++j) {
    for (int k = R::X; k <= R::Z; ++k) c[k][j] = j > 0 ? c[k][j - 1] : line[0][k];
    c[R::Count][j] = D;
    ClearRow(c, j);
  }
  const int result = ComputeTable(n, t, rcv, time);
  t.vars[R::Count].Set(n, 0, QZ_Math::CeilOneDigitF(D), "Dist", "m", 1);
  t.columnCount = R::Count + 1;
  return result;
}
