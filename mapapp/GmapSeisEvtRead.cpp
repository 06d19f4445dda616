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
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"

namespace {

constexpr int kSeisReadLine = 256;  // lines are taken up to 255 characters

// The file's bytes, read once, served line by line.
struct SeisLineSource {
  std::string data;
  std::size_t pos = 0;
  void Load(QZ_TextReader& reader) {
    char block[1 << 16];
    std::size_t n;
    while ((n = reader.ReadBlock(block, sizeof block)) > 0) data.append(block, n);
  }
  // The next line, at most 255 characters (the rest of a longer line is
  // dropped); the line end is cut. False at the end.
  bool Next(char* buf) {
    if (pos >= data.size()) return false;
    const char* start = data.data() + pos;
    const void* nl = std::memchr(start, '\n', data.size() - pos);
    const std::size_t len =
        nl ? std::size_t(static_cast<const char*>(nl) - start) : data.size() - pos;
    pos += len + (nl ? 1 : 0);
    std::size_t keep = std::min<std::size_t>(len, kSeisReadLine - 1);
    std::memcpy(buf, start, keep);
    while (keep > 0 && buf[keep - 1] == '\r') --keep;
    buf[keep] = 0;
    // An embedded zero byte ends the line's text.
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

}  // namespace

float QZ_GmapSeisEvt::ZoneOfFileName(const std::string& name) {
  std::size_t at = name.find("imezone");
  if (at == std::string::npos || at == 0) at = name.find("me_zone");
  if (at == std::string::npos || at == 0) return 0;
  int v = 0;
  if (std::sscanf(name.c_str() + at + 7, "+%04d", &v) != 1) return 0;
  // hhmm: hours and minutes.
  return float(v / 100) + float(v % 100) / 60.0f;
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
  timeZone = ZoneOfFileName(name);
  err_ = name.find("ERR") != std::string::npos;
  netFilter_.clear();
  if (const std::size_t at = name.find("_["); at != std::string::npos)
    netFilter_ = name.substr(at + 2, 2);
  int layout = 8;
  if (file.find("CEDC_L_") != std::string::npos)
    layout = 1;
  else if (file.find("CEDC_S1_") != std::string::npos)
    layout = 2;
  else if (file.find("CEDC_S_") != std::string::npos)
    layout = 3;
  else if (file.find("CEDC") != std::string::npos)
    layout = 4;
  else if (file.find("_HB") != std::string::npos)
    layout = 5;
  else if (file.find("_BUL") != std::string::npos || file.find("_bul") != std::string::npos)
    layout = 6;
  else if (file.find("deck") != std::string::npos)
    layout = 7;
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

int QZ_GmapSeisEvt::ReadHypoDDPhases(QZ_TextReader& reader, const std::string& file,
                                     const float* box) {
  const std::string name = GetFileNamePart(file, false);
  const bool renumber = name.find("new") != std::string::npos;
  const bool sb = name.find("_SB") != std::string::npos;
  (void)renumber;
  SeisLineSource f;
  f.Load(reader);
  char raw[kSeisReadLine];
  SeisEvtReading r;
  int badEvents = 0;
  auto flush = [&] {
    if (r.active) InsertEventByTime(r.e, std::move(r.d));
    r = SeisEvtReading{QZ_EqEvent(), QZ_SeisEvtData(), 0, false, {}, {}, {}, r.droppedNames};
  };
  while (SeisReadRawLine(f, raw)) {
    const unsigned char first = static_cast<unsigned char>(raw[0]);
    if ((first < 20 && first != '\t') || first >= 128) {
      // Ends the pick block of the event.
      flush();
      continue;
    }
    const char* line = raw;
    for (int k = 0; k < 8 && *line && static_cast<unsigned char>(*line) < '!'; ++k) ++line;
    if (*line == '#') {
      flush();
      double v[15];
      int n = 0;
      const char* p = line + 1;
      const char* stop = p + std::strlen(p);
      while (n < 15) {
        while (p < stop && (*p == ' ' || *p == '\t')) ++p;
        if (p < stop && *p == '+') ++p;
        const std::from_chars_result got = std::from_chars(p, stop, v[n]);
        if (got.ec != std::errc() || (got.ptr < stop && *got.ptr != ' ' && *got.ptr != '\t')) break;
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
    // Fields by the line's separator (a tab when it holds one); a line of
    // three fields repeats the previous pick's station.
    const char sep = std::strchr(line, '\t') ? '\t' : ' ';
    std::string_view fields[5];
    int nf = 0;
    for (const char* p = line; *p && nf < 5;) {
      while (*p == sep || *p == ' ' || *p == '\t') ++p;
      const char* s = p;
      while (*p && *p != sep) ++p;
      const char* e = p;
      while (e > s && (e[-1] == ' ' || e[-1] == '\t')) --e;
      if (e > s) fields[nf++] = std::string_view(s, std::size_t(e - s));
    }
    if (nf < 3) continue;
    const bool repeat = nf == 3;
    std::string station = repeat ? r.lastStation : std::string(fields[0]);
    const int at = repeat ? 0 : 1;
    auto number = [](std::string_view v, float& out) {
      const char* b = v.data();
      if (!v.empty() && *b == '+') ++b;
      return std::from_chars(b, v.data() + v.size(), out).ec == std::errc();
    };
    float t = 0, w = 0;
    if (!number(fields[at], t) || !number(fields[at + 1], w)) continue;
    std::string phase(fields[at + 2].substr(0, fields[at + 2].find(' ')));
    if (station.empty() || phase.empty() || !std::isfinite(t) || !std::isfinite(w)) continue;
    r.lastStation = station;
    if (sb) station = SeisCols(raw, 45, 46) + station;
    for (char& c : station) c = char(std::toupper(static_cast<unsigned char>(c)));
    SeisAddPick(r, station, phase, t, w, 0, false);
  }
  flush();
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

int QZ_GmapSeisEvt::ReadBulletin(QZ_TextReader& reader, const std::string& file, const float* box,
                                 int layout) {
  SeisLineSource f;
  f.Load(reader);
  const bool raw = layout == 5 || layout == 6;
  char line[kSeisReadLine];
  SeisEvtReading r;
  auto flush = [&] {
    if (r.active) InsertEventByTime(r.e, std::move(r.d));
    const int dropped = r.droppedNames;
    r = SeisEvtReading();
    r.droppedNames = dropped;
  };
  auto next = [&]() { return raw ? SeisReadRawLine(f, line) : SeisReadDataLine(f, line); };
  std::string cedcNet;
  if (layout == 1) {
    const std::size_t at = file.find("CEDC_L_");
    cedcNet = file.substr(at + 7, 2);
  }
  const bool shifted = file.find("CEDC1_") != std::string::npos;
  bool skipRecord = false;
  bool inHbBlock = false, inBulBlock = false;
  bool pending = false;  // the BUL reader holds an event header line
  while (pending || next()) {
    pending = false;
    switch (layout) {
      case 1: {  // CEDC_L_ report
        if (SeisCol(line, 5) == '/' && SeisCol(line, 8) == '/' && SeisCol(line, 16) == ':' &&
            SeisCol(line, 19) == ':') {
          flush();
          const double lat = SeisFloatCols(line, 27, 33, -500);
          const double lon = SeisFloatCols(line, 36, 43, -500);
          int y, mo, d, h, mi;
          float s;
          if (std::sscanf(SeisFrom(line, 1), "%d/%d/%d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6 ||
              !SeisSetOrigin(r, y, mo, d, h, mi, s))
            break;
          r.e.latitude = lat, r.e.longitude = lon;
          r.e.magnitude = SeisFloatCols(line, 59, 62);
          r.e.depth = SeisFloatCols(line, 64, 68);
          r.active = SeisInBox(box, lat, lon);
          break;
        }
        if (SeisPhaseTaken(SeisCol(line, 32), SeisCol(line, 33)) && SeisCol(line, 40) == ':' &&
            SeisCol(line, 43) == ':' && SeisCol(line, 37) == ' ' && SeisCol(line, 49) == ' ' &&
            std::strlen(line) > 40) {
          int h, mi;
          float s;
          if (std::sscanf(SeisFrom(line, 38), "%2d:%2d:%f", &h, &mi, &s) != 3) break;
          std::string sta = SeisCols(line, 0, 5);
          while (!sta.empty() && sta.back() == ' ') sta.pop_back();
          SeisAddPick(r, cedcNet + sta, std::string(1, SeisCol(line, 32)),
                      SeisClockPick(r, h, mi, s), 1, 0, true);
        }
        break;
      }
      case 2: {  // CEDC_S1_ report
        if (line[0] == ' ') {
          if (!r.active) break;
          std::string sta =
              SeisCol(line, 27) != ' ' ? SeisTrim(SeisCols(line, 27, 30)) : r.lastStation;
          r.lastStation = sta;
          if (!SeisPhaseTaken(SeisCol(line, 35), SeisCol(line, 31) == 'M' ? 'M' : ' ')) break;
          int h, mi;
          float s;
          if (std::sscanf(SeisFrom(line, 40), "%2d:%2d:%f", &h, &mi, &s) != 3) break;
          SeisAddPick(r, r.network + sta, SeisTrim(SeisCols(line, 35, 36)),
                      SeisClockPick(r, h, mi, s), 1, 0, true);
          break;
        }
        flush();
        const std::string network = SeisTrim(SeisCols(line, 0, 1));
        SeisSetCol(line, 18, '/');
        SeisSetCol(line, 21, '/');
        SeisSetCol(line, 27, ':');
        SeisSetCol(line, 30, ':');
        int y, mo, d, h, mi;
        float s;
        if (std::sscanf(SeisFrom(line, 14), "%d/%d/%d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6)
          break;
        int la = 0, lo = 0;
        float m = 0, dep = 0;
        const int n = std::sscanf(SeisFrom(line, 36), "%d %d %f %f", &la, &lo, &m, &dep);
        if (n < 3) goto done;  // the reading stops here
        if (n == 3) dep = 0;
        if (!SeisSetOrigin(r, y, mo, d, h, mi, s)) break;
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
        break;
      }
      case 3: {  // CEDC_S_ report
        if (SeisCol(line, 7) == '/' || SeisCol(line, 7) == '-') {
          flush();
          SeisSetCol(line, 7, '/');
          SeisSetCol(line, 10, '/');
          int y, mo, d, h, mi;
          float s;
          if (std::sscanf(SeisFrom(line, 3), "%d/%d/%d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6 ||
              !SeisSetOrigin(r, y, mo, d, h, mi, s))
            break;
          if (!err_) {
            r.e.latitude = SeisFloatCols(line, 25, 32, -500);
            r.e.longitude = SeisFloatCols(line, 33, 41, -500);
          } else {
            r.e.latitude = SeisFloatCols(line, 25, 27) + 0.5;
            r.e.longitude = SeisFloatCols(line, 33, 36) + 0.5;
          }
          r.e.depth = SeisFloatCols(line, 42, 45);
          r.e.magnitude = SeisFloatCols(line, 46, 50);
          r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
          break;
        }
        if (!r.active) break;
        if (SeisCol(line, 0) != ' ' && SeisCol(line, 0))
          r.lastNetwork = SeisTrim(SeisCols(line, 0, 1));
        if (SeisCol(line, 3) != ' ' && SeisCol(line, 3))
          r.lastStation = SeisTrim(SeisCols(line, 3, 7));
        if (!SeisPhaseTaken(SeisCol(line, 17), SeisCol(line, 18))) break;
        int h, mi;
        float s;
        if (std::sscanf(SeisFrom(line, 32), "%2d:%2d:%f", &h, &mi, &s) != 3) break;
        const char pc = SeisCol(line, 15);
        const float pol = (pc == 'U' || pc == 'C') ? 1.0f : (pc == 'R' || pc == 'D') ? -1.0f : 0.0f;
        SeisAddPick(r, r.lastNetwork + r.lastStation, std::string(1, SeisCol(line, 17)),
                    SeisClockPick(r, h, mi, s), SeisFloatCols(line, 16, 18, 1), pol, true);
        break;
      }
      case 4: {  // CEDC record bulletin
        if (std::strncmp(line, "DBO", 3) == 0) {
          flush();
          skipRecord = !netFilter_.empty() && SeisCols(line, 4, 5) != netFilter_;
          if (skipRecord) break;
          int y, mo, d, h, mi;
          float s;
          int la, lo, de, ma, rm;
          if (SeisCol(line, 8) == ' ') {
            SeisSetCol(line, 13, '/');
            SeisSetCol(line, 16, '/');
            if (std::sscanf(SeisFrom(line, 9), "%d/%d/%d  %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6)
              break;
            if (SeisCol(line, 29) == ' ')
              la = 30, lo = 37, de = 44, ma = 52, rm = 57;
            else
              la = 33, lo = 40, de = 47, ma = 55, rm = 60;
            if (!SeisSetOrigin(r, y, mo, d, h, mi, s)) break;
            r.e.latitude = SeisFloatCols(line, la, la + 6);
            r.e.longitude = SeisFloatCols(line, lo, lo + 6);
            r.e.depth = SeisFloatCols(line, de, de + 3);
            r.e.magnitude = SeisFloatCols(line, ma, ma + 4);
            r.d.rms = SeisFloatCols(line, rm, rm + 6);
          } else {
            SeisSetCol(line, 11, '/');
            SeisSetCol(line, 14, '/');
            if (std::sscanf(SeisFrom(line, 7), "%d/%d/%d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) !=
                    6 ||
                !SeisSetOrigin(r, y, mo, d, h, mi, s))
              break;
            r.e.latitude = SeisFloatCols(line, 30, 37);
            r.e.longitude = SeisFloatCols(line, 38, 46);
            r.e.depth = SeisFloatCols(line, 47, 50);
            r.e.magnitude = SeisFloatCols(line, 56, 59);
            r.d.rms = SeisFloatCols(line, 61, 66);
          }
          r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
          break;
        }
        if (std::strncmp(line, "DPB", 3) != 0 || skipRecord || !r.active) break;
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
          const int o = shifted ? 3 : 0;
          phaseAt = 26 + o;
          if (!(SeisCol(line, phaseAt) == 'P' ||
                (SeisCol(line, phaseAt) == 'S' && SeisCol(line, 27) != 'M')))
            break;
          net = SeisTrim(SeisCols(line, 4 + o, 5 + o));
          sta = SeisTrim(SeisCols(line, 7 + o, 11 + o));
          textAt = 34 + o;
          yearTest = false;
        }
        const char ph = SeisCol(line, phaseAt);
        if (yearTest && !SeisPhaseTaken(ph, SeisCol(line, phaseAt + 1))) break;
        for (char& c : sta) c = char(std::toupper(static_cast<unsigned char>(c)));
        // The weight: the number after the blank that ends the phase token.
        const char* pw = SeisFrom(line, phaseAt);
        while (*pw && *pw != ' ') ++pw;
        float w = 1;
        std::sscanf(pw, "%f", &w);
        std::string text = SeisFrom(line, textAt);
        std::size_t a = text.find_first_not_of(' ');
        if (a == std::string::npos) break;
        text = text.substr(a);
        if (!std::isdigit(static_cast<unsigned char>(text[0])))
          text = text.size() > 4 ? text.substr(4) : "";
        if (text.size() > 7) text[4] = '/', text[7] = '/';
        int y, mo, d, h, mi;
        float s;
        if (std::sscanf(text.c_str(), "%d/%d/%d  %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6) break;
        if (yearTest && y < 1900) break;
        if (!SeisDateOk(y, mo, d, h, mi, s)) break;
        float t = float((JulianDayOfDate(y, mo, d, h, mi, s, 0) - r.originJd) * 86400.0);
        if (t < -36000) t += 86400;
        SeisAddPick(r, net + sta, std::string(1, ph), t, w, 0, true);
        break;
      }
      case 5: {  // _HB bulletin
        if (inHbBlock) {
          if (std::strstr(line, "tation")) {
            inHbBlock = false;
            break;
          }
          if (!r.active || !SeisPhaseTaken(SeisCol(line, 30), SeisCol(line, 31))) break;
          const std::string net = SeisTrim(SeisCols(line, 2, 3));
          std::string sta = SeisCol(line, 8) == '.' ? SeisCols(line, 5, 7) : SeisCols(line, 5, 8);
          sta = SeisTrim(sta);
          SeisSetCol(line, 38, ' ');
          SeisSetCol(line, 41, ' ');
          int y, mo, d, h, mi;
          float s;
          if (std::sscanf(SeisFrom(line, 34), "%4d %2d %2d %2d:%2d:%f", &y, &mo, &d, &h, &mi, &s) !=
                  6 ||
              !SeisDateOk(y, mo, d, h, mi, s))
            break;
          float t = float((JulianDayOfDate(y, mo, d, h, mi, s, 0) - r.originJd) * 86400.0);
          if (t < -36000) t += 86400;
          SeisAddPick(r, net + sta, std::string(1, SeisCol(line, 30)), t,
                      SeisFloatCols(line, 64, 66, 1), 0, true);
          break;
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
          if (n < 13) break;
          flush();
          if (!SeisSetOrigin(r, int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), float(v[5])))
            break;
          r.e.latitude = v[6];
          r.e.longitude = v[8];
          r.e.errorX = r.e.errorY = float(std::max(v[7], v[9]));
          r.e.depth = float(v[10]);
          r.e.errorZ = float(v[11]);
          r.e.magnitude = float(v[12]);
          r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
          break;
        }
        if (std::strstr(line, "hase")) {
          next();  // the column header
          inHbBlock = true;
        }
        break;
      }
      case 6: {  // BUL bulletin
        const bool header = SeisCol(line, 19) == '-' || SeisCol(line, 35) == ':';
        if (inBulBlock && !(SeisCol(line, 19) == '-' && SeisCol(line, 35) == ':')) {
          if (!r.active) break;
          if (SeisCol(line, 4) != ' ' && SeisCol(line, 4))
            r.lastNetwork = SeisTrim(SeisCols(line, 4, 5));
          if (SeisCol(line, 7) != ' ' && SeisCol(line, 7))
            r.lastStation = SeisTrim(SeisCols(line, 7, 10));
          if (!SeisPhaseTaken(SeisCol(line, 13), SeisCol(line, 14))) break;
          int h, mi;
          float s;
          if (std::sscanf(SeisFrom(line, 19), "%2d:%2d:%f", &h, &mi, &s) != 3) break;
          SeisAddPick(r, r.lastNetwork + r.lastStation, std::string(1, SeisCol(line, 13)),
                      SeisClockPick(r, h, mi, s), 1, 0, true);
          break;
        }
        if (std::strstr(line, "...........")) {
          next();
          next();
          inBulBlock = true;
          break;
        }
        if (!header) break;
        inBulBlock = false;
        flush();
        SeisSetCol(line, 19, ' ');
        SeisSetCol(line, 22, ' ');
        int y, mo, d, h, mi;
        float s;
        if (std::sscanf(SeisFrom(line, 14), "%d %d %d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) != 6 ||
            !SeisSetOrigin(r, y, mo, d, h, mi, s))
          break;
        if (!next()) break;
        for (int c : {17, 18, 19, 24, 25, 36, 37, 38, 43, 44}) SeisSetCol(line, c, ' ');
        int ld = 0, od = 0;
        float lm = 0, om = 0;
        std::sscanf(SeisFrom(line, 13), "%d %f", &ld, &lm);
        std::sscanf(SeisFrom(line, 31), "%d %f", &od, &om);
        r.e.latitude = ld + lm / 60.0;
        r.e.longitude = od + om / 60.0;
        if (SeisCol(line, 27) == 'S') r.e.latitude = -r.e.latitude;
        if (SeisCol(line, 46) == 'W') r.e.longitude = -r.e.longitude;
        if (next()) std::sscanf(SeisFrom(line, 13), "%f", &r.e.magnitude);
        if (next()) std::sscanf(SeisFrom(line, 13), "%f", &r.e.depth);
        next();
        if (next()) {
          std::sscanf(SeisFrom(line, 21), "%f", &r.e.errorX);
          r.e.errorY = r.e.errorX;
          std::sscanf(SeisFrom(line, 38), "%f", &r.e.errorZ);
          std::sscanf(SeisFrom(line, 56), "%f", &r.d.rms);
        }
        r.active = SeisInBox(box, r.e.latitude, r.e.longitude);
        break;
      }
      case 7: {  // deck cards
        const char c0 = line[0];
        if (c0 == 'J' || c0 == 'U' || c0 == 'I') {
          flush();
          const double lat = SeisFloatCols(line, 21, 23) +
                             (SeisIntCols(line, 24, 25) + SeisIntCols(line, 26, 27) * 0.01) / 60.0;
          const double lon = SeisFloatCols(line, 32, 35) +
                             (SeisIntCols(line, 36, 37) + SeisIntCols(line, 38, 39) * 0.01) / 60.0;
          const float s = float(SeisIntCols(line, 13, 14) + SeisIntCols(line, 15, 16) * 0.01);
          if (!SeisSetOrigin(r, SeisIntCols(line, 1, 4), SeisIntCols(line, 5, 6),
                             SeisIntCols(line, 7, 8), SeisIntCols(line, 9, 10),
                             SeisIntCols(line, 11, 12), s))
            break;
          r.e.latitude = lat, r.e.longitude = lon;
          r.d.rms = float(SeisFloatCols(line, 17, 18) + SeisIntCols(line, 19, 20) * 0.01);
          const double e1 = std::cos(lat * 3.141592653589793 / 180) *
                            (SeisIntCols(line, 28, 29) + SeisIntCols(line, 30, 31) * 0.01) / 60 *
                            110;
          const double e2 =
              (SeisIntCols(line, 40, 41) + SeisIntCols(line, 42, 43) * 0.01) / 60 * 110;
          r.e.errorX = r.e.errorY = float(std::max(e1, e2));
          r.e.depth = float(SeisFloatCols(line, 44, 46) + SeisFloatCols(line, 47, 48) * 0.01);
          r.e.errorZ = float(SeisFloatCols(line, 49, 49) + SeisFloatCols(line, 50, 51) * 0.01);
          r.e.magnitude = float(SeisFloatCols(line, 52, 53) * 0.1);
          r.active = SeisInBox(box, lat, lon);
          break;
        }
        if (c0 == 'E') {
          flush();
          break;
        }
        if (c0 != '_' || !r.active) break;
        if (!SeisPhaseTaken(SeisCol(line, 15), SeisCol(line, 16))) break;
        const std::string sta = "J" + SeisTrim(SeisCols(line, 1, 6));
        const int day = SeisIntCols(line, 13, 14), hour = SeisIntCols(line, 19, 20);
        if (!SeisDateOk(r.e.year, r.e.month, day, hour, 0, 0)) break;
        auto at = [&](int minute, float sec) {
          return float(
              (JulianDayOfDate(r.e.year, r.e.month, day, hour, minute, sec, 0) - r.originJd) *
              86400.0);
        };
        const float t1 = at(SeisIntCols(line, 21, 22), SeisIntCols(line, 23, 26) * 0.01f);
        SeisAddPick(r, sta, std::string(1, SeisCol(line, 15)), t1, 1, 0, true);
        if (SeisPhaseTaken(SeisCol(line, 27), SeisCol(line, 28))) {
          float t2 = at(SeisIntCols(line, 31, 32), SeisIntCols(line, 33, 36) * 0.01f);
          if (t2 < t1) t2 += 3600;
          SeisAddPick(r, sta, std::string(1, SeisCol(line, 27)), t2, 1, 0, true);
        }
        break;
      }
      default: break;
    }
  }
done:
  flush();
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
  const bool hypoDD =
      file.find("CEDC") == std::string::npos && file.find("_HB") == std::string::npos &&
      file.find("_BUL") == std::string::npos && file.find("_bul") == std::string::npos &&
      file.find("deck") == std::string::npos;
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
