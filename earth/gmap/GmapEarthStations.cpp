// Observed and theoretical P and S times of a waveform set's stations through
// the layer's model, with apparent velocities and take-off angles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "waveform/WaveData.h"

// Fills one table row per station, pairing the observed P and S times with those QZ_FK computes
// for the model, and then labels the columns and describes the model in the header. The apparent
// velocities need a second pass, since they use the distances and observed times of neighbouring
// rows. The axis limits come from the last row, so the stations are expected in order of
// increasing distance. The take-off angles are also stored in the stations themselves, which
// changes the caller's waveform set.
int QZ_GmapEarth::StationTravelTimeTable(QZ_WaveData* set, QZ_MultiVarObj* table, float hs) {
  QZ_Earth_LayEHS* model = GetEarthModel();
  if (!set || !table || !model) return 0;
  // A negative source depth asks for the default: the first value of the depth range in settings
  // row 5, or 0 when that range is empty.
  if (hs < 0) {
    QZ_RangeF depths(header.rows[5].kind, 100);
    hs = depths.count > 0 && !depths.values.empty() ? depths.values[0] : 0.0f;
  }
  const int n = int(set->stations.size());
  if (n <= 0 || !table->Allocate(11, n)) return 0;
  QZ_FK fk;
  fk.SetModel(*model);
  double** c = table->GetColumns();
  for (int i = 0; i < n; ++i) {
    CStationObj& s = *set->stations[size_t(i)];
    // Elevation in metres, positive upwards, becomes a depth in kilometres, positive downwards:
    // 1500 m gives -1.5.
    const float hr = -s.elevation / 1000.0f;
    double ap = 0, as = 0, p = 0, dz = 0;
    // Phase 1 is P and 2 is S. Only the time and the angle are kept from each call; p and dz are
    // overwritten.
    const double tps = fk.TravelTime(hs, hr, s.distance, 1, &ap, &p, &dz);
    const double tss = fk.TravelTime(hs, hr, s.distance, 2, &as, &p, &dz);
    s.value2[0] = float(ap);
    s.value2[1] = float(as);
    c[0][i] = s.distance;
    c[1][i] = s.pTime;
    c[2][i] = tps;
    c[3][i] = s.sTime;
    c[4][i] = tss;
    c[7][i] = ap;
    c[8][i] = as;
  }
  // Central differences, so the end rows are left out. Stations at 10, 20 and 30 km with P times
  // 2, 4 and 5 s give the middle one 20 / 3 = 6.67 km/s. Equal times give 0 instead of a division
  // by zero.
  for (int i = 1; i + 1 < n; ++i) {
    const double dr = c[0][i + 1] - c[0][i - 1];
    const double dp = c[1][i + 1] - c[1][i - 1], ds = c[3][i + 1] - c[3][i - 1];
    c[5][i] = dp != 0 ? dr / dp : 0;
    c[6][i] = ds != 0 ? dr / ds : 0;
  }
  if (n >= 3) {
    // The ends have a neighbour on one side only and take over the nearest inner value.
    for (int k : {5, 6}) c[k][0] = c[k][1], c[k][n - 1] = c[k][n - 2];
  }
  const double rTop = QZ_Math::CeilOneDigit(c[0][n - 1]);
  const double tTop = QZ_Math::CeilOneDigit(c[4][n - 1]);
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(n, 0, rTop, "R", "km", 1);
  v[1].Set(n, 0, tTop, "tp", "s", 2);
  v[2].Set(n, 0, tTop, "tp_s", "s", 2);
  v[3].Set(n, 0, tTop, "ts", "s", 2);
  v[4].Set(n, 0, tTop, "ts_s", "s", 2);
  v[5].Set(n, 0, 10, "Vp_a", "km/s", 0);
  v[6].Set(n, 0, 10, "Vs_a", "km/s", 0);
  v[7].Set(n, 0, 180, "Ad_p", "deg", 0);
  v[8].Set(n, 0, 180, "Ad_s", "deg", 0);
  table->columnCount = 9;
  table->dataRowCount = n;
  char line[160];
  std::snprintf(line, sizeof line,
                "QZ_FK::Do_TravTime(fHs, fHr, fR, 1/2, &fAng, &dtdr, &dtdz). Hs=%.2f, Velocity "
                "model:",
                hs);
  // The + 1 takes in the half-space; the other two bounds keep to the stored records and to ten
  // columns.
  const int layers = std::min({model->layerCount + 1, int(model->layers.size()), 10});
  std::string top = "top:  ", vp = " Vp:  ", vs = " Vs:  ", ratio = "Vp/Vs:";
  for (int i = 0; i < layers; ++i) {
    const QZ_EarthLayer& L = model->layers[size_t(i)];
    char b[32];
    std::snprintf(b, sizeof b, " %4.0f", L.topDepth);
    top += b;
    std::snprintf(b, sizeof b, " %4.2f", L.vp[QZ_EarthLayer::kLayer]);
    vp += b;
    std::snprintf(b, sizeof b, " %4.2f", L.vs[QZ_EarthLayer::kLayer]);
    vs += b;
    // A layer without shear velocity shows a ratio of 0.
    const double r = L.vs[QZ_EarthLayer::kLayer] > 0
                         ? L.vp[QZ_EarthLayer::kLayer] / L.vs[QZ_EarthLayer::kLayer]
                         : 0.0;
    std::snprintf(b, sizeof b, " %4.2f", r);
    ratio += b;
  }
  table->header[0] = line;
  table->header[1] = top;
  table->header[2] = vp;
  table->header[3] = vs;
  table->header[4] = ratio;
  table->headerCount = 5;
  return 1;
}
