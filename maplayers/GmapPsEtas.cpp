// The computing side of the timed point-set layer: trigger probabilities
// under the temporal ETAS model, the simulation rows and their record, the
// option hooks, the catalogue simulations of the "Run.." row, the background
// cells, declustering and the title.
#include <algorithm>
#include <cmath>

#include "core/DateTime.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapPsDecluster.h"
#include "numerics/Rand.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"

namespace {

constexpr double kGmapPsEtasPi = 3.141592653589793;

void SetRow(QZ_OptionRow& r, const char* label, const char* hint, double v, double v2, int type) {
  r.label = label;
  r.hint = hint;
  r.value = v;
  r.value2 = v2;
  r.type = std::int16_t(type);
}

}  // namespace

void QZ_SetSimulationDefaults(QZ_ETASPar& r) { QZ_ETASPar::SetSimulationDefaults(r); }

int SetLayerTriggerProbabilities(std::vector<QZ_TimedPoint>& points, const QZ_ETASPar& par) {
  const std::size_t n = points.size();
  if (n == 0) return 0;
  // The model's own probabilities: the triggered rate from the earlier
  // points against the whole intensity there (background, trend and periodic
  // terms included). A per-event background is one value per point; one
  // made for another list of events is not read against these points.
  QZ_ETASPar rec = par;
  if (rec.R0t.size() != n) rec.R0t.clear();
  std::vector<double> t(n), above(n);
  for (std::size_t i = 0; i < n; ++i) {
    t[i] = points[i].t;
    above[i] = double(points[i].m) - double(par.Mc);
  }
  std::vector<float> omg(n, 0.0f);
  TriggerProbabilities(t.data(), above.data(), int(n), rec, omg.data());
  for (std::size_t i = 0; i < n; ++i) points[i].probability = omg[i];
  return int(n);
}

int QZ_GmapPs::SetTriggerProbabilities(const QZ_ETASPar& par) {
  return SetLayerTriggerProbabilities(drawn, par);
}
void QZ_GmapPs_::EtasParToRows() {
  if (!path.empty()) return;  // a layer with a file has no simulation rows
  QZ_OptionRow* r = header.rows;
  const double v[10][2] = {{etas.b, etas.Mc},    {etas.MrefSim, etas.MmaxSim},
                           {etas.p0, etas.p1},   {etas.p2, etas.p3},
                           {etas.A1, etas.T1},   {etas.A2, etas.T2},
                           {etas.K0, etas.alfa}, {etas.c, etas.p},
                           {etas.Rmi, etas.Rmx}, {etas.Decay, etas.Strike * 180 / kGmapPsEtasPi}};
  for (int i = 0; i < 10; ++i) {
    r[13 + i].value = v[i][0];
    r[13 + i].value2 = v[i][1];
  }
}

void QZ_GmapPs_::RowsToEtasPar(QZ_ETASPar& e) {
  if (!path.empty()) return;
  const QZ_OptionRow* r = header.rows;
  e.b = r[13].value, e.Mc = float(r[13].value2);
  e.MrefSim = r[14].value, e.MmaxSim = r[14].value2;
  e.p0 = r[15].value, e.p1 = r[15].value2;
  e.p2 = r[16].value, e.p3 = r[16].value2;
  e.A1 = r[17].value, e.T1 = r[17].value2;
  e.A2 = r[18].value, e.T2 = r[18].value2;
  e.K0 = r[19].value, e.alfa = r[19].value2;
  e.c = r[20].value, e.p = r[20].value2;
  e.Rmi = r[21].value, e.Rmx = r[21].value2;
  e.Decay = r[22].value, e.Strike = r[22].value2 * kGmapPsEtasPi / 180;
  e.StrikeConj = e.Strike + kGmapPsEtasPi / 2;
}

int QZ_GmapPs_::OnOptionChanged(int row) {
  QZ_OptionRow* r = header.rows;
  if (row == 11) {
    switch (int(r[11].value)) {
      case 0: SetRow(r[10], "Error", "Maximum Error XY(deg), Z(km) error", 0.005, 0.5, 3); break;
      case 5:
        SetRow(r[10], "nX, nP", "Number(-for random) of nodes, nP: seeds num", 20, 1, 3);
        break;
      case 9: SetRow(r[10], "Tb, Tlen", "Time before Orgtime, length", 50, 304, 3); break;
      default: SetRow(r[10], " ", " ", 0, 0, 0); break;
    }
    r[10].kind.clear();
    refreshRows[0] = 10;
    return 1;
  }
  if (row == 23 && path.empty()) {
    switch (int(r[23].value)) {
      case 0: SetRow(r[24], "Number", "Number of simulated events", 1000, 0, 1); break;
      case 1: SetRow(r[24], "+Number", "Additional number of simulated events", 1000, 0, 1); break;
      case 2: SetRow(r[24], "Days", "Number of days for prediction", 1000, 0, 1); break;
      case 3:
        SetRow(r[24], "Days, numMC", "Days of prediction, Number of Monte Carro", 1000, 100, 3);
        break;
      case 4:
        SetRow(r[24], "Days, Main", "Days and magnitude of a Dragonking event", etas.Tspan,
               etas.Mmax, 3);
        break;
      default: break;
    }
    refreshRows[0] = 24;
    return 1;
  }
  return 0;
}

int QZ_GmapPs_::DeclusterEvents() {
  KeepEventsByProbabilitySum(events);
  return 1;
}

int QZ_GmapPs_::RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) {
  if (code == 5) {
    if (header.rows[5].value == 0) errorBars = errorBars ? 0 : 1;
    return 0;
  }
  if (code != 12) return 0;
  if (int(header.rows[26].value) == 1) return DeclusterEvents();
  if (!path.empty()) return 0;  // a layer with a file has no simulation rows
  RowsToEtasPar(etas);
  const int method = int(header.rows[23].value);
  int result = 0;
  switch (method) {
    case 0:
    case 1: result = SimulateEtas(proj, table, method == 1); break;
    case 2:
    case 3: result = PredictEtas(proj, table); break;
    case 4: result = AfterSimulation(proj); break;
    default:
      platform::Log(platform::LogLevel::Warning, "Simulation method %d is not one of 0 to 4",
                    method);
      break;
  }
  if (result <= 0 || events.empty()) return 0;
  // The time window ends at 00:00 of the day after the last event.
  QZ_DateTime last;
  JulianDayToDateTime(double(events.back().t) + refTime, last, 0);
  header.upper[2] = JulianDayOfDate(last.year, last.month, last.day, 24, 0, 0, 0);
  // Row 24's second value shows the count where the method leaves it free
  // (methods 3 and 4 keep their Monte-Carlo number and main magnitude).
  if (method <= 2) header.rows[24].value2 = double(events.size());
  header.rows[25].value = etas.fs;
  refreshRows[0] = 24, refreshRows[1] = 25, refreshRows[2] = 36;
  Project(proj);
  return 7;
}

void QZ_GmapPs_::CopyRegion(QZ_GeoProj* proj) {
  if (!proj) return;
  const float* g = proj->GetRegionF();
  std::copy(g, g + 12, etas.region);
}

std::vector<EtasSimPoint> QZ_GmapPs_::SimulationPoints(std::size_t count) const {
  std::vector<EtasSimPoint> out(std::min(count, events.size()));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const QZ_TimedPoint& e = events[i];
    EtasSimPoint& p = out[i];
    p.x = e.x, p.y = e.y, p.z = e.z;
    p.t = e.t, p.m = e.m;
    p.seq = e.cluster;
    p.probability = e.probability;
    p.extra[0] = e.errorX, p.extra[1] = e.errorY, p.extra[2] = e.errorZ;
  }
  return out;
}

void QZ_GmapPs_::AppendSimulated(const std::vector<EtasSimPoint>& points, std::size_t from) {
  events.reserve(events.size() + (points.size() > from ? points.size() - from : 0));
  for (std::size_t i = from; i < points.size(); ++i) {
    const EtasSimPoint& p = points[i];
    QZ_TimedPoint e;
    e.x = p.x, e.y = p.y, e.z = p.z;
    e.t = p.t, e.m = p.m;
    e.probability = p.probability;
    e.cluster = std::int16_t(std::clamp(p.seq, 0, 32767));
    e.errorX = p.extra[0], e.errorY = p.extra[1], e.errorZ = p.extra[2];
    events.push_back(e);
  }
}

namespace {

// The number of row 24 as a count of events (0 when it is none).
int RowCount(double v) {
  if (!(v >= 1)) return 0;
  return v > double(kEtasSimulationLimit) ? kEtasSimulationLimit + 1 : int(v);
}

}  // namespace

int QZ_GmapPs_::SimulateEtas(QZ_GeoProj* proj, QZ_MultiVarObj*, int adding) {
  CopyRegion(proj);
  RowsToEtasPar(etas);
  const int n = RowCount(header.rows[24].value);
  if (n < 1) {
    platform::Log(platform::LogLevel::Warning,
                  "ETAS simulation: the number of events (%g) must be 1 or more",
                  header.rows[24].value);
    return 0;
  }
  etas.Tstart = 0;
  etas.Tspan = etas.p0 > 0 ? n / etas.p0 : 0;
  std::vector<QZ_BackgroundCell> cells;
  BackgroundCells(proj, cells);
  // The simulation runs on a copy: a refused one leaves the events.
  std::vector<EtasSimPoint> points = SimulationPoints(adding ? events.size() : 0);
  const std::size_t before = points.size();
  SimulateEtasEvents(etas, cells, points, n);
  if (points.size() <= before) return 0;
  if (!adding) DeleteAllPoints();
  AppendSimulated(points, before);
  return 3;
}

int QZ_GmapPs_::PredictEtas(QZ_GeoProj* proj, QZ_MultiVarObj*) {
  if (observedCount < 1) observedCount = int(events.size());
  if (observedCount < 1) return 0;
  RowsToEtasPar(etas);
  CopyRegion(proj);
  const int n = RowCount(header.rows[24].value);
  if (n < 1) {
    platform::Log(platform::LogLevel::Warning,
                  "ETAS prediction: the number of days (%g) must be 1 or more",
                  header.rows[24].value);
    return 0;
  }
  // The events after the observed ones are an earlier prediction's: they
  // are set aside before the cells are built, and put back when nothing
  // could be simulated.
  const std::size_t kept = std::min(events.size(), std::size_t(observedCount));
  std::vector<QZ_TimedPoint> earlier(events.begin() + std::ptrdiff_t(kept), events.end());
  events.resize(kept);
  std::vector<EtasSimPoint> points = SimulationPoints(kept);
  etas.Tstart = points.empty() ? 0 : points.back().t;
  etas.Tspan = etas.p0 > 0 ? n / etas.p0 : 0;
  std::vector<QZ_BackgroundCell> cells;
  BackgroundCells(proj, cells);
  SimulateEtasEvents(etas, cells, points, n);
  if (points.size() <= kept) {
    events.insert(events.end(), earlier.begin(), earlier.end());
    return 0;
  }
  AppendSimulated(points, kept);
  return 3;
}

int QZ_GmapPs_::AfterSimulation(QZ_GeoProj* proj) {
  RowsToEtasPar(etas);
  CopyRegion(proj);
  etas.Tspan = header.rows[24].value;
  etas.Mmax = header.rows[24].value2;
  etas.Tstart = 0;
  std::vector<QZ_BackgroundCell> cells;
  BackgroundCells(proj, cells);
  std::vector<EtasSimPoint> points;
  SimulateCatalogueBranching(etas, cells, points);
  if (points.empty()) return 0;
  DeleteAllPoints();
  AppendSimulated(points, 0);
  return 3;
}

int QZ_GmapPs_::BackgroundCells(QZ_GeoProj* p, std::vector<QZ_BackgroundCell>& cells) {
  if (!p) return 0;
  const float* g = p->GetRegionF();
  const double x0 = g[QZ_GeoProj::kXmin], y0 = g[QZ_GeoProj::kYmin];
  const double dx = (g[QZ_GeoProj::kXmax] - x0) / 20, dy = (g[QZ_GeoProj::kYmax] - y0) / 20;
  if (!(dx > 0) || !(dy > 0)) return 0;
  double w[20][20] = {};
  if (observedCount > 9) {
    for (const QZ_TimedPoint& e : events) {
      const double fi = std::floor((e.x - x0) / dx), fj = std::floor((e.y - y0) / dy);
      if (fi >= 0 && fi < 20 && fj >= 0 && fj < 20) w[int(fi)][int(fj)] += 1;
    }
  } else {
    for (int i = 2; i <= 18; ++i)
      for (int j = 2; j <= 18; ++j)
        if (RandomUniform(0, 1) > 0.5) w[i][j] = RandomUniform(0, 1);
  }
  const std::size_t first = cells.size();
  double sum = 0;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      if (!(w[i][j] > 0)) continue;
      QZ_BackgroundCell c;
      c.x = float(x0 + (i + 0.5) * dx);
      c.y = float(y0 + (j + 0.5) * dy);
      c.halfX = float(dx / 2);
      c.halfY = float(dy / 2);
      c.rate = float(w[i][j]);
      cells.push_back(c);
      sum += w[i][j];
    }
  for (std::size_t k = first; k < cells.size(); ++k)
    cells[k].rate = float(cells[k].rate * etas.p0 / sum);
  return int(cells.size() - first);
}

std::string QZ_GmapPs_::GetTitle() {
  // A layer with a file is known by its name; the simulation layer by its model.
  if (!path.empty()) return header.shortName;
  if (drawn.empty()) return {};
  platform::CNumericScope c;
  const QZ_ETASPar& e = etas;
  const int n = int(drawn.size());
  if (e.T1 < 0.0001) {
    const int k = int(std::lround(e.T1));
    // Rounded periods other than 0, -1 and -2 take the equal amplitudes of -2.
    const double f[3][4] = {{0.6, 1.0, 0.4, 0.6}, {1.0, 0.6, 0.6, 0.4}, {0.65, 0.65, 0.65, 0.65}};
    const double* a = f[k == 0 ? 0 : k == -1 ? 1 : 2];
    return platform::StrFormat(
        "Simulated: N=%d, t(%.4f, %.4f), s1(%.4f, %.4f),s2(%.4f, %.4f), s3(%.4f, %.4f), s4(%.4f, "
        "%.4f), ETAS(%.4f, %.4f %.4f %.4f), b=%.2f, M(%.1f, %.1f, %.1f)",
        n, e.p0, e.p1, a[0] * e.A1, 0.5, a[1] * e.A1, 0.52, a[2] * e.A1, 1.0, a[3] * e.A1, 1.08,
        e.K0, e.alfa, e.c, e.p, e.b, double(e.Mc), e.MrefSim, e.MmaxSim);
  }
  return platform::StrFormat(
      "Simulated: N=%d, t(%.4f, %.4f), s1(%.4f, %.2f, %.4f, %.2f), s2(%.4f, %.4f, %.4f, %.2f), "
      "ETAS(%.4f, %.4f %.4f %.4f), b=%.2f, M(%.1f, %.1f, %.1f)",
      n, e.p0, e.p1, e.A1, e.T1, e.B1, e.T1, e.A2, e.T2, e.B2, e.T2, e.K0, e.alfa, e.c, e.p, e.b,
      double(e.Mc), e.MrefSim, e.MmaxSim);
}
