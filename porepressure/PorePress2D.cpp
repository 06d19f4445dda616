/*
 * Solves pore-pressure diffusion on a two-dimensional grid, fully implicitly: every sub-step saves
 * the pressure, fills five coefficient tables for the interior nodes and relaxes them by SOR. A
 * grid comes from InitGrid or ReadGridModel, and both pass it through model_->SetGrid and then
 * AllocArrays, which sizes the tables from the model. Tables are indexed [i][j], with i along x
 * and j along y, and nx = 0 marks an object without a usable grid. SetUpOutputs must follow the
 * initial pressure, because it takes the restart copy that Reset returns to and ties the outputs
 * to the pressure table. The InH variant replaces the single diffusivity D by a table and adds the
 * terms of its gradient.
 */
#include "porepressure/PorePress2D.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/TextReader.h"
#include "core/Vector.h"
#include "maplayers/Model.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"

namespace {
constexpr int kPress2DLine = 256;

// Judges the first character after blanks only, so a lone "-" or "." passes too; ReadAxis
// therefore still checks that the scan succeeded before it keeps a value.
bool StartsWithNumber(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  return (*s >= '0' && *s <= '9') || *s == '-' || *s == '+' || *s == '.';
}

// A table that got no memory shows up as null Rows(). Callers turn a false result into
// std::bad_alloc, so this failure and a throwing vector end in the same catch block.
bool Fill(QZ_OwnedTable2D& t, int nx, int ny) {
  t.Make(nx, ny);
  return t.Rows() != nullptr;
}
}  // namespace

QZ_PorePress2D::QZ_PorePress2D(int o, QZ_Running* run)
    : QZ_Solution(run), owner(o), model_(std::make_unique<QZ_Model2D>()) {}

QZ_PorePress2D::~QZ_PorePress2D() = default;

// The text is formatted into buf before error_ is assigned, so an argument may point into error_
// itself, as happens when ReadGridModel passes on the message of ReadAxis. Messages are cut at 511
// characters. The log call takes buf as an argument, not as the format, so a percent sign in a
// file name does no harm.
void QZ_PorePress2D::Refuse(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  error_ = buf;
  platform::Log(platform::LogLevel::Warning, "%s", buf);
}

int QZ_PorePress2D::InitGrid(float length, float depth, int cx, int cy, float d) {
  if (cx < 3 || cy < 3 || cx > QZ_Model2D::kMaxNodes || cy > QZ_Model2D::kMaxNodes) {
    Refuse("A two-dimensional grid needs 3 to %d nodes per axis, not %d x %d",
           int(QZ_Model2D::kMaxNodes), cx, cy);
    return 0;
  }
  name = "Pore pressure diffusing";
  // The y axis runs from -depth up to 0, so j = 0 is the bottom row and j = ny - 1 the top one. D
  // is set before AllocArrays because the InH version of that method fills its diffusivity table
  // from D.
  model_->SetGrid(0, length, cx, -depth, 0, cy, "m", "m", model_->name);
  D = d;
  if (!AllocArrays()) {
    Refuse("No memory for a %d x %d pore-pressure grid", cx, cy);
    return 0;
  }
  SetDefaultBoundaries();
  error_.clear();
  return 1;
}

int QZ_PorePress2D::AllocArrays() {
  // The outputs hold row pointers into p and restart, whose storage is about to be replaced, so
  // they are dropped first. SetUpOutputs has to run again before there is anything to display or
  // write.
  outputs2D.clear();
  nx = model_->nx;
  ny = model_->ny;
  if (nx < 3 || ny < 3) {
    nx = ny = 0;
    return 0;
  }
  // n nodes enclose n - 1 intervals: a range of 0 to 10 with 11 nodes gives dx = 1.
  dx = (model_->x1 - model_->x0) / (nx - 1);
  dy = (model_->y1 - model_->y0) / (ny - 1);
  try {
    for (auto* t : {&east, &west, &north, &south, &centre, &rhs, &p, &previous, &restart})
      if (!Fill(*t, nx, ny)) throw std::bad_alloc();
    // Faces 0 and 1 (left, right) carry one record per y node, faces 2 and 3 (bottom, top) one per
    // x node.
    for (int f = 0; f < 4; ++f) faces[f].assign(std::size_t(f < 2 ? ny : nx), QZ_BoundaryRecord());
  } catch (const std::bad_alloc&) {
    // Zeroing the counts makes a half-allocated object count as gridless, which the nx tests in
    // the other methods rely on before they touch a table.
    nx = ny = 0;
    return 0;
  }
  return 1;
}

// Closes the left, right and bottom faces and holds each top node at the pressure it has now.
// Since the top values are read from p, this must run after the initial pressure is in place;
// ReadGridModel calls it after the polygon zones for that reason.
void QZ_PorePress2D::SetDefaultBoundaries() {
  if (nx < 3) return;
  for (int f = 0; f < 4; ++f)
    for (auto& r : faces[f]) r = QZ_BoundaryRecord{0, 1, 0, 0, 0};
  for (int i = 0; i < nx; ++i) faces[3][std::size_t(i)] = {0, 0, 1, p.Rows()[i][ny - 1], 0};
}

void QZ_PorePress2D::ApplyBoundaryConditions() {
  if (nx < 3) return;
  double** u = p.Rows();
  // Solves alpha (u - inner) / (2h) + beta u = gamma for the edge value u, where inner lies two
  // nodes inward; hence the minimum of 3 nodes per axis. With alpha 1, beta 1, gamma 0, h 0.5 and
  // inner 4 the result is 4 / 2 = 2. Alpha 0, beta 1 gives gamma itself, and alpha 1, beta 0,
  // gamma 0 copies inner. A zero denominator also falls back to inner.
  auto value = [](const QZ_BoundaryRecord& r, double h, double inner) {
    const double den = r.alpha + 2 * h * r.beta;
    return den != 0 ? (2 * h * r.gamma + r.alpha * inner) / den : inner;
  };
  for (int j = 0; j < ny; ++j) {
    u[nx - 1][j] = value(faces[1][std::size_t(j)], dx, u[nx - 3][j]);
    u[0][j] = value(faces[0][std::size_t(j)], dx, u[2][j]);
  }
  // The bottom and top faces come second, so they decide the four corners, working from side
  // values that the loop above has just set.
  for (int i = 0; i < nx; ++i) {
    u[i][ny - 1] = value(faces[3][std::size_t(i)], dy, u[i][ny - 3]);
    u[i][0] = value(faces[2][std::size_t(i)], dy, u[i][2]);
  }
}

void QZ_PorePress2D::SavePrevious() {
  // One copy covers the whole table, which relies on the rows lying one after another in memory
  // from Rows()[0].
  if (nx > 0) std::copy(p.Rows()[0], p.Rows()[0] + std::size_t(nx) * ny, previous.Rows()[0]);
}

void QZ_PorePress2D::RestorePrevious() {
  if (nx > 0) std::copy(previous.Rows()[0], previous.Rows()[0] + std::size_t(nx) * ny, p.Rows()[0]);
}

bool QZ_PorePress2D::CheckStep(double step, double duration) {
  if (nx < 3) {
    Refuse("The pore-pressure solution has no grid");
    return false;
  }
  if (!running) {
    Refuse("The pore-pressure solution has no run settings");
    return false;
  }
  // Written as !(step > 0) so that a NaN step is refused as well. A zero or negative duration
  // passes, because the advances take it to mean one single step.
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(duration)) {
    Refuse("A time step must be positive and the duration finite (%g, %g)", step, duration);
    return false;
  }
  // Bounds the quotient before StepCount turns it into an integer; exactly kMaxSubSteps is still
  // accepted.
  if (duration / step > QZ_PorePress1D::kMaxSubSteps) {
    Refuse("%g / %g gives too many steps", duration, step);
    return false;
  }
  return true;
}

double QZ_PorePress2D::Rho() const {
  const double q = (dx / dy) * (dx / dy);
  return (std::sin(3.14 / nx) + q * std::sin(3.14 / ny)) / (q + 1);
}

// Returns kRefused before anything changes, or the solver's code if that is above 1. In the latter
// case p keeps what the solver left, while previous holds the state at the start of the failed
// step, so RestorePrevious can go back to it. The failed step is already counted in stepCount. The
// clock, currentTime, is not moved here.
int QZ_PorePress2D::Advance(double step, double duration) {
  if (!CheckStep(step, duration)) return kRefused;
  // A step longer than the duration is cut to it. Otherwise the count is rounded up: step 3 over
  // duration 10 makes 4 steps and covers 12. QZ_PorePress1D::EvenStep gives a step that ends at
  // the asked time.
  if (step > duration && duration > 0) step = duration;
  if (duration <= 0) duration = step;
  const double dt = running->ToSeconds(step);
  const double rx = D * dt / (dx * dx), ry = D * dt / (dy * dy);
  const double rho = Rho();
  const long long steps = QZ_PorePress1D::StepCount(step, duration);
  for (long long k = 0; k < steps; ++k) {
    ++running->stepCount;
    SavePrevious();
    double **pe = east.Rows(), **pw = west.Rows(), **pn = north.Rows(), **ps = south.Rows();
    double **pc = centre.Rows(), **pr = rhs.Rows(), **pp = previous.Rows();
    for (int i = 1; i <= nx - 2; ++i)
      for (int j = 1; j <= ny - 2; ++j) {
        // Each row states rx (E + W) + ry (N + S) - (1 + 2 rx + 2 ry) P = -previous. With D 0.1,
        // dt 10 s, dx 1 and dy 2, rx is 1, ry is 0.25 and the centre is -3.5. The coefficients of
        // a row add up to -1, so a uniform pressure stays as it is.
        pe[i][j] = pw[i][j] = rx;
        pn[i][j] = ps[i][j] = ry;
        pc[i][j] = -1 - 2 * (rx + ry);
        pr[i][j] = -pp[i][j];
      }
    const int r = solver_.SolveSOR(nx, ny, pe, pw, pn, ps, pc, pr, p.Rows(), rho, 1e-5);
    if (r > 1) return r;
    ApplyBoundaryConditions();
  }
  return 0;
}

int QZ_PorePress2D::AdvanceAndRefresh(double step, int, double duration) {
  const int r = Advance(step, duration);
  // Refreshed whatever the result, so after a failed relaxation the display shows the unfinished
  // pressure.
  for (auto& v : outputs2D) v.UpdateDisplay(false);
  return r;
}

int QZ_PorePress2D::SetUpOutputs() {
  if (nx < 3) return 0;
  // The current pressure becomes both the previous state and the restart state, so call this once
  // the initial values are complete.
  SavePrevious();
  std::copy(p.Rows()[0], p.Rows()[0] + std::size_t(nx) * ny, restart.Rows()[0]);
  if (running) running->startTime = running->currentTime;
  outputs2D = std::vector<QZ_Var2D>(3);
  for (auto& v : outputs2D) {
    v.Attach("P_L", "MPa", p.Rows(), restart.Rows(), nx, ny, 0, 0, 0, 1e-6, 0, 0);
    v.UpdateDisplay(true);
  }
  AllocateOutputs(3, nx + ny, 0);
  // The first nx observation points follow the middle row, the next ny the middle column. With nx
  // 5 and ny 3, points 0 to 4 lie at yAxis[1] and points 5 to 7 at xAxis[2].
  for (int i = 0; i < nx; ++i) {
    obs[std::size_t(i)].position[0] = model_->xAxis[std::size_t(i)];
    obs[std::size_t(i)].position[1] = model_->yAxis[std::size_t(ny / 2)];
  }
  for (int j = 0; j < ny; ++j) {
    obs[std::size_t(nx + j)].position[0] = model_->xAxis[std::size_t(nx / 2)];
    obs[std::size_t(nx + j)].position[1] = model_->yAxis[std::size_t(j)];
  }
  // Overwrites the run settings with defaults, so settings read from a file have to be applied
  // after this call, as ReadGridModel does.
  if (running) {
    running->eps = 1e-4;
    running->stepCount = 0;
    running->timeUnit = 1;
    running->dt = running->dtCurrent = 0.01;
    running->dtMax = 1.0;
    running->T = 720;
    running->startTime = running->currentTime = 0;
  }
  return 1;
}

// Goes back to the copy taken by SetUpOutputs and rewinds the clock; previous keeps its old
// content until the next save.
void QZ_PorePress2D::Reset() {
  if (nx > 0) std::copy(restart.Rows()[0], restart.Rows()[0] + std::size_t(nx) * ny, p.Rows()[0]);
  if (running) {
    running->stepCount = 0;
    running->currentTime = running->startTime;
  }
}

// ---------------------------------------------------------------- grid model

namespace {
// One axis: "KEY=%d" with n >= 2 spaced evenly, else explicit values one
// per line (at most kMaxListedCoordinates) up to a line beginning '[' or not
// starting with a number, which is consumed. Returns the count, 0 on error.
int ReadAxis(QZ_File* f, const char* line, const char* fmt, double a0, double a1,
             std::vector<double>& out, std::string& error) {
  int n = 0;
  if (platform::ScanC(line, fmt, &n) != 1) {
    error = std::string("Missing ") + fmt;
    return 0;
  }
  out.clear();
  if (n >= 2) {
    if (n > QZ_Model2D::kMaxNodes) {
      error = "A grid axis holds at most 1501 nodes";
      return 0;
    }
    // Both ends are included: 0 to 10 with n = 5 gives 0, 2.5, 5, 7.5 and 10.
    for (int i = 0; i < n; ++i) out.push_back(a0 + i * (a1 - a0) / (n - 1));
    return n;
  }
  char buf[kPress2DLine];
  while (ReadDataLine(buf, f, kPress2DLine)) {
    if (buf[0] == '[' || !StartsWithNumber(buf)) break;
    if (int(out.size()) >= QZ_PorePress2D::kMaxListedCoordinates) {
      error = "A grid axis lists at most 1000 coordinates";
      return 0;
    }
    double v = 0;
    if (platform::ScanC(buf, "%lf", &v) == 1) out.push_back(v);
  }
  if (out.size() < 3) {
    error = "A grid axis needs at least 3 nodes";
    return 0;
  }
  return int(out.size());
}
}  // namespace

// A line is a face letter, a second character (':' for a range, 'G' for a Gaussian) and 3, 5 or 6
// numbers. Three numbers are alpha, beta, gamma for the whole face; five put a range in front; six
// give gamma at both ends of the range. Later lines overwrite the nodes of earlier ones. Returns 1
// for an understood line, even if no node lies in its range.
int QZ_PorePress2D::ReadBoundaryLine(const char* line) {
  if (std::strlen(line) < 3) return 0;
  int face;
  switch (line[0]) {
    case 'L': face = 0; break;
    case 'R': face = 1; break;
    case 'B': face = 2; break;
    case 'U': face = 3; break;
    default: return 0;  // names no face: passed over
  }
  double v[6] = {};
  const int got = platform::ScanC(line + 2, "%lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3],
                                  &v[4], &v[5]);
  double r0, r1, a, b, g0, g1;
  const bool gauss = line[1] == 'G';
  if (got == 6) {
    r0 = v[0], r1 = v[1], a = v[2], b = v[3], g0 = v[4], g1 = v[5];
  } else if (got == 5) {
    r0 = v[0], r1 = v[1], a = v[2], b = v[3], g0 = g1 = v[4];
  } else if (got == 3) {
    r0 = r1 = 0, a = v[0], b = v[1], g0 = g1 = v[2];
  } else {
    return 0;  // 4 numbers or fewer than 3: the line is passed over
  }
  const std::vector<double>& axis = face < 2 ? model_->yAxis : model_->xAxis;
  const int count = face < 2 ? ny : nx;
  const double lo = face < 2 ? model_->y0 : model_->x0, hi = face < 2 ? model_->y1 : model_->x1;
  double gc = r0, gw = r1, gf = g0;  // Gaussian centre, width, factor
  // In the short Gaussian form the three numbers are centre, width and peak. They must be moved
  // out of a and b before those are set to 0 and 1, which makes the profile a held pressure. The
  // longer forms take centre and width from the range positions and keep their own alpha and beta.
  if (gauss && got == 3) gc = a, gw = b, gf = g0, a = 0, b = 1;
  double from = lo, to = hi;
  if (line[1] == ':' && got >= 5) from = r0, to = r1;
  // The break relies on ascending coordinates. Gamma runs linearly between the range ends: "L:-100
  // 0 0 1 5 15" holds the node at y = -50 at 5 + 10 * 0.5 = 10. A Gaussian falls to 1/e of its
  // peak one width from the centre, so "UG500 100 2e6" gives about 7.36e5 at x = 600.
  for (int k = 0; k < count; ++k) {
    const double c = axis[std::size_t(k)];
    if (c < from) continue;
    if (c > to) break;
    double g;
    if (gauss)
      g = gw != 0 ? gf * std::exp(-(c - gc) * (c - gc) / (gw * gw)) : 0.0;
    else
      g = to != from ? g0 + (g1 - g0) * (c - from) / (to - from) : g0;
    faces[face][std::size_t(k)] = QZ_BoundaryRecord{0, a, b, g, 0};
  }
  return 1;
}

// The heading, ranges and axes are required, and a fault there returns 0 with a message. Once the
// arrays stand, the remaining blocks are optional: a file that ends early still returns 1 with
// whatever was read up to then.
int QZ_PorePress2D::ReadGridModel(const char* file) {
  QZ_TextReader reader;
  if (!file || !reader.Open(file)) {
    Refuse("Cannot open the grid model %s", file ? file : "");
    return 0;
  }
  QZ_File* f = reader.GetFile();
  path = file;
  char line[kPress2DLine];
  auto bad = [&](const char* why) {
    Refuse("%s: %s", file, why);
    return 0;
  };
  if (!ReadDataLine(line, f, kPress2DLine) || !std::strstr(line, "SORVIK_V2000.1"))
    return bad("not a grid model (no \"SORVIK_V2000.1\")");
  if (!ReadDataLine(line, f, kPress2DLine)) return bad("ends after its first line");
  std::string title = std::strlen(line) > 6 ? std::string(line + 6) : std::string();
  while (!title.empty() && (title.back() == ' ' || title.back() == '\t')) title.pop_back();
  if (!ReadDataLine(line, f, kPress2DLine)) return bad("ends early");
  // The COMPONENTS line is optional; when present it is stepped over, so that the reads below
  // count from the same place in both layouts.
  if (std::strstr(line, "COMPONENTS=") && !ReadDataLine(line, f, kPress2DLine))
    return bad("ends early");
  if (!ReadDataLine(line, f, kPress2DLine)) return bad("ends early");
  if (!ReadDataLine(line, f, kPress2DLine)) return bad("ends early");
  const std::string label = std::strlen(line) > 8 ? std::string(line + 8) : std::string();
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (!ReadDataLine(line, f, kPress2DLine) ||
      platform::ScanC(line, "X-RANGE=%lf %lf", &x0, &x1) != 2)
    return bad("no \"X-RANGE=\"");
  if (!ReadDataLine(line, f, kPress2DLine) ||
      platform::ScanC(line, "Y-RANGE=%lf %lf", &y0, &y1) != 2)
    return bad("no \"Y-RANGE=\"");
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
    return bad("a range is not finite");
  std::vector<double> xs, ys;
  if (!ReadDataLine(line, f, kPress2DLine) || !ReadAxis(f, line, "X-GRID=%d", x0, x1, xs, error_))
    return bad(error_.empty() ? "no \"X-GRID=\"" : error_.c_str());
  if (!ReadDataLine(line, f, kPress2DLine) || !ReadAxis(f, line, "Y-GRID=%d", y0, y1, ys, error_))
    return bad(error_.empty() ? "no \"Y-GRID=\"" : error_.c_str());
  model_->SetGrid(float(x0), float(x1), int(xs.size()), float(y0), float(y1), int(ys.size()), "m",
                  "m", model_->name);
  // SetGrid receives only the ranges and counts, in single precision, so the coordinates read from
  // the file are written over its axes.
  std::copy(xs.begin(), xs.end(), model_->xAxis.begin());
  std::copy(ys.begin(), ys.end(), model_->yAxis.begin());
  model_->title = label;
  name = title;
  if (!AllocArrays()) return bad("no memory for the grid");
  if (ReadDataLine(line, f, kPress2DLine) && ReadDataLine(line, f, kPress2DLine)) {
    D = GetKeyDouble(line, "fC=", D);
    if (ReadDataLine(line, f, kPress2DLine) && ReadDataLine(line, f, kPress2DLine)) {
      model_->ReadPolygonZones(f, p.Rows(), 0);
    }
  }
  SetDefaultBoundaries();
  SetUpOutputs();
  bool more = ReadDataLine(line, f, kPress2DLine);
  if (!more || !std::strstr(line, "[BOUNDARY_CONDITION]")) return 1;
  // Four lines after the heading are skipped unread; boundary lines follow until one that begins
  // with '<'.
  for (int k = 0; k < 4 && more; ++k) more = ReadDataLine(line, f, kPress2DLine);
  while (more && (more = ReadDataLine(line, f, kPress2DLine)) && line[0] != '<')
    ReadBoundaryLine(line);
  if (running) {
    running->dt = running->dtCurrent = 0.01;
    running->outputInterval = 100;
    running->timeUnit = 0;
  }
  if (!more || !ReadDataLine(line, f, kPress2DLine) || !std::strstr(line, "[OPTION]")) return 1;
  if (!ReadDataLine(line, f, kPress2DLine)) return 1;
  double dtv = 0.01;
  if (running && platform::ScanC(line, "dt=%lf", &dtv) == 1) running->dt = running->dtCurrent = dtv;
  if (!ReadDataLine(line, f, kPress2DLine)) return 1;
  int steps = 100;
  if (running && platform::ScanC(line, "steps=%d", &steps) == 1) running->outputInterval = steps;
  if (ReadDataLine(line, f, kPress2DLine) && running && std::strstr(line, "minute"))
    running->timeUnit = 3;
  return 1;
}

// Mode 0 opens one file per output and writes its header, mode 1 appends the current time and
// values, mode 2 commits and closes. Modes 0 and 1 return the number of outputs handled. Mode 2
// returns 1 even if a commit failed, which is reported through Refuse alone.
int QZ_PorePress2D::WriteLemSeries(int mode) {
  int count = 0;
  const double now = running ? running->currentTime : 0.0;
  if (mode == 0) {
    series_.clear();
    series_.resize(outputs2D.size());
    // The last four characters of the path are taken as its extension: "run.txt" leads to
    // "run-var00.lem".
    const std::string stem = path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string();
    const std::string fileTitle = path.substr(path.find_last_of("/\\") + 1);
    const char* timeTitle = running && running->timeUnit == 0 ? "Time(year)" : "Time(minute)";
    for (std::size_t v = 0; v < outputs2D.size() && v < 32; ++v) {
      if (!outputs2D[v].grid) continue;
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, "-var%02d.lem", int(v));
      auto out = std::make_unique<platform::AtomicFile>();
      if (!out->Open(stem + suffix, "wb")) continue;
      outputs2D[v].WriteLem(out->Get(), float(model_->x0), float(model_->x1), float(model_->y0),
                            float(model_->y1), timeTitle, now, fileTitle.c_str(), 8);
      // Stored under the output's own index, leaving null where an output was skipped, so mode 1
      // can pair series_[v] with outputs2D[v].
      series_[v] = std::move(out);
      ++count;
    }
    return count;
  }
  if (mode == 1) {
    for (std::size_t v = 0; v < series_.size(); ++v) {
      if (!series_[v]) continue;
      series_[v]->Write(&now, sizeof now);
      outputs2D[v].Write(series_[v]->Get(), 'b', 8);
      ++count;
    }
    return count;
  }
  if (mode == 2) {
    for (auto& s : series_)
      if (s && !s->Commit()) Refuse("A LEM series could not be written");
    series_.clear();
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------- variant

QZ_PorePress2D_InH::QZ_PorePress2D_InH(int o, QZ_Running* run) : QZ_PorePress2D(o, run) { D = 0.1; }
QZ_PorePress2D_InH::~QZ_PorePress2D_InH() = default;

int QZ_PorePress2D_InH::InitGrid(float length, float depth, int cx, int cy, float d) {
  if (!QZ_PorePress2D::InitGrid(length, depth, cx, cy, d)) return 0;
  if (running) {
    running->dt = running->dtCurrent = 864;
    running->outputInterval = 100;
    running->timeUnit = 4;
  }
  return 1;
}

int QZ_PorePress2D_InH::AllocArrays() {
  if (!QZ_PorePress2D::AllocArrays()) return 0;
  try {
    if (!Fill(Dij, nx, ny)) throw std::bad_alloc();
    std::fill(Dij.Rows()[0], Dij.Rows()[0] + std::size_t(nx) * ny, D);
    gradStore.assign(std::size_t(nx) * ny, QZ_Vector2D());
    gradRows.resize(std::size_t(nx));
    // The row pointers refer into gradStore, so they have to be rebuilt whenever that vector is
    // assigned anew.
    for (int i = 0; i < nx; ++i) gradRows[std::size_t(i)] = gradStore.data() + std::size_t(i) * ny;
  } catch (const std::bad_alloc&) {
    nx = ny = 0;
    return 0;
  }
  return 1;
}

// Sets D = d0 + gradient * 0.001 * v, where v is the given value or, without values, the node's y.
// With d0 0.1 and gradient 0.05, a node at y = -1000 gets 0.05. Needs a grid; a new field takes
// effect at the next Advance, which recomputes the gradient.
int QZ_PorePress2D_InH::SetDiffusivityField(float d0, float gradient, float** values) {
  if (nx < 3) return 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      const double v = values ? double(values[i][j]) : model_->yAxis[std::size_t(j)];
      Dij.Rows()[i][j] = d0 + gradient * 0.001 * v;
    }
  return 1;
}

int QZ_PorePress2D_InH::Advance(double step, double duration) {
  if (!CheckStep(step, duration)) return kRefused;
  if (step > duration && duration > 0) step = duration;
  if (duration <= 0) duration = step;
  // Once is enough, as the diffusivity does not change during the loop.
  QZ_FDM2D::Gradient(nx, ny, dx, dy, Dij.Rows(), gradRows.data());
  const double dt = running->ToSeconds(step);
  const double cx = dt / (2 * dx), cxx = dt / (dx * dx), cy = dt / (2 * dy), cyy = dt / (dy * dy);
  const double rho = Rho();
  const long long steps = QZ_PorePress1D::StepCount(step, duration);
  for (long long k = 0; k < steps; ++k) {
    ++running->stepCount;
    // Here the edges are set before the save, so previous includes them; the base class sets them
    // after each relaxation instead.
    ApplyBoundaryConditions();
    SavePrevious();
    double **pe = east.Rows(), **pw = west.Rows(), **pn = north.Rows(), **ps = south.Rows();
    double **pc = centre.Rows(), **pr = rhs.Rows(), **pp = previous.Rows(), **d = Dij.Rows();
    for (int i = 1; i <= nx - 2; ++i)
      for (int j = 1; j <= ny - 2; ++j) {
        const QZ_Vector2D& g = gradRows[std::size_t(i)][j];
        // The flux divergence expands to D times the Laplacian plus grad D times grad p. The
        // second part enters as central differences, added on one side and subtracted on the
        // other, so it cancels out of the centre. With a 1, b 0.2, c 0.25 and e 0, east is 1.2,
        // west 0.8 and the centre -3.5, and the row still adds up to -1.
        const double a = cxx * d[i][j], b = cx * g.x, c = cyy * d[i][j], e = cy * g.y;
        pe[i][j] = a + b;
        pw[i][j] = a - b;
        pn[i][j] = c + e;
        ps[i][j] = c - e;
        pc[i][j] = -1 - 2 * (a + c);
        pr[i][j] = -pp[i][j];
      }
    const int r = solver_.SolveSOR(nx, ny, pe, pw, pn, ps, pc, pr, p.Rows(), rho, 1e-5);
    if (r > 1) return r;
  }
  return 0;
}
