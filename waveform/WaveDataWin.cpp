// WIN and WIN32 files as waveform sets.
#include "waveform/WaveDataWin.h"

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <sstream>
#include <type_traits>

#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/Tokens.h"
#include "platform/CLocale.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Portable.h"
#include "waveform/BinaryFile.h"
#include "waveform/CText.h"

using platform::Log;
using platform::LogLevel;

namespace {

// The format stores its numbers with the high byte first, so they are put together byte by byte
// and do not depend on the machine's byte order: 12 34 (hex) gives 0x1234.
uint16_t WinU16(const uint8_t* p) { return (uint16_t)((p[0] << 8) | p[1]); }
uint32_t WinU32(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
// One byte holds two decimal digits, one per half: 0x47 gives 47. The digits are not checked, so a
// half above 9 still counts, as in 0x1A giving 20.
int Bcd(uint8_t b) { return (b >> 4) * 10 + (b & 15); }

// An empty file succeeds with an empty vector, so callers must check the size before they index. A
// file too large for memory fails like one that cannot be read.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& b) {
  lv_wave::BinaryFile f;
  if (!f.Open(path)) return false;
  try {
    b.resize((size_t)std::max<int64_t>(0, f.Size()));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return b.empty() || f.ReadAt(0, b.data(), b.size());
}

// At most width - 1 bytes are copied over a zeroed field, so the text ends in a zero byte and no
// old characters stay behind it. The width must be at least 1.
void WinCopyText(char* dst, size_t width, const std::string& s) {
  std::memset(dst, 0, width);
  std::memcpy(dst, s.data(), std::min(s.size(), width - 1));
}

// Bytes of a channel block after its header of `head` bytes and first sample.
int64_t DiffBytes(int code, int r) { return code == 0 ? r / 2 : (int64_t)(r - 1) * code; }

// The most samples a set may hold for a file of this many bytes: missing
// channels and seconds give zeros, but not without limit.
int64_t SampleBudget(size_t fileBytes) { return 16 * (int64_t)fileBytes + 200000; }

}  // namespace

// Unpacks n differences and leaves the summing to the caller. Code 0 packs two 4-bit values into a
// byte; codes 1 to 4 are the number of bytes per value. The result is the count of bytes used, or
// -1 when the code is unknown or p holds too few bytes; in that case out is untouched.
int DecodeWinDifferences(const uint8_t* p, size_t avail, int32_t* out, int n, int code) {
  if (n <= 0) return 0;
  if (code < 0 || code > 4) return -1;
  // For n = r - 1 this is the same length DiffBytes gives for r samples, so the block walkers and
  // the decoder agree: 100 samples have 99 differences, which take 50 bytes in code 0 and 198 in
  // code 2.
  int64_t need = code == 0 ? (n + 1) / 2 : (int64_t)n * code;
  if (need > (int64_t)avail) return -1;
  switch (code) {
    case 0:
      for (int i = 0; i < n; ++i) {
        // The high half of a byte comes before the low half. With an odd n the low half of the
        // last byte is left unread.
        int v = (i % 2 == 0) ? (p[i / 2] >> 4) : (p[i / 2] & 15);
        // Values 8 to 15 are the negative half of the 4-bit range: 8 becomes -8 and 15 becomes -1.
        out[i] = v >= 8 ? v - 16 : v;
      }
      break;
    case 1:
      for (int i = 0; i < n; ++i) out[i] = (int8_t)p[i];
      break;
    case 2:
      for (int i = 0; i < n; ++i) out[i] = (int16_t)WinU16(p + 2 * i);
      break;
    case 3:
      for (int i = 0; i < n; ++i) {
        const uint8_t* q = p + 3 * i;
        int32_t v =
            (int32_t)(((uint32_t)q[0] << 24) | ((uint32_t)q[1] << 16) | ((uint32_t)q[2] << 8));
        // The three bytes sit at the top of the word, so shifting back down carries the sign with
        // it: FF FF FE becomes 0xFFFFFE00 and then -2.
        out[i] = v >> 8;
      }
      break;
    case 4:
      for (int i = 0; i < n; ++i) out[i] = (int32_t)WinU32(p + 4 * i);
      break;
  }
  return (int)need;
}

// Each row starts as a copy of the row before it, and the columns it has replace the copied
// values. The order of rows therefore matters for short rows. An unreadable file and a file
// without rows both give an empty list.
std::vector<QZ_WinChannel> ReadWinChannelTable(const std::string& path) {
  std::vector<QZ_WinChannel> out;
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, bytes)) return out;
  std::string text(bytes.begin(), bytes.end());
  std::stringstream lines(text);
  QZ_WinChannel prev;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // One tab becomes one blank, so the character positions used for the fixed gain column below
    // stay as they were in the file.
    std::replace(line.begin(), line.end(), '\t', ' ');
    const char* s = line.c_str();
    char* end = nullptr;
    long number = std::strtol(s, &end, 16);
    // strtol skips leading blanks and accepts a sign, so the first character is tested by itself.
    // A row that does not begin with a hex digit ends the table; the rows before it are kept.
    if (end == s || !std::isxdigit((unsigned char)s[0])) break;
    QZ_WinChannel c = prev;
    c.number = (int32_t)number;
    // The columns from the sixth character on, with the place each begins
    // and ends in the line.
    std::vector<std::string> col;
    std::vector<std::pair<size_t, size_t>> at;
    // Appends the words from a position onward to col and at together, so that both have the same
    // index. It is used a second time when the gain has to be split from the damping.
    auto words = [&](size_t from) {
      for (size_t i = from; i < line.size();) {
        if (line[i] == ' ') {
          ++i;
          continue;
        }
        const size_t e = std::min(line.find(' ', i), line.size());
        col.push_back(line.substr(i, e - i));
        at.push_back({i, e});
        i = e;
      }
    };
    // A line shorter than six characters gives no columns, and the channel keeps the values of the
    // previous row apart from its number.
    words(5);
    // Fixed-column tables put the amplifier gain at the 62nd character, where
    // it may touch the damping before it: a damping that runs past that
    // character ends before it, and the gain and the columns after it are
    // read from there.
    constexpr size_t kGainColumn = 61;
    // For example, a tenth word at positions 57 to 65 is cut to its first four characters as the
    // damping. The words found after it are dropped and read again from position 61, which makes
    // the gain column 10.
    if (col.size() > 9 && at[9].first < kGainColumn && at[9].second > kGainColumn) {
      col[9] = line.substr(at[9].first, kGainColumn - at[9].first);
      col.resize(10);
      at.resize(10);
      words(kGainColumn);
    }
    // A column that does not fit its field (a huge or non-finite number in an
    // integer field) reads as 0 instead of an undefined conversion.
    auto num = [&](size_t i, auto& field) {
      using F = std::remove_reference_t<decltype(field)>;
      // A column missing at the end of the line leaves the value copied from the previous row.
      if (i >= col.size()) return;
      const double v = lv_wave::CToDouble(col[i].c_str());
      if constexpr (std::is_integral_v<F>) {
        // A NaN fails both comparisons and so ends up as 0 too.
        const bool fits = v >= (double)std::numeric_limits<F>::min() &&
                          v <= (double)std::numeric_limits<F>::max();
        field = fits ? (F)v : F(0);
      } else {
        field = std::fabs(v) <= (double)std::numeric_limits<F>::max() ? (F)v : F(0);
      }
    };
    num(0, c.recordingFlag);
    num(1, c.delay);
    if (col.size() > 2) WinCopyText(c.station, sizeof c.station, col[2]);
    if (col.size() > 3) {
      // The letters are searched in this order, so a name with both E and N counts as east. What
      // has none of them, such as "U" or "Z", becomes the vertical. MakeTraces later takes the
      // orientation from the third letter of these names.
      const std::string& k = col[3];
      const char* comp = k.find_first_of("EeXx") != std::string::npos   ? "EHE"
                         : k.find_first_of("NnYy") != std::string::npos ? "EHN"
                                                                        : "EHZ";
      WinCopyText(c.component, sizeof c.component, comp);
    }
    num(4, c.monitorReduction);
    num(5, c.adBits);
    num(6, c.sensitivity);
    if (col.size() > 7) WinCopyText(c.unit, sizeof c.unit, col[7]);
    num(8, c.naturalPeriod);
    num(9, c.damping);
    num(10, c.gainDb);
    num(11, c.adStep);
    num(12, c.latitude);
    num(13, c.longitude);
    num(14, c.height);
    num(15, c.pCorrection);
    num(16, c.sCorrection);
    // The comment is all that remains from the eighteenth column on, joined again with single
    // blanks, so wider gaps in the file are not kept.
    if (col.size() > 17) {
      std::string comment;
      for (size_t i = 17; i < col.size(); ++i) comment += (i > 17 ? " " : "") + col[i];
      WinCopyText(c.comment, sizeof c.comment, comment);
    }
    // The reader of the data file sets this mark once it knows which channels the first second
    // holds.
    c.present = 0;
    out.push_back(c);
    prev = c;
  }
  return out;
}

// Fields whose keyword does not occur keep the value they had in ev. The result is false just when
// the file cannot be read; a text without a known keyword still gives true.
bool ReadWinEventInfo(const std::string& path, QZ_WaveEvent& ev) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, bytes)) return false;
  std::stringstream lines(std::string(bytes.begin(), bytes.end()));
  double origin = 0;
  bool haveOrigin = false;
  for (std::string line; std::getline(lines, line);) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string value = line.substr(colon + 1);
    auto has = [&](const char* k) { return line.find(k) != std::string::npos; };
    if (has("ORIGIN_UTC :") || has("ORIGIN_JST :")) {
      int y = 0, mo = 0, d = 0, h = 0, mi = 0;
      float s = 0;
      // The value is itself a time with colons: take it from the keyword's colon.
      size_t at = line.find(" :");
      // "ORIGIN_JST : 2011/03/11 14:46:18" leaves "2011/03/11 14:46:18", and with the separators
      // blanked below the six numbers can be read one after another.
      std::string v = line.substr(at + 2);
      for (char& c : v)
        if (c == '/' || c == ':' || c == '-') c = ' ';
      std::stringstream in(v);
      // The classic locale keeps the point as the decimal sign of the seconds whatever locale the
      // program runs in.
      in.imbue(std::locale::classic());
      in >> y >> mo >> d >> h >> mi >> s;
      // The last argument is the offset from UTC in hours, 9 for a JST line and 0 for a UTC line;
      // the date is later taken back out with offset 0.
      origin = JulianDayOfDate(y, mo, d, h, mi, s, has("ORIGIN_JST :") ? 9.0f : 0.0f);
      haveOrigin = true;
    } else if (has("LATITUDE :")) {
      ev.latitude = lv_wave::CToDouble(value.c_str());
      // A hemisphere letter sets the sign instead of flipping it, so "35.5S" and "-35.5S" both
      // give -35.5. Longitudes with W work the same way.
      if (value.find_first_of("Ss") != std::string::npos) ev.latitude = -std::fabs(ev.latitude);
    } else if (has("LONGITUDE :")) {
      ev.longitude = lv_wave::CToDouble(value.c_str());
      if (value.find_first_of("Ww") != std::string::npos) ev.longitude = -std::fabs(ev.longitude);
    } else if (has("DEPTH :")) {
      ev.depth = (float)lv_wave::CToDouble(value.c_str());
    } else if (has("M :")) {
      ev.magnitude = (float)lv_wave::CToDouble(value.c_str());
    }
  }
  if (haveOrigin) {
    int y, mo, d, h, mi;
    float s;
    // The 0.05 ms added here keep the rounding of the Julian day from turning a full minute into
    // 59.9999 seconds of the minute before.
    JulianDayToDate(origin + 0.00005 / 86400.0, y, mo, d, h, mi, s, 0.0f);
    ev.year = (int16_t)y;
    ev.month = (uint8_t)mo, ev.day = (uint8_t)d, ev.hour = (uint8_t)h, ev.minute = (uint8_t)mi;
    ev.second = s;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Shared by both readers.

int QZ_WaveDataWin::LoadChannelTable(const std::string& path) {
  std::vector<QZ_WinChannel> c = ReadWinChannelTable(path);
  // The present channels are replaced only by a table with at least one row, which is what lets
  // callers say that the earlier channels are kept.
  if (c.empty()) return 0;
  channels = std::move(c);
  return 1;
}

namespace {

// A table named by a rule that exists decides the choice: when it gives no
// channel the channels read before are kept (and said so), instead of
// another rule's table being taken in its place.
bool TableDecides(QZ_WaveDataWin& set, const std::string& table) {
  // A missing table gives false so that the caller tries its next rule. A table that exists gives
  // true even when it has no usable row.
  if (!platform::FileExists(table)) return false;
  if (!set.LoadChannelTable(table))
    Log(LogLevel::Warning,
        "The channel table %s gives no channel; the %zu channels before it are kept", table.c_str(),
        set.channels.size());
  return true;
}

}  // namespace

// Builds the channel list from the fixed binary layout of a recorder configuration. Nothing in the
// set changes until the size and the ranges have been checked, so a failure leaves channels and
// rate as they were.
int QZ_WaveDataWin::ReadRecorderConfig(const std::string& path) {
  std::vector<uint8_t> b;
  // The last field read starts at byte 485 and is 8 bytes long, so this one test covers the
  // offsets used below.
  if (!ReadWhole(path, b) || b.size() < 493) {
    Log(LogLevel::Error, "%s is not a recorder configuration file (493 bytes)", path.c_str());
    return 0;
  }
  auto i32 = [&](size_t at) { return (int32_t)WinU32(&b[at]); };
  auto text = [&](size_t at, size_t n) {
    return std::string((const char*)&b[at], strnlen((const char*)&b[at], n));
  };
  // "N3530.50": hemisphere, degrees, decimal minutes.
  auto angle = [](const std::string& t, int degreeDigits, char negative) {
    if (t.size() < (size_t)degreeDigits + 1) return 0.0;
    // "N3530.50" with two degree digits gives 35 + 30.50 / 60 = 35.5083. Longitudes use three
    // digits. A text too short for its degrees gives 0.
    double deg = lv_wave::CToDouble(t.substr(1, (size_t)degreeDigits).c_str());
    double min = lv_wave::CToDouble(t.substr(1 + (size_t)degreeDigits).c_str());
    double v = deg + min / 60.0;
    // In ASCII the small letter is 32 above the capital, so "s" counts as "S".
    return (t[0] == negative || t[0] == negative + 32) ? -v : v;
  };
  // The recorder has two groups of three slots. Rate and A/D bits belong to a group, the gain code
  // to a slot, hence bits[slot / 3] below.
  const int rate[2] = {i32(196), i32(260)}, bits[2] = {i32(212), i32(276)};
  const int gains[6] = {i32(200), i32(204), i32(208), i32(264), i32(268), i32(272)};
  const double lat = angle(text(464, 10), 2, 'S'), lon = angle(text(474, 11), 3, 'W');
  const double height = lv_wave::CToDouble(text(485, 8).c_str());
  // 4095 is the highest count the 12-bit sample field of a channel block can express. A rate of 0
  // in both groups passes, and ReadWinFile then measures the rate from the data.
  if (rate[0] < 0 || rate[1] < 0 || std::max(rate[0], rate[1]) > 4095 || bits[0] < 0 ||
      bits[0] > 32 || bits[1] < 0 || bits[1] > 32) {
    Log(LogLevel::Error, "%s: rates %d, %d or A/D bits %d, %d out of range", path.c_str(), rate[0],
        rate[1], bits[0], bits[1]);
    return 0;
  }
  std::vector<QZ_WinChannel> out;
  const char* comps[3] = {"EHZ", "EHN", "EHE"};
  for (int slot = 0; slot < 6; ++slot) {
    int g = gains[slot];
    // A slot with gain code 0 is left out and uses up no number. With slots 1 and 3 in use, the
    // channels are numbered 0 and 1 and named EHZ and EHN.
    if (g == 0) continue;
    if (g != 1 && g != 2)
      Log(LogLevel::Warning, "%s: channel %d has gain code %d; 0 dB is used", path.c_str(),
          slot + 1, g);
    QZ_WinChannel c;
    c.number = (int32_t)out.size();
    // All channels get the same one-blank station code, so MakeTraces puts them under a single
    // station.
    WinCopyText(c.station, sizeof c.station, " ");
    WinCopyText(c.component, sizeof c.component, comps[out.size() % 3]);
    c.monitorReduction = 6;
    c.adBits = bits[slot / 3];
    c.sensitivity = 800;
    WinCopyText(c.unit, sizeof c.unit, "m/s");
    c.naturalPeriod = 1.0f;
    c.damping = 0.7f;
    c.gainDb = g == 2 ? 20.0f : 0.0f;
    c.adStep = (float)(40.0 / std::pow(10.0, c.gainDb / 20.0) / std::ldexp(1.0, c.adBits));
    c.latitude = (float)lat, c.longitude = (float)lon, c.height = (float)height;
    WinCopyText(c.comment, sizeof c.comment, platform::FileNameOf(path));
    out.push_back(c);
  }
  channels = std::move(out);
  // These two values stand in for measuring the first second: ReadWinFile uses them as they are
  // when the channels come from a configuration.
  secondsPerFile = 60;
  samplingRate = std::max(rate[0], rate[1]);
  return 1;
}

// Tries the places for a channel table in a fixed order: the data path with ".ch", then with
// ".set", the station folder of the recorder layout, the path with its extension replaced, and
// last the user. fromConfig tells the caller whether rate and seconds were set too or must still
// be measured. When the result is false the set is unchanged.
bool QZ_WaveDataWin::FindChannelTable(const std::string& path, bool& fromConfig) {
  fromConfig = false;
  if (TableDecides(*this, path + ".ch")) return true;
  // A ".set" file that cannot be used lets the search go on, unlike a ".ch" file, which ends it
  // once it exists.
  if (platform::FileExists(path + ".set") && ReadRecorderConfig(path + ".set")) {
    fromConfig = true;
    return true;
  }
  size_t p = path.find("DATA");
  if (p != std::string::npos && p > 0 && path.find("SHORT") != std::string::npos) {
    // For "/net/ST01/DATA/SHORT/..." the folder is "/net/ST01/" and the name "ST01", so SET1.CNF
    // and ST01.ch are looked for in /net/ST01/. The test p > 0 above keeps the folder from being
    // empty when its last character is cut off.
    std::string folder = path.substr(0, p);
    std::string name = folder.substr(0, folder.size() - 1);
    name = name.substr(name.find_last_of("/\\") + 1);
    bool found = false;
    if (platform::FileExists(folder + "SET1.CNF") && ReadRecorderConfig(folder + "SET1.CNF"))
      found = fromConfig = true;
    // The table is read after the configuration and wins over it: its channels replace those just
    // built, and fromConfig goes back to false so that the rate is measured. If it has no rows,
    // the configuration stands.
    if (platform::FileExists(folder + name + ".ch")) {
      found = true;
      if (LoadChannelTable(folder + name + ".ch"))
        fromConfig = false;
      else
        Log(LogLevel::Warning,
            "The channel table %s gives no channel; the %zu channels before it are kept",
            (folder + name + ".ch").c_str(), channels.size());
    }
    if (found) return true;
  }
  if (TableDecides(*this, ReplaceExtension(path, "ch"))) return true;
  // None beside the data: the user names the table.
  const std::string chosen = platform::FileDialog::AskOpen(
      "Specify the associated file of channel table",
      "Channel table file(*.ch;*.chtbl;*cnf)|*.ch;*.chtbl;*.cnf|", platform::FolderOf(path));
  if (chosen.empty()) {
    Log(LogLevel::Error, "No channel table found or chosen for %s (tried %s.ch and %s.set)",
        path.c_str(), path.c_str(), path.c_str());
    return false;
  }
  if (chosen.find("cnf") != std::string::npos || chosen.find("CNF") != std::string::npos) {
    fromConfig = ReadRecorderConfig(chosen) != 0;
    return fromConfig;
  }
  return TableDecides(*this, chosen);
}

// Adds a trace of n samples for each channel that is present or selected, and a station whenever
// the code differs from that of the channel before. Rows of one station must therefore follow each
// other in the table to share it. The set owns the traces; the pointers returned let the reader
// fill in the samples.
std::vector<QZ_WaveTrace*> QZ_WaveDataWin::MakeTraces(const std::vector<int>& selection, int n,
                                                      bool groupsOfThree) {
  std::vector<QZ_WaveTrace*> made;
  std::vector<QZ_WaveTrace*> group;
  std::string current = "none";
  CStationObj* st = nullptr;
  bool full = false;
  auto flush = [&]() {
    // Components are aligned only for groups of three or more traces; smaller groups stay as they
    // were read.
    if (group.size() > 2) AlignComponents(group.data(), (int)group.size());
    group.clear();
  };
  for (const QZ_WinChannel& c : channels) {
    bool present = c.present > 0;
    // A selection replaces the present mark. For WIN a listed channel gets a trace even if the
    // first second lacks it; with groups of three it must also have been present.
    if (!selection.empty())
      present = std::find(selection.begin(), selection.end(), c.number) != selection.end() &&
                (c.present > 0 || !groupsOfThree);
    // Once the limit is reached the loop goes on without adding traces, so the user gets one
    // message at the end and not one per channel.
    if (GetTraceCount() >= WAVE_MAX_TRACES) {
      full = true;
      present = false;
    }
    if (!present) continue;
    const std::string code(c.station, strnlen(c.station, sizeof c.station));
    // With groups of three, a station with six channels becomes two station entries of three
    // traces each.
    if (current != code || (groupsOfThree && group.size() >= 3)) {
      flush();
      auto s = std::make_unique<CStationObj>("", code);
      s->key = s->network + s->station;
      s->longitude = c.longitude;
      s->latitude = c.latitude;
      s->elevation = c.height;
      s->sensor = "unknown";
      s->factor1 = 1.0f;
      s->factor2 = 0;
      s->unitText = std::string(c.unit, strnlen(c.unit, sizeof c.unit));
      s->instrument = "unknown";
      s->value16[1] = (int16_t)c.adBits;
      s->description = "Extract from W32 file";
      if (groupsOfThree) s->selected = 1;
      st = AddStation(std::move(s));
      current = code;
    }
    auto t = std::make_unique<QZ_WaveTrace>(n);
    // A sample array shorter than asked for means that memory ran out. The channel is skipped, and
    // its blocks are later passed over because no trace carries its number.
    if ((int)t->samples.size() < n) {
      Log(LogLevel::Error, "Not enough memory for %d samples of channel %04X", n, c.number);
      continue;
    }
    QZ_WaveTraceHeader& h = t->hdr;
    std::string unit(c.unit, strnlen(c.unit, sizeof c.unit));
    // A channel with sensitivity 0 gets the factor 0 instead of a division by zero.
    double factor =
        c.sensitivity != 0 ? c.adStep / c.sensitivity / std::pow(10.0, 0.05 * c.gainDb) : 0.0;
    if (c.damping > 0) factor /= c.damping;
    // Units are matched exactly: "mm/s" is already in millimetres.
    if (unit == "m/s/s") {
      unit = "mm/s/s";
      factor *= 1000;
    } else if (unit == "m/s") {
      unit = "mm/s";
      factor *= 1000;
    }
    WinCopyText(h.unit, sizeof h.unit, unit);
    h.ampFactor = factor;
    h.traceNumber = (int16_t)GetTraceCount();
    // Channel numbers have 16 bits and the field is signed, so 0x8001 is stored as -32767. The
    // readers cast the number from the file in the same way before they compare.
    h.winChannel = (int16_t)c.number;
    h.rx = c.longitude, h.ry = c.latitude, h.rz = c.height;
    h.dataFormat = 4;
    h.delta = samplingRate > 0 ? 1.0 / samplingRate : 1.0;
    h.startTime = 0;
    const std::string comp(c.component, strnlen(c.component, sizeof c.component));
    WinCopyText(h.lineId, sizeof h.lineId, code + ":" + comp);
    WinCopyText(h.channel, sizeof h.channel, comp);
    WinCopyText(h.note, sizeof h.note,
                std::string(c.comment, strnlen(c.comment, sizeof c.comment)));
    h.stackCount = 1;
    h.calper = c.naturalPeriod;
    // For "mm/s", 1e6 leads to nm/s and period / (2 pi) turns the velocity into a displacement at
    // the natural period: a factor of 0.001 and a period of 1 s give 159.15.
    h.calib = factor * (unit.find("mm/s") != std::string::npos ? 1e6 : 1e9) * c.naturalPeriod /
              (2 * M_PI);
    // Orientation from the component letter (the third character).
    char letter = comp.size() >= 3 ? comp[2] : 'Z';
    // An inclination of 90 is horizontal and 0 vertical. Names shorter than three letters and
    // letters other than N and E count as vertical.
    if (letter == 'N')
      h.cmpaz = 0, h.cmpinc = 90;
    else if (letter == 'E')
      h.cmpaz = 90, h.cmpinc = 90;
    else
      h.cmpaz = 0, h.cmpinc = 0;
    // The trace refers to a station held in the set's own list, so both must move together when
    // traces go to another set, as TakeOver does.
    t->station = st;
    QZ_WaveTrace* tp = AddTrace(std::move(t));
    made.push_back(tp);
    group.push_back(tp);
  }
  // The last group has no following station to close it, so it is closed here.
  flush();
  if (full)
    platform::MessageBox::Format(platform::MB_OK, "To many channels, only %d will be loaded!",
                                 WAVE_MAX_TRACES);
  return made;
}

// Must run after the samples are filled, since the statistics are computed from them. It also
// replaces the trace numbers given by MakeTraces and copies the event's place and magnitude to the
// first trace.
void QZ_WaveDataWin::FinishEvent(const std::string& path) {
  std::string info = ReplaceExtension(path, "txt");
  // The comparison keeps a data file that itself ends in ".txt" from being read as its own event
  // text.
  if (info != path && platform::FileExists(info)) {
    if (!event) event = std::make_unique<QZ_WaveEvent>();
    ReadWinEventInfo(info, *event);
  }
  for (int i = 0; i < GetTraceCount(); ++i) {
    QZ_WaveTrace* t = GetTrace(i);
    t->SetTraceNumber((int16_t)i);
    t->UpdateStatistics(false);
  }
  if (event && GetTraceCount() > 0) {
    QZ_WaveTrace* t = GetTrace(0);
    t->hdr.sx = event->longitude;
    t->hdr.sy = event->latitude;
    // Depth counts downward and sz upward like the station heights, in thousandths of the depth
    // unit: a depth of 10 becomes -10000.
    t->hdr.sz = -1000.0 * event->depth;
    t->hdr.magnitude = event->magnitude;
  }
}

// ---------------------------------------------------------------------------
// WIN.

int QZ_WaveDataWin::ReadFile(const std::string& path, int clear, int64_t, int64_t) {
  // The trace range is not used for this format; the whole file is read.
  return ReadWinFile(path, clear, {});
}

// Reads one WIN file in two stages. First the channel table, the block list, the rate and the size
// are worked out, and a failure there puts the old table and rate back. Then the set is cleared if
// asked, traces are made, and each second is decoded into its place. With clear > 0 and channels
// already known, table and rate are kept from the last read.
int QZ_WaveDataWin::ReadWinFile(const std::string& path, int clear,
                                const std::vector<int>& selection) {
  const std::vector<QZ_WinChannel> before = channels;
  const int rateBefore = samplingRate, secondsBefore = secondsPerFile;
  auto restore = [&]() {
    channels = before;
    samplingRate = rateBefore;
    secondsPerFile = secondsBefore;
  };
  if (channels.empty() || clear == 0) {
    bool fromConfig = false;
    // A search that fails has changed nothing, so there is nothing to restore here.
    if (!FindChannelTable(path, fromConfig)) return 0;
    // A rate of 0 asks for the measurement from the first second further down.
    if (!fromConfig) samplingRate = 0;
  }
  std::vector<uint8_t> b;
  const char* nm = path.c_str();
  if (!ReadWhole(path, b)) {
    Log(LogLevel::Error, "Cannot open %s", nm);
    restore();
    return 0;
  }
  // Blocks of the file, checked once.
  std::vector<std::pair<size_t, size_t>> blocks;  // offset, length
  // A block is one second: 4 bytes of length that count themselves, 6 bytes of time, then the
  // channels. Hence a length below 10 is refused, and a length of 0 ends the list without a
  // warning.
  for (size_t pos = 0; pos + 4 <= b.size();) {
    uint32_t len = WinU32(&b[pos]);
    if (len == 0) break;
    if (len < 10 || pos + len > b.size()) {
      Log(LogLevel::Warning,
          "%s: the block at byte %zu announces %u bytes, more than the file "
          "holds; reading stops there",
          nm, pos, len);
      break;
    }
    blocks.push_back({pos, len});
    pos += len;
  }
  if (blocks.empty()) {
    Log(LogLevel::Error, "%s holds no WIN data block", nm);
    restore();
    return 0;
  }
  // Walks the channel blocks of block k; fn(channel, code, rate, first sample, diffs, bytes).
  auto walk = [&](size_t k, auto fn) {
    size_t pos = blocks[k].first + 10, end = blocks[k].first + blocks[k].second;
    while (pos + 8 <= end) {
      int ch = WinU16(&b[pos]);
      uint16_t w = WinU16(&b[pos + 2]);
      // The word holds the sample size in its top 4 bits and the count in the other 12: 0x1064 is
      // code 1 with 100 samples, which makes a block of 8 + 99 = 107 bytes.
      int code = w >> 12, r = w & 0xfff;
      int64_t size = 8 + DiffBytes(code, r);
      // A block carries its first sample in full, so a count of 0 cannot be right. Without a valid
      // size the next block cannot be found, and the rest of this second is given up; channels
      // already handed to fn stay.
      if (code > 4 || r == 0 || pos + size > end) {
        Log(LogLevel::Warning, "%s: channel %04X in second %zu does not fit its block", nm, ch, k);
        return;
      }
      fn(ch, code, r, pos);
      pos += (size_t)size;
    }
  };
  // The first second decides which channels get a trace, and the highest count in it becomes the
  // rate. A channel that appears only later gets no trace unless it is selected.
  if (samplingRate == 0) {
    for (auto& c : channels) c.present = 0;
    walk(0, [&](int ch, int, int r, size_t) {
      samplingRate = std::max(samplingRate, r);
      for (auto& c : channels)
        if (c.number == ch) ++c.present;
    });
    secondsPerFile = (int)blocks.size();
  } else {
    // With a known rate every channel of the table gets room, so the layout stays the same from
    // file to file even when one is missing from this file.
    for (auto& c : channels) c.present = 1;
  }
  if (samplingRate <= 0) {
    Log(LogLevel::Error, "%s: its first second holds no channel", nm);
    restore();
    return 0;
  }
  int64_t n = (int64_t)samplingRate * secondsPerFile;
  int64_t wanted = 0;
  for (auto& c : channels) wanted += c.present > 0 ? n : 0;
  // The first limit keeps n within an int for MakeTraces; the second ties the memory to the file
  // size. A file of 100000 bytes may ask for at most 1800000 samples.
  if (n > INT32_MAX / 2 || wanted > SampleBudget(b.size())) {
    Log(LogLevel::Error, "%s announces more samples than the file can hold", nm);
    restore();
    return 0;
  }
  // From here on the read no longer fails, so the old contents are dropped only now.
  if (clear > 0) Clear(false);
  WinCopyText(setHeader.note, sizeof setHeader.note, "WIN File:" + platform::FileNameOf(path));
  std::strcpy(setHeader.traceSort, "ASCHNNO");
  std::strcpy(setHeader.timeUnits, "time(sec)");
  std::strcpy(setHeader.waveUnits, "?/s");
  std::strcpy(setHeader.comments, "WIN->SEG2: by Quorin ");
  std::vector<QZ_WaveTrace*> made = MakeTraces(selection, (int)n, false);
  double start = 0;
  // A 12-bit count allows at most 4094 differences, so this buffer fits any block.
  std::vector<int32_t> diff(4096);
  // Seconds beyond secondsPerFile have no room in the traces and are ignored.
  for (size_t s = 0; s < blocks.size() && (int)s < secondsPerFile; ++s) {
    const uint8_t* t = &b[blocks[s].first + 4];
    if (s == 0) {
      int yy = Bcd(t[0]);
      // Two-digit years below 70 belong to 2000: 69 gives 2069 and 70 gives 1970.
      int year = yy < 70 ? 2000 + yy : 1900 + yy;
      int month = Bcd(t[1]), day = Bcd(t[2]), hour = Bcd(t[3]), minute = Bcd(t[4]),
          second = Bcd(t[5]);
      char text[64];
      platform::SPrintC(text, sizeof text, "%04d/%02d/%02d", year, month, day);
      WinCopyText(setHeader.acqDate, sizeof setHeader.acqDate, text);
      platform::SPrintC(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
      WinCopyText(setHeader.acqTime, sizeof setHeader.acqTime, text);
      start = JulianDayOfDate(year, month, day, hour, minute, (float)second, 0.0f);
    }
    walk(s, [&](int ch, int code, int r, size_t pos) {
      QZ_WaveTrace* tr = nullptr;
      for (QZ_WaveTrace* m : made)
        if (m->hdr.winChannel == (int16_t)ch) tr = m;
      if (!tr) return;
      int32_t v = (int32_t)WinU32(&b[pos + 4]);
      // The bytes available are counted from the first difference to the end of this second's
      // block, and one difference fewer than samples is read because the first sample is stored
      // whole.
      int got = DecodeWinDifferences(&b[pos + 8], blocks[s].first + blocks[s].second - pos - 8,
                                     diff.data(), r - 1, code);
      if (got < 0) return;
      // At most one second of the set's rate per second.
      int take = std::min(r, samplingRate);
      // Each second has a fixed place, so a missing one does not shift those after it: at 100
      // samples per second, second 3 starts at index 300.
      float* x = tr->samples.data() + s * samplingRate;
      for (int k = 0; k < take; ++k) {
        // The sum runs in unsigned arithmetic so that damaged data wraps around instead of
        // overflowing a signed value. A first sample of 1000 and differences 5 and -2 give 1000,
        // 1005, 1003.
        if (k > 0) v = (int32_t)((uint32_t)v + (uint32_t)diff[(size_t)k - 1]);
        x[k] = (float)v;
      }
    });
  }
  for (int i = 0; i < GetTraceCount(); ++i) GetTrace(i)->hdr.beginJulian = start;
  FinishEvent(path);
  filePath = path;
  return 1;
}

// 2024-05-01 13:07 gives "DATA/SHORT/240501/24050113/24050113.07". This part is 38 characters
// long, and the functions that step through files cut exactly that many from the end of a path to
// find the root. Years may have two or four digits.
std::string QZ_WaveDataWin::MinuteRelativePath(int year, int mo, int d, int h, int mi) {
  const int yy = ((year % 100) + 100) % 100;
  char rel[80];
  platform::SPrintC(rel, sizeof rel,
                    "DATA/SHORT/%02d%02d%02d/%02d%02d%02d%02d/%02d%02d%02d%02d.%02d", yy, mo, d, yy,
                    mo, d, h, yy, mo, d, h, mi);
  return rel;
}

// Moves a minute written YYMMDDhhmm forward or back: "2412312359" with 1 gives "2501010000". A
// malformed text gives an empty string, so a call with 0 also serves as a check.
std::string QZ_WaveDataWin::ShiftMinute(const std::string& ten, int minutes) {
  // The scan below would accept blanks and signs, so the text must first be ten plain digits.
  if (ten.size() != 10 || ten.find_first_not_of("0123456789") != std::string::npos) return {};
  int yy = 0, mo = 0, d = 0, h = 0, mi = 0;
  if (platform::ScanC(ten.c_str(), "%2d%2d%2d%2d%2d", &yy, &mo, &d, &h, &mi) != 5) return {};
  int year = yy < 70 ? 2000 + yy : 1900 + yy;
  // Through the Julian day, so that days, months and years carry.
  double jd = JulianDayOfDate(year, mo, d, h, mi, 0.0f, 0.0f) + minutes / 1440.0 + 1.0 / 86400.0;
  float s;
  // The second added to the Julian day keeps a full minute from coming back as the minute before
  // after rounding; the seconds themselves are dropped.
  JulianDayToDate(jd, year, mo, d, h, mi, s, 0.0f);
  char out[16];
  platform::SPrintC(out, sizeof out, "%02d%02d%02d%02d%02d", year % 100, mo, d, h, mi);
  return out;
}

// Replaces the contents of this set by those of the other, which ends up without traces and
// stations. filePath is not carried over, so the caller has to set it.
void QZ_WaveDataWin::TakeOver(QZ_WaveDataWin& other) {
  Clear(false);
  traces = std::move(other.traces);
  stations = std::move(other.stations);
  other.traces.clear();
  other.stations.clear();
  setHeader = other.setHeader;
  // The copied header may come from the first of several merged folders, so its count is set again
  // from the traces really held.
  setHeader.traceCount = (int)traces.size();
  if (other.event) event = std::move(other.event);
  channels = other.channels;
  samplingRate = other.samplingRate;
  secondsPerFile = other.secondsPerFile;
  ++modified;
}

// Takes apart the name that GetDataFilePath gives a merged set: "/net/...2405011300_5" is root
// "/net/", first minute 2405011300 and 5 minutes. A path without "..." is a single file and gives
// false.
bool QZ_WaveDataWin::SplitMergedPath(std::string& root, std::string& first, int& minutes) const {
  size_t p = filePath.find("...");
  if (p == std::string::npos || p == 0) return false;
  root = filePath.substr(0, p);
  first = filePath.substr(p + 3, 10);
  size_t u = filePath.rfind('_');
  // An underscore before the dots belongs to the root and is not taken for the minute count;
  // without a count the set is one minute long.
  minutes = u != std::string::npos && u > p ? std::atoi(filePath.c_str() + u + 1) : 1;
  if (minutes < 1) minutes = 1;
  return first.size() == 10;
}

// Merges the same minute from all station folders below root, then appends the following minutes
// by calling itself with a length of 1. The work happens in separate sets, and this one changes
// only when the first minute was found. root comes back with a closing slash.
int QZ_WaveDataWin::GetDataFilePath(std::string& root, const std::string& firstMinute,
                                    int minutes) {
  int yy = 0, mo = 0, d = 0, h = 0, mi = 0;
  if (ShiftMinute(firstMinute, 0).empty() ||
      platform::ScanC(firstMinute.c_str(), "%2d%2d%2d%2d%2d", &yy, &mo, &d, &h, &mi) != 5) {
    Log(LogLevel::Error, "\"%s\" is not a minute written YYMMDDhhmm", firstMinute.c_str());
    return 0;
  }
  if (!root.empty() && root.back() != '/' && root.back() != '\\') root += '/';
  minutes = std::max(1, minutes);
  const std::string rel = MinuteRelativePath(yy, mo, d, h, mi);
  // Station folders in name order; hidden ones left out.
  std::vector<std::string> folders;
  std::error_code ec;
  // With the error code an unreadable root ends the loop without an exception, and the set is then
  // reported as not found.
  for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec) && it->path().filename().string()[0] != '.')
      folders.push_back(it->path().filename().string());
  // Directory order is not defined. Sorting gives each minute the same sequence of stations, which
  // appending trace by trace relies on.
  std::sort(folders.begin(), folders.end());
  // Each folder read with its own channel table into a set aside: a minute
  // no folder holds leaves this set as it was.
  QZ_WaveDataWin merged;
  int read = 0;
  for (const std::string& f : folders) {
    const std::string path = root + f + "/" + rel;
    if (!platform::FileExists(path)) continue;
    QZ_WaveDataWin one;
    if (!one.ReadWinFile(path, 1, {})) continue;
    if (read == 0) {
      // The first folder read supplies the header, channels and rate of the merged set; later
      // folders add only their stations and traces.
      merged.TakeOver(one);
    } else {
      for (auto& st : one.stations) merged.stations.push_back(std::move(st));
      for (auto& t : one.traces) merged.AddTrace(std::move(t));
      one.traces.clear();
      one.stations.clear();
    }
    ++read;
  }
  if (read == 0) {
    Log(LogLevel::Warning, "No station folder of %s holds the minute %s (%s)", root.c_str(),
        firstMinute.c_str(), rel.c_str());
    return 0;
  }
  // Each folder numbered its traces from 0, so the merged set is numbered again.
  for (int i = 0; i < merged.GetTraceCount(); ++i) merged.GetTrace(i)->SetTraceNumber((int16_t)i);
  // The following minutes, appended trace by trace.
  std::string minute = firstMinute;
  for (int k = 1; k < minutes; ++k) {
    minute = ShiftMinute(minute, 1);
    QZ_WaveDataWin next;
    std::string r = root;
    if (!next.GetDataFilePath(r, minute, 1) || !merged.Append(&next)) {
      Log(LogLevel::Warning, "%s: minute %s cannot be appended; the set holds %d minutes",
          root.c_str(), minute.c_str(), k);
      // k minutes are already in the set at this point. If the third of three fails, k is 2 and
      // the name below ends in "_2", so the path tells what is really held.
      minutes = k;
      break;
    }
  }
  TakeOver(merged);
  char tail[32];
  platform::SPrintC(tail, sizeof tail, "_%d", minutes);
  filePath = root + "..." + firstMinute + tail;
  return 1;
}

// Appends one minute, either to a merged set or to a single file of the recorder layout, and moves
// filePath on so that a repeated call takes the minute after it.
int QZ_WaveDataWin::LoadNextFile() {
  std::string root, first;
  int k = 0;
  if (SplitMergedPath(root, first, k)) {
    QZ_WaveDataWin next;
    std::string r = root;
    // The next minute lies k minutes after the first: a set from 13:00 with 5 minutes goes on at
    // 13:05.
    if (!next.GetDataFilePath(r, ShiftMinute(first, k), 1) || !Append(&next)) {
      Log(LogLevel::Warning, "The minute after the %d of %s cannot be appended", k,
          filePath.c_str());
      return 0;
    }
    char tail[32];
    platform::SPrintC(tail, sizeof tail, "_%d", k + 1);
    filePath = root + "..." + first + tail;
    return 1;
  }
  if (filePath.size() < 38) return 0;
  // The last 11 characters are the file name, as in "24050113.07", and hold the whole time.
  std::string tailText = filePath.substr(filePath.size() - 11);
  int yy = 0, mo = 0, d = 0, h = 0, mi = 0;
  if (platform::ScanC(tailText.c_str(), "%2d%2d%2d%2d.%2d", &yy, &mo, &d, &h, &mi) != 5) return 0;
  char ten[16];
  platform::SPrintC(ten, sizeof ten, "%02d%02d%02d%02d%02d", yy, mo, d, h, mi);
  std::string m = ShiftMinute(ten, 1);
  if (m.empty()) return 0;
  platform::ScanC(m.c_str(), "%2d%2d%2d%2d%2d", &yy, &mo, &d, &h, &mi);
  const std::string path =
      filePath.substr(0, filePath.size() - 38) + MinuteRelativePath(yy, mo, d, h, mi);
  QZ_WaveDataWin next;
  // With the channels and the rate handed over, ReadWinFile neither searches for a table nor
  // measures, and the new minute gets the same layout as the set it is joined to.
  next.channels = channels;
  next.samplingRate = samplingRate;
  next.secondsPerFile = secondsPerFile;
  if (!platform::FileExists(path) || !next.ReadWinFile(path, 1, {}) || !Append(&next)) {
    Log(LogLevel::Warning, "%s cannot be appended", path.c_str());
    return 0;
  }
  // The path names the last minute appended, so that the next call goes on.
  filePath = path;
  return 1;
}

// Replaces the set by another one step away. A step is one minute for a single file, but the full
// length of a merged set: with 5 minutes, -1 starts 5 minutes earlier. Failure gives -1 here, not
// 0.
int QZ_WaveDataWin::LoadEvent(int step, int) {
  std::string mroot, mfirst;
  int k = 0;
  if (SplitMergedPath(mroot, mfirst, k)) {
    std::string m = ShiftMinute(mfirst, step * k);
    if (m.empty() || !GetDataFilePath(mroot, m, k)) return -1;
    return 1;
  }
  // Single files of the recorder layout: .../YYMMDDhh/YYMMDDhh.mm
  const std::string& path = filePath;
  // The root is the folder that holds DATA/SHORT/...: the path without its
  // 38-character relative part.
  if (path.size() < 38) return -1;
  std::string root = path.substr(0, path.size() - 38);
  std::string tail = path.substr(path.size() - 11);
  int yy = 0, mo = 0, d = 0, h = 0, mi = 0;
  if (platform::ScanC(tail.c_str(), "%2d%2d%2d%2d.%2d", &yy, &mo, &d, &h, &mi) != 5) return -1;
  int year = yy < 70 ? 2000 + yy : 1900 + yy;
  double jd = JulianDayOfDate(year, mo, d, h, mi, 0.0f, 0.0f) + step / 1440.0 + 1.0 / 86400.0;
  float s;
  JulianDayToDate(jd, year, mo, d, h, mi, s, 0.0f);
  yy = year % 100;
  char rel[64];
  platform::SPrintC(rel, sizeof rel,
                    "DATA/SHORT/%02d%02d%02d/%02d%02d%02d%02d/%02d%02d%02d%02d.%02d", yy, mo, d, yy,
                    mo, d, h, yy, mo, d, h, mi);
  std::string next = root + rel;
  // Testing for the file first leaves the set on its present minute when the neighbour does not
  // exist.
  if (!platform::FileExists(next)) {
    Log(LogLevel::Warning, "No file %s", next.c_str());
    return -1;
  }
  return ReadWinFile(next, 1, {}) ? 1 : -1;
}

// ---------------------------------------------------------------------------
// WIN32.

int QZ_WaveDataW32::ReadFile(const std::string& path, int clear, int64_t, int64_t) {
  return ReadW32File(path, clear, {});
}

// The table must have the name of the data file with the extension "ch", or else the user is
// asked. A table that exists but has no rows is an error and does not lead to the question.
int QZ_WaveDataW32::PrepareChannels(const std::string& path) {
  std::string table = ReplaceExtension(path, "ch");
  if (!platform::FileExists(table)) {
    // None beside the data: the user names the table.
    table = platform::FileDialog::AskOpen("Specify the associated file of channel table",
                                          "Channel table file(*.ch;*.chtbl)|*.ch;*.chtbl|",
                                          platform::FolderOf(path));
    if (table.empty()) {
      Log(LogLevel::Error, "No channel table found or chosen for %s", path.c_str());
      return 0;
    }
  }
  if (!LoadChannelTable(table)) {
    Log(LogLevel::Error, "The channel table %s for %s gives no channel", table.c_str(),
        path.c_str());
    return 0;
  }
  return 1;
}

// Works like ReadWinFile with other headers, but seconds may differ in rate and are brought to a
// common one. A set without channels is fresh: it loads the table and measures the first second,
// and a failure empties the channels again so that the next call starts over. Otherwise channels,
// rate and length come from the caller.
int QZ_WaveDataW32::ReadW32File(const std::string& path, int clear,
                                const std::vector<int>& selection) {
  const char* nm = path.c_str();
  const bool fresh = channels.empty();
  if (fresh && !PrepareChannels(path)) return 0;
  std::vector<uint8_t> b;
  if (!ReadWhole(path, b)) {
    Log(LogLevel::Error, "Cannot open %s", nm);
    if (fresh) channels.clear();
    return 0;
  }
  // Seconds of the file, checked once: time 8, frame length 4, data length 4.
  std::vector<std::pair<size_t, size_t>> secs;  // data offset, data length
  // The first second starts after 4 bytes at the head of the file.
  size_t pos = 4;
  while (pos + 16 <= b.size()) {
    uint32_t len = WinU32(&b[pos + 12]);
    // The 64-bit sum keeps a huge length from wrapping around and passing the test.
    if (pos + 16 + (uint64_t)len > b.size()) {
      Log(LogLevel::Warning,
          "%s: the second at byte %zu announces %u bytes, more than the file "
          "holds; reading stops there",
          nm, pos, len);
      break;
    }
    secs.push_back({pos, len});
    pos += 16 + len;
  }
  if (secs.empty()) {
    Log(LogLevel::Error, "%s holds no WIN32 second", nm);
    if (fresh) channels.clear();
    return 0;
  }
  auto walk = [&](size_t k, auto fn) {
    size_t p = secs[k].first + 16, end = p + secs[k].second;
    while (p + 10 <= end) {
      int ch = WinU16(&b[p + 2]);
      uint16_t w = WinU16(&b[p + 4]);
      int code = w >> 12, r = w & 0xfff;
      int64_t size = 10 + DiffBytes(code, r);
      if (code > 4 || r == 0 || p + size > end) {
        Log(LogLevel::Warning, "%s: channel %04X in second %zu does not fit its second", nm, ch, k);
        return;
      }
      // The channel number comes 2 bytes into this header. Passing that position gives fn the same
      // offsets as for WIN: first sample at 4, differences at 8.
      fn(ch, code, r, p + 2);
      p += (size_t)size;
    }
  };
  if (fresh) {
    samplingRate = 0;
    walk(0, [&](int ch, int, int r, size_t) {
      samplingRate = std::max(samplingRate, r);
      for (auto& c : channels)
        if (c.number == ch) c.present = 1;
    });
    secondsPerFile = (int)secs.size();
  }
  // The most samples a second may take: the highest rate of any second.
  int top = samplingRate;
  // A later second may be faster than the first. Sizing by the fastest leaves room for all: 60
  // seconds with 100 and once 200 samples get 12000 places per trace.
  for (size_t s = 0; s < secs.size(); ++s)
    walk(s, [&](int, int, int r, size_t) { top = std::max(top, r); });
  int64_t n = (int64_t)top * secondsPerFile;
  int64_t wanted = 0;
  for (auto& c : channels) wanted += c.present > 0 ? n : 0;
  if (samplingRate <= 0 || n > INT32_MAX / 2 || wanted > SampleBudget(b.size())) {
    Log(LogLevel::Error, "%s: no channel in its first second, or more samples than it can hold",
        nm);
    if (fresh) channels.clear();
    return 0;
  }
  if (clear > 0) Clear(false);
  std::strcpy(setHeader.traceSort, "ASCHNNO");
  std::strcpy(setHeader.timeUnits, "time(sec)");
  std::strcpy(setHeader.waveUnits, "?/s");
  setHeader.note[0] = 0;
  platform::SPrintC(setHeader.comments, sizeof setHeader.comments, "W32(%s)->SEG2: by Quorin",
                    platform::FileNameOf(path).c_str());
  std::vector<QZ_WaveTrace*> made = MakeTraces(selection, (int)n, true);
  // Samples each trace received in the current second, 0 for none; it tells afterwards which
  // traces must be brought to the second's rate.
  std::vector<int> filledRate(made.size(), 0);
  std::vector<int32_t> diff(4096);
  // N is the index where the current second starts, R its highest rate, and D the highest rate
  // decoded in the first second, to which all traces are brought at the end.
  int64_t N = 0;
  int R = 0, D = 0;
  double start = 0;
  for (size_t s = 0; s < secs.size() && (int)s < secondsPerFile; ++s) {
    const uint8_t* t = &b[secs[s].first];
    if (s == 0) {
      // The year has its century in a byte of its own and the seconds have hundredths: 20 24 (hex)
      // is 2024, and 30 50 is 30.50 s.
      int year = Bcd(t[0]) * 100 + Bcd(t[1]);
      int month = Bcd(t[2]), day = Bcd(t[3]), hour = Bcd(t[4]), minute = Bcd(t[5]);
      double sec = (Bcd(t[6]) * 100 + Bcd(t[7])) * 0.01;
      char text[64];
      platform::SPrintC(text, sizeof text, "%04d/%02d/%02d", year, month, day);
      WinCopyText(setHeader.acqDate, sizeof setHeader.acqDate, text);
      platform::SPrintC(text, sizeof text, "%02d:%02d:%05.2f", hour, minute, sec);
      WinCopyText(setHeader.acqTime, sizeof setHeader.acqTime, text);
      start = JulianDayOfDate(year, month, day, hour, minute, (float)sec, 0.0f);
    }
    // N moves on by the rate of the second before, so R must be added before it is worked out
    // anew.
    N += R;
    R = 0;
    walk(s, [&](int, int, int r, size_t) { R = std::max(R, r); });
    if (N + R > n) break;
    std::fill(filledRate.begin(), filledRate.end(), 0);
    walk(s, [&](int ch, int code, int r, size_t p) {
      size_t idx = 0;
      for (; idx < made.size(); ++idx)
        if (made[idx]->hdr.winChannel == (int16_t)ch) break;
      if (idx == made.size()) return;
      QZ_WaveTrace* tr = made[idx];
      int32_t v = (int32_t)WinU32(&b[p + 4]);
      size_t end = secs[s].first + 16 + secs[s].second;
      // On failure filledRate stays 0, so this second of the trace is not resampled either.
      if (DecodeWinDifferences(&b[p + 8], end - p - 8, diff.data(), r - 1, code) < 0) return;
      // The samples go in at their own count r, which is at most R, so the trace's part of this
      // second is large enough before and after resampling.
      float* x = tr->samples.data() + N;
      for (int k = 0; k < r; ++k) {
        if (k > 0) v = (int32_t)((uint32_t)v + (uint32_t)diff[(size_t)k - 1]);
        x[k] = (float)v;
      }
      if (s == 0) {
        tr->hdr.delta = 1.0 / r;
        tr->hdr.startTime = 0;
        tr->hdr.stackCount = 1;
        tr->hdr.beginJulian = start;
        D = std::max(D, r);
      }
      filledRate[idx] = r;
    });
    for (size_t i = 0; i < made.size(); ++i)
      if (filledRate[i] > 0 && filledRate[i] != R) {
        made[i]->hdr.delta = 1.0 / R;
        // A slower channel is stretched within its second, for example from 100 to 200 samples, so
        // that the next second starts at the same index N in all traces.
        QZ_Math::ResampleInPlace(made[i]->samples.data() + N, filledRate[i], R);
      }
  }
  // Every trace holds what the seconds gave.
  for (QZ_WaveTrace* t : made) {
    // N still lacks the last second, so R is added: two seconds of 100 end with N = 100 and R =
    // 100, which gives 200 samples.
    t->hdr.sampleCount = (int)std::min<int64_t>(N + R, t->GetSampleCount());
    if (t->hdr.beginJulian == 0) t->hdr.beginJulian = start;
  }
  FinishEvent(path);
  if (D > 0)
    for (int i = 0; i < GetTraceCount(); ++i) {
      QZ_WaveTrace* t = GetTrace(i);
      if (t->GetSamplingRate() != D) t->Resample(1.0f / D);
      // Repeated after FinishEvent because resampling changes the samples the first statistics
      // came from.
      t->UpdateStatistics(false);
    }
  filePath = path;
  return 1;
}

// The name must begin with twelve digits of time; the rest of it is kept: "202412312359.cnt" with
// 1 gives "202501010000.cnt". Other names give an empty string, which the callers treat as no
// file.
std::string QZ_WaveDataW32::ShiftedName(const std::string& path, int minutes) {
  std::string folder = GetFolderPart(path), name = path.substr(folder.size());
  int y, mo, d, h, mi;
  if (name.size() < 12 ||
      platform::ScanC(name.c_str(), "%4d%2d%2d%2d%2d", &y, &mo, &d, &h, &mi) != 5)
    return {};
  double jd = JulianDayOfDate(y, mo, d, h, mi, 0.0f, 0.0f) + minutes / 1440.0 + 1.0 / 86400.0;
  float s;
  JulianDayToDate(jd, y, mo, d, h, mi, s, 0.0f);
  char head[32];
  platform::SPrintC(head, sizeof head, "%04d%02d%02d%02d%02d", y, mo, d, h, mi);
  return folder + head + name.substr(12);
}

// Replaces the set by the file the given number of minutes away and gives 0 on failure, leaving
// the set as it was. Only ".cnt" files are stepped through.
int QZ_WaveDataW32::LoadEvent(int step, int) {
  if (!EndsWithNoCase(filePath, "cnt")) return 0;
  std::string next = ShiftedName(filePath, step);
  if (next.empty() || !platform::FileExists(next)) {
    Log(LogLevel::Warning, "No file %s", next.c_str());
    return 0;
  }
  // Read aside first: a failed read leaves the set as it was.
  QZ_WaveDataW32 other;
  // Passing on the channels with their present marks, the rate and the length makes the read not
  // fresh, so the user is not asked for a table at each step.
  other.channels = channels;
  other.samplingRate = samplingRate;
  other.secondsPerFile = secondsPerFile;
  if (!other.ReadW32File(next, 1, {})) return 0;
  Clear(false);
  traces = std::move(other.traces);
  stations = std::move(other.stations);
  setHeader = other.setHeader;
  if (other.event) event = std::move(other.event);
  filePath = next;
  return 1;
}

int QZ_WaveDataW32::LoadNextFile() {
  if (!EndsWithNoCase(filePath, "cnt")) return 0;
  std::string next = ShiftedName(filePath, 1);
  if (next.empty() || !platform::FileExists(next)) {
    Log(LogLevel::Warning, "No file %s", next.c_str());
    return 0;
  }
  QZ_WaveDataW32 other;
  // The new file starts without channels and so finds its own table and rate. Its trace count must
  // match before it is appended, since a different count would mean other channels.
  if (!other.ReadW32File(next, 1, {}) || other.GetTraceCount() != GetTraceCount()) {
    Log(LogLevel::Warning, "%s cannot be appended", next.c_str());
    return 0;
  }
  Append(&other);
  // The path now names the file just appended, so the next call continues with the minute after
  // it.
  filePath = next;
  return 1;
}
