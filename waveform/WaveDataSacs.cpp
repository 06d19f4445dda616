// The ".sacs" set: a 32-bit record count, then that many SAC headers, each
// followed by its npts samples (little-endian).
#include <algorithm>
#include <cctype>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/Rounding.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Portable.h"
#include "platform/StrFormat.h"
#include "waveform/BinaryFile.h"
#include "waveform/SampleKernels.h"
#include "waveform/WaveDataSac.h"

namespace {

constexpr bool kSetHostLittle = std::endian::native == std::endian::little;

int32_t ToFile32(int32_t v) { return kSetHostLittle ? v : (int32_t)__builtin_bswap32((uint32_t)v); }

void HeaderToHost(QZ_SacHeader* h) {
  if (!kSetHostLittle) SacSwapHeader(h);
}

float* AllocSamples(int n) { return (float*)std::calloc((size_t)std::max(1, n), sizeof(float)); }

// A trace's sample array for n samples, sized without being filled; the
// slack up to the rounded capacity is made zeros once it is read
// (SacsFillRecord). False, the trace without samples, when memory fails.
bool SacsAllocRecord(QZ_WaveTrace& t, int n) {
  const int cap = ((n + 255) / 256) * 256;
  try {
    t.samples.clear();
    t.samples.resize((size_t)cap);  // uninitialised: every element is written later
  } catch (const std::bad_alloc&) {
    t.samples.clear();
    return false;
  }
  return true;
}

// The npts samples of one record at `pos` into a trace sized for them by
// SacsAllocRecord: the file read straight into its array in blocks that are
// summed into `st` (swapped first on a big-endian host) while they are still
// in the cache, the slack zeroed, as QZ_WaveTrace(n) gives. With `shared`,
// the blocks come by positioned reads that other threads may make at the
// same time (the file's shared reads); otherwise through the file's own
// position. `prefault` has the array backed by memory in one call first.
// False, the trace without samples, on a failed read.
bool SacsFillRecord(lv_wave::BinaryFile& f, bool shared, bool prefault, int64_t pos, int n,
                    QZ_WaveTrace& t, lv_wave::SampleStats& st) {
  constexpr int kBlock = 1 << 18;
  float* out = t.samples.data();
  const int cap = (int)t.samples.size();
  if (prefault) lv_wave::PrefaultForWrite(out, sizeof(float) * (size_t)n);
  st = lv_wave::SampleStats{};
  st.count = n;
  // The system copies file pages several times faster into 64-byte aligned
  // memory on some processors than into memory 16 bytes off it, whatever the
  // offset in the file: the samples before the first such address of the
  // array come in a read of their own, every later block starts on one.
  const int head = std::min(n, (int)((64 - (uintptr_t)out % 64) % 64 / sizeof(float)));
  for (int done = 0; done < n;) {
    const int m = done == 0 && head > 0 ? head : std::min(kBlock, n - done);
    const size_t bytes = sizeof(float) * (size_t)m;
    const bool ok = shared      ? f.ReadShared(pos + 4 * (int64_t)done, out + done, bytes)
                    : done == 0 ? f.ReadAt(pos, out, bytes)
                                : f.Read(out + done, bytes) == bytes;
    if (!ok) {
      t.samples.clear();
      return false;
    }
    st.Add(out + done, done, m, !kSetHostLittle);
    done += m;
  }
  std::fill(out + n, out + cap, 0.0f);
  t.hdr.sampleCount = n;
  t.hdr.capacity = cap;
  return true;
}

// A record of a set whose header is taken and whose samples are still to be
// read: its trace (no samples yet), where its samples begin, the stations of
// the set once its header was taken, and what reading them gave.
struct SacsPendingRecord {
  std::unique_ptr<QZ_WaveTrace> trace;
  int64_t pos = 0;
  int npts = 0;
  int rate = 0;  // samples a second, whole
  size_t stationsAfter = 0;
  lv_wave::SampleStats stats;
  bool read = false;
};

// Reads the samples of every pending record, in file order up to the first
// that fails. A local file is read by positioned reads. A set of more than a
// few MB has every array made first, on this thread (the allocator's own
// locks and the system's map lock then never stall the readers), and its
// records read on the OpenMP threads, each array first touched by the thread
// that fills it (parallel page faults; one prefault call per array would hold
// the map lock against the others). The statistics of a record are its own
// sums in sample order, so they do not depend on the thread count. Anything
// else is read record by record, each array prefaulted.
void SacsReadPending(lv_wave::BinaryFile& f, std::vector<SacsPendingRecord>& records) {
  int64_t bytes = 0;
  for (const SacsPendingRecord& r : records) bytes += 4 * (int64_t)r.npts;
  const bool shared = f.EnableSharedReads();
  // Below a few MB the threads cost more than the reads.
  if (!shared || records.size() < 2 || bytes < (8 << 20)) {
    for (SacsPendingRecord& r : records) {
      r.read = SacsAllocRecord(*r.trace, r.npts) &&
               SacsFillRecord(f, shared, true, r.pos, r.npts, *r.trace, r.stats);
      if (!r.read) break;
    }
    return;
  }
  int count = 0;
  while (count < (int)records.size() &&
         SacsAllocRecord(*records[(size_t)count].trace, records[(size_t)count].npts))
    ++count;
#pragma omp parallel for schedule(dynamic)
  for (int i = 0; i < count; ++i) {
    SacsPendingRecord& r = records[(size_t)i];
    r.read = SacsFillRecord(f, true, false, r.pos, r.npts, *r.trace, r.stats);
  }
}

}  // namespace

QZ_WaveDataSAC_Ex::~QZ_WaveDataSAC_Ex() {
  for (float* p : sacData) std::free(p);
}

void QZ_WaveDataSAC_Ex::AllocSacSet(int n) {
  n = std::max(0, n);
  QZ_SacHeader tmpl;
  SacNewHeader(&tmpl, 0.0f, 0, 0.0f);
  for (float* p : sacData) std::free(p);
  recordCount = n;
  sacHeaders.assign((size_t)n, tmpl);
  sacData.assign((size_t)n, nullptr);
}

void QZ_WaveDataSAC_Ex::FreeSacSet() {
  Clear(false);
  for (float* p : sacData) std::free(p);
  sacData.clear();
  sacHeaders.clear();
  recordCount = 0;
}

int QZ_WaveDataSAC_Ex::ReadSacsFile(const std::string& path) {
  FreeSacSet();
  lv_wave::BinaryFile f;
  if (!f.Open(path)) {
    platform::Log(platform::LogLevel::Error, "Error in opening file for reading %s", path.c_str());
    return 0;
  }
  int32_t n = 0;
  if (!f.ReadAt(0, &n, 4)) {
    platform::Log(platform::LogLevel::Error, "Error in reading SAC header for reading %s",
                  path.c_str());
    return 0;
  }
  n = ToFile32(n);
  // Every record needs at least its header: a count the file cannot hold is refused.
  if (n < 0 || 4 + (int64_t)n * kSacHeaderBytes > f.Size()) {
    platform::Log(platform::LogLevel::Error, "Error in reading SAC header for reading %s",
                  path.c_str());
    return 0;
  }
  AllocSacSet(n);
  QZ_SacHeader tmpl = n > 0 ? sacHeaders[0] : QZ_SacHeader{};
  bool failed = false;
  int64_t pos = 4;
  int i = 0;
  for (; i < n; ++i) {
    QZ_SacHeader& h = sacHeaders[(size_t)i];
    if (!f.ReadAt(pos, &h, sizeof h)) {
      platform::Log(platform::LogLevel::Error, "Error in reading SAC header for reading %s",
                    path.c_str());
      h = tmpl;
      failed = true;
      break;
    }
    HeaderToHost(&h);
    pos += kSacHeaderBytes;
    if (h.npts < 0 || pos + 4 * (int64_t)h.npts > f.Size()) {
      platform::Log(platform::LogLevel::Error, "Error in reading SAC data for reading %s",
                    path.c_str());
      h = tmpl;  // unread samples are never presented as data
      failed = true;
      break;
    }
    float* d = AllocSamples(h.npts);
    if (!d) {
      h = tmpl;
      failed = true;
      break;
    }
    if (h.npts > 0 && !f.ReadAt(pos, d, 4 * (size_t)h.npts)) {
      platform::Log(platform::LogLevel::Error, "Error in reading SAC data for reading %s",
                    path.c_str());
      std::free(d);
      h = tmpl;
      failed = true;
      break;
    }
    if (!kSetHostLittle) SacSwapSamples(d, (size_t)h.npts);
    sacData[(size_t)i] = d;
    pos += 4 * (int64_t)h.npts;
  }
  for (; i < n; ++i)
    if (!sacData[(size_t)i]) sacData[(size_t)i] = AllocSamples(0);
  if (failed || n == 0) return 0;
  return n;
}

int QZ_WaveDataSAC_Ex::WriteSacsFile(const std::string& path) const {
  platform::AtomicFile out;
  if (!out.Open(path)) {
    platform::Log(platform::LogLevel::Error, "Error in opening file for writing %s", path.c_str());
    return -1;
  }
  int32_t n = ToFile32(recordCount);
  if (!out.Write(&n, 4)) {
    platform::Log(platform::LogLevel::Error, "Error in writing SAC header for writing %s",
                  path.c_str());
    return recordCount;
  }
  for (int i = 0; i < recordCount; ++i) {
    QZ_SacHeader h = sacHeaders[(size_t)i];
    int npts = std::max(0, h.npts);
    if (!kSetHostLittle) SacSwapHeader(&h);
    if (!out.Write(&h, sizeof h)) {
      platform::Log(platform::LogLevel::Error, "Error in writing SAC header for writing %s",
                    path.c_str());
      return recordCount;
    }
    std::vector<float> buf((size_t)npts, 0.0f);
    if (const float* d = sacData[(size_t)i]) std::copy(d, d + npts, buf.begin());
    if (!kSetHostLittle) SacSwapSamples(buf.data(), buf.size());
    if (!out.Write(buf.data(), buf.size() * 4)) {
      platform::Log(platform::LogLevel::Error, "Error in writing SAC data for writing %s",
                    path.c_str());
      return recordCount;
    }
  }
  if (!out.Commit()) {
    platform::Log(platform::LogLevel::Error, "Error in writing SAC data for writing %s",
                  path.c_str());
    return recordCount;
  }
  return 0;
}

int QZ_WaveDataSAC_Ex::ReadFile(const std::string& path, int clear, int64_t, int64_t) {
  lv_wave::BinaryFile f;
  if (!f.Open(path)) return 0;
  if (clear > 0) FreeSacSet();
  int32_t n = 0;
  if (!f.ReadAt(0, &n, 4)) return 0;
  n = ToFile32(n);
  if (n < 0 || 4 + (int64_t)n * kSacHeaderBytes > f.Size()) {
    platform::Log(platform::LogLevel::Error, "Error in reading SAC header for reading %s",
                  path.c_str());
    return 0;
  }
  // A local file is read by positioned reads (one call a header, none to seek).
  const bool sharedReads = f.EnableSharedReads();
  std::string prevKey = "null";
  int highestRate = 0;
  double refJulian = 0;
  CStationObj* st = nullptr;
  int64_t pos = 4;
  int taken = 0;
  const size_t firstNew = traces.size(), firstStation = stations.size();
  // The headers first, in file order (they make the stations); then the
  // samples of the records taken. What ends the headers early (too many
  // traces, an impossible time) is told only when every sample before it was
  // read, as when each record was read whole before the next header.
  std::vector<SacsPendingRecord> pending;
  bool tooMany = false;
  int badTimeRecord = -1;
  for (int r = 0; r < n; ++r) {
    if (GetTraceCount() + (int)pending.size() >= WAVE_MAX_TRACES) {
      tooMany = true;
      break;
    }
    QZ_SacHeader h{};
    if (!(sharedReads ? f.ReadShared(pos, &h, sizeof h) : f.ReadAt(pos, &h, sizeof h))) break;
    HeaderToHost(&h);
    if (h.npts < 1) break;
    pos += kSacHeaderBytes;
    if (pos + 4 * (int64_t)h.npts > f.Size()) {
      platform::Log(platform::LogLevel::Error, "Error in reading SAC data for reading %s",
                    path.c_str());
      break;
    }
    if (h.kcmpnm[3] == ' ') h.kcmpnm[3] = 0;
    if (h.o < -12340.0f) h.o = 0;
    if (h.stdp < 0) h.stdp = 0;
    if (h.stel > 12000.0f) {
      h.stel -= 12345.0f;
      h.stdp = 0;
    }
    // The header's texts keep all their bytes (8, 16 for kevnm): they are
    // read through SacGetText, never as zero-terminated strings.
    if (!(h.delta >= 1e-6f) || !std::isfinite(h.delta)) break;  // NaN and infinity too
    bool timeOk = true;
    for (int32_t v : {h.nzyear, h.nzjday, h.nzhour, h.nzmin, h.nzsec, h.nzmsec})
      if (v < -100000 || v > 100000) timeOk = false;
    if (!timeOk) {
      badTimeRecord = r;
      break;
    }
    if (h.idep <= 5) h.idep = 7;
    std::string unit = SacUnitText(h.idep);
    const double factor = 1e-6;
    float arc, dist, az, baz;
    SacDistAz(h.stla, h.stlo, h.evla, h.evlo, &arc, &dist, &az, &baz);
    if (h.dist < 0) h.dist = dist;
    if (h.az < 0) h.az = az;
    if (h.nzyear >= 0 && h.nzyear < 100) h.nzyear += 1900;
    int month = 0, day = 0;
    DayOfYearToDate(h.nzjday, h.nzyear, month, day);
    float second = (float)(h.nzsec + 0.001 * h.nzmsec);
    if (r == 0) {
      refJulian = JulianDayOfDate(h.nzyear, month, day, h.nzhour, h.nzmin, second, 0.0f);
      QZ_SacTime rt = SacTimeOfJulianDay(refJulian);
      int y = rt.year, mo = rt.month, d = rt.day, hh = rt.hour, mi = rt.minute;
      double ss = rt.Seconds();
      platform::SPrintC(setHeader.note, sizeof setHeader.note, "GSE File:%s",
                        platform::FileNameOf(path).c_str());
      std::strcpy(setHeader.traceSort, "ASCHNNO");
      std::strcpy(setHeader.timeUnits, "time(sec)");
      platform::SPrintC(setHeader.waveUnits, sizeof setHeader.waveUnits, "%s", unit.c_str());
      std::strcpy(setHeader.comments, "SAC->SEG2: by Vyr::Seismogram");
      platform::SPrintC(setHeader.acqDate, sizeof setHeader.acqDate, "%04d/%02d/%02d", y % 10000,
                        mo % 100, d % 100);
      platform::SPrintC(setHeader.acqTime, sizeof setHeader.acqTime, "%02d:%02d:%06.3f", hh % 100,
                        mi % 100, ss);
    }
    const std::string component = SacGetText(h.kcmpnm, 8);
    std::string key = SacGetText(h.knetwk, 8) + "." + SacGetText(h.kstnm, 8);
    if (key != prevKey || !st) {
      auto ns =
          std::make_unique<CStationObj>(SacGetDefinedText(h.knetwk, 8), SacGetText(h.kstnm, 8));
      ns->longitude = h.stlo;
      ns->latitude = h.stla;
      ns->elevation = h.stel - (h.stdp > 0 ? h.stdp : 0.0f);
      ns->sensor = "unknown";
      ns->factor1 = 1.0f;
      ns->factor2 = 0.0f;
      if (!(h.unused63 > 0)) h.unused63 = 0;
      if (!(h.unused64 > 0)) h.unused64 = 0;
      if (!(h.unused65 > 0)) h.unused65 = 1;
      ns->stationValues[0] = h.unused63;
      ns->stationValues[1] = h.unused64;
      ns->stationValues[2] = h.unused65;
      ns->unitText = unit;
      ns->instrument = SacGetText(h.kinst, 8);
      ns->value16[1] = 24;
      ns->description = "from SACs file";
      ns->pTime = h.t1;
      ns->sTime = h.t2;
      ns->component = SacGetText(h.kcmpnm, 8);
      ns->distance = h.dist;
      ns->azimuth = h.az;
      ns->selected = 1;
      st = AddStation(std::move(ns));
      prevKey = key;
    }
    auto t = std::make_unique<QZ_WaveTrace>();
    t->station = st;
    QZ_WaveTraceHeader& th = t->hdr;
    platform::SPrintC(th.unit, sizeof th.unit, "%s", unit.c_str());
    th.rx = st->longitude;
    th.ry = st->latitude;
    th.rz = st->elevation;
    th.sx = h.evlo;
    th.sy = h.evla;
    th.sz = ((double)h.evel - h.evdp) * 1000.0;
    // kuser0 is 8 characters and need not end with a zero: search it alone.
    if (std::string_view(h.kuser0, sizeof h.kuser0).find("mag") != std::string_view::npos)
      th.magnitude = h.user0;
    th.delta = h.delta;
    if (h.t1 > 0) {
      th.pickP = QZ_Math::SaturatedInt((h.t1 - h.b) / h.delta);  // in float, as written
      th.pickPValue = 10;
    }
    if (h.t2 > 0) {
      th.pickS = QZ_Math::SaturatedInt((h.t2 - h.b) / h.delta);
      th.pickSValue = 10;
    }
    // Amplitude signs are small numbers; anything beyond 16 bits is kept at its end.
    auto sign16 = [](float v) {
      return (int16_t)std::clamp(QZ_Math::SaturatedInt(v), -32768, 32767);
    };
    if (h.user5 > -2) {
      th.ampPick = h.user1;
      th.ampPickSign = sign16(h.user5);
      st->pAmplitude = h.user1;
      st->signs[0] = sign16(h.user5);
    }
    if (h.user6 > -2) {
      th.sAmpPick = h.user2;
      th.sAmpPickSign = sign16(h.user6);
      st->sAmplitude = h.user2;
      st->signs[2] = sign16(h.user6);
    }
    if (h.user3 > 0) {
      th.pickPValue = h.user3;
      st->pWeight = h.user3;
    }
    if (h.user4 > 0) {
      th.pickSValue = h.user4;
      st->sWeight = h.user4;
    }
    th.dataFormat = 4;
    th.beginJulian = refJulian;
    th.stackCount = 1;
    th.cmpaz = h.cmpaz;
    th.cmpinc = h.cmpinc;
    th.ampFactor = factor;
    th.startTime = h.b;
    platform::SPrintC(th.channel, sizeof th.channel, "%s", component.c_str());
    platform::SPrintC(th.lineId, sizeof th.lineId, "%s%s:%s", st->network.c_str(),
                      st->station.c_str(), component.c_str());
    const std::string event = SacGetText(h.kevnm, 16);
    if (event.find("12345") != std::string::npos)
      platform::SPrintC(th.note, sizeof th.note, "%s", th.lineId);
    else
      platform::SPrintC(th.note, sizeof th.note, "%s", event.c_str());
    t->SetSacHeader(h);
    SacsPendingRecord& rec = pending.emplace_back();
    rec.trace = std::move(t);
    rec.pos = pos;
    rec.npts = h.npts;
    // Rounded as QZ_WaveTrace::GetSamplingRate rounds: 1 / 0.1f is a little
    // below 10, and a truncated rate would resample a 10 Hz set to 9 Hz.
    rec.rate = RoundToInt(1.0 / h.delta);
    rec.stationsAfter = stations.size();
    pos += 4 * (int64_t)h.npts;
  }
  SacsReadPending(f, pending);
  std::vector<lv_wave::SampleStats> readStats;  // of the new traces, as read
  for (SacsPendingRecord& rec : pending) {
    if (!rec.read) {
      platform::Log(platform::LogLevel::Error, "Error in reading SAC data for reading %s",
                    path.c_str());
      // The stations of the records after the one that failed go again.
      stations.resize(rec.stationsAfter);
      break;
    }
    readStats.push_back(rec.stats);
    AddTrace(std::move(rec.trace));
    ++taken;
    highestRate = std::max(highestRate, rec.rate);
  }
  if (taken == (int)pending.size()) {
    if (tooMany)
      platform::MessageBox::Format(platform::MB_OK, "To many channels, only %d will be loaded!",
                                   WAVE_MAX_TRACES);
    else if (badTimeRecord >= 0)
      platform::Log(platform::LogLevel::Warning, "Record %d of %s has an impossible reference time",
                    badTimeRecord + 1, path.c_str());
  }
  pending.clear();
  // Records of such different intervals that a trace (of this file or read
  // before) would outgrow the sample limit at the common rate refuse the file.
  for (size_t i = 0; i < traces.size() && highestRate > 0; ++i) {
    const QZ_WaveTrace* t = traces[i].get();
    if ((double)t->GetSampleCount() * t->GetDelta() * highestRate > WAVE_MAX_SAMPLES) {
      platform::MessageBox::Format(
          platform::MB_OK | platform::MB_ICONWARNING,
          "%s: its records' sampling intervals differ too much to share one rate "
          "(more than %d samples per trace).",
          path.c_str(), WAVE_MAX_SAMPLES);
      traces.resize(firstNew);
      stations.resize(firstStation);
      setHeader.traceCount = (int)traces.size();
      return 0;
    }
  }
  // Once all records are in, every trace of the set (those read before when
  // appending too) is numbered and brought to one common (highest) rate; the
  // new ones get their statistics and counts scaled to physical size (traces
  // read before were scaled when they came in, and are not scaled twice).
  for (size_t i = 0; i < traces.size(); ++i) {
    QZ_WaveTrace* t = traces[i].get();
    t->SetTraceNumber((int16_t)i);
    if (i < firstNew) {
      if (highestRate > 0 && t->GetSamplingRate() != highestRate) {
        t->Resample(1.0f / (float)highestRate);
        t->UpdateStatistics(false);
      }
      continue;
    }
    if (highestRate > 0 && t->GetSamplingRate() != highestRate) {
      t->Resample(1.0f / (float)highestRate);
      t->UpdateStatistics(false);
    } else {
      // The samples as read: the statistics summed while reading them.
      const lv_wave::SampleStats& rs = readStats[i - firstNew];
      t->ApplyStatistics(rs.maximum, rs.minimum, rs.Total(), false);
    }
    if (t->hdr.maximum - t->hdr.minimum > 1e10) {
      for (int k = 0; k < t->GetSampleCount(); ++k) t->samples[(size_t)k] *= 1e-6f;
      t->UpdateStatistics(false);
    }
  }
  return (taken == n && taken >= 1) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Any set as one ".sacs" file.

bool QZ_WaveData::IsSacsSetName(const std::string& name) {
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 5);
  for (char& c : ext) c = (char)std::tolower((unsigned char)c);
  return ext == ".sacs";
}

int QZ_WaveData::ExportSacs(const std::string& text, QZ_WaveData* set, int first, int count,
                            int traceIndex, uint8_t overwrite, uint8_t newFolder,
                            platform::AtomicFileSet* batch, long order, std::string* written) {
  if (!set || set->GetTraceCount() < 1) return -1;
  if (first < 0) first = 0;
  const QZ_WaveSetHeader& sh = set->GetSetHeader();
  QZ_DateTime dt;
  platform::ScanC(sh.acqDate, "%4d/%2d/%2d", &dt.year, &dt.month, &dt.day);
  platform::ScanC(sh.acqTime, "%2d:%2d:%f", &dt.hour, &dt.minute, &dt.second);
  dt.second += (float)(sh.acqMicroseconds * 1e-6);
  double jd = JulianDayOfDateTime(dt, 0.0f) + first * set->GetTrace(0)->GetDelta() / 86400.0;
  QZ_SacTime st = SacTimeOfJulianDay(jd, 0.0f);
  if (count <= 0)
    for (auto& t : set->traces) count = std::max(count, t->GetSampleCount() - first);
  if (count <= 0) return -1;

  std::string path;
  // A name ending in ".sacs" (in any case: "EVENT.SACS" too) is the file to
  // write; anything else is a folder or name prefix the stamp is added to.
  const size_t slash = text.find_last_of('/');
  const std::string base = slash == std::string::npos ? text : text.substr(slash + 1);
  if (base.size() > 5 && IsSacsSetName(base)) {
    path = text;
  } else {
    // Seconds x 100 rounded up, from the time in whole milliseconds.
    int field = (int)((st.second * 1000 + st.msec + 9) / 10) * 10;
    std::string stamp = platform::StrFormat("%04d_%02d_%02d_%02d_%02d_%05d", st.year, st.month,
                                            st.day, st.hour, st.minute, field);
    QZ_WaveTrace* t0 = set->GetTrace(0);
    if (traceIndex == -2) {
      std::string name;
      for (auto& t : set->traces) {
        QZ_SacHeader* h = t->GetSacHeader();
        name = h ? SacGetText(h->kevnm, 16) : std::string();
        if (name.find("CC") != std::string::npos) break;
      }
      for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
      stamp += "_" + name;
    } else if (t0->GetSacHeader() && t0->GetSacHeader()->user0 > 0) {
      stamp += platform::StrFormat("_M%.1f", t0->GetSacHeader()->user0);
    }
    if (newFolder) {
      std::string folder = text + stamp + "/";
      ::mkdir(folder.c_str(), 0777);
      path = folder + stamp + ".sacs";
    } else {
      path = text + stamp + ".sacs";
    }
  }
  if (written) *written = path;
  if (!overwrite && platform::FileExists(path)) return 0;

  platform::AtomicFile out;
  if (batch ? !out.Open(path, "wb", *batch, order) : !out.Open(path)) {
    platform::Log(platform::LogLevel::Error, "Error in opening file for writing %s", path.c_str());
    return -1;
  }
  int32_t zero = 0;
  if (!out.Write(&zero, 4)) {
    platform::Log(platform::LogLevel::Error, "Error in writing SAC header for writing %s",
                  path.c_str());
    return -1;
  }
  std::vector<float> buf;
  try {
    buf.resize((size_t)count);
  } catch (const std::bad_alloc&) {
    platform::Log(platform::LogLevel::Error, "Error in allocating memory for writing %s",
                  path.c_str());
    return -1;
  }
  int records = 0;
  bool failed = false;
  for (int i = 0; i < set->GetTraceCount() && !failed; ++i) {
    if (traceIndex >= 0 && i != traceIndex) continue;
    QZ_WaveTrace* t = set->GetTrace(i);
    int avail = t->GetSampleCount() - first;
    if (avail < 10) continue;
    if (t->station && !t->station->selected) continue;
    if (traceIndex == -2 && t->GetSacHeader() &&
        !std::strstr(SacGetText(t->GetSacHeader()->kevnm, 16).c_str(), "CC"))
      continue;
    QZ_SacHeader h;
    if (t->GetSacHeader()) {
      h = *t->GetSacHeader();
    } else {
      SacNewHeader(&h, (float)t->GetDelta(), t->GetSampleCount(), (float)t->GetStartTime());
      h.idep = 7;
    }
    h.npts = count;
    h.e = (float)(count * h.delta + h.b);
    if (t->station) {
      std::string channel(t->hdr.channel, strnlen(t->hdr.channel, 8));
      SacSetStationCodes(&h, t->station->network, t->station->station, channel.c_str());
      SacSetDefinedText(h.kinst, 8, t->station->instrument.c_str());
      h.stlo = t->station->longitude;
      h.stla = t->station->latitude;
      h.stdp = 0;
      h.stel = t->station->elevation;
    }
    // A pick the header holds stays, also one before the reference (an
    // origin later than the pick); an undefined or zero one comes from the
    // trace's pick.
    auto defined = [](float v) { return v < 0 && v > -12345.0f; };
    if (h.t1 <= 0 && !defined(h.t1)) h.t1 = (float)(h.b + t->hdr.pickP * h.delta);
    if (h.t2 <= 0 && !defined(h.t2)) h.t2 = (float)(h.b + t->hdr.pickS * h.delta);
    h.nzyear = st.year;
    h.nzjday = DayOfYear(st.year, st.month, st.day);
    h.nzhour = st.hour;
    h.nzmin = st.minute;
    h.nzsec = st.second;
    h.nzmsec = st.msec;
    char letter = t->hdr.channel[2];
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
    float scale = (float)(t->hdr.ampFactor * 1e6);
    int m = std::min(count, avail);
    for (int j = 0; j < count; ++j)
      buf[(size_t)j] = j < m ? t->samples[(size_t)(first + j)] * scale : 0.0f;
    if (!kSetHostLittle) {
      SacSwapHeader(&h);
      SacSwapSamples(buf.data(), buf.size());
    }
    if (!out.Write(&h, sizeof h)) {
      platform::Log(platform::LogLevel::Error, "Error in writing SAC header for writing %s",
                    path.c_str());
      failed = true;
      break;
    }
    if (!out.Write(buf.data(), buf.size() * 4)) {
      platform::Log(platform::LogLevel::Error, "Error in writing SAC data for writing %s",
                    path.c_str());
      failed = true;
      break;
    }
    ++records;
  }
  int32_t nrec = ToFile32(records);
  if (failed || !out.WriteAt(0, &nrec, 4) || !out.Commit()) {
    if (!failed)
      platform::Log(platform::LogLevel::Error, "Error in writing SAC data for writing %s",
                    path.c_str());
    return std::max(records, 1);
  }
  return 0;
}
