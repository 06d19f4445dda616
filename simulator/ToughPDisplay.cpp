// What the coupling object offers for display: the plan view, the result
// layer of the monitored variables and the tables of the sheets.
#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "maplayers/GmapMesh.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"
#include "simulator/ToughP.h"

namespace {

// The node coordinates are floats. Widening the first operand makes the subtraction run in double,
// so two close nodes far from the origin lose nothing further to rounding.
double ToughPDispDistance(const QZ_Point3F& a, const QZ_Point3F& b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Maps model coordinates linearly onto a page rectangle whose left edge is x and whose top edge is
// y, with page y growing upwards. The value map comes first, then the time and the mesh frame.
// Boundary circles, observation crosses and the profile line follow only when the overlay selector
// is -2.
void QZ_ToughP::DrawPlanView(platform::DC& dc, int x, int y) {
  if (dimension < 2 || n < 1) return;
  const QZ_MeshBox& b = view_.viewBox;
  const int W = view_.pageWidth * 100, H = view_.pageHeight * 100;
  // The negated comparison also catches a NaN limit, so the divisions below have a positive
  // divisor.
  if (!(b.xMax > b.xMin) || !(b.yMax > b.yMin)) return;
  // With xMin 0, xMax 2000 and pageWidth 150, W is 15000 and sx is 7.5, so v = 500 lands at x +
  // 3750. In y, yMin maps to y - H and yMax to y.
  const double sx = W / double(b.xMax - b.xMin), sy = H / double(b.yMax - b.yMin);
  auto px = [&](double v) { return x + int(std::lround((v - b.xMin) * sx)); };
  auto py = [&](double v) { return y - H + int(std::lround((v - b.yMin) * sy)); };
  QZ_Var1D* base = GetVariable(display.base);
  QZ_Var1D* over = GetVariable(display.over);
  if (base) {
    // The variable gets the plan shape only if one layer of nx by ny fits into the n elements;
    // otherwise it keeps the shape it has.
    if (nx * ny <= n) base->SetGridShape(ny, nx);
    QZ_Pal1C pal;
    // The limits are multiplied by scale so that the palette counts in the displayed unit, which
    // its title names.
    pal.Set(base->vmin * base->scale, base->vmax * base->scale, view_.valueHue1, view_.valueHue2,
            view_.valuePaletteType);
    pal.SetName(base->name + ", " + base->unit);
    DrawVariableMap(dc, x, y, &pal, base, std::max(1, view_.subdivisions), over);
  }
  if (running) dc.TextOut(x + W + 500, y - 1000, running->FormatTime(0));
  DrawMeshFrame(dc, x, y, display.over);
  if (display.over != -2) return;
  // The margin widen is in model units and applies on all four sides: 10 for the circles, 0 for
  // the crosses.
  auto inside = [&](const QZ_Point3F& p, float widen) {
    return p.x >= b.xMin - widen && p.x <= b.xMax + widen && p.y >= b.yMin - widen &&
           p.y <= b.yMax + widen;
  };
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 5, platform::RGB(0, 0, 0)));
  QZ_TPElement rec{};
  for (int i = 1; i <= n; ++i) {
    // ElementRecord counts elements from 1, while nodes starts at 0. The limit of 1e40 picks out
    // the elements that ReadBoundarySection gave a volume of 1.1234e50, so freed boundary elements
    // show up as circles.
    if (!ElementRecord(i, &rec) || !(rec.volume > 1e40)) continue;
    const QZ_Point3F& p = nodes[std::size_t(i - 1)];
    if (!inside(p, 10)) continue;
    dc.Ellipse(px(p.x) - 75, py(p.y) + 75, px(p.x) + 75, py(p.y) - 75);
  }
  auto cross = [&](const QZ_Point3F& p) {
    const int cx = px(p.x), cy = py(p.y);
    dc.MoveTo(cx - 75, cy - 75);
    dc.LineTo(cx + 75, cy + 75);
    dc.MoveTo(cx - 75, cy + 75);
    dc.LineTo(cx + 75, cy - 75);
  };
  for (int j = 0; j < nObs; ++j) {
    const int e = obs[std::size_t(j)].node;
    if (e < 0 || e >= n) continue;
    if (inside(nodes[std::size_t(e)], 0)) cross(nodes[std::size_t(e)]);
  }
  std::vector<platform::POINT> line;
  for (int e : profile) {
    // A skipped element gets neither a cross nor a vertex, so the line joins its visible
    // neighbours directly: for a profile 4, 5, 6 with 5 outside the box it runs from 4 to 6.
    if (e < 0 || e >= n || !inside(nodes[std::size_t(e)], 0)) continue;
    cross(nodes[std::size_t(e)]);
    line.push_back({px(nodes[std::size_t(e)].x), py(nodes[std::size_t(e)].y)});
  }
  if (line.size() >= 2) {
    platform::PenSelect blue(dc, platform::Pen(platform::PS_SOLID, 5, platform::RGB(0, 128, 255)));
    dc.Polyline(line.data(), int(line.size()));
  }
}

// Returns the new layer, or null when its grid could not be created. The monitor flags must be set
// beforehand, because they decide which variables the layer holds.
QZ_GmapMesh* QZ_ToughP::CreateResultLayer() {
  // A reload replaces the layer of the previous start.
  if (resultLayer_) {
    // Only a layer that is still in the list is disposed; for one that has left it, just the
    // pointer is cleared.
    auto it = std::find(extraLayers_.begin(), extraLayers_.end(), resultLayer_);
    if (it != extraLayers_.end()) {
      extraLayers_.erase(it);
      Dispose(resultLayer_);
    }
    resultLayer_ = nullptr;
  }
  // The position in layerIndex_ is the variable number inside the layer. With monitors 0 and 4 set
  // it holds 0 and 4, so layer variable 1 shows output 4. RefreshResultLayer depends on this
  // order.
  layerIndex_.clear();
  for (int i = 0; i < nVar && i < int(monitor.size()); ++i)
    if (monitor[std::size_t(i)]) layerIndex_.push_back(i);
  auto layer = std::make_unique<QZ_GmapMesh>("meshTouhP");
  layer->SetTitle("Created by TouhP");
  const QZ_MeshBox& b = view_.viewBox;
  const int NX = std::max(nx, 1), NY = std::max(ny, 1), NZ = std::max(nz, 1);
  // Linear from the view box to degrees: with a box from 0 to 1000, lonWest 10 and lonEast 12, v =
  // 250 gives 10.5. An empty box returns v unchanged.
  auto lon = [&](double v) {
    return b.xMax > b.xMin
               ? view_.lonWest + (v - b.xMin) * (view_.lonEast - view_.lonWest) / (b.xMax - b.xMin)
               : v;
  };
  auto lat = [&](double v) {
    return b.yMax > b.yMin ? view_.latSouth + (v - b.yMin) * (view_.latNorth - view_.latSouth) /
                                                  (b.yMax - b.yMin)
                           : v;
  };
  // Both degree ranges must be non-empty, otherwise both axes stay in model coordinates.
  const bool geographic = view_.lonEast > view_.lonWest && view_.latNorth > view_.latSouth;
  const float x0 = float(geographic ? lon(nx > 0 ? xAxis[0] : 0) : (nx > 0 ? xAxis[0] : 0));
  const float x1 = float(geographic ? view_.lonEast : (nx > 0 ? xAxis[std::size_t(nx - 1)] : 1));
  const float y0 = float(geographic ? lat(ny > 0 ? yTable[0] : 0) : (ny > 0 ? yTable[0] : 0));
  const float y1 = float(geographic ? view_.latNorth : (ny > 0 ? yTable[std::size_t(ny - 1)] : 1));
  const float z0 = float(nz > 0 ? zAxis[0] : 0),
              z1 = float(nz > 0 ? zAxis[std::size_t(nz - 1)] : 0);
  // An axis with a single node has equal ends and is stretched to a length of 1: one layer at z =
  // -50 becomes -50 to -49.
  if (layer->CreateGrid(x0, x1 > x0 ? x1 : x0 + 1, NX, y0, y1 > y0 ? y1 : y0 + 1, NY, z0,
                        z1 > z0 ? z1 : z0 + 1, NZ, int(layerIndex_.size()))) {
    // The pointer must be set before the refresh, which returns at once on null. The release comes
    // last and passes ownership on; if CreateGrid fails, the unique_ptr frees the layer instead.
    resultLayer_ = layer.get();
    RefreshResultLayer();
    layer->InitOptions();
    AddExtraLayer(layer.release());
  }
  return resultLayer_;
}

void QZ_ToughP::RefreshResultLayer() {
  if (!resultLayer_) return;
  for (std::size_t r = 0; r < layerIndex_.size(); ++r) {
    QZ_Var1D* v = GetVariable(layerIndex_[r]);
    if (!v || !v->values) continue;
    // The smaller of the two counts keeps the copy within the variable's values and the model's
    // elements.
    resultLayer_->CopySolutionVariable(v->values, std::size_t(std::min(v->count, n)), int(r));
    resultLayer_->SetVariableInfo(int(r), v->name + ", " + v->unit, v->unit, float(v->vmin),
                                  float(v->vmax));
  }
}

int QZ_ToughP::PlotRelativePermeability(QZ_MultiVarObj* t) {
  if (!t || t->columnCapacity < 4 || !RequireStarted()) return 0;
  int rows = std::min(99, t->rowCapacity);
  // Samples gas saturation from 0.01 up to at most 0.99 in steps of 0.01; the end points 0 and 1
  // are left out.
  for (int i = 0; i < rows; ++i) t->Column(0)[i] = 0.01 * (i + 1);
  double T = 45;
  {
    QZ_SimFolderScope scope(deckFolder_);
    // Column 0 is the input and columns 1 to 3 take the results, in the order of the titles set
    // below. The row count and temperature go by address.
    e_.get_rel_perm(t->Column(1), t->Column(2), t->Column(3), t->Column(0), &rows, &T);
  }
  t->vars[0].Set(rows, 0, 1, "Sg", " ", 1);
  t->vars[1].Set(rows, 0, 1, "Kr_w", " ", 2);
  t->vars[2].Set(rows, 0, 1, "Kr_g", " ", 2);
  t->vars[3].Set(rows, -1e6, 0, "Pc", " ", 2);
  t->columnCount = 4;
  t->dataRowCount = rows;
  t->header[0] = platform::StrFormat(
      "Relative permeabilities and capillary pressure (T=%3.0fdegC) for domain-1", T);
  t->headerCount = 1;
  t->chartStyle = 1;
  return 4;
}

int QZ_ToughP::PlotWaterProperties(QZ_MultiVarObj* t) {
  // The first two outputs supply names and ranges for the pressure and temperature columns, so
  // both must exist.
  if (!t || t->columnCapacity < 6 || !RequireStarted() || outputs.size() < 2) return 0;
  const int rows = std::min(nObs, t->rowCapacity);
  QZ_SimFolderScope scope(deckFolder_);
  for (int i = 0; i < rows; ++i) {
    const int e = obs[std::size_t(i)].node;
    // A point whose node is outside 0 to n - 1 is evaluated with zeros rather than skipped, so row
    // i still belongs to obs[i].
    double P = e >= 0 && e < n ? pressure[std::size_t(e)] : 0;
    double T = e >= 0 && e < n ? temperature[std::size_t(e)] : 0;
    double rho = 0, u = 0, h = 0;
    int ierr = 0;
    e_.get_prop_liquid_h2o(&T, &P, &rho, &u, &h, &ierr);
    t->Column(0)[i] = obs[std::size_t(i)].distance;
    t->Column(1)[i] = P;
    t->Column(2)[i] = T;
    t->Column(3)[i] = rho;
    t->Column(4)[i] = u;
    t->Column(5)[i] = h;
  }
  const QZ_Var1D& v0 = outputs[0];
  const QZ_Var1D& v1 = outputs[1];
  t->vars[0].Set(rows, profileDist[0], profileDist[1], "Dist", " ", 1);
  t->vars[1].Set(rows, v0.vmin * 1e6, v0.vmax * 1e6, v0.name.c_str(), v0.unit.c_str(), 2);
  t->vars[2].Set(rows, v1.vmin, v1.vmax, v1.name.c_str(), v1.unit.c_str(), 2);
  t->vars[3].Set(rows, 1000, 1010, "Density", "kg/m^3", 2);
  t->vars[4].Set(rows, 0, 200000, "I.E.", "J", 2);
  t->vars[5].Set(rows, 0, 200000, "Enth", "J", 2);
  t->columnCount = 6;
  t->dataRowCount = rows;
  t->header[0] = name;
  t->header[1] = running ? running->FormatTime(0) : std::string();
  t->headerCount = 2;
  t->chartStyle = 2;
  return 6;
}

int QZ_ToughP::TabulateProfile(QZ_MultiVarObj* t) {
  if (!t || t->columnCapacity < 1) return 0;
  const int rows = std::min(int(profile.size()), t->rowCapacity);
  // One column is reserved for the distance, so a table with room for 5 columns takes at most 4
  // variables.
  const int nv = std::min(nVar, t->columnCapacity - 1);
  // Distance summed from element to element along the profile: nodes (0,0,0), (3,4,0) and (3,4,12)
  // give 0, 5 and 17.
  double d = 0;
  for (int r = 0; r < rows; ++r) {
    const int e = profile[std::size_t(r)];
    if (r > 0)
      d += ToughPDispDistance(nodes[std::size_t(e)],
                              nodes[std::size_t(profile[std::size_t(r - 1)])]);
    t->Column(0)[r] = d;
    for (int v = 0; v < nv; ++v) {
      const QZ_Var1D& var = outputs[std::size_t(v)];
      // A variable without values, or too short for element e, yields 0 so that the column stays
      // complete.
      t->Column(v + 1)[r] = var.values && e < var.count ? var.GetMagnitude(e) * var.scale : 0.0;
    }
  }
  t->vars[0].Set(rows, tableDist[0], tableDist[1], "Dist", " ", 1);
  for (int v = 0; v < nv; ++v) {
    const QZ_Var1D& var = outputs[std::size_t(v)];
    t->vars[std::size_t(v + 1)].Set(rows, var.vmin * var.scale, var.vmax * var.scale,
                                    var.name.c_str(), var.unit.c_str(),
                                    monitor[std::size_t(v)] ? 2 : 0);
  }
  t->columnCount = nv + 1;
  t->dataRowCount = rows;
  t->header[0] = name;
  t->header[1] = running ? running->FormatTime(0) : std::string();
  t->header[2] = libraryFile;
  t->headerCount = 3;
  t->chartStyle = 3;
  return nVar + 1;
}

int QZ_ToughP::TabulateProfileStates(QZ_MultiVarObj* t) {
  // One distance column plus two groups of NK + 2. With NK = 2 that makes 9: column 0 is the
  // distance, 1 to 4 come from A and 5 to 8 from B.
  const int cols = 2 * NK + 5;
  if (!t || t->columnCapacity < cols || !RequireStarted() || outputs.size() < 2) return 0;
  const int rows = std::min(int(profile.size()), t->rowCapacity);
  std::vector<double> A, B;
  int state = 0;
  double d = 0;
  for (int r = 0; r < rows; ++r) {
    const int e = profile[std::size_t(r)];
    if (r > 0)
      d += ToughPDispDistance(nodes[std::size_t(e)],
                              nodes[std::size_t(profile[std::size_t(r - 1)])]);
    t->Column(0)[r] = d;
    {
      QZ_SimFolderScope scope(deckFolder_);
      // Elements count from 1 here, hence e + 1. Both vectors must come back with at least NK + 2
      // entries, which the loop below reads.
      ElementState(e + 1, &A, &B, &state);
    }
    for (int k = 0; k < NK + 2; ++k) {
      t->Column(1 + k)[r] = A[std::size_t(k)] * 1e-6;
      t->Column(NK + 3 + k)[r] = B[std::size_t(k)];
    }
  }
  t->vars[0].Set(rows, tableDist[0], tableDist[1], "Dist", " ", 1);
  const QZ_Var1D& v0 = outputs[0];
  const QZ_Var1D& v1 = outputs[1];
  // The bracketed suffix is k - 1, so the titles in each group run from -1 to NK.
  for (int k = 0; k < NK + 2; ++k) {
    t->vars[std::size_t(1 + k)].Set(rows, v0.vmin * v0.scale, v0.vmax * v0.scale,
                                    platform::StrFormat("%s[%d]", v0.name.c_str(), k - 1).c_str(),
                                    v0.unit.c_str(), 2);
    t->vars[std::size_t(NK + 3 + k)].Set(
        rows, v1.vmin, v1.vmax, platform::StrFormat("%s[%d]", v1.name.c_str(), k - 1).c_str(),
        v1.unit.c_str(), 2);
  }
  t->columnCount = cols;
  t->dataRowCount = rows;
  t->header[0] = name;
  t->header[1] = running ? running->FormatTime(0) : std::string();
  t->headerCount = 2;
  t->chartStyle = 2;
  return cols;
}
