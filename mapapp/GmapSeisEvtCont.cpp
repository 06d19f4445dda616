// Event waveforms cut from continuous records: for every shown event the
// hourly or daily SAC, SAC-set or SEED files of a year folder that cover its
// origin are read for the network's stations, and a window around the
// origin is written as the event's ".sacs" set.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/GreatCircle.h"
#include "core/Tokens.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "platform/JobControl.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "platform/StrFormat.h"
#include "waveform/FilterDesign.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveDataSeed.h"

namespace {

// The code without trailing blanks and dots, in upper case.
std::string SeisContCode(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
  return UpperAscii(s);
}

// The traces and stations of src moved to the end of dst.
void SeisContMoveTraces(QZ_WaveData& dst, QZ_WaveData& src) {
  // Stations move along with the traces because a trace refers to its station by pointer, and the
  // caller destroys src right after the merge. The lists are then cleared, as their moved-from
  // entries are no longer usable.
  for (auto& s : src.GetStationList()) dst.AddStation(std::move(s));
  src.GetStationList().clear();
  for (auto& t : src.GetTraceList()) dst.AddTrace(std::move(t));
  src.GetTraceList().clear();
}

// The Julian day (zone 0) of a SAC header's first sample.
double SeisContTraceStart(const QZ_SacHeader& h) {
  // A SAC header dates its reference time by year and day of the year, so day 60 of 2021 first
  // becomes 1 March. The first sample lies b seconds from that reference: b = 43.2 adds 0.0005
  // day.
  int month = 1, day = 1;
  DayOfYearToDate(h.nzjday, h.nzyear, month, day);
  return JulianDayOfDate(h.nzyear, month, day, h.nzhour, h.nzmin, float(h.nzsec + 0.001 * h.nzmsec),
                         0.0f) +
         double(h.b) / 86400.0;
}

}  // namespace

int QZ_GmapSeisEvt::FolderKind(const std::string& name) { return ContinuousRecordKind(name); }

// Builds a layer that can be cut from without touching this one: the shown events, their picks and
// a copy of the station network. The caller owns the network through *net, and the copy only
// points to it, so *net must outlive the copy. Without a linked network *net is left as it was,
// and net may be null only in that case.
std::unique_ptr<QZ_GmapSeisEvt> QZ_GmapSeisEvt::RecordsWorkerCopy(
    const QZ_GeoProj* proj, std::unique_ptr<QZ_GmapSeisNet>* net) {
  // The events shown now, with what the cut reads of them; the copy's own
  // filter (no region) then keeps exactly these.
  FilterEvents(proj);
  auto copy = std::make_unique<QZ_GmapSeisEvt>("", header.shortName);
  copy->header = header;
  copy->refTime = refTime;
  copy->timeZone = timeZone;
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    if (quakes[i].state == -2) break;
    if (quakes[i].state != 0) continue;
    copy->quakes.push_back(quakes[i]);
    // Copied field by field, since the relocated hypocentre is held by a unique pointer and needs
    // its own duplicate. A further field that the cut reads has to be added here, or the copy
    // would see its default.
    QZ_SeisEvtData d;
    d.id = seis[i].id;
    d.rms = seis[i].rms;
    d.picks = seis[i].picks;
    if (seis[i].relocated)
      d.relocated = std::make_unique<QZ_RelocatedHypocentre>(*seis[i].relocated);
    copy->seis.push_back(std::move(d));
  }
  if (net_) {
    *net = std::make_unique<QZ_GmapSeisNet>("", "");
    // The stations are duplicated rather than shared because the cut writes to them: it sets each
    // visited station's key.
    for (const auto& st : net_->stations)
      (*net)->stations.push_back(std::make_unique<CStationObj>(*st));
    copy->SetSeisNetLayer(net->get());
  }
  return copy;
}

// Extends the records copy by the settings and counts needed for writing files. The rule for *net
// is the same as for RecordsWorkerCopy.
std::unique_ptr<QZ_GmapSeisEvt> QZ_GmapSeisEvt::WriterWorkerCopy(
    const QZ_GeoProj* proj, std::unique_ptr<QZ_GmapSeisNet>* net) {
  std::unique_ptr<QZ_GmapSeisEvt> copy = RecordsWorkerCopy(proj, net);
  copy->velEst = velEst;
  copy->maxDist = maxDist;
  copy->surfaceElevation = surfaceElevation;
  std::copy(std::begin(locationSettings), std::end(locationSettings),
            std::begin(copy->locationSettings));
  copy->TakeWrittenCounts(*this);
  return copy;
}

// Works in either direction: here it seeds a new copy, and called on the layer with a finished
// copy it brings the results back. GetD2 takes its folder and file names from these paths, and
// relocation Steps 2 and 4a pass on the counts.
void QZ_GmapSeisEvt::TakeWrittenCounts(const QZ_GmapSeisEvt& copy) {
  stationsWritten = copy.stationsWritten;
  eventsWritten = copy.eventsWritten;
  picksWritten = copy.picksWritten;
  largestPickCount = copy.largestPickCount;
  hypoddStationPath = copy.hypoddStationPath;
  hypoddPhasePath = copy.hypoddPhasePath;
}

// Returns the number of event sets written. Each event gives a file-name stem; when the stem
// changes, the matching records are read into one set, which is kept for following events with the
// same stem. CutEventWaveforms then writes the window. A failed write does not stop the loop, so a
// positive count can come with a text in error_. With mode 1 only relocated events are cut.
int QZ_GmapSeisEvt::PickEventWaveformsFromRecords(const std::string& outFolder,
                                                  const std::string& yearFolder,
                                                  const QZ_GeoProj* proj, int mode,
                                                  const ContRecordSettings& cs,
                                                  platform::JobControl* job) {
  error_.clear();
  if (!net_) {
    error_ = "no station layer is linked";
    return 0;
  }
  std::string output = outFolder, year = yearFolder;
  if (!output.empty() && output.back() != '/') output += '/';
  if (!year.empty() && year.back() != '/') year += '/';
  const int kind = cs.folderKind;
  if (kind < 1 || kind > 6) return 0;
  if (!output.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(output, ec);
  }
  FilterEvents(proj);
  std::unique_ptr<QZ_WaveData> set;
  // No stem built below can equal this word, so the first event always goes through the reading
  // block.
  std::string current = "none";
  int written = 0;
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    if (job) {
      if (job->StopRequested()) break;
      job->SetProgress(long(i), long(quakes.size()));
      job->SetText(std::to_string(written) + " event set(s) written");
    }
    const QZ_EqEvent& e = quakes[i];
    if (e.state == -2) break;
    if (e.state == -1) continue;
    const QZ_SeisEvtData& d = seis[i];
    if (mode == 1 && !d.relocated) continue;
    const double origin = EventJulianDay(e, timeZone);
    // File names follow the clock of the records. An origin at 20:30 on 1 March 2021 with
    // recordZone 8 becomes 04:30 on 2 March, which gives kind 1 the stem 2021_03_02_04.
    double record = origin + cs.recordZone / 24.0;
    // Kind 5 ignores recordZone and takes the day before the event's catalogue date: an event of 1
    // March 2021 looks for 20210228.
    if (kind == 5) record = JulianDayOfDate(e.year, e.month, e.day, 0, 0, 0.0f, 0.0f) - 1.0;
    const QZ_SacTime rt = SacTimeOfJulianDay(record, 0.0f);
    std::string stem;
    // Kinds 1, 2 and 6 are named by the hour, 3, 4 and 5 by the day. The range check above leaves
    // only kind 1 for the default branch.
    switch (kind) {
      case 6:
      case 2:
        stem = platform::StrFormat("%04d%02d%02d%02d", rt.year, rt.month, rt.day, rt.hour);
        break;
      case 5:
      case 4: stem = platform::StrFormat("%04d%02d%02d", rt.year, rt.month, rt.day); break;
      case 3: stem = platform::StrFormat("%04d_%02d_%02d", rt.year, rt.month, rt.day); break;
      default:
        stem = platform::StrFormat("%04d_%02d_%02d_%02d", rt.year, rt.month, rt.day, rt.hour);
        break;
    }
    if (stem != current) {
      set.reset();
      // The network's stations within reach, at most 200.
      std::vector<std::string> listed;
      // The size of maxDistance is the reach in metres, the unit of the computed distance. Its
      // sign is a switch: a positive value also demands a pick of this event at the station, a
      // negative one takes stations without picks too.
      const float reach = std::fabs(cs.maxDistance);
      for (auto& st : net_->stations) {
        if (listed.size() >= 200) break;
        const std::string network = SeisContCode(st->network), station = SeisContCode(st->station);
        const std::string joined = network + station;
        // Set before the position and distance tests, so stations that these tests reject get
        // their key as well.
        st->key = joined;
        if (st->longitude < -180.0f) continue;
        const float dist = QZ_Math::GreatCircleDistance(float(e.longitude), e.latitude,
                                                        st->longitude, st->latitude);
        if (dist > reach) continue;
        if (cs.maxDistance > 0) {
          bool picked = false;
          for (const QZ_PhasePick& k : d.picks)
            if (UpperAscii(k.station) == joined) picked = true;
          if (!picked) continue;
        }
        listed.push_back(network + "." + station);
      }
      const std::string folder =
          kind == 6 || kind == 5
              ? platform::StrFormat("%s%04d%02d%02d/", year.c_str(), rt.year, rt.month, rt.day)
              : platform::StrFormat("%s%04d%02d/", year.c_str(), int(e.year), int(e.month));
      std::error_code ec;
      if (!std::filesystem::is_directory(folder, ec)) continue;
      std::vector<std::string> files;
      // Kinds 4 and 5 keep files per station and are searched with names such as 20210302.XX.ABC.
      // For the other kinds the stem alone selects the files and the station list is not used.
      if (kind == 4 || kind == 5) {
        for (const std::string& name : listed)
          for (std::string& f : ContinuousRecordFiles(folder, stem + "." + name))
            files.push_back(f);
      } else {
        files = ContinuousRecordFiles(folder, stem);
      }
      const double around =
          JulianDayOfDate(e.year, e.month, e.day, e.hour, e.minute, e.second, 0.0f);
      for (const std::string& f : files) {
        const bool sacs = RecordNameEnds(f, "SACS"), sac = !sacs && RecordNameEnds(f, "SAC");
        if (sacs && kind != 4 && kind != 5) continue;
        // Each file is read into a set of its kind; the traces join the
        // event's set.
        std::unique_ptr<QZ_WaveData> part;
        int got = 0;
        if (sacs) {
          part = std::make_unique<QZ_WaveDataSAC_Ex>();
          got = part->ReadFile(f, 1);
        } else if (sac) {
          part = std::make_unique<QZ_WaveDataSAC>();
          // A plain SAC file is read only around the event, while the SAC sets and SEED files are
          // read whole and trimmed later by the cut.
          got = part->ExtractAroundTime(f, 1, around, cs.before, cs.length);
        } else {
          part = std::make_unique<QZ_WaveDataSeed>();
          got = part->ReadFile(f, 1);
        }
        if (got <= 0 || part->GetTraceCount() < 1) continue;
        // Resample takes the sample interval, so a rate of 100 becomes 0.01 s. A rate of zero or
        // less keeps the recorded one.
        if (cs.samplingRate > 0) part->Resample(1.0f / float(cs.samplingRate));
        part->MakeSacHeaders();
        if (!set)
          set = std::move(part);
        else
          SeisContMoveTraces(*set, *part);
      }
      // Set even when no file gave a trace, so that the next event with this stem does not repeat
      // the search.
      current = stem;
    }
    if (!set || set->GetTraceCount() < 1) continue;
    set->UpdateStations(1);
    if (cs.bandHigh - cs.bandLow > 0.1f) {
      for (auto& t : set->GetTraceList()) {
        const float dt = float(t->GetDelta());
        QZ_FilterDesign f;
        // Corner frequencies are given as fractions of the sampling rate. For 1 to 10 Hz at dt =
        // 0.01 they are 0.005, 0.01, 0.1 and 0.15. The upper stop edge is held at 0.49, below the
        // Nyquist limit of 0.5: a bandHigh of 40 Hz would otherwise give 0.6. A trace whose design
        // fails stays unfiltered.
        if (!f.Design(2, 0.5f * cs.bandLow * dt, cs.bandLow * dt, cs.bandHigh * dt,
                      std::min(0.49f, 1.5f * cs.bandHigh * dt), 0.5f, 5.0f))
          continue;
        f.Apply(t->GetSamples(), t->GetSamples(), t->GetSampleCount());
        t->UpdateStatistics(false);
      }
    }
    // Stations the records left without a position take the network's.
    for (auto& st : set->GetStationList()) {
      // Longitudes of -180 or less, among them SAC's undefined -12345, count as missing. The
      // position matters later, as the cut derives azimuth and distance from it.
      if (st->longitude > -180.0f && st->longitude > -12340.0f) continue;
      const std::string key = UpperAscii(st->network + st->station);
      for (const auto& ns : net_->stations)
        if (UpperAscii(ns->network + ns->station) == key) {
          st->longitude = ns->longitude, st->latitude = ns->latitude;
          st->elevation = ns->elevation;
          break;
        }
    }
    QZ_EqEvent cut = e;
    if (cs.noMagnitude && cut.magnitude < 0.1f) cut.magnitude = -9.0f;
    if (CutEventWaveforms(*set, output, cut, d, cs, cs.maxDistance >= 0) > 0) ++written;
  }
  return written;
}

// Returns the number of traces written, or 0 when none qualifies or the file cannot be written.
// The set is changed on the way: missing SAC headers are added and the event's position is stored
// in the traces.
int QZ_GmapSeisEvt::CutEventWaveforms(QZ_WaveData& set, const std::string& output,
                                      const QZ_EqEvent& e, const QZ_SeisEvtData& d,
                                      const ContRecordSettings& cs, bool picksOnly) {
  const double origin = EventJulianDay(e, timeZone);
  const QZ_SacTime ot = SacTimeOfJulianDay(origin, 0.0f);
  // Seconds and milliseconds share one five-digit field in the file name, so 7.25 s is written as
  // 07250.
  const int ms = ot.second * 1000 + ot.msec;
  const std::string file =
      e.magnitude > 0
          ? platform::StrFormat("%s%04d_%02d_%02d_%02d_%02d_%05d_m%03.1f.sacs", output.c_str(),
                                ot.year, ot.month, ot.day, ot.hour, ot.minute, ms, e.magnitude)
          : platform::StrFormat("%s%04d_%02d_%02d_%02d_%02d_%05d.sacs", output.c_str(), ot.year,
                                ot.month, ot.day, ot.hour, ot.minute, ms);
  struct Cut {
    QZ_SacHeader h;
    std::vector<float> data;
  };
  std::vector<Cut> cuts;
  for (auto& tp : set.GetTraceList()) {
    QZ_WaveTrace& t = *tp;
    const double delta = t.GetDelta();
    // Written as a negated test so that a NaN interval is refused too.
    if (!(delta > 0) || t.GetSampleCount() < 1) continue;
    if (!t.GetSacHeader()) {
      QZ_SacHeader nh;
      SacNewHeader(&nh, float(delta), t.GetSampleCount(), 0.0f);
      t.SetSacHeader(nh);
    }
    QZ_SacHeader h = *t.GetSacHeader();
    // The window: the time before the origin (less when the record starts
    // later), then the window length.
    // (seconds to 0.1 ms, the precision a Julian day carries)
    const double hs =
        std::max(0.0, std::round((origin - SeisContTraceStart(h)) * 86400.0 * 1e4) / 1e4);
    // With delta 0.01, before 10, length 60 and an origin 100 s into the record, lead is 10, c is
    // 10000 - 1000 = 9000 and n is 7000. With the origin only 4 s in, lead shrinks to 4 and c to
    // 0, but n stays 7000, so the window reaches further past the origin. The 1e-6 keeps a
    // quotient just under a whole number from losing a sample.
    const double lead = std::min<double>(cs.before, hs);
    const long c = std::max(0L, long(std::floor(hs / delta + 1e-6)) - std::lround(lead / delta));
    const long n = std::lround((cs.before + cs.length) / delta);
    const long avail = long(t.GetSampleCount()) - c;
    if (std::strstr(t.hdr.unit, "mm/s")) h.idep = 7;
    const CStationObj* st = t.station;
    // Undefined codes ("-12345") are no part of the name picks are matched by.
    const std::string network = st ? st->network : SacGetDefinedText(h.knetwk, 8);
    const std::string station = st ? st->station : SacGetDefinedText(h.kstnm, 8);
    const std::string name = UpperAscii(network + station);
    int found = 0;
    bool any = false;
    for (const QZ_PhasePick& k : d.picks) {
      if (found >= 2) break;
      // The trace's name need only occur within the pick's station, so a trace without a network
      // code still matches a pick that carries one. At most two picks are used; any phase not
      // starting with P goes to t2.
      if (name.empty() || UpperAscii(k.station).find(name) == std::string::npos) continue;
      ++found;
      any = true;
      if (k.phase[0] == 'P') {
        h.t1 = k.time;
        SacSetText(h.kt1, 8, "tp_opr");
      } else {
        h.t2 = k.time;
        SacSetText(h.kt2, 8, "ts_opr");
      }
    }
    if (picksOnly && !any) continue;
    // At least half the window must be there: for n = 7000 a trace with 3499 samples left is
    // dropped and one with 3500 kept. The second test covers n below 2, where the half is 0, and
    // guarantees that x[0] exists below.
    if (avail < n / 2 || avail <= 0) continue;
    const QZ_SacTime start = SacTimeOfJulianDay(origin - lead / 86400.0, 0.0f);
    h.nzyear = start.year;
    h.nzjday = DayOfYear(start.year, start.month, start.day);
    h.nzhour = start.hour, h.nzmin = start.minute, h.nzsec = start.second, h.nzmsec = start.msec;
    h.npts = int(std::min(n, avail));
    h.delta = float(delta);
    h.o = 0;
    h.b = float(-lead);
    h.e = float(h.npts * delta + h.b);
    const std::string channel(t.hdr.channel, strnlen(t.hdr.channel, sizeof t.hdr.channel));
    SacSetStationCodes(&h, network, station, channel.empty() ? nullptr : channel.c_str());
    // Must come before the azimuth and distance, which read these fields. A trace without a
    // station keeps the position already in its header.
    if (st) h.stlo = st->longitude, h.stla = st->latitude, h.stel = st->elevation;
    h.stdp = 0;
    h.evlo = float(e.longitude), h.evla = float(e.latitude);
    t.hdr.sx = e.longitude, t.hdr.sy = e.latitude;
    h.evdp = e.depth, h.evel = 0;
    h.user0 = e.magnitude;
    SacSetText(h.kuser0, 8, "mag");
    h.iqual = d.relocated ? 10 : 0;
    h.az = QZ_Math::GreatCircleAzimuth(float(e.longitude), e.latitude, h.stlo, h.stla);
    h.dist = QZ_Math::GreatCircleDistance(float(e.longitude), e.latitude, h.stlo, h.stla) * 0.001f;
    // The third letter of a code such as BHZ tells the component; shorter codes fall back to the
    // first letter of kcmpnm. Letters other than Z, N and E leave the header's orientation
    // unchanged.
    const char comp = channel.size() > 2 ? channel[2] : SacGetText(h.kcmpnm, 8).c_str()[0];
    if (comp == 'Z') h.cmpaz = 0, h.cmpinc = -90;
    if (comp == 'N') h.cmpaz = 0, h.cmpinc = 0;
    if (comp == 'E') h.cmpaz = 90, h.cmpinc = 0;
    Cut k{h, std::vector<float>(std::size_t(h.npts))};
    const float* x = t.GetSamples() + c;
    const float first = x[0], factor = float(t.GetAmplitudeFactor() * 1e6);
    // The first sample is taken off as the offset, so every cut trace starts at zero.
    for (int j = 0; j < h.npts; ++j) k.data[std::size_t(j)] = (x[j] - first) * factor;
    cuts.push_back(std::move(k));
  }
  if (cuts.empty()) return 0;
  QZ_WaveDataSAC_Ex out;
  out.AllocSacSet(int(cuts.size()));
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    out.sacHeaders[i] = cuts[i].h;
    // Allocated with malloc because sacData buffers are released with free. The extra byte keeps
    // the request above zero for an empty trace, where malloc may return null without having
    // failed.
    out.sacData[i] = static_cast<float*>(std::malloc(sizeof(float) * cuts[i].data.size() + 1));
    if (!out.sacData[i]) return 0;
    std::memcpy(out.sacData[i], cuts[i].data.data(), sizeof(float) * cuts[i].data.size());
  }
  if (out.WriteSacsFile(file) != 0) {
    error_ = "Cannot write " + file;
    return 0;
  }
  return int(cuts.size());
}
