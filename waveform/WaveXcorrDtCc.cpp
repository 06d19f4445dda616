// Cross-correlation differential times of event pairs (dt.cc) from a folder
// of event waveform sets, and the parameter file cc_2_dt.inp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "core/DateTime.h"
#include "core/GreatCircle.h"
#include "core/Rounding.h"
#include "core/TextReader.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveXcorr.h"

// ReadCc2DtInput goes by the order of these ten value lines, not by their names, so a line added
// or moved here must be matched there.
int WriteCc2DtInput(const std::string& path, const QZ_Cc2DtPar& p) {
  // Printed reals follow the numeric locale; a decimal comma would stop strtod early when the file
  // is read under the C locale.
  platform::CNumericScope cLocale;
  platform::AtomicFile f;
  if (!f.Open(path, "w")) return 0;
  f.Printf("! cc_2_dt.inp - parameters for creating dt.cc file for HypoDD\n!\n");
  f.Printf("   t_shift= %.1f \t   //maximum shift time [1]\n", p.t_shift);
  f.Printf("  t_window= %.1f \t   //time window for cross correlation [2]\n", p.t_window);
  f.Printf("      ccmi= %.2f \t  //thresholg of correlation coieficient to define a link [0.5]\n",
           p.ccmi);
  f.Printf(" maxDistSR= %.1f \t  //maximum distance between epicenter and station [100]\n",
           p.maxDistSR);
  f.Printf("maxDistSep= %.1f \t  //maximum distance between a pair of epicenters [10]\n",
           p.maxDistSep);
  f.Printf("maxNumNeib= %d \t   //maximum number of neighbors per event [10]\n", p.maxNumNeib);
  f.Printf("minNumLink= %d \t   //minimum number of links required to define a neighbor [4]\n",
           p.minNumLink);
  f.Printf(" minNumObs= %d \t   //minimum number of links per pair saved [4]\n", p.minNumObs);
  f.Printf(" maxNumObs= %d \t   //maximum number of links per pair saved [50]\n", p.maxNumObs);
  f.Printf(
      "fTzEvt2Sac= %.1f \t   //time diff (may be 8.0) between event(may be BJT) and sacs "
      "(may be UTC)\n",
      p.fTzEvt2Sac);
  return f.Commit() ? 1 : 0;
}

// Starts from the values already in p and replaces only those whose line gives a finite number.
int ReadCc2DtInput(const std::string& path, QZ_Cc2DtPar& p) {
  platform::CNumericScope cLocale;
  QZ_TextReader reader;
  if (!reader.Open(path)) return 0;
  // Both tables follow the file's line order: line k = 6 sets ints[1], which is minNumLink.
  float* reals[] = {&p.t_shift, &p.t_window, &p.ccmi, &p.maxDistSR, &p.maxDistSep};
  int* ints[] = {&p.maxNumNeib, &p.minNumLink, &p.minNumObs, &p.maxNumObs};
  char line[256];
  // k advances on lines that are passed over as well, so one damaged line does not shift the
  // parameters after it.
  for (int k = 0; k < 10 && reader.ReadDataLine(line, 256); ++k) {
    const char* eq = std::strchr(line, '=');
    if (!eq) continue;
    char* end = nullptr;
    const double v = std::strtod(eq + 1, &end);
    if (end == eq + 1 || !std::isfinite(v)) continue;
    if (k < 5)
      *reals[k] = float(v);
    else if (k < 9)
      *ints[k - 5] = int(v);
    else
      p.fTzEvt2Sac = float(v);  // real hours: 5.5 stays 5.5
  }
  return 1;
}

void CorrelationSums(const float* x, const float* y, int n, double* sxy, double* syy, double* sxx) {
  if (n <= 0) return;
  // The reduction needs local variables; the results are added through the pointers once at the
  // end, so callers must set the accumulators first.
  double a = 0, b = 0, c = 0;
  if (n <= 4096) {
    // Short windows: a parallel region would cost more than the sums.
    for (int i = 0; i < n; ++i) {
      a += double(x[i]) * y[i];
      b += double(y[i]) * y[i];
      c += double(x[i]) * x[i];
    }
  } else {
#pragma omp parallel for schedule(static) reduction(+ : a, b, c)
    for (int i = 0; i < n; ++i) {
      a += double(x[i]) * y[i];
      b += double(y[i]) * y[i];
      c += double(x[i]) * x[i];
    }
  }
  *sxy += a;
  *syy += b;
  *sxx += c;
}

namespace {

// What the pairing needs of one trace: its key, picks and the samples around
// them (kept from `first`; `npts` is the whole trace's count).
struct DtCcTrace {
  // The key is net.sta.cmp and pairs the traces of two sets. T1 is used as the P pick and T2 as
  // the S pick.
  std::string key, net, sta, cmp;
  float delta = 0, t1 = -12345, t2 = -12345;
  int npts = 0;
  // Sample i of the whole trace is samples[i - first]. Picks and window positions stay in
  // whole-trace indices until the data is addressed.
  int first = 0;
  std::vector<float> samples;
};
// ok stays false when the set cannot be read, and id stays -1 when no listed event matches its
// time; DtCcPair writes nothing in either case.
struct DtCcSet {
  bool ok = false;
  int id = -1;
  float dist = 0, evla = 0, evlo = 0;
  std::vector<DtCcTrace> traces;
};
struct DtCcEvent {
  int date = 0, time = 0, id = 0;
  double seconds = 0;
};

// An unset SAC text becomes empty, so traces of two sets that both lack a network code still get
// equal keys.
std::string DtCcText(const char* s) {
  std::string t(s, strnlen(s, 8));
  while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
  return t == "-12345" ? std::string() : t;
}

// Seconds on a continuous day count, so that times on either side of midnight can be subtracted
// directly.
double DtCcSeconds(int year, int month, int day, int hour, int minute, double second) {
  return JulianDayOfCalendarDate(year, month, day) * 86400.0 + hour * 3600.0 + minute * 60.0 +
         second;
}

// Reads a set and keeps, per trace, the samples the correlation can reach.
DtCcSet DtCcLoad(const std::string& path, const QZ_Cc2DtPar& p,
                 const std::vector<DtCcEvent>& events) {
  DtCcSet s;
  QZ_WaveDataSAC_Ex w;
  if (w.ReadSacsFile(path) < 1 || w.recordCount < 1) return s;
  // Trace 0 speaks for the whole set: its distance, epicentre and time are the ones tested for
  // every pair.
  const QZ_SacHeader& h0 = w.sacHeaders[0];
  s.dist = h0.dist;
  s.evla = h0.evla;
  s.evlo = h0.evlo;
  // Event time of the set, moved into the catalogue's zone.
  const double t = DtCcSeconds(h0.nzyear, 1, 1, h0.nzhour, h0.nzmin, h0.nzsec) +
                   (h0.nzjday - 1) * 86400.0 - h0.b + p.fTzEvt2Sac * 3600.0;
  // The first event in list order within 8 s is taken, not the nearest one.
  for (const DtCcEvent& e : events)
    if (std::fabs(e.seconds - t) < 8.0) {
      s.id = e.id;
      break;
    }
  for (int i = 0; i < w.recordCount; ++i) {
    const QZ_SacHeader& h = w.sacHeaders[i];
    DtCcTrace tr;
    tr.net = DtCcText(h.knetwk);
    tr.sta = DtCcText(h.kstnm);
    tr.cmp = DtCcText(h.kcmpnm);
    tr.key = tr.net + "." + tr.sta + "." + tr.cmp;
    tr.delta = h.delta;
    tr.t1 = h.t1;
    tr.t2 = h.t2;
    tr.npts = w.sacData[i] ? std::max(0, h.npts) : 0;
    if (tr.delta > 0 && tr.npts > 0) {
      // A third letter Z, as in BHZ, selects the P pick; other components are measured around the
      // S pick.
      const bool vertical = tr.cmp.size() >= 3 && tr.cmp[2] == 'Z';
      const float pick = vertical ? tr.t1 : tr.t2;
      // Lags, windows and picks of damaged headers saturate.
      const int shift = TruncToInt(p.t_shift / tr.delta),
                window = TruncToInt(p.t_window / tr.delta);
      const int pk = TruncToInt(pick / tr.delta);
      // Keeps the pick with room for the lag on both sides and the window after it. With delta
      // 0.01, a pick at 30 s, shift 1 s and window 2 s, this is samples 2900 up to but not
      // including 3301. An unset pick of -12345 puts hi below lo, and no samples are kept.
      const long lo = std::max(0L, long(pk) - shift),
                 hi = std::min(long(tr.npts), long(pk) + shift + window + 1);
      if (hi > lo) {
        tr.first = int(lo);
        tr.samples.assign(w.sacData[i] + lo, w.sacData[i] + hi);
      }
    }
    // Traces without samples are kept too, because DtCcPair finds a station's components by
    // position.
    s.traces.push_back(std::move(tr));
  }
  s.ok = true;
  return s;
}

// Best correlation and lag of the windows after two picks; windows are kept
// inside both traces.
void DtCcBest(const DtCcTrace& a, const DtCcTrace& b, float pickA, float pickB, int shift,
              int window, float* best, int* lag) {
  *best = 0;
  *lag = 0;
  const int pA = int(pickA / a.delta), pB = int(pickB / b.delta);
  // The ends are whole-trace indices, comparable with pA and pB although only part of each trace
  // is held.
  const int aEnd = a.first + int(a.samples.size()), bEnd = b.first + int(b.samples.size());
  // The bounds keep both window starts at or after sample 0. With shift 100 and late enough picks,
  // the lags run from -100 to 99.
  for (int l = std::max(-pA, -shift); l < std::min(shift, pB); ++l) {
    // A lag moves one window back and leaves the other at its pick. With pA 3000 and pB 2800, lag
    // -20 compares 2980 with 2800, and lag 20 compares 3000 with 2780.
    const int sa = l < 0 ? pA + l : pA;
    const int sb = l > 0 ? pB - l : pB;
    // Near the end of the kept samples the window shortens instead of being dropped, so lags may
    // be compared over different lengths.
    const int n = std::min({window, aEnd - sa, bEnd - sb});
    if (n <= 0 || sa < a.first || sb < b.first) continue;
    double xy = 0, yy = 0, xx = 0;
    CorrelationSums(a.samples.data() + (sa - a.first), b.samples.data() + (sb - b.first), n, &xy,
                    &yy, &xx);
    const double root = std::sqrt(xx * yy);
    const float cc = root > 0.00001 ? float(xy / root) : 0.0f;
    // The strict test keeps the earliest of equal lags. Negative coefficients are never chosen, so
    // a pair without positive correlation stays at 0.
    if (cc > *best) {
      *best = cc;
      *lag = l;
    }
  }
}

// Measures and writes one pair; the P and S line counts.
void DtCcPair(const DtCcSet& A, const DtCcSet& B, const QZ_Cc2DtPar& p, std::FILE* out, int* nP,
              int* nS) {
  *nP = *nS = 0;
  if (!A.ok || !B.ok || A.traces.empty() || B.traces.empty()) return;
  if (A.dist > p.maxDistSR || B.dist > p.maxDistSR) return;
  // The distance is divided by 1000 to compare kilometres with maxDistSep.
  const float sep = QZ_Math::GreatCircleDistance(A.evlo, A.evla, B.evlo, B.evla) / 1000.0f;
  if (sep > p.maxDistSep || A.id < 0 || B.id < 0) return;
  std::vector<std::pair<int, int>> matched;
  std::map<std::string, int> inB;
  // Running backwards lets the lowest index win for a repeated key: with one at 2 and 7, the map
  // ends with 2.
  for (int j = int(B.traces.size()) - 1; j >= 0; --j) inB[B.traces[j].key] = j;
  for (int i = 0; i < int(A.traces.size()); ++i) {
    auto it = inB.find(A.traces[i].key);
    // One trace of A without a partner in B drops the whole pair, which keeps matched in step with
    // A's order; extra traces in B do no harm.
    if (it == inB.end()) return;
    matched.emplace_back(i, it->second);
  }
  // Each three consecutive traces of A form a station, with the vertical expected third; the code
  // below takes P from index 2 and S from 0 or 1. Ten matches give three stations, and the tenth
  // is ignored.
  const int stations = int(matched.size()) / 3;
  const float delta = A.traces[matched[0].first].delta;
  if (!(delta > 0)) return;
  // Sample counts from the first trace's interval serve every trace of the pair.
  const int shift = int(p.t_shift / delta), window = int(p.t_window / delta);
  struct Best {
    float cc[3] = {0, 0, 0};
    int lag[3] = {0, 0, 0};
  };
  std::vector<Best> best(stations);
  int links = 0;
  for (int s = 0; s < stations; ++s) {
    for (int c = 0; c < 3; ++c) {
      const DtCcTrace& a = A.traces[matched[3 * s + c].first];
      const DtCcTrace& b = B.traces[matched[3 * s + c].second];
      if (!(a.delta > 0) || !(b.delta > 0) || a.samples.empty() || b.samples.empty()) continue;
      const bool vertical = a.cmp.size() >= 3 && a.cmp[2] == 'Z';
      DtCcBest(a, b, vertical ? a.t1 : a.t2, vertical ? b.t1 : b.t2, shift, window, &best[s].cc[c],
               &best[s].lag[c]);
    }
    if (best[s].cc[2] >= p.ccmi) ++links;
    // A station adds at most two links, one for P and one for the better horizontal.
    if (std::max(best[s].cc[0], best[s].cc[1]) >= p.ccmi) ++links;
  }
  // Nothing has been written yet, so a pair dropped here leaves no heading without lines in the
  // output.
  if (links <= p.minNumLink) return;
  // The published layout: "# id1 id2 otc", then station, differential time
  // (first event minus second), weight (the coefficient) and phase. The
  // times are those of the sets' own picks, so the origin-time correction is 0.
  std::fprintf(out, "# %d %d 0.0\n", A.id, B.id);
  for (int s = 0; s < stations; ++s) {
    const DtCcTrace& za = A.traces[matched[3 * s + 2].first];
    const DtCcTrace& zb = B.traces[matched[3 * s + 2].second];
    // A lag l aligns A's pick with B's sample pick - l: B's phase arrives
    // l samples before its pick.
    if (best[s].cc[2] >= p.ccmi) {
      // With picks at 30.00 and 28.00 s, lag 20 and delta 0.01, B's phase is at 27.80 and the line
      // gives 2.2000. Lag -20 gives 1.8000, so one formula serves both signs.
      std::fprintf(out, "%s%s %.4f %.3f P\n", za.net.c_str(), za.sta.c_str(),
                   za.t1 - (zb.t1 - best[s].lag[2] * zb.delta), best[s].cc[2]);
      ++*nP;
    }
    // Picks the same maximum that was counted as a link, so the S lines written agree with links.
    const int h = best[s].cc[0] > best[s].cc[1] ? 0 : 1;
    if (best[s].cc[h] >= p.ccmi) {
      const DtCcTrace& ha = A.traces[matched[3 * s + h].first];
      const DtCcTrace& hb = B.traces[matched[3 * s + h].second];
      std::fprintf(out, "%s%s %.4f %.3f S\n", ha.net.c_str(), ha.sta.c_str(),
                   ha.t2 - (hb.t2 - best[s].lag[h] * hb.delta), best[s].cc[h]);
      ++*nS;
    }
  }
}

bool DtCcReadEvents(const std::string& path, std::vector<DtCcEvent>& events) {
  QZ_TextReader reader;
  if (!reader.Open(path)) return false;
  char line[256];
  while (reader.ReadDataLine(line, 256)) {
    DtCcEvent e;
    float v[7];
    int fix = 0;
    // The id is the tenth field and must be present; the eleventh is optional. Shorter lines are
    // skipped, and a file without valid lines still returns true.
    if (std::sscanf(line, "%d %d %f %f %f %f %f %f %f %d %d", &e.date, &e.time, &v[0], &v[1], &v[2],
                    &v[3], &v[4], &v[5], &v[6], &e.id, &fix) < 10)
      continue;
    // The digits are split by position: date 20240315 is 15 March 2024, and time 10203045 is
    // 10:20:30.45.
    const int y = e.date / 10000, mo = (e.date / 100) % 100, d = e.date % 100;
    const int hh = e.time / 1000000, mm = (e.time / 10000) % 100;
    const double ss = (e.time % 10000) * 0.01;
    e.seconds = DtCcSeconds(y, mo, d, hh, mm, ss);
    events.push_back(e);
  }
  return true;
}

}  // namespace

// Reads the event list and both sets on each call. It returns 1 even when the pair is rejected, so
// only nP and nS tell whether lines were written.
int QZ_WaveXcorr::CorrelateEventPair(const std::string& first, const std::string& second,
                                     const std::string& eventList, const QZ_Cc2DtPar& p,
                                     std::FILE* out, int* nP, int* nS) {
  platform::CNumericScope cLocale;
  *nP = *nS = 0;
  std::vector<DtCcEvent> events;
  if (!DtCcReadEvents(eventList, events)) return 0;
  const DtCcSet a = DtCcLoad(first, p, events);
  const DtCcSet b = DtCcLoad(second, p, events);
  DtCcPair(a, b, p, out, nP, nS);
  return 1;
}

int QZ_WaveXcorr::WriteDtCcPairs(const std::string& folder, const std::vector<std::string>& names,
                                 const std::string& eventList, const std::string& output,
                                 const QZ_Cc2DtPar& p, platform::JobControl* job) {
  platform::CNumericScope cLocale;
  std::vector<DtCcEvent> events;
  // The list is read before the output is opened, so a missing list does not touch it.
  if (!DtCcReadEvents(eventList, events)) return 0;
  platform::AtomicFile f;
  if (!f.Open(output, "w")) {
    platform::Log(platform::LogLevel::Error, "Cannot create %s", output.c_str());
    return 0;
  }
  f.Printf("!Cross-Correlation of events waveforms in %s\n", folder.c_str());
  f.Printf("!Number of events=%d\n", int(names.size()));
  f.Printf("!SAC path=\"%s\"\n", folder.c_str());
  // The totals are known only after the last pair. Their place is remembered here, and the fixed
  // %08d width lets the later text cover exactly the same bytes.
  const long countAt = std::ftell(f.Get());
  f.Printf("! P-phase pairs selected = %08d \n! S-phase pairs selected = %08d \n", 0, 0);
  // Every set is decoded once.
  std::vector<DtCcSet> sets;
  sets.reserve(names.size());
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  if (job) job->SetText("dt.cc: reading " + std::to_string(names.size()) + " event sets");
  for (const std::string& n : names) {
    // A stop throws before Commit is reached.
    if (job) job->ThrowIfStopped();
    sets.push_back(DtCcLoad(base + n, p, events));
  }
  // Widened before multiplying, so large sets do not overflow; five sets give 10 pairs.
  const long long pairs = (long long)sets.size() * ((long long)sets.size() - 1) / 2;
  long long done = 0;
  if (job) {
    job->SetProgress(0, pairs);
    job->SetText("dt.cc: correlating " + std::to_string(pairs) + " pairs of event sets");
  }
  int totalP = 0, totalS = 0;
  for (std::size_t i = 0; i < sets.size(); ++i)
    for (std::size_t j = i + 1; j < sets.size(); ++j) {
      if (job) {
        job->ThrowIfStopped();
        job->SetProgress(done++, pairs);
      }
      int np = 0, ns = 0;
      DtCcPair(sets[i], sets[j], p, f.Get(), &np, &ns);
      totalP += np;
      totalS += ns;
    }
  std::fflush(f.Get());
  std::fseek(f.Get(), countAt, SEEK_SET);
  f.Printf("! P-phase pairs selected = %08d \n! S-phase pairs selected = %08d \n", totalP, totalS);
  if (!f.Commit()) {
    platform::Log(platform::LogLevel::Error, "Cannot write %s", output.c_str());
    return 0;
  }
  // Changed only after a successful commit; a failed run leaves the earlier count.
  lastPairLines = totalP + totalS;
  // Counts the names given, including sets that could not be read or matched.
  return int(names.size());
}
