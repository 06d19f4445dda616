// The frames' space-time pane: its update rule, page and scroll sizes, the
// plot kinds it draws (the dispatcher's, the cluster tree and the injection
// distance plot), its commands, and a blank page without a series.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>
#include <memory>
#include <vector>

#include "app/QZ_Frame.h"
#include "platform/MessageRecorder.h"
#include "seismicity/PSdata.h"
#include "seismicity/SLCluster.h"
#include "app/SpaceTimeView.h"
#include "seismicity/ui/StatDialog.h"
#include "app/TPSView.h"
#include "seismicity_ui_test_util.h"

namespace {

std::shared_ptr<QZ_PSdata> TpsviewSeries(int n) {
  auto s = std::make_shared<QZ_PSdata>();
  std::vector<QZ_PsEvent> ev;
  for (int i = 0; i < n; ++i) {
    QZ_PsEvent e;
    e.time = float(i);
    e.x = 10 * std::cos(0.7 * i);
    e.y = 10 * std::sin(1.3 * i);
    e.z = -5 - (i % 7);
    e.magnitude = 2 + 0.05f * float(i % 40);
    ev.push_back(e);
  }
  s->LoadEvents(ev, 2450000, 0, "test", "km", "day");
  return s;
}

int Ink(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

TEST(TpsPane, UpdatesPageSizesAndKinds) {
  seismicity_ui_test::EnsureQt();
  CTPSView pane;
  EXPECT_EQ(pane.PlotKind(), -1);
  EXPECT_EQ(pane.m_xMargin, 2000);
  EXPECT_EQ(pane.m_yMargin, -1000);
  // Without a series nothing happens and the page stays blank.
  pane.SetDrawMode(kPlotPointPlot);
  EXPECT_EQ(pane.PlotKind(), -1);
  pane.OnInitialUpdate();
  EXPECT_EQ(Ink(pane.RenderImage()), 0);
  EXPECT_EQ(pane.LastDrawn(), -1);

  std::shared_ptr<QZ_PSdata> s = TpsviewSeries(60);
  pane.SetSeries(s);
  const platform::SIZE before = pane.m_scrollSize;
  s->options.pageSize.cx = 17000;
  pane.OnUpdate(nullptr, 12, nullptr);  // not for this pane
  EXPECT_EQ(pane.m_scrollSize.cx, before.cx);
  pane.OnUpdate(nullptr, 0, nullptr);
  EXPECT_EQ(pane.m_scrollSize.cx, 2000 + 17000 + 6000);
  EXPECT_EQ(pane.m_scrollSize.cy, 32000);
  s->options.pageSize.cx = 15000;
  s->options.plotSize.cx = 16000;
  pane.SetDrawMode(kPlotPointPlot);
  EXPECT_EQ(pane.PlotKind(), kPlotPointPlot);
  EXPECT_EQ(pane.m_scrollSize.cx, 24000);
  EXPECT_EQ(pane.m_pageSize.cx, 15000);
  EXPECT_EQ(pane.m_pageSize.cy, 10000);
  // The point plot of the series.
  const QImage plot = pane.RenderImage();
  EXPECT_GT(Ink(plot), 100);
  EXPECT_GT(pane.LastDrawn(), 0);

  // The cluster plot: nothing before a clustering, the tree and curve after.
  pane.SetDrawMode(kPlotClusters);
  EXPECT_EQ(Ink(pane.RenderImage()), 0);
  ASSERT_EQ(s->ClusterWindow(30, 50, 0, 59, 1), 1);
  ASSERT_TRUE(s->GetCluster());
  pane.SetDrawMode(kPlotClusters);
  EXPECT_GT(Ink(pane.RenderImage()), 100);
  EXPECT_EQ(pane.LastDrawn(), 59);
  EXPECT_EQ(s->ClusterWindow(30, 50, 0, 5, 1), 0);  // too few rows

  // The injection distance plot.
  s->options.distanceMax = 20;
  pane.SetDrawMode(kPlotInjectionDistance);
  EXPECT_GT(Ink(pane.RenderImage()), 100);
  EXPECT_EQ(pane.LastDrawn(), 60);

  // The copy command puts the page on the clipboard.
  QGuiApplication::clipboard()->clear();
  EXPECT_TRUE(pane.OnCmdMsg(CTPSView::kCmdCopyDib));
  EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());

  // The series gone with its owner: a blank page, no dangling series.
  s.reset();
  pane.SetDrawMode(kPlotPointPlot);
  EXPECT_EQ(Ink(pane.RenderImage()), 0);
}

}  // namespace

namespace {
// A frame with a space-time pane, as the Coulomb and geological-model
// frames have.
class PaneFrame : public QZ_Frame {
public:
  CTPSView* GetTpsPane(int) override { return &pane; }
  void SetTpsMode(int mode) override { pane.SetDrawMode(mode); }
  CTPSView pane;
};
}  // namespace

// The dialog attached to a frame: the frame's pane shows the target as the
// point plot, and the " TS " clustering rows draw the cluster tree there.
TEST(TpsPane, AttachedDialogDrivesTheFramePane) {
  seismicity_ui_test::EnsureQt();
  platform::MessageRecorder messages;
  PaneFrame frame;
  frame.pane.OnInitialUpdate();
  CDlgTPS dlg(TpsviewSeries(300), nullptr);
  dlg.AttachFrame(&frame);
  EXPECT_EQ(frame.pane.Series().get(), dlg.Target());
  EXPECT_EQ(frame.pane.PlotKind(), kPlotPointPlot);
  EXPECT_GT(Ink(frame.pane.RenderImage()), 100);

  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPageTs;
  sh->SetCellText(P, QZ_GridEQ::kTsWindow, 2, "nW=100");
  auto click = [&](int row, int col) {
    ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, row, col)) << row << "," << col;
  };
  click(QZ_GridEQ::kTsStep, 1);
  ASSERT_EQ(sh->TsBuildState(), 2);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsClusterLink, 0), "Hilight Lnk");
  EXPECT_EQ(sh->CellText(P, 46, 0).rfind("Single Link Cluster", 0), 0u);
  click(QZ_GridEQ::kTsClusterLink, 2);  // "Do..." on events 0 .. 99
  QZ_SLCluster* c = dlg.Target()->GetCluster();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->MergeCount(), 99);
  EXPECT_EQ(c->selectedMerge, 98);
  QZ_GridTPS* g = sh->Grid(P);
  ASSERT_EQ(g->QuickGetCellType(1, QZ_GridEQ::kTsClusterLink), int(platform::kGridSpin));
  EXPECT_EQ(sh->CellInt(P, QZ_GridEQ::kTsClusterLink, 1), 98);
  EXPECT_EQ(sh->TsLinkMax(), 98);
  EXPECT_GT(c->CorrelationLength(0.5f), 0);
  EXPECT_NEAR(sh->CellValue(P, QZ_GridEQ::kTsClusterMedian, 1), c->CorrelationLength(0.5f),
              1e-4 * c->CorrelationLength(0.5f));
  EXPECT_EQ(frame.pane.PlotKind(), kPlotClusters);
  EXPECT_GT(Ink(frame.pane.RenderImage()), 100);
  EXPECT_EQ(frame.pane.LastDrawn(), 99);
  // Another link highlighted: the same plot again with it.
  frame.pane.SetDrawMode(kPlotPointPlot);
  sh->SetCellText(P, QZ_GridEQ::kTsClusterLink, 1, "5");
  EXPECT_EQ(c->selectedMerge, 5);
  // The spin steps and wraps within the links.
  g->OnCellTypeNotify(0, 1, QZ_GridEQ::kTsClusterLink, platform::kGridSpinDown, 0);
  EXPECT_EQ(c->selectedMerge, 4);
  sh->SetCellText(P, QZ_GridEQ::kTsClusterLink, 1, "98");
  g->ClickCell(1, QZ_GridEQ::kTsClusterLink);  // up from the last link
  EXPECT_EQ(sh->CellInt(P, QZ_GridEQ::kTsClusterLink, 1), 0);
  EXPECT_EQ(c->selectedMerge, 0);
  EXPECT_EQ(frame.pane.PlotKind(), kPlotClusters);
  // A new weighting clusters the time selection (all 300 events).
  ASSERT_TRUE(seismicity_ui_test::HasList(sh, P, QZ_GridEQ::kTsClusterWeight, 1));
  EXPECT_EQ(g->ListCount(1, QZ_GridEQ::kTsClusterWeight), 3);
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, P, QZ_GridEQ::kTsClusterWeight, 1, 0));
  EXPECT_EQ(c->weightOption, 0);
  EXPECT_EQ(c->MergeCount(), 299);
  EXPECT_EQ(sh->TsLinkMax(), 298);
  EXPECT_EQ(sh->CellInt(P, QZ_GridEQ::kTsClusterLink, 1), 298);
  EXPECT_TRUE(messages.texts.empty());
}
