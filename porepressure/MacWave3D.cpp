// The 3-D poroelastic wave engine: model reader, sources, run, sweeps and
// files.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "maplayers/GeoXY.h"
#include "maplayers/Geometry.h"
#include "platform/AtomicFile.h"
#include "platform/StrFormat.h"
#include "porepressure/MacWave.h"
#include "porepressure/MacWaveRun.h"
#include "waveform/SacHeader.h"

#include <xmmintrin.h>

// Tiny wave tails far ahead of a front fall below the normal double range;
// arithmetic on such subnormal numbers is a hundred times slower, so the
// sweeps flush them to zero (on every worker alike: results stay the same on
// any thread count). The caller's flags come back when the guard ends.
QZ_MacFlushGuard::QZ_MacFlushGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
// The control register belongs to the thread that runs this code, so a guard must end on the
// thread that made it. That is why the loops declare it inside the parallel region, one per
// worker, and not once before it. The constructor only adds bits to the saved value, so rounding
// mode and exception masks stay as they were.
QZ_MacFlushGuard::~QZ_MacFlushGuard() { _mm_setcsr(saved_); }

namespace {

// Coefficients a cell's flux and coupling need, one entry per formation.
struct MacW3Coef {
  // Merges the derived coefficients with phi and G of the formation itself, so the inner loops
  // read one compact entry per cell through its rock index.
  double R11, R12, R22, N, P, Q, R, BB, phi, G;
};

// The entry number is the formation number, the same number rock_ holds for each cell. f must have
// at least as many entries as c. The sweeps and the source step build the table anew on each call,
// which costs one pass over at most 50 formations.
std::vector<MacW3Coef> MacW3Table(const std::vector<QZ_MacCoefficients>& c,
                                  const std::vector<QZ_MacFormation>& f) {
  std::vector<MacW3Coef> t(c.size());
  for (std::size_t m = 0; m < c.size(); ++m)
    t[m] = {c[m].R11, c[m].R12, c[m].R22, c[m].N,   c[m].P,
            c[m].Q,   c[m].R,   c[m].BB,  f[m].phi, f[m].G};
  return t;
}

bool MacW3Has(const char* line, const char* part) { return std::strstr(line, part) != nullptr; }

// Three numbers "x,y,z" after key; false when the key or a number is missing.
bool MacW3Point(const char* line, const char* key, double p[3]) {
  // Points at the first place where the key text occurs, even inside a longer word, so the key has
  // to be distinctive within the line.
  const char* s = std::strstr(line, key);
  if (!s) return false;
  // On a partial match the leading entries of p are already overwritten, so p may be used only
  // after a true result.
  return std::sscanf(s + std::strlen(key), "%lf,%lf,%lf", &p[0], &p[1], &p[2]) == 3;
}

std::string MacW3Title(const char* line) {
  const char* p = std::strstr(line, "title>");
  if (!p) return {};
  // Steps over the six characters of the search text, then over blanks and an opening quote.
  p += 6;
  while (*p == ' ' || *p == '"') ++p;
  // A quoted title may hold blanks and ends at the closing quote or the next tag. Without either
  // mark it ends at the first blank or separator, and failing that at the end of the line.
  const char* q = std::strpbrk(p, "\"<");
  if (!q) q = std::strpbrk(p, " ,;\t\r\n");
  return q ? std::string(p, q) : std::string(p);
}

// One formation from a "stra" line.
QZ_MacFormation MacW3Formation(const char* line) {
  // Each property falls back to its own default, so a line that names only some of them still
  // yields a full formation.
  QZ_MacFormation f;
  f.rhoS = GetKeyFloat(line, "en=", 2500);
  f.rhoF = GetKeyFloat(line, "_f=", 1000);
  f.G = GetKeyFloat(line, "G=", 4e9f);
  f.phi = GetKeyFloat(line, "ai=", 0.05f);
  f.eta = GetKeyFloat(line, "sc=", 0.001f);
  f.kappa = GetKeyFloat(line, "rm=", 1e-14f);
  f.alpha = GetKeyFloat(line, "rt=", 3);
  f.Ks = GetKeyFloat(line, "Ks=", 6e9f);
  f.Kf = GetKeyFloat(line, "Kf=", 2.5e9f);
  f.Kd = GetKeyFloat(line, "Kd=", 5e9f);
  return f;
}

// Axis of a grid line "<x>", "<y>" or "<z>": flags, extents, node count.
struct MacW3Axis {
  int flagA = 0, flagB = 0, n = 151;
  float min = 0, max = 150;
};
MacW3Axis MacW3ReadAxis(const char* line, const char* keyA, const char* keyB) {
  MacW3Axis a;
  a.flagA = GetKeyInt(line, keyA, 0);
  a.flagB = GetKeyInt(line, keyB, 0);
  // Extents are read as whole numbers and then kept as floats. With all defaults, 151 nodes over 0
  // to 150 give a spacing of 1.
  a.min = float(GetKeyInt(line, "min=", 0));
  a.max = float(GetKeyInt(line, "max=", 150));
  a.n = GetKeyInt(line, "ng=", 151);
  return a;
}

// A rock region as read, applied once the formation count is known.
struct MacW3Rock {
  // lo and hi are inclusive node indices per axis. The text line is kept so that a warning raised
  // after the whole section is read can still quote it.
  int rock = 0;
  int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  std::vector<QZ_XY> polygon;  // "P:" form: columns inside, every z layer
  std::string line;
};

const char* const kMacW3Names[] = {"Vxs", "Vys", "Vzs", "Txx", "Tyy", "Tzz", "Tyz",
                                   "Txz", "Txy", "Vxf", "Vyf", "Vzf", "Pp"};

}  // namespace

// The name table is indexed by the field enum, so its order must follow the enum. An index outside
// the range gives an empty name instead of reading past the table.
const char* QZ_MacWave3D::FieldName(int f) { return f >= 0 && f < kFields ? kMacW3Names[f] : ""; }

long long QZ_MacWave3D::MaxCells() {
  // Twenty-six double fields plus the model arrays (seven floats and a
  // 16-bit rock index) must fit in half the machine's memory.
  const long long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  // sysconf reports failure with a value that is not positive, and 8 GiB is assumed then. One cell
  // takes 26 * 8 + 7 * 4 + 2 = 238 bytes, so half of 8 GiB allows about 18 million cells.
  const long long memory = pages > 0 && size > 0 ? pages * size : (8LL << 30);
  const long long byMemory = memory / 2 / (26 * 8 + 7 * 4 + 2);
  // A positive cellLimit can lower the bound but not raise it above what memory allows. Zero means
  // no extra limit.
  return cellLimit > 0 ? std::min(cellLimit, byMemory) : byMemory;
}

long long QZ_MacWave3D::cellLimit = 0;

QZ_MacWave3D::QZ_MacWave3D() = default;
QZ_MacWave3D::~QZ_MacWave3D() = default;

// Reads three sections in file order: mesh, then sources and stations, then formations with rock
// regions. The order matters, because sources and stations need the grid spacing and regions need
// the grid size. Returns 1 on success and 0 with the reason in error_. Lines that can be skipped
// without spoiling the model add to warnings_ instead.
int QZ_MacWave3D::ReadModel(const std::string& path) {
  error_.clear();
  warnings_.clear();
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path.c_str());
  // The comma expression records the message through Fail and then returns 0. The other failure
  // exits of this method use the same form.
  if (!f)
    return Fail("cannot open " + path +
                (reader.LastError().empty() ? "" : ": " + reader.LastError())),
           0;
  char line[256];
  MacW3Axis ax, ay, az;
  bool closed = false;
  while (ReadDataLine(line, f, int(sizeof line))) {
    if (MacW3Has(line, "</mesh>")) {
      closed = true;
      break;
    }
    if (MacW3Has(line, "<title"))
      title = MacW3Title(line);
    else if (MacW3Has(line, "<mesh"))
      continue;
    else if (MacW3Has(line, "<x>"))
      ax = MacW3ReadAxis(line, "left-boundary=", "right-boundary=");
    else if (MacW3Has(line, "<y>"))
      ay = MacW3ReadAxis(line, "front-boundary=", "back-boundary=");
    else if (MacW3Has(line, "<z>"))
      az = MacW3ReadAxis(line, "upper-boundary=", "lower-boundary=");
    else if (MacW3Has(line, "<t>")) {
      dt = GetKeyFloat(line, "dt=", 0.0001f);
      nt = GetKeyInt(line, "nt=", 2048);
    } else if (MacW3Has(line, "<snap>")) {
      snapInterval = GetKeyInt(line, "mp=", 50);
      snapSecond = GetKeyInt(line, "ns=", 50);
      snapLast = GetKeyInt(line, "ne=", 2000);
    } else if (MacW3Has(line, "<opt")) {
      gma = GetKeyFloat(line, "gma=", 1.0f);
    }
  }
  // Reaching the end of the file also ends the loop, so the flag tells a properly closed section
  // from a file cut short.
  if (!closed) return Fail(path + ": the file ends inside the <mesh> section"), 0;
  const MacW3Axis* axes[3] = {&ax, &ay, &az};
  const char* names[3] = {"x", "y", "z"};
  for (int a = 0; a < 3; ++a) {
    // Two nodes are the least that give a spacing, since the extent is divided by n - 1 below.
    // Writing the test as not greater also rejects values that cannot be compared.
    if (axes[a]->n < 2 || !(axes[a]->max > axes[a]->min))
      return Fail(platform::StrFormat("%s: the <%s> axis needs ng= of at least 2 and max= above "
                                      "min= (ng=%d, min=%g, max=%g)",
                                      path.c_str(), names[a], axes[a]->n, axes[a]->min,
                                      axes[a]->max)),
             0;
  }
  if (!(dt > 0) || nt < 0)
    return Fail(path + ": the <t> line needs dt= above 0 and nt= not below 0"), 0;
  // The first factor is widened so that the product is not formed in int. The limit is tested
  // before the grid members change and before the large arrays below are requested.
  const long long cells = (long long)ax.n * ay.n * az.n;
  if (cells > MaxCells())
    return Fail(platform::StrFormat("%s: a grid of %d x %d x %d cells needs more memory than "
                                    "this machine has (at most %lld cells)",
                                    path.c_str(), ax.n, ay.n, az.n, MaxCells())),
           0;
  nx = ax.n;
  ny = ay.n;
  nz = az.n;
  xmin = ax.min, xmax = ax.max, ymin = ay.min, ymax = ay.max, zmin = az.min, zmax = az.max;
  flagLeft = ax.flagA, flagRight = ax.flagB, flagFront = ay.flagA, flagBack = ay.flagB;
  flagUpper = az.flagA, flagLower = az.flagB;
  // n nodes span n - 1 intervals: 101 nodes from 0 to 200 give a spacing of 2.
  dx = double(xmax - xmin) / (nx - 1);
  dy = double(ymax - ymin) / (ny - 1);
  dz = double(zmax - zmin) / (nz - 1);
  fx = fy = fz = 0;
  // fx to lx, fy to ly and fz to lz are inclusive index ranges, here the whole grid.
  lx = nx - 1, ly = ny - 1, lz = nz - 1;
  FreeFields();
  // Seven values per cell: 0 to 2 hold a normal stress or force vector, 3 to 5 the shear parts,
  // and 6 marks a force. InjectSource reads them in this layout.
  src_.assign(7, std::vector<float>(std::size_t(cells), 0.0f));
  // Formation 0 fills the whole grid first, so cells that no region line covers belong to the
  // first formation read.
  rock_.assign(std::size_t(cells), 0);
  stations_.clear();
  stationPos_.clear();
  markers_.clear();
  formations_.clear();

  // Sources and stations.
  closed = false;
  bool formationOpen = false;
  while (ReadDataLine(line, f, int(sizeof line))) {
    if (MacW3Has(line, "</FV_mesh_maker>")) {
      closed = true;
      break;
    }
    if (MacW3Has(line, "<formation")) {
      // The opening formation tag also ends the source section. If the outer closing tag comes
      // first, formationOpen stays false and the model is refused further down for want of
      // formations.
      closed = formationOpen = true;
      break;
    }
    if (MacW3Has(line, "src_fun")) {
      ReadSourceFunction(line);
    } else if (MacW3Has(line, "src_i")) {
      const float x = float(GetKeyInt(line, "x=", 50)), y = float(GetKeyInt(line, "y=", 0)),
                  z = float(GetKeyInt(line, "z=", 50)), pot = float(GetKeyInt(line, "pot=", 1));
      const std::string type = GetKeyWord(line, "type=", "");
      // -1 means that no source was tried, because the type is unknown and its warning is already
      // given. 0 comes from the Add methods when the point is outside the grid. Keeping the two
      // apart avoids two warnings for one line.
      int added = -1;
      if (type.find("iso") != std::string::npos) {
        added = AddIsoSource(x, y, z, pot);
      } else {
        // Without fx=, fy= and fz= the direction is (0, 0, 1), so a bare line still gives a source
        // of unit strength along z.
        const float fx_ = GetKeyFloat(line, "fx=", 0), fy_ = GetKeyFloat(line, "fy=", 0),
                    fz_ = GetKeyFloat(line, "fz=", 1.0f);
        if (type.find("force") != std::string::npos)
          added = AddForceSource(x, y, z, fx_, fy_, fz_);
        else if (type.find("SH") != std::string::npos)
          added = AddShSource(x, y, z, fx_, fy_, fz_);
        else
          warnings_.push_back(std::string("source of unknown type skipped: ") + line);
      }
      if (added == 0) warnings_.push_back(std::string("source outside the grid skipped: ") + line);
    } else if (MacW3Has(line, "sta_")) {
      std::vector<std::array<double, 3>> points;
      double p0[3], p1[3], p[3];
      if (MacW3Has(line, "p1=")) {
        const double ta = GetKeyFloat(line, "ta=", 2.0f);
        if (!MacW3Point(line, "p0=", p0) || !MacW3Point(line, "p1=", p1) || !(ta > 0)) {
          warnings_.push_back(std::string("line of stations without p0=, p1= or a spacing ta= "
                                          "above 0 skipped: ") +
                              line);
          continue;
        }
        const double d[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Stations stand at multiples of ta from p0 while they lie short of p1. A length of 10
        // with ta=2 gives n = 5 at 0, 2, 4, 6 and 8, and a length of 9 gives 0 to 8 as well. A
        // line of zero length gives none, which also keeps the division by L below from being
        // reached.
        const double n = L > 0 ? std::ceil(L / ta) : 0;
        // Tested while n is still a double, so a tiny spacing cannot produce a count too large for
        // the conversion to int.
        if (n > kMaxStations) {
          warnings_.push_back(std::string("line of more stations than the engine keeps (1001) "
                                          "skipped: ") +
                              line);
          continue;
        }
        for (int m = 0; m < int(n); ++m)
          points.push_back(
              {p0[0] + m * ta * d[0] / L, p0[1] + m * ta * d[1] / L, p0[2] + m * ta * d[2] / L});
      } else if (MacW3Point(line, "p=", p)) {
        points.push_back({p[0], p[1], p[2]});
      } else {
        warnings_.push_back(std::string("station without p= skipped: ") + line);
      }
      for (const auto& q : points) {
        // floor puts a point in the cell whose lower corner lies at or before it. The range is
        // checked on the doubles, because converting an out-of-range value to int is undefined and
        // a plain cast would also pull -0.5 to cell 0.
        const double fi = std::floor((q[0] - xmin) / dx), fj = std::floor((q[1] - ymin) / dy),
                     fk = std::floor((q[2] - zmin) / dz);
        if (!(fi >= 0 && fi < nx && fj >= 0 && fj < ny && fk >= 0 && fk < nz)) {
          warnings_.push_back(
              platform::StrFormat("station at (%g, %g, %g) outside the grid "
                                  "skipped",
                                  q[0], q[1], q[2]));
          continue;
        }
        // stations_ is a flat list of three indices per station, hence the division by 3. The
        // limit counts stations over all lines together.
        if (int(stations_.size() / 3) >= kMaxStations) {
          warnings_.push_back("stations beyond the 1001st skipped");
          break;
        }
        stations_.insert(stations_.end(), {int(fi), int(fj), int(fk)});
        // Depth grows with z in the grid while the drawn position has z upward, hence the minus
        // sign. The three zeros leave a station without a direction.
        stationPos_.push_back({q[0], q[1], -q[2], 0, 0, 0});
      }
    }
  }
  if (!closed) return Fail(path + ": the file ends inside the source and station section"), 0;
  if (!CheckSourceType()) return Fail(path + ": " + error_), 0;

  // Formations and rock regions.
  std::vector<MacW3Rock> rocks;
  closed = false;
  if (formationOpen) {
    while (ReadDataLine(line, f, int(sizeof line))) {
      if (MacW3Has(line, "</FV_mesh_maker>") || MacW3Has(line, "</formation")) {
        closed = true;
        break;
      }
      // There is no continue here, so a line that holds both words goes on to the region branch as
      // well.
      if (MacW3Has(line, "stra")) {
        if (int(formations_.size()) < kMaxFormations)
          formations_.push_back(MacW3Formation(line));
        else
          warnings_.push_back(std::string("formation beyond the 50th skipped: ") + line);
      }
      if (!MacW3Has(line, "rock")) continue;
      MacW3Rock r;
      r.rock = GetKeyInt(line, "rock=", 0);
      r.line = line;
      const int last[3] = {lx, ly, lz};
      const float mins[3] = {xmin, ymin, zmin};
      const double h[3] = {dx, dy, dz};
      // A region starts as the whole grid and a form narrows just the axes it names. With Z: 10 20
      // the region keeps every x and y node.
      for (int a = 0; a < 3; ++a) r.lo[a] = 0, r.hi[a] = last[a];
      struct Form {
        const char* tag;
        int axes[3];
        int count;
      };
      // Longer tags must come before the shorter ones they contain. XYZ: also contains YZ: and Z:,
      // and XY: contains Y:, so testing the short tags first would take the wrong axes for such a
      // line.
      static const Form forms[] = {{"XYZ:", {0, 1, 2}, 3}, {"XY:", {0, 1, -1}, 2},
                                   {"XZ:", {0, 2, -1}, 2}, {"YZ:", {1, 2, -1}, 2},
                                   {"X:", {0, -1, -1}, 1}, {"Y:", {1, -1, -1}, 1},
                                   {"Z:", {2, -1, -1}, 1}};
      const char* at = nullptr;
      const Form* form = nullptr;
      for (const Form& fm : forms)
        if ((at = std::strstr(line, fm.tag))) {
          form = &fm;
          break;
        }
      const char* poly = std::strstr(line, "P:");
      // A box form wins over a polygon if both are present. A line with neither, such as a bare
      // rock= entry, is passed over without a warning.
      if (!form && !poly) continue;
      if (form) {
        float v[6];
        const int want = 2 * form->count;
        // sscanf stops at the first thing that is not a number, so the count tells whether each
        // named axis got both its bounds.
        const int got = std::sscanf(at + std::strlen(form->tag), "%f %f %f %f %f %f", &v[0], &v[1],
                                    &v[2], &v[3], &v[4], &v[5]);
        if (got < want) {
          warnings_.push_back(std::string("rock region with too few numbers skipped: ") + line);
          continue;
        }
        for (int q = 0; q < form->count; ++q) {
          const int a = form->axes[q];
          auto index = [&](float b) {
            // Both bounds round up to a node and are then held inside the grid. With mins 0 and
            // spacing 1, bounds 10.5 and 20.5 select nodes 11 to 21. The clamp runs before the
            // cast, so huge bounds stay convertible.
            const double c = std::ceil((b - mins[a]) / h[a]);
            return int(std::clamp(c, 0.0, double(last[a])));
          };
          r.lo[a] = index(v[2 * q]);
          r.hi[a] = index(v[2 * q + 1]);
        }
      } else {
        double v[14];
        int c = 0;
        const char* s = poly + 2;
        // Takes numbers until one fails to parse or the array of 14 is full. strtod leaves end at
        // s when it finds no number, which is what stops the loop.
        while (c < 14) {
          char* end = nullptr;
          const double x = std::strtod(s, &end);
          if (end == s) break;
          v[c++] = x;
          s = end;
        }
        const int vertices = (c - 1) / 2;
        if (vertices < 3) {
          warnings_.push_back(std::string("rock polygon of fewer than 3 corners skipped: ") + line);
          continue;
        }
        for (int q = 0; q < vertices; ++q) r.polygon.emplace_back(v[2 * q], v[2 * q + 1]);
      }
      rocks.push_back(std::move(r));
    }
    if (!closed) return Fail(path + ": the file ends inside the <formation> section"), 0;
  } else {
    return Fail(path + ": the model has no <formation> section"), 0;
  }
  if (formations_.empty())
    return Fail(path + ": the model has no formation (a \"stra\" line in <formation>)"), 0;
  // Regions are applied after the section is read, because a region line may stand before the
  // formation it names. They go in file order, so a later region overwrites an earlier one where
  // they overlap.
  for (const MacW3Rock& r : rocks) {
    if (r.rock < 0 || r.rock >= int(formations_.size())) {
      warnings_.push_back(platform::StrFormat("rock=%d names no formation (%d read); the region "
                                              "line is skipped: ",
                                              r.rock, int(formations_.size())) +
                          r.line);
      continue;
    }
    // Both ends are inclusive. Bounds given in falling order make an empty loop and change no
    // cell.
    for (int k = r.lo[2]; k <= r.hi[2]; ++k)
      for (int j = r.lo[1]; j <= r.hi[1]; ++j)
        for (int i = r.lo[0]; i <= r.hi[0]; ++i) {
          if (!r.polygon.empty() &&
              QZ_Geometry::InsidePolygonLoose(r.polygon, (i + 0.5) * dx, (j + 0.5) * dy) < 0)
            continue;
          rock_[Cell(i, j, k)] = std::int16_t(r.rock);
        }
  }
  return 1;
}

// An equal pull on the three normal stresses of one cell. Returns 0 outside the grid and otherwise
// 6, the number of markers added. ReadModel looks just for the zero.
int QZ_MacWave3D::AddIsoSource(float x, float y, float z, float pot) {
  const double fi = std::floor((x - xmin) / dx), fj = std::floor((y - ymin) / dy),
               fk = std::floor((z - zmin) / dz);
  if (!(fi >= 0 && fi < nx && fj >= 0 && fj < ny && fk >= 0 && fk < nz)) return 0;
  const int i = int(fi) + fx, j = int(fj) + fy, k = int(fk) + fz;
  const std::size_t c = Cell(i, j, k);
  src_[0][c] = src_[1][c] = src_[2][c] = pot;
  // Markers hold positions measured from the grid origin, with z upward, so k enters with a minus
  // sign.
  const double px = i * dx, py = j * dy, pz = -k * dz;
  const double dirs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (auto& d : dirs) markers_.push_back({px, py, pz, d[0], d[1], d[2]});
  return 6;
}

int QZ_MacWave3D::AddShSource(float x, float y, float z, float ux, float uy, float uz) {
  const double fi = std::floor((x - xmin) / dx), fj = std::floor((y - ymin) / dy),
               fk = std::floor((z - zmin) / dz);
  if (!(fi >= 0 && fi < nx && fj >= 0 && fj < ny && fk >= 0 && fk < nz)) return 0;
  const int i = int(fi) + fx, j = int(fj) + fy, k = int(fk) + fz;
  const std::size_t c = Cell(i, j, k);
  // Slots 3, 4 and 5 feed Tyz, Txz and Txy in InjectSource, in that order.
  src_[3][c] = ux, src_[4][c] = uy, src_[5][c] = uz;
  const double L = std::sqrt(double(ux) * ux + double(uy) * uy + double(uz) * uz);
  // A zero vector has no direction. The test gives zeros then instead of dividing by zero. The two
  // markers below show opposite senses of the same line.
  const double u[3] = {L > 0 ? ux / L : 0, L > 0 ? uy / L : 0, L > 0 ? uz / L : 0};
  markers_.push_back({i * dx, j * dy, -k * dz, u[0], u[1], u[2]});
  markers_.push_back({i * dx, j * dy, -k * dz, -u[0], -u[1], -u[2]});
  return 1;
}

int QZ_MacWave3D::AddForceSource(float x, float y, float z, float ux, float uy, float uz) {
  const double fi = std::floor((x - xmin) / dx), fj = std::floor((y - ymin) / dy),
               fk = std::floor((z - zmin) / dz);
  if (!(fi >= 0 && fi < nx && fj >= 0 && fj < ny && fk >= 0 && fk < nz)) return 0;
  const int i = int(fi) + fx, j = int(fj) + fy, k = int(fk) + fz;
  const std::size_t c = Cell(i, j, k);
  // Slot 6 is what makes InjectSource add this vector to the velocities and not to the stresses.
  src_[0][c] = ux, src_[1][c] = uy, src_[2][c] = uz, src_[6][c] = 1.0f;
  const double L = std::sqrt(double(ux) * ux + double(uy) * uy + double(uz) * uz);
  markers_.push_back(
      {i * dx, j * dy, -k * dz, L > 0 ? ux / L : 0, L > 0 ? uy / L : 0, L > 0 ? -uz / L : 0});
  return 1;
}

// Collects the rows first and allocates after, since the number of source cells is known just at
// the end of the scan. Returns 0 without a table, without a model or when allocation fails.
int QZ_MacWave3D::SourceDistributionTable(int, QZ_MultiVarObj* table) const {
  if (!table || src_.empty()) return 0;
  std::vector<std::array<double, 10>> rows;
  for (int k = fz; k < lz; ++k)
    for (int j = fy; j < ly; ++j)
      for (int i = fx; i < lx; ++i) {
        const std::size_t c = Cell(i, j, k);
        bool any = false;
        for (int q = 0; q < 6; ++q) any = any || std::fabs(src_[q][c]) > 1e-50;
        if (any)
          rows.push_back({double(rows.size()), double(i), double(j), double(k), src_[0][c],
                          src_[1][c], src_[2][c], src_[3][c], src_[4][c], src_[5][c]});
      }
  const int n = int(markers_.size());
  // At least one row is requested even when no source was found. dataRowCount below still gets the
  // true count.
  if (!table->Allocate(10, std::max<int>(1, int(rows.size())))) return 0;
  table->columnCount = 10;
  double** col = table->GetColumns();
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int q = 0; q < 10; ++q) col[q][r] = rows[r][q];
  const int m = int(rows.size());
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(m, 0.0, n * dt, "i", "", 1);
  v[1].Set(m, fx, lx, "x", "", 2);
  v[2].Set(m, fy, ly, "y", "", 2);
  v[3].Set(m, fz, lz, "z", "", 2);
  static const char* comp[] = {"f_s(x)", "f_s(y)", "f_s(z)", "f_f(x)", "f_f(y)", "f_f(z)"};
  for (int q = 0; q < 6; ++q) v[4 + q].Set(m, -1.0, 1.0, comp[q], "", 2);
  for (int q = 1; q < 10; ++q) v[q].plotStyle = 1;
  table->dataRowCount = m;
  table->header[0] = title;
  table->header[1] = platform::StrFormat("number of sources = %d/%d", n, m);
  table->headerCount = 2;
  return 1;
}

// Gives every run zeroed fields and a clock at zero. The coefficient list runs parallel to
// formations_, so a rock index is valid in both.
bool QZ_MacWave3D::AllocateForRun() {
  if (rock_.empty()) return Fail("no model has been read");
  const std::size_t cells = std::size_t(nx) * ny * nz;
  // Checked again here because the limit can change between reading the model and starting a run.
  if ((long long)cells > MaxCells()) return Fail("the grid does not fit in memory");
  if (coef_.size() != formations_.size()) {
    coef_.clear();
    for (const auto& f : formations_) coef_.push_back(QZ_MacDeriveCoefficients(f));
  }
  // U_ holds the state at the current time and W_ the predictor values of a sweep. Together they
  // are the 26 doubles per cell that MaxCells counts.
  U_.assign(kFields, std::vector<double>(cells, 0.0));
  W_.assign(kFields, std::vector<double>(cells, 0.0));
  t_ = 0;
  step_ = 0;
  return true;
}

int QZ_MacWave3D::Start(const std::string& outputPath) { return StartRun(*this, outputPath, 25); }

int QZ_MacWave3D::Begin(const std::string& outputPath) { return StartRun(*this, outputPath, 0); }

int QZ_MacWave3D::Release() { return ReleaseRun(); }

int QZ_MacWave3D::Step(int n) { return StepRun(*this, n); }

// Advances one dt. Each axis is swept twice and each sweep covers half a step of that axis. The
// order x, y, z, z, y, x with the difference direction swapped in the second half makes the step
// symmetric, so errors from splitting and from one-sided differences tend to cancel. The clock
// moves by dt/6 per sweep, which adds up to dt.
void QZ_MacWave3D::AdvanceOne() {
  InjectSource(SourceValue());
  const double h = dt / 6;
  Sweep(0, true), t_ += h;
  Sweep(1, true), t_ += h;
  Sweep(2, true), t_ += h;
  Sweep(2, false), t_ += h;
  Sweep(1, false), t_ += h;
  Sweep(0, false), t_ += h;
}

// Adds the source of strength s to U_ before the sweeps. Each cell writes to itself alone, so
// planes can be shared among the workers without locks.
void QZ_MacWave3D::InjectSource(double s) {
  const std::size_t plane = std::size_t(nx) * ny;
  const std::vector<MacW3Coef> C = MacW3Table(coef_, formations_);
  double* const* U = nullptr;
  double* u[kFields];
  for (int q = 0; q < kFields; ++q) u[q] = U_[q].data();
  U = u;
  const float* const c0 = src_[0].data();
  const float *c1 = src_[1].data(), *c2 = src_[2].data(), *c3 = src_[3].data(),
              *c4 = src_[4].data(), *c5 = src_[5].data(), *c6 = src_[6].data();
  const std::int16_t* rock = rock_.data();
#pragma omp parallel
  {
    QZ_MacFlushGuard flush;
#pragma omp for schedule(static)
    for (int k = 0; k < nz; ++k) {
      for (std::size_t c = k * plane; c < (k + 1) * plane; ++c) {
        // Source cells are few, so this test ends the work for nearly every cell before the
        // coefficients are looked up.
        if (c0[c] == 0 && c1[c] == 0 && c2[c] == 0 && c3[c] == 0 && c4[c] == 0 && c5[c] == 0)
          continue;
        const MacW3Coef& m = C[rock[c]];
        // A force is shared between frame and fluid by volume. With phi = 0.05 and s * c0 = 1 the
        // solid velocity gains 0.95 and the fluid velocity 0.05.
        if (c6[c] > 0) {
          U[Vxs][c] += (1 - m.phi) * s * c0[c];
          U[Vys][c] += (1 - m.phi) * s * c1[c];
          U[Vzs][c] += (1 - m.phi) * s * c2[c];
          U[Vxf][c] += m.phi * s * c0[c];
          U[Vyf][c] += m.phi * s * c1[c];
          U[Vzf][c] += m.phi * s * c2[c];
        } else {
          // Stress sources are scaled by the shear modulus G of the cell, so the same source value
          // gives a larger stress in stiffer rock.
          U[Txx][c] += s * m.G * c0[c];
          U[Tyy][c] += s * m.G * c1[c];
          U[Tzz][c] += s * m.G * c2[c];
          U[Tyz][c] += s * m.G * c3[c];
          U[Txz][c] += s * m.G * c4[c];
          U[Txy][c] += s * m.G * c5[c];
        }
      }
    }
  }
}

// One split sweep along an axis. The twelve fields a direction moves are
// listed as: solid velocity along, across a, across b; normal stresses
// along, a, b; shear stresses (along, a), (along, b); fluid velocity along,
// a, b; fluid stress. The thirteenth (the shear stress across) does not move.
void QZ_MacWave3D::Sweep(int d, bool forwardFirst) {
  // a and b are the two axes other than d, in rising order: d = 0 gives 1 and 2, d = 1 gives 0 and
  // 2, d = 2 gives 0 and 1.
  const int a = d == 0 ? 1 : 0, b = d == 2 ? 1 : 2;
  auto shear = [](int p, int q) {
    return (p + q == 3) ? int(Tyz) : (p + q == 2) ? int(Txz) : int(Txy);
  };
  // Maps the direction-neutral slots to real fields, so one kernel serves all three axes. It
  // relies on the enum starting with the solid velocities and keeping x, y and z next to each
  // other in each group. For d = 1 the list reads Vys, Vxs, Vzs, Tyy, Txx, Tzz, Txy, Tyz, Vyf,
  // Vxf, Vzf, Pp.
  const int id[12] = {d,           a,           b,       Txx + d, Txx + a, Txx + b,
                      shear(d, a), shear(d, b), Vxf + d, Vxf + a, Vxf + b, Pp};
  const std::vector<MacW3Coef> C = MacW3Table(coef_, formations_);
  const double h = d == 0 ? dx : d == 1 ? dy : dz;
  // Distance in the flat array between neighbours along d, with x running fastest. It is signed
  // because a backward difference steps by -st.
  const long st = d == 0 ? 1L : d == 1 ? long(nx) : long(nx) * ny;
  const std::int16_t* rock = rock_.data();
  const double g = gma;
  const double* u[12];
  double *uw[12], *w[12];
  for (int q = 0; q < 12; ++q) {
    u[q] = U_[id[q]].data();
    uw[q] = U_[id[q]].data();
    w[q] = W_[id[q]].data();
  }
  // Flux of the fields X at cell c with that cell's own formation.
  auto flux = [&](double* const* X, long c, double F[12]) {
    // Neighbour fluxes use the neighbour's formation and not that of the cell being updated, so a
    // change of rock enters the difference through the fluxes themselves.
    const MacW3Coef& m = C[rock[c]];
    const double vsd = X[0][c], vfd = X[8][c], tdd = X[3][c], pp = X[11][c];
    F[0] = m.R22 * tdd - m.R12 * pp;
    F[1] = m.R22 * X[6][c];
    F[2] = m.R22 * X[7][c];
    F[3] = m.P * vsd + m.Q * vfd;
    // Motion along the sweep stretches the medium in that direction alone, so both cross normal
    // stresses get the same flux, smaller by 2N times the solid velocity than the one along the
    // axis.
    F[4] = F[5] = (m.P - 2 * m.N) * vsd + m.Q * vfd;
    F[6] = m.N * X[1][c];
    F[7] = m.N * X[2][c];
    F[8] = -m.R12 * tdd + m.R11 * pp;
    F[9] = -m.R12 * X[6][c];
    F[10] = -m.R12 * X[7][c];
    F[11] = m.Q * vsd + m.R * vfd;
  };
  // Coupling S·X at c; the porosity gradient forward or backward.
  auto coupling = [&](double* const* X, long c, bool forward, double S[12]) {
    const MacW3Coef& m = C[rock[c]];
    const double dv = X[0][c] - X[8][c];
    for (int q = 0; q < 12; ++q) S[q] = 0;
    // Friction between frame and fluid depends on their relative velocity and vanishes when both
    // move together. It acts on the velocities along d, so the sweeps of the three axes cover the
    // three components.
    S[0] = -(m.R12 + m.R22) * m.BB * dv;
    S[8] = (m.R11 + m.R12) * m.BB * dv;
    if (g != 0) {
      const double phiN = forward ? C[rock[c + st]].phi : C[rock[c - st]].phi;
      // Either way the result is the slope towards rising index. From 0.05 to 0.07 over h = 2 it
      // is 0.01, whether seen forward from the first cell or backward from the second.
      const double grad = (forward ? phiN - m.phi : m.phi - phiN) / h;
      // Inside a uniform formation the slope is exactly zero, so the terms and the division by phi
      // are met just where porosity changes.
      if (grad != 0) {
        // Enters with the factors Q and R, the same ones that carry the fluid velocity in the
        // stress fluxes, and gma scales the whole effect.
        const double e = g * grad / m.phi * (-dv);
        S[3] = S[4] = S[5] = m.Q * e;
        S[11] = m.R * e;
      }
    }
  };
  // The stencil reaches two cells to either side, so a rim of two cells is left out to keep c + o2
  // inside the grid. An axis with fewer than five nodes has no inner cells, and the loops then do
  // nothing.
  const int i0 = fx + 2, i1 = lx - 2, j0 = fy + 2, j1 = ly - 2, k0 = fz + 2, k1 = lz - 2;
  for (int half = 0; half < 2; ++half) {
    const bool predictor = half == 0;
    const bool forward = predictor ? forwardFirst : !forwardFirst;
    const long o1 = forward ? st : -st, o2 = 2 * o1;
    // The stencil 7, -8, 1 gives six times h times the slope, so dt/(12h) makes a change of dt/2
    // times the slope. Check with F equal to the position and h = 1: forward from 0 it is -(0 - 8
    // + 2) = 6, and 6 * dt/12 = dt/2. The corrector halves this because its base is already the
    // mean of old and predicted values.
    const double kf = predictor ? dt / (12 * h) : dt / (24 * h);
    const double sign = forward ? -1.0 : 1.0;
    const double cf = predictor ? dt / 2 : dt / 4;
    // The predictor reads U_ and writes W_, the corrector takes its fluxes from W_ and writes U_.
    // Neighbours are thus read from an array that is not being written, which makes the result
    // independent of the order in which workers finish.
    double* const* X = predictor ? uw : w;  // fields the fluxes are taken of
    double* const* T = predictor ? w : uw;  // fields written
#pragma omp parallel
    {
      QZ_MacFlushGuard flush;
#pragma omp for schedule(static)
      for (int k = k0; k <= k1; ++k) {
        // A Stop skips the remaining planes: the step is undone after.
        if (StopAsked()) continue;
        // Declared inside the loop so that each worker has its own copy. Moved outside the
        // parallel region, the arrays would be shared and overwritten.
        double F0[12], F1[12], F2[12], S[12];  // this worker's scratch
        for (int j = j0; j <= j1; ++j) {
          const long row = (long(k) * ny + j) * nx;
          for (int i = i0; i <= i1; ++i) {
            const long c = row + i;
            flux(X, c, F0);
            flux(X, c + o1, F1);
            flux(X, c + o2, F2);
            coupling(X, c, forward, S);
            for (int q = 0; q < 12; ++q) {
              // In the corrector u still holds the old value of this very cell, since uw is the
              // same memory and is written one line later.
              const double base = predictor ? u[q][c] : 0.5 * (u[q][c] + w[q][c]);
              T[q][c] = base + sign * kf * (7 * F0[q] - 8 * F1[q] + F2[q]) + cf * S[q];
            }
          }
        }
      }
    }
    // Runs after the workers have joined, since it copies values across planes. The corrector
    // reads the face cells from W_ through its two-cell reach.
    Mirror(d);
  }
}

void QZ_MacWave3D::Mirror(int d) {
  const int flagsA = d == 0 ? flagLeft : d == 1 ? flagFront : flagUpper;
  const int flagsB = d == 0 ? flagRight : d == 1 ? flagBack : flagLower;
  const int first = d == 0 ? fx : d == 1 ? fy : fz, last = d == 0 ? lx : d == 1 ? ly : lz;
  // With fewer than three nodes the cell two steps in from one face would lie beyond the other.
  if (last - first < 2) return;
  // Velocities along the axis are copied with their sign, while the normal stress along the axis
  // and the fluid stress are reversed. An inner stress of 3 puts -3 on the face, so the mean of
  // the two is zero.
  const int fields[4] = {Vxs + d, Vxf + d, Txx + d, Pp};
  const double sgn[4] = {1, 1, -1, -1};
  for (int side = 0; side < 2; ++side) {
    // A flag of 1 asks for mirroring. Any other value leaves that face untouched.
    if ((side == 0 ? flagsA : flagsB) != 1) continue;
    const int face = side == 0 ? first : last, inner = side == 0 ? first + 2 : last - 2;
    const int n[3] = {nx, ny, nz};
    const int p = d == 0 ? 1 : 0, q = d == 2 ? 1 : 2;  // the two other axes
    for (int v = 0; v < n[q]; ++v)
      for (int u = 0; u < n[p]; ++u) {
        int at[3], in[3];
        at[p] = in[p] = u;
        at[q] = in[q] = v;
        at[d] = face;
        in[d] = inner;
        const std::size_t c = Cell(at[0], at[1], at[2]), ci = Cell(in[0], in[1], in[2]);
        for (int f = 0; f < 4; ++f) W_[fields[f]][c] = sgn[f] * W_[fields[f]][ci];
      }
  }
}

// Before AllocateForRun there are no fields and the energy is 0. Later each cell is looked up by
// its rock index in both formations_ and coef_, so the two lists must match.
double QZ_MacWave3D::Energy() const {
  if (U_.empty()) return 0;
  // Kinetic energy with the density matrix and the strain energy with the
  // compliance of the (P, Q, R, N) law, summed over the cells.
  double e = 0;
  const std::size_t cells = std::size_t(nx) * ny * nz;
  for (std::size_t c = 0; c < cells; ++c) {
    const QZ_MacFormation& f = formations_[rock_[c]];
    const QZ_MacCoefficients& m = coef_[rock_[c]];
    // The off-diagonal part couples frame and fluid. The default formation (phi 0.05, alpha 3,
    // densities 2500 and 1000) gives r11 = 2475, r12 = -100 and r22 = 150. If both move together,
    // r11 + 2 r12 + r22 = 2425, which is the bulk density 0.95 * 2500 + 0.05 * 1000.
    const double r11 = (1 - f.phi) * f.rhoS - (1 - f.alpha) * f.phi * f.rhoF;
    const double r12 = (1 - f.alpha) * f.phi * f.rhoF, r22 = f.alpha * f.phi * f.rhoF;
    for (int q = 0; q < 3; ++q) {
      const double vs = U_[Vxs + q][c], vf = U_[Vxf + q][c];
      e += 0.5 * (r11 * vs * vs + 2 * r12 * vs * vf + r22 * vf * vf);
    }
    // Stresses to strains: shear parts by N, the volumetric part by the
    // 2 x 2 law [[Kc, Q], [Q, R]] with Kc = P - 4N/3 acting on (trace/3, s).
    const double txx = U_[Txx][c], tyy = U_[Tyy][c], tzz = U_[Tzz][c], s = U_[Pp][c];
    const double mean = (txx + tyy + tzz) / 3;
    // The shear stresses count twice because each stands at two places of the symmetric stress
    // tensor.
    const double dev2 =
        (txx - mean) * (txx - mean) + (tyy - mean) * (tyy - mean) + (tzz - mean) * (tzz - mean) +
        2 * (U_[Tyz][c] * U_[Tyz][c] + U_[Txz][c] * U_[Txz][c] + U_[Txy][c] * U_[Txy][c]);
    e += dev2 / (4 * m.N);
    // The inverse exists only for a nonzero det, and the shear part above likewise needs a nonzero
    // N.
    const double Kc = m.P - 4 * m.N / 3, det = Kc * m.R - m.Q * m.Q;
    // The law mean = Kc e_v + Q eps, s = Q e_v + R eps solved for the
    // volumetric strains of frame and fluid.
    const double ev = (m.R * mean - m.Q * s) / det, eps = (Kc * s - m.Q * mean) / det;
    e += 0.5 * (mean * ev + s * eps);
  }
  // The sum so far is energy per volume. The cell volume is the same everywhere, so one factor at
  // the end is enough.
  return e * dx * dy * dz;
}

void QZ_MacWave3D::WriteReceivers(std::FILE* f) {
  // One block is a line with the time followed by one line per station of three indices and seven
  // values. ReceiversToSac tells the lines apart by these ten numbers, so a change of format must
  // be made in both places. The block is built in memory, written in one call and flushed, so a
  // reader of a running job seldom meets half a block.
  std::string block = platform::StrFormat("%e\n", t_);
  for (std::size_t s = 0; s + 2 < stations_.size(); s += 3) {
    const std::size_t c = Cell(stations_[s], stations_[s + 1], stations_[s + 2]);
    block += platform::StrFormat("%d %d %d %e %e %e %e %e %e %e\n", stations_[s], stations_[s + 1],
                                 stations_[s + 2], U_[Vxs][c], U_[Vys][c], U_[Vzs][c], U_[Vxf][c],
                                 U_[Vyf][c], U_[Vzf][c], U_[Pp][c]);
  }
  std::fputs(block.c_str(), f);
  std::fflush(f);
}

// Snapshots stand where the wave layer places the model: centred at 125 E,
// 30 N, 1e-5 degrees a metre.
int QZ_MacWave3D::WriteSnapshot() {
  if (U_.empty()) return 1;
  // Both edges are taken relative to the middle of the model. An x range of 0 to 150 gives
  // 124.99925 and 125.00075 degrees.
  std::string head = platform::StrFormat("<Gmap formatted mesh data, t=%f>\n", t_);
  head += platform::StrFormat(
      "<meta>nGX=%d, nGY=%d, nGZ=%d, W=%f, E=%f, S=%f, N=%f, HD=%f, HU=%f, ORDER=\"XYZ\"\n", nx, ny,
      nz, 125.0 + (xmin - 0.5 * (xmin + xmax)) * 1e-5, 125.0 + (xmax - 0.5 * (xmin + xmax)) * 1e-5,
      30.0 + (ymin - 0.5 * (ymin + ymax)) * 1e-5, 30.0 + (ymax - 0.5 * (ymin + ymax)) * 1e-5,
      double(-100.0f * zmax), double(-100.0f * zmin));
  // The order of the fields in the file, which differs from that of the enum. The names in the
  // header and the data blocks below both follow this list and must stay in step.
  static const int order[13] = {Vxs, Vys, Vzs, Vxf, Vyf, Vzf, Txx, Txy, Txz, Tyy, Tyz, Tzz, Pp};
  static const char* units[13] = {"nm/s", "nm/s", "nm/s", "nm/s", "nm/s", "nm/s", "nPa",
                                  "nPa",  "nPa",  "nPa",  "nPa",  "nPa",  ""};
  for (int q = 0; q < 12; ++q)
    head += platform::StrFormat("name=\"%s, %s\"\n", kMacW3Names[order[q]], units[q]);
  head += "name=\"Pp\")</meta>\n<data fmt=\"binary, float\">\n";
  platform::AtomicFile file(folder_ + platform::StrFormat("/%05d_mac.xyz", step_), "wb");
  if (!file.IsOpen()) return 1;
  file.Write(head);
  std::vector<float> row(nx);
  for (int q = 0; q < 13; ++q) {
    const double* v = U_[order[q]].data();
    // Planes go from the largest k to the smallest, that is from the bottom of the model upward,
    // with x running fastest inside a plane.
    for (int k = lz; k >= fz; --k)
      for (int j = fy; j <= ly; ++j) {
        const double* p = v + Cell(0, j, k);
        // Scales to the nano units named in the header while still in double, and narrows to float
        // afterwards.
        for (int i = 0; i < nx; ++i) row[i] = float(p[i] * 1e9);
        file.Write(row.data(), row.size() * sizeof(float));
      }
  }
  return file.Commit() ? 0 : 1;
}

int QZ_MacWave3D::ReceiversToSac(const std::string&, const std::string& stationPath,
                                 const std::string& folder) {
  error_.clear();
  std::FILE* f = std::fopen(stationPath.c_str(), "r");
  if (!f) return Fail("cannot open the station file " + stationPath), 0;
  // Besides the scaling to nano units, the vertical velocities change sign, because z grows
  // downward in the grid and upward in the traces.
  static const double factor[7] = {1e9, 1e9, -1e9, 1e9, 1e9, -1e9, 1e9};
  static const char* comp[7] = {"Vx_s", "Vy_s", "Vz_s", "Vx_f", "Vy_f", "Vz_f", "Pp"};
  // The traces of every complete block; a block cut short at the end (a
  // run still writing) is left out.
  std::vector<std::array<int, 3>> pos;
  std::vector<std::vector<float>> series;  // station * 7 + component
  char line[256];
  double time = 0, previous = -1e300, blockTime = 0;
  if (!std::fgets(line, sizeof line, f) || std::sscanf(line, "%lf", &time) != 1) {
    std::fclose(f);
    return Fail(stationPath + " holds no time line"), 0;
  }
  // First block: the station lines until the next time line.
  std::vector<std::array<double, 7>> block;
  bool more = false;
  while (std::fgets(line, sizeof line, f)) {
    int ix, iy, iz;
    double v[7];
    // Exactly ten numbers make a station line. The first line that does not fit ends the block and
    // is tried as the next time line.
    if (std::sscanf(line, "%d%d%d%lf%lf%lf%lf%lf%lf%lf", &ix, &iy, &iz, &v[0], &v[1], &v[2], &v[3],
                    &v[4], &v[5], &v[6]) == 10) {
      pos.push_back({ix, iy, iz});
      block.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
      continue;
    }
    more = std::sscanf(line, "%lf", &blockTime) == 1;
    break;
  }
  // The first block fixes the number of stations, and each later block must bring the same number
  // of lines to count as complete.
  const std::size_t ns = pos.size();
  if (ns == 0) {
    std::fclose(f);
    return Fail(stationPath + " holds no station line"), 0;
  }
  // One series per station and component. store touches all of them for each block, so they have
  // equal lengths and series[0] can give the sample count for all.
  series.assign(ns * 7, {});
  auto store = [&](const std::vector<std::array<double, 7>>& b, bool replace) {
    for (std::size_t s = 0; s < ns; ++s)
      for (int q = 0; q < 7; ++q) {
        auto& v = series[s * 7 + q];
        const float x = float(b[s][q] * factor[q]);
        if (replace && !v.empty())
          v.back() = x;
        else
          v.push_back(x);
      }
  };
  store(block, false);
  previous = time;
  while (more) {
    block.clear();
    bool complete = true;
    for (std::size_t s = 0; s < ns; ++s) {
      int ix, iy, iz;
      double v[7];
      if (!std::fgets(line, sizeof line, f) ||
          std::sscanf(line, "%d%d%d%lf%lf%lf%lf%lf%lf%lf", &ix, &iy, &iz, &v[0], &v[1], &v[2],
                      &v[3], &v[4], &v[5], &v[6]) != 10) {
        complete = false;
        break;
      }
      block.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
    }
    // Nothing of a partial block has reached the series yet, since its values are gathered in
    // block first.
    if (!complete) break;
    // A restarted run writes its times again from the start: its block
    // replaces the previous sample.
    store(block, previous > blockTime);
    previous = blockTime;
    more = std::fgets(line, sizeof line, f) && std::sscanf(line, "%lf", &blockTime) == 1;
  }
  std::fclose(f);
  (void)time;
  const int npts = int(series[0].size());
  int written = 0;
  for (std::size_t s = 0; s < ns; ++s)
    for (int q = 0; q < 7; ++q) {
      QZ_SacHeader h;
      // The sample interval is the dt of this model, so the model that made the file must be
      // loaded. The times in the station file serve just to compare one block with the next.
      SacNewHeader(&h, float(dt), npts, 0.0f);
      h.b = 0;
      h.e = h.b + (npts - 1) * h.delta;
      h.a = h.b;
      h.dist = float(s);
      h.az = 0;
      h.idep = q == 6 ? 6 : 7;
      const std::string st = platform::StrFormat("%04d", int(s));
      // SAC text fields are blank-padded to eight characters and carry no terminating zero, so
      // each is filled with blanks before the name is copied in.
      std::memset(h.kstnm, ' ', 8);
      std::memcpy(h.kstnm, st.c_str(), std::min<std::size_t>(8, st.size()));
      std::memset(h.kinst, ' ', 8);
      std::memcpy(h.kinst, "mac", 3);
      std::memset(h.kcmpnm, ' ', 8);
      std::memcpy(h.kcmpnm, comp[q], std::strlen(comp[q]));
      const double x = pos[s][0] * dx, y = pos[s][1] * dy, z = pos[s][2] * dz;
      h.stlo = float(125 + 1e-5 * x);
      h.stla = float(25 + 1e-5 * y);
      h.stdp = 0;
      h.stel = float(-z);
      // The first marker stands for the event. Without any source the event fields keep the values
      // set by SacNewHeader.
      if (!markers_.empty()) {
        h.evlo = float(125 + 1e-5 * markers_[0].x);
        h.evla = float(25 + 1e-5 * markers_[0].y);
        h.evdp = 0;
        h.evel = float(-markers_[0].z);
      }
      // A simulation has no calendar time, so all traces share one fixed reference moment and line
      // up with each other.
      h.nzyear = 2010, h.nzjday = 1, h.nzhour = h.nzmin = h.nzsec = h.nzmsec = 0;
      const std::string out = folder + "/" + st + "_" + comp[q] + ".sac";
      if (SacWriteFile(out.c_str(), &h, series[s * 7 + q].data(), 1.0f) == 0)
        ++written;
      else
        warnings_.push_back("cannot write " + out);
    }
  // A single file that cannot be written becomes a warning and the rest go on. The call fails just
  // when nothing at all was written.
  if (written == 0) return Fail("no SAC file could be written in " + folder), 0;
  return 1;
}
