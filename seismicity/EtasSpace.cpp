// The space-time ETAS engine's set-up (from a control file and its catalogue,
// or from values) and the run: smoothing passes and fits in turn, the files
// of each iteration and the log.
#include "seismicity/EtasSpace.h"

#include <algorithm>
#include <cmath>

#include "platform/AtomicFile.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "seismicity/EtasSpaceShared.h"

namespace {

using QZ_EtasSpace::Fmt;
using QZ_EtasSpace::InFolder;
using QZ_EtasSpace::InsideOrOn;

// Keeps the final slash, so a file name can be appended directly; a path without a slash gives an
// empty string.
std::string FolderOf(const std::string& path) {
  size_t k = path.find_last_of('/');
  return k == std::string::npos ? std::string() : path.substr(0, k + 1);
}

// The catalogue path up to the first "." of its file name.
std::string Stem(const std::string& path) {
  // The search for the dot starts after the last slash, so dots in folder names do not count:
  // "data/v1.2/cat.eq.txt" becomes "data/v1.2/cat".
  size_t slash = path.find_last_of('/');
  size_t from = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.find('.', from);
  return dot == std::string::npos ? path : path.substr(0, dot);
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up.

QZ_ETASx::QZ_ETASx() = default;
QZ_ETASx::~QZ_ETASx() = default;

// Copies n events and resets all per-event results, with phi at 1 and each event a target until
// the caller sets the flags. It also empties columns, so a caller that needs those rows must put
// them aside first.
void QZ_ETASx::AllocateArrays(const double* tt, const double* mm, const double* xx,
                              const double* yy, int n) {
  n = std::max(n, 0);
  t.assign(tt, tt + n);
  m.assign(mm, mm + n);
  x.assign(xx, xx + n);
  y.assign(yy, yy + n);
  phi.assign(size_t(n), 1.0);
  h.assign(size_t(n), 0.0);
  u.assign(size_t(n), 0.0);
  target.assign(size_t(n), 1);
  columns.clear();
}

// Finds the centroid by the shoelace formula and projects the polygon about it. Longitudes are
// scaled by the cosine of the central latitude, so that x and y have the same length per degree:
// at latitude 60 a point 2 degrees east of the centre gets x = lon0 + 1. The polygon must enclose
// an area, as the centroid is divided by it.
void QZ_ETASx::ProjectPolygon(const std::vector<double>& lon, const std::vector<double>& lat) {
  const size_t n = lon.size();
  double A = 0, cx = 0, cy = 0;
  for (size_t k = 0; k < n; ++k) {
    size_t k1 = (k + 1) % n;
    double a = lon[k] * lat[k1] - lon[k1] * lat[k];
    // A is signed, negative for a clockwise polygon. The centroid sums change sign with it, so the
    // quotient holds for both directions.
    A += a / 2;
    cx += (lon[k] + lon[k1]) * a;
    cy += (lat[k] + lat[k1]) * a;
  }
  lon0 = cx / (6 * A);
  lat0 = cy / (6 * A);
  cosLat0 = std::cos(lat0 * M_PI / 180.0);
  polyX.resize(n + 1);
  polyY.resize(n + 1);
  for (size_t k = 0; k < n; ++k) {
    // A clockwise polygon is taken in the counterclockwise order, so that the
    // integrals over it keep their sign.
    size_t src = A >= 0 ? k : n - 1 - k;
    polyX[k] = lon0 + (lon[src] - lon0) * cosLat0;
    polyY[k] = lat[src];
  }
  // The first corner is repeated at the end, so loops over the edges need no wrap-around; the
  // number of corners is the size minus 1.
  polyX[n] = polyX[0];
  polyY[n] = polyY[0];
}

// Reads the control file and the catalogue, projects both and flags the target events. On failure
// it returns 0 with the reason in error_ and in the log. np and hmin are set only once the control
// file and the polygon's area have passed.
int QZ_ETASx::ReadInput(const std::string& controlPath, int& np, double& hmin) {
  EtasSpaceControl c;
  if (!ReadEtasSpaceControl(controlPath, c, &error_)) {
    log += error_ + "\n";
    return 0;
  }
  double area = 0;
  for (size_t k = 0; k < c.polyLon.size(); ++k) {
    size_t k1 = (k + 1) % c.polyLon.size();
    area += c.polyLon[k] * c.polyLat[k1] - c.polyLon[k1] * c.polyLat[k];
  }
  // Tested before ProjectPolygon divides by the area; the negated comparison also refuses NaN.
  if (!(std::fabs(area) > 1e-20)) {
    error_ = "The ETAS polygon encloses no area";
    log += error_ + "\n";
    return 0;
  }
  folder_ = FolderOf(controlPath);
  fromFile_ = true;
  cataloguePath = c.catalogue;
  const double J1 = JulianDayOfDateTime(c.catalogueStart, 0);
  const double J2 = JulianDayOfDateTime(c.modelStart, 0);
  const double J3 = JulianDayOfDateTime(c.modelEnd, 0);
  jdStart = J1;
  // Model times are days from the start of the catalogue: a model start one year after it gives
  // Tstart = 365.
  Tstart = J2 - J1;
  Tend = J3 - J1;
  mc = c.mc;
  NX = c.NX;
  NY = c.NY;
  W = c.W;
  E = c.E;
  S = c.S;
  N = c.N;
  std::copy(c.theta, c.theta + 8, theta);
  std::copy(c.damping, c.damping + 8, damping);
  np = c.np;
  hmin = c.hmin;
  iterations = c.iterations;
  option = c.option;
  // Has to come before the events are projected, since it sets lon0 and cosLat0.
  ProjectPolygon(c.polyLon, c.polyLat);
  log += Fmt(" Centriod: %f, %f\n", lon0, lat0);

  EtasCatalogueRead cat;
  if (!ReadEtasSpaceCatalogue(InFolder(folder_, c.catalogue), J1, mc, Tend, c.capacity, cat,
                              &error_)) {
    log += error_ + "\n";
    return 0;
  }
  zone = cat.zone;
  if (cat.outOfOrder || cat.duplicates)
    log += Fmt(" Catalog: %d rows sorted into time order, %d rows dropped as repeated times\n",
               cat.outOfOrder, cat.duplicates);
  columns = std::move(cat.events);
  const int n = int(columns.size());
  std::vector<double> tt(n), mm(n), xx(n), yy(n);
  for (int i = 0; i < n; ++i) {
    tt[i] = columns[i].t;
    // The engine's magnitudes are kept relative to mc, while columns keeps the plain ones.
    mm[i] = columns[i].mag - mc;
    xx[i] = lon0 + (columns[i].lon - lon0) * cosLat0;
    yy[i] = columns[i].lat;
  }
  // AllocateArrays clears columns, so the rows are moved out before the call and back after it.
  std::vector<EtasSpaceEvent> keep = std::move(columns);
  AllocateArrays(tt.data(), mm.data(), xx.data(), yy.data(), n);
  columns = std::move(keep);
  ista = 0;
  iend = n;
  ista2 = 0;
  nc = 0;
  for (int i = 0; i < n; ++i) {
    int flag = 1;
    // Events outside the window or the polygon stay in the arrays with target 0; nc counts only
    // the others.
    if (t[i] > Tend || t[i] < Tstart || !InsideOrOn(polyX, polyY, x[i], y[i])) flag = 0;
    target[i] = flag;
    nc += flag;
  }
  int k = 0;
  while (k < n && t[k] < Tstart) ++k;
  while (k < n && t[k] <= Tend) ++k;
  // One past the last event at or before Tend, which relies on the time order: times 1, 5, 9 and
  // 12 with a window from 4 to 10 give 3.
  iend2 = k;
  if (nc == 0) {
    error_ =
        Fmt("The ETAS catalogue %s has no event of magnitude %.2f or more inside the polygon "
            "and the model window (%d events read)",
            c.catalogue.c_str(), mc, n);
    platform::LogText(platform::LogLevel::Warning, error_);
    log += error_ + "\n";
    return 0;
  }
  log += Fmt("Data summary: nn=%d, nnc=%d, ista=%d, iend=%d, ista2=%d, iend2=%d\n", n, nc, ista,
             iend, ista2, iend2);
  log += Fmt(" Catalog start: %.0fdays, %s\n", 0.0, FormatJulianDay(J1, 0).c_str());
  log += Fmt("   Model start: %.0fdays, %s\n", Tstart, FormatJulianDay(J2, 0).c_str());
  log += Fmt("   Model   end: %.0fdays, %s\n", Tend, FormatJulianDay(J3, 0).c_str());
  const int nv = int(polyX.size()) - 1;
  log += Fmt("   Polygen boundary: %d\n", nv);
  for (int v = 0; v < nv; ++v) log += Fmt("  %.4f, %.4f\n", polyX[v], polyY[v]);
  // Keeps this value at a distance from 1: 0.995 and 1.005 both become 1.01. It must happen before
  // the square roots below are taken.
  if (std::fabs(theta[PP] - 1) < 0.01) theta[PP] = 1.01;
  // xs holds square roots, so the squares taken back from it cannot be negative; a negative theta
  // is treated as 0.
  for (int q = 0; q < 8; ++q) xs[q] = std::sqrt(std::max(theta[q], 0.0));
  return 1;
}

// Sets the engine up from arrays instead of files. Coordinates and magnitudes are taken as they
// are, with no projection and no subtraction of mc, and the events must be in time order. theta
// has to be set before the call, because xs is derived from it here.
void QZ_ETASx::SetModel(const std::vector<double>& tt, const std::vector<double>& xx,
                        const std::vector<double>& yy, const std::vector<double>& mm,
                        const std::vector<double>& px, const std::vector<double>& py, double tStart,
                        double tEnd) {
  // The shortest array sets the number of events, so no read goes past an end.
  const int n = int(std::min({tt.size(), xx.size(), yy.size(), mm.size()}));
  fromFile_ = false;
  AllocateArrays(tt.data(), mm.data(), xx.data(), yy.data(), n);
  polyX = px;
  polyY = py;
  // Closes an open polygon by repeating its first corner, the form that ProjectPolygon also
  // produces.
  if (!polyX.empty() && (polyX.front() != polyX.back() || polyY.front() != polyY.back())) {
    polyX.push_back(polyX.front());
    polyY.push_back(polyY.front());
  }
  Tstart = tStart;
  Tend = tEnd;
  ista = 0;
  iend = n;
  ista2 = 0;
  nc = 0;
  int k = 0;
  for (int i = 0; i < n; ++i) {
    target[i] = !(t[i] > Tend || t[i] < Tstart || !InsideOrOn(polyX, polyY, x[i], y[i]));
    nc += target[i];
  }
  while (k < n && t[k] < Tstart) ++k;
  while (k < n && t[k] <= Tend) ++k;
  iend2 = k;
  for (int q = 0; q < 8; ++q) xs[q] = std::sqrt(std::max(theta[q], 0.0));
}

bool QZ_ETASx::FlushLog() const {
  // Writes the whole log text each time, so the file always replaces the earlier one.
  return platform::WriteFileAtomically(InFolder(folder_, "Log.txt"), log);
}

// ---------------------------------------------------------------------------
// Run.

const char* EtasRunEndText(EtasRunEnd end) {
  switch (end) {
    case EtasRunEnd::Converged: return "Converged";
    case EtasRunEnd::IterationLimit: return "Iteration limit";
    case EtasRunEnd::FitFailed: return "Fit failed";
    case EtasRunEnd::Stopped: return "Stopped by the user";
    case EtasRunEnd::InputFailed:
    case EtasRunEnd::NotRun: break;
  }
  return "Not run";
}

void QZ_ETASx::ShowProgress(int iteration, const char* step) {
  // Stored even without a control, because the smoothing passes read it for their progress text.
  progressIteration_ = iteration;
  if (!control) return;
  const int last = std::max(iterations - 1, 1);
  // The iterations finished so far of those the run goes through.
  control->SetProgress(std::clamp(iteration - 1, 0, last), last);
  control->SetText(Fmt("iteration %d of %d, %s", iteration, last, step));
}

// Returns 0 only if the log cannot be written or the input fails. A stop and a failed fit also
// return 1, so a caller has to look at end_ to tell them from a normal end.
int QZ_ETASx::Run(const std::string& controlPath) {
  folder_ = FolderOf(controlPath);
  end_ = EtasRunEnd::InputFailed;
  finished_ = 0;
  log = "! Log file running Space-Time ETAS\n";
  log += "Start at " + NowText(false) + "\n";
  // This first write also shows that the folder can be written to, before any long computation
  // starts.
  if (!FlushLog()) {
    error_ = "Cannot write Log.txt in the folder of " + controlPath;
    platform::LogText(platform::LogLevel::Warning, error_);
    return 0;
  }
  int np = 5;
  double hmin = 0.05;
  unconvergedFits = 0;
  fitCalls_ = 0;
  ShowProgress(0, "reading the input");
  if (!ReadInput(controlPath, np, hmin)) {
    FlushLog();
    return 0;
  }
  FlushLog();
  int d = 1;
  // A Stop ends the run between passes or between two objective
  // evaluations; the files of the finished iterations stay.
  auto stopHere = [this] {
    if (control) control->ThrowIfStopped();
  };
  try {
    ShowProgress(0, "bandwidths");
    ComputeBandwidths(np, hmin);
    const std::string stem = InFolder(folder_, Stem(cataloguePath));
    int passes = 0;
    // One pass estimates the background rates and then updates the probabilities from them, so the
    // order matters. A stop request is looked for at the start of each pass.
    auto pass = [this, &stopHere, &passes]() {
      stopHere();
      ShowProgress(progressIteration_, Fmt("smoothing pass %d", ++passes).c_str());
      EstimateBackgroundRates();
      UpdateBackgroundProbabilities();
    };
    pass();
    pass();
    stopHere();
    WriteRateGrid(InFolder(folder_, "Rate0_2.xyz"));
    WriteEqtCatalog(stem + "_00_2.eqt", 0);
    pass();
    pass();
    stopHere();
    WriteRateGrid(InFolder(folder_, "Rate0_4.xyz"));
    WriteEqtCatalog(stem + "_00_4.eqt", 0);
    FlushLog();
    // Set before the loop, so that a run with iterations at 1 or less, which never enters it,
    // still ends with a defined state.
    end_ = EtasRunEnd::IterationLimit;
    // The parameters change only where a minimiser runs: without one the
    // change dS is 0 by construction and says nothing about convergence, so
    // every iteration runs.
    const bool fits = option >= 1 && option <= 4;
    // Happens after the four opening passes and before the first iteration, and only if a
    // minimiser will run and theta still holds the defaults.
    if (fits && startValues == StartValues::TemporalWhenDefault && StartValuesAreDefaults()) {
      ShowProgress(0, "temporal start values");
      SeedFromTemporalFit();
    }
    for (; d < iterations; ++d) {
      log += Fmt("Begin iteration %d, %s\n", d, NowText(false).c_str());
      progressIteration_ = d;
      float before[8];
      for (int k = 0; k < 8; ++k) before[k] = float(theta[k]);
      pass();
      pass();
      pass();
      ShowProgress(d, "fitting the parameters");
      // A return of 1 means the fit failed. The loop ends before this iteration writes files, and
      // finished_ still names the last complete one.
      if (FitParameters(d) == 1) {
        log += Fmt("Divered at %d iterations, end iteration %s\n", d, NowText(false).c_str());
        end_ = EtasRunEnd::FitFailed;
        break;
      }
      // The remembered values are single precision; the new ones are taken
      // as they are (rounding them too would call every change below half a
      // float step no change at all).
      double dS = 0;
      // The mean absolute change over the eight parameters: a single one that moves by 0.08 gives
      // 0.01.
      for (int k = 0; k < 8; ++k) dS += std::fabs(double(before[k]) - theta[k]);
      dS /= 8;
      // A stop here discards the new fit's output before its first file is written.
      stopHere();
      WriteRateGrid(InFolder(folder_, Fmt("Rate_%02d.xyz", d)));
      WriteEqtCatalog(stem + Fmt("_%02d.eqt", d), d);
      finished_ = d;
      const bool converged = fits && dS < 1e-10;
      // The trigger matrix is written once, for the iteration that ends the run, either as the
      // last one or by convergence.
      if (d + 1 == iterations || converged) {
        WriteTriggerMatrix(InFolder(folder_, Fmt("Pmat_%02d.dat", d)));
        end_ = converged ? EtasRunEnd::Converged : EtasRunEnd::IterationLimit;
        log += Fmt("%s at iteration %d, dS=%g\n", EtasRunEndText(end_), d, dS);
        break;
      }
      log += Fmt("Ended iteration %d, dS=%f, %s\n", d, dS, NowText(false).c_str());
      FlushLog();
    }
  } catch (const platform::JobStopped&) {
    // The exception ends up here from a pass or a fit, so the closing lines and the final log
    // write below still run.
    end_ = EtasRunEnd::Stopped;
  }
  if (unconvergedFits > 0)
    log += Fmt("Fits that stopped away from a minimum: %d\n", unconvergedFits);
  if (end_ == EtasRunEnd::Stopped)
    log += Fmt("Stopped by the user in iteration %d. %s\n", d, NowText(false).c_str());
  else if (end_ == EtasRunEnd::FitFailed)
    log += Fmt("Ended with a failed fit at iteration %d. %s\n", d, NowText(false).c_str());
  else if (end_ == EtasRunEnd::Converged)
    log += Fmt("Ended normally after %d convergent iterations. %s\n", d, NowText(false).c_str());
  else
    // The last iteration ran without the parameters settling: the closing
    // line says so rather than calling the iterations convergent.
    log += Fmt("Ended at the iteration limit after %d iterations, not converged. %s\n",
               iterations > 1 ? d : 0, NowText(false).c_str());
  FlushLog();
  columns.clear();
  // clear alone keeps the memory reserved; this call asks for it to be given back.
  columns.shrink_to_fit();
  return 1;
}
