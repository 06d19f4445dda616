/*
 * Turns the water of a reservoir into weights on small rectangular cells and sums the displacement
 * and strain these weights cause in an earth model. Geometry, level history and cells come from
 * ReadXml or BuildSample, or the cells alone from BuildCellsFromDem once the geometry is set. A
 * level, looked up by time or taken as the full level, then gives each cell a depth, a state and a
 * load. These three fields are shared working state: the time updates and LoadChange overwrite
 * them, and FindCell and the field sums read them, so a water state must be prepared before either
 * is asked. The table and XML writers only read the object.
 */
#include "porepressure/SurfaceLoad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "core/Vector.h"
#include "earth/Earth.h"
#include "faults/FaultPatch.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"

namespace {
constexpr int kSurfaceLoadLine = 256;
// Cells of one load: a reservoir is a few thousand; more is a wrong file.
constexpr size_t kMaxCells = 1000000;
// Bounds both the level history and the rows of the area-capacity table.
constexpr size_t kMaxHistory = 1000000;
// Limit for one axis only; BuildCellsFromDem also holds the product nx * ny to kMaxCells.
constexpr int kMaxGrid = 100000;

bool SurfaceLoadHas(const char* line, const char* part) {
  return std::strstr(line, part) != nullptr;
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
  platform::Log(platform::LogLevel::Warning, "surface load: %s", text.c_str());
}

double DayOfDate(int y, int m, int d) { return JulianDayOfDate(y, m, d, 0, 0, 0.0f, 0.0f); }
}  // namespace

QZ_SurfLoad::QZ_SurfLoad() {
  label = 'S';
  name = "Reservior";
}

// Without a projection the cell keeps the x and y it already has.
void QZ_SurfLoad::PlaceCell(QZ_SurfLoadCell& c) const {
  if (projection_) projection_->ToMapXY(c.longitude, c.latitude, c.x, c.y);
}

// The pointer is kept, not owned, so the mapper has to outlive its use here. Passing null only
// forgets it and leaves the map positions as they are.
void QZ_SurfLoad::SetProjection(const QZ_LonLatMapper* projection) {
  projection_ = projection;
  if (!projection_) return;
  UpdateGeometry(projection_);
  for (auto& c : cells) PlaceCell(c);
}

// Places a level rectangle around its centre. With the centre at map (0, 0), sx = 4000 and sy =
// 2000, xy1 is the north-west corner (-2000, 1000) and xy2 the north-east corner (2000, 1000).
// Without a projection the centre falls on the map origin and the corner degrees are left alone.
int QZ_SurfLoad::SetGeometry(double lon, double lat, float sx, float sy,
                             const QZ_LonLatMapper* projection) {
  projection_ = projection;
  double x = 0, y = 0;
  if (projection) projection->ToMapXY(lon, lat, x, y);
  xy1 = QZ_Vector2D(x - sx / 2.0, y + sy / 2.0);
  xy2 = QZ_Vector2D(xy1.x + sx, xy1.y);
  if (projection) {
    projection->ToLonLat(xy1.x, xy1.y, lon1, lat1);
    projection->ToLonLat(xy2.x, xy2.y, lon2, lat2);
  }
  // Resets the thickness and the base levels, so callers set theirs after this call, as
  // BuildSample does. With a half-thickness of 0, FindCell accepts only z equal to topZ.
  halfThickness = 0;
  baseMin = baseMax = 0;
  dip = 0;
  width = sy;
  sizeX = sx;
  sizeY = sy;
  centreLon = lon;
  centreLat = lat;
  tag = "S.L.";
  UpdateGeometry(nullptr);
  return 1;
}

int QZ_SurfLoad::SetRectangle(double lo1, double la1, double lo2, double la2, float w,
                              const QZ_LonLatMapper* projection) {
  lon1 = lo1, lat1 = la1, lon2 = lo2, lat2 = la2;
  halfThickness = 1000.0f;
  baseMin = baseMax = 0;
  dip = 0;
  width = w;
  centreLon = (lo1 + lo2) / 2;
  centreLat = (la1 + la2) / 2;
  tag = "S.L.";
  // Without a projection only the degrees are stored and an earlier mapper stays in place.
  if (projection) {
    projection_ = projection;
    UpdateGeometry(projection);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Water of the cells.

double QZ_SurfLoad::CellVolume(const QZ_SurfLoadCell& c, double L, double* area) {
  // The ground of a cell is taken to rise evenly from bottom to top, so the wet area grows
  // linearly with depth and the volume with its square. For A = 10000 m2, bottom 100 and top 120:
  // level 110 wets 5000 m2 and holds 10 / 2 * 5000 = 25000 m3; level 130 holds 100000 + 10 * 10000
  // = 200000 m3.
  const double A = 4.0 * c.halfLength * c.halfWidth;
  double a = 0, v = 0;
  if (L <= c.bottom) {
  } else if (L < c.top) {
    a = A * (L - c.bottom) / (double(c.top) - c.bottom);
    v = (L - c.bottom) / 2.0 * a;
  } else {
    a = A;
    v = (double(c.top) - c.bottom) / 2.0 * A + (L - c.top) * A;
  }
  if (area) *area = a;
  return v;
}

// Cells with a negative state, dry or excluded, add nothing, so the sums follow the states as they
// stand at the call.
double QZ_SurfLoad::AreaVolumeAtLevel(double level, double* area) const {
  double a = 0, v = 0;
  for (const auto& c : cells) {
    if (c.state < 0) continue;
    double ca = 0;
    v += CellVolume(c, level, &ca);
    a += ca;
  }
  if (area) *area = a;
  return v;
}

// Ratio of documented to computed volume, interpolated between key levels and held constant beyond
// the outer ones. With ratios 0.9 at 100 m and 1.1 at 120 m, level 105 gives 0.9 + 0.25 * 0.2 =
// 0.95. Fewer than two key levels mean no correction.
double QZ_SurfLoad::CorrectionFactorAt(double level) const {
  const int n = std::clamp(keyLevelCount, 0, kMaxKeyLevels);
  if (n < 2) return 1.0;
  // Sorts a copy, because the stored order is by id and need not follow the level.
  std::vector<QZ_SurfLoadKeyLevel> k(keyLevels.begin(), keyLevels.begin() + n);
  std::sort(k.begin(), k.end(), [](auto& a, auto& b) { return a.level < b.level; });
  auto ratio = [](const QZ_SurfLoadKeyLevel& e) {
    // A key level at the lowest ground has a computed volume of zero; it counts as ratio 1 instead
    // of dividing by zero.
    return e.computed > 0 ? double(e.volume) / e.computed : 1.0;
  };
  if (level <= k.front().level) return ratio(k.front());
  if (level >= k.back().level) return ratio(k.back());
  for (int i = 1; i < n; ++i)
    if (level <= k[i].level) {
      const double span = double(k[i].level) - k[i - 1].level;
      const double w = span > 0 ? (level - k[i - 1].level) / span : 1.0;
      return ratio(k[i - 1]) + w * (ratio(k[i]) - ratio(k[i - 1]));
    }
  // Ordered numbers return before this; a NaN fails the comparisons above and ends on the last
  // ratio.
  return ratio(k.back());
}

// Interpolates linearly in time and holds the end values outside the record: with level 100 on day
// 0 and 120 on day 10, day 4 gives 108. The rows must ascend in time. Fewer than two rows stand
// for a constant full level, baseMax.
double QZ_SurfLoad::LevelAtTime(double t) const {
  if (history.size() < 2) return baseMax;
  if (t <= history.front().time) return history.front().level;
  if (t >= history.back().time) return history.back().level;
  for (size_t i = 1; i < history.size(); ++i)
    if (t <= history[i].time) {
      const auto &a = history[i - 1], &b = history[i];
      const double span = b.time - a.time;
      const double w = span > 0 ? (t - a.time) / span : 1.0;
      return a.level + w * (double(b.level) - a.level);
    }
  return history.back().level;
}

// Rebuilds the loads from each cell's own depth, without the correction factor that
// UpdateLoadsAtTime applies.
void QZ_SurfLoad::ComputeCellLoads() {
  for (auto& c : cells) {
    c.load = 0;
    if (c.state >= 0 && c.depth > 0)
      c.load =
          static_cast<float>(CellVolume(c, double(c.bottom) + c.depth, nullptr) * kWaterWeight);
  }
}

// Sets depth, state and load of the cells for one time and returns the corrected total volume in
// 10^6 m3.
double QZ_SurfLoad::UpdateLoadsAtTime(double t) {
  const double L = LevelAtTime(t);
  waterHeight = static_cast<float>(L - baseMin);
  const double cf = CorrectionFactorAt(L);
  double total = 0;
  for (auto& c : cells) {
    // A state of -2 or less excludes a cell for good, whereas -1 only means dry, so such a cell
    // can become wet again at a higher level.
    if (c.state <= -2) continue;
    c.depth = static_cast<float>(std::max(0.0, L - c.bottom));
    // Less than a tenth of a millimetre of water counts as dry.
    c.state = c.depth >= 0.0001f ? 1 : -1;
    c.load = 0;
    if (c.state == 1) {
      const double v = CellVolume(c, L, nullptr);
      c.load = static_cast<float>(cf * v * kWaterWeight);
      total += cf * v;
    }
  }
  return total * 1e-6;
}

// Cells lying above baseMax get a negative depth here although their state is 1; ComputeCellLoads
// gives them no load.
void QZ_SurfLoad::FillToFullLevel() {
  waterHeight = baseMax - baseMin;
  for (auto& c : cells) {
    if (c.state <= -2) continue;
    c.depth = baseMax - c.bottom;
    c.state = 1;
  }
  ComputeCellLoads();
}

void QZ_SurfLoad::PrepareAt(double time) {
  // Times are Julian days, so a value of 1 or less stands for no time given and selects the full
  // level.
  if (time > 1)
    UpdateLoadsAtTime(time);
  else
    FillToFullLevel();
}

// Leaves the cells holding differences instead of a water state: depth is the rise from t1 to t2
// and load the gain in weight, both negative where water fell. The result is the volume change in
// 10^6 m3, so 25 at t1 and 30 at t2 return 5. Another PrepareAt or UpdateLoadsAtTime brings back
// ordinary depths.
double QZ_SurfLoad::LoadChange(double t1, double t2) {
  const double r1 = UpdateLoadsAtTime(t1);
  const double L2 = LevelAtTime(t2);
  const double c2 = CorrectionFactorAt(L2);
  double total = 0;
  for (auto& c : cells) {
    if (c.state <= -2) continue;
    // Saves the t1 values that the update at the start stored, before they are overwritten below.
    const double d1 = c.depth, w1 = c.load;
    const double d2 = std::max(0.0, L2 - c.bottom);
    const double v2 = d2 < 0.0001 ? 0.0 : CellVolume(c, L2, nullptr);
    c.depth = static_cast<float>(d2 - d1);
    // Here the state marks a change of at least 1 mm in level, not the presence of water.
    c.state = std::fabs(d2 - d1) >= 0.001 ? 1 : -1;
    c.load = static_cast<float>(c2 * v2 * kWaterWeight - w1);
    total += c2 * v2 * 1e-6;
  }
  return total - r1;
}

int QZ_SurfLoad::FindCell(double x, double y, double z, float& bottom, float& depth) const {
  // The rectangle runs sx east from its north-west corner and sy south.
  const double s = x - xy1.x, t = xy1.y - y;
  if (s < 0 || s > sizeX || t < 0 || t > sizeY || std::fabs(z - topZ) > halfThickness) return 0;
  // The first wet cell around the point wins. The comparisons are strict, so a point exactly on a
  // cell's edge is not in that cell; bottom and depth stay untouched when nothing is found.
  for (const auto& c : cells) {
    if (c.state < 0) continue;
    if (std::fabs(x - c.x) < c.halfLength && std::fabs(y - c.y) < c.halfWidth) {
      bottom = c.bottom;
      depth = c.depth;
      return 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Fields.

void QZ_SurfLoad::SumField(double x, double y, double z, const QZ_Earth& earth, double* u,
                           double* e) const {
  // The point force works with heights relative to the ground surface, hence z - top below.
  const double top = earth.surfaceElevation;
  for (const auto& c : cells) {
    if (c.state < 0 || c.load == 0) continue;
    double o[12];
    earth.VerticalPointForce(c.load, x - c.x, y - c.y, z - top, o);
    u[0] += o[0];
    u[1] += o[1];
    u[2] += o[2];
    // The first three values are the displacement and the other nine its gradient, three per
    // component. The diagonal gives the normal strains; each shear is the mean of its two mirrored
    // terms, so it is tensor strain and not the doubled engineering value.
    e[0] += o[3];
    e[1] += o[7];
    e[2] += o[11];
    e[3] += 0.5 * (o[10] + o[8]);  // yz
    e[4] += 0.5 * (o[9] + o[5]);   // xz
    e[5] += 0.5 * (o[4] + o[6]);   // xy
  }
}

// Adds to d and strain rather than setting them, so contributions of several sources can be
// gathered; the caller clears them first. The six strains are ordered xx, yy, zz, yz, xz, xy.
void QZ_SurfLoad::FieldAtPoint(float x, float y, float z, QZ_Vector3D& d, double* strain,
                               QZ_Earth* earth) {
  if (!earth) return;
  ComputeCellLoads();
  double u[3] = {}, e[6] = {};
  SumField(x, y, z, *earth, u, e);
  d.x += u[0];
  d.y += u[1];
  d.z += u[2];
  for (int k = 0; k < 6; ++k) strain[k] += e[k];
}

void QZ_SurfLoad::FieldAtPoints(double** t, int n, QZ_Earth* earth) {
  namespace C = QZ_FieldColumn;
  if (!earth || n <= 0) return;
  // Must finish before the parallel loop, since it writes the cells that the threads then only
  // read. Each thread adds to its own rows of the table.
  ComputeCellLoads();
#pragma omp parallel for
  for (int r = 0; r < n; ++r) {
    double u[3] = {}, e[6] = {};
    SumField(t[C::X][r], t[C::Y][r], t[C::Z][r], *earth, u, e);
    t[C::Ux][r] += u[0];
    t[C::Uy][r] += u[1];
    t[C::Uz][r] += u[2];
    t[C::Exx][r] += e[0];
    t[C::Eyy][r] += e[1];
    t[C::Ezz][r] += e[2];
    t[C::Eyz][r] += e[3];
    t[C::Exz][r] += e[4];
    t[C::Exy][r] += e[5];
  }
}

void QZ_SurfLoad::FieldOnGrid(float*** t, int rows, int cols, QZ_Earth* earth) {
  namespace C = QZ_FieldColumn;
  if (!earth || rows <= 0 || cols <= 0) return;
  ComputeCellLoads();
#pragma omp parallel for
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      // Sums over the cells in double and rounds to float once per node, so many small
      // contributions are not lost one by one.
      double u[3] = {}, e[6] = {};
      SumField(t[C::X][i][j], t[C::Y][i][j], t[C::Z][i][j], *earth, u, e);
      t[C::Ux][i][j] += static_cast<float>(u[0]);
      t[C::Uy][i][j] += static_cast<float>(u[1]);
      t[C::Uz][i][j] += static_cast<float>(u[2]);
      t[C::Exx][i][j] += static_cast<float>(e[0]);
      t[C::Eyy][i][j] += static_cast<float>(e[1]);
      t[C::Ezz][i][j] += static_cast<float>(e[2]);
      t[C::Eyz][i][j] += static_cast<float>(e[3]);
      t[C::Exz][i][j] += static_cast<float>(e[4]);
      t[C::Exy][i][j] += static_cast<float>(e[5]);
    }
}

// ---------------------------------------------------------------------------
// The XML.

bool QZ_SurfLoad::ReadXmlFile(const std::string& path, const QZ_LonLatMapper* projection,
                              std::string* error) {
  QZ_TextReader reader;
  platform::File* f = reader.Open(path);
  if (!f) {
    SetError(error, "cannot open " + path);
    return false;
  }
  return ReadXml(f, projection, error);
}

// Reads line by line and recognises tags by fragments, so the order of lines matters: the centre
// before the grid, the grid before the base levels and the cells. A false return leaves in the
// object whatever had been read by then.
bool QZ_SurfLoad::ReadXml(platform::File* f, const QZ_LonLatMapper* projection,
                          std::string* error) {
  projection_ = projection;
  char line[kSurfaceLoadLine];
  bool geometry = false;
  double startDay = 0;
  while (ReadDataLine(line, f, kSurfaceLoadLine)) {
    if (SurfaceLoadHas(line, "<water_>") || SurfaceLoadHas(line, "</surface")) break;
    if (SurfaceLoadHas(line, "<title")) {
      name = GetTagText(line, "<title>", "\r\n");
    } else if (SurfaceLoadHas(line, "<geom")) {
      while (ReadDataLine(line, f, kSurfaceLoadLine) && !SurfaceLoadHas(line, "</geom")) {
        if (SurfaceLoadHas(line, "<cent")) {
          centreLon = GetKeyDouble(line, "xc=", 0);
          centreLat = GetKeyDouble(line, "yc=", 0);
        } else if (SurfaceLoadHas(line, "<grid")) {
          // Lengths are kept in metres: sx=12.5 on a line that mentions km becomes 12500.
          const double k = SurfaceLoadHas(line, "km") ? 1000.0 : 1.0;
          const float sx = static_cast<float>(GetKeyFloat(line, "sx=", 0) * k);
          const float sy = static_cast<float>(GetKeyFloat(line, "sy=", 0) * k);
          const float fx = GetKeyFloat(line, "nx=", 0), fy = GetKeyFloat(line, "ny=", 0);
          // Tested while still float, because converting an out-of-range float to int is
          // undefined; the negated form refuses NaN too.
          if (!(fx >= 0 && fx <= kMaxGrid && fy >= 0 && fy <= kMaxGrid) || !std::isfinite(sx) ||
              !std::isfinite(sy)) {
            SetError(error, "grid counts out of range");
            return false;
          }
          nx = static_cast<int>(fx);
          ny = static_cast<int>(fy);
          // Sets baseMin and baseMax to zero, so the base line takes effect only when it follows
          // the grid line.
          SetGeometry(centreLon, centreLat, sx, sy, projection);
          geometry = true;
        } else if (SurfaceLoadHas(line, "<base")) {
          const float k = SurfaceLoadHas(line, "km") ? 1000.0f : 1.0f;
          baseMin = GetKeyFloat(line, "min=", 0) * k;
          baseMax = GetKeyFloat(line, "max=", 0) * k;
          baseRange = baseMax - baseMin;
        } else if (SurfaceLoadHas(line, "<key_level")) {
          const int id = GetKeyInt(line, "id=", 1);
          // An id outside the array is logged and skipped without failing the whole load.
          if (id < 1 || id > kMaxKeyLevels) {
            platform::Log(platform::LogLevel::Warning, "surface load: key level id %d ignored", id);
            continue;
          }
          // The keys are the tails of "level=" and "volume=", the words WriteXml puts on this
          // line.
          keyLevels[id - 1].level = GetKeyFloat(line, "el=", 0);
          keyLevels[id - 1].volume = GetKeyFloat(line, "me=", 0);
          keyLevelCount = std::max(keyLevelCount, id);
        }
      }
      history.clear();
    } else if (SurfaceLoadHas(line, "<impound")) {
      const float num = GetKeyFloat(line, "num=", 0);
      // As with the grid counts, the range is checked before the cast and NaN is refused.
      if (!(num >= 0 && num <= kMaxHistory)) {
        SetError(error, "history count out of range");
        return false;
      }
      const size_t rows = static_cast<size_t>(num);
      bool haveStart = false;
      if (const char* p = std::strstr(line, "time=")) {
        p += 5;
        int y = 0, m = 0, d = 0;
        // With a start date, the row times are offsets in days from it; without one, each tagged
        // row carries its own date as eight digits, so t=20110501 is 1 May 2011.
        if (std::strlen(p) >= 10 && platform::ScanC(p, "%4d/%2d/%2d", &y, &m, &d) == 3) {
          startDay = DayOfDate(y, m, d);
          haveStart = true;
        }
      }
      history.clear();
      // The count is tested before reading, so no line past the last wanted row is consumed. It is
      // an upper limit: the closing tag may come sooner.
      while (history.size() < rows && ReadDataLine(line, f, kSurfaceLoadLine) &&
             !SurfaceLoadHas(line, "</impound")) {
        QZ_SurfLoadLevel h;
        if (SurfaceLoadHas(line, "<hist")) {
          if (haveStart) {
            h.time = startDay + GetKeyDouble(line, "t=", 0);
          } else {
            const char* p = std::strstr(line, "t=");
            int y = 0, m = 0, d = 0;
            if (!p || platform::ScanC(p + 2, "%4d%2d%2d", &y, &m, &d) != 3) continue;
            h.time = DayOfDate(y, m, d);
          }
          // Drops a row that is not more than 0.1 day later than the last one kept, which gives
          // LevelAtTime its ascending times.
          if (!history.empty() && !(h.time > history.back().time + 0.1)) continue;
          h.level = GetKeyFloat(line, "l=", 0);
          h.volume = GetKeyFloat(line, "e=", 0);
        } else {
          float dt = 0, level = 0;
          // Untagged rows hold just an offset and a level; lines without both numbers are skipped.
          if (platform::ScanC(line, "%f %f", &dt, &level) != 2) continue;
          h.time = startDay + dt;
          h.level = level;
          if (!history.empty() && !(h.time > history.back().time + 0.1)) continue;
        }
        history.push_back(h);
      }
    } else if (SurfaceLoadHas(line, "<dem")) {
      double X = 0, Y = 0;
      if (projection) projection->ToMapXY(centreLon, centreLat, X, Y);
      // North-west corner of the grid; the cell index x counts east from it and y south. With
      // sizeX 5000 and nx 5, dx is 1000 and x=2 is centred 2500 m east of the corner.
      const double x0 = X - sizeX / 2.0, y0 = Y + sizeY / 2.0;
      const double dx = nx > 0 ? sizeX / nx : 0, dy = ny > 0 ? sizeY / ny : 0;
      while (ReadDataLine(line, f, kSurfaceLoadLine) && !SurfaceLoadHas(line, "</dem")) {
        if (!SurfaceLoadHas(line, "<cell")) continue;
        if (cells.size() >= kMaxCells) {
          SetError(error, "too many cells");
          return false;
        }
        QZ_SurfLoadCell c;
        c.bottom = GetKeyFloat(line, "base=", 0);
        c.top = GetKeyFloat(line, "max=", 0);
        // A cell gives either its own position and full sizes, halved here, or grid indices that
        // take position and size from the grid.
        if (SurfaceLoadHas(line, "lo=")) {
          c.longitude = GetKeyDouble(line, "lo=", 0);
          c.latitude = GetKeyDouble(line, "la=", 0);
          c.halfLength = GetKeyDouble(line, "l=", 0) / 2;
          c.halfWidth = GetKeyDouble(line, "w=", 0) / 2;
        } else {
          const double i = GetKeyDouble(line, "x=", 0), j = GetKeyDouble(line, "y=", 0);
          if (projection)
            projection->ToLonLat(x0 + (i + 0.5) * dx, y0 - (j + 0.5) * dy, c.longitude, c.latitude);
          c.halfLength = dx / 2;
          c.halfWidth = dy / 2;
        }
        c.depth = baseMax - c.bottom;
        // Only the exclusion mark -2 survives reading; other states are results and start again as
        // wet.
        c.state = GetKeyInt(line, "state=", 1) == -2 ? -2 : 1;
        PlaceCell(c);
        cells.push_back(c);
      }
    }
  }
  // Waits until the end because the key levels are read before the cells whose volumes they are
  // compared with.
  for (int i = 0; i < std::min(keyLevelCount, kMaxKeyLevels); ++i)
    keyLevels[i].computed = static_cast<float>(AreaVolumeAtLevel(keyLevels[i].level, nullptr));
  if (!geometry) {
    SetError(error, "no <grid> line in the surface load");
    return false;
  }
  return true;
}

int QZ_SurfLoad::WriteXml(const std::string& path) const {
  platform::AtomicFile out(path, "w");
  if (!out.IsOpen()) return 0;
  platform::CNumericScope c;
  out.Printf("<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\n");
  out.Printf("<Qam_Coulomb version=\"1.0\">\n");
  out.Printf("  <surface_load type=\"water_reservior\">\n\n");
  out.Printf("    <title>%s</title>\n\n", name.c_str());
  out.Printf("    <geometry>\n");
  out.Printf("       <center unit=\"deg\">xc=%.6f, yc=%.6f</center>\n", centreLon, centreLat);
  out.Printf("       <grid unit=\"km\">sx=%.4f, sy=%.4f, nx=%d, ny=%d</grid>\n", sizeX / 1000.0,
             sizeY / 1000.0, nx, ny);
  out.Printf("       <base>min=%6.0fm, max=%6.0fm</base>\n", baseMin, baseMax);
  // The volume is written in units of 1e8 with the exponent as literal text, so 2.5e8 appears as
  // 2.5000e8 and still reads as one number.
  for (int i = 0; i < std::min(keyLevelCount, kMaxKeyLevels); ++i)
    out.Printf("       <key_level id=%d>level=%.1f, volume=%.4fe8</key_level>\n", i + 1,
               keyLevels[i].level, keyLevels[i].volume / 1e8);
  out.Printf("    </geometry>\n\n");
  // The load's own history, as offsets in days from the first row's date.
  if (history.empty()) {
    out.Printf("    <impoundment>num=0\n");
  } else {
    int y, m, d, h, mi;
    float s;
    JulianDayToDate(history.front().time, y, m, d, h, mi, s, 0.0f);
    // Midnight of the first row's date, since the header line carries no hour. A first row at
    // 06:00 is therefore written as t=0.25, and ReadXml adds the offset to the same midnight.
    const double start = DayOfDate(y, m, d);
    out.Printf("    <impoundment>num=%d, time=%04d/%02d/%02d\n", static_cast<int>(history.size()),
               y, m, d);
    for (const auto& r : history)
      out.Printf("      <hist>t=%.6f, level=%.3f, volume=%.6e</hist>\n", r.time - start, r.level,
                 r.volume);
  }
  out.Printf("    </impoundment>\n\n    <dem>\n");
  for (const auto& c : cells) {
    out.Printf("      <cell>lo=%.6f, la=%.6f, l=%.1f, w=%.1f, Zbase=%7.1f, Zmax=%7.1f", c.longitude,
               c.latitude, 2 * c.halfLength, 2 * c.halfWidth, c.bottom, c.top);
    // Wet and dry follow from the level and are not saved; only the exclusion is.
    if (c.state == -2) out.Printf(", state=-2");
    out.Printf(" </cell>\n");
  }
  out.Printf("    </dem>\n  </surface_load>\n</Qam_Coulomb>\n");
  return out.Commit() ? 1 : 0;
}

// Skips two header lines, then takes level, capacity and area per row until a line starting with
// '[' or one without three numbers. If the file cannot be opened, the previous table stays.
int QZ_SurfLoad::ReadTable(const std::string& path) {
  QZ_TextReader reader;
  platform::File* f = reader.Open(path);
  if (!f) return 0;
  char line[kSurfaceLoadLine];
  std::vector<std::array<float, 3>> rows;
  int header = 0;
  while (ReadDataLine(line, f, kSurfaceLoadLine)) {
    if (header < 2) {
      ++header;
      continue;
    }
    if (line[0] == '[') break;
    std::array<float, 3> r{};
    if (platform::ScanC(line, "%f %f %f", &r[0], &r[1], &r[2]) < 3) break;
    if (rows.size() >= kMaxHistory) break;
    rows.push_back(r);
  }
  areaCapacity = std::move(rows);
  return static_cast<int>(areaCapacity.size());
}

// ---------------------------------------------------------------------------
// Cells from a terrain model.

namespace {
// Counts the polygon edges crossed by a ray running towards larger x; an odd count means inside.
// For a square from 0 to 10 and the point (5, 5), only the side at x = 10 is crossed.
bool InsidePolygon(const std::vector<QZ_Vector2D>& poly, double x, double y) {
  bool inside = false;
  const size_t n = poly.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const QZ_Vector2D &a = poly[i], &b = poly[j];
    // The first test passes only when the edge's ends lie on different sides of y, so b.y - a.y
    // cannot be zero in the division, and a vertex shared by two edges is not counted twice.
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}
}  // namespace

int QZ_SurfLoad::BuildCellsFromDem(const QZ_TerrainRange& terrain,
                                   const QZ_LonLatMapper* projection,
                                   const std::vector<QZ_Vector2D>* polygon) {
  // A null projection keeps the one set earlier.
  if (projection) projection_ = projection;
  cells.clear();
  // The key levels go with the old cells, because their computed volumes were summed over them.
  keyLevelCount = 0;
  // Multiplied as size_t so that large counts cannot overflow int before the comparison.
  if (nx < 1 || ny < 1 || static_cast<size_t>(nx) * ny > kMaxCells) return 0;
  double X = 0, Y = 0;
  if (projection_) projection_->ToMapXY(centreLon, centreLat, X, Y);
  const double x0 = X - sizeX / 2.0, y0 = Y + sizeY / 2.0;
  const double dx = sizeX / nx, dy = sizeY / ny;
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j) {
      QZ_SurfLoadCell c;
      c.x = x0 + (j + 0.5) * dx;
      c.y = y0 - (i + 0.5) * dy;
      // The cell's centre decides, so border cells are taken whole or left out. Fewer than three
      // vertices mean no outline at all.
      if (polygon && polygon->size() >= 3 && !InsidePolygon(*polygon, c.x, c.y)) continue;
      float zmin = 0, zmax = 0;
      if (!terrain.ElevationRangeInRect(c.x - dx / 2, c.y - dy / 2, c.x + dx / 2, c.y + dy / 2,
                                        zmin, zmax))
        continue;
      // Both heights are lowered alike: terrain from 100 to 130 gives bottom 80 and top 110, and
      // with baseMax 90 the cell is kept with a depth of 10.
      c.bottom = zmin - 20.0f;
      c.top = std::max(c.bottom, zmax - 20.0f);
      // Ground above the full level would hold no water there.
      if (c.bottom > baseMax) continue;
      c.halfLength = dx / 2;
      c.halfWidth = dy / 2;
      if (projection_) projection_->ToLonLat(c.x, c.y, c.longitude, c.latitude);
      c.depth = baseMax - c.bottom;
      c.state = 1;
      cells.push_back(c);
    }
  return static_cast<int>(cells.size());
}

// ---------------------------------------------------------------------------
// Tables.

int QZ_SurfLoad::FillAreaCapacityTable(QZ_MultiVarObj& t) const {
  // With a documented table its levels are used, and the computed area and volume, plain and
  // corrected, go beside it in three more columns. Otherwise 101 even steps run from baseMin to
  // baseMax: for 50 to 150 m, row 50 is level 100.
  const bool documented = areaCapacity.size() >= 2;
  const int n = documented ? static_cast<int>(areaCapacity.size()) : 101;
  if (!t.Allocate(6, n + 4)) return 0;
  for (int r = 0; r < n; ++r) {
    double level, area = 0;
    if (documented)
      level = areaCapacity[r][0];
    else
      level = baseMin + (double(baseMax) - baseMin) * r / 100.0;
    const double v = AreaVolumeAtLevel(level, &area);
    const double cf = CorrectionFactorAt(level);
    t.columnTable[0][r] = level;
    if (documented) {
      t.columnTable[1][r] = areaCapacity[r][2];
      t.columnTable[2][r] = areaCapacity[r][1];
      t.columnTable[3][r] = area * 1e-6;
      t.columnTable[4][r] = v * 1e-6;
      t.columnTable[5][r] = cf * v * 1e-6;
    } else {
      t.columnTable[1][r] = area * 1e-6;
      t.columnTable[2][r] = cf * v * 1e-6;
    }
  }
  // The last row is taken as the largest, which relies on levels that ascend. The computed curves
  // share these scales, so they can be compared directly with the documented ones.
  const double aMax = QZ_Math::CeilOneDigit(t.columnTable[1][n - 1]);
  const double cMax = QZ_Math::CeilOneDigit(t.columnTable[2][n - 1]);
  t.vars[0].Set(n, baseMin, baseMax, "W. Level", "m", 1);
  t.vars[1].Set(n, 0, aMax, "Area", "km^2", 2);
  t.vars[2].Set(n, 0, cMax, "Capacity", "10^6m^3", 2);
  t.columnCount = 3;
  if (documented) {
    t.vars[3].Set(n, 0, aMax, "R.Area", "km^2", 2);
    t.vars[4].Set(n, 0, cMax, "R.Cap", "10^6m^3", 2);
    t.vars[5].Set(n, 0, cMax, "C. R.Cap", "10^6m^3", 2);
    t.columnCount = 6;
  }
  t.dataRowCount = n;
  return 1;
}

// Sets documented against computed volumes for each history row, with time in days since the
// first. Returns the number of columns, or 0 for fewer than two rows; by then the table has
// already been reallocated.
int QZ_SurfLoad::FillLevelHistoryTable(QZ_MultiVarObj& t) const {
  const int n = static_cast<int>(history.size());
  if (!t.Allocate(10, n + 4)) return 0;
  if (n < 2) return 0;
  const double t0 = history.front().time;
  double lmin = history[0].level, lmax = lmin;
  for (int r = 0; r < n; ++r) {
    const auto& h = history[r];
    const double v = AreaVolumeAtLevel(h.level, nullptr), cf = CorrectionFactorAt(h.level);
    t.columnTable[0][r] = h.time - t0;
    t.columnTable[1][r] = h.level;
    t.columnTable[2][r] = h.volume * 1e-6;
    t.columnTable[3][r] = v * 1e-6;
    t.columnTable[4][r] = cf * v * 1e-6;
    t.columnTable[5][r] = cf;
    lmin = std::min<double>(lmin, h.level);
    lmax = std::max<double>(lmax, h.level);
  }
  t.vars[0].Set(n, 0, history.back().time - t0, "Time", "day", 1);
  t.vars[1].Set(n, lmin, lmax, "Level", "m", 2);
  t.vars[2].SetRounded(n, "docVol.", "10^6m^3", 2);
  t.vars[3].SetRounded(n, "calVol.", "10^6m^3", 2);
  t.vars[4].SetRounded(n, "C. calVol.", "10^6m^3", 2);
  t.vars[5].Set(n, 0, 1, "C.F. ", "", 2);
  t.columnCount = 6;
  t.dataRowCount = n;
  t.header[0] = name;
  t.headerCount = 1;
  t.header[1] = "START_TIME: " + FormatJulianDay(t0, 0.0f);
  return 6;
}

// ---------------------------------------------------------------------------
// The built-in sample: a valley of 5 x 5 cells.

void QZ_SurfLoad::BuildSample(double lon, double lat, float sx, float sy,
                              const QZ_LonLatMapper* projection) {
  // Comes first because it resets the base levels and the half-thickness assigned below, and
  // because xy1 is needed to place the cells.
  SetGeometry(lon, lat, sx, sy, projection);
  nx = ny = 5;
  baseMin = 50.0f;
  baseMax = 150.0f;
  halfThickness = 500.0f;
  baseRange = 100.0f;
  const double a = double(sx) * sy;
  history = {{DayOfDate(2010, 1, 1), 50, 0},
             {DayOfDate(2010, 8, 1), 100, static_cast<float>(50 * a)},
             {DayOfDate(2011, 1, 1), 75, static_cast<float>(25 * a)},
             {DayOfDate(2012, 1, 1), 130, static_cast<float>(80 * a)},
             {DayOfDate(2012, 5, 1), 140, static_cast<float>(90 * a)}};
  keyLevelCount = 2;
  keyLevels[0] = {50, 0, 0};
  // The documented volume covers the whole rectangle, while the cells built below cover 9 of its
  // 25 parts. The factor at 140 m is thus about 25 / 9 = 2.78, and 1 at 50 m, where the computed
  // volume is zero.
  keyLevels[1] = {140, static_cast<float>(90 * a), 0};
  cells.clear();
  const double dx = sx / 5.0, dy = sy / 5.0;
  const double x0 = xy1.x, ySouth = xy1.y - sy;
  for (int i = 0; i < ny; ++i)
    for (int j = i; j <= nx - 1 - i; ++j) {
      QZ_SurfLoadCell c;
      c.x = x0 + (j + 0.5) * dx;
      c.y = ySouth + (i + 0.5) * dy;
      if (projection) projection->ToLonLat(c.x, c.y, c.longitude, c.latitude);
      c.halfLength = dx / 2;
      c.halfWidth = dy / 2;
      // Flat ground, so the volume is simply the depth times the cell area.
      c.bottom = c.top = 50.0f;
      c.depth = 100.0f;
      c.state = 1;
      cells.push_back(c);
    }
  // Needs the finished cells and their state of 1, as the sum passes over negative states.
  for (int i = 0; i < keyLevelCount; ++i)
    keyLevels[i].computed = static_cast<float>(AreaVolumeAtLevel(keyLevels[i].level, nullptr));
  ComputeCellLoads();
  computed = active = 1;
}
