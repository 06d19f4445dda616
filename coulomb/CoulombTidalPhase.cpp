// Tidal phases of events: the tide source's samples around each event,
// resolved on the event's receiver, and the phase of the event within the
// tidal cycle of the chosen quantity.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombRequests.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/JobControl.h"

namespace {
constexpr int kTidalSamples = 180;
constexpr int kTidalRows = 21;
constexpr double kTidalRadToDeg = 57.29577951308232;

// The work table: 21 rows of 180 samples.
struct TidalWork {
  std::vector<double> cells = std::vector<double>(std::size_t(kTidalRows) * kTidalSamples, 0.0);
  double* rows[kTidalRows];
  TidalWork() {
    for (int r = 0; r < kTidalRows; ++r) rows[r] = &cells[std::size_t(r) * kTidalSamples];
  }
  void Reset() {
    std::fill(cells.begin(), cells.end(), 0.0);
    for (int k = 0; k < kTidalSamples; ++k) rows[0][k] = (k - 90) * 10.0 / 1440.0;
  }
};

int TidalRowOf(int quantity) {
  switch (quantity) {
    case 0: return 3;
    case 2: return 10;
    case 3: return 17;
    case 4: return 18;
    default: return 20;
  }
}

bool TidalInRange(int year, double latitude) {
  return year >= 500 && year <= 5000 && latitude >= -89.9 && latitude <= 89.9;
}

// Strain of sample k in the engine's order (xx, yy, zz, yz, xz, xy).
void TidalStrain(const TidalWork& w, int k, double e[6]) {
  e[0] = w.rows[4][k], e[1] = w.rows[5][k], e[2] = w.rows[6][k];
  e[3] = w.rows[9][k], e[4] = w.rows[8][k], e[5] = w.rows[7][k];
}

void TidalStore(TidalWork& w, int k, const double* e, const double* dsig, const double* res,
                double pp) {
  for (int i = 0; i < 3; ++i) w.rows[4 + i][k] = e[i] * 1e6;
  w.rows[7][k] = e[5] * 1e6, w.rows[8][k] = e[4] * 1e6, w.rows[9][k] = e[3] * 1e6;
  w.rows[10][k] = (e[0] + e[1] + e[2]) * 1e6;
  for (int i = 0; i < 6; ++i) w.rows[11 + i][k] = dsig[i];
  w.rows[17][k] = res[0];
  w.rows[18][k] = res[1];
  w.rows[19][k] = pp;
  w.rows[20][k] = res[2];
}
// The tide and the model's stress change over the tidal-phase window of one
// event at map point (x, y, z) and Julian day T. The tide source adds itself
// inside the point evaluations too: it is taken out of the sources there
// (the samples carry it) and left so; the caller puts its selection back.
void TidalWindowAt(QZ_Coulomb& c, QZ_Gmap* tide, const QZ_FaultRecord& used, TidalWork& w, float x,
                   float y, float z, double T) {
  w.Reset();
  QZ_CoulombEvents request;
  request.x = x, request.y = y, request.z = z;
  request.table = w.rows;
  request.count = kTidalSamples;
  request.earth = c.earth.get();
  request.projection = c.geoProj.get();
  request.time = T;
  tide->ComputeForEvents(request);
  tide->SourceSelection = 0;
  for (int k = 0; k < kTidalSamples; ++k) {
    QZ_Vector3D u(w.rows[1][k], w.rows[2][k], w.rows[3][k]);
    double s[6], dsig[6], res[4] = {0, 0, 0, 0};
    TidalStrain(w, k, s);
    c.PointReport(x, y, z, &used, u, s, dsig, res, T + w.rows[0][k], 0, "");
    w.rows[1][k] = u.x, w.rows[2][k] = u.y, w.rows[3][k] = u.z;
    TidalStore(w, k, s, dsig, res, res[3]);
  }
}

}  // namespace

QZ_Gmap* QZ_Coulomb::TideSource() const {
  if (!mapLayers) return nullptr;
  // The first chosen layer that answers event requests: a mechanism layer
  // chosen as a dCFS source ahead of the tide gives no tide and is passed.
  for (QZ_Gmap* g : *mapLayers) {
    QZ_CoulombEvents probe;
    if (g && g->SourceSelection > 0 && g->ComputeForEvents(probe)) return g;
  }
  return nullptr;
}

double QZ_Coulomb::TidalPhaseOfSamples(const double* q) {
  const double a = q[89], b = q[90], c = q[91];
  if (b > a && b > c) return 0;
  if (b < a && b < c) return -180;
  double top = 0, bottom = 0, sign = 1;
  if (a < b && b < c) {
    top = c;
    for (int k = 92; k < kTidalSamples && q[k] >= top; ++k) top = q[k];
    bottom = a;
    for (int k = 88; k >= 0 && q[k] <= bottom; --k) bottom = q[k];
    sign = -1;
  } else {
    bottom = c;
    for (int k = 92; k < kTidalSamples && q[k] <= bottom; ++k) bottom = q[k];
    top = a;
    for (int k = 88; k >= 0 && q[k] >= top; --k) top = q[k];
  }
  const double half = (top - bottom) / 2;
  if (!(half > 0)) return 0;
  const double ratio = std::clamp((b - (top + bottom) / 2) / half, -1.0, 1.0);
  return sign * std::acos(ratio) * kTidalRadToDeg;
}

int QZ_Coulomb::EventsTidalPhaseByMechanism(std::vector<QZ_EQMT*>& events, float zone,
                                            int planeChoice, int quantity,
                                            platform::JobControl* job) {
  QZ_Gmap* tide = TideSource();
  if (!tide) return 0;
  const int row = TidalRowOf(quantity);
  // Events are independent: the tide source answers each request with a
  // tide model of its own, and the resolution reads the engine only.
  const long count = long(events.size());
  long reached = 0;
  if (job) job->SetProgress(0, count);
#pragma omp parallel for schedule(dynamic, 16) if (count > 32)
  for (long i = 0; i < count; ++i) {
    // A stopped run passes over the events left.
    if (job && job->StopRequested()) continue;
    if (job) {
      long done = 0;
#pragma omp atomic capture
      done = ++reached;
      if (done % 16 == 0 || done == count) job->SetProgress(done, count);
    }
    QZ_EQMT* e = events[std::size_t(i)];
    if (!TidalInRange(e->eventYear, e->eventLatitude)) {
      e->eventTidalPhase = -999;
      continue;
    }
    TidalWork w;
    double xy[2] = {0, 0};
    if (geoProj) geoProj->ToMapXYF(float(e->eventLongitude), float(e->eventLatitude), xy);
    const double z = -e->eventDepthKm * 1000.0;
    const double T = JulianDayOfDate(e->eventYear, e->eventMonth, e->eventDay, e->eventHour,
                                     e->eventMinute, e->eventSecond, zone);
    w.Reset();
    QZ_CoulombEvents request;
    request.x = float(xy[0]), request.y = float(xy[1]), request.z = float(z);
    request.table = w.rows;
    request.count = kTidalSamples;
    request.earth = earth.get();
    request.projection = geoProj.get();
    request.time = T;
    tide->ComputeForEvents(request);
    QZ_FaultRecord r1 = receiver, r2 = receiver;
    r1.strike = e->plane1.strike, r1.dip = e->plane1.dip, r1.rake = e->plane1.rake;
    r2.strike = e->plane2.strike, r2.dip = e->plane2.dip, r2.rake = e->plane2.rake;
    const QZ_FaultRecord* chosen = &r1;
    switch (planeChoice) {
      case 1: chosen = &r2; break;
      case 2: chosen = e->plane2.dip > e->plane1.dip ? &r1 : &r2; break;
      case 3: chosen = e->plane2.dip < e->plane1.dip ? &r1 : &r2; break;
      case 4:
      case 5:
      case 6: {
        double s[6], d1[6], d2[6], a[4] = {}, b[4] = {};
        TidalStrain(w, 90, s);
        CoulombAtPoint(&r1, xy[0], xy[1], z, s, d1, a);
        CoulombAtPoint(&r2, xy[0], xy[1], z, s, d2, b);
        if (planeChoice == 4) chosen = b[1] > a[1] ? &r1 : &r2;
        if (planeChoice == 5) chosen = b[0] < a[0] ? &r1 : &r2;
        if (planeChoice == 6) chosen = b[2] < a[2] ? &r1 : &r2;
        break;
      }
      default: break;
    }
    for (int k = 0; k < kTidalSamples; ++k) {
      double s[6], dsig[6], res[4] = {0, 0, 0, 0};
      TidalStrain(w, k, s);
      CoulombAtPoint(chosen, xy[0], xy[1], z, s, dsig, res);
      TidalStore(w, k, s, dsig, res, 0);
    }
    e->eventTidalPhase = std::int16_t(TidalPhaseOfSamples(w.rows[row]));
  }
  return 1;
}

int QZ_Coulomb::EventsTidalPhase(std::vector<QZ_EqEvent>& events, float zone,
                                 const QZ_FaultRecord* rcv, int quantity,
                                 platform::JobControl* job) {
  QZ_Gmap* tide = TideSource();
  if (!tide) return 0;
  const QZ_FaultRecord used = rcv ? *rcv : receiver;
  TidalWork w;
  const int row = TidalRowOf(quantity);
  // The tide source adds itself inside the point evaluation too: it is
  // taken out of the sources there, the samples carry it.
  const int selection = tide->SourceSelection;
  const long long count = (long long)events.size();
  long long done = 0;
  for (QZ_EqEvent& e : events) {
    if (job) {
      if (job->StopRequested()) break;
      job->SetProgress(done++, count);
    }
    if (!TidalInRange(e.year, e.latitude)) {
      e.tidalPhase = -999;
      continue;
    }
    double xy[2] = {0, 0};
    if (geoProj) geoProj->ToMapXYF(float(e.longitude), float(e.latitude), xy);
    const double z = -e.depth * 1000.0;
    const double T = EventJulianDay(e, zone);
    TidalWindowAt(*this, tide, used, w, float(xy[0]), float(xy[1]), float(z), T);
    tide->SourceSelection = selection;
    e.tidalPhase = std::int16_t(TidalPhaseOfSamples(w.rows[row]));
  }
  return 1;
}

int QZ_Coulomb::EventsTidalPhaseFromStart(std::vector<QZ_StartTimePoint>& points, double start,
                                          float, const QZ_FaultRecord* rcv, int quantity,
                                          platform::JobControl* job) {
  QZ_Gmap* tide = TideSource();
  if (!tide) return 0;
  const QZ_FaultRecord used = rcv ? *rcv : receiver;
  TidalWork w;
  const int row = TidalRowOf(quantity);
  const int selection = tide->SourceSelection;
  const long long count = (long long)points.size();
  long long done = 0;
  for (QZ_StartTimePoint& e : points) {
    if (job) {
      if (job->StopRequested()) break;
      job->SetProgress(done++, count);
    }
    const double T = start + e.time;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float second = 0;
    JulianDayToDate(T, year, month, day, hour, minute, second, 0);
    if (!TidalInRange(year, 0.0)) {
      e.tidalPhase = -999;
      continue;
    }
    TidalWindowAt(*this, tide, used, w, float(e.x), float(e.y), float(e.z), T);
    tide->SourceSelection = selection;
    e.tidalPhase = float(std::int16_t(TidalPhaseOfSamples(w.rows[row])));
  }
  return 1;
}

int QZ_Coulomb::TidalPhaseTable(std::vector<QZ_EQMT*>& events, float zone, QZ_MultiVarObj& t) {
  QZ_Gmap* tide = TideSource();
  if (!tide) return 0;
  const int n = int(events.size());
  if (!t.Allocate(29, n + 8)) return 0;
  double** c = t.GetColumns();
  double D0 = 0;
  if (n > 0) {
    const QZ_EQMT& f = *events[0];
    D0 = JulianDayOfDate(f.eventYear, f.eventMonth, f.eventDay, 0, 0, 0, zone);
  }
  for (int i = 0; i < n; ++i) {
    const QZ_EQMT& e = *events[std::size_t(i)];
    c[0][i] = JulianDayOfDate(e.eventYear, e.eventMonth, e.eventDay, e.eventHour, e.eventMinute,
                              e.eventSecond, zone) -
              D0;
  }
  QZ_Var1D* v = t.GetVariables();
  struct Q {
    int quantity;
    const char* label;
  } quantities[] = {{2, "Ev"}, {3, "Shear"}, {4, "Norm"}, {1, "CFS"}};
  int column = 1;
  for (int f = 0; f <= 6; ++f)
    for (const Q& q : quantities) {
      EventsTidalPhaseByMechanism(events, zone, f, q.quantity);
      for (int i = 0; i < n; ++i) c[column][i] = events[std::size_t(i)]->eventTidalPhase;
      char name[32];
      std::snprintf(name, sizeof name, "TP(%s:F%0d)", q.label, f);
      v[column].Set(n, -180, 180, name, "deg", f == 4 ? 2 : 0);
      v[column].plotStyle = 1;
      ++column;
    }
  v[0].Set(n, n > 0 ? c[0][0] : 0, n > 0 ? c[0][n - 1] : 1, "time", "day", 1);
  t.columnCount = 29;
  t.dataRowCount = n;
  t.header[0] = tide->SourceSelection == 1 ? "Tidal pahse (Solid Earth tide)\n"
                                           : "Tidal pahse by Gotic2(wave=, kind=)\n";
  t.header[1] = "START_TIME: " + FormatJulianDay(D0, 0);
  t.headerCount = 2;
  return 1;
}
