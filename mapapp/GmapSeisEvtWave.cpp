// The waveform sets of the event layer: the reader a file name chooses, the
// loaded set and its working copy.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/Tokens.h"
#include "waveform/SacHeader.h"
#include "maplayers/GeoProj.h"
#include "core/DateTime.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/Hodogram.h"
#include "mapapp/WaveDataGse.h"
#include "numerics/Wavelet.h"
#include "platform/JobControl.h"
#include "platform/MessageBox.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataEvt.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveDataSeed.h"
#include "waveform/WaveDataSeg2.h"
#include "waveform/WaveDataWin.h"

namespace {

// Compares the end of a text with case counting, so the caller passes upper case. A text shorter
// than the ending does not match.
bool SeisWaveEnds(const std::string& up, const char* tail) {
  const std::string t(tail);
  return up.size() >= t.size() && up.compare(up.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

// Gives coordinates to those stations of a set that have none and returns how many it filled. The
// values go to the station, its traces and their SAC headers together, so that the three agree. It
// needs the traces already tied to their stations, which is why AdoptWaveData calls it after
// UpdateStations.
int QZ_GmapSeisEvt::PlaceStationsFromNetwork(QZ_WaveData& set) const {
  if (!net_) return 0;
  int placed = 0;
  for (auto& st : set.stations) {
    // Either the marker longitude or exactly 0/0 counts as not set. A station on the equator with
    // another longitude keeps its place.
    const bool unset = st->longitude <= -181.0f || (st->latitude == 0.0f && st->longitude == 0.0f);
    if (!unset) continue;
    // The network's station of the same code (its list may split a plain
    // list's codes into network and station differently).
    const CStationObj* known =
        net_->FindStation(QZ_GmapSeisNet::StationKey(st->network, st->station));
    if (!known) known = net_->FindStation(QZ_GmapSeisNet::StationKey("", st->station));
    // A network entry that has no position itself must not overwrite anything.
    if (!known || known->longitude <= -181.0f) continue;
    st->latitude = known->latitude;
    st->longitude = known->longitude;
    st->elevation = known->elevation;
    for (auto& t : set.traces) {
      if (t->station != st.get()) continue;
      t->hdr.rx = known->longitude, t->hdr.ry = known->latitude, t->hdr.rz = known->elevation;
      if (QZ_SacHeader* h = t->GetSacHeader()) {
        h->stla = known->latitude, h->stlo = known->longitude, h->stel = known->elevation;
      }
    }
    ++placed;
  }
  return placed;
}

void QZ_GmapSeisEvt::InitWaveDisplay(QZ_WaveData& set) {
  set.InitDisplay();
  // Set after InitDisplay, so that this value stands whatever InitDisplay put there.
  set.display.normalisation = 1;
}

// Chooses the reader by the name alone; the file is not opened. The first match wins, and null
// means that no reader takes the name, which LoadWaveformFile turns into an error. SAC and GSE are
// tested without a dot, so any name with those last letters is taken.
std::unique_ptr<QZ_WaveData> QZ_GmapSeisEvt::MakeWaveSetFor(const std::string& path) {
  const std::string up = UpperAscii(path);
  const std::string name = std::filesystem::path(path).filename().string();
  // Date-named WIN files end in a dot and six digits; numbered ones in ".NN".
  const bool winSeven = path.size() >= 7 && path[path.size() - 7] == '.' &&
                        std::all_of(path.end() - 6, path.end(),
                                    [](char c) { return std::isdigit((unsigned char)c) != 0; });
  const std::string ext = up.size() >= 3 ? up.substr(up.size() - 3) : up;
  // A text shorter than three characters does no harm: reading a string at its own length gives
  // the null character, and the tests stop at the first that fails.
  const bool winNumber =
      ext[0] == '.' && std::isdigit((unsigned char)ext[1]) && std::isdigit((unsigned char)ext[2]);
  if (SeisWaveEnds(up, ".SACS")) return std::make_unique<QZ_WaveDataSAC_Ex>();
  if (SeisWaveEnds(up, "SAC")) return std::make_unique<QZ_WaveDataSAC>();
  if (winSeven || winNumber) return std::make_unique<QZ_WaveDataWin>();
  if (SeisWaveEnds(up, ".EVT") || SeisWaveEnds(up, ".CNT")) {
    // Two formats share these endings. A file name of exactly 16 characters with its extension, or
    // CEA or CEQ anywhere in the path, folders included, selects the EVT reader.
    if (name.size() == 16 || up.find("CEA") != std::string::npos ||
        up.find("CEQ") != std::string::npos)
      return std::make_unique<QZ_WaveDataEVT>();
    return std::make_unique<QZ_WaveDataW32>();
  }
  if (SeisWaveEnds(up, ".SEED") || SeisWaveEnds(up, ".MSEED"))
    return std::make_unique<QZ_WaveDataSeed>();
  if (SeisWaveEnds(up, ".SG2")) return std::make_unique<QZ_WaveDataSeg2>();
  if (SeisWaveEnds(up, "GSE")) return std::make_unique<QZ_WaveDataGSE>();
  return nullptr;
}

// The settings are made on first use. CreateHodogram and CreateWavelet both read them here, so a
// change affects the next run of either.
QZ_WaveletSettings& QZ_GmapSeisEvt::GetWaveletSettings() {
  if (!wavelet_) wavelet_ = std::make_unique<QZ_WaveletSettings>();
  return *wavelet_;
}

void QZ_GmapSeisEvt::DeleteHodogram() { hodogram_.reset(); }

// Uses the first three traces of the current station, in the order of the set, over the samples on
// display. Fewer than three traces or an unknown wavelet return false and leave the earlier
// hodogram as it was.
bool QZ_GmapSeisEvt::CreateHodogram() {
  QZ_WaveData* set = wave_.get();
  CStationObj* st = set ? set->GetCurrentStation() : nullptr;
  if (!st) return false;
  std::vector<const QZ_WaveTrace*> three;
  for (const auto& t : set->traces)
    if (t->station == st && three.size() < 3) three.push_back(t.get());
  if (three.size() < 3) return false;
  std::unique_ptr<QZ_Wavelet> w(CreateWaveletByName(GetWaveletSettings()));
  if (!w) return false;
  const QZ_WaveDisplay& d = set->display;
  int64_t start = std::max<int64_t>(0, d.firstSample);
  int count = int(std::max<int64_t>(0, d.lastSample - start));
  // The three traces are read over one common index range, so the shortest one sets its length.
  for (const QZ_WaveTrace* t : three) count = std::min<int64_t>(count, t->GetSampleCount() - start);
  // The old object is taken out and filled again. When the computation fails it goes away with h,
  // and the layer is left without a hodogram.
  auto h = hodogram_ ? std::move(hodogram_) : std::make_unique<QZ_Hodogram>();
  if (!ComputeHodogram(*h, three[0], three[1], three[2], start, count, *w)) return false;
  hodogram_ = std::move(h);
  return true;
}

void QZ_GmapSeisEvt::DeleteWavelet() { transform_.reset(); }

// Transforms the displayed part of the current trace. The old result is dropped first, so after a
// false return there is none.
bool QZ_GmapSeisEvt::CreateWavelet() {
  transform_.reset();
  QZ_WaveData* set = wave_.get();
  const QZ_WaveTrace* t = set ? set->GetTrace(set->GetCurrentTraceIndex()) : nullptr;
  if (!t || t->GetSampleCount() <= 0) return false;
  const QZ_WaveDisplay& d = set->display;
  // The start is moved into the trace while the window keeps its length as far as samples allow: a
  // window from -100 to 400 on 1000 samples gives start 0 and count 500. A window behind the end
  // gives count 0 and is refused below.
  const int64_t start = std::clamp<int64_t>(d.firstSample, 0, t->GetSampleCount());
  const int count =
      int(std::min<int64_t>(d.lastSample - d.firstSample, t->GetSampleCount() - start));
  if (count < 16) return false;
  // The largest swing to either side, by which the signal is scaled. A trace of zeros would make
  // it 0, and then 1 is used as the divisor.
  const double top = std::max(t->GetMaxAmplitude(), -t->GetMinAmplitude());
  std::unique_ptr<QZ_Wavelet> w(CreateWaveletByName(GetWaveletSettings()));
  if (!w ||
      !w->SetSignal(t->GetSamples() + start, count, float(t->GetDelta()),
                    float(t->GetAmplitudeFactor() / (top > 0 ? top : 1.0))) ||
      !w->Transform())
    return false;
  transform_ = std::move(w);
  return true;
}

// The seconds are written as five digits of milliseconds: 7 March 2024, 04:05:05.25 gives
// 2024_03_07_04_05_05250. TemplateSetName builds file names from this tag, and CollectEventEntries
// and LoadEventWaveformSet look for them by it, so a change of format hides the sets saved before.
std::string QZ_GmapSeisEvt::EventTimeTag(const QZ_EqEvent& e) {
  char c[64];
  std::snprintf(c, sizeof c, "%04d_%02d_%02d_%02d_%02d_%05.0f", e.year, e.month, e.day, e.hour,
                e.minute, double(e.second) * 1000);
  return c;
}

// Without refresh it returns the present working set, which may be null. With refresh it builds a
// new one from the loaded set. The layer keeps ownership, and the next refresh destroys a working
// set still held here, so the pointer is not to be kept.
QZ_WaveData* QZ_GmapSeisEvt::GetWorkingWaveData(bool refresh) {
  if (!refresh) return working_.get();
  working_.reset();
  if (!wave_) return nullptr;
  auto w = std::make_unique<QZ_WaveDataSAC>();
  w->GetSetHeader() = wave_->GetSetHeader();
  // The copied header brings the loaded set's count along; the new set starts with no traces.
  w->GetSetHeader().traceCount = 0;
  for (const auto& st : wave_->stations) w->AddStation(CStationObj::Clone(*st));
  for (const auto& t : wave_->traces) {
    auto c = std::make_unique<QZ_WaveTrace>(t->hdr);
    if (const QZ_SacHeader* h = c->GetSacHeader()) {
      // The loaded traces point to stations of the loaded set. The copies must point to the cloned
      // stations, so each is found again by network and station code.
      const std::string code = SacGetDefinedText(h->knetwk, 8) + SacGetText(h->kstnm, 8);
      for (const auto& st : w->stations)
        if (st->network + st->station == code) {
          c->station = st.get();
          break;
        }
    }
    w->AddTrace(std::move(c));
  }
  w->display = wave_->display;
  working_ = std::move(w);
  return working_.get();
}

// Exchanges the loaded and the working set, and a second call brings the first state back. The
// hodogram was computed from the set that is now the working one and is dropped.
bool QZ_GmapSeisEvt::SwapWaveData() {
  if (!wave_ || !working_) return false;
  std::swap(wave_, working_);
  hodogram_.reset();
  return true;
}

namespace {
// The key that pairs a comparison trace with a loaded one.
std::string SeisEvtTraceKey(const QZ_WaveTrace& t) {
  const QZ_SacHeader* h = t.GetSacHeader();
  // An empty key means that the trace cannot be paired; the caller tests for it before comparing.
  if (!h) return {};
  return SacGetDefinedText(h->knetwk, 8) + SacGetText(h->kstnm, 8) + "_" + SacGetText(h->kcmpnm, 8);
}
}  // namespace

// Reads a second set into working_, keeps the traces that the loaded set has too, and gives each
// pair a common start. The loaded set can change as well, because whichever trace starts earlier
// is cut. The return value is what the reader reported, not the number of traces kept. The former
// working set is gone even when the call fails.
int QZ_GmapSeisEvt::LoadComparisonWaveforms(const std::string& path) {
  error_.clear();
  working_.reset();
  const std::string tail = UpperAscii(path.size() >= 4 ? path.substr(path.size() - 4) : path);
  const bool gse = tail.size() >= 3 && tail.substr(tail.size() - 3) == "GSE";
  if (!gse && tail != "SACS") {
    error_ = "comparison waveforms are read from a SAC set (.sacs) or a GSE2.1 file: " + path;
    return 0;
  }
  if (!wave_) {
    error_ = "no loaded set to compare with";
    return 0;
  }
  std::unique_ptr<QZ_WaveData> w;
  if (gse)
    w = std::make_unique<QZ_WaveDataGSE>();
  else
    w = std::make_unique<QZ_WaveDataSAC_Ex>();
  std::error_code ec;
  const int read = std::filesystem::is_regular_file(path, ec) ? w->ReadFile(path, 1) : 0;
  if (read <= 0 || w->GetTraceCount() <= 0) {
    error_ = "no trace could be read from " + path;
    return 0;
  }
  w->filePath = path;
  // Runs backwards, because deleting a trace moves the later ones down by one.
  for (int i = w->GetTraceCount() - 1; i >= 0; --i) {
    QZ_WaveTrace& c = *w->GetTrace(i);
    const std::string key = SeisEvtTraceKey(c);
    QZ_WaveTrace* match = nullptr;
    if (!key.empty())
      for (auto& t : wave_->traces)
        if (SeisEvtTraceKey(*t) == key) {
          match = t.get();
          break;
        }
    if (!match) {
      w->DeleteTrace(i);
      continue;
    }
    QZ_SacHeader* hc = c.GetSacHeader();
    QZ_SacHeader* hl = match->GetSacHeader();
    // Header words from the file: a pair they cannot place stays as read.
    if (!(hc->delta > 0) || !(hl->delta > 0) || !std::isfinite(hc->b) || !std::isfinite(hl->b) ||
        !std::isfinite(hc->e) || !std::isfinite(hl->e))
      continue;
    // The earlier one gives up its first samples and starts with the later.
    QZ_WaveTrace& earlier = hc->b <= hl->b ? c : *match;
    QZ_SacHeader* he = earlier.GetSacHeader();
    const float later = std::max(hc->b, hl->b);
    // Samples between the two starts: with b of 0 and 2.5 s and a delta of 0.01 it is 250.
    const double shift = (double(later) - he->b) / hc->delta;
    // A trace that ends before the other begins has nothing in common with it, and the pair stays
    // as read. The negated form also refuses a shift that is not a number.
    if (!(shift < double(earlier.GetSampleCount()))) continue;
    const int k = int(shift);
    if (k > 0 && k < earlier.GetSampleCount()) {
      // The samples move to the front of the same buffer, which keeps its size. The header's count
      // and start time below are what mark the shorter trace.
      std::copy(earlier.samples.begin() + k, earlier.samples.begin() + earlier.GetSampleCount(),
                earlier.samples.begin());
      earlier.hdr.sampleCount -= k;
      earlier.hdr.startTime += k * earlier.GetDelta();
      earlier.UpdateStatistics(false);
    }
    he->b = later;
    for (QZ_SacHeader* h : {hc, hl}) {
      // Both headers get their count from their own time span: b of 2.5, e of 10 and a delta of
      // 0.01 give about 750. The range test stands before the cast, because converting a value too
      // large for an int is undefined.
      const double npts = (double(h->e) - h->b) / h->delta;
      h->npts = npts > 0 && npts < 2147483647.0 ? int(npts) : 0;
    }
  }
  if (w->GetTraceCount() <= 0) {
    error_ = "no trace of " + path + " matches the loaded set";
    return 0;
  }
  w->UpdateStations(1);
  InitWaveDisplay(*w);
  working_ = std::move(w);
  return read;
}

// Splits a text such as "/data/win...2401011230_10" into the root "/data/win", the start
// "2401011230" and 10 minutes. A false return means an ordinary path. The outputs count only after
// true, as root and start are already filled when the minutes turn out wrong.
bool QZ_GmapSeisEvt::SplitWinLoadText(const std::string& text, std::string* root,
                                      std::string* start, int* minutes) {
  const std::size_t dots = text.find("...");
  if (dots == std::string::npos || dots == 0) return false;
  // The last underscore is the separator, so underscores in the folder names do no harm. One that
  // lies before the dots is refused.
  const std::size_t bar = text.rfind('_');
  if (bar == std::string::npos || bar < dots + 3) return false;
  *root = text.substr(0, dots);
  *start = text.substr(dots + 3, std::min<std::size_t>(10, bar - dots - 3));
  char* end = nullptr;
  const long m = std::strtol(text.c_str() + bar + 1, &end, 10);
  // No digits leave end where the parse began. The length must be from 1 minute to one day.
  if (end == text.c_str() + bar + 1 || m < 1 || m > 1440) return false;
  *minutes = int(m);
  return true;
}

// Null when no event is current or the index is out of range. The pointer leads into the vector
// and does not survive an insertion such as the one in AddEventFromWaveform.
QZ_EqEvent* QZ_GmapSeisEvt::GetCurrentEvent() {
  if (currentEvent < 0 || currentEvent >= int(quakes.size())) return nullptr;
  return &quakes[size_t(currentEvent)];
}

// Builds an event from the date and time texts of the set's header. The date must be complete,
// while the seconds may be missing and then count as 0. The output is written on success only.
bool QZ_GmapSeisEvt::RecordStart(QZ_EqEvent* e) const {
  const QZ_WaveData* set = wave_.get();
  if (!set) return false;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  if (std::sscanf(set->setHeader.acqDate, "%4d/%2d/%2d", &y, &mo, &d) != 3) return false;
  if (std::sscanf(set->setHeader.acqTime, "%2d:%2d:%lf", &h, &mi, &sec) < 2) return false;
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59)
    return false;
  *e = QZ_EqEvent{};
  e->year = int16_t(y), e->month = uint8_t(mo), e->day = uint8_t(d);
  e->hour = uint8_t(h), e->minute = uint8_t(mi);
  // The text may hold whole seconds with the fraction kept apart, as ShiftRecordTime writes it:
  // "12:34:56" with 250000 microseconds gives 56.25.
  e->second = float(sec + set->setHeader.acqMicroseconds * 1e-6);
  return true;
}

// Steps the loaded set to another record. The return of 1 says that a set is there, not that a
// record was found; without a further one the display, the working set and the hodogram stay.
int QZ_GmapSeisEvt::LoadEventWaveform(int step) {
  if (!wave_) return 0;
  // The set is not cleared first: a series without a next record keeps it.
  if (wave_->LoadEvent(step, 1023) >= 0 && wave_->GetTraceCount() > 0) {
    wave_->UpdateStations(1);
    InitWaveDisplay(*wave_);
    wave_->SelectStation(0);
    hodogram_.reset();
    working_.reset();
  }
  return 1;
}

// Moves the start of the set and the reference time of its SAC headers by the given hours. Going
// through Julian days carries over days and years: 03:00 on 1 January moved by -8 becomes 19:00 on
// 31 December.
bool QZ_GmapSeisEvt::ShiftRecordTime(double hours) {
  QZ_WaveData* set = wave_.get();
  QZ_EqEvent start;
  if (!set || !RecordStart(&start) || !std::isfinite(hours)) return false;
  const double jd = JulianDayOfDate(start.year, start.month, start.day, start.hour, start.minute,
                                    start.second, 0.0f) +
                    hours / 24.0;
  QZ_DateTime dt;
  JulianDayToDateTime(jd, dt, 0.0f);
  // Whole microseconds: the seconds field keeps the whole seconds.
  double whole = std::floor(dt.second + 1e-7);
  int micro = int(std::lround((dt.second - whole) * 1e6));
  // Rounding can fill up a second: 12.9999997 gives 12 and 1000000 microseconds, which is carried
  // over to 13 and 0.
  if (micro >= 1000000) micro -= 1000000, whole += 1;
  QZ_WaveSetHeader& sh = set->GetSetHeader();
  std::snprintf(sh.acqDate, sizeof sh.acqDate, "%04d/%02d/%02d", dt.year, dt.month, dt.day);
  std::snprintf(sh.acqTime, sizeof sh.acqTime, "%02d:%02d:%02d", dt.hour, dt.minute, int(whole));
  sh.acqMicroseconds = micro;
  for (auto& t : set->traces) {
    QZ_SacHeader* h = t->GetSacHeader();
    // A header without a usable year or day of the year stays as it is.
    if (!h || h->nzyear < 1 || h->nzjday < 1 || h->nzjday > 366) continue;
    // SAC counts days within the year, so the date is 1 January plus nzjday - 1: day 60 adds 59.
    const double r = JulianDayOfDate(h->nzyear, 1, 1, h->nzhour, h->nzmin,
                                     float(h->nzsec + 0.001 * h->nzmsec), 0.0f) +
                     (h->nzjday - 1) + hours / 24.0;
    const QZ_SacTime s = SacTimeOfJulianDay(r, 0.0f);
    h->nzyear = s.year;
    h->nzjday = DayOfYear(s.year, s.month, s.day);
    h->nzhour = s.hour, h->nzmin = s.minute, h->nzsec = s.second, h->nzmsec = s.msec;
  }
  ++set->modified;
  return true;
}

// Adds an event unless it falls within 0.1 s of the one it is compared with, and returns its
// index, or -1 if it was not added. The comparison takes the first event at or after the new time,
// else the last of the list, and relies on a list in time order.
int QZ_GmapSeisEvt::AddEventFromWaveform(const QZ_EqEvent& e) {
  const float zone = templ.zoneHours;
  const double day = EventJulianDay(e, zone);
  // For an empty list: 0.2 days are 17280 s, far beyond the limit, so the event is added.
  double other = day + 0.2;
  if (!quakes.empty()) {
    other = EventJulianDay(quakes.back(), zone);
    for (const QZ_EqEvent& q : quakes) {
      const double jd = EventJulianDay(q, zone);
      if (jd >= day) {
        other = jd;
        break;
      }
    }
  }
  if (std::fabs(other - day) * 86400 < 0.1) return -1;
  // Put at its place in time, so that the list stays in time order.
  QZ_EqEvent copy = e;
  copy.state = 0;
  InsertEventByTime(copy, QZ_SeisEvtData{});
  // The insertion gives no index here, so the event is found again by its time, to within a
  // millisecond.
  for (std::size_t i = 0; i < quakes.size(); ++i)
    if (std::fabs(EventJulianDay(quakes[i], zone) - day) * 86400 < 1e-3) return int(i);
  return int(quakes.size()) - 1;
}

// The current event's time tag, or the name of the source file when no event is current. The
// result is never empty, so a file name can be built on it.
std::string QZ_GmapSeisEvt::TemplateSetName(const std::string& source) {
  const QZ_EqEvent* current = GetCurrentEvent();
  std::string name = current ? EventTimeTag(*current) : GetFileNamePart(source, true);
  return name.empty() ? std::string("event") : name;
}

// Copies the events, picks, template settings, stations and earth layers, so that work on the copy
// does not touch this layer. The copy gets plain pointers to the new network and earth layers; the
// caller owns both through net and earth and must keep them as long as the copy is used. The
// loaded waveforms are not copied.
std::unique_ptr<QZ_GmapSeisEvt> QZ_GmapSeisEvt::TemplateWorkerCopy(
    std::unique_ptr<QZ_GmapSeisNet>* net, std::unique_ptr<QZ_GmapEarth>* earth) const {
  auto copy = std::make_unique<QZ_GmapSeisEvt>("", header.shortName);
  copy->header = header;
  copy->refTime = refTime;
  copy->timeZone = timeZone;
  copy->templ = templ;
  copy->quakes = quakes;
  copy->currentEvent = currentEvent;
  copy->seis.reserve(seis.size());
  for (const QZ_SeisEvtData& s : seis) {
    // Copied field by field, with a new object for the relocated hypocentre. A field added to the
    // struct has to be added here too.
    QZ_SeisEvtData d;
    d.id = s.id;
    d.rms = s.rms;
    d.picks = s.picks;
    if (s.relocated) d.relocated = std::make_unique<QZ_RelocatedHypocentre>(*s.relocated);
    copy->seis.push_back(std::move(d));
  }
  // Without a linked network the caller's pointer is not touched and the copy has no network
  // either.
  if (net_) {
    *net = std::make_unique<QZ_GmapSeisNet>("", "");
    for (const auto& st : net_->stations)
      (*net)->stations.push_back(std::make_unique<CStationObj>(*st));
    copy->SetSeisNetLayer(net->get());
  }
  if (earth_) {
    // The arrivals read the model's layers only.
    *earth = std::make_unique<QZ_GmapEarth>();
    // An earth layer without a model gives a copy without one, so tests for a model turn out the
    // same on both.
    if (const QZ_Earth_LayEHS* m = earth_->GetEarthModel()) {
      (*earth)->earthModel->layers = m->layers;
      (*earth)->earthModel->layerCount = m->layerCount;
    } else {
      (*earth)->earthModel.reset();
    }
    (*earth)->eventMagnitude = earth_->eventMagnitude;
    copy->SetEarthLayer(earth->get());
  }
  return copy;
}

// Saves the whole folder, then loads the last source that gave traces once more, this time with
// linking that adds an event if none fits. That set stays loaded, in place of the one from before.
int QZ_GmapSeisEvt::SaveEventWaveformsOfFolder(const std::string& path, const std::string& folder,
                                               const QZ_GeoProj* proj) {
  std::string last;
  const int total = SaveEventWaveformFiles(path, folder, proj, nullptr, nullptr, &last);
  if (!last.empty()) LinkWaveformsToEvent(last, 1023, 1, 1);
  return total;
}

// Goes through the files beside path that share its extension and saves each as SaveEventWaveforms
// does. Returns the number of traces over all files. Each file it can read becomes the loaded set,
// so the one from before is lost. The job, the tally and lastSource may be null.
int QZ_GmapSeisEvt::SaveEventWaveformFiles(const std::string& path, const std::string& folder,
                                           const QZ_GeoProj* proj, platform::JobControl* job,
                                           QZ_LibraryTally* tally, std::string* lastSource) {
  namespace fs = std::filesystem;
  const std::string ext = GetExtension(path);
  fs::path dir = fs::path(path).parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.' || !entry.is_regular_file(ec)) continue;
    // A path without an extension selects the files that have none.
    if (ext.empty() ? !GetExtension(name).empty() : GetExtension(name) != ext) continue;
    files.push_back(entry.path().string());
  }
  if (ec && files.empty()) {
    error_ = "cannot list the folder " + dir.string();
    return 0;
  }
  // A folder lists its files in no fixed order. Sorting makes runs repeatable and settles which
  // source is the last.
  std::sort(files.begin(), files.end());
  std::string out = folder.empty() ? templ.folder : folder;
  if (!out.empty() && out.back() != '/') out += '/';
  int total = 0, sets = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (job) {
      // Between files: a stopped run keeps the sets it wrote.
      if (job->StopRequested()) break;
      job->SetProgress(long(i), long(files.size()));
      job->SetText(std::to_string(sets) + " set(s) written");
    }
    const std::string& f = files[i];
    const int saved = SaveEventWaveforms(f, folder, proj);
    if (saved <= 0) continue;
    total += saved, ++sets;
    if (lastSource) *lastSource = f;
    // The name is asked for right after the save, while the event linked by it is still current,
    // so it equals the name the save used.
    if (tally) {
      ++tally->written;
      // The library file of the set (format 0), else the source file whose
      // traces went into single SAC files.
      tally->last = templ.format == 0 ? out + TemplateSetName(f) + ".sacs" : f;
    }
  }
  return total;
}

bool QZ_GmapSeisEvt::DesignFilter(int type, float f1, float f2, float f3, float f4, float a,
                                  float b) {
  if (!wave_ || wave_->GetTraceCount() <= 0) return false;
  const float d = float(wave_->GetTrace(0)->GetDelta());
  // Frequencies become fractions of the sampling rate: 5 Hz at a delta of 0.01 s gives 0.05. The
  // first trace's interval stands for the whole set.
  return filterDesign_.Design(type, f1 * d, f2 * d, f3 * d, f4 * d, a, b) != 0;
}

// Loads path, or takes the loaded set when path is empty, cuts the traces to the template's window
// and writes them as one .sacs set or as single SAC files. Linking here looks for a matching event
// but adds none. Returns the number of traces saved; 0 also covers an event below the magnitude
// limit or outside the region.
int QZ_GmapSeisEvt::SaveEventWaveforms(const std::string& path, const std::string& folder,
                                       const QZ_GeoProj* proj) {
  if (!path.empty() && LinkWaveformsToEvent(path, 1023, 0, 0) < 1) return 0;
  QZ_WaveData* set = wave_.get();
  if (!set || set->GetTraceCount() < 1) return 0;
  const QZ_SacHeader* h0 = set->GetTrace(0)->GetSacHeader();
  if (!h0) {
    error_ = "the loaded set has no SAC headers";
    return 0;
  }
  if (templ.minMagnitude > h0->user0) return 0;
  if (proj && !proj->InRegionF(h0->evlo, h0->evla)) return 0;
  std::string out = folder.empty() ? templ.folder : folder;
  if (!out.empty() && out.back() != '/') out += '/';
  const QZ_EqEvent* current = GetCurrentEvent();
  const std::string name = TemplateSetName(path.empty() ? set->filePath : path);
  const bool asSet = templ.format == 0;
  const float tb = templ.secondsBefore, ta = templ.secondsAfter;
  QZ_WaveDataSAC_Ex joined;
  std::vector<std::pair<QZ_SacHeader, std::vector<float>>> records;
  int saved = 0;
  for (auto& tp : set->traces) {
    QZ_WaveTrace& t = *tp;
    CStationObj* st = t.station;
    QZ_SacHeader* sac = t.GetSacHeader();
    if (!st || !sac || !st->selected || st->station.empty()) continue;
    if (sac->dist > templ.maxDistance) continue;
    // SAC marks an undefined time with -12345, so a trace with neither t1 nor t2 is passed over.
    if (sac->t1 < -1000 && sac->t2 < -1000) continue;
    // The label says that user0 holds a magnitude. Where it is missing, the current event's value
    // is entered, or -9 without an event. This changes the header of the loaded trace, not just
    // the saved one.
    if (!std::strstr(SacGetText(sac->kuser0, 8).c_str(), "mag")) {
      sac->user0 = current ? current->magnitude : -9.0f;
      SacSetText(sac->kuser0, 8, "mag");
    }
    const std::string stationName = st->network + st->station;
    t.RemoveMean(5, 25);
    // From here on the header and the samples are copies, so thinning and cutting leave the loaded
    // trace alone.
    QZ_SacHeader h = *sac;
    std::vector<float> x(t.GetSamples(), t.GetSamples() + std::max(0, t.GetSampleCount()));
    if (!(h.delta > 0) || x.empty()) continue;
    if (ta > 0.1f && templ.samplingRate > 0) {
      // Toward the sampling rate, on a copy: the loaded trace stays.
      const double ratio = std::floor((1.0 / templ.samplingRate) / h.delta);
      // The ratio was rounded down, so the new rate does not fall below the wanted one: 20 per
      // second from a delta of 0.004 gives 12.5, hence factor 12 and about 20.8 per second. Ratios
      // below 2 or above 19 leave the samples as they are.
      const int factor = ratio >= 2 && ratio <= 19 ? int(ratio) : 0;
      if (factor >= 2 && factor <= 19) {
        QZ_WaveTrace copy(t.hdr);
        std::copy(x.begin(), x.end(), copy.samples.begin());
        copy.ChangeRate(factor);
        x.assign(copy.samples.begin(), copy.samples.begin() + copy.GetSampleCount());
        h.delta *= float(factor);
        h.npts = int(x.size());
        h.e = h.b + h.delta * float(std::max(0, h.npts - 1));
      }
    }
    int cut = 0;
    if (!std::isfinite(h.b) || !std::isfinite(h.e)) continue;
    // Cuts at the front if the trace begins earlier than tb seconds before zero: b of -30, tb of
    // 10 and a delta of 0.25 give 80 samples. A later beginning is kept whole.
    if (-tb - h.b > 0) {
      // A cut beyond the samples leaves nothing to save.
      const double c = std::floor((-tb - double(h.b)) / h.delta);
      if (!(c < double(x.size()))) continue;
      cut = int(c);
    }
    if (cut > 0) {
      // The new reference: the old one plus (cut * delta - b) seconds,
      // origin at 0.
      const double jd0 = JulianDayOfDate(h.nzyear, 1, 1, h.nzhour, h.nzmin,
                                         float(h.nzsec + 0.001 * h.nzmsec), 0.0f) +
                         (h.nzjday - 1);
      const QZ_SacTime r = SacTimeOfJulianDay(jd0 + (cut * double(h.delta) - h.b) / 86400.0, 0.0f);
      h.nzyear = r.year;
      h.nzjday = DayOfYear(r.year, r.month, r.day);
      h.nzhour = r.hour, h.nzmin = r.minute, h.nzsec = r.second, h.nzmsec = r.msec;
      h.b = -tb;
      h.o = 0;
    }
    if (h.e - h.b > ta) h.e = h.b + ta;
    const double span = (double(h.e) - h.b) / h.delta;
    long npts = span > 0 && span < 2e9 ? long(span) : 0;
    // The header's span may promise more samples than there are, so the count is held to what
    // remains after the cut.
    npts = std::min<long>(npts, long(x.size()) - cut);
    // Less than half of the wanted length is not worth saving: with ta of 60 s and a delta of 0.5
    // at least 60 samples are needed.
    if (npts < long(ta / h.delta / 2) || npts <= 0) continue;
    h.npts = int(npts);
    std::vector<float> part(x.begin() + cut, x.begin() + cut + npts);
    if (!asSet) {
      // The channel field may be full to its last byte without a closing null, so the length is
      // bounded by the array.
      const std::string channel(t.hdr.channel, strnlen(t.hdr.channel, sizeof t.hdr.channel));
      const std::string file = out + name + "_" + stationName + "_" + channel + ".sac";
      if (SacWriteFile(file.c_str(), &h, part.data(), float(t.hdr.ampFactor * 1e6)) != 0) continue;
    } else {
      // Held back until the loop ends, because the joined set is allocated for a known number of
      // records.
      records.emplace_back(h, std::move(part));
    }
    ++saved;
  }
  if (asSet && !records.empty()) {
    joined.AllocSacSet(int(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
      joined.sacHeaders[i] = records[i].first;
      joined.sacData[i] =
          static_cast<float*>(std::malloc(sizeof(float) * records[i].second.size()));
      if (!joined.sacData[i]) return 0;
      std::memcpy(joined.sacData[i], records[i].second.data(),
                  sizeof(float) * records[i].second.size());
    }
    // A set that cannot be written is skipped (its traces are not counted).
    if (joined.WriteSacsFile(out + name + ".sacs") != 0) return 0;
  }
  return saved;
}

// Lists the template folder's files for an event, one entry per file with the file name in the
// place of the station code. A folder that cannot be read gives an empty list.
void QZ_GmapSeisEvt::CollectEventEntries(const QZ_EqEvent& e,
                                         std::vector<std::unique_ptr<CStationObj>>& list) const {
  list.clear();
  const std::string tag = EventTimeTag(e);
  std::vector<std::string> names;
  std::error_code ec;
  const std::string folder = templ.folder.empty() ? std::string(".") : templ.folder;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || name.compare(0, tag.size(), tag) != 0) continue;
    // The tag must end here. Names going on with a dot or an underscore are the sets and single
    // files of the event; one with a further digit has another tag.
    if (name.size() == tag.size() || name[tag.size()] == '.' || name[tag.size()] == '_')
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) list.push_back(std::make_unique<CStationObj>("", n));
}

// Makes an event current and writes the index really used back to the caller: one out of range
// becomes 0. Null comes back for an empty list only. Without a loaded set nothing is read from
// disk.
QZ_EqEvent* QZ_GmapSeisEvt::SelectEvent(int* index) {
  int i = index ? *index : 0;
  if (quakes.empty()) {
    if (index) *index = 0;
    return nullptr;
  }
  if (i < 0 || i >= int(quakes.size())) i = 0;
  if (index) *index = i;
  QZ_EqEvent* chosen = &quakes[size_t(i)];
  if (!wave_) {
    currentEvent = i;
    return chosen;
  }
  std::vector<std::unique_ptr<CStationObj>> entries;
  CollectEventEntries(*chosen, entries);
  // Without any entry the earlier current event stays.
  if (entries.empty())
    platform::MessageBox::Show("No any waveform found for this event");
  else
    currentEvent = i;
  if (currentEvent >= 0 && currentEvent < int(quakes.size())) LoadEventWaveformSet(i, 1023, 0);
  return chosen;
}

// Loads the set saved under the event's time tag and asks for a file when it is missing or when no
// set is loaded yet. A cancelled dialog returns 0 and leaves the loaded set alone.
int QZ_GmapSeisEvt::LoadEventWaveformSet(int e, int value, int mode) {
  if (e < 0 || e >= int(quakes.size())) return 0;
  std::string folder = templ.folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string expected = folder + EventTimeTag(quakes[size_t(e)]) + ".sacs";
  std::string path = expected;
  std::error_code ec;
  // The dialog also asks when the expected set is missing, so that a loaded
  // set is not given up for a file that is not there.
  if (!wave_ || !std::filesystem::is_regular_file(expected, ec))
    path = AskOpenPath(expected, "(*.seed;*.sacs)|*.seed;*.sacs||");
  if (path.empty()) return 0;
  const std::string tail = LowerAscii(path.size() >= 4 ? path.substr(path.size() - 4) : path);
  // A .sacs set is loaded without matching, so the current event stays. For other files the event
  // is looked up by time.
  const int link = tail == "sacs" ? -1 : 0;
  const int r = LinkWaveformsToEvent(path, value, mode, link);
  if (r < 1 || !wave_) return 0;
  InitWaveDisplay(*wave_);
  return r;
}

// A negative link loads the file and leaves the current event alone, 0 also looks for an event
// that fits, and a positive one adds an event if none fits. Returns the trace count, or 0 when the
// load failed.
int QZ_GmapSeisEvt::LinkWaveformsToEvent(const std::string& path, int value, int mode, int link) {
  (void)value;  // the channel selection: all channels
  const int r = LoadWaveformFile(path);
  if (r <= 0 || link < 0) return r;
  LinkLoadedSetToEvent(link, mode);
  return r;
}

// Finds the catalogue event that belongs to the record, makes it current and has its arrivals
// written into the SAC headers. If none fits and link is positive, an event is made from the set
// itself.
void QZ_GmapSeisEvt::LinkLoadedSetToEvent(int link, int mode) {
  QZ_WaveData* set = wave_.get();
  QZ_EqEvent start;
  if (!set || set->GetTraceCount() <= 0 || link < 0 || !RecordStart(&start)) return;
  const double t0 = EventJulianDay(start, set->zoneHours);
  const QZ_WaveTrace* first = set->GetTrace(0);
  const double length = first->GetSampleCount() * first->GetDelta();
  int match = -1;
  for (std::size_t i = 0; i < quakes.size(); ++i) {
    const double jd = EventJulianDay(quakes[i], templ.zoneHours);
    if (jd < t0) continue;
    // Only the first event at or after the record start is tested, which relies on the time order
    // of the list. It must fall within the first 80 percent of the first trace: up to 80 s into a
    // record of 100 s.
    if ((jd - t0) * 86400 < 0.8 * length) match = int(i);
    break;
  }
  // Becomes -1 when nothing fits, also with link 0, so the former event does not stay current
  // beside a set it has no part in.
  currentEvent = match;
  if (match >= 0 && earth_ && earth_->GetEarthModel()) {
    // The event's arrivals in the set's headers.
    std::vector<QZ_PhaseFilePick> picks;
    if (size_t(match) < seis.size())
      for (const QZ_PhasePick& p : seis[size_t(match)].picks) {
        QZ_PhaseFilePick q;
        // The fixed fields may lack a closing null, so the length is bounded.
        q.station = std::string(p.station, strnlen(p.station, sizeof p.station));
        q.phase = std::string(p.phase, strnlen(p.phase, sizeof p.phase));
        q.time = p.time, q.weight = p.weight, q.polarity = p.polarity;
        picks.push_back(q);
      }
    earth_->WriteSacWithEventPicks(set, quakes[size_t(match)], picks, templ.zoneHours, 1023, mode,
                                   "");
  }
  if (match >= 0 || link == 0) return;
  // An event made from the set: its own record, else the record start and
  // the first trace's source.
  QZ_EqEvent e = start;
  if (set->event) {
    const QZ_WaveEvent& w = *set->event;
    e.year = w.year, e.month = w.month, e.day = w.day, e.hour = w.hour, e.minute = w.minute;
    e.second = w.second, e.magnitude = w.magnitude, e.depth = w.depth;
    e.latitude = w.latitude, e.longitude = w.longitude;
  } else {
    const QZ_SacHeader* h = first->GetSacHeader();
    // The origin time counts in seconds from the reference. The second test leaves out SAC's
    // undefined value of -12345.
    if (h && std::fabs(h->o) > 0.0001f && h->o > -12344) e.second += h->o;
    e.latitude = first->hdr.sy;
    e.longitude = first->hdr.sx;
    // The source height runs upwards in metres and the depth downwards in kilometres: -8000 gives
    // 8.
    e.depth = float(-first->hdr.sz * 0.001);
    if (h && std::string(h->kuser0, strnlen(h->kuser0, 8)).find("mag") != std::string::npos)
      e.magnitude = h->user0;
  }
  // Becomes -1 when the time lies too close to the event it is compared with.
  currentEvent = AddEventFromWaveform(e);
  for (auto& t : set->traces) t->RemoveMean(5, 25);
  set->SortStations(2);
}

// The common last step of the loads that bring in a new set; a null set clears the layer. Stations
// are built first, then placed from the network, and the display comes after. The working set and
// the hodogram belong to the old set and go with it. Pointers into the old set end here.
void QZ_GmapSeisEvt::AdoptWaveData(std::unique_ptr<QZ_WaveData> set) {
  if (set) {
    set->UpdateStations(1);
    PlaceStationsFromNetwork(*set);
    InitWaveDisplay(*set);
  }
  working_.reset();
  hodogram_.reset();
  wave_ = std::move(set);
}

// Loads several SAC files as one set. One missing file fails the whole call, while empty names are
// passed over. The loaded set is replaced only after the new one has been read, so a failure keeps
// it.
int QZ_GmapSeisEvt::LoadSacFileSet(const std::vector<std::string>& paths) {
  error_.clear();
  std::vector<std::string> files;
  for (const std::string& p : paths) {
    if (p.empty()) continue;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) {
      error_ = "cannot open " + p;
      return 0;
    }
    files.push_back(p);
  }
  if (files.empty()) {
    error_ = "no SAC file given";
    return 0;
  }
  auto set = std::make_unique<QZ_WaveDataSAC>();
  if (set->LoadSacFiles(files) <= 0 || set->GetTraceCount() <= 0) {
    error_ = "no trace could be read from the " + std::to_string(files.size()) + " SAC files";
    return 0;
  }
  set->filePath = files.front();
  AdoptWaveData(std::move(set));
  currentEvent = -1;  // a set of files is not linked to the catalogue
  return wave_->GetTraceCount();
}

// Loads a waveform file, or a span of WIN files when the text has the form that SplitWinLoadText
// knows. On failure it returns 0 with a text in error_ and the loaded set stays.
int QZ_GmapSeisEvt::LoadWaveformFile(const std::string& path) {
  error_.clear();
  std::string root, start;
  int minutes = 0;
  if (SplitWinLoadText(path, &root, &start, &minutes)) {
    // The WIN files of all stations of a folder tree over the period.
    auto win = std::make_unique<QZ_WaveDataWin>();
    if (!win->GetDataFilePath(root, start, minutes) || win->GetTraceCount() <= 0) {
      error_ = "no WIN file of " + start + " (" + std::to_string(minutes) +
               " minutes) in the station folders of " + root;
      return 0;
    }
    AdoptWaveData(std::move(win));
    return wave_->GetTraceCount();
  }
  std::unique_ptr<QZ_WaveData> set = MakeWaveSetFor(path);
  if (!set) {
    error_ = "no waveform reader takes " + path;
    return 0;
  }
  // A missing file is said before a reader looks for the files beside it.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error_ = "cannot open " + path;
    return 0;
  }
  int read = 0;
  // A plain SAC file goes through LoadSacFiles. The test for the .sacs class stands beside it so
  // that such a set goes to ReadFile, whatever its class is derived from.
  if (dynamic_cast<QZ_WaveDataSAC_Ex*>(set.get()) == nullptr &&
      dynamic_cast<QZ_WaveDataSAC*>(set.get()) != nullptr)
    read = set->LoadSacFiles({path});
  else
    read = set->ReadFile(path, 1);
  if (read <= 0 || set->GetTraceCount() <= 0) {
    error_ = "no trace could be read from " + path;
    return 0;
  }
  set->filePath = path;
  AdoptWaveData(std::move(set));
  return wave_->GetTraceCount();
}

// The lenient way in to LoadSacFileSet: names that are empty, hold "://" or are not regular files
// are dropped, and the rest is loaded. It fails when nothing is left, with an error that gives the
// first name.
int QZ_GmapSeisEvt::LoadSacSet(const std::vector<std::string>& names) {
  error_.clear();
  std::vector<std::string> files;
  for (const std::string& n : names) {
    std::error_code ec;
    // Drops and hand-overs name local files only.
    if (n.empty() || n.find("://") != std::string::npos || !std::filesystem::is_regular_file(n, ec))
      continue;
    files.push_back(n);
  }
  if (files.empty()) {
    error_ = names.empty() || names.front().empty()
                 ? std::string("no SAC file among the names given")
                 : "cannot open " + names.front();
    return 0;
  }
  return LoadSacFileSet(files);
}
