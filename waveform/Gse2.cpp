#include "waveform/Gse2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/DateTime.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "waveform/CText.h"
#include "waveform/WaveData.h"

using lv_wave::CFormat;
using platform::Log;
using platform::LogLevel;

namespace {
const char kCm6[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

int32_t ToInt(float v) {
  // Truncation toward zero, kept inside the 32-bit range.
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return (int32_t)v;
}
}  // namespace

void DifferenceInPlace(int32_t* x, int n) {
  for (int i = n - 1; i > 0; --i) x[i] = (int32_t)((uint32_t)x[i] - (uint32_t)x[i - 1]);
}

void IntegrateInPlace(int32_t* x, int n) {
  for (int i = 1; i < n; ++i) x[i] = (int32_t)((uint32_t)x[i] + (uint32_t)x[i - 1]);
}

bool PackCm6(int32_t* x, int n, std::string& text, int passes) {
  for (int p = 0; p < passes; ++p) DifferenceInPlace(x, n);
  std::string out;
  out.reserve((size_t)n * 2);
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    int64_t d = x[i];
    uint64_t a = (uint64_t)(d < 0 ? -d : d);
    if (a >= (1u << 29)) {
      ok = false;
      break;
    }
    int groups = 1;
    while (groups < 6 && a >= (1ull << (4 + 5 * (groups - 1)))) ++groups;
    char c[6];
    for (int g = groups - 1; g >= 0; --g) {
      int v;
      if (g == 0) {
        v = (int)((a >> (5 * (groups - 1))) & 15u);
        if (d < 0) v += 16;
      } else {
        v = (int)((a >> (5 * (groups - 1 - g))) & 31u);
      }
      if (g < groups - 1) v += 32;
      c[g] = kCm6[v];
    }
    out.append(c, (size_t)groups);
  }
  for (int p = 0; p < passes; ++p) IntegrateInPlace(x, n);
  if (ok) text += out;
  return ok;
}

int32_t Gse2Checksum(const int32_t* x, int n) {
  const int64_t mod = 100000000;
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) {
    int64_t v = x[i];
    if (std::llabs(v) >= mod) v %= mod;
    sum += v;
    if (std::llabs(sum) >= mod) sum %= mod;
  }
  return (int32_t)std::llabs(sum);
}

int WriteCm6Block(std::string& out, const float* x, int n) {
  if (n <= 0) return 0;
  std::vector<int32_t> ints((size_t)n);
  for (int j = 0; j < n; ++j) ints[(size_t)j] = ToInt(x[j]);
  std::string text;
  if (!PackCm6(ints.data(), n, text)) return 0;
  for (size_t k = 0; k < text.size(); k += 132) {
    out.append(text, k, 132);
    out += '\n';
  }
  return (int)text.size();
}

int WriteGse21File(const std::string& path, QZ_WaveData& set, int start, int count,
                   const char* dataType) {
  CStationObj fallback("Unkown", "UKW");
  const QZ_WaveSetHeader& h = set.GetSetHeader();
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  platform::ScanC(h.acqDate, "%4d/%2d/%2d", &year, &month, &day);
  platform::ScanC(h.acqTime, "%2d:%2d:%2d", &hour, &minute, &second);
  QZ_WaveTrace* t0 = set.GetTrace(0);
  int r = t0 ? t0->GetSamplingRate() : 1;
  if (r <= 0) r = 1;
  if (start < 0) start = 0;
  start -= start % r;
  double jd = JulianDayOfDate(year, month, day, hour, minute, (float)second, 0.0f) +
              (double)(start / r) / 86400.0;
  int y, mo, d, hh, mi;
  float sec;
  JulianDayToDate(jd + 0.1 / 86400.0, y, mo, d, hh, mi, sec, 0.0f);
  int s = (int)std::floor(sec);
  std::string o = "BEGIN GSE2.1\nMSG_TYPE data\n";
  o += CFormat("MSG_ID %04d/%02d/%02d_%02d:%02d QRT_NDC\n", y, mo, d, hh, mi);
  o += CFormat("DATA_TYPE WAVEFORM GSE2.1:%s\n", dataType);
  std::vector<int32_t> ints;
  for (int i = 0; i < set.GetTraceCount(); ++i) {
    QZ_WaveTrace* t = set.GetTrace(i);
    CStationObj* st = t->station;
    char channel[4] = {};
    std::memcpy(channel, t->hdr.channel, 3);
    if (!st) {
      st = &fallback;
      st->selected = 1;
      st->longitude = (float)t->hdr.rx;
      st->latitude = (float)t->hdr.ry;
      st->elevation = (float)t->hdr.rz;
      std::string id(t->hdr.lineId, strnlen(t->hdr.lineId, sizeof t->hdr.lineId));
      size_t colon = id.find(':');
      st->station = id.substr(0, colon);
      if (colon != std::string::npos) {
        std::string c = id.substr(colon + 1, 3);
        std::memset(channel, 0, sizeof channel);
        std::memcpy(channel, c.data(), c.size());
      }
    }
    if (!st->selected) continue;
    int n = std::max(0, std::min(count, t->GetSampleCount() - start));
    t->hdr.calper = 1.0;
    t->hdr.calib = t->hdr.ampFactor * 500000.0 / M_PI;
    const float rate = (float)t->GetSamplingRate();
    o += '\n';
    o += CFormat(
        "WID2 %04d/%02d/%02d %02d:%02d:%06.3f %-5.5s %-3.3s %-4s %-3.3s %08d %011.6f %10s "
        "%7.3f %-6s %5.1f %4.1f\n",
        y, mo, d, hh, mi, (double)s, st->station.c_str(), channel, "", dataType, n, (double)rate,
        CFormat("%5.3e", t->hdr.calib).c_str(), t->hdr.calper, "", t->hdr.cmpaz, t->hdr.cmpinc);
    o += CFormat("STA2 %-9.9s %9.5f %10.5f %-12.12s %5.3f %5.3f\n", st->network.c_str(),
                 (double)st->latitude, (double)st->longitude, st->extra.c_str(),
                 st->elevation / 1000.0, 0.0);
    o += "DAT2\n";
    ints.resize((size_t)n);
    for (int j = 0; j < n; ++j) ints[(size_t)j] = ToInt(t->samples[(size_t)(start + j)]);
    if (std::strstr(dataType, "CM6") == nullptr) {
      // INT: twenty zero-filled integers a line.
      for (int j = 0; j < n; ++j) {
        o += CFormat("%08d ", ints[(size_t)j]);
        if (j % 20 == 19 || j == n - 1) o += '\n';
      }
    } else if (n > 0 && WriteCm6Block(o, t->samples.data() + start, n) == 0) {
      Log(LogLevel::Error,
          "Error packing integer to CM6 compressed string: trace %d of %s has second differences "
          "of 2^29 or more; nothing is written",
          i, path.c_str());
      return 0;
    }
    o += CFormat("CHK2 %d\n", Gse2Checksum(ints.data(), n));
  }
  if (!platform::WriteFileAtomically(path, o)) {
    Log(LogLevel::Error, "Cannot write %s", path.c_str());
    return 0;
  }
  return 1;
}

int WriteGse21StationFile(const std::string& path, const QZ_WaveSetHeader& h,
                          QZ_WaveTrace* const* traces, int count, const char* dataType,
                          std::string* written) {
  if (!traces || count <= 0 || !dataType) return 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  platform::ScanC(h.acqDate, "%4d/%2d/%2d", &year, &month, &day);
  platform::ScanC(h.acqTime, "%2d:%2d:%2d", &hour, &minute, &second);
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) {
    Log(LogLevel::Error, "No file name in %s", path.c_str());
    return 0;
  }
  const std::string out =
      folder + CFormat("%04d%02d%02d%02d%02d_", year, month, day, hour, minute) + name;
  const bool cm6 = std::strstr(dataType, "CM6") != nullptr;
  std::string o = "BEGIN GSE2.1\nMSG_TYPE data\n";
  o += CFormat("MSG_ID %04d/%02d/%02d_%02d:%02d QRT_NDC\n", year, month, day, hour, minute);
  // The data type names the sub-format the WID2 lines carry.
  o += CFormat("DATA_TYPE WAVEFORM GSE2.1:%s\n", cm6 ? "CM6" : "INT");
  // The message is built once in a buffer of about its final size.
  size_t estimate = 4096;
  for (int i = 0; i < count; ++i)
    if (traces[i]) estimate += size_t(std::max(0, traces[i]->GetSampleCount())) * (cm6 ? 4 : 12);
  o.reserve(estimate);
  // The traces' integers and CM6 texts, one trace per thread.
  std::vector<std::vector<int32_t>> allInts{size_t(count)};
  std::vector<std::string> texts{size_t(count)};
  std::vector<char> packed(size_t(count), 1);
#pragma omp parallel for schedule(dynamic)
  for (int i = 0; i < count; ++i) {
    QZ_WaveTrace* t = traces[i];
    if (!t || !t->station) continue;
    const int n = std::max(0, std::min(t->GetSampleCount(), int(t->samples.size())));
    std::vector<int32_t>& ints = allInts[size_t(i)];
    ints.resize((size_t)n);
    for (int j = 0; j < n; ++j) ints[(size_t)j] = ToInt(t->samples[(size_t)j]);
    if (cm6 && n > 0) packed[size_t(i)] = PackCm6(ints.data(), n, texts[size_t(i)]) ? 1 : 0;
  }
  for (int i = 0; i < count; ++i) {
    QZ_WaveTrace* t = traces[i];
    if (!t || !t->station) continue;
    const CStationObj* st = t->station;
    const int n = std::max(0, std::min(t->GetSampleCount(), int(t->samples.size())));
    const float rate = (float)t->GetSamplingRate();
    o += '\n';
    o += CFormat(
        "WID2 %04d/%02d/%02d %02d:%02d:%06.3f %-5.5s %-3.3s %-4s %-3.3s %08d %011.6f %10s "
        "%7.3f %-6s %5.1f %4.1f\n",
        year, month, day, hour, minute, (double)second, st->station.c_str(), t->hdr.channel, "",
        cm6 ? "CM6" : "INT", n, (double)rate, CFormat("%5.3e", t->hdr.calib).c_str(), t->hdr.calper,
        "", t->hdr.cmpaz, t->hdr.cmpinc);
    // The receiver place: latitude y, longitude x, elevation z in metres
    // written as kilometres (the reader takes kilometres).
    o += CFormat("STA2 %-9.9s %9.5f %10.5f %-12.12s %5.3f %5.3f\n", st->network.c_str(), t->hdr.ry,
                 t->hdr.rx, st->extra.c_str(), t->hdr.rz / 1000.0, 0.0);
    o += "DAT2\n";
    const std::vector<int32_t>& ints = allInts[size_t(i)];
    const std::string& text = texts[size_t(i)];
    if (!cm6) {
      for (int j = 0; j < n; ++j) {
        o += CFormat("%d ", ints[(size_t)j]);
        if (j % 20 == 19 || j == n - 1) o += '\n';
      }
    } else if (n > 0) {
      if (!packed[size_t(i)]) {
        Log(LogLevel::Error,
            "Error packing integer to CM6 compressed string: trace %d of %s has second "
            "differences of 2^29 or more; nothing is written",
            i, out.c_str());
        return 0;
      }
      for (size_t k = 0; k < text.size(); k += 132) {
        o.append(text, k, 132);
        o += '\n';
      }
    }
    o += CFormat("CHK2 %d\n", Gse2Checksum(ints.data(), n));
  }
  if (!platform::WriteFileAtomically(out, o)) {
    Log(LogLevel::Error, "Cannot write %s", out.c_str());
    return 0;
  }
  if (written) *written = out;
  return 1;
}
