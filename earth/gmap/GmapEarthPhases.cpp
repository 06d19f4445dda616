// Phase files and the SAC folder: the three phase-file layouts, the SAC
// headers completed with the event and its arrival times, the processed set
// written back as SAC files, and recordings of any supported kind added to
// the SAC folder.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/DateTime.h"
#include "core/Rounding.h"
#include "core/GreatCircle.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataEvt.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveDataSeed.h"
#include "waveform/WaveDataWin.h"

namespace fs = std::filesystem;
using platform::StrFormat;

namespace {

// Longest station and phase codes kept in a pick; PhaseBounded cuts to them.
constexpr size_t kPhaseStationMax = 11, kPhaseCodeMax = 3;
// The largest epicentral distance (km) a record's file name carries: once
// round the earth.
constexpr float kMaxNamedDistance = 40075.0f;

// Picks characters by column number, counted from 1, and trims blanks at the end. Columns past the
// end of the line read as blanks, so short lines need no check by the caller. From "  ABxCDE" the
// columns 3, 4, 6, 7, 8 give "ABCDE".
std::string PhaseChars(const std::string& line, std::initializer_list<int> columns) {
  std::string s;
  for (int c : columns) s += c - 1 < int(line.size()) ? line[size_t(c - 1)] : ' ';
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// Codes longer than the pick record holds are cut, with a note.
std::string PhaseBounded(const std::string& code, size_t limit, const char* what) {
  if (code.size() <= limit) return code;
  platform::Log(platform::LogLevel::Warning, "phase file: %s \"%s\" cut to %zu characters", what,
                code.c_str(), limit);
  return code.substr(0, limit);
}

// Reads the event line and fills out after a complete match, so a failed line leaves it untouched.
bool PhaseEventLine(const std::string& raw, int layout, QZ_PhaseFile& out) {
  const char* l = raw.c_str();
  if (*l == '#') ++l;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  float s = 0, la = 0, lo = 0, dep = 0, mag = 0, x1 = 0, x2 = 0, x3 = 0;
  // Layout 1 has 13 numbers; the ones after latitude, longitude and depth go to x1, x2 and x3 and
  // are dropped.
  if (layout == 1) {
    if (platform::ScanC(l, "%d %d %d %d %d %f %f %f %f %f %f %f %f", &y, &mo, &d, &h, &mi, &s, &la,
                        &x1, &lo, &x2, &dep, &x3, &mag) != 13)
      return false;
  } else {
    const char* t[2] = {"%d %d %d %d %d %f %f %f %f %f", "%d/%d/%d %d:%d:%f %f %f %f %f"};
    // The other layouts need all 10 numbers and are tried in turn: separated by blanks, then with
    // slashes and colons, then the latter again behind a three-character prefix. A full match
    // overwrites every value left by a failed try.
    int n = platform::ScanC(l, t[0], &y, &mo, &d, &h, &mi, &s, &la, &lo, &dep, &mag);
    if (n < 10) n = platform::ScanC(l, t[1], &y, &mo, &d, &h, &mi, &s, &la, &lo, &dep, &mag);
    // The length test keeps l + 3 inside the string.
    if (n < 10 && std::strlen(l) > 3)
      n = platform::ScanC(l + 3, t[1], &y, &mo, &d, &h, &mi, &s, &la, &lo, &dep, &mag);
    if (n < 10) return false;
  }
  out.year = y, out.month = mo, out.day = d, out.hour = h, out.minute = mi, out.second = s;
  out.latitude = la, out.longitude = lo, out.depth = dep, out.magnitude = mag;
  return true;
}

}  // namespace

int QZ_PhaseFile::LayoutOf(const std::string& path) {
  // The whole path is searched, folders included, and this test comes first: a name with both
  // "CEDC_S" and ".phase" is layout 2.
  if (path.find("CEDC_S") != std::string::npos) return 2;
  if (path.find(".phase") != std::string::npos) return 1;
  return 0;
}

// Reads the first event of a phase file, with pick times turned into seconds after the origin.
// Returns 0 without a file or a first line, -1 when the event line cannot be read, and 1
// otherwise, even if no pick was found.
int ReadPhaseFile(platform::File* f, int layout, QZ_PhaseFile& out) {
  // Clears results of an earlier read, since picks are appended below.
  out = QZ_PhaseFile();
  if (!f) return 0;
  std::string line;
  // Delivers the next line without its line end and cut to 255 characters, or false at the end of
  // the file.
  auto next = [&]() {
    if (!f->ReadString(line)) return false;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.size() > 255) line.resize(255);
    return true;
  };
  if (!next()) return 0;
  // Searching for "one" finds both "Zone" and "zone". This line is optional; when present, the
  // event line is the one after it.
  if (line.find("one") != std::string::npos) {
    out.zone = GetKeyFloat(line.c_str(), "=", 0);
    // A value after a colon takes precedence over one after an equals sign, which remains the
    // default.
    if (line.find(':') != std::string::npos) out.zone = GetKeyFloat(line.c_str(), ":", out.zone);
    if (!next()) return -1;
  }
  if (!PhaseEventLine(line, layout, out)) return -1;
  // Layout 1 has two further lines between the event and its picks.
  if (layout == 1) next(), next();
  const double origin =
      JulianDayOfDate(out.year, out.month, out.day, out.hour, out.minute, out.second, out.zone);
  int uy = 0, um = 0, ud = 0, uh = 0, umi = 0;
  float us = 0;
  // Layout 2 picks carry a time of day without a date, so the date of the origin is kept for them.
  JulianDayToDate(origin, uy, um, ud, uh, umi, us, 0);
  std::string previous;
  while (next()) {
    // A line starting with # begins the next event and ends the reading.
    if (!line.empty() && line[0] == '#') break;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    QZ_PhaseFilePick p;
    if (layout == 0) {
      // One tab anywhere makes the line tab-separated, and blanks then belong to the fields.
      const char* sep = line.find('\t') != std::string::npos ? "\t" : " ";
      std::vector<std::string> f4;
      size_t at = 0;
      // Runs of separators count as one, so an empty field between two tabs does not hold its
      // place.
      while (at < line.size() && f4.size() < 4) {
        const size_t start = line.find_first_not_of(sep, at);
        if (start == std::string::npos) break;
        size_t end = line.find_first_of(sep, start);
        if (end == std::string::npos) end = line.size();
        f4.push_back(line.substr(start, end - start));
        at = end;
      }
      if (f4.size() < 2) continue;
      // A line starting with a blank continues the station above.
      p.station = (line[0] == ' ' && sep[0] == ' ') ? std::string(" ") : f4[0];
      // The empty entry puts the time back at index 1: "  12.3 1 S" splits into three fields and
      // becomes "", 12.3, 1, S.
      if (p.station == " ") {
        f4.insert(f4.begin(), std::string());
      }
      if (f4.size() < 2) continue;
      p.time = float(platform::AtoF(f4[1].c_str()));
      p.weight = f4.size() > 2 ? float(platform::AtoF(f4[2].c_str())) : 0;
      p.phase = f4.size() > 3 ? f4[3] : std::string();
    } else if (layout == 1) {
      p.station = PhaseChars(line, {3, 4, 6, 7, 8});
      // A blank in column 3 marks a further pick of the station above; the name is filled in after
      // the branches.
      if (line.size() >= 3 && line[2] == ' ') p.station = " ";
      p.phase = PhaseChars(line, {31});
      const char pol = line.size() > 32 ? line[32] : ' ';
      p.polarity = (pol == 'U' || pol == 'C') ? 1 : (pol == 'R' || pol == 'D') ? -1 : 0;
      std::string t = line.size() > 34 ? line.substr(34) : std::string();
      // Whatever separators the file has are replaced, so that one format reads them all. Index c
      // - 35 converts a line column to a position in t, which starts at column 35: column 39 is
      // index 4, just after the year.
      for (int c : {39, 42})
        if (c - 35 < int(t.size())) t[size_t(c - 35)] = '/';
      for (int c : {48, 51})
        if (c - 35 < int(t.size())) t[size_t(c - 35)] = ':';
      int y = 0, mo = 0, d = 0, h = 0, mi = 0;
      float s = 0;
      // Five numbers are enough; seconds that are missing count as 0.
      if (platform::ScanC(t.c_str(), "%d/%d/%d %d:%d:%f", &y, &mo, &d, &h, &mi, &s) < 5) continue;
      // The subtraction is done in double and the result stored as float; a Julian day itself
      // would lose its seconds in a float.
      p.time = float((JulianDayOfDate(y, mo, d, h, mi, s, out.zone) - origin) * 86400.0);
      p.weight = 1;
    } else {
      if (line.size() < 17) continue;
      const std::string tail = line.substr(16);
      // Layout 2 lists more phases than are used: lines with neither Pg nor Sg are dropped.
      if (tail.find("Pg ") == std::string::npos && tail.find("Sg ") == std::string::npos) continue;
      p.station = PhaseChars(line, {1, 2, 4, 5, 6});
      if (line[0] == ' ') p.station = " ";
      // One column is read, so the phase becomes a single letter such as P or S, which is what
      // WriteSacWithPhases compares with.
      p.phase = PhaseChars(line, {18});
      int h = 0, mi = 0;
      float s = 0;
      if (line.size() < 33 || platform::ScanC(line.c_str() + 32, "%d:%d:%f", &h, &mi, &s) != 3)
        continue;
      double t = (JulianDayOfDate(uy, um, ud, h, mi, s, out.zone) - origin) * 86400.0;
      // A pick after midnight seems to precede the origin. For an origin at 23:59:50 and a pick at
      // 00:00:20, both in zone 0, t is -86370 and becomes 30 s.
      if (t < 0) t += 86400.0;
      p.time = float(t);
      p.weight = 1;
    }
    // A continued line takes the station of the pick before it. Since previous is updated from the
    // result, several such lines can follow each other.
    if (!p.station.empty() && p.station[0] == ' ')
      p.station = previous.substr(0, std::min<size_t>(5, previous.size()));
    p.station = PhaseBounded(p.station, kPhaseStationMax, "station code");
    p.phase = PhaseBounded(p.phase, kPhaseCodeMax, "phase code");
    previous = p.station;
    out.picks.push_back(p);
  }
  return 1;
}

// Builds the time part of the file names. The last field is seconds and milliseconds together:
// 5.678 s gives 05678.
std::string QZ_GmapEarth::SetStamp(const QZ_WaveData& set) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  float s = 0;
  platform::ScanC(set.setHeader.acqDate, "%4d/%2d/%2d", &y, &mo, &d);
  platform::ScanC(set.setHeader.acqTime, "%2d:%2d:%f", &h, &mi, &s);
  // The header keeps the fraction of the second apart from the time text, so both are added before
  // rounding.
  const long ms = std::lround((s + set.setHeader.acqMicroseconds * 1e-6) * 1000.0);
  return StrFormat("%04d_%02d_%02d_%02d_%02d_%05ld", y, mo, d, h, mi, ms);
}

namespace {

// Network and station joined without trailing blanks, the form in which the column-based phase
// layouts give their codes; AB and "CDE " become ABCDE.
std::string PhaseStationKey(const CStationObj& s) {
  std::string k = s.network + s.station;
  while (!k.empty() && k.back() == ' ') k.pop_back();
  return k;
}

// Bit 1 of the mask admits channels starting with B, and bit 2 those starting with S, E or H; mask
// 3 admits both groups.
bool PhaseChannelPasses(const char* channel, int mask) {
  const char c = channel[0];
  return ((mask & 1) && c == 'B') || ((mask & 2) && (c == 'S' || c == 'E' || c == 'H'));
}

}  // namespace

// Completes the SAC headers of a set with the event, computed arrivals and observed picks, and
// writes the files when a folder is given. The set itself is changed as well: samples, headers,
// stations, event and possibly its start time. Returns the number of files divided by 3, or 0 when
// nothing could be done.
int QZ_GmapEarth::WriteSacWithPhases(QZ_WaveData* set, const std::string& phasePathIn,
                                     int channelMask, int originMode, const std::string& folder) {
  if (!set) return 0;
  int y0 = 0, m0 = 0, d0 = 0, h0 = 0, mi0 = 0;
  float s0 = 0;
  platform::ScanC(set->setHeader.acqDate, "%4d/%2d/%2d", &y0, &m0, &d0);
  platform::ScanC(set->setHeader.acqTime, "%2d:%2d:%f", &h0, &mi0, &s0);
  s0 += float(set->setHeader.acqMicroseconds * 1e-6);
  // Taken before the start time may be changed below, so the file names keep the original time of
  // the set.
  const std::string stamp = SetStamp(*set);
  const double J0 = JulianDayOfDate(y0, m0, d0, h0, mi0, s0, 0);
  std::string phasePath = phasePathIn;
  std::error_code ec;
  if (phasePath.empty()) {
    // The folder is joined by plain text and must end with a separator: data/sac/ leads to
    // data/sac/../phase.txt.
    phasePath = folder + "../phase.txt";
    if (!fs::is_regular_file(phasePath, ec))
      phasePath = AskOpenPath("File of phase data", "Phase file(*.txt;*.phase)|*.txt;*.phase||");
    if (phasePath.empty()) return 0;
  }
  if (!fs::is_regular_file(phasePath, ec)) return 0;
  QZ_TextReader reader;
  platform::File* f = reader.Open(phasePath, QZ_TextReader::kReadText);
  if (!f) return 0;
  QZ_PhaseFile ph;
  const int got = ReadPhaseFile(f, QZ_PhaseFile::LayoutOf(phasePath), ph);
  if (got == 0) return 0;
  if (got < 0) {
    platform::MessageBox::Show("Error reading phase file!",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  const double J1 =
      JulianDayOfDate(ph.year, ph.month, ph.day, ph.hour, ph.minute, ph.second, ph.zone);
  eventMagnitude = ph.magnitude;
  // Seconds from the start of the set to the origin; positive when the recording began before the
  // event.
  double d = (J1 - J0) * 86400.0;
  int oy = 0, om = 0, od = 0, oh = 0, omi = 0;
  float os = 0;
  JulianDayToDate(J1, oy, om, od, oh, omi, os, 0);
  // More than an hour between recording and origin is taken as files that do not belong together.
  if (std::fabs(d) > 3600) {
    platform::MessageBox::Show("Wrong time in SAC/SEED or phase file!",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  double shift = 0;
  int sy = y0, sm = m0, sd = d0, sh = h0, smi = mi0;
  float ss = s0;
  // In this mode the origin becomes the reference time of the set, and samples before it are
  // dropped from each trace that is processed.
  if (originMode > 0) {
    shift = d;
    std::snprintf(set->setHeader.acqDate, sizeof set->setHeader.acqDate, "%4d/%2d/%2d", oy, om, od);
    // The text holds whole seconds and the fraction goes to acqMicroseconds, the split that
    // SetStamp puts together again.
    std::snprintf(set->setHeader.acqTime, sizeof set->setHeader.acqTime, "%2d:%2d:%2d", oh, omi,
                  int(os));
    set->setHeader.acqMicroseconds = int32_t(std::lround((os - int(os)) * 1e6));
    sy = oy, sm = om, sd = od, sh = oh, smi = omi, ss = os;
    // For sets other than SEED, d no longer cancels shift where h.b is computed below.
    if (!EndsWithNoCase(set->filePath, "SEED")) d = 0;
  }
  QZ_FK fk;
  // The model is used without a test, so it has to be loaded before this call.
  fk.SetModel(*earthModel);
  fk.SetSourceReceiver(ph.depth, 0);
  int written = 0;
  for (auto& tp : set->traces) {
    QZ_WaveTrace& t = *tp;
    CStationObj* st = t.station;
    if (!st || st->station.empty() || !PhaseChannelPasses(t.hdr.channel, channelMask)) continue;
    // A reference into the trace, created if absent: the changes below stay with the trace after
    // the file is written.
    QZ_SacHeader& h = GmapEarthTraceSac(t, *st);
    // A shift of 12.5 s at 0.5 s per sample drops 25 samples. A negative shift, or one reaching
    // past the end of the trace, drops none.
    const int drop = t.hdr.delta > 0 ? TruncToInt(shift / t.hdr.delta) : 0;
    if (drop > 0 && drop < int(t.samples.size())) {
      t.samples.erase(t.samples.begin(), t.samples.begin() + drop);
      // The count in the trace header has to follow the shortened vector.
      t.hdr.sampleCount = int32_t(t.samples.size());
    }
    h.npts = t.GetSampleCount();
    h.delta = float(t.hdr.delta);
    h.idep = 7;
    h.stdp = 0;
    h.evla = ph.latitude, h.evlo = ph.longitude, h.evdp = ph.depth, h.evel = 0;
    h.user0 = ph.magnitude;
    SacSetText(h.kuser0, 8, "mag");
    h.dist = QZ_Math::GreatCircleDistance(ph.longitude, ph.latitude, st->longitude, st->latitude) /
             1000.0f;
    h.az = QZ_Math::GreatCircleAzimuth(ph.longitude, ph.latitude, st->longitude, st->latitude);
    double aP = 0, aS = 0;
    const double tP = fk.TravelTime(ph.depth, 0, h.dist, 1, &aP, nullptr, nullptr);
    const double tS = fk.TravelTime(ph.depth, 0, h.dist, 2, &aS, nullptr, nullptr);
    // t5 and t6 hold the computed arrivals in any case. t1 and t2 receive them when still
    // negative, as SAC's undefined -12345 is, and observed picks below replace both.
    h.t5 = float(tP), h.t6 = float(tS);
    SacSetText(h.kt5, 8, "tp_sy");
    SacSetText(h.kt6, 8, "ts_sy");
    h.xminimum = float(aP), h.xmaximum = float(aS);
    if (h.t1 < 0) {
      h.t1 = float(tP);
      SacSetText(h.kt1, 8, "tp_sy");
    }
    if (h.t2 < 0) {
      h.t2 = float(tS);
      SacSetText(h.kt2, 8, "ts_sy");
    }
    h.a = float(aP);
    h.user1 = 0;
    // The third letter is read after the first two are known to be set, so that nothing behind the
    // end of a short code is used.
    const char third = t.hdr.channel[0] && t.hdr.channel[1] ? t.hdr.channel[2] : 0;
    if (third == 'N') h.cmpaz = 0, h.cmpinc = 0;
    if (third == 'E') h.cmpaz = 90, h.cmpinc = 0;
    if (third == 'Z') h.cmpaz = 0, h.cmpinc = -90;
    h.nzyear = sy;
    h.nzjday = DayOfYear(sy, sm, sd);
    h.nzhour = sh, h.nzmin = smi, h.nzsec = int(ss);
    h.nzmsec = int(std::lround((ss - int(ss)) * 1000));
    const std::string key = PhaseStationKey(*st);
    for (const QZ_PhaseFilePick& p : ph.picks) {
      // The station code must match exactly, and times at or before the origin are ignored. If a
      // phase is listed twice, the later pick stays.
      if (p.station != key || p.time <= 0) continue;
      if (p.phase == "P" || p.phase == "p") {
        h.a = h.t1 = p.time;
        SacSetText(h.kt1, 8, "tp_ob");
        // The polarity goes to both the station and the header, and is kept for P alone.
        st->signs[0] = int16_t(p.polarity);
        h.user1 = p.polarity;
      } else if (p.phase == "S" || p.phase == "s") {
        h.t2 = p.time;
        SacSetText(h.kt2, 8, "ts_ob");
      }
    }
    // With b = 0 and the origin 30 s after the start, b becomes -30 when the reference is kept;
    // when it is moved, 0 for SEED and 30 for other sets.
    h.b = float(h.b + shift - d);
    // The last sample lies at b + (npts - 1) delta.
    h.e = h.b + float(std::max(0, h.npts - 1)) * h.delta;
    t.hdr.startTime = h.b;
    if (h.delta > 0) {
      // Sample index of a pick: t1 = 12, b = 2 and delta = 0.5 give 20. It needs the final h.b and
      // so comes after it was moved.
      t.SetPickP(TruncToInt((h.t1 - h.b) / h.delta), 10);
      t.SetPickS(TruncToInt((h.t2 - h.b) / h.delta), 10);
    }
    st->pTime = h.t1, st->sTime = h.t2, st->distance = h.dist, st->azimuth = h.az;
    st->number = "99555";
    // Without a folder the headers and picks are still updated, but no file is written.
    if (!folder.empty()) {
      const std::string name = StrFormat(
          "%s%s_d%04d_a%03d_%s_%s.sac", folder.c_str(), stamp.c_str(), TruncToInt(h.dist),
          TruncToInt(h.az), CapFileToken(key).c_str(), CapFileToken(t.hdr.channel).c_str());
      if (SacWriteFile(name.c_str(), &h, t.GetSamples(), float(t.hdr.ampFactor * 1e6)) == 0)
        ++written;
      else
        platform::Log(platform::LogLevel::Warning, "SAC file not written: %s", name.c_str());
    }
  }
  if (set->event) {
    QZ_WaveEvent& e = *set->event;
    e.year = int16_t(oy), e.month = uint8_t(om), e.day = uint8_t(od), e.hour = uint8_t(oh),
    e.minute = uint8_t(omi), e.second = os;
    e.magnitude = ph.magnitude, e.latitude = ph.latitude, e.longitude = ph.longitude,
    e.depth = ph.depth;
  }
  set->InitDisplay();
  // Three component files make one station; a remainder is dropped, so two files alone return 0.
  return written / 3;
}

// Writes the traces of the selected stations, whole or cut: mode 1 uses the displayed window and
// mode 2 a window around the picks. Without a subfolder, folderIn has to end with a separator, as
// the names are appended to it directly.
int QZ_GmapEarth::WriteTracesToSac(QZ_WaveData* set, const std::string& folderIn, int cutMode,
                                   bool subFolder, bool quiet) {
  if (!set) return 0;
  const std::string stamp = SetStamp(*set);
  std::string folder = folderIn;
  std::error_code ec;
  if (subFolder) {
    folder = StrFormat("%s%s/", folderIn.c_str(), stamp.c_str());
    // An error here is not returned; it shows later as failed files, which are counted and
    // reported.
    fs::create_directories(folder, ec);
  }
  int written = 0, failed = 0, refused = 0;
  std::string refusedNames;
  for (auto& tp : set->traces) {
    QZ_WaveTrace& t = *tp;
    CStationObj* st = t.station;
    if (!st || !st->selected || st->station.empty()) continue;
    // A trace read from a format without SAC headers (miniSEED, WIN) gets
    // one from the trace and its station: codes, place, distance and azimuth.
    QZ_SacHeader h;
    if (t.hdr.sac) {
      // A copy: the cut, the new begin time and the corrected elevation go to the file and leave
      // the trace as it was.
      h = *t.hdr.sac.get();
    } else {
      SacNewHeader(&h, float(t.hdr.delta), t.GetSampleCount(), float(t.hdr.startTime));
      // The channel field may fill its array without a closing zero, hence the bounded length.
      SacSetStationCodes(
          &h, st->network, st->station,
          std::string(t.hdr.channel, strnlen(t.hdr.channel, sizeof t.hdr.channel)).c_str());
      h.stla = st->latitude, h.stlo = st->longitude, h.stel = st->elevation;
      h.dist = st->distance, h.az = st->azimuth;
      if (set->event) {
        h.evla = float(set->event->latitude), h.evlo = float(set->event->longitude);
        h.evdp = float(set->event->depth);
      }
    }
    h.npts = t.GetSampleCount();
    h.delta = float(t.hdr.delta);
    if (h.npts <= 0 || h.delta <= 0) continue;
    // The distance and azimuth name the file (the CAP run finds its records
    // by them): a value that is not a number in range names nothing.
    if (!(h.dist >= 0 && h.dist <= kMaxNamedDistance) || !(h.az >= -360 && h.az <= 720)) {
      // The conditions are negated so that NaN arrives here too, because a comparison with NaN is
      // false. Every refusal is counted, but the first five stations are named.
      if (refused++ < 5) refusedNames += (refusedNames.empty() ? "" : ", ") + st->station;
      continue;
    }
    int skip = 0;
    if (cutMode == 1 || cutMode == 2) {
      double b = 0, e = 0;
      if (cutMode == 1) {
        b = set->display.firstTime + set->display.windowStart;
        e = set->display.firstTime + set->display.windowEnd;
      } else {
        // With picks at 20.3 and 32.3 s, b is floor(15.3) = 15 and e is ceil(50.3) + 25 = 76.
        b = std::floor(h.t1 - 5);
        e = std::ceil(h.t1 + 2.5 * (h.t2 - h.t1)) + 25;
      }
      // In samples, saturated: picks far off (or undefined) cut nothing.
      skip = TruncToInt(b / h.delta);
      // n is the end of the window as a sample index, limited to the length of the record.
      const int n = std::min<int>(h.npts, TruncToInt(e / h.delta));
      // Computed in 64 bits, since a saturated skip could overflow the difference of two ints.
      const long long kept = static_cast<long long>(n) - skip;
      h.b = float(b);
      if (skip < 0) {
        // The window starts before the record, so the begin time moves to the first sample: b = -2
        // with delta = 0.5 gives skip = -4 and h.b = 0.
        h.b = float(b - double(skip) * h.delta);
        skip = 0;
        h.npts = n;
      } else {
        // A window that starts behind the end of the record leaves no samples, and the trace is
        // skipped below.
        h.npts = kept > 0 ? static_cast<int>(kept) : 0;
      }
      if (h.npts <= 0) continue;
    }
    h.e = h.b + float(h.npts - 1) * h.delta;
    // Station elevation relative to the surface of the model. Since h is a copy, writing again
    // does not subtract it twice.
    h.stel -= earthModel->surfaceElevation;
    const char letter = std::strlen(t.hdr.channel) > 2 ? t.hdr.channel[2] : '?';
    // A missing or unusual component letter becomes an underscore, so the file name stays valid.
    // The cast is needed because isalnum must not be given a negative char.
    const char comp = std::isalnum(static_cast<unsigned char>(letter)) ? letter : '_';
    const std::string name =
        StrFormat("%s%s_d%04d_a%03d_%s_%1c.sac", folder.c_str(), stamp.c_str(), TruncToInt(h.dist),
                  TruncToInt(h.az), CapFileToken(PhaseStationKey(*st)).c_str(), comp);
    // The pointer moves past the skipped samples, and h.npts already counts what remains after
    // them.
    if (SacWriteFile(name.c_str(), &h, t.GetSamples() + skip, float(t.hdr.ampFactor * 1e6)) == 0)
      ++written;
    else
      ++failed;
  }
  if (failed > 0) {
    platform::Log(platform::LogLevel::Warning, "%d SAC files could not be written in %s", failed,
                  folder.c_str());
    // quiet suppresses the dialog, not the log entry.
    if (!quiet)
      platform::MessageBox::Format(platform::MB_OK | platform::MB_ICONEXCLAMATION,
                                   "%d SAC files could not be written in %s", failed,
                                   folder.c_str());
  }
  if (refused > 0) {
    const std::string text = StrFormat(
        "%d traces were not written to %s: their distance or azimuth is not a number in range "
        "(%s%s)",
        refused, folder.c_str(), refusedNames.c_str(), refused > 5 ? ", ..." : "");
    platform::Log(platform::LogLevel::Warning, "%s", text.c_str());
    if (!quiet)
      platform::MessageBox::Format(platform::MB_OK | platform::MB_ICONEXCLAMATION, "%s",
                                   text.c_str());
  }
  return written / 3;
}

// Reads a recording, or a folder of SAC files when the path ends with a slash, and passes it to
// WriteSacWithPhases. The format is chosen from the name alone; an unknown ending or an empty read
// returns 0.
int QZ_GmapEarth::AddWaveFile(const std::string& path, int channelMask, int originMode) {
  if (path.empty()) return 0;
  std::unique_ptr<QZ_WaveData> set;
  const char last = path.back();
  if (last == '/' || last == '\\') {
    std::vector<std::string> files;
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string n = it->path().filename().string();
      if (n.empty() || n[0] == '.') continue;
      // The last three letters are compared as they are, so names ending in upper-case SAC are not
      // taken.
      if (n.size() >= 3 && n.compare(n.size() - 3, 3, "sac") == 0) names.push_back(n);
    }
    // Directory order is unspecified; sorting makes both the trace order and the choice of the
    // first 1023 files repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
      if (files.size() < 1023) files.push_back(path + n);
    auto sac = std::make_unique<QZ_WaveDataSAC>();
    if (files.empty() || sac->LoadSacFiles(files) <= 0) return 0;
    set = std::move(sac);
  } else {
    const std::string name = fs::path(path).filename().string();
    std::string ext = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    const std::string up = UpperAscii(ext);
    // WIN names ending in a dot and six digits, such as .123456.
    const bool winSeven = path.size() >= 7 && path[path.size() - 7] == '.' &&
                          std::all_of(path.end() - 6, path.end(),
                                      [](char c) { return std::isdigit((unsigned char)c) != 0; });
    // Names whose last two characters are digits other than 00, such as .07. The ending .00 is
    // accepted separately below.
    const bool winNumber = ext.size() == 3 && std::isdigit((unsigned char)ext[1]) &&
                           std::isdigit((unsigned char)ext[2]) && std::atoi(ext.c_str() + 1) >= 1;
    if (winSeven || winNumber || ext == ".00") {
      set = std::make_unique<QZ_WaveDataWin>();
    } else if (up == "EVT" || up == "CNT") {
      // EVT and CNT endings are shared by two formats; a name of 16 characters, or CEA or CEQ in
      // the path, selects the first.
      if (name.size() == 16 || path.find("CEA") != std::string::npos ||
          path.find("CEQ") != std::string::npos)
        set = std::make_unique<QZ_WaveDataEVT>();
      else
        set = std::make_unique<QZ_WaveDataW32>();
    } else if (up == "EED") {
      // The ending is three characters long, so seed is recognised by EED and sacs by ACS.
      set = std::make_unique<QZ_WaveDataSeed>();
    } else if (up == "ACS") {
      set = std::make_unique<QZ_WaveDataSAC_Ex>();
    } else {
      return 0;
    }
    if (set->ReadFile(path, 1) <= 0 || set->traces.empty()) return 0;
  }
  // The stations have to be set up first, because WriteSacWithPhases skips traces without one.
  set->UpdateStations(1);
  set->RemoveMean(5, 25, -1);
  // The empty path makes WriteSacWithPhases look for phase.txt above the SAC folder and ask the
  // user if it is not there.
  return WriteSacWithPhases(set.get(), "", channelMask, originMode, header.rows[23].kind);
}

// Gives the SAC header of a trace, building one from the trace and its station when there is none.
// An existing header is returned unchanged, even if the station data differ. Distance and azimuth
// are not filled in here; WriteSacWithPhases computes them.
QZ_SacHeader& GmapEarthTraceSac(QZ_WaveTrace& t, const CStationObj& st) {
  if (!t.hdr.sac) {
    QZ_SacHeader h;
    SacNewHeader(&h, float(t.hdr.delta), t.GetSampleCount(), float(t.hdr.startTime));
    SacSetStationCodes(
        &h, st.network, st.station,
        std::string(t.hdr.channel, strnlen(t.hdr.channel, sizeof t.hdr.channel)).c_str());
    h.stla = st.latitude, h.stlo = st.longitude, h.stel = st.elevation;
    t.hdr.sac.set(h);
  }
  // The header held by the trace is returned, not the local h, which is gone by this point.
  return *t.hdr.sac.get();
}
