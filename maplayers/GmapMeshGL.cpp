// Gridded mesh layer in the 3-D view: the block model with zone filter and
// corner cut, the horizontal slice with two W-E and two S-N sections, the
// grid lines and the isosurface depth map.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/LemFile.h"
#include "core/Palette.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include "numerics/Rand.h"

namespace {

// The row of a label (first match), or null.
const QZ_OptionRow* MeshGLRow(const QZ_GmapHeader& h, const char* label) {
  // The bound is the smaller of rowCount and kMaxRows, so a header that states more rows than the
  // table can hold is not read past that limit.
  for (int i = 0; i < std::min(h.rowCount, int(QZ_GmapHeader::kMaxRows)); ++i)
    if (h.rows[i].label == label) return &h.rows[i];
  return nullptr;
}

// The fallback covers a missing row and nothing else: a row that exists returns its stored number
// as it is. Each caller picks a fallback that fits its use, such as -1e30 for a cut position that
// should lie below all edges.
double MeshGLValue(const QZ_GmapHeader& h, const char* label, bool second, double fallback) {
  const QZ_OptionRow* r = MeshGLRow(h, label);
  if (!r) return fallback;
  return second ? r->value2 : r->value;
}

// The map-to-view transform of the 3-D drawings.
struct MeshGLPlace {
  // Borrowed, not owned. The struct is built on the stack inside one draw call and must not
  // outlive the projection.
  const QZ_GeoProj* proj;
  float s, dx, dy, dz, e;
  // Longitude and latitude pass through the projection before scaling, while z skips it and takes
  // the exaggeration e as well. With s = 0.01, e = 10 and dz = 0, a z of -5 lands at -0.5. It
  // emits a GL vertex, so it belongs between glBegin and glEnd.
  void Vertex(double lon, double lat, double z) const {
    double m[2];
    proj->ToMapXYF(float(lon), float(lat), m);
    glVertex3d(dx + s * m[0], dy + s * m[1], dz + s * e * z);
  }
};

// The colour stays current until the next call. One call before four vertices therefore gives a
// face of one colour, while one call before each vertex lets GL blend between them under smooth
// shading.
void MeshGLColour(const QZ_Pal1C& pal, double v, double brightness) {
  double rgb[3];
  pal.ValueToRGBFloat(v, rgb, brightness);
  glColor3d(rgb[0], rgb[1], rgb[2]);
}

}  // namespace

// Draws the body first and then at most one extra: grid lines win over the isosurface when both
// are switched on. The result is the count from that extra, or the isosurface mode number when
// neither runs; the counts from blocks and slices are dropped.
int QZ_GmapMesh::DrawGL(QZ_GeoProj* p, float s, float dx, float dy, float dz) {
  if (!p || !HasGrid()) return 0;
  const float* reg = p->GetRegionF();
  // The comparisons are strict, so a view that merely touches the border of the mesh still goes on
  // to the drawing methods.
  if (reg[QZ_GeoProj::kEast] < header.west || reg[QZ_GeoProj::kWest] > header.east ||
      reg[QZ_GeoProj::kNorth] < header.south || reg[QZ_GeoProj::kSouth] > header.north)
    return 0;
  if (blockDisplay == 1)
    DrawGLBlocks(p, s, dx, dy, dz);
  else
    DrawGLSlices(p, s, dx, dy, dz);
  if (meshLines == 1) return DrawGLMeshLines(p, s, dx, dy, dz);
  const int iso = int(MeshGLValue(header, "Isosurface..", false, 0));
  if (iso > 0 && isoNx > 1 && isoNy > 1 &&
      isoDepthTable.size() >= std::size_t(isoNx) * std::size_t(isoNy))
    return DrawGLIsosurface(p, s, dx, dy, dz);
  return iso;
}

// Draws each accepted cell as three quads and returns the number of cells. Layers before kc are
// drawn in full; from kc on, just the cells with i >= ic and j >= jc remain, which opens the model
// along the cut.
int QZ_GmapMesh::DrawGLBlocks(QZ_GeoProj* p, float s, float dx, float dy, float dz) {
  if (currentVar < 0 || currentVar >= varCount || !p || !HasGrid()) return 0;
  int r[6];
  // The range comes back as first and last cell for x, y and z in turn. Both ends are inclusive,
  // which is why the loops below run with <=.
  CellRangeOfBox(p, r);
  const int i0 = r[0], i1 = r[1], j0 = r[2], j1 = r[3], k0 = r[4], k1 = r[5];
  if (!(i0 < i1) || !(j0 < j1)) return 0;
  // Without these rows the -1e30 fallback is below the first edge, so the searches stop at once
  // and nothing is cut away.
  const double lo = MeshGLValue(header, "S-N, Lo:", false, -1e30);
  const double la = MeshGLValue(header, "W-E, La:", false, -1e30);
  const double floorZ = MeshGLValue(header, "Floor(z, m)", false, -1e30);
  // Each search finds the first cell whose lower edge lies beyond the cut. With x edges 100, 101,
  // 102, 103 and a cut at 101.5, ic becomes 2. The searches end at the last cell of the range, so
  // a cut beyond it still leaves one column or row.
  int ic = i0, jc = j0, kc = 0;
  while (ic < i1 && !(xEdges[std::size_t(ic)] > lo)) ++ic;
  while (jc < j1 && !(yEdges[std::size_t(jc)] > la)) ++jc;
  if (nz > 1) {
    kc = k0;
    while (kc < k1 && !(zEdges[std::size_t(kc)] > floorZ)) ++kc;
  }
  // Catches an empty layer range: the search then leaves kc at k0, which is above k1.
  if (k1 < kc) return 0;
  // The test is case-sensitive and matches "ID" anywhere in the name. idMode depends on the
  // variable being shown, while zones depends on variable 0, so a zone filter can act while
  // another variable supplies the colours.
  const bool idMode = varNames[currentVar].find("ID") != std::string::npos;
  const bool zones = header.varCount > 0 && varNames[0].find("ID") != std::string::npos;
  const double zoneLo = zones ? GetVariableMin(0) : 0, zoneHi = zones ? GetVariableMax(0) : 0;
  float rlo, rhi;
  ReliabilityRange(&rlo, &rhi);
  const float* reg = p->GetRegionF();
  const MeshGLPlace at{p, s, dx, dy, dz, p->zScale};
  int drawn = 0;
  // One glBegin spans all cells and GL groups the vertices by four. Every filter must therefore
  // reject a cell before its first vertex, or all later quads would shift.
  glBegin(GL_QUADS);
  for (int k = k0; k <= k1; ++k) {
    const bool cut = k >= kc;
    for (int j = cut ? jc : j0; j <= j1; ++j)
      for (int i = cut ? ic : i0; i <= i1; ++i) {
        const int c = CellIndex(i, j, k);
        // In ID mode the fraction is dropped before the zone test, so 3.7 counts as zone 3 and
        // passes an upper limit of 3. Otherwise the raw number is compared.
        double zone = varData[0][std::size_t(c)];
        if (idMode) zone = std::trunc(zone);
        if (zones && (zone < zoneLo || zone > zoneHi)) continue;
        const float rel = reliability[std::size_t(c)];
        if (rel < rlo || rel > rhi) continue;
        // The cell is judged by its low x, low y corner, not by its centre.
        if (!CellPassesPolygon(xEdges[std::size_t(i)], yEdges[std::size_t(j)])) continue;
        const double v = ShownValue(c);
        // With the cuts on, values beyond the palette range hide the cell instead of being drawn
        // in an end colour.
        if (lowCut && v < palette->vmin) continue;
        if (highCut && v > palette->vmax) continue;
        // Cells that straddle the view border are trimmed to it. A cell from 100 to 101 with the
        // western border at 100.4 is drawn from 100.4 to 101.
        const double x0 = std::max(xEdges[std::size_t(i)], reg[QZ_GeoProj::kWest]);
        const double x1 = std::min(xEdges[std::size_t(i) + 1], reg[QZ_GeoProj::kEast]);
        const double y0 = std::max(yEdges[std::size_t(j)], reg[QZ_GeoProj::kSouth]);
        const double y1 = std::min(yEdges[std::size_t(j) + 1], reg[QZ_GeoProj::kNorth]);
        const double z0 = zEdges[std::size_t(k)], z1 = zEdges[std::size_t(k) + 1];
        // Outside ID mode the three faces share full brightness. In ID mode odd and even zones
        // draw from different ranges, for example 0.5 to 0.6 against 0.7 to 0.8 on the eastern
        // face, so neighbouring zones stand apart. The numbers are drawn anew for each cell on
        // each call.
        double bn = 1, be = 1, bl = 1;
        if (idMode) {
          // Compared with 0 rather than 1 because the remainder of a negative odd number is -1 in
          // C++.
          const bool odd = (long(zone) % 2) != 0;
          bn = odd ? RandomUniform(0.7, 0.8) : RandomUniform(0.8, 0.9);
          be = odd ? RandomUniform(0.5, 0.6) : RandomUniform(0.7, 0.8);
          bl = odd ? RandomUniform(0.8, 0.9) : RandomUniform(0.7, 0.8);
        }
        MeshGLColour(*palette, v, bn);  // the northern face
        glNormal3f(0, 1, 0);
        at.Vertex(x0, y1, z0), at.Vertex(x1, y1, z0), at.Vertex(x1, y1, z1), at.Vertex(x0, y1, z1);
        MeshGLColour(*palette, v, be);  // the eastern face
        glNormal3f(1, 0, 0);
        at.Vertex(x1, y0, z0), at.Vertex(x1, y1, z0), at.Vertex(x1, y1, z1), at.Vertex(x1, y0, z1);
        MeshGLColour(*palette, v, bl);  // the face at the level
        glNormal3f(0, 0, 1);
        at.Vertex(x0, y0, z0), at.Vertex(x1, y0, z0), at.Vertex(x1, y1, z0), at.Vertex(x0, y1, z0);
        ++drawn;
      }
  }
  glEnd();
  return drawn;
}

// Values sit at cell centres and GL blends the colours between them. The return value 1 means the
// ranges were accepted; it is not a count.
int QZ_GmapMesh::DrawGLSlices(QZ_GeoProj* p, float s, float dx, float dy, float dz) {
  if (currentVar < 0 || currentVar >= varCount || !p || !HasGrid()) return 0;
  // The fallback here is 0, not the -1e30 of the blocks: without the row, the slice goes to the
  // first edge that is not below z = 0.
  const double floorZ = MeshGLValue(header, "Floor(z, m)", false, 0);
  int kz = 0;
  // With edges 0, 10, 20, 30 and a floor of 15, kz becomes 2: the slice lies at z = 20 and takes
  // its colours from layer 2. A floor above the lower edges of all layers ends the method below,
  // before any section is drawn.
  if (nz > 1)
    while (kz < nz && zEdges[std::size_t(kz)] < floorZ) ++kz;
  if (kz == nz) return 0;
  int r[6];
  CellRangeOfBox(p, r);
  const int i0 = r[0], i1 = r[1], j0 = r[2], j1 = r[3], k0 = r[4], k1 = r[5];
  if (i0 > i1 || j0 > j1) return 0;
  float rlo, rhi;
  ReliabilityRange(&rlo, &rhi);
  const MeshGLPlace at{p, s, dx, dy, dz, p->zScale};
  const float* reg = p->GetRegionF();
  // The centre of cell i needs edge i + 1, so i may go up to nx - 1 and no further.
  auto cx = [&](int i) { return 0.5 * (xEdges[std::size_t(i)] + xEdges[std::size_t(i) + 1]); };
  auto cy = [&](int j) { return 0.5 * (yEdges[std::size_t(j)] + yEdges[std::size_t(j) + 1]); };
  auto relOk = [&](int i, int j, int k) {
    const float v = reliability[std::size_t(CellIndex(i, j, k))];
    return v >= rlo && v <= rhi;
  };
  const int kk = std::min(kz, nz - 1);
  const double zs = zEdges[std::size_t(kz)];
  // A strip joins row j to row j + 1, so the loop stops one row early, and a range of a single row
  // gives no horizontal slice.
  for (int j = j0; j < j1; ++j) {
    glBegin(GL_QUAD_STRIP);
    for (int i = i0; i <= i1; ++i) {
      // Both ends of the pair are tested together, since a strip needs its vertices two by two.
      if (!relOk(i, j, kk) || !relOk(i, j + 1, kk)) continue;
      if (!CellPassesPolygon(xEdges[std::size_t(i)], yEdges[std::size_t(j)])) continue;
      MeshGLColour(*palette, ShownValue(CellIndex(i, j, kk)), 1);
      at.Vertex(cx(i), cy(j), zs);
      MeshGLColour(*palette, ShownValue(CellIndex(i, j + 1, kk)), 1);
      at.Vertex(cx(i), cy(j + 1), zs);
    }
    glEnd();
  }
  // Vertical sections through the cell centres of one row or one column.
  for (int which = 0; which < 2; ++which) {
    // The second pass reads value2 of the same row, which gives up to two sections in each
    // direction.
    for (int second = 0; second < 2; ++second) {
      const double v =
          MeshGLValue(header, which == 0 ? "W-E, La:" : "S-N, Lo:", second != 0, -1e30);
      const std::vector<float>& edges = which == 0 ? yEdges : xEdges;
      const float lo = reg[which == 0 ? QZ_GeoProj::kSouth : QZ_GeoProj::kWest];
      const float hi = reg[which == 0 ? QZ_GeoProj::kNorth : QZ_GeoProj::kEast];
      // Written as a negated range test so that the -1e30 fallback, a position outside the view
      // and a NaN are all skipped.
      if (!(v >= lo && v <= hi)) continue;
      const int n = which == 0 ? ny : nx;
      int at0 = 0;
      while (at0 < n && !(v <= edges[std::size_t(at0)])) ++at0;
      const int a0 = which == 0 ? j0 : i0, a1 = which == 0 ? j1 : i1;
      if (at0 < a0 || at0 > a1 || at0 >= n) continue;
      // The two directions differ in brightness so that crossing sections can be told apart.
      const double bright = which == 0 ? 0.9 : 0.8;
      // Each strip links the value of layer k to that of layer k + 1, so the last layer can only
      // be the far side of a strip.
      for (int k = k0; k < k1 && k + 1 < nz; ++k) {
        glBegin(GL_QUAD_STRIP);
        const int b0 = which == 0 ? i0 : j0, b1 = which == 0 ? i1 : j1;
        for (int b = b0; b <= b1; ++b) {
          const int i = which == 0 ? b : at0, j = which == 0 ? at0 : b;
          if (!relOk(i, j, k)) continue;
          MeshGLColour(*palette, ShownValue(CellIndex(i, j, k)), bright);
          at.Vertex(cx(i), cy(j), zEdges[std::size_t(k)]);
          MeshGLColour(*palette, ShownValue(CellIndex(i, j, k + 1)), bright);
          at.Vertex(cx(i), cy(j), zEdges[std::size_t(k) + 1]);
        }
        glEnd();
      }
    }
  }
  return 1;
}

// Returns the number of line strips. With 4 x edges, 3 y edges and 2 z edges, the top grid gives
// 7, the two y walls 12 and the two x walls 10, so 29 in all.
int QZ_GmapMesh::DrawGLMeshLines(QZ_GeoProj* p, float s, float dx, float dy, float dz) {
  if (!p || !HasGrid()) return 0;
  int r[6];
  CellRangeOfBox(p, r);
  // Turns inclusive cell numbers into edge numbers: cells 3 to 5 are bounded by edges 3 to 6. The
  // limit is nx, not nx - 1, because there is one more edge than there are cells.
  const int i0 = r[0], i1 = std::min(r[1] + 1, nx), j0 = r[2], j1 = std::min(r[3] + 1, ny);
  const int k0 = r[4], k1 = std::min(r[5] + 1, nz);
  if (i0 > i1 || j0 > j1) return 0;
  const float* reg = p->GetRegionF();
  // Edges outside the view are pulled onto its border, so the lines end there. std::clamp requires
  // west <= east.
  auto X = [&](int i) {
    return std::clamp(double(xEdges[std::size_t(i)]), double(reg[QZ_GeoProj::kWest]),
                      double(reg[QZ_GeoProj::kEast]));
  };
  auto Y = [&](int j) {
    return std::clamp(double(yEdges[std::size_t(j)]), double(reg[QZ_GeoProj::kSouth]),
                      double(reg[QZ_GeoProj::kNorth]));
  };
  const MeshGLPlace at{p, s, dx, dy, dz, p->zScale};
  glColor3f(0.5f, 0.5f, 0.5f);
  // The grid is set 0.01 off the first z edge, because lines in the same plane as the drawn faces
  // would compete with them in the depth test.
  const double top = zEdges[std::size_t(k0)] - 0.01;
  int lines = 0;
  for (int j = j0; j <= j1; ++j, ++lines) {
    glBegin(GL_LINE_STRIP);
    for (int i = i0; i <= i1; ++i) at.Vertex(X(i), Y(j), top);
    glEnd();
  }
  for (int i = i0; i <= i1; ++i, ++lines) {
    glBegin(GL_LINE_STRIP);
    for (int j = j0; j <= j1; ++j) at.Vertex(X(i), Y(j), top);
    glEnd();
  }
  // The walls at the first and last y edge, then at the first and last x edge.
  for (int j : {j0, j1}) {
    for (int k = k0; k <= k1; ++k, ++lines) {
      glBegin(GL_LINE_STRIP);
      for (int i = i0; i <= i1; ++i) at.Vertex(X(i), Y(j), zEdges[std::size_t(k)]);
      glEnd();
    }
    for (int i = i0; i <= i1; ++i, ++lines) {
      glBegin(GL_LINE_STRIP);
      for (int k = k0; k <= k1; ++k) at.Vertex(X(i), Y(j), zEdges[std::size_t(k)]);
      glEnd();
    }
  }
  for (int i : {i0, i1}) {
    for (int k = k0; k <= k1; ++k, ++lines) {
      glBegin(GL_LINE_STRIP);
      for (int j = j0; j <= j1; ++j) at.Vertex(X(i), Y(j), zEdges[std::size_t(k)]);
      glEnd();
    }
    for (int j = j0; j <= j1; ++j, ++lines) {
      glBegin(GL_LINE_STRIP);
      for (int k = k0; k <= k1; ++k) at.Vertex(X(i), Y(j), zEdges[std::size_t(k)]);
      glEnd();
    }
  }
  return lines;
}

int QZ_GmapMesh::DrawGLIsosurface(QZ_GeoProj* p, float s, float dx, float dy, float dz) {
  // Checks the edge arrays as well as the table, since DrawGL looks at the table size alone.
  if (!p || isoNx < 2 || isoNy < 2 ||
      isoDepthTable.size() < std::size_t(isoNx) * std::size_t(isoNy) ||
      isoXEdges.size() < std::size_t(isoNx) || isoYEdges.size() < std::size_t(isoNy))
    return 0;
  const float* reg = p->GetRegionF();
  // Picks the nodes inside the view and expects ascending edges. For nodes 0, 1, 2, 3, 4 and a
  // view from 0.5 to 3.2, the result is 1 to 3. A node equal to the upper limit is left out: with
  // 3.0 the range ends at 2.
  auto range = [](const std::vector<float>& e, int n, float lo, float hi, int* first, int* last) {
    int a = 0;
    while (a < n - 1 && !(lo <= e[std::size_t(a)])) ++a;
    int b = a;
    while (b < n - 1 && !(b + 1 < n && hi <= e[std::size_t(b) + 1])) ++b;
    *first = a, *last = std::min(b, n - 1);
  };
  int c0, c1, r0, r1;
  range(isoXEdges, isoNx, reg[QZ_GeoProj::kWest], reg[QZ_GeoProj::kEast], &c0, &c1);
  range(isoYEdges, isoNy, reg[QZ_GeoProj::kSouth], reg[QZ_GeoProj::kNorth], &r0, &r1);
  if (!(c0 < c1) || !(r0 < r1)) return 0;
  // The depth map has its own palette, rebuilt on each draw from the header rows and spread over
  // the z range of the view, so the colours of the shown variable are not touched.
  QZ_Pal1C depth;
  depth.SetType(int(MeshGLValue(header, "Filling", false, 7)));
  depth.SetHueRange(MeshGLValue(header, "Hue", false, 20), MeshGLValue(header, "Hue", true, 240));
  depth.SetValueRange(reg[QZ_GeoProj::kZmin], reg[QZ_GeoProj::kZmax]);
  depth.UpdateRange();
  const MeshGLPlace at{p, s, dx, dy, dz, p->zScale};
  // The table is stored row by row, with isoNx depths to a row.
  auto D = [&](int r, int c) {
    return double(isoDepthTable[std::size_t(r) * std::size_t(isoNx) + std::size_t(c)]);
  };
  // A bit mask: 1 fills the surface, 2 draws its node lines and 3 does both. The polygon filter
  // applies to the filled part.
  const int mode = int(MeshGLValue(header, "Isosurface..", false, 0));
  int drawn = 0;
  if (mode & 1) {
    for (int r = r0; r < r1; ++r) {
      glBegin(GL_QUAD_STRIP);
      for (int c = c0; c <= c1; ++c) {
        const double x = isoXEdges[std::size_t(c)];
        if (!CellPassesPolygon(float(x), isoYEdges[std::size_t(r)])) continue;
        MeshGLColour(depth, D(r, c), 1);
        at.Vertex(x, isoYEdges[std::size_t(r)], D(r, c));
        MeshGLColour(depth, D(r + 1, c), 1);
        at.Vertex(x, isoYEdges[std::size_t(r) + 1], D(r + 1, c));
        ++drawn;
      }
      glEnd();
    }
  }
  if (mode & 2) {
    glColor3f(0.2f, 0.2f, 0.2f);
    // Vertex multiplies z by s and zScale, so dividing by them first keeps the gap at 0.01 in view
    // units. With s = 0.001 and zScale = 20 the lift is 0.5, and 0.5 * 0.02 is 0.01 again. The
    // lower bound avoids division by zero.
    const double lift = 0.01 / std::max(1e-9, double(s) * p->zScale);
    for (int r = r0; r <= r1; ++r) {
      glBegin(GL_LINE_STRIP);
      for (int c = c0; c <= c1; ++c)
        at.Vertex(isoXEdges[std::size_t(c)], isoYEdges[std::size_t(r)], D(r, c) + lift);
      glEnd();
    }
    for (int c = c0; c <= c1; ++c) {
      glBegin(GL_LINE_STRIP);
      for (int r = r0; r <= r1; ++r)
        at.Vertex(isoXEdges[std::size_t(c)], isoYEdges[std::size_t(r)], D(r, c) + lift);
      glEnd();
    }
    drawn += (r1 - r0 + 1) + (c1 - c0 + 1);
  }
  return drawn;
}

// Builds the empty grid of a section: frames 0 to 2 receive the map position and z of each node,
// and the caller fills frames 3 and 4. The caller owns the returned object; null means a
// degenerate plane or a failed creation.
QZ_DemEx* QZ_GmapMesh::NewSectionSurface(const QZ_MeshSectionPlane& plane,
                                         const std::string& title) {
  const double L = plane.Length(), W = plane.Width();
  // The negated form also turns away a NaN length or width.
  if (!(L > 0) || !(W > 0)) return nullptr;
  // The longer side sets the spacing. For 5000 by 1000 it is 50, which gives 100 nodes along and
  // 20 down; a side that would get fewer than 11 is raised to 11.
  const double g = std::max(L, W) / 100;
  auto nodes = [g](double extent) {
    // The longer side gives exactly 100 intervals, not 101 by rounding.
    const double n = std::ceil(extent / g - 1e-9);
    // Converting an infinite or NaN double to int is undefined, so such a number becomes 0 and
    // ends at the lower limit.
    return int(std::clamp(std::isfinite(n) ? n : 0.0, 11.0, 101.0));
  };
  const int nAlong = nodes(L), nDown = nodes(W);
  double top[3], bottom[3];
  plane.PointAt(0, 0, top);
  plane.PointAt(0, W, bottom);
  QZ_LemHeader h;
  h.magic1 = 20, h.magic2 = 37, h.version = 3;
  h.nx = std::int16_t(nAlong), h.ny = std::int16_t(nDown);
  h.frameCount = 5, h.bands = 1, h.scale = 1.0f;
  h.y0 = 0, h.x0 = 0, h.y1 = float(W), h.x1 = float(L);
  h.vmin = float(std::min(top[2], bottom[2]));
  h.vmax = float(std::max(top[2], bottom[2]));
  h.SetTitle1(title);
  h.SetTitle2("--");
  auto surface = std::make_unique<QZ_DemEx>();
  if (!surface->Create(h)) return nullptr;
  float** x = surface->Frame(0);
  float** y = surface->Frame(1);
  float** z = surface->Frame(2);
  if (!x || !y || !z || !surface->Frame(4)) return nullptr;
  // Dividing by the number of intervals puts the last node exactly at the far end. The minimum of
  // 11 nodes keeps the divisors above zero.
  const double ds = L / (nAlong - 1), dt = W / (nDown - 1);
  for (int j = 0; j < nAlong; ++j)
    for (int i = 0; i < nDown; ++i) {
      double q[3];
      // Rows run against the width: row 0 lies at W and the last row at 0. The first index is the
      // position along the section, the second the row.
      plane.PointAt(j * ds, W - i * dt, q);
      x[j][i] = float(q[0]), y[j][i] = float(q[1]), z[j][i] = float(q[2]);
    }
  return surface.release();
}

// Samples the current variable on the grid from NewSectionSurface. The plane is in map coordinates
// but the lookup wants longitude and latitude, so each node is projected back first. The caller
// owns the result.
QZ_DemEx* QZ_GmapMesh::MakeSectionSurface(QZ_GeoProj* view, const QZ_MeshSectionPlane& plane) {
  if (currentVar < 0 || currentVar >= varCount || !view) return nullptr;
  char title[160];
  std::snprintf(title, sizeof title, "%s, %s", varNames[currentVar].c_str(),
                varUnits[currentVar].c_str());
  std::unique_ptr<QZ_DemEx> surface(NewSectionSurface(plane, title));
  if (!surface) return nullptr;
  float **x = surface->Frame(0), **y = surface->Frame(1), **z = surface->Frame(2);
  float **value = surface->Frame(3), **reliabilityGrid = surface->Frame(4);
  for (int j = 0; j < surface->GetColumnCount(); ++j)
    for (int i = 0; i < surface->GetRowCount(); ++i) {
      double ll[2];
      view->ToLoLaF(x[j][i], y[j][i], ll);  // map points: the map origin is added
      // Starts at -1, so a lookup that does not set it leaves -1 in the reliability grid.
      float rel = -1;
      value[j][i] = LookupValue(float(ll[0]), float(ll[1]), z[j][i], &rel, 2, currentVar);
      reliabilityGrid[j][i] = rel;
    }
  return surface.release();
}

// Draws a stored section and returns the number of strips begun. The reliability range is read at
// draw time, so a changed filter takes effect without sampling the section again.
int QZ_GmapMesh::DrawGLSectionSurface(QZ_GeoProj* view, QZ_DemEx& surface, float s, float dx,
                                      float dy, float dz) {
  const int along = surface.GetColumnCount(), down = surface.GetRowCount();
  if (!view || along < 2 || down < 2) return 0;
  float **x = surface.Frame(0), **y = surface.Frame(1), **z = surface.Frame(2);
  float **value = surface.Frame(3), **rel = surface.Frame(4);
  if (!x || !y || !z || !value || !rel) return 0;
  float lo, hi;
  ReliabilityRange(&lo, &hi);
  const float e = view->zScale;
  auto shown = [&](int j, int i) { return rel[j][i] >= lo && rel[j][i] <= hi; };
  auto vertex = [&](int j, int i) {
    MeshGLColour(*palette, value[j][i], 1);
    // x and y are already map coordinates, so they are scaled and shifted directly and do not pass
    // through MeshGLPlace.
    glVertex3d(dx + double(s) * x[j][i], dy + double(s) * y[j][i], dz + double(s) * e * z[j][i]);
  };
  int strips = 0;
  for (int i = 0; i + 1 < down; ++i) {
    bool open = false;
    for (int j = 0; j < along; ++j) {
      // A hidden node closes the strip, as GL would otherwise join the columns on both sides of
      // the gap. With column 4 hidden out of 0 to 9, the row gives two strips, 0 to 3 and 5 to 9.
      if (!shown(j, i) || !shown(j, i + 1)) {
        if (open) glEnd();
        open = false;
        continue;
      }
      if (!open) {
        glBegin(GL_QUAD_STRIP);
        open = true;
        ++strips;
      }
      vertex(j, i);
      vertex(j, i + 1);
    }
    // Closes a strip that runs up to the last column.
    if (open) glEnd();
  }
  return strips;
}
