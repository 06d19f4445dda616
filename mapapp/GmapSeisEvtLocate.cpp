// Batch location of the event layer: every selected event located on its
// own by the layer's locator from its picks at the network's stations.
#include <cmath>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Tokens.h"
#include "earth/LayeredEarth.h"
#include "mapapp/EqLocation.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "maplayers/GeoProj.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "waveform/WaveData.h"

// Created on first use and then reused, so settings and results stay on it between calls. The
// layer owns the object; callers must not delete the pointer.
QZ_EqLocation* QZ_GmapSeisEvt::GetEqLocation() {
  if (!locator_) locator_ = std::make_unique<QZ_EqLocation>();
  return locator_.get();
}

// Runs the three stages in one go: collect tasks, solve them, write the places back. Without a job
// object there is no progress report and no way to stop. A result of 0 can mean a failed
// preparation, explained in error_, or that no event was located.
int QZ_GmapSeisEvt::LocateAllEvents(const QZ_GeoProj* proj,
                                    const std::vector<QZ_Vector2D>* polygon) {
  std::vector<LocationTask> tasks;
  if (!PrepareLocation(proj, polygon, tasks)) return 0;
  LocateTasks(earthModel, tasks, nullptr);
  return ApplyLocation(proj, tasks);
}

// Copies what the solver needs into the tasks, so that LocateTasks never reads the event or
// station lists. An empty task list still returns true; false means a missing station layer, earth
// model or projection.
bool QZ_GmapSeisEvt::PrepareLocation(const QZ_GeoProj* proj,
                                     const std::vector<QZ_Vector2D>* polygon,
                                     std::vector<LocationTask>& tasks) {
  tasks.clear();
  error_.clear();
  locationRejected = 0;
  if (!net_) {
    error_ = "no station layer is linked";
    return 0;
  }
  QZ_Earth_LayEHS* model = earthModel;
  if (!model) {
    error_ = "no earth model is linked";
    return 0;
  }
  if (!proj) {
    error_ = "no map projection";
    return 0;
  }
  GetEqLocation()->SetEarthModel(model);
  FilterEvents(proj);
  // Station places (km) by key, the first station of a key winning.
  struct Place {
    // Kilometres with z pointing down, so a station at an elevation of 1500 m gets z = -1.5.
    float x, y, z;
  };
  std::unordered_map<std::string, Place> places;
  for (const auto& s : net_->stations) {
    const std::string key = QZ_GmapSeisNet::StationKey(s->network, s->station);
    if (key.empty() || places.count(key)) continue;
    double xy[2];
    proj->ToMapXYF(s->longitude, s->latitude, xy);
    places.emplace(key,
                   Place{float(xy[0] / 1000.0), float(xy[1] / 1000.0), -s->elevation / 1000.0f});
  }
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    const int t = SelectionTest(i, proj, polygon, true);
    if (t == kSelStop) break;
    if (t != kSelPass) continue;
    QZ_EqEvent& e = quakes[i];
    double exy[2];
    proj->ToMapXYF(float(e.longitude), float(e.latitude), exy);
    LocationTask task;
    // Index and id are both kept, so that ApplyLocation can tell whether the slot still holds the
    // same event.
    task.index = i;
    task.id = int(seis[i].id);
    for (const QZ_PhasePick& k : seis[i].picks) {
      const auto p = places.find(UpperAscii(k.station));
      if (p == places.end()) continue;  // a station the network lacks
      QZ_LocObservation o;
      o.phase = k.phase[0];
      o.time = k.time;
      o.x = p->second.x, o.y = p->second.y, o.z = p->second.z;
      o.weight = k.weight;
      task.observations.push_back(o);
    }
    // Place, depth and origin time are four unknowns, so fewer than four observations cannot fix
    // them. Such events get no task and are not counted in locationRejected.
    if (task.observations.size() < 4) continue;
    task.start.x = float(exy[0] / 1000.0);
    task.start.y = float(exy[1] / 1000.0);
    // A catalogue depth under 0.1 km is not used as a starting point: 0 starts at 3 km, 0.5 starts
    // at 0.5.
    task.start.depth = e.depth < 0.1f ? 3.0f : e.depth;
    task.start.time = 0;
    tasks.push_back(std::move(task));
  }
  return true;
}

// Works on its arguments and a locator of its own, leaving the layer's shared locator and the
// catalogue untouched. Results go into the tasks.
void QZ_GmapSeisEvt::LocateTasks(QZ_Earth_LayEHS* model, std::vector<LocationTask>& tasks,
                                 platform::JobControl* job) {
  QZ_EqLocation loc;
  loc.SetEarthModel(model);
  if (job) job->SetText("locating events");
  const long long n = static_cast<long long>(tasks.size());
  for (long long t = 0; t < n; ++t) {
    if (job) {
      // Stopping leaves by exception between two events. The tasks finished so far hold results,
      // but nothing has reached the catalogue yet.
      job->ThrowIfStopped();
      job->SetProgress(t, n);
    }
    LocationTask& task = tasks[std::size_t(t)];
    // The locator is reused for all tasks, so the observations of the previous event must go first
    // or they would enter this solution.
    loc.DeleteAll();
    for (const QZ_LocObservation& o : task.observations) loc.AddObservation(o);
    const float step = loc.LocateEvent(task.start);
    // Convergence alone is not enough: the value returned by LocateEvent must also be below 2. The
    // place is stored either way, and ApplyLocation goes by ok.
    task.ok = loc.LastStatus() == QZ_EqLocation::Status::kConverged && step < 2;
    task.x = loc.x, task.y = loc.y, task.depth = loc.depth;
    // The residuals at the result: observed less computed arrival.
    double sum = 0;
    int count = 0;
    for (const auto& o : loc.observations) {
      float T = 0, dx = 0, dy = 0, dz = 0;
      // Observations without a computed travel time are left out of both the sum and the count.
      // Residuals of 0.3 and -0.4 s give sqrt(0.25 / 2), about 0.35. If none remains, rms is 0,
      // which then does not mean a perfect fit.
      if (!o || loc.PickTravelTime(*o, &T, &dx, &dy, &dz) != 0) continue;
      const double r = double(o->time) - double(loc.time) - double(T);
      sum += r * r;
      ++count;
    }
    task.rms = count > 0 ? float(std::sqrt(sum / count)) : 0.0f;
  }
}

// Must be given the projection used in PrepareLocation, since the task coordinates are map
// kilometres of that projection. Returns the number of events moved.
int QZ_GmapSeisEvt::ApplyLocation(const QZ_GeoProj* proj, const std::vector<LocationTask>& tasks) {
  int located = 0;
  locationRejected = 0;
  for (const LocationTask& task : tasks) {
    // The first mismatch ends the whole update; events moved before it keep their new places and
    // are in the returned count.
    if (task.index >= quakes.size() || task.index >= seis.size() ||
        int(seis[task.index].id) != task.id)
      return located;  // the events changed meanwhile
    if (!task.ok) {
      ++locationRejected;
      platform::Log(platform::LogLevel::Info, "Location: event %d kept at its catalogue place",
                    task.id);
      continue;
    }
    QZ_EqEvent& e = quakes[task.index];
    double ll[2];
    proj->ToLoLa(double(task.x) * 1000.0, double(task.y) * 1000.0, ll);
    e.longitude = ll[0];
    e.latitude = ll[1];
    e.depth = task.depth;
    ++located;
  }
  return located;
}

// An index out of range returns null and leaves the current event as it was. The pointer refers
// into quakes, so it is valid only until that vector is resized.
QZ_EqEvent* QZ_GmapSeisEvt::SelectEvent(int index) {
  if (index < 0 || std::size_t(index) >= quakes.size()) return nullptr;
  currentEvent = index;
  return &quakes[std::size_t(index)];
}

// Fills 31 columns: distance from 0 to 99 km, then P time, S time and their difference for each of
// ten depths from 2 to 20 km. For k = 2 the depth is 6 km and the columns are 7, 8 and 9.
int QZ_GmapSeisEvt::TravelTimeTable(QZ_MultiVarObj* table) {
  if (!table || !earthModel) return 0;
  constexpr int kRows = 100, kDepths = 10, kCols = 1 + 3 * kDepths;
  if (!table->Allocate(kCols, kRows)) return 0;
  QZ_EqLocation loc;
  loc.SetEarthModel(earthModel);
  double** c = table->GetColumns();
  double hi = 0;
  for (int q = 0; q < kRows; ++q) {
    c[0][q] = q;
    for (int k = 0; k < kDepths; ++k) {
      const double H = 2.0 * k + 2.0;
      double a, p, z;
      const double tp = loc.TravelTime(q, H, 0, 1, &a, &p, &z);
      const double ts = loc.TravelTime(q, H, 0, 2, &a, &p, &z);
      c[1 + 3 * k][q] = tp;
      c[2 + 3 * k][q] = ts;
      c[3 + 3 * k][q] = ts - tp;
      // Times of 999999 or more stay in the table but are kept out of the common axis limit, which
      // they would stretch beyond use.
      if (ts < 999999.0) hi = std::max(hi, ts);
    }
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(kRows, 0, kRows - 1, "R", "km", 1);
  for (int k = 0; k < kDepths; ++k) {
    // Must follow the same depth formula as H in the loop above, or the titles would name the
    // wrong depths.
    const std::string h = std::to_string(2 * k + 2);
    v[1 + 3 * k].Set(kRows, 0, hi, ("Tp(H=" + h + ")").c_str(), "s", 2);
    v[2 + 3 * k].Set(kRows, 0, hi, ("Ts(H=" + h + ")").c_str(), "s", 2);
    v[3 + 3 * k].Set(kRows, 0, hi, ("Tps(H=" + h + ")").c_str(), "s", 2);
  }
  table->columnCount = kCols;
  table->dataRowCount = kRows;
  // The model's layers in the header lines: top depth, Vp, Vs.
  const int layers = std::min<int>(earthModel->layerCount, int(earthModel->layers.size()));
  const int lines = std::min(layers, QZ_MultiVarObj::kHeaderSlots);
  for (int i = 0; i < lines; ++i) {
    const QZ_EarthLayer& L = earthModel->layers[std::size_t(i)];
    char text[96];
    std::snprintf(text, sizeof text, "H=%.2f km, Vp=%.2f, Vs=%.2f km/s", L.topDepth,
                  L.vp[QZ_EarthLayer::kLayer], L.vs[QZ_EarthLayer::kLayer]);
    table->header[i] = text;
  }
  // At least one header line is reported, even for a model without layers.
  table->headerCount = std::max(lines, 1);
  return 1;
}
