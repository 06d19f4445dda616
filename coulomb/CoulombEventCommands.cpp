/*
 * Runs the per-event commands of a Coulomb engine on a map layer: mode 5 fills a table, modes 1 to
 * 4 compute tidal phases. The tidal work goes in three steps that must keep their order: prepare
 * copies the events out of the layer into a run, compute works on those copies alone, and apply
 * writes the phases back. QZ_CoulombEventCommand chains the three in one call. In each step the
 * code picks the kind of events: 212 mechanisms, 112 a catalogue, any other value timed points.
 */
#include "coulomb/CoulombEventCommands.h"

#include <algorithm>
#include <vector>

#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapPsEq.h"

namespace {
const char* const kNoTideSource =
    "No earth-tide layer is chosen as a source of the Coulomb model: no tidal phase was computed.";

// The constant false lets a bool function refuse and give its reason in one statement; functions
// returning int append ", 0" to it.
bool EventCmdSay(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// The table holds at least `columns` columns and a row per event.
bool EventCmdSized(QZ_MultiVarObj* table, int columns, std::size_t events, std::string* why) {
  if (!table) return EventCmdSay(why, "The command needs a table.");
  // The count is clamped before it narrows to int: 0 events ask for 1 row, 2,000,000 for
  // 1,048,576.
  const int rows = std::max<int>(1, int(std::min<std::size_t>(events, 1u << 20)));
  if (table->GetColumnCapacity() >= columns && table->GetRowCapacity() >= rows) return true;
  // Neither dimension shrinks: a table of 20 columns and 5 rows asked for 8 by 100 becomes 20 by
  // 100.
  if (table->Allocate(std::max(columns, table->GetColumnCapacity()),
                      std::max(rows, table->GetRowCapacity())))
    return true;
  return EventCmdSay(why, "No memory for the table of " + std::to_string(rows) + " events.");
}

// Keeps the order and number of the layer's events, since the phases go back by index.
std::vector<QZ_StartTimePoint> EventCmdPoints(const QZ_GmapPs_& timed) {
  std::vector<QZ_StartTimePoint> points;
  points.reserve(timed.events.size());
  for (const QZ_TimedPoint& p : timed.events)
    points.push_back({p.x, p.y, p.z, p.t, p.m, p.tidalPhase});
  return points;
}
}  // namespace

int QZ_CoulombEventCommand(QZ_Coulomb& engine, QZ_Gmap* layer, int code, int mode,
                           QZ_MultiVarObj* table, std::string* why) {
  auto* events = dynamic_cast<QZ_GmapPs*>(layer);
  // A wrong layer or mode returns 0 and empties the reason, so no older text stays in it.
  if (!events || mode < 1 || mode > 5) return EventCmdSay(why, ""), 0;
  const float zone = layer->GetTimeZone();
  if (mode == 5) {
    if (code == 212) {
      std::vector<QZ_EQMT> copies;
      for (const QZ_EQMT* m : events->GetEventList())
        if (m) copies.push_back(*m);
      // Sized by the copies, not by the event list, whose null entries were skipped.
      if (!EventCmdSized(table, 14, copies.size(), why)) return 0;
      return engine.EventsDcfsByMechanism(copies, zone, *table);
    }
    if (code == 112) {
      auto* eq = dynamic_cast<QZ_GmapPs_EQ*>(layer);
      if (!eq) return EventCmdSay(why, "The layer holds no catalogue."), 0;
      if (!EventCmdSized(table, 8, eq->quakes.size(), why)) return 0;
      return engine.EventsDcfs(eq->quakes, zone, *table, nullptr);
    }
    auto* timed = dynamic_cast<QZ_GmapPs_*>(layer);
    if (!timed) return EventCmdSay(why, "The layer holds no timed points."), 0;
    if (!EventCmdSized(table, 8, timed->events.size(), why)) return 0;
    return engine.EventsDcfsFromStart(EventCmdPoints(*timed), layer->GetStartTime(), zone, *table,
                                      nullptr);
  }
  QZ_TidalPhaseRun run;
  if (!QZ_PrepareTidalPhaseRun(engine, layer, code, mode, run, why)) return 0;
  // The result needs no test here: it stays in run.done, and the apply step refuses a run where
  // that is 0.
  QZ_ComputeTidalPhaseRun(engine, run);
  return QZ_ApplyTidalPhaseRun(layer, run, why) ? 1 : 0;
}

bool QZ_PrepareTidalPhaseRun(const QZ_Coulomb& engine, QZ_Gmap* layer, int code, int mode,
                             QZ_TidalPhaseRun& run, std::string* why) {
  auto* events = dynamic_cast<QZ_GmapPs*>(layer);
  if (!events || mode < 1 || mode > 4) return EventCmdSay(why, "");
  if (!engine.TideSource()) return EventCmdSay(why, kNoTideSource);
  // Clears a reused run, so that events of an earlier one cannot mix with the new copies.
  run = QZ_TidalPhaseRun();
  run.code = code, run.mode = mode;
  run.zone = layer->GetTimeZone();
  if (code == 212) {
    // Read now because the compute step is not given the layer.
    run.planeChoice = int(layer->GetOptionValue(16));
    for (const QZ_EQMT* m : events->GetEventList())
      if (m) run.mechanisms.push_back(*m);
    return true;
  }
  if (code == 112) {
    auto* eq = dynamic_cast<QZ_GmapPs_EQ*>(layer);
    if (!eq) return EventCmdSay(why, "The layer holds no catalogue.");
    run.quakes = eq->quakes;
    return true;
  }
  auto* timed = dynamic_cast<QZ_GmapPs_*>(layer);
  if (!timed) return EventCmdSay(why, "The layer holds no timed points.");
  run.points = EventCmdPoints(*timed);
  run.start = layer->GetStartTime();
  return true;
}

int QZ_ComputeTidalPhaseRun(QZ_Coulomb& engine, QZ_TidalPhaseRun& run, platform::JobControl* job) {
  if (run.code == 212) {
    std::vector<QZ_EQMT*> list;
    list.reserve(run.mechanisms.size());
    // The pointers aim into run.mechanisms, so the phases land in the run's own copies; that
    // vector must not grow while the list is in use.
    for (QZ_EQMT& m : run.mechanisms) list.push_back(&m);
    run.done = engine.EventsTidalPhaseByMechanism(list, run.zone, run.planeChoice, run.mode, job);
  } else if (run.code == 112) {
    run.done = engine.EventsTidalPhase(run.quakes, run.zone, nullptr, run.mode, job);
  } else {
    run.done =
        engine.EventsTidalPhaseFromStart(run.points, run.start, run.zone, nullptr, run.mode, job);
  }
  return run.done;
}

bool QZ_ApplyTidalPhaseRun(QZ_Gmap* layer, const QZ_TidalPhaseRun& run, std::string* why) {
  auto* events = dynamic_cast<QZ_GmapPs*>(layer);
  if (!events) return EventCmdSay(why, "The layer holds no events.");
  if (!run.done) return EventCmdSay(why, kNoTideSource);
  const std::string changed =
      "The layer's events changed while their tidal phases were computed: the phases were not "
      "kept.";
  if (run.code == 212) {
    std::vector<QZ_EQMT*> list = events->GetEventList();
    // Nulls are left out as they were when copying: a list of A, null, B counts 2 and matches two
    // copies, and below B takes copy 1.
    std::size_t k = 0;
    for (QZ_EQMT* m : list) k += m ? 1 : 0;
    if (k != run.mechanisms.size()) return EventCmdSay(why, changed);
    k = 0;
    for (QZ_EQMT* m : list)
      if (m) m->eventTidalPhase = run.mechanisms[k++].eventTidalPhase;
  } else if (run.code == 112) {
    auto* eq = dynamic_cast<QZ_GmapPs_EQ*>(layer);
    if (!eq || eq->quakes.size() != run.quakes.size()) return EventCmdSay(why, changed);
    for (std::size_t i = 0; i < run.quakes.size(); ++i)
      eq->quakes[i].tidalPhase = run.quakes[i].tidalPhase;
  } else {
    auto* timed = dynamic_cast<QZ_GmapPs_*>(layer);
    if (!timed || timed->events.size() != run.points.size()) return EventCmdSay(why, changed);
    for (std::size_t i = 0; i < run.points.size(); ++i)
      timed->events[i].tidalPhase = run.points[i].tidalPhase;
  }
  // Reached only once the phases are written; a refused run leaves the flag as it was.
  events->tidalFlag = 1;
  return true;
}
