/*
 * Finds repeats of a template in a long SAC record, and groups events into clusters from a file of
 * pair correlations. The scan cuts the template from a master record, slides it along a slave
 * record and writes each detection as a SAC file of its own. For clustering, the WFCC file becomes
 * a distance matrix, one tree is built from that, and the tree is then cut at a distance, a
 * correlation or a cluster count. Results pass between the steps as arguments, so the tree must
 * exist before any cut.
 */
#include "waveform/WaveXcorr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/DateTime.h"
#include "core/Rounding.h"
#include "core/TextReader.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "waveform/BinaryFile.h"
#include "waveform/SacHeader.h"

#include <dataanalysis.h>

namespace {

// Large enough for every real event list; the distance matrix is n x n doubles.
constexpr int kMaxEvents = 10000;

// Sample buffers are released with std::free, where unique_ptr's default would call delete. Early
// returns in ScanTemplate then release both records.
struct FreeDeleter {
  void operator()(float* p) const { std::free(p); }
};
using SacSamples = std::unique_ptr<float, FreeDeleter>;

// The sum is kept in double so that long windows do not lose small samples; n = 0 takes a mean of
// 0 instead of dividing by it.
void RemoveMeanF(float* x, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += x[i];
  float mean = n > 0 ? (float)(s / n) : 0.0f;
  for (int i = 0; i < n; ++i) x[i] -= mean;
}

// The header fields have a fixed width and may fill it without a terminator, so the length is
// bounded by width.
std::string HeaderText(const char* field, size_t width) {
  std::string s(field, strnlen(field, width));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// Coefficient at zero lag. No mean is removed here, so callers pass windows that have already been
// through RemoveMeanF.
float QZ_WaveXcorr::Correlate(int n, const float* t, const float* w) {
  double sxy = 0, sxx = 0, syy = 0;
#pragma omp parallel for reduction(+ : sxy, sxx, syy) if (n > 20000)
  for (int i = 0; i < n; ++i) {
    sxy += (double)t[i] * w[i];
    sxx += (double)t[i] * t[i];
    syy += (double)w[i] * w[i];
  }
  // A window with almost no energy gives 0 rather than a ratio of tiny numbers: samples of size
  // 0.003 have a mean square of 9e-6, below the limit.
  if (n <= 0 || sxx / n <= 1e-5 || syy / n <= 1e-5) return 0.0f;
  return (float)(sxy / std::sqrt(sxx * syy));
}

// Cosine ramp over the first and last n * fraction samples. With n = 1000 and 0.05, m is 50: the
// end samples become 0 and those 25 further in are halved. The fraction must stay at or below 0.5,
// or the two ramps overlap.
void QZ_WaveXcorr::TaperEnds(float* x, int n, float fraction) {
  int m = (int)(n * fraction);
  for (int i = 0; i < m; ++i) {
    float w = (float)(0.5 * (1 - std::cos(M_PI * i / m)));
    x[i] *= w;
    x[n - 1 - i] *= w;
  }
}

// Returns the number of detections, or -1 when a record cannot be read or the template does not
// fit in the master.
int QZ_WaveXcorr::ScanTemplate(const std::string& masterPath, const std::string& slavePath,
                               const QZ_XcorrParams& p, const std::string& prefix) {
  QZ_SacHeader mh, sh;
  SacSamples master(SacReadFile(masterPath.c_str(), &mh));
  SacSamples slave(SacReadFile(slavePath.c_str(), &sh));
  if (!master || !slave) return -1;
  const double dt = mh.delta;
  // Written as a negation so that a NaN interval is rejected too.
  if (!(dt > 0)) return -1;
  const int m = RoundToInt((p.windowEnd - p.windowStart) / dt);
  // The template lies inside the master: its length is checked against the
  // record before anything is allocated for it.
  if (m < 1 || m > mh.npts) return -1;
  std::vector<float> tmpl, win;
  try {
    tmpl.resize((size_t)m);
    win.resize((size_t)m);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // SAC marks an unset time with -12345, so the maximum takes whichever of origin and T1 is set,
  // and the later one when both are.
  double pick = std::max(mh.o, mh.t1);
  double b = mh.b > -12340.0f ? mh.b : 0.0;
  // A negative windowStart moves the template past the pick: with pick 20 s, windowStart -5, b 0
  // and dt 0.01 it begins at sample 2500.
  int64_t t0 = RoundToInt((pick - p.windowStart - b) / dt);
  if (t0 < 0 || t0 + m > mh.npts) return -1;  // the template must lie inside the master
  std::copy(master.get() + t0, master.get() + t0 + m, tmpl.begin());
  RemoveMeanF(tmpl.data(), m);
  if (p.taper) TaperEnds(tmpl.data(), m, p.taperFraction);

  int year = sh.nzyear < 100 && sh.nzyear >= 0 ? sh.nzyear + 1900 : sh.nzyear;
  int month = 0, day = 0;
  DayOfYearToDate(sh.nzjday, year, month, day);
  double slaveRef = JulianDayOfDate(year, month, day, sh.nzhour, sh.nzmin,
                                    (float)(sh.nzsec + sh.nzmsec / 1000.0), 0.0f);
  // Moves the reference time to that of the slave's first sample, so that d.pos * dt can be added
  // directly below.
  if (sh.b > -12340.0f) slaveRef += sh.b / 86400.0;
  QZ_SacHeader out = sh;
  out.delta = (float)dt;
  out.npts = m;

  struct Detection {
    float c;
    int64_t pos;
  };
  std::vector<Detection> found;
  int64_t lastPos = 0;
  float lastC = 0;
  const int step = std::max(1, p.scanStep);
  // Windows get the same mean removal and taper as the template; otherwise the coefficients would
  // compare unlike shapes.
  auto cut = [&](int64_t pos) {
    std::copy(slave.get() + pos, slave.get() + pos + m, win.begin());
    RemoveMeanF(win.data(), m);
    if (p.taper) TaperEnds(win.data(), m, p.taperFraction);
  };
  // The signed 64-bit bound turns negative for a slave shorter than the template, and the loop
  // then finds nothing.
  for (int64_t pos = 0; pos < (int64_t)sh.npts - m; pos += step) {
    cut(pos);
    float c = Correlate(m, tmpl.data(), win.data());
    if (c < p.detectThreshold) continue;
    // Hits closer than half a window count as one event, kept at its best position. With m = 1500,
    // hits at 1000 (0.75), 1200 (0.82) and 1300 (0.78) leave only 1200; one at 2000 lies beyond
    // 1200 + 750 and starts a new detection.
    if (!found.empty() && !(pos >= lastPos + m / 2 || c >= lastC)) continue;
    if (found.empty() || pos > lastPos + m / 2)
      found.push_back({c, pos});
    else
      found.back() = {c, pos};
    lastPos = pos;
    lastC = c;
  }

  std::string net = SacGetDefinedText(mh.knetwk, 8), sta = HeaderText(mh.kstnm, 8),
              cmp = HeaderText(mh.kcmpnm, 8);
  for (const Detection& d : found) {
    // The scan has since overwritten win, so the window is cut again; the file therefore holds
    // demeaned, possibly tapered samples.
    cut(d.pos);
    QZ_SacTime when = SacTimeOfJulianDay(slaveRef + d.pos * dt / 86400.0);
    out.b = 0;
    out.e = (float)(m * dt);
    // Times now count from the window start, which puts the pick at windowStart; T2 keeps the
    // master's T2 - T1 after it.
    out.t1 = p.windowStart;
    out.t2 = mh.t2 - mh.t1 + p.windowStart;
    out.nzyear = when.year;
    out.nzjday = DayOfYear(when.year, when.month, when.day);
    out.nzhour = when.hour;
    out.nzmin = when.minute;
    out.nzsec = when.second;
    out.nzmsec = when.msec;
    std::string path =
        platform::StrFormat("%s%04d%02d%02d_%02d%02d%05d_%s%s_%s.sac", prefix.c_str(), when.year,
                            when.month, when.day, when.hour, when.minute,
                            when.second * 1000 + when.msec, net.c_str(), sta.c_str(), cmp.c_str());
    SacWriteFile(path.c_str(), &out, win.data(),
                 1.0f);  // a file that cannot be written is passed over
  }
  // Includes detections whose file could not be written.
  return (int)found.size();
}

// Layout read: a line that is skipped, the count after '=', the path line, n name lines, then the
// pair blocks. With names false the lines are still counted, but out.names ends up as n empty
// strings.
int QZ_WaveXcorr::ReadWfcc(const std::string& path, QZ_WfccData& out, bool names) {
  out = QZ_WfccData{};
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) return 0;
  char line[260];
  if (!ReadDataLine(line, f, 256)) return 0;
  if (!ReadDataLine(line, f, 256)) return 0;
  int n = 0;
  if (const char* eq = std::strchr(line, '=')) n = std::atoi(eq + 1);
  if (n < 1) return 0;
  // At the limit the matrix already takes 10000 x 10000 x 8 bytes, or 800 MB.
  if (n > kMaxEvents) {
    platform::Log(platform::LogLevel::Warning, "%s lists %d events; at most %d can be clustered",
                  path.c_str(), n, kMaxEvents);
    return 0;
  }
  if (ReadDataLine(line, f, 256)) out.sacPath = GetKeyWord(line, "path=", "");
  // Every event has its name line: the count is checked against the lines
  // present before the n x n table is made.
  int named = 0;
  for (; named < n; ++named) {
    if (!ReadDataLine(line, f, 256)) break;
    if (names) out.names.emplace_back(std::string(line).substr(0, 31));
  }
  if (named < n) {
    platform::Log(platform::LogLevel::Warning, "%s lists %d events but names only %d", path.c_str(),
                  n, named);
    out = QZ_WfccData{};
    return 0;
  }
  out.n = n;
  out.names.resize((size_t)n);
  out.distance.assign((size_t)n * n, 1.0);
  for (int i = 0; i < n; ++i) out.distance[(size_t)i * n + i] = 0.0;
  int pi = -1, pj = -1;
  while (ReadDataLine(line, f, 256)) {
    if (std::strstr(line, "vents[")) {
      pi = pj = -1;
      // The seven characters skipped are those of a heading such as "Events[": "Events[3,8]" gives
      // the pair 3, 8, which holds for the CC_mean lines that follow.
      if (std::strlen(line) > 7) platform::ScanC(line + 7, "%d,%d", &pi, &pj);
    } else if (std::strstr(line, "CC_mean") && pi >= 0 && pj >= 0 && pi < n && pj < n && pi != pj) {
      double c = GetKeyFloat(line, "_h =", 0.0f);
      // Only the upper triangle is filled, whatever the order in the file: pair 8, 3 with
      // coefficient 0.92 stores 0.08 at row 3, column 8.
      int a = std::min(pi, pj), b = std::max(pi, pj);
      out.distance[(size_t)a * n + b] = 1.0 - c;
    }
  }
  return n;
}

void QZ_ClusterIndex::Clear() {
  k = 0;
  counts.clear();
  numbers.clear();
  members.clear();
}

// Events with a number outside 0 to k - 1 are left out. For c = {0, 1, 0, 2, 2, 2}, counts is {1,
// 2, 3}, numbers {1, 0, 2} and members {{1}, {0, 2}, {3, 4, 5}}; the stable sort keeps equal
// counts in number order.
void QZ_ClusterIndex::Build(int kk, const int* c, int n) {
  Clear();
  if (kk <= 0) return;
  k = kk;
  counts.assign((size_t)k, 0);
  numbers.resize((size_t)k);
  for (int i = 0; i < k; ++i) numbers[(size_t)i] = i;
  for (int e = 0; e < n; ++e)
    if (c[e] >= 0 && c[e] < k) ++counts[(size_t)c[e]];
  std::vector<int> order((size_t)k);
  for (int i = 0; i < k; ++i) order[(size_t)i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return counts[(size_t)a] < counts[(size_t)b]; });
  std::vector<int> sortedCounts((size_t)k);
  for (int i = 0; i < k; ++i) {
    sortedCounts[(size_t)i] = counts[(size_t)order[(size_t)i]];
    numbers[(size_t)i] = order[(size_t)i];
  }
  counts.swap(sortedCounts);
  members.assign((size_t)k, {});
  for (int i = 0; i < k; ++i)
    for (int e = 0; e < n; ++e)
      if (c[e] == numbers[(size_t)i]) members[(size_t)i].push_back(e);
}

namespace {

struct Clustering {
  alglib::ahcreport rep;
  int n = 0;
};

bool RunAhc(const QZ_WfccData& w, Clustering& out) {
  out.n = w.n;
  // Fewer than two events make no tree; rep stays unset, and the cuts must test n before using it.
  if (w.n < 2) return true;
  try {
    alglib::real_2d_array d;
    d.setlength(w.n, w.n);
    for (int i = 0; i < w.n; ++i)
      for (int j = 0; j < w.n; ++j) d[i][j] = j > i ? w.distance[(size_t)i * w.n + j] : 0.0;
    alglib::clusterizerstate s;
    alglib::clusterizercreate(s);
    alglib::clusterizersetdistances(s, d, w.n, true);
    alglib::clusterizerrunahc(s, out.rep);
  } catch (const alglib::ap_error& e) {
    platform::Log(platform::LogLevel::Warning, "clustering failed: %s", e.msg.c_str());
    return false;
  }
  return true;
}

// Cluster numbers of every event when the tree is cut at distance r.
int CutByDistance(const Clustering& c, double r, std::vector<int>& cidx) {
  cidx.assign((size_t)c.n, 0);
  if (c.n < 2) return c.n;
  alglib::ae_int_t k = 0;
  alglib::integer_1d_array ci, cz;
  alglib::clusterizerseparatedbydist(c.rep, r, k, ci, cz);
  for (int i = 0; i < c.n; ++i) cidx[(size_t)i] = (int)ci[i];
  return (int)k;
}

int CutByCorrelation(const Clustering& c, double r) {
  if (c.n < 2) return c.n;
  alglib::ae_int_t k = 0;
  alglib::integer_1d_array ci, cz;
  alglib::clusterizerseparatedbycorr(c.rep, r, k, ci, cz);
  return (int)k;
}

}  // namespace

int QZ_WaveXcorr::ClusterEvents(const std::string& wfccPath, const std::string& reportPath,
                                const QZ_XcorrParams& p) {
  QZ_WfccData w;
  if (ReadWfcc(wfccPath, w) < 1) return 0;
  Clustering c;
  if (!RunAhc(w, c)) return 0;
  std::string r;
  r += platform::StrFormat("WFCC file=\"%s\"\n", wfccPath.c_str());
  r += platform::StrFormat("SAC path=\"%s\"\n", w.sacPath.c_str());
  r += platform::StrFormat("Number of events=%d\n", w.n);
  std::vector<int> cidx;
  int k = CutByDistance(c, 1.0 - p.clusterThreshold, cidx);
  QZ_ClusterIndex index;
  index.Build(k, cidx.data(), w.n);
  r += platform::StrFormat("CCth=%.2f Number of clusters=%d\n", p.clusterThreshold, k);
  int singles = 0;
  // Counts ascend, so running backwards lists the largest clusters first.
  for (int i = k - 1; i >= 0; --i) {
    if (index.counts[(size_t)i] < 2) {
      ++singles;
      continue;
    }
    r += platform::StrFormat("Cluster: %d, Number of events=%d\n", index.numbers[(size_t)i],
                             index.counts[(size_t)i]);
    for (int e : index.members[(size_t)i])
      r += platform::StrFormat("%d, \"%s\"\n", e, w.names[(size_t)e].c_str());
  }
  r += platform::StrFormat("Single event cluster: %d\n", singles);
  for (int i = k - 1; i >= 0; --i)
    if (index.counts[(size_t)i] == 1)
      r += platform::StrFormat("%d, %d\n", index.numbers[(size_t)i],
                               index.members[(size_t)i].front());
  r += "====All cluster==================\n";
  for (int K = 1; K <= w.n; ++K) {
    if (w.n < 2) {
      r += "[0]\n";
      continue;
    }
    alglib::integer_1d_array ci, cz;
    alglib::clusterizergetkclusters(c.rep, K, ci, cz);
    r += ci.tostring() + "\n";
  }
  platform::AtomicFile out;
  if (!out.Open(reportPath) || !out.Write(r.data(), r.size()) || !out.Commit()) {
    platform::Log(platform::LogLevel::Error, "Error in writing the cluster report %s",
                  reportPath.c_str());
    return 0;
  }
  return w.n;
}

int QZ_WaveXcorr::ClusterCounts(const QZ_WfccData& w, std::vector<double>& ccth,
                                std::vector<double>& byDist, std::vector<double>& byCorr) {
  Clustering c;
  if (!RunAhc(w, c)) return 0;
  ccth.assign(99, 0);
  byDist.assign(99, 0);
  byCorr.assign(99, 0);
  std::vector<int> cidx;
  for (int b = 0; b < 99; ++b) {
    // The same v serves as a distance in one cut and a correlation in the other: row 0 has v =
    // 0.99, the loosest distance cut but the strictest correlation cut.
    double v = 0.99 - 0.01 * b;
    ccth[(size_t)b] = 1.0 - v;
    byDist[(size_t)b] = CutByDistance(c, v, cidx);
    byCorr[(size_t)b] = CutByCorrelation(c, v);
  }
  return w.n;
}
