/*
 * Draws a 3-D scene with fixed-function OpenGL in a Qt widget, lets the mouse turn, shift and zoom
 * it, and records it as an AVI film or a numbered series of BMP pictures. Mouse, timer and update
 * handlers change the view's members and call Redraw, which only stores a draw argument and asks
 * Qt for a repaint; paintGL later passes that argument to DrawScene. The film, the picture series
 * and the drawing guard are static and shared by the program's 3-D views. Timer ids match the
 * values of m_timerMode: 1 turns the scene, 2 films it, 3 saves pictures.
 */
#include "app/QZ_glView.h"

#include "app/GlDraw.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTimerEvent>
#include <cstdio>
#include <memory>

#include "app/QZ_DemLayer.h"
#include "app/QZ_Frame.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Mesh.h"
#include "platform/AviWriter.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"

namespace {

// The compatibility profile is required because DrawScene uses glBegin and the matrix stack, which
// a core profile lacks. CanCreateContext probes with this same format, so its answer holds for the
// widget.
QSurfaceFormat ViewFormat() {
  QSurfaceFormat f;
  f.setRenderableType(QSurfaceFormat::OpenGL);
  f.setProfile(QSurfaceFormat::CompatibilityProfile);
  f.setVersion(2, 1);
  f.setDepthBufferSize(24);
  f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  return f;
}

// What is shared by all 3-D views of the program: the re-entry guard of
// drawing, the one AVI capture, the BMP series.
struct Capture {
  std::unique_ptr<platform::AviWriter> avi;
  // The view that opened the film. For any other view WriteAviFrame and CloseAvi return false and
  // AviFrames returns 0.
  const QZ_glView* owner = nullptr;
};
Capture& AviCapture() {
  static Capture c;
  return c;
}
struct Series {
  std::string folder;
  // Number of the last picture tried; it is raised before the name is built, so a series starts at
  // 001.
  int counter = 0;
};
Series& BmpSeries() {
  static Series s;
  return s;
}

}  // namespace

// One flag for all views, handed out by reference so that DrawScene can set and clear it. A
// DrawScene entered while another is still running, for example from a render callback, returns
// without drawing.
bool& QZ_glView::DrawingFlag() {
  static bool drawing = false;
  return drawing;
}

QZ_glView::QZ_glView(QWidget* parent) : QOpenGLWidget(parent) {
  setFormat(ViewFormat());
  // Without tracking, Qt sends move events only while a button is down, and the usage hint in
  // MouseMove would not appear.
  setMouseTracking(true);
  setMinimumSize(16, 16);
}

QZ_glView::~QZ_glView() {
  // A film left open here would keep a dangling owner and make OpenAvi refuse every later capture.
  if (AviCapture().owner == this) CloseAvi();
  for (auto& [id, qtId] : timers_) killTimer(qtId);
  timers_.clear();
  // The context is the widget's own; QOpenGLWidget frees it with the widget.
}

bool QZ_glView::CanCreateContext() {
  // -1 means not yet tested, 0 no, 1 yes. The probe runs once per program run, and later calls
  // return the stored answer.
  static int known = -1;
  if (known < 0) {
    QOpenGLContext ctx;
    ctx.setFormat(ViewFormat());
    QOffscreenSurface surface;
    surface.setFormat(ViewFormat());
    surface.create();
    known = ctx.create() && surface.isValid() && ctx.makeCurrent(&surface) ? 1 : 0;
    if (known) ctx.doneCurrent();
  }
  return known == 1;
}

bool QZ_glView::CanShowInWindow() {
  const QString name = QGuiApplication::platformName();
  return CanCreateContext() && name != "offscreen" && name != "minimal";
}

// Expands a packed colour field of 1 to 3 bits to the range 0 to 255 in even steps. For index 22,
// bits 3 and shift 2, 22 >> 2 is 5 and three[5] gives 182. Other widths give 0.
int QZ_glView::ComponentFromIndex(int index, int bits, int shift) {
  static const int one[] = {0, 255};
  static const int two[] = {0, 85, 170, 255};
  static const int three[] = {0, 36, 73, 109, 146, 182, 219, 255};
  const int v = (index >> shift) & 0xFF;
  switch (bits) {
    case 1: return one[v & 1];
    case 2: return two[v & 3];
    case 3: return three[v & 7];
    default: return 0;
  }
}

// Resets the camera, limits and light without any OpenGL call, since no context need be current
// here. Clearing initApplied_ leaves the projection to the next paintGL. Returns 0, after a
// message, when no context can be made.
int QZ_glView::InitGL() {
  if (!CanCreateContext()) {
    platform::Log(platform::LogLevel::Warning, "3-D view: no OpenGL context can be made");
    platform::MessageBox::Show("ChoosePixelFormat failed", platform::MB_OK);
    return 0;
  }
  m_clientRect = rect();
  m_aspect = height() > 0 ? float(width()) / float(height()) : 1.0f;
  m_nearPlane = 0.01f;
  m_farPlane = 1000.0f;
  m_baseDistance = 30.0f;
  m_eyeDistance = 30.0f / 1.5f;
  m_xMin = -7.5f;
  m_xMax = 7.5f;
  m_yMin = -7.5f;
  m_yMax = 7.5f;
  m_zMin = -10.0f;
  m_zMax = 0.0f;
  // The x range is scaled to 15 drawing units: with limits -7.5 and 7.5 the scale is 15 / 15 = 1.
  m_scale = 15.0f / (m_xMax - m_xMin);
  m_zScale = m_scale;
  m_light = QZ_Vector3D(135.0, 60.0);
  m_rotY = 0.0f;
  m_rotX = -45.0f;
  m_rotZ = 0.0f;
  m_shiftX = 0.0f;
  m_shiftY = 0.0f;
  initDone_ = true;
  initApplied_ = false;
  update();
  return 1;
}

// Leaves the modelview matrix selected, which the push, translate and rotate calls of DrawScene
// rely on. A zero height falls back to an aspect of 1.
void QZ_glView::ApplyProjection(int w, int h, float nearPlane) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, h > 0 ? double(w) / double(h) : 1.0, nearPlane, m_farPlane);
  glMatrixMode(GL_MODELVIEW);
}

void QZ_glView::initializeGL() {
  glClearDepth(3.0);  // clamped to 1
  glEnable(GL_DEPTH_TEST);
}

void QZ_glView::resizeGL(int w, int h) {
  if (h <= 0) return;
  // Qt passes logical sizes while glViewport takes device pixels: 800 x 600 at ratio 1.5 becomes
  // 1200 x 900.
  const qreal r = devicePixelRatioF();
  glViewport(0, 0, int(w * r), int(h * r));
  m_clientRect.setWidth(w);
  m_clientRect.setHeight(h);
  // After a resize the near plane is 3 (InitGL's 0.01 is kept in the member).
  ApplyProjection(w, h, 3.0f);
  // Keeps paintGL from replacing the near plane just set. A later InitGL clears the flag, and the
  // next paint then applies m_nearPlane until another resize.
  initApplied_ = true;
}

void QZ_glView::paintGL() {
  if (initDone_ && !initApplied_) {
    glClearDepth(3.0);
    glEnable(GL_DEPTH_TEST);
    ApplyProjection(width(), height(), m_nearPlane);
    initApplied_ = true;
  }
  // Qt has made the context current only for the duration of this call, so DrawScene draws only
  // while the flag is set and otherwise asks for a repaint.
  inPaint_ = true;
  DrawScene(pendingArg_);
  inPaint_ = false;
  // A special argument lasts for one paint; repaints that Qt starts by itself draw with 1.
  pendingArg_ = 1;
}

// Qt may merge several requests into one paint, in which case the last argument wins.
void QZ_glView::Redraw(int drawArg) {
  pendingArg_ = drawArg;
  update();
}

void QZ_glView::DrawScene(int drawArg) {
  if (!inPaint_) {
    Redraw(drawArg);
    return;
  }
  if (DrawingFlag()) return;
  // Stays set until the end of the function. A return added in between must clear it first, or no
  // 3-D view would draw again.
  DrawingFlag() = true;
  const float x0 = m_scale * m_xMin, x1 = m_scale * m_xMax;
  const float y0 = m_scale * m_yMin, y1 = m_scale * m_yMax;
  const float z0 = m_scale * m_zMin, z1 = m_scale * m_zMax;
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  // OpenGL applies these to a vertex in reverse order: the turn about z comes first, then y, then
  // x, and last the shift. So m_rotZ spins the model about its own vertical axis, m_rotX tilts the
  // turned model, and the shift follows the screen's directions.
  glTranslatef(m_shiftX, m_shiftY, -m_eyeDistance);
  glRotatef(m_rotX, 1, 0, 0);
  glRotatef(m_rotY, 0, 1, 0);
  glRotatef(m_rotZ, 0, 0, 1);
  // The callback replaces the whole default scene below. It gets the scaled lower corner and runs
  // inside the transformed matrix.
  if (m_sceneMode == -1 && m_renderCallback) {
    m_renderCallback(m_renderData, m_scale, QZ_Vector3D(x0, y0, z0), m_light, drawArg, m_rotZ,
                     m_rotX);
  } else {
    // Scale bar.
    glLineWidth(1.5f);
    glColor3f(1, 1, 1);
    // With y1 = 7.5 a step is 1.5, so the bar runs from -7.5 to -1.5 with five ticks.
    const float d = 0.2f * y1;
    glBegin(GL_LINES);
    glVertex3f(x1 + 0.2f, y0, z1);
    glVertex3f(x1 + 0.2f, y0 + 4 * d, z1);
    for (int i = 0; i <= 4; ++i) {
      glVertex3f(x1 + 0.2f, y0 + i * d, z1);
      glVertex3f(x1 + 0.3f, y0 + i * d, z1);
    }
    glEnd();
    // North arrow.
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    glVertex3f(x0 - 0.5f, y1 - 2, z1);
    glVertex3f(x0 - 0.5f, y1 - 4, z1);
    glVertex3f(x0 - 0.5f, y1 - 2, z1);
    glVertex3f(x0 - 0.8f, y1 - 2.5f, z1);
    glVertex3f(x0 - 0.5f, y1 - 2, z1);
    glVertex3f(x0 - 0.2f, y1 - 2.5f, z1);
    glEnd();
    // Box.
    glLineWidth(1.0f);
    glColor3f(0.6f, 0.6f, 0.6f);
    GlDrawBoxFrame(x0, x1, y0, y1, z0, z1);
  }
  glPopMatrix();
  glFinish();
  DrawingFlag() = false;
}

void QZ_glView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
void QZ_glView::OnUpdate(platform::View*, long, void*) { Redraw(1); }

// A null function brings back the default scene. The data pointer is passed on unchanged and never
// freed here, so it must stay valid as long as the callback is set.
void QZ_glView::SetRenderCallback(QZ_glRenderCallback fn, void* data) {
  m_sceneMode = -1;
  m_renderCallback = fn;
  m_renderData = data;
  Redraw(1);
}

void QZ_glView::ShowStatus(const std::string& text) {
  status_ = text;
  if (auto* frame = dynamic_cast<QZ_Frame*>(GetParentFrame())) frame->ShowStatusText(text, 0);
}

void QZ_glView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) m_lastPoint = e->position().toPoint();
  QOpenGLWidget::mousePressEvent(e);
}

void QZ_glView::mouseReleaseEvent(QMouseEvent* e) {
  // Ends a drag, whose steps were drawn with argument 4, with a paint using 1.
  if (e->button() == Qt::LeftButton) Redraw(1);
  QOpenGLWidget::mouseReleaseEvent(e);
}

void QZ_glView::mouseMoveEvent(QMouseEvent* e) {
  MouseMove(e->buttons() & Qt::LeftButton, e->buttons() & Qt::RightButton,
            e->modifiers() & Qt::ShiftModifier, e->position().toPoint());
  QOpenGLWidget::mouseMoveEvent(e);
}

void QZ_glView::MouseMove(bool left, bool right, bool shift, QPoint point) {
  if (!left && !right && !shift) {
    ShowStatus("Drag: Rotate, <Shift>+Drag: Move, R-Drag: Zoom.");
    return;
  }
  const int dx = point.x() - m_lastPoint.x(), dy = point.y() - m_lastPoint.y();
  // m_lastPoint is not moved here, so slow motion adds up until it exceeds 2 pixels in one
  // direction.
  if (std::abs(dx) <= 2 && std::abs(dy) <= 2) return;
  if (right) {
    // Only the sign of dy counts: each step changes the distance by a tenth, and moving up takes
    // the eye farther away.
    m_eyeDistance *= dy < 0 ? 1.1f : 0.9f;
  } else if (left) {
    if (shift) {
      m_shiftX += 0.01f * dx;
      m_shiftY -= 0.01f * dy;
    } else {
      // Half a degree per pixel: a drag of 40 pixels to the right turns the scene by 20 degrees.
      m_rotZ += 0.5f * dx;
      m_rotX -= 0.5f * dy;
    }
  }
  Redraw(4);
  m_lastPoint = point;
  char text[64];
  std::snprintf(text, sizeof text, "Az=%.0f, Ax=%.0f", double(m_rotZ), double(m_rotX));
  ShowStatus(text);
}

// grabFramebuffer renders the scene anew, so the picture shows the current members even when a
// requested repaint is still waiting.
platform::Dib QZ_glView::GrabPicture() {
  if (!CanCreateContext()) return platform::Dib();
  const QImage img = grabFramebuffer();
  if (img.isNull()) return platform::Dib();
  return platform::Dib::FromImage(img);
}

bool QZ_glView::SaveBmpSnapshot(const std::string& path) {
  const platform::Dib pic = GrabPicture();
  if (pic.IsEmpty()) return false;
  return platform::SaveDibToPath(pic, path);
}

bool QZ_glView::OpenAvi(const std::string& path, int length) {
  Capture& c = AviCapture();
  if (c.avi && c.avi->IsOpen()) {
    platform::Log(platform::LogLevel::Warning, "AVI: a capture is already running");
    return false;
  }
  // A real frame gives the film's size in device pixels, which later frames must match.
  const QImage probe = grabFramebuffer();
  if (probe.isNull()) return false;
  c.avi = std::make_unique<platform::AviWriter>();
  // The length is only the first guess of the header; Close writes the count.
  (void)length;
  if (!c.avi->Open(path, probe.width(), probe.height(), 30, 90)) {
    c.avi.reset();
    return false;
  }
  c.owner = this;
  return true;
}

// False covers a foreign view, a skipped frame and a failed write alike; OnTimer compares sizes to
// tell the last two apart.
bool QZ_glView::WriteAviFrame() {
  Capture& c = AviCapture();
  if (!c.avi || !c.avi->IsOpen() || c.owner != this) return false;
  const QImage img = grabFramebuffer();
  // A frame of another size (the view was resized) is skipped.
  if (img.width() != c.avi->Width() || img.height() != c.avi->Height()) return false;
  return c.avi->AddFrame(img);
}

bool QZ_glView::CloseAvi() {
  Capture& c = AviCapture();
  if (!c.avi || c.owner != this) return false;
  const bool ok = c.avi->Close();
  c.avi.reset();
  c.owner = nullptr;
  return ok;
}

int QZ_glView::AviFrames() const {
  const Capture& c = AviCapture();
  return c.avi && c.owner == this ? c.avi->Frames() : 0;
}

// Numbering restarts, so a second series in the same folder uses the same file names again.
int QZ_glView::SetSnapshotFolder(const std::string& folder) {
  BmpSeries().folder = folder;
  BmpSeries().counter = 0;
  return 1;
}
int QZ_glView::SnapshotCounter() const { return BmpSeries().counter; }

void QZ_glView::OnEditCopy() {
  const QImage img = grabFramebuffer();
  if (img.isNull()) return;
  QGuiApplication::clipboard()->setImage(img);
}

void QZ_glView::SetTimer(int id, int ms) {
  // startTimer returns a new Qt id each time; without this call the old timer would run on with no
  // entry left to stop it.
  KillTimer(id);
  timers_[id] = startTimer(ms);
}

void QZ_glView::KillTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  killTimer(it->second);
  timers_.erase(it);
}

void QZ_glView::timerEvent(QTimerEvent* e) {
  for (const auto& [id, qtId] : timers_)
    if (qtId == e->timerId()) {
      OnTimer(id);
      // The loop must end here, because OnTimer may call KillTimer and erase the entry it stands
      // on.
      return;
    }
  QOpenGLWidget::timerEvent(e);
}

// The mode, not the id, selects the work. With the common 2 degrees, a tick turns the scene by 4
// degrees in modes 1 and 2 and by 7 in mode 3.
void QZ_glView::OnTimer(int) {
  // Qt coalesces timer events: ticks that come while a frame is drawn or
  // written are dropped, not caught up.
  m_rotZ += 2.0f;
  Redraw(1);
  switch (m_timerMode) {
    case 1: m_rotZ += 2.0f; break;
    case 2:
      // A frame that cannot be written ends the film (a resized view only
      // skips its frames), and the user is told.
      if (!WriteAviFrame() && AviCapture().avi &&
          AviCapture().avi->Width() == qRound(width() * devicePixelRatioF()) &&
          AviCapture().avi->Height() == qRound(height() * devicePixelRatioF())) {
        // The timer stops before the message is shown, so no tick tries another frame while it
        // waits for an answer.
        KillTimer(2);
        m_timerMode = 0;
        // Must be read before CloseAvi, after which AviFrames returns 0.
        const int frames = AviFrames();
        CloseAvi();
        platform::MessageBox::Show("An AVI frame could not be written: the film ends after " +
                                       std::to_string(frames) + " frames.",
                                   platform::MB_OK | platform::MB_ICONEXCLAMATION);
        break;
      }
      m_rotZ += 2.0f;
      if (AviFrames() >= 1000) {
        KillTimer(2);
        m_timerMode = 0;
        CloseAvi();
      }
      break;
    case 3: {
      Series& s = BmpSeries();
      ++s.counter;
      char name[32];
      // Counter 7 gives "_007.bmp"; the series stops at 100, so three digits are enough.
      std::snprintf(name, sizeof name, "_%03d.bmp", s.counter);
      if (!SaveBmpSnapshot(s.folder + name)) {
        KillTimer(3);
        m_timerMode = 0;
        platform::MessageBox::Show(
            "The picture " + s.folder + name + " could not be written: the picture series ends.",
            platform::MB_OK | platform::MB_ICONEXCLAMATION);
        break;
      }
      m_rotZ += 5.0f;
      if (s.counter >= 100) {
        KillTimer(3);
        m_timerMode = 0;
      }
      break;
    }
    default: break;
  }
}

// A call while filming ends the film and ignores the path. The mode changes only after OpenAvi
// succeeds, so a cancelled dialog leaves the state as it was.
void QZ_glView::ToggleAviCapture(const std::string& path) {
  if (m_timerMode == 2) {
    KillTimer(2);
    m_timerMode = 0;
    CloseAvi();
    return;
  }
  const std::string file =
      path.empty() ? platform::FileDialog::AskSave("AVI file", "AVI file(*.avi)|*.avi||", "", "avi")
                   : path;
  if (file.empty() || !OpenAvi(file, 10)) return;
  m_timerMode = 2;
  SetTimer(2, 100);
}

void QZ_glView::ToggleBmpSeries(const std::string& folder) {
  if (m_timerMode == 3) {
    KillTimer(3);
    m_timerMode = 0;
    return;
  }
  std::string dir =
      folder.empty() ? platform::FileDialog::AskFolder("Folder of the pictures") : folder;
  if (dir.empty()) return;
  // The file name is appended directly to the folder, so the slash has to be there.
  if (dir.back() != '/') dir += '/';
  SetSnapshotFolder(dir);
  m_timerMode = 3;
  SetTimer(3, 100);
}

void QZ_glView::ToggleRotate() {
  m_autoRotate = !m_autoRotate;
  if (m_autoRotate) {
    m_timerMode = 1;
    SetTimer(1, 100);
  } else {
    KillTimer(1);
    // A film or series may have taken over the mode since rotation began, and it must not be
    // switched off here.
    if (m_timerMode == 1) m_timerMode = 0;
  }
}

namespace {
// Both passes share this loop so that preparing and drawing use the same scales and palette. The
// view's single palette is refilled for each record just before use, and records without a DEM are
// skipped. A scale of 1 and an exaggeration of 2.5 give m_zScale 2.5.
int TerrainPass(QZ_glView& view, std::vector<QZ_DemLayer>& list, const QZ_MeshView& settings,
                int value, bool draw) {
  const float exaggeration = settings.projection ? settings.projection->zScale : 1.0f;
  view.m_zScale = view.m_scale * exaggeration;
  const double zero[3] = {0, 0, 0};
  for (QZ_DemLayer& record : list) {
    if (!record.GetDem()) continue;
    view.m_pal.SetName(record.Name());
    view.m_pal.Set(record.MinHeight(), record.MaxHeight(), settings.terrainHue1,
                   settings.terrainHue2, settings.terrainPaletteType);
    if (draw)
      record.DrawTerrainGL(view.m_scale, view.m_zScale, 0, 0, 0, view.m_light, value, &view.m_pal);
    else
      record.Prepare(view.m_scale, view.m_zScale, zero, view.m_light, value, &view.m_pal);
  }
  return 1;
}
}  // namespace

int QZ_glView::PrepareTerrains(std::vector<QZ_DemLayer>& list, const QZ_MeshView& settings,
                               int value) {
  return TerrainPass(*this, list, settings, value, false);
}

int QZ_glView::DrawTerrains(std::vector<QZ_DemLayer>& list, const QZ_MeshView& settings,
                            int value) {
  return TerrainPass(*this, list, settings, value, true);
}

// Takes coordinates already multiplied by m_scale, as DrawScene passes them; nothing is scaled
// here.
void QZ_glView::DrawBoxFrame(float x0, float x1, float y0, float y1, float z0, float z1) {
  GlDrawBoxFrame(x0, x1, y0, y1, z0, z1);
}

void QZ_glView::DrawCylinderFrame(float cx, float cy, float r, float z0, float z1) {
  GlDrawCylinderFrame(cx, cy, r, z0, z1);
}
