// InSAR line of sight along a track: observed values sampled from the map
// layers of up to four satellite tracks, solved for east and vertical
// displacement, and the modelled displacement of the sources projected on
// the same look vectors.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/DataVar.h"
#include "core/LinearAlgebra.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Vector.h"
#include "coulomb/Coulomb.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/StrFormat.h"

namespace {
using platform::StrFormat;

// Track names as layer titles hold them, and the table's own short forms.
struct Track {
  const char* title;
  const char* label;
  int column;  // LOS; then east, north, up of the look vector
};
constexpr Track kTracks[4] = {
    {"1_Asc", "1_Asc", 3}, {"1_Desc", "1_Des", 7}, {"2_Asc", "2_Asc", 11}, {"2_Desc", "2_Des", 15}};
constexpr int kLosColumns = 21;

}  // namespace

int QZ_LosTrackOfTitle(const std::string& title) {
  for (int k = 0; k < 4; ++k)
    if (title.find(kTracks[k].title) != std::string::npos) return k;
  return -1;
}

int QZ_Coulomb::SampleLosAlongTrack(const std::vector<QZ_Vector2D>& track, int n,
                                    QZ_MultiVarObj& t) {
  if (n < 2 || t.columnCapacity < kLosColumns || t.rowCapacity < 1) return 0;
  double** c = t.GetColumns();
  std::string caption = "Pol:";
  double L = 0;
  for (std::size_t i = 0; i < track.size(); ++i) {
    if (i + 1 < track.size()) {
      caption += StrFormat(" (%.f,%.f)", track[i].x, track[i].y);
      L += std::hypot(track[i + 1].x - track[i].x, track[i + 1].y - track[i].y);
    }
  }
  const double s = L / (n - 1);
  // Layers that name a track, in list order.
  std::vector<std::pair<QZ_Gmap*, int>> sources;
  if (mapLayers)
    for (QZ_Gmap* layer : *mapLayers) {
      if (!layer) continue;
      const int k = QZ_LosTrackOfTitle(layer->GetTitle());
      if (k >= 0) sources.emplace_back(layer, k);
    }
  double D = 0;
  int r = 0;
  for (std::size_t i = 0; i + 1 < track.size() && r < t.rowCapacity; ++i) {
    const QZ_Vector2D& A = track[i];
    const QZ_Vector2D& B = track[i + 1];
    const double len = std::hypot(B.x - A.x, B.y - A.y);
    if (!(len > 0) || !(s > 0)) continue;
    const double ux = (B.x - A.x) / len, uy = (B.y - A.y) / len;
    const double limit = len - s;
    // The sample count, not a running sum, drives the loop: a step too small
    // to move a float would otherwise never end it.
    for (long long k = 0; double(k) * s < limit && r < t.rowCapacity; ++k) {
      const double along = double(k) * s;
      const double lon = A.x + ux * along, lat = A.y + uy * along;
      c[0][r] = D;
      c[1][r] = lon;
      c[2][r] = lat;
      D += s;
      for (const auto& [layer, tk] : sources) {
        QZ_GeoObj* q = layer->NearestPoint(lon, lat);
        if (!q || q->GetValueCount() < 10) continue;
        const float* v = q->GetValues();
        for (int m = 0; m < 4; ++m) c[kTracks[tk].column + m][r] = v[6 + m];
      }
      ++r;
    }
  }
  // East and vertical displacement from the four tracks (the north
  // component of the look vectors is left out): LOS_k = e_k Ue' + u_k Uz',
  // Ue = -Ue', Uz = -Uz'. Rows the tracks do not determine get 0.
  for (int i = 0; i < r; ++i) {
    float a[4][2], b[4], x[2] = {0, 0};
    float* rows[4] = {a[0], a[1], a[2], a[3]};
    for (int k = 0; k < 4; ++k) {
      const int col = kTracks[k].column;
      b[k] = float(c[col][i]);
      a[k][0] = float(c[col + 1][i]);
      a[k][1] = float(c[col + 3][i]);
    }
    if (QZ_Math::HouseholderDecompose(rows, x, b, 4, 2, 1e-5f) && std::isfinite(x[0]) &&
        std::isfinite(x[1])) {
      c[19][i] = -x[0];
      c[20][i] = -x[1];
    } else {
      c[19][i] = 0;
      c[20][i] = 0;
    }
  }
  double lo = 1e20, hi = -1e20;
  for (int i = 0; i < r; ++i)
    for (const Track& tr : kTracks) {
      lo = std::min(lo, c[tr.column][i]);
      hi = std::max(hi, c[tr.column][i]);
    }
  lo = QZ_Math::FloorOneDigitF(float(lo));
  hi = QZ_Math::CeilOneDigitF(float(hi));
  const double m = std::fabs(hi) < std::fabs(lo) ? std::fabs(lo) : std::fabs(hi);
  t.vars[0].Set(r, 0, QZ_Math::CeilOneDigitF(float(D)), "Dist", "deg", 1);
  t.vars[1].Set(r, -180, 180, "Lo", "deg", 0);
  t.vars[2].Set(r, -90, 90, "La", "deg", 0);
  for (const Track& tr : kTracks) {
    t.vars[tr.column].Set(r, -m, m, (std::string("LOS_") + tr.label).c_str(), "mm", 2);
    const char* axes[3] = {"Ae:", "An:", "Az:"};
    for (int a = 0; a < 3; ++a)
      t.vars[tr.column + 1 + a].Set(r, -1, 1, (std::string(axes[a]) + tr.label).c_str(), "", 0);
  }
  t.vars[19].Set(r, -m, m, "Ue", "mm", 0);
  t.vars[20].Set(r, -m, m, "Uz", "mm", 0);
  t.columnCount = kLosColumns;
  t.dataRowCount = r;
  t.header[0] = caption;
  t.headerCount = 1;
  return r;
}

int QZ_Coulomb::LosProfile(const std::vector<QZ_Vector2D>& track, int n, QZ_MultiVarObj& t,
                           const QZ_FaultRecord* rcv, double time) {
  n = std::max(n, 2);
  if (!t.Allocate(38, n + 8)) return -1;
  const int r = SampleLosAlongTrack(track, n, t);
  QZ_MultiVarObj work;
  if (!work.Allocate(35, std::max(r, 1) + 8)) return -1;
  work.columnCount = 32;
  double** w = work.GetColumns();
  double** c = t.GetColumns();
  for (int i = 0; i < r; ++i) {
    double xy[2] = {0, 0};
    if (geoProj) geoProj->ToMapXYF(float(c[1][i]), float(c[2][i]), xy);
    w[0][i] = xy[0];
    w[1][i] = xy[1];
  }
  if (r > 0) ComputeTable(r, work, rcv, time);
  // Columns 21 to 23 hold the modelled displacement itself; the line of
  // sight of each look vector (pointing to the satellite) is -(U . look),
  // positive away from the satellite as the observed columns count it.
  for (int i = 0; i < r; ++i) {
    const double U[3] = {w[3][i], w[4][i], w[5][i]};  // mm
    for (int k = 0; k < 3; ++k) c[21 + k][i] = U[k];
    for (int k = 0; k < 4; ++k) {
      const int col = kTracks[k].column;
      c[24 + k][i] = -(U[0] * c[col + 1][i] + U[1] * c[col + 2][i] + U[2] * c[col + 3][i]);
    }
  }
  const double vmin = t.vars[3].vmin, vmax = t.vars[3].vmax;
  const char* names[7] = {"Ux", "Uy", "Uz", "LOS_1a", "LOS_1d", "LOS_2a", "LOS_2d"};
  const int xy[7] = {0, 0, 2, 0, 0, 0, 2};
  for (int k = 0; k < 7; ++k) t.vars[21 + k].Set(r, vmin, vmax, names[k], "mm", xy[k]);
  t.columnCount = 28;
  return r;
}
