// Joint hypocentre determination: every event of a phase file relocated by
// damped least squares while one P and one S travel-time correction per
// station is estimated from the residuals that the events' own hypocentre
// parameters cannot explain (the projection of each event's residuals off
// the span of its derivative matrix), through a generalised inverse of the
// station-correction normal system.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "mapapp/EqLocation.h"
#include "mapapp/EqLocationJhdLinAlg.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/JobControl.h"
#include "platform/Log.h"

namespace {

// Station names are station keys (network and station joined).
constexpr std::size_t kJhdNameLimit = 11;
constexpr std::size_t kJhdLineLimit = 511;
constexpr std::uintmax_t kJhdFileLimit = 512u << 20;

struct JhdStation {
  std::string name;
  double lat = 0, lon = 0, elev = 0, pcor = 0, scor = 0;
  bool used = false, hasP = false, hasS = false;
};

struct JhdPhaseLine {
  std::string name;
  double pt = -1, pc = 4, st = -1, sc = 4;
};

struct JhdEvent {
  int id = 0;
  std::vector<JhdPhaseLine> lines;
  int gap = 0;
};

struct JhdColumn {
  std::string label, station;
  bool s = false;
  double lon = 0, lat = 0, elev = 0, cor = 0;
  int arrivals = 0;
};

// The lines of a text file, each at most kJhdLineLimit characters; false
// with a reason when the file cannot be read or a line is longer.
bool JhdReadLines(const std::string& path, std::vector<std::string>& lines, std::string& why) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    why = "cannot open " + path;
    return false;
  }
  if (size > kJhdFileLimit) {
    why = path + " is larger than 512 MB";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot open " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kJhdLineLimit) {
      why = path + ": line " + std::to_string(lines.size() + 1) + " is longer than 511 characters";
      return false;
    }
    lines.push_back(line);
  }
  return true;
}

// A quoted name and what follows it; false when the line has no quoted
// name or the name is too long.
bool JhdQuoted(const std::string& line, std::string& name, const char*& rest) {
  const std::size_t a = line.find('\'');
  if (a == std::string::npos) return false;
  const std::size_t b = line.find('\'', a + 1);
  if (b == std::string::npos) return false;
  name = line.substr(a + 1, b - a - 1);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  if (name.empty() || name.size() > kJhdNameLimit) return false;
  rest = line.c_str() + b + 1;
  return true;
}

// The first positive count of a header line, or -1.
long JhdCount(const std::string& line) {
  long n = -1;
  if (std::sscanf(line.c_str(), "%ld", &n) != 1) return -1;
  return n;
}

}  // namespace

// Kilometres per degree at the mean latitude of the two points, on the
// WGS84 ellipsoid: along the parallel N cos(f) and along the meridian M, with
// N and M its radii of curvature. Both are even in the latitude and positive
// up to the poles, where the parallel's length goes to 0.
void KmPerDegree(double lat1, double lon1, double lat2, double lon2, double* dx, double* dy,
                 double* dist, int mode) {
  constexpr double kA = 6378.137, kE2 = 6.69437999014e-3, kRad = 3.14159265358979323846 / 180;
  const double f = std::clamp(0.5 * (lat1 + lat2), -90.0, 90.0) * kRad;
  const double s = std::sin(f), w = 1 - kE2 * s * s;
  const double kx = kRad * kA * std::cos(f) / std::sqrt(w);
  const double ky = kRad * kA * (1 - kE2) / (w * std::sqrt(w));
  if (mode == 1) {
    *dx = kx * (lon2 - lon1);
    *dy = ky * (lat2 - lat1);
    if (dist) *dist = std::sqrt(*dx * *dx + *dy * *dy);
  } else {
    *dx = kx;
    *dy = ky;
  }
}

int GaussJordanSolve(double* a, double* x, int n) {
  const int w = n + 1;
  for (int k = 0; k < n; ++k) {
    const double piv = a[k * w + k];
    if (!(std::fabs(piv) > 0)) return 0;
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      const double f = a[i * w + k] / piv;
      if (f == 0) continue;
      for (int j = k; j < w; ++j) a[i * w + j] -= f * a[k * w + j];
    }
  }
  for (int j = 0; j < n; ++j) x[j] = a[j * w + n] / a[j * w + j];
  return 1;
}

void QZ_EqLocation::ResetSdCuts() {
  const int n = std::clamp(nIter, 1, kJhdMaxIterations);
  for (int i = 0; i < kJhdMaxIterations; ++i) fSDcut[i] = 0.1;
  for (int i = n - 2; i >= 0; --i) fSDcut[i] = 2.0 * fSDcut[i + 1];
}

// What a joint run holds between its events: the phase file as read, the
// hypocentre table, the columns, the model's layer arrays and the weighted
// column rows of the event last processed.
struct QZ_EqLocation::JhdRun {
  std::vector<JhdEvent> events;
  std::vector<std::array<double, 4>> hypo;
  std::vector<JhdColumn> cols;
  std::unordered_map<std::string, int> colIndex;
  int entries = 0;
  bool elevCorr = true;
  std::vector<double> tops, slowP, slowS, eTops, eP, eS;
  std::FILE* lf = nullptr;
  platform::AtomicFile* reloc = nullptr;
  struct Kept {
    int type;  // 1 P, 2 S
    double t, w, s, res;
    int col;
    double g[4];
  };
  std::vector<Kept> kept;
  // The accepted event's rows (one per column it has a phase in): their
  // columns, square-root weights, weighted residuals and the rows x rows
  // left singular vectors of its weighted derivative rows (row-major).
  int rows = 0;
  std::vector<int> ci;
  std::vector<double> g, s, r, u, sv;

  // Travel time from a source at depth (km below the model's top) to a
  // station h km above it (below it when h is negative: a station below sea
  // level is a receiver inside the model); -1 when the ray cannot be traced.
  double Travel(double dist, double depth, double h, int phase, double* dtdr, double* dtdz) {
    int err = 0, row = 0, n = entries;
    double ang = 0, p = 0, dz = 0;
    double *t = tops.data(), *sp = slowP.data(), *ss = slowS.data();
    double zs = depth, zr = 0;
    if (elevCorr && h > 0) {
      eTops[0] = 0, eP[0] = slowP[0], eS[0] = slowS[0];
      for (int i = 0; i < entries; ++i) {
        eTops[std::size_t(i) + 1] = tops[std::size_t(i)] + h;
        eP[std::size_t(i) + 1] = slowP[std::size_t(i)];
        eS[std::size_t(i) + 1] = slowS[std::size_t(i)];
      }
      t = eTops.data(), sp = eP.data(), ss = eS.data();
      n = entries + 1;
      zs = depth + h;
    } else if (elevCorr && h < 0) {
      zr = -h;
    }
    const double T =
        QZ_Vmodel::First_Arrival(dist, zs, zr, phase, t, sp, ss, n, &err, &row, &ang, &p, &dz, lf);
    *dtdr = p;
    *dtdz = dz;
    if (err || !std::isfinite(T) || !(T < 999999.0)) return -1.0;
    return T;
  }
};

int QZ_EqLocation::ProcessJhdEvent(int useS, JhdRun& run, std::size_t e, int k) {
  const JhdEvent& ev = run.events[e];
  std::array<double, 4>& h = run.hypo[e];
  std::FILE* lf = run.lf;
  const bool relocate = k > 0;
  std::fprintf(lf, "Processing EQ: %05d ", ev.id);
  auto& kept = run.kept;
  kept.clear();
  for (const JhdPhaseLine& p : ev.lines) {
    for (int type = 1; type <= (useS ? 2 : 1); ++type) {
      const double code = type == 1 ? p.pc : p.sc;
      if (!(code < 4)) continue;
      const auto c = run.colIndex.find((type == 1 ? "P" : "S") + p.name);
      if (c == run.colIndex.end()) continue;
      kept.push_back({type, type == 1 ? p.pt : p.st, (4 - code) * 0.25, 0, 0, c->second, {}});
    }
  }
  if (kept.size() < 4) {
    std::fprintf(lf, " LESS THAN 4 STATIONS. GO TO NEXT EVENT.\n");
    return 0;
  }
  double sw = 0, ss = 0, smax = 0;
  int m = 0;
  for (auto& q : kept) {
    if (q.w < 0) q.w = 0;
    q.s = std::sqrt(q.w);
    if (q.w > 0) ++m;
    sw += q.w, ss += q.s;
  }
  if (m == 0 || !(sw > 0)) {
    std::fprintf(lf, " LESS THAN 4 STATIONS. GO TO NEXT EVENT.\n");
    return 0;
  }
  for (auto& q : kept) {
    q.w /= sw / m;
    q.s /= ss / m;
    smax = std::max(smax, q.s);
  }
  for (auto& q : kept) q.s /= smax;
  const double dof = m > 4 ? m - 4 : 1;
  double sum = 0;
  for (auto& q : kept) {
    const JhdColumn& c = run.cols[std::size_t(q.col)];
    double dx = 0, dy = 0, dist = 0;
    KmPerDegree(h[2], h[1], c.lat, c.lon, &dx, &dy, &dist, 1);
    if (std::fabs(dist) < 0.0001) dist = 0.0001;
    double dtdr = 0, dtdz = 0;
    const double T = run.Travel(dist, h[3], c.elev, q.type, &dtdr, &dtdz);
    if (T < 0) {
      std::fprintf(lf, " DIVIDE BY ZERO IN TTINVR. GO TO NEXT EVENT.\n");
      return 0;
    }
    q.res = q.t - (h[0] + c.cor + T);
    q.g[0] = 1;
    q.g[1] = -dtdr * dx / dist;
    q.g[2] = -dtdr * dy / dist;
    q.g[3] = dtdz;
    sum += q.w * q.res * q.res;
  }
  const double sd = std::sqrt(sum / dof);
  std::array<double, 4> next = h;
  if (relocate) {
    double a[4 * 5] = {};
    for (const auto& q : kept)
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) a[i * 5 + j] += q.w * q.g[i] * q.g[j];
        a[i * 5 + 4] += q.w * q.g[i] * q.res;
      }
    for (int i = 0; i < 4; ++i) a[i * 5 + i] += LAMBDA;
    double d[4] = {};
    if (!GaussJordanSolve(a, d, 4)) {
      std::fprintf(lf, " SINGULAR HYPOCENTRE STEP. GO TO NEXT EVENT.\n");
      return 0;
    }
    double kx = 0, ky = 0;
    KmPerDegree(h[2], 0, h[2], 0, &kx, &ky, nullptr, 0);
    next[0] += d[0];
    next[3] += d[3];
    // At a pole a longitude step has no length: the longitude stays.
    if (std::fabs(kx) > 1e-9) next[1] += d[1] / std::fabs(kx);
    next[2] += d[2] / std::fabs(ky);
  }
  if (!(next[3] > 0) || sd > fSDcut[k] || ev.gap > nMaxGap) {
    std::fprintf(lf, "\n");
    return 0;
  }
  // The event's columns and its weighted rows.
  run.ci.assign(kept.size(), -1);
  run.g.assign(kept.size() * 4, 0.0);
  run.s.assign(kept.size(), 0.0);
  run.r.assign(kept.size(), 0.0);
  int rows = 0;
  for (const auto& q : kept) {
    if (std::find(run.ci.begin(), run.ci.begin() + rows, q.col) != run.ci.begin() + rows) continue;
    run.ci[std::size_t(rows)] = q.col;
    for (int j = 0; j < 4; ++j) run.g[std::size_t(rows) * 4 + std::size_t(j)] = q.s * q.g[j];
    run.s[std::size_t(rows)] = q.s;
    run.r[std::size_t(rows)] = q.res * q.s;
    ++run.cols[std::size_t(q.col)].arrivals;
    ++rows;
  }
  run.rows = rows;
  h = next;
  run.sv.assign(4, 0.0);
  run.u.assign(std::size_t(rows) * std::size_t(rows), 0.0);
  SortedSvd(run.g.data(), rows, 4, run.sv.data(), run.u.data(), nullptr);
  double s4 = run.sv[3];
  std::fprintf(lf, " SD:%8.4ff Singular values: %7.3f %7.3f %7.3f %7.3f\n", sd, run.sv[0],
               run.sv[1], run.sv[2], s4);
  double ratio = 0;
  if (s4 < 0.00001) {
    s4 = 0.00001;
    ratio = 10000;
  } else {
    ratio = run.sv[0] / s4;
  }
  if (ratio > fSV14mx) {
    std::fprintf(lf, "fSV14 > fSV14mx:  SD:%f, GAP:%d, s(1)/s(4):%f\n", sd, ev.gap, ratio);
    return 0;
  }
  if (rows < 4) return 0;
  run.reloc->Printf(" %5d %5d %10.3f %10.3f %10.3f %10.3f %10.3f %2d\n", ev.id,
                    int(ev.lines.size()), h[0], h[1], h[2], h[3], sd, k);
  return 1;
}

int QZ_EqLocation::RunJhd(const std::string& folder, platform::JobControl* job) {
  jhdError.clear();
  jhdAccepted = 0;
  jhdColumns = 0;
  const std::string dir = folder.empty() ? std::string() : folder + "/";
  const std::string outStacor = dir + "stacor.13", outReloc = dir + "reloc.18",
                    outLog = dir + "jhd_out.txt";
  // No result of an earlier run may pass for this one.
  for (const std::string& p : {outStacor, outReloc, outLog}) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
  }
  auto fail = [this](const std::string& why) {
    jhdError = why;
    platform::Log(platform::LogLevel::Warning, "JHD: %s", why.c_str());
    return 0;
  };
  if (!earthModel) return fail("no earth model");
  if (nIter < 1 || nIter > kJhdMaxIterations) return fail("the iteration count is 1 to 20");
  platform::CNumericScope numbers;
  platform::AtomicFile stacor(outStacor, "w"), reloc(outReloc, "w"), log(outLog, "w");
  if (!stacor.IsOpen() || !reloc.IsOpen() || !log.IsOpen())
    return fail("cannot create the outputs in " + folder);
  stacor.Printf("'station.txt' 'phase.txt'\n");
  reloc.Printf("'station.txt' 'phase.txt'\n");
  std::FILE* lf = log.Get();

  // ---- stations
  std::vector<std::string> lines;
  std::string why;
  if (!JhdReadLines(dir + "station.txt", lines, why)) return fail(why);
  if (lines.size() < 2) return fail("station.txt has no station count");
  const long N = JhdCount(lines[1]);
  if (N < 0) return fail("station.txt: line 2 holds no station count");
  std::size_t stationLines = 0;
  for (std::size_t i = 2; i < lines.size(); ++i)
    if (lines[i].find_first_not_of(" \t") != std::string::npos) ++stationLines;
  if (long(stationLines) != N)
    return fail("station.txt: the count says " + std::to_string(N) + " stations, the file holds " +
                std::to_string(stationLines));
  std::vector<JhdStation> stations;
  std::unordered_map<std::string, std::size_t> stationIndex;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].find_first_not_of(" \t") == std::string::npos) continue;
    JhdStation s;
    const char* rest = nullptr;
    if (!JhdQuoted(lines[i], s.name, rest) ||
        std::sscanf(rest, "%lf %lf %lf %lf %lf", &s.lat, &s.lon, &s.elev, &s.pcor, &s.scor) != 5)
      return fail("station.txt: line " + std::to_string(i + 1) +
                  " is no quoted name of at most 11 characters and five numbers");
    if (stationIndex.count(s.name)) {
      std::fprintf(lf, " STATION: %s repeated!\n", s.name.c_str());
      continue;
    }
    stationIndex.emplace(s.name, stations.size());
    stations.push_back(s);
  }

  // ---- phases, read once; the per-iteration walk goes over them
  lines.clear();
  if (!JhdReadLines(dir + "phase.txt", lines, why)) return fail(why);
  if (lines.size() < 2) return fail("phase.txt has no event count");
  const long E = JhdCount(lines[1]);
  if (E < 0) return fail("phase.txt: line 2 holds no event count");
  // Every event takes at least two lines.
  if (std::size_t(E) > (lines.size() - 2) / 2)
    return fail("phase.txt: the count says " + std::to_string(E) +
                " events, more than the file can hold");
  std::vector<JhdEvent> events(static_cast<std::size_t>(E));
  std::vector<std::array<double, 4>> hypo(static_cast<std::size_t>(E));
  std::size_t at = 2;
  for (long e = 0; e < E; ++e) {
    while (at < lines.size() && lines[at].find_first_not_of(" \t") == std::string::npos) ++at;
    long m = 0;
    int id = 0;
    if (at >= lines.size() || std::sscanf(lines[at].c_str(), "%d %ld", &id, &m) != 2 || m < 0)
      return fail("phase.txt: event " + std::to_string(e + 1) + " has no id and line count");
    if (std::size_t(m) + 1 > lines.size() - at - 1)
      return fail("phase.txt: event " + std::to_string(id) + " counts " + std::to_string(m) +
                  " lines, more than the file holds");
    ++at;
    JhdEvent& ev = events[std::size_t(e)];
    ev.id = id;
    for (long j = 0; j < m; ++j, ++at) {
      JhdPhaseLine p;
      const char* rest = nullptr;
      if (!JhdQuoted(lines[at], p.name, rest) ||
          std::sscanf(rest, "%lf %lf %lf %lf", &p.pt, &p.pc, &p.st, &p.sc) != 4)
        return fail("phase.txt: line " + std::to_string(at + 1) +
                    " is no quoted name of at most 11 characters and four numbers");
      if (!bUseS) p.st = -1, p.sc = 4;
      if (p.pc >= 4 && p.sc >= 4) continue;
      const auto s = stationIndex.find(p.name);
      if (s == stationIndex.end()) {
        std::fprintf(lf, " STATION: %s NOT IN LIST!!!!!\n", p.name.c_str());
        continue;
      }
      JhdStation& st = stations[s->second];
      st.used = true;
      if (p.pc < 4) st.hasP = true;
      if (p.sc < 4) st.hasS = true;
      ev.lines.push_back(p);
    }
    std::array<double, 4>& h = hypo[std::size_t(e)];
    if (at >= lines.size() || std::sscanf(lines[at].c_str(), "%lf %lf %lf %lf %d", &h[0], &h[1],
                                          &h[2], &h[3], &ev.gap) != 5)
      return fail("phase.txt: event " + std::to_string(id) + " has no hypocentre line");
    ++at;
  }

  // ---- columns: P of every used station with P, then S
  std::vector<JhdColumn> cols;
  for (int kind = 0; kind < 2; ++kind)
    for (const JhdStation& s : stations) {
      if (!s.used || !(kind ? s.hasS : s.hasP)) continue;
      JhdColumn c;
      c.s = kind == 1;
      c.station = s.name;
      c.label = (kind ? "S" : "P") + s.name;
      c.lon = s.lon, c.lat = s.lat, c.elev = s.elev;
      c.cor = kind ? s.scor : s.pcor;
      cols.push_back(c);
    }
  const int C = int(cols.size());
  jhdColumns = C;
  std::unordered_map<std::string, int> colIndex;
  for (int c = 0; c < C; ++c) colIndex.emplace(cols[std::size_t(c)].label, c);

  // ---- the model's layer arrays, one more entry for the elevation layer
  JhdRun run;
  run.lf = lf;
  run.reloc = &reloc;
  run.elevCorr = bElevCorr != 0;
  run.entries = std::min<int>(earthModel->layerCount + 1, int(earthModel->layers.size()));
  if (run.entries < 1 || run.entries > (bElevCorr ? 98 : 99))
    return fail("the earth model has no layers or more than the travel times take");
  run.tops.assign(std::size_t(run.entries) + 1, 0.0);
  run.slowP = run.slowS = run.eTops = run.eP = run.eS = run.tops;
  for (int i = 0; i < run.entries; ++i) {
    const QZ_EarthLayer& L = earthModel->layers[std::size_t(i)];
    const std::size_t u = std::size_t(i);
    run.tops[u] = L.topDepth;
    run.slowP[u] = L.vp[QZ_EarthLayer::kLayer] > 0 ? 1.0 / L.vp[QZ_EarthLayer::kLayer] : 0;
    run.slowS[u] = L.vs[QZ_EarthLayer::kLayer] > 0 ? 1.0 / L.vs[QZ_EarthLayer::kLayer] : 0;
    if (!(run.slowP[u] > 0) || (bUseS && !(run.slowS[u] > 0)))
      return fail("the earth model has a layer without a wave speed");
  }
  run.events = std::move(events);
  run.hypo = std::move(hypo);
  run.cols = std::move(cols);
  run.colIndex = std::move(colIndex);
  std::vector<JhdColumn>& columns = run.cols;

  // ---- the station-correction system
  // The normal equations (row-major), their generalised inverse (row-major)
  // and the correction step.
  const std::size_t cc = std::size_t(C) * std::size_t(C);
  std::vector<double> normal(cc), inv(cc), work(cc), rhs(static_cast<std::size_t>(C)), dc(rhs);
  std::fprintf(lf, "***** ITER:  %d   LAMBDA:%f ****\n", 0, LAMBDA);

  for (int k = 0; k < nIter; ++k) {
    if (job) {
      job->ThrowIfStopped();
      job->SetProgress(k, nIter);
      job->SetText("JHD iteration " + std::to_string(k + 1) + " of " + std::to_string(nIter));
    }
    int accepted = 0;
    for (JhdColumn& c : columns) c.arrivals = 0;
    std::fill(normal.begin(), normal.end(), 0.0);
    std::fill(rhs.begin(), rhs.end(), 0.0);
    std::fprintf(lf, "***** ITER:  %d   LAMBDA:%f ****\n", k, LAMBDA);
    for (std::size_t e = 0; e < run.events.size(); ++e) {
      if (job) job->ThrowIfStopped();
      if (!ProcessJhdEvent(bUseS, run, e, k)) continue;
      // The event's contribution: its residuals and derivative rows
      // projected off the span of its own four hypocentre parameters.
      EqLocationJhdAddEvent(run.u.data(), run.s.data(), run.r.data(), run.ci.data(), run.rows,
                            normal.data(), rhs.data(), C);
      ++accepted;
    }
    for (const JhdColumn& c : columns)
      if (c.arrivals == 0) std::fprintf(lf, " STATION WITHOUT ARRIVAL: %s \n", c.label.c_str());
    if (C > 0) {
      work = normal;
      GeneralizedInverse(work.data(), C, inv.data(), iCONDON, lf);
      const auto Gi = [&](int i, int j) {
        return inv[std::size_t(i) * std::size_t(C) + std::size_t(j)];
      };
      for (int i = 0; i < C; ++i)
        std::fprintf(lf, "%03d %s %8.4f %8.4f %8.4f %8.4f\n", i,
                     columns[std::size_t(i)].label.c_str(), Gi(i, 0), C > 1 ? Gi(i, 1) : 0.0,
                     C > 2 ? Gi(i, 2) : 0.0, C > 3 ? Gi(i, 3) : 0.0);
      EqLocationJhdStep(inv.data(), rhs.data(), C, dc.data());
      for (int i = 0; i < C; ++i) columns[std::size_t(i)].cor += dc[std::size_t(i)];
    }
    // One line per station: its P and S corrections (0 for a phase it has
    // no column for).
    stacor.Printf(" Stat. corr. for ITER: %d\n", k);
    for (const JhdStation& st : stations) {
      if (!st.used) continue;
      const auto p = run.colIndex.find("P" + st.name), q = run.colIndex.find("S" + st.name);
      if (p == run.colIndex.end() && q == run.colIndex.end()) continue;
      const double pc = p == run.colIndex.end() ? 0.0 : columns[std::size_t(p->second)].cor;
      const double sc = q == run.colIndex.end() ? 0.0 : columns[std::size_t(q->second)].cor;
      stacor.Printf("%s %10.4f %10.4f %10.4f %8.4f %8.4f\n", st.name.c_str(), st.lat, st.lon,
                    st.elev, pc, sc);
    }
    LAMBDA *= 0.5;
    jhdAccepted = accepted;
  }
  if (!stacor.Commit() || !reloc.Commit() || !log.Commit()) {
    for (const std::string& p : {outStacor, outReloc, outLog}) {
      std::error_code ec;
      std::filesystem::remove(p, ec);
    }
    return fail("cannot write the outputs in " + folder);
  }
  return 1;
}
