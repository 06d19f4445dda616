/*
 * Holds the sources and receivers of a survey with grids of one row per source and one column per
 * receiver, and reads, writes, fits and draws them. Stations come first: SetStations fixes the
 * counts and rebuilds the grids, which drops earlier observations, and ReadObservations then
 * accepts only sections with matching counts. Travel times are kept twice, as a working copy in
 * Tobs and Wt and as read in Tread and Wread. AddNoise changes only the working times, while
 * WriteObservations writes the times as read. Two of the drawing methods also compute the weighted
 * misfit against calculated times and leave it in variance.
 */
#include "tomography/TomoObs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "maplayers/Mesh2D.h"
#include "numerics/Optimiz.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/Log.h"
#include "platform/Portable.h"

using platform::PrintC;
using platform::ScanC;

namespace tomo_obs {

// Largest text the readers take in (a 4000 x 4000 survey is about 300 MB).
constexpr long kMaxFileBytes = 512L * 1024 * 1024;

// The file's lines (without their line ends); false when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "Cannot open " + path;
    return false;
  }
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::rewind(f);
  // A failed ftell gives -1 and is refused here as well. The limit is checked before the text
  // buffer is allocated.
  if (size < 0 || size > kMaxFileBytes) {
    std::fclose(f);
    error = path + " is larger than the readers take";
    return false;
  }
  std::string text(std::size_t(size), '\0');
  const std::size_t got = size > 0 ? std::fread(text.data(), 1, text.size(), f) : 0;
  std::fclose(f);
  // After a short read only the bytes that arrived are kept, so no zero padding is parsed as text.
  text.resize(got);
  lines.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline still counts, while a closing newline adds no empty line:
    // "a\nb\n" gives two lines.
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(start, end - start);
    // The file is opened in binary mode, so the carriage return of a CRLF line end is still there.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(std::move(l));
    start = end + 1;
  }
  return true;
}

// Reads numbers across line breaks from line li, position pos.
struct NumberCursor {
  // Held by reference: the vector must outlive the cursor and must not change while it reads.
  const std::vector<std::string>& lines;
  std::size_t li;
  std::size_t pos = 0;
  // Fetches the next number however the lines are broken, with blanks, tabs and commas as
  // separators. It fails at the end of the text, at a line starting with '<' and at anything that
  // is not a number.
  bool Next(double& v) {
    while (li < lines.size()) {
      const std::string& l = lines[li];
      if (pos == 0 && !l.empty() && l[0] == '<') return false;  // the next section
      while (pos < l.size() && (l[pos] == ' ' || l[pos] == '\t' || l[pos] == ',')) ++pos;
      if (pos >= l.size()) {
        ++li, pos = 0;
        continue;
      }
      int used = 0;
      // %n reports how many characters the number took. In "1.5,2.5" the first call leaves pos at
      // 3, and the next one skips the comma. Requiring used > 0 guarantees that the cursor moves
      // on.
      if (ScanC(l.c_str() + pos, "%lf%n", &v, &used) != 1 || used <= 0) return false;
      pos += std::size_t(used);
      return true;
    }
    return false;
  }
  // After the last number of a line, pos still points behind it, so one step is needed. At pos 0
  // the cursor already stands on a fresh line, and a step would lose that line.
  void SkipRestOfLine() {
    if (pos > 0) ++li, pos = 0;
  }
};

// Puts ten numbers on a line and ends the last one early if need be: 23 values give lines of 10,
// 10 and 3. A null row is written as ones, the default weight.
void WriteRow(std::FILE* f, const double* row, int n, bool ones) {
  for (int r = 0; r < n; ++r) {
    PrintC(f, "%f ", ones || !row ? 1.0 : row[r]);
    if ((r + 1) % 10 == 0 || r == n - 1) PrintC(f, "\n");
  }
}

}  // namespace tomo_obs

LObsData::LObsData() = default;
LObsData::~LObsData() = default;

// The grids share one shape, which lets other methods walk several of them with a single flat
// index. The reference grids are zeroed too, so hasReference has to fall with them.
void LObsData::MakeGrids() {
  for (TomoGrid* g : {&Tobs, &Wt, &lnA, &WA, &TrefObs, &WrefT, &Tread, &Wread, &TrefCalc})
    g->Assign(nSources, nReceivers, 0.0);
  hasReference = false;
}

bool LObsData::ReadStations(const std::string& path) {
  error_.clear();
  // Parsed into local lists and handed over only at the end, so a refused file leaves the present
  // stations and grids untouched.
  std::vector<LObsPoint> src, rcv;
  // An empty path gives a built-in layout: eight sources at x = -24.9 facing eight receivers at x
  // = 24.9, with y from -52.5 to 52.5 in steps of 15.
  if (path.empty()) {
    for (int i = 0; i < 8; ++i) {
      src.push_back({-24.9f, float(15 * i) - 52.5f, -1});
      rcv.push_back({24.9f, float(15 * i) - 52.5f, -1});
    }
  } else {
    std::vector<std::string> lines;
    if (!tomo_obs::ReadLines(path, lines, error_)) return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (l.empty() || (l[0] != 'S' && l[0] != 'R')) continue;
      const bool isSource = l[0] == 'S';
      int n = 0;
      if (ScanC(l.c_str(), isSource ? "SOURCES %d" : "RECEIVERS %d", &n) != 1) continue;
      const char* what = isSource ? "SOURCES" : "RECEIVERS";
      // Checked before the list is sized, so a wild count cannot cause a huge allocation and the
      // row loop stays inside lines. In a file of 20 lines, a header at index 4 may announce at
      // most 15 rows.
      if (n < 0 || n > kMaxStations || std::size_t(n) > lines.size() - i - 1) {
        error_ = std::string(what) + " " + std::to_string(n) + ": beyond the " +
                 std::to_string(lines.size() - i - 1) + " lines that follow or the limit of " +
                 std::to_string(kMaxStations);
        platform::LogText(platform::LogLevel::Warning, path + ": " + error_);
        return false;
      }
      std::vector<LObsPoint>& list = isSource ? src : rcv;
      // A repeated section replaces the earlier one.
      list.assign(std::size_t(n), LObsPoint());
      for (int k = 0; k < n; ++k) {
        // The number in the row is read but not used; the order of the rows defines the station
        // index.
        int num = 0;
        ScanC(lines[i + 1 + std::size_t(k)].c_str(), "%d %f %f", &num, &list[std::size_t(k)].x,
              &list[std::size_t(k)].y);
      }
      // Jumps over the rows just read; the ++i of the loop then lands on the line behind them.
      i += std::size_t(n);
    }
    // SetStations tests the same limit but gives no reason; testing here first provides the error
    // text and the log entry.
    if (long(src.size()) * long(rcv.size()) > kMaxPairs) {
      error_ = "the survey has more than " + std::to_string(kMaxPairs) + " pairs";
      platform::LogText(platform::LogLevel::Warning, path + ": " + error_);
      return false;
    }
  }
  return SetStations(std::move(src), std::move(rcv));
}

// The limits are tested before any member changes, so a refusal leaves the object as it was.
bool LObsData::SetStations(std::vector<LObsPoint> src, std::vector<LObsPoint> rcv) {
  if (src.size() > std::size_t(kMaxStations) || rcv.size() > std::size_t(kMaxStations) ||
      long(src.size()) * long(rcv.size()) > kMaxPairs)
    return false;
  sources = std::move(src);
  receivers = std::move(rcv);
  nSources = int(sources.size());
  nReceivers = int(receivers.size());
  // The grids depend on the new counts, and rebuilding them erases loaded times and weights.
  // Observations must therefore be read after the stations.
  MakeGrids();
  return true;
}

// Coordinates are rounded to two decimals, so 1.234 comes back as 1.23. An empty list gets no
// section at all.
bool LObsData::WriteStations(std::FILE* f) const {
  if (nSources > 0) {
    PrintC(f, "SOURCES %d\n", nSources);
    for (int i = 0; i < nSources; ++i)
      PrintC(f, "%3d %9.2f %9.2f\n", i + 1, double(sources[std::size_t(i)].x),
             double(sources[std::size_t(i)].y));
  }
  if (nReceivers > 0) {
    PrintC(f, "RECEIVERS %d\n", nReceivers);
    for (int i = 0; i < nReceivers; ++i)
      PrintC(f, "%3d %9.2f %9.2f\n", i + 1, double(receivers[std::size_t(i)].x),
             double(receivers[std::size_t(i)].y));
  }
  return true;
}

// A section is a '<' header with both counts, then for each source a label line, one value per
// receiver and one weight per receiver. It is parsed in full before it is stored; sections stored
// earlier stay when a later one is refused.
bool LObsData::ReadObservations(const std::string& path) {
  error_.clear();
  std::vector<std::string> lines;
  if (!tomo_obs::ReadLines(path, lines, error_)) return false;
  int sections = 0;
  const int S = nSources, R = nReceivers;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.size() < 2 || l[0] != '<' || (l[1] != 'T' && l[1] != 'A')) continue;
    const bool times = l[1] == 'T';
    char word[128] = {};
    int ns = -1, nr = -1;
    // The header must be shorter than the word buffer and must name exactly the present counts.
    // Surveys without stations are refused here as well, so the arrays below are not empty.
    if (l.size() >= sizeof word || ScanC(l.c_str(), "%127s %d %d", word, &ns, &nr) != 3 ||
        ns != S || nr != R || S == 0 || R == 0) {
      error_ = "the section " + l.substr(0, 40) + " does not fit the " + std::to_string(S) +
               " sources and " + std::to_string(R) + " receivers";
      platform::LogText(platform::LogLevel::Warning, path + ": " + error_);
      return false;
    }
    // A header word containing LOG, as in "<AMPLITUDE-LOG:", means that the values are logarithms
    // already; other amplitudes are converted further down.
    const bool isLog = std::strstr(word, "LOG") != nullptr;
    std::vector<double> values(std::size_t(S) * std::size_t(R)), weights(values.size());
    tomo_obs::NumberCursor cur{lines, i + 1};
    bool sound = true;
    for (int s = 0; s < S && sound; ++s) {
      // A header, or the end of the file, where a source's label should stand means that the
      // section is too short.
      if (cur.li >= lines.size() || (!lines[cur.li].empty() && lines[cur.li][0] == '<')) {
        sound = false;
        break;
      }
      // The label is skipped unread, so sources are matched by their order and not by the number
      // in it.
      ++cur.li, cur.pos = 0;  // the "_Source" line
      for (int r = 0; r < R && sound; ++r)
        sound = cur.Next(values[std::size_t(s) * std::size_t(R) + std::size_t(r)]);
      // The weights go on from wherever the values stopped; they need not start on a new line.
      for (int r = 0; r < R && sound; ++r)
        sound = cur.Next(weights[std::size_t(s) * std::size_t(R) + std::size_t(r)]);
      cur.SkipRestOfLine();
    }
    if (!sound) {
      error_ = "the section " + l.substr(0, 40) + " holds fewer numbers than its " +
               std::to_string(S) + " x " + std::to_string(R) + " pairs need";
      platform::LogText(platform::LogLevel::Warning, path + ": " + error_);
      return false;
    }
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (times) {
        // Times fill both the working and the as-read grids, so later changes to the working ones
        // can be told from the data.
        Tread.v[k] = Tobs.v[k] = values[k];
        Wread.v[k] = Wt.v[k] = weights[k];
      } else if (isLog) {
        lnA.v[k] = values[k], WA.v[k] = weights[k];
      } else if (values[k] > 0) {
        // The natural logarithm is stored, so an amplitude of 1 becomes 0.
        lnA.v[k] = std::log(values[k]), WA.v[k] = weights[k];
      } else {  // no logarithm: the pair is not used
        lnA.v[k] = 0, WA.v[k] = 0;
      }
    }
    ++sections;
    i = cur.li > 0 ? cur.li - 1 : i;
  }
  if (sections == 0) return false;  // no section: not an error of the file (LastError empty)
  // Keeps what follows the last slash or backslash, at most 79 characters.
  std::string name =
      path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
  obsName = name.substr(0, 79);
  return true;
}

// Writes the times and weights as read, so noise added to Tobs does not reach the file. Missing
// weights are written as ones, because ReadObservations expects a weight for every pair. A survey
// without pairs writes nothing and still counts as success.
bool LObsData::WriteObservations(std::FILE* f) const {
  if (nSources <= 0 || nReceivers <= 0 || !Tread.Exists()) return true;
  PrintC(f, "<TRAVEL_TIME_OBS:  %d %d >\n", nSources, nReceivers);
  for (int s = 0; s < nSources; ++s) {
    PrintC(f, "_Source: %2d\n", s);
    tomo_obs::WriteRow(f, Tread[s], nReceivers, false);
    tomo_obs::WriteRow(f, Wread.Exists() ? Wread[s] : nullptr, nReceivers, !Wread.Exists());
  }
  if (lnA.Exists()) {
    PrintC(f, "<AMPLITUDE-LOG: %d %d >\n", nSources, nReceivers);
    for (int s = 0; s < nSources; ++s) {
      PrintC(f, "_Source: %2d\n", s);
      tomo_obs::WriteRow(f, lnA[s], nReceivers, false);
      tomo_obs::WriteRow(f, WA.Exists() ? WA[s] : nullptr, nReceivers, !WA.Exists());
    }
  }
  return true;
}

// Writes the given grid under the given section name, in the row layout that ReadObservations
// parses. The weights come from the working grid Wt, or are ones if not wanted; a grid of another
// shape is refused before the file is opened.
bool LObsData::SaveTravelTimeText(const std::string& path, const char* section,
                                  const TomoGrid& times, bool withWeights) const {
  if (times.rows != nSources || times.cols != nReceivers || !times.Exists()) return false;
  platform::AtomicFile file;
  std::FILE* f = file.Open(path, "w");
  if (!f) return false;
  PrintC(f, "Data\nProgram: Vennik\n<%s:  %d %d >\n", section, nSources, nReceivers);
  for (int s = 0; s < nSources; ++s) {
    PrintC(f, "_Source: %2d\n", s);
    tomo_obs::WriteRow(f, times[s], nReceivers, false);
    tomo_obs::WriteRow(f, withWeights && Wt.Exists() ? Wt[s] : nullptr, nReceivers,
                       !(withWeights && Wt.Exists()));
  }
  return file.Commit();
}

void LObsData::LocateInMesh(const QZ_Mesh2D& mesh) {
  for (std::vector<LObsPoint>* list : {&sources, &receivers})
    for (LObsPoint& p : *list) {
      const int c = mesh.TriangleAtPoint(p.x, p.y);
      // A station outside the mesh keeps the cell it had before.
      if (c >= 0) p.cell = c;
    }
}

namespace tomo_obs {
// The first station within 1 % of the model size, -1 none.
int StationAt(const std::vector<LObsPoint>& list, float x, float y, const QZ_Mesh2D& mesh) {
  // A mesh 100 wide and 40 high gives a radius of 1. The first station inside it wins, even if a
  // later one is nearer, and a mesh of zero size matches nothing.
  const double d = 0.01 * std::max(mesh.width, mesh.height);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const double dx = list[i].x - x, dy = list[i].y - y;
    if (dx * dx + dy * dy < d * d) return int(i);
  }
  return -1;
}
}  // namespace tomo_obs

int LObsData::SourceAtPoint(float x, float y, const QZ_Mesh2D& mesh) const {
  return tomo_obs::StationAt(sources, x, y, mesh);
}

int LObsData::ReceiverAtPoint(float x, float y, const QZ_Mesh2D& mesh) const {
  return tomo_obs::StationAt(receivers, x, y, mesh);
}

bool LObsData::StoreReferenceData(const TomoGrid& calculated) {
  if (!Tobs.Exists() || calculated.v.size() != Tobs.v.size()) return false;
  // The reference takes the times and weights as read, so noise in the working copy stays out of
  // it.
  TrefObs.v = Tread.v, WrefT.v = Wread.v, TrefCalc.v = calculated.v;
  hasReference = true;
  return true;
}

// Replaces the working times by calculated ones with weight 1, so pairs that had been switched off
// count again. With full 1 the as-read grids are overwritten too and the log amplitudes are
// zeroed. Returns 0 when the sizes differ, otherwise the number of sources.
int LObsData::SetFromCalculated(const TomoGrid& calculated, int full) {
  if (calculated.v.size() != Tobs.v.size()) return 0;
  for (std::size_t k = 0; k < Tobs.v.size(); ++k) {
    Tobs.v[k] = calculated.v[k], Wt.v[k] = 1.0;
    if (full == 1) Tread.v[k] = Tobs.v[k], Wread.v[k] = 1.0, lnA.v[k] = 0, WA.v[k] = 1.0;
  }
  return nSources;
}

// Adds to the present working times, so repeated calls pile up; Tread keeps the times as read.
void LObsData::AddNoise(double mean, double spread, int mode, unsigned seed) {
  if (!Tobs.Exists()) return;
  if (mode == 1) {
    platform::Rand15 rnd(seed);
    for (double& t : Tobs.v) {
      const int u1 = rnd.Next(), u2 = rnd.Next();
      const double s = u2 < 16384 ? -1.0 : 1.0;
      // For u1 from 0 to 32767 the first term runs evenly from about -spread to +spread. The
      // random sign applies to the whole sum, mean included: spread 0 and mean 0.2 shift a time by
      // either +0.2 or -0.2.
      t += s * ((u1 - 16383) / 32767.0 * 2 * spread + mean);
    }
    return;
  }
  std::vector<double> noise(Tobs.v.size());
  // GaussianNoise takes no seed argument, so the seeding has to come before the call.
  platform::Rand15Seed(seed);
  QZ_Math::GaussianNoise(noise.data(), int(noise.size()), spread, mean);
  for (std::size_t k = 0; k < noise.size(); ++k) Tobs.v[k] += noise[k];
}

double LObsData::PairDistance(int s, int r) const {
  return std::hypot(double(receivers[std::size_t(r)].x) - sources[std::size_t(s)].x,
                    double(receivers[std::size_t(r)].y) - sources[std::size_t(s)].y);
}

// Weighted mean of straight distance over time as read: 50 mm in 10 us and in 12.5 us, both with
// weight 1, give 5 and 4 km/s and so 4.5. With no usable pair the result is 0.
float LObsData::MeanApparentVelocity() const {
  float sum = 0, wsum = 0;
  for (int s = 0; s < nSources; ++s)
    for (int r = 0; r < nReceivers; ++r) {
      const float w = float(Wt[s][r]), t = float(Tread[s][r]);
      // !(t > 0) also rejects NaN and keeps the division below from meeting a zero time.
      if (w <= 0 || !(t > 0)) continue;
      sum += w * float(PairDistance(s, r)) / t;
      wsum += w;
    }
  return wsum > 0 ? sum / wsum : 0.0f;
}

// Lists the usable pairs in a seven-column table and fits two models of velocity against
// direction, leaving the results as text in the table's header lines. The table takes the first
// 1000 pairs in source order and the fits the first 200 of those; the return value is the number
// of rows.
int LObsData::FitAnisotropy(QZ_MultiVarObj& table) const {
  constexpr int kRows = 1000, kFit = 200;
  std::vector<double> col[7];
  int eligible = 0;
  for (int s = 0; s < nSources; ++s)
    for (int r = 0; r < nReceivers; ++r) {
      if (Wt[s][r] < 0.5 || !(Tread[s][r] > 0)) continue;
      // Counted before the row limit applies, so the closing note can give the full number.
      ++eligible;
      if (int(col[0].size()) >= kRows) continue;
      const double dx = sources[std::size_t(s)].x - receivers[std::size_t(r)].x;
      const double dy = sources[std::size_t(s)].y - receivers[std::size_t(r)].y;
      double a = std::atan2(dy, dx) * 57.29577951308232;
      // A ray has the same axis in both directions, so angles are folded into -90..90: 135 becomes
      // -45 and -120 becomes 60.
      if (a > 90) a -= 180;
      if (a < -90) a += 180;
      const double d = std::hypot(dx, dy), t = Tread[s][r];
      const double row[7] = {double(col[0].size()), double(s), double(r), a, d, t, d / t};
      for (int c = 0; c < 7; ++c) col[c].push_back(row[c]);
    }
  const int n = int(col[0].size());
  if (table.GetColumnCapacity() < 7 || table.GetRowCapacity() < n) table.Allocate(7, kRows);
  double* cols[7];
  for (int c = 0; c < 7; ++c) cols[c] = col[c].data();
  const char* names[7] = {"#", "S#", "R#", "Ad", "D", "trt", "V"};
  const char* units[7] = {"", "", "", "deg", "mm", "us", "km/s"};
  table.SetColumns(cols, 7, n, names, units);
  const double lo[7] = {0, 0, 0, -90, 0, 0, 1},
               hi[7] = {double(n), double(nSources), double(nReceivers), 90, 100, 50, 6};
  for (int c = 0; c < table.GetColumnCount(); ++c) table.GetVariables()[c].SetRange(lo[c], hi[c]);
  const int m = std::min(n, kFit);
  double vmean = 0;
  for (int i = 0; i < n; ++i) vmean += col[6][std::size_t(i)];
  if (n > 0) vmean /= n;
  // Sum of squared misfits for V = p0² (1 + p1² cos²(a - p2)). The squares keep the minimum
  // velocity and the anisotropy from going negative without constraining the search: p0 = 2 and p1
  // = 0.5 give 4 across the axis and 5 along it.
  auto f3 = [&](double* p, double*, int*) {
    double sum = 0;
    for (int i = 0; i < m; ++i) {
      const double a = col[3][std::size_t(i)] / 57.29577951308232, c = std::cos(a - p[2]);
      const double e = col[6][std::size_t(i)] - p[0] * p[0] * (1 + p[1] * p[1] * c * c);
      sum += e * e;
    }
    return sum;
  };
  // The model squares p[0], so the start is the root of the mean velocity: a mean of 4 starts at
  // 2. p[3] is used only by the second fit.
  double p[4] = {std::sqrt(std::max(vmean, 0.0)), 0, 0, 0};
  if (m > 0) PowellMinimize(f3, p, nullptr, 3, 1e-15, 100);
  // Must be formatted before the second fit, which goes on changing the same p.
  char buf[256];
  platform::SPrintC(buf, sizeof buf, "Fitting:TI(Vmean=%.4f, Vmin=%.4f, eps=%.4f, ang0=%.0f deg)",
                    vmean, p[0] * p[0], p[1] * p[1], p[2] * 57.29577951308232);
  table.header[1] = buf;
  // The second model uses cos⁴ for the anisotropy and adds a cos² sin² term, which vanishes along
  // and across the axis and peaks at 45 degrees. It starts from the first solution with the new
  // parameter at 0.
  auto f4 = [&](double* q, double*, int*) {
    double sum = 0;
    for (int i = 0; i < m; ++i) {
      const double a = col[3][std::size_t(i)] / 57.29577951308232;
      const double c = std::cos(a - q[2]), s = std::sin(a - q[2]);
      const double e =
          col[6][std::size_t(i)] -
          q[0] * q[0] * (1 + q[1] * q[1] * c * c * c * c + q[3] * q[3] * c * c * s * s);
      sum += e * e;
    }
    return sum;
  };
  if (m > 0) PowellMinimize(f4, p, nullptr, 4, 1e-15, 100);
  platform::SPrintC(buf, sizeof buf,
                    "Fitting:TI(Vmean=%.4f, Vmin=%.4f, eps=%.4f, sig=%.4f, ang0=%.0f deg)", vmean,
                    p[0] * p[0], p[1] * p[1], p[3] * p[3], p[2] * 57.29577951308232);
  table.header[2] = buf;
  table.header[0] = "VM data. File:" + obsName;
  table.headerCount = 3;
  // The fourth header line appears only if a limit cut something: 1500 usable pairs give "1500
  // pairs: table holds the first 1000, fits use 200".
  if (eligible > kRows || n > kFit) {
    platform::SPrintC(buf, sizeof buf, "%d pairs: table holds the first %d, fits use %d", eligible,
                      n, m);
    table.header[3] = buf;
    table.headerCount = 4;
  }
  return n;
}

// ---------------------------------------------------------------- drawing

using platform::DC;
using platform::Pen;
using platform::PenSelect;
using platform::POINT;

void LObsData::DrawStations(DC& dc, double mx0, double my0, double mx1, double my1, int left,
                            int top, int width, int height) const {
  // An empty model range falls back to a scale of 1 to avoid dividing by zero.
  const double sx = mx1 > mx0 ? width / (mx1 - mx0) : 1, sy = my1 > my0 ? height / (my1 - my0) : 1;
  auto at = [&](const LObsPoint& p) {
    // y grows upwards here: top - height is the bottom edge, where my0 lands.
    return POINT{int(left + (p.x - mx0) * sx), int(top - height + (p.y - my0) * sy)};
  };
  {
    PenSelect pen(dc, Pen(platform::PS_SOLID, 10, platform::RGB(255, 0, 0)));
    for (const LObsPoint& p : sources) {
      const POINT q = at(p);
      // Source boxes extend to the left of their point and receiver boxes to the right, so the
      // station itself lies on the box edge.
      dc.Rectangle(q.x - 150, q.y + 75, q.x, q.y - 75);
    }
  }
  PenSelect pen(dc, Pen(platform::PS_SOLID, 10, platform::RGB(0, 0, 255)));
  for (const LObsPoint& p : receivers) {
    const POINT q = at(p);
    dc.Rectangle(q.x, q.y + 75, q.x + 150, q.y - 75);
  }
}

namespace tomo_obs {

void DrawFrameAxes(DC& dc, int left, int top, int width, int height, int nReceivers, double lo,
                   double hi, const char* leftTitle, const char* rightTitle) {
  PenSelect pen(dc, Pen(platform::PS_SOLID, 10, 0));
  const int bottom = top - height;
  dc.MoveTo(left, bottom);
  dc.LineTo(left + width, bottom);
  dc.LineTo(left + width, top);
  dc.LineTo(left, top);
  dc.LineTo(left, bottom);
  char buf[64];
  dc.SetTextAlign(platform::TA_TOP | platform::TA_CENTER);
  // Receivers are spread evenly from edge to edge: 4 receivers over a width of 6000 stand 2000
  // apart. With a single receiver the step is only multiplied by 0.
  const int step = nReceivers > 1 ? width / (nReceivers - 1) : width;
  for (int r = 0; r < nReceivers; ++r) {
    platform::SPrintC(buf, sizeof buf, "%d", r + 1);
    dc.TextOut(left + r * step, bottom - 100, buf);
  }
  dc.TextOut(left + width / 2, bottom - 500, "Receuver#");
  for (int k = 0; k <= 10; ++k) {
    // Multiplying before dividing limits the integer rounding: for height 1005 and k = 3 this
    // gives 301, where 3 * (height / 10) would give 300.
    const int y = bottom + k * height / 10;
    dc.MoveTo(left, y);
    dc.LineTo(left + 100, y);
    dc.MoveTo(left + width, y);
    dc.LineTo(left + width - 100, y);
    platform::SPrintC(buf, sizeof buf, "%.1f", lo + (hi - lo) * k / 10.0);
    dc.SetTextAlign(platform::TA_BASELINE | platform::TA_RIGHT);
    dc.TextOut(left - 100, y, buf);
  }
  dc.SetTextAlign(platform::TA_BASELINE | platform::TA_LEFT);
  dc.TextOut(left - 1500, top + 300, leftTitle);
  dc.SetTextAlign(platform::TA_BASELINE | platform::TA_RIGHT);
  dc.TextOut(left + width + 1500, top + 300, rightTitle);
}

}  // namespace tomo_obs

void LObsData::DrawTravelTimes(DC& dc, int left, int top, int width, int height, double tmin,
                               double tmax, const TomoGrid* calc) {
  if (!(tmax > tmin)) tmax = tmin + 1;  // an empty range draws a flat unit range
  // Without observed times the crosses show the calculated ones.
  const TomoGrid* data = Tobs.Exists() ? &Tobs : calc;
  if (calc && !calc->Exists()) calc = nullptr;
  // One receiver draws at the left edge (its step would divide by zero).
  const int step = nReceivers > 1 ? width / (nReceivers - 1) : 0;
  // tmin lies on the bottom edge and tmax on the top: for 0 to 20 over a height of 4000, a time of
  // 5 lies 1000 above the bottom.
  auto Y = [&](double t) { return int((top - height) + (t - tmin) * height / (tmax - tmin)); };
  // Times outside the axis's range (a range the user set) are cut at the
  // frame: the marks and curves are drawn clipped to it.
  auto clipToFrame = [&] {
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(left, top, left + width, top - height);
    return saved;
  };
  if (data && data->rows == nSources && data->cols == nReceivers) {
    const int saved = clipToFrame();
    PenSelect pen(dc, Pen(platform::PS_SOLID, 10, platform::RGB(0, 0, 255)));
    for (int s = 0; s < nSources; ++s)
      for (int r = 0; r < nReceivers; ++r) {
        const double w = Wt.Exists() ? Wt[s][r] : 1.0;
        if (w < 0.1) continue;
        // The size of a cross shows its weight: half-width 150 at weight 1 and 75 at 0.5. Pairs
        // below 0.1 are left out.
        const int h = int(w * 150), x = left + r * step, y = Y((*data)[s][r]);
        if (h == 0) continue;
        dc.MoveTo(x - h, y - h);
        dc.LineTo(x + h, y + h);
        dc.MoveTo(x - h, y + h);
        dc.LineTo(x + h, y - h);
      }
    dc.RestoreDC(saved);
  }
  // Drawn with the clip lifted, because its numbers and titles lie outside the frame.
  tomo_obs::DrawFrameAxes(dc, left, top, width, height, nReceivers, tmin, tmax, "Ts-r",
                          "Travel time");
  if (calc && Tobs.Exists() && calc->rows == nSources && calc->cols == nReceivers) {
    PenSelect pen(dc, Pen(platform::PS_DOT, 0, platform::RGB(255, 0, 0)));
    std::vector<POINT> pts(std::size_t(std::max(nReceivers, 0)));
    double sum = 0, wsum = 0;
    for (int s = 0; s < nSources; ++s) {
      for (int r = 0; r < nReceivers; ++r) {
        pts[std::size_t(r)] = {left + r * step, Y((*calc)[s][r])};
        // The weight scales the residual before squaring, so the sum is divided by the squared
        // weights: residuals 0.2 and 0.4 with weights 1 and 0.5 give 0.08 / 1.25 = 0.064. A pair
        // of weight 0 still gets its point on the curve but does not count.
        const double d = (Tobs[s][r] - (*calc)[s][r]) * Wt[s][r];
        sum += d * d, wsum += Wt[s][r] * Wt[s][r];
      }
      const int saved = clipToFrame();
      dc.Polyline(pts.data(), nReceivers);
      dc.RestoreDC(saved);
    }
    variance = wsum > 0 ? sum / wsum : 0;
    char buf[64];
    platform::SPrintC(buf, sizeof buf, "Standard variance=%8.4f", variance);
    dc.SetTextAlign(platform::TA_BASELINE | platform::TA_CENTER);
    dc.TextOut(left + width / 2, top - 1000, buf);
    dc.TextOut(left + width / 2, top - height - 1700, obsName);
  }
}

// Plots each pair as a point whose direction is that of the ray from source to receiver and whose
// distance from the centre is the apparent velocity. A velocity that does not depend on direction
// therefore gives a circle.
void LObsData::DrawVelocityRose(DC& dc, int left, int top, int width, int height, int rings,
                                const TomoGrid* calc) {
  rings = std::max(rings, 1);  // a bound below 1 km/s still draws one ring
  const int R = std::min(width, height) / 2, cx = left + width / 2, cy = top - height / 2;
  // Units per km/s, one ring each: R = 3000 with 6 rings gives 500. The lower bound of 1 keeps a
  // small box from collapsing the plot to a point.
  const int scale = std::max(R / rings, 1);
  {
    PenSelect pen(dc, Pen(platform::PS_SOLID, 10, platform::RGB(160, 160, 160)));
    platform::BrushSelect brush(dc, platform::Brush::Hollow());
    for (int k = 1; k <= rings; ++k)
      dc.Ellipse(cx - k * scale, cy + k * scale, cx + k * scale, cy - k * scale);
    dc.MoveTo(cx - R, cy);
    dc.LineTo(cx + R, cy);
    dc.MoveTo(cx, cy - R);
    dc.LineTo(cx, cy + R);
    dc.SetTextAlign(platform::TA_BASELINE | platform::TA_LEFT);
    dc.TextOut(cx + R + 100, cy, "V, km/s");
  }
  auto at = [&](int s, int r, double t) {
    const double dx = receivers[std::size_t(r)].x - sources[std::size_t(s)].x;
    const double dy = receivers[std::size_t(r)].y - sources[std::size_t(s)].y;
    // A time that is not positive gives velocity 0, so the pair lands on the centre. With 50 mm in
    // 10 us, v is 5.
    const double phi = std::atan2(dy, dx), v = t > 0 ? std::hypot(dx, dy) / t : 0;
    return POINT{int(cx + v * scale * std::cos(phi)), int(cy + v * scale * std::sin(phi))};
  };
  if (Tobs.Exists()) {
    PenSelect pen(dc, Pen(platform::PS_SOLID, 10, platform::RGB(0, 0, 255)));
    platform::BrushSelect brush(dc, platform::Brush::Hollow());
    for (int s = 0; s < nSources; ++s)
      for (int r = 0; r < nReceivers; ++r) {
        if (Wt[s][r] < 0.1) continue;
        const POINT p = at(s, r, Tobs[s][r]);
        dc.Ellipse(p.x - 50, p.y + 50, p.x + 50, p.y - 50);
      }
  }
  if (calc && calc->Exists() && calc->rows == nSources && calc->cols == nReceivers) {
    PenSelect pen(dc, Pen(platform::PS_DOT, 0, platform::RGB(255, 0, 0)));
    double sum = 0, wsum = 0;
    for (int s = 0; s < nSources; ++s)
      for (int r = 0; r < nReceivers; ++r) {
        // Calculated crosses are drawn for every pair, including those whose observed circle was
        // left out for its low weight.
        const POINT p = at(s, r, (*calc)[s][r]);
        dc.MoveTo(p.x - 50, p.y - 50);
        dc.LineTo(p.x + 50, p.y + 50);
        dc.MoveTo(p.x - 50, p.y + 50);
        dc.LineTo(p.x + 50, p.y - 50);
        if (Tobs.Exists()) {
          const double d = (Tobs[s][r] - (*calc)[s][r]) * Wt[s][r];
          sum += d * d, wsum += Wt[s][r] * Wt[s][r];
        }
      }
    // The same weighted misfit as in DrawTravelTimes; without observed times it becomes 0.
    variance = wsum > 0 ? sum / wsum : 0;
    char buf[64];
    platform::SPrintC(buf, sizeof buf, "Standard variance=%8.4f", variance);
    dc.SetTextAlign(platform::TA_BASELINE | platform::TA_CENTER);
    dc.TextOut(cx, top - height - 800, buf);
    dc.TextOut(cx, top - height - 1500, obsName);
  }
}

void LObsData::DrawAmplitudes(DC& dc, int left, int top, int width, int height, double amin,
                              double amax) {
  // An empty or reversed range is widened to one unit, since Y divides by it.
  if (!(amax > amin)) amax = amin + 1;
  tomo_obs::DrawFrameAxes(dc, left, top, width, height, nReceivers, amin, amax, "Amp", "Amp");
  // Comes after the frame, so a survey without amplitudes still shows empty axes.
  if (!lnA.Exists()) return;
  const int step = nReceivers > 1 ? width / (nReceivers - 1) : 0;
  auto Y = [&](double a) { return int((top - height) + (a - amin) * height / (amax - amin)); };
  {
    PenSelect pen(dc, Pen(platform::PS_DOT, 0, platform::RGB(255, 0, 0)));
    // One buffer serves all sources, since each curve is drawn before the next one overwrites it.
    std::vector<POINT> pts(static_cast<std::size_t>(nReceivers));
    for (int s = 0; s < nSources; ++s) {
      for (int r = 0; r < nReceivers; ++r) pts[std::size_t(r)] = {left + r * step, Y(lnA[s][r])};
      dc.Polyline(pts.data(), nReceivers);
    }
  }
  PenSelect pen(dc, Pen(platform::PS_SOLID, 10, platform::RGB(0, 0, 255)));
  for (int s = 0; s < nSources; ++s)
    for (int r = 0; r < nReceivers; ++r) {
      // The half-width follows the weight Wt, 150 at weight 1; at weight 0 the strokes have no
      // length.
      const int h = int(Wt.Exists() ? Wt[s][r] * 150 : 150), x = left + r * step, y = Y(lnA[s][r]);
      dc.MoveTo(x - h, y - h);
      dc.LineTo(x + h, y + h);
      dc.MoveTo(x - h, y + h);
      dc.LineTo(x + h, y - h);
    }
  dc.SetTextAlign(platform::TA_BASELINE | platform::TA_CENTER);
  dc.TextOut(left + width / 2, top - height - 1700, obsName);
}
