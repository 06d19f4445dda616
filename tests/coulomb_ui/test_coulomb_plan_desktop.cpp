// The horizontal-grid road of a Coulomb project on a desktop: the sample
// opens in the real Lunavex shell, the user clicks "New.." of the "2D" row of
// CLB_Run, and the plan view comes to the front (not the 3-D page) with the
// grid's colours filling the map, the whole drawing inside the pane; in the
// 3-D pane the grid's surface stays inside the model's box.
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>
#include <filesystem>

#include "coulomb/Coulomb3DData.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombFrame.h"
#include "coulomb/ui/CoulombRunSheet.h"
#include "coulomb/ui/CoulombViews.h"
#include "platform/MessageRecorder.h"
#include "platform/ui/Document.h"
#include "tests/coulomb_ui/coulomb_shell_test.h"
#include "tests/desk_input.h"

namespace {

// Pixels of strong colour (the grid's palette), not the greys and blacks of
// lines and text.
int ColouredPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = QColor::fromRgb(img.pixel(x, y));
      n += c.hsvSaturation() > 60 && c.value() > 60;
    }
  return n;
}

}  // namespace

class CoulombPlanDesktop : public CoulombShellTest {
protected:
  void TearDown() override { StopShell(); }
  platform::MessageRecorder messages;
};

TEST_F(CoulombPlanDesktop, HorizontalGridNewShowsThePlanFilledAndFittingItsPane) {
  ASSERT_TRUE(StartShell("LunavexClbPlanDesk"));
  const std::string root = std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
  platform::Document* d = app->OpenDocumentFile(root + "/samples/coulomb/strike_slip.xml");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* frame = dynamic_cast<CLB_Frame*>(d->FirstFrame());
  ASSERT_TRUE(frame);
  frame->showMaximized();
  lv_test::Settle(300);

  // The user opens CLB_Run and clicks "New.." of the "2D" row.
  CLB_GridOutView* runPane = frame->GetRunPane(0);
  ASSERT_TRUE(runPane);
  QTabBar* bar = frame->LeftTabs()->tabBar();
  const int runTab = frame->LeftTabs()->indexOf(runPane);
  ASSERT_GE(runTab, 0);
  lv_test::UserClick(bar, bar->tabRect(runTab).center());
  ASSERT_TRUE(lv_test::WaitFor([&] { return runPane->isVisible(); }, 2000));
  lv_test::Settle(200);
  CLB_GridOut* sheet = runPane->GetGrid();
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->QuickGetText(0, 29), "2D");
  ASSERT_EQ(sheet->QuickGetText(1, 29), "New..");
  sheet->GotoCell(1, 29);
  lv_test::Settle(100);
  QPoint at;
  QTableView* view = lv_test::ViewShowingCell(sheet, 1, 29, &at);
  ASSERT_TRUE(view) << "the 2D row is out of sight";
  lv_test::UserClick(view->viewport(), at);
  // The grid run ends (on the window's thread or off it).
  ASSERT_TRUE(lv_test::WaitFor([&] { return !frame->IsRunning(); }, 120000));
  lv_test::Settle(300);

  Clb_SurfView* plan = frame->GetPlanPane(0);
  ASSERT_TRUE(plan);
  EXPECT_EQ(frame->LowerTabs()->currentWidget(), static_cast<QWidget*>(plan))
      << "the page in front is "
      << frame->LowerTabs()->tabText(frame->LowerTabs()->currentIndex()).toStdString();
  ASSERT_TRUE(plan->isVisible());
  const QImage seen = plan->viewport()->grab().toImage();
  ASSERT_FALSE(seen.isNull());
  // Filled: the grid's colours cover a good part of the pane.
  EXPECT_GT(ColouredPixels(seen), seen.width() * seen.height() / 6);
  // Fits: the pane shows the top-left of the page, and the last rows and
  // columns of the pane are blank (nothing runs on beyond its edges).
  EXPECT_EQ(plan->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(plan->verticalScrollBar()->value(), 0);
  const QRect rightEdge(seen.width() - 3, 0, 3, seen.height());
  const QRect bottomEdge(0, seen.height() - 3, seen.width(), 3);
  EXPECT_EQ(lv_test::PixelsOtherThan(seen, qRgb(255, 255, 255), rightEdge), 0);
  EXPECT_EQ(lv_test::PixelsOtherThan(seen, qRgb(255, 255, 255), bottomEdge), 0);
  // And the whole drawing of the page, at the pane's zoom, lies in the pane.
  const QImage page = plan->CacheImage().convertToFormat(QImage::Format_RGB32);
  int right = -1, bottom = -1;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if ((page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        right = std::max(right, x);
        bottom = y;
      }
  ASSERT_GE(right, 0);
  EXPECT_LE((right + 1) * plan->Zoom(), seen.width());
  EXPECT_LE((bottom + 1) * plan->Zoom(), seen.height());
  // The plan keeps a readable size: not shrunk below a quarter.
  EXPECT_GT(plan->Zoom(), 0.25);

  // The same grid in the 3-D pane: every node of its surface inside the
  // model's box, also where the displacement near the faults is many times
  // the displacement scale.
  QZ_CoulombVyr* m = frame->GetModel();
  ASSERT_TRUE(m);
  ASSERT_EQ(m->GetResultGrids().size(), 1u);
  const std::vector<float>& vertices = m->GetResultGrids()[0]->work1;
  ASSERT_FALSE(vertices.empty()) << "the 3-D data were not made";
  const Clb_SceneBox box = Clb_SceneBoxOf(*m);
  const float tol = 1e-4f;
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (std::size_t k = 0; k + 2 < vertices.size(); k += 3)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], vertices[k + a]);
      hi[a] = std::max(hi[a], vertices[k + a]);
    }
  EXPECT_GE(lo[0], box.X0 - tol);
  EXPECT_LE(hi[0], box.X1 + tol);
  EXPECT_GE(lo[1], box.Y0 - tol);
  EXPECT_LE(hi[1], box.Y1 + tol);
  EXPECT_GE(lo[2], box.Z0 - tol);
  EXPECT_LE(hi[2], box.Ztop + tol);
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
}
