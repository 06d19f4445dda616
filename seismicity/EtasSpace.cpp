#include "seismicity/EtasSpace.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>

#include "core/TextReader.h"
#include "core/Tokens.h"
#include "numerics/Optimiz.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "seismicity/Etas.h"
#include "seismicity/EtasSpaceLanes.h"

namespace {

constexpr int kLine = 256;
constexpr int kMaxVertices = 10000;
constexpr int kMaxNeighbours = 50;
// Largest rate grid (two values per node are held while it is written).
constexpr double kMaxGridNodes = 1e7;
// Below this many quadrature pieces a parallel loop costs more in start-up
// and barriers than it saves.
constexpr double kParallelWork = 2e5;
// Gradient norm (in the square-root variables) above which a Davidon fit has
// stopped away from a minimum; converged fits end below 1e-3.
constexpr double kConvergedGradient = 1.0;
constexpr double kSpaceTwoPi = 2.0 * M_PI;
// Evaluations a fit remembers (the line searches come back to the last few).
constexpr size_t kMemoEntries = 8;

enum { MU, AA, CC, ALFA, PP, DD, QQ, GAMMA };

int fun15Calls = 0, fun16Calls = 0;

std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...) {
  platform::CNumericScope c;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return {};
  if (n < int(sizeof buf)) return std::string(buf, n);
  std::string s(size_t(n) + 1, '\0');
  va_start(ap, fmt);
  std::vsnprintf(s.data(), s.size(), fmt, ap);
  va_end(ap);
  s.resize(size_t(n));
  return s;
}

std::string FolderOf(const std::string& path) {
  size_t k = path.find_last_of('/');
  return k == std::string::npos ? std::string() : path.substr(0, k + 1);
}

std::string InFolder(const std::string& folder, const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  return folder + name;
}

// The catalogue path up to the first "." of its file name.
std::string Stem(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t from = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.find('.', from);
  return dot == std::string::npos ? path : path.substr(0, dot);
}

// Reads one raw line of at most 255 characters; the rest of a longer line is
// dropped so that its tail is never taken as a row of its own.
bool RawLine(std::FILE* f, char* buf) {
  if (!std::fgets(buf, kLine, f)) return false;
  size_t n = std::strlen(buf);
  if (n && buf[n - 1] != '\n' && !std::feof(f)) {
    int ch;
    while ((ch = std::fgetc(f)) != EOF && ch != '\n') {
    }
  }
  return true;
}

bool OnSegment(double px, double py, double ax, double ay, double bx, double by) {
  double cr = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  double len = std::hypot(bx - ax, by - ay);
  if (std::fabs(cr) > 1e-12 * std::max(1.0, len)) return false;
  return px >= std::min(ax, bx) - 1e-12 && px <= std::max(ax, bx) + 1e-12 &&
         py >= std::min(ay, by) - 1e-12 && py <= std::max(ay, by) + 1e-12;
}

// Inside (or on the boundary of) the closed polygon px/py (n + 1 points).
bool InsideOrOn(const std::vector<double>& px, const std::vector<double>& py, double x, double y) {
  const size_t n = px.size() - 1;
  bool in = false;
  for (size_t k = 0; k < n; ++k) {
    if (OnSegment(x, y, px[k], py[k], px[k + 1], py[k + 1])) return true;
    if ((py[k] > y) != (py[k + 1] > y)) {
      double xc = px[k] + (y - py[k]) * (px[k + 1] - px[k]) / (py[k + 1] - py[k]);
      if (x < xc) in = !in;
    }
  }
  return in;
}

// The quadrature of the polygon integral: for each piece of each edge the
// Simpson weights in the angle at E. F(R, out) fills k values at once.
template <class Fn>
void PolyQuad(const std::vector<double>& px, const std::vector<double>& py, int pieces, double ex,
              double ey, int k, double* out, Fn&& F) {
  for (int q = 0; q < k; ++q) out[q] = 0;
  const size_t n = px.size() ? px.size() - 1 : 0;
  double f1[4], fm[4], f2[4];
  for (size_t e = 0; e < n; ++e) {
    const double dx = (px[e + 1] - px[e]) / pieces, dy = (py[e + 1] - py[e]) / pieces;
    const double b2 = dx * dx + dy * dy;
    // The far end of one piece is the near end of the next: its radius and
    // function values are carried over.
    double x1 = px[e] - ex, y1 = py[e] - ey;
    double r1 = std::sqrt(x1 * x1 + y1 * y1);
    bool have1 = false;
    for (int s = 0; s < pieces; ++s) {
      const double x2 = px[e] + (s + 1) * dx - ex, y2 = py[e] + (s + 1) * dy - ey;
      const double r2 = std::sqrt(x2 * x2 + y2 * y2);
      // Twice the signed area of (P1, P2, E): positive with E to the left.
      const double a = dy * x1 - dx * y1;
      if (std::fabs(a) >= 1e-10 && r1 + r2 > 1e-20) {
        double cs = (r1 * r1 + r2 * r2 - b2) / (2 * r1 * r2);
        // Rounding can take the cosine just beyond 1; only that is cut (a
        // tighter limit would make every small angle the angle of the limit).
        cs = std::clamp(cs, -1.0, 1.0);
        const double beta = std::acos(cs);
        const double w = r1 / (r1 + r2);
        const double qx = x1 + w * dx, qy = y1 + w * dy;
        const double rm = std::sqrt(qx * qx + qy * qy);
        if (!have1) F(r1, f1);
        F(rm, fm);
        F(r2, f2);
        const double sb = (a > 0 ? beta : -beta);
        for (int q = 0; q < k; ++q) {
          out[q] += sb * (f1[q] / 6 + 2 * fm[q] / 3 + f2[q] / 6);
          f1[q] = f2[q];
        }
        have1 = true;
      } else {
        have1 = false;
      }
      x1 = x2;
      y1 = y2;
      r1 = r2;
    }
  }
}

inline double Gauss(double r2, double h) {
  return std::exp(-r2 / (2 * h * h)) / (kSpaceTwoPi * h * h);
}

// Time weight of an event's triggered rate over the window [as, aend] after
// it (times since the event) with its derivatives in c and p: the plain
// power law (c + t)^-p when k16, else the normalised (1 + t/c)^-p form.
struct QZ_TimeWeight {
  double Wt = 0, dWc = 0, dWp = 0;
};
inline QZ_TimeWeight TimeWeight(bool k16, double c, double p, double as, double aend,
                                bool wantGrad) {
  QZ_TimeWeight w;
  if (k16) {
    const double Vs = std::pow(c + as, 1 - p), Ve = std::pow(c + aend, 1 - p);
    w.Wt = (Vs - Ve) / (p - 1);
    if (wantGrad) {
      w.dWc = std::pow(c + aend, -p) - std::pow(c + as, -p);
      w.dWp = (-Vs * std::log(c + as) + Ve * std::log(c + aend)) / (p - 1) - w.Wt / (p - 1);
    }
  } else {
    const double Us = std::pow(1 + as / c, 1 - p), Ue = std::pow(1 + aend / c, 1 - p);
    w.Wt = Us - Ue;
    if (wantGrad) {
      // dU/dc = (p - 1) (1 + a/c)^-p a / c^2; dU/dp = -U ln(1 + a/c).
      auto dUc = [&](double a) { return (p - 1) * std::pow(1 + a / c, -p) * a / (c * c); };
      w.dWc = dUc(as) - dUc(aend);
      w.dWp = -Us * std::log1p(as / c) + Ue * std::log1p(aend / c);
    }
  }
  return w;
}

// One event's terms of the integral part: its offspring expected inside the
// region and window (ae Wt Sv[0]) and, with the gradient, their derivatives
// in A, c, alpha, p, d, q and gamma, into o[0] .. o[7] (ae = A exp(alpha m);
// Wt and its derivatives dWc, dWp in time; Sv[0..3] the spatial integral and
// its derivatives in gamma, d and q).
inline void EtasSpaceIntegralRow(double* o, double ae, double A, double mj, double Wt, double dWc,
                                 double dWp, const double* Sv, bool wantGrad) {
  const double G = ae * Wt * Sv[0];
  o[0] = G;
  if (wantGrad) {
    o[1] = G / A;
    o[2] = ae * Sv[0] * dWc;
    o[3] = G * mj;
    o[4] = ae * Sv[0] * dWp;
    o[5] = ae * Wt * Sv[2];
    o[6] = ae * Wt * Sv[3];
    o[7] = ae * Wt * Sv[1];
  }
}

// The negative log-likelihood from the rows' own terms, added in row order
// (so that it does not depend on the threads or their schedule): nLog rows
// of the log sum (value and 8 derivatives each) and nInt rows of the
// integral (value and derivatives 1..7), with mu Ib, the background's
// integral. With grad, the gradient in the fit's variables xv.
double EtasSpaceRowSums(const double* lr, int nLog, const double* ir, int nInt, double mu,
                        double Ib, double* grad, const double* xv, const double* damping) {
  double logSum = 0, intSum = 0;
  double gl[8] = {0, 0, 0, 0, 0, 0, 0, 0}, gi[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < nLog; ++k) {
    const double* o = lr + 9 * static_cast<size_t>(k);
    logSum += o[0];
    for (int w = 0; w < 8; ++w) gl[w] += o[w + 1];
  }
  for (int k = 0; k < nInt; ++k) {
    const double* o = ir + 8 * static_cast<size_t>(k);
    intSum += o[0];
    for (int w = 1; w < 8; ++w) gi[w] += o[w];
  }
  const double F = mu * Ib + intSum - logSum;
  if (grad) {
    gi[0] = Ib;
    for (int k = 0; k < 8; ++k) grad[k] = 2 * xv[k] * (gi[k] - gl[k]) * damping[k];
  }
  return F;
}

}  // namespace

// ---------------------------------------------------------------------------
// Control file.

bool ReadEtasSpaceControl(const std::string& path, EtasSpaceControl& c, std::string* error) {
  auto fail = [&](const std::string& m) {
    if (error) *error = m;
    platform::LogText(platform::LogLevel::Warning, m);
    return false;
  };
  QZ_TextReader rd;
  QZ_File* f = rd.Open(path);
  if (!f) return fail("Cannot open the ETAS control file " + path);
  char line[kLine];
  auto next = [&]() { return ReadDataLine(line, f, kLine); };
  if (!next()) return fail("The ETAS control file names no catalogue: " + path);
  {
    const char* eq = std::strchr(line, '=');
    std::string name = eq ? GetKeyQuoted(eq, "=", "") : std::string();
    if (name.empty()) return fail("The ETAS control file names no catalogue: " + path);
    c.catalogue = name;
  }
  QZ_DateTime* dates[3] = {&c.catalogueStart, &c.modelStart, &c.modelEnd};
  for (QZ_DateTime* d : dates) {
    if (!next()) return fail("The ETAS control file ends before its three dates");
    ParseDateTime(line, *d, 1);
  }
  if (!next()) return fail("The ETAS control file ends before the magnitude threshold");
  platform::ScanC(line, "%lf", &c.mc);
  if (!next()) return fail("The ETAS control file ends before the number of events");
  platform::ScanC(line, "%d", &c.capacity);
  if (c.capacity < 1) return fail("The ETAS control file gives no positive number of events");
  int nv = 0;
  if (!next()) return fail("The ETAS control file ends before the polygon");
  platform::ScanC(line, "%d", &nv);
  if (nv < 3 || nv > kMaxVertices)
    return fail(
        Fmt("The ETAS polygon needs 3 to %d vertices, the file gives %d", kMaxVertices, nv));
  c.polyLon.assign(size_t(nv), 0.0);
  c.polyLat.assign(size_t(nv), 0.0);
  for (int k = 0; k < nv; ++k) {
    if (!next())
      return fail(Fmt("The ETAS control file ends after %d of %d polygon vertices", k, nv));
    platform::ScanC(line, "%lf %lf", &c.polyLon[k], &c.polyLat[k]);
  }
  if (!next()) return fail("The ETAS control file ends before the grid line");
  platform::ScanC(line, "%d %d %lf %lf %lf %lf", &c.NX, &c.NY, &c.W, &c.E, &c.S, &c.N);
  if (c.NX < 2 || c.NY < 2 || double(c.NX) * c.NY > kMaxGridNodes)
    return fail(
        Fmt("The ETAS background grid needs at least 2 x 2 and at most %.0f nodes, not "
            "%d x %d",
            kMaxGridNodes, c.NX, c.NY));
  double* rows[2] = {c.theta, c.damping};
  for (double* r : rows) {
    if (!next()) return fail("The ETAS control file ends before the parameter lines");
    platform::ScanC(line, "%lf %lf %lf %lf %lf %lf %lf %lf", &r[0], &r[1], &r[2], &r[3], &r[4],
                    &r[5], &r[6], &r[7]);
  }
  if (!next()) return fail("The ETAS control file ends before the smoothing line");
  platform::ScanC(line, "%d %lf", &c.np, &c.hmin);
  if (!(c.hmin > 0) || !std::isfinite(c.hmin))
    return fail("The ETAS minimum bandwidth must be a positive number");
  if (c.np < 1 || c.np > kMaxNeighbours)
    return fail(Fmt("The ETAS neighbour order n_p must be 1 to %d, not %d", kMaxNeighbours, c.np));
  if (!next()) return fail("The ETAS control file ends before the number of iterations");
  platform::ScanC(line, "%d", &c.iterations);
  c.option = next() ? GetKeyInt(line, "tion=", 1) : 1;
  const double j2 = JulianDayOfDateTime(c.modelStart, 0), j3 = JulianDayOfDateTime(c.modelEnd, 0);
  if (!(j3 > j2))
    return fail("The ETAS model window has no length: its end is not after its start");
  return true;
}

bool WriteEtasSpaceControl(const std::string& path, const EtasSpaceControl& c) {
  std::string s;
  s += "! input filr for the space-time ETAS model and stochastic declustering\n\n";
  s += "! catalogue file\n";
  s += "file=\"" + c.catalogue + "\"\n\n";
  s += "! start, model start and model end point of time\n";
  s += FormatDateTime(c.catalogueStart, 0) + "\n";
  s += FormatDateTime(c.modelStart, 0) + "\n";
  s += FormatDateTime(c.modelEnd, 0) + "\n\n";
  s += "! the magnitude threshold\n" + Fmt("%.2f\n\n", c.mc);
  s += "! number of events\n" + Fmt("%d \n\n", c.capacity);
  std::vector<double> lon = c.polyLon, lat = c.polyLat;
  if (lon.size() < 4 || lat.size() != lon.size()) {
    lon = {c.W, c.E, c.E, c.W};
    lat = {c.S, c.S, c.N, c.N};
  }
  s += "! number of points for the polygon, longitude latitude of each vertex\n";
  s += Fmt("%d\n", int(lon.size()));
  for (size_t k = 0; k < lon.size(); ++k) s += Fmt("%.4f %.4f\n", lon[k], lat[k]);
  s += "\n! grid number and range along longitufr and latitude for background\n";
  s += Fmt("%d %d %.4f %.4f %.4f %.4f\n\n", c.NX, c.NY, c.W, c.E, c.S, c.N);
  s += "!initial & dampping valuve of mu, a, c, alfa, p, d, q, gamma\n";
  const double* t = c.theta;
  s += Fmt("%.5f %.5f %.5f %.5f %.5f %.5f %.5f %.5f\n", t[0], t[1], t[2], t[3], t[4], t[5], t[6],
           t[7]);
  const double* d = c.damping;
  s += Fmt("%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n\n", d[0], d[1], d[2], d[3], d[4], d[5], d[6],
           d[7]);
  s += "! n_p and minimum bandwidth\n" + Fmt("%d %g\n\n", c.np, c.hmin);
  s += "! num of iteration\n" + Fmt("%d\n\n", c.iterations);
  s += "!Options\n" +
       Fmt("Optimization= %d [0:None, 1/2:Davidn(fun15/fun16), 3/4:Powell(fun15/fun16)]\n",
           c.option);
  return platform::WriteFileAtomically(path, s);
}

// ---------------------------------------------------------------------------
// Catalogue.

bool ReadEtasSpaceCatalogue(const std::string& path, double jdStart, double mc, double tEnd,
                            int maxEvents, EtasCatalogueRead& out, std::string* error) {
  out = EtasCatalogueRead{};
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    if (error) *error = "Cannot open the ETAS catalogue " + path;
    platform::Log(platform::LogLevel::Warning, "Cannot open the ETAS catalogue %s", path.c_str());
    return false;
  }
  const bool eqt = EndsWithNoCase(path, "eqt");
  char line[kLine];
  std::vector<EtasSpaceEvent> rows;
  if (eqt && RawLine(f, line)) out.zone = GetKeyFloat(line, "zone:", 0.0f);
  while (RawLine(f, line)) {
    EtasSpaceEvent e;
    if (eqt) {
      int k = platform::ScanC(line, "%d %d %d %d %d %f %f %f %f %f", &e.year, &e.month, &e.day,
                              &e.hour, &e.minute, &e.second, &e.lat, &e.lon, &e.depth, &e.mag);
      if (k < 10) continue;
      if (!(e.mag > mc - 1e-6)) continue;
      e.t = JulianDayOfDate(e.year, e.month, e.day, e.hour, e.minute, e.second, 0) - jdStart;
    } else {
      int idx = 0;
      int k = platform::ScanC(line, "%d %f %f %f %lf %f %d %d %d %d %d %f", &idx, &e.lon, &e.lat,
                              &e.mag, &e.t, &e.depth, &e.year, &e.month, &e.day, &e.hour, &e.minute,
                              &e.second);
      if (k < 9) continue;
      // A row without its full clock (fewer than 12 numbers) keeps only the
      // date: hour, minute and second are all 0.
      if (k < 12) {
        e.hour = e.minute = 0;
        e.second = 0;
      }
      e.depth = -e.depth;
      if (!(e.mag >= mc)) continue;
    }
    ++out.rowsRead;
    if (!(e.t >= 0) || !std::isfinite(e.t)) continue;
    rows.push_back(e);
  }
  std::fclose(f);
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i].t < rows[i - 1].t) ++out.outOfOrder;
  std::stable_sort(rows.begin(), rows.end(),
                   [](const EtasSpaceEvent& a, const EtasSpaceEvent& b) { return a.t < b.t; });
  double last = -1e30;
  for (const EtasSpaceEvent& e : rows) {
    if (e.t > tEnd) break;
    if (!(e.t > last)) {
      ++out.duplicates;
      continue;
    }
    if (int(out.events.size()) >= maxEvents) break;
    out.events.push_back(e);
    last = e.t;
  }
  if (out.outOfOrder)
    platform::Log(platform::LogLevel::Warning,
                  "ETAS catalogue %s: %d rows out of time order sorted", path.c_str(),
                  out.outOfOrder);
  if (out.duplicates)
    platform::Log(platform::LogLevel::Warning,
                  "ETAS catalogue %s: %d rows dropped for repeating the time of the one before",
                  path.c_str(), out.duplicates);
  return true;
}

// ---------------------------------------------------------------------------
// Engine.

QZ_ETASx::QZ_ETASx() = default;
QZ_ETASx::~QZ_ETASx() = default;

int QZ_ETASx::Fun15Calls() { return fun15Calls; }
int QZ_ETASx::Fun16Calls() { return fun16Calls; }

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

void QZ_ETASx::ProjectPolygon(const std::vector<double>& lon, const std::vector<double>& lat) {
  const size_t n = lon.size();
  double A = 0, cx = 0, cy = 0;
  for (size_t k = 0; k < n; ++k) {
    size_t k1 = (k + 1) % n;
    double a = lon[k] * lat[k1] - lon[k1] * lat[k];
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
  polyX[n] = polyX[0];
  polyY[n] = polyY[0];
}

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
    mm[i] = columns[i].mag - mc;
    xx[i] = lon0 + (columns[i].lon - lon0) * cosLat0;
    yy[i] = columns[i].lat;
  }
  std::vector<EtasSpaceEvent> keep = std::move(columns);
  AllocateArrays(tt.data(), mm.data(), xx.data(), yy.data(), n);
  columns = std::move(keep);
  ista = 0;
  iend = n;
  ista2 = 0;
  nc = 0;
  for (int i = 0; i < n; ++i) {
    int flag = 1;
    if (t[i] > Tend || t[i] < Tstart || !InsideOrOn(polyX, polyY, x[i], y[i])) flag = 0;
    target[i] = flag;
    nc += flag;
  }
  int k = 0;
  while (k < n && t[k] < Tstart) ++k;
  while (k < n && t[k] <= Tend) ++k;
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
  if (std::fabs(theta[PP] - 1) < 0.01) theta[PP] = 1.01;
  for (int q = 0; q < 8; ++q) xs[q] = std::sqrt(std::max(theta[q], 0.0));
  return 1;
}

void QZ_ETASx::SetModel(const std::vector<double>& tt, const std::vector<double>& xx,
                        const std::vector<double>& yy, const std::vector<double>& mm,
                        const std::vector<double>& px, const std::vector<double>& py, double tStart,
                        double tEnd) {
  const int n = int(std::min({tt.size(), xx.size(), yy.size(), mm.size()}));
  fromFile_ = false;
  AllocateArrays(tt.data(), mm.data(), xx.data(), yy.data(), n);
  polyX = px;
  polyY = py;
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

void QZ_ETASx::ComputeBandwidths(int np, double hmin) {
  np = std::clamp(np, 1, kMaxNeighbours);
  const int n = int(t.size());
#pragma omp parallel for schedule(static) if (n > 200)
  for (int i = ista; i < iend; ++i) {
    double list[kMaxNeighbours];
    std::fill(list, list + np, 1e40);
    int found = 0;
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      const double ddx = x[i] - x[j], ddy = y[i] - y[j];
      const double r = std::sqrt(ddx * ddx + ddy * ddy);
      ++found;
      if (r > list[np - 1]) continue;
      int k = np - 1;
      while (k > 0 && list[k - 1] >= r) {
        list[k] = list[k - 1];
        --k;
      }
      list[k] = r;
    }
    // With fewer than n_p other events the farthest one sets the bandwidth.
    double hi = found >= np ? list[np - 1] : (found ? list[found - 1] : hmin);
    h[i] = std::max(hi, hmin);
  }
}

void QZ_ETASx::EstimateBackgroundRates() {
  const int n = int(t.size());
  const double T = Tend - Tstart;
  if (Lanes()) {
    std::vector<double> coef(static_cast<size_t>(n)), inv2h2(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      coef[j] = phi[j] / (kSpaceTwoPi * h[j] * h[j]);
      inv2h2[j] = 1.0 / (2 * h[j] * h[j]);
    }
    const int nEdges = polyX.empty() ? 0 : int(polyX.size()) - 1;
    const double work = double(n) * double(iend - ista) + QuadratureWork(iend - ista);
    // The integral's terms are added in row order after the loop, so that I_b
    // (and every fit after it) does not depend on the threads.
    std::vector<double> ibRows(static_cast<size_t>(std::max(iend - ista, 0)));
#pragma omp parallel if (work > kParallelWork)
    {
#pragma omp for schedule(static) nowait
      for (int i = ista; i < iend; ++i)
        u[i] = EtasGaussSumLanes(x.data(), y.data(), coef.data(), inv2h2.data(), n, x[i], y[i]) / T;
      EtasQuadScratch* scratch = EtasQuadScratchNew();
#pragma omp for schedule(static) nowait
      for (int j = ista; j < iend; ++j) {
        double v = 0;
        EtasPolygonLanes(polyX.data(), polyY.data(), nEdges, piecesPerEdge, x[j], y[j], 0, h[j], 1,
                         1, 0, 1, 1, &v, scratch);
        ibRows[static_cast<size_t>(j - ista)] = phi[j] * v;
      }
      EtasQuadScratchFree(scratch);
    }
    double ib = 0;
    for (double v : ibRows) ib += v;
    Ib = ib;
    return;
  }
#pragma omp parallel for schedule(static) if (n > 200)
  for (int i = ista; i < iend; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) {
      const double dx = x[i] - x[j], dy = y[i] - y[j];
      s += phi[j] * Gauss(dx * dx + dy * dy, h[j]);
    }
    u[i] = s / T;
  }
  // Terms in row order after the loop, as in the vector form.
  std::vector<double> ibRows(static_cast<size_t>(std::max(iend - ista, 0)));
#pragma omp parallel for schedule(static) if (QuadratureWork(n) > kParallelWork)
  for (int j = ista; j < iend; ++j) {
    const double hj = h[j];
    double v;
    PolyQuad(polyX, polyY, piecesPerEdge, x[j], y[j], 1, &v, [hj](double R, double* o) {
      o[0] = (1 - std::exp(-R * R / (2 * hj * hj))) / kSpaceTwoPi;
    });
    ibRows[static_cast<size_t>(j - ista)] = phi[j] * v;
  }
  double ib = 0;
  for (double v : ibRows) ib += v;
  Ib = ib;
}

double QZ_ETASx::Intensity(int i, const double* xv, double* dl) const {
  std::vector<double> ae, Dj;
  Factors(xv, ae, Dj);
  return IntensityWith(i, xv, ae.data(), Dj.data(), dl);
}

void QZ_ETASx::Factors(const double* xv, std::vector<double>& ae, std::vector<double>& Dj) const {
  const size_t n = t.size();
  ae.resize(n);
  Dj.resize(n);
  const double A = xv[AA] * xv[AA], al = xv[ALFA] * xv[ALFA], d = xv[DD] * xv[DD],
               g = xv[GAMMA] * xv[GAMMA];
  for (size_t j = 0; j < n; ++j) {
    ae[j] = A * std::exp(al * m[j]);
    Dj[j] = d * std::exp(g * m[j]);
  }
}

double QZ_ETASx::IntensityWith(int i, const double* xv, const double* ae, const double* Dj,
                               double* dl) const {
  double th[8];
  for (int q = 0; q < 8; ++q) th[q] = xv[q] * xv[q];
  const double A = th[AA], c = th[CC], p = th[PP], d = th[DD], q = th[QQ];
  const double norm = (p - 1) / c * (q - 1) / M_PI;
  double s0 = 0, sc = 0, sm = 0, sL1 = 0, sJ = 0, sL2 = 0, smJ = 0;
  const double ti = t[i], xi = x[i], yi = y[i];
  for (int j = 0; j < i; ++j) {
    const double dt = ti - t[j];
    const double D = Dj[j];
    const double dx = xi - x[j], dy = yi - y[j], r2 = dx * dx + dy * dy;
    const double L1 = std::log1p(dt / c), L2 = std::log1p(r2 / D);
    const double w = ae[j] * norm / D * std::exp(-p * L1 - q * L2);
    s0 += w;
    if (dl) {
      const double Jf = q * (r2 / D) / (1 + r2 / D) - 1;
      sc += w / (c + dt);
      sm += w * m[j];
      sL1 += w * L1;
      sJ += w * Jf;
      sL2 += w * L2;
      smJ += w * m[j] * Jf;
    }
  }
  const double lam = th[MU] * u[i] + s0;
  if (dl) {
    double dth[8] = {
        u[i], s0 / A, (p - 1) / c * s0 - p * sc, sm, s0 / (p - 1) - sL1, sJ / d, s0 / (q - 1) - sL2,
        smJ};
    for (int k = 0; k < 8; ++k) dl[k] = 2 * xv[k] * dth[k];
  }
  return lam;
}

void QZ_ETASx::UpdateBackgroundProbabilities() {
  const int n = int(t.size());
  std::vector<double> newPhi(phi), ae, Dj;
  Factors(xs, ae, Dj);
  if (Lanes()) {
    const double c = xs[CC] * xs[CC], p = xs[PP] * xs[PP], q = xs[QQ] * xs[QQ];
    std::vector<double> coef(static_cast<size_t>(n)), invD(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      coef[j] = ae[j] * (p - 1) / c * (q - 1) / (M_PI * Dj[j]);
      invD[j] = 1.0 / Dj[j];
    }
    const EtasPairData pd{t.data(), x.data(), y.data(), m.data(), coef.data(), invD.data()};
#pragma omp parallel for schedule(static, 16) if (0.5 * double(n) * n > kParallelWork)
    for (int i = ista; i < iend; ++i) {
      double sv[7];
      EtasPairSumsLanes(pd, i, c, p, q, false, false, sv);
      const double lam = theta[MU] * u[i] + sv[0];
      newPhi[i] = lam > 0 ? theta[MU] * u[i] / lam : 1.0;
    }
    phi.swap(newPhi);
    return;
  }
#pragma omp parallel for schedule(static, 8) if (n > 200)
  for (int i = ista; i < iend; ++i) {
    const double lam = IntensityWith(i, xs, ae.data(), Dj.data(), nullptr);
    newPhi[i] = lam > 0 ? theta[MU] * u[i] / lam : 1.0;
  }
  phi.swap(newPhi);
}

double QZ_ETASx::PolygonIntegral(double (*F)(double R, const void* data), const void* data,
                                 double x0, double y0) const {
  double v;
  PolyQuad(polyX, polyY, piecesPerEdge, x0, y0, 1, &v,
           [F, data](double R, double* o) { o[0] = F(R, data); });
  return v;
}

double QZ_ETASx::Fun15(const double* xv, double* grad) { return Objective(xv, grad, 15); }
double QZ_ETASx::Fun16(const double* xv, double* grad) { return Objective(xv, grad, 16); }

bool QZ_ETASx::Lanes() const { return useLanes && EtasSpaceLanesAvailable(); }

double QZ_ETASx::Objective(const double* xv, double* grad, int kernel) {
  // A Stop asked for ends the run here, between two evaluations.
  if (control) control->ThrowIfStopped();
  const bool k16 = kernel == 16;
  // Within a fit the minimisers come back to points they have just tried;
  // those evaluations are taken from the fit's memo (a Davidon fit computes
  // the gradient with every value, as it asks for it at most points it tried).
  double F = 0, g[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const FitMemo* hit = nullptr;
  if (memoOn_) {
    for (const FitMemo& e : memo_)
      if (e.kernel == kernel && (e.hasGrad || !grad) && std::equal(xv, xv + 8, e.x)) hit = &e;
  }
  if (hit) {
    F = hit->F;
    std::copy(hit->g, hit->g + 8, g);
  } else {
    const bool withGrad = grad || (memoOn_ && memoGrad_);
    ++evaluationsComputed;
    F = Lanes() ? ObjectiveLanes(xv, withGrad ? g : nullptr, kernel)
                : ObjectivePlain(xv, withGrad ? g : nullptr, kernel);
    if (memoOn_) {
      FitMemo e;
      std::copy(xv, xv + 8, e.x);
      std::copy(g, g + 8, e.g);
      e.F = F;
      e.kernel = kernel;
      e.hasGrad = withGrad;
      if (memo_.size() >= kMemoEntries) memo_.erase(memo_.begin());
      memo_.push_back(e);
    }
  }
  if (grad) std::copy(g, g + 8, grad);
  const int call = k16 ? ++fun16Calls : ++fun15Calls;
  if (control && ++fitCalls_ % 4 == 1)
    ShowProgress(progressIteration_, Fmt("fit, %d evaluations", fitCalls_).c_str());
  log += Fmt("iCall=%d, Fun%d value=%f\n", call, kernel, F);
  if (grad)
    log += Fmt(" Gradient=%f %f %f %f %f %f %f %f\n", grad[0], grad[1], grad[2], grad[3], grad[4],
               grad[5], grad[6], grad[7]);
  log += Fmt(" at b=\n%f %f %f %f %f %f %f %f\n", xv[0], xv[1], xv[2], xv[3], xv[4], xv[5], xv[6],
             xv[7]);
  lastObjective = F;
  objectiveEvaluated = true;
  return F;
}

// The objective and its damped gradient (grad may be null) with the plain loops.
double QZ_ETASx::ObjectivePlain(const double* xv, double* grad, int kernel) {
  const int n = int(t.size());
  double th[8];
  for (int k = 0; k < 8; ++k) th[k] = xv[k] * xv[k];
  const double mu = th[MU], A = th[AA], c = th[CC], p = th[PP], d = th[DD], q = th[QQ];
  const bool k16 = kernel == 16;
  // Per-event factors of the pair terms.
  std::vector<double> ae, Dj;
  Factors(xv, ae, Dj);
  const double tnorm = k16 ? 1.0 : (p - 1) / c;
  const bool wantGrad = grad != nullptr;
  // Each row writes its own terms, added in row order after the loops, so
  // that the sums do not depend on the threads (as in the vector form).
  const int nLog = std::max(iend - ista, 0), nInt = std::max(iend2 - ista2, 0);
  std::vector<double> logRows(9 * static_cast<size_t>(nLog)),
      intRows(8 * static_cast<size_t>(nInt));
  double* lr = logRows.data();
  double* ir = intRows.data();
#pragma omp parallel for schedule(static, 8) if (n > 200)
  for (int i = ista; i < iend; ++i) {
    if (!target[i]) continue;
    double* o = lr + 9 * static_cast<size_t>(i - ista);
    double s0 = 0, sc = 0, sm = 0, sL1 = 0, sJ = 0, sL2 = 0, smJ = 0;
    const double ti = t[i], xi = x[i], yi = y[i];
    for (int j = 0; j < i; ++j) {
      const double dt = ti - t[j];
      const double D = Dj[j];
      const double dx = xi - x[j], dy = yi - y[j], r2 = dx * dx + dy * dy;
      const double L1 = k16 ? std::log(c + dt) : std::log1p(dt / c);
      const double L2 = std::log1p(r2 / D);
      const double w = ae[j] * tnorm * (q - 1) / (M_PI * D) * std::exp(-p * L1 - q * L2);
      s0 += w;
      if (wantGrad) {
        const double Jf = q * (r2 / D) / (1 + r2 / D) - 1;
        sc += w / (c + dt);
        sm += w * m[j];
        sL1 += w * L1;
        sJ += w * Jf;
        sL2 += w * L2;
        smJ += w * m[j] * Jf;
      }
    }
    const double lam = mu * u[i] + s0;
    if (!(lam > 1e-25)) {
      o[0] = -100;
      continue;
    }
    o[0] = std::log(lam);
    if (wantGrad) {
      const double dc = k16 ? -p * sc : (p - 1) / c * s0 - p * sc;
      const double dp = k16 ? -sL1 : s0 / (p - 1) - sL1;
      o[1] = u[i] / lam;
      o[2] = s0 / A / lam;
      o[3] = dc / lam;
      o[4] = sm / lam;
      o[5] = dp / lam;
      o[6] = sJ / d / lam;
      o[7] = (s0 / (q - 1) - sL2) / lam;
      o[8] = smJ / lam;
    }
  }
  // Integral part: the events each event triggers inside the polygon and window.
#pragma omp parallel for schedule(static) if (QuadratureWork(n) > kParallelWork)
  for (int j = ista2; j < iend2; ++j) {
    double* o = ir + 8 * static_cast<size_t>(j - ista2);
    const double as = std::max(0.0, Tstart - t[j]), aend = Tend - t[j];
    const QZ_TimeWeight tw = TimeWeight(k16, c, p, as, aend, wantGrad);
    const double Wt = tw.Wt, dWc = tw.dWc, dWp = tw.dWp;
    const double D = Dj[j], mj = m[j];
    double Sv[4];
    const int nk = wantGrad ? 4 : 1;
    PolyQuad(polyX, polyY, piecesPerEdge, x[j], y[j], nk, Sv, [&](double R, double* q4) {
      const double z = R * R / D;
      const double lj = std::log1p(z);
      const double Jq = std::exp(-q * lj);  // (1 + z)^-q
      const double J1q = Jq * (1 + z);      // (1 + z)^(1-q)
      q4[0] = (1 - J1q) / kSpaceTwoPi;
      if (nk > 1) {
        q4[1] = (1 - q) * R * R * mj * Jq / (kSpaceTwoPi * D);  // gamma
        q4[2] = (1 - q) * R * R * Jq / (kSpaceTwoPi * d * D);   // d
        q4[3] = J1q * lj / kSpaceTwoPi;                         // q
      }
    });
    EtasSpaceIntegralRow(o, ae[j], A, mj, Wt, dWc, dWp, Sv, wantGrad);
  }
  return EtasSpaceRowSums(lr, nLog, ir, nInt, mu, Ib, wantGrad ? grad : nullptr, xv, damping);
}

// The objective with the vector loops: one parallel region per call, in which
// the per-event factors, the pair sums of the targets and the integral terms
// are shared out (rows to free threads, their terms added in row order).
double QZ_ETASx::ObjectiveLanes(const double* xv, double* grad, int kernel) {
  const int n = int(t.size());
  double th[8];
  for (int k = 0; k < 8; ++k) th[k] = xv[k] * xv[k];
  const double mu = th[MU], A = th[AA], c = th[CC], p = th[PP], d = th[DD], q = th[QQ];
  const double al = th[ALFA], g = th[GAMMA];
  const bool k16 = kernel == 16;
  const double tnorm = k16 ? 1.0 : (p - 1) / c;
  const bool wantGrad = grad != nullptr;
  std::vector<double> ae(static_cast<size_t>(n)), Dj(static_cast<size_t>(n)),
      coef(static_cast<size_t>(n)), invD(static_cast<size_t>(n));
  const EtasPairData pd{t.data(), x.data(), y.data(), m.data(), coef.data(), invD.data()};
  const int nEdges = polyX.empty() ? 0 : int(polyX.size()) - 1;
  const double work = 0.5 * double(n) * double(n) + QuadratureWork(iend2 - ista2);
  // Rows go to whichever thread is free; each writes its own terms, added in
  // row order below, so the sums do not depend on the schedule or the threads.
  const int nLog = std::max(iend - ista, 0), nInt = std::max(iend2 - ista2, 0);
  std::vector<double> logRows(9 * static_cast<size_t>(nLog)),
      intRows(8 * static_cast<size_t>(nInt));
  double* lr = logRows.data();
  double* ir = intRows.data();
#pragma omp parallel if (work > kParallelWork)
  {
#pragma omp for schedule(static)
    for (int j = 0; j < n; ++j) {
      ae[j] = A * std::exp(al * m[j]);
      Dj[j] = d * std::exp(g * m[j]);
      coef[j] = ae[j] * tnorm * (q - 1) / (M_PI * Dj[j]);
      invD[j] = 1.0 / Dj[j];
    }
    // Log part: event i costs i pairs, so rows are dealt out in small chunks,
    // the longest first.
#pragma omp for schedule(dynamic, 16) nowait
    for (int k = 0; k < nLog; ++k) {
      const int i = iend - 1 - k;
      double* o = lr + 9 * static_cast<size_t>(i - ista);
      if (!target[i]) continue;
      double sv[7];
      EtasPairSumsLanes(pd, i, c, p, q, k16, wantGrad, sv);
      const double s0 = sv[0];
      const double lam = mu * u[i] + s0;
      if (!(lam > 1e-25)) {
        o[0] = -100;
        continue;
      }
      o[0] = std::log(lam);
      if (wantGrad) {
        const double dc = k16 ? -p * sv[1] : (p - 1) / c * s0 - p * sv[1];
        const double dp = k16 ? -sv[3] : s0 / (p - 1) - sv[3];
        o[1] = u[i] / lam;
        o[2] = s0 / A / lam;
        o[3] = dc / lam;
        o[4] = sv[2] / lam;
        o[5] = dp / lam;
        o[6] = sv[4] / d / lam;
        o[7] = (s0 / (q - 1) - sv[5]) / lam;
        o[8] = sv[6] / lam;
      }
    }
    // Integral part: the events each event triggers inside the polygon and window.
    EtasQuadScratch* scratch = EtasQuadScratchNew();
#pragma omp for schedule(dynamic, 16) nowait
    for (int j = ista2; j < iend2; ++j) {
      double* o = ir + 8 * static_cast<size_t>(j - ista2);
      const double as = std::max(0.0, Tstart - t[j]), aend = Tend - t[j];
      const QZ_TimeWeight tw = TimeWeight(k16, c, p, as, aend, wantGrad);
      const double Wt = tw.Wt, dWc = tw.dWc, dWp = tw.dWp;
      const double mj = m[j];
      double Sv[4] = {0, 0, 0, 0};
      EtasPolygonLanes(polyX.data(), polyY.data(), nEdges, piecesPerEdge, x[j], y[j], 1, 0, Dj[j],
                       q, mj, d, wantGrad ? 4 : 1, Sv, scratch);
      EtasSpaceIntegralRow(o, ae[j], A, mj, Wt, dWc, dWp, Sv, wantGrad);
    }
    EtasQuadScratchFree(scratch);
  }
  return EtasSpaceRowSums(lr, nLog, ir, nInt, mu, Ib, wantGrad ? grad : nullptr, xv, damping);
}

bool QZ_ETASx::StartValuesAreDefaults() const {
  const EtasSpaceControl defaults;
  return std::equal(theta, theta + 8, defaults.theta);
}

bool QZ_ETASx::SeedFromTemporalFit() {
  temporalEvaluations = 0;
  // The events inside the polygon up to the model end; the window holds
  // those from the model start. A fit of start values needs no more than the
  // last 20 000 (their pair sums take a small part of one space-time
  // evaluation).
  constexpr int kMaxTemporalEvents = 20000;
  std::vector<int> inside;
  for (int i = 0; i < int(t.size()) && t[i] <= Tend; ++i)
    if (InsideOrOn(polyX, polyY, x[i], y[i])) inside.push_back(i);
  const int first = std::max(0, int(inside.size()) - kMaxTemporalEvents);
  EtasEventSeries series;
  int windowFirst = -1;
  for (int k = first; k < int(inside.size()); ++k) {
    const int i = inside[static_cast<size_t>(k)];
    if (windowFirst < 0 && t[i] >= Tstart) windowFirst = int(series.times.size());
    series.times.push_back(t[i]);
    series.magnitudes.push_back(std::max(m[i], 0.0));
  }
  const int count = int(series.times.size());
  if (windowFirst < 0 || count - windowFirst < 10 || !(Ib > 0)) {
    log +=
        Fmt("Temporal start values: too few events (%d) or no background integral; the "
            "start values stay\n",
            count - std::max(windowFirst, 0));
    return false;
  }
  QZ_SelfExcite model;
  model.rec.Mc = 0;
  model.rec.type = 13;
  model.optimiser = 0;      // Davidon's variable metric, the gradient form
  model.control = control;  // a Stop ends the run inside this fit too
  model.LoadEvents(0, 86400, series, windowFirst, count - 1, 1);
  // From the start values in the temporal form (K = A (p - 1) c^(p-1), the
  // background events mu I_b over the window); the temporal model's own
  // start runs into a poor optimum on catalogues of many places at once.
  {
    QZ_ETASPar& r = model.rec;
    const double p = theta[PP] > 1.001 ? theta[PP] : 1.1;
    r.p0 = theta[MU] * Ib / (Tend - Tstart);
    r.K0 = theta[AA] * (p - 1) * std::pow(theta[CC], p - 1);
    r.c = theta[CC];
    r.alfa = theta[ALFA];
    r.p = p;
  }
  const long evaluations0 = EtasObjectiveEvaluations();
  model.FitML(1, 1);
  temporalEvaluations = EtasObjectiveEvaluations() - evaluations0;
  const QZ_ETASPar& r = model.rec;
  const double T = model.Times()[static_cast<size_t>(model.WindowLast())] -
                   model.Times()[static_cast<size_t>(model.WindowFirst())];
  const double muNew = r.p0 * (Tend - Tstart) / Ib;
  const double Anew = r.K0 * std::pow(r.c, 1 - r.p) / (r.p - 1);
  const bool usable = model.LastFitSucceeded() && r.p > 1.01 && r.p < 5 && r.c > 0 && r.alfa > 0 &&
                      r.K0 > 0 && T > 0 && std::isfinite(muNew) && muNew > 0 &&
                      std::isfinite(Anew) && Anew > 0;
  if (!usable) {
    log +=
        Fmt("Temporal start values: the temporal fit gave no usable values (%s, p %g); the "
            "start values stay\n",
            EtasFitStatusText(model.LastFitStatus()), r.p);
    return false;
  }
  theta[MU] = muNew;
  theta[AA] = Anew;
  theta[CC] = r.c;
  theta[ALFA] = r.alfa;
  theta[PP] = r.p;
  for (int q = 0; q < 8; ++q) xs[q] = std::sqrt(std::max(theta[q], 0.0));
  log +=
      Fmt("Temporal start values from %d events (%ld evaluations): mu %.6g, A %.6g, c %.6g, "
          "alfa %.6g, p %.6g\n",
          count - windowFirst, temporalEvaluations, theta[MU], theta[AA], theta[CC], theta[ALFA],
          theta[PP]);
  return true;
}

int QZ_ETASx::FitParameters(int iteration) {
  // The memo lives for this fit only (the smoothing passes between fits
  // change the objective).
  struct MemoScope {
    QZ_ETASx& e;
    MemoScope(QZ_ETASx& en, bool grad) : e(en) {
      e.memo_.clear();
      e.memoOn_ = true;
      e.memoGrad_ = grad;
    }
    ~MemoScope() {
      e.memoOn_ = false;
      e.memo_.clear();
    }
  } memoScope(*this, option == 1 || option == 2);
  double xv[8];
  for (int k = 0; k < 8; ++k) xv[k] = std::sqrt(std::max(theta[k], 0.0));
  const int kernel = (option == 2 || option == 4) ? 16 : 15;
  auto obj = [this, kernel](double* xx, double* g, int* flag) {
    double v = Objective(xx, g, kernel);
    *flag = 0;
    if (!std::isfinite(v)) {
      *flag = 1;
      return 1e30;
    }
    return v;
  };
  if (option == 1 || option == 2) {
    double x0[8];
    std::copy(xv, xv + 8, x0);
    int flag = 0;
    const double f0 = obj(x0, nullptr, &flag);
    // Davidon's line search can give up far from a minimum (the gradient is
    // then large where it stopped): one restart from that point, then the
    // fit counts as not converged.
    double f1 = f0, gnorm = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string trace;
      int r = QZ_Optimiz::Davidn(obj, xv, 8, 1e-7, 1000, &trace, nullptr, keepStepLength,
                                 gradientLineSearch);
      log += trace;
      if (!trace.empty() && trace.back() != '\n') log += "\n";
      log += Fmt("opt.Davidn return %d\n", r);
      double x1[8], g1[8];
      std::copy(xv, xv + 8, x1);
      f1 = obj(x1, g1, &flag);
      gnorm = 0;
      for (double v : g1) gnorm += v * v;
      gnorm = std::sqrt(gnorm);
      log += Fmt("opt.Davidn ended at %f, gradient norm %g\n", f1, gnorm);
      if (!(gnorm > kConvergedGradient) || !std::isfinite(f1)) break;
    }
    lastGradientNorm = gnorm;
    lastFitConverged = std::isfinite(gnorm) && gnorm <= kConvergedGradient;
    if (!lastFitConverged) {
      ++unconvergedFits;
      log += Fmt("opt.Davidn did not reach a minimum in iteration %d\n", iteration);
    }
    // A fit never ends above its start value: the start parameters stay.
    if (!(f1 <= f0)) {
      log += Fmt("opt.Davidn ended above its start value (%f > %f): parameters kept\n", f1, f0);
      std::copy(x0, x0 + 8, xv);
      obj(x0, nullptr, &flag);
    }
  } else if (option == 3 || option == 4) {
    double xi[64] = {};
    for (int k = 0; k < 8; ++k) xi[k * 8 + k] = 1;
    if (PowellMinimize(obj, xv, xi, 8, 1e-6, 200) == 1) return 1;
  } else if (!objectiveEvaluated) {
    // No minimisation: the table's AIC is that of the parameters as they are.
    Objective(xv, nullptr, 15);
  }
  for (int k = 0; k < 8; ++k) theta[k] = xv[k] * xv[k];
  for (int k = 0; k < 8; ++k) xs[k] = xv[k];
  // An engine set up from values (not from a control file) keeps no table.
  if (!fromFile_) return 0;
  const std::string path = InFolder(folder_, "Parameters.txt");
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t k;
    while ((k = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, k);
    std::fclose(f);
  }
  if (text.size() < 10)
    text += "Iter mu A(events/day) c(day) alfa(1/M) p d(deg^2 q gamma(1/M) AIC\n";
  text += Fmt("%d ", iteration);
  for (int k = 0; k < 8; ++k) text += Fmt("%.8f ", theta[k]);
  text += Fmt("%f\n", 2 * lastObjective + 16);
  platform::WriteFileAtomically(path, text);
  return 0;
}

// ---------------------------------------------------------------------------
// Outputs.

int QZ_ETASx::WriteRateGrid(const std::string& path) const {
  if (NX < 2 || NY < 2) return 0;
  const int n = int(t.size());
  std::vector<double> rt(size_t(NX) * NY), rb(size_t(NX) * NY);
  // A Stop asked for skips the remaining columns; the grid is then not
  // written.
  platform::JobControl* watch = control;
  const int iteration = progressIteration_, last = std::max(iterations - 1, 1);
  std::atomic<int> columns{0};
#pragma omp parallel for schedule(dynamic, 4) if (size_t(NX) * NY * n > 100000)
  for (int i = 0; i < NX; ++i) {
    if (watch) {
      if (watch->StopRequested()) continue;
      const int k = columns++;
      if (k % 16 == 0)
        watch->SetText(
            Fmt("iteration %d of %d, rate grid column %d of %d", iteration, last, k, NX));
    }
    const double lon = W + (i + 0.5) * (E - W) / (NX - 1);
    const double gx = lon0 + (lon - lon0) * cosLat0;
    for (int j = 0; j < NY; ++j) {
      const double gy = S + (j + 0.5) * (N - S) / (NY - 1);
      double a = 0, b = 0;
      for (int e = 0; e < n; ++e) {
        const double dx = gx - x[e], dy = gy - y[e];
        const double k = Gauss(dx * dx + dy * dy, h[e]);
        a += phi[e] * k;
        b += k;
      }
      rt[size_t(i) * NY + j] = a;
      rb[size_t(i) * NY + j] = b;
    }
  }
  if (watch) watch->ThrowIfStopped();
  platform::AtomicFile f(path, "w");
  if (!f.IsOpen()) return 0;
  std::string s = "! ETAS: seismic rate\n" + Fmt("! mc=%.2f\n", mc);
  s +=
      Fmt("<meta>W=%.4f, E=%.4f, S=%.4f, N=%.4f, HD=-100, HU=0, NX=%3d, NY=%3d, NZ=1, V1=\"Rt\", "
          "V2=\"Rb/mu\", V3=\"log(Rt)\", V4=\"log(Rb/mu)\", ORDER=\"YXZ-, UNI_GRID\" </meta>\n",
          W, E, S, N, NX, NY);
  f.Write(s);
  for (size_t k = 0; k < rt.size(); ++k) {
    s = Fmt("%f %f %f %f\n", rt[k], rb[k], std::log(rt[k]), std::log(rb[k]));
    f.Write(s);
  }
  return f.Commit() ? 1 : 0;
}

int QZ_ETASx::WriteEqtCatalog(const std::string& path, int iteration) const {
  platform::AtomicFile f(path, "w");
  if (!f.IsOpen()) return 0;
  std::string s = Fmt("!time zone:%.2f\n", zone);
  s += "!EQT file save by Lunavex\n!Application: Lunavex, Lunavex_Map\n!S-T ETAS results\n";
  const double* th = theta;
  s += Fmt("!Iter=%d mu=%.4f A=%.4f c=%.4f alfa=%.4f p=%.4f d=%.4f q=%.4f gamma=%.4f\n", iteration,
           th[0], th[1], th[2], th[3], th[4], th[5], th[6], th[7]);
  s += "!Omg: Probability being a triggered event of S-T ETAS\n";
  s += "yyyy\tmm\tdd\thh\tMM\tss.ss\t+nn.nnnn\t+eee.eeee\tddd.dd\tm.mm\tOmg\n\n";
  f.Write(s);
  for (size_t i = 0; i < columns.size() && i < phi.size(); ++i) {
    const EtasSpaceEvent& e = columns[i];
    s = Fmt("%04d\t%02d\t%02d\t%02d\t%02d\t%.2f\t%.4f\t%.4f\t%.2f\t%.2f\tOmg=%.4f\n", e.year,
            e.month, e.day, e.hour, e.minute, double(e.second), double(e.lat), double(e.lon),
            double(e.depth), double(e.mag), 1 - phi[i]);
    f.Write(s);
  }
  return f.Commit() ? 1 : 0;
}

int QZ_ETASx::WriteTriggerMatrix(const std::string& path) const {
  platform::AtomicFile f(path, "wb");
  if (!f.IsOpen()) return 0;
  int32_t head[2] = {ista2, iend2};
  f.Write(head, sizeof head);
  const double A = theta[AA], c = theta[CC], al = theta[ALFA], p = theta[PP], d = theta[DD],
               q = theta[QQ], g = theta[GAMMA];
  std::vector<char> buf;
  std::vector<double> ae, Dj;
  Factors(xs, ae, Dj);
  for (int i = ista2 + 1; i < iend2; ++i) {
    const double lam = IntensityWith(i, xs, ae.data(), Dj.data(), nullptr);
    buf.clear();
    for (int j = 0; j < i; ++j) {
      const double dt = t[i] - t[j];
      const double D = d * std::exp(g * m[j]);
      const double dx = x[i] - x[j], dy = y[i] - y[j], r2 = dx * dx + dy * dy;
      const double w = A * std::exp(al * m[j] - p * std::log1p(dt / c) - q * std::log1p(r2 / D)) *
                       (p - 1) / c * (q - 1) / (M_PI * D);
      const double rho = w / lam;
      if (!(rho > 1e-20)) continue;
      char rec[16];
      int32_t ij[2] = {i, j};
      std::memcpy(rec, ij, 8);
      std::memcpy(rec + 8, &rho, 8);
      buf.insert(buf.end(), rec, rec + 16);
    }
    if (!buf.empty()) f.Write(buf.data(), buf.size());
  }
  return f.Commit() ? 1 : 0;
}

bool QZ_ETASx::FlushLog() const {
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
  progressIteration_ = iteration;
  if (!control) return;
  const int last = std::max(iterations - 1, 1);
  // The iterations finished so far of those the run goes through.
  control->SetProgress(std::clamp(iteration - 1, 0, last), last);
  control->SetText(Fmt("iteration %d of %d, %s", iteration, last, step));
}

int QZ_ETASx::Run(const std::string& controlPath) {
  folder_ = FolderOf(controlPath);
  end_ = EtasRunEnd::InputFailed;
  log = "! Log file running Space-Time ETAS\n";
  log += "Start at " + NowText(false) + "\n";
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
    end_ = EtasRunEnd::IterationLimit;
    // The parameters change only where a minimiser runs: without one the
    // change dS is 0 by construction and says nothing about convergence, so
    // every iteration runs.
    const bool fits = option >= 1 && option <= 4;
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
      if (FitParameters(d) == 1) {
        log += Fmt("Divered at %d iterations, end iteration %s\n", d, NowText(false).c_str());
        end_ = EtasRunEnd::FitFailed;
        break;
      }
      // The remembered values are single precision; the new ones are taken
      // as they are (rounding them too would call every change below half a
      // float step no change at all).
      double dS = 0;
      for (int k = 0; k < 8; ++k) dS += std::fabs(double(before[k]) - theta[k]);
      dS /= 8;
      stopHere();
      WriteRateGrid(InFolder(folder_, Fmt("Rate_%02d.xyz", d)));
      WriteEqtCatalog(stem + Fmt("_%02d.eqt", d), d);
      const bool converged = fits && dS < 1e-10;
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
    end_ = EtasRunEnd::Stopped;
  }
  if (unconvergedFits > 0)
    log += Fmt("Fits that stopped away from a minimum: %d\n", unconvergedFits);
  if (end_ == EtasRunEnd::Stopped)
    log += Fmt("Stopped by the user in iteration %d. %s\n", d, NowText(false).c_str());
  else if (end_ == EtasRunEnd::FitFailed)
    log += Fmt("Ended with a failed fit at iteration %d. %s\n", d, NowText(false).c_str());
  else
    log += Fmt("Ended normally after %d convergent iterations. %s\n", d, NowText(false).c_str());
  FlushLog();
  columns.clear();
  columns.shrink_to_fit();
  return 1;
}

// ---------------------------------------------------------------------------
// Simulation.

EtasSpaceSimulated SimulateEtasSpace(const double th[8], double rate, double T, double x0,
                                     double x1, double y0, double y1, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  std::exponential_distribution<double> mag(std::log(10.0));
  struct Ev {
    double t, x, y, m;
    int parent;
  };
  std::vector<Ev> all;
  std::poisson_distribution<int> nb(rate * T);
  const int n0 = nb(gen);
  for (int k = 0; k < n0; ++k)
    all.push_back({U(gen) * T, x0 + U(gen) * (x1 - x0), y0 + U(gen) * (y1 - y0), mag(gen), -1});
  const double A = th[1], c = th[2], al = th[3], p = th[4], d = th[5], q = th[6], g = th[7];
  constexpr size_t kLimit = 2000000;
  for (size_t k = 0; k < all.size() && all.size() < kLimit; ++k) {
    const Ev par = all[k];
    std::poisson_distribution<int> kids(A * std::exp(al * par.m));
    const int nk = kids(gen);
    const double D = d * std::exp(g * par.m);
    for (int s = 0; s < nk; ++s) {
      const double dt = c * (std::pow(1 - U(gen), 1 / (1 - p)) - 1);
      const double r = std::sqrt(D * (std::pow(1 - U(gen), 1 / (1 - q)) - 1));
      const double a = 2 * M_PI * U(gen);
      const double mm = mag(gen);
      if (par.t + dt >= T) continue;
      all.push_back({par.t + dt, par.x + r * std::cos(a), par.y + r * std::sin(a), mm, int(k)});
    }
  }
  std::vector<size_t> order(all.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return all[a].t < all[b].t; });
  std::vector<int> rank(all.size());
  for (size_t k = 0; k < order.size(); ++k) rank[order[k]] = int(k);
  EtasSpaceSimulated out;
  for (size_t k : order) {
    out.t.push_back(all[k].t);
    out.x.push_back(all[k].x);
    out.y.push_back(all[k].y);
    out.m.push_back(all[k].m);
    out.parent.push_back(all[k].parent < 0 ? -1 : rank[size_t(all[k].parent)]);
  }
  return out;
}
