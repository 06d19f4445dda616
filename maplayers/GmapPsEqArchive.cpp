// The catalogue's events looked up in an archive of event SEED files by year
// and month: each found file copied under its time tag, and the catalogue of
// the events found.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <cctype>
#include <cmath>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "core/DateTime.h"
#include "core/Tokens.h"
#include "core/GreatCircle.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "maplayers/GeoXY.h"
#include "maplayers/Geometry.h"
#include "maplayers/GmapPsEq.h"
#include "platform/AtomicFile.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveDataSeed.h"

namespace {

// Files above this are not archive event files; their copy is refused.
constexpr std::uintmax_t kEqArchiveCopyLimit = std::uintmax_t(4) << 30;

// A whole-file copy through the atomic writer, the size checked first.
bool EqArchiveCopy(const std::string& from, const std::string& to, std::string* why) {
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(from, ec);
  if (ec || bytes > kEqArchiveCopyLimit) {
    *why = from + (ec ? ": " + ec.message() : std::string(": larger than 4 GiB"));
    return false;
  }
  std::ifstream in(from, std::ios::binary);
  std::string data;
  data.reserve(size_t(bytes));
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  platform::AtomicFile out;
  if (!in.good() && !in.eof()) {
    *why = from + ": cannot be read";
    return false;
  }
  if (!out.Open(to, "wb") || !out.Write(data) || !out.Commit()) {
    *why = to + ": " + (out.Error().empty() ? std::string("not written") : out.Error());
    return false;
  }
  return true;
}

}  // namespace

std::string QZ_GmapPs_EQ::ArchiveSeedName(int y, int mo, int d, int h, int mi, double s) {
  char name[64];
  const int whole = int(std::floor(s));
  if (s - whole >= 0.95)
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d10.QEN.SEED", y, mo, d, h, mi, whole);
  else
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%03d.QEN.SEED", y, mo, d, h, mi,
                  int(std::lround(s * 10)));
  return name;
}

int QZ_GmapPs_EQ::WriteEqtAndSeedList(QZ_GeoProj*, const std::string& rootIn,
                                      const std::string& outputIn,
                                      const std::vector<QZ_Vector2D>* polygon) {
  namespace fs = std::filesystem;
  error_.clear();
  std::string root = rootIn, output = outputIn;
  if (!root.empty() && root.back() != '/') root += '/';
  if (!output.empty() && output.back() != '/') output += '/';
  std::error_code ec;
  fs::create_directories(output + "seed", ec);
  if (!fs::is_directory(output + "seed", ec)) {
    error_ = "The folder " + output + "seed/ cannot be made.";
    return 0;
  }
  platform::AtomicFile eqt;
  if (!eqt.Open(output + "Earthquake.eqt", "w")) {
    error_ = "Cannot write " + output + "Earthquake.eqt: " + eqt.Error();
    return 0;
  }
  eqt.Printf("! time zone: %5.2f\n", double(timeZone));
  eqt.Printf("! EQT catalogue simulated by Lunavex_Map\n! \n");
  eqt.Printf("yyyy\tmm\tdd\thh\tMM\tss.ss\t+nn.nnnn\t+eee.eeee\tddd.dd\tm.mm\n");
  std::vector<QZ_XY> poly;
  if (polygon && polygon->size() >= 3)
    for (const QZ_Vector2D& v : *polygon) poly.push_back({v.x, v.y});
  int written = 0, uncopied = 0;
  std::string why;
  for (const QZ_EqEvent& e : quakes) {
    if (e.state == -1) continue;
    if (e.state == -2) break;
    if (!poly.empty() && QZ_Geometry::InsidePolygon(poly, e.longitude, e.latitude) < 0) continue;
    // The event's time in zone 0.
    int y = e.year, mo = e.month, d = e.day, h = e.hour, mi = e.minute;
    double s = e.second;
    if (std::fabs(timeZone) > 0.1f) ShiftCivilTime(y, mo, d, h, mi, s, -double(timeZone) * 3600);
    // The tries 0, -0.05, +0.05, -0.10, ... while the shift is below 19.95 s.
    std::string found;
    int fy = 0, fmo = 0, fd = 0, fh = 0, fmi = 0;
    double fs_ = 0;
    for (int k = 0; found.empty(); ++k) {
      const double shift = (k == 0 ? 0.0 : (k % 2 ? -1.0 : 1.0) * 0.05 * ((k + 1) / 2));
      if (std::fabs(shift) >= 19.95 - 1e-9) break;
      int ty = y, tmo = mo, td = d, th = h, tmi = mi;
      double ts = s;
      // Steps of whole hundredths of a second, so that names round the same
      // way for every try.
      ShiftCivilTime(ty, tmo, td, th, tmi, ts, shift);
      ts = std::round(ts * 1e4) / 1e4;
      char folder[32];
      std::snprintf(folder, sizeof folder, "%04d/%04d%02d/", ty, ty, tmo);
      const std::string path = root + folder + ArchiveSeedName(ty, tmo, td, th, tmi, ts);
      if (fs::is_regular_file(path, ec)) {
        found = path;
        fy = ty, fmo = tmo, fd = td, fh = th, fmi = tmi, fs_ = ts;
      }
    }
    if (found.empty()) continue;
    char tag[64];
    std::snprintf(tag, sizeof tag, "%04d_%02d_%02d_%02d_%02d_%05d.seed", fy, fmo, fd, fh, fmi,
                  int(std::lround(fs_ * 1000)));
    std::string reason;
    const int flag = EqArchiveCopy(found, output + "seed/" + tag, &reason) ? 2 : 1;
    if (flag == 1) {
      ++uncopied;
      if (why.empty()) why = reason;
      platform::Log(platform::LogLevel::Warning, "SEED file not copied: %s", reason.c_str());
    }
    eqt.Printf("%04d\t%02d\t%02d\t%02d\t%02d\t%05.2f\t%08.4f\t%09.4f\t%06.2f\t%4.2f\t%1d\n",
               int(e.year), int(e.month), int(e.day), int(e.hour), int(e.minute), double(e.second),
               e.latitude, e.longitude, double(e.depth), double(e.magnitude), flag);
    ++written;
  }
  if (!eqt.Commit()) {
    error_ = "Cannot write " + output + "Earthquake.eqt: " + eqt.Error();
    return 0;
  }
  if (uncopied) error_ = std::to_string(uncopied) + " SEED files could not be copied (" + why + ")";
  return written;
}

// ---------------------------------------------------------------- continuous records

namespace {

// Seconds from the civil time a to the civil time b (both in one zone),
// exact to the microsecond.
double EqArchiveSecondsBetween(int ya, int moa, int da, int ha, int mia, double sa, int yb, int mob,
                               int db, int hb, int mib, double sb) {
  const double days = JulianDayOfCalendarDate(yb, mob, db) - JulianDayOfCalendarDate(ya, moa, da);
  const double s = days * 86400.0 + (hb - ha) * 3600.0 + (mib - mia) * 60.0 + (sb - sa);
  return std::round(s * 1e6) / 1e6;
}

// The civil time (zone 0) of a SAC header's first sample: its reference
// time and b.
void EqArchiveSacStart(const QZ_SacHeader& h, int& y, int& mo, int& d, int& hh, int& mi,
                       double& s) {
  y = h.nzyear, mo = 1, d = 1;
  DayOfYearToDate(h.nzjday, h.nzyear, mo, d);
  hh = h.nzhour, mi = h.nzmin;
  s = h.nzsec + h.nzmsec * 0.001;
  ShiftCivilTime(y, mo, d, hh, mi, s, std::round(double(h.b) * 1e6) / 1e6);
}

}  // namespace

bool QZ_GmapPs_EQ::RecordNameEnds(const std::string& name, const char* tail) {
  const std::string up = UpperAscii(name), t = tail;
  return up.size() >= t.size() && up.compare(up.size() - t.size(), t.size(), t) == 0;
}

std::vector<std::string> QZ_GmapPs_EQ::ContinuousRecordFiles(const std::string& folder,
                                                             const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code fec;
    if (name.empty() || name[0] == '.' || !it->is_regular_file(fec)) continue;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.find('.', prefix.size()) == std::string::npos) continue;
    names.push_back(it->path().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

int QZ_GmapPs_EQ::ContinuousRecordKind(const std::string& root) {
  if (root.find("tn_hour_byday") != std::string::npos) return 6;
  if (root.find("tn_day_byday") != std::string::npos || root.find("tn_byday") != std::string::npos)
    return 5;
  if (root.find("tn_daysacs") != std::string::npos) return 3;
  if (root.find("Ctn_hour") != std::string::npos || root.find("ctn_hour") != std::string::npos)
    return 2;
  if (root.find("Ctn") != std::string::npos || root.find("ctn") != std::string::npos) return 4;
  return 0;
}

int QZ_GmapPs_EQ::ScanContinuousRecordFolders(const QZ_Earth_LayEHS* model, QZ_GeoProj*,
                                              const std::string& root, const std::string& output,
                                              const std::vector<QZ_Vector2D>*) {
  error_.clear();
  const QZ_OptionRow* row = GetOptionRowCount() > 10 ? GetOptionRow(10) : nullptr;
  return ScanContinuousRecords(quakes, timeZone, row ? row->value : 0, row ? row->value2 : 0, model,
                               root, output, &error_, nullptr);
}

int QZ_GmapPs_EQ::ScanContinuousRecords(const std::vector<QZ_EqEvent>& quakes, float timeZone,
                                        double Tb, double length, const QZ_Earth_LayEHS* model,
                                        const std::string& rootIn, const std::string& outputIn,
                                        std::string* error, platform::JobControl* job) {
  std::string dummy;
  std::string& error_ = error ? *error : dummy;
  error_.clear();
  const int kind = ContinuousRecordKind(rootIn);
  if (kind == 0) {
    error_ =
        "The folder must be named as: YYYYMMctn or YYYYMMctn_hour or ctn_hour_byday or "
        "ctn_hour_byday!!";
    return 0;
  }
  if (!model) {
    error_ = "The theoretical P and S times need the map's earth-model layer.";
    return 0;
  }
  std::string root = rootIn, output = outputIn;
  if (!root.empty() && root.back() != '/') root += '/';
  if (!output.empty() && output.back() != '/') output += '/';
  // The records' zone: "fntz" and hours and minutes (fntz800 8 h, fntz-0530 -5.5 h).
  float recordZone = 0;
  if (const size_t at = rootIn.find("fntz"); at != std::string::npos)
    if (!ParseZoneText(rootIn.c_str() + at + 4, &recordZone)) recordZone = 0;
  const bool hourly = kind == 6 || kind == 2, dayFolders = kind == 6 || kind == 5;
  // The events up to the first that stops the list.
  size_t end = 0;
  while (end < quakes.size() && quakes[end].state != -2) ++end;
  // What each thread keeps between its events: the loaded set of a record
  // key and its start (zone 0), the model's travel times.
  struct Cutter {
    QZ_FK fk;
    std::string lastKey = "none";
    std::unique_ptr<QZ_WaveData> set;
    int sy = 0, smo = 0, sd = 0, sh = 0, smi = 0;
    double ss = 0;
    // The record files of the last folder and key listed, and the headers
    // of its single SAC files (1 read, 0 not yet, -1 unreadable).
    std::string listed;
    std::vector<std::string> entries;
    std::vector<char> kinds;  // 'd' SEED, 'x' SAC set, 's' SAC, 0 other
    std::vector<QZ_SacHeader> headers;
    std::vector<signed char> headerState;
    QZ_SacOpenFiles open;     // the listed SAC files, opened once
    bool outputHere = false;  // the sets are written into the listed folder
  };
  // Event e cut with the thread's cutter: 1 written, -1 not written, 0
  // nothing to cut. The set written depends on the event and its records
  // only, so that events may be cut on any thread in any order.
  // The sets land together at the end: each is written whole into the
  // batch's hidden folder (a set that fails is removed alone), all are made
  // durable with one sync and moved into place by the events' order.
  platform::AtomicFileSet batch(output);
  auto cutOne = [&](const QZ_EqEvent& e, long order, Cutter& c, std::string& nameStore) -> int {
    QZ_FK& fk = c.fk;
    std::string& lastKey = c.lastKey;
    std::unique_ptr<QZ_WaveData>& set = c.set;
    int &sy = c.sy, &smo = c.smo, &sd = c.sd, &sh = c.sh, &smi = c.smi;
    double& ss = c.ss;
    if (e.state == -1) return 0;
    // The origin in zone 0 and in the records' zone.
    int uy = e.year, umo = e.month, ud = e.day, uh = e.hour, umi = e.minute;
    double us = e.second;
    ShiftCivilTime(uy, umo, ud, uh, umi, us, -double(timeZone) * 3600);
    int ky = uy, kmo = umo, kd = ud, kh = uh, kmi = umi;
    double ks = us;
    ShiftCivilTime(ky, kmo, kd, kh, kmi, ks, double(recordZone) * 3600);
    char folder[32], key[32];
    if (dayFolders)
      std::snprintf(folder, sizeof folder, "%04d%02d%02d/", ky, kmo, kd);
    else
      std::snprintf(folder, sizeof folder, "%04d%02d/", int(e.year), int(e.month));
    if (hourly)
      std::snprintf(key, sizeof key, "%04d%02d%02d%02d", ky, kmo, kd, kh);
    else if (kind == 3)
      std::snprintf(key, sizeof key, "%04d_%02d_%02d", ky, kmo, kd);
    else
      std::snprintf(key, sizeof key, "%04d%02d%02d", ky, kmo, kd);
    const std::string recordFolder = root + folder;
    std::error_code ec;
    if (!std::filesystem::is_directory(recordFolder, ec)) return 0;
    // Single SAC files are read as the window around this origin only, so a
    // set read from them serves this event alone.
    char origin[48];
    std::snprintf(origin, sizeof origin, "@%04d%02d%02d%02d%02d%09.6f", uy, umo, ud, uh, umi, us);
    if (key != lastKey && std::string(key) + origin != lastKey) {
      set.reset();
      bool windowed = false;
      int loaded = 0;
      if (c.listed != recordFolder + key) {
        c.listed = recordFolder + key;
        c.entries = QZ_GmapPs_EQ::ContinuousRecordFiles(recordFolder, key);
        c.kinds.clear();
        for (const std::string& path : c.entries) {
          const bool sacs = QZ_GmapPs_EQ::RecordNameEnds(path, "SACS");
          c.kinds.push_back(QZ_GmapPs_EQ::RecordNameEnds(path, "SEED")  ? 'd'
                            : sacs                                      ? 'x'
                            : QZ_GmapPs_EQ::RecordNameEnds(path, "SAC") ? 's'
                                                                        : 0);
        }
        c.headers.assign(c.entries.size(), QZ_SacHeader{});
        c.headerState.assign(c.entries.size(), 0);
        c.open.Clear();
        std::error_code eq;
        c.outputHere = std::filesystem::equivalent(recordFolder, output, eq);
      }
      for (size_t entry = 0; entry < c.entries.size(); ++entry) {
        const std::string& path = c.entries[entry];
        const char k = c.kinds[entry];
        const bool seed = k == 'd', sacs = k == 'x', sac = k == 's';
        if (!seed && !sacs && !sac) continue;
        if (!set) {
          if (seed)
            set = std::make_unique<QZ_WaveDataSeed>();
          else if (sacs)
            set = std::make_unique<QZ_WaveDataSAC_Ex>();
          else
            set = std::make_unique<QZ_WaveDataSAC>();
        }
        const int clear = loaded == 0 ? 1 : 0;
        int got = 0;
        if (sac) {
          windowed = true;
          // Only a record that holds some of the window is read.
          if (c.headerState[entry] == 0)
            c.headerState[entry] = SacReadHeader(path.c_str(), &c.headers[entry]) == 1 ? 1 : -1;
          const QZ_SacHeader& rh = c.headers[entry];
          if (c.headerState[entry] != 1 || !(rh.delta > 0)) continue;
          int ry = 0, rmo = 0, rd = 0, rhh = 0, rmi = 0;
          double rs = 0;
          EqArchiveSacStart(rh, ry, rmo, rd, rhh, rmi, rs);
          const double at =
              EqArchiveSecondsBetween(ry, rmo, rd, rhh, rmi, rs, uy, umo, ud, uh, umi, us);
          if (at + (length - Tb) <= 0 || at - Tb >= double(rh.npts) * rh.delta) continue;
          const double around = JulianDayOfDate(uy, umo, ud, uh, umi, float(us), 0);
          // The window of Length seconds from -Tb (from the record's start
          // when the origin lies closer to it), and a second more: the read
          // counts its samples with the header's 32-bit interval and may fall
          // one short.
          const double after = length + std::max(-Tb, -at);
          if (auto* sacSet = dynamic_cast<QZ_WaveDataSAC*>(set.get()))
            got =
                sacSet->ExtractAroundTime(path, clear, around, float(Tb), float(after + 1), c.open);
          else
            got = set->ExtractAroundTime(path, clear, around, float(Tb), float(after + 1));
        } else {
          got = set->ReadFile(path, clear);
        }
        if (got > 0) ++loaded;
      }
      if (!set || loaded == 0 || set->GetTraceCount() <= 0) {
        set.reset();
        lastKey = "none";  // a later event of the key that was loaded reads again
        return 0;
      }
      set->MakeSacHeaders();
      // Every record trace goes into the event sets (the writer leaves out
      // the traces of unselected stations).
      for (auto& st : set->stations) st->selected = 1;
      // The set's start: its first trace's first sample.
      const QZ_SacHeader* h0 = set->GetTrace(0)->GetSacHeader();
      if (!h0) {
        set.reset();
        lastKey = "none";
        return 0;
      }
      EqArchiveSacStart(*h0, sy, smo, sd, sh, smi, ss);
      lastKey = windowed ? std::string(key) + origin : std::string(key);
    }
    if (!set) return 0;
    const double delta = set->GetTrace(0)->GetDelta();
    if (!(delta > 0)) return 0;
    // The origin's offset in the set, the window from -Tb (not before the
    // set's start) for Length seconds.
    const double a = EqArchiveSecondsBetween(sy, smo, sd, sh, smi, ss, uy, umo, ud, uh, umi, us);
    const double w = std::max(-Tb, -a);
    // Intervals from 32-bit headers (0.05 is 0.0500000007): a thousandth of
    // a sample keeps the integer parts from falling one short.
    const int first = int(std::floor((a + w) / delta + 1e-3));
    const int count = int(std::floor(length / delta + 1e-3));
    // A window past the record's end holds none of its samples: no set.
    if (count <= 0 || first >= set->GetTrace(0)->GetSampleCount()) return 0;
    char name[160];
    std::snprintf(name, sizeof name, "%04d_%02d_%02d_%02d_%02d_%05d_M%3.1f.sacs", int(e.year),
                  int(e.month), int(e.day), int(e.hour), int(e.minute),
                  int(std::lround(double(e.second) * 1000)), double(e.magnitude));
    // A record is never replaced by a set cut from it (an earlier cut's set
    // in the record folder is read as a record of its day): a failure.
    if (c.outputHere &&
        std::binary_search(c.entries.begin(), c.entries.end(), recordFolder + name)) {
      nameStore = name;
      return -1;
    }
    fk.SetSourceReceiver(e.depth, 0);
    for (auto& tp : set->traces) {
      QZ_WaveTrace& t = *tp;
      QZ_SacHeader* h = t.GetSacHeader();
      if (!h) continue;
      h->b = float(w);
      h->user0 = e.magnitude;
      h->evlo = float(e.longitude), h->evla = float(e.latitude), h->evdp = e.depth;
      if (t.station && t.station->longitude > -181) {
        h->stlo = t.station->longitude, h->stla = t.station->latitude;
      }
      if (h->stlo > -181 && h->stla > -91 && !(h->stlo == -12345.0f)) {
        h->az =
            QZ_Math::GreatCircleAzimuth(float(e.longitude), float(e.latitude), h->stlo, h->stla);
        h->dist =
            QZ_Math::GreatCircleDistance(float(e.longitude), float(e.latitude), h->stlo, h->stla) /
            1000.0f;
        double take = 0, dtdr = 0, dtdz = 0;
        const float z = e.depth, r = h->dist;
        h->t1 = float(fk.TravelTime(z, 0, r, 1, &take, &dtdr, &dtdz));
        const double pUp = fk.TravelTime(z + 0.1f, 0, r, 1, &take, &dtdr, &dtdz);
        const double pDown = fk.TravelTime(z - 0.1f, 0, r, 1, &take, &dtdr, &dtdz);
        h->t7 = float((pUp - pDown) / 0.2);
        h->t6 = float(dtdr);
        h->t2 = float(fk.TravelTime(z, 0, r, 2, &take, &dtdr, &dtdz));
        const double sUp = fk.TravelTime(z + 0.1f, 0, r, 2, &take, &dtdr, &dtdz);
        const double sDown = fk.TravelTime(z - 0.1f, 0, r, 2, &take, &dtdr, &dtdz);
        h->t9 = float((sUp - sDown) / 0.2);
        h->t8 = float(dtdr);
        SacSetText(h->kt1, 8, "tp_cal");
        SacSetText(h->kt2, 8, "ts_cal");
      }
    }
    // The writer dates the file from the set's start and the first sample;
    // the reference time of the headers is the origin (b = w, picks from the
    // origin), so the start is given as origin - first x delta while the
    // set is written, and put back after.
    const QZ_WaveSetHeader saved = set->GetSetHeader();
    {
      int oy = uy, omo = umo, od = ud, oh = uh, omi = umi;
      double os = us;
      ShiftCivilTime(oy, omo, od, oh, omi, os, -first * delta);
      QZ_WaveSetHeader& sh2 = set->setHeader;
      std::snprintf(sh2.acqDate, sizeof sh2.acqDate, "%04d/%02d/%02d", oy, omo, od);
      const int whole = int(std::floor(os));
      std::snprintf(sh2.acqTime, sizeof sh2.acqTime, "%02d:%02d:%02d", oh, omi, whole);
      sh2.acqMicroseconds = int32_t(std::lround((os - whole) * 1e6));
    }
    nameStore = name;
    const int r =
        QZ_WaveData::ExportSacs(output + name, set.get(), first, count, -1, 1, 0, &batch, order);
    set->setHeader = saved;
    return r != 0 ? -1 : 1;
  };
  // Events in blocks over the threads; the counts and the first failure in
  // the events' order after.
  std::vector<signed char> result(end, 0);
  std::vector<std::string> names(end);
  std::atomic<long> done{0};
  std::exception_ptr fault;
  std::mutex faultMutex;
  std::atomic<bool> faulted{false};
#pragma omp parallel num_threads(std::max(1, std::min(omp_get_max_threads(), 8)))
  {
    Cutter c;
    c.fk.SetModel(*model);
#pragma omp for schedule(dynamic, 8)
    for (long i = 0; i < long(end); ++i) {
      if (faulted.load(std::memory_order_relaxed) || (job && job->StopRequested())) continue;
      try {
        result[size_t(i)] =
            static_cast<signed char>(cutOne(quakes[size_t(i)], i, c, names[size_t(i)]));
      } catch (...) {
        std::lock_guard<std::mutex> lock(faultMutex);
        if (!fault) fault = std::current_exception();
        faulted = true;
      }
      if (job) job->SetProgress(done.fetch_add(1) + 1, long(quakes.size()));
    }
  }
  // The sets cut so far land also when the cut stops or fails, as each
  // set written used to land at once.
  const bool landed = batch.Commit();
  if (fault) std::rethrow_exception(fault);
  if (job) job->ThrowIfStopped();
  if (!landed) {
    std::vector<std::string> out = batch.NotMoved();
    std::sort(out.begin(), out.end());
    for (size_t i = 0; i < end; ++i)
      if (result[i] == 1 && std::binary_search(out.begin(), out.end(), names[i])) result[i] = -1;
  }
  int written = 0, failed = 0;
  std::string why;
  for (size_t i = 0; i < end; ++i) {
    written += result[i] == 1;
    if (result[i] == -1 && failed++ == 0) why = output + names[i];
  }
  if (failed && !landed && !batch.Error().empty()) why += ": " + batch.Error();
  if (failed) error_ = std::to_string(failed) + " event sets could not be written (" + why + ")";
  return written;
}
