// The container's drawings: plan view, page size, value map with its overlay,
// frame and mesh lines, and the overview. Logical units are 0.01 mm with y up;
// (x0, y0) is the north-west corner of the drawing.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/DataVar.h"
#include "core/Interpolation.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "core/PolyPlot.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/Mesh.h"
#include "platform/CLocale.h"
#include "platform/DC.h"

using namespace platform;

namespace {

// Both hooks are process-wide: one painter and one projector serve every QZ_Mesh, and they start
// null. While a hook is null its step is skipped and the rest of the drawing goes on.
QZ_TerrainPainter g_terrainPainter = nullptr;
QZ_PointSetProjector g_projector = nullptr;

// Drawing units per metre of ground at map scale 1:scale, as one metre is 100000 units of 0.01 mm.
// At 1:50000 the factor is 2, so a domain 20000 m wide takes 40000 units, or 400 mm of paper. A
// scale of zero or less counts as 1, which keeps the division defined.
float Factor(int scale) { return 100000.0f / float(std::max(1, scale)); }

void Reproject(QZ_Gmap* g, QZ_GeoProj* proj) {
  if (g_projector && proj) g_projector(*g, proj);
}

}  // namespace

void QZ_Mesh::SetTerrainPainter(QZ_TerrainPainter painter) { g_terrainPainter = painter; }
void QZ_Mesh::SetPointSetProjector(QZ_PointSetProjector projector) { g_projector = projector; }
void QZ_Mesh::ReprojectLayer(QZ_Gmap& layer, QZ_GeoProj* proj) { Reproject(&layer, proj); }

void QZ_Mesh::GetPageSize(SIZE* out) {
  const float f = Factor(view_.scale);
  const QZ_MeshBox& d = view_.domain;
  const float w = (d.xMax - d.xMin) * f, h = (d.yMax - d.yMin) * f;
  out->cx = int(w);
  out->cy = int(h);
  // The page is also stored in whole millimetres, and the value map takes its size from there
  // through MakePage. The fraction is cut off: a width of 12345 units leaves cx at 12345 but
  // pageWidth at 123, which MakePage turns into 12300 units.
  view_.pageWidth = int(w / 100);
  view_.pageHeight = int(h / 100);
}

// Paints from back to front: terrain, extra layers, layers, grid lines, area outline, scale bar,
// polygon. Later steps cover earlier ones, so the order of the blocks decides what stays visible.
void QZ_Mesh::DrawPlanView(DC& dc, int x0, int y0) {
  QZ_MeshView& v = view_;
  QZ_GeoProj* proj = v.projection;
  const float f = Factor(v.scale);
  const int W = int((v.domain.xMax - v.domain.xMin) * f);
  const int H = int((v.domain.yMax - v.domain.yMin) * f);
  // Set before the terrain hook runs, since the hook is given the view and can read the mode from
  // it.
  if (dc.IsPrinting()) v.printMode = 4;
  if (!proj) return;  // only between Clear and the next model

  if (dem_ && v.showTerrain && g_terrainPainter)
    g_terrainPainter(dc, x0, y0, W, H, proj, f, *dem_, v);

  // Counts the colour bars drawn so far rather than the layers, so a hidden layer or one without a
  // palette leaves no gap. Each further bar starts 1500 units to the right of the one before.
  int bars = 0;
  for (QZ_Gmap* g : extraLayers_) {
    if (!g->IsVisible()) continue;
    g->Draw(dc, x0, y0, proj, f);
    if (g->palette) {
      g->palette->DrawVerticalBar(dc, x0 + W + 500 + 1500 * bars, y0, 2000, 500, 1.0);
      ++bars;
    }
  }
  for (QZ_Gmap* g : layers_) {
    if (!g->IsVisible()) continue;
    // Layers of this list go through the projector hook just before they are drawn, so that their
    // points fit the current projection. The extra layers above are drawn with the points they
    // already hold.
    Reproject(g, proj);
    g->Draw(dc, x0, y0, proj, f);
  }

  // Turns longitude and latitude into a drawing point. Grid lines, outline and polygon share it,
  // so they agree with each other in factor and origin.
  auto at = [&](double lon, double lat) {
    double m[2];
    proj->ToMapXYOffset(lon, lat, m);
    return POINT{int(x0 + f * m[0]), int(y0 + f * m[1])};
  };
  char text[64];
  // gridLine is the spacing in degrees. The threshold also keeps a zero or negative step out of
  // the loops below, which would not end with it; SetDefaultCube uses 0 to switch the lines off
  // for small areas.
  if (v.gridLine > 0.01f) {
    PenSelect pen(dc, Pen(PS_SOLID, 20, RGB(128, 128, 128)));
    const double step = v.gridLine;
    const unsigned oldAlign = dc.SetTextAlign(TA_BOTTOM | TA_CENTER);
    // Starts on a whole degree so that the lines fall on round values. With lonWest 103.2 and a
    // step of 1 the start is int(102.7) = 102; 102 and 103 are skipped as west of the area and the
    // first line drawn is 104.
    for (double lon = int(v.lonWest - 0.5); lon <= v.lonEast; lon += step) {
      if (lon < v.lonWest) continue;
      QZ_PolyPlot line;
      line.AppendPoint(at(lon, v.latSouth));
      // Intermediate points let the line follow a meridian that the projection bends. The loop
      // stops short of the north edge and the end point is added separately, so the line ends
      // exactly on the border even when the step does not divide the height.
      for (double lat = v.latSouth + step; lat < v.latNorth; lat += step)
        line.AppendPoint(at(lon, lat));
      const POINT last = at(lon, v.latNorth);
      line.AppendPoint(last);
      line.DrawPolyline(dc, true, false);
      SPrintC(text, sizeof text, "%6.2f", lon);
      dc.TextOut(last.x, last.y + 150, text);
    }
    dc.SetTextAlign(TA_BASELINE | TA_RIGHT);
    for (double lat = int(v.latSouth - 0.5); lat <= v.latNorth; lat += step) {
      if (lat < v.latSouth) continue;
      const POINT first = at(v.lonWest, lat);
      SPrintC(text, sizeof text, "%5.2f", lat);
      dc.TextOut(first.x - 150, first.y - 150, text);
      QZ_PolyPlot line;
      line.AppendPoint(first);
      for (double lon = v.lonWest + step; lon < v.lonEast; lon += step)
        line.AppendPoint(at(lon, lat));
      line.AppendPoint(at(v.lonEast, lat));
      line.DrawPolyline(dc, true, false);
    }
    dc.SetTextAlign(oldAlign);
  }

  // Outline of the area.
  {
    // One tenth of the longer side, in degrees, so that the edges can bend with the projection.
    const double step =
        std::max(double(v.latNorth - v.latSouth), double(v.lonEast - v.lonWest)) / 10;
    PenSelect pen(dc, Pen(PS_SOLID, 40, RGB(0, 0, 0)));
    auto edge = [&](double lo0, double la0, double lo1, double la1) {
      QZ_PolyPlot line;
      // An area 5 degrees wide and 2 high has a step of 0.5, giving 10 pieces for the long edges
      // and 4 for the short ones. The 1e-9 stops a rounding error from adding a piece, and an area
      // without extent gets a single piece.
      const int n =
          step > 0
              ? std::max(1,
                         int(std::ceil(std::max(std::fabs(lo1 - lo0), std::fabs(la1 - la0)) / step -
                                       1e-9)))
              : 1;
      for (int k = 0; k <= n; ++k)
        line.AppendPoint(at(lo0 + (lo1 - lo0) * k / n, la0 + (la1 - la0) * k / n));
      line.DrawPolyline(dc, true, false);
    };
    edge(v.lonWest, v.latSouth, v.lonWest, v.latNorth);
    edge(v.lonEast, v.latSouth, v.lonEast, v.latNorth);
    edge(v.lonWest, v.latSouth, v.lonEast, v.latSouth);
    edge(v.lonWest, v.latNorth, v.lonEast, v.latNorth);
  }

  proj->DrawScaleBar(dc, x0 + 1000, y0 - H - 1000, f);

  // This is a reference into the projection, so changes to it last beyond this drawing. Points
  // outside the region are dropped, and the remaining ones are joined in their order.
  std::vector<QZ_Vector2D>& polygon = proj->GetPolygon();
  QZ_PolyPlot outline;
  for (const QZ_Vector2D& p : polygon)
    if (proj->InRegion(p.x, p.y)) outline.AppendPoint(at(p.x, p.y));
  if (outline.GetPointCount() > 2) {
    outline.Close();
    outline.Draw(dc, PS_SOLID, 2, RGB(0, 128, 255), true, false);
  } else {
    // With fewer than three points inside the region there is no shape to draw, and the
    // projection's polygon is emptied, so later drawings find none.
    polygon.clear();
  }
}

void QZ_Mesh::DrawOverview(DC& dc, int x0, int y0, int width, int height) {
  const QZ_MeshBox& d = view_.domain;
  const float dx = d.xMax - d.xMin, dy = d.yMax - d.yMin;
  if (dx <= 0 || dy <= 0) return;
  // One factor for both directions keeps the proportions, and the smaller one makes the domain
  // fit. A domain of 2000 by 1000 in a box of 10000 by 10000 gives min(10, 5) = 5 and a frame of
  // 10000 by 5000. The frame is drawn before the projection is tested, so it appears even without
  // one.
  const float g = std::min(float(height) / dy, float(width) / dx);
  {
    PenSelect pen(dc, Pen(PS_SOLID, 20, RGB(0, 0, 0)));
    BrushSelect brush(dc, Brush::Hollow());
    dc.Rectangle(x0, int(y0 - g * dy), int(x0 + g * dx), y0);
  }
  QZ_GeoProj* proj = view_.projection;
  if (!proj) return;
  for (QZ_Gmap* l : extraLayers_)
    if (l->IsVisible()) l->Draw(dc, x0, y0, proj, g);
  for (QZ_Gmap* l : layers_)
    if (l->IsVisible()) {
      Reproject(l, proj);
      l->Draw(dc, x0, y0, proj, g);
    }
}

// ---- value map ----

namespace {

// Maps model coordinates onto the page. (x0, y0) is the upper left corner and y runs up, so the
// lower edge lies at y0 - Hp and y is measured from there. Inside counts the border as inside; X
// and Y do not clip, so callers have to test or clamp first.
struct Page {
  int x0, y0, Wp, Hp;
  double sx, sy;
  QZ_MeshBox box;
  int X(double x) const { return int(x0 + (x - box.xMin) * sx); }
  int Y(double y) const { return int(y0 - Hp + (y - box.yMin) * sy); }
  bool Inside(double x, double y) const {
    return x >= box.xMin && x <= box.xMax && y >= box.yMin && y <= box.yMax;
  }
};

// The page comes from the stored millimetres and the scale from the view box, separately for x and
// y, so the picture may be stretched. A view box from -1000 to 1000 on a 200 mm page gives Wp =
// 20000 and sx = 10, which puts x = 0 at x0 + 10000. An extent of zero gives scale 0 instead of a
// division by zero.
Page MakePage(const QZ_MeshView& v, int x0, int y0) {
  Page p{x0, y0, v.pageWidth * 100, v.pageHeight * 100, 0, 0, v.viewBox};
  const double w = v.viewBox.xMax - v.viewBox.xMin, h = v.viewBox.yMax - v.viewBox.yMin;
  p.sx = w > 0 ? p.Wp / w : 0;
  p.sy = h > 0 ? p.Hp / h : 0;
  return p;
}

// Clamps the cell to the page and drops it when nothing is left, which also removes cells thinner
// than one unit. Neighbours compute their common edge from the same value with the same
// truncation, so they meet without gap or overlap.
void FillCell(DC& dc, const Page& p, double xl, double xr, double yl, double yh, COLORREF c) {
  int l = int((xl - p.box.xMin) * p.sx), r = int((xr - p.box.xMin) * p.sx);
  int b = int((yl - p.box.yMin) * p.sy), t = int((yh - p.box.yMin) * p.sy);
  l = std::clamp(l, 0, p.Wp), r = std::clamp(r, 0, p.Wp);
  b = std::clamp(b, 0, p.Hp), t = std::clamp(t, 0, p.Hp);
  if (r <= l || t <= b) return;
  dc.FillSolidRect(p.x0 + l, p.y0 - p.Hp + b, r - l, t - b, c);
}

}  // namespace

// Chooses between three ways: midpoint cells from the axes, midpoint cells from the placed nodes
// for an irregular structure, and a spline when subdivisions is 2 or more. The values are
// addressed as grid[j][i], row by y and column by x, with index 0 at xStart and yStart.
void QZ_Mesh::DrawValueCells(DC& dc, int x0, int y0, QZ_Pal1C* pal, double** grid, int NX, int NY,
                             int subdivisions) {
  const Page p = MakePage(view_, x0, y0);
  // The tables are read from the start index on, so the counts are cut to the room behind it.
  // Without this a late start would run past the end of the tables.
  NX = std::clamp(NX, 0, kMaxX - xStart);
  NY = std::clamp(NY, 0, kMaxY - yStart);
  if (NX < 1 || NY < 1) return;
  const double* X = xAxis.data() + xStart;
  const bool irregular = structure.find("IRREGULAR") != std::string::npos;
  if (subdivisions < 2 && !irregular) {
    const double* Y = yTable.data() + yStart;
    for (int i = 0; i < NX; ++i) {
      // The axis has to ascend: the first position beyond the box ends the loop.
      if (X[i] < p.box.xMin) continue;
      if (X[i] > p.box.xMax) break;
      // Cells reach halfway to their neighbours. Positions 10, 20 and 40 give cells 10 to 15, 15
      // to 30 and 30 to 40; the end cells stop at their own node, so nothing is painted outside
      // the mesh.
      const double xl = i > 0 ? (X[i - 1] + X[i]) / 2 : X[i];
      const double xr = i + 1 < NX ? (X[i] + X[i + 1]) / 2 : X[i];
      for (int j = 0; j < NY; ++j) {
        const double yl = j > 0 ? (Y[j - 1] + Y[j]) / 2 : Y[j];
        const double yh = j + 1 < NY ? (Y[j] + Y[j + 1]) / 2 : Y[j];
        FillCell(dc, p, xl, xr, yl, yh, pal->ValueToColor(grid[j][i], 1.0));
      }
    }
    return;
  }
  if (subdivisions < 2) {
    // Cells around the placed nodes (node j * nx + i).
    const int n = std::min(nodeCount, int(nodes.size()));
    // Gives null once the index passes the placed nodes, so a value grid larger than the node
    // array ends the loops instead of reading beyond it.
    auto node = [&](int i, int j) -> const QZ_Point3F* {
      const long k = long(j) * NX + i;
      return k < n ? &nodes[std::size_t(k)] : nullptr;
    };
    for (int i = 0; i < NX; ++i) {
      // The node of the first row decides for its whole column whether x lies in the box, so the
      // nodes of a column are taken to share about the same x.
      const QZ_Point3F* top = node(i, 0);
      if (!top) break;
      if (top->x < p.box.xMin) continue;
      if (top->x > p.box.xMax) break;
      for (int j = 0; j < NY; ++j) {
        const QZ_Point3F* c = node(i, j);
        if (!c) break;
        if (c->y < p.box.yMin) continue;
        if (c->y > p.box.yMax) break;
        // A missing neighbour leaves that side of the cell at the node itself, as for the end
        // cells of the regular case.
        const QZ_Point3F* L = i > 0 ? node(i - 1, j) : nullptr;
        const QZ_Point3F* R = i + 1 < NX ? node(i + 1, j) : nullptr;
        const QZ_Point3F* B = j > 0 ? node(i, j - 1) : nullptr;
        const QZ_Point3F* T = j + 1 < NY ? node(i, j + 1) : nullptr;
        FillCell(dc, p, L ? (L->x + c->x) / 2 : c->x, R ? (R->x + c->x) / 2 : c->x,
                 B ? (B->y + c->y) / 2 : c->y, T ? (T->y + c->y) / 2 : c->y,
                 pal->ValueToColor(grid[j][i], 1.0));
      }
    }
    return;
  }
  // Smoothed: a 2-D spline over (y, x) split into sub-cells.
  std::vector<double> yPos(static_cast<std::size_t>(NY));
  for (int j = 0; j < NY; ++j) yPos[std::size_t(j)] = yTable[std::size_t(yStart + j)];
  std::vector<double> y2store(std::size_t(NX) * std::size_t(NY));
  std::vector<double*> y2(static_cast<std::size_t>(NY));
  for (int j = 0; j < NY; ++j) y2[std::size_t(j)] = y2store.data() + std::size_t(j) * NX;
  // Prepares the derivative table once for the whole grid; Spline2DValue below needs it for each
  // sub-cell. The row pointers in y2 point into y2store, which must keep its size while they are
  // in use.
  QZ_Math::Spline2DPrepare(yPos.data(), X, grid, NY, NX, y2.data());
  const int s = subdivisions;
  // Works on the intervals between nodes, so NX or NY of 1 draws nothing here.
  for (int i = 0; i + 1 < NX; ++i) {
    const double w = (X[i + 1] - X[i]) / s;
    for (int l = 0; l < s; ++l) {
      double xl = X[i] + l * w, xr = xl + w;
      if (xr < p.box.xMin) continue;
      if (xl > p.box.xMax) break;
      // The sub-cell is cut to the box in x, and the value is then taken at the middle of what is
      // left. In y a sub-cell is skipped only when it lies wholly outside.
      xl = std::max<double>(xl, p.box.xMin), xr = std::min<double>(xr, p.box.xMax);
      for (int j = 0; j + 1 < NY; ++j) {
        // Columns whose y positions differ: follow the column's own table.
        const std::size_t col = std::size_t(xStart + i) * std::size_t(ny) + std::size_t(yStart + j);
        const double yLow = yPos[std::size_t(j)];
        // The rise from this column to the next, per sub-column. With heights 10 and 14 and s = 4
        // it is 1, so the sub-column l = 2 is drawn 2 higher. It moves the drawn place only; the
        // spline is still evaluated at the unshifted y. Without a following column in the table it
        // is 0.
        const double shift =
            col + ny < yTable.size() ? (yTable[col + std::size_t(ny)] - yTable[col]) / s : 0.0;
        const double h = (yPos[std::size_t(j + 1)] - yLow) / s;
        for (int k = 0; k < s; ++k) {
          const double yl = yLow + k * h;
          if (yl + h < p.box.yMin || yl > p.box.yMax) continue;
          double value = 0;
          QZ_Math::Spline2DValue(yPos.data(), X, grid, y2.data(), NY, NX, yl + h / 2, (xl + xr) / 2,
                                 &value);
          const int dy = int((l * shift + yl - p.box.yMin) * p.sy) + y0 - p.Hp;
          const int left = p.X(xl), right = p.X(xr);
          // At least one unit wide and one unit taller than computed, so that truncation leaves no
          // open seams between sub-cells.
          dc.FillSolidRect(left, dy, std::max(1, right - left), int(p.sy * h) + 1,
                           pal->ValueToColor(value, 1.0));
        }
      }
    }
  }
}

void QZ_Mesh::DrawVariableMap(DC& dc, int x0, int y0, QZ_Pal1C* palette, QZ_Var1D* var,
                              int subdivisions, QZ_Var1D* overlay) {
  if (!palette || !var) return;
  int NX = std::clamp(nx - xStart, 0, kMaxX), NY = std::clamp(ny - yStart, 0, kMaxY);
  if (NX < 1 || NY < 1) return;
  std::vector<double> store;
  std::vector<double*> rows;
  if (order == "XYZ") {
    // The variable's display grid: rows by y index, columns by x index, of
    // the active positions (row j is y position yStart + j).
    const std::size_t gridRows = var->rowTable.size();
    // Without a row table there is no display grid to read, and nothing is drawn, not even the
    // colour bar.
    if (gridRows == 0 || !var->rowTable[0]) return;
    NY = std::min(NY, int(gridRows));
    // The column count follows from the stored values: 600 values in 20 rows allow 30 columns.
    // Taking the smaller count keeps the drawing inside the variable's own rows when the mesh has
    // more positions.
    NX = std::min(NX, int(var->display.size() / gridRows));
    for (int j = 0; j < NY; ++j) rows.push_back(var->rowTable[std::size_t(j)]);
  } else {
    if (var->display.empty()) return;
    // LoadGridOrdered fills dst[first][second] for (first, second) < (ny, nx).
    store.assign(std::size_t(NX) * std::size_t(NY), 0.0);
    // The row pointers refer to store, so it gets its final size first; resizing it afterwards
    // would leave them dangling.
    for (int j = 0; j < NY; ++j) rows.push_back(store.data() + std::size_t(j) * NX);
    var->LoadGridOrdered(rows.data(), NY, NX, order.c_str());
  }
  DrawValueCells(dc, x0, y0, palette, rows.data(), NX, NY, subdivisions);
  const Page p = MakePage(view_, x0, y0);
  palette->DrawVerticalBar(dc, x0 + p.Wp + 1500, y0 - p.Hp + 4000, 2000, 500, 1.0);
  if (overlay) DrawOverlay(dc, x0, y0, overlay);
}

void QZ_Mesh::DrawOverlay(DC& dc, int x0, int y0, QZ_Var1D* overlay) {
  const Page p = MakePage(view_, x0, y0);
  const double s0 = overlay->displayMin, s1 = overlay->displayMax;
  // Written as a negation so that a NaN limit ends the drawing too, as an empty range does. It
  // also protects the division below.
  if (!(s1 > s0)) return;
  // 500 units stand for the full display range. With a range of 0 to 10 k is 50: a vector of
  // length 4 gets L = 200 and reaches 200 units to both sides of its node, and a scalar of 4 gets
  // a circle of radius 100.
  const double k = 500 / (s1 - s0);
  const bool vectors = overlay->components >= 1;
  const int n = std::min({nodeCount, int(nodes.size()), overlay->count});
  // The components of a node lie next to each other, x first and then y. The stride is at least 2
  // because two numbers are read per node; further components are stepped over.
  const int stride = overlay->components >= 1 ? std::max(2, int(overlay->components)) : 1;
  for (int i = 0; i < n; ++i) {
    const QZ_Point3F& q = nodes[std::size_t(i)];
    if (!p.Inside(q.x, q.y)) continue;
    const int px = p.X(q.x), py = p.Y(q.y);
    if (vectors) {
      if (!overlay->values) break;
      const double vx = overlay->values[std::size_t(i) * stride];
      const double vy = overlay->values[std::size_t(i) * stride + 1];
      double m = std::sqrt(vx * vx + vy * vy);
      if (m <= 0) continue;
      const double mag = m;
      // In log mode the length is compared and scaled as a logarithm, while the direction still
      // comes from the plain vector through mag. The vector (3, 4) has mag 5 and m of about 0.7,
      // and its direction stays (0.6, 0.8).
      if (overlay->logMode) m = std::log10(m + 1e-30);
      if (m < s0) continue;
      const int L = int(k * (m - s0));
      DrawArrow(dc, int(px - vx * L / mag), int(py - vy * L / mag), int(px + vx * L / mag),
                int(py + vy * L / mag));
    } else {
      if (i >= int(overlay->display.size())) break;
      double v = overlay->display[std::size_t(i)];
      if (overlay->logMode) v = std::log10(v + 1e-30);
      if (v < s0) continue;
      const int r = int(k * (v - s0) / 2);
      // Circles with a radius below 10 units, 0.1 mm, are left out.
      if (r > 9) {
        BrushSelect brush(dc, Brush::Hollow());
        dc.Ellipse(px - r, py + r, px + r, py - r);
      }
    }
  }
  const int xl = x0 + p.Wp + 1450, yl = y0 - p.Hp - 500;
  BrushSelect brush(dc, Brush::Hollow());
  for (int sample = 0; sample < 2; ++sample) {
    // Key beside the map with a small and a large sample. The radius 250 is that of a circle at
    // the top of the display range, and 62 is about a quarter of it. With vmin 0 and vmax 8 the
    // labels read 2 and 8.
    const int size = sample ? 250 : 62, y = yl + 800 * sample;
    if (vectors)
      DrawArrow(dc, xl, y - size, xl, y + size);
    else
      dc.Ellipse(xl - size, y + size, xl + size, y - size);
    const double label = sample ? overlay->vmax : 0.25 * overlay->vmax + 0.75 * overlay->vmin;
    DrawNumberAligned(dc, xl + 750, y - 150, label, TA_BASELINE | TA_LEFT);
  }
  dc.TextOut(xl, yl + 800 - 1600, overlay->name + "," + overlay->unit);
}

// ---- frame and mesh lines ----

void QZ_Mesh::DrawMeshFrame(DC& dc, int x0, int y0, int mode) {
  const Page p = MakePage(view_, x0, y0);
  const QZ_MeshBox& b = p.box;
  DrawAxisX(dc, x0, y0 - p.Hp, p.Wp, -1, b.xMin, b.xMax, 10, "Distance");
  DrawAxisY(dc, x0, y0 - p.Hp, p.Hp, 1, b.yMin, b.yMax, 10, "");
  DrawAxisY(dc, x0 + p.Wp, y0 - p.Hp, p.Hp, -1, b.yMin, b.yMax, 10, "Distance");
  DrawAxisX(dc, x0, y0, p.Wp, 1, b.xMin, b.xMax, 10, "");
  // The axes around the page are drawn in any mode; mesh lines or node marks are added only for
  // modes below -1.
  if (mode < -1) {
    PenSelect pen(dc, Pen(PS_SOLID, 0, RGB(164, 164, 164)));
    const unsigned oldAlign = dc.SetTextAlign(TA_BASELINE | TA_RIGHT);
    const bool irregular = structure.find("IRREGULAR") != std::string::npos;
    const bool zigzag = structure.find("ZIGZAG") != std::string::npos;
    const int NX = std::clamp(nx, 0, kMaxX), NY = std::clamp(ny, 0, kMaxY);
    // The table holds one run of NY heights per x position: with NY = 20 the height of column 3,
    // row 5 is entry 65. Beyond the table the height is 0.
    auto yAt = [&](int i, int j) {
      const std::size_t k = std::size_t(i) * std::size_t(NY) + std::size_t(j);
      return k < yTable.size() ? yTable[k] : 0.0;
    };
    const int nn = std::min(nodeCount, int(nodes.size()));
    // A regular mesh needs only the heights of the first column, drawn as straight lines across
    // the page. Both tables have to ascend, since the first position beyond the box ends its loop.
    if (!irregular && !zigzag) {
      for (int j = 0; j < NY; ++j) {
        if (yTable[std::size_t(j)] < b.yMin) continue;
        if (yTable[std::size_t(j)] > b.yMax) break;
        dc.MoveTo(x0, p.Y(yTable[std::size_t(j)]));
        dc.LineTo(x0 + p.Wp, p.Y(yTable[std::size_t(j)]));
      }
      for (int i = 0; i < NX; ++i) {
        if (xAxis[std::size_t(i)] < b.xMin) continue;
        if (xAxis[std::size_t(i)] > b.xMax) break;
        dc.MoveTo(p.X(xAxis[std::size_t(i)]), y0 - p.Hp);
        dc.LineTo(p.X(xAxis[std::size_t(i)]), y0);
      }
    } else if (zigzag && !irregular) {
      for (int j = 0; j < NY; ++j) {
        QZ_PolyPlot line;
        // The second condition stops at the room of the height table. With 300 rows and room for
        // 10000 entries, row 0 can use columns 0 to 33.
        for (int i = 0; i < NX && long(i) * NY + j < kMaxY; ++i) {
          const double x = xAxis[std::size_t(i)], y = yAt(i, j);
          if (x > b.xMax || y > b.yMax) break;
          if (x < b.xMin || y < b.yMin) continue;
          line.AddPoint(p.X(x), p.Y(y));
        }
        line.DrawPolyline(dc, true, false);
      }
      for (int i = 0; i < NX; ++i) {
        const double x = xAxis[std::size_t(i)];
        if (x < b.xMin || x > b.xMax) continue;
        QZ_PolyPlot line;
        for (int j = 0; j < NY && long(i) * NY + j < kMaxY; ++j) {
          const double y = yAt(i, j);
          if (y > b.yMax) break;
          if (y < b.yMin) continue;
          line.AddPoint(p.X(x), p.Y(y));
        }
        line.DrawPolyline(dc, true, false);
      }
    } else if (order == "XYZ") {
      // Nodes are numbered along x first within the active range, node j * ax + i. The counts are
      // set by SyncAxesWithNodes; at least 1 is used, so that the loops and indices stay valid
      // before that.
      const int ax = std::max(1, activeNx), ay = std::max(1, activeNy);
      for (int i = 0; i < ax; ++i) {
        QZ_PolyPlot line;
        for (int j = 0; j < ay && long(j) * ax + i < nn; ++j) {
          const QZ_Point3F& q = nodes[std::size_t(long(j) * ax + i)];
          if (!p.Inside(q.x, q.y)) {
            // The line starts at its first node inside the box and ends where it leaves, so no
            // segment runs across the outside. A part that enters the box again is not drawn.
            if (line.GetPointCount()) break;
            continue;
          }
          line.AddPoint(p.X(q.x), p.Y(q.y));
        }
        line.DrawPolyline(dc, true, false);
      }
      for (int j = 0; j < ay; ++j) {
        QZ_PolyPlot line;
        for (int i = 0; i < ax && long(j) * ax + i < nn; ++i) {
          const QZ_Point3F& q = nodes[std::size_t(long(j) * ax + i)];
          if (!p.Inside(q.x, q.y)) {
            if (line.GetPointCount()) break;
            continue;
          }
          line.AddPoint(p.X(q.x), p.Y(q.y));
        }
        line.DrawPolyline(dc, true, false);
      }
    } else {
      // For the other node orders the nodes are marked by crosses 100 units, or 1 mm, wide instead
      // of being joined by lines.
      for (int i = 0; i < nn; ++i) {
        const QZ_Point3F& q = nodes[std::size_t(i)];
        if (q.x > b.xMax || q.y > b.yMax) break;
        if (!p.Inside(q.x, q.y)) continue;
        const int X = p.X(q.x), Y = p.Y(q.y);
        dc.MoveTo(X - 50, Y);
        dc.LineTo(X + 50, Y);
        dc.MoveTo(X, Y - 50);
        dc.LineTo(X, Y + 50);
      }
    }
    dc.SetTextAlign(oldAlign);
    for (QZ_Gmap* g : layers_)
      if (g->IsVisible()) Reproject(g, view_.projection);
  }
}
