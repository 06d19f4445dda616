// Rupture directivity of an event: the CAP inversion repeated over rupture
// directions or rupture velocities, and the time shifts between the windows
// of a target and a nearby reference event at the same stations.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Rounding.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "earth/CAP.h"
#include "earth/gmap/GmapEarth.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"

namespace fs = std::filesystem;
using platform::StrFormat;

namespace {

// The observed window `f` ("<folder>/<station>_<window>_obs.sac", phase 1-5
// of five windows or 6-8 of three): from the station's ".sacs" set when
// there is one (record 2k of component k, as the run writes them), else from
// the SAC file itself.
bool ScansLoadWindow(const std::string& f, int phase, QZ_SacHeader& h, std::vector<double>& x) {
  // The size test comes first so that the offset passed to compare cannot wrap below zero, and it
  // also guarantees a non-empty stem.
  const std::string kObs = "_obs.sac";
  if (phase >= 1 && phase <= 8 && f.size() > kObs.size() &&
      f.compare(f.size() - kObs.size(), kObs.size(), kObs) == 0) {
    const std::string stem = f.substr(0, f.size() - kObs.size());
    const size_t cut = stem.find_last_of('_');
    // Cutting at the last underscore drops the window name: "ev/ABC_Pnlz_obs.sac" leads to the set
    // "ev/ABC.sacs".
    const std::string set =
        cut == std::string::npos ? std::string() : stem.substr(0, cut) + ".sacs";
    std::error_code ec;
    QZ_WaveDataSAC_Ex sacs;
    if (!set.empty() && fs::is_regular_file(set, ec) && sacs.ReadSacsFile(set) > 0) {
      const int windows = phase <= 5 ? 5 : 3;
      const int v = phase <= 5 ? phase - 1 : phase - 6;
      // Components are stored in reverse window order, two records each: phase 1 gives 2 * (5 - 1
      // - 0) = 8 and phase 5 gives 0, while phase 6 gives 4 and phase 8 gives 0.
      const int rec = 2 * (windows - 1 - v);
      // Once a set has been read, a missing record fails the load; the single SAC file is not
      // tried.
      if (rec >= sacs.recordCount || !sacs.sacData[size_t(rec)]) return false;
      h = sacs.sacHeaders[size_t(rec)];
      x.assign(sacs.sacData[size_t(rec)], sacs.sacData[size_t(rec)] + std::max(0, h.npts));
      return true;
    }
  }
  // The caller owns the returned buffer, so it is copied into x and released with free, not
  // delete.
  double* d = SacReadFileAsDouble(f.c_str(), &h);
  if (!d) return false;
  x.assign(d, d + std::max(0, h.npts));
  std::free(d);
  return true;
}

// The order here must match the columns both scans fill: scanned value, variance reduction,
// misfit, then strike, dip and rake.
void ScanDescribe(QZ_MultiVarObj& t, int rows, bool velocity) {
  QZ_Var1D* v = t.GetVariables();
  if (velocity) {
    v[0].Set(rows, 0, 2, "Vr/Vs", " ", 1);
    v[1].Set(rows, 0, 1, "~VarR.", "%", 2);
    v[2].Set(rows, 0, 1, "~Error", " ", 0);
  } else {
    v[0].Set(rows, 0, 360, "Astrk", "Deg", 1);
    v[1].Set(rows, 0, 100, "VarR.", "%", 2);
    v[2].Set(rows, 0, 1, "Error", " ", 0);
  }
  v[3].Set(rows, 0, 360, "Strike", "Deg", 0);
  v[4].Set(rows, 0, 100, "Dip", "Deg", 0);
  v[5].Set(rows, 0, 100, "Rake", "Deg", 0);
}

}  // namespace

int QZ_GmapEarth::ScanRuptureDirection(const std::string& input, QZ_MultiVarObj* table) {
  if (!table || input.empty() || !table->Allocate(8, 100)) return 0;
  double** c = table->GetColumns();
  QZ_CAP cap;
  auto sol = std::make_unique<QZ_CapSolution>();
  int rows = 0;
  // The directions run from 0 to 345 degrees; 360 would repeat the first row.
  for (int k = 0; k < 24; ++k, ++rows) {
    const float dir = 15.0f * k;
    *sol = QZ_CapSolution();
    // The solution is reset before each run, so nothing from the previous direction can carry over
    // into this row.
    cap.Run(input, false, -10, dir, -1, sol.get());
    c[0][rows] = dir;
    c[1][rows] = sol->varianceReduction;
    c[2][rows] = sol->misfit;
    c[3][rows] = sol->strike, c[4][rows] = sol->dip, c[5][rows] = sol->rake;
  }
  table->columnCount = 6;
  table->dataRowCount = rows;
  ScanDescribe(*table, rows, false);
  table->NormalizeColumn(1);
  table->NormalizeColumn(2);
  table->header[0] = input;
  table->headerCount = 1;
  table->FitColumns(8, 0, nullptr);
  return 1;
}

int QZ_GmapEarth::ScanRuptureVelocity(const std::string& input, QZ_MultiVarObj* table,
                                      int phaseChoice) {
  if (!table || input.empty() || !table->Allocate(8, 100)) return 0;
  double** c = table->GetColumns();
  QZ_CAP cap;
  auto sol = std::make_unique<QZ_CapSolution>();
  int rows = 0;
  for (int k = 0;; ++k) {
    // Each value is computed from k rather than summed up, so rounding does not build up over the
    // rows.
    const float vr = 0.1f + 0.05f * k;
    // The margin keeps 2.0 out even if the float result lands just below it. The last row is k =
    // 37, or 1.95, giving 38 rows, well within the 100 allocated.
    if (vr >= 2.0f - 1e-4f) break;
    *sol = QZ_CapSolution();
    // The argument that carries the direction in ScanRuptureDirection holds a negative selector
    // here: -99 for phaseChoice 1, -999 otherwise. The text in header[1] depends on the same test,
    // so change both together.
    cap.Run(input, false, -10, phaseChoice == 1 ? -99.0f : -999.0f, vr, sol.get());
    c[0][rows] = vr;
    c[1][rows] = sol->varianceReduction;
    c[2][rows] = sol->misfit;
    c[3][rows] = sol->strike, c[4][rows] = sol->dip, c[5][rows] = sol->rake;
    ++rows;
  }
  table->columnCount = 6;
  table->dataRowCount = rows;
  ScanDescribe(*table, rows, true);
  table->NormalizeColumn(1);
  table->NormalizeColumn(2);
  table->header[0] = input;
  table->header[1] = phaseChoice == 1 ? "S- and surface waves" : "All phases";
  table->headerCount = 2;
  table->FitColumns(8, 0, nullptr);
  return 1;
}

// Appends to out without clearing it and returns the number of names added, or 0 when the file
// cannot be opened or has no first line. The names are built from the result file's text; whether
// the window files exist is not checked.
int QZ_GmapEarth::ListCapWindowFiles(const std::string& path, std::vector<std::string>& out) {
  QZ_TextReader r;
  if (!r.Open(path, QZ_TextReader::kReadText)) return 0;
  char b[256];
  if (!r.ReadDataLine(b, sizeof b)) return 0;
  const std::string l1 = b;
  std::string id;
  const size_t m = l1.find("del:");
  if (m != std::string::npos) {
    // "del: <id>," -- a line that ends at the key names no event.
    const size_t start = std::min(m + 5, l1.size());
    const size_t c = l1.find(',', start);
    id = l1.substr(start, c == std::string::npos ? std::string::npos : c - start);
  }
  // Must be read while b still holds the first line, since the reads below reuse the buffer.
  const float depth = GetKeyFloat(b, "th:", 0);
  std::string dir = fs::path(path).parent_path().string();
  if (!dir.empty()) dir += "/";
  // The folder name ends in the depth times ten, padded to three digits: depth 12.5 gives "125"
  // and depth 5 gives "050".
  const std::string folder =
      StrFormat("%s%s%03d", dir.c_str(), CapFileToken(id).c_str(), FloorToInt(depth * 10));
  for (int i = 0; i < 4; ++i) r.ReadDataLine(b, sizeof b);
  static const char* const k5[5] = {"Pnlz", "Pnlr", "SVz", "SVr", "SH"};
  static const char* const k3[3] = {"Z", "R", "T"};
  int n = 0;
  while (r.ReadDataLine(b, sizeof b)) {
    QZ_CapResultStation s;
    // The first line that does not parse as a station ends the list.
    if (!ParseCapStationLine(b, s)) break;
    for (int w = 0; w < s.windows; ++w)
      if (s.on[w]) {
        out.push_back(StrFormat("%s/%s_%s_obs.sac", folder.c_str(), CapFileToken(s.name).c_str(),
                                s.windows == 5 ? k5[w] : k3[w]));
        ++n;
      }
  }
  return n;
}

// Pairs each target window with a reference window by file name, finds their time shift by
// cross-correlation, and removes the mean shift of each phase. Returns 1 even when no pair is
// found, leaving a table with no rows.
int QZ_GmapEarth::CompareWithReferenceEvent(const std::string& target, const std::string& reference,
                                            QZ_MultiVarObj* table) {
  if (!table || !table->Allocate(4, 3000)) return 0;
  std::vector<std::string> tf, rf;
  ListCapWindowFiles(target, tf);
  ListCapWindowFiles(reference, rf);
  static const char* const kTags[8] = {"_Pnlz_", "_Pnlr_", "_SVz", "_SVr_",
                                       "_SH_",   "_Z_",    "_R_",  "_T_"};
  // Returns the tag's index plus one, which is the numbering ScansLoadWindow expects: 1 to 5 for
  // five windows, 6 to 8 for three, and 0 when no tag matches.
  auto phaseOf = [](const std::string& f) {
    for (int i = 0; i < 8; ++i)
      if (f.find(kTags[i]) != std::string::npos) return i + 1;
    return 0;
  };
  // Taken from the file's own name: a "_a" in a folder name is no azimuth.
  auto tailOf = [](const std::string& path) {
    const std::string f = fs::path(path).filename().string();
    const size_t a = f.find("_a");
    // Skips "_a" and the three characters after it, so "X_a045_SH_obs.sac" yields "_SH_obs.sac".
    // An empty result means the name cannot be paired.
    return a == std::string::npos || a + 5 > f.size() ? std::string() : f.substr(a + 5);
  };
  auto load = &ScansLoadWindow;
  struct Row {
    double az, dist;
    int phase;
    double dt;
  };
  std::vector<Row> rows;
  for (const std::string& t : tf) {
    const std::string tail = tailOf(t);
    if (tail.empty()) continue;
    const std::string* partner = nullptr;
    for (const std::string& r : rf) {
      const std::string rt = tailOf(r);
      // The empty check matters because find would match an empty string in any tail. The first
      // reference whose tail lies within the target's wins, and one reference may serve several
      // targets.
      if (!rt.empty() && tail.find(rt) != std::string::npos) {
        partner = &r;
        break;
      }
    }
    // The limit equals the rows allocated above, so the column copy at the end stays within the
    // table.
    if (!partner || rows.size() >= 3000) continue;
    const int phase = phaseOf(t);
    QZ_SacHeader ht{}, hr{};
    std::vector<double> xt, xr;
    if (!load(t, phase, ht, xt) || !load(*partner, phase, hr, xr)) continue;
    if (std::fabs(ht.az - hr.az) > 15 || std::fabs(ht.dist - hr.dist) > 5) continue;
    const int S = int(std::min(xt.size(), xr.size()));
    // With at least 8 samples, S / 8 is 1 or more, so the search below covers lags on both sides
    // of zero.
    if (S < 8) continue;
    int best = 0;
    double bestV = -1e300;
    // A positive lag means the target's signal comes later in its window than the reference's. For
    // S = 400 the lags run from -50 to 50; on a tie the smallest lag is kept.
    for (int lag = -S / 8; lag <= S / 8; ++lag) {
      double v = 0;
      for (int i = 0; i < S; ++i) {
        const int j = i - lag;
        if (j >= 0 && j < S) v += xt[size_t(i)] * xr[size_t(j)];
      }
      if (v > bestV) bestV = v, best = lag;
    }
    // Adds the difference in window start times to the lag: 4 samples at 0.05 s with starts of 10
    // and 9.5 s give 0.2 + 0.5 = 0.7 s.
    double dT = best * ht.delta + ht.b - hr.b;
    // Phases 1 and 5 get both factors, 2.1922 in all. Scaling comes before the means are taken, so
    // the means in the header are of scaled shifts.
    if (phase == 1 || phase == 5) dT *= 1.94;
    dT *= 1.13;
    rows.push_back({(ht.az + hr.az) / 2.0, (ht.dist + hr.dist) / 2.0, phase, dT});
  }
  // The stable sort keeps rows of equal azimuth in the order of the target's list.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.az < b.az; });
  std::string means = "Mean shift, ";
  for (int p = 1; p <= 8; ++p) {
    double sum = 0;
    int n = 0;
    for (const Row& r : rows)
      if (r.phase == p) sum += r.dt, ++n;
    if (n == 0) continue;
    // Shifts of 0.2 and 0.6 have mean 0.4 and become -0.2 and 0.2. A phase with a single row
    // becomes 0, and its mean is left out of the header.
    const double mean = sum / n;
    for (Row& r : rows)
      if (r.phase == p) r.dt -= mean;
    if (n >= 2) means += StrFormat(" %s: %.4f %d", kTags[p - 1], mean, n);
  }
  double** c = table->GetColumns();
  for (size_t i = 0; i < rows.size(); ++i) {
    c[0][i] = rows[i].az, c[1][i] = rows[i].dist, c[2][i] = rows[i].phase, c[3][i] = rows[i].dt;
  }
  const int n = int(rows.size());
  table->columnCount = 4;
  table->dataRowCount = n;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(n, 0, 360, "Az", "Deg", 1);
  v[1].Set(n, 0, 296, "Dist.", "km", 0);
  v[2].Set(n, 0, 10, "Phase", " ", 0);
  v[3].Set(n, -4, 4, "dT(T-R)", "s", 2);
  table->header[0] = "Tar: " + target;
  table->header[1] = "Ref: " + reference;
  table->header[2] = means;
  table->headerCount = 3;
  if (n > 0) table->FitColumns(8, 0, nullptr);
  return 1;
}
