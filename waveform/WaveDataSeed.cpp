// miniSEED files as waveform sets.
#include "waveform/WaveDataSeed.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>

#include "core/DateTime.h"
#include "core/Tokens.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Portable.h"
#include "waveform/BinaryFile.h"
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
};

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

void CopyText(char* dst, size_t width, const std::string& s) {
  std::memset(dst, 0, width);
  std::memcpy(dst, s.data(), std::min(s.size(), width - 1));
}

std::string TrimLeft(const char* s) {
  while (*s == ' ') ++s;
  return s;
}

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
  if (!lv_wave::MseedLooksLikeHeader(bytes.data(), bytes.size())) {
    Log(LogLevel::Error, "%s does not begin with a miniSEED data record", path.c_str());
    return 0;
  }
  if (clear > 0) Clear(false);
  int result = DecodeMiniSeed(bytes.data(), bytes.size(), platform::FileNameOf(path));
  return result > 0 ? 1 : 0;
}

int QZ_WaveDataSeed::DecodeMiniSeed(const uint8_t* data, size_t size, const std::string& name) {
  breaks.clear();
  refusedRecords = decodedRecords = 0;
  const int wasModified = modified;
  const char* nm = name.c_str();

  // 1. The records of the file, each checked before anything is kept.
  std::vector<Entry> entries;
  bool warnedNoB1000 = false;
  int64_t offset = 0, order = 0;
  while (offset + 48 <= (int64_t)size) {
    const uint8_t* p = data + offset;
    size_t avail = size - (size_t)offset;
    Entry e;
    std::string error;
    bool ok = lv_wave::MseedParseHeader(p, avail, e.rec, error);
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
    if (GetTraceCount() >= WAVE_MAX_TRACES) {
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
      int got = lv_wave::MseedDecode(data + pc.e->offset, r, dst, error, &warning);
      if (got < 0) {
        if (!warnedEncoding[r.encoding] || r.encoding == 10 || r.encoding == 11)
          Log(LogLevel::Warning, "%s: record at byte %lld of %s: %s; its place holds zeros", nm,
              (long long)pc.e->offset, seg.id.c_str(), error.c_str());
        warnedEncoding[r.encoding] = true;
        std::fill(dst, dst + r.sampleCount, 0.0f);
      } else {
        ++decodedRecords;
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
    CopyText(h.unit, sizeof h.unit, "mm/s");
    h.ampFactor = 1000.0;
    h.beginJulian = lv_wave::JulianDayOfEpochNs(r0.startNs);
    h.delta = std::fabs(1.0 / seg.rate);
    h.startTime = 0;
    h.dataFormat = 4;
    h.stackCount = 1;
    CopyText(h.lineId, sizeof h.lineId, r0.station);
    CopyText(h.channel, sizeof h.channel, r0.channel);
    std::string note = "SEED(N,E,Z)->SG2(X(N), Y(E), Z(U))";
    if (r0.location[0]) note += std::string(" loc=") + r0.location;
    CopyText(h.note, sizeof h.note, note);
    const std::string key = TrimLeft(r0.network) + TrimLeft(r0.station);
    CStationObj* st = nullptr;
    for (auto& s : stations)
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
      st = AddStation(std::move(s));
    }
    t->station = st;
    exactBegin[t.get()] = r0.startNs;
    AddTrace(std::move(t));
    ++made;
  }
  if (!made) return 0;

  // 4. The set: grouped by station, aligned on the earliest start.
  std::strcpy(setHeader.traceSort, "ASCHNNO");
  std::strcpy(setHeader.timeUnits, "time(sec)");
  std::strcpy(setHeader.waveUnits, "?/s");
  std::strcpy(setHeader.comments, "Seed->SEG2: by Quorin ");
  CopyText(setHeader.note, sizeof setHeader.note, "Seed File:" + name);
  if (GetTraceCount() > 2) GroupTracesByStation(0);
  // Begin times in nanoseconds: exact for this file's traces, from the
  // Julian day for traces the set held before.
  auto beginNs = [&](const QZ_WaveTrace* t) {
    auto it = exactBegin.find(t);
    if (it != exactBegin.end()) return it->second;
    return (int64_t)std::llround((t->hdr.beginJulian - 2440587.5) * 86400e9);
  };
  int64_t startNs = 0;
  bool haveStart = false;
  for (int i = 0; i < GetTraceCount(); ++i) {
    QZ_WaveTrace* t = GetTrace(i);
    if (t->GetSampleCount() > 9 && t->hdr.beginJulian >= 1 &&
        (!haveStart || beginNs(t) < startNs)) {
      startNs = beginNs(t);
      haveStart = true;
    }
  }
  const double start = lv_wave::JulianDayOfEpochNs(startNs);
  for (int i = GetTraceCount() - 1; i >= 0; --i)
    if (GetTrace(i)->GetSampleCount() <= 9) {
      Log(LogLevel::Info, "%s: trace %s with %d samples is left out", nm, GetTrace(i)->hdr.channel,
          GetTrace(i)->GetSampleCount());
      DeleteTrace(i);
    }
  if (GetTraceCount() == 0) return 0;
  int64_t longest = 0;
  for (int i = 0; i < GetTraceCount(); ++i)
    longest = std::max<int64_t>(longest, GetTrace(i)->GetSampleCount());
  for (int i = 0; i < GetTraceCount(); ++i) {
    QZ_WaveTrace* t = GetTrace(i);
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
  std::snprintf(setHeader.acqDate, sizeof setHeader.acqDate, "%04d/%02u/%02u", y, mo, d);
  std::snprintf(setHeader.acqTime, sizeof setHeader.acqTime, "%02d:%02d:%06.3f",
                (int)(ms / 3600000), (int)(ms / 60000 % 60), (double)(ms % 60000) / 1000.0);
  modified = wasModified;
  return 1;
}
