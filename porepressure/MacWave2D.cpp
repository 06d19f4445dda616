// The 2-D (x-z) poroelastic wave engine.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include <omp.h>

#include "core/TextReader.h"
#include "maplayers/GeoXY.h"
#include "maplayers/Geometry.h"
#include "platform/AtomicFile.h"
#include "platform/StrFormat.h"
#include "porepressure/MacWave.h"
#include "porepressure/MacWaveRun.h"
#include "waveform/SacHeader.h"

namespace {

// Constants of one formation as MacW2Half reads them in its loops. Each sweep rebuilds the list
// from coef_ plus the porosity and G in formations_, in the same order, so a value in rock_
// indexes all three lists.
struct MacW2Coef {
  double R11, R12, R22, N, P, Q, R, BB, phi, G;
};

bool MacW2Has(const char* line, const char* part) { return std::strstr(line, part) != nullptr; }

// Reads three comma-separated numbers right after the first occurrence of key, such as
// "p0=10,0,5". A line with fewer than three gives false and may leave p partly filled, so callers
// must not use p then.
bool MacW2Point(const char* line, const char* key, double p[3]) {
  const char* s = std::strstr(line, key);
  if (!s) return false;
  return std::sscanf(s + std::strlen(key), "%lf,%lf,%lf", &p[0], &p[1], &p[2]) == 3;
}

// FieldName indexes this table with the field number, so its order must stay that of the field
// constants that index U_ and W_.
const char* const kMacW2Names[] = {"Vxs", "Vzs", "Txx", "Tzz", "Txz", "Vxf", "Vzf", "Pp"};

}  // namespace

const char* QZ_MacWave2D::FieldName(int f) { return f >= 0 && f < kFields ? kMacW2Names[f] : ""; }

QZ_MacWave2D::QZ_MacWave2D() = default;
QZ_MacWave2D::~QZ_MacWave2D() = default;

// Reads the model in three passes over one open file: the mesh section, then sources and stations,
// then formations and rock regions. Returns 1 on success and 0 after Fail; skipped lines only add
// to warnings_. The title, time step, flags and snapshot settings are stored as they are met, so
// after a failure the object can hold part of the new model.
int QZ_MacWave2D::ReadModel(const std::string& path) {
  error_.clear();
  warnings_.clear();
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path.c_str());
  // The comma operator drops the result of Fail and makes the int function return 0, a form used
  // for the other failures here too.
  if (!f) return Fail("cannot open " + path), 0;
  char line[256];
  int ngx = 151, ngz = 151;
  float x0 = 0, x1 = 150, z0 = 0, z1 = 150;
  bool closed = false;
  while (ReadDataLine(line, f, int(sizeof line))) {
    if (MacW2Has(line, "</mesh>")) {
      closed = true;
      break;
    }
    if (MacW2Has(line, "<title")) {
      const char* p = std::strstr(line, "title>");
      title.clear();
      if (p) {
        // Takes the text after the opening tag up to the next quote or '<', so <title>"Layer
        // test"</title> gives Layer test. With neither on the line, the title ends at the first
        // blank, comma, semicolon or line end.
        p += 6;
        while (*p == ' ' || *p == '"') ++p;
        const char* q = std::strpbrk(p, "\"<");
        if (!q) q = std::strpbrk(p, " ,;\t\r\n");
        title = q ? std::string(p, q) : std::string(p);
      }
    } else if (MacW2Has(line, "<mesh")) {
      continue;
    } else if (MacW2Has(line, "<x>")) {
      x0 = float(GetKeyInt(line, "min=", 0));
      x1 = float(GetKeyInt(line, "max=", 150));
      ngx = GetKeyInt(line, "ng=", 151);
      flagLeft = GetKeyInt(line, "left-boundary=", 0);
      flagRight = GetKeyInt(line, "right-boundary=", 0);
    } else if (MacW2Has(line, "<y>")) {
      ymin = float(GetKeyInt(line, "min=", 0));
      ymax = float(GetKeyInt(line, "max=", 1));
    } else if (MacW2Has(line, "<z>")) {
      z0 = float(GetKeyInt(line, "min=", 0));
      z1 = float(GetKeyInt(line, "max=", 150));
      ngz = GetKeyInt(line, "ng=", 151);
      flagUpper = GetKeyInt(line, "upper-boundary=", 0);
      flagLower = GetKeyInt(line, "lower-boundary=", 0);
    } else if (MacW2Has(line, "<t>")) {
      dt = GetKeyFloat(line, "dt=", 0.0001f);
      nt = GetKeyInt(line, "nt=", 2048);
    } else if (MacW2Has(line, "<snap>")) {
      snapInterval = GetKeyInt(line, "mp=", 50);
      snapSecond = GetKeyInt(line, "ns=", 50);
      snapLast = GetKeyInt(line, "ne=", 2000);
    } else if (MacW2Has(line, "<opt")) {
      gma = GetKeyFloat(line, "gma=", 1.0f);
    }
  }
  if (!closed) return Fail(path + ": the file ends inside the <mesh> section"), 0;
  // At least two nodes per axis are needed because the cell size below divides by the node count
  // less one. The negated comparisons also turn down values that are not numbers.
  if (ngx < 2 || ngz < 2 || !(x1 > x0) || !(z1 > z0))
    return Fail(path + ": the <x> and <z> axes need ng= of at least 2 and max= above min="), 0;
  if (!(dt > 0) || nt < 0)
    return Fail(path + ": the <t> line needs dt= above 0 and nt= not below 0"), 0;
  // The product is taken in 64 bits because two int node counts can multiply past the range of int
  // before the limit is checked.
  const long long cells = (long long)ngx * ngz;
  if (cells > QZ_MacWave3D::MaxCells())
    return Fail(path + ": the grid needs more memory than this machine has"), 0;
  nx = ngx, nz = ngz;
  xmin = x0, xmax = x1, zmin = z0, zmax = z1;
  // Nodes sit on both ends of the axis, so there is one interval fewer than nodes: min 0, max 150
  // and ng 151 give dx = 150 / 150 = 1.
  dx = double(xmax - xmin) / (nx - 1);
  dz = double(zmax - zmin) / (nz - 1);
  fx = fz = 0, lx = nx - 1, lz = nz - 1;
  FreeFields();
  // Four planes over the grid: x and z amplitudes, the shear amplitude, and a mark that is 1 where
  // the first two are a force. They must have their full size before the source lines are read,
  // because the Add functions write straight into them.
  src_.assign(4, std::vector<float>(std::size_t(cells), 0.0f));
  srcCellsDirty_ = true;
  // Cells that no rock region covers keep 0 and so belong to the first formation. This is why a
  // model without formations is refused further down.
  rock_.assign(std::size_t(cells), 0);
  stations_.clear();
  stationPos_.clear();
  markers_.clear();
  formations_.clear();

  closed = false;
  bool formationOpen = false;
  while (ReadDataLine(line, f, int(sizeof line))) {
    if (MacW2Has(line, "</FV_mesh_maker>")) {
      closed = true;
      break;
    }
    if (MacW2Has(line, "<formation")) {
      // The formation tag ends this section without a closing tag of its own, so it sets both
      // flags. If </FV_mesh_maker> comes first, only closed is set and the missing formation
      // section is reported instead.
      closed = formationOpen = true;
      break;
    }
    if (MacW2Has(line, "src_fun")) {
      ReadSourceFunction(line);
    } else if (MacW2Has(line, "src_i")) {
      const float x = GetKeyFloat(line, "x=", 50.0f), z = GetKeyFloat(line, "z=", 50.0f),
                  pot = GetKeyFloat(line, "pot=", 1.0f);
      const std::string type = GetKeyWord(line, "type=", "");
      // The Add functions return 0 for a point outside the grid, so -1 is kept for a type that
      // matched none of the names and has already had its warning.
      int added = -1;
      if (type.find("force") != std::string::npos)
        added = AddForceSource(x, z, GetKeyFloat(line, "fx=", 0), GetKeyFloat(line, "fz=", 1.0f));
      else if (type.find("iso") != std::string::npos)
        added = AddIsoSource(x, z, pot);
      else if (type.find("SH") != std::string::npos)
        added = AddShSource(x, z, pot);
      else
        warnings_.push_back(std::string("source of unknown type skipped: ") + line);
      if (added == 0) warnings_.push_back(std::string("source outside the grid skipped: ") + line);
    } else if (MacW2Has(line, "sta_")) {
      double p0[3], p1[3];
      const double ta = GetKeyFloat(line, "ta=", 2.0f);
      if (!MacW2Point(line, "p0=", p0) || !MacW2Point(line, "p1=", p1) || !(ta > 0)) {
        warnings_.push_back(std::string("line of stations without p0=, p1= or a spacing ta= "
                                        "above 0 skipped: ") +
                            line);
        continue;
      }
      const double d[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
      const double L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // Stations start at p0 and go on every ta metres while short of p1. A line of 10 m with ta 2
      // gives 5 stations, at 0, 2, 4, 6 and 8 m; p1 itself gets none. A line of zero length gives
      // none, which also keeps the division by L from running.
      const double n = L > 0 ? std::ceil(L / ta) : 0;
      if (n > kMaxStations) {
        warnings_.push_back(std::string("line of more than 1001 stations skipped: ") + line);
        continue;
      }
      for (int m = 0; m < int(n); ++m) {
        const double x = p0[0] + m * ta * d[0] / L, z = p0[2] + m * ta * d[2] / L;
        const double fi = std::floor((x - xmin) / dx), fk = std::floor((z - zmin) / dz);
        // The range is tested on the doubles, before the casts to int, because casting a double
        // outside the range of int is undefined. The negated form also rejects a value that is not
        // a number.
        if (!(fi >= 0 && fi < nx && fk >= 0 && fk < nz)) {
          warnings_.push_back(
              platform::StrFormat("station at (%g, %g) outside the grid skipped", x, z));
          continue;
        }
        if (GetStationCount() >= kMaxStations) {
          warnings_.push_back("stations beyond the 1001st skipped");
          break;
        }
        // stations_ is a flat list of column and row pairs, while stationPos_ has one entry per
        // station with z turned to point up. Both use the node at or before the requested point,
        // not the point itself.
        stations_.insert(stations_.end(), {int(fi), int(fk)});
        stationPos_.push_back({xmin + fi * dx, 0, -(zmin + fk * dz), 0, 0, 0});
      }
    }
  }
  if (!closed) return Fail(path + ": the file ends inside the source and station section"), 0;
  if (!CheckSourceType()) return Fail(path + ": " + error_), 0;
  if (!formationOpen) return Fail(path + ": the model has no <formation> section"), 0;

  struct Region {
    // A region waits here until the section has been read, so its rock number may name a formation
    // that stands further down in the file. The text of the line is kept for the warning.
    int rock, i0, i1, k0, k1;
    std::vector<QZ_XY> polygon;
    std::string line;
  };
  std::vector<Region> regions;
  closed = false;
  while (ReadDataLine(line, f, int(sizeof line))) {
    if (MacW2Has(line, "</FV_mesh_maker>") || MacW2Has(line, "</formation")) {
      closed = true;
      break;
    }
    if (MacW2Has(line, "stra")) {
      if (int(formations_.size()) >= kMaxFormations) {
        warnings_.push_back(std::string("formation beyond the 50th skipped: ") + line);
      } else {
        QZ_MacFormation fm;
        fm.rhoS = GetKeyFloat(line, "en=", 2500);
        fm.rhoF = GetKeyFloat(line, "_f=", 1000);
        fm.G = GetKeyFloat(line, "G=", 4e9f);
        fm.phi = GetKeyFloat(line, "ai=", 0.05f);
        fm.eta = GetKeyFloat(line, "sc=", 0.001f);
        fm.kappa = GetKeyFloat(line, "rm=", 1e-14f);
        fm.alpha = GetKeyFloat(line, "rt=", 3);
        fm.Ks = GetKeyFloat(line, "Ks=", 6e9f);
        fm.Kf = GetKeyFloat(line, "Kf=", 2.5e9f);
        fm.Kd = GetKeyFloat(line, "Kd=", 5e9f);
        formations_.push_back(fm);
      }
    }
    // This test is apart from the "stra" one above, so a line holding both words defines a
    // formation and a region.
    if (!MacW2Has(line, "rock")) continue;
    // A region starts as the whole grid, and the forms below narrow it: "X:" limits only the
    // columns, "Z:" only the rows, "XZ:" both, while a polygon keeps the full box and is tested
    // cell by cell.
    Region r{GetKeyInt(line, "rock=", 0), 0, lx, 0, lz, {}, line};
    // Both ends of a range round up to a node and are clamped to the grid. With xmin 0 and dx 1,
    // the range 10.2 to 20 becomes columns 11 to 20, both included.
    auto ix = [&](float v) { return int(std::clamp(std::ceil((v - xmin) / dx), 0.0, double(lx))); };
    auto iz = [&](float v) { return int(std::clamp(std::ceil((v - zmin) / dz), 0.0, double(lz))); };
    float v[4];
    const char* at;
    // "XZ:" has to be tried first, because the text also contains "Z:" and would otherwise be read
    // as a range of rows only.
    if ((at = std::strstr(line, "XZ:"))) {
      if (std::sscanf(at + 3, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) < 4) {
        warnings_.push_back(std::string("rock region with too few numbers skipped: ") + line);
        continue;
      }
      r.i0 = ix(v[0]), r.i1 = ix(v[1]), r.k0 = iz(v[2]), r.k1 = iz(v[3]);
    } else if ((at = std::strstr(line, "X:")) || (at = std::strstr(line, "Z:"))) {
      const bool isX = at[0] == 'X';
      if (std::sscanf(at + 2, "%f %f", &v[0], &v[1]) < 2) {
        warnings_.push_back(std::string("rock region with too few numbers skipped: ") + line);
        continue;
      }
      if (isX)
        r.i0 = ix(v[0]), r.i1 = ix(v[1]);
      else
        r.k0 = iz(v[0]), r.k1 = iz(v[1]);
    } else if ((at = std::strstr(line, "P:"))) {
      double q[14];
      int c = 0;
      const char* s = at + 2;
      while (c < 14) {
        // strtod leaves end at s when it finds no further number, which ends the list. The bound
        // of 14 keeps the writes inside q.
        char* end = nullptr;
        const double x = std::strtod(s, &end);
        if (end == s) break;
        q[c++] = x;
        s = end;
      }
      const int vertices = (c - 1) / 2;
      if (vertices < 3) {
        warnings_.push_back(std::string("rock polygon of fewer than 3 corners skipped: ") + line);
        continue;
      }
      for (int m = 0; m < vertices; ++m) r.polygon.emplace_back(q[2 * m], q[2 * m + 1]);
    } else {
      continue;
    }
    regions.push_back(std::move(r));
  }
  if (!closed) return Fail(path + ": the file ends inside the <formation> section"), 0;
  if (formations_.empty())
    return Fail(path + ": the model has no formation (a \"stra\" line in <formation>)"), 0;
  // Regions are painted in file order, so where two overlap the later line decides the formation.
  for (const Region& r : regions) {
    if (r.rock < 0 || r.rock >= int(formations_.size())) {
      warnings_.push_back(platform::StrFormat("rock=%d names no formation (%d read); the region "
                                              "line is skipped: ",
                                              r.rock, int(formations_.size())) +
                          r.line);
      continue;
    }
    for (int k = r.k0; k <= r.k1; ++k)
      for (int i = r.i0; i <= r.i1; ++i) {
        if (!r.polygon.empty() &&
            QZ_Geometry::InsidePolygonLoose(r.polygon, (i + 0.5) * dx, (k + 0.5) * dz) < 0)
          continue;
        rock_[Cell(i, k)] = std::int16_t(r.rock);
      }
  }
  return 1;
}

// Sets the same amplitude for both normal stresses in the cell that holds the point. Returns the
// number of markers added, here one for each of four directions, or 0 when the point is outside
// the grid. Values are assigned, so a second source of this kind in the same cell replaces the
// first.
int QZ_MacWave2D::AddIsoSource(float x, float z, float pot) {
  srcCellsDirty_ = true;
  const double fi = std::floor((x - xmin) / dx), fk = std::floor((z - zmin) / dz);
  if (!(fi >= 0 && fi < nx && fk >= 0 && fk < nz)) return 0;
  const int i = int(fi) + fx, k = int(fk) + fz;
  src_[0][Cell(i, k)] = src_[1][Cell(i, k)] = pot;
  const double dirs[4][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  for (auto& d : dirs) markers_.push_back({i * dx, 0, -k * dz, d[0], d[1], d[2]});
  return 4;
}

int QZ_MacWave2D::AddShSource(float x, float z, float pot) {
  srcCellsDirty_ = true;
  const double fi = std::floor((x - xmin) / dx), fk = std::floor((z - zmin) / dz);
  if (!(fi >= 0 && fi < nx && fk >= 0 && fk < nz)) return 0;
  const int i = int(fi) + fx, k = int(fk) + fz;
  src_[2][Cell(i, k)] = pot;
  markers_.push_back({i * dx, 0, -k * dz, 0, 1, 0});
  return 1;
}

// Stores the two force components and marks the cell in plane 3, which makes InjectSource drive
// velocities instead of stresses there. The marker holds the unit direction with z pointing up; a
// zero force gets a zero direction instead of a division by zero.
int QZ_MacWave2D::AddForceSource(float x, float z, float fxv, float fzv) {
  srcCellsDirty_ = true;
  const double fi = std::floor((x - xmin) / dx), fk = std::floor((z - zmin) / dz);
  if (!(fi >= 0 && fi < nx && fk >= 0 && fk < nz)) return 0;
  const int i = int(fi) + fx, k = int(fk) + fz;
  src_[0][Cell(i, k)] = fxv, src_[1][Cell(i, k)] = fzv, src_[3][Cell(i, k)] = 1.0f;
  const double L = std::sqrt(double(fxv) * fxv + double(fzv) * fzv);
  markers_.push_back({i * dx, 0, -k * dz, L > 0 ? fxv / L : 0, 0, L > 0 ? -fzv / L : 0});
  return 1;
}

// Makes a run start from rest: fields U_ and work copies W_ are zeroed, and time and step count
// return to 0. The zeros matter at the grid edges too, since the sweeps read edge cells that they
// do not update. The coefficients are derived here when their number differs from that of the
// formations.
bool QZ_MacWave2D::AllocateForRun() {
  if (rock_.empty()) return Fail("no model has been read");
  if (coef_.size() != formations_.size()) {
    coef_.clear();
    for (const auto& f : formations_) coef_.push_back(QZ_MacDeriveCoefficients(f));
  }
  const std::size_t cells = std::size_t(nx) * nz;
  U_.assign(kFields, std::vector<double>(cells, 0.0));
  W_.assign(kFields, std::vector<double>(cells, 0.0));
  t_ = 0;
  step_ = 0;
  return true;
}

int QZ_MacWave2D::Start(const std::string& outputPath) { return StartRun(*this, outputPath, 50); }

int QZ_MacWave2D::Begin(const std::string& outputPath) { return StartRun(*this, outputPath, 0); }

int QZ_MacWave2D::Release() { return ReleaseRun(); }

int QZ_MacWave2D::Step(int n) { return StepRun(*this, n); }

// One time step: the sources are added to U_, then each axis is swept twice, the second time with
// the difference directions reversed. A sweep advances its own axis by dt / 2, so two of them make
// the full step, while t_ takes a quarter of dt per sweep to end at dt.
void QZ_MacWave2D::AdvanceOne() {
  InjectSource(SourceValue());
  const double h = dt / 4;
  SweepZ(true), t_ += h;
  SweepX(true, true), t_ += h;
  SweepZ(false), t_ += h;
  SweepX(false, false), t_ += h;
}

void QZ_MacWave2D::InjectSource(double s) {
  const float *c0 = src_[0].data(), *c1 = src_[1].data(), *c2 = src_[2].data(),
              *c3 = src_[3].data();
  // The cells that hold a source, found again after the sources change.
  if (srcCellsDirty_) {
    // Only the listed cells are visited in later steps, so the grid is scanned once after a change
    // of sources. Plane 3 need not be tested, since a force whose components are both zero adds
    // nothing.
    srcCells_.clear();
    for (std::size_t c = 0; c < std::size_t(nx) * nz; ++c)
      if (!(c0[c] == 0 && c1[c] == 0 && c2[c] == 0)) srcCells_.push_back(c);
    srcCellsDirty_ = false;
  }
  QZ_MacFlushGuard flush;
  for (const std::size_t c : srcCells_) {
    const QZ_MacFormation& m = formations_[rock_[c]];
    // A force is shared between solid and fluid by porosity: with phi 0.05 and s * c0 = 1, Vxs
    // gains 0.95 and Vxf gains 0.05. The other sources add to the stresses, scaled by the shear
    // modulus G of the cell's formation.
    if (c3[c] > 0) {
      U_[Vxs][c] += (1 - m.phi) * s * c0[c];
      U_[Vzs][c] += (1 - m.phi) * s * c1[c];
      U_[Vxf][c] += m.phi * s * c0[c];
      U_[Vzf][c] += m.phi * s * c1[c];
    } else {
      U_[Txx][c] += s * m.G * c0[c];
      U_[Tzz][c] += s * m.G * c1[c];
      U_[Txz][c] += s * m.G * c2[c];
    }
  }
}

namespace {

// t = base + sk (7 f0 - 8 f1 + f2) + cf s along a span, base = u
// (predictor) or (u + w) / 2 (corrector; t may be u); a missing f2 or s adds
// 0 (the same bits as adding a zero term).
template <bool Corrector, bool HasF2, bool HasS>
inline void MacW2CombineOf(double* t, const double* u, const double* w, const double* f0,
                           const double* f1, const double* f2, const double* s, int n, double sk,
                           double cf) {
#pragma omp simd
  // Each element depends on index i alone, so the loop can run on vectors even when t is u. The
  // template flags are constants, which lets the tests inside the loop drop out.
  for (int i = 0; i < n; ++i) {
    const double base = Corrector ? 0.5 * (u[i] + w[i]) : u[i];
    const double g = HasF2 ? f2[i] : 0.0;
    const double src = HasS ? cf * s[i] : 0.0;
    t[i] = base + sk * (7 * f0[i] - 8 * f1[i] + g) + src;
  }
}

void MacW2Combine(double* t, const double* u, const double* w, const double* f0, const double* f1,
                  const double* f2, const double* s, int n, double sk, double cf) {
  // The three bits select the template: 4 for a corrector, 2 for a third flux, 1 for a source. A
  // corrector in the two-point form with a source gives 4 + 1 = 5.
  const int form = (w ? 4 : 0) + (f2 ? 2 : 0) + (s ? 1 : 0);
  switch (form) {
    case 0: return MacW2CombineOf<false, false, false>(t, u, w, f0, f1, f2, s, n, sk, cf);
    case 1: return MacW2CombineOf<false, false, true>(t, u, w, f0, f1, f2, s, n, sk, cf);
    case 2: return MacW2CombineOf<false, true, false>(t, u, w, f0, f1, f2, s, n, sk, cf);
    case 3: return MacW2CombineOf<false, true, true>(t, u, w, f0, f1, f2, s, n, sk, cf);
    case 4: return MacW2CombineOf<true, false, false>(t, u, w, f0, f1, f2, s, n, sk, cf);
    case 5: return MacW2CombineOf<true, false, true>(t, u, w, f0, f1, f2, s, n, sk, cf);
    case 6: return MacW2CombineOf<true, true, false>(t, u, w, f0, f1, f2, s, n, sk, cf);
    default: return MacW2CombineOf<true, true, true>(t, u, w, f0, f1, f2, s, n, sk, cf);
  }
}

// One half-step of the 2-D scheme over cells (i, k) of a box, along x (d 0)
// or z (d 1). Slots: solid velocity along, across; normal stress along,
// across; shear; fluid velocity along, across; fluid stress.
struct MacW2Half {
  const std::vector<MacW2Coef>* C;
  const std::int16_t* rock;
  double dt, h, gma;
  // Distance in memory between neighbours along the sweep: 1 along x and nx along z.
  long st;
  // Field pointers in slot order, not in field order. The sweeps fill them so that slot 0 is the
  // velocity along the sweep, which lets one set of formulas serve both axes.
  double* U[8];
  double* W[8];
  bool predictor, forward, twoPoint;

  void Flux(double* const* X, long c, double F[8]) const {
    const MacW2Coef& m = (*C)[rock[c]];
    const double vsd = X[0][c], vfd = X[5][c], tdd = X[2][c], pp = X[7][c];
    F[0] = m.R22 * tdd - m.R12 * pp;
    F[1] = m.R22 * X[4][c];
    F[2] = m.P * vsd + m.Q * vfd;
    F[3] = (m.P - 2 * m.N) * vsd + m.Q * vfd;
    F[4] = m.N * X[1][c];
    F[5] = -m.R12 * tdd + m.R11 * pp;
    F[6] = -m.R12 * X[4][c];
    F[7] = m.Q * vsd + m.R * vfd;
  }
  // Fluxes of the n cells from c on (consecutive in memory), slot-major:
  // F[q * ld + i].
  // Cells of one formation come in runs along a row: each run takes its
  // coefficients once and goes on vectors (the same products per cell).
  void FluxSpan(long c, int n, double* F, int ld) const {
    // The predictor takes fluxes from the current fields U, the corrector from the predicted
    // fields W. The flags must therefore be set before this call as well as before Span.
    double* const* X = predictor ? U : W;
    for (int i = 0; i < n;) {
      // Finds the run of cells with the same formation. Rock numbers 0 0 1 1 1 give two vector
      // loops, of 2 and 3 cells.
      const std::int16_t r = rock[c + i];
      int j = i + 1;
      while (j < n && rock[c + j] == r) ++j;
      const MacW2Coef& m = (*C)[r];
      const double R22 = m.R22, R12 = m.R12, R11 = m.R11, P = m.P, Q = m.Q, R = m.R, N = m.N;
      const double P2N = m.P - 2 * m.N, mR12 = -m.R12;
      const double *vsd = X[0] + c, *vsa = X[1] + c, *tdd = X[2] + c, *tsh = X[4] + c,
                   *vfd = X[5] + c, *pp = X[7] + c;
      double *f0 = F, *f1 = F + ld, *f2 = F + 2 * ld, *f3 = F + 3 * ld, *f4 = F + 4 * ld,
             *f5 = F + 5 * ld, *f6 = F + 6 * ld, *f7 = F + 7 * ld;
#pragma omp simd
      for (int k = i; k < j; ++k) {
        f0[k] = R22 * tdd[k] - R12 * pp[k];
        f1[k] = R22 * tsh[k];
        f2[k] = P * vsd[k] + Q * vfd[k];
        f3[k] = P2N * vsd[k] + Q * vfd[k];
        f4[k] = N * vsa[k];
        f5[k] = mR12 * tdd[k] + R11 * pp[k];
        f6[k] = mR12 * tsh[k];
        f7[k] = Q * vsd[k] + R * vfd[k];
      }
      i = j;
    }
  }
  // The n cells from c on, from the fluxes at each cell (F0), one cell on
  // along the sweep (F1) and two on (F2; null for the two-point form), all
  // slot-major with stride ld. Each flux is computed once per half-step and
  // used by the three cells that need it. The friction and porosity
  // gradient terms first (per cell, by formation), then each slot along the
  // span on vectors. S: scratch of 4 n.
  void Span(long c0, int n, const double* F0, const double* F1, const double* F2, int ld,
            double* S) const {
    const long o1 = forward ? st : -st;
    // The predictor reads U and writes W; the corrector reads W and U and writes its result over
    // U. After the corrector the old values of those cells are gone, so whatever still needs them
    // must have run before.
    double* const* X = predictor ? U : W;
    double* const* T = predictor ? W : U;
    double *S0 = S, *S5 = S + n, *S23 = S + 2 * n, *S7 = S + 3 * n;
    bool coupled = false;
    for (int i = 0; i < n;) {
      const std::int16_t r = rock[c0 + i];
      int j = i + 1;
      while (j < n && rock[c0 + j] == r) ++j;
      const MacW2Coef& m = (*C)[r];
      // Friction depends on the velocity of the solid relative to the fluid and acts on both with
      // their own factors. Only the velocities along the sweep get it, so the x friction is
      // applied in the x sweeps and the z friction in the z sweeps, without counting twice.
      const double a0 = -(m.R12 + m.R22) * m.BB, a5 = (m.R11 + m.R12) * m.BB;
      const double *vs = X[0] + c0, *vf = X[5] + c0;
#pragma omp simd
      for (int k = i; k < j; ++k) {
        const double dv = vs[k] - vf[k];
        S0[k] = a0 * dv;
        S5[k] = a5 * dv;
        // The coupling terms must be cleared for the whole span, because the loop below fills only
        // cells at a formation boundary and the combine step then reads all n.
        S23[k] = S7[k] = 0;
      }
      i = j;
    }
    if (gma != 0) {
      // The porosity gradient toward the next cell along the sweep: zero
      // inside a formation.
      for (int i = 0; i < n; ++i) {
        const long c = c0 + i;
        if (rock[c + o1] == rock[c]) continue;
        const MacW2Coef& m = (*C)[rock[c]];
        const double phiN = (*C)[rock[c + o1]].phi;
        // The difference is taken toward increasing coordinate in both directions. With porosity
        // 0.05 on the lower side, 0.15 on the upper and h = 1, the forward form gives 0.15 - 0.05
        // and the backward form, seen from the upper cell, also gives 0.1.
        const double grad = (forward ? phiN - m.phi : m.phi - phiN) / h;
        if (grad != 0) {
          const double e = gma * grad / m.phi * (-(X[0][c] - X[5][c]));
          S23[i] = m.Q * e;
          S7[i] = m.R * e;
          coupled = true;
        }
      }
    }
    // The weights belong to a sweep of dt / 2. For fluxes 0, 1, 2 in successive cells the forward
    // sum is 7 * 0 - 8 * 1 + 2 = -6, and times -dt / (12 h) it gives dt / (2 h), the slope 1 / h
    // times dt / 2. Backward, 7 * 2 - 8 * 1 + 0 = 6 with the plus sign gives the same. The
    // corrector halves the weight because its base is already the mean of u and w.
    const double kf = predictor ? dt / (12 * h) : dt / (24 * h);
    const double sk = (forward ? -1.0 : 1.0) * kf, cf = predictor ? dt / 2 : dt / 4;
    // A null entry selects the form without a source term. The coupling arrays are passed only
    // when some cell of the span met a change of porosity, so spans inside one formation skip that
    // work.
    const double* sources[8] = {
        S0, nullptr, coupled ? S23 : nullptr, coupled ? S23 : nullptr, nullptr,
        S5, nullptr, coupled ? S7 : nullptr};
    for (int q = 0; q < 8; ++q)
      MacW2Combine(T[q] + c0, U[q] + c0, predictor ? nullptr : W[q] + c0, F0 + q * ld, F1 + q * ld,
                   F2 ? F2 + q * ld : nullptr, sources[q], n, sk, cf);
  }
};

}  // namespace

// Advances the fields along z over the interior columns. The predictor fills W_, MirrorZ sets the
// faces, and the corrector writes U_ in place, using the opposite difference direction. The
// argument gives the predictor's direction.
void QZ_MacWave2D::SweepZ(bool forwardFirst) {
  std::vector<MacW2Coef> C;
  for (std::size_t m = 0; m < coef_.size(); ++m) {
    const QZ_MacCoefficients& c = coef_[m];
    C.push_back(
        {c.R11, c.R12, c.R22, c.N, c.P, c.Q, c.R, c.BB, formations_[m].phi, formations_[m].G});
  }
  // z slots: Vzs, Vxs, Tzz, Txx, Txz, Vzf, Vxf, Pp.
  const int id[8] = {Vzs, Vxs, Tzz, Txx, Txz, Vzf, Vxf, Pp};
  MacW2Half H{&C, rock_.data(), dt, dz, gma, long(nx), {}, {}, true, true, false};
  for (int q = 0; q < 8; ++q) H.U[q] = U_[id[q]].data(), H.W[q] = W_[id[q]].data();
  const int i0 = fx + 1, i1 = lx - 1;
  const int width = i1 - i0 + 1;
  // Predictor and corrector of rows fz + 2 .. lz - 1 (the two-point form in
  // row lz - 1: the predictor's in SweepZ1, the corrector's in SweepZ2).
  const int k0 = fz + 2, k1 = lz - 1, total = k1 - k0 + 1;
  if (width > 0 && total > 0) {
    MacW2Half P = H, Q = H;
    P.predictor = true, P.forward = forwardFirst;
    Q.predictor = false, Q.forward = !forwardFirst;
#pragma omp parallel
    {
      QZ_MacFlushGuard flush;
      // Each worker takes a run of rows through both half-steps while the
      // rows are in its cache: the predictor a row ahead of the corrector
      // (SweepZ1 upward, SweepZ2 downward). The predicted rows a neighbour's
      // corrector needs (the last two of a run in SweepZ1, the first two in
      // SweepZ2) and those the mirror faces copy are made first, before
      // any corrector overwrites the fields they read.
      const int workers = omp_get_num_threads(), me = omp_get_thread_num();
      // Rows are shared out in runs rounded up: 10 rows over 4 workers give runs of 3, 3, 3 and 1.
      // With 8 workers the runs hold 2 rows and the last three workers get ka above kb, hence the
      // tests for an empty run. They must still reach the barrier and the single block.
      const int per = (total + workers - 1) / workers;
      const int ka = k0 + me * per, kb = std::min(k1, ka + per - 1);
      const std::size_t rowSize = 8 * std::size_t(width);
      // Scratch kept by each worker from step to step (every entry is
      // written before it is read).
      thread_local std::vector<double> uRing, wRing, sources;
      uRing.resize(3 * rowSize), wRing.resize(3 * rowSize), sources.resize(4 * std::size_t(width));
      int uTag[3], wTag[3];
      auto forget = [&] {
        for (int s = 0; s < 3; ++s) uTag[s] = wTag[s] = -1;
      };
      forget();
      // Fluxes of a row of the current (u) or predicted (w) fields, kept
      // for the three rows that use them.
      auto flux = [&](const MacW2Half& h, std::vector<double>& ring, int* tag, int r) {
        // Three consecutive rows fall into three different slots, for example rows 7, 8, 9 into 1,
        // 2, 0, so fetching one never overwrites another that the same Span call uses. Row 10 then
        // takes the slot of row 7. The tags must start cleared, since the kept scratch still holds
        // rows of an earlier sweep.
        const int slot = r % 3;
        if (tag[slot] != r) {
          h.FluxSpan(long(Cell(i0, r)), width, ring.data() + std::size_t(slot) * rowSize, width);
          tag[slot] = r;
        }
        return static_cast<const double*>(ring.data() + std::size_t(slot) * rowSize);
      };
      auto predict = [&](int k) {
        const int o = forwardFirst ? 1 : -1;
        // Going forward from row lz - 1 there is only row lz left; a third row would lie outside
        // the grid. Backward differences need no such case at the top, because the first row is fz
        // + 2 and reaches just to fz.
        const bool two = forwardFirst && k == lz - 1;
        P.Span(long(Cell(i0, k)), width, flux(P, uRing, uTag, k), flux(P, uRing, uTag, k + o),
               two ? nullptr : flux(P, uRing, uTag, k + 2 * o), width, sources.data());
      };
      auto correct = [&](int k) {
        const int o = forwardFirst ? -1 : 1;
        const bool two = !forwardFirst && k == lz - 1;
        Q.Span(long(Cell(i0, k)), width, flux(Q, wRing, wTag, k), flux(Q, wRing, wTag, k + o),
               two ? nullptr : flux(Q, wRing, wTag, k + 2 * o), width, sources.data());
      };
      auto early = [&](int k) {
        // Rows k0 and lz - 2 are the ones MirrorZ copies to the faces. The other early rows are
        // those at the end of the run toward which the predictor looks, because they read up to
        // two rows of the neighbour's run that its corrector will overwrite.
        return (forwardFirst ? k >= kb - 1 : k <= ka + 1) || k == k0 || k == lz - 2;
      };
      if (ka <= kb)
        for (int k = ka; k <= kb; ++k)
          if (early(k)) predict(k);
#pragma omp barrier
#pragma omp single
      // The barrier before this makes sure that the early rows of all workers are ready, and the
      // implicit barrier at the end of single holds the correctors back until the faces are set.
      MirrorZ();
      forget();
      if (ka <= kb) {
        if (forwardFirst) {
          // Going up, the corrector of row k needs predicted rows k, k - 1 and k - 2, and
          // overwrites a row that later predictors no longer read. The branch below runs downward
          // for the same reason, with its differences reversed.
          for (int k = ka; k <= kb; ++k) {
            if (!early(k)) predict(k);
            correct(k);
          }
        } else {
          for (int k = kb; k >= ka; --k) {
            if (!early(k)) predict(k);
            correct(k);
          }
        }
      }
    }
  }
  MirrorZ();
}

// Advances the fields along x, row by row, with the predictor and corrector each split into a main
// part and one cell at the edge. As a row depends on no other row, the workers need no early pass
// as in SweepZ.
void QZ_MacWave2D::SweepX(bool forwardFirst, bool mirror) {
  std::vector<MacW2Coef> C;
  for (std::size_t m = 0; m < coef_.size(); ++m) {
    const QZ_MacCoefficients& c = coef_[m];
    C.push_back(
        {c.R11, c.R12, c.R22, c.N, c.P, c.Q, c.R, c.BB, formations_[m].phi, formations_[m].G});
  }
  const int id[8] = {Vxs, Vzs, Txx, Tzz, Txz, Vxf, Vzf, Pp};
  MacW2Half H{&C, rock_.data(), dt, dx, gma, 1L, {}, {}, true, true, false};
  for (int q = 0; q < 8; ++q) H.U[q] = U_[id[q]].data(), H.W[q] = W_[id[q]].data();
  const int k0 = fz + 2, k1 = lz - 1;
  // The x half-steps of a row use that row only: each worker takes whole
  // rows through predictor, mirror faces and corrector while they are in
  // its cache.
  struct Span {
    // First and last column of the part, both included. A narrow grid can make i1 smaller than i0,
    // and such a part is skipped.
    int i0, i1;
    bool predictor, forward, twoPoint;
  };
  Span spans[4];
  // The single-cell parts are those with only one neighbour left in the difference direction. For
  // nx 151, the forward predictor covers columns 1 to 148 with three points and column 149 with
  // two, where only column 150 lies beyond.
  if (forwardFirst)  // SweepX1: the mirror faces follow the predictor
    spans[0] = {fx + 1, lx - 2, true, true, false}, spans[1] = {lx - 1, lx - 1, true, true, true},
    spans[2] = {fx + 2, lx - 1, false, false, false},
    spans[3] = {fx + 1, fx + 1, false, false, true};
  else  // SweepX2
    spans[0] = {fx + 2, lx - 1, true, false, false}, spans[1] = {fx + 1, fx + 1, true, false, true},
    spans[2] = {fx + 1, lx - 2, false, true, false}, spans[3] = {lx - 1, lx - 1, false, true, true};
  // The backward-first sweep sets no faces of its own; its corrector reads in column lx what
  // earlier mirroring left in W_.
  const bool faces = forwardFirst && mirror;
#pragma omp parallel
  {
    QZ_MacFlushGuard flush;
    thread_local std::vector<double> F, sources;
    F.resize(std::size_t(8) * std::size_t(nx + 2)),
        sources.resize(std::size_t(4) * std::size_t(nx));
#pragma omp for schedule(static)
    for (int k = k0; k <= k1; ++k)
      for (int p = 0; p < 4; ++p) {
        const Span& sp = spans[p];
        if (sp.i1 >= sp.i0) {
          MacW2Half h = H;
          h.predictor = sp.predictor, h.forward = sp.forward, h.twoPoint = sp.twoPoint;
          const int width = sp.i1 - sp.i0 + 1, reach = sp.twoPoint ? 1 : 2;
          // Fluxes of the span's cells and of the cells up to two beyond, once.
          const int first = sp.forward ? sp.i0 : sp.i0 - reach, span = width + reach;
          // F0 points at the span's own first cell within the row of fluxes. A backward
          // three-point part starting at column 2 has first = 0, so F0 is F + 2 and its neighbours
          // are F0 - 1 and F0 - 2. The slot stride is the whole span including the reach, not the
          // width.
          const double* F0 = F.data() + (sp.i0 - first);
          const long o = sp.forward ? 1 : -1;
          h.FluxSpan(long(Cell(first, k)), span, F.data(), span);
          h.Span(long(Cell(sp.i0, k)), width, F0, F0 + o, sp.twoPoint ? nullptr : F0 + 2 * o, span,
                 sources.data());
        }
        // Part 1 ends the predictor, and the corrector parts that follow read the faces in W_, so
        // the mirror must come between them.
        if (faces && (p == 1 || p == 3)) MirrorXRow(k);
      }
  }
  // The rows the half-steps leave out keep their faces mirrored too.
  if (faces)
    for (int k = 0; k < nz; ++k)
      if (k < k0 || k > k1) MirrorXRow(k), MirrorXRow(k);
}

// Sets the left and right face cells of row k in W_ from the cells two columns further in, where
// the flag is 1. Velocities along x are copied and Txx and the pressure change sign, so these two
// average to zero at the column between. Other flag values leave the face alone.
void QZ_MacWave2D::MirrorXRow(int k) {
  // With only two columns, the cell two further in would lie outside the row.
  if (lx - fx < 2) return;
  for (int side = 0; side < 2; ++side) {
    if ((side == 0 ? flagLeft : flagRight) != 1) continue;
    const int face = side == 0 ? fx : lx, inner = side == 0 ? fx + 2 : lx - 2;
    const std::size_t c = Cell(face, k), ci = Cell(inner, k);
    W_[Vxs][c] = W_[Vxs][ci];
    W_[Vxf][c] = W_[Vxf][ci];
    W_[Txx][c] = -W_[Txx][ci];
    W_[Pp][c] = -W_[Pp][ci];
  }
}

// The same mirror for the upper and lower faces, with Vzs, Vzf and Tzz in place of the x fields.
// It works on whole rows of W_, including the corner columns, and needs rows fz + 2 and lz - 2 to
// be predicted already.
void QZ_MacWave2D::MirrorZ() {
  if (lz - fz < 2) return;
  for (int side = 0; side < 2; ++side) {
    if ((side == 0 ? flagUpper : flagLower) != 1) continue;
    const int face = side == 0 ? fz : lz, inner = side == 0 ? fz + 2 : lz - 2;
    for (int i = 0; i < nx; ++i) {
      const std::size_t c = Cell(i, face), ci = Cell(i, inner);
      W_[Vzs][c] = W_[Vzs][ci];
      W_[Vzf][c] = W_[Vzf][ci];
      W_[Tzz][c] = -W_[Tzz][ci];
      W_[Pp][c] = -W_[Pp][ci];
    }
  }
}

// Sums kinetic and strain energy over the cells, per metre across the section. Returns 0 before
// the fields are allocated. The strain part divides by 2N, so it needs a shear coefficient N other
// than zero.
double QZ_MacWave2D::Energy() const {
  if (U_.empty()) return 0;
  double e = 0;
  for (std::size_t c = 0; c < std::size_t(nx) * nz; ++c) {
    const QZ_MacFormation& f = formations_[rock_[c]];
    const QZ_MacCoefficients& m = coef_[rock_[c]];
    // The coupling density r12 is negative for alpha above 1. With phi 0.05, densities 2500 and
    // 1000 and alpha 3, r12 = -100, r11 = 2375 + 100 = 2475 and r22 = 150; r11 + 2 * r12 + r22 =
    // 2425 is the bulk density again.
    const double r11 = (1 - f.phi) * f.rhoS - (1 - f.alpha) * f.phi * f.rhoF;
    const double r12 = (1 - f.alpha) * f.phi * f.rhoF, r22 = f.alpha * f.phi * f.rhoF;
    for (int q = 0; q < 2; ++q) {
      const double vs = U_[q == 0 ? Vxs : Vzs][c], vf = U_[q == 0 ? Vxf : Vzf][c];
      e += 0.5 * (r11 * vs * vs + 2 * r12 * vs * vf + r22 * vf * vf);
    }
    // Plane strain: (Txx, Tzz, s) = [[P, P-2N, Q], [P-2N, P, Q], [Q, Q, R]]
    // (exx, ezz, eps) and Txz = 2N exz; the energy by the inverse law.
    const double A = m.P, B = m.P - 2 * m.N, Q = m.Q, R = m.R;
    const double sx = U_[Txx][c], sz = U_[Tzz][c], s = U_[Pp][c];
    // Solve M e = sigma by sum and difference: exx - ezz = (sx - sz)/(A - B);
    // (sx + sz, s) = [[A + B, 2Q], [Q, R]] (ebar, eps) with ebar = exx + ezz.
    const double d1 = (sx - sz) / (A - B);
    const double a11 = A + B, a12 = 2 * Q, det = a11 * R - a12 * Q;
    const double ebar = (R * (sx + sz) - a12 * s) / det;
    const double eps = (a11 * s - Q * (sx + sz)) / det;
    const double exx = (ebar + d1) / 2, ezz = (ebar - d1) / 2;
    e += 0.5 * (sx * exx + sz * ezz + s * eps) + U_[Txz][c] * U_[Txz][c] / (2 * m.N);
  }
  return e * dx * dz;
}

// Appends one block: a line with the time, then for each station its column, row and five values.
// ReceiversToSac tells the two kinds of line apart by their number of fields, so both formats must
// change together. Vertical velocities are negated because z grows downward in the grid.
void QZ_MacWave2D::WriteReceivers(std::FILE* f) {
  std::string block = platform::StrFormat("%e\n", t_);
  for (std::size_t s = 0; s + 1 < stations_.size(); s += 2) {
    const std::size_t c = Cell(stations_[s], stations_[s + 1]);
    block += platform::StrFormat("%d %d %e %e %e %e %e\n", stations_[s], stations_[s + 1],
                                 U_[Vxs][c], -U_[Vzs][c], U_[Vxf][c], -U_[Vzf][c], U_[Pp][c]);
  }
  std::fputs(block.c_str(), f);
  std::fflush(f);
}

// Snapshots stand where the wave layer places the model: centred at 30 E,
// 30 N, 1e-5 degrees a metre, the x-z section over a square of its width.
double QZ_MacWave2D::SnapshotLon(double x) const { return 30.0 + (x - 0.5 * (xmin + xmax)) * 1e-5; }

// Writes the current fields as a text header followed by raw floats, and returns 0 on success and
// 1 on failure, the reverse of ReadModel.
int QZ_MacWave2D::WriteSnapshot() {
  if (U_.empty()) return 1;
  std::string head = platform::StrFormat("<Gmap formatted mesh data, t=%f>\n", t_);
  head += platform::StrFormat(
      "<meta>nGX=%d, nGY=%d, nGZ=%d, W=%f, E=%f, S=%f, N=%f, HD=%f, HU=%f, ORDER=\"XYZ\"\n", nx, 1,
      nz, SnapshotLon(xmin), SnapshotLon(xmax), SnapshotLon(xmin), SnapshotLon(xmin + nx * dx),
      double(-100.0f * zmax), double(-100.0f * zmin));
  head +=
      "name=\"Vxs, nm/s\"\nname=\"Vzs, nm/s\"\nname=\"Vxf, nm/s\"\nname=\"Vzf, nm/s\"\n"
      "name=\"Txx, nPa\"\nname=\"Txz, nPa\"\nname=\"Tzz, nPa\"\nname=\"Pp\")</meta>\n"
      "<data fmt=\"binary, float\">\n";
  // This order must match the name= entries of the header, because the binary data carries no
  // labels of its own.
  static const int order[8] = {Vxs, Vzs, Vxf, Vzf, Txx, Txz, Tzz, Pp};
  platform::AtomicFile file(folder_ + platform::StrFormat("/%05d_mac.xyz", step_), "wb");
  if (!file.IsOpen()) return 1;
  file.Write(head);
  std::vector<float> row(nx);
  // Each field is written whole before the next, from the bottom row up. The factor 1e9 brings the
  // values to the nano units named in the header.
  for (int q = 0; q < 8; ++q)
    for (int k = lz; k >= fz; --k) {
      const double* p = U_[order[q]].data() + Cell(0, k);
      for (int i = 0; i < nx; ++i) row[i] = float(p[i] * 1e9);
      file.Write(row.data(), row.size() * sizeof(float));
    }
  return file.Commit() ? 0 : 1;
}

// Turns the blocks of WriteReceivers into one SAC file per station and component. The sample
// interval, cell sizes and source position come from this object, so it must hold the model that
// produced the station file. Returns 1 if at least one file was written; single failures become
// warnings.
int QZ_MacWave2D::ReceiversToSac(const std::string&, const std::string& stationPath,
                                 const std::string& folder) {
  error_.clear();
  std::FILE* f = std::fopen(stationPath.c_str(), "r");
  if (!f) return Fail("cannot open the station file " + stationPath), 0;
  static const char* comp[5] = {"Vx_s", "Vz_s", "Vx_f", "Vz_f", "Pp"};
  char line[256];
  double time = 0, blockTime = 0;
  if (!std::fgets(line, sizeof line, f) || std::sscanf(line, "%lf", &time) != 1) {
    std::fclose(f);
    return Fail(stationPath + " holds no time line"), 0;
  }
  std::vector<std::array<int, 2>> pos;
  std::vector<std::array<double, 5>> block;
  bool more = false;
  while (std::fgets(line, sizeof line, f)) {
    int ix, iz;
    double v[5];
    // The first block fixes the number of stations: lines are taken while all seven fields parse.
    // A time line such as 1.000000e-04 stops at its decimal point, ends the block and is read
    // again as the next time.
    if (std::sscanf(line, "%d%d%lf%lf%lf%lf%lf", &ix, &iz, &v[0], &v[1], &v[2], &v[3], &v[4]) ==
        7) {
      pos.push_back({ix, iz});
      block.push_back({v[0], v[1], v[2], v[3], v[4]});
      continue;
    }
    more = std::sscanf(line, "%lf", &blockTime) == 1;
    break;
  }
  const std::size_t ns = pos.size();
  if (ns == 0) {
    std::fclose(f);
    return Fail(stationPath + " holds no station line"), 0;
  }
  std::vector<std::vector<float>> series(ns * 5);
  // Series are laid out by station, then component, so station 2, component 3 is entry 13. With
  // replace set, the newest sample is overwritten instead of a new one being added.
  auto store = [&](bool replace) {
    for (std::size_t s = 0; s < ns; ++s)
      for (int q = 0; q < 5; ++q) {
        auto& v = series[s * 5 + q];
        const float x = float(block[s][q] * 1e9);
        if (replace && !v.empty())
          v.back() = x;
        else
          v.push_back(x);
      }
  };
  store(false);
  double previous = time;
  while (more) {
    block.clear();
    for (std::size_t s = 0; s < ns; ++s) {
      int ix, iz;
      double v[5];
      if (!std::fgets(line, sizeof line, f) || std::sscanf(line, "%d%d%lf%lf%lf%lf%lf", &ix, &iz,
                                                           &v[0], &v[1], &v[2], &v[3], &v[4]) != 7)
        break;
      block.push_back({v[0], v[1], v[2], v[3], v[4]});
    }
    // A block cut short, as at the end of an interrupted file, is dropped whole, so that the
    // series stay equal in length and npts can be taken from the first one.
    if (block.size() != ns) break;
    // A time lower than the previous one replaces the last sample: times 0, 0.2, 0.1 leave two
    // samples, the second from the block at 0.1.
    store(previous > blockTime);
    previous = blockTime;
    more = std::fgets(line, sizeof line, f) && std::sscanf(line, "%lf", &blockTime) == 1;
  }
  std::fclose(f);
  const int npts = int(series[0].size());
  int written = 0;
  for (std::size_t s = 0; s < ns; ++s)
    for (int q = 0; q < 5; ++q) {
      QZ_SacHeader h;
      SacNewHeader(&h, float(dt), npts, 0.0f);
      h.b = 0;
      // The end time counts intervals, not samples: 5 samples at 0.1 s end at 0.4 s.
      h.e = h.b + (npts - 1) * h.delta;
      h.a = h.b;
      h.dist = float(s);
      h.az = 0;
      h.idep = q == 4 ? 6 : 7;
      const std::string st = platform::StrFormat("%04d", int(s));
      // SAC text fields have a fixed width, padded with blanks and without a closing zero, so
      // station 7 is stored as 0007 and four blanks. The min keeps a longer number inside the
      // eight bytes.
      std::memset(h.kstnm, ' ', 8);
      std::memcpy(h.kstnm, st.c_str(), std::min<std::size_t>(8, st.size()));
      std::memset(h.kinst, ' ', 8);
      std::memcpy(h.kinst, "mac", 3);
      std::memset(h.kcmpnm, ' ', 8);
      std::memcpy(h.kcmpnm, comp[q], std::strlen(comp[q]));
      // Metres along x become degrees at 1e-5 per metre from longitude 125. The source longitude
      // below uses the same origin and scale, so the two can be compared.
      h.stlo = float(125 + 1e-5 * pos[s][0] * dx);
      h.stla = 25.0f;
      h.stdp = 0;
      h.stel = float(-pos[s][1] * dz);
      if (!markers_.empty()) {
        h.evlo = float(125 + 1e-5 * markers_[0].x);
        h.evla = float(25 + 1e-5 * markers_[0].y);
        h.evdp = 0;
        h.evel = float(-markers_[0].z);
      }
      h.nzyear = 2010, h.nzjday = 1, h.nzhour = h.nzmin = h.nzsec = h.nzmsec = 0;
      const std::string out = folder + "/" + st + "_" + comp[q] + ".sac";
      if (SacWriteFile(out.c_str(), &h, series[s * 5 + q].data(), 1.0f) == 0)
        ++written;
      else
        warnings_.push_back("cannot write " + out);
    }
  if (written == 0) return Fail("no SAC file could be written in " + folder), 0;
  return 1;
}
