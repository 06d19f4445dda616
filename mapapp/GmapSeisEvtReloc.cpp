// Relocation results of the seismic-event layer: reading hypoDD, VelEst and
// JHD results onto the events, applying them, and the phase-data export.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "mapapp/GmapSeisEvt.h"
#include "maplayers/GeoProj.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"

namespace {

// The next line, at most 511 characters (the rest of a longer one dropped).
bool RelocReadLine(QZ_File* f, char* buf, int size) {
  // The line end is still in the buffer here, and that is how a line that fits is told from one
  // cut at the buffer's size.
  if (!f->ReadString(buf, size)) return false;
  std::size_t n = std::strlen(buf);
  bool whole = n > 0 && buf[n - 1] == '\n';
  // A full buffer without a line end means the line goes on; the rest is read past so that the
  // next call starts on a new line.
  while (!whole && int(n) == size - 1) {
    char rest[512];
    if (!f->ReadString(rest, sizeof rest)) break;
    const std::size_t m = std::strlen(rest);
    whole = m > 0 && rest[m - 1] == '\n';
    // A part that does not fill the buffer is the last of its line, with or without a line end.
    if (int(m) < int(sizeof rest) - 1) break;
  }
  while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
  return true;
}

// Reads numbers from the left and stops at max, at the first text that is no number or at an
// infinity or NaN, so "5 1.2 abc 7" gives 2. The callers judge a line by this count.
int RelocNumbers(const char* p, double* v, int max) {
  int n = 0;
  while (n < max) {
    char* end = nullptr;
    const double x = std::strtod(p, &end);
    if (end == p || !std::isfinite(x)) break;
    v[n++] = x;
    p = end;
  }
  return n;
}

void RelocSetDate(QZ_RelocatedHypocentre& r, double jd) {
  int y, mo, d, h, mi;
  float s;
  JulianDayToDate(jd, y, mo, d, h, mi, s, 0);
  r.year = std::int16_t(y), r.month = std::uint8_t(mo), r.day = std::uint8_t(d);
  r.hour = std::uint8_t(h), r.minute = std::uint8_t(mi), r.second = s;
}

// Takes doubles so that values are tested before they are narrowed to the record's small integers.
// A NaN fails, while hour 24 and minute 60 pass.
bool RelocDateOk(double y, double mo, double d, double h, double mi, double s) {
  return y > 0 && y < 10000 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 24 &&
         mi >= 0 && mi <= 60 && s > -1 && s < 1000;
}

}  // namespace

// The end of the file name picks one of three layouts. Results only go into each event's relocated
// record; the events change in ApplyRelocation. Returns the number of results attached, and sets
// error_ only when the file cannot be opened.
int QZ_GmapSeisEvt::ReadRelocationFile(const std::string& file) {
  error_.clear();
  QZ_TextReader reader;
  QZ_File* f = reader.Open(file);
  if (!f) {
    error_ = "cannot open " + file;
    return 0;
  }
  std::unordered_map<std::int64_t, std::size_t> byId;
  // Goes backwards so that the first of several events with the same id is the one found. The
  // index serves both seis and quakes, which run in parallel.
  for (std::size_t i = seis.size(); i-- > 0;) byId[seis[i].id] = i;
  // Replaces the whole record, so nothing of an earlier result stays behind. An id given twice in
  // a file keeps its last result but is counted twice.
  auto attach = [&](std::size_t i, const QZ_RelocatedHypocentre& r) {
    if (!seis[i].relocated) seis[i].relocated = std::make_unique<QZ_RelocatedHypocentre>();
    *seis[i].relocated = r;
  };
  char line[512];
  int count = 0, bad = 0;
  if (EndsWithNoCase(file, "reloc")) {
    // 24 fields from the published program, 18 (the cluster last) from the
    // program's own engine; every line from a cleared record.
    while (RelocReadLine(f, line, sizeof line)) {
      double v[24];
      const int n = RelocNumbers(line, v, 24);
      if (n < 18) {
        // Blank lines and lines that start with text give no numbers and are passed over without
        // being counted as bad.
        if (n > 0) ++bad;
        continue;
      }
      // The ranges are tested before the casts below. Longitudes up to 360 pass, so both ways of
      // counting them are accepted.
      if (!RelocDateOk(v[10], v[11], v[12], v[13], v[14], v[15]) || std::fabs(v[1]) > 90 ||
          std::fabs(v[2]) > 360) {
        ++bad;
        continue;
      }
      QZ_RelocatedHypocentre r;
      r.latitude = v[1], r.longitude = v[2], r.depth = float(v[3]);
      r.x = float(v[4]), r.y = float(v[5]), r.z = float(v[6]);
      r.ex = float(v[7]), r.ey = float(v[8]), r.ez = float(v[9]);
      r.year = std::int16_t(v[10]), r.month = std::uint8_t(v[11]), r.day = std::uint8_t(v[12]);
      r.hour = std::uint8_t(v[13]), r.minute = std::uint8_t(v[14]), r.second = float(v[15]);
      r.magnitude = float(v[16]);
      if (n >= 24) {
        r.nccp = std::int16_t(v[17]), r.nccs = std::int16_t(v[18]);
        r.nctp = std::int16_t(v[19]), r.ncts = std::int16_t(v[20]);
        r.rcc = float(v[21]), r.rct = float(v[22]);
        r.cluster = std::int32_t(v[23]);
      } else {
        r.cluster = std::int32_t(v[17]);
      }
      const auto it = byId.find(std::int64_t(v[0]));
      // A result for an event not in the layer is no error and is left out of both counts.
      if (it == byId.end()) continue;
      attach(it->second, r);
      ++count;
    }
  } else if (EndsWithNoCase(file, "cnv")) {
    // Each event is a header line in fixed columns, counted from 0 with both ends included,
    // followed by its phase lines.
    while (RelocReadLine(f, line, sizeof line)) {
      if (std::strlen(line) <= 4) continue;
      QZ_RelocatedHypocentre r;
      const int yy = ReadColumnsInt(line, 0, 1, 0), mo = ReadColumnsInt(line, 2, 3, 0);
      const int dd = ReadColumnsInt(line, 4, 5, 0), hh = ReadColumnsInt(line, 7, 8, 0);
      const int mi = ReadColumnsInt(line, 9, 10, 0);
      const float ss = ReadColumnsFloat(line, 12, 16, 0);
      double lat = ReadColumnsFloat(line, 18, 24, 0), lon = ReadColumnsFloat(line, 27, 34, 0);
      // Short lines are possible, so the length is tested before the hemisphere letters are looked
      // at.
      const char ns = std::strlen(line) > 25 ? line[25] : ' ';
      const char ew = std::strlen(line) > 35 ? line[35] : ' ';
      if (ns == 'S' || ns == 's') lat = -lat;
      if (ew == 'W' || ew == 'w') lon = -lon;
      float depth = 0, mag = 0, res = 0;
      int unused = 0, id = 0;
      const int n = std::strlen(line) > 36
                        ? std::sscanf(line + 36, "%f %f %d %d %f", &depth, &mag, &unused, &id, &res)
                        : 0;
      // The fourth number is the event id and must be there; the residual after it may be missing
      // and then stays 0.
      if (n >= 4) {
        const auto it = byId.find(id);
        // The file gives two digits of the year, so a fixed year fills that place and only the
        // other fields are tested.
        if (it != byId.end() && RelocDateOk(2000, mo, dd, hh, mi, ss)) {
          const QZ_EqEvent& e = quakes[it->second];
          // The century comes from the event itself: 99 becomes 1999 for an event of 1999, and 4
          // becomes 2004 for one of 2004.
          r.year = std::int16_t(yy + (e.year < 2000 ? 1900 : 2000));
          r.month = std::uint8_t(mo), r.day = std::uint8_t(dd);
          r.hour = std::uint8_t(hh), r.minute = std::uint8_t(mi), r.second = ss;
          r.latitude = lat, r.longitude = lon, r.depth = depth, r.magnitude = mag;
          // The residual goes into rct because ApplyRelocation takes the event's rms from rcc and
          // rct.
          r.rct = res;
          attach(it->second, r);
          ++count;
        }
      } else {
        ++bad;
      }
      // The event's phase lines end at a short line or one with a blank
      // second character.
      while (RelocReadLine(f, line, sizeof line))
        if (std::strlen(line) <= 4 || line[1] == ' ') break;
    }
  } else {
    // JHD results: the last iteration of each event wins.
    while (RelocReadLine(f, line, sizeof line)) {
      if (line[0] == '\'') continue;  // the run's header line of file names
      int id, nph, iter;
      float dt, depth, sd;
      double lon, lat;
      if (std::sscanf(line, "%d %d %f %lf %lf %f %f %d", &id, &nph, &dt, &lon, &lat, &depth, &sd,
                      &iter) != 8) {
        ++bad;
        continue;
      }
      // The first iteration is not used. The limit on dt, about 11.6 days in seconds, keeps wild
      // values out of the date conversion.
      if (iter < 2 || !std::isfinite(dt) || std::fabs(dt) > 1e6) continue;
      const auto it = byId.find(id);
      if (it == byId.end()) continue;
      const QZ_EqEvent& e = quakes[it->second];
      QZ_RelocatedHypocentre r;
      // The file gives a shift in seconds against the event's present origin, not a date, so the
      // result depends on the time the event holds when the file is read.
      RelocSetDate(r, EventJulianDay(e, 0) + dt / 86400.0);
      r.magnitude = e.magnitude;
      r.latitude = lat, r.longitude = lon, r.depth = depth;
      r.rct = sd;
      attach(it->second, r);
      ++count;
    }
  }
  if (bad)
    platform::Log(platform::LogLevel::Warning, "%s: %d lines could not be read", file.c_str(), bad);
  return count;
}

// Copies each relocated record over its event. The record stays attached, so SavePhaseData can
// still select by it.
int QZ_GmapSeisEvt::ApplyRelocation() {
  int n = 0;
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    const QZ_RelocatedHypocentre* r = seis[i].relocated.get();
    if (!r) continue;
    QZ_EqEvent& e = quakes[i];
    // Pick times count from the origin, so they move against it to keep the arrivals in place:
    // with an origin 2 s later, d is -2 s and a pick at 5.0 becomes 3.0. This must come before the
    // event's date is overwritten.
    const double d = EventJulianDay(e, 0) -
                     JulianDayOfDate(r->year, r->month, r->day, r->hour, r->minute, r->second, 0);
    for (QZ_PhasePick& p : seis[i].picks) p.time = float(p.time + d * 86400.0);
    e.year = r->year, e.month = r->month, e.day = r->day;
    e.hour = r->hour, e.minute = r->minute, e.second = r->second;
    e.latitude = r->latitude, e.longitude = r->longitude;
    e.depth = r->depth, e.magnitude = r->magnitude;
    // The relocated record's errors are in metres, the event's in km (the
    // layer's error filters and the phase files read km).
    e.errorX = e.errorY = std::sqrt(r->ex * r->ex + r->ey * r->ey) / 1000.0f;
    e.errorZ = r->ez / 1000.0f;
    seis[i].rms = std::max(r->rcc, r->rct);
    ++n;
  }
  return n;
}

// Writes a "#" line for each event that passes the filter, then its picks; mode 1 keeps only
// relocated events. Returns 1 once the file is committed, even if no event passed.
int QZ_GmapSeisEvt::SavePhaseData(const std::string& file, const QZ_GeoProj* p, int mode) {
  error_.clear();
  FilterEvents(p);
  platform::AtomicFile out(file, "w");
  if (!out.IsOpen()) {
    error_ = "cannot create " + file;
    return 0;
  }
  platform::CNumericScope c;
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    const QZ_EqEvent& e = quakes[i];
    // State -2 ends the list, while other nonzero states only leave out their own event.
    if (e.state == -2) break;
    if (e.state != 0) continue;
    const QZ_SeisEvtData& d = seis[i];
    if (mode == 1 && !d.relocated) continue;
    out.Printf(
        "# %04d %02d %02d %02d %02d %05.2f %8.4f %9.4f %5.2f %4.2f %4.2f %4.2f %4.2f %d %d\n",
        e.year, e.month, e.day, e.hour, e.minute, double(e.second), e.latitude, e.longitude,
        double(e.depth), double(e.magnitude), double(e.errorX), double(e.errorZ), double(d.rms),
        d.id, d.relocated ? 1 : 0);
    for (const QZ_PhasePick& k : d.picks) {
      const std::string s = UpperAscii(k.station);
      out.Printf("%s %.2f %.2f %s\n", s.c_str(), double(k.time), double(k.weight), k.phase);
    }
  }
  // Success is reported only after the commit, so a failure there also returns 0 with error_ set.
  if (!out.Commit()) {
    error_ = "cannot write " + file;
    return 0;
  }
  return 1;
}
