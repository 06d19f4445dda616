// The formation's 3-D page on a desktop, in the real Lunavex shell with the
// "3D" page brought to the front: File > New of a formation (the demo
// formation with its fractal terrain) draws the terrain surface (the picture
// holds far more than the box's lines and the arrow), every vertex of it
// inside the model's box; File > Open of the shipped formation model draws
// its wells' paths in the box, and its scale bar and credit in the pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "app/GeoModel3DView.h"
#include "app/GeoModelFrame.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/QZ_DemLayer.h"
#include "app/QZ_glView.h"
#include "maplayers/GmapStr.h"
#include "maplayers/Mesh.h"
#include "app/Templates.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/View.h"
#include "tests/app/app_test_util.h"
#include "tests/desk_input.h"

TEST(GeoModel3DDesktop, NewFormationShowsItsTerrainInsideTheBox) {
  EnsureQtApp();
  if (!QZ_glView::CanShowInWindow()) GTEST_SKIP() << "no OpenGL window on this display";
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  platform::Profile::SetFolderForTests(home.path().toStdString());
  platform::Profile::SetProgram("Lunave");
  platform::MessageRecorder messages;
  {
    CLunaveApp app;
    ASSERT_TRUE(app.RegisterTemplates());
    CMainFrame main(&app);
    main.SetHandOverTitle("LunavexGeo3DDesk" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(main.OnCreate());
    app.SetMainFrame(&main);
    main.resize(1280, 960);
    main.show();
    platform::DocTemplate* t = nullptr;
    for (const auto& c : app.Templates())
      if (c->ResourceId() == QZ_TemplateId::Formation) t = c.get();
    ASSERT_TRUE(t);
    platform::Document* d = t->OpenDocumentFile({}, true);
    ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
    QZ_GeoModelFrame* frame = nullptr;
    for (platform::View* v : d->GetViews())
      for (QWidget* w = v->Widget(); w && !frame; w = w->parentWidget())
        frame = dynamic_cast<QZ_GeoModelFrame*>(w);
    ASSERT_TRUE(frame);
    frame->showMaximized();
    auto* view = dynamic_cast<QZ_GeoModel3Dview*>(frame->Get3DView(1));
    ASSERT_TRUE(view);
    ASSERT_TRUE(lv_test::WaitFor([&] { return view->isVisible(); }, 3000));
    lv_test::Settle(500);

    // The terrain is prepared, and all of it lies in the box (scene units).
    ASSERT_EQ(view->Terrains().size(), 1u);
    const QZ_DemLayer& terrain = view->Terrains()[0];
    ASSERT_TRUE(terrain.HasArrays()) << "the terrain has no surface";
    const float s = view->SceneScale(), zs = view->DepthScale();
    const double* c = view->Centre();
    const float x0 = float((view->m_xMin - c[0]) * s), x1 = float((view->m_xMax - c[0]) * s);
    const float y0 = float((view->m_yMin - c[1]) * s), y1 = float((view->m_yMax - c[1]) * s);
    const float z0 = float((view->m_zMin - c[2]) * zs), z1 = float((view->m_zMax - c[2]) * zs);
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (std::size_t k = 0; k + 2 < terrain.vertices.size(); k += 3)
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], terrain.vertices[k + a]);
        hi[a] = std::max(hi[a], terrain.vertices[k + a]);
      }
    const float tol = 1e-4f * (x1 - x0);  // the region record in floats
    EXPECT_GE(lo[0], x0 - tol);
    EXPECT_LE(hi[0], x1 + tol);
    EXPECT_GE(lo[1], y0 - tol);
    EXPECT_LE(hi[1], y1 + tol);
    EXPECT_GE(lo[2], z0 - tol);
    EXPECT_LE(hi[2], z1 + tol);
    // It covers the box's ground plan, not a corner of it.
    EXPECT_GT(hi[0] - lo[0], 0.8f * (x1 - x0));
    EXPECT_GT(hi[1] - lo[1], 0.8f * (y1 - y0));

    // What the user sees: the surface's colours fill much of the page,
    // where the box alone is a few lines on white.
    const QImage seen = view->grabFramebuffer();
    ASSERT_FALSE(seen.isNull());
    int coloured = 0;
    for (int y = 0; y < seen.height(); ++y)
      for (int x = 0; x < seen.width(); ++x) {
        const QColor p = seen.pixelColor(x, y);
        coloured += p.hsvSaturation() > 40 || (p.value() < 235 && p.value() > 40);
      }
    EXPECT_GT(coloured, seen.width() * seen.height() / 10);
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

namespace {

// Pixels of a scene picture that are not the white background.
int Inked(const QImage& seen, int top = 0) {
  int n = 0;
  for (int y = std::max(0, top); y < seen.height(); ++y)
    for (int x = 0; x < seen.width(); ++x) n += qGray(seen.pixel(x, y)) < 200;
  return n;
}

}  // namespace

TEST(GeoModel3DDesktop, SampleFormationShowsItsWellPathsAndKeepsTheScaleBarInThePane) {
  EnsureQtApp();
  if (!QZ_glView::CanShowInWindow()) GTEST_SKIP() << "no OpenGL window on this display";
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  platform::Profile::SetFolderForTests(home.path().toStdString());
  platform::Profile::SetProgram("Lunave");
  platform::MessageRecorder messages;
  {
    CLunaveApp app;
    ASSERT_TRUE(app.RegisterTemplates());
    CMainFrame main(&app);
    main.SetHandOverTitle("LunavexGeo3DSample" +
                          std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(main.OnCreate());
    app.SetMainFrame(&main);
    main.resize(1280, 960);
    main.show();
    platform::Document* d = app.OpenDocumentFile(std::string(LV_SAMPLES) + "/formation_model.txt");
    ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
    QZ_GeoModelFrame* frame = nullptr;
    for (platform::View* v : d->GetViews())
      for (QWidget* w = v->Widget(); w && !frame; w = w->parentWidget())
        frame = dynamic_cast<QZ_GeoModelFrame*>(w);
    ASSERT_TRUE(frame);
    frame->showMaximized();
    auto* view = dynamic_cast<QZ_GeoModel3Dview*>(frame->Get3DView(1));
    ASSERT_TRUE(view);
    ASSERT_TRUE(lv_test::WaitFor([&] { return view->isVisible(); }, 3000));
    lv_test::Settle(500);

    // The model holds the wells' paths as structure lines, four of them.
    QZ_Mesh* model = view->Model();
    ASSERT_TRUE(model);
    QZ_GmapStr* paths = nullptr;
    for (QZ_Gmap* g : model->GetExtraLayers())
      if (auto* s = dynamic_cast<QZ_GmapStr*>(g)) paths = s;
    ASSERT_TRUE(paths) << "the sample names no well paths";
    EXPECT_EQ(paths->lines.size(), 4u);
    EXPECT_TRUE(paths->IsVisible());

    // What the user sees: the paths draw in the box. Hidden, the picture is
    // the box, bar, arrow and credit; shown, many more pixels are inked.
    const QImage withPaths = view->grabFramebuffer();
    ASSERT_FALSE(withPaths.isNull());
    paths->SetVisible(0);
    view->update();
    lv_test::Settle(300);
    const QImage without = view->grabFramebuffer();
    paths->SetVisible(1);
    ASSERT_EQ(withPaths.size(), without.size());
    int changed = 0;
    for (int y = 0; y < withPaths.height(); ++y)
      for (int x = 0; x < withPaths.width(); ++x)
        changed += qGray(withPaths.pixel(x, y)) < 200 && qGray(without.pixel(x, y)) >= 200;
    EXPECT_GT(changed, 150) << "the well paths draw (next to) nothing";

    // The scale bar, its labels and the credit lie under the box's front
    // edge and inside the pane: every point of them falls in the pane, and
    // the rows under the box's lowest corner hold the bar's line and texts.
    const int w = view->width(), h = view->height();
    const QZ_SceneOverlay overlay = view->BuildOverlay();
    ASSERT_FALSE(overlay.strips.empty());
    auto inPane = [&](float x, float y, float z) {
      double px = -1, py = -1;
      return view->SceneToPane(x, y, z, w, h, &px, &py) && px >= 0 && px < w && py >= 0 && py < h;
    };
    const QZ_SceneStrip& bar = overlay.strips.front();
    for (std::size_t k = 0; k + 2 < bar.points.size(); k += 3)
      EXPECT_TRUE(inPane(bar.points[k], bar.points[k + 1], bar.points[k + 2]))
          << "scale bar point " << k / 3 << " outside the pane";
    bool credit = false;
    for (const QZ_SceneLabel& l : overlay.labels) {
      credit = credit || l.text == QZ_GeoModel3Dview::CreditText();
      EXPECT_TRUE(inPane(l.x, l.y - l.size, l.z)) << "label " << l.text << " outside the pane";
    }
    EXPECT_TRUE(credit);
    const float s = view->SceneScale(), zs = view->DepthScale();
    const double* c = view->Centre();
    double lowest = 0;
    for (float x : {view->m_xMin, view->m_xMax})
      for (float y : {view->m_yMin, view->m_yMax})
        for (float z : {view->m_zMin, view->m_zMax}) {
          double px = 0, py = 0;
          ASSERT_TRUE(view->SceneToPane(float((x - c[0]) * s), float((y - c[1]) * s),
                                        float((z - c[2]) * zs), w, h, &px, &py));
          lowest = std::max(lowest, py);
        }
    const double ratio = withPaths.height() / double(h);
    EXPECT_LT(lowest * ratio, withPaths.height() - 20) << "the box reaches the pane's foot";
    EXPECT_GT(Inked(withPaths, int(lowest * ratio) + 2), withPaths.width() / 4)
        << "no scale bar under the box";
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
