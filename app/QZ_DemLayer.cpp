/*
 * Turns an elevation model into a lit, coloured surface grid and draws it with OpenGL. Prepare
 * picks a height source (the row grid, or the three frames of a geometry terrain), thins it,
 * writes scaled positions and then derives normals and colours. DrawTerrainGL runs Prepare and
 * then DrawStrips, which reads the arrays as Prepare left them. The arrays and nx, ny belong
 * together: a refused model clears them all, so HasArrays tells whether there is a surface.
 */
#include "app/QZ_DemLayer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Palette.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"

namespace {
constexpr float kEmpty = -29000.0f;  // heights at or below are missing
}

QZ_DemLayer::QZ_DemLayer(std::shared_ptr<QZ_Dem> dem, QZ_GeoProj* proj)
    : dem_(std::move(dem)), proj_(proj) {}

std::string QZ_DemLayer::Name() const {
  if (!dem_) return {};
  const QZ_LemHeader& h = dem_->header;
  // The title may fill its whole field without a terminating zero, so its length is bounded by the
  // field size.
  const std::size_t n = strnlen(h.title1, sizeof h.title1);
  if (n > 0) return std::string(h.title1, n);
  const std::string& p = dem_->GetPath();
  const std::size_t slash = p.find_last_of("/\\");
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

float QZ_DemLayer::MinHeight() const { return dem_ ? dem_->header.vmin : 0.0f; }
float QZ_DemLayer::MaxHeight() const { return dem_ ? dem_->header.vmax : 0.0f; }

int QZ_DemLayer::Prepare(float scale, float zScale, const double shift[3], QZ_Vector3D light,
                         int colourLayer, const QZ_Pal1C* palette) {
  // Each refusal goes through here, so that no surface of an earlier call stays behind to be
  // drawn.
  auto none = [this] {
    vertices.clear();
    colours.clear();
    normals.clear();
    nx = ny = 0;
    return 0;
  };
  if (!dem_) return none();
  float** grid = dem_->GetGrid();
  const int cols = dem_->GetColumnCount(), rows = dem_->GetRowCount();
  // A geometry terrain (the demo formation's, the synthetic meshes) holds
  // no height grid: its three frames give every node's map x, y and height.
  auto* ex = dynamic_cast<QZ_DemEx*>(dem_.get());
  // The frames are indexed [column][row], the height grid [row][column].
  float** fx = nullptr;
  float** fy = nullptr;
  float** fz = nullptr;
  if (!grid && ex && ex->GetFrameCount() >= 3) {
    fx = ex->Frame(0);
    fy = ex->Frame(1);
    fz = ex->Frame(2);
  }
  const bool geometry = fx && fy && fz;
  if ((!grid && !geometry) || cols < 2 || rows < 2) return none();
  // Height of node (c, r) of the file's grid.
  auto heightAt = [&](int r, int c) { return geometry ? fz[c][r] : grid[r][c]; };
  const QZ_LemHeader& h = dem_->header;
  const double w = h.x0, e = h.x1, s = h.y0, n = h.y1;
  // Written as negations so that NaN bounds are refused along with equal or reversed ones; a
  // geometry terrain takes its positions from the frames and needs no bounds.
  if (!geometry && (!(e > w) || !(n > s))) return none();
  // Thin large models so that no side exceeds kMaxSide nodes.
  const int step = std::max(1, (std::max(cols, rows) + kMaxSide - 1) / kMaxSide);
  // Rounded up: 2500 columns by 1000 rows give step 3, so nx = 834 and ny = 334. The model's last
  // column or row is left out when its index is no multiple of step.
  nx = (cols + step - 1) / step;
  ny = (rows + step - 1) / step;
  const std::size_t count = std::size_t(nx) * std::size_t(ny);
  // Every entry is written below: arrays of the same size are reused as they are.
  vertices.resize(3 * count);
  colours.resize(3 * count);
  normals.resize(3 * count);

  // The lowest valid height stands in for missing ones.
  float low = h.vmin;
  if (!(low > kEmpty)) low = 0.0f;
  for (int j = 0; j < ny; ++j) {
    const int r = std::min(j * step, rows - 1);
    // Samples sit at cell centres, with row 0 in the south: for s = 30, n = 40 and 10 rows, row 0
    // lies at 30.5.
    const double lat = s + (r + 0.5) * (n - s) / rows;
    for (int i = 0; i < nx; ++i) {
      const int c = std::min(i * step, cols - 1);
      const double lon = w + (c + 0.5) * (e - w) / cols;
      double xy[2] = {lon, lat};
      if (geometry) {
        xy[0] = fx[c][r];
        xy[1] = fy[c][r];
      } else if (proj_) {
        proj_->ToMapXY(lon, lat, xy);
      }
      float z = heightAt(r, c);
      if (!(z > kEmpty)) z = low;
      float* v = &vertices[3 * (std::size_t(j) * nx + i)];
      v[0] = float((xy[0] - shift[0]) * scale);
      v[1] = float((xy[1] - shift[1]) * scale);
      v[2] = float((z - shift[2]) * zScale);
    }
  }

  // Normals from the height differences of the neighbours, then the shade.
  double lx = light.x, ly = light.y, lz = light.z;
  const double ll = std::sqrt(lx * lx + ly * ly + lz * lz);
  if (ll > 0) {
    lx /= ll;
    ly /= ll;
    lz /= ll;
  } else {
    lz = 1;
  }
  const bool grey = colourLayer == 0 || Name().find("Geometry Terrain") != std::string::npos;
  // Declared outside the branch because palette may point to it until the loops end.
  QZ_Pal1C own;
  if (!grey && !palette) {
    own.Set(MinHeight(), MaxHeight(), 240, 40, 3);
    palette = &own;
  }
  auto at = [&](int i, int j) { return &vertices[3 * (std::size_t(j) * nx + i)]; };
  // A second pass, since a normal needs the finished positions on all four sides. At the border
  // the node itself replaces the missing neighbour, which gives a one-sided difference.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const float* l = at(std::max(i - 1, 0), j);
      const float* rr = at(std::min(i + 1, nx - 1), j);
      const float* d = at(i, std::max(j - 1, 0));
      const float* u = at(i, std::min(j + 1, ny - 1));
      const double dx = rr[0] - l[0], dyx = rr[1] - l[1], dzx = rr[2] - l[2];
      const double ex = u[0] - d[0], dy = u[1] - d[1], dzy = u[2] - d[2];
      // (right - left) x (up - down): the upward normal of the surface.
      double nxv = dyx * dzy - dzx * dy, nyv = dzx * ex - dx * dzy, nzv = dx * dy - dyx * ex;
      const double len = std::sqrt(nxv * nxv + nyv * nyv + nzv * nzv);
      if (len > 0) {
        nxv /= len;
        nyv /= len;
        nzv /= len;
      } else {
        // Coinciding or collinear neighbours give no direction, so the normal points straight up.
        nxv = nyv = 0;
        nzv = 1;
      }
      const std::size_t k = 3 * (std::size_t(j) * nx + i);
      normals[k] = float(nxv);
      normals[k + 1] = float(nyv);
      normals[k + 2] = float(nzv);
      const double lit = std::max(0.0, nxv * lx + nyv * ly + nzv * lz);
      // Shade runs from 0.4 for faces turned away to 1.0 for faces towards the light, so grey runs
      // from 0.32 to 0.8.
      const float shade = float(0.4 + 0.6 * lit);
      if (grey) {
        colours[k] = colours[k + 1] = colours[k + 2] = 0.8f * shade;
      } else {
        // Colour goes by the unscaled model height, so zScale and shift leave it unchanged.
        const int r = std::min(j * step, rows - 1), c = std::min(i * step, cols - 1);
        float z = heightAt(r, c);
        if (!(z > kEmpty)) z = low;
        palette->ValueToGLColor(z, &colours[k], shade);
      }
    }
  return 1;
}

int QZ_DemLayer::DrawTerrainGL(float scale, float zScale, double sx, double sy, double sz,
                               QZ_Vector3D light, int colourLayer, const QZ_Pal1C* palette) {
  const double shift[3] = {sx, sy, sz};
  if (!Prepare(scale, zScale, shift, light, colourLayer, palette)) return 0;
  DrawStrips(1);
  return 1;
}

void QZ_DemLayer::DrawStrips(int step) const {
  if (!HasArrays()) return;
  step = std::max(1, step);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_NORMALIZE);
  // Each strip joins rows u and u + step, hence the bound ny - step: a step of 1 gives ny - 1
  // strips.
  for (int u = 0; u < ny - step; u += step) {
    glBegin(GL_QUAD_STRIP);
    for (int v = 0; v < nx; v += step) {
      for (int row : {u, u + step}) {
        const std::size_t k = 3 * (std::size_t(row) * nx + v);
        glColor3fv(&colours[k]);
        glNormal3fv(&normals[k]);
        glVertex3fv(&vertices[k]);
      }
    }
    glEnd();
  }
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_LIGHTING);
}
