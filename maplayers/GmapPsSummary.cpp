// Time histograms and fore- and aftershock summaries of the timed point-set
// and catalogue layers, with the Omori fit of the statistics toolbox.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Vector.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapPsEq.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "seismicity/Stati.h"

namespace {

// The two notes of a summary, at the table's note count.
void AddNotes(QZ_MultiVarObj* table, const std::string& a, const std::string& b) {
  // A negative note count is set to 0 first, and a note that finds all kHeaderSlots taken is
  // dropped without a message. With one slot left, a is stored and b is lost.
  for (const std::string* s : {&a, &b}) {
    if (table->headerCount < 0) table->headerCount = 0;
    if (table->headerCount >= QZ_MultiVarObj::kHeaderSlots) return;
    table->header[std::size_t(table->headerCount++)] = *s;
  }
}

// Both EventSummary methods test this before they size their bins. It keeps the bin width span /
// bins positive and finite, so the later division by it is defined; a NaN span fails the
// comparison with 0. The limit of 8000 bounds the three arrays.
bool Sane(const QZ_StatParams& sp) {
  return sp.bins >= 1 && sp.bins <= 8000 && sp.span > 0 && std::isfinite(sp.span);
}

}  // namespace

// Adds one column to a table whose column 0 holds bin centres in days after a reference date, and
// counts in it the drawn points of each bin. Returns the new column count, the old one when the
// histogram can't be made, and 0 without a table.
int QZ_GmapPs_::TimeHistogram(QZ_MultiVarObj* table, QZ_GeoProj* proj) {
  if (!table) return 0;
  const int cols = table->columnCount, n = table->dataRowCount;
  // Two rows are the least that give a spacing for the outer edges, and the new column must fit
  // the capacity already allocated, because nothing is allocated here.
  if (n < 2 || cols < 1 || cols >= table->GetColumnCapacity() || n > table->GetRowCapacity())
    return cols;
  // The date is the text after the first colon of the slot at index headerCount, so colons inside
  // its time of day do no harm.
  const int note = table->headerCount;
  const char* colon = note >= 0 && note < QZ_MultiVarObj::kHeaderSlots
                          ? std::strchr(table->header[std::size_t(note)].c_str(), ':')
                          : nullptr;
  QZ_DateTime ref;
  if (colon) ParseDateTime(colon + 1, ref, 1);
  // A year of 0 after parsing counts as no date. The table is then returned unchanged.
  if (!colon || ref.year == 0) {
    platform::Log(platform::LogLevel::Warning,
                  "The table names no reference date for the time histogram of %s",
                  header.shortName.c_str());
    return cols;
  }
  const double refDay =
      JulianDayOfDate(ref.year, ref.month, ref.day, ref.hour, ref.minute, ref.second, 0);
  const double* t = table->GetColumns()[0];
  // The n + 1 edges lie midway between neighbouring centres. Centres 1, 2, 4 give the edges 0.5,
  // 1.5, 3 and 5.
  std::vector<double> e(std::size_t(n) + 1);
  e[0] = t[0] - (t[1] - t[0]) / 2;
  for (int k = 1; k < n; ++k) e[std::size_t(k)] = (t[k - 1] + t[k]) / 2;
  // The last bin is as wide as its neighbour, as the first is: its upper edge
  // lies half a spacing above the last centre (half a spacing above the edge
  // below it would halve the bin and lose its later events).
  e[std::size_t(n)] = t[n - 1] + (t[n - 1] - t[n - 2]) / 2;
  // The binary search below is valid only on ascending edges; centres in another order fall back
  // to the linear scan.
  const bool sorted = std::is_sorted(e.begin(), e.end());
  double* out = table->GetColumns()[cols];
  std::fill(out, out + n, 0.0);
  const std::vector<QZ_Vector2D>* polygon = proj ? &proj->GetPolygon() : nullptr;
  for (const QZ_TimedPoint& pt : drawn) {
    // A polygon of fewer than three corners encloses nothing and doesn't limit the count.
    if (polygon && polygon->size() > 2) {
      double ll[2];
      proj->ToLoLaF(float(pt.x), float(pt.y), ll);
      if (QZ_InsidePolygon(*polygon, ll[0], ll[1]) < 0) continue;
    }
    // Moves the time from the layer's start to the table's reference date: t = 10.5 with refTime
    // 2450000 and refDay 2450005 gives 5.5.
    const double time = pt.t + refTime - refDay;
    int k = -1;
    if (sorted) {
      // Bins are half open. With edges 0.5, 1.5, 3, 5 a time of 1.5 finds edge 2 and falls in bin
      // 1. A time before the first edge gives -1, and one at or after the last edge gives n, which
      // is turned into -1.
      const auto it = std::upper_bound(e.begin(), e.end(), time);
      k = int(it - e.begin()) - 1;
      if (k >= n) k = -1;
    } else {
      for (int j = 0; j < n && k < 0; ++j)
        if (e[std::size_t(j)] <= time && time < e[std::size_t(j) + 1]) k = j;
    }
    if (k >= 0) out[k] += 1;
  }
  table->GetVariables()[cols].Set(n, 0, 100, "Freq.", " ", 2);
  table->columnCount = cols + 1;
  return cols + 1;
}

// Common end of both EventSummary methods: fits the stacked counts, then writes two notes. It
// returns the number of main events. With none it leaves the table alone, which also keeps the
// averages below from dividing by zero.
int QZ_GmapPs_::FinishSummary(const QZ_StatParams& sp, QZ_MultiVarObj* table,
                              const std::string& mainName, int mains, long nf, long na,
                              std::vector<float>& centre, std::vector<float>& fore,
                              std::vector<float>& after, float w, double t0, double t1) {
  if (mains == 0) return 0;
  QZ_Stati::OmoriFit(centre.data(), fore.data(), after.data(), sp.bins, mains, w, sp.background,
                     sp.c0, sp.p0, sp.fitMode, table);
  const std::string first =
      sp.givenTime
          ? platform::StrFormat("Main event: at %s", FormatJulianDay(sp.mainTime, 0).c_str())
          : platform::StrFormat("Main event:%s, Mc=[%.1f, %.1f], M.Events=%d. R[%.0f--%.0f], ",
                                mainName.c_str(), double(sp.mainLower), double(sp.mainUpper), mains,
                                double(sp.rMin), double(sp.rMax));
  // The fore- and aftershock numbers are averages per main event in whole numbers: 7 foreshocks
  // around 2 main events are noted as 3.
  AddNotes(table, first,
           platform::StrFormat("F/A events: N=%ld/%ld, M =[%.1f,%.1f], T[%.6f-%.6f], %s",
                               nf / mains, na / mains, header.lower[1], header.upper[1], t0, t1,
                               header.shortName.c_str()));
  return mains;
}

// Stacks the drawn points around every main event of mainLayer by time lag, with distances
// measured in the plane of the drawn x and y. Both drawn lists must ascend in time, since the
// loops stop at the first point after t1. A point near several main events counts once for each.
int QZ_GmapPs_::EventSummary(QZ_GeoProj*, const QZ_StatParams& sp, QZ_MultiVarObj* table,
                             QZ_GmapPs_* mainLayer) {
  if (!table || !mainLayer || !Sane(sp)) return 0;
  const int n = sp.bins;
  const float w = sp.span / float(n);
  std::vector<float> fore(std::size_t(n), 0.0f), after(std::size_t(n), 0.0f);
  std::vector<float> centre(std::size_t(n), 0.0f);
  // The offset moves only the centres handed to the fit; the binning by lag ignores it.
  for (int k = 0; k < n; ++k) centre[std::size_t(k)] = (float(k) + 0.5f) * w + sp.offset;
  const double t0 = header.lower[2], t1 = header.upper[2];
  long nf = 0, na = 0;
  int mains = 0;
  for (const QZ_TimedPoint& m : mainLayer->drawn) {
    // The two layers can have different start times, so both times are made absolute before they
    // are compared.
    const double T = m.t + mainLayer->GetStartTime();
    if (T < t0) continue;
    if (T > t1) break;
    if (m.m < sp.mainLower || m.m > sp.mainUpper) continue;
    ++mains;
    for (const QZ_TimedPoint& e : drawn) {
      const double t = e.t + refTime;
      if (t < t0) continue;
      if (t > t1) break;
      // Skips the main event itself when this layer holds it too, and anything else within about
      // 0.9 seconds of it.
      if (std::fabs(T - t) < 0.00001) continue;
      const double r = std::hypot(e.x - m.x, e.y - m.y);
      if (r < sp.rMin || r > sp.rMax) continue;
      // The bin is the lag in whole widths: span 10 in 5 bins gives w = 2, so a lag of 4.5 goes to
      // bin 2 and a lag of 10 is dropped. The test comes before the conversion to an index, so a
      // NaN fails it as well.
      const double k = std::floor(std::fabs(T - t) / w);
      if (!(k >= 0 && k < n)) continue;
      if (t < T)
        fore[std::size_t(k)] += 1, ++nf;
      else
        after[std::size_t(k)] += 1, ++na;
    }
  }
  return FinishSummary(sp, table, mainLayer->header.shortName, mains, nf, na, centre, fore, after,
                       w, t0, t1);
}

// The catalogue's variant works on the events themselves, with angular distances on the sphere,
// and applies this layer's depth and magnitude limits and the optional map region. Both catalogues
// must ascend in time for the early exits and the binary search.
int QZ_GmapPs_EQ::EventSummary(QZ_GeoProj* proj, const QZ_StatParams& sp, QZ_MultiVarObj* table,
                               QZ_GmapPs_* mainLayer) {
  auto* main = dynamic_cast<QZ_GmapPs_EQ*>(mainLayer);
  if (!table || !mainLayer || !(mainLayer->kind & 0x4000) || !main || !Sane(sp)) return 0;
  constexpr double kPi = 3.14159265358979323846, kRad = kPi / 180;
  // Distances in km become angles in radians through the Earth's equatorial radius: 100 km is
  // about 0.01568.
  const double dmin = sp.rMin / 6378.137, dmax = sp.rMax / 6378.137;
  const int n = sp.bins;
  const float w = sp.span / float(n);
  std::vector<float> fore(std::size_t(n), 0.0f), after(std::size_t(n), 0.0f);
  std::vector<float> centre(std::size_t(n), 0.0f);
  for (int k = 0; k < n; ++k) centre[std::size_t(k)] = (float(k) + 0.5f) * w + sp.offset;
  const double T = sp.span;
  int mains = 0;
  long nf = 0, na = 0;
  // This layer's events in time, for the walk around each main event.
  std::vector<double> times(quakes.size());
  for (std::size_t i = 0; i < quakes.size(); ++i)
    times[i] = EventJulianDay(quakes[i], timeZone) - refTime;
  // Longitudes run from 0 to 360 so that events on both sides of the date line stay close: 179 and
  // -179 become 179 and 181.
  auto lon360 = [](double lon) { return lon < 0 ? lon + 360 : lon; };
  for (const QZ_EqEvent& em : main->quakes) {
    const double Tm = EventJulianDay(em, timeZone);
    if (Tm < header.lower[2]) continue;
    if (Tm > header.upper[2]) break;
    if (em.magnitude < sp.mainLower || em.magnitude > sp.mainUpper) continue;
    ++mains;
    const double td = Tm - refTime;
    const double phm = em.latitude * kRad, lam = lon360(em.longitude) * kRad;
    // The first event not before td - T.
    std::size_t i =
        std::size_t(std::lower_bound(times.begin(), times.end(), td - T) - times.begin());
    for (; i < quakes.size(); ++i) {
      const double t = times[i];
      if (t > td + T) break;
      const QZ_EqEvent& e = quakes[i];
      if (e.depth < header.lower[0] || e.depth > header.upper[0]) continue;
      if (e.magnitude < header.lower[1] || e.magnitude > header.upper[1]) continue;
      if (proj && !proj->InRegionF(float(e.longitude), float(e.latitude))) continue;
      // Leaves out the main event itself and anything within 0.001 day (86.4 seconds) of it.
      if (std::fabs(td - t) < 0.001) continue;
      const double ph = e.latitude * kRad, la = lon360(e.longitude) * kRad;
      // Flat approximation: the longitude difference shrinks with the cosine of the mean latitude,
      // so at 60 degrees one degree of longitude counts as half a degree.
      double psi = std::hypot(std::cos((phm + ph) / 2) * (lam - la), phm - ph);
      while (psi > kPi) psi -= kPi;
      if (psi < dmin || psi > dmax) continue;
      const double k = std::floor(std::fabs(td - t) / w);
      if (!(k >= 0 && k < n)) continue;
      if (t < td)
        fore[std::size_t(k)] += 1, ++nf;
      else
        after[std::size_t(k)] += 1, ++na;
    }
  }
  return FinishSummary(sp, table, main->header.shortName, mains, nf, na, centre, fore, after, w,
                       header.lower[2], header.upper[2]);
}
