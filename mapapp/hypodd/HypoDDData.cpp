// Relocation data: events, stations and differential times; clustering of
// linked events; removal of down-weighted data between iterations.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/DateTime.h"
#include "core/GreatCircle.h"
#include "core/MathUtil.h"
#include "core/TextReader.h"
#include "mapapp/hypodd/HypoDD.h"
#include "mapapp/hypodd/HypoDDFiles.h"

// Searches the sorted IDs and maps the hit back to its position in ev; -1 means the ID is unknown.
// The answer holds for ev as it stood at the last IndexData call, so code that drops or reorders
// events must call that again first.
int QZ_HypoDD::EventIndex(int id) const {
  const int k = QZ_Math::FindSortedInt(int(sortedIds.size()), sortedIds.data(), id);
  return k < 0 ? -1 : sortedPos_[k];
}

// Rebuilds the ID lookup, then the positions ev1, ev2 and sta of each datum. IDs and station names
// are the lasting references; positions go stale whenever ev or sta changes. The lookup must be
// filled before the loop over dt, because EventIndex reads it.
void QZ_HypoDD::IndexData() {
  const int n = int(ev.size());
  sortedIds.resize(n);
  sortedPos_.resize(n);
  std::vector<int> ids0(n), idx(n);
  for (int i = 0; i < n; ++i) ids0[i] = ev[i].id;
  // IDs 30, 10, 20 give idx 1, 2, 0: sortedIds becomes 10, 20, 30 and sortedPos_ keeps 1, 2, 0.
  QZ_Math::IndexxInt(n, ids0.data(), idx.data());
  for (int i = 0; i < n; ++i) {
    sortedIds[i] = ids0[idx[i]];
    sortedPos_[i] = idx[i];
  }
  std::unordered_map<std::string, int> staIdx;
  // Walking backwards lets the first of several stations with one name win, which agrees with the
  // emplace loop in ReadDiffTimes.
  for (int k = int(sta.size()) - 1; k >= 0; --k) staIdx[sta[k].name] = k;
  for (Datum& d : dt) {
    auto s = staIdx.find(d.station);
    d.sta = s == staIdx.end() ? -1 : s->second;
    if (d.sta < 0) Log(">>>>>Error bad indexx\n");
    d.ev1 = EventIndex(d.id1);
    d.ev2 = EventIndex(d.id2);
  }
}

// Reads events, stations and times in this order: stations are chosen by distance from the events'
// centre, and times are matched against both lists. Returns 1 on success and 0 on failure, when
// the lists keep whatever had been read so far.
int QZ_HypoDD::Load_data() {
  Log("Reading data: %s\n", NowText(false).c_str());
  ev.clear();
  sta.clear();
  dt.clear();
  nccp = nccs = nctp = ncts = 0;
  QZ_TextReader reader;
  if (!reader.Open(eventFile)) {
    Log("Failured to open %s\n", eventFile.c_str());
    return 0;
  }
  // Only a list of two or more IDs filters the events. With a single ID the whole file is read,
  // and the check after the loop tests that this ID occurs exactly once.
  const bool select = ids.size() >= 2;
  const std::set<int> wanted(ids.begin(), ids.end());
  char line[256];
  while (reader.ReadDataLine(line, 256)) {
    Event e;
    float la = 0, lo = 0;
    const int n = std::sscanf(line, "%d %d %f %f %f %f %f %f %f %d %d", &e.date, &e.time, &la, &lo,
                              &e.depth, &e.mag, &e.herr, &e.zerr, &e.rms, &e.id, &e.fix);
    // Ten fields are required and the eleventh, the fix code, is optional. A shorter line is
    // logged and skipped without ending the load.
    if (n < 10) {
      Log("Skipped event line: %s\n", line);
      continue;
    }
    if (n < 11) e.fix = 0;
    e.lat = la;
    e.lon = lo;
    // Dates are packed year, month, day; one without its century gets 1900 added, so 850102
    // becomes 19850102.
    if (e.date < 10000000) e.date += 19000000;
    if (e.depth < 0.01f) e.depth = 0.01f;
    if (select && !wanted.count(e.id)) continue;
    // The limit counts selected events, since the others were passed over above. Zero or less
    // means no limit.
    if (numevt > 0 && int(ev.size()) >= numevt) {
      Log("Error: increase numevt in %s\n", controlPath.c_str());
      return 0;
    }
    ev.push_back(e);
  }
  reader.Close();
  Log(" # events = %d\n", int(ev.size()));
  if (!ids.empty() && ids.size() != ev.size()) {
    for (int id : ids) {
      int c = 0;
      for (const Event& e : ev) c += e.id == id;
      if (c == 0) {
        Log(" Event %d is missing.\n", id);
        return 0;
      }
      if (c > 1) {
        Log(" Event %d is non-unique.\n", id);
        return 0;
      }
    }
  }
  if (ev.size() < 2) {
    Log(" Fewer than 2 events to relocate.\n");
    return 0;
  }
  // The plain mean of the coordinates is the centre for the station distance test; the check above
  // has ruled out a division by zero.
  double clat = 0, clon = 0;
  for (const Event& e : ev) {
    clat += e.lat;
    clon += e.lon;
  }
  clat /= double(ev.size());
  clon /= double(ev.size());

  if (!reader.Open(stationFile)) {
    Log(" Failure to open %s\n", stationFile.c_str());
    return 0;
  }
  int lines = 0;
  while (reader.ReadDataLine(line, 256)) {
    char name[256];
    float la = 0, lo = 0, el = 0;
    int extra = 0;
    const int n = std::sscanf(line, "%255s %f %f %f %d", name, &la, &lo, &el, &extra);
    // Name, latitude and longitude are required, and a missing elevation counts as 0. The line
    // total includes stations that the distance test then drops.
    if (n < 3) continue;
    if (n < 4) el = 0;
    ++lines;
    if (DistanceAzimuth(clat, clon, la, lo).km >= dist) continue;
    if (numsta > 0 && int(sta.size()) >= numsta) {
      Log(">>> Increase numsta= in %s\n", controlPath.c_str());
      return 0;
    }
    sta.push_back({name, la, lo, el / 1000.0f});
  }
  reader.Close();
  Log(" # stations total     = %d\n", lines);
  Log(" # stations < maxdist = %d\n", int(sta.size()));
  {
    std::set<std::string> seen;
    for (const Station& s : sta)
      if (!seen.insert(s.name).second)
        Log(" Station: %s is listed twice in station files.\n", s.name.c_str());
  }
  // ReadDiffTimes resolves the IDs of its pair headers through EventIndex, so the lookup must
  // exist now. dt is still empty at this point.
  IndexData();
  // idat works as two bits: 1 reads the correlation file, 2 the catalogue file, 3 both, and 0
  // makes synthetic times. A chosen file that yields no datum ends the load, even if the other one
  // had data.
  if ((idat & 1) && ReadDiffTimes(ccFile, true) == 0) {
    if (log_) EndLog("End with errors! Check HypoDD_Lunavex.log");
    return 0;
  }
  if ((idat & 2) && ReadDiffTimes(ctFile, false) == 0) {
    if (log_) EndLog("End with errors! Check HypoDD_Lunavex.log");
    return 0;
  }
  if (idat == 0 && MakeSyntheticTimes() == 0) return 0;
  int ndt = int(dt.size());
  Log("# dtimes total = %d\n", ndt);
  if (numdat > 0 && ndt > numdat) {
    Log(">>> Increase numdat= in %s\n", controlPath.c_str());
    return 0;
  }
  // Negative limits switch a test off: no two azimuths within a full circle differ by more than
  // 370.
  const float gapLimit = maxgap < 0 ? 370 : maxgap;
  const float dmin = minds < 0 ? 0 : minds;
  const float dmax = maxds < 0 ? 50000 : maxds;
  for (Datum& d : dt)
    if (d.id1 > d.id2) {
      // The smaller ID goes first, so that data given as A-B and as B-A fall into one group. obs
      // is first minus second and turns its sign with the swap: 20, 10, 0.15 becomes 10, 20,
      // -0.15.
      std::swap(d.id1, d.id2);
      d.obs = -d.obs;
    }
  // ReadDiffTimes leaves ev1 and ev2 unset and the IDs may just have been swapped, while the
  // screening below reads ev1.
  IndexData();
  // Distance and gap screening per event pair.
  std::vector<char> removed(dt.size(), 0);
  {
    // Sorting an index by first ID turns each event's data into a run a..b without moving dt
    // itself.
    std::vector<int> key(ndt), order(ndt);
    for (int i = 0; i < ndt; ++i) key[i] = dt[i].id1;
    if (ndt > 0) QZ_Math::IndexxInt(ndt, key.data(), order.data());
    std::vector<int> group, az;
    // Distance and azimuth of the group's event to each station, computed
    // once a group (all data of a group share their first event).
    std::vector<QZ_DistAz> staDa(sta.size());
    // The start of a run serves as its stamp. It differs from run to run and is never -1, so the
    // cached distances need no clearing between runs.
    std::vector<int> staGroup(sta.size(), -1);
    for (int a = 0; a < ndt;) {
      int b = a;
      while (b < ndt && dt[order[b]].id1 == dt[order[a]].id1) ++b;
      // Within equal first IDs, pairs by second ID.
      std::map<int, std::vector<int>> bySecond;
      for (int k = a; k < b; ++k)
        if (dt[order[k]].qual > 0) bySecond[dt[order[k]].id2].push_back(order[k]);
      for (auto& [id2, members] : bySecond) {
        az.clear();
        group.clear();
        for (int m : members) {
          Datum& d = dt[m];
          if (d.sta < 0 || d.ev1 < 0) {
            if (log_) EndLog("Station error");
            return 0;
          }
          const Event& e = ev[d.ev1];
          if (staGroup[d.sta] != a) {
            staDa[d.sta] = DistanceAzimuth(e.lat, e.lon, sta[d.sta].lat, sta[d.sta].lon);
            staGroup[d.sta] = a;
          }
          const QZ_DistAz& da = staDa[d.sta];
          // Distance is tested first, so a station dropped here adds no azimuth and cannot narrow
          // a gap.
          if (da.km < dmin || da.km > dmax) {
            removed[m] = 1;
            continue;
          }
          az.push_back(int(std::floor(da.azimuth)));
          group.push_back(m);
        }
        std::sort(az.begin(), az.end());
        bool gap = false;
        // Sorted azimuths 10, 40, 200 differ by 30 and 160; with maxgap 120 the pair loses all its
        // remaining data.
        for (std::size_t k = 1; k < az.size(); ++k)
          if (az[k] - az[k - 1] > gapLimit) gap = true;
        // A removal is its own mark: a weight above 8.99 negated is no removal.
        for (int m : group) {
          if (gap)
            removed[m] = 1;
          else
            dt[m].qual = -dt[m].qual;
        }
      }
      a = b;
    }
  }
  {
    std::vector<Datum> kept;
    kept.reserve(dt.size());
    // The counts made while reading still include the removed data, so they start again from zero.
    nccp = nccs = nctp = ncts = 0;
    for (Datum& d : dt)
      if (!removed[&d - dt.data()]) {
        // Undoes the sign change that the screening gave to the data that passed.
        d.qual = std::fabs(d.qual);
        CountType(d.type, +1);
        kept.push_back(std::move(d));
      }
    Log("   after gap/distance check: %d %.2f\n", int(kept.size()),
        ndt > 0 ? 100.0 * kept.size() / ndt : 0.0);
    Log("   nccp=%d, nccs=%d, nctp=%d, ncts=%d\n", nccp, nccs, nctp, ncts);
    dt.swap(kept);
  }
  KeepLinkedEventsAndStations();
  Log("# events after dtime match = %d\n", int(ev.size()));
  Log("# stations = %d\n", int(sta.size()));
  if (ev.size() < 2) {
    Log(" Fewer than 2 events keep differential times.\n");
    return 0;
  }
  return 1;
}

// Types 1 and 2 are correlation P and S, types 3 and 4 catalogue P and S.
void QZ_HypoDD::CountType(int type, int add) {
  if (type == 1) nccp += add;
  if (type == 2) nccs += add;
  if (type == 3) nctp += add;
  if (type == 4) ncts += add;
}

namespace {

// The IDs of the events and the names of the stations the data name.
void HypoDDLinks(const std::vector<QZ_HypoDD::Datum>& dt, std::unordered_set<int>& linked,
                 std::unordered_set<std::string>& named) {
  int last1 = 0, last2 = 0;
  // A null name marks the first datum. The zeros in last1 and last2 could not do that, as 0 may be
  // a real ID.
  const std::string* lastName = nullptr;
  for (const QZ_HypoDD::Datum& d : dt) {
    // A pair's data follow each other: its IDs are taken once.
    if (lastName == nullptr || d.id1 != last1 || d.id2 != last2) {
      linked.insert(d.id1);
      linked.insert(d.id2);
      last1 = d.id1, last2 = d.id2;
    }
    if (lastName == nullptr || d.station != *lastName) named.insert(d.station);
    lastName = &d.station;
  }
}

}  // namespace

// Drops events and stations that no datum names, keeping the order of the rest. Positions shift,
// hence the new index at the end.
void QZ_HypoDD::KeepLinkedEventsAndStations() {
  std::unordered_set<int> linked;
  std::unordered_set<std::string> named;
  HypoDDLinks(dt, linked, named);
  std::vector<Event> e2;
  for (const Event& e : ev)
    if (linked.count(e.id)) e2.push_back(e);
  ev.swap(e2);
  std::vector<Station> s2;
  for (const Station& s : sta)
    if (named.count(s.name)) s2.push_back(s);
  sta.swap(s2);
  IndexData();
}

namespace {

// A number that fills its field and reads the same by any reader (digits,
// a point, an exponent; no sign but a leading minus, no hexadecimal, no
// infinity).
bool HypoDDPlainFloat(const char* a, const char* b, float* out) {
  // The number must use up the whole field: 1.5x stops at the x and fails, as does a leading plus.
  // Failure is no error here, since the caller then falls back to scanf.
  if (a == b || !((*a >= '0' && *a <= '9') || *a == '-' || *a == '.')) return false;
  const std::from_chars_result r = std::from_chars(a, b, *out);
  return r.ec == std::errc() && r.ptr == b;
}

// The plain forms of a data line, read without scanf: 5 for "name t1 t2
// weight phase", 4 for "name dt weight phase", 0 for any other line (which
// the scanf forms then read).
int HypoDDDataLine(const std::string& line, char* name, float* v, char* ph) {
  const char* p = line.data();
  const char* end = p + line.size();
  // Printable ASCII and blanks only: the blanks are then those of any locale.
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  auto plain = [](char c) { return c > ' ' && c < 0x7f; };
  const char* tok[6][2];
  int n = 0;
  while (p < end) {
    while (p < end && blank(*p)) ++p;
    if (p == end) break;
    // A seventh field returns before it could be written past the six slots.
    if (n == 6 || !plain(*p)) return 0;
    tok[n][0] = p;
    while (p < end && plain(*p)) ++p;
    if (p < end && !blank(*p)) return 0;
    tok[n++][1] = p;
  }
  if (n != 4 && n != 5) return 0;
  // 255 characters and the closing zero just fill the caller's name buffer of 256.
  if (tok[0][1] - tok[0][0] > 255 || tok[n - 1][1] - tok[n - 1][0] != 1) return 0;
  for (int k = 1; k < n - 1; ++k)
    if (!HypoDDPlainFloat(tok[k][0], tok[k][1], &v[k - 1])) return 0;
  std::memcpy(name, tok[0][0], std::size_t(tok[0][1] - tok[0][0]));
  name[tok[0][1] - tok[0][0]] = 0;
  *ph = *tok[n - 1][0];
  return n;
}

}  // namespace

// Appends the usable data of one file to dt and returns their number. 0 therefore stands for an
// unopened file, a reached numdat limit and a file without usable data alike.
int QZ_HypoDD::ReadDiffTimes(const std::string& file, bool cc) {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(file);
  if (!f) {
    Log(" Failure to open %s\n", file.c_str());
    return 0;
  }
  std::unordered_map<std::string, int> staIdx;
  for (int k = 0; k < int(sta.size()); ++k) staIdx.emplace(sta[k].name, k);
  const int typeP = cc ? 1 : 3, typeS = cc ? 2 : 4;
  int np = 0, ns = 0, noOtc = 0, unknownData = 0;
  bool inPair = false;
  int id1 = 0, id2 = 0;
  float sep = 0, otc = 0;
  std::set<std::string> unknownStations;
  std::string raw;
  while (f->ReadString(raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (!raw.empty() && raw[0] == '#') {
      // The old pair is closed before the header is parsed, so data lines after an unusable header
      // are skipped and not credited to the previous pair.
      inPair = false;
      otc = 0;
      const int n = raw.size() > 1 ? std::sscanf(raw.c_str() + 1, "%d %d %f", &id1, &id2, &otc) : 0;
      if (n < 2) continue;
      // A third value of -999 says that no correction is known; the tolerance allows for float
      // rounding.
      if (n >= 3 && std::fabs(otc + 999) < 0.001f) {
        Log(" Pair skiped, no OTC for %d %d\n", id1, id2);
        ++noOtc;
        continue;
      }
      const int a = EventIndex(id1), b = EventIndex(id2);
      if (a < 0 || b < 0) continue;
      // Flat approximation with 111 km to a degree, longitude shrunk by the cosine of the first
      // event's latitude. A difference of 0.01 degrees in latitude (1.11 km) and 1.48 km in depth
      // gives 1.85 km.
      const double dla = (ev[a].lat - ev[b].lat) * 111.0;
      const double dlo = (ev[a].lon - ev[b].lon) * std::cos(ev[a].lat * M_PI / 180) * 111.0;
      const double dz = ev[a].depth - ev[b].depth;
      sep = float(std::sqrt(dla * dla + dlo * dlo + dz * dz));
      inPair = true;
      continue;
    }
    if (!inPair) continue;
    char name[256], ph = 0;
    float v[3] = {0, 0, 0};
    Datum d;
    // Catalogue lines give both times, correlation lines their difference;
    // the pair's origin-time correction (the header's third value) brings
    // the times to the catalogue's origins.
    const int fast = HypoDDDataLine(raw, name, v, &ph);
    // The longer form is tried first; on a four-field line it stops at the phase letter and the
    // shorter form takes over. With a correction of 0.05, times 5.20 and 5.00 give an obs of 0.15.
    if (fast == 5 || (fast == 0 && std::sscanf(raw.c_str(), "%255s %f %f %f %c", name, &v[0], &v[1],
                                               &v[2], &ph) == 5)) {
      d.obs = v[0] - v[1] - otc;
      d.qual = v[2];
    } else if (fast == 4 || (fast == 0 && std::sscanf(raw.c_str(), "%255s %f %f %c", name, &v[0],
                                                      &v[1], &ph) == 4)) {
      d.obs = v[0] - otc;
      d.qual = v[1];
    } else {
      continue;
    }
    // Stations left out for their distance are missing from this map too, so their data count as
    // unknown here.
    auto s = staIdx.find(name);
    if (s == staIdx.end()) {
      // One line per station, however many data name it.
      if (unknownStations.insert(name).second) Log(" Station not found: %s\n", name);
      ++unknownData;
      continue;
    }
    if (ph != 'P' && ph != 'S') {
      Log(">>> Unexpected phase identifier [%c].\n", ph);
      continue;
    }
    if ((ph == 'P' && ipha == 2) || (ph == 'S' && ipha == 1)) continue;
    // dt holds the data of both files when both are read, so the limit applies to their sum.
    if (numdat > 0 && int(dt.size()) >= numdat) {
      Log(">>Error: Increase numdat in %s\n", controlPath.c_str());
      return 0;
    }
    d.id1 = id1;
    d.id2 = id2;
    d.station = name;
    d.sta = s->second;
    d.type = ph == 'P' ? typeP : typeS;
    d.sep = sep;
    dt.push_back(std::move(d));
    (ph == 'P' ? np : ns)++;
  }
  CountTypeAdd(cc, np, ns);
  if (!unknownStations.empty())
    Log(" %d data at %d stations not in the station list skipped\n", unknownData,
        int(unknownStations.size()));
  if (cc) {
    if (ipha != 2)
      Log("# cross corr P dtimes = %d, no org. time corr. for %d event pairs\n", np, noOtc);
    if (ipha != 1)
      Log("# cross corr S dtimes = %d, no org. time corr. for %d event pairs\n", ns, noOtc);
  } else {
    if (ipha != 2)
      Log("# catologe P dtimes = %d, no org. time corr. for %d event pairs\n", np, noOtc);
    if (ipha != 1)
      Log("# cataloge S dtimes = %d, no org. time corr. for %d event pairs\n", ns, noOtc);
  }
  return np + ns;
}

void QZ_HypoDD::CountTypeAdd(bool cc, int np, int ns) {
  if (cc) {
    nccp += np;
    nccs += ns;
  } else {
    nctp += np;
    ncts += ns;
  }
}

// Groups events joined by enough differential times and returns the number of clusters. Clusters
// and the isolated list hold event IDs, not positions in ev.
int QZ_HypoDD::Cluster1() {
  Log(" clustering ...  \n");
  const int oct = (idat == 0 || idat == 1) ? 0 : obsct;
  const int occ = (idat == 0 || idat == 2) ? 0 : obscc;
  // Only the kinds of data in use add to the threshold, and links of both kinds are counted
  // together. A threshold of 0, as with idat 0, links every pair and gives one cluster.
  const int minLinks = occ + oct;
  const int nev = int(ev.size());
  std::vector<int> sorted(nev);
  for (int i = 0; i < nev; ++i) sorted[i] = ev[i].id;
  QZ_Math::SortInt(nev, sorted.data());
  // Links per unordered pair of positions (lower triangle).
  std::vector<int> links(std::size_t(nev) * (nev - 1) / 2 + 1, 0);
  auto tri = [](int i, int j) { return std::size_t(i) * (i - 1) / 2 + j; };  // i > j
  for (const Datum& d : dt) {
    int a = QZ_Math::FindSortedInt(nev, sorted.data(), d.id1);
    int b = QZ_Math::FindSortedInt(nev, sorted.data(), d.id2);
    if (a < 0 || b < 0 || a == b) continue;
    if (a < b) std::swap(a, b);
    ++links[tri(a, b)];
  }
  // The label nev means not clustered. Real labels stay below it because each new one uses up two
  // events, so unclustered events sort last.
  std::vector<int> label(nev, nev);
  int labels = 0;
  for (int i = 1; i < nev; ++i)
    for (int j = 0; j < i; ++j) {
      if (links[tri(i, j)] < minLinks) continue;
      if (label[i] == nev && label[j] == nev) {
        label[i] = label[j] = labels++;
      } else if (label[i] == nev) {
        label[i] = label[j];
      } else if (label[j] == nev) {
        label[j] = label[i];
      } else if (label[i] != label[j]) {
        // An event that links two groups merges them under the lower label: with 0-1 and 2-3
        // already grouped, event 4 linked to 0 and 2 turns label 1 into 0. No event beyond i has a
        // label yet, so the scan may end there.
        const int lo = std::min(label[i], label[j]), hi = std::max(label[i], label[j]);
        for (int k = 0; k <= i; ++k)
          if (label[k] == hi) label[k] = lo;
      }
    }
  std::vector<int> order(nev);
  QZ_Math::IndexxInt(nev, label.data(), order.data());
  clusters.clear();
  isolated.clear();
  // If even the smallest label is nev, no pair reached the threshold.
  if (label[order[0]] == nev) {
    for (int k = 0; k < nev; ++k) isolated.push_back(sorted[order[k]]);
    Log("> clusters: 0,  for minLinks = %d\n", minLinks);
    return 0;
  }
  int last = -1;
  for (int k = 0; k < nev; ++k) {
    const int l = label[order[k]];
    if (l == nev) {
      for (int m = k; m < nev; ++m) isolated.push_back(sorted[order[m]]);
      break;
    }
    if (l != last) {
      clusters.emplace_back();
      last = l;
    }
    clusters.back().push_back(sorted[order[k]]);
  }
  // Reaching the limit already fails: numcluster 5 admits four clusters.
  if (numcluster > 0 && int(clusters.size()) >= numcluster) {
    Log(" >>> Increase numCluster in %s\n", controlPath.c_str());
    clusters.clear();
    return 0;
  }
  const int nc = int(clusters.size());
  // Largest cluster first. Equal sizes are swapped too, so a strict comparison would renumber tied
  // clusters.
  for (int a = 0; a < nc - 1; ++a)
    for (int b = a + 1; b < nc; ++b)
      if (clusters[b].size() >= clusters[a].size()) std::swap(clusters[a], clusters[b]);
  int total = 0;
  for (const auto& c : clusters) total += int(c.size());
  Log("> clusters: %d,  for minLinks = %d\n", nc, minLinks);
  Log("> clustered events = %d (%d", total, int(clusters[0].size()));
  for (int c = 1; c < nc; ++c) Log(" %d", int(clusters[c].size()));
  Log(")\n");
  Log("> isolated events = %d\n", int(isolated.size()));
  auto list = [&](const std::vector<int>& v) {
    for (std::size_t k = 0; k < v.size(); ++k) {
      if (k % 10 == 0) Log("\n");
      Log(" %5d", v[k]);
    }
    Log("\n");
  };
  if (ouopt >= 3) list(isolated);
  for (int c = 0; c < nc; ++c) {
    Log("> Cluster %d, %d events\n", c, int(clusters[c].size()));
    if (ouopt >= 3) list(clusters[c]);
  }
  return nc;
}

// Removes data below minWeight, then the events, sources and stations left without data, and cuts
// the tables to match. The order matters: links are taken from the reduced dt, tables are cut by
// the old positions, and the index is rebuilt last.
void QZ_HypoDD::SkipData() {
  Log(" ...skipping data...\n");
  // The first call stores the counts before anything is dropped; later percentages refer to them.
  if (skipCount == 1) {
    skipNdt = int(dt.size());
    skipNcc = nccp + nccs;
    skipNct = nctp + ncts;
  }
  std::vector<Datum> kept;
  kept.reserve(dt.size());
  nccp = nccs = nctp = ncts = 0;
  for (Datum& d : dt)
    if (d.wt >= minWeight) {
      CountType(d.type, +1);
      kept.push_back(std::move(d));
    }
  dt.swap(kept);
  Log("# obs = %d (%.2f)\n", int(dt.size()), skipNdt > 0 ? 100.0 * dt.size() / skipNdt : 0.0);
  if (skipNcc > 0 && skipNct > 0) {
    Log("# obs cc = %d (%.f)\n", nccp + nccs, 100.0 * (nccp + nccs) / skipNcc);
    Log("# obs ct = %d (%.f)\n", nctp + ncts, 100.0 * (nctp + ncts) / skipNct);
  }
  // Events, and with them their sources, that keep data.
  std::unordered_set<int> linked;
  std::unordered_set<std::string> named;
  HypoDDLinks(dt, linked, named);
  const int nsrcOld = int(src.size());
  const int nstaOld = int(sta.size());
  std::vector<int> keepSrc, keepSta;
  {
    std::vector<Event> e2;
    std::vector<Source> s2;
    // Sources follow the events only when there is one for each. A single shared source stays,
    // keepSrc remains empty and the tables keep their source columns.
    const bool many = src.size() > 1 && src.size() == ev.size();
    for (std::size_t i = 0; i < ev.size(); ++i)
      if (linked.count(ev[i].id)) {
        e2.push_back(ev[i]);
        if (many) {
          s2.push_back(src[i]);
          keepSrc.push_back(int(i));
        }
      }
    ev.swap(e2);
    if (many) src.swap(s2);
  }
  Log("# events = %d \n", int(ev.size()));
  {
    std::vector<Station> t2;
    std::vector<StaStat> st2;
    for (int k = 0; k < nstaOld; ++k)
      if (named.count(sta[k].name)) {
        t2.push_back(sta[k]);
        if (k < int(staStat.size())) st2.push_back(staStat[k]);
        keepSta.push_back(k);
      }
    sta.swap(t2);
    staStat.swap(st2);
  }
  Log("# stations = %d\n", int(sta.size()));
  // Shrink the travel-time and partial tables to the kept rows and columns.
  if (nsrcTables > 0) {
    const int nsrcNew = keepSrc.empty() ? nsrcOld : int(keepSrc.size());
    // Rows are stations and columns sources. Keeping stations 0, 2 and sources 1, 3 of four moves
    // old entry 2*4+1 = 9 to new entry 1*2+0 = 2. A table of another size is left alone.
    for (std::vector<float>* t : {&ttP, &ttS, &dPx, &dPy, &dPz, &dSx, &dSy, &dSz}) {
      if (t->size() != std::size_t(nstaOld) * nsrcTables) continue;
      std::vector<float> n2(std::size_t(keepSta.size()) * nsrcNew);
      for (std::size_t r = 0; r < keepSta.size(); ++r)
        for (int c = 0; c < nsrcNew; ++c)
          n2[r * nsrcNew + c] =
              (*t)[std::size_t(keepSta[r]) * nsrcTables + (keepSrc.empty() ? c : keepSrc[c])];
      t->swap(n2);
    }
    nsrcTables = nsrcNew;
  }
  IndexData();
}
