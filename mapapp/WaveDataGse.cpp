/*
 * Reads GSE2 text into stations and traces. A WID2 line describes the trace to come, STA2 places
 * the current station, and DAT2 uses up the pending WID2 and decodes the block that follows, as
 * CM6 or as plain integers, checking it against its CHK2 line. Traces of one station gather in a
 * group, which is aligned and moved to the set when the station changes, the group is full or the
 * text ends. A last pass brings the traces to a common rate and refreshes their SAC headers, so it
 * has to run after all blocks are read.
 */
#include "mapapp/WaveDataGse.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "platform/Log.h"
#include "platform/CLocale.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "waveform/Gse2.h"
#include "waveform/SacHeader.h"

using platform::Log;
using platform::LogLevel;

namespace {

// The highest sampling rate a WID2 line may give (Hz).
constexpr double kWaveDataGseMaxRate = 1e7;
// No CHK2 line was found for a block.
constexpr long long kWaveDataGseNoChk2 = -(1LL << 62);

// Columns first..last (1-based, inclusive) of a line, shorter at its end.
std::string_view WaveDataGseColumns(std::string_view line, std::size_t first, std::size_t last) {
  // A field that starts past the line's end is empty, which lets the number readers use their
  // defaults on short lines. Callers pass first no greater than last. Columns 6 to 9 become
  // substr(5, 4).
  if (first < 1 || first > line.size()) return {};
  return line.substr(first - 1, std::min(last, line.size()) - (first - 1));
}

// The result is a view into the caller's text, so it lives no longer than that text.
std::string_view WaveDataGseTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The number at the start of a field (blanks skipped); the default when the
// field reads no number.
double WaveDataGseNumber(std::string_view field, double fallback) {
  field = WaveDataGseTrim(field);
  // std::from_chars accepts no leading plus sign. It also ignores the locale, so the decimal point
  // is a dot on every system.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
  // Text after the number is ignored, so "12.5x" reads as 12.5; "inf" and "nan" do parse and are
  // turned into the default here.
  if (r.ec != std::errc() || !std::isfinite(v)) return fallback;
  return v;
}

int WaveDataGseInt(std::string_view field, int fallback) {
  const double v = WaveDataGseNumber(field, fallback);
  // The range is tested before the cast because converting a double that does not fit an int is
  // undefined. Fractions are cut off: 40.9 gives 40.
  return v >= -2147483648.0 && v <= 2147483647.0 ? int(v) : fallback;
}

// The next line of text from at (line end cut off); at moves past it.
bool WaveDataGseNextLine(std::string_view text, std::size_t& at, std::string_view& line) {
  // A blank line returns true with an empty view; false means only that the text is used up. A
  // last line without a line end is still delivered.
  if (at >= text.size()) return false;
  const std::size_t nl = text.find('\n', at);
  const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
  line = text.substr(at, end - at);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  at = nl == std::string_view::npos ? text.size() : nl + 1;
  return true;
}

bool WaveDataGseStarts(std::string_view line, const char* key) {
  return line.size() >= 4 && line.compare(0, 4, key) == 0;
}

char WaveDataGseUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The values of one INT data line into the samples from *filled on.
void WaveDataGseIntLine(std::string_view line, float* samples, int count, int* filled) {
  // One separator serves the whole line: a comma if there is one, else a semicolon, else a tab,
  // else a blank. In "1, 2, 3" the comma wins and the blanks are trimmed off the tokens.
  char sep = ' ';
  if (line.find(',') != std::string_view::npos)
    sep = ',';
  else if (line.find(';') != std::string_view::npos)
    sep = ';';
  else if (line.find('\t') != std::string_view::npos)
    sep = '\t';
  std::size_t at = 0;
  while (at < line.size() && line[at] == ' ') ++at;
  while (at < line.size() && *filled < count) {
    std::size_t end = line.find(sep, at);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view token = WaveDataGseTrim(line.substr(at, end - at));
    // A token that is no number is stored as 0 and still takes a place, so the samples after it
    // keep their positions. Values beyond count are dropped.
    if (!token.empty()) samples[(*filled)++] = float(WaveDataGseNumber(token, 0.0));
    at = end;
    while (at < line.size() && line[at] == sep) ++at;
  }
}

// NaN becomes 0. The last float below 2^31 is 2147483520, so values from there on saturate instead
// of overflowing the cast.
int32_t WaveDataGseToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return int32_t(v);
}

// The checksum line of a data block: "CHK2", blanks and a whole number,
// nothing else. A CM6 data line may begin with the same four letters (they
// are CM6 characters), but it holds no blank.
bool WaveDataGseIsChk2Line(std::string_view line, long long* value) {
  // Six characters are the least: the key, one blank and one digit.
  if (!WaveDataGseStarts(line, "CHK2") || line.size() < 6) return false;
  std::size_t k = 4;
  if (line[k] != ' ' && line[k] != '\t') return false;
  while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
  const std::size_t first = k;
  if (k < line.size() && (line[k] == '-' || line[k] == '+')) ++k;
  const std::size_t digits = k;
  long long v = 0;
  while (k < line.size() && line[k] >= '0' && line[k] <= '9') {
    // Further digits are dropped once the value reaches 10^12, which prevents overflow. Such a
    // number is far outside 32 bits, so it still cannot match a checksum or equal the "no CHK2"
    // mark.
    if (v < 1000000000000LL) v = v * 10 + (line[k] - '0');
    ++k;
  }
  if (k == digits) return false;
  for (std::size_t j = k; j < line.size(); ++j)
    if (line[j] != ' ' && line[j] != '\t' && line[j] != '\r' && line[j] != '\n') return false;
  *value = line[first] == '-' ? -v : v;
  return true;
}

// Reads the CM6 lines of one DAT2 block up to its CHK2 line into the
// samples; the CHK2 value (-1 when none) and the values decoded.
int WaveDataGseCm6Block(std::string_view text, std::size_t& at, float* samples, int count,
                        long long* chk2, std::vector<int32_t>& ints) {
  std::string cm6;
  std::string_view line;
  *chk2 = kWaveDataGseNoChk2;
  // A CHK2 line or the end of the text ends the block, and the CHK2 line is consumed with it.
  // Without one, *chk2 keeps kWaveDataGseNoChk2.
  while (WaveDataGseNextLine(text, at, line)) {
    if (WaveDataGseIsChk2Line(line, chk2)) break;
    const std::size_t blank = line.find(' ');
    if (blank != std::string_view::npos) line = line.substr(0, blank);
    // The lines are joined before decoding because the characters of one value may run over a line
    // break.
    cm6.append(line.data(), line.size());
  }
  ints.clear();
  // No maximum is given, so everything in the block is decoded; the count from WID2 is applied
  // afterwards.
  if (!unpackcm6(cm6, ints, 0, 2)) {
    Log(LogLevel::Warning, "Error unpacking CM6 compressed data");
    return 0;
  }
  const int n = int(std::min<std::size_t>(ints.size(), std::size_t(count)));
  for (int i = 0; i < n; ++i) samples[i] = float(ints[std::size_t(i)]);
  // A jump of more than 100000 into the last sample is flattened to the sample before it. Only the
  // float samples change; ints keeps the decoded value, and the checksum is taken from ints.
  if (count >= 2 && std::fabs(double(samples[count - 1]) - samples[count - 2]) > 100000)
    samples[count - 1] = samples[count - 2];
  return n;
}

}  // namespace

// Each character stands for six bits: 32 says that another character follows, and in the first one
// 16 is the sign and the low four bits begin the value. Later characters add five bits each. "H"
// has code 19, so it gives -3; "UF" has codes 32 and 17, so it gives 0 * 32 + 17 = 17.
bool unpackcm6(std::string_view text, std::vector<int32_t>& out, int maxCount, int levels) {
  // Built once, on the first call. Characters outside the alphabet get code 0, the same as '+'.
  static const auto table = [] {
    std::array<uint8_t, 256> t{};
    const char* alphabet = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < 64; ++i) t[(unsigned char)alphabet[i]] = uint8_t(i);
    return t;
  }();
  out.clear();
  // One value takes at least one character: the values fit in as many
  // places as the text has characters.
  const std::size_t room =
      maxCount > 0 ? std::min<std::size_t>(std::size_t(maxCount), text.size()) : text.size();
  try {
    out.resize(room);
  } catch (const std::bad_alloc&) {
    out.clear();
    out.shrink_to_fit();
    return false;
  }
  const unsigned char* chars = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  int32_t* o = out.data();
  std::size_t n = 0, k = 0;
  while (k < size && n < room) {
    int c = table[chars[k++]];
    uint32_t value = uint32_t(c & 15);
    const bool negative = (c & 16) != 0;
    while (c & 32) {
      // Unsigned arithmetic makes an overlong value wrap around, where a signed one would be
      // undefined.
      value *= 32u;
      if (k >= size) {
        Log(LogLevel::Warning, "unpackcm6: truncated data");
        // Leaves the inner loop only: the value built so far is still stored as the last one.
        break;
      }
      c = table[chars[k++]];
      value += uint32_t(c & 31);
    }
    o[n++] = int32_t(negative ? 0u - value : value);
  }
  out.resize(n);
  if (maxCount > 0 && int(out.size()) != maxCount)
    Log(LogLevel::Warning, "unpackcm6: %d of %d samples unpacked", int(out.size()), maxCount);
  // The text holds differences, and each pass undoes one level of them. The CM6 block reader asks
  // for two.
  for (int p = 0; p < levels; ++p) IntegrateInPlace(out.data(), int(out.size()));
  return true;
}

// Any setting other than kRefuseBadChecksum counts as kMarkBadChecksum. It is read once here, so a
// later change of the profile does not reach this object.
QZ_WaveDataGSE::QZ_WaveDataGSE()
    : checksumPolicy(platform::Profile::GetInt("Settings", "GseChecksum", kMarkBadChecksum) ==
                             kRefuseBadChecksum
                         ? kRefuseBadChecksum
                         : kMarkBadChecksum) {}

QZ_WaveDataGSE::~QZ_WaveDataGSE() = default;

// Returns 0 when the file cannot be opened, otherwise the result of ReadGseText. The whole file is
// gathered first, since a block read may end in the middle of a line. The two unnamed arguments
// have no effect.
int QZ_WaveDataGSE::ReadFile(const std::string& path, int clear, int64_t, int64_t) {
  QZ_TextReader reader;
  if (!reader.Open(path)) return 0;
  std::string text;
  char buffer[65536];
  for (std::size_t got; (got = reader.ReadBlock(buffer, sizeof buffer)) > 0;)
    text.append(buffer, got);
  const std::size_t slash = path.find_last_of("/\\");
  const int r =
      ReadGseText(text, slash == std::string::npos ? path : path.substr(slash + 1), clear);
  filePath = path;
  return r;
}

int QZ_WaveDataGSE::ReadGseText(std::string_view text, const std::string& name, int clear) {
  // Without clear the new traces join those already in the set, and the last pass below goes over
  // the old ones as well.
  if (clear > 0) Clear(false);
  badChecksums.clear();
  // Both angles stay in force until a new value is read; a WID2 line without them keeps the last
  // ones.
  float hang = 0, vang = 90;
  int setRate = 0;
  // Four letters can never equal a station field, which is padded to five, so the first WID2
  // always makes a station.
  std::string previous = "none";
  CStationObj* station = nullptr;
  int count = 0;
  std::string subFormat;
  bool haveWid2 = false;
  // The WID2 line of the trace to come.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0, rate = 0, calib = 0, calper = 1.0;
  std::string stationField, channelField;
  // Samples still to be placed: every declared sample needs a character of
  // its own in the file, so the declared counts together cannot exceed it.
  std::size_t budget = text.size();
  std::vector<std::unique_ptr<QZ_WaveTrace>> group;
  std::vector<int32_t> ints;
  // Three or more traces are ordered by the third letter of their channel before they are aligned,
  // so BHZ, BHE, BHN become BHE, BHN, BHZ. Smaller groups are moved to the set as they are.
  auto closeGroup = [&] {
    if (group.size() >= 3) {
      std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) {
        return a->hdr.channel[2] < b->hdr.channel[2];
      });
      std::vector<QZ_WaveTrace*> list;
      for (auto& t : group) list.push_back(t.get());
      AlignComponents(list.data(), int(list.size()));
    }
    for (auto& t : group) traces.push_back(std::move(t));
    group.clear();
  };

  std::size_t at = 0;
  std::string_view line;
  while (WaveDataGseNextLine(text, at, line)) {
    if (line.size() < 4) continue;
    const std::string head(line.substr(0, 4));
    if (head == "hang" || head == "HANG") {
      // The value starts at column 6. The std::min keeps substr from throwing when the line is
      // just the four-letter key.
      hang = float(WaveDataGseNumber(line.substr(std::min<std::size_t>(5, line.size())), hang));
      continue;
    }
    if (head == "vang" || head == "VANG") {
      vang = float(WaveDataGseNumber(line.substr(std::min<std::size_t>(5, line.size())), vang));
      continue;
    }
    if (head == "WID2") {
      year = WaveDataGseInt(WaveDataGseColumns(line, 6, 9), 0);
      month = WaveDataGseInt(WaveDataGseColumns(line, 11, 12), 0);
      day = WaveDataGseInt(WaveDataGseColumns(line, 14, 15), 0);
      hour = WaveDataGseInt(WaveDataGseColumns(line, 17, 18), 0);
      minute = WaveDataGseInt(WaveDataGseColumns(line, 20, 21), 0);
      second = WaveDataGseNumber(WaveDataGseColumns(line, 23, 28), 0);
      stationField = std::string(WaveDataGseColumns(line, 30, 34));
      // The fixed width makes the comparison with previous independent of where the line ends.
      stationField.resize(5, ' ');
      // The channel code of columns 36-38 without the blanks that pad it
      // ("  Z" and "Z  " are "Z").
      channelField = std::string(WaveDataGseTrim(WaveDataGseColumns(line, 36, 38)));
      subFormat = std::string(WaveDataGseColumns(line, 45, 47));
      count = WaveDataGseInt(WaveDataGseColumns(line, 49, 56), 0);
      rate = WaveDataGseNumber(WaveDataGseColumns(line, 58, 68), 0);
      calib = WaveDataGseNumber(WaveDataGseColumns(line, 70, 79), 0);
      calper = WaveDataGseNumber(WaveDataGseColumns(line, 81, 87), 1.0);
      hang = float(WaveDataGseNumber(WaveDataGseColumns(line, 96, 100), hang));
      vang = float(WaveDataGseNumber(WaveDataGseColumns(line, 102, 105), vang));
      haveWid2 = true;
      // Up to 60.99 is accepted, which leaves room for a leap second. For 12.25 the whole part is
      // 12 and the microseconds are 250000.
      const int whole = second >= 0 && second < 61 ? int(second) : 0;
      platform::SPrintC(setHeader.acqDate, sizeof setHeader.acqDate, "%04d/%02d/%02d", year, month,
                        day);
      platform::SPrintC(setHeader.acqTime, sizeof setHeader.acqTime, "%02d:%02d:%02d", hour, minute,
                        whole);
      setHeader.acqMicroseconds =
          second >= 0 && second < 61 ? int32_t(std::lround((second - whole) * 1e6)) : 0;
      // The highest rate of the WID2 lines, cut to whole Hz, becomes the common rate. A rate of
      // 0.5 counts as 0 and so does not raise it.
      if (rate > 0 && rate <= kWaveDataGseMaxRate) setRate = std::max(setRate, int(rate));
      if (stationField != previous) {
        // The open group is closed before the station changes, so that no group mixes two
        // stations.
        closeGroup();
        std::string code(WaveDataGseTrim(stationField));
        auto st = std::make_unique<CStationObj>("??", code);
        st->key = st->network + st->station;
        st->longitude = 0;
        st->latitude = 0;
        st->sensor = "unknown";
        st->instrument = "unknown";
        st->unitText = "mV?";
        st->description = "Extract from GSE file";
        st->value16[1] = 24;
        st->factor1 = 1.0f;
        st->factor2 = 0.0f;
        // Ownership passes to AddStation, so the pointer it returns is the one used from here on.
        station = AddStation(std::move(st));
        previous = stationField;
      }
      continue;
    }
    if (head == "STA2") {
      if (!station) continue;
      station->latitude = float(WaveDataGseNumber(WaveDataGseColumns(line, 16, 24), 0));
      station->longitude = float(WaveDataGseNumber(WaveDataGseColumns(line, 26, 35), 0));
      station->extra = std::string(WaveDataGseTrim(WaveDataGseColumns(line, 37, 48)));
      const double elevation = WaveDataGseNumber(WaveDataGseColumns(line, 50, 54), 0);
      const double depth = WaveDataGseNumber(WaveDataGseColumns(line, 56, 60), 0);
      // Elevation less sensor depth, times 1000: 0.5 and 0.01 give 490.
      station->elevation = float((elevation - depth) * 1000.0);
      continue;
    }
    // haveWid2 is cleared when a block is finished or refused, so one WID2 line serves one DAT2
    // block.
    if (head != "DAT2" || !haveWid2 || !station) continue;
    // The block's samples, once the WID2 line's count and rate are sound.
    const std::size_t left = text.size() - at;
    const char* refused = nullptr;
    // The negative test comes first, because a negative count cast to size_t would turn into a
    // huge number.
    if (count < 0 || count > WAVE_MAX_SAMPLES || std::size_t(count) > std::min(budget, left))
      refused = "declares more samples than the file holds";
    else if (!(rate > 0 && rate <= kWaveDataGseMaxRate))
      refused = "gives no usable sampling rate";
    else if (int(traces.size() + group.size()) >= WAVE_MAX_TRACES)
      refused = "is one trace too many";
    if (refused) {
      Log(LogLevel::Warning, "%s: the trace of WID2 %s %s %s; it is left out", name.c_str(),
          stationField.c_str(), channelField.c_str(), refused);
      haveWid2 = false;
      continue;
    }
    budget -= std::size_t(count);
    auto t = std::make_unique<QZ_WaveTrace>(count);
    // An empty sample buffer for a count above 0 means that the allocation failed; this trace is
    // dropped and reading goes on.
    if (count > 0 && t->samples.empty()) {
      Log(LogLevel::Error, "%s: no memory for %d samples", name.c_str(), count);
      haveWid2 = false;
      continue;
    }
    t->station = station;
    QZ_WaveTraceHeader& h = t->hdr;
    platform::SPrintC(h.lineId, sizeof h.lineId, "%s:%s", stationField.c_str(),
                      channelField.c_str());
    platform::SPrintC(h.note, sizeof h.note, "Angle(H:%4.0f, V:%3.0f)", double(hang), double(vang));
    h.rx = station->longitude;
    h.ry = station->latitude;
    h.rz = station->elevation;
    h.calib = calib;
    h.calper = calper;
    h.cmpaz = hang;
    h.cmpinc = vang;
    // Calibration is in nanometres at the period calper. The factor 1e-6 makes that millimetres
    // and 2 pi / calper turns displacement into velocity, hence mm/s. A period of 0 gives 0
    // instead of a division by zero.
    h.ampFactor = calper != 0 ? calib * 1e-6 * 2 * M_PI / calper : 0.0;
    h.delta = 1.0 / rate;
    h.stackCount = 1;
    h.dataFormat = 4;
    std::strcpy(h.unit, "mm/s");
    // The channel as the file gives it; "???" only for a blank field.
    platform::SPrintC(h.channel, sizeof h.channel, "%s",
                      channelField.empty() ? "???" : channelField.c_str());
    h.beginJulian = JulianDayOfDate(year, month, day, hour, minute, float(second), 0.0f);
    QZ_SacHeader sac;
    SacNewHeader(&sac, float(h.delta), count, 0.0f);
    sac.b = 0;
    sac.e = float(sac.b + count * h.delta);
    sac.evlo = sac.evla = sac.evel = 0;
    sac.idep = 6;
    t->SetSacHeader(sac);
    // The data of the block.
    long long chk2 = kWaveDataGseNoChk2;
    // Stays false for a sub-format that is neither CM6 nor INT: the trace is kept, and no checksum
    // is tested.
    bool decoded = false;
    if (subFormat.find("CM6") != std::string::npos) {
      WaveDataGseCm6Block(text, at, t->GetSamples(), count, &chk2, ints);
      decoded = true;
    } else if (subFormat.find("INT") != std::string::npos) {
      int filled = 0;
      while (WaveDataGseNextLine(text, at, line)) {
        if (WaveDataGseIsChk2Line(line, &chk2)) break;
        WaveDataGseIntLine(line, t->GetSamples(), count, &filled);
      }
      ints.resize(std::size_t(count));
      for (int i = 0; i < count; ++i) ints[std::size_t(i)] = WaveDataGseToInt(t->samples[i]);
      decoded = true;
    }
    // The checksum of the samples as read: a block that does not match is
    // refused or read marked, as the policy says.
    if (decoded && chk2 != kWaveDataGseNoChk2) {
      // A CM6 block may decode to more or fewer values than declared. Cutting or zero-filling ints
      // to count gives Gse2Checksum exactly the number it is told to read.
      ints.resize(std::size_t(count));
      const int32_t sum = Gse2Checksum(ints.data(), count);
      // The sum is widened for the comparison, so a CHK2 value outside 32 bits is a mismatch and
      // is not wrapped into range.
      if (sum != chk2) {
        Log(LogLevel::Warning, "%s: CHK2 of %s %s is %lld, its samples give %d", name.c_str(),
            stationField.c_str(), channelField.c_str(), chk2, int(sum));
        badChecksums.push_back(std::string(WaveDataGseTrim(stationField)) + ":" + channelField);
        if (checksumPolicy != kMarkBadChecksum) {
          haveWid2 = false;
          // The trace is freed with its unique_ptr here, before it could enter a group.
          continue;
        }
        platform::SPrintC(h.note, sizeof h.note, "Angle(H:%4.0f, V:%3.0f) CHK2 mismatch",
                          double(hang), double(vang));
      }
    }
    ++setHeader.traceCount;
    // A group holds six traces: a seventh of the same station starts a new one.
    if (group.size() >= 6) closeGroup();
    group.push_back(std::move(t));
    haveWid2 = false;
  }
  closeGroup();
  // One message names all the blocks concerned, instead of one box for each.
  if (!badChecksums.empty()) {
    std::string names;
    for (const std::string& b : badChecksums) names += (names.empty() ? "" : ", ") + b;
    platform::MessageBox::Format(
        platform::MB_OK | platform::MB_ICONWARNING,
        checksumPolicy == kMarkBadChecksum
            ? "%s: the CHK2 checksum of %s does not match the samples; read and marked "
              "\"CHK2 mismatch\"."
            : "%s: the CHK2 checksum of %s does not match the samples; left out.",
        name.c_str(), names.c_str());
  }
  platform::SPrintC(setHeader.traceSort, sizeof setHeader.traceSort, "ASCHNNO");
  platform::SPrintC(setHeader.timeUnits, sizeof setHeader.timeUnits, "time(sec)");
  platform::SPrintC(setHeader.waveUnits, sizeof setHeader.waveUnits, "mm/s");
  platform::SPrintC(setHeader.note, sizeof setHeader.note, "GSE File:%s", name.c_str());
  platform::SPrintC(setHeader.comments, sizeof setHeader.comments,
                    "GSE2->SEG2: by Vyr::Seismogram");
  // Replaces the running count with the real size of the set, including traces kept from before
  // this call.
  setHeader.traceCount = int(traces.size());
  // Every trace at the set's rate (a rate below 1 Hz gives none to go to);
  // the traces made longer together stay within a bound of the file's size
  // (a slow channel goes 256 times faster from the file's few characters).
  const int64_t growth = std::min<int64_t>(
      WAVE_MAX_SAMPLES, std::max<int64_t>(int64_t(1) << 20, int64_t(text.size()) * 256));
  // Shared by all traces. A resampled trace adds its whole new length, not just the increase.
  int64_t grown = 0;
  for (std::size_t i = 0; i < traces.size(); ++i) {
    QZ_WaveTrace& t = *traces[i];
    t.SetTraceNumber(int16_t(std::min<std::size_t>(i, 32767)));
    const bool timed = t.GetDelta() > 0 && t.GetDelta() < 1e9;
    const long own = timed ? std::lround(1.0 / t.GetDelta()) : 0;
    if (setRate > 0 && timed && own != setRate) {
      // The length after resampling: 1000 samples at 0.05 s brought to 100 Hz become 1000 * 5 =
      // 5000.
      const double longer = t.GetSampleCount() * (t.GetDelta() * setRate);
      if (longer >= 0 && longer <= double(growth - grown)) {
        grown += int64_t(longer);
        t.Resample(float(1.0 / setRate));
      } else {
        Log(LogLevel::Warning, "%s: trace %s is kept at its own rate (too long at %d Hz)",
            name.c_str(), t.hdr.lineId, setRate);
      }
    }
    // Comes after the resampling, so the statistics describe the final samples.
    t.UpdateStatistics(false);
    // The SAC header follows the cut and the rate, and names the trace.
    if (QZ_SacHeader* s = t.GetSacHeader()) {
      s->delta = float(t.GetDelta());
      s->npts = t.GetSampleCount();
      s->e = float(s->b + s->npts * t.GetDelta());
      if (t.station) {
        SacSetStationCodes(s, t.station->network, t.station->station);
        // Taken from the station again, so an STA2 line that came after the DAT2 block still
        // reaches the SAC header.
        s->stla = t.station->latitude;
        s->stlo = t.station->longitude;
        s->stel = t.station->elevation;
      }
      SacSetDefinedText(
          s->kcmpnm, 8,
          std::string(t.hdr.channel, strnlen(t.hdr.channel, sizeof t.hdr.channel)).c_str());
      s->cmpaz = float(t.hdr.cmpaz);
      s->cmpinc = float(t.hdr.cmpinc);
      // The SAC reference time is split from the trace's Julian begin time; SAC wants the day of
      // the year, not month and day.
      const QZ_SacTime r = SacTimeOfJulianDay(t.hdr.beginJulian, 0.0f);
      s->nzyear = r.year;
      s->nzjday = DayOfYear(r.year, r.month, r.day);
      s->nzhour = r.hour, s->nzmin = r.minute, s->nzsec = r.second, s->nzmsec = r.msec;
    }
  }
  // Also returned when no trace was found or all were left out, so the result says nothing about
  // the number of traces.
  return 1;
}
