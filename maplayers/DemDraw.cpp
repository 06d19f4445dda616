// Drawing an elevation grid on a device context (lit cells and a quarter-
// degree graticule), heights under a point, statistics of a map window and
// the table of grid rows under a rectangle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/Vector.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
// Samples at or below this mark count as no data in the height lookups. The test is made on the
// stored sample, before header.scale comes in, and is inclusive: -29000 itself is empty.
constexpr float kEmpty = -29000.0f;

// Normalises in place. A vector of zero length becomes (0, 0, 1) instead of being divided by zero;
// (3, 0, 4) becomes (0.6, 0, 0.8).
inline void Unit(double& x, double& y, double& z) {
  const double l = std::sqrt(x * x + y * y + z * z);
  if (l > 0) {
    x /= l;
    y /= l;
    z /= l;
  } else {
    x = y = 0;
    z = 1;
  }
}
}  // namespace

// Returns the stored sample of the cell that contains the point, unscaled. Row 0 is the
// southernmost. On a miss the result is 0 and *height is 0, so the return value is what tells a
// miss from sea level. height may be null when the caller just asks whether there is data.
int QZ_Dem::HeightAt(double lon, double lat, float* height) const {
  if (height) *height = 0;
  const int cols = GetColumnCount(), rows = GetRowCount();
  if (cols < 10 || rowTable_.empty()) return 0;
  const double w = header.x0, e = header.x1, s = header.y0, n = header.y1;
  // Written as a negated conjunction so that a NaN coordinate is refused too. The east edge
  // belongs to the grid, the north edge does not.
  if (!(lon >= w && lon <= e && lat >= s && lat < n)) return 0;
  // With 100 columns from 100 to 101 degrees, longitude 100.255 gives 25.5 and so column 25. The
  // east edge itself gives 100, which the clamp brings back to column 99.
  const int i = int(std::clamp((lon - w) * cols / (e - w), 0.0, double(cols - 1)));
  const int j = int(std::clamp((lat - s) * rows / (n - s), 0.0, double(rows - 1)));
  const float v = rowTable_[std::size_t(j)][i];
  // A cell without data is no height.
  if (v <= kEmpty) return 0;
  if (height) *height = v;
  return 1;
}

// Blends the four nearest cell centres, where HeightAt takes one cell as it is. It needs a grid of
// at least 2 x 2 and, unlike HeightAt, accepts the north edge.
int QZ_Dem::InterpolatedHeightAt(double lon, double lat, float* height) const {
  if (height) *height = 0;
  const int cols = GetColumnCount(), rows = GetRowCount();
  if (cols < 2 || rows < 2 || rowTable_.empty()) return 0;
  const double w = header.x0, e = header.x1, s = header.y0, n = header.y1;
  // The tests on e > w and n > s keep the divisions below from having a zero divisor.
  if (!(lon >= w && lon <= e && lat >= s && lat <= n) || !(e > w) || !(n > s)) return 0;
  // Cell centres; the outer half cells take the edge value along their axis.
  const double fx = std::clamp((lon - w) * cols / (e - w) - 0.5, 0.0, double(cols - 1));
  const double fy = std::clamp((lat - s) * rows / (n - s) - 0.5, 0.0, double(rows - 1));
  // The lower index stops one short of the end so that i + 1 and j + 1 exist. With 10 columns over
  // 0 to 10, longitude 3 gives fx 2.5, hence i = 2 and tx = 0.5; longitude 10 gives fx 9, hence i
  // = 8 and tx = 1, which is the last cell alone.
  const int i = std::min(int(fx), cols - 2), j = std::min(int(fy), rows - 2);
  const double tx = fx - i, ty = fy - j;
  const float* r0 = rowTable_[std::size_t(j)];
  const float* r1 = rowTable_[std::size_t(j + 1)];
  const float a = r0[i], b = r0[i + 1], c = r1[i], d = r1[i + 1];
  // One empty neighbour is enough to refuse the point; otherwise the mark would be blended into
  // the height.
  if (a <= kEmpty || b <= kEmpty || c <= kEmpty || d <= kEmpty) return 0;
  const double v = (1 - ty) * ((1 - tx) * a + tx * b) + ty * ((1 - tx) * c + tx * d);
  if (height) *height = float(v);
  return 1;
}

namespace {
// Where one coordinate of a lattice falls in a grid, for the bilinear
// lookup (k, t, in) and the cell lookup (cell, cellIn), by the arithmetic of
// InterpolatedHeightAt and HeightAt.
struct DemDrawLatticeAxis {
  // k is the lower of the two centres and t the weight of centre k + 1. The zero defaults keep the
  // indexes valid for a node outside the grid, whose row pointers are formed before its flags are
  // tested.
  int k = 0, cell = 0;
  double t = 0;
  bool in = false, cellIn = false;
};
// cellHiOpen carries HeightAt's asymmetry: true for latitude, whose upper edge is excluded, and
// false for longitude. With fewer than two cells or no extent, k and t stay 0 and the caller must
// not use them.
DemDrawLatticeAxis DemDrawAxis(double v, double lo, double hi, int count, bool cellHiOpen) {
  DemDrawLatticeAxis a;
  a.in = v >= lo && v <= hi;
  a.cellIn = v >= lo && (cellHiOpen ? v < hi : v <= hi);
  if (count >= 2 && hi > lo) {
    const double f = std::clamp((v - lo) * count / (hi - lo) - 0.5, 0.0, double(count - 1));
    a.k = std::min(int(f), count - 2);
    a.t = f - a.k;
  }
  if (a.cellIn) a.cell = int(std::clamp((v - lo) * count / (hi - lo), 0.0, double(count - 1)));
  return a;
}
// The bilinear heights of one lattice row where every node of a group of
// four lies inside the grid's centres (in[j]) and its four cells have
// data: the arithmetic of the node-by-node loop, lane by lane; groups with
// another node go node by node through `one`.
#if defined(__GNUC__) && defined(__x86_64__)
template <class One>
__attribute__((target("avx2"))) void DemDrawBilinearRowWide(const float* r0, const float* r1,
                                                            double ty, const int* k,
                                                            const double* t, const char* in, int n,
                                                            float* row, One one) {
  // Heights are widened to double and narrowed once at the end, and products and sums stay
  // separate operations, so that a lane rounds like the scalar expression in LatticeHeights.
  const __m256d wy = _mm256_set1_pd(ty), vy = _mm256_set1_pd(1 - ty);
  const __m256d unit = _mm256_set1_pd(1.0);
  const __m128 empty = _mm_set1_ps(kEmpty);
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    // The four flag bytes are read as one integer. They hold 0 or 1, so 0x01010101 means that all
    // four nodes are inside; memcpy avoids alignment and aliasing trouble.
    std::int32_t inside;
    std::memcpy(&inside, in + j, 4);
    if (inside != 0x01010101) {
      for (int l = 0; l < 4; ++l) one(j + l);
      continue;
    }
    const __m128i kk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + j));
    // The gather scale of 4 is the size of a float. Starting from r0 + 1 with the same indexes
    // fetches the neighbours at k + 1.
    const __m128 p = _mm_i32gather_ps(r0, kk, 4), q = _mm_i32gather_ps(r0 + 1, kk, 4);
    const __m128 c = _mm_i32gather_ps(r1, kk, 4), d = _mm_i32gather_ps(r1 + 1, kk, 4);
    const __m128 low = _mm_or_ps(_mm_or_ps(_mm_cmple_ps(p, empty), _mm_cmple_ps(q, empty)),
                                 _mm_or_ps(_mm_cmple_ps(c, empty), _mm_cmple_ps(d, empty)));
    // A single empty cell in a single lane sends the whole group to `one`, which can fall back to
    // the cell value for that node.
    if (_mm_movemask_ps(low) != 0) {
      for (int l = 0; l < 4; ++l) one(j + l);
      continue;
    }
    const __m256d tx = _mm256_loadu_pd(t + j), vx = _mm256_sub_pd(unit, tx);
    const __m256d top =
        _mm256_add_pd(_mm256_mul_pd(vx, _mm256_cvtps_pd(p)), _mm256_mul_pd(tx, _mm256_cvtps_pd(q)));
    const __m256d bottom =
        _mm256_add_pd(_mm256_mul_pd(vx, _mm256_cvtps_pd(c)), _mm256_mul_pd(tx, _mm256_cvtps_pd(d)));
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(vy, top), _mm256_mul_pd(wy, bottom));
    _mm_storeu_ps(row + j, _mm256_cvtpd_ps(v));
  }
  // The last n % 4 nodes do not fill a vector.
  for (; j < n; ++j) one(j);
}
bool DemDrawWide() {
  // The processor is asked once. The answer must be known before DemDrawBilinearRowWide is
  // entered, since its instructions would fault on a processor without AVX2.
  static const bool wide = __builtin_cpu_supports("avx2") != 0;
  return wide;
}
#endif
}  // namespace

// Writes out[i][j] for lat[i] and lon[j]: the bilinear height where there is one, else the value
// of the containing cell. A node with neither is left untouched, so the caller has to fill the
// rows with its own no-data value beforehand.
void QZ_Dem::LatticeHeights(const double* lon, int nlon, const double* lat, int nlat,
                            float* const* out) const {
  const int cols = GetColumnCount(), rows = GetRowCount();
  if (nlon < 1 || nlat < 1 || rowTable_.empty() || cols < 1 || rows < 1) return;
  const double w = header.x0, e = header.x1, s = header.y0, n = header.y1;
  // InterpolatedHeightAt's conditions on the grid, then HeightAt's.
  const bool bilinear = cols >= 2 && rows >= 2 && e > w && n > s;
  const bool cells = cols >= 10;
  // A column's place is the same in every row, so it is worked out once here and not per node.
  std::vector<DemDrawLatticeAxis> across(static_cast<std::size_t>(nlon));
  for (int j = 0; j < nlon; ++j) across[std::size_t(j)] = DemDrawAxis(lon[j], w, e, cols, false);
  // The columns' bilinear places side by side for the vector rows (a grid
  // of one column has no k + 1: those rows go node by node).
  std::vector<int> ks(static_cast<std::size_t>(nlon));
  std::vector<double> ts(static_cast<std::size_t>(nlon));
  // Bytes and not bool, because the vector row loads four flags at a time from contiguous memory
  // and std::vector<bool> packs bits.
  std::vector<char> ins(static_cast<std::size_t>(nlon));
  for (int j = 0; j < nlon; ++j) {
    const DemDrawLatticeAxis& a = across[std::size_t(j)];
    ks[std::size_t(j)] = a.k, ts[std::size_t(j)] = a.t, ins[std::size_t(j)] = char(a.in);
  }
  // The rows are shared out among threads once there are more than 65536 nodes. An iteration
  // writes through out[i] and reads the rest, so the output rows must not overlap.
  float* const* g = rowTable_.data();
#pragma omp parallel for schedule(dynamic, 8) if (std::int64_t(nlon) * nlat > 65536)
  for (int i = 0; i < nlat; ++i) {
    const DemDrawLatticeAxis down = DemDrawAxis(lat[i], s, n, rows, true);
    float* row = out[i];
    const float* r0 = g[down.k];
    // A grid of one row has no row k + 1; the minimum keeps the pointer valid, and `bilinear` is
    // false there.
    const float* r1 = g[std::min(rows - 1, down.k + 1)];
    const float* rc = g[down.cell];
    const double ty = down.t;
    // Computes one node. The early return after a bilinear height keeps the cell lookup from
    // overwriting it.
    auto one = [&](int j) {
      const DemDrawLatticeAxis& a = across[std::size_t(j)];
      if (bilinear && a.in && down.in) {
        const int k = a.k;
        const float p = r0[k], q = r0[k + 1], c = r1[k], d = r1[k + 1];
        if (!(p <= kEmpty || q <= kEmpty || c <= kEmpty || d <= kEmpty)) {
          const double tx = a.t;
          row[j] = float((1 - ty) * ((1 - tx) * p + tx * q) + ty * ((1 - tx) * c + tx * d));
          return;
        }
      }
      if (cells && a.cellIn && down.cellIn) {
        const float v = rc[a.cell];
        if (!(v <= kEmpty)) row[j] = v;
      }
    };
#if defined(__GNUC__) && defined(__x86_64__)
    // The vector row reads column k + 1 and blends in latitude, so it is entered when the grid
    // allows bilinear lookup and this latitude is inside.
    if (bilinear && down.in && DemDrawWide()) {
      DemDrawBilinearRowWide(r0, r1, ty, ks.data(), ts.data(), ins.data(), nlon, row, one);
      continue;
    }
#endif
    for (int j = 0; j < nlon; ++j) one(j);
  }
}

// Samples n points from end to end, both ends included, evenly spaced in degrees. Points without a
// height keep kNoData, and the result counts the others; n = 5 gives t = 0, 0.25, 0.5, 0.75 and 1.
int QZ_Dem::LineProfile(double lon0, double lat0, double lon1, double lat1, int n,
                        std::vector<float>& heights) const {
  heights.clear();
  // One point would make the divisor n - 1 zero. The list is already empty at this return.
  if (n < 2) return 0;
  int valid = 0;
  heights.resize(std::size_t(n), kNoData);
  for (int k = 0; k < n; ++k) {
    const double t = double(k) / (n - 1);
    float h;
    if (InterpolatedHeightAt(lon0 + t * (lon1 - lon0), lat0 + t * (lat1 - lat0), &h)) {
      heights[std::size_t(k)] = h;
      ++valid;
    }
  }
  return valid;
}

// Unprojects the map point and looks up its cell. The result 0 stands for a height of 0 as well as
// for no data or no projection; callers that must tell them apart need HeightAt.
float QZ_Dem::HeightAtMapPoint(float x, float y, const QZ_GeoProj* proj) const {
  if (!proj) return 0;
  double ll[2];
  proj->ToLoLa(x, y, ll);
  float h = 0;
  return HeightAt(ll[0], ll[1], &h) ? h : 0.0f;
}

// Puts the centre of the grid's box at (ox, oy) and fills one rectangle per inner sample, coloured
// by height and shaded by the slope. The light vector is used as given, so its length scales the
// brightness. The result is 1 even when there was nothing to draw.
int QZ_Dem::Draw(platform::DC& dc, int ox, int oy, const QZ_GeoProj* proj, float scale,
                 const QZ_Pal1C* palette, QZ_Vector3D light, float graticule) {
  const int cols = GetColumnCount(), rows = GetRowCount();
  float* const* z = rowTable_.empty() ? nullptr : rowTable_.data();
  if (proj && palette && z && cols >= 3 && rows >= 3) {
    const double west = header.x0, south = header.y0;
    const double dx = (double(header.x1) - west) / (cols - 1);
    const double dy = (double(header.y1) - south) / (rows - 1);
    double c[2], c1[2];
    proj->Forward((west + header.x1) / 2, (south + header.y1) / 2, c);
    proj->Forward((west + header.x1) / 2 + dx, (south + header.y1) / 2 + dy, c1);
    // The projected size of one cell is measured once at the box centre and reused for the whole
    // grid.
    const double cellW = c1[0] - c[0], cellH = c1[1] - c[1];
    // The extra 20 units make neighbouring rectangles overlap, which covers gaps from truncation
    // and from cells that project larger than the central one.
    const int w = int(cellW * scale + 20), h = int(cellH * scale + 20);
    for (int i = 1; i < cols - 1; ++i)
      for (int j = 1; j < rows - 1; ++j) {
        const double zz = z[j][i];
        double p[2];
        proj->Forward(west + i * dx, south + j * dy, p);
        // v runs to the north-east neighbour and u to the south-east one, which is why the loops
        // leave out the border. Their cross product points up: on flat ground with square cells it
        // is (0, 0, 1), and L is then light.z.
        double vx = cellW, vy = cellH, vz = 0.001 * (z[j + 1][i + 1] - zz);
        double ux = cellW, uy = -cellH, uz = 0.001 * (z[j - 1][i + 1] - zz);
        Unit(vx, vy, vz);
        Unit(ux, uy, uz);
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        double L = nx * light.x + ny * light.y + nz * light.z;
        // Slopes turned away from the light give small or negative products; the floor gives them
        // a faint brightness.
        if (L < 0.1) L = 0.1;
        dc.FillSolidRect(int(ox + (p[0] - c[0]) * scale), int(oy + (p[1] - c[1]) * scale), w, h,
                         palette->ValueToColor(zz, L));
      }
  }
  dc.SetBkColor(platform::RGB(255, 255, 255));
  // graticule acts as a switch here; its value does not set the spacing.
  if (graticule > 0.0001f && proj) DrawGraticule(dc, ox, oy, proj, scale);
  return 1;
}

// Lines are drawn in pieces of a quarter degree so that they follow the curvature of the
// projection.
void QZ_Dem::DrawGraticule(platform::DC& dc, int ox, int oy, const QZ_GeoProj* proj, float scale) {
  if (!proj) return;
  const double west = header.x0, east = header.x1, south = header.y0, north = header.y1;
  // A box without a sensible extent draws nothing (and never loops forever).
  if (!std::isfinite(west) || !std::isfinite(east) || !std::isfinite(south) ||
      !std::isfinite(north) || east - west > 720 || north - south > 360)
    return;
  // The same centre as in Draw, so that the lines fall on the cells drawn there.
  double c[2];
  proj->Forward((west + east) / 2, (south + north) / 2, c);
  auto P = [&](double lon, double lat) {
    double p[2];
    proj->Forward(lon, lat, p);
    return platform::POINT{int(ox + scale * (p[0] - c[0])), int(oy + scale * (p[1] - c[1]))};
  };
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(128, 128, 128)));
  // Starting from a whole degree keeps the lines on multiples of 0.25: a west edge of 103.3 starts
  // at 102, and the first line drawn is 103.5. The step is exact in binary, so the sum does not
  // drift.
  for (double lon = std::trunc(west - 0.5); lon <= east; lon += 0.25) {
    if (lon < west) continue;
    platform::POINT a = P(lon, south);
    dc.MoveTo(a.x, a.y);
    for (double lat = south; lat < north; lat += 0.25) {
      a = P(lon, lat);
      dc.LineTo(a.x, a.y);
    }
    // The extent need not be a multiple of the step. From 30 to 30.6 the loop ends at 30.5, and
    // this piece reaches the edge.
    a = P(lon, north);
    dc.LineTo(a.x, a.y);
  }
  for (double lat = std::trunc(south - 0.5); lat <= north; lat += 0.25) {
    if (lat < south) continue;
    platform::POINT a = P(west, lat);
    dc.MoveTo(a.x, a.y);
    for (double lon = west; lon < east; lon += 0.25) {
      a = P(lon, lat);
      dc.LineTo(a.x, a.y);
    }
    a = P(east, lat);
    dc.LineTo(a.x, a.y);
  }
}

// Puts minimum, maximum and mean, scaled, into out[0] to out[2]. A window that leaves the grid
// returns 0. One that holds no data returns 1 with 1e10, -1e10 and 0, so a minimum above the
// maximum marks it.
int QZ_Dem::WindowStatistics(const QZ_GeoProj* proj, double x, double y, float halfWidth,
                             float halfHeight, float out[3]) const {
  const int cols = GetColumnCount(), rows = GetRowCount();
  if (cols == 0 || !proj || !out || rowTable_.empty()) return 0;
  const double dx = (double(header.x1) - header.x0) / cols;
  const double dy = (double(header.y1) - header.y0) / rows;
  double nw[2], se[2];
  proj->ToLoLa(x - halfWidth, y + halfHeight, nw);
  proj->ToLoLa(x + halfWidth, y - halfHeight, se);
  const double fi0 = (nw[0] - header.x0) / dx, fi1 = (se[0] - header.x0) / dx;
  const double fj0 = (se[1] - header.y0) / dy, fj1 = (nw[1] - header.y0) / dy;
  // Tested as doubles, because converting an out-of-range value or NaN to int is undefined. A
  // start less than one cell outside the west or south edge truncates to index 0 and is accepted.
  if (!(fi0 > -1) || !(fj0 > -1) || !(fi1 < cols) || !(fj1 < rows)) return 0;
  const int i0 = int(fi0), i1 = int(fi1), j0 = int(fj0), j1 = int(fj1);
  if (i0 < 0 || j0 < 0 || i1 >= cols || j1 >= rows) return 0;
  float lo = 1e10f, hi = -1e10f, sum = 0;
  int n = 0;
  const float scale = header.scale;
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      const float v = rowTable_[std::size_t(j)][i];
      if (v < -29900) continue;
      lo = std::min(lo, v * scale);
      hi = std::max(hi, v * scale);
      // The mean is scaled like the minimum and the maximum.
      sum += v * scale;
      ++n;
    }
  out[0] = lo;
  out[1] = hi;
  out[2] = n > 0 ? sum / n : 0.0f;
  return 1;
}

// Fills column 0 with row numbers counted from 1 and the following columns with scaled heights,
// one per grid column, running from south to north.
int QZ_Dem::MakeProfile(const QZ_GeoProj* proj, double west, double east, double south,
                        double north, QZ_MultiVarObj* table) const {
  const int cols = GetColumnCount(), rows = GetRowCount();
  if (cols == 0 || !proj || !table || rowTable_.empty()) return 0;
  const double dx = (double(header.x1) - header.x0) / cols;
  const double dy = (double(header.y1) - header.y0) / rows;
  double a[2], b[2];
  // The corners are map coordinates in metres, as the projection takes them.
  proj->ToLoLa(west, north, a);
  proj->ToLoLa(east, south, b);
  const double fi0 = (a[0] - header.x0) / dx, fi1 = (b[0] - header.x0) / dx;
  const double fj0 = (b[1] - header.y0) / dy, fj1 = (a[1] - header.y0) / dy;
  if (!(fi0 > -1) || !(fj0 > -1) || !(fi1 < cols) || !(fj1 < rows)) return 0;
  int i0 = int(fi0), i1 = int(fi1), j0 = int(fj0), j1 = int(fj1);
  if (i0 < 0 || j0 < 0 || i1 >= cols || j1 >= rows) return 0;
  const int tableColumns = table->GetColumnCapacity(), tableRows = table->GetRowCapacity();
  if (tableColumns < 1 || tableRows < 1) return 0;
  // From here i1 and j1 are exclusive ends. One table column is reserved for J: with i0 = 10, i1 =
  // 40 and room for 8 columns, i1 becomes 17, which gives J and I = 10 to 16.
  i1 = std::min(i1, i0 + tableColumns - 1);
  j1 = std::min(j1, j0 + tableRows);
  table->columnCount = i1 - i0 + 1;
  double** col = table->GetColumns();
  QZ_Var1D* vars = table->GetVariables();
  const float scale = header.scale;
  for (int j = j0; j < j1; ++j) {
    const int k = j - j0;
    col[0][k] = j + 1;
    for (int i = i0; i < i1; ++i) col[1 + i - i0][k] = rowTable_[std::size_t(j)][i] * scale;
  }
  vars[0].Set(j1 - j0, j0 + 1, j1, "J", "", 1);
  char name[32];
  for (int i = i0; i < i1; ++i) {
    std::snprintf(name, sizeof name, "I=%d", i);
    vars[1 + i - i0].Set(j1 - j0, 0, 5000, name, "", 2);
  }
  table->header[0] = "DEM profile(S-N)";
  table->headerCount = 1;
  return 1;
}
