// Reading the seismic-event layer: the file's layout chosen by its name, with
// the keys of the name (time zone, time correction, network filter,
// hypocentres from a catalogue), the hypoDD phase file (split at event lines
// over several threads) and what follows every reading; the seven bulletin
// layouts are read in GmapSeisBulletin.cpp.
#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include <omp.h>
#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "mapapp/FileKinds.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisEvtReading.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/hypodd/HypoDD.h"
#include "mapapp/hypodd/HypoDDFiles.h"
#include "maplayers/EqCatalogue.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"

namespace {

// Powers of ten a double holds exactly.
constexpr double kSeisPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Powers of ten a float holds exactly.
constexpr float kSeisPow10F[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                   1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The plain decimal forms ([-]digits[.digits], no exponent) of at most 15
// digits: the digits as an integer, the count of decimals and the count of
// digits. False (nothing read) for any other form.
struct SeisDecimal {
  std::uint64_t mant = 0;
  int decimals = 0, digits = 0;
  bool negative = false;
  const char* end = nullptr;
};
inline bool SeisPlainDecimal(const char* p, const char* e, SeisDecimal& d) {
  d.negative = p < e && *p == '-';
  if (d.negative) ++p;
  std::uint64_t mant = 0;
  const char* const first = p;
  while (p < e && unsigned(*p - '0') < 10) mant = mant * 10 + std::uint64_t(*p++ - '0');
  int digits = int(p - first), decimals = 0;
  if (p < e && *p == '.') {
    const char* const f = ++p;
    while (p < e && unsigned(*p - '0') < 10) mant = mant * 10 + std::uint64_t(*p++ - '0');
    decimals = int(p - f);
    digits += decimals;
  }
  // Up to 15 digits the integer is exact (below 2^53); an exponent or a
  // letter that may begin "inf" or "nan" is from_chars' to read.
  if (digits == 0 || digits > 15) return false;
  if (p < e && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X' || *p == 'p' || *p == 'P'))
    return false;
  d.mant = mant, d.decimals = decimals, d.digits = digits, d.end = p;
  return true;
}

// A double as std::from_chars reads it: the plain forms as one correctly
// rounded division of two exact doubles, the others by from_chars.
std::from_chars_result SeisReadDouble(const char* b, const char* e, double& out) {
  SeisDecimal d;
  if (!SeisPlainDecimal(b, e, d)) return std::from_chars(b, e, out);
  const double v = double(d.mant) / kSeisPow10[d.decimals];
  out = d.negative ? -v : v;
  return {d.end, std::errc()};
}

// A float likewise: up to 7 digits and 10 decimals one float division of
// exact floats; else the double's nearest float, which is the decimal's
// nearest float unless the double lies on a midpoint between two floats or
// outside the normal floats, where from_chars decides.
std::from_chars_result SeisReadFloat(const char* b, const char* e, float& out) {
  SeisDecimal d;
  if (!SeisPlainDecimal(b, e, d)) return std::from_chars(b, e, out);
  if (d.digits <= 7 && d.decimals <= 10) {
    const float v = float(d.mant) / kSeisPow10F[d.decimals];
    out = d.negative ? -v : v;
    return {d.end, std::errc()};
  }
  double v = double(d.mant) / kSeisPow10[d.decimals];
  if (d.negative) v = -v;
  const double a = std::fabs(v);
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const bool midpoint = (bits & ((std::uint64_t(1) << 29) - 1)) == (std::uint64_t(1) << 28);
  if (a == 0 || (a >= 1.1754944e-38 && a <= 3.4028234e38 && !midpoint)) {
    out = float(v);
    return {d.end, std::errc()};
  }
  return std::from_chars(b, e, out);
}

// A plain number field of a pick line ([+][-]digits[.digits], at most 7
// digits and 10 decimals) read up to the blank or line end after it; false
// for any other field.
inline bool SeisFastNumber(const char*& p, const char* stop, float& out) {
  if (p < stop && *p == '+') ++p;
  const bool negative = p < stop && *p == '-';
  if (negative) ++p;
  std::uint32_t mant = 0;
  int digits = 0, decimals = 0;
  while (p < stop && unsigned(*p - '0') < 10 && digits < 8)
    mant = mant * 10 + unsigned(*p++ - '0'), ++digits;
  if (p < stop && *p == '.') {
    ++p;
    while (p < stop && unsigned(*p - '0') < 10 && digits < 8)
      mant = mant * 10 + unsigned(*p++ - '0'), ++digits, ++decimals;
  }
  if (digits == 0 || digits > 7 || decimals > 10 || (p < stop && *p != ' ')) return false;
  // Both exact in a float: one correctly rounded division.
  const float v = float(mant) / kSeisPow10F[decimals];
  out = negative ? -v : v;
  return true;
}

// The common pick line: station, time, weight and phase separated by
// blanks only (no tab anywhere), four fields, plain numbers. True with the
// fields for a line of that form; the general reading gives the same for
// these lines and takes every other.
struct SeisPickFields {
  std::string_view station, phase;
  float time = 0, weight = 0;
};
inline bool SeisFastPick(const char* p, const char* stop, SeisPickFields& f) {
  auto word = [&](std::string_view& out) {
    while (p < stop && *p == ' ') ++p;
    const char* const s = p;
    while (p < stop && *p != ' ') {
      if (*p == '\t') return false;
      ++p;
    }
    out = std::string_view(s, std::size_t(p - s));
    return p > s;
  };
  auto number = [&](float& out) {
    while (p < stop && *p == ' ') ++p;
    return SeisFastNumber(p, stop, out);
  };
  if (!word(f.station) || !number(f.time) || !number(f.weight) || !word(f.phase)) return false;
  while (p < stop)
    if (*p++ != ' ') return false;
  return true;
}

// The same straight from the file's bytes at p (before lim): a line that
// begins with a printable character other than '#', ends with a line end
// within 255 characters, holds no tab, carriage return or zero byte and is
// of the common form. True with the fields and next at the following
// line; false leaves the line to be served and read as any other.
inline bool SeisFastPickLineScalar(const char* p, const char* lim, SeisPickFields& f,
                                   const char*& next) {
  const char* const start = p;
  const unsigned char c0 = static_cast<unsigned char>(*p);
  if (c0 <= ' ' || c0 == '#' || c0 >= 128) return false;
  auto word = [&](std::string_view& out) {
    while (p < lim && *p == ' ') ++p;
    const char* const s = p;
    while (p < lim) {
      const char c = *p;
      if (c == ' ' || c == '\n') break;
      if (c == '\t' || c == '\r' || c == 0) return false;
      ++p;
    }
    out = std::string_view(s, std::size_t(p - s));
    return p > s && p < lim;
  };
  auto number = [&](float& out) {
    while (p < lim && *p == ' ') ++p;
    return SeisFastNumber(p, lim, out);
  };
  if (!word(f.station) || *p != ' ' || !number(f.time) || !number(f.weight) || !word(f.phase))
    return false;
  while (p < lim && *p == ' ') ++p;
  if (p >= lim || *p != '\n' || p - start > kSeisReadLine - 1) return false;
  next = p + 1;
  return true;
}

// A plain number field of exactly n characters (no blank in it), as
// SeisFastNumber reads it: [+][-]digits[.digits], 1 to 7 digits.
inline bool SeisFastNumberField(const char* p, std::size_t n, float& out) {
  const char* const stop = p + n;
  if (p < stop && *p == '+') ++p;
  const bool negative = p < stop && *p == '-';
  if (negative) ++p;
  std::uint32_t mant = 0;
  int digits = 0, decimals = -1;
  for (; p < stop; ++p) {
    const unsigned d = unsigned(*p - '0');
    if (d < 10) {
      if (++digits > 7) return false;
      mant = mant * 10 + d;
      decimals += decimals >= 0;
    } else if (*p == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  // Both exact in a float: one correctly rounded division.
  const float v = float(mant) / kSeisPow10F[decimals > 0 ? decimals : 0];
  out = negative ? -v : v;
  return true;
}

// SeisFastPickLineScalar on 32 bytes at a time: the bytes from p on are
// compared at once (the window's padding makes 32 of them readable), a line
// of fewer than 32 characters is split by its blank mask; longer lines go to
// the scalar reading.
inline bool SeisFastPickLine(const char* p, const char* lim, SeisPickFields& f, const char*& next) {
#if defined(__SSE2__)
  const unsigned char c0 = static_cast<unsigned char>(*p);
  if (c0 <= ' ' || c0 == '#' || c0 >= 128) return false;
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  auto mask = [&](char c) {
    const __m128i v = _mm_set1_epi8(c);
    return std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, v))) |
           std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, v))) << 16;
  };
  const std::uint32_t nl = mask('\n');
  if (nl == 0) return SeisFastPickLineScalar(p, lim, f, next);
  const int len = __builtin_ctz(nl);
  if (p + len >= lim) return false;
  const std::uint32_t line = (std::uint32_t(1) << len) - 1;
  if ((mask('\t') | mask('\r') | mask(0)) & line) return false;
  const std::uint32_t word = ~mask(' ') & line;
  std::uint32_t starts = word & ~(word << 1), ends = word & ~(word >> 1);
  // Exactly four words.
  int s[4], e[4];
  for (int k = 0; k < 4; ++k) {
    if (!starts) return false;
    s[k] = __builtin_ctz(starts), e[k] = __builtin_ctz(ends);
    starts &= starts - 1, ends &= ends - 1;
  }
  if (starts) return false;
  if (!SeisFastNumberField(p + s[1], std::size_t(e[1] - s[1] + 1), f.time) ||
      !SeisFastNumberField(p + s[2], std::size_t(e[2] - s[2] + 1), f.weight))
    return false;
  f.station = std::string_view(p + s[0], std::size_t(e[0] - s[0] + 1));
  f.phase = std::string_view(p + s[3], std::size_t(e[3] - s[3] + 1));
  next = p + len + 1;
  return true;
#else
  return SeisFastPickLineScalar(p, lim, f, next);
#endif
}

// ASCII letters in upper case; other bytes as the C library has them.
inline char SeisUpper(char c) {
  if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
  if (static_cast<unsigned char>(c) < 128) return c;
  return char(std::toupper(static_cast<unsigned char>(c)));
}

// A signed hhmm zone text in hours: hh + mm / 60.
float SeisHhmmHours(int v) { return ZoneHoursOfHhmm(v); }

}  // namespace

float QZ_GmapSeisEvt::ZoneOfFileName(const std::string& name) {
  std::size_t at = name.find("imezone");
  if (at == std::string::npos || at == 0) at = name.find("me_zone");
  if (at == std::string::npos || at == 0) return 0;
  int v = 0;
  if (std::sscanf(name.c_str() + at + 7, "+%04d", &v) != 1) return 0;
  return SeisHhmmHours(v);
}

float QZ_GmapSeisEvt::RecordZoneOfFolderName(const std::string& name) {
  const std::size_t at = name.find("fntz");
  if (at == std::string::npos) return 0;
  int v = 0;
  if (std::sscanf(name.c_str() + at + 4, "%d", &v) != 1 || v < -2400 || v > 2400) return 0;
  return SeisHhmmHours(v);
}

int QZ_GmapSeisEvt::ReadStationsBeside(const std::string& file) {
  if (!net_ || net_->GetStationCount() > 0) return 0;
  const std::string folder = platform::FolderOf(file);
  std::string station;
  for (const char* n : {"Gmap_Station.txt", "Gmap_Station.dat", "station.dat"}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder + n, ec)) {
      station = folder + n;
      break;
    }
  }
  if (station.empty())
    station = platform::FileDialog::AskOpen(
        "Open station file", "Gmap/HypoDD Files (*.txt;*.dat)|*.txt;*.dat|All Files (*.*)|*.*||",
        folder);
  if (station.empty()) return 0;
  return net_->ReadStationFile(station);
}

int QZ_GmapSeisEvt::EventFileLayout(const std::string& n) { return QZ_FileKinds::EventLayout(n); }

int QZ_GmapSeisEvt::ReadEventsAndPhases(const std::string& file, const float* box) {
  error_.clear();
  const std::string name = GetFileNamePart(file, false);
  header.shortName = name;
  relocationEventCount = 0;
  QZ_TextReader reader;
  if (!reader.Open(file)) {
    error_ = "cannot open " + file;
    return 0;
  }
  // The folder of the file is the layer's working folder (the relocation
  // settings take it), whatever the process's current folder is.
  {
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(file, ec);
    relocationFolder = ec ? HypoDDFolderOf(file) : whole.parent_path().string();
    if (d2_) d2_->workingFolder = relocationFolder;
  }
  timeZone = ZoneOfFileName(name);
  err_ = name.find("ERR") != std::string::npos;
  netFilter_.clear();
  if (const std::size_t at = name.find("_["); at != std::string::npos)
    netFilter_ = name.substr(at + 2, 2);
  // The layout by the file's name (a folder's name never chooses it).
  const int layout = EventFileLayout(name);
  const std::size_t before = quakes.size();
  if (layout == 8)
    ReadHypoDDPhases(reader, file, box);
  else
    ReadBulletin(reader, file, box, layout);
  reader.Close();
  platform::Log(platform::LogLevel::Info, "%s: %zu events read", file.c_str(),
                quakes.size() - before);
  if (quakes.empty()) {
    if (error_.empty()) error_ = "no event could be read from " + file;
    return 0;
  }
  // The stations the picks name: asked for once the file gave events.
  ReadStationsBeside(file);
  FinishReading(file);
  return 1;
}

namespace {

// The events a pass over (part of) a phase file found, in the file's order,
// each with its origin's day, and its counts of event lines not read and of
// picks left out for their station names.
struct SeisPhaseChunk {
  std::vector<QZ_EqEvent> e;
  std::vector<QZ_SeisEvtData> d;
  std::vector<double> day;
  int badEvents = 0, droppedNames = 0;
};

// The hypoDD phase lines of f into out ("_SB" files: sb).
void SeisParsePhaseLines(SeisLineSource& f, bool sb, const float* box, SeisPhaseChunk& out) {
  SeisEvtReading r;
  // The picks of the open event, copied to it when it ends.
  std::vector<QZ_PhasePick> work;
  work.reserve(kQZ_MaxPicksPerEvent);
  // The station of the event's last pick (a line of three fields repeats it).
  char last[kSeisReadLine + 16];
  std::size_t lastLen = 0;
  int& badEvents = out.badEvents;
  auto flush = [&] {
    if (r.active) {
      r.d.picks.assign(work.begin(), work.end());
      out.e.push_back(r.e);
      out.d.push_back(std::move(r.d));
      // The origin's day is the event's day in zone 0 (the same fields).
      out.day.push_back(r.originJd);
    }
    work.clear();
    lastLen = 0;
    r = SeisEvtReading{QZ_EqEvent(), QZ_SeisEvtData(), 0, false, {}, {}, {}, r.droppedNames};
  };
  const char* raw;
  std::size_t rawLen;
  for (;;) {
    float t = 0, w = 0;
    std::string_view given, phase;
    bool repeat = false;
    SeisPickFields fast;
    const char* next = nullptr;
    if (r.active && f.pos < f.end &&
        SeisFastPickLine(f.Base() + f.pos, f.Base() + f.end, fast, next)) {
      // The common pick line read straight from the window.
      raw = f.Base() + f.pos;
      rawLen = std::size_t(next - raw) - 1;
      f.pos = std::size_t(next - f.Base());
      given = fast.station, phase = fast.phase, t = fast.time, w = fast.weight;
    } else {
      if (!f.NextView(raw, rawLen)) break;
      const char* const stop = raw + rawLen;
      const unsigned char first = rawLen ? static_cast<unsigned char>(raw[0]) : 0;
      if ((first < 20 && first != '\t') || first >= 128) {
        // Ends the pick block of the event.
        flush();
        continue;
      }
      const char* line = raw;
      for (int k = 0; k < 8 && line < stop && static_cast<unsigned char>(*line) < '!'; ++k) ++line;
      if (line < stop && *line == '#') {
        flush();
        double v[15];
        int n = 0;
        const char* p = line + 1;
        while (n < 15) {
          while (p < stop && (*p == ' ' || *p == '\t')) ++p;
          if (p < stop && *p == '+') ++p;
          const std::from_chars_result got = SeisReadDouble(p, stop, v[n]);
          if (got.ec != std::errc() || (got.ptr < stop && *got.ptr != ' ' && *got.ptr != '\t'))
            break;
          ++n;
          p = got.ptr;
        }
        if (n < 10 ||
            !SeisSetOrigin(r, int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), float(v[5]))) {
          ++badEvents;
          continue;
        }
        r.e.latitude = v[6];
        r.e.longitude = v[7];
        r.e.depth = float(v[8]);
        r.e.magnitude = float(v[9]);
        if (n == 11) {
          r.d.id = int(v[10]);
        } else {
          r.e.errorX = r.e.errorY = n > 10 ? float(v[10]) : 0.0f;
          r.e.errorZ = n > 11 ? float(v[11]) : 0.0f;
          r.d.rms = n > 12 ? float(v[12]) : 0.0f;
          r.d.id = n > 13 && std::fabs(v[13]) < 2.1e9 ? int(v[13]) : 0;
        }
        if (!(std::fabs(r.e.latitude) <= 90.0 && std::fabs(r.e.longitude) <= 360.0) ||
            !std::isfinite(r.e.depth) || !std::isfinite(r.e.magnitude)) {
          ++badEvents;
          continue;
        }
        r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
        continue;
      }
      if (!r.active) continue;
      if (SeisFastPick(line, stop, fast)) {
        given = fast.station, phase = fast.phase, t = fast.time, w = fast.weight;
      } else {
        // Fields by the line's separator (a tab when it holds one); a line of
        // three fields repeats the previous pick's station.
        const char sep = std::memchr(line, '\t', std::size_t(stop - line)) ? '\t' : ' ';
        std::string_view fields[5];
        int nf = 0;
        for (const char* p = line; p < stop && nf < 5;) {
          while (p < stop && (*p == sep || *p == ' ' || *p == '\t')) ++p;
          const char* s = p;
          while (p < stop && *p != sep) ++p;
          const char* e = p;
          while (e > s && (e[-1] == ' ' || e[-1] == '\t')) --e;
          if (e > s) fields[nf++] = std::string_view(s, std::size_t(e - s));
        }
        if (nf < 3) continue;
        repeat = nf == 3;
        const int at = repeat ? 0 : 1;
        auto number = [](std::string_view v, float& out) {
          const char* b = v.data();
          if (!v.empty() && *b == '+') ++b;
          return SeisReadFloat(b, v.data() + v.size(), out).ec == std::errc();
        };
        if (!number(fields[at], t) || !number(fields[at + 1], w)) continue;
        phase = fields[at + 2].substr(0, fields[at + 2].find(' '));
        given = repeat ? std::string_view(last, lastLen) : fields[0];
      }
    }
    if (given.empty() || phase.empty() || !std::isfinite(t) || !std::isfinite(w)) continue;
    if (!repeat) {
      // Names of up to 16 characters in one fixed copy (the bytes behind
      // them are the window's or its padding).
      if (given.size() <= 16)
        std::memcpy(last, given.data(), 16);
      else
        std::memcpy(last, given.data(), given.size());
      lastLen = given.size();
    }
    // The station's name: the network columns first on "_SB" files, in
    // upper case; at most 11 characters.
    const std::size_t prefix = sb && rawLen > 45 ? std::min<std::size_t>(2, rawLen - 45) : 0;
    if (prefix + lastLen > 11) {
      ++r.droppedNames;
      continue;
    }
    if (work.size() >= std::size_t(kQZ_MaxPicksPerEvent)) continue;
    QZ_PhasePick& k = work.emplace_back();
    for (std::size_t c = 0; c < prefix; ++c) k.station[c] = raw[45 + c];
    for (std::size_t c = 0; c < lastLen; ++c) k.station[prefix + c] = SeisUpper(last[c]);
    for (std::size_t c = 0; c < phase.size() && c < 3; ++c) k.phase[c] = phase[c];
    k.time = t;
    k.weight = w;
    k.polarity = 0;
  }
  flush();
  out.droppedNames = r.droppedNames;
}

// The phase lines of the n bytes at b (kPad readable bytes behind them).
void SeisParsePart(const char* b, std::size_t n, bool sb, const float* box, SeisPhaseChunk& out) {
  // Room for every event line of the part: the lines with a "#", at most
  // one in 20 bytes (an event line holds ten numbers or more).
  std::size_t lines = 0;
  for (const char* p = b;
       (p = static_cast<const char*>(std::memchr(p, '#', std::size_t(b + n - p)))); ++p)
    ++lines;
  lines = std::min(lines, n / 20 + 1);
  out.e.reserve(lines), out.d.reserve(lines), out.day.reserve(lines);
  SeisLineSource part;
  part.View(b, n);
  SeisParsePhaseLines(part, sb, box, out);
}

}  // namespace

int QZ_GmapSeisEvt::ReadHypoDDPhases(QZ_TextReader& reader, const std::string& file,
                                     const float* box) {
  const std::string name = GetFileNamePart(file, false);
  const bool sb = name.find("_SB") != std::string::npos;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (!ec) {
    // Room for as many events as the file could hold (an event line takes
    // 64 bytes or more): appending then moves no event; the room not used
    // is never touched.
    const std::size_t more = std::size_t(std::min<std::uintmax_t>(size / 64, 1u << 22));
    quakes.reserve(quakes.size() + more);
    seis.reserve(seis.size() + more);
  }
  // A file of up to a gigabyte is read whole and its events parsed on the
  // threads, in parts that start at event lines ("#" first on the line);
  // the parts' events are then placed in the file's order. A larger file
  // (or one whose size is not known) is read through a window on this
  // thread. Either way the same events, picks and counts.
  const int threads = omp_get_max_threads();
  std::vector<SeisPhaseChunk> parts;
  constexpr std::size_t kLarge = std::size_t(1) << 21;
  const std::size_t cap = ec ? 0 : std::size_t(size) + 1;
  const std::size_t bytes = (cap + SeisLineSource::kPad + kLarge - 1) / kLarge * kLarge;
  // In large pages where the system gives them (a fault per 2 MB, not per
  // 4 kB, as the read fills the buffer).
  std::unique_ptr<char, decltype(&std::free)> held(nullptr, &std::free);
  if (!ec && size <= (std::uintmax_t(1) << 30) && threads > 1)
    held.reset(static_cast<char*>(std::aligned_alloc(kLarge, bytes)));
  if (held) {
    // Read in blocks; each time a block is in, the bytes up to the last
    // event line at least 64 bytes before the end of what was read go to
    // a task (the bytes a part's scan looks past its end are then read),
    // while the next block is read.
    constexpr std::size_t kBlock = std::size_t(1) << 20, kMinPart = std::size_t(1) << 18;
#if defined(MADV_HUGEPAGE)
    madvise(held.get(), bytes, MADV_HUGEPAGE);
#endif
    char* const base = held.get();
    std::size_t n = 0, from = 0;
    std::vector<std::unique_ptr<SeisPhaseChunk>> done;
#pragma omp parallel
#pragma omp single
    {
      while (n < cap) {
        const std::size_t got = reader.ReadBlock(base + n, std::min(kBlock, cap - n));
        if (got == 0) break;
        n += got;
        if (n < from + kMinPart + 64) continue;
        // The last line starting with "#" in [from + kMinPart, n - 64), looked
        // for in the bytes just read.
        const std::size_t low = std::max(from + kMinPart, n - got > 64 ? n - got - 64 : 0);
        std::size_t at = n - 64;
        while (at > low && !(base[at] == '#' && base[at - 1] == '\n')) --at;
        if (at > low) {
          done.push_back(std::make_unique<SeisPhaseChunk>());
          SeisPhaseChunk* out = done.back().get();
          const std::size_t b = from;
#pragma omp task firstprivate(b, at, out)
          SeisParsePart(base + b, at - b, sb, box, *out);
          from = at;
        }
      }
      std::memset(base + n, 0, SeisLineSource::kPad);
      if (n < cap) {
        done.push_back(std::make_unique<SeisPhaseChunk>());
        SeisParsePart(base + from, n - from, sb, box, *done.back());
      }
#pragma omp taskwait
    }
    if (n == cap) {
      // The file grew while it was read: the rest, from the last part's end
      // on, read to its end and parsed here.
      std::vector<char> rest(base + from, base + n);
      for (;;) {
        const std::size_t at = rest.size();
        rest.resize(at + kBlock);
        const std::size_t got = reader.ReadBlock(rest.data() + at, kBlock);
        rest.resize(at + got);
        if (got == 0) break;
      }
      const std::size_t len = rest.size();
      rest.resize(len + SeisLineSource::kPad, 0);
      done.push_back(std::make_unique<SeisPhaseChunk>());
      SeisParsePart(rest.data(), len, sb, box, *done.back());
    }
    for (auto& c : done) parts.push_back(std::move(*c));
  } else {
    SeisLineSource f;
    f.Load(reader);
    parts.resize(1);
    SeisParsePhaseLines(f, sb, box, parts[0]);
  }
  held.reset();
  // The events in the file's order: appended while their times do not
  // fall (the day of the last event, zone 0, kept while appending), else
  // put in their place (by one merge). When no event falls behind the one
  // before (the common case) the parts are copied into place on the threads.
  int badEvents = 0;
  SeisEvtReading r;
  std::size_t total = 0;
  bool rising = true;
  {
    bool any = !quakes.empty();
    double prev = any ? EventJulianDay(quakes.back(), 0) : 0;
    for (const SeisPhaseChunk& part : parts) {
      badEvents += part.badEvents;
      r.droppedNames += part.droppedNames;
      total += part.e.size();
      for (const double day : part.day) {
        if (any && prev > day) rising = false;
        prev = day, any = true;
      }
    }
  }
  if (rising) {
    std::vector<std::size_t> at(parts.size() + 1, quakes.size());
    for (std::size_t i = 0; i < parts.size(); ++i) at[i + 1] = at[i] + parts[i].e.size();
    quakes.resize(quakes.size() + total);
    seis.resize(seis.size() + total);
#pragma omp parallel for schedule(dynamic, 1)
    for (std::size_t i = 0; i < parts.size(); ++i) {
      SeisPhaseChunk& part = parts[i];
      std::copy(part.e.begin(), part.e.end(), quakes.begin() + std::ptrdiff_t(at[i]));
      std::move(part.d.begin(), part.d.end(), seis.begin() + std::ptrdiff_t(at[i]));
      part = SeisPhaseChunk();
    }
  } else {
    std::vector<QZ_EqEvent> e;
    std::vector<QZ_SeisEvtData> d;
    e.reserve(total), d.reserve(total);
    for (SeisPhaseChunk& part : parts) {
      e.insert(e.end(), part.e.begin(), part.e.end());
      std::move(part.d.begin(), part.d.end(), std::back_inserter(d));
      part = SeisPhaseChunk();
    }
    InsertEventsByTime(e, d);
  }
  if (badEvents)
    platform::Log(platform::LogLevel::Warning, "%s: %d event lines could not be read", file.c_str(),
                  badEvents);
  if (r.droppedNames) {
    error_ = file + ": " + std::to_string(r.droppedNames) +
             " picks name stations of more than 11 characters and were left out";
    platform::Log(platform::LogLevel::Warning, "%s", error_.c_str());
  }
  return 1;
}

void QZ_GmapSeisEvt::FinishReading(const std::string& file) {
  const std::string name = GetFileNamePart(file, false);
  if (err_) {
    const std::string eqt = platform::FileDialog::AskOpen(
        "Catalogue file of correct hypocenter data", "(*.eqt)|*.eqt||", platform::FolderOf(file));
    if (!eqt.empty()) {
      std::vector<QZ_EqEvent> cat;
      QZ_EqEvent a, b;
      float zone = 0;
      QZ_EqCatalogue::ImportCatalogue(eqt, cat, &a, &b, &zone, nullptr, 0);
      std::size_t k = 0;
      double ct = cat.empty() ? 0 : EventJulianDay(cat[0], zone);
      for (QZ_EqEvent& e : quakes) {
        if (k >= cat.size()) break;
        const double t = EventJulianDay(e, timeZone);
        if (t > ct) {
          while (k < cat.size() && t - 0.00001 > EventJulianDay(cat[k], zone)) ++k;
          if (k >= cat.size()) break;
          ct = EventJulianDay(cat[k], zone);
        }
        if (std::fabs(ct - t) <= 0.00002) {
          e.longitude = cat[k].longitude;
          e.latitude = cat[k].latitude;
          e.depth = cat[k].depth;
          ct = 0;
        }
      }
    }
  }
  const float shift = GetKeyFloat(name.c_str(), "TIME_C", 0.0f);
  if (std::fabs(shift) > 0.001f)
    for (QZ_EqEvent& e : quakes) {
      const double jd = EventJulianDay(e, 0) + shift / 86400.0;
      int y, mo, d, h, mi;
      float s;
      JulianDayToDate(jd, y, mo, d, h, mi, s, 0);
      e.year = std::int16_t(y), e.month = std::uint8_t(mo), e.day = std::uint8_t(d);
      e.hour = std::uint8_t(h), e.minute = std::uint8_t(mi), e.second = s;
    }
  // The hypoDD phase file keeps its ids unless its name asks for new ones;
  // the bulletins number their events.
  const bool hypoDD = EventFileLayout(name) == 8;
  if (!hypoDD || name.find("new") != std::string::npos)
    for (std::size_t i = 0; i < seis.size(); ++i) seis[i].id = int(i);
  float east = -360, west = 360, north = -90, south = 90;
  float mmin = 900, mmax = -900, dmin = 1000, dmax = 0;
  for (const QZ_EqEvent& e : quakes) {
    if (e.latitude < -400 || e.longitude < -400) continue;
    east = std::max(east, float(e.longitude)), west = std::min(west, float(e.longitude));
    north = std::max(north, float(e.latitude)), south = std::min(south, float(e.latitude));
    mmin = std::min(mmin, e.magnitude), mmax = std::max(mmax, e.magnitude);
    dmin = std::min(dmin, e.depth), dmax = std::max(dmax, e.depth);
  }
  header.east = east, header.west = west, header.north = north, header.south = south;
  QZ_GmapHeader& h = header;
  h.lower[0] = dmin, h.upper[0] = dmax;
  h.lower[1] = mmin, h.upper[1] = mmax;
  const QZ_EqEvent& a = quakes.front();
  const QZ_EqEvent& b = quakes.back();
  refTime = JulianDayOfDate(a.year, a.month, a.day, 0, 0, 0, timeZone);
  h.lower[2] = refTime;
  h.upper[2] = JulianDayOfDate(b.year, b.month, b.day, b.hour, 60, 0, timeZone);
  h.lower[3] = 0, h.upper[3] = 1;
  for (int k : {4, 5, 6, 8}) h.lower[k] = -1, h.upper[k] = -1;
  h.lower[7] = 0, h.upper[7] = -1;
  windowStart = h.lower[2] - refTime;
  windowEnd = h.upper[2] - refTime;
  observedCount = int(quakes.size());
}
