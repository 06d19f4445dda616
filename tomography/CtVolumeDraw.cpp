// Drawings of a CT volume: slices, the oblique cut and volume views, the
// unrolled cylinder surface, and the straight-line profile with its plot.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/PlotHelpers.h"
#include "numerics/Var1DEx.h"
#include "numerics/Wavelet.h"
#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/JobControl.h"
#include "platform/StrFormat.h"
#include "tomography/CtVolume.h"

using platform::COLORREF;
using platform::DC;
using platform::POINT;

// Renders a voxel volume as a slice, a box with a corner block cut out, a cloud of voxels or an
// unrolled cylinder, and samples it along the line p0 to p1. Draw first derives px, py and pz, one
// voxel's size in drawing units, from scale: at scale 1 a 50 um spacing gives 5 units. The slice,
// cut and volume views and Project read these, so they depend on that step. The oblique views
// paint back faces, then cells, then box edges on top. The profile is separate: MakeProfile fills
// samples and profile_, which DrawProfile plots.
void QZ_Mat3D::Draw(DC& dc, int x, int y) {
  px = static_cast<std::int16_t>(std::trunc(scale * 0.1 * header.dx));
  py = static_cast<std::int16_t>(std::trunc(scale * 0.1 * header.dy));
  pz = static_cast<std::int16_t>(std::trunc(scale * 0.1 * header.dz));
  if (!block) return;
  switch (displayMode) {
    case kModeCylinder:
      DrawCylinderSurface(dc, x, y);
      break;
    case kModeVolume:
      DrawVolume(dc, x, y);
      break;
    case kModeCut:
      DrawCut(dc, x, y);
      break;
    default:
      DrawSlice(dc, x, y, displayMode);
  }
}

// The factor k agrees with the cell sizes set in Draw: 0.1 unit per um is 100 units per mm. The
// oblique views shift each row by half of py, so 0.7 of sy leaves a margin over the 0.5 drawn. The
// cylinder reserves 3.2 sy, a little more than the circumference pi * sy of a cylinder as wide as
// the volume.
void QZ_Mat3D::GetDrawingSize(int* width, int* height) const {
  const double sx = SizeX(), sy = SizeY(), sz = SizeZ(), k = scale * 100.0;
  double w, h;
  switch (displayMode) {
    case kModeCylinder:
      w = std::max(sx, 3.2 * sy) * k;
      h = sz * k;
      break;
    case kModeCut:
    case kModeVolume:
      w = (sx + 0.7 * sy) * k;
      h = (sz + 0.7 * sy) * k;
      break;
    case kModeXY:
      w = sx * k;
      h = sy * k;
      break;
    case kModeXZ:
      w = sx * k;
      h = sz * k;
      break;
    default:
      w = sy * k;
      h = sz * k;
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
}

void QZ_Mat3D::DrawSlice(DC& dc, int x, int y, int orientation) {
  const int nx = header.nx, ny = header.ny, nz = header.nz;
  ClampCursor();
  // The larger of the two counts places the colour bar, so it does not depend on which orientation
  // is shown.
  const int b = std::max(nx, ny);
  palette.DrawVerticalBar(dc, x + b * px + 500, y - 500, 4000, 500, 1.0);
  int columns, rows, cw, ch;
  if (orientation == kModeXY) {
    columns = nx, cw = px, rows = ny, ch = py;
  } else if (orientation == kModeXZ) {
    columns = nx, cw = px, rows = nz, ch = pz;
  } else {
    columns = ny, cw = py, rows = nz, ch = pz;
  }
  // Column and row stand for x and y at slice cz, x and z at row cy, or y and z at column cx. In
  // the two upright views r is a slice number, and slices outside firstSlice to endSlice - 1 give
  // 0 without reading voxels.
  auto sample = [&](int c, int r) -> std::uint16_t {
    if (orientation == kModeXY) return voxels[cz][r][c];
    if (r < firstSlice || r >= endSlice) return 0;
    return orientation == kModeXZ ? voxels[r][cy][c] : voxels[r][c][cx];
  };
  // One picture of the whole slice, coloured through a table of every sample
  // value in it; zero samples (and rows outside the slice range) stay in the
  // background colour, as an undrawn cell would. Row r = 0 is drawn at the
  // bottom, as the grid drawing of the palette places it.
  std::uint16_t lo = 65535, hi = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const std::uint16_t v = sample(c, r);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  // This holds only when the slice has no cells at all; going on would give the table a negative
  // size.
  if (lo > hi) return;
  // Indexed by sample minus lo: samples from 100 to 300 need 201 entries, and sample 150 uses
  // entry 50.
  std::vector<COLORREF> lut(std::size_t(hi - lo) + 1);
  const COLORREF background = dc.GetBkColor();
  for (int v = lo; v <= hi; ++v)
    lut[std::size_t(v - lo)] = v > 0 ? palette.ValueToColor(v, 1.0) : background;
  platform::Dib dib = platform::Dib::CreateForOverwrite(columns, rows, 24);
  for (int r = 0; r < rows; ++r) {
    std::uint8_t* out = dib.Row(rows - 1 - r);
    for (int c = 0; c < columns; ++c) {
      const COLORREF col = lut[std::size_t(sample(c, r) - lo)];
      // Pixels of a 24-bit DIB are stored in the order blue, green, red.
      out[3 * c] = std::uint8_t(platform::GetBValue(col));
      out[3 * c + 1] = std::uint8_t(platform::GetGValue(col));
      out[3 * c + 2] = std::uint8_t(platform::GetRValue(col));
    }
    // Clears the padding between the last pixel and the end of the row, which the pixel loop does
    // not write.
    std::memset(out + 3 * columns, 0, std::size_t(dib.Stride() - 3 * columns));
  }
  // The picture spans (x, y - rows*ch) .. (x + columns*cw, y), y upward.
  dc.StretchDib(x, y, columns * cw, -rows * ch, dib);
}

// Oblique projection: x runs right, z runs up, and each step in y moves by py / 2 both right and
// up. The far top edge lies at y0 and everything else below it. With ny 10, nz 20, py 8 and pz 5,
// the corner (0, 0, 0) lands at y0 - 40 - 100 = y0 - 140.
POINT QZ_Mat3D::Project(int x0, int y0, double x, double y, double z) const {
  const int b = py / 2;
  return POINT{static_cast<std::int32_t>(x0 + x * px + y * b),
               static_cast<std::int32_t>(y0 - (header.ny - y) * b - (header.nz - z) * pz)};
}

// Fills the parallelogram spanned from o by the edges e and f. The corners go round the outline
// (o, o + e, o + e + f, o + f); another order would make the sides cross.
void QZ_Mat3D::FillCell(DC& dc, POINT o, int ex, int ey, int fx, int fy, std::uint16_t v) {
  const POINT q[4] = {o, {o.x + ex, o.y + ey}, {o.x + ex + fx, o.y + ey + fy}, {o.x + fx, o.y + fy}};
  FillPolygonSolid(dc, q, 4, palette.ValueToColor(v, 1.0));
}

// Paints the three faces turned away from the viewer: x = 0, z = 0 and y = ny. They show wherever
// the later cells leave a gap, so they must come before any cell.
void QZ_Mat3D::DrawBackFaces(DC& dc, int x, int y) {
  const int nx = header.nx, ny = header.ny, nz = header.nz;
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 25, platform::RGB(0, 0, 0)));
  platform::BrushSelect brush(dc, platform::Brush(platform::RGB(192, 192, 192)));
  const POINT left[4] = {Project(x, y, 0, 0, 0), Project(x, y, 0, ny, 0), Project(x, y, 0, ny, nz),
                         Project(x, y, 0, 0, nz)};
  const POINT bottom[4] = {Project(x, y, 0, 0, 0), Project(x, y, nx, 0, 0),
                           Project(x, y, nx, ny, 0), Project(x, y, 0, ny, 0)};
  const POINT back[4] = {Project(x, y, 0, ny, 0), Project(x, y, nx, ny, 0),
                         Project(x, y, nx, ny, nz), Project(x, y, 0, ny, nz)};
  dc.Polygon(left, 4);
  dc.Polygon(bottom, 4);
  dc.Polygon(back, 4);
}

void QZ_Mat3D::DrawBoxEdges(DC& dc, int x, int y, bool withCut) {
  const double nx = header.nx, ny = header.ny, nz = header.nz;
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 25, platform::RGB(0, 0, 0)));
  auto line = [&](double x1, double y1, double z1, double x2, double y2, double z2) {
    const POINT a = Project(x, y, x1, y1, z1), b = Project(x, y, x2, y2, z2);
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
  };
  // The outer hexagon of the projected box; the first corner is repeated because Polyline does not
  // close the figure itself.
  const POINT silhouette[7] = {Project(x, y, 0, 0, 0),    Project(x, y, 0, 0, nz),
                               Project(x, y, 0, ny, nz),  Project(x, y, nx, ny, nz),
                               Project(x, y, nx, ny, 0),  Project(x, y, nx, 0, 0),
                               Project(x, y, 0, 0, 0)};
  dc.Polyline(silhouette, 7);
  if (!withCut) {
    line(0, 0, nz, nx, 0, nz);   // top front
    line(nx, 0, 0, nx, 0, nz);   // front right
    line(nx, 0, nz, nx, ny, nz); // top right
    return;
  }
  const double c1 = cx, c2 = cy, c3 = cz;
  // The three edges that meet at the corner (nx, 0, nz) are shortened to the cursor, since that
  // corner belongs to the removed block.
  line(0, 0, nz, c1, 0, nz);
  line(nx, c2, nz, nx, ny, nz);
  line(nx, 0, 0, nx, 0, c3);
  // The removed block x >= cx, y < cy, z >= cz.
  line(c1, 0, nz, c1, c2, nz);
  line(c1, c2, nz, nx, c2, nz);
  line(c1, 0, c3, c1, 0, nz);
  line(c1, 0, c3, nx, 0, c3);
  line(nx, c2, c3, nx, c2, nz);
  line(nx, 0, c3, nx, c2, c3);
  line(c1, c2, c3, c1, c2, nz);
  line(c1, c2, c3, nx, c2, c3);
  line(c1, 0, c3, c1, c2, c3);
}

// Each outer face leaves out the cells taken by the removed block: with cx 6 and cz 4 the front
// face draws column 7 in slice 3 but not in slice 5. The inner walls then show the data at the
// cursor. With cy 0 the wall lies in the front plane and fills just the cells the front face left
// out.
void QZ_Mat3D::DrawCut(DC& dc, int x, int y) {
  ClampCursor();
  const int nx = header.nx, ny = header.ny, nz = header.nz;
  const int hx = px / 2, b = py / 2;
  // With cz 0 or cx 0 no floor or side wall is drawn, and the grey bottom or left face shows there
  // instead.
  DrawBackFaces(dc, x, y);
  {
    platform::PenSelect pen(dc, platform::Pen::Null());
    // Top face (plane z = nz), slice nz-1.
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        if (i < cx || j >= cy) FillCell(dc, Project(x, y, i, j, nz), px, 0, hx, b, voxels[nz - 1][j][i]);
    // Floor of the removed block (plane z = cz), slice cz.
    if (cz > 0)
      for (int j = 0; j < std::min<int>(cy, ny - 1); ++j)
        for (int i = cx; i < nx; ++i) FillCell(dc, Project(x, y, i, j, cz), px, 0, hx, b, voxels[cz][j][i]);
    // Front face (plane y = 0), row 0.
    for (int k = firstSlice; k < endSlice; ++k)
      for (int i = 0; i < nx; ++i)
        if (i < cx || k < cz) FillCell(dc, Project(x, y, i, 0, k), px, 0, 0, pz, voxels[k][0][i]);
    // Wall of the removed block (plane y = cy), row cy.
    if (cy < ny)
      for (int k = std::max<int>(firstSlice, cz); k < endSlice; ++k)
        for (int i = cx; i < nx; ++i) FillCell(dc, Project(x, y, i, cy, k), px, 0, 0, pz, voxels[k][cy][i]);
    // Right face (plane x = nx), column nx-1.
    for (int k = firstSlice; k < endSlice; ++k)
      for (int j = 0; j < ny; ++j)
        if (j >= cy || k < cz) FillCell(dc, Project(x, y, nx, j, k), hx, b, 0, pz, voxels[k][j][nx - 1]);
    // Side wall of the removed block (plane x = cx), column cx.
    if (cx > 0)
      for (int k = std::max<int>(firstSlice, cz); k < endSlice; ++k)
        for (int j = 0; j < cy; ++j) FillCell(dc, Project(x, y, cx, j, k), hx, b, 0, pz, voxels[k][j][cx]);
  }
  DrawBoxEdges(dc, x, y, true);
}

// Draws voxels from the lowest slice up and from the back row to the front, so that nearer cells
// cover farther ones; changing the loop order breaks the picture. A stop is noticed only between
// slices, and the box edges are drawn even then.
void QZ_Mat3D::DrawVolume(DC& dc, int x, int y) {
  ClampCursor();
  // Cleared on entry, so only a request made while the drawing runs can end it.
  cancelDrawing = false;
  const int nx = header.nx, ny = header.ny, nz = header.nz;
  const int hx = px / 2, b = py / 2;
  DrawBackFaces(dc, x, y);
  {
    platform::PenSelect pen(dc, platform::Pen::Null());
    // The radius is in mm and the offsets below in um, hence the factor 1e6. Radius 5 gives 25e6,
    // so a voxel 4000 um and 3000 um off the axis is just kept. A radius near zero means a limit
    // of 100 mm.
    const double r2 = radius < 0.001f ? 1e10 : double(radius) * radius * 1e6;
    for (int z = firstSlice;
         z < endSlice && !cancelDrawing && !(drawJob && drawJob->StopRequested()); ++z)
      for (int j = ny - 1; j >= 0; --j)
        for (int i = 0; i < nx; ++i) {
          const std::uint16_t v = voxels[z][j][i];
          if (v < palette.vmin || v > palette.vmax) continue;
          const double u = (i - nx / 2) * double(header.dx), w = (j - ny / 2) * double(header.dy);
          if (u * u + w * w > r2) continue;
          // sx and sy are Project's formula written out for the corner (i, j, z).
          const int sx = x + i * px + j * b;
          const double sy = y - ny * b - nz * pz + z * pz + j * b;
          const int e = static_cast<int>(sy + 1.2 * pz);
          // The upright sides are 1.2 pz tall while slices are pz apart, so neighbouring slices
          // overlap and leave no gaps.
          const POINT hex[6] = {{sx, e},
                                {sx + hx, e + b},
                                {sx + hx + px, e + b},
                                {sx + hx + px, static_cast<int>(e + b + 1.2 * pz)},
                                {sx + px, static_cast<int>(e + 1.2 * pz)},
                                {sx, static_cast<int>(e + 1.2 * pz)}};
          FillPolygonSolid(dc, hex, 6, palette.ValueToColor(v, 1.0));
        }
  }
  DrawBoxEdges(dc, x, y, false);
}

// Walks once round a circle about the volume's axis and draws the voxels under each angle as one
// column, placed at its arc length r * theta.
void QZ_Mat3D::DrawCylinderSurface(DC& dc, int x, int y) {
  ClampCursor();
  const int nx = header.nx, ny = header.ny, nz = header.nz;
  const double ex = header.dx * 0.001, ey = header.dy * 0.001, ez = header.dz * 0.001;
  const double k = scale * 100.0;
  // A radius no larger than one voxel counts as unset and is replaced by a quarter of the volume's
  // width.
  const double r = radius > ex ? radius : ex * nx * 0.25;
  if (!(r > 0) || !(ex > 0) || !(ey > 0)) return;
  // One step covers an arc of pi voxels: with ex 0.05 and r 5 the full turn takes 2 * r / ex = 200
  // steps.
  const double s = ex * QZ_PI / r;
  // Columns are two steps wide, so each overlaps the next and truncated positions leave no gaps.
  const int cw = static_cast<int>(2 * r * s * k), ch = static_cast<int>(ez * k);
  palette.DrawVerticalBar(dc, static_cast<int>(x + QZ_2PI * r * k + 500), y - 4500, 4000, 500, 1.0);
  for (int step = 0;; ++step) {
    // Computed from the step number rather than summed, so rounding errors do not build up over
    // the turn.
    const double theta = step * s;
    if (!(theta < QZ_2PI)) break;
    const int i = static_cast<int>(r * std::cos(theta) / ex + nx / 2);
    const int j = static_cast<int>(r * std::sin(theta) / ey + ny / 2);
    if (i < 0 || i >= nx || j < 0 || j >= ny) continue;
    // Here cz is a margin cut from both ends, not a slice to show: with nz 100 and cz 10 slices 10
    // to 89 are drawn, and from cz 50 on none.
    for (int z = cz; z < nz - cz; ++z)
      dc.FillSolidRect(static_cast<int>(x + r * theta * k),
                       static_cast<int>(y + (z - nz + 0.5) * ez * k), cw, ch,
                       palette.ValueToColor(voxels[z][j][i], 1.0));
  }
}

// Samples the voxels along p0 to p1, given in mm from the volume's centre, and returns the number
// of samples. Without voxels or a positive spacing it returns 0 and leaves the previous profile in
// place. The table is optional; if it is null or cannot be allocated, the profile is still made.
int QZ_Mat3D::MakeProfile(QZ_MultiVarObj* table) {
  if (!block) return 0;
  QZ_Vector3D d(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
  const double length = d.Length() * 1000.0;
  const double step = std::min({header.dx, header.dy, header.dz});
  if (!(step > 0)) return 0;
  double** col = nullptr;
  if (table && table->Allocate(8, 4096)) col = table->GetColumns();
  d.Normalize();
  const QZ_Vector3D start(p0.x * 1000, p0.y * 1000, p0.z * 1000);
  samples.assign(4096, 0.0);
  int n = 0;
  // The bound 4096 is the size of both samples and the table's columns; a longer line is cut off
  // there.
  for (double t = 0; t < length && n < 4096; t += step) {
    const double qx = start.x + d.x * t, qy = start.y + d.y * t, qz = start.z + d.z * t;
    // The centre maps to index nx / 2: with nx 512 and dx 50, qx = 1000 gives 256 + 20 = 276. For
    // y the sign is reversed, so the same offset gives row 236.
    const int i = static_cast<int>(header.nx / 2 + qx / header.dx);
    const int j = static_cast<int>(header.ny / 2 - qy / header.dy);
    const int k = static_cast<int>(header.nz / 2 + qz / header.dz);
    // Points outside the volume are skipped without advancing n, so the samples are packed; the
    // first table column still holds the true distance from p0.
    if (i < 0 || i >= header.nx || j < 0 || j >= header.ny || k < 0 || k >= header.nz) continue;
    const double v = voxels[k][j][i];
    samples[std::size_t(n)] = v;
    if (col) {
      // The table's columns are in the millimetres their unit names.
      col[0][n] = t * 0.001;
      col[1][n] = qx * 0.001;
      col[2][n] = qy * 0.001;
      col[3][n] = qz * 0.001;
      col[4][n] = v;
    }
    ++n;
  }
  profile_ = std::make_unique<QZ_Var1D_ex>();
  profile_->Attach("", "CT", samples.data(), nullptr, n, 0, 0, 0, 1.0, 0, 0);
  profile_->dx = step;
  profile_->Set(n, palette.vmin, palette.vmax, name.c_str(), "", 0);
  profile_->UpdateDisplay(false, false);
  if (n > 0) {
    profile_->RemoveMean();
    profile_->ComputeSpectra(0, 1);
  }
  if (col) {
    QZ_Var1D* vars = table->GetVariables();
    const double sx = SizeX(), sy = SizeY(), sz = SizeZ();
    vars[0].Set(n, 0, QZ_Math::CeilOneDigitF(float(length * 0.001)), "L", "mm", 1);
    vars[1].Set(n, -sx / 2, sx / 2, "X", "mm", 0);
    vars[2].Set(n, -sy / 2, sy / 2, "Y", "mm", 0);
    vars[3].Set(n, -sz / 2, sz / 2, "Z", "mm", 0);
    vars[4].Set(n, palette.vmin, palette.vmax, name.c_str(), " ", 2);
    table->columnCount = 5;
    table->header[0] = platform::StrFormat("p0(%.2f, %.2f, %.2f), p1(%.2f, %.2f, %.2f)", p0.x, p0.y,
                                           p0.z, p1.x, p1.y, p1.z);
    table->headerCount = 1;
  }
  return n;
}

// Needs a MakeProfile call that found samples, otherwise nothing is drawn. The labels of p0 and p1
// stand under the left and right ends of the plot.
void QZ_Mat3D::DrawProfile(DC& dc, int x, int y, int w, int h) {
  if (!profile_ || profile_->count <= 0) return;
  profile_->Draw(dc, x, y - h, w, h, float(palette.vmin), float(palette.vmax), 0, 0, 0,
                 platform::RGB(255, 0, 0), 7, "Distance, um");
  p0.DrawText(dc, x, y - h - 1400, platform::TA_LEFT);
  p1.DrawText(dc, x + w, y - h - 1400, platform::TA_RIGHT);
}
