// The map document's shown picture: the render raster loaded from the
// shown terrain layers for the part of the map a view shows, the picture
// shaded by the current terrain layer (lit relief, slope, stereo pairs),
// the choice of picture and the edits of the raster.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Palette.h"
#include "core/TargetClones.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "platform/Log.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

bool CTerrovaDoc::SetShownPicture(int which) {
  if (which != kPlainPicture && which != kProcessedPicture) return false;
  if (which == shownPicture_) return false;
  shownPicture_ = which;
  return true;
}

int CTerrovaDoc::SmoothRenderRaster() {
  if (!terrain_ || !raster_ || raster_->GetColumnCount() < 1 || raster_->GetRowCount() < 1)
    return 0;
  if (!raster_->SmoothMovingAverage()) return 0;
  ++rasterEdits_;
  return 1;
}

void CTerrovaDoc::SetRasterWindow(int left, int top, int w, int h) {
  window_[0] = left, window_[1] = top, window_[2] = w, window_[3] = h;
  windowSet_ = true;
}

namespace {
// The last raster load of any map document: a rendering of another map
// with other terrain or another scale reloads the raster.
unsigned g_lastMask = ~0u;
float g_lastScale = -1;
int g_lastLoads = 0;
// The raster's largest side in cells; larger windows get coarser cells.
constexpr int kMaxRasterSide = 4096;
}  // namespace

// 0 when no shown terrain layer was loaded, else the number loaded.
int CTerrovaDoc::LoadRaster(int cx, int cy, double unitsPerPixel) {
  QZ_GeoProj* p = baseMap_->GetGeoProj();
  const float s = baseMap_->Factor();
  int left = 0, top = 0, w = cx, h = cy;
  if (windowSet_) {
    left = std::max(0, window_[0]), top = std::max(0, window_[1]);
    w = std::min(window_[2], cx - left), h = std::min(window_[3], cy - top);
  }
  if (w <= 0 || h <= 0) return 0;
  // One cell per device pixel at most: page units finer than the screen's
  // pixels give cells of several units.
  const int pixelStep = std::max(1, int(std::floor(unitsPerPixel)));
  const int step = std::max(pixelStep, (std::max(w, h) + kMaxRasterSide - 1) / kMaxRasterSide);
  const int cols = (w + step - 1) / step, rows = (h + step - 1) / step;
  const QZ_LonLat c = p->GetCentre();
  const float* region = p->GetRegionF();
  const int place[5] = {left, top, cols, rows, step};
  bool valid = raster_ && raster_->GetGrid() && terrainMask_ == g_lastMask &&
               rasterKind_ == baseMap_->ProjectionKind() && std::fabs(s - g_lastScale) <= 1e-4f &&
               std::fabs(c.lon - rasterLon_) <= 0.001 && std::fabs(c.lat - rasterLat_) <= 0.001 &&
               std::equal(place, place + 5, rasterPlace_) && terrain_->editCount < 1;
  if (valid) {
    const QZ_LemHeader& hd = raster_->header;
    valid = std::fabs(hd.y0 - region[QZ_GeoProj::kSouth]) <= 0.001f &&
            std::fabs(hd.x0 - region[QZ_GeoProj::kWest]) <= 0.001f &&
            std::fabs(hd.y1 - region[QZ_GeoProj::kNorth]) <= 0.001f &&
            std::fabs(hd.x1 - region[QZ_GeoProj::kEast]) <= 0.001f;
  }
  // The shown set decides as well: a layer turned on or off reloads.
  unsigned mask = 0, bit = 1;
  for (QZ_MapLayer& l : lists_[kTerrain]) {
    if (l.layer->IsVisible()) mask |= bit;
    bit <<= 1;
  }
  if (valid && mask == terrainMask_) {
    g_lastMask = terrainMask_;
    return g_lastLoads;
  }
  terrain_->editCount = 0;
  rasterKind_ = baseMap_->ProjectionKind();
  rasterLon_ = c.lon, rasterLat_ = c.lat;
  g_lastScale = s;
  std::copy(place, place + 5, rasterPlace_);
  if (!raster_) raster_ = std::make_unique<QZ_Dem>();
  QZ_LemHeader hd = QZ_ZeroLemHeader();
  hd.version = 3;
  hd.valueBytes = 4;
  hd.nx = std::int16_t(std::uint16_t(cols));
  hd.ny = std::int16_t(std::uint16_t(rows));
  hd.frameCount = 1;
  hd.scale = 1.0f;
  hd.y0 = region[QZ_GeoProj::kSouth], hd.x0 = region[QZ_GeoProj::kWest];
  hd.y1 = region[QZ_GeoProj::kNorth], hd.x1 = region[QZ_GeoProj::kEast];
  hd.bands = 1;
  QZ_Dem::SetUtmExtent(&hd);
  int loads = 0;
  terrainMask_ = 0;
  // Every cell is written below: the raster of the last load lends its
  // memory when it has as many cells.
  if (raster_->CreateForOverwrite(hd)) {
    float* z = raster_->GetHeights();
    const std::int64_t n = std::int64_t(cols) * rows;
    // Cells that no tile covers stay empty rather than at height 0.
#pragma omp parallel for schedule(static) if (n > 65536)
    for (std::int64_t k = 0; k < n; ++k) z[k] = QZ_Dem::kNoData;
    raster_->header.vmin = 1e10f;
    raster_->header.vmax = -1e10f;
    QZ_RasterPlace where;
    where.factor = s, where.left = left, where.top = top, where.step = step;
    bit = 1;
    for (QZ_MapLayer& l : lists_[kTerrain]) {
      auto* t = dynamic_cast<QZ_GmapTerrain*>(l.layer.get());
      if (t && t->IsVisible()) {
        t->ApplyOptions();
        t->proj = p;
        t->RenderToDem(*raster_, *p, where);
        ++loads;
        terrainMask_ |= bit;
      }
      bit <<= 1;
    }
    ++rasterLoads_;
  } else {
    platform::LogText(platform::LogLevel::Warning, "no memory for the terrain raster");
  }
  g_lastLoads = loads;
  g_lastMask = terrainMask_;
  return loads;
}

namespace {
// Pixels 0 .. n - 1 of a picture row, each of its colour bytes times the
// pixel's factor (kept within 0 .. 255): one multiply and one clamp a byte,
// no branch, so that it runs on vectors (every lane rounds as the scalar
// operation does).
template <int PixelBytes>
LV_TARGET_CLONES_AVX2 void MapDocShadeRow(unsigned char* row, const double* factor, int n) {
  for (int x = 0; x < n; ++x)
    for (int b = 0; b < 3; ++b)
      row[PixelBytes * x + b] =
          (unsigned char)(std::clamp(row[PixelBytes * x + b] * factor[x], 0.0, 255.0));
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same for 4-byte pixels, a pixel's four bytes in the lanes of one
// vector of doubles: the colour bytes times the factor, the fourth byte
// times 1 (itself); the product, the clamp and the truncation are those of
// the loop above, lane by lane.
__attribute__((target("avx2"))) void MapDocShadeRowWide(unsigned char* row, const double* factor,
                                                        int n) {
  const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(255.0);
  const __m256d one = _mm256_set1_pd(1.0);
  int x = 0;
  for (; x + 2 <= n; x += 2) {
    std::int64_t two;
    std::memcpy(&two, row + 4 * x, 8);
    const __m128i bytes = _mm_cvtsi64_si128(two);
    const __m256d p0 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes));
    const __m256d p1 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 4)));
    const __m256d f0 = _mm256_blend_pd(_mm256_broadcast_sd(factor + x), one, 8);
    const __m256d f1 = _mm256_blend_pd(_mm256_broadcast_sd(factor + x + 1), one, 8);
    const __m256d v0 = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(p0, f0), zero), top);
    const __m256d v1 = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(p1, f1), zero), top);
    const __m128i w = _mm_packus_epi32(_mm256_cvttpd_epi32(v0), _mm256_cvttpd_epi32(v1));
    two = _mm_cvtsi128_si64(_mm_packus_epi16(w, w));
    std::memcpy(row + 4 * x, &two, 8);
  }
  if (x < n) MapDocShadeRow<4>(row + 4 * x, factor + x, n - x);
}
bool MapDocWide() {
  static const bool wide = __builtin_cpu_supports("avx2") != 0;
  return wide;
}
#else
void MapDocShadeRowWide(unsigned char* row, const double* factor, int n) {
  MapDocShadeRow<4>(row, factor, n);
}
bool MapDocWide() { return false; }
#endif
}  // namespace

int CTerrovaDoc::ShadeTerrain(unsigned char* top, int width, int height, long stride,
                              int pixelBytes, int ox, int oy, double unitsPerPixel) {
  if (!terrain_ || !raster_ || !top || (pixelBytes != 3 && pixelBytes != 4)) return 0;
  float** g = raster_->GetGrid();
  const int cols = raster_->GetColumnCount(), rows = raster_->GetRowCount();
  if (!g || cols < 1) return 0;
  terrain_->ApplyOptions();
  const QZ_TerrainShading& sh = terrain_->Shading();
  const int left = rasterPlace_[0], topRow = rasterPlace_[1], step = rasterPlace_[4];
  const double k = unitsPerPixel > 0 ? unitsPerPixel : 1.0;
  // Spacing of the normals: one raster cell in map units over the z-zoom.
  const double zoom = sh.zZoom != 0 ? sh.zZoom : 1.0;
  const double d = step / double(baseMap_->Factor()) / zoom;
  const double a = sh.background, q = 0.999 / (a + 1);
  const QZ_Vector3D L = sh.light;
  const int mode = sh.mode;
  if (mode < 1 || mode > 4) return 1;
  const double span = double(terrain_->GetPalette()->vmax) - terrain_->GetPalette()->vmin;
  const double shiftK = span != 0 ? 30.0 * raster_->header.scale / span : 0.0;
  // Stereo pairs read the picture as it was.
  std::vector<unsigned char> copy;
  if (mode >= 3) copy.assign(top, top + std::size_t(stride) * std::size_t(height));
  // Picture row y shows raster row rows - 1 - (y - oy - top) / step.
  const bool rowFactors = mode <= 2 && d * d > 0;
  // The raster column of every picture column, the same for every row: -1
  // left of the raster; from xEnd on the columns lie right of it.
  std::vector<int> columnOf(std::size_t(std::max(0, width)), -1);
  int xEnd = width;
  for (int x = 0; x < width; ++x) {
    const int mx = int(std::floor((x - ox) * k)) - left;
    if (mx < 0) continue;
    const int j = mx / step;
    if (j >= cols) {
      xEnd = x;
      break;
    }
    columnOf[std::size_t(x)] = j;
  }
  // Picture columns that are the raster's columns one to one from column xs
  // (a raster cell a pixel): the row factors then serve the pixels as they
  // are, with 1 put where the relief leaves a pixel.
  int xs = 0;
  while (xs < xEnd && columnOf[std::size_t(xs)] < 0) ++xs;
  bool oneToOne = xs < xEnd && columnOf[std::size_t(xs)] == 0;
  for (int x = xs; x < xEnd && oneToOne; ++x) oneToOne = columnOf[std::size_t(x)] == x - xs;
  const int runEnd = oneToOne ? std::min(xEnd, xs + cols) : 0;
  const bool wide = MapDocWide();
#pragma omp parallel
  {
    std::vector<double> factor(rowFactors ? std::size_t(cols) : 0);
    std::vector<unsigned char> valid(rowFactors ? std::size_t(cols) : 0);
    // The factor of every picture column of the row: 1 where the relief
    // leaves the pixel as it is (a pixel times 1 is the pixel).
    std::vector<double> columnFactor(rowFactors ? std::size_t(std::max(0, xEnd)) : 0);
    int lastRow = -1;
    // Blocks of rows taken in turn (a thread held up elsewhere does not
    // hold back the picture); a block's rows of one raster row share its
    // factors.
#pragma omp for schedule(dynamic, 16)
    for (int y = 0; y < height; ++y) {
      const int my = int(std::floor((y - oy) * k)) - topRow;
      if (my < 0) continue;
      const int i = rows - 1 - my / step;
      if (i < 0 || i > rows - 3) continue;
      unsigned char* row = top + std::size_t(y) * std::size_t(stride);
      const float* h0 = g[i];
      const float* h1 = g[i + 1];
      if (rowFactors && oneToOne) {
        // The factors and the bytes in one pass; pixels outside the run and
        // cells without data keep their colour.
        unsigned char* run = row + std::size_t(xs) * std::size_t(pixelBytes);
        QZ_ShadeRelief(h0, h1, 1, std::min(cols - 2, runEnd - xs), d, mode, a, q, L.x, L.y, L.z,
                       run, pixelBytes);
        continue;
      }
      if (rowFactors && i != lastRow) {
        QZ_ReliefFactors(h0, h1, 1, cols - 2, d, mode, a, q, L.x, L.y, L.z, factor.data(),
                         valid.data());
        for (int x = 0; x < xEnd; ++x) {
          const int j = columnOf[std::size_t(x)];
          columnFactor[std::size_t(x)] =
              j >= 1 && j <= cols - 3 && valid[std::size_t(j)] ? factor[std::size_t(j)] : 1.0;
        }
        lastRow = i;
      }
      if (rowFactors) {
        if (pixelBytes == 4 && wide)
          MapDocShadeRowWide(row, columnFactor.data(), xEnd);
        else if (pixelBytes == 4)
          MapDocShadeRow<4>(row, columnFactor.data(), xEnd);
        else
          MapDocShadeRow<3>(row, columnFactor.data(), xEnd);
        continue;
      }
      for (int x = 0; x < xEnd; ++x) {
        const int j = columnOf[std::size_t(x)];
        if (j < 0) continue;
        unsigned char* px = row + std::size_t(x) * pixelBytes;
        if (rowFactors) {
          if (j < 1 || j > cols - 3 || !valid[std::size_t(j)]) continue;
          const double f = factor[std::size_t(j)];
          for (int b = 0; b < 3; ++b) px[b] = (unsigned char)(std::clamp(px[b] * f, 0.0, 255.0));
        } else if (mode <= 2) {
          if (j < 1 || j > cols - 3) continue;
          const double z = h0[j], ne = h1[j + 1], nw = h1[j - 1];
          if (z < -2900 || ne < -2900 || nw < -2900) continue;
          double ux = d, uy = d, uz = ne - z, wx = -d, wy = d, wz = nw - z;
          const double lu = std::sqrt(ux * ux + uy * uy + uz * uz);
          const double lw = std::sqrt(wx * wx + wy * wy + wz * wz);
          ux /= lu, uy /= lu, uz /= lu, wx /= lw, wy /= lw, wz /= lw;
          double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
          const double ln = std::sqrt(nx * nx + ny * ny + nz * nz);
          if (ln > 0) nx /= ln, ny /= ln, nz /= ln;
          double f;
          if (mode == 1) {
            double c = nx * L.x + ny * L.y + nz * L.z;
            if (!(c > 0)) c = 0;
            f = (a + c) * q;
          } else {
            f = nz * nz;
          }
          for (int b = 0; b < 3; ++b) px[b] = (unsigned char)(std::clamp(px[b] * f, 0.0, 255.0));
        } else {
          if (j < (mode == 3 ? 0 : 30) || j > cols - 33) continue;
          const int f =
              int(std::lround(std::clamp(std::trunc(h0[j] * shiftK), -30.0, 29.0) * step / k));
          const int right = x + f, leftX = x - f;
          if (right < 0 || right >= width || leftX < 0 || leftX >= width) continue;
          const unsigned char* src = copy.data() + std::size_t(y) * std::size_t(stride);
          px[0] = src[std::size_t(right) * pixelBytes];
          px[1] = src[std::size_t(right) * pixelBytes + 1];
          px[2] = src[std::size_t(leftX) * pixelBytes + 2];
        }
      }
    }
  }
  return 1;
}
