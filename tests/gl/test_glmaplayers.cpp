// Map layers drawn in a 3-D view: the view's render function walks a scene
// of layers, and every shown layer draws itself through DrawGL in the view's
// context. Without a context the test skips.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "app/QZ_glView.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapGL.h"

namespace {

void StartQtForLayers() {
  static int argc = 1;
  static char name[] = "test_gl";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  if (std::getenv("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
  new QApplication(argc, argv);
}

// A layer whose GL drawing is a flat square in its colour in front of the
// camera at depth z.
class SquareLayer : public QZ_Gmap {
public:
  SquareLayer(float r, float g, float b, float z)
      : QZ_Gmap("squares.txt"), r_(r), g_(g), b_(b), z_(z) {}
  int DrawGL(QZ_GeoProj* proj, float, float, float, float) override {
    seenProj = proj;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor3f(r_, g_, b_);
    glBegin(GL_QUADS);
    glVertex3f(-2, -2, z_);
    glVertex3f(2, -2, z_);
    glVertex3f(2, 2, z_);
    glVertex3f(-2, 2, z_);
    glEnd();
    glPopMatrix();
    return GetObjectCount();
  }
  QZ_GeoProj* seenProj = nullptr;

private:
  float r_, g_, b_, z_;
};

}  // namespace

TEST(GlMapLayers, ShownLayersDrawThroughTheViewsRenderFunction) {
  StartQtForLayers();
  if (!QZ_glView::CanCreateContext()) GTEST_SKIP() << "no OpenGL context on this display";
  QZ_glView view;
  view.resize(64, 48);
  view.show();
  ASSERT_EQ(view.InitGL(), 1);
  QCoreApplication::processEvents();

  QZ_GeoProj proj(135, 35);
  SquareLayer green(0, 1, 0, -5), red(1, 0, 0, -4.5f);
  green.AddObject(new QZ_GeoObj("a"));
  red.AddObject(new QZ_GeoObj("b"));
  red.AddObject(new QZ_GeoObj("c"));
  QZ_GmapGLScene scene;
  scene.layers = {&green, &red};
  scene.proj = &proj;
  view.SetRenderCallback(QZ_RenderLayersGL, &scene);

  platform::Dib pic = view.GrabPicture();
  ASSERT_GT(pic.Width(), 0);
  // Both layers draw; the red one is nearer the camera.
  EXPECT_EQ(pic.GetPixel(pic.Width() / 2, pic.Height() / 2), platform::RGB(255, 0, 0));
  EXPECT_EQ(scene.lastDrawn, 3);
  EXPECT_EQ(green.seenProj, &proj);
  // A hidden layer is not drawn.
  red.SetVisible(0);
  pic = view.GrabPicture();
  EXPECT_EQ(pic.GetPixel(pic.Width() / 2, pic.Height() / 2), platform::RGB(0, 255, 0));
  EXPECT_EQ(scene.lastDrawn, 1);
}
