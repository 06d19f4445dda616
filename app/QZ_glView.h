#pragma once
// The base of every 3-D view: its own OpenGL context (compatibility profile,
// fixed-function GL and GLU), a perspective camera on an axis-parallel scene
// box, rotation, shift and zoom with the mouse, one scene entry point that a
// derived view overrides or feeds through a render function, BMP snapshots,
// a numbered BMP series and an AVI turntable.
#include <QOpenGLWidget>
#include <map>
#include <vector>
#include <string>

#include "core/Palette.h"
#include "core/Vector.h"
#include "platform/Dib.h"
#include "platform/ui/View.h"

class QZ_DemLayer;
struct QZ_MeshView;

// Draws a scene: data, scale, the scaled lower corner of the scene box, the
// light, the draw argument (above 1 while the mouse drags: draw coarser),
// the rotations about z and x.
using QZ_glRenderCallback = void (*)(void* data, float scale, QZ_Vector3D lower, QZ_Vector3D light,
                                     int drawArg, float rotZ, float rotX);

class QZ_glView : public QOpenGLWidget, public platform::View {
  Q_OBJECT
public:
  explicit QZ_glView(QWidget* parent = nullptr);
  ~QZ_glView() override;
  QWidget* Widget() override { return this; }

  // True when this machine can make an OpenGL context of the kind the views
  // ask for (tests skip without one).
  static bool CanCreateContext();
  // True when, besides, a view can be shown inside a window: the window
  // platform composes GL widgets (the offscreen and minimal platforms make
  // contexts but cannot show a GL widget in a window).
  static bool CanShowInWindow();
  // The colour level of a palette index for a channel of 1, 2 or 3 bits at
  // a shift (palette-based pixel formats; 0 for other bit counts).
  static int ComponentFromIndex(int index, int bits, int shift);

  // Camera defaults and the default scene box; 0 when no context can be
  // made. Derived views call it first, then set their box and scales.
  virtual int InitGL();
  // Draws the whole scene into the current frame. Called inside the paint
  // step; a call from anywhere else asks for a repaint with this argument.
  virtual void DrawScene(int drawArg);
  // Asks for a repaint that draws the scene with this argument.
  void Redraw(int drawArg = 1);

  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;

  void SetRenderCallback(QZ_glRenderCallback fn, void* data);
  QZ_glRenderCallback GetRenderCallback() const { return m_renderCallback; }
  // The current picture as a 24-bit BMP; false when nothing was written.
  bool SaveBmpSnapshot(const std::string& path);
  // The current picture (renders a frame); empty without a context.
  platform::Dib GrabPicture();
  // The AVI turntable. Only one capture runs in the program at a time.
  bool OpenAvi(const std::string& path, int length);
  bool WriteAviFrame();
  bool CloseAvi();
  int AviFrames() const;
  int SetSnapshotFolder(const std::string& folder);
  int SnapshotCounter() const;
  void OnEditCopy();
  virtual void OnTimer(int id);

  // The capture commands of derived views: start, or stop when running. An
  // empty path or folder is asked for.
  void ToggleAviCapture(const std::string& path);
  void ToggleBmpSeries(const std::string& folder);
  void ToggleRotate();

  // Terrains of a model: the vertical factor becomes the scale times the
  // settings' exaggeration (the projection's depth zoom, 1 without one);
  // each record is coloured with m_pal set to its name, its height range and
  // the settings' terrain hues and palette type, then prepared (the arrays
  // only) or drawn into the current context. Return 1.
  int PrepareTerrains(std::vector<QZ_DemLayer>& list, const QZ_MeshView& settings, int value);
  int DrawTerrains(std::vector<QZ_DemLayer>& list, const QZ_MeshView& settings, int value);
  void DrawBoxFrame(float x0, float x1, float y0, float y1, float z0, float z1);
  void DrawCylinderFrame(float cx, float cy, float r, float z0, float z1);

  // Window timers by number (1 rotate, 2 AVI, 3 BMP series).
  void SetTimer(int id, int ms);
  void KillTimer(int id);
  bool HasTimer(int id) const { return timers_.count(id) != 0; }

  const std::string& LastStatusText() const { return status_; }

  // Members as the 3-D views use them.
  QRect m_clientRect;
  float m_nearPlane = 0.01f, m_farPlane = 1000.0f, m_baseDistance = 30.0f;
  float m_eyeDistance = 20.0f, m_aspect = 1.0f;
  QPoint m_lastPoint;
  QZ_Pal1C m_pal;
  int m_timerMode = 0;
  unsigned m_viewOption = 0;
  float m_xMin = -7.5f, m_xMax = 7.5f, m_yMin = -7.5f, m_yMax = 7.5f, m_zMin = -10.0f,
        m_zMax = 0.0f;
  float m_scale = 1.0f, m_zScale = 1.0f;
  QZ_Vector3D m_light;
  int m_sceneMode = 0;
  void* m_renderData = nullptr;
  QZ_glRenderCallback m_renderCallback = nullptr;
  int m_autoRotate = 0;
  float m_rotY = 0.0f, m_rotX = -45.0f, m_rotZ = 0.0f;
  float m_shiftX = 0.0f, m_shiftY = 0.0f;

protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  bool InPaint() const { return inPaint_; }
  // The one drawing-in-progress flag of all 3-D views of the program.
  static bool& DrawingFlag();
  void ShowStatus(const std::string& text);
  // The mouse step with the classic flags (tests drive it directly).
  void MouseMove(bool left, bool right, bool shift, QPoint point);

private:
  void ApplyProjection(int w, int h, float nearPlane);
  std::map<int, int> timers_;  // our number -> Qt's timer id
  std::string status_;
  int pendingArg_ = 1;
  bool inPaint_ = false;
  bool initDone_ = false;
  bool initApplied_ = false;
};
