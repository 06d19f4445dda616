/*
 * Builds a coloured relief mesh from the document's render raster and draws it with OpenGL,
 * together with the visible layers, the sections, a depth box, a north arrow and a scale bar.
 * BuildTerrainMesh fills the mesh on the first update, on an update with bit 8 of the hint, and
 * after a drawing that finds the 2-D map's compose counter changed. DrawScene draws only inside a
 * paint event; called from elsewhere it just asks for one. Menu items go through the command
 * handlers set in the constructor, which change the opening mode or the document's scene flags and
 * ask for a redraw.
 */
#include "mapapp/ui/Gmap3DView.h"

#include <GL/gl.h>

#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <cmath>
#include <memory>

#include "app/GlDraw.h"
#include "faults/GmapProfile.h"
#include "faults/ProfileSectionPlane.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Geometry.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapMesh.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainFrame.h"

namespace {

// Starts at w itself and climbs the parents. The result is null when the view stands outside a map
// frame, so each caller tests it.
CGmapFrame* Gmap3DFrame(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* f = dynamic_cast<CGmapFrame*>(w)) return f;
  return nullptr;
}

// Status pane 0, painted with the next event: an immediate repaint would
// paint the other waiting panes (the 2-D map) in the middle of an update.
void Gmap3DStatus(const std::string& text) {
  platform::Application* app = platform::Application::Instance();
  if (app && app->GetMainFrame()) app->GetMainFrame()->SetStatusTextLater(0, text);
}

// The 2-D map's picture and where the raster's cells lie on it.
struct Gmap3DPicture {
  QImage image;
  CTerrovaView* view = nullptr;
  int origin[2] = {0, 0};
  int place[5] = {0, 0, 0, 0, 1};
  int rows = 0;
};

// Colour callback of the mesh builder: fills one raster row, three bytes per cell, from the 2-D
// map's picture. A cell that falls outside the picture is skipped, so its bytes stay as the caller
// set them.
void Gmap3DColourOf(void* data, int i, int cols, unsigned char* bgr) {
  auto* p = static_cast<Gmap3DPicture*>(data);
  if (!p->view || p->image.isNull()) return;
  // A step of zero or less would put all cells on one spot, so it counts as 1. With step 4 and 10
  // rows, row 0 lies (10-1-0)*4+2 = 38 page units below the raster's top edge and row 9 lies 2
  // below it.
  const int step = p->place[4] > 0 ? p->place[4] : 1;
  for (int j = 0; j < cols; ++j, bgr += 3) {
    // Raster row i counts from the south; the cell's middle in page units.
    const platform::POINT logical{
        p->origin[0] + p->place[0] + j * step + step / 2,
        p->origin[1] - (p->place[1] + (p->rows - 1 - i) * step + step / 2)};
    const platform::POINT d = p->view->DevicePoint(logical);
    if (d.x < 0 || d.y < 0 || d.x >= p->image.width() || d.y >= p->image.height()) continue;
    // The mesh takes blue first, red last.
    const QRgb c = p->image.pixel(d.x, d.y);
    bgr[0] = std::uint8_t(qBlue(c)), bgr[1] = std::uint8_t(qGreen(c));
    bgr[2] = std::uint8_t(qRed(c));
  }
}

}  // namespace

CGmap3Dview::CGmap3Dview(QWidget* parent) : QZ_glView(parent) {
  setObjectName(QStringLiteral("3D"));
  OnCommand(kCmdAutoRotate, [this] { ToggleRotate(); });
  OnCommand(kCmdRotation2Avi, [this] { OnRotation2Avi(); });
  OnCommand(kCmdSaveBmp, [this] { OnSaveBmp(); });
  // The two opening commands share one state: 0 closed, 1 and 2 the two ways of opening. Choosing
  // the current one again closes it, choosing the other switches straight over, so both are never
  // on together.
  OnCommand(kCmdOpenDormer, [this] {
    opening_ = opening_ == 1 ? 0 : 1;
    Redraw(1);
  });
  OnCommand(kCmdOpenDormerFull, [this] {
    opening_ = opening_ == 2 ? 0 : 2;
    Redraw(1);
  });
  OnCommand(kCmdTextOnOff, [this] {
    // The switch lives in the document's scene options and not in this view; TextShown reads the
    // same bit for the drawing and for the menu's check mark.
    if (CTerrovaDoc* doc = GetDoc()) doc->GetSceneOptions()->flags ^= 4;
    Redraw(1);
  });
  OnCommand(kCmdHints, [this] {
    if (CGmapFrame* f = Gmap3DFrame(this)) f->OpenReference("3D_view.htm", 0);
  });
}

CGmap3Dview::~CGmap3Dview() = default;

CTerrovaDoc* CGmap3Dview::GetDoc() const { return dynamic_cast<CTerrovaDoc*>(GetDocument()); }

bool CGmap3Dview::TextShown() const {
  CTerrovaDoc* doc = GetDoc();
  return doc && (doc->GetSceneOptions()->flags & 4);
}

void CGmap3Dview::OnInitialUpdate() {
  platform::View::OnInitialUpdate();
  InitGL();
  BuildTerrainMesh();
}

// The mesh is renewed before the drawing is asked for, so the next paint shows the new raster.
void CGmap3Dview::OnUpdate(platform::View*, long hint, void*) {
  if (hint & 8) BuildTerrainMesh();
  Gmap3DStatus("Updating the 3-D map...");
  DrawScene(1);
}

// Fits the region's width to 15 scene units. A region 300 wide and 200 high with zScale 2 gives hs
// = 0.05 and vs = 0.1, so the map covers 15 by 10 units. A width or height that is not positive
// becomes 1, which keeps the division valid; without a projection all four values stay 1.
void CGmap3Dview::Scales(double* W, double* H, double* hs, double* vs) const {
  *W = *H = 1;
  *hs = *vs = 1;
  // The scene is the view's region: the render raster is loaded for it and
  // the layers and sections are drawn through the view's projection.
  CTerrovaDoc* doc = GetDoc();
  const QZ_GeoProj* p = doc ? doc->GetProjection() : nullptr;
  if (!p) return;
  const float* r = p->GetRegionF();
  *W = r[QZ_GeoProj::kWidth] > 0 ? r[QZ_GeoProj::kWidth] : 1;
  *H = r[QZ_GeoProj::kHeight] > 0 ? r[QZ_GeoProj::kHeight] : 1;
  *hs = 15.0 / *W;
  *vs = *hs * p->zScale;
}

// Zero stands for "no map view yet", which differs from the -1 that meshComposes_ starts with.
int CGmap3Dview::MapComposes() const {
  CGmapFrame* f = Gmap3DFrame(const_cast<CGmap3Dview*>(this));
  CTerrovaView* map = f ? f->MapView() : nullptr;
  return map ? map->Pictures().Composes() : 0;
}

void CGmap3Dview::RebuildIfStale() {
  // The 2-D map made its picture (and loaded its raster) again since the
  // mesh was built: the mesh follows, after this drawing.
  const int composes = MapComposes();
  if (composes == meshComposes_) return;
  // Noted before the timer fires, so that further drawings in the meantime do not queue a second
  // rebuild.
  meshComposes_ = composes;
  // The view is the timer's context object, so the call is dropped if the view is destroyed first.
  QTimer::singleShot(0, this, [this] {
    BuildTerrainMesh();
    update();
  });
}

// The counter is noted at the start, since the mesh now belongs to the map picture of this count.
// Without a raster the mesh is emptied, and DrawScene then works with zero rows and columns.
int CGmap3Dview::BuildTerrainMesh() {
  meshComposes_ = MapComposes();
  Gmap3DStatus("Creating 3D data...");
  CTerrovaDoc* doc = GetDoc();
  QZ_Dem* dem = doc ? doc->GetDem() : nullptr;
  if (!dem || !dem->GetHeights()) {
    mesh_ = QZ_TerrainMesh();
    return 1;
  }
  double W, H, hs, vs;
  Scales(&W, &H, &hs, &vs);
  m_scale = float(hs);
  m_zScale = float(vs);
  // A rebuild puts the scene back to its starting shift; the rotation angles are left as the user
  // turned them.
  m_shiftX = 0, m_shiftY = -1;
  Gmap3DPicture pic;
  if (CGmapFrame* f = Gmap3DFrame(this)) pic.view = f->MapView();
  // The 2-D map's last picture: composing one here would redraw the map.
  if (pic.view) pic.image = pic.view->LastPicture();
  std::copy(doc->DrawingOrigin(), doc->DrawingOrigin() + 2, pic.origin);
  std::copy(doc->RasterPlace(), doc->RasterPlace() + 5, pic.place);
  const int cols = dem->GetColumnCount(), rows = dem->GetRowCount();
  pic.rows = rows;
  // One cell: step page units, 100000 / scale page units per projected unit.
  const double step = pic.place[4] > 0 ? pic.place[4] : 1;
  // Projected units per cell: with a step of 2 page units and a factor of 0.5 page units per
  // projected unit, a cell is 4 units wide.
  const double pixelSize = step / double(doc->GetBaseMap()->Factor());
  const double exaggeration = doc->GetProjection() ? doc->GetProjection()->zScale : 1.0;
  std::string why;
  // The callback reads pic through a plain pointer. pic is a local variable, so the pointer is
  // good only during this call.
  if (!QZ_BuildTerrainMesh(dem->GetHeights(), cols, rows, W, H, exaggeration, pixelSize,
                           &Gmap3DColourOf, &pic, &mesh_, &why)) {
    // Told once for a raster of this size (the mesh is asked for again
    // whenever the 2-D map changes).
    if (why == "Map too large for 3D view" && (refused_[0] != cols || refused_[1] != rows)) {
      // Just the last refused size is remembered: the same raster again stays silent apart from
      // the status text, while a raster of another size brings the message back.
      refused_[0] = cols, refused_[1] = rows;
      platform::MessageBox::Show(why, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }
    Gmap3DStatus(why);
    return 1;
  }
  Gmap3DStatus("3D data created");
  return 1;
}

// Outside a paint event this only requests one with the wanted step s. The flag stops a nested
// call from drawing into a scene that is half done.
void CGmap3Dview::DrawScene(int s) {
  if (!InPaint()) {
    Redraw(s);
    return;
  }
  if (DrawingFlag()) return;
  RebuildIfStale();
  // From here to the end there is no early return: one added later would have to pop the matrix
  // and clear this flag, or no further scene would be drawn.
  DrawingFlag() = true;
  Gmap3DStatus("Drawing the 3-D map...");
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  // OpenGL applies the last call to the vertices first: the scene turns about z, then y, then x,
  // and is then shifted and moved away from the eye.
  glTranslatef(m_shiftX, m_shiftY, -m_eyeDistance);
  glRotatef(m_rotX, 1, 0, 0);
  glRotatef(m_rotY, 0, 1, 0);
  glRotatef(m_rotZ, 0, 0, 1);
  CTerrovaDoc* doc = GetDoc();
  CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
  const bool texts = TextShown();
  // In mode -1 a foreign callback draws instead of the map. CGmapFrame::Get3DPane sets the mode to
  // 0, which brings the map scene back.
  if (m_sceneMode == -1 && m_renderCallback) {
    m_renderCallback(m_renderData, m_scale, QZ_Vector3D(), m_light, s, m_rotZ, m_rotX);
  } else if (doc && bm) {
    const int rows = mesh_.rows, cols = mesh_.cols;
    const int step = QZ_TerrainStep(rows, s);
    lastStep_ = step;
    const double west = bm->ViewWest(), east = bm->ViewEast(), south = bm->ViewSouth(),
                 north = bm->ViewNorth();
    // Degrees per cell: a view 10 degrees wide with 500 columns gives 0.02. An empty mesh gives 0
    // instead of a division by zero.
    const double dlon = cols > 0 ? (east - west) / cols : 0,
                 dlat = rows > 0 ? (north - south) / rows : 0;
    struct Area {
      std::vector<QZ_XY> polygon;
      double west, south, dlon, dlat;
    } area{{}, west, south, dlon, dlat};
    if (const std::vector<QZ_Vector2D>* poly = doc->GetPolygon())
      for (const QZ_Vector2D& v : *poly) area.polygon.push_back(QZ_XY(v.x, v.y));
    QZ_NodeInside inside = nullptr;
    // Fewer than three vertices enclose no area, so inside stays null and no polygon is applied.
    // The lambda captures nothing and gets the polygon and the cell sizes through data; node (i,
    // j) lies at west + j * dlon, south + i * dlat.
    if (area.polygon.size() >= 3)
      inside = [](void* data, int i, int j) {
        const auto* a = static_cast<const Area*>(data);
        return QZ_Geometry::InsidePolygon(a->polygon, a->west + j * a->dlon,
                                          a->south + i * a->dlat) != 0;
      };
    QZ_DrawTerrainStrips(mesh_, QZ_TerrainStrips(rows, cols, step, opening_, inside, &area), step);
    double W, H, hs, vs;
    // Read again for each drawing, so layers, sections and box follow the projection as it is now
    // and not as it was when the mesh was built.
    Scales(&W, &H, &hs, &vs);
    m_scale = float(hs);
    m_zScale = float(vs);
    // Half the map's extent. The box is centred on the origin, so with a projection of positive
    // width hx is 7.5.
    const double hx = hs * W * 0.5, hy = hs * H * 0.5;
    QZ_GeoProj* proj = doc->GetProjection();
    for (int list : {CTerrovaDoc::kObjectMaps, CTerrovaDoc::kBaseImages})
      for (auto& l : doc->Layers(list))
        if (l.layer && l.layer->IsVisible() && proj) l.layer->DrawGL(proj, float(hs), 0, 0, 0);
    const double z1 = bm->DepthMin() * vs, z2 = bm->DepthMax() * vs;
    // The sections: the gridded mesh layers' surfaces under them, their
    // line on the surface and down to their depth.
    for (const QZ_MapSection& sec : doc->Sections()) {
      if (!proj || !sec.profile || !sec.profile->plane) continue;
      // A section read from a profile file shows its own values.
      if (sec.profile->IsVisible()) sec.profile->DrawGL(proj, float(hs), 0, 0, 0);
      const QZ_ProfileSectionPlane plane(*sec.profile->plane);
      for (int list : {CTerrovaDoc::kObjectMaps, CTerrovaDoc::kBaseImages})
        for (auto& l : doc->Layers(list)) {
          auto* mesh = dynamic_cast<QZ_GmapMesh*>(l.layer.get());
          if (!mesh || !mesh->IsVisible()) continue;
          // The surface is made anew for each mesh layer and section and freed after its drawing;
          // a null result means there is nothing to draw.
          const std::unique_ptr<QZ_DemEx> surface(mesh->MakeSectionSurface(proj, plane));
          if (surface) mesh->DrawGLSectionSurface(proj, *surface, float(hs), 0, 0, 0);
        }
    }
    glColor3f(0.8f, 0.0f, 0.0f);
    for (const QZ_MapSection& sec : doc->Sections()) {
      // A section with either end outside the region is left out whole; it is not clipped.
      if (!proj || !proj->InRegion(sec.lo1, sec.la1) || !proj->InRegion(sec.lo2, sec.la2)) continue;
      double a[2], c[2];
      proj->ToMapXYOffset(sec.lo1, sec.la1, a);
      proj->ToMapXYOffset(sec.lo2, sec.la2, c);
      // The offset (0, 0) falls on the corner (-hx, hy). With hs = 0.05, hx = 7.5 and hy = 5, the
      // offset (150, -100) falls on the scene's centre.
      const double ax = a[0] * hs - hx, ay = a[1] * hs + hy, cx = c[0] * hs - hx,
                   cy = c[1] * hs + hy;
      // The frame hangs down from height 0 whichever sign the depth has: 30 and -30 with vs = 0.1
      // both give -3.
      const double zd = -std::fabs(sec.depth) * vs;
      glBegin(GL_LINE_LOOP);
      glVertex3d(ax, ay, 0);
      glVertex3d(cx, cy, 0);
      glVertex3d(cx, cy, zd);
      glVertex3d(ax, ay, zd);
      glEnd();
    }
    glColor3f(0, 0, 0);
    // Two rings at the ends of the depth range, then four upright edges, make up the box.
    for (double z : {z1, z2}) {
      glBegin(GL_LINE_LOOP);
      glVertex3d(-hx, -hy, z);
      glVertex3d(-hx, hy, z);
      glVertex3d(hx, hy, z);
      glVertex3d(hx, -hy, z);
      glEnd();
    }
    glBegin(GL_LINES);
    const double corners[4][2] = {{-hx, -hy}, {-hx, hy}, {hx, hy}, {hx, -hy}};
    for (const auto& c : corners) {
      glVertex3d(c[0], c[1], z1);
      glVertex3d(c[0], c[1], z2);
    }
    glEnd();
    // North arrow.
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    glVertex3d(hx + 0.5, hy - 2.0, z2);
    glVertex3d(hx + 0.5, hy - 4.0, z2);
    glVertex3d(hx + 0.5, hy - 2.0, z2);
    glVertex3d(hx + 0.2, hy - 2.5, z2);
    glVertex3d(hx + 0.5, hy - 2.0, z2);
    glVertex3d(hx + 0.8, hy - 2.5, z2);
    glEnd();
    glLineWidth(1.0f);
    if (texts) GlDrawText(hx + 0.5, hy - 1.3, z2, "N", 0.5f, 6, true);
    // Scale bar.
    double t = 0;
    int n = 0;
    bool km = false;
    // t is the length of one division in kilometres or metres, n the number of divisions. With W =
    // 300000, hs is 0.00005, and a division of 50 km becomes 50000 * 0.00005 = 2.5 scene units.
    QZ_SceneScaleBar(W, &t, &n, &km);
    const double tUnits = km ? t * 1000 : t;
    const double g = tUnits * hs, y0 = -hy - 0.2;
    double x = -hx;
    glBegin(GL_LINES);
    for (int i = 0; i < n; ++i, x += g) {
      glVertex3d(x, y0, z1);
      glVertex3d(x, y0 - 0.1, z1);
      glVertex3d(x, y0, z1);
      glVertex3d(x + g, y0, z1);
    }
    // After the loop x stands at the bar's right end: the closing tick goes here, and the unit's
    // name is placed from the same x below.
    glVertex3d(x, y0, z1);
    glVertex3d(x, y0 - 0.1, z1);
    glEnd();
    if (texts) {
      for (int i = 0; i < n; ++i) {
        // The decimals depend on the division and not on the label's own value, so the labels of
        // one bar match: t = 0.5 gives 0.0, 0.5, 1.0.
        const std::string label = platform::StrFormat(t >= 1.0 ? "%.0f" : "%.1f", i * t);
        GlDrawText(-hx + i * g, y0 - 0.4, z1, label.c_str(), 0.3f, 30, true);
      }
      GlDrawText(x + 0.2, y0 - 0.4, z1, km ? "km" : "m", 0.3f, 2, true);
    }
  }
  Gmap3DStatus("3-D map drawn");
  glPopMatrix();
  glFinish();
  DrawingFlag() = false;
}

// An empty path asks the user, and cancelling that dialog ends the command without a message.
void CGmap3Dview::OnSaveBmp(const std::string& path) {
  const std::string file =
      path.empty() ? platform::FileDialog::AskSave("Save 3D snapshot to bmp file",
                                                   "Bitmap file (*.bmp)|*.bmp||", "", "bmp")
                   : path;
  if (file.empty()) return;
  if (!SaveBmpSnapshot(file))
    platform::MessageBox::Show(file + ": the snapshot could not be written.",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void CGmap3Dview::OnRotation2Avi(const std::string& path) {
  // Mode 2 is a running capture, which this command stops without asking for a name. Mode 0 can
  // start one; in other timer modes the command does nothing.
  if (m_timerMode != 0 && m_timerMode != 2) return;
  if (m_timerMode == 2) {
    ToggleAviCapture({});
    return;
  }
  const std::string file =
      path.empty() ? platform::FileDialog::AskSave("Save 3D snapshots to AVI file",
                                                   "AVI file (*.avi)|*.avi||", "", "avi")
                   : path;
  if (!file.empty()) ToggleAviCapture(file);
}

void CGmap3Dview::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  // A negative checked makes a plain item, 0 or 1 a checkable one in that state. The item only
  // sends its id, so the work is done by the handlers of the constructor.
  auto add = [&](int id, const char* text, int checked) {
    QAction* a = menu.addAction(QString::fromUtf8(text), this, [this, id] { OnCmdMsg(id); });
    if (checked >= 0) {
      a->setCheckable(true);
      a->setChecked(checked != 0);
    }
  };
  add(kCmdRotation2Avi, "Rotation 2 AVI", m_timerMode == 2);
  add(kCmdSaveBmp, "Save 3D snapshot to BMP file", -1);
  add(kCmdOpenDormer, "Open dormer", opening_ == 1);
  add(kCmdOpenDormerFull, "Open domer (full)", opening_ == 2);
  add(kCmdTextOnOff, "On/Off Text", TextShown());
  add(kCmdHints, "Hints?", -1);
  menu.exec(e->globalPos());
}
