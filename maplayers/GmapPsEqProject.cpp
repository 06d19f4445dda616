// The earthquake catalogue layer's projection: the filtering walk that
// turns events into drawn points (in chunks on several threads for large
// catalogues), the labelled events, and the prints that tell a redraw
// whether the drawn points it holds are still the walk's.
#include "maplayers/GmapPsEq.h"
#include "maplayers/SizeClasses.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>

#include <omp.h>

#include "core/DateTime.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsText.h"
#include "platform/CLocale.h"

namespace {}  // namespace

namespace {

std::uint64_t GmapPsEqMix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

template <class T>
std::uint64_t GmapPsEqBits(T v) {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8);
  if constexpr (sizeof(T) == 4) {
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
  } else {
    std::uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
  }
}

struct GmapPsEqPrint {
  std::uint64_t h = 0x84222325cbf29ce4ull;
  void Add(std::uint64_t v) { h = GmapPsEqMix(h ^ v) + 0x9e3779b97f4a7c15ull; }
  void Add(double v) { Add(GmapPsEqBits(v)); }
};

}  // namespace

namespace {

// An event's Julian day as EventJulianDay gives it, the date's part and the
// hour's and minute's part of the time of day kept from the event before
// (catalogues are in time order: most events share the day and the minute
// of the one before). The time of day is DayFractionOfTime's sum, term for
// term in its order, so the day is the same to the last bit.
struct EventDays {
  int year = -1000000, month = 0, day = 0, hour = -1, minute = -1;
  float zone = 0;
  bool zoneKnown = false;
  double date = 0, hourMinute = 0, zonePart = 0;
  double operator()(const QZ_EqEvent& e, float z) {
    if (e.year != year || e.month != month || e.day != day) {
      year = e.year, month = e.month, day = e.day;
      date = JulianDayOfCalendarDate(year, month, day);
    }
    if (e.hour != hour || e.minute != minute) {
      hour = e.hour, minute = e.minute;
      hourMinute = hour / 24.0 + minute / 1440.0;
    }
    if (!zoneKnown || !(z == zone)) zone = z, zonePart = zone / 24.0, zoneKnown = true;
    return date + (hourMinute + e.second / 86400.0 - zonePart);
  }
};

}  // namespace

int QZ_GmapPs_EQ::Project(QZ_GeoProj* p) {
  // (Whoever asks for a walk may have another projection: the next drawing
  // walks again.)
  projected_.valid = false;
  return ProjectWalk(p);
}

int QZ_GmapPs_EQ::ProjectWalk(QZ_GeoProj* p) {
  // The chunked walk below overwrites every point it keeps: its list keeps
  // the former points' room (no serial pass that makes a million points
  // before they are written).
  const int threads = DrawingThreads();
  const bool chunked = p && quakes.size() >= 50000 && threads >= 2;
  if (!chunked) ClearDrawnPoints();
  labelEvents.clear();
  DeleteAllObjects();
  windowStart = header.lower[2] - refTime;
  windowEnd = header.upper[2] - refTime;
  if (!p) return 0;
  const float f = p->compactSymbols ? 2.0f : std::fabs(float(header.rows[6].value)) * 10;
  const int threshold = int(header.rows[8].value) == 5 ? 50 : 100;
  const QZ_GmapHeader& h = header;
  const float pmin = float(h.lower[3] - 0.0001), pmax = float(h.upper[3] + 0.0001);
  float elo[3], ehi[3];
  for (int k = 0; k < 3; ++k) {
    elo[k] = float(h.lower[4 + k]);
    ehi[k] = h.upper[4 + k] <= -0.1 ? 1e10f : float(h.upper[4 + k] + 0.0001);
  }
  int c1 = int(h.lower[7]), c2 = int(h.upper[7]);
  if (c2 < c1) c1 = -9, c2 = 10000;
  int hist[20] = {};
  drawn.reserve(quakes.size());  // one allocation, not a regrowth per pass
  // Where an event stands: 0 left out, 1 drawn, 2 after the window (the
  // walk ends at the first such event; later ones keep their state).
  auto judge = [&](const QZ_EqEvent& e, double& t, EventDays& days) -> int {
    t = days(e, timeZone) - refTime;
    if (t > windowEnd) return 2;
    if (t < windowStart) return 0;
    if (e.depth < h.lower[0] || e.depth > h.upper[0]) return 0;
    if (e.magnitude < h.lower[1] || e.magnitude > h.upper[1]) return 0;
    const float err[3] = {e.errorX, e.errorY, e.errorZ};
    for (int k = 0; k < 3; ++k)
      if (!(err[k] >= elo[k] && err[k] <= ehi[k])) return 0;
    if (e.probability < pmin || e.probability > pmax) return 0;
    if (c1 <= -10 ? !(e.cluster >= 1 && (e.cluster & c2) != 0) : (e.cluster < c1 || e.cluster > c2))
      return 0;
    return p->InRegionF(float(e.longitude), float(e.latitude)) ? 1 : 0;
  };
  auto pointOf = [&](QZ_EqEvent& e, double t, QZ_TimedPoint& d) {
    double xy[2];
    p->ToMapXYF(float(e.longitude), float(e.latitude), xy);
    d = QZ_TimedPoint();
    d.x = xy[0], d.y = xy[1];
    d.z = -1000.0 * e.depth;
    d.t = float(t);
    d.m = e.magnitude;
    d.tidalPhase = e.tidalPhase;
    d.probability = e.probability;
    d.errorX = e.errorX, d.errorY = e.errorY, d.errorZ = e.errorZ;
    d.cluster = e.cluster;
    d.size = std::int16_t(
        std::clamp(QZ_SizeOfValueInClasses(header, e.magnitude) * f, -32768.0f, 32767.0f));
    d.source = &e;
  };
  // Magnitudes beyond the histogram (or not numbers) land in its ends.
  auto count = [](int* into, float m) {
    const double q = std::floor(2.0 * m);
    const int k = q >= 19 ? 19 : q >= 0 ? int(q) : -1;
    for (int j = 0; j <= k; ++j) ++into[j];
  };
  const std::int64_t n = std::int64_t(quakes.size());
  // The labelled events: the walk's events from the magnitude ml up (ml
  // from the histogram of the walk's events), in catalogue order.
  auto labelLevel = [&] {
    int j = 0;
    while (j < 20 && hist[j] >= threshold) ++j;
    return 0.5 * j;
  };
  std::vector<std::size_t> order;
  if (!chunked) {
    EventDays days;
    for (std::int64_t i = 0; i < n; ++i) {
      QZ_EqEvent& e = quakes[std::size_t(i)];
      double t = 0;
      const int verdict = judge(e, t, days);
      if (verdict == 2) {
        e.state = -2;
        break;
      }
      e.state = verdict == 1 ? 0 : -1;
      if (verdict != 1) continue;
      drawn.emplace_back();
      pointOf(e, t, drawn.back());
      count(hist, e.magnitude);
    }
    const double ml = labelLevel();
    for (std::int64_t i = 0; i < n; ++i) {
      const QZ_EqEvent& e = quakes[std::size_t(i)];
      if (e.state == -2) break;
      if (e.state == -1 || e.magnitude < ml) continue;
      order.push_back(std::size_t(i));
    }
  } else {
    // The same walk in chunks: first each chunk's verdicts (and histogram)
    // up to its first event after the window, then the events before the
    // first such event of all are marked, placed at their offsets and
    // picked for labels, in catalogue order.
    const int chunks = 8 * threads;
    auto chunkStart = [&](int c) { return n * c / chunks; };
    // The verdict and the time of every event the first pass judged, kept
    // for the second (the point keeps the time as a float); the layer keeps
    // their room from one walk to the next (no fresh pages every redraw).
    // Every entry the second pass reads is written by the first.
    walkVerdicts_.resize(quakes.size());
    walkTimes_.resize(quakes.size());
    std::uint8_t* const verdicts = walkVerdicts_.data();
    float* const times = walkTimes_.data();
    std::vector<std::int64_t> ends(static_cast<std::size_t>(chunks));
    std::vector<std::int64_t> kept(static_cast<std::size_t>(chunks) + 1, 0);
    std::vector<std::array<int, 20>> chunkHist(static_cast<std::size_t>(chunks));
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (int c = 0; c < chunks; ++c) {
      std::int64_t i = chunkStart(c), m = 0;
      EventDays days;
      std::array<int, 20>& mine = chunkHist[std::size_t(c)];
      mine.fill(0);
      for (; i < chunkStart(c + 1); ++i) {
        double t = 0;
        const QZ_EqEvent& e = quakes[std::size_t(i)];
        const int verdict = judge(e, t, days);
        verdicts[std::size_t(i)] = std::uint8_t(verdict);
        times[std::size_t(i)] = float(t);
        if (verdict == 2) break;
        m += verdict;
        if (verdict == 1) count(mine.data(), e.magnitude);
      }
      ends[std::size_t(c)] = i;
      kept[std::size_t(c) + 1] = m;
    }
    int last = chunks - 1;  // the chunk holding the end of the walk
    for (int c = 0; c < chunks; ++c)
      if (ends[std::size_t(c)] < chunkStart(c + 1)) {
        last = c;
        break;
      }
    for (int c = 0; c < chunks; ++c) kept[std::size_t(c) + 1] += kept[std::size_t(c)];
    for (int c = 0; c <= last; ++c)
      for (int j = 0; j < 20; ++j) hist[j] += chunkHist[std::size_t(c)][std::size_t(j)];
    const double ml = labelLevel();
    // Shrinking or keeping the size makes no points; every kept one is
    // written below.
    drawn.resize(std::size_t(kept[std::size_t(last) + 1]));
    std::vector<std::vector<std::size_t>> labelled(static_cast<std::size_t>(last) + 1);
    QZ_EqEvent* const events = quakes.data();
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (int c = 0; c <= last; ++c) {
      std::int64_t at = kept[std::size_t(c)];
      for (std::int64_t i = chunkStart(c); i < ends[std::size_t(c)]; ++i) {
        QZ_EqEvent& e = events[i];
        // (A state is written only when it changes: the events' memory is
        // not made dirty, so not written back, when a walk keeps them.)
        if (verdicts[std::size_t(i)] != 1) {
          if (e.state != -1) e.state = -1;
        } else {
          if (e.state != 0) e.state = 0;
          pointOf(e, times[std::size_t(i)], drawn[std::size_t(at++)]);
          if (!(e.magnitude < ml)) labelled[std::size_t(c)].push_back(std::size_t(i));
        }
      }
    }
    const std::int64_t walked = ends[std::size_t(last)];
    if (walked < n) events[walked].state = -2;
    for (const std::vector<std::size_t>& l : labelled)
      order.insert(order.end(), l.begin(), l.end());
  }
  for (const std::size_t i : order) {
    const QZ_EqEvent& e = quakes[i];
    std::string text;
    {
      platform::CNumericScope c;
      if (e.tidalPhase < -359)
        GmapPsAppend(
            text,
            "%04d/%02d/%02d %02d:%02d:%05.2f %08.4f %09.4f H=%.2fkm M=%3.1f SE(%.2f %.2f %.2f)",
            e.year, e.month, e.day, e.hour, e.minute, double(e.second), e.latitude, e.longitude,
            double(e.depth), double(e.magnitude), double(e.errorX), double(e.errorY),
            double(e.errorZ));
      else
        GmapPsAppend(
            text,
            "%04d/%02d/%02d %02d:%02d:%05.2f %08.4f %09.4f H=%.2fkm M=%3.1f Tphs%4d SE(%.2f %.2f "
            "%.2f)",
            e.year, e.month, e.day, e.hour, e.minute, double(e.second), e.latitude, e.longitude,
            double(e.depth), double(e.magnitude), int(e.tidalPhase), double(e.errorX),
            double(e.errorY), double(e.errorZ));
    }
    auto* o = new QZ_GeoObj(text);
    o->position = QZ_XYZ(e.longitude, e.latitude, -e.depth);
    AddObject(o);
    labelEvents.push_back(i);
  }
  return int(drawn.size());
}

std::uint64_t QZ_GmapPs_EQ::SettingsPrint(const QZ_GeoProj* p) const {
  GmapPsEqPrint print;
  print.Add(std::uint64_t(reinterpret_cast<std::uintptr_t>(quakes.data())));
  print.Add(std::uint64_t(quakes.size()));
  const QZ_GmapHeader& h = header;
  for (int k = 0; k < QZ_GmapHeader::kMaxVars; ++k) print.Add(h.lower[k]), print.Add(h.upper[k]);
  for (const QZ_OptionRow& r : h.rows) print.Add(r.value), print.Add(r.value2);
  print.Add(std::uint64_t(std::uint32_t(h.sizeCount)));
  for (int k = 0; k < QZ_GmapHeader::kMaxClasses; ++k) {
    print.Add(double(h.sizeLower[k]));
    print.Add(double(h.sizeUpper[k]));
    print.Add(double(h.sizeSize[k]));
  }
  print.Add(refTime);
  print.Add(double(timeZone));
  print.Add(std::uint64_t(std::uint32_t(p->Kind())));
  print.Add(std::uint64_t(std::uint32_t(p->compactSymbols)));
  for (double v : {p->CentreLon(), p->CentreLat(), p->OriginX(), p->OriginY(), p->CornerX(),
                   p->CornerY(), p->GetCentre().lon, p->GetCentre().lat})
    print.Add(v);
  for (int k = 0; k < 12; ++k) print.Add(double(p->GetRegionF()[k]));
  print.Add(std::uint64_t(std::hash<std::string>()(p->Datum())));
  print.Add(std::uint64_t(std::hash<std::string>()(p->Name())));
  return print.h;
}

int QZ_GmapPs_EQ::ProjectForDrawing(QZ_GeoProj* p) {
  // Only this class's own projection is known to depend on nothing else.
  drawnKept_ = false;
  if (!p || typeid(*this) != typeid(QZ_GmapPs_EQ) || quakes.size() < 50000) {
    projected_.valid = false;
    return Project(p);
  }
  // Kept while no event was written to since the last walk (the events'
  // mark, see QZ_EqEvents) and the settings and the projection are the
  // walk's: the events are not read for it.
  const bool changed = quakes.TakeChanged();
  const std::uint64_t settings = SettingsPrint(p);
  if (!changed && projected_.valid && projected_.settings == settings &&
      projected_.points == drawn.data() && projected_.count == drawn.size() &&
      projected_.labels == objects.size() && projected_.labels == labelEvents.size()) {
    windowStart = header.lower[2] - refTime;
    windowEnd = header.upper[2] - refTime;
    drawnKept_ = true;
    return projected_.result;
  }
  const int result = ProjectWalk(p);
  // The states the walk set are the ones it keeps.
  quakes.TakeChanged();
  projected_.settings = SettingsPrint(p);  // as the walk left them
  projected_.points = drawn.data();
  projected_.count = drawn.size();
  projected_.labels = objects.size();
  projected_.result = result;
  projected_.valid = projected_.labels == labelEvents.size();
  return result;
}

int QZ_GmapPs_EQ::GetFilteredValues(float* values, int capacity, int which, QZ_GeoProj* p) {
  if (!values || !p) return 0;
  int n = 0;
  for (const QZ_EqEvent& e : quakes) {
    if (n >= capacity) break;
    if (e.depth < header.lower[0] || e.depth > header.upper[0]) continue;
    if (e.magnitude < header.lower[1] || e.magnitude > header.upper[1]) continue;
    if (!p->InRegionF(float(e.longitude), float(e.latitude))) continue;
    values[n++] = which == 0 ? e.depth : which == 1 ? e.magnitude : 0.0f;
  }
  return n;
}
