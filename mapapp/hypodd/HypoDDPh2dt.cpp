// The pairing stage: catalogue differential times of neighbouring events
// from a station list and a phase file (the ph2dt method).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <set>

#include "core/DateTime.h"
#include "core/GreatCircle.h"
#include "core/MathUtil.h"
#include "core/TextReader.h"
#include "mapapp/hypodd/HypoDD.h"
#include "mapapp/hypodd/HypoDDFiles.h"
#include "platform/CLocale.h"
#include "platform/JobControl.h"

namespace {

// Codes outside 0 to 6 give the same blank label as code 0, so the %s in the event lines always
// gets a string.
const char* Ph2dtFixLabel(int code) {
  static const char* const labels[] = {" ",           "fix:z", "fix:z,t", "fix:x,y,z",
                                       "fix:x,y,z,t", "fix:t", "fix:x,y"};
  return code >= 0 && code <= 6 ? labels[code] : " ";
}

// A negative weight marks a preferred pick: it passes the weight limit whatever its size and goes
// to the front of a pair's block.
struct Ph2dtPick {
  std::string station;
  int name = 0;  // the station name as a number (equal names, equal numbers)
  float time = 0, weight = 0;
  char phase = 'P';
};
// One event of the phase file. The date is kept as the integer yyyymmdd and the time as hhmmss
// followed by hundredths.
struct Ph2dtEvent {
  int id = 0, date = 0, time = 0;
  float lat = 0, lon = 0, depth = 0, mag = 0, herr = 0, zerr = 0, rms = 0;
  int fix = 0;
  std::vector<Ph2dtPick> picks;
};
// One observation shared by two events: both travel times, the mean weight, and the station
// distance that orders it within the pair. The distance is set to 0 for preferred picks.
struct Ph2dtObs {
  float t1 = 0, t2 = 0, weight = 0, dist = 0;
  char phase = 'P';
};

}  // namespace

// Returns the number of P and S observations written to dt.ct. A result of 0 stands for a failure,
// a user stop or a run that selected nothing; the stopped flag, cleared here for each run, tells
// the user stop apart.
int QZ_HypoDD::RunPh2dt(const std::string& path) {
  stopped = false;
  try {
    return PairEventsOfControlFile(path);
  } catch (const std::bad_alloc&) {
    // The outputs are left unwritten (their files are abandoned).
    Log(">>Error: not enough memory for the events and picks of the phase file; pair a smaller "
        "catalogue or region\n");
    CloseLog();
    return 0;
  }
}

int QZ_HypoDD::PairEventsOfControlFile(const std::string& path) {
  // The sscanf calls and formatted output below take their decimal point from the locale, so this
  // object must live as long as the whole function does.
  platform::CNumericScope cLocale;
  const std::string folder = HypoDDFolderOf(path);
  CloseLog();
  log_ = std::make_unique<platform::AtomicFile>();
  // A log that cannot be opened is dropped, and the pairing goes on without it.
  if (!log_->Open(HypoDDJoin(folder, "ph2dt.log"), "w")) log_.reset();
  Log("Start: %s\n", NowText(false).c_str());
  // Every early exit below goes through this, so the log is closed whichever check ends the run.
  auto fail = [&](int r) {
    CloseLog();
    return r;
  };

  // Control file.
  QZ_TextReader reader;
  if (!reader.Open(path)) return fail(0);
  char line[256];
  std::string staFile, phaFile;
  float minwght = 0, maxdist = 0, maxsep = 0;
  int maxngh = 0, minlnk = 0, minobs = 0, maxobs = 0;
  // Without a capacity line the tables grow with the data.
  int capSta = 1 << 30, capEvt = 1 << 30, capObs = 1 << 30, numbering = 0;
  {
    char word[256];
    if (!reader.ReadDataLine(line, 256) || std::sscanf(line, "%255s", word) != 1) {
      Log(">>Error: the control file %s names no station file\n", path.c_str());
      return fail(0);
    }
    staFile = word;
    if (!reader.ReadDataLine(line, 256) || std::sscanf(line, "%255s", word) != 1) {
      Log(">>Error: the control file %s names no phase file\n", path.c_str());
      return fail(0);
    }
    phaFile = word;
    // The order is minimum weight, maximum station distance, maximum separation, neighbours per
    // event, links for a strong pair, then the least and most observations per pair. All seven are
    // required.
    if (!reader.ReadDataLine(line, 256) ||
        std::sscanf(line, "%f %f %f %d %d %d %d", &minwght, &maxdist, &maxsep, &maxngh, &minlnk,
                    &minobs, &maxobs) != 7) {
      Log(">>Error: the control file %s lacks the seven pairing settings\n", path.c_str());
      return fail(0);
    }
    // Both remaining lines are optional, but they are read in order: the numbering line is looked
    // for only after a capacity line.
    if (reader.ReadDataLine(line, 256)) {
      capSta = GetKeyInt(line, "ta=", 100);
      capEvt = GetKeyInt(line, "vt=", 5000);
      capObs = GetKeyInt(line, "bs=", 100);
      if (reader.ReadDataLine(line, 256)) numbering = GetKeyInt(line, "id=", 0);
    }
  }
  reader.Close();
  // The pick and observation tests below compare size + 1 with capObs, so a capacity of 1 would
  // refuse even the first entry. A capacity of 100 admits 99.
  if (capSta < 1 || capEvt < 1 || capObs < 2 || maxobs < 0 || minobs < 0) {
    Log(">>Error: capacities sta=%d, evt=%d, obs=%d or settings out of range\n", capSta, capEvt,
        capObs);
    return fail(0);
  }

  // Stations.
  std::vector<Station> stations;
  std::map<std::string, int> stationIndex;
  if (!reader.Open(HypoDDJoin(folder, staFile))) return fail(0);
  while (reader.ReadDataLine(line, 256)) {
    char name[256];
    float la = 0, lo = 0, el = 0;
    // Name, latitude and longitude are enough; a missing elevation stays 0. Lines with less are
    // skipped without a message.
    if (std::sscanf(line, "%255s %f %f %f", name, &la, &lo, &el) < 3) continue;
    if (int(stations.size()) >= capSta) {
      Log(">>Error: Increase numSta (more than %d stations)\n", capSta);
      return fail(0);
    }
    // Picks find their station by name alone, so a second entry of the same name would make the
    // look-up ambiguous.
    if (stationIndex.count(name)) {
      Log(">>Error: Station \"%s\" is listed twice in station file!\n", name);
      return fail(0);
    }
    stationIndex[name] = int(stations.size());
    stations.push_back({name, la, lo, el});
  }
  reader.Close();
  Log("> stations = %d\n", int(stations.size()));

  // Phases.
  if (!reader.Open(HypoDDJoin(folder, phaFile))) {
    Log(">>Error: Open \"%s\"!\n", phaFile.c_str());
    return fail(0);
  }
  platform::AtomicFile fDat, fSel, fCt, fSta;
  if (!fDat.Open(HypoDDJoin(folder, "event.dat"), "w") ||
      !fSel.Open(HypoDDJoin(folder, "event.sel"), "w") ||
      !fCt.Open(HypoDDJoin(folder, "dt.ct"), "w") ||
      !fSta.Open(HypoDDJoin(folder, "station.sel"), "w")) {
    Log(">>Error: cannot create the output files in %s\n", folder.c_str());
    return fail(0);
  }
  std::vector<Ph2dtEvent> events;
  int total = 0, phases = 0, largestId = 0;
  std::set<int> seenIds;
  bool inEvent = false;
  Ph2dtEvent cur;
  // Closes the event being read. The file marks no end of an event, so this runs at the next '#'
  // line and once more after the last line. event.dat receives every event, while event.sel and
  // the pairing receive those with at least minobs picks. It returns false only when the event
  // table is full.
  auto finishEvent = [&]() -> bool {
    if (!inEvent) return true;
    inEvent = false;
    fDat.Printf("%8d %08d %.4f %.4f %.4f %.4f %.4f %.4f %.4f %d %d %s\n", cur.date, cur.time,
                cur.lat, cur.lon, cur.depth, cur.mag, cur.herr, cur.zerr, cur.rms, cur.id, cur.fix,
                Ph2dtFixLabel(cur.fix));
    if (int(cur.picks.size()) < minobs) return true;
    if (int(events.size()) >= capEvt) {
      Log(">>Error: Increase numEvt\n");
      return false;
    }
    // With numbering on, the ID becomes the index among the selected events, starting at 0.
    // event.dat has already been written with the ID from the file.
    if (numbering) cur.id = int(events.size());
    fSel.Printf("%8d %08d %f %f %f %f %f %f %f %d %d %s\n", cur.date, cur.time, cur.lat, cur.lon,
                cur.depth, cur.mag, cur.herr, cur.zerr, cur.rms, cur.id, cur.fix,
                Ph2dtFixLabel(cur.fix));
    phases += int(cur.picks.size());
    // The move empties cur for good; with inEvent off, no pick is added until the next '#' line
    // assigns a fresh event.
    events.push_back(std::move(cur));
    return true;
  };
  std::map<std::string, int> nameIds;
  std::string raw;
  QZ_File* file = reader.GetFile();
  int lineNo = 0;
  while (file->ReadString(raw)) {
    ++lineNo;
    // Files with CR LF line ends leave a carriage return at the end of the string.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (!raw.empty() && raw[0] == '#') {
      if (!finishEvent()) return fail(0);
      cur = Ph2dtEvent();
      int yr = 0, mo = 0, dy = 0, hr = 0, mn = 0, id = 0, fix = 0;
      float sc = 0;
      // Reading starts behind the '#' and the character after it; the size test keeps that offset
      // inside the string. A line without values gives 0 or EOF (-1), and both are reported below
      // as 0 values.
      const int n =
          raw.size() > 2
              ? std::sscanf(raw.c_str() + 2, "%d %d %d %d %d %f %f %f %f %f %f %f %f %d %d", &yr,
                            &mo, &dy, &hr, &mn, &sc, &cur.lat, &cur.lon, &cur.depth, &cur.mag,
                            &cur.herr, &cur.zerr, &cur.rms, &id, &fix)
              : 0;
      ++total;
      if (n < 14) {
        Log(">>Error: event line %d holds %d of its 14 values\n", lineNo, std::max(n, 0));
        return fail(0);
      }
      // The fix code is an optional 15th value. Without it, or with one outside the label table,
      // the event counts as not fixed.
      if (n < 15 || fix < 0 || fix > 6) fix = 0;
      cur.fix = fix;
      // The date and time keys are integers (a float would lose the
      // hundredths): fields outside their ranges would wrap them.
      if (yr < 0 || yr > 9999 || mo < 0 || mo > 12 || dy < 0 || dy > 31 || hr < 0 || hr > 23 ||
          mn < 0 || mn > 59 || !(sc >= 0 && sc < 61)) {
        Log(">>Error: event line %d: the date or time %d %d %d %d %d %.2f lies outside year "
            "0-9999, month 0-12, day 0-31, hour 0-23, minute 0-59, second 0-61\n",
            lineNo, yr, mo, dy, hr, mn, double(sc));
        return fail(0);
      }
      // For 29 February 2004, 23:05:07.25, the keys are 20040229 and 23050725. Seconds are rounded
      // to hundredths without a carry, so 59.999 s is stored as 6000 in the last four digits.
      cur.date = yr * 10000 + mo * 100 + dy;
      cur.time = hr * 1000000 + mn * 10000 + int(std::lround(sc * 100.0));
      if (!numbering) {
        // Only an ID met before is renumbered (to one above the largest so
        // far): unique IDs stay, so results find their events again.
        if (id <= 0 || !seenIds.insert(id).second) {
          Log(">>Event %d is renumbered to %d\n", id, largestId + 1);
          id = largestId + 1;
          seenIds.insert(id);
        }
        largestId = std::max(largestId, id);
      }
      cur.id = id;
      inEvent = true;
      continue;
    }
    if (!inEvent) continue;
    char name[256], ph = 0;
    Ph2dtPick k;
    // All four fields are needed, or the line is skipped. The blank before %c skips spaces, and
    // only one character is read, so "Pn" counts as P.
    if (std::sscanf(raw.c_str(), "%255s %f %f %c", name, &k.time, &k.weight, &ph) != 4) continue;
    k.station = name;
    // A known name keeps its number and a new one gets the current map size. The numbers therefore
    // run from 0 without gaps and can index the per-name vectors below.
    k.name = nameIds.emplace(k.station, int(nameIds.size())).first->second;
    k.phase = ph;
    if (k.weight < 0 || k.weight >= minwght) {
      if (int(cur.picks.size()) + 1 >= capObs) {
        Log(">>Error: Increase numObs\n");
        return fail(0);
      }
      cur.picks.push_back(k);
    }
  }
  if (!finishEvent()) return fail(0);
  reader.Close();
  const int nev = int(events.size());
  Log("> events total = %d\n", total);
  Log("> events selected = %d\n", nev);
  Log("> phases = %d\n", phases);
  Log("forming dtimes...\n");
  Log("Reporting missing stations (STA) and \n");
  Log("   outliers (STA,ID1,ID2,OFFSET (km),T1,T2,T1-T2):\n");

  // Pairs. Each event walks its neighbours in order of separation; the
  // neighbours come from a grid over the epicentres (rows of latitude, each
  // ordered by longitude), searched in growing radii, and the marks of linked
  // pairs are kept per event (sparse), so that memory grows with the pairs,
  // not with the square of the events.
  std::vector<char> used(stations.size(), 0);
  int npair = 0, nsPair = 0, nout = 0, nmiss = 0, nfar = 0, nWeak = 0, nWritten = 0;
  int nPsel = 0, nSsel = 0, nStrong = 0;
  double sumSep = 0, sumStrong = 0, maxStrong = 0;
  const float kKm = 111.19492f;
  // Marks that event j set for a later event i: incoming[i] holds (j, mark).
  std::vector<std::vector<std::pair<int, char>>> incoming(static_cast<std::size_t>(nev));
  // The grid: cell height in km, events sorted by (row, longitude).
  const double cellKm = std::max(0.05, double(maxsep) / 8.0);
  std::vector<int> gridOrder(static_cast<std::size_t>(nev));
  std::vector<double> gridLon(static_cast<std::size_t>(nev));
  std::vector<std::pair<long long, std::size_t>> rowStart;  // row, first index in gridOrder
  // floor rather than a plain cast, because a cast rounds towards zero and would merge the rows on
  // either side of the equator.
  auto rowOf = [&](double lat) { return (long long)std::floor(lat * kKm / cellKm); };
  {
    for (int i = 0; i < nev; ++i) gridOrder[std::size_t(i)] = i;
    // Equal positions are ordered by index, so the grid order is the same on every run.
    std::sort(gridOrder.begin(), gridOrder.end(), [&](int x, int y) {
      const long long rx = rowOf(events[x].lat), ry = rowOf(events[y].lat);
      return rx != ry ? rx < ry
                      : events[x].lon < events[y].lon || (events[x].lon == events[y].lon && x < y);
    });
    // gridLon repeats the longitudes in grid order for the binary search. rowStart lists only
    // occupied rows, in ascending order, so empty rows cost nothing.
    for (std::size_t k = 0; k < gridOrder.size(); ++k) {
      const int e = gridOrder[k];
      gridLon[k] = events[e].lon;
      const long long r = rowOf(events[e].lat);
      if (rowStart.empty() || rowStart.back().first != r) rowStart.emplace_back(r, k);
    }
  }
  // Calls f(j) for every event j != i whose epicentre lies within radius km
  // of i's, as the separation below measures it (a superset is fine).
  auto forEachNear = [&](int i, double radius, auto&& f) {
    const Ph2dtEvent& a = events[std::size_t(i)];
    const double coslat = std::cos(a.lat * 3.14159265f / 180.0f);
    // The small margin covers the float rounding in separation. Depth is not looked at here: it
    // can only make the separation larger, so callers filter the result by separation themselves.
    const double r = radius * 1.0001 + 1e-6;
    const long long r0 = (long long)std::floor((a.lat * kKm - r) / cellKm);
    const long long r1 = (long long)std::floor((a.lat * kKm + r) / cellKm);
    // At latitude 60 a radius of 10 km spans about 0.18 degrees of longitude. Next to a pole the
    // cosine vanishes, and the huge value takes in the whole row.
    const double dlon = coslat > 1e-9 ? r / (kKm * coslat) : 1e30;
    auto row =
        std::lower_bound(rowStart.begin(), rowStart.end(), std::make_pair(r0, std::size_t(0)));
    for (; row != rowStart.end() && row->first <= r1; ++row) {
      const std::size_t from = row->second;
      // A row ends where the next occupied row begins, or at the end of the grid for the last one.
      const std::size_t to = row + 1 != rowStart.end() ? (row + 1)->second : gridOrder.size();
      auto lo = std::lower_bound(gridLon.begin() + from, gridLon.begin() + to, a.lon - dlon);
      for (std::size_t k = std::size_t(lo - gridLon.begin()); k < to && gridLon[k] <= a.lon + dlon;
           ++k)
        if (gridOrder[k] != i) f(gridOrder[k]);
    }
  };
  // The separation of i and j in km, as the pairing has always measured it.
  auto separation = [&](int i, int j) {
    const Ph2dtEvent& a = events[std::size_t(i)];
    const Ph2dtEvent& b = events[std::size_t(j)];
    const float coslat = std::cos(a.lat * 3.14159265f / 180.0f);
    const float dla = (a.lat - b.lat) * kKm;
    const float dlo = (a.lon - b.lon) * coslat * kKm;
    const float dzz = a.depth - b.depth;
    return std::sqrt(dla * dla + dlo * dlo + dzz * dzz);
  };
  // Picks of every event by station and phase: the first of each, for the
  // look-up of a common pick.
  std::vector<std::vector<std::pair<long long, int>>> pickKeys(static_cast<std::size_t>(nev));
  for (int i = 0; i < nev; ++i) {
    auto& keys = pickKeys[std::size_t(i)];
    const auto& picks = events[std::size_t(i)].picks;
    keys.reserve(picks.size());
    // Station number and phase share one integer: station 3 with 'P' (80) gives 3 * 256 + 80 =
    // 848. The phase stays below 256, so different pairs cannot collide.
    for (int k = 0; k < int(picks.size()); ++k)
      keys.emplace_back(
          (long long)picks[std::size_t(k)].name * 256 + (unsigned char)picks[std::size_t(k)].phase,
          k);
    // The stable sort keeps picks of equal key in file order, so a lower_bound search lands on the
    // first of them.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
  }
  struct Candidate {
    float sep;
    int j;
    // Ties in separation are settled by index, which makes the order of the walk repeatable.
    bool operator<(const Candidate& o) const { return sep < o.sep || (sep == o.sep && j < o.j); }
  };
  // The station of every pick name (-1: not in the station file).
  std::vector<int> stationOfName(nameIds.size(), -1);
  // The pointers refer to keys inside nameIds. Map nodes do not move, and nothing is added to the
  // map after this point.
  std::vector<const std::string*> nameOf(nameIds.size(), nullptr);
  for (const auto& [text, id] : nameIds) {
    auto st = stationIndex.find(text);
    stationOfName[std::size_t(id)] = st == stationIndex.end() ? -1 : st->second;
    nameOf[std::size_t(id)] = &text;
  }
  // What one pair gives, worked out apart from the walk: its counts, the
  // text of its dt.ct block, the stations it uses and those missing.
  struct PairResult {
    int j = -1, n = 0, npair = 0, nsPair = 0, nout = 0, nmiss = 0, nfar = 0, nP = 0, nS = 0;
    bool written = false, tooMany = false;
    std::string text;
    std::vector<int> usedStations, missingNames;
  };
  // Work space reused from pair to pair, one per thread. stationDist holds -1 for a distance not
  // worked out yet, and touched lists the entries to set back, so the reset costs as much as the
  // pair uses and not as much as the station list.
  struct PairScratch {
    std::vector<Ph2dtObs> obs;
    std::vector<float> obsDist, stationDist;
    std::vector<int> obsOrder, obsStation, touched;
  };
  // Matches the picks of event i with those of j and builds the dt.ct block. It reads the shared
  // tables but writes only to w and r, which lets threads run it side by side. Call it through
  // buildPair, which restores the work space.
  auto buildPairAt = [&](int i, int j, float sepj, PairScratch& w, PairResult& r) {
    r = PairResult();
    r.j = j;
    const Ph2dtEvent& a = events[std::size_t(i)];
    const Ph2dtEvent& b = events[std::size_t(j)];
    const auto& keysB = pickKeys[std::size_t(j)];
    const double midLat = 0.5 * (double(a.lat) + b.lat), midLon = 0.5 * (double(a.lon) + b.lon);
    if (w.stationDist.size() != stations.size()) w.stationDist.assign(stations.size(), -1.0f);
    w.obs.clear();
    w.obsStation.clear();
    int preferred = 0;
    for (const Ph2dtPick& pa : a.picks) {
      const long long key = (long long)pa.name * 256 + (unsigned char)pa.phase;
      // The -1 sorts before every real pick index, so the search finds the first entry of this
      // key.
      auto it = std::lower_bound(keysB.begin(), keysB.end(), std::make_pair(key, -1));
      if (it == keysB.end() || it->first != key) continue;
      const Ph2dtPick* pb = &b.picks[std::size_t(it->second)];
      if (pa.phase == 'P') ++r.npair;
      if (pa.phase == 'S') ++r.nsPair;
      const int st = stationOfName[std::size_t(pa.name)];
      if (st < 0) {
        ++r.nmiss;
        r.missingNames.push_back(pa.name);
        continue;
      }
      // One distance per station of the pair (its P and S share it).
      float& d = w.stationDist[std::size_t(st)];
      if (d < 0) {
        const Station& s = stations[std::size_t(st)];
        // The distance is measured from the midpoint of the two epicentres, so it does not depend
        // on which event of the pair comes first.
        d = float(DistanceAzimuth(s.lat, s.lon, midLat, midLon).km);
        w.touched.push_back(st);
      }
      if (d > maxdist) {
        ++r.nfar;
        continue;
      }
      // Two travel times to one station should differ by no more than the separation divided by a
      // low wave speed, plus half a second. At 4 km that allows 1.5 s for P and about 2.24 s for
      // S. Phases other than S use the P speed.
      const float vel = pa.phase == 'S' ? 2.3f : 4.0f;
      if (std::fabs(pa.time - pb->time) > sepj / vel + 0.5f) {
        ++r.nout;
        continue;
      }
      Ph2dtObs o;
      o.t1 = pa.time;
      o.t2 = pb->time;
      o.weight = (std::fabs(pa.weight) + std::fabs(pb->weight)) / 2;
      o.dist = d;
      o.phase = pa.phase;
      // A distance of 0 sorts the preferred observation to the front, and the count lets it be
      // written on top of maxobs.
      if (pa.weight < 0 || pb->weight < 0) {
        o.dist = 0;
        ++preferred;
      }
      r.usedStations.push_back(st);
      if (int(w.obs.size()) + 1 >= capObs) {
        r.tooMany = true;
        return;
      }
      w.obs.push_back(o);
      w.obsStation.push_back(pa.name);
    }
    const int n = int(w.obs.size());
    r.n = n;
    // With n = 30 and maxobs = 20, 4 preferred observations raise the limit to 24, and 15 raise it
    // to 35, which is cut back to 30.
    const int nwrite = n <= maxobs ? n : std::min(maxobs + preferred, n);
    // r.n is already set, so the walk can still rate the link of a pair that is too small to be
    // written.
    if (n < minobs) return;
    w.obsOrder.resize(std::size_t(n));
    // This plain order serves the case of a single observation; from two on, Indexx replaces it
    // with the order by distance.
    for (int k = 0; k < n; ++k) w.obsOrder[std::size_t(k)] = k;
    if (n >= 2) {
      w.obsDist.resize(std::size_t(n));
      for (int k = 0; k < n; ++k) w.obsDist[std::size_t(k)] = w.obs[std::size_t(k)].dist;
      QZ_Math::Indexx(n, w.obsDist.data(), w.obsOrder.data());
    }
    char text[160];
    int len = std::snprintf(text, sizeof text, "# %d %d\n", a.id, b.id);
    // snprintf may return a negative value or a length beyond the buffer; the clamp keeps the
    // append inside it.
    r.text.append(text, std::size_t(std::clamp(len, 0, int(sizeof text) - 1)));
    for (int k = 0; k < nwrite; ++k) {
      const int at = w.obsOrder[std::size_t(k)];
      const Ph2dtObs& o = w.obs[std::size_t(at)];
      // "%s %.4f %.4f %.4f %c\n": the fixed conversion of <charconv> gives
      // printf's digits (both round the exact value), many times faster.
      r.text += *nameOf[std::size_t(w.obsStation[std::size_t(at)])];
      // The largest float has 39 digits before the point, so the buffer holds any value with its
      // blank, sign and four decimals.
      for (const float v : {o.t1, o.t2, o.weight}) {
        text[0] = ' ';
        const auto done =
            std::to_chars(text + 1, text + sizeof text, double(v), std::chars_format::fixed, 4);
        r.text.append(text, std::size_t(done.ptr - text));
      }
      r.text += ' ';
      r.text += o.phase;
      r.text += '\n';
      if (o.phase == 'P') ++r.nP;
      if (o.phase == 'S') ++r.nS;
    }
    r.written = true;
  };
  // Restores the station distances however buildPairAt returned, the early exit on a full table
  // included. Otherwise the next pair would take over distances from this midpoint.
  auto buildPair = [&](int i, int j, float sepj, PairScratch& w, PairResult& r) {
    buildPairAt(i, j, sepj, w, r);
    for (int st : w.touched) w.stationDist[std::size_t(st)] = -1.0f;
    w.touched.clear();
  };
  // The nearest events within MAXSEP, in order, up to count of them.
  auto nearest = [&](int i, std::size_t count, std::vector<Candidate>& out) {
    out.clear();
    // Starting below zero lets in events at exactly the same place, whose separation is 0.
    double inner = -1;
    double radius = std::max(cellKm, double(maxsep) / 16.0);
    for (;;) {
      const double outer = std::min(radius, double(maxsep));
      const std::size_t from = out.size();
      forEachNear(i, outer, [&](int j) {
        const float d = separation(i, j);
        if (d > inner && d <= outer) out.push_back({d, j});
      });
      std::sort(out.begin() + std::ptrdiff_t(from), out.end());
      if (out.size() >= count || outer >= maxsep) break;
      inner = outer;
      radius *= 2;
    }
  };
  // Events are taken a block at a time: the pairs of each event's nearest
  // neighbours are worked out in parallel, then the walk (which needs the
  // links of the events before) takes them in order and works out the rest.
  const int kBlock = 1024;
  // The four extra pairs allow for neighbours that turn out weakly linked and do not count towards
  // maxngh. If the walk needs more, it builds them itself in late.
  const std::size_t ahead = std::size_t(std::max(0, maxngh)) + 4;
  std::vector<std::vector<PairResult>> early(kBlock);
  std::vector<Candidate> batch, marked;
  std::vector<std::pair<int, char>> marks;
  std::vector<char> missingLogged(nameIds.size(), 0);
  int missingListed = 0;
  PairScratch scratch;
  PairResult late;
  if (job) job->SetText("pairing events");
  for (int block = 0; block < nev; block += kBlock) {
    if (job) {
      // A stop request is looked at once per block, before its parallel part starts.
      if (job->StopRequested()) {
        stopped = true;
        Log(">>Stopped by the user: no pair file was written\n");
        return fail(0);
      }
      job->SetProgress(block, nev);
    }
    const int end = std::min(nev, block + kBlock);
#pragma omp parallel
    {
      // Each thread has its own work space and writes only to the slot of its event in early, so
      // no locking is needed. Nothing is logged or counted here.
      PairScratch w;
      std::vector<Candidate> near;
#pragma omp for schedule(dynamic, 16)
      for (int i = block; i < end; ++i) {
        std::vector<PairResult>& list = early[std::size_t(i - block)];
        list.clear();
        if (maxngh <= 0) continue;
        nearest(i, ahead, near);
        const std::size_t k = std::min(ahead, near.size());
        list.resize(k);
        for (std::size_t m = 0; m < k; ++m) buildPair(i, near[m].j, near[m].sep, w, list[m]);
      }
    }
    // This loop must stay serial and in event order: each walk reads the marks left by earlier
    // ones, and the blocks of dt.ct and the log lines follow the same order.
    for (int i = block; i < end; ++i) {
      const Ph2dtEvent& a = events[std::size_t(i)];
      std::vector<PairResult>& list = early[std::size_t(i - block)];
      // The marks other events left for this one, by event.
      marks = std::move(incoming[std::size_t(i)]);
      std::vector<std::pair<int, char>>().swap(incoming[std::size_t(i)]);
      std::sort(marks.begin(), marks.end());
      // '0' means strongly linked by an earlier event, '9' weakly linked, and '1' not visited yet.
      // The latter also holds for an earlier event whose walk ended before it reached this one.
      auto markOf = [&](int j) {
        auto it = std::lower_bound(marks.begin(), marks.end(), std::make_pair(j, char(0)));
        return it != marks.end() && it->first == j ? it->second : '1';
      };
      int strong = 0;
      bool stop = false;
      // One neighbour of the walk; false ends the walk.
      auto visit = [&](int j, float sepj) -> bool {
        const char mark = markOf(j);
        // A pair already handled from the other side is not written again. A strong one still uses
        // up one of this event's maxngh places; a weak one does not.
        if (mark == '0') {
          ++strong;
          return strong < maxngh;
        }
        if (mark == '9') return true;
        if (sepj > maxsep) return false;
        const PairResult* r = nullptr;
        for (const PairResult& e : list)
          if (e.j == j) r = &e;
        // The neighbour lies beyond those prepared in parallel. late is overwritten at the next
        // such case, so r must not be kept past this call.
        if (!r) {
          buildPair(i, j, sepj, scratch, late);
          r = &late;
        }
        // Counts are added here and not when the pair is built, so prepared pairs that the walk
        // never reaches leave no trace in the totals.
        npair += r->npair;
        nsPair += r->nsPair;
        nout += r->nout;
        nmiss += r->nmiss;
        nfar += r->nfar;
        // Each missing name is logged once, and the list ends after twice the number of stations
        // plus 2 names: 102 for 50 stations. nmiss still counts every case.
        for (int name : r->missingNames)
          if (!missingLogged[std::size_t(name)] &&
              std::size_t(missingListed) < 2 * stations.size() + 2) {
            missingLogged[std::size_t(name)] = 1;
            ++missingListed;
            Log("Station not in station file: %s for EQ: %8d %08d\n",
                nameOf[std::size_t(name)]->c_str(), a.date, a.time);
          }
        // A station counts as used once an observation passes the checks, even if the pair has too
        // few to be written.
        for (int st : r->usedStations) used[std::size_t(st)] = 1;
        if (r->tooMany) {
          Log(">>Error: Increase numObs\n");
          stop = true;
          return false;
        }
        if (r->written) {
          fCt.Write(r->text.data(), r->text.size());
          nPsel += r->nP;
          nSsel += r->nS;
          sumSep += sepj;
          ++nWritten;
        }
        // Only marks for later events are read again.
        const char mark2 = r->n < minlnk ? '9' : '0';
        if (j > i) incoming[std::size_t(j)].emplace_back(i, mark2);
        if (mark2 == '0') {
          ++strong;
          sumStrong += sepj;
          ++nStrong;
          maxStrong = std::max(maxStrong, double(sepj));
        }
        return strong < maxngh;
      };
      // Within MAXSEP: the nearest first, in growing radii.
      bool goOn = maxngh > 0;
      double inner = -1;  // separations up to here are done
      double radius = std::max(cellKm, double(maxsep) / 16.0);
      // The rings are the same as in nearest, so the walk meets the prepared pairs in the order in
      // which they were built.
      while (goOn) {
        const double outer = std::min(radius, double(maxsep));
        batch.clear();
        forEachNear(i, outer, [&](int j) {
          const float d = separation(i, j);
          if (d > inner && d <= outer) batch.push_back({d, j});
        });
        std::sort(batch.begin(), batch.end());
        for (const Candidate& c : batch)
          if (!(goOn = visit(c.j, c.sep))) break;
        // visit returns false both when enough strong links are found and when the observation
        // table is full; stop singles out the second case, which ends the run.
        if (stop) return fail(0);
        if (outer >= maxsep) break;
        inner = outer;
        radius *= 2;
      }
      // Beyond MAXSEP the walk stops at the first event not linked yet;
      // events linked before it (their own separation measure put this one
      // within MAXSEP) still count.
      if (goOn) {
        marked.clear();
        for (const auto& m : marks) {
          const float d = separation(i, m.first);
          if (d > maxsep) marked.push_back({d, m.first});
        }
        if (!marked.empty()) {
          std::sort(marked.begin(), marked.end());
          // The nearest event beyond MAXSEP that holds no mark.
          Candidate stopper{0, -1};
          // Searching as far as the farthest marked event is enough, since a stopper beyond it
          // would cut off nothing.
          forEachNear(i, marked.back().sep, [&](int j) {
            const float d = separation(i, j);
            if (d <= maxsep || markOf(j) != '1') return;
            const Candidate c{d, j};
            if (stopper.j < 0 || c < stopper) stopper = c;
          });
          for (const Candidate& c : marked) {
            if (stopper.j >= 0 && stopper < c) break;
            if (!(goOn = visit(c.j, c.sep))) break;
          }
        }
      }
      // An event counts as weakly linked when its strong links, those made by earlier events
      // included, stay below maxngh.
      if (strong < maxngh) ++nWeak;
      // The swap frees the memory of the prepared pairs, which clear() would keep.
      std::vector<PairResult>().swap(list);
    }
  }
  for (std::size_t k = 0; k < stations.size(); ++k)
    if (used[k])
      fSta.Printf("%s %f %f %f\n", stations[k].name.c_str(), stations[k].lat, stations[k].lon,
                  stations[k].elev);

  // All matched P and S picks, taken before the station, distance and outlier checks, serve as the
  // base of the percentages.
  const int pairs = npair + nsPair;
  Log("> P-phase pairs total = %d\n", npair);
  Log("> S-phase pairs total = %d\n", nsPair);
  Log("> outliers = %d (%.2f)\n", nout, pairs > 0 ? 100.0 * nout / pairs : 0.0);
  Log("> phases at stations not in station list = %d\n", nmiss);
  Log("> phases at distances larger than MAXDIST = %d\n", nfar);
  if (npair > 0) Log("> P-phase pairs selected = %d (%.2f)\n", nPsel, 100.0 * nPsel / npair);
  if (nsPair > 0) Log("> S-phase pairs selected = %d (%.2f)\n", nSsel, 100.0 * nSsel / nsPair);
  Log("> weakly linked events = %d (%.2f)\n", nWeak, nev > 0 ? 100.0 * nWeak / nev : 0.0);
  Log("> linked event pairs = %d\n", nWritten);
  // Integer division, so 47 observations in 10 pairs are reported as 4.
  Log("> average links per pair = %d\n", nWritten > 0 ? (nPsel + nSsel) / nWritten : 0);
  Log("> average offset (km) betw. linked events = %.4f\n", nWritten > 0 ? sumSep / nWritten : 0.0);
  Log("> avg. offset (km) betw. strongly linked events = %.4f\n",
      nStrong > 0 ? sumStrong / nStrong : 0.0);
  Log("> max. offset (km) betw. strongly linked events = %.4f\n", maxStrong);
  // Nothing is committed before this point, so a run that ends early commits none of the four
  // files.
  if (!fDat.Commit() || !fSel.Commit() || !fCt.Commit() || !fSta.Commit()) {
    Log(">>Error: the output files could not be written completely\n");
    return fail(0);
  }
  Log("Start: %s\n", NowText(false).c_str());
  CloseLog();
  return nPsel + nSsel;
}
