// The template library of the event layer and its automatic picks: P and S
// by the AIC split of autoregressive models around the theoretical times of
// the layered model, first-motion amplitudes and signal-to-noise ratios, the
// local magnitude of a set, and the batch tools over the library's SAC sets
// (picks, gain, collected events). The batch tools are free of the layer so
// that they may run off the window's thread.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/DateTime.h"
#include "core/GreatCircle.h"
#include "core/MathUtil.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Tokens.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "platform/AtomicFile.h"
#include "platform/JobControl.h"
#include "maplayers/GeoProj.h"
#include "maplayers/EqCatalogue.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveXcorr.h"

namespace {

// Samples left out at each end of an AIC window. A window of n samples gives n - 2 * 20 curve
// values, value k belongs to sample start + k + 20, and a window of 40 samples or fewer is
// refused.
constexpr int kSeisPickMargin = 20;
constexpr int kSeisPickOrder = 5;
constexpr int kSeisPickMeasure = 20;
// Stored with a pick when it is set; SeisPickMeasure then replaces it with the measured ratio.
constexpr float kSeisPickValue = 10.0f;

// The fourth character of a SAC pick label ('o' operator, 's' synthetic,
// 'a' automatic); below 'a' for empty, unset or upper-case labels.
char SeisPickLabelKind(const char* label) {
  // The label "tp_aic" gives 'a', so a later run picks that trace again, and "tp_opr" gives 'o',
  // so its time is kept. A short label such as "P" gives zero, which the callers' test below 'a'
  // takes as an operator's label.
  const std::string t = SacGetText(label, 8);
  return t.size() > 3 ? t[3] : '\0';
}

void SeisPickLabel(char* field, const char* text) { SacSetText(field, 8, text); }

// The P (or S) measurement of one trace at its pick: half peak-to-peak into
// user1 (user2), the ratio into user3 (user4), the trace's amplitude, ratio
// and polarity; the station's best (largest ratio) time, amplitude and
// ratio.
void SeisPickMeasure(QZ_WaveTrace& t, bool p, CStationObj* st) {
  QZ_SacHeader* h = t.GetSacHeader();
  if (!h) return;
  // The window starts at the pick index in the trace header, so the pick must be set before this
  // runs.
  const int at = p ? t.hdr.pickP : t.hdr.pickS;
  float lo = 0, hi = 0, half = 0, ratio = 0;
  int offset = 0, polarity = 0;
  t.MeasureArrival(at, at + kSeisPickMeasure, &lo, &hi, &half, &offset, &ratio, &polarity);
  (p ? t.hdr.ampPick : t.hdr.sAmpPick) = half;
  (p ? t.hdr.ampPickSign : t.hdr.sAmpPickSign) = int16_t(polarity);
  (p ? t.hdr.pickPValue : t.hdr.pickSValue) = ratio;
  (p ? h->user1 : h->user2) = half;
  (p ? h->user3 : h->user4) = ratio;
  if (!st) return;
  float& weight = p ? st->pWeight : st->sWeight;
  // Only a strictly larger ratio replaces the station's value, so on a tie the earlier trace
  // stays. PickStationTraces sets the weight to -1 first; without that a larger ratio from an
  // earlier run would keep its old time and amplitude. The trace keeps the plain half amplitude,
  // while the station gets it times the trace's amplitude factor.
  if (ratio > weight) {
    weight = ratio;
    (p ? st->pTime : st->sTime) = p ? h->t1 : h->t2;
    (p ? st->pAmplitude : st->sAmplitude) = float(half * t.GetAmplitudeFactor());
  }
}

// The operator's P (or S) time stays as it is on every component; only the
// pick index follows it.
void SeisPickKeepOperator(const std::vector<QZ_WaveTrace*>& traces, bool p, float time,
                          double delta) {
  // The index counts samples from the trace's own begin time: with b = -10 s and 0.01 s sampling,
  // a pick at 2.5 s is sample 1250. Every trace must have a SAC header, which PickStationTraces
  // checks before it calls this.
  for (QZ_WaveTrace* tr : traces) {
    QZ_SacHeader& h = *tr->GetSacHeader();
    (p ? tr->hdr.pickP : tr->hdr.pickS) = int((time - h.b) / delta);
    (p ? tr->hdr.pickPValue : tr->hdr.pickSValue) = kSeisPickValue;
    (p ? h.t1 : h.t2) = time;
    SeisPickLabel(p ? h.kt1 : h.kt2, p ? "tp_opr" : "ts_opr");
  }
}

// The "*.sacs" files of a folder in name order (no hidden names, no
// folders).
std::vector<std::string> SeisPickSetFiles(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // An empty name or a folder that does not exist gives an empty list, so the batch tools simply
  // find nothing to do.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return out;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name[0] == '.' || !e.is_regular_file(ec)) continue;
    if (LowerAscii(e.path().extension().string()) == ".sacs") out.push_back(e.path().string());
  }
  // Directory order is not defined; sorting makes the order of the failure messages and of the
  // collected events repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// A library set read on its own (null when it gives no trace).
std::unique_ptr<QZ_WaveData> SeisPickReadSet(const std::string& path) {
  std::unique_ptr<QZ_WaveData> set = QZ_GmapSeisEvt::MakeWaveSetFor(path);
  if (!set) return nullptr;
  // A set without traces is refused here, which is why the batch tools may use GetTrace(0) without
  // a check of their own.
  if (set->ReadFile(path, 1) <= 0 || set->GetTraceCount() <= 0) return nullptr;
  set->filePath = path;
  return set;
}

// The largest absolute sample of [from, to).
double SeisPickPeak(const QZ_WaveTrace& t, long from, long to) {
  double peak = 0;
  // The range is cut to the trace first, so a window that lies wholly outside it gives a peak of 0
  // instead of reading past the samples.
  from = std::max(0L, from);
  to = std::min<long>(to, t.GetSampleCount());
  for (long i = from; i < to; ++i) peak = std::max(peak, std::fabs(double(t.samples[size_t(i)])));
  return peak;
}

// What the calculus of a measurement changes on a trace (samples, unit,
// amplitude factor, SAC IDEP), kept to be given back unchanged.
struct SeisPickSavedTrace {
  // Keeps a reference to the trace and copies of what may change, so the trace must outlive it.
  // There is no destructor that gives the values back: a caller must reach Restore on every way
  // out once it has begun to change the trace.
  explicit SeisPickSavedTrace(QZ_WaveTrace& t)
      : trace(t),
        samples(t.samples.begin(), t.samples.begin() + t.GetSampleCount()),
        factor(t.hdr.ampFactor),
        idep(t.GetSacHeader() ? t.GetSacHeader()->idep : 0) {
    std::memcpy(unit, t.hdr.unit, sizeof unit);
  }
  void Restore() {
    std::copy(samples.begin(), samples.end(), trace.samples.begin());
    std::memcpy(trace.hdr.unit, unit, sizeof unit);
    trace.hdr.ampFactor = factor;
    if (QZ_SacHeader* h = trace.GetSacHeader()) h->idep = idep;
    // The statistics were last worked out on the changed samples, so they are made again from the
    // restored ones.
    trace.UpdateStatistics(false);
  }
  QZ_WaveTrace& trace;
  std::vector<float> samples;
  char unit[sizeof(QZ_WaveTraceHeader::unit)];
  double factor;
  int idep;
};

}  // namespace

// ---------------------------------------------------------------- one station

bool QZ_GmapSeisEvt::PickStationTraces(QZ_WaveData& set, const int* index, int count,
                                       const QZ_Earth_LayEHS* model) {
  // Picks P, then S, on the traces of one station. Their order matters: the first gives the
  // source, station, begin time and sampling interval, the last gives the picks already present,
  // the first two are used for S, and the third (or the last, when there are fewer) for P.
  if (!index || count < 1 || !model) return false;
  std::vector<QZ_WaveTrace*> t;
  for (int k = 0; k < count; ++k) {
    QZ_WaveTrace* tr = set.GetTrace(index[k]);
    if (!tr || !tr->GetSacHeader()) return false;
    t.push_back(tr);
  }
  QZ_SacHeader& last = *t.back()->GetSacHeader();
  CStationObj* st = t[0]->station;
  const QZ_SacHeader& h0 = *t[0]->GetSacHeader();
  const double delta = h0.delta;
  // Written as a negation so that a NaN interval is refused together with zero and negative ones.
  if (!(delta > 0)) return false;
  // Theoretical times through the layered model.
  QZ_FK fk;
  fk.SetModel(*model);
  const float hs = h0.evdp;
  const float elevation = st ? st->elevation : h0.stel;
  // Receiver depth is positive downwards in kilometres, so a station at 500 m elevation lies at
  // -0.5 km.
  const float hr = -elevation * 0.001f;
  // A station longitude of -181 or less counts as unset, and the coordinates of the SAC header are
  // used in its place.
  const double stla = st && st->longitude > -181 ? st->latitude : h0.stla;
  const double stlo = st && st->longitude > -181 ? st->longitude : h0.stlo;
  const float dist = QZ_Math::GreatCircleDistance(h0.evlo, h0.evla, stlo, stla) * 0.001f;
  const float az = QZ_Math::GreatCircleAzimuth(h0.evlo, h0.evla, stlo, stla);
  double takeoff = 0, dtdr[2] = {0, 0}, dtdz[2] = {0, 0};
  const double tp = fk.TravelTime(hs, hr, dist, 1, &takeoff, &dtdr[0], &dtdz[0]);
  const double ts = fk.TravelTime(hs, hr, dist, 2, &takeoff, &dtdr[1], &dtdz[1]);
  // Up to here nothing in the set or the station has been changed. S must come after P because the
  // S-P time sets the length of both picking windows; a NaN time fails the comparisons too.
  if (!(tp > 0 && tp < 99999 && ts > tp && ts < 99999)) return false;
  for (QZ_WaveTrace* tr : t) {
    QZ_SacHeader& h = *tr->GetSacHeader();
    h.dist = dist;
    h.az = az;
    // The slots t6 to t9 hold no times but the derivatives of the travel times: P by distance and
    // by depth, then S by distance and by depth.
    h.t6 = float(dtdr[0]);
    h.t7 = float(dtdz[0]);
    h.t8 = float(dtdr[1]);
    h.t9 = float(dtdz[1]);
  }
  if (st) {
    st->distance = dist;
    st->azimuth = az;
  }
  // Operator picks are kept; the rest start from the theoretical times.
  if (last.t1 > 0 && SeisPickLabelKind(last.kt1) < 'a') SeisPickLabel(last.kt1, "tp_opr");
  // A positive time whose label was not written by a picker becomes the operator's. A time of 4.2
  // s with an empty label is therefore kept, while the same time labelled "ts_aic" is replaced by
  // the theoretical one and picked again.
  if (last.t2 > 0 && SeisPickLabelKind(last.kt2) < 'a') SeisPickLabel(last.kt2, "ts_opr");
  const bool keepP = SeisPickLabelKind(last.kt1) == 'o';
  const bool keepS = SeisPickLabelKind(last.kt2) == 'o';
  if (!keepP) last.t1 = float(tp), SeisPickLabel(last.kt1, "tp_syn");
  if (!keepS) last.t2 = float(ts), SeisPickLabel(last.kt2, "ts_syn");
  const int m = kSeisPickMargin;
  QZ_WaveTrace& third = *t[size_t(std::min(count, 3) - 1)];
  // P in a window from one S-P time before the theoretical time to half of
  // it after: a model late by up to an S-P time (less the margin) still
  // holds the onset, and the window ends before S.
  {
    // With tp = 5 s, ts = 9 s, b = -10 s and 0.01 s sampling, d is 4 s. The window then runs from
    // 1 s to 7 s, that is from sample 1100 over 600 samples.
    const double d = double(last.t2) - last.t1;
    const int start = std::max(0, int((tp - d - h0.b) / delta));
    const int n = int((tp + d / 2 - h0.b) / delta) - start;
    // The test holds for a kept P as well. Operator times with S before P make d negative and so n
    // negative, and they end here too.
    if (n <= 2 * m || third.GetSampleCount() < start + n) return false;
    if (!keepP) {
      std::vector<double> curve(size_t(n), 0.0);
      // P is sought on a single trace and the result given to all of them. A negative index means
      // no pick, and the last trace then still carries the theoretical time and its "tp_syn"
      // label.
      const int k = third.PickByAic(start, n, kSeisPickOrder, curve.data(), m);
      if (k >= 0) {
        for (QZ_WaveTrace* tr : t) {
          // The curve index starts after the margin: start 1100, k 380 and margin 20 give sample
          // 1500, which is 5 s on a trace that begins at -10 s with 0.01 s sampling.
          tr->SetPickP(start + k + m, kSeisPickValue);
          SeisPickLabel(tr->GetSacHeader()->kt1, "tp_aic");
        }
      }
    } else {
      SeisPickKeepOperator(t, true, last.t1, delta);
    }
  }
  // Starting from -1 lets the first ratio of zero or more be taken as the station's best, whatever
  // an earlier run left behind.
  if (st) st->pWeight = -1;
  for (QZ_WaveTrace* tr : t) SeisPickMeasure(*tr, true, st);
  // S after P: 1.9 S-P times from the scaled P pick.
  const double t1 = t.back()->GetSacHeader()->t1;
  // With a P pick at 5.5 s, tp = 5 s and ts = t2 = 9 s, d is 1.9 * 3.5 = 6.65 s. The centre is 9 /
  // 5 * 5.5 = 9.9 s, so the S window starts at 6.575 s and ends at 13.225 s.
  const double d = 1.9 * (double(last.t2) - t1);
  const int n = int(d / delta);
  // The larger of the two keeps the window from starting before the P pick, where the P onset
  // itself could give the minimum.
  const double from = std::max(t1, (ts / tp) * t1 - d / 2);
  const int start = std::max(0, int((from - h0.b) / delta));
  for (QZ_WaveTrace* tr : t)
    if (tr->GetSampleCount() < start + n) return false;
  // An operator's S at or before the P pick gives n of zero or less and is refused here, before
  // the curves are sized by n.
  if (n <= 2 * m) return false;
  if (!keepS) {
    const int horizontal = std::min(count, 2);
    // The curves of the two traces are added value by value and the minimum of the sum is taken,
    // so both give one common S time. A trace without a pick is left out of the sum; when neither
    // has one, the theoretical S time stays on the last trace.
    std::vector<double> sum(size_t(n), 0.0), curve(size_t(n), 0.0);
    bool any = false;
    for (int c = 0; c < horizontal; ++c) {
      std::fill(curve.begin(), curve.end(), 0.0);
      if (t[size_t(c)]->PickByAic(start, n, kSeisPickOrder, curve.data(), m) < 0) continue;
      any = true;
      for (int i = 0; i < n - 2 * m; ++i) sum[size_t(i)] += curve[size_t(i)];
    }
    if (any) {
      double least = 1e30;
      int k = 0;
      // The curve holds values only up to n - 2 * m; the zeros behind them must stay out of the
      // search, as they could pass for a minimum. The strict comparison keeps the earliest of
      // equal values.
      for (int i = 0; i < n - 2 * m; ++i)
        if (sum[size_t(i)] < least) least = sum[size_t(i)], k = i;
      for (int c = 0; c < std::min(count, 3); ++c) {
        t[size_t(c)]->SetPickS(start + k + m, kSeisPickValue);
        SeisPickLabel(t[size_t(c)]->GetSacHeader()->kt2, "ts_aic");
      }
    }
  } else {
    SeisPickKeepOperator(t, false, last.t2, delta);
  }
  if (st) st->sWeight = -1;
  for (QZ_WaveTrace* tr : t) SeisPickMeasure(*tr, false, st);
  return true;
}

// Returns false without a loaded set; a null earth model is refused by PickStationTraces.
bool QZ_GmapSeisEvt::PickStation(const int* index, int count) {
  return wave_ && PickStationTraces(*wave_, index, count, earthModel);
}

int QZ_GmapSeisEvt::PickSetStations(QZ_WaveData& set, int flag, const QZ_Earth_LayEHS* model,
                                    float bandLow, float bandHigh, float snLimit, float* ml) {
  int picked = 0;
  for (auto& sp : set.stations) {
    // Takes the first three traces of the station in set order, and that order decides their roles
    // in PickStationTraces. A station with fewer than three is passed over and keeps the picks it
    // has.
    int index[3] = {0, 0, 0}, n = 0;
    for (int i = 0; i < set.GetTraceCount() && n < 3; ++i)
      if (set.GetTrace(i)->station == sp.get()) index[n++] = i;
    if (n == 3 && PickStationTraces(set, index, 3, model)) ++picked;
  }
  if (flag == 1) {
    // The magnitude comes after the picking because its noise and signal windows are placed by t1
    // and t2.
    float m = -9;
    EstimateLocalMagnitudeOf(set, bandLow, bandHigh, snLimit, &m);
    // No magnitude (-9) is no value for the headers.
    for (auto& t : set.traces)
      if (QZ_SacHeader* h = t->GetSacHeader(); h && m > -9) {
        h->user0 = m;
        SacSetText(h->kuser0, 8, "mag");
      }
    if (ml) *ml = m;
  }
  // Raised even when no station was picked, since headers and labels may have been changed before
  // a station was given up.
  ++set.modified;
  return picked;
}

// Returns 1 whenever a set is loaded, however many stations were picked. The last magnitude is
// replaced only when flag asks for one, and then also by -9 if none was found.
int QZ_GmapSeisEvt::PickLoadedSet(int flag) {
  if (!wave_) return 0;
  const QZ_SpectrumSettings& s = spectrum_;
  float ml = -9;
  PickSetStations(*wave_, flag, earthModel, s.bandPassLow, s.bandPassHigh, templ.minSN, &ml);
  if (flag == 1) lastLocalMagnitude = ml;
  return 1;
}

// ---------------------------------------------------------------- magnitude

float QZ_GmapSeisEvt::CombineStationMagnitudes(std::vector<float> m) {
  // A lone station counts only below 1.5. Two give their mean, or the smaller when they differ by
  // more than 2: 1.0 and 2.0 give 1.5, but 0.5 and 3.0 give 0.5. From three on it is the median.
  // The list is taken by value, so the caller's order does not depend on what the median does to
  // it.
  const int n = int(m.size());
  if (n == 0) return -9;
  if (n == 1) return m[0] < 1.5f ? m[0] : -9.0f;
  if (n == 2) return std::fabs(m[0] - m[1]) > 2 ? std::min(m[0], m[1]) : 0.5f * (m[0] + m[1]);
  return QZ_Math::MedianFloat(m.data(), n);
}

float QZ_GmapSeisEvt::StationLocalMagnitude(double amplitudeE, double amplitudeN,
                                            double hypocentralKm) {
  // At 100 km both distance terms vanish and the result is log10(A) + 3. At 10 km they are -1.11
  // and -0.1701, so A = 1 gives about 1.72. A zero, negative or NaN amplitude or distance gives
  // -9, which stands for no value throughout.
  const double A = (amplitudeE + amplitudeN) / 2 * 2080.0;
  const double R = hypocentralKm;
  if (!(A > 0) || !(R > 0)) return -9;
  return float(std::log10(A) + 1.11 * std::log10(R * 0.01) + 0.00189 * (R - 100) + 3);
}

int QZ_GmapSeisEvt::EstimateLocalMagnitudeOf(QZ_WaveData& set, float bandLow, float bandHigh,
                                             float snLimit, float* mlOut) {
  // Each pass measures all selected stations in the current band, combines them, and then either
  // stops or changes the ratio limit or the band for another pass. Eight passes at most keep it
  // finite. The return value is the number of stations behind the magnitude, 0 when there is none.
  float f1 = bandLow, f2 = bandHigh, limit = snLimit, ml = -9;
  int n = 0;
  // The band doubles for small events only while it stays below the Nyquist
  // frequency of every trace (a band the filter refuses gives no value).
  double nyquist = INFINITY;
  for (const auto& t : set.traces)
    if (t->GetDelta() > 0) nyquist = std::min(nyquist, 0.5 / t->GetDelta());
  // A SAC word left undefined (-12345) or not finite is no distance or depth.
  auto defined = [](double v) { return std::isfinite(v) && v != double(SAC_UNDEF_F); };
  float kept = -9;  // the last pass's value, kept when a wider band gives none
  int keptN = 0;
  for (int pass = 1; pass <= 8; ++pass) {
    std::vector<float> mags;
    for (auto& sp : set.stations) {
      CStationObj* st = sp.get();
      if (!st->selected) continue;
      QZ_WaveTrace* comp[2] = {nullptr, nullptr};
      for (auto& t : set.traces) {
        if (t->station != st) continue;
        // The third letter of the channel gives the component: "BHE" is east, "BHN" north. If a
        // station has two traces of one component, the later one is used.
        const char c = std::strlen(t->hdr.channel) > 2 ? t->hdr.channel[2] : '\0';
        if (c == 'E') comp[0] = t.get();
        if (c == 'N') comp[1] = t.get();
      }
      if (!comp[0] || !comp[1]) continue;
      const QZ_SacHeader* hz = comp[0]->GetSacHeader();
      // The source depth and the epicentral distance make up the hypocentral distance, so a
      // station without either is left out instead of giving a magnitude from an undefined word.
      if (!hz || !defined(hz->evdp) || !defined(st->distance) || st->distance < 0) continue;
      double amplitude[2] = {0, 0};
      bool passed = true;
      for (int k = 0; k < 2 && passed; ++k) {
        QZ_WaveTrace& t = *comp[k];
        const QZ_SacHeader* h = t.GetSacHeader();
        const double delta = t.GetDelta();
        if (!h || !(delta > 0)) {
          passed = false;
          break;
        }
        // Integration and filter work on the trace itself. Without the restore the next pass would
        // integrate and filter samples that had already been treated.
        SeisPickSavedTrace saved(t);
        // Read before Integrate, which may change the unit. A unit with "/s" is taken as velocity
        // and integrated once to displacement.
        const bool velocity = std::strstr(t.hdr.unit, "/s") != nullptr;
        if (velocity) t.Integrate();
        const bool filtered = t.BandPass(f1, f2);
        const int npts = t.GetSampleCount();
        // Noise is taken from the 2 s before P: with b = -10 s, t1 = 5 s and 0.01 s sampling,
        // samples 1300 to 1500. The window keeps a length of at least 5 samples, and SeisPickPeak
        // cuts it to the trace.
        long p = long((h->t1 - h->b - 2) / delta);
        if (p < 1) p = 0;
        const long pEnd = std::max<long>(std::min<long>(p + long(2 / delta), npts), p + 5);
        // Signal is taken from S over 2.5 S-P times: with t1 = 5 s and t2 = 9 s on the same trace,
        // samples 1900 to 2900, or up to the end of the trace.
        long s = long((h->t2 - h->b) / delta);
        if (s < 1) s = 0;
        const long sEnd = std::min<long>(s + long((h->t2 - h->t1) * 2.5 / delta), npts);
        const double noise = SeisPickPeak(t, p, pEnd);
        const double signal = SeisPickPeak(t, s, sEnd);
        // The amplitude factor belongs to the treated samples, so it is read before Restore puts
        // the earlier one back.
        amplitude[k] = signal * t.GetAmplitudeFactor();
        saved.Restore();
        // A refused filter is judged only here, after the restore, so that the trace is never left
        // changed. Noise of exactly zero lets any signal through and avoids a division by zero.
        passed = filtered && signal > 0 && (noise <= 0 || signal / noise >= limit);
      }
      if (!passed) continue;
      const QZ_SacHeader& he = *comp[0]->GetSacHeader();
      // An undefined elevation counts as sea level.
      const double elevation = defined(st->elevation) ? st->elevation : 0.0;
      // Elevation is in metres and depth in kilometres: a station at 500 m above a source at 10 km
      // gives z = 10.5 km, and with 20 km epicentral distance R is about 22.6 km.
      const double z = elevation / 1000.0 + he.evdp;
      const double R = std::sqrt(z * z + double(st->distance) * st->distance);
      const float m = StationLocalMagnitude(amplitude[0], amplitude[1], R);
      if (m > -9) mags.push_back(m);
    }
    n = int(mags.size());
    if (n == 0) {
      // When no station passes, the ratio limit is lowered once to 1.5 and the same band tried
      // again. A limit of 1.5 fails this test, so it cannot happen twice.
      if (limit > 1.55f) {
        limit = 1.5f;
        continue;
      }
      ml = -9;
    } else {
      ml = CombineStationMagnitudes(mags);
    }
    // The band was changed after a good pass and now gives nothing, so the earlier magnitude and
    // its station count are returned together.
    if (!(ml > -9) && kept > -9) {
      ml = kept, n = keptN;
      break;
    }
    kept = ml, keptN = n;
    if (pass == 8) break;
    // From a band of 1 to 10 with a Nyquist frequency of 50, a negative magnitude leads to 2 to 20
    // and then 4 to 40, where it stops because the upper corner is no longer below 40. The value
    // -9 is negative too, so a pass without a magnitude also widens the band.
    if (ml < 0 && f2 < 40 && 2.0 * f2 < nyquist) {
      f1 *= 2, f2 *= 2;
    } else if ((ml > 3 && f1 > 0.001f) || (ml > 2 && f1 > 0.01f) || (ml > 1 && f1 > 0.1f)) {
      // Larger events get a lower low corner, the upper one stays. A magnitude that remains at 2.5
      // halves 0.1 to 0.05, 0.025, 0.0125 and 0.00625, and the last is below its bound of 0.01.
      f1 *= 0.5f;
    } else {
      break;
    }
  }
  if (mlOut) *mlOut = ml;
  return n;
}

int QZ_GmapSeisEvt::EstimateLocalMagnitude(float* ml) {
  if (!wave_) return 0;
  return EstimateLocalMagnitudeOf(*wave_, spectrum_.bandPassLow, spectrum_.bandPassHigh,
                                  templ.minSN, ml);
}

int QZ_GmapSeisEvt::LocalMagnitude(float* ml) { return EstimateLocalMagnitude(ml); }

// ---------------------------------------------------------------- HybridMT input

int QZ_GmapSeisEvt::WriteHybridMTInputOf(QZ_WaveData& set, const QZ_GeoProj* proj,
                                         const QZ_EqEvent* event, const std::string& path,
                                         std::string* why) {
  // Appends one event block to the file: a line for the source, then one for each vertical trace
  // with a usable first pulse. Returns the number of pulses or -1 with the reason in why. Zero
  // means either that there was nothing to work on or that the block has its source line alone.
  if (!proj || !event || set.GetTraceCount() <= 0) return 0;
  auto fail = [why, &path](const std::string& reason) {
    if (why) *why = "Cannot write " + path + ": " + reason;
    return -1;
  };
  // The file keeps its earlier blocks: they are read and written again
  // with the new block through the atomic writer.
  std::string before;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec) return fail(ec.message());
    // Checked before the buffer is sized, as the whole file is held in memory.
    if (bytes > (std::uintmax_t(1) << 30)) return fail("it holds more than 1 GiB");
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return fail("it cannot be read");
    before.resize(size_t(bytes));
    const size_t got = before.empty() ? 0 : std::fread(before.data(), 1, before.size(), in);
    std::fclose(in);
    // A short read must stop here: the file is replaced as a whole, so going on would lose the
    // blocks that were not read.
    if (got != before.size()) return fail("it cannot be read");
    if (!before.empty() && before.back() != '\n') before += '\n';
  }
  struct Pulse {
    const QZ_WaveTrace* trace;
    float area, ratio, duration;
  };
  // The pulses are gathered first because the source line, written ahead of them, states how many
  // follow.
  std::vector<Pulse> pulses;
  for (auto& tp : set.traces) {
    QZ_WaveTrace& t = *tp;
    if (!t.station || !t.station->selected || std::strlen(t.hdr.channel) < 3 ||
        t.hdr.channel[2] != 'Z')
      continue;
    SeisPickSavedTrace saved(t);
    if (std::strstr(t.hdr.unit, "/s")) t.Integrate();
    float area = 0, ratio = 0, duration = 0;
    // A negative result means no usable pulse and the trace gets no line. The trace is restored
    // before that is judged, so it is given back in either case.
    const int r = t.FirstMotion(&area, &ratio, &duration);
    saved.Restore();
    if (r >= 0) pulses.push_back({&t, area, ratio, duration});
  }
  // Both kinds of line give the second map coordinate before the first. The source height is the
  // negative depth in metres, so 10 km is written as -10000, on the same upward axis as the
  // station elevations.
  double xy[2] = {0, 0};
  proj->ToMapXYF(float(event->longitude), float(event->latitude), xy);
  std::string block;
  char line[512];
  // Whole seconds (truncated: a second of 59.6 is not written as 60).
  std::snprintf(line, sizeof line, "%04d%02d%02d%02d%02d%02d %05d %.0f %.0f %.0f 2700\n",
                int(event->year), int(event->month), int(event->day), int(event->hour),
                int(event->minute), int(std::floor(std::max(0.0f, event->second))),
                int(pulses.size()), xy[1], xy[0], -double(event->depth) * 1000);
  block += line;
  for (const Pulse& p : pulses) {
    const CStationObj& st = *p.trace->station;
    double at[2] = {0, 0};
    proj->ToMapXYF(st.longitude, st.latitude, at);
    std::snprintf(line, sizeof line, "%s Z P %e %.0f %.0f %.0f !A=%f SN=%f T_2=%f\n",
                  st.key.c_str(), double(p.area), at[1], at[0], double(st.elevation),
                  double(p.area), double(p.ratio), double(p.duration));
    block += line;
  }
  platform::AtomicFile out;
  if (!out.Open(path, "wb")) return fail(out.Error());
  out.Write(before);
  out.Write(block);
  if (!out.Commit()) return fail(out.Error());
  return int(pulses.size());
}

int QZ_GmapSeisEvt::WriteHybridMTInput(const QZ_GeoProj* proj, const QZ_EqEvent* event,
                                       const std::string& path) {
  error_.clear();
  if (!wave_) return 0;
  return WriteHybridMTInputOf(*wave_, proj, event, path, &error_);
}

// ---------------------------------------------------------------- reference correlation

int QZ_GmapSeisEvt::CrossCorrelateSets(const QZ_WaveData& set, const QZ_WaveData& reference,
                                       long first, long count, QZ_MultiVarObj* table) {
  // Matches traces of the two sets by station key, channel and sampling interval, then finds for
  // each pair the lag with the best normalised correlation. The table gets distance, azimuth, lag
  // and coefficient, one row per pair; the return value is the number of rows.
  if (!table || first < 0 || count < 8) return 0;
  struct Pair {
    const QZ_WaveTrace* a;
    const QZ_WaveTrace* b;
    double dt = 0, cc = 0;
  };
  std::vector<Pair> pairs;
  for (const auto& ta : set.traces) {
    // A trace of the set must hold the whole window. The reference trace need only reach into it,
    // as the overlap is worked out for every lag.
    if (!ta->station || ta->GetSampleCount() < first + count) continue;
    for (const auto& tb : reference.traces) {
      if (!tb->station || tb->station->key != ta->station->key ||
          std::strncmp(tb->hdr.channel, ta->hdr.channel, sizeof ta->hdr.channel) != 0 ||
          std::fabs(tb->GetDelta() - ta->GetDelta()) > 1e-6 * ta->GetDelta() ||
          tb->GetSampleCount() <= first)
        continue;
      pairs.push_back({ta.get(), tb.get()});
      // Only the first match in the reference is used, so a trace gives one row at most.
      break;
    }
  }
  const int n = int(pairs.size());
  if (n == 0) return 0;
  const long maxLag = count / 4;
#pragma omp parallel for schedule(dynamic)
  // Each turn writes only to its own pair, and the samples are only read, so the threads need no
  // lock.
  for (int k = 0; k < n; ++k) {
    Pair& p = pairs[size_t(k)];
    const float* x = p.a->samples.data() + first;
    const long nb = p.b->GetSampleCount();
    double best = -2;
    long at = 0;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
      // The samples of both over the overlap of the window and the lag.
      const long i0 = std::max(0L, -(first + lag));
      // For first = 0, count = 200 and lag = -50, the reference has no samples for the first 50,
      // so i runs from 50 to 200 and the overlap of 150 is enough.
      const long i1 = std::min(count, nb - (first + lag));
      // Less than half the window is not compared, since a few samples can correlate well by
      // chance.
      if (i1 - i0 < count / 2) continue;
      double sxy = 0, syy = 0, sxx = 0;
      CorrelationSums(x + i0, p.b->samples.data() + first + lag + i0, int(i1 - i0), &sxy, &syy,
                      &sxx);
      const double c = sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
      // On equal values the first, most negative lag stays. A positive lag means that the matching
      // samples come later in the reference than in the set.
      if (c > best) best = c, at = lag;
    }
    p.dt = at * p.a->GetDelta();
    // If no lag had enough overlap, best is still -2 and the pair is listed with lag 0 and
    // coefficient 0.
    p.cc = best < -1 ? 0 : best;
  }
  if (!table->Allocate(4, n)) return 0;
  double** c = table->GetColumns();
  double rTop = 0;
  for (int k = 0; k < n; ++k) {
    const CStationObj& st = *pairs[size_t(k)].a->station;
    c[0][k] = st.distance, c[1][k] = st.azimuth;
    c[2][k] = pairs[size_t(k)].dt, c[3][k] = pairs[size_t(k)].cc;
    rTop = std::max(rTop, double(st.distance));
  }
  const double delta = pairs[0].a->GetDelta();
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(n, 0, QZ_Math::CeilOneDigit(rTop > 0 ? rTop : 1), "R", "km", 1);
  v[1].Set(n, 0, 360, "Az", "deg", 0);
  v[2].Set(n, -maxLag * delta, maxLag * delta, "dt", "s", 2);
  v[3].Set(n, -1, 1, "cc", "", 0);
  table->columnCount = 4;
  table->dataRowCount = n;
  char line[200];
  std::snprintf(line, sizeof line,
                "Cross-correlation with the reference set: window %.2f-%.2f s, lags within "
                "+-%.2f s, %d trace pairs",
                first * delta, (first + count) * delta, maxLag * delta, n);
  table->header[0] = line;
  table->headerCount = 1;
  return n;
}

// ---------------------------------------------------------------- library batches

namespace {

// A set written by a library batch, counted as it lands.
void SeisTallyWritten(QZ_LibraryTally* tally, const std::string& path) {
  // Changes two fields without a lock of its own, so the parallel loop of PickLibraryFolder calls
  // it inside a critical section.
  if (!tally) return;
  ++tally->written;
  tally->last = path;
}

}  // namespace

int QZ_GmapSeisEvt::PickLibraryFolder(const std::string& folder, int flag,
                                      const QZ_Earth_LayEHS* model, float bandLow, float bandHigh,
                                      float snLimit, std::string* why, platform::JobControl* job,
                                      QZ_LibraryTally* tally) {
  const std::vector<std::string> files = SeisPickSetFiles(folder);
  const long total = long(files.size());
  // Every set is read, picked and rewritten on its own (the picks draw their
  // dither from generators of their own), so the sets run side by side and
  // give the same files as one after another. The failed names are gathered
  // per file and joined in name order; a Stop lets the sets under way land
  // and starts no other.
  std::vector<char> failed(files.size(), 0);
  std::atomic<long> finished{0};
  int done = 0;
#pragma omp parallel for schedule(dynamic) reduction(+ : done)
  for (long k = 0; k < total; ++k) {
    // An OpenMP loop cannot be left with break, so after a Stop the remaining turns run through
    // without work.
    if (job && job->StopRequested()) continue;
    const std::string& path = files[size_t(k)];
    std::unique_ptr<QZ_WaveData> set = SeisPickReadSet(path);
    if (set) {
      // EstimateLocalMagnitudeOf skips stations that are not selected, so all are selected for a
      // batch.
      for (auto& st : set->stations) st->selected = 1;
      PickSetStations(*set, flag, model, bandLow, bandHigh, snLimit, nullptr);
      if (QZ_WaveData::ExportSacs(path, set.get(), 0, 0, -1, 1, 0) != 0) {
        // Each thread sets only the byte of its own file. With vector<bool> neighbouring flags
        // could share a byte and the threads would disturb each other.
        failed[size_t(k)] = 1;
      } else {
        ++done;
#pragma omp critical(seis_library_tally)
        SeisTallyWritten(tally, path);
      }
    }
    // Counts finished sets, not the loop index, because the sets end in no fixed order. A set that
    // could not be read counts here but not in done.
    const long n = ++finished;
    if (job) job->SetProgress(n, total);
  }
  // The names are added to what why already holds, and the opening words are written only when it
  // is empty, so the wrappers clear error_ first.
  if (why)
    for (size_t k = 0; k < files.size(); ++k)
      if (failed[k]) *why += (why->empty() ? "cannot write " : ", ") + files[k];
  // A stopped job keeps the progress it reached and is not shown as complete.
  if (job && !job->StopRequested()) job->SetProgress(total, total);
  return done;
}

int QZ_GmapSeisEvt::PickLibrary(int flag) {
  error_.clear();
  return PickLibraryFolder(templ.folder, flag, earthModel, spectrum_.bandPassLow,
                           spectrum_.bandPassHigh, templ.minSN, &error_, nullptr);
}

int QZ_GmapSeisEvt::GainLibraryFolder(const std::string& folder, float gain, std::string* why,
                                      platform::JobControl* job, QZ_LibraryTally* tally) {
  const std::vector<std::string> files = SeisPickSetFiles(folder);
  char note[16];
  std::snprintf(note, sizeof note, "gc=%.2f", gain);
  // Cut to seven characters to fit the eight of a SAC text field: a gain of 2.5 notes "gc=2.50",
  // and 12.5 notes "gc=12.5". The same cut text is compared below, so the note of an earlier run
  // is recognised.
  note[7] = '\0';
  int done = 0, k = 0;
  for (const std::string& path : files) {
    if (job) {
      if (job->StopRequested()) return done;
      job->SetProgress(k, long(files.size()));
    }
    ++k;
    std::unique_ptr<QZ_WaveData> set = SeisPickReadSet(path);
    if (!set) continue;
    // A set whose every trace already notes this correction was corrected
    // by an earlier run: multiplying it again would double the gain.
    bool corrected = set->GetTraceCount() > 0;
    for (auto& t : set->traces) {
      // One trace without a header or with another note is enough for the set to count as not yet
      // corrected.
      const QZ_SacHeader* h = t->GetSacHeader();
      if (!h || SacGetText(h->kinst, 8) != note) corrected = false;
    }
    if (corrected) {
      if (tally) ++tally->unchanged;
      continue;
    }
    for (auto& t : set->traces) {
      for (int i = 0; i < t->GetSampleCount(); ++i) t->samples[size_t(i)] *= gain;
      t->UpdateStatistics(false);
      if (QZ_SacHeader* h = t->GetSacHeader()) SacSetText(h->kinst, 8, note);
      // The set writer takes kinst from the station's instrument text.
      if (t->station) t->station->instrument = note;
    }
    if (QZ_WaveData::ExportSacs(path, set.get(), 0, 0, -1, 1, 0) != 0) {
      if (why) *why += (why->empty() ? "cannot write " : ", ") + path;
      continue;
    }
    ++done;
    SeisTallyWritten(tally, path);
  }
  if (job) job->SetProgress(long(files.size()), long(files.size()));
  return done;
}

int QZ_GmapSeisEvt::CorrectLibraryGain(float gain) {
  error_.clear();
  return GainLibraryFolder(templ.folder, gain, &error_, nullptr);
}

int QZ_GmapSeisEvt::ShiftSetTime(double hours) { return ShiftRecordTime(hours) ? 1 : 0; }

bool QZ_GmapSeisEvt::SwapReferenceAndLoaded() { return SwapWaveData(); }

int QZ_GmapSeisEvt::DeleteAllEvents() {
  // The count is taken before the points go, as it is the return value. No event is current
  // afterwards.
  const int n = int(quakes.size());
  DeleteAllPoints();
  currentEvent = -1;
  return n;
}

// ---------------------------------------------------------------- collecting events

std::vector<QZ_LibraryEvent> QZ_GmapSeisEvt::ReadLibraryEvents(const std::string& folder,
                                                               float minRatio, float zone,
                                                               platform::JobControl* job) {
  // Reads each set into a list of events, stations and picks and leaves the layer's own events
  // alone; TakeLibraryEvents then puts the list into the layer. A Stop returns the sets read so
  // far.
  std::vector<QZ_LibraryEvent> out;
  const std::vector<std::string> files = SeisPickSetFiles(folder);
  long k = 0;
  for (const std::string& path : files) {
    if (job) {
      if (job->StopRequested()) break;
      job->SetProgress(k, long(files.size()));
    }
    ++k;
    std::unique_ptr<QZ_WaveData> set = SeisPickReadSet(path);
    if (!set) continue;
    set->MakeSacHeaders();
    // Stations that no trace refers to are dropped. The walk goes backwards so that an erase does
    // not move the entries still to be visited.
    for (std::size_t i = set->stations.size(); i-- > 0;) {
      CStationObj* s = set->stations[i].get();
      bool used = false;
      for (auto& t : set->traces) used = used || t->station == s;
      if (!used) set->stations.erase(set->stations.begin() + long(i));
    }
    for (auto& s : set->stations) s->selected = 1;
    QZ_LibraryEvent got;
    // The stations pass to the result. The traces still point at the same objects, which live on
    // in got while the set is used below.
    got.stations = std::move(set->stations);
    set->stations.clear();
    // The first trace speaks for the whole set: its reference time is taken as the origin time and
    // its source coordinates as the hypocentre.
    const QZ_SacHeader* h = set->GetTrace(0)->GetSacHeader();
    if (!h) {
      // The stations join the network still; no event comes of the set.
      got.hasEvent = false;
      out.push_back(std::move(got));
      continue;
    }
    QZ_EqEvent& e = got.event;
    int month = 1, day = 1;
    // SAC holds the day of the year: day 60 is 1 March in 2023 but 29 February in 2024.
    DayOfYearToDate(h->nzjday, h->nzyear, month, day);
    // The records count in zone 0; the events in the layer's zone.
    const double jd = JulianDayOfDate(h->nzyear, month, day, h->nzhour, h->nzmin,
                                      float(h->nzsec + h->nzmsec / 1000.0), 0);
    int y = 0, mo = 0, dd = 0, hh = 0, mi = 0;
    float sec = 0;
    JulianDayToDate(jd, y, mo, dd, hh, mi, sec, zone);
    e.year = int16_t(y), e.month = uint8_t(mo), e.day = uint8_t(dd);
    e.hour = uint8_t(hh), e.minute = uint8_t(mi), e.second = sec;
    const QZ_WaveTrace& t0 = *set->GetTrace(0);
    e.longitude = t0.hdr.sx;
    e.latitude = t0.hdr.sy;
    // The source height is in metres upwards and the event depth in kilometres downwards, so
    // -10000 becomes 10.
    e.depth = float(-t0.hdr.sz * 0.001);
    // user0 counts as a magnitude only under the "mag" text that PickSetStations and
    // AttachCatalogueFolder write with it.
    if (std::strstr(SacGetText(h->kuser0, 8).c_str(), "mag")) e.magnitude = h->user0;
    for (auto& sp : got.stations) {
      const CStationObj& st = *sp;
      const std::string name = (st.network + st.station).substr(0, 11);
      auto add = [&](const char* phase, float time, float ratio) {
        QZ_PhasePick p;
        std::snprintf(p.station, sizeof p.station, "%s", name.c_str());
        std::snprintf(p.phase, sizeof p.phase, "%s", phase);
        p.time = time;
        // The ratio becomes a weight between 0 and 1: a ratio of 3 gives 0.6, and 5 or more gives
        // 1.
        p.weight = std::min(1.0f, 0.2f * ratio);
        got.data.picks.push_back(p);
      };
      if (st.pWeight > minRatio) add("P", st.pTime, st.pWeight);
      if (st.sWeight > minRatio) add("S", st.sTime, st.sWeight);
    }
    out.push_back(std::move(got));
  }
  if (job && !job->StopRequested()) job->SetProgress(long(files.size()), long(files.size()));
  return out;
}

int QZ_GmapSeisEvt::TakeLibraryEvents(std::vector<QZ_LibraryEvent> found, bool clear) {
  // Clearing must come before the first origin is read, or the new events would be placed by one
  // that is gone.
  if (clear) DeleteAllEvents();
  // Where the walk began: a set not later than the first event goes first.
  double firstOrigin = quakes.empty() ? 0 : EventJulianDay(quakes.front(), timeZone);
  bool haveFirst = !quakes.empty();
  int taken = 0;
  for (QZ_LibraryEvent& f : found) {
    // Done before the event test, so a set without a SAC header still adds its stations to the
    // network.
    if (net_) net_->AddStations(f.stations);
    if (!f.hasEvent) continue;
    f.data.id = taken;
    const double origin = EventJulianDay(f.event, timeZone);
    if (!haveFirst) firstOrigin = origin, haveFirst = true;
    // firstOrigin stays fixed during the walk and nothing is sorted: with a first event at 10:00,
    // one at 09:00 goes to the front, while 12:00 and then 11:00 are added at the end in that
    // order. quakes and seis change together, as the same index must mean the same event in both.
    if (origin <= firstOrigin) {
      quakes.insert(quakes.begin(), f.event);
      seis.insert(seis.begin(), std::move(f.data));
      currentEvent = 0;
    } else {
      quakes.push_back(f.event);
      seis.push_back(std::move(f.data));
      currentEvent = int(quakes.size()) - 1;
    }
    ++taken;
  }
  // Insertions at the front have moved the later entries, so the ids are set again to the
  // positions.
  for (std::size_t i = 0; i < seis.size(); ++i) seis[i].id = int(i);
  FinishCollectedEvents();
  return taken;
}

int QZ_GmapSeisEvt::CollectLibraryEvents(const std::string& folder, float minRatio, bool clear) {
  return TakeLibraryEvents(ReadLibraryEvents(folder, minRatio, timeZone, nullptr), clear);
}

void QZ_GmapSeisEvt::FinishCollectedEvents() {
  if (quakes.empty()) return;
  // The limits start inside out, so the first event with usable coordinates sets all of them.
  float east = -360, west = 360, north = -90, south = 90;
  float mmin = 900, mmax = -900, dmin = 1000, dmax = 0;
  for (const QZ_EqEvent& e : quakes) {
    // Coordinates below -400 mark an event without a location; it must not stretch the map limits,
    // and its depth and magnitude are left out as well.
    if (e.latitude < -400 || e.longitude < -400) continue;
    east = std::max(east, float(e.longitude)), west = std::min(west, float(e.longitude));
    north = std::max(north, float(e.latitude)), south = std::min(south, float(e.latitude));
    mmin = std::min(mmin, e.magnitude), mmax = std::max(mmax, e.magnitude);
    dmin = std::min(dmin, e.depth), dmax = std::max(dmax, e.depth);
  }
  header.east = east, header.west = west, header.north = north, header.south = south;
  header.lower[0] = dmin, header.upper[0] = dmax;
  header.lower[1] = std::clamp(mmin, -10.0f, 10.0f);
  header.upper[1] = std::clamp(mmax, -10.0f, 10.0f);
  const QZ_EqEvent& a = quakes.front();
  const QZ_EqEvent& b = quakes.back();
  // The time axis starts at midnight of the first event's day in the layer's zone, which makes
  // windowStart 0.
  refTime = JulianDayOfDate(a.year, a.month, a.day, 0, 0, 0, timeZone);
  header.lower[2] = refTime;
  // Minute 60 means the end of the last event's hour: an event at 14:20 gives a window up to
  // 15:00.
  header.upper[2] = JulianDayOfDate(b.year, b.month, b.day, b.hour, 60, 0, timeZone);
  windowStart = header.lower[2] - refTime;
  windowEnd = header.upper[2] - refTime;
  observedCount = int(quakes.size());
}

// ---------------------------------------------------------------- catalogue to library

int QZ_GmapSeisEvt::AttachCatalogueFolder(const std::string& cataloguePath,
                                          const std::string& folder, const std::string& output,
                                          const QZ_Earth_LayEHS* model, std::string* why,
                                          platform::JobControl* job, QZ_LibraryTally* tally) {
  // For each set, finds the catalogue event that fits its record start, moves the time reference
  // to that origin, writes the hypocentre and magnitude into the headers, picks the set and saves
  // it. Sets without a fitting event are not written.
  std::vector<QZ_EqEvent> cat;
  QZ_EqEvent first, last;
  float zone = 0;
  QZ_EqCatalogue::ImportCatalogue(cataloguePath, cat, &first, &last, &zone, nullptr, 0);
  if (cat.empty()) {
    if (why) *why = "no event was read from " + cataloguePath;
    return 0;
  }
  std::vector<double> origins;
  // Worked out once in the catalogue's own zone. As Julian days they compare directly with record
  // starts, which are in zone 0.
  for (const QZ_EqEvent& e : cat) origins.push_back(EventJulianDay(e, zone));
  std::string out = output;
  if (!out.empty() && out.back() != '/') out += '/';
  const std::vector<std::string> files = SeisPickSetFiles(folder);
  int changed = 0, k = 0;
  for (const std::string& path : files) {
    if (job) {
      if (job->StopRequested()) return changed;
      job->SetProgress(k, long(files.size()));
    }
    ++k;
    std::unique_ptr<QZ_WaveData> set = SeisPickReadSet(path);
    if (!set) continue;
    // The record start: the set header's date and time (zone 0), or the
    // first SAC header's reference time plus o.
    double start = 0, reference = 0, o = 0;
    if (const QZ_SacHeader* h = set->GetTrace(0)->GetSacHeader()) {
      int mo = 1, d = 1;
      DayOfYearToDate(h->nzjday, h->nzyear, mo, d);
      reference = JulianDayOfDate(h->nzyear, mo, d, h->nzhour, h->nzmin,
                                  float(h->nzsec + h->nzmsec / 1000.0), 0);
      // An undefined origin word counts as 0, so that the record start is then the reference time
      // itself.
      o = h->o > -12345 ? h->o : 0;
      start = reference + o / 86400.0;
    } else {
      int y = 0, mo = 0, d = 0, hh = 0, mi = 0;
      double sec = 0;
      // A set without a SAC header needs a full date and at least hours and minutes; missing
      // seconds stay 0. Anything less and the set is passed over.
      if (std::sscanf(set->setHeader.acqDate, "%4d/%2d/%2d", &y, &mo, &d) != 3 ||
          std::sscanf(set->setHeader.acqTime, "%2d:%2d:%lf", &hh, &mi, &sec) < 2)
        continue;
      start = reference = JulianDayOfDate(y, mo, d, hh, mi, float(sec), 0);
    }
    int found = -1;
    double M = 0;
    for (std::size_t i = 0; i < cat.size() && found < 0; ++i) {
      // m is the origin in seconds after the record start. The first event in catalogue order from
      // 3 s before to 300 s after is taken, not the nearest one.
      const double m = (origins[i] - start) * 86400.0;
      if (m >= -3 && m <= 300) found = int(i), M = m;
    }
    if (found < 0) continue;
    const QZ_EqEvent& e = cat[size_t(found)];
    // Times then count from the origin: the reference moves to it (in the
    // whole milliseconds a SAC reference holds) and every relative time
    // with it, so each sample and each kept pick stays where it was in
    // absolute time. A set already referred to this origin moves by 0.
    const double shift = std::round((o + M) * 1000.0) / 1000.0;
    // The set's own picks stay the operator's, as the picker takes them
    // (a pick after the reference and not labelled by a picker), also
    // where the origin comes after them.
    for (auto& t : set->traces)
      if (QZ_SacHeader* h = t->GetSacHeader()) {
        // Labelled before the shift below: a pick at 3 s moved by 5 s becomes -2 s, which the
        // picker's test for a positive time would no longer accept. With the label "tp_opr" it is
        // kept.
        if (h->t1 > 0 && SeisPickLabelKind(h->kt1) < 'a') SeisPickLabel(h->kt1, "tp_opr");
        if (h->t2 > 0 && SeisPickLabelKind(h->kt2) < 'a') SeisPickLabel(h->kt2, "ts_opr");
      }
    // With o = 5 s and M = 12.3456 s the shift is 17.346 s. Reference plus shift is then the
    // origin to the millisecond.
    if (shift != 0) {
      const QZ_SacTime rt = SacTimeOfJulianDay(reference + shift / 86400.0);
      QZ_WaveSetHeader& sh = set->setHeader;
      std::snprintf(sh.acqDate, sizeof sh.acqDate, "%04d/%02d/%02d", rt.year % 10000,
                    rt.month % 100, rt.day % 100);
      std::snprintf(sh.acqTime, sizeof sh.acqTime, "%02d:%02d:%06.3f", rt.hour % 100,
                    rt.minute % 100, rt.Seconds());
      sh.acqMicroseconds = 0;
      for (auto& t : set->traces) {
        t->hdr.startTime -= shift;
        t->hdr.beginJulian = reference + shift / 86400.0;
        if (QZ_SacHeader* h = t->GetSacHeader()) {
          h->nzyear = rt.year, h->nzjday = DayOfYear(rt.year, rt.month, rt.day);
          h->nzhour = rt.hour, h->nzmin = rt.minute, h->nzsec = rt.second, h->nzmsec = rt.msec;
          // The reference went forward by the shift, so the begin time goes back by it: b = 0
          // becomes -17.346 s and the first sample keeps its absolute time.
          h->b = float(h->b - shift);
          h->e = float(h->e - shift);
          // An undefined pick (-12345) must stay exactly that value, so it is not shifted.
          for (float* v : {&h->t1, &h->t2})
            if (*v > -12345) *v = float(*v - shift);
        }
      }
    }
    for (auto& t : set->traces) {
      t->hdr.sx = e.longitude, t->hdr.sy = e.latitude, t->hdr.sz = -e.depth * 1000.0;
      if (QZ_SacHeader* h = t->GetSacHeader()) {
        h->evlo = float(e.longitude), h->evla = float(e.latitude);
        h->evel = 0, h->evdp = e.depth;
        h->user0 = e.magnitude;
        SacSetText(h->kuser0, 8, "mag");
        h->o = 0;
        h->ievtyp = 16;
      }
    }
    for (auto& s : set->stations) s->selected = 1;
    // Flag 0 leaves the magnitude alone, so the catalogue's value just written to user0 is not
    // replaced by an estimate. Picking comes last because it needs the new source coordinates and
    // depth.
    PickSetStations(*set, 0, model, 0.1f, 5.0f, 2.0f, nullptr);
    // Without an output folder the set is written over the file it was read from.
    const std::string target =
        out.empty() ? path : out + std::filesystem::path(path).filename().string();
    if (QZ_WaveData::ExportSacs(target, set.get(), 0, 0, -1, 1, 0) != 0) {
      if (why) *why += (why->empty() ? "cannot write " : ", ") + target;
      continue;
    }
    ++changed;
    SeisTallyWritten(tally, target);
  }
  if (job) job->SetProgress(long(files.size()), long(files.size()));
  return changed;
}

int QZ_GmapSeisEvt::AttachCatalogueToLibrary(const std::string& cataloguePath,
                                             const std::string& output) {
  error_.clear();
  const int n =
      AttachCatalogueFolder(cataloguePath, templ.folder, output, earthModel, &error_, nullptr);
  // The batch may have rewritten the file behind the current event, so its waveforms are loaded
  // afresh.
  if (currentEvent >= 0) LoadEventWaveformSet(currentEvent, 1023, 1);
  return n;
}

// ---------------------------------------------------------------- template files

int QZ_GmapSeisEvt::SaveEventTraceFolder(const std::string& folder, const std::string& output,
                                         const QZ_EventWaveSettings& settings, std::string* why,
                                         platform::JobControl* job, QZ_LibraryTally* tally) {
  std::string out = output;
  if (out.empty()) {
    if (why) *why = "no output folder was given";
    return 0;
  }
  if (out.back() != '/') out += '/';
  std::error_code ec;
  // Compares the folders themselves, not their spelling, so a link or a relative path to the
  // library is caught as well. An output folder that does not exist yet compares as different.
  if (std::filesystem::equivalent(std::filesystem::path(out), std::filesystem::path(folder), ec)) {
    // The cut copies never replace the library's sets.
    if (why) *why = "the output folder is the library folder: choose another one";
    return 0;
  }
  const std::vector<std::string> files = SeisPickSetFiles(folder);
  // Counted from the start of the cut, not from the origin; it is the full length of a saved
  // trace.
  const double length = settings.secondsAfter;
  int done = 0, k = 0;
  for (const std::string& path : files) {
    if (job) {
      if (job->StopRequested()) return done;
      job->SetProgress(k, long(files.size()));
    }
    ++k;
    std::unique_ptr<QZ_WaveData> set = SeisPickReadSet(path);
    if (!set) continue;
    bool failed = false;
    int kept = 0;
    // Backwards, because DeleteTrace below moves the traces behind the one it removes.
    for (int i = set->GetTraceCount() - 1; i >= 0; --i) {
      QZ_WaveTrace& t = *set->GetTrace(i);
      QZ_SacHeader* h = t.GetSacHeader();
      // dist, user3 and user4 are the distance and the P and S ratios that PickStationTraces and
      // SeisPickMeasure write, so the limits are meant for a library that has been picked.
      bool keep = h && h->dist <= settings.maxDistance && h->user3 >= settings.minSN &&
                  h->user4 >= settings.minSN;
      if (keep) {
        t.RemoveMean(5, 25);
        if (length > 0.1 && settings.samplingRate > 0 && t.GetDelta() > 0) {
          // A wanted rate of 20 per second on 0.01 s sampling gives a factor of 5. The small
          // addition keeps 4.9999999 from being cut to 4. Factors outside 2 to 19 leave the rate
          // as it is.
          const int factor = int(std::floor((1.0 / settings.samplingRate) / t.GetDelta() + 1e-6));
          if (factor >= 2 && factor <= 19) {
            const double old = t.GetDelta();
            t.ChangeRate(factor);
            // The first kept sample is the middle one of the first block.
            h->b = float(h->b + (factor / 2) * old);
          }
        }
        const double delta = t.GetDelta();
        int cut = 0;
        // With 5 s wanted before the origin, b = -20 s and 0.05 s sampling, 300 samples are cut. A
        // trace that begins later than the wanted start is not padded but keeps its own begin.
        if (-settings.secondsBefore - h->b > 0)
          cut = std::min(t.GetSampleCount(), int((-settings.secondsBefore - h->b) / delta + 0.5));
        const int rest = t.GetSampleCount() - cut;
        const int npts = std::min(rest, int(length / delta + 0.5));
        // A trace with less than half the wanted length is dropped: 60 s at 0.05 s asks for 1200
        // samples, so fewer than 600 are not saved.
        if (npts < int(0.5 * length / delta)) {
          keep = false;
        } else {
          if (cut > 0)
            std::copy(t.samples.begin() + cut, t.samples.begin() + cut + npts, t.samples.begin());
          // The sample array is not shortened, so from here the header's count, not the size of
          // the array, tells where the trace ends.
          t.hdr.sampleCount = npts;
          // The pick indexes follow the samples; a pick inside the part cut off becomes negative.
          t.hdr.pickP -= cut;
          t.hdr.pickS -= cut;
          h->b = float(h->b + cut * delta);
          h->o = 0;
          h->npts = npts;
          // The last sample lies one interval before the full length: b = -5 s with 1200 samples
          // at 0.05 s ends at 54.95 s.
          h->e = float(h->b + (npts - 1) * delta);
          t.hdr.startTime = h->b;
          t.UpdateStatistics(false);
          ++kept;
          if (settings.format == 1) {
            // The file name takes its date and time from the SAC reference. Seconds are rounded up
            // to hundredths and written as milliseconds, so 12.345 s becomes 12350.
            int y = h->nzyear, mo = 1, d = 1;
            DayOfYearToDate(h->nzjday, y, mo, d);
            char name[512];
            std::snprintf(name, sizeof name, "%s%04d_%02d_%02d_%02d_%02d_%05d_%s%s_%s.sac",
                          out.c_str(), y, mo, d, h->nzhour, h->nzmin,
                          int(std::ceil((h->nzsec + h->nzmsec / 1000.0) * 100) * 10),
                          SacGetText(h->knetwk, 8).c_str(), SacGetText(h->kstnm, 8).c_str(),
                          SacGetText(h->kcmpnm, 8).c_str());
            if (SacWriteFile(name, h, t.GetSamples(), 1.0f) != 0) {
              if (why) *why += (why->empty() ? "cannot write " : ", ") + std::string(name);
              failed = true;
            }
          }
        }
      }
      // Rejected traces leave the set in memory, so the set file written below holds only those
      // that were kept.
      if (!keep) set->DeleteTrace(i);
    }
    if (settings.format == 0 && kept > 0) {
      const std::string target = out + std::filesystem::path(path).filename().string();
      if (QZ_WaveData::ExportSacs(target, set.get(), 0, 0, -1, 1, 0) != 0) {
        if (why) *why += (why->empty() ? "cannot write " : ", ") + target;
        failed = true;
      }
    }
    // A set counts only when something was kept and every write went well. With single SAC files
    // the tally names the source set, as there is no one target file.
    if (!failed && kept > 0) {
      ++done;
      SeisTallyWritten(tally, settings.format == 0
                                  ? out + std::filesystem::path(path).filename().string()
                                  : path);
    }
  }
  if (job) job->SetProgress(long(files.size()), long(files.size()));
  return done;
}

int QZ_GmapSeisEvt::SaveEventTraceFiles(const std::string& output) {
  error_.clear();
  // templ gives both the library folder and the cut settings.
  return SaveEventTraceFolder(templ.folder, output, templ, &error_, nullptr);
}
