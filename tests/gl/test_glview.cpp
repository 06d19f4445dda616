// The 3-D view base under a real OpenGL context (Xvfb with Mesa): the
// default and a rendered scene, BMP snapshots, the numbered series, an AVI
// turntable read back by ffprobe, and the mouse. Without a context the
// tests skip.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/GlDraw.h"
#include "app/QZ_glView.h"
#include "platform/Dib.h"

namespace {

void GlViewEnsureQtApp() {
  static int argc = 1;
  static char name[] = "test_gl";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  // The offscreen platform has no OpenGL: use the X server when there is one.
  if (std::getenv("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
  new QApplication(argc, argv);
}

// A red square filling the middle of the picture, drawn flat in front of
// the camera.
void RedSquare(void*, float, QZ_Vector3D, QZ_Vector3D, int drawArg, float, float) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor3f(1, 0, 0);
  glBegin(GL_QUADS);
  glVertex3f(-2, -2, -5);
  glVertex3f(2, -2, -5);
  glVertex3f(2, 2, -5);
  glVertex3f(-2, 2, -5);
  glEnd();
  glPopMatrix();
  (void)drawArg;
}

// "HH" right-aligned at x = 60 in pixel units, 20 pixels per character.
bool g_useLists = false;
void RightAlignedText(void*, float, QZ_Vector3D, QZ_Vector3D, int, float, float) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 66, 0, 48, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glColor3f(1, 1, 1);
  glLineWidth(1);
  GlDrawText(60, 20, 0, "HH", 20, 2 | 8, g_useLists);
  glEnable(GL_DEPTH_TEST);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

class TestView : public QZ_glView {
public:
  using QZ_glView::MouseMove;
};

class GlView : public ::testing::Test {
protected:
  void SetUp() override {
    GlViewEnsureQtApp();
    if (!QZ_glView::CanCreateContext()) GTEST_SKIP() << "no OpenGL context on this display";
    ASSERT_TRUE(dir.isValid());
    view = std::make_unique<TestView>();
    view->resize(66, 48);
    view->show();
    ASSERT_EQ(view->InitGL(), 1);
    QCoreApplication::processEvents();
  }
  std::string Path(const QString& name) const { return dir.filePath(name).toStdString(); }
  QTemporaryDir dir;
  std::unique_ptr<TestView> view;
};

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

TEST_F(GlView, SnapshotIsABmpOfTheScene) {
  // The default scene is a box of thin lines on black: the centre is black.
  ASSERT_TRUE(view->SaveBmpSnapshot(Path("default.bmp")));
  platform::Dib pic;
  ASSERT_TRUE(platform::ReadBmpFile(Path("default.bmp"), pic));
  EXPECT_EQ(pic.GetPixel(33, 24), platform::RGB(0, 0, 0));
  // With a render function the scene is whatever it draws.
  view->SetRenderCallback(RedSquare, nullptr);
  EXPECT_EQ(view->m_sceneMode, -1);
  ASSERT_TRUE(view->SaveBmpSnapshot(Path("red.bmp")));
  const std::vector<unsigned char> file = ReadFile(Path("red.bmp"));
  // 66 pixels of 3 bytes make rows of 200 bytes (198 + 2 of padding).
  const int w = view->width(), h = view->height();
  const int row = 4 * ((24 * w + 31) / 32);
  ASSERT_EQ(int(file.size()), 54 + row * h);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(file[10], 54);
  ASSERT_TRUE(platform::ReadBmpFile(Path("red.bmp"), pic));
  EXPECT_EQ(pic.Width(), w);
  EXPECT_EQ(pic.GetPixel(w / 2, h / 2), platform::RGB(255, 0, 0));
  EXPECT_EQ(pic.GetPixel(1, 1), platform::RGB(0, 0, 0));
}

TEST_F(GlView, RightAlignedTextEndsItsLastCellAtX) {
  // The H strokes lie at 10 and 90 of the 100-unit cell, narrowed to 3/4:
  // the ink spans 1.5..13.5 of each 20-pixel cell, the last cell ends at 60.
  std::vector<std::pair<int, int>> spans;
  for (bool lists : {false, true}) {
    g_useLists = lists;
    view->SetRenderCallback(RightAlignedText, nullptr);
    const platform::Dib pic = view->GrabPicture();
    ASSERT_FALSE(pic.IsEmpty());
    int left = 1000, right = -1;
    for (int y = 0; y < pic.Height(); ++y)
      for (int x = 0; x < pic.Width(); ++x)
        if (pic.GetPixel(x, y) != platform::RGB(0, 0, 0)) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    EXPECT_NEAR(left, 21, 1) << lists;
    EXPECT_NEAR(right, 53, 1) << lists;
    spans.push_back({left, right});
  }
  EXPECT_EQ(spans[0], spans[1]);  // display lists draw what the strokes draw
}

TEST_F(GlView, BmpSeriesWritesExactlyOneHundredPictures) {
  const std::string folder = dir.path().toStdString() + "/";
  view->ToggleBmpSeries(folder);
  EXPECT_EQ(view->m_timerMode, 3);
  EXPECT_TRUE(view->HasTimer(3));
  const float rot0 = view->m_rotZ;
  for (int i = 0; i < 105; ++i) view->OnTimer(3);
  EXPECT_EQ(view->m_timerMode, 0);
  EXPECT_FALSE(view->HasTimer(3));
  const QStringList files = QDir(dir.path()).entryList({"*.bmp"}, QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 100);
  EXPECT_EQ(files.front(), "_001.bmp");
  EXPECT_EQ(files.back(), "_100.bmp");
  // Seven degrees per picture while the series runs, two after it ended.
  EXPECT_FLOAT_EQ(view->m_rotZ - rot0, 100 * 7.0f + 5 * 2.0f);
}

TEST_F(GlView, AviTurntablePlaysWithItsFrameCount) {
  const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
  ASSERT_FALSE(ffprobe.isEmpty()) << "ffprobe (Debian's ffmpeg) is part of scripts/setup";
  const std::string path = Path("turn.avi");
  view->SetRenderCallback(RedSquare, nullptr);
  view->ToggleAviCapture(path);
  ASSERT_EQ(view->m_timerMode, 2);
  // A second capture cannot start while one runs.
  TestView other;
  other.resize(32, 32);
  other.show();
  EXPECT_FALSE(other.OpenAvi(Path("other.avi"), 10));
  const int frames = 12;
  for (int i = 0; i < frames; ++i) view->OnTimer(2);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));  // not before it is closed
  view->ToggleAviCapture(path);
  EXPECT_EQ(view->m_timerMode, 0);
  ASSERT_TRUE(QFile::exists(QString::fromStdString(path)));
  QProcess p;
  p.start(ffprobe, {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,width,height,nb_read_frames,r_frame_rate", "-of",
                    "default=noprint_wrappers=1", QString::fromStdString(path)});
  ASSERT_TRUE(p.waitForFinished(30000));
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(out.contains("codec_name=mjpeg")) << out.toStdString();
  EXPECT_TRUE(out.contains(QString("width=%1").arg(view->width()))) << out.toStdString();
  EXPECT_TRUE(out.contains(QString("nb_read_frames=%1").arg(frames))) << out.toStdString();
  EXPECT_TRUE(out.contains("r_frame_rate=30/1")) << out.toStdString();
}

TEST_F(GlView, MouseRotatesShiftsAndZooms) {
  struct Case {
    bool left, right, shift;
    int dx, dy;
    float rotZ, rotX, shiftX, shiftY, eye;
  } cases[] = {
      {true, false, false, 10, 4, 5.0f, -47.0f, 0, 0, 20.0f},      // rotate
      {true, false, true, 10, 4, 0, -45.0f, 0.1f, -0.04f, 20.0f},  // shift
      {false, true, false, 0, -5, 0, -45.0f, 0, 0, 22.0f},         // up: out by 10 %
      {false, true, true, 0, 5, 0, -45.0f, 0, 0, 18.0f},           // right wins over Shift
      {true, false, false, 2, -2, 0, -45.0f, 0, 0, 20.0f},         // too small: nothing
  };
  for (const Case& c : cases) {
    ASSERT_EQ(view->InitGL(), 1);
    view->m_lastPoint = QPoint(20, 20);
    view->MouseMove(c.left, c.right, c.shift, QPoint(20 + c.dx, 20 + c.dy));
    EXPECT_FLOAT_EQ(view->m_rotZ, c.rotZ) << c.dx << "," << c.dy;
    EXPECT_FLOAT_EQ(view->m_rotX, c.rotX) << c.dx << "," << c.dy;
    EXPECT_NEAR(view->m_shiftX, c.shiftX, 1e-6) << c.dx;
    EXPECT_NEAR(view->m_shiftY, c.shiftY, 1e-6) << c.dy;
    EXPECT_FLOAT_EQ(view->m_eyeDistance, c.eye) << c.dy;
    const bool moved = std::abs(c.dx) > 2 || std::abs(c.dy) > 2;
    EXPECT_EQ(view->m_lastPoint, moved ? QPoint(20 + c.dx, 20 + c.dy) : QPoint(20, 20));
  }
  view->MouseMove(false, false, false, QPoint(1, 1));
  EXPECT_EQ(view->LastStatusText(), "Drag: Rotate, <Shift>+Drag: Move, R-Drag: Zoom.");
}

TEST_F(GlView, EachViewDrawsInItsOwnContext) {
  TestView second;
  second.resize(40, 40);
  second.show();
  ASSERT_EQ(second.InitGL(), 1);
  second.SetRenderCallback(RedSquare, nullptr);
  QCoreApplication::processEvents();
  const platform::Dib a = view->GrabPicture();
  const platform::Dib b = second.GrabPicture();
  ASSERT_FALSE(a.IsEmpty());
  ASSERT_FALSE(b.IsEmpty());
  EXPECT_EQ(a.GetPixel(a.Width() / 2, a.Height() / 2), platform::RGB(0, 0, 0));
  EXPECT_EQ(b.GetPixel(20, 20), platform::RGB(255, 0, 0));
  {
    // Closing one view leaves the other drawing.
    TestView third;
    third.resize(20, 20);
    third.show();
    QCoreApplication::processEvents();
  }
  const platform::Dib again = second.GrabPicture();
  EXPECT_EQ(again.GetPixel(20, 20), platform::RGB(255, 0, 0));
}

}  // namespace
