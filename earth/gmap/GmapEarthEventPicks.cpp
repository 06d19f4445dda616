// The SAC headers of an event set completed from an event record and its
// picks: hypocentre, theoretical and observed times, station geometry, the
// time base moved to the origin (or the set cut to start there), and one SAC
// file per trace.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Rounding.h"
#include "core/DateTime.h"
#include "core/GreatCircle.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "maplayers/EqCatalogue.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace {

// Bit 1 of selection admits channels starting with B, bit 2 those starting with S, E or H, so 3
// admits both groups and 0 admits none. An empty channel name starts with the terminating zero and
// is refused.
bool EvtPicksChannelChosen(const char* channel, int selection) {
  const char c = channel[0];
  return ((selection & 1) && c == 'B') || ((selection & 2) && (c == 'S' || c == 'E' || c == 'H'));
}

// Network and code are joined with no separator, and blanks are cut from the end alone. The result
// is compared with the station name of a pick and also goes into the SAC file name.
std::string EvtPicksKey(const CStationObj& s) {
  std::string k = s.network + s.station;
  while (!k.empty() && k.back() == ' ') k.pop_back();
  return k;
}

}  // namespace

int QZ_GmapEarth::WriteSacWithEventPicks(QZ_WaveData* set, const QZ_EqEvent& e,
                                         const std::vector<QZ_PhaseFilePick>& picks, float zone,
                                         int selection, int align, const std::string& folderIn) {
  if (!set || !earthModel) return 0;
  eventMagnitude = e.magnitude;
  int y0 = 0, m0 = 0, d0 = 0, h0 = 0, mi0 = 0;
  float s0 = 0;
  platform::ScanC(set->setHeader.acqDate, "%4d/%2d/%2d", &y0, &m0, &d0);
  platform::ScanC(set->setHeader.acqTime, "%2d:%2d:%f", &h0, &mi0, &s0);
  s0 += float(set->setHeader.acqMicroseconds * 1e-6);
  // Taken before the header's date and time can be overwritten below; with align > 0 the origin's
  // own stamp replaces it.
  std::string stamp = SetStamp(*set);
  // The origin after the start, in s: whole days and seconds of the day
  // apart (a difference of Julian days near 2.46e6 loses some 50 us), to the
  // microsecond.
  const double day0 = JulianDayOfCalendarDate(y0, m0, d0);
  const double daySeconds0 = h0 * 3600.0 + mi0 * 60.0 + s0;
  // Positive when the origin is later than the first sample. The event time is in the given zone
  // and the set's in zone 0: an event at 10:00:00 in zone 8 and a set starting at 01:59:50 give
  // 36000 - 28800 - 7190 = 10 s.
  const double offset =
      std::round(((JulianDayOfCalendarDate(e.year, e.month, e.day) - day0) * 86400.0 +
                  e.hour * 3600.0 + e.minute * 60.0 + double(e.second) - zone * 3600.0 -
                  daySeconds0) *
                 1e6) /
      1e6;
  // The origin's date and time in zone 0.
  double originSeconds = daySeconds0 + offset;
  // The floor carries whole days in both directions: 86410 s becomes one day later and 10 s, while
  // -5 s becomes one day earlier and 86395 s.
  const double days = std::floor(originSeconds / 86400.0);
  originSeconds -= days * 86400.0;
  int oy = 0, om = 0, od = 0, oh = 0, omi = 0;
  float os = 0;
  JulianDayToDate(day0 + days, oy, om, od, oh, omi, os, 0);
  // The clock time from JulianDayToDate is replaced by one computed from the seconds of the day,
  // which have not passed through a large day number.
  oh = int(originSeconds / 3600.0);
  omi = int((originSeconds - oh * 3600.0) / 60.0);
  os = float(originSeconds - oh * 3600.0 - omi * 60.0);
  double shift = 0;
  int sy = y0, sm = m0, sd = d0, sh = h0, smi = mi0;
  float ss = s0;
  // With align the set's own start becomes the origin and shift equals offset, so shift - offset
  // is 0 further down. Without it shift stays 0, no sample is cut, and the traces start at
  // -offset.
  if (align > 0) {
    shift = offset;
    std::snprintf(set->setHeader.acqDate, sizeof set->setHeader.acqDate, "%4d/%2d/%2d", oy, om, od);
    std::snprintf(set->setHeader.acqTime, sizeof set->setHeader.acqTime, "%2d:%2d:%06.3f", oh, omi,
                  double(os));
    set->setHeader.acqMicroseconds = int32_t(std::lround((os - int(os)) * 1e6));
    sy = oy, sm = om, sd = od, sh = oh, smi = omi, ss = os;
    // The last field is seconds and milliseconds as one number: 7.25 s is written as 07250.
    stamp = platform::StrFormat("%04d_%02d_%02d_%02d_%02d_%05ld", oy, om, od, oh, omi,
                                std::lround(double(os) * 1000.0));
  }
  std::string folder = folderIn;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const float depth = e.depth;
  const float lon = float(e.longitude), lat = float(e.latitude);
  QZ_FK fk;
  fk.SetModel(*earthModel);
  fk.SetSourceReceiver(depth, 0);
  int written = 0;
  for (auto& tp : set->traces) {
    QZ_WaveTrace& t = *tp;
    CStationObj* st = t.station;
    if (!st || st->station.empty() || !EvtPicksChannelChosen(t.hdr.channel, selection)) continue;
    QZ_SacHeader& h = GmapEarthTraceSac(t, *st);
    h.evel = 0, h.evlo = lon, h.evla = lat, h.evdp = depth, h.mag = 0;
    // The source height is the depth with its sign turned and multiplied by 1000: a depth of 12.5
    // gives -12500.
    t.hdr.sx = e.longitude, t.hdr.sy = e.latitude, t.hdr.sz = -double(depth) * 1000;
    // The set cut to start at the origin: whole samples, toward zero.
    const double delta = t.hdr.delta;
    // The small nudge keeps a quotient just below a whole number from losing a sample: 0.3 / 0.1
    // is 2.9999999999999996 in double and must cut 3 samples, not 2. A negative shift gives a cut
    // of 0 or less, and nothing is removed.
    const long cut = delta > 0 ? TruncToInt(shift / delta + (shift > 0 ? 1e-7 : -1e-7)) : 0;
    if (cut > 0) {
      // A cut past the end leaves 0 samples. Otherwise the kept part moves to the front, which
      // std::copy allows for overlapping ranges when the target lies before the source. The vector
      // keeps its size, so the new length is held by sampleCount alone.
      const long keep = std::max(0L, long(t.GetSampleCount()) - cut);
      if (keep > 0)
        std::copy(t.samples.begin() + cut, t.samples.begin() + cut + keep, t.samples.begin());
      t.hdr.sampleCount = int32_t(keep);
      // A time already in the header counts from the old start, so it loses the time cut away: t1
      // = 12 s with 500 samples of 0.01 s removed becomes 7 s. Values of 0 or below mean no time
      // and stay.
      if (h.t1 > 0) h.t1 -= float(cut * delta);
      if (h.t2 > 0) h.t2 -= float(cut * delta);
    }
    h.npts = t.GetSampleCount();
    h.delta = float(delta);
    h.idep = 7;
    h.dist = QZ_Math::GreatCircleDistance(lon, lat, st->longitude, st->latitude) / 1000.0f;
    h.az = QZ_Math::GreatCircleAzimuth(lon, lat, st->longitude, st->latitude);
    double aP = 0, aS = 0;
    const double tP = fk.TravelTime(depth, 0, h.dist, 1, &aP, nullptr, nullptr);
    const double tS = fk.TravelTime(depth, 0, h.dist, 2, &aS, nullptr, nullptr);
    h.a = float(aP);
    // Written as a negated comparison so that NaN is caught too: 0, -12345 and NaN are all
    // replaced by the model's time, while a time of 0.0001 s or more is kept.
    if (!(h.t1 >= 0.0001f)) h.t1 = float(tP);
    if (!(h.t2 >= 0.0001f)) h.t2 = float(tS);
    SacSetText(h.kt1, 8, "tp_sy");
    SacSetText(h.kt2, 8, "ts_sy");
    // The model's times are also stored here, where the picks do not reach, so they can still be
    // compared with the observed ones after t1 and t2 are overwritten.
    h.t5 = float(tP), h.t6 = float(tS);
    SacSetText(h.kt5, 8, "tp_sy");
    SacSetText(h.kt6, 8, "ts_sy");
    h.xminimum = float(aP), h.xmaximum = float(aS);
    st->pAmplitude = 0;
    h.user1 = 0;
    const std::string key = EvtPicksKey(*st);
    // A phase file names a station by network and code or by its code
    // alone (as the location sample's does).
    std::string code = st->station;
    while (!code.empty() && code.back() == ' ') code.pop_back();
    for (const QZ_PhaseFilePick& p : picks) {
      // A time that is zero, negative or NaN is no pick. The first letter alone decides the phase,
      // so Pn and Pg both count as P, and of several matching picks the last in the list stays.
      if ((p.station != key && p.station != code) || p.phase.empty() || !(p.time > 0)) continue;
      const char c = p.phase[0];
      if (c == 'P' || c == 'p') {
        h.a = h.t1 = p.time;
        SacSetText(h.kt1, 8, "tp_ob");
        st->pAmplitude = p.polarity;
        h.user1 = p.polarity;
      } else if (c == 'S' || c == 's') {
        h.t2 = p.time;
        SacSetText(h.kt2, 8, "ts_ob");
      }
    }
    // Time 0 is the origin. The last sample lies at b + (npts - 1) delta.
    h.b = float(h.b + shift - offset);
    // With b = -10, 1001 samples and a delta of 0.01 s, e is 0. A trace left with no samples gets
    // e = b.
    h.e = h.b + float(std::max(0, h.npts - 1)) * h.delta;
    h.nzyear = sy;
    h.nzjday = DayOfYear(sy, sm, sd);
    h.nzhour = sh, h.nzmin = smi, h.nzsec = int(ss);
    // The nudge saves a millisecond that float rounding left just short: 0.34499997 gives 345
    // rather than 344.
    h.nzmsec = int((ss - int(ss)) * 1000 + 1e-4);
    t.hdr.startTime = shift - offset;
    // The pick indices follow the times; the times stay as they are.
    if (h.delta > 0) {
      // An index is the time after the first sample in units of delta: t1 = 3, b = -1 and delta =
      // 0.5 give 8.
      t.hdr.pickP = TruncToInt((h.t1 - h.b) / h.delta), t.hdr.pickPValue = 10;
      t.hdr.pickS = TruncToInt((h.t2 - h.b) / h.delta), t.hdr.pickSValue = 10;
    }
    st->pTime = h.t1, st->sTime = h.t2, st->distance = h.dist, st->azimuth = h.az;
    st->number = "99555";
    // The third character is read only if the first two are present; a shorter name gives 0, and
    // the component's orientation stays as it was.
    const char third = t.hdr.channel[0] && t.hdr.channel[1] ? t.hdr.channel[2] : 0;
    if (third == 'N') h.cmpaz = 0, h.cmpinc = 0;
    if (third == 'E') h.cmpaz = 90, h.cmpinc = 0;
    if (third == 'Z') h.cmpaz = 0, h.cmpinc = -90;
    if (!folder.empty()) {
      // Distance and azimuth are truncated, so 123.7 and 45.9 give d0123_a045. The channel's
      // length is bounded by its array, since a full field need not end in a zero.
      const std::string name = platform::StrFormat(
          "%s%s_d%04d_a%03d_%s_%s.sac", folder.c_str(), stamp.c_str(), TruncToInt(h.dist),
          TruncToInt(h.az), CapFileToken(key).c_str(),
          CapFileToken(std::string(t.hdr.channel, strnlen(t.hdr.channel, sizeof t.hdr.channel)))
              .c_str());
      if (SacWriteFile(name.c_str(), &h, t.GetSamples(), float(t.hdr.ampFactor * 1e6)) == 0)
        ++written;
      else
        platform::Log(platform::LogLevel::Warning, "SAC file not written: %s", name.c_str());
    }
  }
  // Called once, after the loop has changed sample counts, start times and picks of the traces.
  set->InitDisplay();
  // Three files count as one station, in whole numbers: 8 files give 2 and 2 files give 0. Without
  // a folder the headers are still completed, but the result is 0.
  return written / 3;
}
