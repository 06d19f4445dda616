// The Vp/Vs road of the rock-physics calculator on a desktop: the
// pore-pressure sample opens in the real Lunavex shell, the rock-physics
// sheets open on it, and a click of "Draw" of the "Vp/Vs,Vr/Vs" row at the
// default Poisson range "0,0.5,0.005" draws the ratios in the graph pane:
// the axes carry finite numbers (the range ends where Vp/Vs is infinite) and
// the curves are drawn inside the plot's frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>

#include "app/CGraphView.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/QZ_Doc.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/Document.h"
#include "app/FenrikDoc.h"
#include "rockphysics/ui/RockFrame.h"
#include "tests/desk_input.h"

namespace {

void VpVsEnsureQt() {
  static int argc = 1;
  static char name[] = "test_rockphysics_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

bool IsCurveColour(QRgb p) {
  const QColor c = QColor::fromRgb(p);
  return c.hsvSaturation() > 80 && c.value() > 60;
}

// The frame's lines: dark and grey (a pane that shows the graph smaller
// smooths them), not coloured.
bool IsDark(QRgb p) {
  const QColor c = QColor::fromRgb(p);
  return c.value() < 235 && c.hsvSaturation() < 60;
}

}  // namespace

TEST(VpVsDesktop, DrawAtTheDefaultRangeGivesFiniteAxesAndCurvesInsideTheFrame) {
  VpVsEnsureQt();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  platform::Profile::SetFolderForTests(home.path().toStdString());
  platform::Profile::SetProgram("Lunave");
  platform::MessageRecorder messages;
  {
    CLunaveApp app;
    ASSERT_TRUE(app.RegisterTemplates());
    CMainFrame main(&app);
    main.SetHandOverTitle("LunavexVpVsDesk" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(main.OnCreate());
    app.SetMainFrame(&main);
    main.resize(1280, 960);
    main.show();
    const std::string root =
        std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
    platform::Document* d = app.OpenDocumentFile(root + "/samples/pore_pressure_1d.fq");
    ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
    // The sample's pore-pressure run starts on opening and writes the
    // document's table at every step: the user stops it first.
    lv_test::Settle(200);
    ASSERT_TRUE(main.ExecuteCommand(ID_FENRIK_STOP));
    lv_test::Settle(300);
    ASSERT_TRUE(main.ExecuteCommand(ID_ROCKPHYSICS_OPEN));
    auto frames = main.findChildren<SP_FitFrame*>();
    ASSERT_EQ(frames.size(), 1);
    SP_FitFrame* f = frames.front();
    f->showMaximized();
    lv_test::Settle(300);
    SP_GridCalcu* c = f->Calculator();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->QuickGetText(2, 4), "0,0.5,0.005");
    ASSERT_EQ(c->QuickGetText(2, 8), "Draw");
    QPoint at;
    QTableView* view = lv_test::ViewShowingCell(c, 2, 8, &at);
    ASSERT_TRUE(view) << "the Vp/Vs row is out of sight";
    lv_test::UserClick(view->viewport(), at);
    lv_test::Settle(300);

    // The table: every row finite, the axes' limits finite and around the
    // values; the range stops short of 0.5, where Vp/Vs is infinite.
    QZ_MultiVarObj* t = f->GetDocTable();
    ASSERT_TRUE(t);
    ASSERT_EQ(t->GetColumnCount(), 4);
    ASSERT_GT(t->dataRowCount, 90);
    for (int i = 0; i < t->dataRowCount; ++i)
      for (int k = 0; k < 4; ++k) ASSERT_TRUE(std::isfinite(t->Column(k)[i])) << i << "," << k;
    EXPECT_NEAR(t->Column(0)[0], 0.0, 1e-12);
    EXPECT_LT(t->Column(0)[t->dataRowCount - 1], 0.5);
    EXPECT_NEAR(t->Column(1)[0], std::sqrt(2.0), 1e-9);  // nu = 0
    for (int k = 0; k < 4; ++k) {
      const QZ_Var1D& v = t->vars[std::size_t(k)];
      EXPECT_TRUE(std::isfinite(v.vmin) && std::isfinite(v.vmax)) << v.name;
      EXPECT_LT(v.vmin, v.vmax) << v.name;
    }
    EXPECT_GE(t->vars[1].vmax, t->Column(1)[t->dataRowCount - 1]);
    EXPECT_LT(t->vars[1].vmax, 100);

    // The picture the user sees in the graph pane.
    CGraphView* graph = f->GetGraphPane(0);
    ASSERT_TRUE(graph);
    ASSERT_TRUE(graph->isVisible());
    const QImage seen = graph->viewport()->grab().toImage();
    ASSERT_FALSE(seen.isNull());
    if (const char* out = std::getenv("LV_VPVS_PICTURE")) seen.save(QString::fromUtf8(out));
    // The plot frame: the longest dark horizontal and vertical runs.
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int y = 0; y < seen.height(); ++y) {
      int run = 0, best = 0;
      for (int x = 0; x < seen.width(); ++x)
        best = std::max(best, run = IsDark(seen.pixel(x, y)) ? run + 1 : 0);
      if (best > seen.width() / 4) {
        if (top < 0) top = y;
        bottom = y;
      }
    }
    for (int x = 0; x < seen.width(); ++x) {
      int run = 0, best = 0;
      for (int y = 0; y < seen.height(); ++y)
        best = std::max(best, run = IsDark(seen.pixel(x, y)) ? run + 1 : 0);
      if (best > seen.height() / 6) {
        if (left < 0) left = x;
        right = x;
      }
    }
    ASSERT_GE(top, 0) << "no plot frame";
    ASSERT_GE(left, 0) << "no plot frame";
    ASSERT_GT(bottom - top, 50);
    ASSERT_GT(right - left, 50);
    // The curves: inside the frame, none above or below it (where an
    // infinite or out-of-range value would send them); the names of the
    // curves stand right of the frame.
    int inside = 0, outside = 0;
    for (int y = 0; y < seen.height(); ++y)
      for (int x = left; x <= right; ++x) {
        if (!IsCurveColour(seen.pixel(x, y))) continue;
        ((y >= top - 1 && y <= bottom + 1) ? inside : outside) += 1;
      }
    EXPECT_GT(inside, 300) << "no curve drawn";
    EXPECT_EQ(outside, 0);
    // Readable at the default size: the fitted picture is drawn at least at
    // four fifths of its size (its texts about 11 px and more, not 7).
    EXPECT_GE(graph->Zoom(), 0.8) << "the plot's texts shrink to " << graph->Zoom();
    // Ve/Vs and Vr/Vs are read on the one right axis: one range holds both.
    const QZ_Var1D& ve = t->vars[2];
    const QZ_Var1D& vr = t->vars[3];
    EXPECT_DOUBLE_EQ(ve.vmin, vr.vmin);
    EXPECT_DOUBLE_EQ(ve.vmax, vr.vmax);
    for (int i = 0; i < t->dataRowCount; ++i)
      for (int k = 2; k <= 3; ++k) {
        EXPECT_GE(t->Column(k)[i], ve.vmin - 1e-12) << i << "," << k;
        EXPECT_LE(t->Column(k)[i], ve.vmax + 1e-12) << i << "," << k;
      }
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
