/*
 * Turns a span of a trace set into a seismic event file in WIN or WIN32 layout, with a channel
 * table and a hypocentre text beside it. Plan converts the sample span into whole seconds, picks
 * the traces and sets the start clock, from which the file names are made. WriteEvent then encodes
 * one block per second, each trace as a first sample and differences, while the clock steps along.
 * Each file is built in memory and handed over in one atomic write. WinEventName goes through the
 * same Plan, so it gives the name that a write from the same start would use.
 */
#include "waveform/WaveWinWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Trim.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "waveform/WaveData.h"

using platform::Log;
using platform::LogLevel;

namespace {

// Keeps the separator, so a name can be appended directly: "out/a.evt" gives "out/". Without a
// separator the result is empty and the files get relative names. The file name in the caller's
// path is dropped in favour of the clock's.
std::string FolderPart(const std::string& path) {
  const size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// High byte first, low 16 bits only; a negative difference goes out in two's complement, -2 as FF
// FE.
void WinWriterPut16(std::string& o, int v) {
  o += char((v >> 8) & 255);
  o += char(v & 255);
}
void WinWriterPut32(std::string& o, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int k = 3; k >= 0; --k) o += char((u >> (8 * k)) & 255);
}
// Four decimal digits as two BCD bytes.
void PutBcd(std::string& o, int v) {
  // 2024 becomes the bytes 20 24 in hex. The remainder keeps each digit within its four bits.
  v = std::abs(v) % 10000;
  o += char(((v / 1000) << 4) | ((v / 100) % 10));
  o += char((((v / 10) % 10) << 4) | (v % 10));
}

// A trace without a station counts as selected. The event file and the channel table both filter
// with this test.
bool Written(const QZ_WaveTrace* t) { return t && (!t->station || t->station->selected); }

int Rate(const QZ_WaveTrace* t) { return t->hdr.delta > 0 ? t->GetSamplingRate() : 0; }

// One channel's second: the word s * 4096 + m, the first sample and the
// differences.
void PutSecond(std::string& o, const float* x, int m) {
  std::vector<int32_t> d((size_t)std::max(0, m - 1));
  int32_t largest = 0;
  for (int i = 1; i < m; ++i) {
    // Raw sample values are written, without the amplitude factor; the channel table carries that
    // factor.
    const double diff = std::trunc(double(x[i]) - double(x[i - 1]));
    // The symmetric limit leaves out the lowest 32-bit value, for which std::abs has no result.
    const double c = std::clamp(diff, -2147483647.0, 2147483647.0);
    d[(size_t)i - 1] = int32_t(c);
    largest = std::max(largest, std::abs(d[(size_t)i - 1]));
  }
  // One width serves the whole second, set by its largest difference. 100 samples with differences
  // up to 127 give 4096 + 100 = 4196; m must stay below 4096 or it would spill into the width.
  const int s = largest <= 127 ? 1 : largest <= 32767 ? 2 : 4;
  WinWriterPut16(o, s * 4096 + m);
  const double first = std::clamp(std::trunc(double(x[0])), -2147483647.0, 2147483647.0);
  WinWriterPut32(o, int32_t(first));
  for (int32_t v : d) {
    if (s == 1)
      o += char(int8_t(v));
    else if (s == 2)
      WinWriterPut16(o, v);
    else
      WinWriterPut32(o, v);
  }
}

// The clock of the event: whole seconds, the day carried through the
// Julian day past 23 h.
struct Clock {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  void Step() {
    if (++second < 60) return;
    second = 0;
    if (++minute < 60) return;
    minute = 0;
    if (++hour < 24) return;
    // Adding the day at noon keeps rounding in the Julian day from slipping to a neighbouring
    // date. 31 December 23:59:59 steps to 1 January 00:00:00 of the next year.
    const double jd = JulianDayOfDate(year, month, day, 12, 0, 0.0f, 0.0f) + 1.0;
    int h, mi;
    float sec;
    JulianDayToDate(jd, year, month, day, h, mi, sec, 0.0f);
    hour = 0;
  }
};

struct EventPlan {
  Clock clock;
  int firstSecond = 0;  // seconds from the set's start
  int seconds = 0;      // whole seconds written
  // Borrowed from the set, which must outlive the plan.
  std::vector<QZ_WaveTrace*> traces;
};

bool Plan(QZ_WaveData& set, int start, int count, EventPlan& plan) {
  QZ_WaveTrace* t0 = set.GetTrace(0);
  const int m0 = t0 ? Rate(t0) : 0;
  if (m0 < 1) {
    Log(LogLevel::Error, "The set has no trace with a sampling rate to write as WIN");
    return false;
  }
  if (start < 0) start = 0;
  // start and count are samples of the first trace, even if that trace is not written. At 100
  // samples a second, start 1234 goes back to 1200, second 12, and a count of 550 gives 5 seconds.
  start -= start % m0;
  plan.firstSecond = start / m0;
  plan.seconds = std::max(0, count) / m0;
  for (int i = 0; i < set.GetTraceCount(); ++i) {
    QZ_WaveTrace* t = set.GetTrace(i);
    if (!Written(t)) continue;
    const int m = Rate(t);
    if (m < 1 || m > 4095) {
      Log(LogLevel::Warning, "Trace %d: %d samples a second cannot be written as WIN; left out", i,
          m);
      continue;
    }
    // Never more seconds than every written trace holds.
    const int64_t have = (int64_t)t->GetSampleCount() - (int64_t)plan.firstSecond * m;
    // One short trace shortens the event for all: 3000 samples at 200 a second, starting at second
    // 12, leave 600 samples and so 3 seconds. A trace that ends earlier gives 0.
    plan.seconds = (int)std::min<int64_t>(plan.seconds, std::max<int64_t>(0, have / m));
    plan.traces.push_back(t);
  }
  const QZ_WaveSetHeader& h = set.GetSetHeader();
  int y = 0, mo = 0, d = 0, hh = 0, mi = 0, s = 0;
  platform::ScanC(h.acqDate, "%4d/%2d/%2d", &y, &mo, &d);
  platform::ScanC(h.acqTime, "%2d:%2d:%2d", &hh, &mi, &s);
  // The extra tenth of a second keeps rounding from turning 12 s into 11.99, which the truncation
  // to whole seconds below would make 11.
  const double jd = JulianDayOfDate(y, mo, d, hh, mi, float(s), 0.0f) +
                    double(plan.firstSecond) / 86400.0 + 0.1 / 86400.0;
  Clock& c = plan.clock;
  float sec = 0;
  JulianDayToDate(jd, c.year, c.month, c.day, c.hour, c.minute, sec, 0.0f);
  c.second = int(sec);
  return true;
}

// 5 March 2024, 06:07:08 gives "D20240305060708" for win32 and "20240305.060708" otherwise.
std::string StemOf(const Clock& c0, bool win32) {
  return win32 ? platform::StrFormat("D%04d%02d%02d%02d%02d%02d", c0.year, c0.month, c0.day,
                                     c0.hour, c0.minute, c0.second)
               : platform::StrFormat("%04d%02d%02d.%02d%02d%02d", c0.year, c0.month, c0.day,
                                     c0.hour, c0.minute, c0.second);
}

bool WriteEvent(const std::string& outPath, QZ_WaveData& set, int start, int count, bool win32,
                std::string* written) {
  EventPlan plan;
  if (!Plan(set, start, count, plan)) return false;
  const std::string stem = FolderPart(outPath) + StemOf(plan.clock, win32);
  // The results of both side files are ignored: a failure there is logged by the function itself
  // and the event file is still attempted.
  WriteWinChannelTable(set, stem + ".ch");
  WriteWinHypocentreFile(set, stem + ".txt");
  const std::string path = win32 ? stem + ".evt" : stem;
  std::string o;
  if (win32) o.append(4, char(0x20));
  Clock c = plan.clock;
  for (int k = 0; k < plan.seconds; ++k) {
    std::string block;
    for (QZ_WaveTrace* t : plan.traces) {
      const int m = Rate(t);
      // The offset uses the trace's own rate, so traces of different rates stay aligned in time.
      // Plan's limit on the seconds keeps the read inside the samples.
      const float* x = t->samples.data() + (size_t)(plan.firstSecond + k) * m;
      if (win32) {
        block += char(0x20);
        block += char(0x20);
      }
      WinWriterPut16(block, uint16_t(t->hdr.winChannel));
      PutSecond(block, x, m);
    }
    if (win32) {
      PutBcd(o, c.year);
      PutBcd(o, c.month * 100 + c.day);
      PutBcd(o, c.hour * 100 + c.minute);
      PutBcd(o, c.second * 100);
      WinWriterPut32(o, 10);
      // The size counts the channel data only, not this header.
      WinWriterPut32(o, int32_t(block.size()));
    } else {
      // Here the size includes the header itself: 4 bytes of length and 6 of BCD time. The year is
      // cut to two digits, so March 2024 becomes 2403.
      WinWriterPut32(o, int32_t(10 + block.size()));
      PutBcd(o, (c.year % 100) * 100 + c.month);
      PutBcd(o, c.day * 100 + c.hour);
      PutBcd(o, c.minute * 100 + c.second);
    }
    o += block;
    c.Step();
  }
  if (!platform::WriteFileAtomically(path, o)) {
    Log(LogLevel::Error, "Cannot write %s", path.c_str());
    return false;
  }
  if (written) *written = path;
  return true;
}

}  // namespace

int WriteWinChannelTable(QZ_WaveData& set, const std::string& path) {
  std::string o;
  int lines = 0;
  const CStationObj* previous = nullptr;
  for (int i = 0; i < set.GetTraceCount(); ++i) {
    QZ_WaveTrace* t = set.GetTrace(i);
    if (!Written(t)) continue;
    const CStationObj* st = t->station;
    // The length is given because a view made from the bare literal would end at the NUL and trim
    // blanks only.
    constexpr std::string_view kPad(" \0", 2);  // codes end in blanks or NULs
    const std::string network = st ? TrimRightOf(st->network, kPad) : std::string();
    const std::string station = st ? TrimRightOf(st->station, kPad) : std::string("UKW");
    // Consecutive traces of one station share a heading. The test for the first line is needed
    // when that trace has no station and so equals the initial null.
    if (st != previous || lines == 0) {
      o += platform::StrFormat("# %s %s\n", network.c_str(), station.c_str());
      previous = st;
    }
    // The third channel letter names the component, Z if it is missing, and Z is written as U:
    // "HHZ" gives U, "HHN" gives N.
    char comp = t->hdr.channel[2] ? t->hdr.channel[2] : 'Z';
    if (comp == 'Z') comp = 'U';
    std::string code = station;
    code.resize(7, ' ');
    const std::string component = std::string(1, comp) + "   ";
    o += platform::StrFormat(
        "%04x  1  0  %s %s 16   24  %7.2f  m/s     1.00  1.00  0  %9.3e %8.4f %8.4f %5.0f  0  0  "
        "%s\n",
        unsigned(uint16_t(t->hdr.winChannel)), code.c_str(), component.c_str(), 1000.0,
        t->hdr.ampFactor, t->hdr.ry, t->hdr.rx, t->hdr.rz, (network + station).c_str());
    ++lines;
  }
  if (!platform::WriteFileAtomically(path, o)) {
    Log(LogLevel::Error, "Cannot write %s", path.c_str());
    return 0;
  }
  // 0 also results when no trace passed the filter, so it does not by itself mean a failed write.
  return lines;
}

bool WriteWinHypocentreFile(QZ_WaveData& set, const std::string& path) {
  const QZ_WaveSetHeader& h = set.GetSetHeader();
  const QZ_WaveTrace* t0 = set.GetTrace(0);
  const double lat = t0 ? t0->hdr.sy : 0, lon = t0 ? t0->hdr.sx : 0, z = t0 ? t0->hdr.sz : 0;
  const double mag = t0 ? t0->hdr.magnitude : 0;
  std::string o;
  // The precision limits each field to 16 characters, so a header field filled to that length
  // needs no terminator.
  o += platform::StrFormat("ORIGIN_UTC : %.16s %.16s\n", h.acqDate, h.acqTime);
  o += platform::StrFormat(lat < 0 ? "LATITUDE : %7.4fS\n" : "LATITUDE : %7.4fN\n", std::fabs(lat));
  o += platform::StrFormat(lon < 0 ? "LONGITUDE : %8.4fW\n" : "LONGITUDE : %8.4fE\n",
                           std::fabs(lon));
  // Depth is stored as a negative height in metres: -12000 prints as 12km, rounded to whole
  // kilometres.
  o += platform::StrFormat("DEPTH : %.fkm\n", -z / 1000.0);
  o += platform::StrFormat("M : %3.1f\n", mag);
  o += "HYPO_AREA : here today, gone tomorrow!\n";
  if (!platform::WriteFileAtomically(path, o)) {
    Log(LogLevel::Error, "Cannot write %s", path.c_str());
    return false;
  }
  return true;
}

bool WriteEvtEventFiles(const std::string& outPath, QZ_WaveData& set, int start, int count,
                        std::string* written) {
  return WriteEvent(outPath, set, start, count, true, written);
}

bool WriteTimeNamedEventFiles(const std::string& outPath, QZ_WaveData& set, int start, int count,
                              std::string* written) {
  return WriteEvent(outPath, set, start, count, false, written);
}

std::string WinEventName(QZ_WaveData& set, int start, bool win32) {
  EventPlan plan;
  // A count of 0 is enough because the name depends only on the start. Without a usable rate in
  // the first trace the name is empty.
  if (!Plan(set, start, 0, plan)) return {};
  return StemOf(plan.clock, win32) + (win32 ? ".evt" : "");
}
