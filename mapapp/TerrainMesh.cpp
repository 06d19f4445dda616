#include "mapapp/TerrainMesh.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/MathUtil.h"

bool QZ_BuildTerrainMesh(const float* heights, int cols, int rows, double W, double H,
                         double exaggeration, double pixelSize, QZ_NodeColour colourOf, void* data,
                         QZ_TerrainMesh* out, std::string* why) {
  out->cols = out->rows = 0;
  auto drop = [out] {
    out->vertex.clear();
    out->colour.clear();
  };
  if (!heights || cols < 2 || rows < 2 || !(W > 0) || !(H > 0)) {
    drop();
    if (why) *why = "no terrain raster";
    return false;
  }
  if (std::int64_t(cols) * rows > QZ_TerrainMesh::kMaxNodes) {
    drop();
    if (why) *why = "Map too large for 3D view";
    return false;
  }
  const std::size_t n = std::size_t(cols) * std::size_t(rows) * 3;
  // A mesh of the same size is built again in place (no clearing pass).
  try {
    out->vertex.resize(n);
    out->colour.resize(n);
  } catch (const std::bad_alloc&) {
    out->vertex.clear();
    out->colour.clear();
    if (why) *why = "Map too large for 3D view";
    return false;
  }
  out->cols = cols, out->rows = rows;
  out->dx = 15.0 / cols;
  out->dy = cols * out->dx * (H / W) / rows;
  out->zFactor = pixelSize > 0 ? out->dx / pixelSize * exaggeration : 0.0;
  const double dx = out->dx, dy = out->dy, zf = out->zFactor;
  double* v = out->vertex.data();
  double* c = out->colour.data();
#pragma omp parallel
  {
    std::vector<unsigned char> bgr(std::size_t(cols) * 3);
#pragma omp for schedule(static)
    for (int i = 0; i < rows; ++i) {
      const float* h = heights + std::size_t(i) * cols;
      double* vr = v + std::size_t(i) * cols * 3;
      double* cr = c + std::size_t(i) * cols * 3;
      const double y = (i - rows / 2) * dy;
      std::fill(bgr.begin(), bgr.end(), 255);
      if (colourOf) colourOf(data, i, cols, bgr.data());
      const unsigned char* b = bgr.data();
      for (int j = 0; j < cols; ++j) {
        vr[3 * j] = (j - cols / 2) * dx;
        vr[3 * j + 1] = y;
        vr[3 * j + 2] = h[j] < -29000.0f ? 0.0 : h[j] * zf;
        cr[3 * j] = b[3 * j + 2] * (1.0 / 255);
        cr[3 * j + 1] = b[3 * j + 1] * (1.0 / 255);
        cr[3 * j + 2] = b[3 * j] * (1.0 / 255);
      }
    }
  }
  return true;
}

int QZ_TerrainStep(int rows, int step) {
  int s = step < 1 ? 1 : step;
  while (s < rows && (double(rows) / s) * (double(rows) / s) > 500000.0) ++s;
  return s;
}

void QZ_SceneScaleBar(double L, double* t, int* n, bool* km) {
  *km = L > 4999;
  const double len = *km ? L * 0.001 : L;
  *t = len > 0 ? QZ_Math::CeilOneDigitF(float(len / 10)) : 1.0;
  *n = *t > 0 ? int(std::floor(len / *t)) : 0;
  if (*n > 1000) *n = 1000;
}
