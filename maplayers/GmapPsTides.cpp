// Tidal phases of the events of the timed point-set and catalogue layers.
#include <cmath>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "platform/Log.h"
#include "platform/JobControl.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "tides/SolidTides.h"

// Gives each point its tidal phase at its own place and time and then marks the layer through
// tidalFlag. The table isn't used. A point whose tide can't be computed keeps the phase it had.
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
    // ToLoLaF fills longitude first while the tide takes latitude first, hence the swapped
    // indices. The height is negated and divided by 1000, so z = -5000 is passed as 5.
    if (tides.SolidTideAt(ll[1], ll[0], -e.z / 1000.0, dt, 0.0f, r, 2))
      e.tidalPhase = float(r.v[QZ_TideRecord::kPhase]);
  }
  tidalFlag = 1;
  return 1;
}

namespace {
// The table size, the computation and the storing of results all use this one test. They must
// agree, because results are matched to events by their order among the eligible ones.
bool TideEventInRange(const QZ_EqEvent& e) {
  return e.year >= 500 && e.year <= 5000 && e.latitude >= -89.9 && e.latitude <= 89.9;
}
// The table's rows: every eligible event, at least the usual 10000.
int TideTableRows(const std::vector<QZ_EqEvent>& events) {
  int eligible = 0;
  for (const QZ_EqEvent& e : events) eligible += TideEventInRange(e) ? 1 : 0;
  return eligible > 10000 ? eligible : 10000;
}
}  // namespace

// Defined here, where QZ_SolidTides is a complete type, as a std::unique_ptr to it needs for
// deletion.
QZ_GmapPs_EQ::TideRun::TideRun() = default;
QZ_GmapPs_EQ::TideRun::~TideRun() = default;

// First of three steps: it copies the events and settings into the run, ComputeTideRun then works
// on the run alone, and TakeTideRun writes the results back. Catalogue and table stay unchanged
// until that last step.
bool QZ_GmapPs_EQ::PrepareTideRun(TideRun& run, std::string* why) const {
  const int rows = TideTableRows(quakes);
  // Five columns are needed per row; the long long factor keeps the product from overflowing an
  // int.
  if (5LL * rows > QZ_MultiVarObj::kMaxCells) {
    if (why)
      *why = platform::StrFormat(
          "No room for the tidal phases of %d events: the table holds %lld "
          "rows at most.",
          rows, QZ_MultiVarObj::kMaxCells / 5);
    return false;
  }
  run.events = quakes;
  run.timeZone = timeZone;
  run.tides = std::make_unique<QZ_SolidTides>();
  // The ocean-tide program named by the settings; without it the table
  // holds the solid-earth tide alone.
  run.ocean = run.tides->EnsureTideLibrary(false);
  return true;
}

void QZ_GmapPs_EQ::ComputeTideRun(TideRun& run, platform::JobControl* job) {
  // Emptied first, so that computing the same run again doesn't append to the old results.
  run.solidUp.clear(), run.solidPhase.clear(), run.seaUp.clear(), run.seaPhase.clear();
  const long long count = (long long)run.events.size();
  long long done = 0;
  for (const QZ_EqEvent& e : run.events) {
    // Without a job the loop runs straight through. A stop leaves by exception with the run partly
    // filled.
    if (job) {
      job->ThrowIfStopped();
      job->SetProgress(done++, count);
    }
    // Events out of range add no entry, so the result arrays can be shorter than the event list.
    if (!TideEventInRange(e)) continue;
    QZ_DateTime dt;
    dt.year = e.year, dt.month = e.month, dt.day = e.day;
    dt.hour = e.hour, dt.minute = e.minute, dt.second = e.second;
    QZ_TideRecord solid;
    run.tides->SolidTideAt(e.latitude, e.longitude, 0.0, dt, run.timeZone, solid, 2);
    QZ_TideRecord sea;
    // The ocean-tide program is tried until it fails once.
    run.ocean = run.ocean && run.tides->PredictOceanTide(e.latitude, e.longitude, 0.0, dt,
                                                         run.timeZone, sea, 1, 2);
    run.solidUp.push_back(solid.v[QZ_TideRecord::kUp] * 1000.0);
    run.solidPhase.push_back(solid.v[QZ_TideRecord::kPhase]);
    // Zeros stand in when there is no ocean tide, which keeps the four arrays equally long.
    run.seaUp.push_back(run.ocean ? sea.v[QZ_TideRecord::kUp] * 1000.0 : 0.0);
    run.seaPhase.push_back(run.ocean ? sea.v[QZ_TideRecord::kPhase] : 0.0);
  }
}

// Writes a computed run into the table and the catalogue's events. The run belongs to the event
// list it was prepared from, so a changed number of events refuses it, and both this refusal and a
// failed allocation come before any event is altered.
int QZ_GmapPs_EQ::TakeTideRun(const TideRun& run, QZ_MultiVarObj* table) {
  if (!table) return 0;
  if (run.events.size() != quakes.size()) {
    platform::MessageBox::Show(
        "The catalogue's events changed while their tides were computed: the tidal phases were "
        "not kept.",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  const int eligible = int(run.solidUp.size());
  const int rows = TideTableRows(quakes);
  if (!table->Allocate(5, rows)) {
    platform::Log(platform::LogLevel::Error, "No room for the tidal phases of %d events", eligible);
    return 0;
  }
  double** col = table->GetColumns();
  const bool ocean = run.ocean;
  int r = 0;
  for (QZ_EqEvent& e : quakes) {
    // Events without a result are marked -999 and take no row; r therefore advances only with
    // eligible events, in the order ComputeTideRun met them.
    if (!TideEventInRange(e) || r >= eligible) {
      e.tidalPhase = -999;
      continue;
    }
    col[0][r] = r;
    col[1][r] = run.solidUp[std::size_t(r)];
    col[2][r] = run.solidPhase[std::size_t(r)];
    if (ocean) {
      col[3][r] = run.seaUp[std::size_t(r)];
      col[4][r] = run.seaPhase[std::size_t(r)];
    }
    // Without the program (or when it failed part way) every event keeps
    // the solid-earth tide's phase and the program's columns are absent.
    e.tidalPhase = std::int16_t(std::trunc(ocean ? col[4][r] : col[2][r]));
    ++r;
  }
  if (!ocean)
    platform::MessageBox::Show(
        "The ocean-tide program could not be used (set its folder in the settings, "
        "OceanTideProgram): the table holds the solid-earth tide, and the events keep its "
        "tidal phase.",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(r, 0, double(r), "i", " ", 0);
  v[1].Set(r, -250, 250, "UD(S)", "mm", 2);
  v[2].Set(r, -180, 180, "T.Pha(S)", "deg", 2);
  v[3].Set(r, -250, 250, "UD(G)", "mm", 2);
  v[4].Set(r, -180, 180, "T.Pha(G)", "deg", 2);
  for (int c = 1; c < 5; ++c) v[c].plotStyle = 1;
  // Three columns hide the two ocean columns, which were allocated but not filled. If the program
  // failed part way, its earlier values are dropped here too.
  table->columnCount = ocean ? 5 : 3;
  table->dataRowCount = r;
  table->header[0] = "Tidal phase(UD), Solid vs Gotic2";
  table->headerCount = 1;
  tidalFlag = 1;
  return 1;
}

// Runs the three steps one after the other, without a job and so without progress or a way to
// stop.
int QZ_GmapPs_EQ::TidalPhases(QZ_GeoProj*, QZ_MultiVarObj* table) {
  if (!table) return 0;
  TideRun run;
  std::string why;
  if (!PrepareTideRun(run, &why)) {
    platform::LogText(platform::LogLevel::Error, why);
    return 0;
  }
  ComputeTideRun(run);
  return TakeTideRun(run, table);
}
