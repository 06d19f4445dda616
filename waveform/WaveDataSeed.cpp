// miniSEED files as waveform sets.
#include "waveform/WaveDataSeed.h"

#include <algorithm>
#include <deque>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <new>

#include "core/DateTime.h"
#include "core/Tokens.h"
#include "core/Trim.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Portable.h"
#include "waveform/BinaryFile.h"
#include "waveform/CText.h"
#include "waveform/MiniSeed.h"

namespace {

using platform::Log;
using platform::LogLevel;

// The largest file read into memory at once.
constexpr int64_t kMaxFileBytes = int64_t(1) << 33;
// Longest gap (in samples) filled inside one trace; a longer one starts a
// new trace of the channel, so that a stray record cannot make the reader
// allocate a series of empty samples far larger than the data.
constexpr int64_t kMinFillableGap = 200000;

struct Entry {
  lv_wave::MseedRecord rec;
  int64_t offset = 0;
  int64_t order = 0;
  // The record's bytes when the file ends inside it (a copy padded to its
  // length); null when they are the file's own.
  const uint8_t* own = nullptr;
};

// Whether the Steim frames of a record copy decode every sample its header
// gives, the last agreeing with the reverse integration constant.
bool SteimHoldsAll(const uint8_t* copy, const lv_wave::MseedRecord& r) {
  if (r.encoding != 10 && r.encoding != 11) return false;
  std::vector<float> x((size_t)r.sampleCount);
  std::string why, warning;
  return lv_wave::MseedDecode(copy, r, x.data(), why, &warning) == r.sampleCount && warning.empty();
}

// The last record of a file that ends inside it, as writers leave a volume
// whose last record ends with its last sample: taken when the bytes there
// hold every sample its header gives (its Steim frames decode them all and
// the last agrees with the reverse integration constant), from a copy
// padded with zeros to the record's length kept in `store`. False otherwise
// (the caller's reason stands).
bool TakeCutRecord(const uint8_t* p, size_t avail, Entry& e, std::string& error,
                   std::deque<std::vector<uint8_t>>& store) {
  if (avail < 48 || avail >= 65536) return false;
  std::vector<uint8_t> copy(65536, 0);
  std::memcpy(copy.data(), p, avail);
  lv_wave::MseedRecord r;
  std::string why;
  if (!lv_wave::MseedParseHeader(copy.data(), copy.size(), r, why) || !r.hasB1000) return false;
  if ((size_t)r.recordLength <= avail) return false;  // not cut
  // Only Steim frames tell that the bytes there are the record's whole
  // data (fixed-width samples carry no check): other encodings stay refused.
  if (r.sampleCount > 0 && (r.dataOffset >= r.recordLength || !SteimHoldsAll(copy.data(), r)))
    return false;
  copy.resize((size_t)r.recordLength);
  store.push_back(std::move(copy));
  e.rec = r;
  e.own = store.back().data();
  error.clear();
  return true;
}

struct Piece {
  const Entry* e;
  int64_t place;
};

struct Segment {
  std::string id;
  const Entry* first;
  double rate = 0;
  int64_t count = 0;
  std::vector<Piece> pieces;
};

std::string IdOf(const lv_wave::MseedRecord& r) {
  return std::string(r.network) + "." + r.station + "." + r.location + "." + r.channel;
}

std::string TimeText(int64_t ns) { return FormatJulianDay(lv_wave::JulianDayOfEpochNs(ns), 0.0f); }

void SeedCopyText(char* dst, size_t width, const std::string& s) {
  std::memset(dst, 0, width);
  std::memcpy(dst, s.data(), std::min(s.size(), width - 1));
}

std::string TrimLeft(const char* s) {
  while (*s == ' ') ++s;
  return s;
}

// What a volume's control headers give the data records.
struct SeedVolume {
  const std::vector<QZ_SeedChannel>* channels = nullptr;
  std::map<int, std::string> units;  // blockette 34: unit code -> name
  // The channel of a data record, or null.
  const QZ_SeedChannel* Find(const lv_wave::MseedRecord& r) const {
    const QZ_SeedChannel* loose = nullptr;
    for (const QZ_SeedChannel& c : *channels) {
      if (c.station != r.station || c.channel != r.channel || c.location != r.location) continue;
      if (c.network == r.network) return &c;
      if (c.network.empty() || !r.network[0]) loose = &c;
    }
    return loose;
  }
};

int PlaceRecords(QZ_WaveDataSeed& set, const uint8_t* data, std::vector<Entry>& entries,
                 const std::string& name, const SeedVolume* vol, int wasModified);

}  // namespace

int QZ_WaveDataSeed::ReadFile(const std::string& path, int clear, int64_t, int64_t) {
  lv_wave::BinaryFile file;
  if (!file.Open(path)) {
    Log(LogLevel::Error, "Cannot open %s", path.c_str());
    return 0;
  }
  int64_t size = file.Size();
  if (size < 48) {
    Log(LogLevel::Error, "%s is too short to hold a miniSEED record (%lld bytes)", path.c_str(),
        (long long)size);
    return 0;
  }
  if (size > kMaxFileBytes) {
    Log(LogLevel::Error, "%s is too large to read (%lld bytes)", path.c_str(), (long long)size);
    return 0;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize((size_t)size);
  } catch (const std::bad_alloc&) {
    Log(LogLevel::Error, "Not enough memory to read %s", path.c_str());
    return 0;
  }
  if (!file.ReadAt(0, bytes.data(), bytes.size())) {
    Log(LogLevel::Error, "Cannot read %s", path.c_str());
    return 0;
  }
  file.Close();
  // A volume is told by its first record (a control header), whatever the
  // file's name; anything else must begin with a data record.
  const bool volume = LooksLikeVolume(bytes.data(), bytes.size());
  if (!volume && !lv_wave::MseedLooksLikeHeader(bytes.data(), bytes.size())) {
    Log(LogLevel::Error, "%s does not begin with a miniSEED data record", path.c_str());
    return 0;
  }
  if (clear > 0) Clear(false);
  const std::string name = platform::FileNameOf(path);
  int result = volume ? DecodeVolume(bytes.data(), bytes.size(), name)
                      : DecodeMiniSeed(bytes.data(), bytes.size(), name);
  return result > 0 ? 1 : 0;
}

int QZ_WaveDataSeed::ScanWindows(const std::string& path, float start, float length) {
  if (!(length > 0) || !std::isfinite(start) || !std::isfinite(length)) {
    Log(LogLevel::Error, "A window of %g s from %g s cannot be scanned", (double)length,
        (double)start);
    return 0;
  }
  QZ_WaveDataSeed all;
  if (!all.ReadFile(path, 1)) return 0;
  double end = 0;  // seconds after the set's start where the last sample ends
  for (int i = 0; i < all.GetTraceCount(); ++i) {
    const QZ_WaveTrace* t = all.GetTrace(i);
    end = std::max(end, t->GetStartTime() + t->GetSampleCount() * t->GetDelta());
  }
  for (int i = all.GetTraceCount() - 1; i >= 0; --i) {
    QZ_WaveTrace* t = all.GetTrace(i);
    const double dt = t->GetDelta(), st = t->GetStartTime();
    const int n = t->GetSampleCount();
    const int64_t a = std::clamp<int64_t>(std::llround((start - st) / dt), 0, n);
    const int64_t b = std::clamp<int64_t>(std::llround((start + length - st) / dt), 0, n);
    if (b - a < 1) {
      all.DeleteTrace(i);
      continue;
    }
    float* x = t->samples.data();
    std::memmove(x, x + a, sizeof(float) * (size_t)(b - a));
    t->Resize((int)(b - a));
    t->SetStartTime(st + (double)a * dt);
    t->UpdateStatistics(false);
  }
  if (all.GetTraceCount() == 0) {
    Log(LogLevel::Warning, "%s holds no sample from %g s to %g s", path.c_str(), (double)start,
        (double)(start + length));
    return 0;
  }
  const int windows = 1 + (int)std::max(0.0, std::floor((end - start - length) / (length / 2)));
  Clear(false);
  traces = std::move(all.traces);
  stations = std::move(all.stations);
  all.traces.clear();
  all.stations.clear();
  setHeader = all.setHeader;
  setHeader.traceCount = (int)traces.size();
  channels = all.channels;
  breaks = all.breaks;
  filePath = path;
  for (int i = 0; i < GetTraceCount(); ++i) GetTrace(i)->SetTraceNumber((int16_t)i);
  return windows;
}

int QZ_WaveDataSeed::DecodeMiniSeed(const uint8_t* data, size_t size, const std::string& name) {
  channels.clear();
  breaks.clear();
  refusedRecords = decodedRecords = 0;
  const int wasModified = modified;
  const char* nm = name.c_str();

  // 1. The records of the file, each checked before anything is kept.
  std::vector<Entry> entries;
  std::deque<std::vector<uint8_t>> cutRecords;
  bool warnedNoB1000 = false;
  int64_t offset = 0, order = 0;
  while (offset + 48 <= (int64_t)size) {
    const uint8_t* p = data + offset;
    size_t avail = size - (size_t)offset;
    Entry e;
    std::string error;
    bool ok = lv_wave::MseedParseHeader(p, avail, e.rec, error);
    if (!ok && TakeCutRecord(p, avail, e, error, cutRecords)) ok = true;
    if (ok && !e.rec.hasB1000) {
      // Without blockette 1000 the record ends where the next record (or
      // the file) begins; the data are taken as big-endian Steim-1.
      for (int k = 7; k <= 16; ++k) {
        int64_t len = int64_t(1) << k;
        if (offset + len == (int64_t)size ||
            (offset + len < (int64_t)size &&
             lv_wave::MseedLooksLikeHeader(p + len, avail - (size_t)len))) {
          e.rec.recordLength = (int)len;
          break;
        }
      }
      if (!e.rec.recordLength) {
        ok = false;
        error = "record without blockette 1000 whose length cannot be found";
      } else {
        e.rec.encoding = 10;
        e.rec.dataBigEndian = true;
        if (!warnedNoB1000)
          Log(LogLevel::Info, "%s: records without blockette 1000 are read as Steim-1", nm);
        warnedNoB1000 = true;
        if (e.rec.sampleCount > 0 && e.rec.dataOffset >= e.rec.recordLength) {
          ok = false;
          error = "data offset lies outside the record";
        }
      }
    }
    if (!ok) {
      ++refusedRecords;
      // Resynchronise on the next place that holds a record header.
      int64_t next = offset + 128;
      while (next + 48 <= (int64_t)size && !lv_wave::MseedLooksLikeHeader(data + next, size - next))
        next += 128;
      Log(LogLevel::Warning, "%s: record at byte %lld refused: %s; reading goes on at byte %lld",
          nm, (long long)offset, error.c_str(), (long long)std::min<int64_t>(next, size));
      offset = next;
      continue;
    }
    e.offset = offset;
    e.order = order++;
    offset += e.rec.recordLength;
    if (e.rec.sampleCount <= 0) continue;  // log or opaque records hold no samples
    if (!(e.rec.rate > 0) || !std::isfinite(e.rec.rate)) {
      ++refusedRecords;
      Log(LogLevel::Warning, "%s: record at byte %lld has %d samples but no sample rate", nm,
          (long long)e.offset, e.rec.sampleCount);
      continue;
    }
    entries.push_back(e);
  }
  if (offset < (int64_t)size && offset + 48 > (int64_t)size && size - offset > 0) {
    Log(LogLevel::Warning, "%s: %lld bytes at the end hold no complete record", nm,
        (long long)(size - offset));
  }
  if (entries.empty()) {
    Log(LogLevel::Error, "%s holds no readable miniSEED data records", nm);
    return 0;
  }
  return PlaceRecords(*this, data, entries, name, nullptr, wasModified);
}

namespace {

int PlaceRecords(QZ_WaveDataSeed& set, const uint8_t* data, std::vector<Entry>& entries,
                 const std::string& name, const SeedVolume* vol, int wasModified) {
  const char* nm = name.c_str();
  std::vector<QZ_SeedBreak>& breaks = set.breaks;
  // 2. Records by channel, in time order, placed on each channel's sample
  // grid.
  std::map<std::string, std::vector<const Entry*>> byId;
  for (const Entry& e : entries) byId[IdOf(e.rec)].push_back(&e);
  std::vector<Segment> segments;
  for (auto& [id, list] : byId) {
    std::stable_sort(list.begin(), list.end(), [](const Entry* a, const Entry* b) {
      return a->rec.startNs < b->rec.startNs;
    });
    int64_t total = 0;
    for (const Entry* e : list) total += e->rec.sampleCount;
    const int64_t fillable = std::max(kMinFillableGap, total);
    Segment* seg = nullptr;
    for (const Entry* e : list) {
      const double rate = e->rec.rate;
      bool fresh = !seg;
      int64_t place = 0;
      if (seg && std::fabs(rate - seg->rate) > 1e-4 * seg->rate) {
        Log(LogLevel::Warning, "%s: %s changes its sample rate from %g to %g at %s", nm, id.c_str(),
            seg->rate, rate, TimeText(e->rec.startNs).c_str());
        breaks.push_back({id, lv_wave::JulianDayOfEpochNs(e->rec.startNs), 0, true});
        fresh = true;
      }
      if (!fresh) {
        double offsetSamples =
            (double)(e->rec.startNs - seg->first->rec.startNs) * 1e-9 * seg->rate;
        place = std::llround(offsetSamples);
        int64_t gap = place - seg->count;
        if (gap > fillable || place + e->rec.sampleCount > INT32_MAX - 1) {
          Log(LogLevel::Warning, "%s: %s has a gap of %lld samples at %s: a new trace begins", nm,
              id.c_str(), (long long)gap, TimeText(e->rec.startNs).c_str());
          breaks.push_back({id, lv_wave::JulianDayOfEpochNs(e->rec.startNs), gap, true});
          fresh = true;
        } else if (gap > 0) {
          Log(LogLevel::Warning, "%s: %s has a gap of %lld samples at %s, filled by interpolation",
              nm, id.c_str(), (long long)gap, TimeText(e->rec.startNs).c_str());
          breaks.push_back({id, lv_wave::JulianDayOfEpochNs(e->rec.startNs), gap, false});
        } else if (gap < 0) {
          int64_t over = std::min<int64_t>(-gap, e->rec.sampleCount);
          Log(LogLevel::Warning,
              "%s: %s has an overlap of %lld samples at %s; the first copy is kept", nm, id.c_str(),
              (long long)over, TimeText(e->rec.startNs).c_str());
          breaks.push_back({id, lv_wave::JulianDayOfEpochNs(e->rec.startNs), -over, false});
        }
      }
      if (fresh) {
        segments.push_back(Segment{id, e, rate, 0, {}});
        seg = &segments.back();
        place = 0;
      }
      seg->pieces.push_back({e, place});
      seg->count = std::max(seg->count, place + e->rec.sampleCount);
    }
  }

  // 3. Traces: samples decoded into their places; gaps interpolated.
  int made = 0;
  std::map<const QZ_WaveTrace*, int64_t> exactBegin;
  std::vector<float> buf;
  std::map<int, bool> warnedEncoding;
  for (Segment& seg : segments) {
    if (set.GetTraceCount() >= WAVE_MAX_TRACES) {
      platform::MessageBox::Format(platform::MB_OK, "To many channels, only %d will be loaded!",
                                   WAVE_MAX_TRACES);
      break;
    }
    auto t = std::make_unique<QZ_WaveTrace>();
    if (!t->Resize((int)seg.count)) {
      Log(LogLevel::Error, "%s: not enough memory for the %lld samples of %s", nm,
          (long long)seg.count, seg.id.c_str());
      continue;
    }
    float* x = t->samples.data();
    int64_t filled = 0;
    for (const Piece& pc : seg.pieces) {
      const lv_wave::MseedRecord& r = pc.e->rec;
      // Decoded in place when the record overlaps nothing before it.
      const bool direct = pc.place >= filled;
      float* dst = direct ? x + pc.place : nullptr;
      if (!direct) {
        buf.assign((size_t)r.sampleCount, 0.0f);
        dst = buf.data();
      }
      std::string error, warning;
      int got = lv_wave::MseedDecode(pc.e->own ? pc.e->own : data + pc.e->offset, r, dst, error,
                                     &warning);
      if (got < 0) {
        if (!warnedEncoding[r.encoding] || r.encoding == 10 || r.encoding == 11)
          Log(LogLevel::Warning, "%s: record at byte %lld of %s: %s; its place holds zeros", nm,
              (long long)pc.e->offset, seg.id.c_str(), error.c_str());
        warnedEncoding[r.encoding] = true;
        std::fill(dst, dst + r.sampleCount, 0.0f);
      } else {
        ++set.decodedRecords;
        if (got < r.sampleCount) std::fill(dst + got, dst + r.sampleCount, 0.0f);
        if (!warning.empty())
          Log(LogLevel::Warning, "%s: record at byte %lld of %s: %s", nm, (long long)pc.e->offset,
              seg.id.c_str(), warning.c_str());
      }
      int64_t to = pc.place + r.sampleCount;
      if (!direct)
        for (int64_t i = filled; i < to; ++i) x[i] = buf[(size_t)(i - pc.place)];
      if (pc.place > filled && filled > 0) {
        // Linear interpolation across the gap.
        double a = x[filled - 1], b = x[pc.place];
        int64_t span = pc.place - filled + 1;
        for (int64_t i = filled; i < pc.place; ++i)
          x[i] = (float)(a + (b - a) * (double)(i - filled + 1) / (double)span);
      }
      filled = std::max(filled, to);
    }
    const lv_wave::MseedRecord& r0 = seg.first->rec;
    QZ_WaveTraceHeader& h = t->hdr;
    h.traceNumber = 0;
    SeedCopyText(h.unit, sizeof h.unit, "mm/s");
    h.ampFactor = 1000.0;
    h.beginJulian = lv_wave::JulianDayOfEpochNs(r0.startNs);
    h.delta = std::fabs(1.0 / seg.rate);
    h.startTime = 0;
    h.dataFormat = 4;
    h.stackCount = 1;
    SeedCopyText(h.lineId, sizeof h.lineId, r0.station);
    SeedCopyText(h.channel, sizeof h.channel, r0.channel);
    std::string note = "SEED(N,E,Z)->SG2(X(N), Y(E), Z(U))";
    if (r0.location[0]) note += std::string(" loc=") + r0.location;
    SeedCopyText(h.note, sizeof h.note, note);
    const QZ_SeedChannel* ch = vol ? vol->Find(r0) : nullptr;
    if (ch) {
      // The channel's station header: unit, gain, position and orientation.
      std::string unit = "M/S";
      if (auto u = vol->units.find(ch->signalUnit); u != vol->units.end() && !u->second.empty())
        unit = u->second;
      double factor = ch->sensitivity != 0 ? 1.0 / ch->sensitivity : 1.0;
      if (unit.find("M/S") != std::string::npos) {
        unit = unit.find("M/S**2") != std::string::npos ? "mm/s/s" : "mm/s";
        factor *= 1000.0;
      }
      if (factor > 1) factor = 1e-6;
      SeedCopyText(h.unit, sizeof h.unit, unit);
      h.ampFactor = factor;
      h.rx = ch->longitude, h.ry = ch->latitude, h.rz = ch->elevation;
      h.cmpaz = ch->azimuth;
      h.cmpinc = ch->dip + 90.0;
      const int index = (int)(ch - vol->channels->data());
      SeedCopyText(h.lineId, sizeof h.lineId, ch->key);
      char text[96];
      platform::SPrintC(text, sizeof text, "chn#=%d, SEED(N,E,Z)->SG2(X(N), Y(E), Z(U))", index);
      SeedCopyText(h.note, sizeof h.note, text);
    } else if (vol) {
      Log(LogLevel::Warning, "%s: %s has no channel header; its data are read without one", nm,
          seg.id.c_str());
    }
    const std::string key = ch ? ch->key : TrimLeft(r0.network) + TrimLeft(r0.station);
    CStationObj* st = nullptr;
    for (auto& s : set.stations)
      if (s->key == key) st = s.get();
    if (!st) {
      auto s = std::make_unique<CStationObj>(TrimLeft(r0.network), TrimLeft(r0.station));
      s->longitude = s->latitude = s->elevation = 0;
      s->sensor = "unknown";
      s->factor1 = 1.0f;
      s->unitText = "unkown";
      s->factor2 = 0;
      s->instrument = "unkown";
      s->value16[1] = 24;
      s->description = "Extract from miniSEED file";
      if (ch) {
        s->longitude = (float)ch->longitude;
        s->latitude = (float)ch->latitude;
        s->elevation = ch->elevation;
        s->description = "Extract from SEED file";
      }
      st = set.AddStation(std::move(s));
    }
    t->station = st;
    exactBegin[t.get()] = r0.startNs;
    set.AddTrace(std::move(t));
    ++made;
  }
  if (!made) return 0;

  // 4. The set: grouped by station, aligned on the earliest start.
  std::strcpy(set.setHeader.traceSort, "ASCHNNO");
  std::strcpy(set.setHeader.timeUnits, "time(sec)");
  std::strcpy(set.setHeader.waveUnits, "?/s");
  std::strcpy(set.setHeader.comments, "Seed->SEG2: by Quorin ");
  SeedCopyText(set.setHeader.note, sizeof set.setHeader.note, "Seed File:" + name);
  if (set.GetTraceCount() > 2) set.GroupTracesByStation(0);
  // Begin times in nanoseconds: exact for this file's traces, from the
  // Julian day for traces the set held before.
  auto beginNs = [&](const QZ_WaveTrace* t) {
    auto it = exactBegin.find(t);
    if (it != exactBegin.end()) return it->second;
    return (int64_t)std::llround((t->hdr.beginJulian - 2440587.5) * 86400e9);
  };
  int64_t startNs = 0;
  bool haveStart = false;
  for (int i = 0; i < set.GetTraceCount(); ++i) {
    QZ_WaveTrace* t = set.GetTrace(i);
    if (t->GetSampleCount() > 9 && t->hdr.beginJulian >= 1 &&
        (!haveStart || beginNs(t) < startNs)) {
      startNs = beginNs(t);
      haveStart = true;
    }
  }
  const double start = lv_wave::JulianDayOfEpochNs(startNs);
  for (int i = set.GetTraceCount() - 1; i >= 0; --i)
    if (set.GetTrace(i)->GetSampleCount() <= 9) {
      Log(LogLevel::Info, "%s: trace %s with %d samples is left out", nm,
          set.GetTrace(i)->hdr.channel, set.GetTrace(i)->GetSampleCount());
      set.DeleteTrace(i);
    }
  if (set.GetTraceCount() == 0) return 0;
  int64_t longest = 0;
  for (int i = 0; i < set.GetTraceCount(); ++i)
    longest = std::max<int64_t>(longest, set.GetTrace(i)->GetSampleCount());
  for (int i = 0; i < set.GetTraceCount(); ++i) {
    QZ_WaveTrace* t = set.GetTrace(i);
    double lateSeconds = (double)(beginNs(t) - startNs) * 1e-9;
    int64_t shift = (int64_t)std::floor(lateSeconds / t->hdr.delta + 1e-9);
    int n = t->GetSampleCount();
    if (shift > 0 && shift <= 4 * longest + kMinFillableGap && n + shift < INT32_MAX &&
        t->Resize((int)(n + shift))) {
      // Shifted later by growing at the front: no sample is lost.
      float* x = t->samples.data();
      std::memmove(x + shift, x, sizeof(float) * (size_t)n);
      std::fill(x, x + shift, x[shift]);
      t->hdr.beginJulian = start;
      t->hdr.startTime = 0;
    } else if (shift > 0) {
      // Too far to pad: the trace keeps its samples and starts later.
      t->hdr.startTime = lateSeconds;
      t->hdr.beginJulian = start;
    } else {
      t->hdr.beginJulian = start;
      t->hdr.startTime = 0;
    }
    t->SetTraceNumber((int16_t)i);
    t->UpdateStatistics(false);
  }
  int64_t days = startNs / 86400000000000LL, rest = startNs % 86400000000000LL;
  if (rest < 0) rest += 86400000000000LL, --days;
  int y = 1970;
  unsigned mo = 1, d = 1;
  lv_wave::CivilFromDays(days, y, mo, d);
  int64_t ms = (rest + 500000) / 1000000;  // to the millisecond
  platform::SPrintC(set.setHeader.acqDate, sizeof set.setHeader.acqDate, "%04d/%02u/%02u", y, mo,
                    d);
  platform::SPrintC(set.setHeader.acqTime, sizeof set.setHeader.acqTime, "%02d:%02d:%06.3f",
                    (int)(ms / 3600000), (int)(ms / 60000 % 60), (double)(ms % 60000) / 1000.0);
  set.modified = wasModified;
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// SEED volumes.

namespace {

// Reads the blockettes of control headers across logical records: a
// blockette that reaches past its record goes on after the 8-byte header of
// the next one.
struct ControlCursor {
  const uint8_t* data;
  size_t size;
  int64_t recordLength;
  int64_t record = 0;  // start of the record the cursor is in
  int64_t pos = 0;

  // n bytes from the cursor, or false at the end of the volume.
  bool Read(size_t n, std::string& out) {
    out.clear();
    out.reserve(n);
    while (out.size() < n) {
      if (pos >= record + recordLength) {
        // Only a continuation record of the same type goes on with it.
        const int64_t next = record + recordLength;
        if (next + 8 > (int64_t)size || data[next + 6] != data[record + 6] || data[next + 7] != '*')
          return false;
        record = next;
        pos = record + 8;
      }
      if (pos >= (int64_t)size) return false;
      int64_t take = std::min<int64_t>(
          {(int64_t)(n - out.size()), record + recordLength - pos, (int64_t)size - pos});
      out.append((const char*)data + pos, (size_t)take);
      pos += take;
    }
    return true;
  }
};

// Fields of a fixed-format blockette body.
std::string Field(const std::string& body, size_t at, size_t n) {
  if (at >= body.size()) return {};
  return body.substr(at, std::min(n, body.size() - at));
}

// Fields are padded with blanks or NULs at the end, and may start with blanks.
std::string Trim(const std::string& s) {
  return TrimLeftOf(TrimRightOf(s, std::string_view(" \0", 2)), " ");
}

// The variable field of a body from position at up to its tilde; at moves past it.
std::string Variable(const std::string& body, size_t& at) {
  if (at >= body.size()) return {};
  size_t end = body.find('~', at);
  if (end == std::string::npos) end = body.size();
  std::string v = body.substr(at, end - at);
  at = std::min(body.size(), end + 1);
  return v;
}

double Number(const std::string& text) { return lv_wave::CToDouble(Trim(text).c_str()); }
int Integer(const std::string& text) { return (int)std::lround(Number(text)); }

// The sample encoding a data format dictionary entry (blockette 30) names.
int EncodingOfFormatName(std::string name) {
  name = UpperAscii(std::move(name));
  if (name.find("STEIM") != std::string::npos) return name.find('2') != std::string::npos ? 11 : 10;
  if (name.find("DOUBLE") != std::string::npos || name.find("64") != std::string::npos) return 5;
  if (name.find("FLOAT") != std::string::npos || name.find("IEEE") != std::string::npos) return 4;
  if (name.find("16") != std::string::npos) return 1;
  if (name.find("32") != std::string::npos || name.find("INT") != std::string::npos) return 3;
  return -1;
}

// A fixed-width number field of a control header: digits, padded with blanks
// before or after them (writers give "  21" as well as "0021").
bool PaddedNumber(const uint8_t* p, int width) {
  int i = 0;
  while (i < width && p[i] == ' ') ++i;
  const int first = i;
  while (i < width && p[i] >= '0' && p[i] <= '9') ++i;
  if (i == first) return false;
  while (i < width && p[i] == ' ') ++i;
  return i == width;
}

bool Digits(const std::string& s) {
  for (char c : s)
    if (!(c >= '0' && c <= '9') && c != ' ') return false;
  return !s.empty() && s.find_first_not_of(' ') != std::string::npos;
}

}  // namespace

int QZ_WaveDataSeed::FindChannel(int base, const std::string& key,
                                 const std::string& channel) const {
  for (int i = std::max(0, base); i < (int)channels.size(); ++i)
    if (channels[(size_t)i].channel == channel && channels[(size_t)i].key.rfind(key, 0) == 0)
      return i;
  return (int)channels.size();
}

bool QZ_WaveDataSeed::LooksLikeVolume(const uint8_t* data, size_t size) {
  if (size < 16) return false;
  if (!PaddedNumber(data, 6)) return false;  // sequence number
  const char type = (char)data[6];
  if (type != 'V' && type != 'A' && type != 'S' && type != 'T') return false;
  // The first blockette's type and length.
  return PaddedNumber(data + 8, 3) && PaddedNumber(data + 11, 4);
}

int QZ_WaveDataSeed::DecodeVolume(const uint8_t* data, size_t size, const std::string& name) {
  breaks.clear();
  refusedRecords = decodedRecords = 0;
  const int wasModified = modified;
  const char* nm = name.c_str();
  std::vector<QZ_SeedChannel> found;
  SeedVolume vol;
  std::map<int, int> formats;  // blockette 30: format code -> encoding
  int64_t logical = 4096;
  bool stationBig = true, stationOrderGiven = false;
  std::string stationCode, networkCode;
  std::vector<Entry> entries;
  std::deque<std::vector<uint8_t>> cutRecords;
  int64_t record = 0, order = 0;
  bool warnedLength = false;
  const size_t stationsBefore = stations.size();

  while (record + 8 <= (int64_t)size) {
    const uint8_t* p = data + record;
    const char type = (char)p[6];
    const bool numbered = PaddedNumber(p, 6);
    if (numbered && (type == 'V' || type == 'A' || type == 'S' || type == 'T')) {
      ControlCursor cur{data, size, logical, record, record + 8};
      std::string head, body;
      while (true) {
        // A blockette whose type and length would cross the record ends it.
        if (cur.pos + 7 > cur.record + cur.recordLength || cur.pos + 7 > (int64_t)size) break;
        head.assign((const char*)data + cur.pos, 7);
        if (!Digits(head.substr(0, 3)) || !Digits(head.substr(3, 4))) break;
        const int btype = Integer(head.substr(0, 3)), blen = Integer(head.substr(3, 4));
        if (btype < 1 || blen < 8) break;
        cur.pos += 7;
        if (!cur.Read((size_t)blen - 7, body)) {
          Log(LogLevel::Warning,
              "%s: blockette %03d at byte %lld reaches past its records (length %d)", nm, btype,
              (long long)(cur.pos - 7), blen);
          break;
        }
        if (btype == 5 || btype == 8 || btype == 10) {
          // The logical record length: 2 to the power of body columns 4-5.
          int exponent = Integer(Field(body, 4, 2));
          if (exponent >= 8 && exponent <= 16) {
            logical = int64_t(1) << exponent;
            cur.recordLength = logical;
          } else if (!warnedLength) {
            Log(LogLevel::Warning, "%s: logical record length exponent %d is outside 8..16", nm,
                exponent);
            warnedLength = true;
          }
        } else if (btype == 30) {
          size_t at = 0;
          std::string fname = Variable(body, at);
          int code = Integer(Field(body, at, 4));
          formats[code] = EncodingOfFormatName(fname);
        } else if (btype == 34) {
          int code = Integer(Field(body, 0, 3));
          size_t at = 3;
          std::string unit = Trim(Variable(body, at)).substr(0, 15);
          vol.units[code] = unit;
        } else if (btype == 50) {
          stationCode = Trim(Field(body, 0, 5));
          size_t at = 40;
          Variable(body, at);  // site name
          at += 3;             // network identifier code
          std::string order32 = Field(body, at, 4), order16 = Field(body, at + 4, 2);
          at += 6;
          Variable(body, at);  // start date
          Variable(body, at);  // end date
          at += 1;             // update flag
          networkCode = Trim(Field(body, at, 2));
          stationOrderGiven = !Trim(order32).empty() || !Trim(order16).empty();
          stationBig = !stationOrderGiven || order32 == "3210" || order16 == "10";
          const std::string key = networkCode + stationCode;
          bool have = false;
          for (auto& st : stations) have = have || st->key == key;
          if (!have) {
            auto st = std::make_unique<CStationObj>(networkCode, stationCode);
            st->latitude = (float)Number(Field(body, 5, 10));
            st->longitude = (float)Number(Field(body, 15, 11));
            st->elevation = (float)Number(Field(body, 26, 7));
            st->sensor = "unknown";
            st->factor1 = 1.0f;
            st->unitText = "unkown";
            st->factor2 = 0;
            st->instrument = "unkown";
            st->value16[1] = 24;
            st->description = "Extract from SEED file";
            AddStation(std::move(st));
          }
        } else if (btype == 52) {
          QZ_SeedChannel c;
          c.location = Trim(Field(body, 0, 2));
          c.channel = Trim(Field(body, 2, 3));
          c.subchannel = Integer(Field(body, 5, 4));
          c.instrument = Integer(Field(body, 9, 3));
          size_t at = 12;
          c.comment = Variable(body, at);
          c.signalUnit = Integer(Field(body, at, 3));
          c.calibrationUnit = Integer(Field(body, at + 3, 3));
          c.latitude = Number(Field(body, at + 6, 10));
          c.longitude = Number(Field(body, at + 16, 11));
          c.elevation = (float)Number(Field(body, at + 27, 7));
          c.depth = (float)Number(Field(body, at + 34, 5));
          c.azimuth = (float)Number(Field(body, at + 39, 5));
          c.dip = (float)Number(Field(body, at + 44, 5));
          c.formatCode = Integer(Field(body, at + 49, 4));
          c.recordExponent = Integer(Field(body, at + 53, 2));
          c.sampleRate = (float)Number(Field(body, at + 55, 10));
          c.clockDrift = (float)Number(Field(body, at + 65, 10));
          c.comments = Integer(Field(body, at + 75, 4));
          c.station = stationCode;
          c.network = networkCode;
          c.key = networkCode + stationCode;
          c.bigEndian = stationBig;
          // Every channel is kept, whatever its band code or place.
          if (found.size() < (size_t)WAVE_MAX_TRACES) found.push_back(c);
        } else if (btype == 58) {
          if (Integer(Field(body, 0, 2)) == 0 && !found.empty()) {
            found.back().sensitivity = Number(Field(body, 2, 12));
            found.back().sensitivityFrequency = (float)Number(Field(body, 14, 12));
          }
        }
      }
      // The next record after the one the cursor ended in.
      record = cur.record + cur.recordLength;
      continue;
    }
    if (numbered && lv_wave::MseedLooksLikeHeader(p, size - (size_t)record)) {
      Entry e;
      std::string error;
      bool ok = lv_wave::MseedParseHeader(p, size - (size_t)record, e.rec, error);
      if (!ok && TakeCutRecord(p, size - (size_t)record, e, error, cutRecords)) ok = true;
      const QZ_SeedChannel* ch = nullptr;
      if (ok) {
        vol.channels = &found;
        ch = vol.Find(e.rec);
        if (!e.rec.hasB1000) {
          // Without blockette 1000 the channel header gives the length, the
          // encoding and the word order.
          int exponent = ch ? ch->recordExponent : 0;
          e.rec.recordLength = exponent >= 8 && exponent <= 16 ? 1 << exponent : (int)logical;
          auto f = ch ? formats.find(ch->formatCode) : formats.end();
          e.rec.encoding = f != formats.end() && f->second > 0 ? f->second : 10;
          e.rec.dataBigEndian = ch ? ch->bigEndian : e.rec.headerBigEndian;
          if (record + e.rec.recordLength > (int64_t)size) {
            // The volume may end with the last sample of its last record:
            // taken when its Steim frames there hold every sample.
            ok = false;
            error = "record is cut short by the end of the volume";
            std::vector<uint8_t> copy(size_t(e.rec.recordLength), 0);
            std::memcpy(copy.data(), p, size - (size_t)record);
            if (e.rec.sampleCount > 0 && e.rec.dataOffset < e.rec.recordLength &&
                SteimHoldsAll(copy.data(), e.rec)) {
              cutRecords.push_back(std::move(copy));
              e.own = cutRecords.back().data();
              ok = true;
              error.clear();
            }
          }
          if (ok && e.rec.sampleCount > 0 && e.rec.dataOffset >= e.rec.recordLength) {
            ok = false;
            error = "data offset lies outside the record";
          }
        }
      }
      if (!ok) {
        ++refusedRecords;
        Log(LogLevel::Warning, "%s: record at byte %lld refused: %s", nm, (long long)record,
            error.c_str());
        record += logical;
        continue;
      }
      e.offset = record;
      e.order = order++;
      const int64_t length = e.rec.recordLength;
      if (e.rec.sampleCount > 0) {
        if (!(e.rec.rate > 0) && ch && ch->sampleRate > 0) e.rec.rate = ch->sampleRate;
        if (!(e.rec.rate > 0) || !std::isfinite(e.rec.rate)) {
          ++refusedRecords;
          Log(LogLevel::Warning, "%s: record at byte %lld has %d samples but no sample rate", nm,
              (long long)record, e.rec.sampleCount);
        } else {
          entries.push_back(e);
        }
      }
      record += length;
      continue;
    }
    // Anything else (blank padding, other record types) is passed over.
    record += logical;
  }
  channels = std::move(found);
  vol.channels = &channels;
  int result = 0;
  if (entries.empty())
    Log(LogLevel::Error, "%s holds no readable data records (%zu channels in its headers)", nm,
        channels.size());
  else
    result = PlaceRecords(*this, data, entries, name, &vol, wasModified);
  // Stations of the headers that no trace of the set uses are not kept.
  for (size_t i = stations.size(); i-- > stationsBefore;) {
    bool used = false;
    for (auto& t : traces) used = used || t->station == stations[i].get();
    if (!used) stations.erase(stations.begin() + (std::ptrdiff_t)i);
  }
  return result;
}
