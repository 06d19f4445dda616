// SAC files as waveform sets, and waveform sets as SAC files.
#include "waveform/WaveDataSac.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/Trim.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Portable.h"
#include "platform/StrFormat.h"
#include "waveform/BinaryFile.h"
#include "waveform/SampleKernels.h"

namespace {

// Turns SAC files into traces with stations inside a waveform set, and writes the traces of a set
// back as SAC files. Reading goes through OpenSac, which checks and prepares the header, then
// StationFromHeader and TraceFromHeader, then a sample read that brings the values to the host's
// byte order. Whole files, time windows and file lists differ in how they choose samples and edit
// the header in between. A station is added to the set before its trace is built, because the
// trace holds a plain pointer to it. The export works from the set's acquisition time and updates
// the SAC header kept with each trace.
constexpr bool kDataHostLittle = std::endian::native == std::endian::little;

// Copies at most width - 1 characters and zeroes the rest, so the field ends with a zero even when
// the text is cut: with width 4, "counts" becomes "cou". The width must be at least 1, since width
// - 1 is unsigned.
void CopyField(char* dst, size_t width, const std::string& s) {
  size_t n = std::min(s.size(), width - 1);
  std::memset(dst, 0, width);
  std::memcpy(dst, s.data(), n);
}

std::string Trimmed(const char* field, size_t width) { return SacGetText(field, width); }

// A header read from an open SAC file, checked against the file length and
// prepared; false (with a message) when the file cannot hold what it announces.
struct SacOpen {
  lv_wave::BinaryFile file;
  QZ_SacHeader hdr{};
  QZ_SacPrepared prep;
  bool big = false;
  double refJulian = 0;
};

// Reference-time fields hold small numbers (or the undefined -12345); values
// far beyond make no date and overflow the time arithmetic.
bool SacReferenceTimeUsable(const QZ_SacHeader& h) {
  // Both ends of the range are generous on purpose: the undefined -12345 has to pass here.
  for (int32_t v : {h.nzyear, h.nzjday, h.nzhour, h.nzmin, h.nzsec, h.nzmsec})
    if (v < -100000 || v > 100000) return false;
  return true;
}

// Fills s step by step and may leave it half filled on false, so callers must not use s after a
// failure.
bool OpenSac(const std::string& path, SacOpen& s) {
  if (!s.file.Open(path)) return false;
  if (!s.file.ReadAt(0, &s.hdr, sizeof s.hdr)) {
    platform::Log(platform::LogLevel::Warning, "SAC file %s is shorter than its header",
                  path.c_str());
    return false;
  }
  SacByteOrder order = SacDetectByteOrder(s.hdr, s.file.Size());
  if (order == SacByteOrder::Unknown) {
    platform::Log(platform::LogLevel::Warning, "%s is not a SAC file", path.c_str());
    return false;
  }
  s.big = order == SacByteOrder::Big;
  // The byte order has to be known first, and npts and the time fields are looked at as numbers
  // after this call.
  s.prep = PrepareSacHeader(&s.hdr, s.big);
  // Worked out in 64 bits, because 4 * npts overflows an int from 536870912 samples on. A file of
  // 1000 samples needs its header plus 4000 bytes.
  int64_t need = kSacHeaderBytes + 4 * (int64_t)s.hdr.npts;
  // A negative file size skips the length comparison; a negative npts is refused in either case.
  if (s.hdr.npts < 0 || (s.file.Size() >= 0 && need > s.file.Size())) {
    platform::Log(platform::LogLevel::Warning, "SAC file %s is shorter than its %d samples",
                  path.c_str(), s.hdr.npts);
    return false;
  }
  if (!SacReferenceTimeUsable(s.hdr)) {
    platform::Log(platform::LogLevel::Warning, "SAC file %s has an impossible reference time",
                  path.c_str());
    return false;
  }
  s.refJulian = JulianDayOfDate(s.prep.year, s.prep.month, s.prep.day, s.hdr.nzhour, s.hdr.nzmin,
                                (float)s.prep.second, 0.0f);
  return true;
}

// Reads n samples starting at sample firstSample, counted from the end of the header. The caller
// makes sure that out has room for n values; a count of zero or less succeeds without touching
// out.
bool ReadSamples(SacOpen& s, int64_t firstSample, int n, float* out) {
  if (n <= 0) return true;
  if (!s.file.ReadAt(kSacHeaderBytes + 4 * firstSample, out, sizeof(float) * (size_t)n))
    return false;
  // The two flags are equal exactly when the orders differ: a big-endian file on a little-endian
  // host (true, true) or a little-endian file on a big-endian host (false, false).
  if (s.big == kDataHostLittle) SacSwapSamples(out, (size_t)n);
  return true;
}

// All npts samples of an open file into a trace made with no samples. The
// trace's array is sized without being filled and the file is read straight
// into it (in reads of up to 4 MB), then each read is swapped (when the file's
// byte order is not ours) and summed into the statistics in one pass. The
// slack up to the trace's rounded capacity is zeros, as QZ_WaveTrace(n) gives;
// a failed read leaves the trace without samples, never with unread values.
bool LoadTraceSamples(SacOpen& s, QZ_WaveTrace& t) {
  const int n = s.hdr.npts;
  if (n <= 0) {
    t.UpdateStatistics(false);
    return true;
  }
  // Rounds up to a multiple of 256: 1000 samples get 1024 places, 256 get 256.
  const int cap = ((n + 255) / 256) * 256;
  try {
    t.samples.clear();
    t.samples.resize((size_t)cap);  // uninitialised: every element is written below
  } catch (const std::bad_alloc&) {
    t.samples.clear();
    return false;
  }
  constexpr int kBlock = 1 << 20;
  float* out = t.samples.data();
  lv_wave::SampleStats st;
  st.count = n;
  const bool swap = s.big == kDataHostLittle;
  // The first block is read at a given position and later ones continue from where the file
  // stands, so nothing else may read from or move this file while the loop runs.
  for (int done = 0; done < n;) {
    const int m = std::min(kBlock, n - done);
    const size_t bytes = sizeof(float) * (size_t)m;
    const bool ok = done == 0 ? s.file.ReadAt(kSacHeaderBytes, out, bytes)
                              : s.file.Read(out + done, bytes) == bytes;
    if (!ok) {
      t.samples.clear();
      return false;
    }
    st.Add(out + done, done, m, swap);
    done += m;
  }
  // The resize left these places unset, so they must be filled before the trace is handed on.
  std::fill(out + n, out + cap, 0.0f);
  t.hdr.sampleCount = n;
  t.hdr.capacity = cap;
  t.ApplyStatistics(st.maximum, st.minimum, st.Total(), false);
  return true;
}

void FillSetHeader(QZ_WaveSetHeader& sh, const std::string& note, const std::string& unit, int year,
                   int month, int day, int hour, int minute, int second, int msec) {
  platform::SPrintC(sh.note, sizeof sh.note, "%s", note.c_str());
  std::strcpy(sh.traceSort, "ASCHNNO");
  std::strcpy(sh.timeUnits, "time(sec)");
  platform::SPrintC(sh.waveUnits, sizeof sh.waveUnits, "%s", unit.c_str());
  std::strcpy(sh.comments, "SAC->SEG2: by Vyr::Seismogram");
  // LoadSacFiles and ExportStart parse these texts back with matching patterns, so a change of
  // layout here has to be made there too. The remainders keep each number to its width: a year of
  // 12024 is written as 2024.
  platform::SPrintC(sh.acqDate, sizeof sh.acqDate, "%04d/%02d/%02d", year % 10000, month % 100,
                    day % 100);
  platform::SPrintC(sh.acqTime, sizeof sh.acqTime, "%02d:%02d:%02d", hour % 100, minute % 100,
                    second % 100);
  sh.acqMicroseconds = msec * 1000;
}

std::unique_ptr<CStationObj> StationFromHeader(const QZ_SacHeader& h, const std::string& unit) {
  auto st = std::make_unique<CStationObj>(SacGetDefinedText(h.knetwk, 8), Trimmed(h.kstnm, 8));
  st->longitude = h.stlo;
  st->latitude = h.stla;
  // The sensor's depth is taken off the surface elevation: 500 m with a depth of 20 m gives 480 m.
  // An undefined depth (-12345) is not above zero and counts as none.
  st->elevation = h.stel - (h.stdp > 0 ? h.stdp : 0.0f);
  st->sensor = "unknown";
  st->factor1 = 1.0f;
  st->factor2 = 0.0f;
  st->unitText = unit;
  st->instrument = Trimmed(h.kinst, 8);
  st->value16[1] = 24;
  st->description = "Extract from SAC file";
  st->pTime = h.t1;
  st->sTime = h.t2;
  st->pAmplitude = h.user1;
  st->component = Trimmed(h.kcmpnm, 8);
  st->distance = h.dist;
  st->azimuth = h.az;
  st->selected = 1;
  return st;
}

// Builds a trace with room for n samples, leaving the reading of the samples to the caller. The
// station must not be null and has to outlive the trace, which stores the bare pointer.
std::unique_ptr<QZ_WaveTrace> TraceFromHeader(const QZ_SacHeader& h, const QZ_SacPrepared& p,
                                              CStationObj* st, int n, double refJulian) {
  auto t = std::make_unique<QZ_WaveTrace>(n);
  t->station = st;
  QZ_WaveTraceHeader& th = t->hdr;
  CopyField(th.unit, sizeof th.unit, p.unit);
  th.traceNumber = 0;
  th.rx = st->longitude;
  th.ry = st->latitude;
  th.rz = st->elevation;
  // Undefined values count as 0. Elevation is in metres and depth in kilometres, so an elevation
  // of 100 and a depth of 5 give sz = 100 - 5000 = -4900, metres with up positive.
  double evel = h.evel < -12344 ? 0 : h.evel, evdp = h.evdp < -12344 ? 0 : h.evdp;
  th.sx = h.evlo;
  th.sy = h.evla;
  th.sz = evel - 1000.0 * evdp;
  th.delta = h.delta;
  th.startTime = h.b;
  // Pick times count from the reference time, pick positions from the first sample: t1 = 12.5, b =
  // 2.5 and delta = 0.5 give sample 20. An undefined or zero time sets no pick.
  if (h.t1 > 0) {
    th.pickP = QZ_Math::SaturatedInt((h.t1 - h.b) / h.delta);
    th.pickPValue = 10;
  }
  if (h.t2 > 0) {
    th.pickS = QZ_Math::SaturatedInt((h.t2 - h.b) / h.delta);
    th.pickSValue = 10;
  }
  th.dataFormat = 4;
  th.beginJulian = refJulian;
  th.stackCount = 1;
  th.cmpaz = h.cmpaz;
  th.cmpinc = h.cmpinc;
  th.ampFactor = p.amplitudeFactor;
  std::string cmp = Trimmed(h.kcmpnm, 8);
  CopyField(th.channel, sizeof th.channel, cmp);
  platform::SPrintC(th.lineId, sizeof th.lineId, "%s%s:%s", st->network.c_str(),
                    st->station.c_str(), cmp.c_str());
  platform::SPrintC(th.note, sizeof th.note, "%s", SacGetText(h.kevnm, 16).c_str());
  return t;
}

// Rewrites the six reference-time fields from a Julian day. SAC stores the day of the year instead
// of month and day, so 1 February becomes 32.
void MoveReference(QZ_SacHeader& h, double julian) {
  QZ_SacTime t = SacTimeOfJulianDay(julian);
  h.nzyear = t.year;
  h.nzjday = DayOfYear(t.year, t.month, t.day);
  h.nzhour = t.hour;
  h.nzmin = t.minute;
  h.nzsec = t.second;
  h.nzmsec = t.msec;
}

// Keeps names taken from headers inside the folder they are written to.
std::string SafeName(std::string s) {
  for (char& c : s)
    if (c == '/' || c == '\\' || c == ':' || (unsigned char)c < 32) c = '_';
  // These two names have no character the loop replaces, yet stand for folders.
  if (s == "." || s == "..") s = "_";
  return s;
}

}  // namespace

namespace {

// With clear above zero the caller empties the set before adding, so a full set is no obstacle
// then.
bool RoomForTrace(const QZ_WaveData& set, int clear) {
  if (clear > 0 || set.GetTraceCount() < WAVE_MAX_TRACES) return true;
  platform::MessageBox::Format(platform::MB_OK, "To many channels, only %d will be loaded!",
                               WAVE_MAX_TRACES);
  return false;
}

}  // namespace

int QZ_WaveDataSAC::ReadFile(const std::string& path, int clear, int64_t, int64_t) {
  SacOpen s;
  // Both checks come before Clear, so a file that cannot be opened as SAC leaves the present set
  // as it was.
  if (!OpenSac(path, s) || !RoomForTrace(*this, clear)) return 0;
  if (clear > 0) Clear(false);
  const QZ_SacHeader& h = s.hdr;
  FillSetHeader(setHeader, "GSE File:" + platform::FileNameOf(path), s.prep.unit, s.prep.year,
                s.prep.month, s.prep.day, h.nzhour, h.nzmin, h.nzsec, h.nzmsec);
  CStationObj* st = AddStation(StationFromHeader(h, s.prep.unit));
  auto t = TraceFromHeader(h, s.prep, st, h.npts, s.refJulian);
  t->SetSacHeader(h);
  if (h.npts > 0 && !ReadSamples(s, 0, h.npts, t->samples.data())) {
    platform::Log(platform::LogLevel::Error, "Error in reading SAC data for reading %s",
                  path.c_str());
    // Takes back the station added above, which no trace in the set refers to.
    stations.pop_back();
    return 0;
  }
  AddTrace(std::move(t));
  // Runs over the whole set, so that after an append each trace's number again equals its
  // position.
  for (int i = 0; i < GetTraceCount(); ++i) {
    GetTrace(i)->SetTraceNumber((int16_t)i);
    GetTrace(i)->UpdateStatistics(false);
  }
  return 1;
}

int QZ_WaveDataSAC::ExtractWindow(const std::string& path, int clear, double start, float length) {
  return ReadWindow(path, clear, start, 0.0f, length, false);
}

int QZ_WaveDataSAC::ExtractAroundTime(const std::string& path, int clear, double reference,
                                      float lead, float length) {
  return ReadWindow(path, clear, reference, lead, length, true);
}

struct QZ_SacOpenFiles::Files {
  // Kept sorted by path for the binary search in Find. Each entry is held by pointer, so a SacOpen
  // stays at its address when an insertion moves the vector's elements; Clear ends the life of
  // them all.
  std::vector<std::pair<std::string, std::unique_ptr<SacOpen>>> open;  // by path
  // The file of path opened (and kept when there is room), nullptr when it
  // cannot be read as SAC.
  SacOpen* Find(const std::string& path, SacOpen& local) {
    auto it = std::lower_bound(open.begin(), open.end(), path,
                               [](const std::pair<std::string, std::unique_ptr<SacOpen>>& e,
                                  const std::string& p) { return e.first < p; });
    if (it != open.end() && it->first == path) return it->second.get();
    // With 256 files kept, a further one is opened into the caller's local object and lasts as
    // long as that does. Nothing is evicted to make room.
    if (open.size() >= 256) return OpenSac(path, local) ? &local : nullptr;
    auto s = std::make_unique<SacOpen>();
    // A file that fails is not remembered, so the next request for it tries to open it again.
    if (!OpenSac(path, *s)) return nullptr;
    // The search position is still valid, as the vector has not changed since, and inserting there
    // keeps the order.
    return open.insert(it, {path, std::move(s)})->second.get();
  }
};

QZ_SacOpenFiles::QZ_SacOpenFiles() : files(std::make_unique<Files>()) {}
// Defined here, where Files is a complete type; the header just declares it, and unique_ptr needs
// the full type to delete it.
QZ_SacOpenFiles::~QZ_SacOpenFiles() = default;
void QZ_SacOpenFiles::Clear() { files->open.clear(); }

int QZ_WaveDataSAC::ExtractAroundTime(const std::string& path, int clear, double reference,
                                      float lead, float length, QZ_SacOpenFiles& open) {
  return ReadWindow(path, clear, reference, lead, length, true, &open);
}

// Cuts one window and adds it as a trace. With around false, time is the window's start and lead
// is unused; with around true, the window runs from lead seconds before time to length seconds
// after it. An open list, when given, supplies the file.
int QZ_WaveDataSAC::ReadWindow(const std::string& path, int clear, double time, float lead,
                               float length, bool around, QZ_SacOpenFiles* open) {
  SacOpen local;
  SacOpen* opened =
      open ? open->files->Find(path, local) : (OpenSac(path, local) ? &local : nullptr);
  if (!opened || !RoomForTrace(*this, clear)) return 0;
  SacOpen& s = *opened;
  if (clear > 0) Clear(false);
  // A copy, because the opened file may stay in the list and its header must still describe the
  // whole file for the next window.
  QZ_SacHeader h = s.hdr;
  const double delta = h.delta;
  // Written as a negation so that a NaN interval is refused along with zero and negative ones.
  if (!(delta > 0)) return 0;
  // Seconds from the file's reference time, taken to 0.1 ms (the precision
  // a Julian day carries), and truncations that a rounding error of the
  // division cannot pull one sample low.
  auto seconds = [](double days) { return std::round(days * 86400.0 * 1e4) / 1e4; };
  // Sample counts and positions from far-away dates or tiny intervals are
  // kept to the file's own samples before they become integers.
  const double npts = s.hdr.npts;
  // Examples: 99.9999999 becomes 100, 99.5 becomes 99, negative values and NaN become 0, and
  // anything above npts becomes npts.
  auto trunc = [npts](double x) {
    double v = std::floor(x + 1e-6);
    return v > 0 ? (int64_t)std::min(v, npts) : 0;
  };
  // Signed offset of the requested time from the file's reference; negative when it lies before
  // the file. D is the same offset held at zero.
  double T = seconds(time - s.refJulian);
  double D = std::max(0.0, T);
  int64_t i0;
  int n;
  double windowStart;
  if (!around) {
    // With delta 0.01, a start 2 s into the file and a length of 5 s give i0 = 200 and n = 500.
    i0 = trunc(D / delta);
    n = (int)trunc(length / delta);
    // Sample 0 lies at the file's reference time: a window that begins
    // earlier begins there.
    windowStart = std::max(time, s.refJulian);
  } else {
    int64_t refSample = trunc(D / delta);
    // The lead can reach back no further than the file's start. At delta 0.01, a time 10 s into
    // the file with lead 3 and length 20 gives A = 3, i0 = 700 and n = 2300; a time 2 s in gives A
    // = 2, i0 = 0 and n = 2200.
    double A = std::min<double>(lead, T);
    if (A >= 0) {
      i0 = std::max<int64_t>(0, refSample - trunc(A / delta));
      windowStart = time - A / 86400.0;
    } else {  // the reference time lies before the file: start at its first sample
      i0 = 0;
      windowStart = s.refJulian;
    }
    // A negative A shortens the window so that its end stays length seconds after the requested
    // time: a time 1 s before the file with length 20 leaves 19 s.
    n = (int)trunc((A + length) / delta);
  }
  n = std::max(n, 0);
  // The trace's header describes the window: reference at its start, b 0.
  MoveReference(h, windowStart);
  h.b = 0;
  h.npts = n;
  h.e = (float)((n - 1) * delta);
  float shift = (float)(i0 * delta);
  // Picks follow the new reference: with i0 = 700 and delta 0.01 the shift is 7 s, so a pick at 9
  // s moves to 2 s. Undefined picks are left alone, or they would no longer be recognised as
  // undefined.
  if (h.t1 > -12340.0f) h.t1 -= shift;
  if (h.t2 > -12340.0f) h.t2 -= shift;
  // Its date is still that of the whole file. TraceFromHeader takes just the unit and the
  // amplitude factor from it; the window's time comes through h and windowStart.
  QZ_SacPrepared p = s.prep;
  CStationObj* st = AddStation(StationFromHeader(h, p.unit));
  auto t = TraceFromHeader(h, p, st, n, windowStart);
  if (h.t1 <= 0) t->hdr.pickP = 0;
  if (h.t2 <= 0) t->hdr.pickS = 0;
  t->SetSacHeader(h);
  if (clear == 0) {
    int msec = h.nzmsec;
    int mon = 0, day = 0;
    DayOfYearToDate(h.nzjday, h.nzyear, mon, day);
    FillSetHeader(setHeader, "GSE File:" + platform::FileNameOf(path), p.unit, h.nzyear, mon, day,
                  h.nzhour, h.nzmin, h.nzsec, msec);
  }
  t->SetTraceNumber((int16_t)GetTraceCount());
  // The window may run past the end of the file. With 1000 samples, i0 = 700 and n = 500, 300 are
  // read and the last 200 stay as the new trace was made.
  int64_t avail = std::min<int64_t>(n, (int64_t)s.hdr.npts - i0);
  if (avail > 0 && !ReadSamples(s, i0, (int)avail, t->samples.data())) {
    platform::Log(platform::LogLevel::Error, "Error in reading SAC data for reading %s",
                  path.c_str());
    stations.pop_back();
    return 0;
  }
  t->UpdateStatistics(false);
  AddTrace(std::move(t));
  return 1;
}

// ---------------------------------------------------------------------------
// A list of SAC files (a folder) into one set.

namespace {

std::string ComponentFromPath(const std::string& path) {
  static const struct {
    const char* a;
    const char* b;
    const char* name;
  } rules[] = {{".r", ".R", "BHR"},   {".t", ".T", "BHT"},   {".z", ".Z", "BHZ"},
               {"BHN", "BH2", "BHN"}, {"BHE", "BH1", "BHE"}, {"SHN", "SH2", "SHN"},
               {"SHE", "SH1", "SHE"}};
  // The rules are tried in order and the first that fits wins. The search covers the whole path,
  // folder names included; "ST.BH1.sac" gives "BHE".
  for (const auto& r : rules)
    if (path.find(r.a) != std::string::npos || path.find(r.b) != std::string::npos) return r.name;
  return {};
}

}  // namespace

// Replaces the set's contents with the given files. Traces wait in pending until the station
// changes, then go into the set as a group, so files of one station should follow each other in
// paths.
int QZ_WaveData::LoadSacFiles(const std::vector<std::string>& paths) {
  Clear(false);
  if (!event) event = std::make_unique<QZ_WaveEvent>();
  *event = QZ_WaveEvent{};
  platform::SPrintC(setHeader.note, sizeof setHeader.note, "SAC->SEG2");
  std::strcpy(setHeader.traceSort, "ASCHNNO");
  std::strcpy(setHeader.timeUnits, "time(sec)");
  std::strcpy(setHeader.waveUnits, "??");
  std::strcpy(setHeader.comments, "SAC->SEG2: by Vyr::Seismogram");
  std::string prevKey = "null";
  std::vector<std::unique_ptr<QZ_WaveTrace>> pending;
  CStationObj* st = nullptr;
  // Moves the waiting traces into the set. A group whose size is within the two limits is aligned
  // and put in component order first; any other group goes in as read.
  auto flush = [&](size_t minAlign, size_t maxAlign) {
    if (pending.size() >= minAlign && pending.size() <= maxAlign) {
      // AlignComponents works on bare pointers while pending keeps ownership, so the owners are
      // put into the new order afterwards by matching addresses.
      std::vector<QZ_WaveTrace*> list;
      for (auto& t : pending) list.push_back(t.get());
      AlignComponents(list.data(), (int)list.size());
      // The aligned order (E, N, Z) is the order in the list.
      std::vector<std::unique_ptr<QZ_WaveTrace>> ordered;
      for (QZ_WaveTrace* t : list)
        for (auto& u : pending)
          if (u.get() == t) ordered.push_back(std::move(u));
      pending.swap(ordered);
    }
    for (auto& t : pending) traces.push_back(std::move(t));
    pending.clear();
  };
  bool first = true;
  int count = 0;
  for (const std::string& path : paths) {
    // An empty path ends the list. The limit counts files tried, including those that fail to
    // open.
    if (path.empty() || count >= 1200) break;
    ++count;
    SacOpen s;
    if (!OpenSac(path, s)) continue;
    QZ_SacHeader& h = s.hdr;
    std::string cmp = Trimmed(h.kcmpnm, 8);
    // SAC marks an undefined text with -12345; the component is then taken from the path, if a
    // rule fits.
    if (cmp.find("12345") != std::string::npos) {
      std::string c = ComponentFromPath(path);
      if (!c.empty()) {
        SacSetText(h.kcmpnm, 8, c.c_str());
        cmp = c;
      }
    }
    // Numbered horizontals get letters: "BH2" becomes "BHN" and "BH1" becomes "BHE".
    if (h.kcmpnm[2] == '2')
      h.kcmpnm[2] = 'N';
    else if (h.kcmpnm[2] == '1')
      h.kcmpnm[2] = 'E';
    s.prep.unit = SacUnitText(h.idep, true);
    if (h.idep == 5) s.prep.unit = "dyne*cm";
    if (first) {
      FillSetHeader(setHeader, "SAC->SEG2", "??", s.prep.year, s.prep.month, s.prep.day, h.nzhour,
                    h.nzmin, h.nzsec, h.nzmsec);
      first = false;
    }
    std::string key = SacGetDefinedText(h.knetwk, 8) + Trimmed(h.kstnm, 8);
    // Compared with the previous file alone: a station that comes back after another one gets a
    // second entry.
    if (key != prevKey || !st) {
      flush(3, 1u << 30);
      auto ns = StationFromHeader(h, s.prep.unit);
      float stel = h.stel < -12344 ? 0.0f : h.stel;
      ns->elevation = stel - (h.stdp > 0 ? h.stdp : 0.0f);
      ns->description = SacGetText(h.kevnm, 16);
      ns->pTime = h.t1 > 0 ? h.t1 : 0.0f;
      ns->sTime = h.t2 > 0 ? h.t2 : 0.0f;
      st = AddStation(std::move(ns));
      prevKey = key;
    }
    // Made with no samples, as LoadTraceSamples sizes the array itself.
    auto t = TraceFromHeader(h, s.prep, st, 0, s.refJulian);
    if (h.t1 > 0) t->hdr.pickPValue = h.kt1[3] == 's' ? 5 : 10;
    if (h.t2 > 0) t->hdr.pickSValue = h.kt2[3] == 's' ? 5 : 10;
    platform::SPrintC(t->hdr.lineId, sizeof t->hdr.lineId, "%s%s", st->network.c_str(),
                      st->station.c_str());
    platform::SPrintC(t->hdr.note, sizeof t->hdr.note,
                      "SAC: dis=%.2f, az=%.2f, baz=%.2f, gcarc=%.4f", h.dist, h.az, h.baz, h.gcarc);
    // Each file overwrites the event's place, so the last one opened decides. The magnitude
    // changes just when user0 is defined.
    event->longitude = t->hdr.sx;
    event->latitude = t->hdr.sy;
    // Back from metres, up positive, to kilometres of depth: sz = -4900 gives 4.9.
    event->depth = (float)(-t->hdr.sz * 0.001);
    if (h.user0 > -12340.0f) event->magnitude = h.user0;
    if (!LoadTraceSamples(s, *t)) {
      platform::Log(platform::LogLevel::Error, "Error in reading SAC data for reading %s",
                    path.c_str());
      continue;
    }
    t->SetSacHeader(h);
    pending.push_back(std::move(t));
    ++setHeader.traceCount;
  }
  flush(3, 6);
  // Replaces the running count with the number of traces really in the set.
  setHeader.traceCount = (int)traces.size();
  int y = 0, mo = 0, d = 0, hh = 0, mi = 0, ss = 0;
  // The event time is read back from the texts made from the first readable file, in whole
  // seconds.
  platform::ScanC(setHeader.acqDate, "%4d/%2d/%2d", &y, &mo, &d);
  platform::ScanC(setHeader.acqTime, "%2d:%2d:%2d", &hh, &mi, &ss);
  event->year = (int16_t)y;
  event->month = (uint8_t)mo;
  event->day = (uint8_t)d;
  event->hour = (uint8_t)hh;
  event->minute = (uint8_t)mi;
  event->second = (float)ss;
  return GetTraceCount();
}

// ---------------------------------------------------------------------------
// Every trace of a set as a SAC file of its own.

namespace {

// The set's acquisition time advanced by `first` samples of trace 0.
QZ_SacTime ExportStart(QZ_WaveData* set, int first, float zone) {
  const QZ_WaveSetHeader& sh = set->GetSetHeader();
  QZ_DateTime dt;
  platform::ScanC(sh.acqDate, "%4d/%2d/%2d", &dt.year, &dt.month, &dt.day);
  platform::ScanC(sh.acqTime, "%2d:%2d:%f", &dt.hour, &dt.minute, &dt.second);
  dt.second += (float)(sh.acqMicroseconds * 1e-6);
  double jd = JulianDayOfDateTime(dt, 0.0f);
  // Trace 0's interval serves for the whole set: first = 500 at 0.01 s moves the start by 5 s.
  if (QZ_WaveTrace* t0 = set->GetTrace(0)) jd += first * t0->GetDelta() / 86400.0;
  return SacTimeOfJulianDay(jd, zone);
}

void SetReference(QZ_SacHeader& h, const QZ_SacTime& t) {
  h.nzyear = t.year;
  h.nzjday = DayOfYear(t.year, t.month, t.day);
  h.nzhour = t.hour;
  h.nzmin = t.minute;
  h.nzsec = t.second;
  h.nzmsec = t.msec;
}

// Sets the angles from the component letter; with any other letter the header keeps those it has.
void SetOrientation(QZ_SacHeader& h, char letter) {
  if (letter == 'Z') {
    h.cmpinc = -90;
    h.cmpaz = 0;
  } else if (letter == 'N') {
    h.cmpinc = 0;
    h.cmpaz = 0;
  } else if (letter == 'E') {
    h.cmpinc = 0;
    h.cmpaz = 90;
  }
}

void SetStationFields(QZ_SacHeader& h, const QZ_WaveTrace* t) {
  const CStationObj* st = t->station;
  // The field may fill all 8 characters without a closing zero, so the length is bounded.
  std::string channel(t->hdr.channel, strnlen(t->hdr.channel, 8));
  SacSetStationCodes(&h, st->network, st->station, channel.c_str());
  SacSetDefinedText(h.kinst, 8, st->instrument.c_str());
  h.stlo = st->longitude;
  h.stla = st->latitude;
  // The station's elevation already has the sensor depth taken off (see StationFromHeader);
  // writing a depth as well would subtract it again on the next read.
  h.stdp = 0;
  h.stel = st->elevation;
}

}  // namespace

// Writes one file per trace, or just trace index when that is not negative. A count of zero or
// less means up to the end of each trace. The folder text is put directly before the file name, so
// it has to end with its separator.
int ExportSacFiles(const std::string& folder, QZ_WaveData* set, int first, int count, int index,
                   int* failures) {
  if (failures) *failures = 0;
  if (!set) return 0;
  if (first < 0) first = 0;
  QZ_SacTime dt = ExportStart(set, first, set->zoneHours);
  std::string dateStamp = platform::StrFormat("%04d%02d%02d", dt.year, dt.month, dt.day);
  // A folder that already carries the date gets names without the time stamp.
  bool shortNames = folder.find(dateStamp) != std::string::npos;
  // The last part is seconds and milliseconds as one number: 7 s and 250 ms give "07250".
  std::string timeStamp =
      platform::StrFormat("%04d_%02d_%02d_%02d_%02d_%05d", dt.year, dt.month, dt.day, dt.hour,
                          dt.minute, dt.second * 1000 + dt.msec);
  int written = 0, failed = 0;
  std::set<std::string> taken;
  for (int i = 0; i < set->GetTraceCount(); ++i) {
    if (index >= 0 && i != index) continue;
    QZ_WaveTrace* t = set->GetTrace(i);
    if (!t->GetSacHeader()) {
      QZ_SacHeader nh;
      SacNewHeader(&nh, (float)t->GetDelta(), t->GetSampleCount(), (float)t->GetStartTime());
      t->SetSacHeader(nh);
    }
    // A reference to the header the trace keeps, so the changes below remain in the set after the
    // export.
    QZ_SacHeader& h = *t->GetSacHeader();
    std::string name;
    if (t->station) {
      name =
          TrimRightOf(t->station->network, " \t") + "." + TrimRightOf(t->station->station, " \t");
      SetStationFields(h, t);
    } else {
      name = platform::StrFormat("%02d", i + 1);
    }
    // Never more samples than the trace holds from the first sample on.
    int npts = t->GetSampleCount() - first;
    if (count > 0 && count < npts) npts = count;
    // A trace that ends before the first sample wanted is passed over and counts neither as
    // written nor as failed.
    if (npts <= 0) continue;
    h.idep = 7;
    h.npts = npts;
    h.b = 0;
    h.e = (float)((npts - 1) * h.delta + h.b);
    h.t1 = (float)(t->hdr.pickP * h.delta + h.b);
    h.t2 = (float)(t->hdr.pickS * h.delta + h.b);
    SetReference(h, dt);
    h.evlo = (float)t->hdr.sx;
    h.evla = (float)t->hdr.sy;
    h.evdp = (float)(-t->hdr.sz / 1000.0);  // km below the surface; sz is metres, up positive
    h.user0 = (float)t->hdr.magnitude;
    SetOrientation(h, t->hdr.channel[2]);
    std::string channel = SafeName(std::string(t->hdr.channel, strnlen(t->hdr.channel, 8)));
    name = SafeName(name);
    const std::string stem = shortNames ? folder + name + "." + channel
                                        : folder + timeStamp + "_" + name + "_" + channel;
    // Traces of one station and channel (other location codes, a series
    // split at a long gap) would share a name: the later ones get "_2",
    // "_3", ... so that none replaces another.
    std::string path = stem + ".sac";
    // The insert fails while the name is taken, which drives the loop on to the next number. The
    // names cover this call alone; files already in the folder are not looked at.
    for (int k = 2; !taken.insert(path).second; ++k) path = stem + "_" + std::to_string(k) + ".sac";
    // The samples are scaled by ampFactor in millionths: a factor of 1e-6 leaves them as they are.
    if (SacWriteFile(path.c_str(), &h, t->samples.data() + first,
                     (float)(t->hdr.ampFactor * 1e6)) == 0)
      ++written;
    else
      ++failed;
  }
  if (failed)
    platform::Log(platform::LogLevel::Warning, "%d of %d SAC files could not be written to %s",
                  failed, failed + written, folder.c_str());
  if (failures) *failures = failed;
  // Counts in threes, dropping the remainder: 7 files written give 2. Callers that need to know
  // about failures use the failures argument.
  return written / 3;
}
