/*
 * Keeps an event catalogue as parallel columns of equal length, one row per event, with display
 * limits, selection limits and flags for each column. LoadEvents builds all of this in time order
 * and must run before the other methods have rows to work on. Column edits, the row filter, the
 * text export and the moving-window statistics then share these columns and limits. The window
 * scan finds its rows by binary search, so the time column must stay ascending. Magnitude settings
 * such as Mc and bin width live in the mfDist object, which LoadEvents resets.
 */
#include "seismicity/PSdata.h"
#include "seismicity/Well.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "core/MathUtil.h"
#include "core/Tokens.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/Portable.h"
#include "seismicity/Fract.h"
#include "seismicity/Fract4D.h"
#include "seismicity/NaturalTime.h"
#include "seismicity/MFdist.h"
#include "seismicity/SLCluster.h"
#include "seismicity/SelfExciteExt.h"

namespace {
// Finds the unit by substring and returns its size in seconds or metres, so a longer label such as
// "days" works too. An unknown label counts as seconds or metres.
double ScaleOf(const std::string& u, bool time) {
  if (time) {
    if (u.find("min") != std::string::npos) return 60;
    if (u.find("hour") != std::string::npos) return 3600;
    if (u.find("day") != std::string::npos) return 86400;
    return 1;
  }
  if (u.find("um") != std::string::npos) return 1e-6;
  if (u.find("mm") != std::string::npos) return 0.001;
  if (u.find("km") != std::string::npos) return 1000;
  return 1;
}

// -1 outside, 0 on the boundary, 1 inside.
int InsideLoose(const std::vector<QZ_PsPoint>& p, double x, double y) {
  // Even-odd test: each edge crossed by a ray towards larger x flips the state. An empty polygon
  // gives -1, as the loop never runs.
  bool in = false;
  const size_t n = p.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = p[i].x, yi = p[i].y, xj = p[j].x, yj = p[j].y;
    // The cross product vanishes on the edge's whole line, so the range checks restrict the match
    // to the segment itself.
    const double cross = (xj - xi) * (y - yi) - (yj - yi) * (x - xi);
    if (std::fabs(cross) < 1e-12 && x >= std::min(xi, xj) && x <= std::max(xi, xj) &&
        y >= std::min(yi, yj) && y <= std::max(yi, yj))
      return 0;
    // The strict comparison on both ends counts a shared vertex once and skips horizontal edges,
    // which also keeps yj - yi from being zero in the division.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in ? 1 : -1;
}
}  // namespace

QZ_PSdata::QZ_PSdata()
    : mfDist(std::make_unique<QZ_MFdist>()), etas_(std::make_unique<QZ_SelfExcite_Ext>()) {
  ResetStatItems();
  InitInjectionPoints();
}
QZ_PSdata::~QZ_PSdata() = default;

void QZ_PSdata::InitInjectionPoints() {
  for (auto& p : injectionPoints) p[0] = p[1] = p[2] = 0;
  injectionPoints[0][2] = -3;
  injectionPointCount = 1;
}

const double* QZ_PSdata::GetColumn(int c) const {
  return (c >= 0 && c < columnCount) ? columns[c].data() : nullptr;
}
double* QZ_PSdata::GetColumn(int c) {
  return (c >= 0 && c < columnCount) ? columns[c].data() : nullptr;
}

// Replaces the whole catalogue and returns the number of rows kept. Columns are time, x, y, z,
// magnitude, trigger probability, the optional tidal phase, and a running count that is always
// last: index 6 without the phase, 7 with it. Labels, limits, flags and fit settings are all
// reset, so earlier selections are lost.
int QZ_PSdata::LoadEvents(const std::vector<QZ_PsEvent>& events, double origin, float zone,
                          const std::string& t, const std::string& su, const std::string& tu,
                          double originX, double originY, const std::vector<QZ_PsPoint>* polygon,
                          int tidalFlag) {
  zoneHours = zone;
  timeOrigin = origin;
  title = t;
  spaceUnit = su;
  timeUnit = tu;
  spaceScale = ScaleOf(su, false);
  timeScale = ScaleOf(tu, true);
  hasTidalPhase = tidalFlag >= 1 ? 1 : 0;
  columnCount = 7 + hasTidalPhase;
  const int cap = int(events.size());
  columns.clear();
  columns.resize(columnCount);
  // Sized for all events first and cut to the kept rows after filling, so the raw column pointers
  // taken in between stay valid.
  for (auto& c : columns) c.resize(cap);
  selectFlags.assign(columnCount, 0);
  filterFlags.assign(columnCount, 0);
  columnStyle.assign(columnCount, 0);
  axisMin.assign(columnCount, 1e10);
  axisMax.assign(columnCount, -1e10);
  columnMean.assign(columnCount, 0.0);
  eventMarks.assign(cap, 0);
  eventIndex.assign(cap, 0);
  const int countCol = columnCount - 1;
  names.assign(columnCount, "");
  descriptions.assign(columnCount, "");
  names[0] = "Time, " + timeUnit;
  descriptions[0] = "Time in given unit relative to a given date";
  names[4] = "M";
  descriptions[4] = "Maginitude";
  names[5] = "Prob_trg";
  descriptions[5] = "Probability being triggered";
  if (hasTidalPhase) {
    names[6] = "TidePhs";
    descriptions[6] = "Tidal phase(-180,180]";
  }
  names[countCol] = "Count";
  descriptions[countCol] = "An index represent event count";
  selectFlags[4] = 1;
  selectFlags[countCol] = 1;

  // Kept events in time order; a stable sort keeps equal times as listed.
  std::vector<int> kept;
  kept.reserve(cap);
  for (int i = 0; i < cap; ++i) {
    const QZ_PsEvent& e = events[i];
    // The polygon is tested against the event's own coordinates, before the origin is subtracted,
    // so it must be in that same frame. Events on the boundary are kept, and a polygon of fewer
    // than three points filters nothing.
    if (polygon && polygon->size() >= 3 && InsideLoose(*polygon, e.x, e.y) < 0) continue;
    kept.push_back(i);
  }
  outOfOrder_ = 0;
  // Counts steps back between neighbours, not displaced events: times 1, 5, 2, 3 give 1. Any
  // non-zero count triggers the sort.
  for (size_t k = 1; k < kept.size(); ++k)
    if (events[kept[k]].time < events[kept[k - 1]].time) ++outOfOrder_;
  if (outOfOrder_) {
    std::stable_sort(kept.begin(), kept.end(),
                     [&](int a, int b) { return events[a].time < events[b].time; });
    platform::Log(platform::LogLevel::Warning, "%s: %d events out of time order were put in order",
                  title.c_str(), outOfOrder_);
  }
  rowCount = int(kept.size());
  double* col[kMaxColumns];
  for (int c = 0; c < columnCount; ++c) col[c] = columns[c].data();
  double lo[5] = {0, 1e10, 1e10, 1e10, 1e10}, hi[5] = {0, -1e10, -1e10, -1e10, -1e10};
  for (int r = 0; r < rowCount; ++r) {
    const QZ_PsEvent& e = events[kept[r]];
    // Links the row to its position in the caller's list, which differs from the row number once
    // events are filtered or sorted.
    eventIndex[r] = kept[r];
    col[0][r] = e.time;
    const double v[5] = {0, e.x - originX, e.y - originY, e.z, e.magnitude};
    for (int c = 1; c <= 4; ++c) {
      col[c][r] = v[c];
      lo[c] = v[c] < lo[c] ? v[c] : lo[c];
      hi[c] = v[c] > hi[c] ? v[c] : hi[c];
    }
    col[5][r] = e.probability;
    if (hasTidalPhase) col[6][r] = e.tidalPhase;
    eventMarks[r] = e.mark;
    col[countCol][r] = r + 1;
  }
  for (int c = 1; c <= 4; ++c) {
    axisMin[c] = lo[c];
    axisMax[c] = hi[c];
  }
  eventIndex.resize(rowCount);
  eventMarks.resize(rowCount);
  for (auto& c : columns) c.resize(rowCount);
  options.symbolType = rowCount <= 5000 ? 2 : 0;
  options.plotFlag = 1;
  options.symbolSize = 0.5f;
  options.barSize = options.lineSize = 1;
  if (rowCount > 0) {
    // What is taken off the times is added to timeOrigin, so origin plus column value still gives
    // the same absolute time. The axis limits of column 0 are set after the shift for that reason.
    const double s = QZ_Math::FloorOneDigit(columns[0][0]);
    timeOrigin += s;
    for (double& v : columns[0]) v -= s;
    mainEventTime = timeOrigin + 0.75 * columns[0][rowCount - 1];
    axisMin[0] = std::floor(columns[0][0]);
    axisMax[0] = std::ceil(columns[0][rowCount - 1]);
    double span = 0;
    // The widest of the three extents decides, so x, y and z always share one unit.
    for (int c = 1; c <= 3; ++c) span = std::max(span, axisMax[c] - axisMin[c]);
    double f = 1;
    // An extent of 2 km becomes 2000 m: values and limits are multiplied by 1000 and spaceScale
    // divided by it, which leaves the physical length unchanged. Only one step is made, and units
    // other than those compared here are left alone.
    if (span < 5 && (spaceUnit == "m" || spaceUnit == "km")) {
      spaceUnit = spaceUnit == "m" ? "mm" : "m";
      spaceScale *= 0.001;
      f = 1000;
    } else if (span > 5000 && (spaceUnit == "mm" || spaceUnit == "m")) {
      spaceUnit = spaceUnit == "mm" ? "m" : "km";
      spaceScale *= 1000;
      f = 0.001;
    }
    if (f != 1)
      for (int c = 1; c <= 3; ++c) {
        for (double& v : columns[c]) v *= f;
        axisMin[c] *= f;
        axisMax[c] *= f;
      }
  } else {
    for (int c = 0; c < 5; ++c) axisMin[c] = axisMax[c] = 0;
  }
  // These labels wait until now because the rescaling may have changed the unit.
  names[1] = "X(E), " + spaceUnit;
  descriptions[1] = "X-coordinate";
  names[2] = "Y(N), " + spaceUnit;
  descriptions[2] = "Y-coordinate";
  names[3] = "Z(U), " + spaceUnit;
  descriptions[3] = "Z-coordinate";
  for (int c = 1; c <= 2; ++c) {
    axisMin[c] = QZ_Math::FloorOneDigit(axisMin[c]);
    axisMax[c] = QZ_Math::CeilOneDigit(axisMax[c]);
  }
  axisMin[5] = 0;
  axisMax[5] = 1;
  if (hasTidalPhase) {
    axisMin[6] = -180;
    axisMax[6] = 180;
  }
  axisMin[countCol] = 0;
  axisMax[countCol] = QZ_Math::CeilOneDigitF(float(rowCount));
  // Copied before the magnitude axis is widened, so the magnitude selection keeps the true data
  // range while the axis gets round limits.
  selectionMin = axisMin;
  selectionMax = axisMax;
  axisMin[4] = std::floor(axisMin[4]);
  axisMax[4] = std::ceil(axisMax[4]);
  // Magnitudes from 2.3 to 4.1 first give an axis from 2 to 5; its span of 3 is under 5, so it
  // becomes 1 to 5.
  if (axisMax[4] - axisMin[4] < 5) axisMin[4] -= 1;
  for (int c = 0; c < columnCount; ++c) {
    double s = 0;
    for (double v : columns[c]) s += v;
    columnMean[c] = rowCount ? s / rowCount : 0;
  }
  sourceTitle = title;
  hColumn = 0;
  vColumn = 1;
  tidalPhaseColumn = hasTidalPhase ? 6 : -1;
  options.distanceMin = 0;
  options.distanceMax = float(QZ_Math::CeilOneDigit(axisMax[1]));
  mcSetting = float(axisMin[4]);
  dMSetting = 0.1f;
  mfDist->Mc = mcSetting;
  mfDist->dM = 0.1f;
  mfDist->M0 = float(int(axisMin[4] - 1));
  mfDist->M1 = float(int(axisMax[4] + 1));
  options.pointPlotHColumn = timeColumn;
  // The rate bin: the first of 1, 2, 5, ... 100 giving at most 1000 bins.
  timeBin = 100;
  // A span of 3000 gives 3000, 1500 and then 600 bins, so 5 is chosen. Spans too long even for the
  // last width keep 100.
  for (float b : {1.f, 2.f, 5.f, 10.f, 20.f, 50.f, 100.f})
    if ((axisMax[0] - axisMin[0]) / b <= 1000) {
      timeBin = b;
      break;
    }
  options.vDivision1 = float(0.5 * (selectionMin[yColumn] + selectionMax[yColumn]));
  // The correlation keeps its settings; the events it held were the old
  // columns' and are let go.
  if (!fract4D_) fract4D_ = std::make_unique<QZ_Fract_4D>();
  fract4D_->SetData(0, nullptr, nullptr, nullptr, nullptr, nullptr);
  fract4D_->timeUnit = timeUnit;
  fract4D_->distanceUnit = spaceUnit;
  return rowCount;
}

// Brings limits and mean back in line after a column's values have changed. It also resets the
// column's selection to the full range, dropping a narrower one.
void QZ_PSdata::RecomputeColumnStats(int c) {
  if (c < 0 || c >= columnCount || rowCount <= 0) return;
  const auto& v = columns[c];
  auto [mn, mx] = std::minmax_element(v.begin(), v.end());
  axisMin[c] = selectionMin[c] = *mn;
  axisMax[c] = selectionMax[c] = *mx;
  columnMean[c] = std::accumulate(v.begin(), v.end(), 0.0) / rowCount;
}

// Scans row by row, so the column need not be sorted. Returns -1 when no row from start on reaches
// the value.
int QZ_PSdata::FindRowAtOrAbove(int column, float value, int start) const {
  if (column < 0 || column >= columnCount) return -1;
  for (int r = std::max(start, 0); r < rowCount; ++r)
    if (value <= columns[column][r]) return r;
  return -1;
}

// Fills a column with synthetic values over the source's axis range, either a new one or the
// source itself, whose data is then lost. Mode 0 spaces them evenly at cell centres: four rows
// over 0 to 8 give 1, 3, 5, 7. Other modes draw uniformly.
int QZ_PSdata::MakeRandom(int source, int mode, bool append) {
  if (source < 0 || source >= columnCount) return 0;
  const int column = append ? AppendColumn() : source;
  if (column < 0) return 0;
  const double lo = axisMin[source], hi = axisMax[source], mid = 0.5 * (lo + hi);
  axisMin[column] = lo;
  axisMax[column] = hi;
  std::vector<double>& v = columns[column];
  for (int i = 0; i < rowCount; ++i)
    v[i] = mode == 0 ? lo + (i + 0.5) * (hi - lo) / rowCount
                     : mid + (platform::Rand15Next() / 32767.0 - 0.5) * (hi - lo);
  // Random times are put back in ascending order, which the binary search in MovingWindows relies
  // on when the time column itself was replaced.
  if (mode > 0 && LowerAscii(names[source]).find("time") != std::string::npos)
    std::sort(v.begin(), v.end());
  names[column] = ":Rnd(" + names[source] + ")";
  selectionMin[column] = lo;
  selectionMax[column] = hi;
  double sum = 0;
  for (double x : v) sum += x;
  columnMean[column] = rowCount ? sum / rowCount : 0;
  return 1;
}

std::string QZ_PSdata::ColumnMenuText(int column, bool numbered) const {
  if (column < 0 || column >= columnCount) return "00:None";
  if (!numbered) return names[column];
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:", column + 1);
  return buf + names[column];
}

// A row must pass every column whose filter is switched on, with both limits included. With no
// filter on, every valid row counts as selected.
bool QZ_PSdata::IsRowSelected(int r) const {
  if (r < 0 || r >= rowCount) return false;
  for (int c = 0; c < columnCount; ++c)
    if (filterFlags[c] > 0 && (columns[c][r] < selectionMin[c] || columns[c][r] > selectionMax[c]))
      return false;
  return true;
}

// Writes the horizontal column first and then the other flagged columns. A row must pass the
// filters and also lie within the horizontal axis limits. Returns 0 for an invalid horizontal
// column or a failed write.
int QZ_PSdata::WritePSData01(const std::string& path) const {
  if (hColumn < 0 || hColumn >= columnCount) return 0;
  std::vector<int> cols{hColumn};
  for (int c = 0; c < columnCount; ++c)
    if (c != hColumn && selectFlags[c]) cols.push_back(c);
  // The rows are collected before the heading because the heading states how many there are.
  std::string rows;
  char buf[64];
  int count = 0;
  for (int r = 0; r < rowCount; ++r) {
    const double h = columns[hColumn][r];
    if (!IsRowSelected(r) || h < axisMin[hColumn] || h > axisMax[hColumn]) continue;
    for (size_t k = 0; k < cols.size(); ++k) {
      platform::SPrintC(buf, sizeof buf, k ? "\t%f" : "%f", columns[cols[k]][r]);
      rows += buf;
    }
    rows += '\n';
    ++count;
  }
  std::string out = "PSDATA01 " + title + "\n";
  platform::SPrintC(buf, sizeof buf, "SAMPLES %06d \n", count);
  out += buf;
  for (size_t k = 0; k < cols.size(); ++k) out += (k ? "\t" : "") + names[cols[k]];
  out += "\n" + rows + "[PARAMETERS]\n";
  // The min and max lines follow the same column order as the data, so values can be matched by
  // position.
  for (int pass = 0; pass < 2; ++pass) {
    out += pass ? "max=" : "min=";
    for (size_t k = 0; k < cols.size(); ++k) {
      const double v = pass ? axisMax[cols[k]] : axisMin[cols[k]];
      platform::SPrintC(buf, sizeof buf, k ? " %f" : "%f", v);
      out += buf;
    }
    out += "\n";
  }
  return platform::WriteFileAtomically(path, out) ? 1 : 0;
}

// Slides a window of a fixed number of events over the selected times and returns how many windows
// were made. The early returns of 0 leave the previous results in place.
int QZ_PSdata::MovingWindows(int size, int step, int flags) {
  if (rowCount <= 0 || size < 2 || step < 1) return 0;
  const double* t = columns[timeColumn].data();
  const double lo = std::max(selectionMin[timeColumn], axisMin[timeColumn]);
  const double hi = std::min(selectionMax[timeColumn], axisMax[timeColumn]);
  // The limits become a half-open row range, with events exactly at either limit included.
  const int first = int(std::lower_bound(t, t + rowCount, lo) - t);
  const int end = int(std::upper_bound(t, t + rowCount, hi) - t);
  if (end - first < size) return 0;
  const double* m = columns[magnitudeColumn].data();
  const double dm = mfDist->dM, mc = mfDist->Mc;
  const double ea = mfDist->a, eq = mfDist->q;
  windows_.clear();
  // Only full windows are taken: 10 rows with size 4 and step 3 give starts 0, 3 and 6. Leftover
  // rows at the end may belong to no window.
  for (int s = first; s + size <= end; s += step) {
    QZ_WindowStat w;
    w.first = s;
    w.last = s + size - 1;
    w.tStart = t[s];
    w.tEnd = t[w.last];
    double st = 0, sm = 0, mx = -1e30, en = 0;
    for (int i = s; i <= w.last; ++i) {
      st += t[i];
      sm += m[i];
      mx = std::max(mx, m[i]);
      en += ea * std::pow(10.0, eq * m[i]);
    }
    w.tMean = st / size;
    w.meanM = sm / size;
    w.maxM = mx;
    w.energy = en;
    const double dur = w.tEnd - w.tStart;
    // Events bound one interval fewer than their number, so 5 events over 2 time units give a rate
    // of 2. Windows whose events share one time get 0 instead of a division by zero.
    w.rate = dur > 0 ? (size - 1) / dur : 0;
    // Only magnitudes from half a bin below mc upwards count here, so b may rest on fewer events
    // than the mean and the energy do.
    QZ_MFdist::BValue bv = QZ_MFdist::MaxLikelihoodB(m + s, size, mc, dm);
    w.b = bv.b;
    w.sigmaB = bv.sigmaB;
    w.mc = mc;
    windows_.push_back(w);
  }
  // The window records of the scan over the same rows (the last selected
  // row is the last one a window takes).
  windowList.clear();
  lastSegmentWindows = ComputeWindows(first, end - 1, size, step, flags | 1, 0);
  return int(windows_.size());
}
