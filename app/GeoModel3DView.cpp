/*
 * Draws a formation mesh with OpenGL as a scene centred on the origin: terrain, frame, scale bar,
 * graticule, layers and section surfaces. SetupFromModel takes the domain and picks a scale,
 * UpdateScales derives the centre and the vertical scale, and drawing maps coordinates as (value -
 * centre) * scale. Terrain is prepared ahead of drawing, while the overlay and the sections are
 * rebuilt during painting. The camera distance is fitted to the pane until the user zooms. Turning
 * and AVI recording share one timer mode, so they exclude each other.
 */
#include "app/GeoModel3DView.h"

#include <GL/gl.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <algorithm>
#include <cmath>

#include "app/GeoModelFrame.h"
#include "app/GeoSectionPlane.h"
#include "app/GlDraw.h"
#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "core/MathUtil.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/Mesh.h"
#include "platform/CLocale.h"
#include "platform/FileDialog.h"

namespace {

// Most graticule lines per direction: finer intervals over a wide region
// draw none rather than stall the view.
constexpr double kMaxGraticuleLines = 2000;

// Points are stored as a flat run of x, y, z, and readers step through it by three; adding a
// single coordinate would shift all the points after it.
void AddPoint(QZ_SceneStrip& s, float x, float y, float z) {
  s.points.push_back(x);
  s.points.push_back(y);
  s.points.push_back(z);
}

std::string Format(const char* fmt, double v) {
  char buf[64];
  platform::SPrintC(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

// A document passed in takes precedence over the one the framework attaches, and may be null.
QZ_GeoModel3Dview::QZ_GeoModel3Dview(QWidget* parent, QZ_Doc* doc) : QZ_glView(parent), doc_(doc) {
  OnCommand(ID_GEOMODEL_TURN, [this] { ToggleTurn(); });
  OnUpdateCommand(ID_GEOMODEL_TURN, [this](platform::CmdUI& ui) {
    ui.Enable();
    ui.SetCheck(m_timerMode == 1 ? 1 : 0);
  });
  OnCommand(ID_GEOMODEL_AVI, [this] { ToggleAvi(); });
  OnCommand(ID_GEOMODEL_HINTS, [this] { OpenHints(); });
  OnCommand(platform::ID_EDIT_COPY, [this] { OnEditCopy(); });
}

QZ_GeoModel3Dview::~QZ_GeoModel3Dview() = default;

// Null when neither source gives a QZ_Doc, so callers have to check; Model passes the null on.
QZ_Doc* QZ_GeoModel3Dview::Doc() const {
  if (doc_) return doc_;
  return dynamic_cast<QZ_Doc*>(GetDocument());
}

QZ_Mesh* QZ_GeoModel3Dview::Model() const {
  QZ_Doc* d = Doc();
  return d ? d->GetModel() : nullptr;
}

std::string QZ_GeoModel3Dview::CreditText() { return "Lunavex Ver. 1.0"; }

void QZ_GeoModel3Dview::OnInitialUpdate() {
  platform::View::OnInitialUpdate();
  InitGL();
}

void QZ_GeoModel3Dview::OnUpdate(platform::View*, long hint, void*) {
  // Bit 8 of the hint asks for new terrain: 12 contains it, 4 does not. The other updates redraw
  // with the terrain already prepared.
  if (hint & 8) PrepareTerrain();
  DrawScene(1);
}

int QZ_GeoModel3Dview::InitGL() {
  const int ok = QZ_glView::InitGL();
  // Extents and scale must be known before PrepareTerrain, which builds its arrays with them.
  SetupFromModel();
  m_shiftX = m_shiftY = 0.0f;
  PrepareTerrain();
  // The next drawing fits the camera to the pane.
  fittedDistance_ = m_eyeDistance;
  // A size of 0 by 0 differs from that of a visible pane, so the next FitCameraToPane does not
  // stop at its size test. Copying the eye distance above marks the camera as not zoomed.
  fittedWidth_ = fittedHeight_ = 0;
  return ok;
}

namespace {

// The eye-space position of a scene point under the camera of the drawing:
// translate (shift x, shift y, -distance), then rotate about x, y and z (the
// last rotation applies to the point first).
void SceneToEye(float x, float y, float z, float rx, float ry, float rz, double out[3]) {
  // The order of rotation must stay that of the glRotatef calls in DrawScene, or fitting and
  // picking would disagree with the picture. Shift and distance are left to the callers. With rz =
  // 90 and rx = 90, the point (1, 0, 0) goes to (0, 1, 0) and then to (0, 0, 1).
  const double d2r = 3.14159265358979323846 / 180.0;
  const double cz = std::cos(rz * d2r), sz = std::sin(rz * d2r);
  double x1 = cz * x - sz * y, y1 = sz * x + cz * y, z1 = z;
  const double cy = std::cos(ry * d2r), sy = std::sin(ry * d2r);
  const double x2 = cy * x1 + sy * z1, z2 = -sy * x1 + cy * z1;
  // x2 and z2 are both computed from the old pair before either is replaced.
  x1 = x2, z1 = z2;
  const double cx = std::cos(rx * d2r), sx = std::sin(rx * d2r);
  out[0] = x1;
  out[1] = cx * y1 - sx * z1;
  out[2] = sx * y1 + cx * z1;
}

// The vertical opening of the view's perspective: 1 / tan(45 / 2 degrees).
constexpr double kFocal = 2.414213562373095;
// Share of the pane's half-width and half-height that the fitted scene may use.
constexpr double kFitMargin = 0.92;
// The eye distance the base camera opens with.
constexpr float kOpeningDistance = 20.0f;

}  // namespace

// Projects a scene point to pane pixels with y counted downwards. A point on the view axis lands
// in the middle, at (400, 300) in a pane of 800 by 600. Points outside the pane still give true,
// with coordinates beyond its edges; on false the outputs are not written.
bool QZ_GeoModel3Dview::SceneToPane(float x, float y, float z, int w, int h, double* px,
                                    double* py) const {
  if (w <= 0 || h <= 0) return false;
  double e[3];
  SceneToEye(x, y, z, m_rotX, m_rotY, m_rotZ, e);
  // The eye looks along negative z, so a larger rotated z means nearer and reduces the depth.
  const double ex = e[0] + m_shiftX, ey = e[1] + m_shiftY, depth = m_eyeDistance - e[2];
  // Written as a negation so that a NaN depth is rejected along with points at or behind the eye.
  if (!(depth > 0)) return false;
  const double aspect = double(w) / h;
  const double nx = kFocal / aspect * ex / depth, ny = kFocal * ey / depth;
  *px = (nx + 1) * 0.5 * w;
  *py = (1 - ny) * 0.5 * h;
  return true;
}

std::vector<float> QZ_GeoModel3Dview::FittedPoints() {
  // Must come first: BuildOverlay calls UpdateScales, which refreshes the centre and scales used
  // for the box corners below.
  const QZ_SceneOverlay o = BuildOverlay();
  std::vector<float> p;
  const float x0 = float((m_xMin - centre_[0]) * s_), x1 = float((m_xMax - centre_[0]) * s_);
  const float y0 = float((m_yMin - centre_[1]) * s_), y1 = float((m_yMax - centre_[1]) * s_);
  const float z0 = float((m_zMin - centre_[2]) * zs_), z1 = float((m_zMax - centre_[2]) * zs_);
  for (float x : {x0, x1})
    for (float y : {y0, y1})
      for (float z : {z0, z1}) p.insert(p.end(), {x, y, z});
  for (const QZ_SceneStrip& strip : o.strips)
    p.insert(p.end(), strip.points.begin(), strip.points.end());
  // A label's box: as wide as its characters (about 0.7 of the size each)
  // on the side its alignment gives, a size high above and below its anchor.
  for (const QZ_SceneLabel& l : o.labels) {
    const float wide = 0.7f * l.size * float(l.text.size());
    float left = l.x, right = l.x + wide;
    // The low three bits of align give the horizontal side: 2 ends the text at its anchor, 6
    // centres it, and other values start it there. The bar's labels use 30, and 30 & 7 is 6, so
    // half their width lies on each side.
    if ((l.align & 7) == 2) left = l.x - wide, right = l.x;
    if ((l.align & 7) == 6) left = l.x - wide / 2, right = l.x + wide / 2;
    for (float x : {left, right})
      for (float y : {l.y - l.size, l.y + l.size}) p.insert(p.end(), {x, y, l.z});
  }
  return p;
}

// Finds the smallest eye distance at which the collected points stay within the margin, but never
// less than the opening distance. A pane without a size gets the opening distance.
float QZ_GeoModel3Dview::FittingDistance(int w, int h) {
  if (w <= 0 || h <= 0) return kOpeningDistance;
  const double aspect = double(w) / h;
  const std::vector<float> p = FittedPoints();
  double need = kOpeningDistance;
  for (std::size_t k = 0; k + 2 < p.size(); k += 3) {
    double e[3];
    SceneToEye(p[k], p[k + 1], p[k + 2], m_rotX, m_rotY, m_rotZ, e);
    const double ex = std::fabs(e[0] + m_shiftX), ey = std::fabs(e[1] + m_shiftY);
    // Solves the projection for the distance: focal / aspect * ex / (distance - z) must not exceed
    // the margin. With aspect 1, ex 9.2 and z 0 this asks for 2.414 * 9.2 / 0.92, about 24.1,
    // which replaces the opening 20.
    need = std::max(need, e[2] + kFocal / aspect * ex / kFitMargin);
    need = std::max(need, e[2] + kFocal * ey / kFitMargin);
  }
  // Keep the scene well inside the far plane.
  return float(std::min(need, 500.0));
}

void QZ_GeoModel3Dview::FitCameraToPane() {
  // The exact float comparison is meant: both members receive the same value below, so a
  // difference shows that something else has changed the distance. From then on resizing no longer
  // moves the camera.
  if (m_eyeDistance != fittedDistance_) return;  // the user zoomed
  const int w = width(), h = height();
  // An unchanged size ends the work here, so turning the scene does not alter the distance from
  // one drawing to the next.
  if (w == fittedWidth_ && h == fittedHeight_) return;
  m_eyeDistance = fittedDistance_ = FittingDistance(w, h);
  fittedWidth_ = w;
  fittedHeight_ = h;
}

// Without a mesh the former extents and scale stay and the result is false.
bool QZ_GeoModel3Dview::SetupFromModel() {
  QZ_Mesh* mesh = Model();
  if (!mesh) return false;
  const QZ_MeshView& v = *mesh->GetView();
  m_xMin = v.domain.xMin;
  m_xMax = v.domain.xMax;
  m_yMin = v.domain.yMin;
  m_yMax = v.domain.yMax;
  m_zMin = v.domain.zMin;
  m_zMax = v.domain.zMax;
  const float side = std::max(m_xMax - m_xMin, m_yMax - m_yMin);
  // The longer horizontal side becomes 15 scene units: a side of 5000 gives a scale of 0.003. An
  // empty domain falls back to 1 instead of dividing by zero.
  m_scale = side > 0 ? 15.0f / side : 1.0f;
  m_viewTarget = v.viewTarget;
  UpdateScales();
  return true;
}

void QZ_GeoModel3Dview::UpdateScales() {
  s_ = m_scale;
  QZ_Mesh* mesh = Model();
  const QZ_GeoProj* proj = mesh ? mesh->GetView()->projection : nullptr;
  // The projection stretches heights only; without one the vertical scale equals the horizontal.
  zs_ = s_ * (proj ? proj->zScale : 1.0f);
  m_zScale = zs_;
  // Adding in double keeps digits that a float sum of large map coordinates could lose.
  centre_[0] = 0.5 * (double(m_xMin) + m_xMax);
  centre_[1] = 0.5 * (double(m_yMin) + m_yMax);
  centre_[2] = 0.5 * (double(m_zMin) + m_zMax);
}

void QZ_GeoModel3Dview::PrepareTerrain() {
  QZ_Mesh* mesh = Model();
  // Cleared before the model is tested, so terrain of a former model is not drawn when there is
  // none.
  terrains_.clear();
  if (!mesh) return;
  UpdateScales();
  QZ_GeoProj* proj = mesh->GetView()->projection;
  for (const std::shared_ptr<QZ_Dem>& dem : mesh->GetDemLayers()) {
    if (!dem) continue;
    QZ_DemLayer& record = terrains_.emplace_back(dem, proj);
    m_pal.SetName(record.Name());
    // The one palette is set anew to this record's height range before Prepare uses it; the order
    // of these calls matters as soon as there are several terrains.
    m_pal.Set(record.MinHeight(), record.MaxHeight(), 240, 40, 3);
    record.Prepare(s_, zs_, centre_, m_light, 1, &m_pal);
  }
}

// Sections set on the view take precedence over the frame's. The list is not owned here, and null
// means there is no source for one.
const std::vector<QZ_GeoSection>* QZ_GeoModel3Dview::Sections() {
  if (sections_) return sections_;
  auto* frame = dynamic_cast<QZ_GeoModelFrame*>(GetParentFrame());
  return frame ? &frame->Sections() : nullptr;
}

void QZ_GeoModel3Dview::PrepareSections() {
  // The entries hold plain layer pointers, so the list is rebuilt at each drawing instead of being
  // kept while layers may change.
  surfaces_.clear();
  QZ_Mesh* mesh = Model();
  const std::vector<QZ_GeoSection>* sections = Sections();
  QZ_GeoProj* proj = mesh ? mesh->GetView()->projection : nullptr;
  if (!proj || !sections || sections->empty()) return;
  for (const QZ_GeoSection& s : *sections) {
    const QZ_GeoSectionPlane plane(s, *proj);
    for (const std::vector<QZ_Gmap*>* list : {&mesh->GetExtraLayers(), &mesh->GetLayers()})
      for (QZ_Gmap* layer : *list) {
        auto* grid = dynamic_cast<QZ_GmapMesh*>(layer);
        // Layers that are not meshes, hidden layers and null pointers are all passed over;
        // dynamic_cast gives null for a null pointer.
        if (!grid || !grid->IsVisible()) continue;
        std::shared_ptr<QZ_DemEx> surface(grid->MakeSectionSurface(proj, plane));
        if (surface) surfaces_.push_back({grid, std::move(surface)});
      }
  }
}

// Builds lines and labels as plain data without drawing, so FittedPoints can measure the same
// overlay that DrawScene paints.
QZ_SceneOverlay QZ_GeoModel3Dview::BuildOverlay() {
  QZ_SceneOverlay o;
  UpdateScales();
  QZ_Mesh* mesh = Model();
  const QZ_MeshView* settings = mesh ? mesh->GetView() : nullptr;
  QZ_GeoProj* proj = settings ? settings->projection : nullptr;
  // Bit 4 of the option bits turns on the texts; the lines are built either way.
  const bool texts = settings && (settings->optionBits & 4);
  const float s = s_, zs = zs_;
  const float x0 = float((m_xMin - centre_[0]) * s), x1 = float((m_xMax - centre_[0]) * s);
  const float y0 = float((m_yMin - centre_[1]) * s), y1 = float((m_yMax - centre_[1]) * s);
  const float z0 = float((m_zMin - centre_[2]) * zs), z1 = float((m_zMax - centre_[2]) * zs);
  o.cylinder = mesh && mesh->type.find("CYLIND") != std::string::npos;

  if (!o.cylinder) {
    // Scale bar under the box, in km from a map width of 5000 on.
    float W = proj ? proj->GetRegionF()[QZ_GeoProj::kWidth] : m_xMax - m_xMin;
    o.kilometres = W > 4999;
    // W and d are in kilometres until the step is multiplied back. With W 12000, W becomes 12; if
    // the step rounds to 2, n is 6 and d returns to 2000 map units.
    if (o.kilometres) W *= 0.001f;
    // A width of zero or less gives step 0 and no segments, so the division below is skipped and
    // only the closing tick remains.
    float d = W > 0 ? QZ_Math::CeilOneDigitF(W / 10) : 0.0f;
    int n = d > 0 ? int(std::floor(W / d)) : 0;
    n = std::clamp(n, 0, 100);
    if (o.kilometres) d *= 1000;
    o.barSegments = n;
    o.barStep = d;
    QZ_SceneStrip bar;
    bar.separate = true;
    const float y = y0 - 0.2f;
    float x = x0;
    for (int i = 0; i < n; ++i) {
      // Four points make two separate lines, the tick and the base line up to the next tick.
      AddPoint(bar, x, y, z0);
      AddPoint(bar, x, y - 0.1f, z0);
      AddPoint(bar, x, y, z0);
      AddPoint(bar, x + d * s, y, z0);
      if (texts) {
        const double value = o.kilometres ? i * d * 0.001 : double(i) * d;
        // The step, not the value, chooses the decimals, so the labels of one bar agree: a step of
        // 0.5 shows "0.0" and "0.5", a step of 2 shows "0" and "2".
        const double shown = o.kilometres ? d * 0.001 : d;
        o.labels.push_back(
            {x, y0 - 0.4f, z0, Format(shown < 1 ? "%.1f" : "%.0f", value), 0.3f, 30});
      }
      x += d * s;
    }
    // x now stands at the bar's right end, which gets the last tick and the unit in place of a
    // number.
    AddPoint(bar, x, y, z0);
    AddPoint(bar, x, y - 0.1f, z0);
    if (texts) o.labels.push_back({x + 0.2f, y0 - 0.4f, z0, o.kilometres ? "km" : "m", 0.3f, 2});
    o.strips.push_back(std::move(bar));

    // North arrow.
    const float E = x0 - 0.5f, F = y1 - 2;
    QZ_SceneStrip arrow;
    arrow.separate = true;
    arrow.width = 2;
    AddPoint(arrow, E, F, z1);
    AddPoint(arrow, E, F - 2, z1);
    AddPoint(arrow, E, F, z1);
    AddPoint(arrow, E - 0.3f, F - 0.5f, z1);
    AddPoint(arrow, E, F, z1);
    AddPoint(arrow, E + 0.3f, F - 0.5f, z1);
    o.strips.push_back(std::move(arrow));
    if (texts) {
      o.labels.push_back({E, F + 0.7f, z1, "N", 0.5f, 6});
      o.labels.push_back({x0 + 0.1f, y0 - 1.2f, z0, CreditText(), 0.25f, 24});
    }
  }

  // The graticule over the box top.
  const float g = settings ? settings->gridLine : 0.0f;
  // The lower limit also keeps a zero or negative interval out of the divisions and loops below,
  // where it would never reach the end.
  if (proj && g > 0.001f) {
    const double west = settings->lonWest, east = settings->lonEast;
    const double south = settings->latSouth, north = settings->latNorth;
    const bool fits =
        (east - west) / g < kMaxGraticuleLines && (north - south) / g < kMaxGraticuleLines;
    // Lifted slightly above the top of the box so that the lines do not coincide with that plane.
    const float zt = z1 + 0.01f;
    auto place = [&](QZ_SceneStrip& strip, double lon, double lat) {
      double xy[2];
      proj->ToMapXYF(float(lon), float(lat), xy);
      AddPoint(strip, float((xy[0] - centre_[0]) * s), float((xy[1] - centre_[1]) * s), zt);
    };
    if (fits && east > west && north > south) {
      // Starts on a whole degree so that lines fall on round values. For west 10.3 and interval
      // 0.5 it starts at 9, skips 9, 9.5 and 10, and draws 10.5 first.
      for (double L = std::trunc(west - 0.5); L <= east; L += g) {
        if (L < west) continue;
        QZ_SceneStrip m;
        for (double p = south; p < north; p += g) place(m, L, p);
        // The loop stops short of the northern edge, and this point closes the line exactly on it.
        // It also guarantees at least one point, so the subtraction below cannot wrap around.
        place(m, L, north);
        const std::size_t k = m.points.size() - 3;
        if (texts)
          o.labels.push_back(
              {m.points[k], m.points[k + 1] + 0.3f, zt, Format("%6.2f", L), 0.2f, 6});
        o.strips.push_back(std::move(m));
        ++o.meridians;
      }
      for (double P = std::trunc(south - 0.5); P <= north; P += g) {
        if (P < south) continue;
        QZ_SceneStrip m;
        // Same scheme as the meridians, with the eastern edge as the closing point and the place
        // of the label.
        for (double l = west; l < east; l += g) place(m, l, P);
        place(m, east, P);
        const std::size_t k = m.points.size() - 3;
        if (texts)
          o.labels.push_back(
              {m.points[k] + 0.1f, m.points[k + 1] + 0.1f, zt, Format("%5.2f", P), 0.2f, 0});
        o.strips.push_back(std::move(m));
        ++o.parallels;
      }
    }
  }
  return o;
}

void QZ_GeoModel3Dview::DrawScene(int step) {
  // Outside a paint event this only asks for a redraw; the GL calls below run when the view calls
  // back during painting.
  if (!InPaint()) {
    Redraw(step);
    return;
  }
  // The flag blocks a nested drawing. Any return added below must reset it, or later drawings
  // would stop here.
  if (DrawingFlag()) return;
  DrawingFlag() = true;
  QZ_Mesh* mesh = Model();
  const QZ_MeshView* settings = mesh ? mesh->GetView() : nullptr;
  QZ_GeoProj* proj = settings ? settings->projection : nullptr;
  FitCameraToPane();
  const QZ_SceneOverlay overlay = BuildOverlay();  // recomputes zs
  const bool dark = settings && settings->darkBackground;
  const float line = dark ? 1.0f : 0.0f;
  if (dark)
    glClearColor(0, 0, 0, 1);
  else
    glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  glTranslatef(m_shiftX, m_shiftY, -m_eyeDistance);
  glRotatef(m_rotX, 1, 0, 0);
  glRotatef(m_rotY, 0, 1, 0);
  glRotatef(m_rotZ, 0, 0, 1);
  glScalef(1, 1, 1);

  const GLfloat lightPos[] = {-10, 10, 10, 1};
  const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 0}, diffuse[] = {0.6f, 0.6f, 0.6f, 0};
  const GLfloat specular[] = {0.2f, 0.2f, 0.2f, 0}, emission[] = {0, 0, 0, 0};
  // OpenGL transforms a light position by the current matrix, so setting it after the rotations
  // makes the light turn with the scene.
  glLightfv(GL_LIGHT0, GL_POSITION, lightPos);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 30);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);

  for (const QZ_DemLayer& t : terrains_)
    if (t.HasArrays()) t.DrawStrips(step);

  const float x0 = float((m_xMin - centre_[0]) * s_), x1 = float((m_xMax - centre_[0]) * s_);
  const float y0 = float((m_yMin - centre_[1]) * s_), y1 = float((m_yMax - centre_[1]) * s_);
  const float z0 = float((m_zMin - centre_[2]) * zs_), z1 = float((m_zMax - centre_[2]) * zs_);
  glColor3f(line, line, line);
  for (const QZ_SceneStrip& strip : overlay.strips) {
    // The width has to be set before glBegin, since OpenGL does not accept a width change inside a
    // begin/end pair.
    glLineWidth(strip.width);
    glBegin(strip.separate ? GL_LINES : GL_LINE_STRIP);
    for (std::size_t i = 0; i + 2 < strip.points.size(); i += 3)
      glVertex3f(strip.points[i], strip.points[i + 1], strip.points[i + 2]);
    glEnd();
  }
  glLineWidth(1);
  for (const QZ_SceneLabel& l : overlay.labels)
    GlDrawText(l.x, l.y, l.z, l.text.c_str(), l.size, l.align, true);
  if (settings && settings->showFrame) {
    if (overlay.cylinder)
      DrawCylinderFrame((x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, z0, z1);
    else
      DrawBoxFrame(x0, x1, y0, y1, z0, z1);
  }
  if (proj && mesh) {
    // Layers work in map coordinates, so the centring is passed as an offset: s * x + dx equals (x
    // - centre) * s. With centre 1000, scale 0.01 and x 1500, that is 15 - 10 = 5.
    const float dx = float(-centre_[0] * s_), dy = float(-centre_[1] * s_);
    const float dz = float(-centre_[2] * zs_);
    for (QZ_Gmap* layer : mesh->GetExtraLayers())
      if (layer && layer->IsVisible()) layer->DrawGL(proj, s_, dx, dy, dz);
    for (QZ_Gmap* layer : mesh->GetLayers())
      if (layer && layer->IsVisible()) layer->DrawGL(proj, s_, dx, dy, dz);
    // The layers' own texts (a wave layer's time), in black.
    glColor3f(0, 0, 0);
    for (const std::vector<QZ_Gmap*>* list : {&mesh->GetExtraLayers(), &mesh->GetLayers()})
      for (QZ_Gmap* layer : *list) {
        auto* m = dynamic_cast<QZ_GmapMesh*>(layer);
        QZ_GmapMesh::Label3D label;
        if (m && m->IsVisible() && m->SceneLabel(proj, s_, dx, dy, dz, &label))
          GlDrawText(label.x, label.y, label.z, label.text.c_str(), label.size, 0, true);
      }
    // The sections: the mesh layers' surfaces under them and their outline.
    PrepareSections();
    // Uses the surfaces rebuilt just above, before the outlines are drawn over them in red.
    for (const SectionSurface& t : surfaces_)
      t.layer->DrawGLSectionSurface(proj, *t.surface, s_, dx, dy, dz);
    if (const std::vector<QZ_GeoSection>* sections = Sections()) {
      glColor3f(1, 0, 0);
      for (const QZ_GeoSection& s : *sections) {
        const QZ_GeoSectionPlane plane(s, *proj);
        // Distances along and across the section plane, listed around its edge so that the line
        // loop does not cross itself.
        const double corners[4][2] = {
            {0, 0}, {plane.Length(), 0}, {plane.Length(), plane.Width()}, {0, plane.Width()}};
        glBegin(GL_LINE_LOOP);
        for (const auto& c : corners) {
          double q[3];
          plane.PointAt(c[0], c[1], q);
          glVertex3d(dx + s_ * q[0], dy + s_ * q[1], dz + zs_ * q[2]);
        }
        glEnd();
      }
    }
    // Puts back the line colour after the black texts and red outlines.
    glColor3f(line, line, line);
  }
  glPopMatrix();
  glFinish();
  DrawingFlag() = false;
}

// Mode 0 is idle, 1 turning and 2 recording. During a recording this does nothing, so the
// recording's timer goes on.
void QZ_GeoModel3Dview::ToggleTurn() {
  if (m_timerMode == 0) {
    m_timerMode = 1;
    SetTimer(1, 100);
  } else if (m_timerMode == 1) {
    KillTimer(1);
    m_timerMode = 0;
  }
}

void QZ_GeoModel3Dview::ToggleAvi(const std::string& path) {
  if (m_timerMode == 0) {
    const std::string file =
        path.empty() ? platform::FileDialog::AskSave("Save 3D snapshots to AVI file",
                                                     "AVI file (*.avi)|*.avi||", "", "avi")
                     : path;
    // A cancelled dialog or a file that cannot be opened leaves the mode at 0 with no timer
    // started.
    if (file.empty() || !OpenAvi(file, 10)) return;
    m_timerMode = 2;
    SetTimer(2, 100);
  } else if (m_timerMode == 2) {
    // The timer stops and the mode is cleared before the file is closed, so no further tick is due
    // for a closed recording.
    KillTimer(2);
    m_timerMode = 0;
    CloseAvi();
  }
}

void QZ_GeoModel3Dview::OpenHints() {
  if (auto* frame = dynamic_cast<QZ_Frame*>(GetParentFrame()))
    frame->OpenReference("Fenrik_Vyr/3Dview.htm", 0);
}

void QZ_GeoModel3Dview::contextMenuEvent(QContextMenuEvent* e) {
  if (auto* frame = GetParentFrame()) frame->setFocus();
  QMenu menu(this);
  const std::pair<int, const char*> items[] = {{ID_GEOMODEL_TURN, "Rotate"},
                                               {ID_GEOMODEL_AVI, "Save AVI..."},
                                               {platform::ID_EDIT_COPY, "Copy"},
                                               {ID_GEOMODEL_HINTS, "Hints?"}};
  for (auto [id, text] : items) {
    QAction* a = menu.addAction(QString::fromUtf8(text));
    // The action carries its command id, so a choice can be sent through OnCmdMsg like any other
    // command.
    a->setData(id);
    if (id == ID_GEOMODEL_TURN) {
      a->setCheckable(true);
      a->setChecked(m_timerMode == 1);
    }
  }
  // exec returns null when the menu is dismissed, and then nothing is sent. The chosen action
  // belongs to the local menu and is read before that goes out of scope.
  if (QAction* chosen = menu.exec(e->globalPos())) OnCmdMsg(chosen->data().toInt());
}
