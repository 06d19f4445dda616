/*
 * Puts a Coulomb engine on the map: values in the option rows become engine calls, and the
 * engine's sources are drawn flat through a device context or as quads in OpenGL. The rows are
 * shared state: FillRows writes their defaults, and the run, mesh and option methods read them by
 * fixed index when called. Engine positions cross two projections, from engine metres back to
 * longitude and latitude, then through the view's projection to the screen. LoadProject swaps the
 * whole engine, while AddSources extends the one held. Draw and DrawGL return 0 until
 * ProjectSources has received a view.
 */
#include "mapapp/GmapCoulomb.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/Tabulate.h"
#include "coulomb/Coulomb.h"
#include "faults/FaultPatch.h"
#include "faults/GeoProjMapper.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapOptionRow.h"
#include "maplayers/GmapMesh.h"
#include "platform/DC.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "porepressure/SurfaceLoad.h"

namespace {

// Passed as the second value of rows that define only one.
constexpr double kGmapCoulombNone = -2e50;
// Draw uses it to turn a load cell's half sizes into degrees: 1111.949 m north to south become
// 0.01 degree.
constexpr double kGmapCoulombMetresPerDegree = 111194.9;
constexpr platform::COLORREF kGmapCoulombRed = platform::RGB(255, 0, 0);

// The assignment replaces the whole row, so first has to be set after it; rows that pass none end
// with an empty text there.
void GmapCoulombRow(QZ_OptionRow& r, const char* label, const char* kind, const char* hint,
                    double value, double second, int type, const char* first = "") {
  r = QZ_MakeOptionRow(label, kind, hint, value, second, type);
  r.first = first;
}

// Adapts RateResponse to the callback form the tabulator takes. The first argument is the time
// ratio and the second the stress step, the same order as the labels in RunRateTable.
double GmapCoulombRate(QZ_FormulaArgs* a) {
  return QZ_GmapCoulomb::RateResponse(a->first, a->second);
}

// Where an engine position (map metres of the project) or a geographic
// position lands on the map's device context.
struct GmapCoulombPlacer {
  // Both pointers are borrowed; Draw builds the placer on its stack and uses it for one drawing
  // only.
  const QZ_GeoProj* view;
  const QZ_LonLatMapper* engine;  // may be null: only geographic positions then
  int ox, oy;
  double scale;
  // Both offsets are added, so a larger m[1] gives a larger device y. With ox 100, scale 0.5 and
  // m[0] 41 the sum is 120.5, which lround takes to 121.
  platform::POINT FromLonLat(double lon, double lat) const {
    double m[2] = {0, 0};
    view->ToMapXYOffset(lon, lat, m);
    return {int(std::lround(ox + scale * m[0])), int(std::lround(oy + scale * m[1]))};
  }
  // Needs a non-null engine and does not test for it; callers check that first, as Draw does
  // before it calls GmapCoulombPatch.
  platform::POINT FromEngine(double x, double y) const {
    double lon = 0, lat = 0;
    engine->ToLonLat(x, y, lon, lat);
    return FromLonLat(lon, lat);
  }
};

void GmapCoulombArrow(platform::DC& dc, platform::POINT a, double dx, double dy) {
  const platform::POINT b{int(std::lround(a.x + dx)), int(std::lround(a.y + dy))};
  dc.MoveTo(a.x, a.y);
  dc.LineTo(b.x, b.y);
  const double len = std::hypot(dx, dy);
  // A shaft shorter than one device unit gets no head, which also keeps the divisions below away
  // from a zero length.
  if (len < 1) return;
  // The head is a third of the shaft, at most 120 units: a shaft of 300 gets 100, one of 900 gets
  // 120.
  const double ux = dx / len, uy = dy / len, head = std::min(120.0, len / 3);
  for (double s : {-1.0, 1.0}) {
    // Two strokes 25 degrees off the shaft.
    const double c = std::cos(25 * QZ_GeoProj::kDeg2Rad),
                 sn = s * std::sin(25 * QZ_GeoProj::kDeg2Rad);
    // The shaft direction is turned by plus or minus 25 degrees and negated, so each stroke runs
    // back from the tip. For an arrow along +x with head 100 the strokes end 91 units behind the
    // tip and 42 to either side.
    const double hx = -(ux * c - uy * sn) * head, hy = -(ux * sn + uy * c) * head;
    dc.MoveTo(b.x, b.y);
    dc.LineTo(int(std::lround(b.x + hx)), int(std::lround(b.y + hy)));
  }
}

// One patch as the fault's own map drawing shows it (outline, slip colours,
// trace, centre mark and slip arrow), every corner through the map's
// projection. The number of rectangles drawn.
int GmapCoulombPatch(platform::DC& dc, const QZ_FaultPatch& f, const GmapCoulombPlacer& at,
                     const QZ_Pal1C& palette, int flags, double arrowScale) {
  // A divided patch is drawn through its sub-patches alone, to any depth; its own rectangle is
  // neither drawn nor counted.
  if (f.subCount >= 2) {
    int n = 0;
    for (const QZ_FaultPatch& p : f.subPatches)
      n += GmapCoulombPatch(dc, p, at, palette, flags, arrowScale);
    return n;
  }
  // The corners run round the rectangle: lower 1, lower 2, upper 2, upper 1. The fifth repeats the
  // first to close the polyline, while Polygon closes itself and takes four. The code below relies
  // on points 3 and 2 being the upper edge.
  const platform::POINT pts[5] = {at.FromEngine(f.lowerXY1.x, f.lowerXY1.y),
                                  at.FromEngine(f.lowerXY2.x, f.lowerXY2.y),
                                  at.FromEngine(f.xy2.x, f.xy2.y), at.FromEngine(f.xy1.x, f.xy1.y),
                                  at.FromEngine(f.lowerXY1.x, f.lowerXY1.y)};
  // Length of the upper edge on the device; from 1000 units on, a patch also gets its dotted
  // outline and solid trace.
  const double deviceLength = std::hypot(double(pts[2].x - pts[3].x), double(pts[2].y - pts[3].y));
  // The display mode works as two bits: 2 fills with the slip colour, 1 adds the centre mark and
  // arrow. Mode 3 does both, mode 0 neither. A patch that is no source is never filled.
  if (f.isSource && (flags & 2)) {
    const platform::COLORREF c = f.SlipColour(palette);
    platform::BrushSelect b(dc, platform::Brush(c));
    if (deviceLength >= 1000) {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_DOT, 10, kGmapCoulombRed));
      dc.Polygon(pts, 4);
    } else {
      // The null pen leaves small filled patches without a border, so only their colour shows.
      platform::PenSelect pen(dc, platform::Pen(platform::PS_NULL, 0, c));
      dc.Polygon(pts, 4);
    }
  } else {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_DOT, 10, kGmapCoulombRed));
    dc.Polyline(pts, 5);
  }
  // Drawn after the fill and the outline so that the trace stays on top of them.
  if (deviceLength >= 1000) {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, kGmapCoulombRed));
    dc.MoveTo(pts[3].x, pts[3].y);
    dc.LineTo(pts[2].x, pts[2].y);
  }
  if (!(flags & 1)) return 1;
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(221, 221, 255)));
  const platform::POINT c = at.FromEngine(f.centre.x, f.centre.y);
  dc.Ellipse(c.x - 25, c.y - 25, c.x + 25, c.y + 25);
  // The slip direction in the fault's own frame, turned into the map's by a
  // short step through both projections.
  const double a = -std::cos(f.slip.rake), b = std::sin(f.slip.rake);
  // Since a is minus the cosine, this is cos(rake) times the strike direction minus sin(rake)
  // times the dip direction: rake 0 points along strike, rake 90 degrees against the dip
  // direction.
  const double mx = -a * f.strikeDir.x - b * f.dipDir.x, my = -a * f.strikeDir.y - b * f.dipDir.y;
  const double h = std::hypot(mx, my);
  // Without a horizontal part there is no direction to show; the rectangle is already drawn and
  // still counts.
  if (h < 1e-9) return 1;
  // Steps 100 m from the centre along the slip. Dividing by h makes the step independent of the
  // vector's length, and placing both ends through the projections picks up any rotation between
  // them.
  const platform::POINT e = at.FromEngine(f.centre.x + 100 * mx / h, f.centre.y + 100 * my / h);
  const double dx = e.x - c.x, dy = e.y - c.y, dl = std::hypot(dx, dy);
  // Device points are whole numbers, so on a small scale both ends can coincide; the arrow is then
  // left out instead of dividing by zero.
  if (dl < 1e-9) return 1;
  // Draw passes 1000 / maxSlip as the scale, so with a maximum of 5 a slip of 2.5 gives 500 units
  // before the factor h shortens steep directions. Patches that are no source get a fixed 500.
  const double amount = (f.isSource ? f.slip.amount * arrowScale : 500.0) * h;
  GmapCoulombArrow(dc, c, dx / dl * amount, dy / dl * amount);
  return 1;
}

// The 3-D quads of one patch (or its sub-patches).
void GmapCoulombPatchGL(const QZ_FaultPatch& f, const QZ_LonLatMapper& engine,
                        const QZ_GeoProj& view, double scale, double dx, double dy, double dz,
                        const QZ_Pal1C& palette) {
  // As in the flat drawing, sub-patches replace their parent, so the two never overlap in the same
  // plane.
  if (f.subCount > 1) {
    for (const QZ_FaultPatch& p : f.subPatches)
      GmapCoulombPatchGL(p, engine, view, scale, dx, dy, dz, palette);
    return;
  }
  // This colour remains for patches that are no source; for a source the palette call overwrites
  // it.
  float rgb[3] = {0.6f, 0.5f, 0.5f};
  if (f.isSource)
    palette.ValueToGLColor(float(std::hypot(f.slip.amount, f.slip.opening)), rgb, 0.9f);
  glColor4f(rgb[0], rgb[1], rgb[2], 0.8f);
  // Heights take the view's vertical factor on top of the common scale; x and y do not.
  const double zs = scale * view.zScale;
  // GL_QUADS joins the vertices in the order given, so the corners must follow the perimeter;
  // swapping two would fold the quad across itself.
  const struct {
    double x, y, z;
  } corners[4] = {{f.lowerXY1.x, f.lowerXY1.y, f.bottomZ},
                  {f.lowerXY2.x, f.lowerXY2.y, f.bottomZ},
                  {f.xy2.x, f.xy2.y, f.topZ},
                  {f.xy1.x, f.xy1.y, f.topZ}};
  glBegin(GL_QUADS);
  for (const auto& c : corners) {
    double lon = 0, lat = 0, m[2] = {0, 0};
    // Engine metres mean nothing in the view's projection, hence the detour through longitude and
    // latitude for each corner.
    engine.ToLonLat(c.x, c.y, lon, lat);
    view.ToMapXY(lon, lat, m);
    glVertex3f(float(dx + scale * m[0]), float(dy + scale * m[1]), float(dz + zs * c.z));
  }
  glEnd();
}

}  // namespace

// The engine exists from the start, so AddSources can fill it without a project having been
// loaded.
QZ_GmapCoulomb::QZ_GmapCoulomb(const std::string& path, const std::string& title)
    : QZ_Gmap(path), engine_(std::make_unique<QZ_Coulomb>()) {
  header.shortName = title;
  helpDoc = "Lunavex_CFS.pdf";
  header.varCount = 0;
  FillRows();
}

// Defined here, where QZ_Coulomb is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete the engine.
QZ_GmapCoulomb::~QZ_GmapCoulomb() = default;

// The row indices are a contract with the rest of the class, which reads rows by number. Inserting
// or moving a row means changing those readers and kRowCount together.
void QZ_GmapCoulomb::FillRows() {
  // Clears every slot of the array, including those past kRowCount, before the rows in use are
  // filled.
  for (auto& row : header.rows) row = QZ_OptionRow();
  QZ_OptionRow* r = header.rows;
  const double none = kGmapCoulombNone;
  GmapCoulombRow(r[0], "Seperate", "", "Deformation & Coulomb Failure Stress", 0, none, 0);
  GmapCoulombRow(r[1], "S. fault", "0:Outline\n1:Arrow\n2:Color bar\n3:Full\n",
                 "Option for the visualization of source faults", 3, none, 0);
  GmapCoulombRow(r[2], "max. Slip", "##.#", "m, maximum slip", 5, none, 1);
  GmapCoulombRow(r[3], "Seperate", "",
                 "File utility, create, load, save a CoulombVyr model. ?=Lunavex_Files.pdf", 0,
                 none, 0);
  GmapCoulombRow(r[4], "Do..",
                 "1: Create new <xml> file\n2: Load main <xml> file\n3: Add Lake/faults\n4: Lunch "
                 "Lunavex\n",
                 "CoulombVyr <xml> file", 2, 300, 0);
  GmapCoulombRow(r[5], "Seperate", "", "Sources", 0, none, 0);
  GmapCoulombRow(r[6], "Effects from other Object Map", "QZ_CHECK",
                 "Calculate additional effects from possible sources in the Object Map list", 1,
                 none, 3, "Object Map");
  GmapCoulombRow(r[7], "Option..", "BT:", "Show working sheet for the calculation of dCFSs", 90,
                 none, 0);
  GmapCoulombRow(r[8], "Seperate", "", "dCFS calculation", 0, none, 0);
  GmapCoulombRow(r[9], "Time-0:", "JD:", "t0, 0-time(utc) for calculation of dCFS",
                 TodayJulianDay(), none, 3);
  // The range text in the kind field is data, not just a display format: RunPoint hands it to
  // PointTimeSeries as the time range.
  GmapCoulombRow(r[10], "t", "=-10, 10, +=0.01 day", "Time ange for history calculation", 0, none,
                 3);
  GmapCoulombRow(r[11], "Lo: p1, p2", "##.#", "km, longtitude of two points", 104.033, 105.033, 3);
  GmapCoulombRow(r[12], "La: p1, p2", "##.#", "km, latitude of two points", 30.1901, 30.1901, 3);
  // Altitudes are in km and negative below the surface; Point converts them to metres.
  GmapCoulombRow(r[13], "Alt: p1, p2", "##.#", "km, altitude of two points", -7.5, -7.5, 3);
  // The first value is the choice RunPoint acts on; the second, 10, equals the command number that
  // RunOption routes there.
  GmapCoulombRow(r[14], "Run..",
                 "0: Move map center to p1\n1: dCFS(p0,t0)\n2: dCFS(t[t0-t1], p0)[type=1]\n3: "
                 "dCFS(r[p0-p1], t0)[type=1]\n",
                 "dCFS calculation", 0, 10, 0);
  GmapCoulombRow(r[15], "nX, nY", "###", "Grid number in X- and Y-directions, respectively", 101,
                 101, 3);
  // The first value is the number of depth levels, the second the greatest depth in km, entered as
  // a positive number.
  GmapCoulombRow(r[16], "nZ, Zd", "###", "nZ, Hmax(km), Z-grids and the maximum depth", 11, 20, 3);
  GmapCoulombRow(r[17], "3D Mesh", "BT:", "Make 3D MESH of dCFS & other functions", 20, 2, 0);
  GmapCoulombRow(r[18], "Seperate", "",
                 "R(t, dCFS, A, Sigma, ta), seismic modle of Dieterich (1994, JGR 99, 2601-2618)",
                 0, none, 0);
  GmapCoulombRow(r[19], "dCFF/A/s, ta", "###",
                 "dCFF/A/s, normalized stress change; ta, characteristic time in year", 1, 10, 3);
  GmapCoulombRow(r[20], "R(t)..", "BT:", "Seismic rate change due to stress change", 20, 1, 0);
  header.rowCount = kRowCount;
}

// Surface loads alone are enough for a model here, whereas DrawGL also asks for at least one
// fault.
bool QZ_GmapCoulomb::HasModel() const {
  return engine_ && (engine_->FaultCount() > 0 || engine_->SurfaceLoadCount() > 0);
}

int QZ_GmapCoulomb::DisplayMode() const { return engine_ ? engine_->display.slipMode : 3; }
double QZ_GmapCoulomb::MaxSlip() const { return engine_ ? engine_->display.slipMax : 0.2; }

double QZ_GmapCoulomb::RateResponse(double tOverTa, double dTao) {
  return 1.0 / ((std::exp(-dTao) - 1.0) * std::exp(-tOverTa) + 1.0);
}

// The box is filled before the final test, so an empty or inverted region leaves numbers in it
// although the answer is false. Callers must check the result first.
bool QZ_GmapCoulomb::ProjectRegion(double box[4]) const {
  const QZ_GeoProj* p = engine_ ? engine_->GetProjection() : nullptr;
  if (!p) return false;
  const float* r = p->GetRegionF();
  box[0] = r[QZ_GeoProj::kWest], box[1] = r[QZ_GeoProj::kEast];
  box[2] = r[QZ_GeoProj::kSouth], box[3] = r[QZ_GeoProj::kNorth];
  return box[0] < box[1] && box[2] < box[3];
}

int QZ_GmapCoulomb::OnOptionChanged(int row) {
  if (!engine_) return 0;
  if (row == 1) {
    // The fraction is cut off and the rest limited to the four modes: 2.9 becomes 2, 7 becomes 3.
    // Only the engine's copy is limited; the row keeps what was entered.
    engine_->display.slipMode = std::clamp(int(header.rows[1].value), 0, 3);
    return kQZ_RedrawView;
  }
  if (row == 2) {
    // A maximum slip of 0 or less would leave no colour range.
    if (header.rows[2].value > 0 && std::isfinite(header.rows[2].value))
      engine_->display.slipMax = header.rows[2].value;
    return kQZ_RedrawView;
  }
  return 0;
}

// A null view switches drawing off again, because mapView_ follows the pointer.
int QZ_GmapCoulomb::ProjectSources(QZ_GeoProj* view) {
  view_ = view;
  mapView_ = view != nullptr;
  // The loads are placed with the engine's projection, not the view's; Draw later takes the cells'
  // longitude and latitude through the view.
  if (engine_ && engine_->projection)
    for (auto& load : engine_->surfaceLoads)
      if (load) load->SetProjection(engine_->projection);
  return 1;
}

int QZ_GmapCoulomb::LoadProject(QZ_GeoProj* view, const std::string& path, std::string* error) {
  // The view is kept even when the read below fails. It does not set mapView_, so loading alone
  // does not enable drawing.
  if (view) view_ = view;
  std::string why;
  // The project is read into a separate engine, so a failure leaves the current one untouched.
  std::unique_ptr<QZ_Coulomb> fresh = QZ_Coulomb::OpenProject(path, &why);
  if (!fresh) {
    platform::LogText(platform::LogLevel::Warning, "Coulomb layer: " + why);
    if (error) *error = why;
    return 0;
  }
  // Destroys the old engine; pointers obtained earlier from GetCoulomb are invalid from here on.
  engine_ = std::move(fresh);
  if (error) *error = engine_->projectTruncation;
  // Draw compares the view with this box. Without a valid project region the previous box stays.
  if (double box[4]; ProjectRegion(box)) {
    const QZ_GeoProj* p = engine_->GetProjection();
    SetDataBox(float(box[0]), float(box[1]), float(box[2]), float(box[3]),
               p->GetRegionF()[QZ_GeoProj::kZmin], p->GetRegionF()[QZ_GeoProj::kZmax]);
  }
  // The loads' cells in the new engine's projection; the map hands the
  // layer its view again before the next drawing.
  for (auto& load : engine_->surfaceLoads)
    if (load && engine_->projection) load->SetProjection(engine_->projection);
  return 1;
}

int QZ_GmapCoulomb::AddSources(QZ_GeoProj* view, const std::string& path, std::string* notRead) {
  if (notRead) notRead->clear();
  if (!engine_) return 0;
  if (view) view_ = view;
  // The reader fills this temporary project, and its sources move to the engine only after the
  // read has returned.
  QZ_CoulombProject project;
  project.path = path;
  const std::size_t sep = path.find_last_of("/\\");
  // The folder keeps its separator: data/lakes/a.xml gives data/lakes/, and a bare file name gives
  // an empty folder.
  project.folder = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
  project.domain = engine_->domain;
  if (const QZ_GeoProj* p = engine_->GetProjection()) {
    // The mapper is built on the cloned projection, so the clone has to be in place first.
    project.projection.reset(p->Clone());
    project.mapper = std::make_unique<QZ_GeoProjMapper>(project.projection.get());
  }
  QZ_CoulombProjectReader reader(project);
  reader.ReadSourceBlocks(path);
  if (notRead) *notRead = reader.BlocksNotRead();
  const int added = int(project.faults.size() + project.loads.size());
  for (auto& f : project.faults) engine_->AddFault(std::move(f));
  for (auto& l : project.loads) {
    // The loads' cells are placed again with the engine's own projection.
    if (engine_->projection) l->SetProjection(engine_->projection);
    engine_->surfaceLoads.push_back(std::move(l));
  }
  // Linking runs once, after all new faults are in the engine, and is skipped when nothing was
  // added.
  if (added > 0) engine_->LinkFaultChain();
  return added;
}

// Any p other than 0 selects the second point. Values that are not finite also give false, and out
// is then left unwritten.
bool QZ_GmapCoulomb::Point(int p, double out[3]) const {
  if (!engine_ || !engine_->projection) return false;
  const double lon = p == 0 ? header.rows[11].value : header.rows[11].value2;
  const double lat = p == 0 ? header.rows[12].value : header.rows[12].value2;
  const double alt = p == 0 ? header.rows[13].value : header.rows[13].value2;
  if (!std::isfinite(lon) || !std::isfinite(lat) || !std::isfinite(alt)) return false;
  engine_->projection->ToMapXY(lon, lat, out[0], out[1]);
  // Kilometres to metres: -7.5 becomes -7500.
  out[2] = alt * 1000.0;
  return true;
}

// CreateLayer also answers to command 20, for the mesh row; here the same number means the rate
// table.
int QZ_GmapCoulomb::RunOption(QZ_GeoProj* proj, int command, QZ_MultiVarObj* table) {
  if (command == 10) return RunPoint(proj, table);
  if (command == 20) return RunRateTable(table);
  return 0;
}

int QZ_GmapCoulomb::RunPoint(QZ_GeoProj* proj, QZ_MultiVarObj* table) {
  const int choice = int(header.rows[14].value);
  const double lon1 = header.rows[11].value, lat1 = header.rows[12].value;
  if (choice == 0) {
    // Moving the centre needs only a valid first point, so this choice is handled before the check
    // for a model.
    if (!std::isfinite(lon1) || !std::isfinite(lat1)) return 0;
    if (proj) proj->SetCentre(lon1, lat1);
    // The map that holds the layer centres its view on p1 itself.
    if (auto* doc = dynamic_cast<CTerrovaDoc*>(host); doc && doc->GetBaseMap()) {
      doc->GetBaseMap()->SetViewCorner(lon1, lat1, true);
      doc->UpdateAllViews(nullptr, 0x100);
    }
    return kQZ_RedrawView;
  }
  if (choice < 1 || choice > 3) return 0;
  double p1[3], p2[3];
  // Both points must be valid for each calculation, even for choices 1 and 2, which use only the
  // first.
  if (!Point(0, p1) || !Point(1, p2)) {
    platform::MessageBox::Show(
        "No Coulomb model is loaded: load one with \"Do..\", \"2: Load main <xml> file\".");
    return 0;
  }
  const double t0 = header.rows[9].value;
  if (choice == 1) {
    QZ_Vector3D u;
    double strain[6] = {}, stress[6] = {}, result[4] = {};
    engine_->PointReport(float(p1[0]), float(p1[1]), float(p1[2]), &engine_->receiver, u, strain,
                         stress, result, t0, 1, "");
    // The volume change is the sum of the three normal strains, shown in millionths: 2e-7, 1e-7
    // and -1e-7 add up to 0.2.
    const double evol = (strain[0] + strain[1] + strain[2]) * 1e6;
    platform::MessageBox::Show(platform::StrFormat(
        "Disp(%fmm, %fmm, %fmm), Volumetric strain=%.4f(1e-6), dTao=%.0fPa, dSn=%.0fPa, "
        "dCFS=%.0fPa\n",
        u.x * 1000.0, u.y * 1000.0, u.z * 1000.0, evol, result[0], result[1], result[2]));
    return 0;
  }
  // The point report above goes to a message box; the series and the profile need a table to write
  // to.
  if (!table) return 0;
  if (choice == 2) {
    engine_->PointTimeSeries(float(p1[0]), float(p1[1]), float(p1[2]), &engine_->receiver,
                             header.rows[10].kind, *table, t0);
    table->header[0] = platform::StrFormat("Lo=%.4f, La=%.4f, Dep=%.2fm", lon1, lat1, p1[2]);
    return kQZ_RedrawView;
  }
  engine_->LineProfile(float(p1[0]), float(p1[1]), float(p1[2]), float(p2[0]), float(p2[1]),
                       float(p2[2]), 500, *table, &engine_->receiver, t0);
  table->header[0] =
      platform::StrFormat("P1(Lo=%.4f, La=%.4f, Dep=%.2fm)->P2(Lo=%.4f, La=%.4f, Dep=%.2fm)", lon1,
                          lat1, p1[2], header.rows[11].value2, header.rows[12].value2, p2[2]);
  return kQZ_RedrawView;
}

int QZ_GmapCoulomb::RunRateTable(QZ_MultiVarObj* table) {
  if (!table) return 0;
  const double a = header.rows[19].value;
  // The negated comparison also rejects NaN. A value of 0 would make the step of the range below
  // zero.
  if (!(a > 0) || !std::isfinite(a)) {
    platform::MessageBox::Show("dCFF/A/s must be a positive number.");
    return 0;
  }
  QZ_FormulaArgs args;
  QZ_FormulaLabels names;
  names.first = "t/ts";
  names.second = "dTao";
  names.result = "R(t)/r";
  // Spans half to twice the entered value in steps of half: 1 gives 0.5 to 2 in steps of 0.5.
  const std::string steps = platform::StrFormat("%f, %f, +=%f", a / 2, 2 * a, a / 2);
  // Time grows by a factor of 1.5 per step, which covers the five decades from 0.001 to 100 with
  // few rows.
  table->TabulateFunctionVsFirst(&GmapCoulombRate, &args, names, "0.001, 100, *=1.5", steps.c_str(),
                                 0);
  return kQZ_RedrawView;
}

QZ_Gmap* QZ_GmapCoulomb::CreateLayer(QZ_GeoProj* proj, int command) {
  if (command != 20 || !engine_ || !HasModel()) return nullptr;
  // Remembers the passed projection only if no view is known; a view already held takes precedence
  // over proj.
  if (!view_) view_ = proj;
  const QZ_GeoProj* v = view_ ? view_ : proj;
  if (!v) return nullptr;
  const float* r = v->GetRegionF();
  const float w = r[QZ_GeoProj::kWest], e = r[QZ_GeoProj::kEast];
  const float s = r[QZ_GeoProj::kSouth], n = r[QZ_GeoProj::kNorth];
  const int nx = int(header.rows[15].value), ny = int(header.rows[15].value2);
  const int nz = int(header.rows[16].value);
  const double depth = header.rows[16].value2;
  // Sizes beyond these make grids no map can hold.
  if (!(w < e) || !(s < n) || nx < 2 || ny < 2 || nz < 1 || nx > 1001 || ny > 1001 || nz > 201 ||
      !(depth >= 0) || !std::isfinite(depth)) {
    platform::MessageBox::Show(
        "The 3D mesh needs 2 to 1001 grids in X and Y, 1 to 201 in Z and a depth of 0 km or more.");
    return nullptr;
  }
  // Depth turns into negative height in metres, so 20 km gives levels from -20000 up to 0.
  std::unique_ptr<QZ_GmapMesh> mesh = engine_->MakeMeshLayer(
      w, e, nx, s, n, ny, float(-depth * 1000.0), 0.0f, nz, header.rows[9].value);
  // The caller takes ownership of the returned layer.
  return mesh.release();
}

int QZ_GmapCoulomb::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  // Origin and projection are stored before the early returns, so they are updated even when
  // nothing is drawn.
  drawOrigin = {ox, oy};
  proj = p;
  if (!p || !engine_ || !mapView_ || !HasModel()) return 0;
  const float* r = p->GetRegionF();
  // The view's region overlaps the layer's data box.
  if (r[QZ_GeoProj::kEast] < header.west || r[QZ_GeoProj::kWest] > header.east ||
      r[QZ_GeoProj::kNorth] < header.south || r[QZ_GeoProj::kSouth] > header.north)
    return 0;
  // Keeps the divisor of the arrow scale and the width of the colour range above zero.
  const double maxSlip = MaxSlip() > 0 ? MaxSlip() : 0.2;
  const GmapCoulombPlacer at{p, engine_->projection, ox, oy, double(scale)};
  int drawn = 0;
  QZ_Pal1C slip;
  slip.SetName("Slip, m");
  slip.Set(-maxSlip, maxSlip, 90, 90, 3);
  for (const auto& fp : engine_->faults) {
    if (!fp || !fp->isSource || !fp->isVisible) continue;
    // The stored end points serve only when the engine has no projection; otherwise they are
    // recomputed from the engine's coordinates.
    double l1 = fp->lon1, a1 = fp->lat1, l2 = fp->lon2, a2 = fp->lat2;
    if (at.engine) {
      at.engine->ToLonLat(fp->xy1.x, fp->xy1.y, l1, a1);
      at.engine->ToLonLat(fp->xy2.x, fp->xy2.y, l2, a2);
    }
    // The midpoint of the trace decides for the whole fault: ends at longitudes 103 and 105 are
    // tested at 104.
    if (!p->InRegion(0.5 * (l1 + l2), 0.5 * (a1 + a2))) continue;
    float s1 = 0, s2 = 0;
    fp->GetSlipComponents(s1, s2);
    {
      // The block ends the pen's life before GmapCoulombPatch selects pens of its own.
      platform::PenSelect pen(
          dc, platform::Pen(platform::PS_SOLID, 40, slip.ValueToColor(std::hypot(s1, s2), 1.0)));
      const platform::POINT b = at.FromLonLat(l2, a2), a = at.FromLonLat(l1, a1);
      dc.MoveTo(b.x, b.y);
      dc.LineTo(a.x, a.y);
    }
    if (at.engine) GmapCoulombPatch(dc, *fp, at, slip, DisplayMode(), 1000.0 / maxSlip);
    // Counts the fault once, however many rectangles its sub-patches produced.
    ++drawn;
  }
  QZ_Pal1C water;
  water.SetName("WH, m");
  // The depth colours follow the slip maximum, so changing row 2 recolours the loads too: a
  // maximum of 5 sets the top at 100.
  water.Set(0, 20 * maxSlip, 210, 210, 2);
  for (const auto& load : engine_->surfaceLoads) {
    if (!load || !load->IsVisible()) continue;
    for (const QZ_SurfLoadCell& c : load->cells) {
      if (c.state < 0 || !p->InRegion(c.longitude, c.latitude)) continue;
      const double dlat = c.halfWidth / kGmapCoulombMetresPerDegree;
      // A degree of longitude shrinks with the cosine of latitude: 1111.949 m are 0.01 degree at
      // the equator but 0.02 at 60 degrees. The lower limit of 0.01 keeps the quotient finite at
      // the poles.
      const double dlon =
          c.halfLength / (kGmapCoulombMetresPerDegree *
                          std::max(0.01, std::cos(c.latitude * QZ_GeoProj::kDeg2Rad)));
      const platform::COLORREF colour = water.ValueToColor(c.depth, 1.0);
      const platform::POINT q[4] = {at.FromLonLat(c.longitude - dlon, c.latitude - dlat),
                                    at.FromLonLat(c.longitude + dlon, c.latitude - dlat),
                                    at.FromLonLat(c.longitude + dlon, c.latitude + dlat),
                                    at.FromLonLat(c.longitude - dlon, c.latitude + dlat)};
      // Pen and brush share one colour, so no border shows between neighbouring cells.
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 0, colour));
      platform::BrushSelect brush(dc, platform::Brush(colour));
      dc.Polygon(q, 4);
      ++drawn;
    }
  }
  return drawn;
}

int QZ_GmapCoulomb::DrawGL(QZ_GeoProj* p, float scale, float dx, float dy, float dz) {
  // Only faults are drawn in 3-D, and their corners need the engine's projection, so a model of
  // loads alone gives 0.
  if (!p || !engine_ || !mapView_ || !engine_->projection || engine_->FaultCount() == 0) return 0;
  const double maxSlip = MaxSlip() > 0 ? MaxSlip() : 0.2;
  QZ_Pal1C slip;
  slip.SetName("Slip, m");
  slip.Set(-maxSlip, maxSlip, 90, 90, 3);
  for (const auto& fp : engine_->faults)
    if (fp && fp->isSource && fp->isVisible)
      GmapCoulombPatchGL(*fp, *engine_->projection, *p, scale, dx, dy, dz, slip);
  return 1;
}
