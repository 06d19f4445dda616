// Tables of the seismic-event layer: P and S times per event and station,
// the Vp/Vs histogram, relocation statistics, the relocated catalogue and
// the approximation of badly located events.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/GreatCircle.h"
#include "core/MultiVar.h"
#include "core/Tokens.h"
#include "core/Vector.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "maplayers/GeoProj.h"
#include "numerics/Rand.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"

namespace {

// The weight code of a pick weight: 0 full weight .. 4 not used.
int SeisStatWeightCode(float w) {
  // The limits lie halfway between the weights 1, 0.75, 0.5, 0.25 and 0, so the nearest one is
  // chosen: 0.8 gives code 1. A weight exactly on a limit takes the higher code, and NaN ends as
  // 4.
  if (w > 0.875f) return 0;
  if (w > 0.625f) return 1;
  if (w > 0.375f) return 2;
  if (w > 0.125f) return 3;
  return 4;
}

// One station of one event with its P and S picks. The defaults mean no pick: with code 4 in
// place, a station that has only a P or only an S fails SeisStatUsable.
struct SeisStatStation {
  std::string key;
  float lon = 0, lat = 0;
  float tp = -1, ts = -1;
  int cp = 4, cs = 4;
};

}  // namespace

namespace {

// The walk shared by the time table and the histogram: each selected event
// with picks, its stations (known to the network) with P and S times.
template <class F>
int SeisStatScan(QZ_GmapSeisEvt& layer, const QZ_GeoProj* p,
                 const std::vector<QZ_Vector2D>* polygon, F&& perEvent) {
  // The network stations are copied once before the walk, at most 1000 of them; without a network
  // layer the list is empty and no station is matched.
  std::vector<SeisStatStation> net;
  if (QZ_GmapSeisNet* n = layer.GetSeisNetLayer())
    for (const auto& s : n->stations) {
      if (net.size() >= 1000) break;
      SeisStatStation st;
      st.key = QZ_GmapSeisNet::StationKey(s->network, s->station);
      st.lon = s->longitude, st.lat = s->latitude;
      net.push_back(st);
    }
  // Has to come before the SelectionTest calls of the walk, as in the other tables of this layer.
  layer.FilterEvents(p);
  int counter = 0;
  // quakes and seis are parallel lists with the same index; the walk ends with the shorter one.
  for (std::size_t i = 0; i < layer.quakes.size() && i < layer.seis.size(); ++i) {
    if (layer.seis[i].picks.empty()) continue;
    const int t = layer.SelectionTest(i, p, polygon, false);
    if (t == QZ_GmapSeisEvt::kSelStop) break;
    if (t != QZ_GmapSeisEvt::kSelPass) continue;
    std::vector<SeisStatStation> mine;
    for (const QZ_PhasePick& k : layer.seis[i].picks) {
      // Upper case lets the search within the event compare exactly, so picks written "abc" and
      // "ABC" go to the same station.
      const std::string name = UpperAscii(k.station);
      auto it = std::find_if(mine.begin(), mine.end(),
                             [&](const SeisStatStation& s) { return s.key == name; });
      if (it == mine.end()) {
        if (mine.size() >= 1000) break;
        auto known = std::find_if(net.begin(), net.end(), [&](const SeisStatStation& s) {
          return strcasecmp(s.key.c_str(), name.c_str()) == 0;
        });
        if (known == net.end()) break;  // the rest of the event's picks are not used
        // Takes the position from the network and the name from the pick, so that the event's next
        // pick of this station finds the entry.
        SeisStatStation st = *known;
        st.key = name;
        mine.push_back(st);
        // push_back may move the vector's storage, which makes the old iterator invalid.
        it = mine.end() - 1;
      }
      // Only the first letter counts, so Pg and Pn both fill the P time and the later pick
      // replaces the earlier.
      if (k.phase[0] == 'P') it->tp = k.time, it->cp = SeisStatWeightCode(k.weight);
      if (k.phase[0] == 'S') it->ts = k.time, it->cs = SeisStatWeightCode(k.weight);
    }
    // Counted before the callback, so event numbers start at 1 and include events whose stations
    // all turn out unusable.
    ++counter;
    if (!perEvent(i, counter, mine)) break;
  }
  return counter;
}

// Both picks must carry weight. The lower limit on tp keeps the later division by it from blowing
// up.
bool SeisStatUsable(const SeisStatStation& s) { return s.cp != 4 && s.cs != 4 && s.tp >= 0.001f; }

}  // namespace

// Writes one row per usable station of each selected event. It returns 1 in every case, also
// without a table, so the result does not tell whether rows were written.
int QZ_GmapSeisEvt::PhaseTimeTable(const QZ_GeoProj* p, QZ_MultiVarObj* table,
                                   const std::vector<QZ_Vector2D>* polygon) {
  if (!table || !table->Allocate(10, 30000)) return 1;
  double** col = table->GetColumns();
  const int cap = table->GetRowCapacity();
  int rows = 0;
  const double start = header.lower[2];
  const int events = SeisStatScan(
      *this, p, polygon, [&](std::size_t i, int counter, const std::vector<SeisStatStation>& st) {
        const QZ_EqEvent& e = quakes[i];
        for (std::size_t k = 0; k < st.size(); ++k) {
          if (!SeisStatUsable(st[k])) continue;
          // Returning false ends the walk over all events, not just this one, once the table is
          // full.
          if (rows >= cap) return false;
          col[0][rows] = EventJulianDay(e, timeZone) - start;
          col[1][rows] = counter;
          col[2][rows] =
              QZ_Math::GreatCircleDistance(st[k].lon, st[k].lat, e.longitude, e.latitude) / 1000.0;
          col[3][rows] = st[k].tp;
          col[4][rows] = st[k].ts;
          col[5][rows] = st[k].ts - st[k].tp;
          // The next column is the ratio Ts/Tp written as (Ts-Tp)/Tp + 1: Tp=10 and Ts=17.3 give
          // 1.73. For times counted from the origin over the same path this is Vp/Vs.
          col[6][rows] = (st[k].ts - st[k].tp) / st[k].tp + 1;
          col[7][rows] = e.magnitude;
          col[8][rows] = double(k);
          // The position of the station in this event's own list, so the same station can have
          // different numbers in different events.
          ++rows;
        }
        return true;
      });
  int netCount = 0;
  if (QZ_GmapSeisNet* n = GetSeisNetLayer()) netCount = n->GetStationCount();
  // The last row's time rounded up to a whole day, 3.2 giving 4. This relies on the events being
  // in time order.
  const double tmax = rows > 0 ? std::ceil(col[0][rows - 1]) : 0;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(rows, 0, tmax, "Time", "day", 0);
  v[1].Set(rows, 0, events, "iEQ", " ", 0);
  v[2].Set(rows, 0, 250, "R", "km", 1);
  v[3].Set(rows, 0, 100, "Tp", "s", 2);
  v[4].Set(rows, 0, 100, "Ts", "s", 2);
  v[5].Set(rows, 0, 50, "Tsp", "s", 0);
  v[6].Set(rows, 1, 3, "Vp/Vs", " ", 0);
  v[7].Set(rows, 0, 9, "M", "mL", 0);
  v[8].Set(rows, 0, netCount, "iSta", " ", 0);
  for (int k = 3; k <= 6; ++k) v[k].plotStyle = 1;
  table->columnCount = 9;
  table->dataRowCount = rows;
  table->header[0] = "Phase file: " + header.shortName;
  table->header[1] = "START_TIME: " + FormatJulianDay(start, timeZone);
  table->headerCount = 2;
  table->chartStyle = 1;
  return 1;
}

int QZ_GmapSeisEvt::VpVsHistogram(const QZ_GeoProj* p, QZ_MultiVarObj* table,
                                  const std::vector<QZ_Vector2D>* polygon) {
  // Asks for at least the present capacity, so a table that is used again does not shrink.
  if (!table || !table->Allocate(std::max(3, table->GetColumnCapacity()),
                                 std::max(100, table->GetRowCapacity())))
    return 1;
  double** col = table->GetColumns();
  // 100 bins of 0.02 cover the ratios 1 to 3, and column 0 holds their centres: bin 0 lies at
  // 1.01, bin 36 at 1.73.
  for (int i = 0; i < 100; ++i) col[0][i] = 1.0 + (i + 0.5) * 0.02, col[1][i] = 0;
  long nData = 0;
  SeisStatScan(*this, p, polygon, [&](std::size_t, int, const std::vector<SeisStatStation>& st) {
    for (const SeisStatStation& s : st) {
      if (!SeisStatUsable(s)) continue;
      const double r = (s.ts - s.tp) / s.tp + 1;
      const double b = std::floor((r - 1.0) / 0.02);
      // Ratios outside 1 to 3 are counted in the end bins: 0.9 goes to bin 0 and 3.4 to bin 99.
      // The limits are tested before the cast because an out-of-range double must not be converted
      // to int.
      const int bin = !(b >= 0) ? 0 : b > 99 ? 99 : int(b);
      col[1][bin] += 1;
      ++nData;
    }
    return true;
  });
  long m = 0;
  // Rounds the count up to a multiple of its power of ten: 2345 has the decade 1000 and gives
  // 3000, so the axis ends at 3000/5 = 600. Zero is left out because its logarithm is not finite.
  if (nData > 0) {
    const long decade = long(std::pow(10.0, std::floor(std::log10(double(nData)))));
    m = decade;
    while (m < nData) m += decade;
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(100, 1, 3, "Vp/Vs", " ", 1);
  v[1].Set(100, 0, double(m / 5), "n", "", 2);
  v[1].plotStyle = 4;
  table->columnCount = 2;
  table->dataRowCount = 100;
  table->header[0] = "Phase file: " + header.shortName + ", nData=" + std::to_string(nData);
  table->header[1] = "START_TIME: " + FormatJulianDay(header.lower[2], timeZone);
  table->headerCount = 2;
  table->chartStyle = 2;
  return 1;
}

// Returns the number of events written. A 0 can mean a failure or an empty selection, and only
// error_ tells them apart: an empty selection still leaves a file with its heading.
int QZ_GmapSeisEvt::WriteRelocatedEqt(const std::string& file, const QZ_GeoProj* p,
                                      const std::vector<QZ_Vector2D>* polygon) {
  error_.clear();
  FilterEvents(p);
  platform::AtomicFile out(file, "w");
  if (!out.IsOpen()) {
    error_ = "cannot create " + file;
    return 0;
  }
  platform::CNumericScope c;
  out.Printf("! time zone: %+.2f, %s\n", double(timeZone), tidalFlag ? "with tidal data" : " ");
  out.Printf("! EQT file save by Lunavex\n");
  out.Printf("! Lunavex_Map: relocated hypocentres in the EQT layout of the catalogue layers\n");
  out.Printf("! Original data set: %s\n", path.c_str());
  out.Printf("! \n");
  out.Printf("yyyy\tmm\tdd\thh\tMM\tss.ss\t+nn.nnnn\t+eee.eeee\tddd.dd\tm.mm\n");
  int n = 0;
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    const int t = SelectionTest(i, p, polygon, false);
    if (t == kSelStop) break;
    if (t != kSelPass || !seis[i].relocated) continue;
    const QZ_EqEvent& e = quakes[i];
    // The widths pad with zeros to keep the columns aligned; a latitude of 5.25 becomes 005.2500
    // and a depth of 7.5 becomes 007.50.
    out.Printf("%04d\t%02d\t%02d\t%02d\t%02d\t%05.2f\t%08.4f\t%09.4f\t%06.2f\t%4.2f\n", e.year,
               e.month, e.day, e.hour, e.minute, double(e.second), e.latitude, e.longitude,
               double(e.depth), double(e.magnitude));
    ++n;
  }
  if (!out.Commit()) {
    error_ = "cannot write " + file;
    return 0;
  }
  return n;
}

// One row per selected event that has a relocation, with its errors, residuals and shift. Returns
// 1 in every case, like the other tables.
int QZ_GmapSeisEvt::RelocationShiftTable(const QZ_GeoProj* p, QZ_MultiVarObj* table) {
  if (!table || !table->Allocate(11, std::max(100, int(quakes.size())))) return 1;
  FilterEvents(p);
  double** col = table->GetColumns();
  const int cap = table->GetRowCapacity();
  int rows = 0;
  for (std::size_t i = 0; i < quakes.size() && i < seis.size() && rows < cap; ++i) {
    const int t = SelectionTest(i, p, nullptr, false);
    if (t == kSelStop) break;
    const QZ_RelocatedHypocentre* r = seis[i].relocated.get();
    if (t != kSelPass || !r) continue;
    const QZ_EqEvent& e = quakes[i];
    double a[2] = {0, 0}, b[2] = {0, 0};
    // Without a projection both map points stay at zero, so Sx and Sy are 0 while the depth shift
    // is still filled in.
    if (p) {
      p->ToMapXYF(float(e.longitude), float(e.latitude), a);
      p->ToMapXYF(float(r->longitude), float(r->latitude), b);
    }
    col[0][rows] = rows;
    col[1][rows] = EventJulianDay(e, timeZone) - refTime;
    col[2][rows] = e.magnitude;
    col[3][rows] = r->ex, col[4][rows] = r->ey, col[5][rows] = r->ez;
    col[6][rows] = r->rct, col[7][rows] = r->rcc;
    // Relocated minus catalogue position, in km: map x going from 500200 to 501400 gives 1.2. The
    // depth shift below has the same sense, so a positive value means deeper.
    col[8][rows] = (b[0] - a[0]) / 1000, col[9][rows] = (b[1] - a[1]) / 1000;
    col[10][rows] = r->depth - e.depth;
    ++rows;
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(rows, 0, rows, "i", " ", 1);
  v[1].Set(rows, 0, rows > 0 ? std::ceil(col[1][rows - 1]) : 0, "Time", "day", 0);
  v[2].Set(rows, 0, 9, "M", "m", 4);
  v[3].Set(rows, 0, 500, "Ex", "m", 2);
  v[4].Set(rows, 0, 500, "Ey", "m", 2);
  v[5].Set(rows, 0, 500, "Ez", "m", 2);
  v[6].Set(rows, 0, 1, "Rct", "s", 0);
  v[7].Set(rows, 0, 1, "Rcc", "s", 0);
  v[8].Set(rows, 0, 5, "Sx", "km", 0);
  v[9].Set(rows, 0, 5, "Sy", "km", 0);
  v[10].Set(rows, 0, 5, "Sz", "km", 0);
  for (int k = 2; k <= 10; ++k) v[k].plotStyle = 1;
  table->columnCount = 11;
  table->dataRowCount = rows;
  table->header[0] = header.shortName;
  table->header[1] = "START_TIME: " + FormatJulianDay(refTime, timeZone);
  table->headerCount = 2;
  table->chartStyle = 1;
  return 1;
}

int QZ_GmapSeisEvt::RelocationErrorHistogram(const QZ_GeoProj* p, QZ_MultiVarObj* table,
                                             float maxError, int bins) {
  // Writing the test as a negation rejects a NaN maximum together with zero and negative ones,
  // which would give a useless bin width.
  if (!table || bins < 1 || bins > 100000 || !(maxError > 0) || !table->Allocate(4, bins)) return 1;
  FilterEvents(p);
  double** col = table->GetColumns();
  // A maximum of 500 in 50 bins gives a width of 10, so an error of 37 falls in bin 3 with its
  // centre at 35.
  const double w = maxError / bins;
  for (int i = 0; i < bins; ++i) {
    col[0][i] = (i + 0.5) * w;
    col[1][i] = col[2][i] = col[3][i] = 0;
  }
  int selected = 0, relocated = 0;
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    const int t = SelectionTest(i, p, nullptr, false);
    if (t == kSelStop) break;
    if (t != kSelPass) continue;
    ++selected;
    const QZ_RelocatedHypocentre* r = seis[i].relocated.get();
    if (!r) continue;
    // Counts relocated events even if their errors lie beyond the last bin, so the caption can
    // show more events than a column adds up to.
    ++relocated;
    const float e[3] = {r->ex, r->ey, r->ez};
    for (int k = 0; k < 3; ++k) {
      const double b = std::floor(std::fabs(e[k]) / w);
      // Errors at or above the maximum are left out, not gathered in the last bin as VpVsHistogram
      // does. NaN fails the comparison too.
      if (b >= 0 && b < bins) col[1 + k][int(b)] += 1;
    }
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(bins, 0, maxError, "Error", "m", 1);
  const char* names[3] = {"Ex", "Ey", "Ez"};
  for (int k = 0; k < 3; ++k) {
    v[1 + k].Set(bins, 0, 1000, names[k], " ", 2);
    v[1 + k].plotStyle = 4;
  }
  table->columnCount = 4;
  table->dataRowCount = bins;
  table->header[0] = header.shortName;
  table->header[1] =
      "Number of events: " + std::to_string(relocated) + "/" + std::to_string(selected);
  table->headerCount = 2;
  table->chartStyle = 2;
  return 1;
}

int QZ_GmapSeisEvt::RelocationShiftHistogram(const QZ_GeoProj* p, QZ_MultiVarObj* table,
                                             float maxShift, int bins) {
  // Twice the bins are allocated because the histogram runs from -maxShift to +maxShift with zero
  // on a bin edge.
  if (!table || bins < 1 || bins > 50000 || !(maxShift > 0) || !table->Allocate(4, 2 * bins))
    return 1;
  FilterEvents(p);
  double** col = table->GetColumns();
  const double w = maxShift / bins;
  for (int i = 0; i < 2 * bins; ++i) {
    // With maxShift=5000 and 50 bins the width is 100; bin 50 has its centre at +50 and bin 49 at
    // -50.
    col[0][i] = (i - bins + 0.5) * w;
    col[1][i] = col[2][i] = col[3][i] = 0;
  }
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    const int t = SelectionTest(i, p, nullptr, false);
    if (t == kSelStop) break;
    const QZ_RelocatedHypocentre* r = seis[i].relocated.get();
    if (t != kSelPass || !r) continue;
    const QZ_EqEvent& e = quakes[i];
    double a[2] = {0, 0}, b[2] = {0, 0};
    if (p) {
      p->ToMapXYF(float(e.longitude), float(e.latitude), a);
      p->ToMapXYF(float(r->longitude), float(r->latitude), b);
    }
    // The depth difference is turned from km to m and its sign reversed, so upward is positive
    // here, unlike in RelocationShiftTable.
    const double d[3] = {b[0] - a[0], b[1] - a[1], -(double(r->depth) - e.depth) * 1000};
    for (int k = 0; k < 3; ++k) {
      const double A = std::floor(std::fabs(d[k]) / w);
      if (!(A >= 0 && A < bins)) continue;
      // Positive shifts count up from the middle and negative ones down from it: with a width of
      // 100, +250 goes to bin 52 and -250 to bin 47, whose centres are +250 and -250.
      const int bin = d[k] >= 0 ? bins + int(A) : bins - 1 - int(A);
      col[1 + k][bin] += 1;
    }
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(2 * bins, -maxShift, maxShift, "Error", "m", 1);
  const char* names[3] = {"Sx", "Sy", "Sz"};
  for (int k = 0; k < 3; ++k) {
    v[1 + k].Set(2 * bins, 0, 500, names[k], " ", 2);
    v[1 + k].plotStyle = 4;
  }
  table->columnCount = 4;
  table->dataRowCount = 2 * bins;
  table->header[0] = header.shortName;
  table->headerCount = 1;
  table->chartStyle = 1;
  return 1;
}

// Moves events without a relocation in the bad period next to the relocated event of the well
// period whose picks resemble theirs most. Latitude, longitude and depth are overwritten in
// quakes; time and magnitude stay. Returns the number moved.
int QZ_GmapSeisEvt::ApproximateBadEvents(const QZ_GeoProj* p, double badStart, double badEnd,
                                         double wellStart, double wellEnd) {
  const std::size_t n = std::min(quakes.size(), seis.size());
  // w0 and w1 enclose the well period as a half-open range. Finding it this way, and leaving the
  // main loop at badEnd, needs quakes in time order.
  std::size_t w0 = 0;
  while (w0 < n && EventJulianDay(quakes[w0], timeZone) < wellStart) ++w0;
  std::size_t w1 = w0;
  while (w1 < n && !(EventJulianDay(quakes[w1], timeZone) > wellEnd)) ++w1;
  // The project's seeded generator: the same run moves the same events.
  QZ_Rand_Uni uniform(-1, 1);
  int changed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Relocated events are never moved. Since only they serve as models, the positions copied from
    // do not change during the loop.
    if (seis[i].relocated) continue;
    QZ_EqEvent& e = quakes[i];
    const double t = EventJulianDay(e, timeZone);
    if (t < badStart) continue;
    if (t > badEnd) break;
    if (p && !p->InRegionF(float(e.longitude), float(e.latitude))) continue;
    double best = 1e10;
    // n is not a valid index and means that no model was found; such an event keeps its place.
    std::size_t pick = n;
    for (std::size_t j = w0; j < w1; ++j) {
      if (!seis[j].relocated || j == i) continue;
      const QZ_EqEvent& c = quakes[j];
      if (p && !p->InRegionF(float(c.longitude), float(c.latitude))) continue;
      double sum = 0;
      int pairs = 0;
      // Compares each pick with each of the other event's. The station must agree apart from case,
      // and the phase of the model must be contained in that of the event: Pg matches a model's P,
      // but P does not match a model's Pg.
      for (const QZ_PhasePick& a : seis[i].picks)
        for (const QZ_PhasePick& b : seis[j].picks) {
          if (strcasecmp(a.station, b.station) != 0) continue;
          if (!std::strstr(a.phase, b.phase)) continue;
          sum += double(a.time - b.time) * (a.time - b.time);
          ++pairs;
        }
      if (!pairs) continue;
      // Root of the summed squares divided by the number of pairs: differences of 0.3 and 0.4 s
      // give 0.5 / 2 = 0.25. More shared picks thus lower the value.
      const double dist = std::sqrt(sum) / pairs;
      // With equal distances the later event wins.
      if (dist <= best) best = dist, pick = j;
    }
    if (pick == n) continue;
    // The scatter grows with the mismatch: 0.25 gives R=0.75, that is up to 0.0075 degrees in
    // latitude and longitude and 0.75 in depth.
    const double R = 3 * best;
    const QZ_EqEvent& c = quakes[pick];
    e.latitude = c.latitude + 0.01 * RandomUniform(-R, R);
    e.longitude = c.longitude + 0.01 * RandomUniform(-R, R);
    e.depth = float(c.depth + RandomUniform(-R, R));
    ++changed;
  }
  return changed;
}
