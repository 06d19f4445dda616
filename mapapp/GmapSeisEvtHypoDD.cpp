// The hypoDD station and phase files of the seismic-event layer and the
// preparing operations (renumbering, depth reset, pick shifts).
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>

#include "core/Tokens.h"
#include "core/Vector.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "maplayers/GeoProj.h"
#include "numerics/Rand.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"

namespace {

// The station column of the published double-difference programs.
constexpr std::size_t kHypoDDNameLimit = 7;

}  // namespace

// Callers walk the events in order and act on the result: kSelStop ends their loop, kSelSkip
// passes over one event, kSelPass takes it. State -2 is therefore tested before the general
// non-zero state, which would otherwise turn the stop into a skip. A polygon of two points or
// fewer counts as no polygon. The projection and the flag are accepted but have no effect here.
int QZ_GmapSeisEvt::SelectionTest(std::size_t i, const QZ_GeoProj*,
                                  const std::vector<QZ_Vector2D>* polygon, bool) const {
  const QZ_EqEvent& e = quakes[i];
  if (e.state == -2) return kSelStop;
  if (e.state != 0) return kSelSkip;
  if (polygon && polygon->size() > 2 && QZ_InsidePolygon(*polygon, e.longitude, e.latitude) < 0)
    return kSelSkip;
  return kSelPass;
}

// Returns the number of stations written. A 0 with error_ still empty means the file was written
// but no station qualified; a 0 with a message means it was not written.
int QZ_GmapSeisEvt::WriteHypoDDStationFile(const std::string& file, const QZ_GeoProj* p,
                                           const std::vector<QZ_Vector2D>* polygon) {
  error_.clear();
  if (!net_) {
    error_ = "no station layer is linked";
    return 0;
  }
  FilterEvents(p);
  // The stations the selected events picked, and their largest pick count.
  std::set<std::string> picked;
  int most = 0;
  // quakes and seis are parallel arrays, where index i is the same event in both; the double bound
  // guards against one being shorter.
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    const int t = SelectionTest(i, p, polygon, false);
    if (t == kSelStop) break;
    if (t != kSelPass) continue;
    most = std::max(most, int(seis[i].picks.size()));
    for (const QZ_PhasePick& k : seis[i].picks) picked.insert(UpperAscii(k.station));
  }
  // Without a projection the huge reach switches the distance test off. With one, reach is in
  // metres: maxDist 100 km and a map of 40 by 60 km give 100000 + 30000 = 130000 around the map
  // centre.
  double centre[2] = {0, 0}, reach = 1e300;
  if (p) {
    const float* r = p->GetRegionF();
    p->ToMapXYF(0.5f * (r[0] + r[1]), 0.5f * (r[2] + r[3]), centre);
    double ext[2];
    p->GetExtentKm(ext);
    reach = maxDist * 1000.0 + 0.5 * std::max(ext[0], ext[1]) * 1000.0;
  }
  std::vector<const CStationObj*> chosen;
  std::string tooLong;
  for (const auto& s : net_->stations) {
    if (p) {
      double xy[2];
      p->ToMapXYF(s->longitude, s->latitude, xy);
      if (std::hypot(xy[0] - centre[0], xy[1] - centre[1]) > reach) continue;
    }
    const std::string key = QZ_GmapSeisNet::StationKey(s->network, s->station);
    // Picks name stations by one string, so the match needs the StationKey of a network station to
    // equal the upper-cased pick name.
    if (key.empty() || !picked.count(key)) continue;
    if (key.size() > kHypoDDNameLimit) tooLong += (tooLong.empty() ? "" : ", ") + key;
    chosen.push_back(s.get());
  }
  // All overlong names are gathered first and reported together, before the output is opened, so a
  // refused export starts no file.
  if (!tooLong.empty()) {
    error_ = "Station names longer than 7 characters do not fit the station file: " + tooLong;
    return 0;
  }
  platform::AtomicFile out(file, "w");
  if (!out.IsOpen()) {
    error_ = "cannot create " + file;
    return 0;
  }
  platform::CNumericScope c;
  for (const CStationObj* s : chosen)
    out.Printf("%s %.4f %.4f %.4f\n", QZ_GmapSeisNet::StationKey(s->network, s->station).c_str(),
               double(s->latitude), double(s->longitude), double(s->elevation - surfaceElevation));
  if (!out.Commit()) {
    error_ = "cannot write " + file;
    return 0;
  }
  // Members change after a successful commit, so a failed export keeps the figures and path of the
  // previous one. A largest count of 25 picks is stored as 100; from 300 on the count is stored as
  // it is.
  largestPickCount = most < 300 ? most * 4 : most;
  stationsWritten = int(chosen.size());
  hypoddStationPath = file;
  return stationsWritten;
}

// Returns 1 once the file is committed, even when no event was chosen; eventsWritten and
// picksWritten carry the counts. The selection is finished and the names are checked before any
// output begins.
int QZ_GmapSeisEvt::WriteHypoDDPhaseFile(const std::string& file, const QZ_GeoProj* p,
                                         const std::vector<QZ_Vector2D>* polygon) {
  error_.clear();
  if (!net_) {
    error_ = "no station layer is linked";
    return 0;
  }
  FilterEvents(p);
  std::vector<std::size_t> chosen;
  // A set, so a station picked by many events is named once in the message.
  std::set<std::string> tooLong;
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    const int t = SelectionTest(i, p, polygon, false);
    if (t == kSelStop) break;
    if (t != kSelPass || seis[i].picks.empty()) continue;
    chosen.push_back(i);
    for (const QZ_PhasePick& k : seis[i].picks)
      if (std::strlen(k.station) > kHypoDDNameLimit) tooLong.insert(k.station);
  }
  if (!tooLong.empty()) {
    std::string names;
    for (const std::string& n : tooLong) names += (names.empty() ? "" : ", ") + n;
    error_ = "Station names longer than 7 characters do not fit the phase file: " + names;
    return 0;
  }
  platform::AtomicFile out(file, "w");
  if (!out.IsOpen()) {
    error_ = "cannot create " + file;
    return 0;
  }
  platform::CNumericScope c;
  const float preset = locationSettings[0];
  int picks = 0;
  for (std::size_t i : chosen) {
    const QZ_EqEvent& e = quakes[i];
    // A preset above -9 replaces the depth of every written event: 10 puts them all at 10 km,
    // while -9 or less lets each event's own depth through.
    const QZ_SeisEvtData& d = seis[i];
    // The fixed depth goes into the file only; the catalogue keeps its own.
    const float depth = preset > -9 ? preset : e.depth;
    // The header line ends with the event's id, so RenumberEventIds has to run before this export
    // if the file is to carry the new numbers.
    out.Printf("# %4d %02d %02d %02d %02d %05.2f %8.4f %9.4f %.2f %.2f %.2f %.2f %.2f %d\n", e.year,
               e.month, e.day, e.hour, e.minute, double(e.second), e.latitude, e.longitude,
               double(depth), double(e.magnitude), double(e.errorX), double(e.errorZ),
               double(d.rms), d.id);
    for (const QZ_PhasePick& k : d.picks) {
      out.Printf("%s %.2f %.2f %s\n", UpperAscii(k.station).c_str(), double(k.time),
                 double(k.weight), k.phase);
      ++picks;
    }
  }
  if (!out.Commit()) {
    error_ = "cannot write " + file;
    return 0;
  }
  picksWritten = picks;
  eventsWritten = int(chosen.size());
  hypoddPhasePath = file;
  return 1;
}

// Ids become 1, 2, 3 in array order. Location tasks prepared earlier hold the old ids, and
// ApplyLocation stops at the first one that no longer matches.
int QZ_GmapSeisEvt::RenumberEventIds() {
  for (std::size_t i = 0; i < seis.size(); ++i) seis[i].id = int(i + 1);
  return 1;
}

// Draws one normal value per event up front, then hands them out in sequence through used, so
// skipped events consume none. Returns the number of depths changed.
int QZ_GmapSeisEvt::ResetEventDepths(float mean, float variance, int mode) {
  const int n = int(quakes.size());
  if (n == 0) return 0;
  std::vector<double> v(std::size_t(n), 0.0);
  QZ_Rand_Norm gen(mean, variance);
  gen.Generate(v.data(), n);
  int used = 0;
  for (int i = 0; i < n; ++i) {
    QZ_EqEvent& e = quakes[std::size_t(i)];
    // Mode 1 touches just the events with a depth below 0.001; other modes reset them all. Draws
    // are floored at 0.001, so an event reset once is not picked up again by a second mode 1 call.
    if (mode == 1 && !(e.depth < 0.001f)) continue;
    e.depth = float(std::max(v[std::size_t(used)], 0.001));
    ++used;
  }
  return used;
}

// Matches upper-case P and S by the first letter, so Pn and Pg move with dtP; a pick with another
// first letter stays. The result is the number of events, not of shifted picks.
int QZ_GmapSeisEvt::ShiftPickTimes(float dtP, float dtS) {
  for (QZ_SeisEvtData& d : seis)
    for (QZ_PhasePick& k : d.picks) {
      if (k.phase[0] == 'P') k.time += dtP;
      if (k.phase[0] == 'S') k.time += dtS;
    }
  return int(seis.size());
}
