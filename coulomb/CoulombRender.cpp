// The Coulomb model's pictures: the section page (source faults in their
// planes, section and fault grids one below the other) and the plan view
// (terrain, result grids with their vector overlays, graticule, map frame,
// layers, source faults with their slip, surface loads, scale bar, receiver
// mechanism, texts and the region polygon).
#include "coulomb/CoulombRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/Interpolation.h"
#include "core/MathUtil.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "core/PolyPlot.h"
#include "coulomb/CoulombVyr.h"
#include "faults/FaultPatch.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"
#include "maplayers/EQMT.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/SectionMapping.h"
#include "platform/DC.h"
#include "platform/Log.h"
#include "platform/CLocale.h"
#include "porepressure/SurfaceLoad.h"

using platform::COLORREF;
using platform::DC;
using platform::Pen;
using platform::PenSelect;
using platform::POINT;
using platform::RGB;
namespace R = QZ_ResultColumn;

namespace {
// The lines of a caption downward from *y, every one of them: the shared
// multi-line text stops at 300 mm below the page origin, which a plan of a
// large map passes before its caption's last lines (its sources).
void DrawCaption(DC& dc, int x, int* y, const std::string& text) {
  // Page y grows upward, so each line goes 1.2 font heights below the one before. The height is
  // taken by its absolute value, so its sign does not matter.
  const int step = int(1.2 * std::abs(SharedFontHeight()));
  std::size_t from = 0;
  // The test admits from == text.size(), so an empty caption still draws one blank line and moves
  // *y by one step, as does a trailing newline. For "a\nb" the loop draws a, sets from to 2, draws
  // b and stops, leaving *y two steps lower for the caller. The bound of 1000 caps the loop.
  for (int lines = 0; from <= text.size() && lines < 1000; ++lines) {
    const std::size_t nl = text.find('\n', from);
    dc.TextOut(x, *y, text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
    *y -= step;
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
}

constexpr double kRenderPi = 3.14159265358979323846;

// lround takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3; a plain cast would cut
// toward zero and shift positions on either side of the origin differently.
int RoundInt(double v) { return static_cast<int>(std::lround(v)); }

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The layer of output variable `variable`, null when the grid has none.
float** VariableLayer(QZ_DemEx& grid, int variable) {
  // Output variables start at frame 2 of the grid, so variable 5 lies in frame 7 and needs a grid
  // of at least eight frames.
  const int layer = variable + 2;
  if (variable < 0 || layer >= grid.GetFrameCount()) return nullptr;
  return grid.Frame(layer);
}

// For these variables the plan view leaves out the cells whose strike value is above 1000, which
// serves as the mark for a cell to skip.
bool IsReceiverVariable(int v) { return v >= 19 && v <= 22; }

// Map scale denominator of the domain (1:1,000,000 when unset).
double MapScale(const QZ_CoulombDomain& d) { return d.mapScale > 0 ? d.mapScale : 1000000.0; }

// One rectangle computed by a thread and not yet painted: lower corner, size and final colour, all
// in page units.
struct CellFill {
  int x, y, w, h;
  COLORREF colour;
};

}  // namespace

std::string QZ_ResultGridName(const QZ_DemEx& grid) {
  const char* t = grid.header.title1;
  // The length is bounded by the array, so a title that fills it without a closing zero is still
  // read within its limits.
  return std::string(t, strnlen(t, sizeof grid.header.title1));
}

// Sets the colour range in two stages: first from the finite values of the grid, then, when the
// variable's name matches a known quantity, from the ranges the user keeps in the engine. The
// second Set replaces the first, so the data range stays just for names that match nothing.
void QZ_ResultGridPalette(const QZ_Coulomb& engine, QZ_DemEx& grid, int variable,
                          QZ_Pal1C& palette) {
  // This range of 0 to 1 stands when the grid lacks the layer or holds no finite value.
  double lo = 0, hi = 1;
  if (float** z = VariableLayer(grid, variable)) {
    const int nx = grid.GetColumnCount(), ny = grid.GetRowCount();
    bool any = false;
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        const float v = z[i][j];
        // A NaN or an infinity would spoil the range for the whole grid, so such cells take no
        // part in it.
        if (!std::isfinite(v)) continue;
        if (!any) lo = hi = v, any = true;
        lo = std::min<double>(lo, v), hi = std::max<double>(hi, v);
      }
    // A constant grid would give a range of zero width; one with 5 in each cell gets 5 to 6.
    if (any && hi <= lo) hi = lo + 1;
  }
  palette.Set(lo, hi, 20, 240, 3);
  const QZ_CoulombDisplay& d = engine.display;
  const QZ_CoulombRanges& r = engine.ranges;
  std::string name, unit;
  if (variable >= 0 && variable < int(engine.outputVariables.size())) {
    name = engine.outputVariables[std::size_t(variable)].name;
    unit = engine.outputVariables[std::size_t(variable)].unit;
  }
  // The search is case-sensitive, and leaving off the first letter lets "Stress" and "stress" both
  // match. The first matching branch wins, so the order of the tests decides for a name that holds
  // two of the fragments.
  if (Contains(name, "tress") || Contains(name, "press"))
    palette.Set(r.stressMin, r.stressMax, d.hue1, d.hue2, d.paletteType);
  else if (Contains(name, "fusiv"))
    palette.Set(r.porePressureMin, r.porePressureMax, d.hue1, d.hue2, d.paletteType);
  else if (Contains(name, "train"))
    palette.Set(r.strainMin, r.strainMax, d.hue1, d.hue2, d.paletteType);
  else if (Contains(name, "ispl"))
    palette.Set(r.displacementMin, r.displacementMax, d.hue1, d.hue2, d.paletteType);
  else if (Contains(name, "lip t"))
    palette.Set(0, 1, d.hue1, d.hue2, d.paletteType);
  // The legend is titled with the unit, which stays empty when the variable lies outside the
  // engine's table.
  palette.SetName(unit);
}

// Fills the cells of the ball where the P amplitude of the moment tensor is positive and leaves
// the others unpainted, so the page background shows through there. The point x, y is the centre
// and size the diameter, in page units.
void QZ_DrawBeachBall(DC& dc, int x, int y, int size, double strike, double dip, double rake,
                      unsigned fill) {
  QZ_EQMT m;
  m.SetStrikeDipRake(strike, dip, rake);
  double M[3][3];
  m.MomentTensor(M);
  // Leaving for a radius below 2 also keeps the division by r further down away from zero.
  const int r = size / 2;
  if (r < 2) return;
  // Lower-hemisphere equal-area net: raster the ball in square cells.
  const int n = 40;
  // The painted squares are wider than the raster pitch so that rounding leaves no gaps: a size of
  // 750 gives a pitch of 18.75 and squares of 20.
  const double cell = double(size) / n;
  const int cw = std::max(1, RoundInt(cell + 1));
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      // Offsets of the cell's centre from the ball's centre; cells whose centre falls outside the
      // circle are dropped whole.
      const double px = -r + (a + 0.5) * cell, py = -r + (b + 0.5) * cell;
      const double rho = std::hypot(px, py) / r;
      if (rho > 1) continue;
      // Equal-area: rho = sqrt(2) sin(i/2), i from the downward vertical.
      const double inc = 2 * std::asin(std::min(1.0, rho / std::sqrt(2.0)));
      const double az = std::atan2(px, py);  // clockwise from north, page y up
      // Unit vector of the downward ray with x east, y north and z up, the axes in which the
      // tensor has to be given.
      const double d[3] = {std::sin(inc) * std::sin(az), std::sin(inc) * std::cos(az),
                           -std::cos(inc)};
      double amp = 0;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) amp += d[i] * M[i][j] * d[j];
      // The sum above is d·M·d, the radial P motion along the ray; its sign alone decides the
      // fill, so the tensor's scale has no effect.
      if (amp > 0)
        dc.FillSolidRect(x + RoundInt(px - cell / 2), y + RoundInt(py - cell / 2), cw, cw, fill);
    }
  dc.SetBkColor(RGB(255, 255, 255));
  // The outline comes after the fills because the squares at the rim reach over the circle; the
  // hollow brush keeps it from covering them.
  PenSelect pen(dc, Pen(platform::PS_SOLID, 20, RGB(0, 0, 0)));
  platform::BrushSelect brush(dc, platform::Brush::Hollow());
  dc.Ellipse(x - r, y - r, x + r, y + r);
}

// ---------------------------------------------------------------------------

platform::SIZE* QZ_CoulombVyr::SectionPageSize(platform::SIZE* out) {
  // Adds up the steps that DrawSections takes down the page, so a spacing changed there has to
  // change here too. The sum reserves 1000 above each section plane, while DrawSections uses that
  // space just for a fault with water and no profile of its own.
  const QZ_CoulombDisplay& d = display;
  // Page units per metre, a page unit being 0.01 mm: at 1:1,000,000 and zoom 1 this is 0.1, so a
  // fault 50,000 m long takes 5000 units, or 50 mm.
  const double fs = d.sectionZoom * 100000.0 / MapScale(domain);
  const QZ_GeoProj* proj = QZ_Coulomb::GetProjection();
  const double g = fs * (proj ? proj->zScale : 1.0f);
  double W = 0, H = 0;
  int count = 0;
  for (const auto& f : faults) {
    if (!f || !f->isSource || !f->isVisible) continue;
    // Faults are stacked downward, so the widest one sets W while the heights add up; the 5000
    // leaves room beside the plane.
    W = std::max(W, f->length * fs + 5000);
    H += f->width * g + 1000;
    ++count;
  }
  if (count > 0) H += 1500;
  int grids = 0;
  for (auto& e : GetResultGrids()) {
    if (!e || !e->grid) continue;
    const std::string name = QZ_ResultGridName(*e->grid);
    if (Contains(name, "Horizontal") || Contains(name, "Terrain")) continue;
    // A grid's own profile takes precedence over the fault it was computed on. With neither there
    // is no plane to measure and the grid adds just its gap.
    QZ_GeoProfile* p = e->profile ? e->profile.get() : e->fault;
    if (p) {
      // This writes to the model's profile, not to a copy: measuring the page also sets the slab
      // thickness from the display settings.
      p->halfThickness = d.projectionDistance;
      H += 1000;
      W = std::max(W, p->length * fs + 5000);
      H += p->width * g;
    }
    H += 2000;
    ++grids;
  }
  if (grids > 0) H += 2000;
  // The limit is applied while the sizes are still doubles, because a double beyond the range of
  // int has no defined conversion.
  out->cx = int(std::min(W, 2e9));
  out->cy = int(std::min(H, 2e9));
  return out;
}

namespace {
// A section plane as the layers' section mapping: along strike from its
// first end, down the dip from its top, within its slab.
class ClbRenderProfileSection : public QZ_SectionMapping {
public:
  // Keeps a reference, so the profile must outlive this object; DrawSections makes one per grid
  // and drops it once the layers are drawn.
  explicit ClbRenderProfileSection(const QZ_GeoProfile& p) : p_(p) {}
  int MapToSection(double x, double y, double z, double& along, double& down) const override {
    double st[2] = {0, 0};
    float n = 0;
    // A non-zero result from ToPlane rejects the point; 0 is returned and along and down keep
    // whatever the caller had in them.
    if (p_.ToPlane(QZ_Vector3D(x, y, z), st, n) != 0) return 0;
    along = st[0];
    down = st[1];
    return 1;
  }
  double Azimuth() const override { return p_.strike; }

private:
  const QZ_GeoProfile& p_;
};
}  // namespace

// Works down the page from x0, y0 with a running y that each drawn item lowers by its own height
// and gap. The source faults come first, then the result grids, then the legend, scale bar and
// texts, whose place depends on where y ended.
void QZ_CoulombVyr::DrawSections(DC& dc, int x0, int y0) {
  const QZ_CoulombDisplay& d = display;
  const double fs = d.sectionZoom * 100000.0 / MapScale(domain);
  const QZ_GeoProj* proj = QZ_Coulomb::GetProjection();
  const double vf = proj ? proj->zScale : 1.0f;
  const double g = fs * vf;
  const double slipMax = d.slipMax > 0 ? d.slipMax : 0.2;
  int y = y0;
  const Pen oldPen = dc.SelectPen(Pen(platform::PS_SOLID, 20, RGB(0, 0, 0)));
  QZ_Pal1C slip;
  slip.SetName("Slip, m");
  slip.Set(0, slipMax, 90, 90, 2);
  // Slip arrows: 10 mm for the slip scale's top, or for the largest slip
  // drawn when that is larger (the colours keep the scale), so that no arrow
  // runs off the page.
  double largest = slipMax;
  // Uses the same filter as the drawing loop below and looks at the sub-patches too, since a patch
  // may slip more than its fault's own amount.
  for (const auto& f : faults) {
    if (!f || !f->isSource || !f->isVisible) continue;
    largest = std::max(largest, std::fabs(f->slip.amount));
    for (const QZ_FaultPatch& sub : f->subPatches)
      largest = std::max(largest, std::fabs(sub.slip.amount));
  }
  // With a scale top of 0.2 m and a largest slip of 0.5 m this is 2000 units per metre, so the
  // largest arrow is 1000 units and one of 0.2 m is 400. An infinite slip would make the scale
  // zero, so slipMax is used instead.
  const double slipScale = 1000.0 / (std::isfinite(largest) ? largest : slipMax);
  int drawn = 0;
  for (const auto& f : faults) {
    if (!f || !f->isSource || !f->isVisible) continue;
    f->DrawInPlane(dc, x0, y, fs, slipScale, slip, d.slipMode);
    y -= RoundInt(f->width * g + 1000);
    ++drawn;
  }
  if (drawn > 0) {
    slip.DrawHorizontalBar(dc, x0 + 1000, y, 300, 2000, 1.0);
    y -= 1500;
  }
  const int variable = selectedOutput;
  QZ_Pal1C palette;
  int grids = 0;
  for (auto& e : GetResultGrids()) {
    if (!e || !e->grid) continue;
    QZ_DemEx& grid = *e->grid;
    const std::string name = QZ_ResultGridName(grid);
    // Has to come before the frame is fetched below: a grid computed without the selected variable
    // is passed over and takes no space.
    if (grid.GetFrameCount() <= variable + 2) continue;
    if (Contains(name, "Horizontal") || Contains(name, "Terrain")) continue;
    // The one palette is set anew for each grid, so the bar drawn after the loop shows the range
    // of the last grid drawn.
    QZ_ResultGridPalette(*this, grid, variable, palette);
    QZ_GeoProfile* p = e->profile ? e->profile.get() : e->fault;
    // Extra room above the section of a fault that holds water.
    if (!e->profile && e->fault && e->fault->waterCount > 0) y -= 1000;
    if (p) {
      p->halfThickness = d.projectionDistance;
      p->DrawSection(dc, x0, y, fs, vf, grid.Frame(variable + 2), grid.GetColumnCount(),
                     grid.GetRowCount(), palette, d.sectionInterpolation, 3);
      // The map layers' objects within the slab of the section, on it.
      if (QZ_GeoProj* mp = GetView()->projection ? GetView()->projection : geoProj.get()) {
        const ClbRenderProfileSection section(*p);
        for (QZ_Gmap* layer : GetLayers()) {
          if (!layer || !layer->IsVisible()) continue;
          QZ_Mesh::ReprojectLayer(*layer, mp);
          layer->DrawOverlay(dc, x0, y, mp, float(fs), &section);
        }
        // Extra layers of kind 4 are left off the sections; Render draws them in a pass of their
        // own.
        for (QZ_Gmap* layer : GetExtraLayers())
          if (layer && layer->IsVisible() && layer->kind != 4)
            layer->DrawOverlay(dc, x0, y, mp, float(fs), &section);
      }
      y -= RoundInt(p->width * g);
    }
    y -= 2000;
    ++grids;
  }
  dc.SelectPen(oldPen);
  y += 500;
  if (grids > 0) {
    palette.DrawHorizontalBar(dc, x0 + 5500, y + 300, 300, 2000, 1.0);
    if (proj) proj->DrawScaleBar(dc, x0, y + 200, fs);
    const unsigned oldAlign = dc.SetTextAlign(platform::TA_BASELINE | platform::TA_LEFT);
    int ty = y - 1000;
    DrawCaption(dc, x0, &ty, caption);
    // DrawCaption has moved ty down by one step per caption line, so this text follows the length
    // of the caption and must be drawn after it.
    dc.TextOut(x0 + 8000, ty + RoundInt(1.2 * SharedFontHeight()), version);
    dc.SetTextAlign(oldAlign);
  }
}

namespace {

// The shaded fill of a terrain result grid: colours are computed by the
// threads, the rectangles painted afterwards in row order (the device context
// is not shared between threads).
void RenderCellsParallel(DC& dc, float** X, float** Y, float** Z, float** V, float** strike, int nx,
                         int ny, int ox, int oy, double f, double vf, int cw, int ch,
                         const QZ_Pal1C& palette, const QZ_Vector3D& light, bool receiverOnly) {
  // Each cell needs its neighbours at i + 1 and j + 1, so the last row and column are not painted
  // and a grid of one row or column gives nothing.
  if (nx < 2 || ny < 2) return;
  // One vector per row, sized before the parallel loop: each thread fills just the rows it was
  // given, so no lock is needed.
  std::vector<std::vector<CellFill>> rows(std::size_t(ny - 1));
#pragma omp parallel for schedule(static)
  for (int j = 0; j < ny - 1; ++j) {
    std::vector<CellFill>& row = rows[std::size_t(j)];
    row.reserve(std::size_t(nx - 1));
    for (int i = 0; i < nx - 1; ++i) {
      if (receiverOnly && strike && strike[i][j] > 1000) continue;
      const int px = RoundInt(ox + X[i][j] * f), py = RoundInt(oy + Y[i][j] * f);
      // Edges from the node to its neighbours in j and in i, with heights stretched by the
      // vertical scale so that the shading fits the exaggerated relief.
      QZ_Vector3D a(double(X[i][j + 1] - X[i][j]), double(Y[i][j + 1] - Y[i][j]),
                    (Z[i][j + 1] - Z[i][j]) * vf);
      QZ_Vector3D b(double(X[i + 1][j] - X[i][j]), double(Y[i + 1][j] - Y[i][j]),
                    (Z[i + 1][j] - Z[i][j]) * vf);
      // An edge of zero length, as between coinciding nodes, becomes the vertical instead of
      // causing a division by zero.
      auto unit = [](QZ_Vector3D& u) {
        const double l = std::sqrt(u.Dot(u));
        if (l > 0)
          u *= 1.0 / l;
        else
          u = QZ_Vector3D(0.0, 0.0, 1.0);
      };
      unit(a);
      unit(b);
      // The order b, a makes the normal point up when x grows with i and y with j: on flat ground
      // b is east, a is north and n is (0, 0, 1), so the brightness is the light's z component.
      const QZ_Vector3D n = CrossProduct(b, a);
      double brightness = n.Dot(light);
      // Slopes turned away from the light keep a tenth of the brightness, so their colour can
      // still be told apart.
      if (brightness < 0.1) brightness = 0.1;
      row.push_back({px - cw / 2, py - ch / 2, cw, ch, palette.ValueToColor(V[i][j], brightness)});
    }
  }
  // Neighbouring rectangles overlap, so the paint order shows; going through the rows in order
  // gives the same picture however the threads ran.
  for (const auto& row : rows)
    for (const CellFill& c : row) dc.FillSolidRect(c.x, c.y, c.w, c.h, c.colour);
}

}  // namespace

// Paints from back to front, so moving a step changes what covers what. The point a, b is where
// the domain's upper left corner, xmin and ymax, falls on the page.
void QZ_CoulombVyr::Render(DC& dc, int a, int b) {
  QZ_CoulombDisplay& d = display;
  const double f = 100000.0 / MapScale(domain);
  const double xmin = domain.xmin, xmax = domain.xmax, ymin = domain.ymin, ymax = domain.ymax;
  // Page position of the map origin: with f = 0.1, xmin = -50,000 and a = 1000, Ox is 6000, and
  // page() takes xmin back to 1000.
  const int Ox = int(a - xmin * f), Oy = int(b - ymax * f);
  auto page = [&](double x, double y) { return POINT{RoundInt(Ox + x * f), RoundInt(Oy + y * f)}; };
  const int left = RoundInt(Ox + xmin * f), right = RoundInt(Ox + xmax * f);
  const int top = RoundInt(Oy + ymax * f), boxBottom = RoundInt(Oy + ymin * f);
  // Added to each cell's size so that neighbours overlap and rounding leaves no slits; 20 units
  // are 0.2 mm in the metric mode, and other modes use 2.
  const int o = dc.GetMapMode() == platform::MM_HIMETRIC ? 20 : 2;
  // A printed page takes the smoothed cells; the setting stays as it was
  // for the screen afterwards.
  const int interpolation = dc.IsPrinting() ? 4 : d.planInterpolation;
  QZ_GeoProj* proj = geoProj ? geoProj.get() : GetView()->projection;
  const double vf = proj ? proj->zScale : 1.0f;
  const double slipMax = d.slipMax > 0 ? d.slipMax : 0.2;
  const double dispMax = ranges.displacementMax != 0 ? std::fabs(ranges.displacementMax) : 0.2;
  auto& grids = GetResultGrids();

  // 2. Terrain.
  bool terrainGrid = false;
  // A result grid on the terrain carries its own relief, so the elevation model is not drawn
  // beneath it.
  for (auto& e : grids)
    if (e && e->grid && Contains(QZ_ResultGridName(*e->grid), "Terrain grids")) terrainGrid = true;
  if (!terrainGrid && GetDem() && domain.terrainShown && proj) {
    QZ_Dem& dem = *GetDem();
    QZ_Pal1C hp;
    hp.SetName("H, m");
    double lo = domain.elevationMin, hi = domain.elevationMax;
    // Written as a negation so that a NaN limit also fails. The domain's limits are tried first,
    // then the model's own extremes, then a range one unit wide.
    if (!(hi > lo)) lo = dem.header.vmin, hi = dem.header.vmax;
    if (!(hi > lo)) hi = lo + 1;
    hp.Set(lo, hi, d.terrainHue1, d.terrainHue2, d.terrainPaletteType);
    double c[2];
    proj->ToMapXY((dem.header.x0 + dem.header.x1) / 2.0, (dem.header.y0 + dem.header.y1) / 2.0, c);
    const POINT pc = page(c[0], c[1]);
    dem.Draw(dc, pc.x, pc.y, proj, float(f), &hp, d.light, 0.0f);
    hp.DrawVerticalBar(dc, right + 500, top - 200, 1500, 300, 1.0);
  }

  // 3. Result grids, from the last to the first.
  const int variable = selectedOutput;
  const bool receiverOnly = IsReceiverVariable(variable);
  QZ_Pal1C palette;
  int nonFaultGrids = 0;
  bool anyGrid = false;
  bool legendArrow = false;
  // Going backward paints the first grid of the list last, on top of the others, and leaves its
  // palette for the colour bar.
  for (auto it = grids.rbegin(); it != grids.rend(); ++it) {
    if (!*it || !(*it)->grid) continue;
    QZ_DemEx& grid = *(*it)->grid;
    float** V = VariableLayer(grid, variable);
    if (!V) break;
    const std::string name = QZ_ResultGridName(grid);
    // These grids belong to the section page, which in turn passes over the horizontal and terrain
    // ones.
    if (Contains(name, "Vertical grids")) continue;
    const int nx = grid.GetColumnCount(), ny = grid.GetRowCount();
    if (nx < 1 || ny < 1) continue;
    float** X = grid.Frame(R::X);
    float** Y = grid.Frame(R::Y);
    float** Z = grid.Frame(R::Z);
    if (!X || !Y || !Z) continue;
    float** strike = grid.GetFrameCount() > R::Strike ? grid.Frame(R::Strike) : nullptr;
    if (!(*it)->fault) ++nonFaultGrids;
    anyGrid = true;
    QZ_ResultGridPalette(*this, grid, variable, palette);
    int cw = o, ch = o;
    if (nx >= 2 && ny >= 2) {
      // Minimum and maximum over the four corners of the first cell also cover a grid turned
      // against the axes. The size then serves the whole grid: cells of 1000 m at f = 0.1 become
      // 100 units plus the overlap.
      const float xs[4] = {X[0][0], X[1][0], X[0][1], X[1][1]};
      const float ys[4] = {Y[0][0], Y[1][0], Y[0][1], Y[1][1]};
      cw = RoundInt((*std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4)) * f) + o;
      ch = RoundInt((*std::max_element(ys, ys + 4) - *std::min_element(ys, ys + 4)) * f) + o;
    }
    auto skip = [&](int i, int j) { return receiverOnly && strike && strike[i][j] > 1000; };
    const bool terrainCells = Contains(name, "Terrain grids");
    const int smooth = terrainCells ? 1 : QZ_SmoothingFactor(interpolation, nx, ny);
    if (terrainCells) {
      RenderCellsParallel(dc, X, Y, Z, V, strike, nx, ny, Ox, Oy, f, vf, cw, ch, palette, d.light,
                          receiverOnly);
    } else if (smooth > 1) {
      const int s = smooth;
      // The smoothing takes one x per column and one y per row, read along the middle lines of the
      // grid, so it fits grids whose axes run along x and y.
      std::vector<float> xa(nx), ya(ny);
      for (int i = 0; i < nx; ++i) xa[i] = X[i][ny / 2];
      for (int j = 0; j < ny; ++j) ya[j] = Y[nx / 2][j];
      const std::vector<float> cells = QZ_SmoothCellValues(xa.data(), ya.data(), V, nx, ny, s);
      const int W = (nx - 1) * s;
      for (int j = 0; j < ny - 1; ++j)
        for (int i = 0; i < nx - 1; ++i) {
          // The skip mark is read at the cell's first node and drops all s by s parts of the cell
          // together.
          if (skip(i, j)) continue;
          const double dx = (xa[i + 1] - xa[i]) / s, dy = (ya[j + 1] - ya[j]) / s;
          const int sw = RoundInt(std::fabs(dx) * f) + o, sh = RoundInt(std::fabs(dy) * f) + o;
          for (int bb = 0; bb < s; ++bb)
            for (int aa = 0; aa < s; ++aa) {
              const POINT c = page(xa[i] + (aa + 0.5) * dx, ya[j] + (bb + 0.5) * dy);
              // Values are stored row after row, W to a row: with nx = 11 and s = 4, W is 40, and
              // part aa = 3, bb = 0 of cell i = 2, j = 1 is number 4 * 40 + 8 + 3 = 171.
              const float value = cells[std::size_t(j * s + bb) * W + i * s + aa];
              dc.FillSolidRect(c.x - sw / 2, c.y - sh / 2, sw, sh,
                               palette.ValueToColor(value, 1.0));
            }
        }
    } else {
      // Here the squares are centred on the nodes, so all nx by ny of them are painted, including
      // the last row and column.
      for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
          if (skip(i, j)) continue;
          const POINT c = page(X[i][j], Y[i][j]);
          dc.FillSolidRect(c.x - cw / 2, c.y - ch / 2, cw, ch, palette.ValueToColor(V[i][j], 1.0));
        }
    }
    dc.SetBkColor(RGB(255, 255, 255));

    // Vector overlay of the display type.
    const int type = selectedDisplayType;
    // Thins the overlay on fine grids: 240 columns give a step of 4, while anything below 100
    // gives 1.
    int step = nx / 50;
    if (step < 2) step = 1;
    const double us = 1000.0 / dispMax;
    float** Ux = grid.GetFrameCount() > R::Uy ? grid.Frame(R::Ux) : nullptr;
    float** Uy = grid.GetFrameCount() > R::Uy ? grid.Frame(R::Uy) : nullptr;
    const bool full = grid.GetFrameCount() >= R::Count;
    if ((type == 1 || type == 2) && Ux && Uy) {
      PenSelect pen(dc, Pen(platform::PS_SOLID, 20, RGB(0, 0, 0)));
      // Every other row starts half a step further on, which staggers the arrows: with step 4 the
      // rows start at i = 3 and i = 1 by turns.
      bool shifted = true;
      for (int j = step; j < ny - step; j += step, shifted = !shifted)
        for (int i = shifted ? step / 2 + 1 : 1; i < nx - step; i += step) {
          const double ex = Ux[i][j] * us, ey = Uy[i][j] * us;
          const POINT c = page(X[i][j], Y[i][j]);
          DrawArrow(dc, RoundInt(c.x - ex), RoundInt(c.y - ey), RoundInt(c.x + ex),
                    RoundInt(c.y + ey));
        }
      // One legend serves all grids, drawn with the first one that has arrows.
      if (!legendArrow) {
        legendArrow = true;
        const int lx = right - 2500, ly = boxBottom - 500;
        DrawArrow(dc, lx, ly, lx + 1000, ly);
        DrawNumberAligned(dc, lx + 1200, ly - 200, dispMax,
                          platform::TA_LEFT | platform::TA_BASELINE);
        if (type < int(displayTypes.size())) dc.TextOut(lx, ly - 600, displayTypes[type].name);
      }
    } else if (type == 3 && Ux && Uy) {
      PenSelect pen(dc, Pen(platform::PS_SOLID, 0, RGB(128, 128, 255)));
      auto displaced = [&](int i, int j) {
        // Divided by f because page() multiplies by it again: with us = 5000 and f = 0.1, a
        // displacement of 0.1 moves the node 5000 map units, which is 500 on the page.
        return page(X[i][j] + Ux[i][j] * us / f, Y[i][j] + Uy[i][j] * us / f);
      };
      for (int j = step; j < ny - step; j += step) {
        QZ_PolyPlot line;
        line.AppendPoint(displaced(0, j));
        for (int i = step; i < nx - step; i += step) line.AppendPoint(displaced(i, j));
        line.DrawPolyline(dc, true, false);
      }
      for (int i = step; i < nx - step; i += step) {
        QZ_PolyPlot line;
        line.AppendPoint(displaced(i, 0));
        for (int j = step; j < ny - step; j += step) line.AppendPoint(displaced(i, j));
        line.DrawPolyline(dc, true, false);
      }
    } else if ((type == 4 || type == 5) && full) {
      PenSelect pen(dc, Pen(platform::PS_SOLID, 0, RGB(128, 128, 128)));
      float** A = grid.Frame(type == 4 ? R::S1Azimuth : R::Strike);
      float** D = grid.Frame(R::Dip);
      for (int j = step; j < ny - step; j += step)
        for (int i = step; i < nx - step; i += step) {
          if (skip(i, j)) continue;
          const POINT c = page(X[i][j], Y[i][j]);
          // The angle is in radians clockwise from north, hence sine for x and cosine for y.
          const double s = std::sin(A[i][j]), co = std::cos(A[i][j]);
          dc.MoveTo(RoundInt(c.x - 200 * s), RoundInt(c.y - 200 * co));
          dc.LineTo(RoundInt(c.x + 200 * s), RoundInt(c.y + 200 * co));
          if (type == 5) {
            // The dip tick points to the right of the strike direction.
            const double t = 200 * std::cos(D[i][j]);
            // The tick has the length of the dip line seen from above: 200 for a flat plane,
            // shrinking to nothing for a vertical one.
            dc.MoveTo(c.x, c.y);
            dc.LineTo(RoundInt(c.x + t * co), RoundInt(c.y - t * s));
          }
        }
    }
  }
  if (anyGrid) palette.DrawVerticalBar(dc, right + 500, top - 3000, 1500, 300, 1.0);

  // 4. Graticule.
  auto geo = [&](double lon, double lat) {
    // Without a projection every point falls on the map origin, so the steps that use geo first
    // check that there is one.
    double m[2] = {0, 0};
    if (proj) proj->ToMapXY(lon, lat, m);
    return page(m[0], m[1]);
  };
  const double west = domain.west, east = domain.east, south = domain.south, north = domain.north;
  const double spacing = domain.lineSpacing;
  const bool area = proj && east > west && north > south && east - west <= 720 &&
                    north - south <= 360 && std::isfinite(west) && std::isfinite(south);
  // The spacing is tested before it divides, and the limit of 2000 lines each way bounds the loops
  // below.
  if (d.graticule && area && spacing > 1e-6 && (east - west) / spacing < 2000 &&
      (north - south) / spacing < 2000) {
    PenSelect pen(dc, Pen(platform::PS_SOLID, 20, RGB(128, 128, 128)));
    const unsigned oldAlign = dc.SetTextAlign(platform::TA_CENTER | platform::TA_BOTTOM);
    char text[64];
    // Starts at the first multiple of the spacing inside the region: west = 10.2 with 0.5 gives
    // 10.5. The 1e-9 keeps a line that lies on the edge from being lost to rounding.
    for (double lon = std::ceil(west / spacing - 1e-9) * spacing; lon <= east + 1e-9;
         lon += spacing) {
      QZ_PolyPlot line;
      // Points are taken along the meridian because it may be curved in the projection; the
      // northern end is added apart, as the steps need not land on it.
      for (double lat = south; lat < north; lat += spacing) line.AppendPoint(geo(lon, lat));
      const POINT end = geo(lon, north);
      line.AppendPoint(end);
      line.DrawPolyline(dc, true, false);
      if (spacing > 0.24)
        QZ_Math::FormatDegrees(lon, text, 11);
      else
        platform::SPrintC(text, sizeof text, "%.2f", lon);
      dc.TextOut(end.x, end.y + 100, text);
    }
    dc.SetTextAlign(platform::TA_RIGHT | platform::TA_BASELINE);
    for (double lat = std::ceil(south / spacing - 1e-9) * spacing; lat <= north + 1e-9;
         lat += spacing) {
      const POINT start = geo(west, lat);
      if (spacing > 0.24)
        QZ_Math::FormatDegrees(lat, text, 12);
      else
        platform::SPrintC(text, sizeof text, "%.2f", lat);
      dc.TextOut(start.x - 150, start.y - 150, text);
      QZ_PolyPlot line;
      for (double lon = west; lon < east; lon += spacing) line.AppendPoint(geo(lon, lat));
      line.AppendPoint(geo(east, lat));
      line.DrawPolyline(dc, true, false);
    }
    dc.SetTextAlign(oldAlign);
  }

  // 5. Map frame; its lowest southern point places the scale bar.
  int bottom = boxBottom;
  if (area) {
    PenSelect pen(dc, Pen(platform::PS_SOLID, 40, RGB(0, 0, 0)));
    auto edge = [&](double lo0, double la0, double lo1, double la1) {
      QZ_PolyPlot line;
      const int n = 20;
      for (int k = 0; k <= n; ++k) {
        const POINT p = geo(lo0 + (lo1 - lo0) * k / n, la0 + (la1 - la0) * k / n);
        // Just the southern edge takes part. Its inner points count too, since a projected
        // parallel can sag below its corners.
        if (la0 == south && la1 == south) bottom = std::min(bottom, int(p.y));
        line.AppendPoint(p);
      }
      line.DrawPolyline(dc, true, false);
    };
    // Replaces the domain box's lower side, which would otherwise win the minimum whenever it lies
    // below the frame; the first southern point then sets the value.
    bottom = INT32_MAX;
    edge(west, south, east, south);
    edge(east, south, east, north);
    edge(east, north, west, north);
    edge(west, north, west, south);
  }

  // 6. Extra layers of kind 4 at their own offset.
  const POINT layerOrigin = proj ? POINT{RoundInt(Ox + f * (proj->CornerX() - proj->OriginX())),
                                         RoundInt(Oy + f * (proj->CornerY() - proj->OriginY()))}
                                 : POINT{Ox, Oy};
  auto drawLayers = [&](bool kind4) {
    int bx = right + 1500;
    for (QZ_Gmap* g : GetExtraLayers()) {
      if (!g || !g->IsVisible() || (g->kind == 4) != kind4) continue;
      g->Draw(dc, layerOrigin.x, layerOrigin.y, proj, float(f));
      if (g->palette) {
        g->palette->DrawVerticalBar(dc, bx, page(0, 0).y, 2000, 500, 1.0);
        bx += 1500;
      }
    }
  };
  if (proj) drawLayers(true);

  // 7. Source faults with their slip.
  {
    QZ_Pal1C slip;
    slip.SetName("Slip, m");
    slip.Set(0, slipMax, 20, 240, 2);
    int drawn = 0;
    // Backward again, so the first fault of the list ends on top.
    for (auto it = faults.rbegin(); it != faults.rend(); ++it) {
      const QZ_FaultPatch* fp = it->get();
      if (!fp || !fp->isVisible) continue;
      fp->DrawOnMap(dc, Ox, Oy, f, 1000.0 / slipMax, slip, d.slipMode, vf);
      ++drawn;
    }
    if (drawn) slip.DrawVerticalBar(dc, right + 500, top - 6000, 1500, 300, 1.0);
  }

  // 8. Surface loads: the water depth of their wet cells, with their colour bar.
  DrawSurfaceLoads(dc, Ox, Oy, float(f), float(slipMax), right, top);
  dc.SetBkColor(RGB(255, 255, 255));

  // 9. and 10. The other extra layers, then the map layers.
  if (proj) {
    drawLayers(false);
    for (QZ_Gmap* g : GetLayers())
      if (g && g->IsVisible()) {
        ReprojectLayer(*g, proj);
        g->Draw(dc, layerOrigin.x, layerOrigin.y, proj, float(f));
      }
  }

  // 11. Scale bar.
  if (proj) proj->DrawScaleBar(dc, left + 1000, bottom - 1000, f);
  int tx = left + 6500;
  const int ty = bottom - 700;

  // 12. The receiver mechanism in "0:Select" mode.
  if (receiverMode == 0)
    QZ_DrawBeachBall(dc, tx, ty - 250, 750, receiver.strike, receiver.dip, receiver.rake);
  // Done in every mode, so the text beside the mechanism keeps its place when no ball is drawn.
  tx += 1250;

  // 13. Texts.
  {
    const unsigned oldAlign = dc.SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
    dc.TextOut(tx, ty, ReceiverFaultText(nonFaultGrids));
    dc.TextOut(left, ty - 1750, version);
    int cy = ty - 2350;
    DrawCaption(dc, left, &cy, caption);
    dc.SetTextAlign(oldAlign);
  }

  // 14. The region polygon.
  if (proj) {
    const std::vector<QZ_Vector2D>& poly = proj->GetPolygon();
    if (poly.size() > 2) {
      QZ_PolyPlot plot;
      // Vertices outside the region are dropped, and the outline joins the remaining ones
      // directly.
      for (const QZ_Vector2D& v : poly)
        if (proj->InRegion(v.x, v.y)) plot.AppendPoint(geo(v.x, v.y));
      if (plot.GetPointCount() > 1) {
        plot.Close();
        plot.Draw(dc, platform::PS_SOLID, 2, RGB(0, 128, 255), true, false);
      }
    }
  }
}
