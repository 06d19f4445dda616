/*
 * Turns a raster of heights into position and colour arrays, picks the quad strips of that grid to
 * show, and draws them from client memory with OpenGL. QZ_TerrainStrips works from the grid's size
 * alone, so its strips fit a mesh when rows, cols and step are the same in both calls.
 * QZ_DrawTerrainStrips checks the strips against the mesh again and leaves out those that reach
 * past it.
 */
#include "mapapp/TerrainMesh.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "core/MathUtil.h"

bool QZ_BuildTerrainMesh(const float* heights, int cols, int rows, double W, double H,
                         double exaggeration, double pixelSize, QZ_NodeColour colourOf, void* data,
                         QZ_TerrainMesh* out, std::string* why) {
  // The size is zeroed before the checks, so a failed build leaves an empty mesh and not the
  // previous one.
  out->cols = out->rows = 0;
  auto drop = [out] {
    out->vertex.clear();
    out->colour.clear();
  };
  // Written as !(W > 0) so that NaN is refused too.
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
  // For 300 columns, 200 rows and W equal to H, dx is 0.05 and dy is 300 * 0.05 / 200 = 0.075.
  out->dx = 15.0 / cols;
  out->dy = cols * out->dx * (H / W) / rows;
  out->zFactor = pixelSize > 0 ? out->dx / pixelSize * exaggeration : 0.0;
  const double dx = out->dx, dy = out->dy, zf = out->zFactor;
  double* v = out->vertex.data();
  double* c = out->colour.data();
#pragma omp parallel
  {
    // One colour row per thread. colourOf runs on several threads at once, for different rows, so
    // its data must allow that.
    std::vector<unsigned char> bgr(std::size_t(cols) * 3);
#pragma omp for schedule(static)
    for (int i = 0; i < rows; ++i) {
      const float* h = heights + std::size_t(i) * cols;
      double* vr = v + std::size_t(i) * cols * 3;
      double* cr = c + std::size_t(i) * cols * 3;
      // Integer halving puts 0 exactly on node rows / 2, as it does for the columns below.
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

std::vector<QZ_TerrainStrip> QZ_TerrainStrips(int rows, int cols, int step, int opening,
                                              QZ_NodeInside inside, void* data) {
  std::vector<QZ_TerrainStrip> out;
  const int s = step < 1 ? 1 : step, b = 2 * s;
  if (rows < 2 || cols < 2 || opening == 2) return out;
  auto add = [&](int i, int j0, int j1) {
    if (j1 > j0) out.push_back({i, j0, j1});
  };
  // The runs of consecutive nodes of row i whose test is `want`.
  auto runs = [&](int i, bool want) {
    int j = 1;
    // The end of a run is the first node that fails the test, and is not part of the strip. Nodes
    // between two steps are not tested.
    while (j < cols - b) {
      while (j < cols - b && inside(data, i, j) != want) j += s;
      const int start = j;
      while (j < cols - b && inside(data, i, j) == want) j += s;
      add(i, start, j);
    }
  };
  for (int i = 1; i < rows - b; i += s) {
    if (inside) {
      runs(i, opening == 0);
    } else if (opening == 0 || i < rows / 4 - b || i >= 3 * rows / 4 - b) {
      // With 100 rows and step 1 the border b is 2, so rows below 23 and from 73 on get the full
      // width. The rows between keep columns 1 to 22 and 75 to 97.
      add(i, 1, cols - b);
    } else {
      add(i, 1, cols / 4 - b);
      add(i, 3 * cols / 4, cols - b);
    }
  }
  return out;
}

int QZ_DrawTerrainStrips(const QZ_TerrainMesh& mesh, const std::vector<QZ_TerrainStrip>& strips,
                         int step) {
  const int s = step < 1 ? 1 : step;
  if (mesh.vertex.empty() || mesh.colour.size() != mesh.vertex.size()) return 0;
  // Every strip's node numbers, two a column: row i, then row i + step.
  std::vector<GLuint> index;
  std::vector<std::size_t> first;
  first.reserve(strips.size() + 1);
  for (const QZ_TerrainStrip& t : strips) {
    // The start is stored even for a strip skipped on the next line; its range is then empty and
    // the strip numbers stay in step.
    first.push_back(index.size());
    if (t.i < 0 || t.i + s >= mesh.rows || t.j0 < 0 || t.j1 > mesh.cols) continue;
    for (int j = t.j0; j < t.j1; j += s) {
      index.push_back(GLuint(std::size_t(t.i) * mesh.cols + j));
      index.push_back(GLuint(std::size_t(t.i + s) * mesh.cols + j));
    }
  }
  first.push_back(index.size());
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_DOUBLE, 0, mesh.vertex.data());
  glColorPointer(3, GL_DOUBLE, 0, mesh.colour.data());
  int drawn = 0;
  for (std::size_t k = 0; k + 1 < first.size(); ++k) {
    const std::size_t n = first[k + 1] - first[k];
    // A quad needs two columns of two nodes, so a strip of one column draws nothing.
    if (n < 4) continue;
    glDrawElements(GL_QUAD_STRIP, GLsizei(n), GL_UNSIGNED_INT, index.data() + first[k]);
    ++drawn;
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  return drawn;
}

int QZ_TerrainStep(int rows, int step) {
  // For 2048 rows step 2 gives 1024 squared, which is too many; step 3 gives about 683 squared, or
  // 466000, and is taken.
  int s = step < 1 ? 1 : step;
  while (s < rows && (double(rows) / s) * (double(rows) / s) > 500000.0) ++s;
  return s;
}

// A map of 4999 units is still measured in metres, one of 5000 becomes 5 km. A length of 0 gives a
// division of 1 and no divisions.
void QZ_SceneScaleBar(double L, double* t, int* n, bool* km) {
  *km = L > 4999;
  const double len = *km ? L * 0.001 : L;
  *t = len > 0 ? QZ_Math::CeilOneDigitF(float(len / 10)) : 1.0;
  *n = *t > 0 ? int(std::floor(len / *t)) : 0;
  if (*n > 1000) *n = 1000;
}
