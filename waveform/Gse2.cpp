#include "waveform/Gse2.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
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

// The six-bit code of one second difference d (|d| < 2^29): the characters
// by the bit width of |d| (4 bits in the first, 5 in each further one),
// the first with the sign and every one but the last with the continuation
// bit. Writes six places at p (|d| < 2^29); returns how many are its.
constexpr int Gse2Cm6Length(int bits) { return bits <= 4 ? 1 : 1 + (bits - 4 + 4) / 5; }
constexpr unsigned char kGse2Cm6Length[30] = {
    Gse2Cm6Length(0),  Gse2Cm6Length(1),  Gse2Cm6Length(2),  Gse2Cm6Length(3),  Gse2Cm6Length(4),
    Gse2Cm6Length(5),  Gse2Cm6Length(6),  Gse2Cm6Length(7),  Gse2Cm6Length(8),  Gse2Cm6Length(9),
    Gse2Cm6Length(10), Gse2Cm6Length(11), Gse2Cm6Length(12), Gse2Cm6Length(13), Gse2Cm6Length(14),
    Gse2Cm6Length(15), Gse2Cm6Length(16), Gse2Cm6Length(17), Gse2Cm6Length(18), Gse2Cm6Length(19),
    Gse2Cm6Length(20), Gse2Cm6Length(21), Gse2Cm6Length(22), Gse2Cm6Length(23), Gse2Cm6Length(24),
    Gse2Cm6Length(25), Gse2Cm6Length(26), Gse2Cm6Length(27), Gse2Cm6Length(28), Gse2Cm6Length(29)};

inline int Gse2Cm6Put(int32_t d, char* p) {
  const uint32_t a = d < 0 ? 0u - uint32_t(d) : uint32_t(d);
  const int groups = kGse2Cm6Length[32 - __builtin_clz(a | 1u)];
  const int top = 5 * (groups - 1);
  p[0] = kCm6[((a >> top) & 15u) | (d < 0 ? 16u : 0u) | (groups > 1 ? 32u : 0u)];
  // All six places are written (without branches); those past the last
  // character are overwritten by the next value.
  for (int j = 1; j < 6; ++j)
    p[j] = kCm6[((a >> ((top - 5 * j) & 31)) & 31u) | (j < groups - 1 ? 32u : 0u)];
  return groups;
}

// The characters of the values below 2^19 by table: a value below 512 is
// one entry (its one or two characters); a larger one is the entry of its
// bits from 10 up (one or two characters, the first with the sign, all
// with the continuation bit) followed by the two characters of its lowest
// ten bits. Each entry holds the characters in the bytes of a word, the
// first lowest, and their count.
static_assert(std::endian::native == std::endian::little, "the table words are stored bytewise");
struct Gse2Cm6Tables {
  struct Entry {
    uint32_t chars, count;
  };
  Entry small[2][512], high[2][512];
  uint16_t low[1024];
  Gse2Cm6Tables() {
    for (int negative = 0; negative < 2; ++negative)
      for (uint32_t a = 0; a < 512; ++a) {
        char c[6];
        const int m = Gse2Cm6Put(negative && a ? -int32_t(a) : int32_t(a), c);
        uint32_t w = 0;
        for (int j = 0; j < m; ++j) w |= uint32_t(uint8_t(c[j])) << (8 * j);
        small[negative][a] = {w, uint32_t(m)};
        const uint32_t sign = negative ? 16u : 0u;
        if (a < 16)
          high[negative][a] = {uint8_t(kCm6[a | sign | 32u]), 1};
        else
          high[negative][a] = {uint32_t(uint8_t(kCm6[(a >> 5) | sign | 32u])) |
                                   uint32_t(uint8_t(kCm6[(a & 31u) | 32u])) << 8,
                               2};
      }
    for (uint32_t a = 0; a < 1024; ++a)
      low[a] =
          uint16_t(uint8_t(kCm6[((a >> 5) & 31u) | 32u]) | uint32_t(uint8_t(kCm6[a & 31u])) << 8);
  }
  // Writes at least four places at p; returns the characters of d.
  int Put(int32_t d, char* p) const {
    const uint32_t a = d < 0 ? 0u - uint32_t(d) : uint32_t(d);
    const int negative = d < 0;
    if (a < 512) {
      std::memcpy(p, &small[negative][a].chars, 4);
      return int(small[negative][a].count);
    }
    if (a < (1u << 19)) {
      const Entry& h = high[negative][a >> 10];
      const uint32_t w = h.chars | uint32_t(low[a & 1023u]) << (8 * h.count);
      std::memcpy(p, &w, 4);
      return int(h.count) + 2;
    }
    return Gse2Cm6Put(d, p);
  }
};

const Gse2Cm6Tables& Gse2Cm6Coder() {
  static const Gse2Cm6Tables tables;
  return tables;
}

// The truncated samples first .. last of x as their second differences
// (zero before the first sample), in a buffer of this thread.
std::vector<int32_t>& Gse2BlockDifferences(const float* x, int64_t first, int64_t last) {
  thread_local std::vector<int32_t> d;
  d.resize(size_t(last - first));
  uint32_t v1 = first >= 1 ? uint32_t(ToInt(x[first - 1])) : 0u;
  uint32_t v2 = first >= 2 ? uint32_t(ToInt(x[first - 2])) : 0u;
  for (int64_t i = first; i < last; ++i) {
    const uint32_t v0 = uint32_t(ToInt(x[i]));
    d[size_t(i - first)] = int32_t(v0 - 2u * v1 + v2);
    v2 = v1, v1 = v0;
  }
  return d;
}

// Gse2Checksum of the truncated samples.
int32_t Gse2ChecksumOfSamples(const float* x, int n) {
  const int64_t mod = 100000000;
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) {
    int64_t v = ToInt(x[i]);
    if (std::llabs(v) >= mod) v %= mod;
    sum += v;
    if (std::llabs(sum) >= mod) sum %= mod;
  }
  return (int32_t)std::llabs(sum);
}

constexpr uint32_t kGse2Cm6Limit = 1u << 29;
constexpr int kGse2Line = 132;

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

namespace {

// The CM6 message of the station traces in one buffer of its exact size,
// written once: the traces are cut into blocks that are measured (and
// checked for differences of 2^29 or more) side by side, then coded side
// by side straight into their places, 132 characters a line.
template <class Head, class Count>
bool WriteGse21Cm6Message(const std::string& out, const std::string& head,
                          QZ_WaveTrace* const* traces, int count, Head sectionHead,
                          Count sampleCount) {
  constexpr int64_t kBlock = 1 << 16;
  struct Block {
    int trace;
    int64_t first, last;  // samples
    int64_t chars = 0;    // CM6 characters of the block
    int64_t before = 0;   // characters of the trace before the block
    bool ok = true;
  };
  std::vector<Block> blocks;
  std::vector<int> n(size_t(count), 0);
  for (int i = 0; i < count; ++i) {
    const QZ_WaveTrace* t = traces[i];
    if (!t || !t->station) continue;
    n[size_t(i)] = sampleCount(t);
    for (int64_t a = 0; a < n[size_t(i)]; a += kBlock)
      blocks.push_back(Block{i, a, std::min<int64_t>(n[size_t(i)], a + kBlock), 0, 0, true});
  }
  // The checksums (one pass per trace, as the GSE2.1 rule folds them) and
  // the blocks' lengths.
  std::vector<int32_t> sums(size_t(count), 0);
  std::atomic<bool> noMemory{false};
  const long items = long(count) + long(blocks.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (long k = 0; k < items; ++k) {
    try {
      if (k < count) {
        const QZ_WaveTrace* t = traces[k];
        if (!t || !t->station) continue;
        sums[size_t(k)] = Gse2ChecksumOfSamples(t->samples.data(), n[size_t(k)]);
        continue;
      }
      Block& b = blocks[size_t(k - count)];
      const std::vector<int32_t>& d =
          Gse2BlockDifferences(traces[b.trace]->samples.data(), b.first, b.last);
      uint32_t any = 0;
      int64_t chars = 0;
      for (int32_t v : d) {
        const uint32_t a = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
        any |= a;
        chars += kGse2Cm6Length[32 - __builtin_clz((a | 1u) & (kGse2Cm6Limit - 1))];
      }
      b.ok = any < kGse2Cm6Limit;
      b.chars = chars;
    } catch (const std::bad_alloc&) {
      noMemory = true;
    }
  }
  if (noMemory) {
    Log(LogLevel::Error, "No memory to code %s", out.c_str());
    return false;
  }
  for (const Block& b : blocks)
    if (!b.ok) {
      Log(LogLevel::Error,
          "Error packing integer to CM6 compressed string: trace %d of %s has second "
          "differences of 2^29 or more; nothing is written",
          b.trace, out.c_str());
      return false;
    }
  // The layout: each trace's head, its lines, its CHK2 line.
  std::vector<std::string> heads(static_cast<size_t>(count)), tails(static_cast<size_t>(count));
  std::vector<int64_t> textAt(size_t(count), 0), textChars(size_t(count), 0);
  for (Block& b : blocks) {
    b.before = textChars[size_t(b.trace)];
    textChars[size_t(b.trace)] += b.chars;
  }
  int64_t size = int64_t(head.size());
  for (int i = 0; i < count; ++i) {
    const QZ_WaveTrace* t = traces[i];
    if (!t || !t->station) continue;
    heads[size_t(i)] = sectionHead(t, n[size_t(i)]);
    tails[size_t(i)] = CFormat("CHK2 %d\n", sums[size_t(i)]);
    const int64_t c = textChars[size_t(i)];
    size += int64_t(heads[size_t(i)].size());
    textAt[size_t(i)] = size;
    size += c + (c + kGse2Line - 1) / kGse2Line + int64_t(tails[size_t(i)].size());
  }
  // The buffer in 2 MB steps, offered to the kernel for huge pages: a
  // message of 100 MB is then touched in fifty page faults, not 25 000.
  constexpr size_t kHuge = size_t(2) << 20;
  const size_t room = (size_t(size) + kHuge - 1) / kHuge * kHuge;
  std::unique_ptr<char, decltype(&std::free)> buffer(
      static_cast<char*>(std::aligned_alloc(kHuge, room)), &std::free);
  if (buffer) ::madvise(buffer.get(), room, MADV_HUGEPAGE);
  if (!buffer) {
    Log(LogLevel::Error, "No memory for the %lld bytes of %s", (long long)size, out.c_str());
    return false;
  }
  char* p = buffer.get();
  std::memcpy(p, head.data(), head.size());
  for (int i = 0; i < count; ++i) {
    if (heads[size_t(i)].empty()) continue;
    const std::string& h = heads[size_t(i)];
    std::memcpy(p + textAt[size_t(i)] - int64_t(h.size()), h.data(), h.size());
    const int64_t c = textChars[size_t(i)];
    const int64_t end = textAt[size_t(i)] + c + (c + kGse2Line - 1) / kGse2Line;
    if (c % kGse2Line) p[end - 1] = '\n';
    std::memcpy(p + end, tails[size_t(i)].data(), tails[size_t(i)].size());
  }
#pragma omp parallel for schedule(dynamic, 1)
  for (long k = 0; k < long(blocks.size()); ++k) {
    try {
      const Block& b = blocks[size_t(k)];
      // The block's characters in a row, then laid into the lines: character
      // c of the trace sits at c + c / 132 (a line end after every 132).
      const std::vector<int32_t>& d =
          Gse2BlockDifferences(traces[b.trace]->samples.data(), b.first, b.last);
      thread_local std::vector<char> scratch;
      scratch.resize(d.size() * 6);
      char* q = scratch.data();
      const Gse2Cm6Tables& coder = Gse2Cm6Coder();
      for (int32_t v : d) q += coder.Put(v, q);
      const int64_t length = b.chars;
      int64_t c = b.before;
      char* at = p + textAt[size_t(b.trace)] + c + c / kGse2Line;
      for (int64_t done = 0; done < length;) {
        const int64_t piece = std::min<int64_t>(length - done, kGse2Line - c % kGse2Line);
        std::memcpy(at, scratch.data() + done, size_t(piece));
        at += piece, done += piece, c += piece;
        if (c % kGse2Line == 0) *at++ = '\n';
      }
    } catch (const std::bad_alloc&) {
      noMemory = true;
    }
  }
  if (noMemory) {
    Log(LogLevel::Error, "No memory to code %s", out.c_str());
    return false;
  }
  const bool wrote = platform::WriteFileAtomically(out, std::string_view(p, size_t(size)));
  if (!wrote) {
    Log(LogLevel::Error, "Cannot write %s", out.c_str());
    return false;
  }
  return true;
}

}  // namespace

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
  std::string head = "BEGIN GSE2.1\nMSG_TYPE data\n";
  head += CFormat("MSG_ID %04d/%02d/%02d_%02d:%02d QRT_NDC\n", year, month, day, hour, minute);
  // The data type names the sub-format the WID2 lines carry.
  head += CFormat("DATA_TYPE WAVEFORM GSE2.1:%s\n", cm6 ? "CM6" : "INT");
  // Each trace's section up to its samples.
  auto sectionHead = [&](const QZ_WaveTrace* t, int n) {
    const CStationObj* st = t->station;
    const float rate = (float)t->GetSamplingRate();
    std::string o = "\n";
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
    return o;
  };
  auto sampleCount = [](const QZ_WaveTrace* t) {
    return std::max(0, std::min(t->GetSampleCount(), int(t->samples.size())));
  };
  if (cm6) {
    if (!WriteGse21Cm6Message(out, head, traces, count, sectionHead, sampleCount)) return 0;
  } else {
    std::string o = head;
    std::vector<int32_t> ints;
    for (int i = 0; i < count; ++i) {
      QZ_WaveTrace* t = traces[i];
      if (!t || !t->station) continue;
      const int n = sampleCount(t);
      o += sectionHead(t, n);
      ints.resize((size_t)n);
      for (int j = 0; j < n; ++j) ints[(size_t)j] = ToInt(t->samples[(size_t)j]);
      for (int j = 0; j < n; ++j) {
        o += CFormat("%d ", ints[(size_t)j]);
        if (j % 20 == 19 || j == n - 1) o += '\n';
      }
      o += CFormat("CHK2 %d\n", Gse2Checksum(ints.data(), n));
    }
    if (!platform::WriteFileAtomically(out, o)) {
      Log(LogLevel::Error, "Cannot write %s", out.c_str());
      return 0;
    }
  }
  if (written) *written = out;
  return 1;
}
