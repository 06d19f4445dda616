// The focal mechanism of the loaded event from its first motions: the
// observations of the set's Z traces (take-off angles in the layer's model),
// one of the two searches of the point source, the observation table, and
// the mechanism catalogue line of the result.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/GreatCircle.h"
#include "core/MultiVar.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "maplayers/EQMT.h"
#include "platform/AtomicFile.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

namespace {

// Radians per degree. The source and the search results hold degrees, while QZ_EQMT takes and
// returns radians, so values are multiplied on the way in and divided on the way out.
constexpr double kMechanismRad = 3.14159265358979323846 / 180.0;

// SAC's "undefined" number.
bool MechanismUndefined(float v) { return std::fabs(v + 12345.0f) < 0.5f; }

// The trace of a station whose channel name has `letter` as third character.
QZ_WaveTrace* MechanismTraceOf(QZ_WaveData& set, const CStationObj* st, char letter) {
  // The station is matched by pointer, not by name, and the first fitting trace wins. Traces
  // without a SAC header are skipped, which lets the caller use the header without a further test.
  for (int i = 0; i < set.GetTraceCount(); ++i) {
    QZ_WaveTrace* t = set.GetTrace(i);
    if (t && t->station == st && t->hdr.channel[2] == letter && t->GetSacHeader()) return t;
  }
  return nullptr;
}

// One accepted observation as the table shows it: distance in km, the angles in degrees, and the
// polarity or amplitude as value.
struct MechanismRow {
  double distance, azimuth, takeoff, value;
};

}  // namespace

// Gives the time of the first sample, not of the header's reference time, because b is added as a
// fraction of a day. An nzjday of 32 adds 31 days to January 1 and gives February 1. On false jd
// is left unchanged.
bool QZ_GmapEarth::FirstTraceJulianDay(QZ_WaveData* set, double& jd) {
  QZ_WaveTrace* t = set && set->GetTraceCount() > 0 ? set->GetTrace(0) : nullptr;
  const QZ_SacHeader* h = t ? t->GetSacHeader() : nullptr;
  if (!h) return false;
  // Day of year 1 is the year's first day.
  jd = JulianDayOfCalendarDate(h->nzyear, 1, 1) + (h->nzjday - 1) +
       DayFractionOfTime(h->nzhour, h->nzmin, float(h->nzsec + 0.001 * h->nzmsec), 0) +
       double(h->b) / 86400.0;
  return true;
}

// Returns 1 if there is no mechanism: no traces, no model, no usable observation, or a polarity
// search that found none. The result is written only for other values, so on 1 the caller's copy
// is untouched. capInversion and its source must exist before the call.
int QZ_GmapEarth::SearchFocalMechanism(QZ_FmResult* result, QZ_WaveData* set, float sourceDepth,
                                       int method, QZ_MultiVarObj* table, float threshold) {
  QZ_SourcePar& src = *capInversion->source;
  if (!set || set->GetTraceCount() <= 0 || !earthModel) return 1;
  const QZ_SacHeader* first = set->GetTrace(0)->GetSacHeader();
  const float magnitude = first ? first->user0 : 0.0f;
  // The event tag: the set's start and the magnitude.
  const std::string tag = SetStamp(*set) + platform::StrFormat("_M%.1f", double(magnitude));

  QZ_FK fk;
  fk.SetModel(*earthModel);
  fk.SetSourceReceiver(sourceDepth, 0);
  std::vector<QZ_FmObservation> obs;
  std::vector<MechanismRow> rows;
  int up = 0;
  for (const std::unique_ptr<CStationObj>& st : set->GetStationList()) {
    // Stations the user has deselected take no part, neither in the search nor in the table.
    if (!st->selected) continue;
    QZ_WaveTrace* z = MechanismTraceOf(*set, st.get(), 'Z');
    if (!z) continue;
    QZ_SacHeader& zh = *z->GetSacHeader();
    if (MechanismUndefined(zh.stla) || MechanismUndefined(zh.stlo) || MechanismUndefined(zh.evla) ||
        MechanismUndefined(zh.evlo))
      continue;
    // The distance comes in metres, and the model's travel times need km.
    const double dist = QZ_Math::GreatCircleDistance(zh.evlo, zh.evla, zh.stlo, zh.stla) * 0.001;
    const double az = QZ_Math::GreatCircleAzimuth(zh.evlo, zh.evla, zh.stlo, zh.stla);
    // A ray the model cannot trace leaves its outputs unwritten.
    const float none = std::numeric_limits<float>::quiet_NaN();
    float p[5] = {none, none, none, none, none}, q[5] = {none, none, none, none, none};
    fk.Do_TravTime(sourceDepth, 0, float(dist), 1, p);
    fk.Do_TravTime(sourceDepth, 0, float(dist), 2, q);
    // The polarity test also drops undefined values, since neither -12345 nor NaN is above -2. A
    // p[4] that is still NaN means the model traced no P ray to this distance, so there is no
    // take-off angle to use.
    if (!(zh.user5 > -2) || !std::isfinite(p[4])) continue;
    QZ_FmObservation o;
    o.phase = 'P';
    o.time = p[0];
    // A pick without an amplitude counts by its polarity alone.
    o.value = MechanismUndefined(zh.user1) ? zh.user5 : zh.user1;
    o.azimuth = float(az);
    o.takeoff = p[4];
    obs.push_back(o);
    // Added together with the observation, so that row i of the table describes observation i of
    // the search.
    rows.push_back({dist, az, p[4], o.value});
    // This changes the loaded set itself: the Z trace's component angles now hold the take-off
    // angle and azimuth of the P ray.
    zh.cmpinc = p[4];
    zh.cmpaz = float(az);
    if (zh.user5 > 0) ++up;
  }
  // Kept for AppendMechanismCatalogue, which reads the count and the set from the source. The set
  // is held by plain pointer and must outlive that use. The angles found go only to result and
  // table here, not into the source.
  src.stationCount = int(obs.size());
  src.waveSet = set;

  QZ_FmResult r;
  // Starts as "no mechanism", so an empty observation list skips both searches and reports 1.
  int flag = 1;
  if (!obs.empty()) {
    if (method == 1) {
      flag = QZ_SourcePar::FocalMechanismPolaritySearch(obs.data(), int(obs.size()), &r, nullptr,
                                                        nullptr, threshold);
    } else {
      QZ_FmParameter par[3];
      r = QZ_SourcePar::FocalMechanismGridSearch(obs.data(), int(obs.size()), par);
      // The grid search returns a mechanism without a flag of its own, so its result counts as
      // found.
      flag = 0;
    }
  }
  if (result && flag != 1) *result = r;

  if (table) {
    const int n = int(rows.size());
    // Room for at least one row is requested even without observations, so the header lines can
    // still be filled; dataRowCount then says 0.
    if (!table->Allocate(7, std::max(n, 1))) return flag;
    double** c = table->GetColumns();
    for (int i = 0; i < n; ++i) {
      c[0][i] = i;
      c[1][i] = rows[size_t(i)].distance;
      c[2][i] = rows[size_t(i)].azimuth;
      c[3][i] = rows[size_t(i)].takeoff;
      // All observations are P, which is code 1 in the legend of the second header line, and all
      // have the same weight in the last column.
      c[4][i] = 1;
      c[5][i] = rows[size_t(i)].value;
      c[6][i] = 1;
    }
    table->columnCount = 7;
    table->dataRowCount = n;
    QZ_Var1D* v = table->GetVariables();
    static const char* const kNames[7] = {"#", "~R", "Az", "Ad", "Phase", "Amp", "W"};
    static const char* const kUnits[7] = {" ", "km", "deg ", "Deg", " ", " ", " "};
    for (int k = 0; k < 7; ++k)
      v[k].SetRounded(n, kNames[k], kUnits[k], k == 0 ? 1 : k == 5 ? 2 : 0);
    QZ_EQMT mt;
    // Derives the second nodal plane from the one found, since the header line shows both.
    mt.SetStrikeDipRake(r.strike * kMechanismRad, r.dip * kMechanismRad, r.rake * kMechanismRad);
    table->header[0] = platform::StrFormat(
        "%s, la=%.4f, lo=%.4f, H=%.2f, M=%.2f", tag.c_str(), first ? double(first->evla) : 0.0,
        first ? double(first->evlo) : 0.0, first ? double(first->evdp) : 0.0, double(magnitude));
    table->header[1] = "Pahse, 1-Pn, 2-Sv, 3-Sh, 4-P/S ratio";
    // With 3 upward first motions among 10 observations this begins UP3/10.
    table->header[2] = platform::StrFormat("UP%d/%d, flag=%d", up, n, flag);
    table->header[3] =
        flag == 1
            ? std::string("Best: none (no mechanism fits the observations)\n")
            : platform::StrFormat("Best: FM1 %3.0f/%2.0f/%.0f FM2 %3.0f/%2.0f/%.0f, H:= %.2f\n",
                                  mt.plane1.strike / kMechanismRad, mt.plane1.dip / kMechanismRad,
                                  mt.plane1.rake / kMechanismRad, mt.plane2.strike / kMechanismRad,
                                  mt.plane2.dip / kMechanismRad, mt.plane2.rake / kMechanismRad,
                                  double(sourceDepth));
    table->headerCount = 4;
  }
  return flag;
}

// Needs a set that SearchFocalMechanism or TakeMechanismSource has put into the source. Returns 1
// only once the rewritten file is in place.
int QZ_GmapEarth::AppendMechanismCatalogue(const std::string& path) {
  const QZ_SourcePar& src = *capInversion->source;
  QZ_WaveData* set = src.waveSet;
  double jd = 0;
  if (path.empty() || !FirstTraceJulianDay(set, jd)) return 0;
  // No null test is needed: FirstTraceJulianDay has just succeeded, which requires a first trace
  // with a header.
  const QZ_SacHeader& h = *set->GetTrace(0)->GetSacHeader();
  std::string old;
  // The file is written anew with the line added: one that cannot be read
  // whole is left alone.
  if (!CapReadForRewrite(path, old)) return 0;
  std::error_code ec;
  // Asked before the file is opened for writing, because the column heading belongs only to a new
  // catalogue.
  const bool exists = std::filesystem::exists(path, ec);
  const QZ_SacTime at = SacTimeOfJulianDay(jd);
  std::string t;
  if (!exists) {
    t += "!ref=\" \"\n";
    t += "!lnk=\"Write a link here\"\n";
    t += "!time zone: 0.0 \n";
    t += "!Date\tLo(deg)\tLa(deg)\tDepth(km)\tMw\tstrike1\tdip1\tslip1\tNs\n";
  }
  // Place, depth and magnitude come from the first trace's header, but the angles and station
  // count from the source, so these must belong to the same event when the line is added.
  t += platform::StrFormat("%4d/%02d/%2d %02d:%02d:%05.2f %.4f %.4f %.2f %.2f %.1f %.1f %.1f %d\n",
                           at.year, at.month, at.day, at.hour, at.minute, at.Seconds(),
                           double(h.evlo), double(h.evla), double(h.evdp), double(h.user0),
                           double(src.strike), double(src.dip), double(src.rake), src.stationCount);
  // A last line without a line break would otherwise run into the new entry.
  if (!old.empty() && old.back() != '\n') old += '\n';
  platform::AtomicFile out;
  if (!out.Open(path, "wb")) return 0;
  out.Write(old);
  out.Write(t);
  return out.Commit() ? 1 : 0;
}

// Makes the source describe the event of this set: its angles are brought into QZ_EQMT's form, and
// position and depth are taken from the first trace. Without a header there it returns 0 and
// changes nothing.
int QZ_GmapEarth::TakeMechanismSource(QZ_WaveData* set) {
  QZ_WaveTrace* t = set && set->GetTraceCount() > 0 ? set->GetTrace(0) : nullptr;
  const QZ_SacHeader* h = t ? t->GetSacHeader() : nullptr;
  if (!h) return 0;
  QZ_SourcePar& src = *capInversion->source;
  QZ_EQMT mt;
  mt.SetStrikeDipRake(src.strike * kMechanismRad, src.dip * kMechanismRad,
                      src.rake * kMechanismRad);
  // The angles are read back from plane1 rather than kept as entered, so the source holds them as
  // QZ_EQMT expresses that plane.
  src.strike = float(mt.plane1.strike / kMechanismRad);
  src.dip = float(mt.plane1.dip / kMechanismRad);
  src.rake = float(mt.plane1.rake / kMechanismRad);
  src.longitude = h->evlo;
  src.latitude = h->evla;
  src.sourceDepth = h->evdp;
  src.waveSet = set;
  // Comes last, when angles, position, depth and set are all in place.
  CopyBackSource();
  return 1;
}
