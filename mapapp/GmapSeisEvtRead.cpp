// Reading the seismic-event layer: the hypoDD phase file and seven bulletin
// layouts, chosen by the file name, with the keys of the name (time zone,
// time correction, network filter, hypocentres from a catalogue).
#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
#include "mapapp/GmapSeisNet.h"
#include "mapapp/hypodd/HypoDD.h"
#include "mapapp/hypodd/HypoDDFiles.h"
#include "maplayers/EqCatalogue.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"

namespace {

constexpr int kSeisReadLine = 256;  // lines are taken up to 255 characters

// The file's bytes served line by line from a window of a megabyte that
// moves along the file; 32 zero bytes follow the bytes held, so that
// lines are scanned a word at a time and short names copied whole.
struct SeisLineSource {
  static constexpr std::size_t kWindow = std::size_t(1) << 20, kPad = 32;
  QZ_TextReader* reader = nullptr;
  std::unique_ptr<char[]> data;
  // A part of a buffer the caller holds (View), at least kPad readable
  // bytes behind it; null while the source reads through its window.
  const char* fixed = nullptr;
  std::size_t pos = 0, end = 0;
  bool eof = false;
  // The kept start of a line longer than the window.
  char longLine[kSeisReadLine + 32] = {};

  const char* Base() const { return fixed ? fixed : data.get(); }
  void Load(QZ_TextReader& r) {
    reader = &r;
    fixed = nullptr;
    data.reset(new char[kWindow + kPad]);
    pos = end = 0;
    eof = false;
    std::memset(data.get(), 0, kPad);
  }
  // The n bytes at b, whole lines (the last ends the part or the buffer).
  void View(const char* b, std::size_t n) {
    reader = nullptr;
    fixed = b;
    pos = 0;
    end = n;
    eof = true;
  }
  // Moves the unread bytes to the front and reads more behind them; false
  // when nothing more came.
  bool Fill() {
    if (fixed) return false;
    if (pos > 0) {
      std::memmove(data.get(), data.get() + pos, end - pos);
      end -= pos;
      pos = 0;
    }
    std::size_t got = 0;
    if (!eof && end < kWindow) {
      got = reader->ReadBlock(data.get() + end, kWindow - end);
      if (got == 0) eof = true;
      end += got;
    }
    std::memset(data.get() + end, 0, kPad);
    return got > 0;
  }
  // The first line end and the first zero byte in [from, to), either null
  // when there is none.
  static void Scan(const char* from, const char* to, const char*& nl, const char*& zero) {
    nl = zero = nullptr;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes at a time: the lowest flagged byte of each test is exact.
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    for (const char* p = from; p < to; p += 8) {
      std::uint64_t w;
      std::memcpy(&w, p, sizeof w);
      const std::uint64_t a = w ^ (ones * '\n');
      const std::uint64_t mn = (a - ones) & ~a & highs, mz = (w - ones) & ~w & highs;
      if (mz && !zero) zero = p + (__builtin_ctzll(mz) >> 3);
      if (mn) {
        nl = p + (__builtin_ctzll(mn) >> 3);
        break;
      }
    }
    if (nl && nl >= to) nl = nullptr;
    if (zero && zero >= to) zero = nullptr;
#else
    nl = static_cast<const char*>(std::memchr(from, '\n', std::size_t(to - from)));
    zero = static_cast<const char*>(std::memchr(from, 0, std::size_t(to - from)));
#endif
  }
  // The next line, at most 255 characters (the rest of a longer line is
  // dropped); the line end is cut. False at the end.
  bool Next(char* buf) {
    const char* line;
    std::size_t len;
    if (!NextView(line, len)) return false;
    std::memcpy(buf, line, len);
    buf[len] = 0;
    return true;
  }
  // The same line in place (valid until the next call): at most 255
  // characters, the line end cut, ending at an embedded zero byte.
  bool NextView(const char*& line, std::size_t& len) {
    const char *nl, *zero;
    for (;;) {
      Scan(Base() + pos, Base() + end, nl, zero);
      if (nl || eof) break;
      if (end - pos < kWindow) {
        Fill();
        continue;
      }
      // A line longer than the window: its start is kept, the rest read
      // past up to its end.
      std::memcpy(longLine, data.get() + pos, kSeisReadLine - 1);
      pos = end;
      for (;;) {
        Fill();
        Scan(data.get() + pos, data.get() + end, nl, zero);
        if (nl || eof) break;
        pos = end;
      }
      pos = nl ? std::size_t(nl - data.get()) + 1 : end;
      return Cut(longLine, kSeisReadLine - 1, line, len);
    }
    if (pos >= end) return false;
    const char* const start = Base() + pos;
    const std::size_t all = std::size_t((nl ? nl : Base() + end) - start);
    pos += all + (nl ? 1 : 0);
    std::size_t keep = std::min<std::size_t>(all, kSeisReadLine - 1);
    while (keep > 0 && start[keep - 1] == '\r') --keep;
    if (zero && zero < start + keep) keep = std::size_t(zero - start);
    line = start;
    len = keep;
    return true;
  }
  // The kept start of a long line cut as a line is.
  static bool Cut(const char* start, std::size_t keep, const char*& line, std::size_t& len) {
    while (keep > 0 && start[keep - 1] == '\r') --keep;
    if (const void* z = std::memchr(start, 0, keep))
      keep = std::size_t(static_cast<const char*>(z) - start);
    line = start;
    len = keep;
    return true;
  }
};

bool SeisReadRawLine(SeisLineSource& f, char* buf) { return f.Next(buf); }

// The next data line: blank and comment lines skipped; "[END]" ends.
bool SeisReadDataLine(SeisLineSource& f, char* buf) {
  while (SeisReadRawLine(f, buf)) {
    if (std::strncmp(buf, "[END]", 5) == 0) return false;
    const char* p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p || std::strchr("/!#%*", *p)) continue;
    return true;
  }
  return false;
}

// A column of a line; columns past its end are blank.
char SeisCol(const char* line, int i) {
  const int n = int(std::strlen(line));
  return i >= 0 && i < n ? line[i] : ' ';
}

void SeisSetCol(char* line, int i, char c) {
  const int n = int(std::strlen(line));
  if (i >= 0 && i < n) line[i] = c;
}

std::string SeisCols(const char* line, int a, int b) {
  const int n = int(std::strlen(line));
  if (a >= n || b < a) return {};
  return std::string(line + a, std::size_t(std::min(b, n - 1) - a + 1));
}

float SeisFloatCols(const char* line, int a, int b, float def = 0) {
  const std::string s = SeisCols(line, a, b);
  float v;
  return std::sscanf(s.c_str(), "%f", &v) == 1 ? v : def;
}

int SeisIntCols(const char* line, int a, int b, int def = 0) {
  const std::string s = SeisCols(line, a, b);
  int v;
  return std::sscanf(s.c_str(), "%d", &v) == 1 ? v : def;
}

std::string SeisTrim(std::string s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t a = 0;
  while (a < s.size() && blank(s[a])) ++a;
  return s.substr(a);
}

const char* SeisFrom(const char* line, int col) {
  const int n = int(std::strlen(line));
  return line + std::min(col, n);
}

bool SeisDateOk(int y, int mo, int d, int h, int mi, float s) {
  return y > 0 && y < 10000 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 24 &&
         mi >= 0 && mi <= 60 && s > -1 && s < 1000;
}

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

// A plain number field of exactly n characters, as SeisFastNumber reads it.
inline bool SeisFastNumberField(const char* p, std::size_t n, float& out) {
  const char* const stop = p + n;
  return SeisFastNumber(p, stop, out) && p == stop;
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

// The event being read with its work list of picks.
struct SeisEvtReading {
  QZ_EqEvent e;
  QZ_SeisEvtData d;
  double originJd = 0;
  bool active = false;  // an event is open and inside the box
  std::string network;  // its network code (layouts that give one)
  std::string lastStation, lastNetwork;
  int droppedNames = 0;
};

bool SeisSetOrigin(SeisEvtReading& r, int y, int mo, int d, int h, int mi, float s) {
  if (!SeisDateOk(y, mo, d, h, mi, s)) return false;
  r.e.year = std::int16_t(y);
  r.e.month = std::uint8_t(mo), r.e.day = std::uint8_t(d);
  r.e.hour = std::uint8_t(h), r.e.minute = std::uint8_t(mi);
  r.e.second = s;
  r.originJd = JulianDayOfDate(y, mo, d, h, mi, s, 0);
  return true;
}

bool SeisInBox(const float* box, double lat, double lon) {
  if (!box) return true;
  return !(lat < box[3] || lat > box[2] || lon < box[1] || lon > box[0]);
}

// Adds a pick to the work list: at most 1000 per event; with merge, a pick
// of a station and phase letter already held keeps the earlier time.
void SeisAddPick(SeisEvtReading& r, const std::string& name, const std::string& phase, float time,
                 float weight, float polarity, bool merge) {
  if (!r.active || name.empty() || phase.empty()) return;
  if (name.size() > 11) {
    ++r.droppedNames;
    return;
  }
  std::vector<QZ_PhasePick>& w = r.d.picks;
  if (merge)
    for (QZ_PhasePick& p : w)
      if (name == p.station && p.phase[0] == phase[0]) {
        p.time = std::min(p.time, time);
        return;
      }
  if (int(w.size()) >= kQZ_MaxPicksPerEvent) return;
  QZ_PhasePick p;
  std::memcpy(p.station, name.data(), name.size());
  std::memcpy(p.phase, phase.data(), std::min<std::size_t>(phase.size(), 3));
  p.time = time;
  p.weight = weight;
  p.polarity = polarity;
  w.push_back(p);
}

// Seconds after the origin of a clock time on the event's date; times
// before -36000 s are after midnight.
float SeisClockPick(const SeisEvtReading& r, int h, int mi, float s) {
  double t = (JulianDayOfDate(r.e.year, r.e.month, r.e.day, h, mi, s, 0) - r.originJd) * 86400.0;
  if (t < -36000) t += 86400;
  return float(t);
}

bool SeisPhaseTaken(char c, char next) { return c == 'P' || (c == 'S' && next != 'M'); }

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
  // put in their place.
  int badEvents = 0;
  SeisEvtReading r;
  std::size_t knownSize = std::size_t(-1);
  double knownBackDay = 0;
  for (SeisPhaseChunk& part : parts) {
    badEvents += part.badEvents;
    r.droppedNames += part.droppedNames;
    for (std::size_t k = 0; k < part.e.size(); ++k) {
      const double day = part.day[k];
      const double back = quakes.empty()               ? 0
                          : quakes.size() == knownSize ? knownBackDay
                                                       : EventJulianDay(quakes.back(), 0);
      if (quakes.empty() || back <= day) {
        quakes.push_back(part.e[k]);
        seis.push_back(std::move(part.d[k]));
        knownBackDay = day;
      } else {
        InsertEventByTime(part.e[k], std::move(part.d[k]));
        knownBackDay = EventJulianDay(quakes.back(), 0);
      }
      knownSize = quakes.size();
    }
    part = SeisPhaseChunk();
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

namespace {

// One reading of a bulletin: its lines, the event being read and what a
// layout carries from one line to the next. A layout's line function reads
// pass.line (and the lines after it it needs) and says whether the reading
// goes on.
struct SeisBulletinPass {
  QZ_GmapSeisEvt* layer = nullptr;
  SeisLineSource f;
  bool raw = false;  // every line read, blank and comment lines too (_HB, BUL)
  char line[kSeisReadLine];
  SeisEvtReading r;
  const float* box = nullptr;
  bool err = false;         // the name's "ERR": CEDC_S_ origins at their whole degree + 0.5
  std::string netFilter;    // the name's network key ("_[")
  std::string cedcNet;      // CEDC_L_: the network code after "CEDC_L_" in the name
  bool shifted = false;     // "CEDC1_": the record bulletin's pick columns 3 further on
  bool skipRecord = false;  // a record of another network than the filter's
  bool inHbBlock = false;   // inside a phase block of an _HB bulletin
  bool inBulBlock = false;  // inside a block of picks of a BUL bulletin

  bool Next() { return raw ? SeisReadRawLine(f, line) : SeisReadDataLine(f, line); }
  // The open event into the layer (when inside the box); a new one begins.
  void Flush() {
    if (r.active) layer->InsertEventByTime(r.e, std::move(r.d));
    const int dropped = r.droppedNames;
    r = SeisEvtReading();
    r.droppedNames = dropped;
  }
};

// A line of a CEDC_L_ report: an origin line, or a pick of the open event.
bool SeisCedcLReportLine(SeisBulletinPass& pass) {
  char* line = pass.line;
  SeisEvtReading& r = pass.r;
  const float* box = pass.box;
  if (SeisCol(line, 5) == '/' && SeisCol(line, 8) == '/' && SeisCol(line, 16) == ':' &&
      SeisCol(line, 19) == ':') {
    pass.Flush();
    const double lat = SeisFloatCols(line, 27, 33, -500);
    const double lon = SeisFloatCols(line, 36, 43, -500);
    int y, mo, d, h, mi;
    float s;
    if (std::sscanf(SeisFrom(line, 1), "%d/%d/%d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6 ||
        !SeisSetOrigin(r, y, mo, d, h, mi, s))
      return true;
    r.e.latitude = lat, r.e.longitude = lon;
    r.e.magnitude = SeisFloatCols(line, 59, 62);
    r.e.depth = SeisFloatCols(line, 64, 68);
    r.active = SeisInBox(box, lat, lon);
    return true;
  }
  if (SeisPhaseTaken(SeisCol(line, 32), SeisCol(line, 33)) && SeisCol(line, 40) == ':' &&
      SeisCol(line, 43) == ':' && SeisCol(line, 37) == ' ' && SeisCol(line, 49) == ' ' &&
      std::strlen(line) > 40) {
    int h, mi;
    float s;
    if (std::sscanf(SeisFrom(line, 38), "%2d:%2d:%f", &h, &mi, &s) != 3) return true;
    std::string sta = SeisCols(line, 0, 5);
    while (!sta.empty() && sta.back() == ' ') sta.pop_back();
    SeisAddPick(r, pass.cedcNet + sta, std::string(1, SeisCol(line, 32)),
                SeisClockPick(r, h, mi, s), 1, 0, true);
  }
  return true;
}

// A line of a CEDC_S1_ report: an origin line with its network code (a line
// without latitude, longitude and magnitude ends the reading), or a pick
// line (first column blank).
bool SeisCedcS1ReportLine(SeisBulletinPass& pass) {
  char* line = pass.line;
  SeisEvtReading& r = pass.r;
  const float* box = pass.box;
  if (line[0] == ' ') {
    if (!r.active) return true;
    std::string sta = SeisCol(line, 27) != ' ' ? SeisTrim(SeisCols(line, 27, 30)) : r.lastStation;
    r.lastStation = sta;
    if (!SeisPhaseTaken(SeisCol(line, 35), SeisCol(line, 31) == 'M' ? 'M' : ' ')) return true;
    int h, mi;
    float s;
    if (std::sscanf(SeisFrom(line, 40), "%2d:%2d:%f", &h, &mi, &s) != 3) return true;
    SeisAddPick(r, r.network + sta, SeisTrim(SeisCols(line, 35, 36)), SeisClockPick(r, h, mi, s), 1,
                0, true);
    return true;
  }
  pass.Flush();
  const std::string network = SeisTrim(SeisCols(line, 0, 1));
  SeisSetCol(line, 18, '/');
  SeisSetCol(line, 21, '/');
  SeisSetCol(line, 27, ':');
  SeisSetCol(line, 30, ':');
  int y, mo, d, h, mi;
  float s;
  if (std::sscanf(SeisFrom(line, 14), "%d/%d/%d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6)
    return true;
  int la = 0, lo = 0;
  float m = 0, dep = 0;
  const int n = std::sscanf(SeisFrom(line, 36), "%d %d %f %f", &la, &lo, &m, &dep);
  if (n < 3) return false;  // the reading stops here
  if (n == 3) dep = 0;
  if (!SeisSetOrigin(r, y, mo, d, h, mi, s)) return true;
  {
    auto ddmm = [](double v) {
      const double q = std::floor(v / 100);
      return q + (v / 100 - q) * 10.0 / 6.0;
    };
    r.e.latitude = ddmm(la), r.e.longitude = ddmm(lo);
  }
  r.e.magnitude = m, r.e.depth = dep;
  r.network = network;
  r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
  return true;
}

// A line of a CEDC_S_ report: an origin line (its date at column 3), or a
// pick line whose network and station stand for the lines below them.
bool SeisCedcSReportLine(SeisBulletinPass& pass) {
  char* line = pass.line;
  SeisEvtReading& r = pass.r;
  const float* box = pass.box;
  if (SeisCol(line, 7) == '/' || SeisCol(line, 7) == '-') {
    pass.Flush();
    SeisSetCol(line, 7, '/');
    SeisSetCol(line, 10, '/');
    int y, mo, d, h, mi;
    float s;
    if (std::sscanf(SeisFrom(line, 3), "%d/%d/%d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6 ||
        !SeisSetOrigin(r, y, mo, d, h, mi, s))
      return true;
    if (!pass.err) {
      r.e.latitude = SeisFloatCols(line, 25, 32, -500);
      r.e.longitude = SeisFloatCols(line, 33, 41, -500);
    } else {
      r.e.latitude = SeisFloatCols(line, 25, 27) + 0.5;
      r.e.longitude = SeisFloatCols(line, 33, 36) + 0.5;
    }
    r.e.depth = SeisFloatCols(line, 42, 45);
    r.e.magnitude = SeisFloatCols(line, 46, 50);
    r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
    return true;
  }
  if (!r.active) return true;
  if (SeisCol(line, 0) != ' ' && SeisCol(line, 0)) r.lastNetwork = SeisTrim(SeisCols(line, 0, 1));
  if (SeisCol(line, 3) != ' ' && SeisCol(line, 3)) r.lastStation = SeisTrim(SeisCols(line, 3, 7));
  if (!SeisPhaseTaken(SeisCol(line, 17), SeisCol(line, 18))) return true;
  int h, mi;
  float s;
  if (std::sscanf(SeisFrom(line, 32), "%2d:%2d:%f", &h, &mi, &s) != 3) return true;
  const char pc = SeisCol(line, 15);
  const float pol = (pc == 'U' || pc == 'C') ? 1.0f : (pc == 'R' || pc == 'D') ? -1.0f : 0.0f;
  SeisAddPick(r, r.lastNetwork + r.lastStation, std::string(1, SeisCol(line, 17)),
              SeisClockPick(r, h, mi, s), SeisFloatCols(line, 16, 18, 1), pol, true);
  return true;
}

// A line of a CEDC record bulletin: a "DBO" origin line (of the network
// filter's network when the name has one), or a "DPB" pick line in one of
// its two column sets.
bool SeisCedcRecordLine(SeisBulletinPass& pass) {
  char* line = pass.line;
  SeisEvtReading& r = pass.r;
  const float* box = pass.box;
  if (std::strncmp(line, "DBO", 3) == 0) {
    pass.Flush();
    pass.skipRecord = !pass.netFilter.empty() && SeisCols(line, 4, 5) != pass.netFilter;
    if (pass.skipRecord) return true;
    int y, mo, d, h, mi;
    float s;
    int la, lo, de, ma, rm;
    if (SeisCol(line, 8) == ' ') {
      SeisSetCol(line, 13, '/');
      SeisSetCol(line, 16, '/');
      if (std::sscanf(SeisFrom(line, 9), "%d/%d/%d  %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6)
        return true;
      if (SeisCol(line, 29) == ' ')
        la = 30, lo = 37, de = 44, ma = 52, rm = 57;
      else
        la = 33, lo = 40, de = 47, ma = 55, rm = 60;
      if (!SeisSetOrigin(r, y, mo, d, h, mi, s)) return true;
      r.e.latitude = SeisFloatCols(line, la, la + 6);
      r.e.longitude = SeisFloatCols(line, lo, lo + 6);
      r.e.depth = SeisFloatCols(line, de, de + 3);
      r.e.magnitude = SeisFloatCols(line, ma, ma + 4);
      r.d.rms = SeisFloatCols(line, rm, rm + 6);
    } else {
      SeisSetCol(line, 11, '/');
      SeisSetCol(line, 14, '/');
      if (std::sscanf(SeisFrom(line, 7), "%d/%d/%d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6 ||
          !SeisSetOrigin(r, y, mo, d, h, mi, s))
        return true;
      r.e.latitude = SeisFloatCols(line, 30, 37);
      r.e.longitude = SeisFloatCols(line, 38, 46);
      r.e.depth = SeisFloatCols(line, 47, 50);
      r.e.magnitude = SeisFloatCols(line, 56, 59);
      r.d.rms = SeisFloatCols(line, 61, 66);
    }
    r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
    return true;
  }
  if (std::strncmp(line, "DPB", 3) != 0 || pass.skipRecord || !r.active) return true;
  int phaseAt, textAt;
  std::string net, sta;
  bool yearTest;
  if (SeisCol(line, 4) == ' ') {
    phaseAt = SeisCol(line, 15) == ' ' ? 31 : 30;
    net = SeisTrim(SeisCols(line, 5, 6));
    sta = SeisTrim(SeisCols(line, 7, 12));
    textAt = 41;
    yearTest = true;
  } else {
    const int o = pass.shifted ? 3 : 0;
    phaseAt = 26 + o;
    if (!(SeisCol(line, phaseAt) == 'P' ||
          (SeisCol(line, phaseAt) == 'S' && SeisCol(line, 27) != 'M')))
      return true;
    net = SeisTrim(SeisCols(line, 4 + o, 5 + o));
    sta = SeisTrim(SeisCols(line, 7 + o, 11 + o));
    textAt = 34 + o;
    yearTest = false;
  }
  const char ph = SeisCol(line, phaseAt);
  if (yearTest && !SeisPhaseTaken(ph, SeisCol(line, phaseAt + 1))) return true;
  for (char& c : sta) c = char(std::toupper(static_cast<unsigned char>(c)));
  // The weight: the number after the blank that ends the phase token.
  const char* pw = SeisFrom(line, phaseAt);
  while (*pw && *pw != ' ') ++pw;
  float w = 1;
  std::sscanf(pw, "%f", &w);
  std::string text = SeisFrom(line, textAt);
  std::size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return true;
  text = text.substr(a);
  if (!std::isdigit(static_cast<unsigned char>(text[0])))
    text = text.size() > 4 ? text.substr(4) : "";
  if (text.size() > 7) text[4] = '/', text[7] = '/';
  int y, mo, d, h, mi;
  float s;
  if (std::sscanf(text.c_str(), "%d/%d/%d  %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6) return true;
  if (yearTest && y < 1900) return true;
  if (!SeisDateOk(y, mo, d, h, mi, s)) return true;
  float t = float((JulianDayOfDate(y, mo, d, h, mi, s, 0) - r.originJd) * 86400.0);
  if (t < -36000) t += 86400;
  SeisAddPick(r, net + sta, std::string(1, ph), t, w, 0, true);
  return true;
}

// A line of an _HB bulletin: an origin line of thirteen numbers, the head of
// a phase block, or a pick of the block.
bool SeisHbBulletinLine(SeisBulletinPass& pass) {
  char* line = pass.line;
  SeisEvtReading& r = pass.r;
  const float* box = pass.box;
  if (pass.inHbBlock) {
    if (std::strstr(line, "tation")) {
      pass.inHbBlock = false;
      return true;
    }
    if (!r.active || !SeisPhaseTaken(SeisCol(line, 30), SeisCol(line, 31))) return true;
    const std::string net = SeisTrim(SeisCols(line, 2, 3));
    std::string sta = SeisCol(line, 8) == '.' ? SeisCols(line, 5, 7) : SeisCols(line, 5, 8);
    sta = SeisTrim(sta);
    SeisSetCol(line, 38, ' ');
    SeisSetCol(line, 41, ' ');
    int y, mo, d, h, mi;
    float s;
    if (std::sscanf(SeisFrom(line, 34), "%4d %2d %2d %2d:%2d:%f", &y, &mo, &d, &h, &mi, &s) != 6 ||
        !SeisDateOk(y, mo, d, h, mi, s))
      return true;
    float t = float((JulianDayOfDate(y, mo, d, h, mi, s, 0) - r.originJd) * 86400.0);
    if (t < -36000) t += 86400;
    SeisAddPick(r, net + sta, std::string(1, SeisCol(line, 30)), t, SeisFloatCols(line, 64, 66, 1),
                0, true);
    return true;
  }
  if (line[0] == '1' || line[0] == '2') {
    double v[13];
    int n = 0;
    const char* p = line;
    while (n < 13) {
      char* end = nullptr;
      const double x = std::strtod(p, &end);
      if (end == p) break;
      v[n++] = x;
      p = end;
    }
    if (n < 13) return true;
    pass.Flush();
    if (!SeisSetOrigin(r, int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), float(v[5])))
      return true;
    r.e.latitude = v[6];
    r.e.longitude = v[8];
    r.e.errorX = r.e.errorY = float(std::max(v[7], v[9]));
    r.e.depth = float(v[10]);
    r.e.errorZ = float(v[11]);
    r.e.magnitude = float(v[12]);
    r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
    return true;
  }
  if (std::strstr(line, "hase")) {
    pass.Next();  // the column header
    pass.inHbBlock = true;
  }
  return true;
}

// A line of a BUL bulletin: the origin line with the lines of latitude and
// longitude, magnitude, depth and errors after it, the dotted line before a
// block of picks, or a pick of the block.
bool SeisBulBulletinLine(SeisBulletinPass& pass) {
  char* line = pass.line;
  SeisEvtReading& r = pass.r;
  const float* box = pass.box;
  const bool header = SeisCol(line, 19) == '-' || SeisCol(line, 35) == ':';
  if (pass.inBulBlock && !(SeisCol(line, 19) == '-' && SeisCol(line, 35) == ':')) {
    if (!r.active) return true;
    if (SeisCol(line, 4) != ' ' && SeisCol(line, 4)) r.lastNetwork = SeisTrim(SeisCols(line, 4, 5));
    if (SeisCol(line, 7) != ' ' && SeisCol(line, 7))
      r.lastStation = SeisTrim(SeisCols(line, 7, 10));
    if (!SeisPhaseTaken(SeisCol(line, 13), SeisCol(line, 14))) return true;
    int h, mi;
    float s;
    if (std::sscanf(SeisFrom(line, 19), "%2d:%2d:%f", &h, &mi, &s) != 3) return true;
    SeisAddPick(r, r.lastNetwork + r.lastStation, std::string(1, SeisCol(line, 13)),
                SeisClockPick(r, h, mi, s), 1, 0, true);
    return true;
  }
  if (std::strstr(line, "...........")) {
    pass.Next();
    pass.Next();
    pass.inBulBlock = true;
    return true;
  }
  if (!header) return true;
  pass.inBulBlock = false;
  pass.Flush();
  SeisSetCol(line, 19, ' ');
  SeisSetCol(line, 22, ' ');
  int y, mo, d, h, mi;
  float s;
  if (std::sscanf(SeisFrom(line, 14), "%d %d %d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6 ||
      !SeisSetOrigin(r, y, mo, d, h, mi, s))
    return true;
  if (!pass.Next()) return true;
  for (int c : {17, 18, 19, 24, 25, 36, 37, 38, 43, 44}) SeisSetCol(line, c, ' ');
  int ld = 0, od = 0;
  float lm = 0, om = 0;
  std::sscanf(SeisFrom(line, 13), "%d %f", &ld, &lm);
  std::sscanf(SeisFrom(line, 31), "%d %f", &od, &om);
  r.e.latitude = ld + lm / 60.0;
  r.e.longitude = od + om / 60.0;
  if (SeisCol(line, 27) == 'S') r.e.latitude = -r.e.latitude;
  if (SeisCol(line, 46) == 'W') r.e.longitude = -r.e.longitude;
  if (pass.Next()) std::sscanf(SeisFrom(line, 13), "%f", &r.e.magnitude);
  if (pass.Next()) std::sscanf(SeisFrom(line, 13), "%f", &r.e.depth);
  pass.Next();
  if (pass.Next()) {
    std::sscanf(SeisFrom(line, 21), "%f", &r.e.errorX);
    r.e.errorY = r.e.errorX;
    std::sscanf(SeisFrom(line, 38), "%f", &r.e.errorZ);
    std::sscanf(SeisFrom(line, 56), "%f", &r.d.rms);
  }
  r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
  return true;
}

// A deck card: a J, U or I hypocentre card, an E card that closes the event,
// or an _ phase card with one or two picks.
bool SeisDeckCardLine(SeisBulletinPass& pass) {
  char* line = pass.line;
  SeisEvtReading& r = pass.r;
  const float* box = pass.box;
  const char c0 = line[0];
  if (c0 == 'J' || c0 == 'U' || c0 == 'I') {
    pass.Flush();
    const double lat = SeisFloatCols(line, 21, 23) +
                       (SeisIntCols(line, 24, 25) + SeisIntCols(line, 26, 27) * 0.01) / 60.0;
    const double lon = SeisFloatCols(line, 32, 35) +
                       (SeisIntCols(line, 36, 37) + SeisIntCols(line, 38, 39) * 0.01) / 60.0;
    const float s = float(SeisIntCols(line, 13, 14) + SeisIntCols(line, 15, 16) * 0.01);
    if (!SeisSetOrigin(r, SeisIntCols(line, 1, 4), SeisIntCols(line, 5, 6), SeisIntCols(line, 7, 8),
                       SeisIntCols(line, 9, 10), SeisIntCols(line, 11, 12), s))
      return true;
    r.e.latitude = lat, r.e.longitude = lon;
    r.d.rms = float(SeisFloatCols(line, 17, 18) + SeisIntCols(line, 19, 20) * 0.01);
    const double e1 = std::cos(lat * 3.141592653589793 / 180) *
                      (SeisIntCols(line, 28, 29) + SeisIntCols(line, 30, 31) * 0.01) / 60 * 110;
    const double e2 = (SeisIntCols(line, 40, 41) + SeisIntCols(line, 42, 43) * 0.01) / 60 * 110;
    r.e.errorX = r.e.errorY = float(std::max(e1, e2));
    r.e.depth = float(SeisFloatCols(line, 44, 46) + SeisFloatCols(line, 47, 48) * 0.01);
    r.e.errorZ = float(SeisFloatCols(line, 49, 49) + SeisFloatCols(line, 50, 51) * 0.01);
    r.e.magnitude = float(SeisFloatCols(line, 52, 53) * 0.1);
    r.active = SeisInBox(box, lat, lon);
    return true;
  }
  if (c0 == 'E') {
    pass.Flush();
    return true;
  }
  if (c0 != '_' || !r.active) return true;
  if (!SeisPhaseTaken(SeisCol(line, 15), SeisCol(line, 16))) return true;
  const std::string sta = "J" + SeisTrim(SeisCols(line, 1, 6));
  const int day = SeisIntCols(line, 13, 14), hour = SeisIntCols(line, 19, 20);
  if (!SeisDateOk(r.e.year, r.e.month, day, hour, 0, 0)) return true;
  auto at = [&](int minute, float sec) {
    return float((JulianDayOfDate(r.e.year, r.e.month, day, hour, minute, sec, 0) - r.originJd) *
                 86400.0);
  };
  const float t1 = at(SeisIntCols(line, 21, 22), SeisIntCols(line, 23, 26) * 0.01f);
  SeisAddPick(r, sta, std::string(1, SeisCol(line, 15)), t1, 1, 0, true);
  if (SeisPhaseTaken(SeisCol(line, 27), SeisCol(line, 28))) {
    float t2 = at(SeisIntCols(line, 31, 32), SeisIntCols(line, 33, 36) * 0.01f);
    if (t2 < t1) t2 += 3600;
    SeisAddPick(r, sta, std::string(1, SeisCol(line, 27)), t2, 1, 0, true);
  }
  return true;
}

}  // namespace

int QZ_GmapSeisEvt::ReadBulletin(QZ_TextReader& reader, const std::string& file, const float* box,
                                 int layout) {
  SeisBulletinPass pass;
  pass.layer = this;
  pass.f.Load(reader);
  pass.raw = layout == 5 || layout == 6;
  pass.box = box;
  pass.err = err_;
  pass.netFilter = netFilter_;
  // The name's keys, never a folder's.
  const std::string fileName = GetFileNamePart(file, false);
  if (layout == 1) {
    const std::size_t at = fileName.find("CEDC_L_");
    if (at != std::string::npos) pass.cedcNet = fileName.substr(at + 7, 2);
  }
  pass.shifted = fileName.find("CEDC1_") != std::string::npos;
  while (pass.Next()) {
    bool more = true;
    switch (layout) {
      case 1: more = SeisCedcLReportLine(pass); break;   // CEDC_L_ report
      case 2: more = SeisCedcS1ReportLine(pass); break;  // CEDC_S1_ report
      case 3: more = SeisCedcSReportLine(pass); break;   // CEDC_S_ report
      case 4: more = SeisCedcRecordLine(pass); break;    // CEDC record bulletin
      case 5: more = SeisHbBulletinLine(pass); break;    // _HB bulletin
      case 6: more = SeisBulBulletinLine(pass); break;   // BUL bulletin
      case 7: more = SeisDeckCardLine(pass); break;      // deck cards
      default: break;
    }
    if (!more) break;
  }
  pass.Flush();
  if (pass.r.droppedNames) {
    error_ = file + ": " + std::to_string(pass.r.droppedNames) +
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
