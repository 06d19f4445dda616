#include "coulomb/CoulombEventCommands.h"

#include <algorithm>
#include <vector>

#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapPsEq.h"

namespace {
bool EventCmdSay(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// The table holds at least `columns` columns and a row per event.
bool EventCmdSized(QZ_MultiVarObj* table, int columns, std::size_t events, std::string* why) {
  if (!table) return EventCmdSay(why, "The command needs a table.");
  const int rows = std::max<int>(1, int(std::min<std::size_t>(events, 1u << 20)));
  if (table->GetColumnCapacity() >= columns && table->GetRowCapacity() >= rows) return true;
  if (table->Allocate(std::max(columns, table->GetColumnCapacity()),
                      std::max(rows, table->GetRowCapacity())))
    return true;
  return EventCmdSay(why, "No memory for the table of " + std::to_string(rows) + " events.");
}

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
  if (!events || mode < 1 || mode > 5) return EventCmdSay(why, ""), 0;
  const float zone = layer->GetTimeZone();
  if (mode == 5) {
    if (code == 212) {
      std::vector<QZ_EQMT> copies;
      for (const QZ_EQMT* m : events->GetEventList())
        if (m) copies.push_back(*m);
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
  int done = 0;
  if (code == 212) {
    std::vector<QZ_EQMT*> list = events->GetEventList();
    done = engine.EventsTidalPhaseByMechanism(list, zone, int(layer->GetOptionValue(16)), mode);
  } else if (code == 112) {
    auto* eq = dynamic_cast<QZ_GmapPs_EQ*>(layer);
    if (!eq) return EventCmdSay(why, "The layer holds no catalogue."), 0;
    done = engine.EventsTidalPhase(eq->quakes, zone, nullptr, mode);
  } else if (auto* timed = dynamic_cast<QZ_GmapPs_*>(layer)) {
    std::vector<QZ_StartTimePoint> points = EventCmdPoints(*timed);
    done = engine.EventsTidalPhaseFromStart(points, layer->GetStartTime(), zone, nullptr, mode);
    if (done)
      for (std::size_t i = 0; i < points.size(); ++i)
        timed->events[i].tidalPhase = points[i].tidalPhase;
  } else {
    return EventCmdSay(why, "The layer holds no timed points."), 0;
  }
  if (!done)
    return EventCmdSay(why,
                       "No earth-tide layer is chosen as a source of the Coulomb model: no tidal "
                       "phase was computed."),
           0;
  events->tidalFlag = 1;
  return 1;
}
