// The 3-D scene of a Coulomb model as plain lists (see Coulomb3DData.h).
#include "coulomb/Coulomb3DData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/MathUtil.h"
#include "coulomb/CoulombVyr.h"
#include "earth/Earth.h"
#include "faults/FaultPatch.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Geometry.h"
#include "maplayers/Gmap.h"

namespace coulomb3d_data {
namespace {

constexpr double kC3Pi = 3.14159265358979323846;
// Below this many nodes a grid's scene data is filled on the calling (the
// window's) thread alone: waking a team of threads costs more than the loop.
constexpr std::size_t kC3ParallelNodes = 1 << 16;

// The length is bounded by the size of the field, so a title that fills it without a terminating
// zero is still read correctly.
std::string C3GridTitle(const QZ_DemEx& g) {
  const QZ_LemHeader& h = g.header;
  return std::string(h.title1, strnlen(h.title1, sizeof h.title1));
}
// The match is case-sensitive, which is why callers pass word stems without the first letter:
// "tress" finds both "Stress" and "stress".
bool C3Has(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

QZ_Vector3D C3Unit(double x, double y, double z) {
  const double l = std::sqrt(x * x + y * y + z * z);
  // The negated test also catches a length that is not a number, so degenerate differences give a
  // vertical unit vector and not a division by zero.
  if (!(l > 0)) return QZ_Vector3D(0, 0, 1);
  return QZ_Vector3D(x / l, y / l, z / l);
}

// The view palette for variable k on a grid of header range lo..hi.
void C3PrepareVariablePalette(const QZ_CoulombVyr& m, int k, bool elevationLike, double lo,
                              double hi, QZ_Pal1C& pal) {
  // A negative k turns into a huge index here, fails both size tests below and leaves the name and
  // unit empty.
  const std::size_t kk = std::size_t(k);
  const std::string name = kk < m.outputVariables.size() ? m.outputVariables[kk].name : "";
  pal.SetName(kk < m.outputVariables.size() ? m.outputVariables[kk].unit : "");
  // This range stays in force when no stem below matches. The tests run in order and the first
  // match wins, so a name holding both "tress" and "train" gets the stress range.
  pal.Set(lo, hi, 20, 240, 3);
  const QZ_CoulombDisplay& d = m.display;
  const QZ_CoulombRanges& r = m.ranges;
  auto variable = [&](double a, double b) { pal.Set(a, b, d.hue1, d.hue2, d.paletteType); };
  if (C3Has(name, "tress") || C3Has(name, "press"))
    variable(r.stressMin, r.stressMax);
  else if (C3Has(name, "train"))
    variable(r.strainMin, r.strainMax);
  else if (C3Has(name, "fusiv"))
    variable(r.porePressureMin, r.porePressureMax);
  else if (C3Has(name, "ispl"))
    variable(r.displacementMin, r.displacementMax);
  else if (C3Has(name, "lip t"))
    variable(0, 1);
  else if (elevationLike)
    pal.Set(m.domain.elevationMin, m.domain.elevationMax, d.terrainHue1, d.terrainHue2,
            d.terrainPaletteType);
}

// Consecutive segments of equal colour and width share one primitive. Only the last primitive of
// the list is compared, so the order of calls decides how many primitives arise: alternating two
// colours opens a new one at each call.
void C3Segment(QZ_GLBatch& out, const float rgb[3], float width, double x0, double y0, double z0,
               double x1, double y1, double z1) {
  if (out.empty() || out.back().kind != QZ_GLKind::Lines || out.back().lineWidth != width ||
      std::memcmp(out.back().rgb, rgb, sizeof(float) * 3) != 0) {
    out.emplace_back();
    out.back().kind = QZ_GLKind::Lines;
    std::memcpy(out.back().rgb, rgb, sizeof(float) * 3);
    out.back().lineWidth = width;
  }
  out.back().Add(x0, y0, z0);
  out.back().Add(x1, y1, z1);
}

// The returned reference points into the list and is valid only until something else is appended
// to it. Callers therefore finish adding vertices before they start another strip or segment.
QZ_GLPrimitive& C3Strip(QZ_GLBatch& out, const float rgb[3], float width) {
  out.emplace_back();
  out.back().kind = QZ_GLKind::LineStrip;
  std::memcpy(out.back().rgb, rgb, sizeof(float) * 3);
  out.back().lineWidth = width;
  return out.back();
}

void C3Text(Clb_Scene3D& sc, float x, float y, float z, const std::string& t, float size, int align,
            const float rgb[3]) {
  Clb_SceneText s;
  s.x = x, s.y = y, s.z = z, s.text = t, s.size = size, s.align = align;
  std::memcpy(s.rgb, rgb, sizeof s.rgb);
  sc.texts.push_back(std::move(s));
}

std::string C3ShortNumber(double v) {
  // Interpolated legend values that should be zero can carry a rounding residue; this prints them
  // as a plain 0.
  if (std::fabs(v) < 1e-6) return "0";
  char buf[64];
  QZ_Math::FormatShortNumber(v, buf);
  return buf;
}

// A vertical colour bar of 21 node pairs over x0..x1 from y = yBase + 0.1
// in steps of 0.1, coloured by the palette over its range, at height z.
Clb_SceneSurface C3ColourBar(const QZ_Pal1C& pal, float x0, float x1, float yBase, float z) {
  Clb_SceneSurface bar;
  for (int n = 0; n <= 20; ++n) {
    const float y = yBase + 0.1f * float(n + 1);
    double rgb[3];
    // The value runs linearly from vmin at n = 0 to vmax at n = 20, so the bar needs no knowledge
    // of what the palette shows.
    pal.ValueToRGBFloat(pal.vmin + n * (pal.vmax - pal.vmin) / 20, rgb, 1.0);
    for (float x : {x0, x1}) {
      bar.ownVertices.insert(bar.ownVertices.end(), {x, y, z});
      bar.ownColours.insert(bar.ownColours.end(), {float(rgb[0]), float(rgb[1]), float(rgb[2])});
    }
  }
  // Node 2n at x0, 2n + 1 at x1: one strip climbing the bar.
  for (unsigned n = 0; n <= 20; ++n) bar.AddPair(2 * n, 2 * n + 1, n == 0);
  return bar;
}

// Writes five labels, at n = 0, 5, 10, 15 and 20, with the same interpolation as the bar. A
// palette of 0 to 10 is labelled 0, 2.5, 5, 7.5 and 10.
void C3BarTexts(Clb_Scene3D& sc, const QZ_Pal1C& pal, float x, float yBase, float z) {
  static const float black[3] = {0, 0, 0};
  for (int n = 0; n <= 20; n += 5)
    C3Text(sc, x, yBase + 0.1f * float(n), z,
           C3ShortNumber(pal.vmin + n * (pal.vmax - pal.vmin) / 20), 0.25f, 24, black);
}

// The terrain strips of one prepared terrain in the cut-away mode.
void C3TerrainStrips(const Clb_TerrainNodes& t, int a, int mode, const std::vector<QZ_XY>* polygon,
                     double west, double east, double south, double north, Clb_SceneSurface& out) {
  const int I = t.I, J = t.J;
  // The surface borrows the terrain's arrays, so these must outlive the scene. They are set before
  // the early return, which leaves a surface without strips for mode 2 or a terrain too small to
  // draw.
  out.vertices = t.vertices;
  out.colours = t.colours;
  if (I < 2 || J < 2 || !t.vertices || !t.colours || mode == 2) return;
  // Terrain nodes are stored row by row, j * I + i, whereas the result grids use i * J + j. The
  // two index formulas must not be exchanged.
  auto node = [I](int i, int j) { return unsigned(j) * unsigned(I) + unsigned(i); };
  // A negative first colour component is the mark of a node without data.
  auto missing = [&](int i, int j) { return t.colours[3 * std::size_t(node(i, j))] < 0; };
  // One strip row j over i = from, from + a, ... while i < to; a pair with a
  // missing node breaks the strip.
  auto row = [&](int j, int from, int to) {
    bool start = true;
    for (int i = from; i < to; i += a) {
      // The bounds test comes first, so the lookups of row j + a are not reached when that row
      // lies beyond the grid.
      if (j + a >= J || missing(i, j) || missing(i, j + a)) {
        start = true;
        continue;
      }
      out.AddPair(node(i, j), node(i, j + a), start);
      start = false;
    }
    out.Seal();
  };
  if (polygon && polygon->size() >= 3) {
    // Runs of nodes inside (mode 0) or outside (mode 1) the polygon, each
    // raised a little so that it stands above what it covers.
    if (out.ownVertices.empty())
      out.ownVertices.assign(t.vertices, t.vertices + 3 * std::size_t(I) * std::size_t(J));
    // The heights are changed in a copy owned by the surface; the terrain's own vertices stay as
    // they are and serve as the base for each raise.
    std::vector<float>& v = out.ownVertices;
    for (int j = 1; j < J - 2 * a; j += a) {
      int i0 = -1;
      bool start = true;
      for (int i = 1; i < I - 2 * a; i += a) {
        const double lon = west + i * (east - west) / I, lat = south + j * (north - south) / J;
        const bool inside = QZ_Geometry::InsidePolygon(*polygon, lon, lat) >= 0;
        // The pair is skipped when its side of the polygon is not the wanted one: mode 0 keeps
        // nodes inside, mode 1 those outside. Sealing and resetting i0 here makes the next
        // accepted node begin a new run with its own lift.
        if (inside != (mode == 0) || missing(i, j) || (j + a < J && missing(i, j + a))) {
          out.Seal();
          start = true;
          i0 = -1;
          continue;
        }
        if (i0 < 0) i0 = i;
        // The lift is 0.5 at the start of a run on the middle row and decays along the run: 50
        // nodes further it is 0.5 * exp(-1), about 0.18. The last factor lowers it towards the
        // first and last rows, where it nears one half.
        const double lift =
            0.5 * std::exp(0.02 * (i0 - i)) * (1 - std::fabs(j - J / 2.0) / double(J));
        // Row j + a is visited again as the lower row of the next pass. Because the raise is added
        // to the terrain's height and not to the copy, the second visit replaces the first and
        // does not add to it.
        for (int jj : {j, j + a}) {
          if (jj >= J) continue;
          // Raised once per strip pair: the raise of a node depends on its run.
          v[3 * std::size_t(node(i, jj)) + 2] =
              t.vertices[3 * std::size_t(node(i, jj)) + 2] + float(lift);
        }
        if (j + a < J) {
          out.AddPair(node(i, j), node(i, j + a), start);
          start = false;
        }
      }
      out.Seal();
    }
    return;
  }
  if (mode == 0) {
    for (int j = 1; j < J - 2 * a; j += a) row(j, 1, I - 2 * a);
    return;
  }
  // Mode 1: the central half of the terrain in both directions stays open.
  int j = 1;
  // With J = 100 and a = 1 this draws full rows 1 to 22 and stops at j = 23, where the opening
  // begins.
  for (; j < J / 4 - 2 * a; j += a) row(j, 1, I - 2 * a);
  // Both side bands must start at this same row, so it is kept; the second band then leaves j
  // where the full rows resume.
  const int middle = j;
  for (j = middle; j < 3 * J / 4 - 2 * a; j += a) row(j, 1, I / 4 - 2 * a);
  for (j = middle; j < 3 * J / 4 - 2 * a; j += a) row(j, 3 * I / 4, I - 2 * a);
  for (; j < J - a; j += 2 * a) row(j, 1, I - 2 * a);
}

}  // namespace
}  // namespace coulomb3d_data

// Adds the two indices of one rung of a triangle strip. After a Seal the caller must pass start =
// true, otherwise the pair would be joined to whatever strip is last in the list.
void Clb_SceneSurface::AddPair(unsigned a, unsigned b, bool start) {
  if (start || stripFirst.empty()) {
    // The previous strip is sealed before the new first index is taken, because sealing may
    // shorten the index list.
    Seal();
    stripFirst.push_back(int(indices.size()));
    stripCount.push_back(0);
  }
  indices.push_back(a);
  indices.push_back(b);
  stripCount.back() += 2;
}

// A single pair spans no triangle, so a last strip with fewer than four indices is removed
// together with its indices. Calling this twice is harmless: earlier strips were sealed when their
// successors began, so they already hold two pairs or more.
void Clb_SceneSurface::Seal() {
  if (!stripCount.empty() && stripCount.back() < 4) {
    indices.resize(std::size_t(stripFirst.back()));
    stripFirst.pop_back();
    stripCount.pop_back();
  }
}

// A strip of c indices draws c - 2 triangles, so 21 pairs give 42 indices and 40 triangles. Sealed
// strips hold at least four indices, which keeps the terms positive. Legend bars are not counted.
int Clb_Scene3D::Triangles() const {
  int n = 0;
  for (const auto* list : {&terrain, &grids})
    for (const Clb_SceneSurface& s : *list)
      for (int c : s.stripCount) n += c - 2;
  return n;
}

float Clb_SceneScale(double xmin, double xmax, double ymin, double ymax) {
  const double side = std::max(xmax - xmin, ymax - ymin);
  return side > 0 ? float(15.0 / side) : 1.0f;
}

// The view's projection takes precedence over the model's own. The result may be null, and callers
// test for that; the pointer is borrowed and must not be deleted.
QZ_GeoProj* Clb_SceneProjection(QZ_CoulombVyr& m) {
  if (QZ_GeoProj* p = m.GetView()->projection) return p;
  return m.geoProj.get();
}

Clb_SceneBox Clb_SceneBoxOf(QZ_CoulombVyr& m) {
  const QZ_CoulombDomain& d = m.domain;
  Clb_SceneBox b;
  b.s = Clb_SceneScale(d.xmin, d.xmax, d.ymin, d.ymax);
  const QZ_GeoProj* proj = Clb_SceneProjection(m);
  // Heights get the horizontal scale times the projection's vertical factor. With s = 0.05 and a
  // factor of 2, zs is 0.1.
  b.zs = b.s * (proj ? proj->zScale : 1.0f);
  b.X0 = float(b.s * d.xmin);
  b.Y0 = float(b.s * d.ymin);
  b.Z0 = float(b.zs * d.zmin);
  b.X1 = float(b.s * d.xmax);
  b.Y1 = float(b.s * d.ymax);
  // The ground elevation lifts the top face only. With zs = 0.1, zmax = 0 and an elevation of 3,
  // Ztop is 0.3 while Z0 is unaffected.
  const double ground = m.GetEarth() ? m.GetEarth()->surfaceElevation : 0.0;
  b.Ztop = float(b.zs * d.zmax + b.zs * ground);
  return b;
}

// Fills each usable grid's work1 with scene vertices and work2 with colours, which
// Clb_BuildScene3D then refers to without copying; so this has to run first, and again after a
// change of variable, scale or light. The palette is set anew per grid, so pal ends up as the last
// coloured grid left it.
int Clb_Create3DData(QZ_CoulombVyr& m, QZ_Pal1C& pal, const QZ_Vector3D& light, float s, float zs) {
  using namespace coulomb3d_data;
  const int k = m.selectedOutput;
  // Clb_BuildScene3D uses the same fallback of 0.2; the two must stay equal for the displaced
  // nodes and the displacement key to refer to one scale.
  const double ds = m.display.slipMax > 0 ? m.display.slipMax : 0.2;
  namespace R = QZ_ResultColumn;
  for (const auto& e : m.GetResultGrids()) {
    if (!e || !e->grid || e->work1.empty()) continue;
    QZ_DemEx& g = *e->grid;
    // Variable k is held in frame k + 2. A grid lacking that frame ends the whole loop, so the
    // grids after it keep their previous contents.
    if (k + 2 >= g.GetFrameCount()) break;
    // The cast reads the counts as unsigned: 40000 held in a signed 16-bit field gives 40000 here
    // and not -25536.
    const int I = std::uint16_t(g.header.nx), J = std::uint16_t(g.header.ny);
    const std::size_t nodes = std::size_t(I) * std::size_t(J);
    // The loops below write three floats per node into both arrays without further checks, so this
    // test is what bounds them.
    if (I < 1 || J < 1 || e->work1.size() < 3 * nodes || e->work2.size() < 3 * nodes) continue;
    float** X = g.Frame(R::X);
    float** Y = g.Frame(R::Y);
    float** H = g.Frame(R::Z);
    if (!X || !Y || !H) continue;
    // Without a selected variable V is null, and the nodes are coloured grey by shade or by the
    // fixed brightness t.
    float** V = k >= 0 ? g.Frame(k + 2) : nullptr;
    const std::string title = C3GridTitle(g);
    const bool terrainLike = C3Has(title, "Terrain grids");
    const bool elevationLike = C3Has(title, "H, m");
    const float t = C3Has(title, "Horizontal grids") ? 1.0f : 0.9f;
    if (k >= 0) C3PrepareVariablePalette(m, k, elevationLike, g.header.vmin, g.header.vmax, pal);
    // The palette is complete before the threads start and is only read through this reference, so
    // they need no lock.
    const QZ_Pal1C& P = pal;
    float* vert = e->work1.data();
    float* col = e->work2.data();
    if (terrainLike) {
#pragma omp parallel for schedule(dynamic, 8) if (nodes >= kC3ParallelNodes)
      for (int i = 0; i < I; ++i)
        for (int j = 0; j < J; ++j) {
          // Each node owns its three slots, so threads never write to the same element. The
          // widening of i comes before the product, which keeps large grids from overflowing an
          // int.
          float* v = vert + 3 * (std::size_t(i) * J + j);
          v[0] = X[i][j] * s;
          v[1] = Y[i][j] * s;
          v[2] = H[i][j] * zs;
          float* c = col + 3 * (std::size_t(i) * J + j);
          // The shading reads the neighbours at i + 1, j + 1 and j - 1. Nodes that lack one of
          // them get a middle grey; i = 0 needs no exception because i - 1 is not read.
          if (j == 0 || j == J - 1 || i == I - 1) {
            c[0] = c[1] = c[2] = 0.5f;
            continue;
          }
          const double dx = double(X[i + 1][j]) - X[i][j];
          const double dy = double(Y[i][j + 1]) - Y[i][j];
          const QZ_Vector3D b = C3Unit(dx, dy, double(H[i + 1][j + 1]) - H[i][j]);
          const QZ_Vector3D cc = C3Unit(dx, -dy, double(H[i + 1][j - 1]) - H[i][j]);
          // The normal is the cross product of the two unit diagonals. On a flat square cell these
          // are (0.71, 0.71, 0) and (0.71, -0.71, 0), which gives (0, 0, 1), so the shade equals
          // light.z.
          const QZ_Vector3D n = CrossProduct(cc, b);
          double shade = n.x * light.x + n.y * light.y + n.z * light.z;
          // Slopes turned away from the light keep a tenth of the brightness, so that their colour
          // does not sink to black or go negative.
          if (shade < 0.1) shade = 0.1;
          if (!V) {
            c[0] = c[1] = c[2] = float(shade);
          } else {
            double rgb[3];
            P.ValueToRGBFloat(V[i][j], rgb, shade);
            c[0] = float(rgb[0]), c[1] = float(rgb[1]), c[2] = float(rgb[2]);
          }
        }
      continue;
    }
    const bool moved = g.GetFrameCount() > R::Uz;
    float** Ux = moved ? g.Frame(R::Ux) : nullptr;
    float** Uy = moved ? g.Frame(R::Uy) : nullptr;
    float** Uz = moved ? g.Frame(R::Uz) : nullptr;
    // A displacement equal to the displacement scale is drawn 2 scene units
    // long, whatever the size of the box; near a fault the displacement is
    // many times the scale, and the displaced nodes are held at the box's
    // faces, so that the grids stay inside the model's box.
    const float gain = float(2.0 / ds);
    const QZ_CoulombDomain& d = m.domain;
    // The ground elevation enters the upper bound just as it does in Clb_SceneBoxOf, so nodes are
    // held at the same top face that is drawn.
    const double ground = m.GetEarth() ? m.GetEarth()->surfaceElevation : 0.0;
    const float bx0 = float(d.xmin * s), bx1 = float(d.xmax * s);
    const float by0 = float(d.ymin * s), by1 = float(d.ymax * s);
    const float bz0 = float(d.zmin * zs), bz1 = float((d.zmax + ground) * zs);
    // std::clamp requires lo not to exceed hi; a box that is flat or inverted along an axis leaves
    // the value unchanged.
    auto hold = [](float v, float lo, float hi) { return lo < hi ? std::clamp(v, lo, hi) : v; };
#pragma omp parallel for schedule(dynamic, 8) if (nodes >= kC3ParallelNodes)
    for (int i = 0; i < I; ++i)
      for (int j = 0; j < J; ++j) {
        float* v = vert + 3 * (std::size_t(i) * J + j);
        // With ds = 0.2 the gain is 10, so a displacement of 0.1 moves the node by one scene unit.
        // The gain replaces s and zs for displacements, so the vertical factor does not stretch
        // them.
        v[0] = hold(X[i][j] * s + (Ux ? Ux[i][j] * gain : 0.0f), bx0, bx1);
        v[1] = hold(Y[i][j] * s + (Uy ? Uy[i][j] * gain : 0.0f), by0, by1);
        v[2] = hold(H[i][j] * zs + (Uz ? Uz[i][j] * gain : 0.0f), bz0, bz1);
        float* c = col + 3 * (std::size_t(i) * J + j);
        if (!V) {
          c[0] = c[1] = c[2] = t;
        } else {
          double rgb[3];
          P.ValueToRGBFloat(V[i][j], rgb, t);
          c[0] = float(rgb[0]), c[1] = float(rgb[1]), c[2] = float(rgb[2]);
        }
      }
  }
  return 1;
}

// Lays out ticks and labels from Y0 up to scene y = 0. For Y0 = -7.5 and a scene step of 1.5 both
// run over -7.5, -6, -4.5, -3, -1.5 and 0, with the labels counting 0 to 5 steps.
Clb_Ruler Clb_ScaleRuler(double L, float s, float Y0) {
  Clb_Ruler r;
  r.km = L > 4999;
  if (r.km) L *= 0.001;
  double step = QZ_Math::CeilOneDigitF(float(L / 10));
  // The step was chosen in thousands, so it is turned back into model units before the scene scale
  // is applied.
  if (r.km) step *= 1000;
  r.step = step;
  const float ds = float(step * s);
  // A step that is zero, negative or not a number could not bring the loops to their end; the
  // ruler is returned without ticks or labels.
  if (!(ds > 0)) return r;
  // The labels count in the unit shown: a step of half a kilometre prints
  // one decimal, not a rounded whole number.
  const double shown = r.km ? step * 0.001 : step;
  float y = Y0;
  do {
    r.ticks.push_back(y);
    y += ds;
  } while (y <= -ds && r.ticks.size() < 10000);
  // The loop stops one step short of y = 0, and this adds the closing tick. The limit of 10000
  // ends the loop when a step is too small to advance y in float precision.
  r.ticks.push_back(y);
  y = Y0;
  int n = 0;
  do {
    char buf[64];
    std::snprintf(buf, sizeof buf, shown < 1 ? "%.1f" : "%.0f", n * shown);
    r.labels.push_back(buf);
    r.labelY.push_back(y);
    y += ds;
    ++n;
  } while (y <= 0 && n < 10000);
  return r;
}

// Collects the whole scene, with the work arrays of the result grids already filled by
// Clb_Create3DData. The scene keeps pointers to those arrays, the terrains, the projection and the
// map layers, so it must be rebuilt before any of them is freed or resized.
Clb_Scene3D Clb_BuildScene3D(QZ_CoulombVyr& m, const Clb_SceneState& st, const QZ_Pal1C& pal) {
  using namespace coulomb3d_data;
  namespace R = QZ_ResultColumn;
  Clb_Scene3D sc;
  const Clb_SceneBox b = Clb_SceneBoxOf(m);
  sc.box = b;
  const float s = b.s, zs = b.zs;
  const QZ_CoulombDomain& d = m.domain;
  QZ_MeshView& mv = *m.GetView();
  QZ_GeoProj* proj = Clb_SceneProjection(m);
  sc.projection = proj;
  // A step below 1 would keep the loops over nodes from advancing.
  const int a = std::max(1, st.step);
  const int flags = mv.optionBits;
  const double ds = m.display.slipMax > 0 ? m.display.slipMax : 0.2;
  static const float black[3] = {0, 0, 0}, white[3] = {1, 1, 1};
  if (mv.darkBackground) {
    std::fill(sc.background, sc.background + 3, 0.0f);
    std::fill(sc.ink, sc.ink + 3, 1.0f);
  }
  const float* ink = sc.ink;

  // Terrain, unless a terrain grid stands in its place.
  auto& grids = m.GetResultGrids();
  // The first count decides whether the separate terrain is drawn. The second includes every grid
  // whose title lacks "Fault", terrain grids too, and steers the demonstration mechanism and the
  // receiver label.
  int terrainGrids = 0, plainGrids = 0;
  for (const auto& e : grids)
    if (e && e->grid) {
      const std::string title = C3GridTitle(*e->grid);
      if (C3Has(title, "Terrain grids")) ++terrainGrids;
      if (!C3Has(title, "Fault")) ++plainGrids;
    }
  if (terrainGrids == 0 && mv.showTerrain) {
    std::vector<QZ_XY> polygon;
    if (proj)
      for (const QZ_Vector2D& p : proj->GetPolygon()) polygon.emplace_back(p.x, p.y);
    for (const Clb_TerrainNodes& t : st.terrains) {
      sc.terrain.emplace_back();
      // Fewer than three vertices enclose no area, so the strips then follow the rule without a
      // polygon, in which mode 1 opens the central half.
      C3TerrainStrips(t, a, st.cutAway, polygon.size() >= 3 ? &polygon : nullptr, d.west, d.east,
                      d.south, d.north, sc.terrain.back());
    }
  }

  // Result grids and their glyphs.
  const int k = m.selectedOutput, mode = m.selectedDisplayType;
  const float green[3] = {0.2f, 1, 0.2f}, olive[3] = {0.5f, 0.5f, 0}, dark[3] = {0, 0.5f, 0};
  for (const auto& e : grids) {
    if (!e || !e->grid || e->work1.empty()) continue;
    QZ_DemEx& g = *e->grid;
    const int I = std::uint16_t(g.header.nx), J = std::uint16_t(g.header.ny);
    if (I < 1 || J < 1 || e->work1.size() < 3 * std::size_t(I) * J) continue;
    if (k >= 1) {
      sc.grids.emplace_back();
      Clb_SceneSurface& surf = sc.grids.back();
      surf.vertices = e->work1.data();
      surf.colours = e->work2.data();
      // Each strip joins column j to column j + a while i advances. With J = 50, i = 2 and j = 3 a
      // step of 1 gives indices 103 and 104, matching the layout written by Clb_Create3DData.
      for (int j = 0; j < J - a; j += a) {
        bool start = true;
        for (int i = 0; i < I; i += a) {
          surf.AddPair(unsigned(i * J + j), unsigned(i * J + j + a), start);
          start = false;
        }
        surf.Seal();
      }
    }
    float** X = g.Frame(R::X);
    float** Y = g.Frame(R::Y);
    float** Z = g.Frame(R::Z);
    const bool hasU = g.GetFrameCount() > R::Uz;
    float** Ux = hasU ? g.Frame(R::Ux) : nullptr;
    float** Uy = hasU ? g.Frame(R::Uy) : nullptr;
    float** Uz = hasU ? g.Frame(R::Uz) : nullptr;
    if (!X || !Y || !Z) continue;
    // Thins the glyphs to roughly 20 along i, and the net of mode 3 to roughly 100. For I = 200
    // and a = 1 the spacing is 10 for arrows and 1 for the net.
    const int q = mode == 3 ? std::max(a, I / 101) : std::max(2 * a, I / 20);
    if ((mode == 1 || mode == 2) && hasU) {
      const int iEnd = mode == 1 ? I - q : I - a, jEnd = mode == 1 ? J - q : J - a;
      for (int i = q; i < iEnd; i += q)
        for (int j = q; j < jEnd; j += q) {
          Clb_SceneArrow arrow;
          arrow.vector = true;
          arrow.x = X[i][j] * s, arrow.y = Y[i][j] * s;
          // Mode 1 shows the horizontal part of the displacement only, raised by 0.02 so that the
          // arrows do not coincide with the surface.
          arrow.z = Z[i][j] * s + (mode == 1 ? 0.02f : 0.0f);
          arrow.a = 0.1f * Ux[i][j], arrow.b = 0.1f * Uy[i][j];
          arrow.c = mode == 1 ? 0.0f : 0.1f * Uz[i][j];
          std::memcpy(arrow.rgb, green, sizeof arrow.rgb);
          sc.arrows.push_back(arrow);
        }
    } else if (mode == 3 && hasU) {
      auto at = [&](QZ_GLPrimitive& p, int i, int j) {
        p.Add(X[i][j] * s + 0.1 * Ux[i][j], Y[i][j] * s + 0.1 * Uy[i][j],
              Z[i][j] * s + 0.1 * Uz[i][j]);
      };
      // The displaced net is drawn in two passes, first the lines along i and then those along j.
      for (int j = q; j < J - a; j += q) {
        QZ_GLPrimitive& p = C3Strip(sc.lines, green, 1);
        for (int i = q; i < I - a; i += q) at(p, i, j);
      }
      for (int i = q; i < I - a; i += q) {
        QZ_GLPrimitive& p = C3Strip(sc.lines, green, 1);
        for (int j = q; j < J - a; j += q) at(p, i, j);
      }
    } else if ((mode == 4 || mode == 5) && g.GetFrameCount() >= R::Count) {
      float** A = g.Frame(R::S1Azimuth);
      float** St = g.Frame(R::Strike);
      float** Dp = g.Frame(R::Dip);
      const float* rgb = mode == 4 ? olive : dark;
      for (int i = q; i < I - a; i += q)
        for (int j = q; j < J - a; j += q) {
          const double x = X[i][j] * s, y = Y[i][j] * s;
          if (mode == 4) {
            // The azimuth is in radians, clockwise from north, so pi/2 - th is the usual angle
            // from the x axis: 0 points along +y and pi/2 along +x. The segment extends both ways
            // because an axis has no sense of direction.
            const double th = A[i][j];
            const double dx = 0.1 * std::cos(kC3Pi / 2 - th), dy = 0.1 * std::sin(kC3Pi / 2 - th);
            const double z = Z[i][j] * s + 0.2;
            C3Segment(sc.lines, rgb, 1, x - dx, y - dy, z, x + dx, y + dy, z);
          } else {
            const double phi = St[i][j], del = Dp[i][j];
            const double ux = std::cos(kC3Pi / 2 - phi), uy = std::sin(kC3Pi / 2 - phi);
            // This is the strike direction turned 90 degrees clockwise, so the plane dips to the
            // right of its strike: a strike along +y dips towards +x.
            const double wx = uy, wy = -ux;
            const double h = Z[i][j] * zs + 0.2;
            C3Segment(sc.lines, rgb, 1, x - 0.1 * ux, y - 0.1 * uy, h, x + 0.1 * ux, y + 0.1 * uy,
                      h);
            // The dip tick is 0.1 long and starts at the middle of the strike bar. A dip of 30
            // degrees gives 0.087 outwards and 0.05 down; a vertical plane gives a tick straight
            // down.
            C3Segment(sc.lines, rgb, 1, x, y, h, x + 0.1 * std::cos(del) * wx,
                      y + 0.1 * std::cos(del) * wy, h - 0.1 * std::sin(del));
          }
        }
      C3Segment(sc.lines, rgb, 1, b.X1 + 0.3, 0.5, b.Ztop + 0.1, b.X1 + 0.7, 0.5, b.Ztop + 0.1);
      C3Text(sc, b.X1 + 0.8f, 0.5f, b.Ztop + 0.1f, mode == 4 ? "Sigma-1" : "Right-lat. F.", 0.2f,
             24, black);
    }
  }

  // Source faults by slip, every visible fault's outline.
  QZ_Pal1C& fp = sc.faultPalette;
  fp.SetName("Slip/WH, m/20m");
  fp.Set(0, ds, 20, 240, 2);
  const double vf = proj ? proj->zScale : 1.0;
  for (const auto& f : m.faults) {
    if (!f || !f->isVisible) continue;
    // Receivers get only the outline drawn below; the other visible faults are also filled from
    // the slip palette. The count of sources decides later whether the slip legend appears.
    if (!f->IsReceiver()) {
      f->GLInMap(sc.lines, proj, s, 0, 0, 0, fp, 0.1);
      if (f->IsSource()) ++sc.colouredSources;
    }
    f->GLFrame(sc.lines, s, vf, 0, 0, 0);
  }
  // Surface loads in the same palette, set for the water heights.
  sc.colouredSources += m.DrawSurfaceLoadsGL(fp, s, float(ds), float(vf), &sc.loads);

  // The demonstration mechanism of the receiver's two planes.
  if (plainGrids > 0 && m.receiverMode == 0) {
    // With xmax = 150 the patch is 30 long and 22.5 wide. Its reference point is also where the
    // cross panel centres its lines, so it is stored in the scene.
    const double L = 0.2 * d.xmax, W = 0.75 * L;
    sc.demoPoint = QZ_Vector3D(d.xmin + L / 2, L / 2, W / 2);
    QZ_FaultPatch demo;
    demo.SetGeometryFromRecord(m.receiverMechanism.plane1, float(sc.demoPoint.x),
                               float(sc.demoPoint.y), float(sc.demoPoint.z), float(L), float(W));
    demo.isSource = 1, demo.isReceiver = 0;
    demo.GLInMap(sc.lines, proj, s, 0, 0, 0, fp, 0.5);
    // One patch object serves both planes, so the first must be drawn before its geometry is
    // replaced. The source and receiver flags are swapped for the second.
    demo.SetGeometryFromRecord(m.receiverMechanism.plane2, float(sc.demoPoint.x),
                               float(sc.demoPoint.y), float(sc.demoPoint.z), float(L), float(W));
    demo.isSource = 0, demo.isReceiver = 1;
    demo.GLInMap(sc.lines, proj, s, 0, 0, 0, fp, 0.5);
  }

  // The receiver label.
  if (flags & 4)
    C3Text(sc, b.X1 - 0.2f, b.Y0 + 1, b.Ztop + 0.2f, m.ReceiverFaultText(plainGrids), 0.2f, 26,
           ink);

  // The regional sigma-1 on a dark background.
  if (mv.darkBackground >= 1) {
    sc.sigma1Arrow = true;
    Clb_SceneArrow arrow;
    arrow.x = 0, arrow.y = b.Y0, arrow.z = b.Ztop;
    // Unlike the displacement arrows, which set vector and carry components, this one carries two
    // angles in a and b.
    arrow.a = float(-m.regional[0].azimuth), arrow.b = float(-m.regional[0].inclination);
    arrow.c = 1;
    arrow.rgb[0] = 1;
    sc.arrows.push_back(arrow);
  }

  if (st.crossPanel) {
    const QZ_Vector3D& P = sc.demoPoint;
    const double px = P.x * s, py = P.y * s, pz = P.z * zs;
    C3Segment(sc.lines, white, 1, px - 1, py, pz, px + 1, py, pz);
    C3Segment(sc.lines, white, 1, px, py - 1, pz, px, py + 1, pz);
    C3Segment(sc.lines, white, 1, px, py, pz - 1, px, py, pz + 1);
    sc.lines.emplace_back();
    QZ_GLPrimitive& quad = sc.lines.back();
    quad.kind = QZ_GLKind::Quads;
    std::fill(quad.rgb, quad.rgb + 3, 1.0f);
    // The white panel lies just below the top of the box, so the legends drawn at Ztop stand in
    // front of it.
    const double z = b.Ztop - 0.02;
    quad.Add(b.X1 + 0.2, b.Y0, z);
    quad.Add(b.X1 + 3, b.Y0, z);
    quad.Add(b.X1 + 3, b.Y1, z);
    quad.Add(b.X1 + 0.2, b.Y1, z);
  }

  if (flags & 2) {
    // The variable legend, the displacement key and, with coloured sources,
    // the slip legend.
    sc.legends.push_back(C3ColourBar(pal, b.X1 + 0.4f, b.X1 + 1.0f, b.Y1 - 3, b.Ztop));
    // The labels' base is 0.2 above the bar's, while the bar's first node is 0.1 above its own, so
    // each label sits 0.1 above its colour.
    C3BarTexts(sc, pal, b.X1 + 1.1f, b.Y1 - 3 + 0.2f, b.Ztop);
    C3Text(sc, b.X1 + 0.4f, b.Y1 - 3.2f, b.Ztop, pal.name, 0.25f, 0, black);
    Clb_SceneArrow key;
    key.vector = true;
    key.x = b.X1 + 0.4f, key.y = -0.2f, key.z = b.Ztop;
    // The key is ds long at the same factor of 0.1 as the displacement arrows, so their lengths
    // can be compared directly.
    key.a = float(0.1 * ds);
    sc.arrows.push_back(key);
    C3Text(sc, b.X1 + 0.4f + float(0.1 * ds), -0.5f, b.Ztop, C3ShortNumber(ds), 0.25f, 26, black);
    C3Text(sc, b.X1 + 0.4f, -0.8f, b.Ztop, fp.name, 0.25f, 24, black);
    if (sc.colouredSources > 0) {
      sc.legends.push_back(C3ColourBar(fp, b.X1 + 0.4f, b.X1 + 1.0f, b.Y0 + 0.8f, b.Ztop));
      C3BarTexts(sc, fp, b.X1 + 1.1f, b.Y0 + 1.0f, b.Ztop);
      C3Text(sc, b.X1 + 1.1f, b.Y0 + 0.5f, b.Ztop, fp.name, 0.25f, 24, black);
    }
  }

  // Scale ruler along the west side.
  if (flags & 1) {
    const double L = proj ? double(proj->GetRegionF()[QZ_GeoProj::kWidth]) : d.xmax - d.xmin;
    sc.ruler = Clb_ScaleRuler(L, s, b.Y0);
    const float x = b.X0 - 0.2f, z = b.Ztop;
    // This repeats the product from which the ruler spaced its ticks, so each piece of the line
    // ends at the next tick; the last tick has no piece after it.
    const float rds = float(sc.ruler.step * s);
    for (std::size_t n = 0; n < sc.ruler.ticks.size(); ++n) {
      const float y = sc.ruler.ticks[n];
      C3Segment(sc.lines, ink, 1, x, y, z, x - 0.1, y, z);
      if (n + 1 < sc.ruler.ticks.size()) C3Segment(sc.lines, ink, 1, x, y, z, x, y + rds, z);
    }
    for (std::size_t n = 0; n < sc.ruler.labels.size(); ++n)
      C3Text(sc, x - 0.2f, sc.ruler.labelY[n], z, sc.ruler.labels[n], 0.3f, 26, ink);
    C3Text(sc, x - 0.2f, b.Y0 - 0.2f, z, "km", 0.3f, 2, ink);
  }

  // North arrow.
  const float z = b.Ztop, nx = b.X0 - 0.5f;
  C3Segment(sc.lines, ink, 2, nx, b.Y1 - 2, z, nx, b.Y1 - 4, z);
  C3Segment(sc.lines, ink, 2, nx, b.Y1 - 2, z, nx - 0.3, b.Y1 - 2.5, z);
  C3Segment(sc.lines, ink, 2, nx, b.Y1 - 2, z, nx + 0.3, b.Y1 - 2.5, z);
  C3Text(sc, nx, b.Y1 - 1.3f, z, "N", 0.5f, 6, ink);
  if ((flags & 4) && !st.caption.empty())
    C3Text(sc, b.X0 + 0.1f, b.Y0 + 0.3f, b.Ztop + 0.1f, st.caption, 0.25f, 24, ink);

  // Map layers draw themselves.
  for (QZ_Gmap* layer : m.GetExtraLayers())
    if (layer && layer->IsVisible()) sc.layers.push_back(layer);
  // These layers follow the extra ones, and both keep the order of their lists.
  for (QZ_Gmap* layer : m.GetLayers())
    if (layer && layer->IsVisible()) sc.layers.push_back(layer);

  // Graticule over the top of the box.
  const double interval = d.lineSpacing;
  if ((flags & 1) && interval > 0.001 && proj && d.east > d.west && d.north > d.south) {
    double origin[2] = {0, 0};
    // Subtracting the projected centre puts it at scene (0, 0), so graticule positions are
    // relative to the model's centre.
    proj->Forward(d.centreLon, d.centreLat, origin);
    auto place = [&](double lon, double lat, double out[2]) {
      proj->Forward(lon, lat, out);
      out[0] = (out[0] - origin[0]) * s;
      out[1] = (out[1] - origin[1]) * s;
    };
    const double dd = std::fabs(interval), gz = b.Ztop + 0.1;
    // One graticule line at the fixed coordinate c (a longitude for a
    // meridian, else a latitude) from lo to hi of the other in steps of dd,
    // closed at hi, labelled at its last vertex.
    auto line = [&](bool meridian, double c, double lo, double hi) {
      QZ_GLPrimitive& p = C3Strip(sc.lines, ink, 1);
      double xy[2];
      auto add = [&](double v) {
        // The last projected point stays in xy after the loop, and the label is placed from it;
        // the closing call at hi must therefore come last.
        place(meridian ? c : v, meridian ? v : c, xy);
        p.Add(xy[0], xy[1], gz);
      };
      for (double v = lo; v < hi; v += dd) add(v);
      // The far border is reached even when the range is no multiple of dd: 0 to 2.5 in steps of 1
      // gives 0, 1, 2 and 2.5.
      add(hi);
      char buf[64];
      std::snprintf(buf, sizeof buf, meridian ? "%6.2f" : "%5.2f", c);
      C3Text(sc, float(xy[0]), float(xy[1] + (meridian ? 0.3 : -0.05)), float(gz), buf, 0.2f,
             meridian ? 6 : 2, ink);
    };
    int lines = 0;
    // Starts at the first multiple of dd not below the west border: for 12.3 and 0.5, ceil(24.6) *
    // 0.5 = 12.5. The counter, shared with the parallels below, bounds the number of lines.
    for (double lon = std::ceil(d.west / dd) * dd; lon <= d.east && lines < 1000; lon += dd)
      if (lon >= d.west) line(true, lon, d.south, d.north), ++lines;
    for (double lat = std::ceil(d.south / dd) * dd; lat <= d.north && lines < 2000; lat += dd)
      if (lat >= d.south) line(false, lat, d.west, d.east), ++lines;
  }

  // The outline of the model box.
  if (mv.showFrame) {
    for (float zz : {b.Z0, b.Ztop}) {
      QZ_GLPrimitive& p = C3Strip(sc.lines, ink, 2);
      // Turning the strip into a loop closes the outline from the fourth corner back to the first,
      // so no corner is repeated.
      p.kind = QZ_GLKind::LineLoop;
      p.Add(b.X0, b.Y0, zz);
      p.Add(b.X1, b.Y0, zz);
      p.Add(b.X1, b.Y1, zz);
      p.Add(b.X0, b.Y1, zz);
    }
    for (float x : {b.X0, b.X1})
      for (float y : {b.Y0, b.Y1}) C3Segment(sc.lines, ink, 2, x, y, b.Z0, x, y, b.Ztop);
  }
  return sc;
}
