/*
 * Implements the run settings, the list of stored snapshots with its binary history, and the
 * conversion of both into result tables. Values flow from the output variables, sampled at each
 * observation point's node by OutputAt, into snapshots, and from there into table columns or a
 * file. AllocateOutputs has to come before the first snapshot, since NewSnapshot sizes its arrays
 * from the counts set there. The time searches and the saving loop rely on snapshots being
 * appended in rising time order. Time units, current time and the selected variable come from the
 * run settings, which may be null and are then checked for.
 */
#include "core/Solver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "core/TextReader.h"
#include "platform/AtomicFile.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

namespace {

// The row position is the timeUnit code itself, so reordering rows would change the meaning of the
// numbers that ReadXml assigns.
struct SolverUnitRow {
  const char* shortName;
  const char* longName;
  double seconds;
};
// The year is 365.25 days: 365.25 x 86400 = 31557600 s. ToYears in the header divides by the same
// constant, so the two must stay equal.
constexpr SolverUnitRow kSolverUnits[5] = {{"yr", "year", 31557600.0},
                                           {"day", "day", 86400.0},
                                           {"h", "hour", 3600.0},
                                           {"min", "minute", 60.0},
                                           {"s", "second", 1.0}};

// An out-of-range unit falls back to 1, the day, so the table lookup stays in bounds: 7 and -1
// both give "day".
int SolverUnitIndex(int u) { return u < 0 || u > 4 ? 1 : u; }

// Lowercases copies of both strings, leaving the arguments untouched. The cast to unsigned char is
// needed because tolower is undefined for negative char values.
bool SolverContainsNoCase(const std::string& text, const std::string& part) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower(text).find(lower(part)) != std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------- QZ_Running

const char* QZ_Running::ShortUnitName(int unit) {
  return kSolverUnits[SolverUnitIndex(unit)].shortName;
}
const char* QZ_Running::LongUnitName(int unit) {
  return kSolverUnits[SolverUnitIndex(unit)].longName;
}
double QZ_Running::UnitSeconds(int unit) { return kSolverUnits[SolverUnitIndex(unit)].seconds; }

const char* QZ_Running::TimeUnitName(int longName) const {
  return longName == 1 ? LongUnitName(timeUnit) : ShortUnitName(timeUnit);
}

std::string QZ_Running::FormatTime(int which) const {
  return platform::StrFormat("%9.4f %s", which == 0 ? currentTime : startTime,
                             LongUnitName(timeUnit));
}

// The interval is tested before the modulo, which would otherwise divide by zero. Step 0 counts as
// an output step; with an interval of 10 the next ones are 10 and 20.
bool QZ_Running::IsOutputStep() const {
  return saveOutputs && outputInterval > 0 && stepCount % outputInterval == 0;
}

// Works line by line with substring tests, so a tag and its attributes must share a line. Missing
// dt, dt_max, T or eps attributes of a tag that is present take the defaults given here, not the
// values the fields held before.
void QZ_Running::ReadXml(QZ_File* stream, bool alreadyInside) {
  if (!stream) return;
  char line[256];
  if (!alreadyInside) {
    bool found = false;
    while (ReadDataLine(line, stream, sizeof line)) {
      // Reaching the end of the case before a solver block leaves the settings unchanged, but the
      // stream has been consumed up to this line.
      if (std::strstr(line, "</case") || std::strstr(line, "</Fenrik")) return;
      if (std::strstr(line, "<solver")) {
        found = true;
        break;
      }
    }
    if (!found) return;
  }
  while (ReadDataLine(line, stream, sizeof line)) {
    if (std::strstr(line, "</solver") || std::strstr(line, "</Fenrik")) break;
    if (std::strstr(line, "<running")) {
      // Without a unit attribute the present unit is kept. With one, the whole line is searched
      // for the word fragments, and a unit that matches none of them becomes years.
      if (std::strstr(line, "unit=")) {
        if (std::strstr(line, "sec"))
          timeUnit = 4;
        else if (std::strstr(line, "min"))
          timeUnit = 3;
        else if (std::strstr(line, "hou"))
          timeUnit = 2;
        else if (std::strstr(line, "day"))
          timeUnit = 1;
        else
          timeUnit = 0;
      }
      dt = GetKeyFloat(line, "dt=", 0.01f);
      dtMax = GetKeyFloat(line, "dt_max=", 1.0f);
      dtCurrent = dt;
      T = GetKeyFloat(line, "T=", 1.0f);
    }
    // Tested independently of the running tag, so both may stand on one line.
    if (std::strstr(line, "<precision")) eps = GetKeyFloat(line, "eps=", 1e-5f);
  }
}

// ---------------------------------------------------------------- snapshots

QZ_SolutionSnapshot::QZ_SolutionSnapshot(int nVar, int nObs, int nExtra) {
  // Negative counts become 0 before any size is computed from them.
  nVar = std::max(nVar, 0);
  nObs = std::max(nObs, 0);
  // Values live in one contiguous block with a row pointer per variable: for 2 variables and 3
  // points the rows start at offsets 0 and 3. The block must never be resized afterwards, and the
  // class is not copyable, because the row pointers refer into it. The cast comes before the
  // product so that it is formed in size_t rather than int.
  store_.assign(static_cast<std::size_t>(nVar) * nObs, 0.0f);
  rows_.resize(nVar);
  for (int i = 0; i < nVar; ++i) rows_[i] = store_.data() + static_cast<std::size_t>(i) * nObs;
  values = nVar > 0 ? rows_.data() : nullptr;
  if (nExtra > 0) {
    extraStore_.assign(nExtra, 0.0f);
    extra = extraStore_.data();
  }
}

// ---------------------------------------------------------------- QZ_Solution

QZ_Solution::QZ_Solution(QZ_Running* r) : running(r) {
  // A null settings object is accepted. Otherwise its units, steps, times and tolerance are
  // overwritten here, so settings read with ReadXml survive only if they are read after
  // construction.
  if (!running) return;
  running->timeUnit = 1;
  running->dtCurrent = 10.0;
  running->dt = 10.0;
  running->dtMax = 1000.0;
  running->T = 100.0f;
  running->startTime = 0.0f;
  running->currentTime = 0.0f;
  running->stepCount = 0;
  running->eps = 1e-5;
  running->selectedVariable = 0;
  running->pictureVariable = 0;
  running->solverInt1 = 0;
  running->solverInt2 = 2;
  running->solverFloat = 180.0f;
}

QZ_Solution::~QZ_Solution() = default;

// Sizes the index table and the points, and resets both: each variable maps to itself and the
// points lose their nodes and distances. The output variables and extra descriptors are not made
// here, which is why other methods check outputs.size() beside nVar.
int QZ_Solution::AllocateOutputs(int nv, int no, int ne) {
  nVar = std::max(nv, 0);
  nObs = std::max(no, 0);
  nExtra = std::max(ne, 0);
  varIndex.assign(nVar, 0);
  for (int i = 0; i < nVar; ++i) varIndex[i] = i;
  obs.assign(nObs, QZ_ObservationPoint());
  // The middle point is preselected: 7 points give index 3, no points give 0.
  selectedObs = nObs / 2;
  profileDist[0] = 0.0f;
  profileDist[1] = 100.0f;
  return 1;
}

// The pointer refers into the outputs vector and becomes invalid when that vector is reallocated.
QZ_Var1D* QZ_Solution::GetVariable(int i) {
  if (i < 0 || i >= nVar || i >= static_cast<int>(outputs.size())) return nullptr;
  return &outputs[i];
}

// The first variable that passes either test wins: its name contains the text with matching case,
// or equals it when case is ignored. Equal sizes turn the substring test into a whole-name
// comparison.
int QZ_Solution::FindVariable(const char* text) const {
  std::string t(text ? text : "");
  for (int i = 0; i < nVar && i < static_cast<int>(outputs.size()); ++i) {
    const std::string& n = outputs[i].name;
    if (n.find(t) != std::string::npos) return i;
    if (n.size() == t.size() && SolverContainsNoCase(n, t)) return i;
  }
  // Tried after the variables, so a variable whose name matches takes precedence over the special
  // result -2.
  if (t.size() == 4 && SolverContainsNoCase(t, "mesh")) return -2;
  return -1;
}

std::string QZ_Solution::VariableMenuText(int index) const {
  if (index < 0 || index >= nVar || index >= static_cast<int>(outputs.size())) return "00: none";
  return platform::StrFormat("%02d:", index + 1) + outputs[index].name;
}

// Ranges are recomputed just for variables with automatic ranging; fixed ranges keep their limits
// even when recompute is true.
void QZ_Solution::RefreshVariables(bool recompute) {
  for (auto& v : outputs) v.UpdateDisplay(recompute && v.autoRange, false);
}

// The list owns the snapshot. The returned pointer stays valid while more are added, because the
// vector moves the owning pointers and not the objects, and ends with ClearSnapshots.
QZ_SolutionSnapshot* QZ_Solution::NewSnapshot() {
  snapshots.push_back(std::make_unique<QZ_SolutionSnapshot>(nVar, nObs, nExtra));
  return snapshots.back().get();
}

void QZ_Solution::ClearSnapshots() { snapshots.clear(); }

// Scans from the oldest and overwrites t with the time found. With snapshots at 0, 10 and 20, a
// request for 12 returns the one at 20 and sets t to 20; a request for 25 returns null and leaves
// t alone.
QZ_SolutionSnapshot* QZ_Solution::FindSnapshotAtOrAfter(double& t) {
  for (auto& s : snapshots)
    if (s->time >= t) {
      t = s->time;
      return s.get();
    }
  return nullptr;
}

// A reversed interval, such as 1 to 0, selects times from 0 up to 1e30. Each record is the time as
// a double, then nVar rows of nObs floats, then nExtra floats, the layout LoadSnapshots expects.
int QZ_Solution::SaveSnapshots(const char* path, double t0, double t1) {
  if (!path) return 0;
  if (t0 > t1) {
    t0 = 0.0;
    t1 = 1e30;
  }
  platform::AtomicFile out;
  std::FILE* f = out.Open(path, "wb");
  if (!f) return 0;
  for (auto& s : snapshots) {
    // Stopping at the first later time depends on the rising order of the list.
    if (s->time > t1) break;
    if (s->time < t0) continue;
    std::fwrite(&s->time, sizeof(double), 1, f);
    for (int i = 0; i < nVar; ++i) std::fwrite(s->values[i], sizeof(float), nObs, f);
    if (nExtra > 0) std::fwrite(s->extra, sizeof(float), nExtra, f);
  }
  return out.Commit() ? 1 : 0;
}

int QZ_Solution::LoadSnapshots(const char* path) {
  std::FILE* f = std::fopen(path ? path : "", "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  long long length = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // The file has no header: its length must be a whole number of this
  // solution's records, or it was written by another solution.
  long long record = 8 + 4LL * (static_cast<long long>(nVar) * nObs + nExtra);
  // With 2 variables, 3 points and 1 extra value a record takes 8 + 4 x 7 = 36 bytes, so 72 bytes
  // hold two records and 80 are rejected. An empty file passes and yields an empty list. The check
  // stands before ClearSnapshots so that a rejected file leaves the present snapshots alone.
  if (length < 0 || length % record != 0) {
    std::fclose(f);
    platform::MessageBox::Show(
        platform::StrFormat(
            "The history file %s does not match this solution (%d variables, %d points, "
            "%d extra values); it was not read.",
            path, nVar, nObs, nExtra),
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  ClearSnapshots();
  double t;
  while (std::fread(&t, sizeof(double), 1, f) == 1) {
    QZ_SolutionSnapshot* s = NewSnapshot();
    s->time = t;
    bool ok = true;
    for (int i = 0; i < nVar && ok; ++i)
      ok = std::fread(s->values[i], sizeof(float), nObs, f) == static_cast<std::size_t>(nObs);
    if (ok && nExtra > 0)
      ok = std::fread(s->extra, sizeof(float), nExtra, f) == static_cast<std::size_t>(nExtra);
    // A record cut short is removed again, so the list keeps only complete ones.
    if (!ok) {
      snapshots.pop_back();
      break;
    }
  }
  std::fclose(f);
  return 1;
}

// Returns the position in the index table, not the number stored there; a position without an
// output variable counts as no selection.
int QZ_Solution::SelectedVariableIndex() const {
  if (!running) return -1;
  for (int k = 0; k < nVar && k < static_cast<int>(varIndex.size()); ++k)
    if (varIndex[k] == running->selectedVariable)
      return k < static_cast<int>(outputs.size()) ? k : -1;
  return -1;
}

double QZ_Solution::OutputAt(int v, int node) const {
  if (v < 0 || v >= static_cast<int>(outputs.size())) return 0.0;
  const QZ_Var1D& var = outputs[v];
  if (!var.values || node < 0 || node >= var.count) return 0.0;
  return var.GetMagnitude(node);
}

void QZ_Solution::Reset() {
  ClearSnapshots();
  if (running) {
    running->currentTime = running->startTime;
    running->stepCount = 0;
  }
}

// Adds the selected variable's present profile as one more column; the first call also writes the
// distances into column 0. A snapshot bearing the current time is added before the capacity
// checks, so it is kept even when no column fits.
int QZ_Solution::AddProfileColumn(QZ_MultiVarObj* table, bool first) {
  if (!table || !running) return 0;
  NewSnapshot()->time = running->currentTime;
  int rows = std::min(nObs, table->rowCapacity);
  if (first) {
    if (table->columnCapacity < 1) return 0;
    for (int i = 0; i < rows; ++i) table->columnTable[0][i] = obs[i].distance;
    table->vars[0].Set(rows, profileDist[0], profileDist[1], "Dist", "m", 1);
    table->columnCount = 1;
  } else if (table->columnCount >= table->columnCapacity - 1) {
    // Later calls stop one short of capacity: a table with room for 5 columns stays at 4.
    return table->columnCount;
  }
  // Reached with a full table when the first call finds a capacity of 1, where the distances take
  // the sole column.
  if (table->columnCount >= table->columnCapacity) return table->columnCount;
  int c = table->columnCount++;
  int k = SelectedVariableIndex();
  if (k < 0) return table->columnCount;
  for (int i = 0; i < rows; ++i) table->columnTable[c][i] = OutputAt(k, obs[i].node);
  const QZ_Var1D& v = outputs[k];
  std::string nm = platform::StrFormat("%s(t=%4.1f%s)", v.name.c_str(), running->currentTime,
                                       running->TimeUnitName(0));
  table->vars[c].Set(rows, v.vmin, v.vmax, nm.c_str(), v.unit.c_str(), 2);
  return table->columnCount;
}

// Row i is read from the output that varIndex names, not from output i directly. Outputs that do
// not exist yield zeros through OutputAt, and extras beyond extraValues keep the zeros of the new
// snapshot.
void QZ_Solution::StoreSnapshot() {
  QZ_SolutionSnapshot* s = NewSnapshot();
  s->time = running ? running->currentTime : 0.0;
  for (int i = 0; i < nVar; ++i) {
    int v = i < static_cast<int>(varIndex.size()) ? varIndex[i] : i;
    for (int j = 0; j < nObs; ++j) s->values[i][j] = static_cast<float>(OutputAt(v, obs[j].node));
  }
  for (int p = 0; p < nExtra && p < static_cast<int>(extraValues.size()); ++p)
    s->extra[p] = static_cast<float>(extraValues[p]);
}

int QZ_Solution::FillProfileTable(QZ_MultiVarObj* table) {
  if (!table || table->columnCapacity < 1) return 0;
  int n = std::min(nObs, table->rowCapacity);
  // One column is set aside for the distances, so output r lands in column r + 1.
  int nv = std::min(nVar, std::min(static_cast<int>(outputs.size()), table->columnCapacity - 1));
  for (int i = 0; i < n; ++i) table->columnTable[0][i] = obs[i].distance;
  table->vars[0].Set(n, tableDist[0], tableDist[1], "Dist", " ", orientation == 1 ? 1 : 2);
  for (int r = 0; r < nv; ++r) {
    for (int i = 0; i < n; ++i) table->columnTable[r + 1][i] = OutputAt(r, obs[i].node);
    const QZ_Var1D& v = outputs[r];
    // Flag 1 puts a column on the X axis and 2 on the Y axis. Orientation 1 has distance on X and
    // values on Y; other orientations swap them. A variable with flag 0 is still written to the
    // table but not plotted.
    int flag = v.GetPlotXY() == 0 ? 0 : (orientation == 1 ? 2 : 1);
    table->vars[r + 1].Set(n, v.vmin, v.vmax, v.name.c_str(), v.unit.c_str(), flag);
  }
  table->columnCount = nv + 1;
  table->header[0] = name;
  table->header[1] = running ? running->FormatTime(0) : std::string();
  table->headerCount = 2;
  return table->columnCount;
}

int QZ_Solution::FillTimeSeriesTable(QZ_MultiVarObj* table) {
  if (!table || nExtra == 0) return 0;
  int n = std::min(static_cast<int>(snapshots.size()), table->rowCapacity);
  // A single snapshot gives no curve, so at least two are required.
  if (n <= 1) return 0;
  int ne = std::min(nExtra, table->columnCapacity - 1);
  for (int i = 0; i < n; ++i) {
    const QZ_SolutionSnapshot& s = *snapshots[i];
    table->columnTable[0][i] = s.time;
    for (int p = 0; p < ne; ++p) table->columnTable[p + 1][i] = s.extra ? s.extra[p] : 0.0;
  }
  table->vars[0].Set(n, 0.0, running ? running->currentTime : 0.0, "time",
                     running ? running->TimeUnitName(0) : "", 1);
  for (int p = 0; p < ne; ++p) {
    const QZ_Var0D* d = p < static_cast<int>(extraDesc.size()) ? &extraDesc[p] : nullptr;
    QZ_Var1D& c = table->vars[p + 1];
    c.Set(n, d ? d->vmin : 0.0, d ? d->vmax : 0.0, d ? d->name.c_str() : "",
          d ? d->unit.c_str() : "", 2);
    c.logMode = 0;
    c.ComputeRange();
  }
  table->columnCount = ne + 1;
  table->headerCount = 0;
  return ne + 1;
}

// Each row holds, for one requested time, the mean over the observation points of each plotted
// variable: values 1, 2 and 6 give 3. The first column shows the snapshot's time where one was
// found, otherwise the requested time, with means of 0.
int QZ_Solution::FillTimeSeriesAt(QZ_MultiVarObj* table, const char* range) {
  if (!table || table->columnCapacity < 2 || !running) return 0;
  QZ_Range r(range ? range : "",
             std::max(1, std::min(table->columnCapacity - 1, table->rowCapacity)));
  table->Allocate(0, 0);
  int rows = 0;
  int used = 1;
  std::string last;
  for (int k = 0; k < r.count && k < table->rowCapacity; ++k) {
    double t = r.GetValue(k);
    table->columnTable[0][k] = t;
    // The time was already written to this row, but rows is not raised, so the row stays outside
    // the table's count.
    if (t > running->currentTime) break;
    rows = k + 1;
    double found = t;
    QZ_SolutionSnapshot* s = FindSnapshotAtOrAfter(found);
    if (s) table->columnTable[0][k] = found;
    int c = 1;
    for (int v = 0; v < nVar && v < static_cast<int>(outputs.size()); ++v) {
      if (outputs[v].GetPlotXY() == 0) continue;
      if (c >= table->columnCapacity) break;
      double mean = 0.0;
      if (s && nObs > 0) {
        for (int j = 0; j < nObs; ++j) mean += s->values[v][j];
        mean /= nObs;
      }
      table->columnTable[c][k] = mean;
      ++c;
    }
    used = std::max(used, c);
  }
  table->vars[0].Set(rows, r.start, r.end, "time", running->TimeUnitName(0), 1);
  int c = 1;
  for (int v = 0; v < nVar && v < static_cast<int>(outputs.size()) && c < used; ++v) {
    const QZ_Var1D& o = outputs[v];
    // Must skip the same variables as the filling loop above, or names and ranges would land on
    // the wrong columns.
    if (o.GetPlotXY() == 0) continue;
    table->vars[c].Set(rows, o.vmin, o.vmax, o.name.c_str(), o.unit.c_str(), 2);
    last = o.name;
    ++c;
  }
  table->columnCount = used;
  table->header[0] = platform::StrFormat("%s(time, %s)", last.c_str(), running->TimeUnitName(0));
  table->headerCount = std::max(table->headerCount, 1);
  return used;
}

// Builds the grid for a colour map: rows are points, columns from 1 on are times, and positionVar
// holds the time of each column.
void QZ_Solution::FillDistanceTimeTable(QZ_MultiVarObj* table, const char* range) {
  if (!table || table->columnCapacity < 2 || !running) return;
  QZ_Range r(range ? range : "", std::max(1, table->columnCapacity - 1));
  table->Allocate(0, 0);
  int n = std::min(nObs, table->rowCapacity);
  for (int i = 0; i < n; ++i) table->columnTable[0][i] = obs[i].distance;
  table->vars[0].Set(n, tableDist[0], tableDist[1], "Dist", "m", 1);
  r.FillVar1D(table->positionVar, "time", "", 0);
  int k = SelectedVariableIndex();
  if (k < 0) return;
  const QZ_Var1D& v = outputs[k];
  int filled = 0;
  for (int p = 0; p < r.count && p + 1 < table->columnCapacity; ++p) {
    double t = r.GetValue(p);
    if (t > running->currentTime) break;
    // The call replaces t by the stored time, and the column is named after that time.
    QZ_SolutionSnapshot* s = FindSnapshotAtOrAfter(t);
    if (!s) break;
    int c = p + 1;
    for (int i = 0; i < n; ++i) table->columnTable[c][i] = s->values[k][i];
    std::string nm = platform::StrFormat("%6.2g", s->time);
    table->vars[c].Set(n, v.vmin, v.vmax, nm.c_str(), v.unit.c_str(), 2);
    filled = c;
  }
  // Both counts follow the columns really filled. QZ_TablePlot::Choose requires columnCount to be
  // positionVar.count + 1 before it draws a colour map.
  table->positionVar.count = filled;
  table->columnCount = filled + 1;
  table->header[0] = platform::StrFormat("%s(time, %s)", v.name.c_str(), running->TimeUnitName(0));
}

// Plots one point's history against log10(R^2/t), with R the distance of the first point at or
// beyond x. For R = 100 m and t = 1 day this is log10(10000 / 86400), about -0.94.
void QZ_Solution::DiffusivitySeries(QZ_MultiVarObj* table, float x) {
  if (!table || !running || snapshots.size() < 2 || table->columnCapacity < 2) return;
  int k = SelectedVariableIndex();
  if (k < 0) return;
  int point = -1;
  for (int i = 0; i < nObs; ++i)
    if (obs[i].distance >= x) {
      point = i;
      break;
    }
  if (point < 0) return;
  double R = obs[point].distance;
  int rows = 0;
  for (auto& s : snapshots) {
    // Time 0 would divide by zero, so such snapshots are left out.
    if (s->time <= 0.0) continue;
    if (rows >= table->rowCapacity) break;
    table->columnTable[0][rows] = std::log10(R * R / running->ToSeconds(s->time));
    table->columnTable[1][rows] = s->values[k][point];
    ++rows;
  }
  const QZ_Var1D& v = outputs[k];
  table->vars[0].Set(rows, -8.0, 2.0, "log, R^2/t", "m^2/s", 1);
  table->vars[0].ComputeRange();
  table->vars[1].Set(rows, v.vmin, v.vmax, v.name.c_str(), running->TimeUnitName(0), 2);
  table->columnCount = 2;
  table->header[0] = "Time series";
}

// The counterpart of DiffusivitySeries with time fixed and distance varying. It takes the first
// snapshot at or after t, or the last one when t lies beyond them.
void QZ_Solution::DiffusivityProfile(QZ_MultiVarObj* table, float t) {
  if (!table || !running || snapshots.size() < 2 || table->columnCapacity < 2) return;
  int k = SelectedVariableIndex();
  if (k < 0) return;
  QZ_SolutionSnapshot* s = nullptr;
  for (auto& p : snapshots)
    if (p->time >= t) {
      s = p.get();
      break;
    }
  if (!s) s = snapshots.back().get();
  double tau = running->ToSeconds(s->time);
  int rows = 0;
  // Starts at point 1; a first point at distance 0 would have no finite logarithm.
  for (int i = 1; i < nObs && rows < table->rowCapacity; ++i) {
    double d = obs[i].distance;
    table->columnTable[0][rows] = std::log10(d * d / tau);
    table->columnTable[1][rows] = s->values[k][i];
    ++rows;
  }
  const QZ_Var1D& v = outputs[k];
  table->vars[0].Set(rows, -8.0, 2.0, "log, R^2/t", "m^2/s", 1);
  table->vars[0].ComputeRange();
  table->vars[1].Set(rows, v.vmin, v.vmax, v.name.c_str(), running->TimeUnitName(0), 2);
  table->columnCount = 2;
  table->header[0] = "Spatial pprofile";
}
