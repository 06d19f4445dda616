// Tidal phases of the events of the timed point-set and catalogue layers.
#include <cmath>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "tides/SolidTides.h"

int QZ_GmapPs_::TidalPhases(QZ_GeoProj* p, QZ_MultiVarObj*) {
  if (!p) {
    platform::Log(platform::LogLevel::Warning,
                  "Tidal phases of %s need the map projection of its points",
                  header.shortName.c_str());
    return 0;
  }
  QZ_SolidTides tides;
  for (QZ_TimedPoint& e : events) {
    // Point times are universal Julian days after the start time: the date
    // goes to the tide in universal time (zone 0).
    QZ_DateTime dt;
    JulianDayToDateTime(double(e.t) + refTime, dt, 0.0f);
    double ll[2];
    p->ToLoLaF(float(e.x), float(e.y), ll);
    QZ_TideRecord r;
    if (tides.SolidTideAt(ll[1], ll[0], -e.z / 1000.0, dt, 0.0f, r, 2))
      e.tidalPhase = float(r.v[QZ_TideRecord::kPhase]);
  }
  tidalFlag = 1;
  return 1;
}

int QZ_GmapPs_EQ::TidalPhases(QZ_GeoProj*, QZ_MultiVarObj* table) {
  if (!table) return 0;
  // Room for every eligible event (at least the usual 10000 rows).
  int eligible = 0;
  auto inRange = [](const QZ_EqEvent& e) {
    return e.year >= 500 && e.year <= 5000 && e.latitude >= -89.9 && e.latitude <= 89.9;
  };
  for (const QZ_EqEvent& e : quakes) eligible += inRange(e) ? 1 : 0;
  const int rows = eligible > 10000 ? eligible : 10000;
  if (!table->Allocate(5, rows)) {
    platform::Log(platform::LogLevel::Error, "No room for the tidal phases of %d events", eligible);
    return 0;
  }
  double** col = table->GetColumns();
  QZ_SolidTides tides;
  // The ocean-tide program named by the settings; without it the table
  // holds the solid-earth tide alone.
  bool ocean = tides.EnsureTideLibrary(false);
  int r = 0;
  for (QZ_EqEvent& e : quakes) {
    if (!inRange(e)) {
      e.tidalPhase = -999;
      continue;
    }
    QZ_DateTime dt;
    dt.year = e.year, dt.month = e.month, dt.day = e.day;
    dt.hour = e.hour, dt.minute = e.minute, dt.second = e.second;
    QZ_TideRecord solid;
    tides.SolidTideAt(e.latitude, e.longitude, 0.0, dt, timeZone, solid, 2);
    QZ_TideRecord sea;
    // The ocean-tide program is tried until it fails once.
    ocean = ocean && tides.PredictOceanTide(e.latitude, e.longitude, 0.0, dt, timeZone, sea, 1, 2);
    col[0][r] = r;
    col[1][r] = solid.v[QZ_TideRecord::kUp] * 1000.0;
    col[2][r] = solid.v[QZ_TideRecord::kPhase];
    if (ocean) {
      col[3][r] = sea.v[QZ_TideRecord::kUp] * 1000.0;
      col[4][r] = sea.v[QZ_TideRecord::kPhase];
    }
    e.tidalPhase = std::int16_t(std::trunc(ocean ? col[4][r] : col[2][r]));
    ++r;
  }
  if (!ocean) {
    // Without the program (or when it failed part way) every event keeps
    // the solid-earth tide's phase and the program's columns are absent.
    int k = 0;
    for (QZ_EqEvent& e : quakes)
      if (inRange(e)) e.tidalPhase = std::int16_t(std::trunc(col[2][k++]));
    platform::MessageBox::Show(
        "The ocean-tide program could not be used (set its folder in the settings, "
        "OceanTideProgram): the table holds the solid-earth tide, and the events keep its "
        "tidal phase.",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(r, 0, double(r), "i", " ", 0);
  v[1].Set(r, -250, 250, "UD(S)", "mm", 2);
  v[2].Set(r, -180, 180, "T.Pha(S)", "deg", 2);
  v[3].Set(r, -250, 250, "UD(G)", "mm", 2);
  v[4].Set(r, -180, 180, "T.Pha(G)", "deg", 2);
  for (int c = 1; c < 5; ++c) v[c].plotStyle = 1;
  table->columnCount = ocean ? 5 : 3;
  table->dataRowCount = r;
  table->header[0] = "Tidal phase(UD), Solid vs Gotic2";
  table->headerCount = 1;
  tidalFlag = 1;
  return 1;
}
